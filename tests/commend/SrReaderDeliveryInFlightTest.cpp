/*
 * The reliable reader hands a sample to the reader queue with its holds given up; meanwhile another receive thread
 * of the reader (the same writer heard over a second transport) delivers the next sample. The queue must not be told
 * that everything below a lead past the first sample arrived while that one is still on its way to it: it would
 * commit the second ahead of the first and drop the first as older than what its instance holds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "SrReaderFixture.h"

namespace {

class SrReaderDeliveryInFlightTest : public SrReaderFixture {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        ASSERT_TRUE(assertWriter());
        sentByReader();
        queue.calls.clear();
        g_self = this;
        queue.sample.onNewData = onNewDataWithOtherThreads;
    }
    void TearDown() override
    {
        g_self = nullptr;
        SrReaderFixture::TearDown();
    }
    bool dropToReader(size_t index) override { return heldIndices.count(index) != 0; }

    /* The one writer message make produces, kept from the reader. */
    std::vector<unsigned char> heldMessage(const std::function<void()> &make)
    {
        const size_t index = writerSender.messages.size();
        heldIndices.insert(index);
        make();
        EXPECT_EQ(index + 1, writerSender.messages.size());
        return index < writerSender.messages.size() ? writerSender.messages[index] : std::vector<unsigned char>();
    }
    /* While sample number is with the queue, another receive thread parses the message make produces (in turn). */
    void whileDelivering(int64_t number, const std::function<void()> &make)
    {
        during[number].push_back(heldMessage(make));
    }

    static void parseOnOtherThread(SrReaderDeliveryInFlightTest *self, const std::vector<unsigned char> &bytes)
    {
        std::packaged_task<void()> other([self, &bytes] {
            REDAWorker *worker = REDAWorkerFactory_createWorker(self->factory, "srOtherReceiver");
            QELNetioReceivedMessage message = {};
            message.message.buffer.length = (int32_t)bytes.size();
            message.message.buffer.pointer = (char *)bytes.data();
            message.message.loanToken = -1;
            message.receptionTime = self->clock.now;
            MIGInterpreterContext *context = MIGInterpreter_getContext(self->interpreter, worker);
            if (context != nullptr) {
                MIGInterpreter_parse(self->interpreter, context, &message, worker);
            }
            REDAWorkerFactory_destroyWorker(self->factory, worker);
        });
        std::future<void> done = other.get_future();
        std::thread thread(std::move(other));
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            self->allFinished = false;
        }
        thread.join();
    }
    static QELBool onNewDataWithOtherThreads(COMMENDReaderSampleListener *listener, void *window, void *next,
                                             const MIGGeneratorSample *sample, int32_t reserved, const QELNtpTime *time,
                                             const void *ro, REDAWorker *worker)
    {
        SrReaderDeliveryInFlightTest *self = g_self;
        const int64_t number = REDASequenceNumber_toInt64(&sample->writerSn);
        self->leadSeen[number] = REDASequenceNumber_toInt64(&static_cast<COMMENDBitmap *>(window)->lead);
        self->queue.accept = self->rejectOnce.erase(number) == 0 ? QEL_TRUE : QEL_FALSE;
        const QELBool accepted = SrTestQueue::onNewData(listener, window, next, sample, reserved, time, ro, worker);
        self->queue.accept = true;
        const auto planned = self->during.find(number);
        if (planned != self->during.end()) {
            const std::vector<std::vector<unsigned char>> messages = planned->second;
            self->during.erase(planned);
            for (const std::vector<unsigned char> &bytes : messages) {
                parseOnOtherThread(self, bytes);
            }
        }
        if (self->markReturns) {
            self->queue.calls.push_back("in " + std::to_string(number) + (accepted ? "" : " rejected"));
        }
        return accepted;
    }

    static SrReaderDeliveryInFlightTest *g_self;
    std::set<size_t> heldIndices;
    std::map<int64_t, std::vector<std::vector<unsigned char>>> during;
    std::set<int64_t> rejectOnce;        /* refused by the queue the first time it comes */
    std::map<int64_t, int64_t> leadSeen; /* the window's lead as the queue saw it with each sample */
    bool markReturns = false;            /* the calls show when each sample's queue call returned */
    bool allFinished = true;
};

SrReaderDeliveryInFlightTest *SrReaderDeliveryInFlightTest::g_self = nullptr;

TEST_F(SrReaderDeliveryInFlightTest, TheLeadWaitsForASampleStillBeingDeliveredAndIsCommittedAfterIt)
{
    /* Sample 2's message is made now and parsed by the second thread during sample 1's delivery. */
    whileDelivering(1, [this] { data(2); });
    queue.calls.clear();

    data(1);
    EXPECT_TRUE(allFinished);
    /* Sample 2 was told nothing below 2 is settled: sample 1 had not reached the queue. */
    EXPECT_EQ(1, leadSeen[2]);
    ASSERT_EQ(3u, queue.calls.size()) << ::testing::PrintToString(queue.calls);
    EXPECT_EQ("new 1 reserved 1 next 2", queue.calls[0]);
    EXPECT_EQ("new 2 reserved 1 next 1", queue.calls[1]);
    /* Once sample 1 is in, the queue learns that both are. */
    EXPECT_EQ("commit 3", queue.calls[2]);
    EXPECT_EQ(3, lead());
    EXPECT_EQ((std::vector<int64_t>{1, 2}), queue.delivered);
}

/*
 * Whatever else moves the lead while sample 1 is on its way to the queue: the queue hears of a lead past 1 only
 * after sample 1 is in ("in 1"), and then of all that is settled.
 */
class SrReaderInFlightEdgeTest;
using InFlightStep = std::function<void(SrReaderInFlightEdgeTest &)>;
struct InFlightCase {
    const char *name;
    InFlightStep arrange; /* before sample 1 comes */
    InFlightStep then;    /* after its delivery */
    std::vector<std::string> events;
    int64_t lead;
    std::vector<int64_t> delivered;
    InFlightStep first; /* how sample 1 comes: a DATA when not given */
};

void PrintTo(const InFlightCase &c, std::ostream *os)
{
    *os << c.name;
}

class SrReaderInFlightEdgeTest : public SrReaderDeliveryInFlightTest,
                                 public ::testing::WithParamInterface<InFlightCase> {
public:
    /* The writer's message that another receive thread parses while sample 1 is with the queue. */
    void duringOne(const InFlightStep &make)
    {
        whileDelivering(1, [this, &make] { make(*this); });
    }
    void sendData(int64_t n) { data(n); }
    void sendHeartbeat(int64_t first, int64_t last) { heartbeat(first, last); }
    void sendGap(int64_t start, int64_t base) { gap(start, base); }
    void refuseOnce(int64_t n) { rejectOnce.insert(n); }
    /* HB_BATCH and DATA_BATCH messages of the scripted writer; a batch of payloads of four bytes each. */
    std::vector<unsigned char> heartbeatBatch(int64_t first, int64_t last, int64_t firstVirtual, int64_t lastVirtual,
                                              uint32_t count)
    {
        std::vector<unsigned char> body;
        putSn(body, first);
        putSn(body, last);
        putSn(body, firstVirtual);
        putSn(body, lastVirtual);
        put32(body, count);
        return rawMessage(MIG_RTPS_HEARTBEAT_BATCH, 0x01 | MIG_RTPS_HEARTBEAT_FLAG_F, body, false);
    }
    std::vector<unsigned char> dataBatch(int64_t batch, int64_t firstSample, int32_t samples)
    {
        std::vector<unsigned char> body;
        putSn(body, batch);
        putSn(body, firstSample);
        put32(body, (uint32_t)(samples - 1)); /* offset to the last sample */
        put32(body, (uint32_t)samples);
        put32(body, 0); /* octets to the encapsulation id: no sample infos */
        put32(body, 0x00000100);
        for (int32_t i = 0; i < samples; ++i) {
            put32(body, 0xABCD0000u + (uint32_t)i);
        }
        return rawMessage(MIG_RTPS_DATA_BATCH, 0x01, body, true, MIG_RTPS_DATA_BATCH_OCTETS_TO_INLINE_QOS);
    }
    void sendRaw(const std::vector<unsigned char> &bytes) { parse(interpreter, bytes); }
    void duringOneRaw(const std::vector<unsigned char> &bytes) { during[1].push_back(bytes); }
};

const InFlightCase kInFlightCases[] = {
    /* The writer no longer has 1 to 3: 2 never came and is lost, 1 and 3 are settled once 1 is in. */
    {"AHeartbeatPassingItWaitsAndCountsWhatNeverCame",
     [](SrReaderInFlightEdgeTest &t) {
         t.sendHeartbeat(1, 0);
         t.duringOne([](SrReaderInFlightEdgeTest &s) { s.sendData(3); });
         t.duringOne([](SrReaderInFlightEdgeTest &s) { s.sendHeartbeat(4, 4); });
     },
     nullptr,
     {"new 1 reserved 1 next 2", "new 3 reserved 2 next 1", "in 3", "lost 1 below 1", "in 1", "commit 4"},
     4,
     {1, 3},
     nullptr},
    /* The writer declares 1 and 2 irrelevant: 1 arrived all the same and is delivered, and the queue waits for it. */
    {"AGapPassingItWaits",
     [](SrReaderInFlightEdgeTest &t) {
         t.duringOne([](SrReaderInFlightEdgeTest &s) { s.sendData(3); });
         t.duringOne([](SrReaderInFlightEdgeTest &s) { s.sendGap(1, 3); });
     },
     nullptr,
     {"new 1 reserved 1 next 2", "new 3 reserved 2 next 1", "in 3", "in 1", "commit 4"},
     4,
     {1, 3},
     nullptr},
    /* Refused, sample 1 is missing again: the lead stays before it until it is sent again, then both are settled. */
    {"RefusedItIsAwaitedAgainAndThenCommitted",
     [](SrReaderInFlightEdgeTest &t) {
         t.refuseOnce(1);
         t.duringOne([](SrReaderInFlightEdgeTest &s) { s.sendData(2); });
     },
     [](SrReaderInFlightEdgeTest &t) { t.sendData(1); },
     {"new 1 reserved 1 next 2", "new 2 reserved 1 next 1", "in 2", "in 1 rejected", "new 1 reserved -1 next 3", "in 1",
      "commit 3"},
     3,
     {2, 1},
     nullptr},
    /*
     * The writer no longer has 1 to 299, far past the window: behind sample 1, still on its way, only what the window
     * reaches from it is settled at once, its missing counted lost; the writer's next heartbeat counts the rest. No
     * number is counted twice: 298 were lost in all.
     */
    {"AHeartbeatPastTheWindowSettlesWhatTheWindowReachesAndTheNextTheRest",
     [](SrReaderInFlightEdgeTest &t) {
         t.sendHeartbeat(1, 0);
         t.duringOne([](SrReaderInFlightEdgeTest &s) { s.sendHeartbeat(300, 300); });
     },
     [](SrReaderInFlightEdgeTest &t) { t.sendHeartbeat(300, 300); },
     {"new 1 reserved 1 next 2", "lost 255 below 1", "in 1", "commit 257", "lost 43 below 300"},
     300,
     {1},
     nullptr},
    /*
     * Batch 1 (samples 1 to 3) is on its way when an HB_BATCH says the writer no longer has batches 1 and 2 (sample
     * 4, never come). The batch counts among the samples held only once it is in: the writer's next HB_BATCH counts
     * the one lost sample.
     */
    {"AHeartbeatBatchPassingItWaitsForTheNext",
     [](SrReaderInFlightEdgeTest &t) {
         t.sendRaw(t.heartbeatBatch(1, 2, 1, 4, 1));
         t.duringOneRaw(t.heartbeatBatch(3, 3, 5, 6, 2));
     },
     [](SrReaderInFlightEdgeTest &t) { t.sendRaw(t.heartbeatBatch(3, 3, 5, 6, 3)); },
     {"new 1 reserved 3 next 2", "in 1", "commit 2", "lost 1 below 3"},
     3,
     {1},
     [](SrReaderInFlightEdgeTest &t) { t.sendRaw(t.dataBatch(1, 1, 3)); }},
};

TEST_P(SrReaderInFlightEdgeTest, TheQueueHearsOfALeadPastTheSampleOnlyOnceItIsIn)
{
    const InFlightCase &c = GetParam();
    markReturns = true;
    c.arrange(*this);
    queue.calls.clear();
    if (c.first) {
        c.first(*this);
    } else {
        data(1);
    }
    if (c.then) {
        c.then(*this);
    }
    EXPECT_TRUE(allFinished);
    EXPECT_EQ(c.events, queue.events());
    EXPECT_EQ(c.lead, lead());
    EXPECT_EQ(c.delivered, queue.delivered);
}

INSTANTIATE_TEST_SUITE_P(Edges, SrReaderInFlightEdgeTest, ::testing::ValuesIn(kInFlightCases),
                         [](const ::testing::TestParamInfo<InFlightCase> &info) {
                             return std::string(info.param.name);
                         });

/*
 * More deliveries at once than the writer's record has slots for (more receive threads than slots): one beyond the
 * slots still holds the lead back. Samples 2 to slots + 1 take the slots, sample 1 comes next, and two more arrive
 * while all of them are on their way.
 */
TEST_F(SrReaderDeliveryInFlightTest, ADeliveryBeyondTheSlotsStillHoldsTheLeadBack)
{
    const int64_t slots = COMMEND_SR_DELIVERIES_MAX;
    for (int64_t n = 2; n <= slots; ++n) {
        whileDelivering(n, [this, n] { data(n + 1); });
    }
    whileDelivering(slots + 1, [this] { data(1); });
    const int64_t later = slots + 2;
    whileDelivering(1, [this] { data(later); });
    whileDelivering(1, [this] { data(later + 1); });
    queue.calls.clear();

    data(2);
    EXPECT_TRUE(allFinished);
    /* The first of the later two, in, did not move the lead past 1, still on its way: the second was told so. */
    EXPECT_EQ(1, leadSeen[later + 1]);
    ASSERT_EQ((size_t)later + 2, queue.calls.size()) << ::testing::PrintToString(queue.calls);
    EXPECT_EQ("new " + std::to_string(later + 1) + " reserved 1 next 1", queue.calls[(size_t)later]);
    EXPECT_EQ("commit " + std::to_string(later + 2), queue.calls.back());
    EXPECT_EQ(later + 2, lead());
    std::vector<int64_t> delivered;
    for (int64_t n = 2; n <= slots + 1; ++n) {
        delivered.push_back(n);
    }
    delivered.insert(delivered.end(), {1, later, later + 1});
    EXPECT_EQ(delivered, queue.delivered);
}

} // namespace
