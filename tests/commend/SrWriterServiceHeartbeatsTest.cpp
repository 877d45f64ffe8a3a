#include <vector>

#include "SrWriterMessages.h"
#include "SrWriterReaderFixture.h"
#include "SrWriterWriteFixture.h"
#include "commend/ServiceSupportI.h"

namespace {

int g_inactiveCalls = 0;

void onRemoteReaderInactive(COMMENDWriterActivityListener *, const void *, REDAWorker *)
{
    ++g_inactiveCalls;
}

std::vector<SrSentSubmessage> heartbeatsOf(const std::vector<std::string> &messages)
{
    std::vector<SrSentSubmessage> out;
    for (const std::string &m : messages) {
        for (const SrSentSubmessage &s : srSubmessagesOf(m)) {
            if (s.id == MIG_RTPS_HEARTBEAT) {
                out.push_back(s);
            }
        }
    }
    return out;
}

/*
 * One active reader reached by unicast, on the writer's pending list, that
 * was sent samples 1 to 5 and has acknowledged none.
 */
class SrWriterHeartbeatTest : public SrWriterWriteFixture {
protected:
    void SetUp() override
    {
        SrWriterWriteFixture::SetUp();
        g_inactiveCalls = 0;
        activity.onRemoteReaderInactive = &onRemoteReaderInactive;
        d = destination(7960);
        r = reader(0xB00);
        ASSERT_TRUE(assertUnicast(r, d, &record));
        ASSERT_TRUE(list(r, record));
        claimLocator([](COMMENDSrWriterServiceLocatorRW *l) {
            l->lastSnSent = {0, 5};
            l->highestSnSent = {0, 5};
        });
        modifyWriter([](COMMENDSrLocalWriterRW *w) {
            w->lastSn = {0, 5};
            w->lastVirtualSn = {0, 5};
            w->firstUnackedSn = {0, 1};
            w->activeRemoteReaderCount = 1;
            w->maxHeartbeatRetries = 3;
        });
        standOn(r);
        reader_ = (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr);
        ASSERT_NE(nullptr, reader_);
        reader_->flags = COMMEND_SR_READER_FLAG_USABLE | COMMEND_SR_READER_FLAG_ACTIVE;
        reader_->lowestUnackedSn = {0, 1};
        reader_->unicastDestinationWR[0] = d;
        reader_->unicastLocatorWR[0] = record;
        reader_->unicastLocatorCount = 1;
        reader_->pendingAckEligible = QEL_TRUE;
        reader_->keyPtr = REDACursor_getKey(readers);
        reader_->roPtr = REDACursor_getReadOnlyArea(readers);
        REDACursor_finishReadWriteArea(readers);
        modifyWriter([this](COMMENDSrLocalWriterRW *w) {
            REDAInlineList_addNodeToBackEA(&w->unicastPendingAckList, &reader_->pendingAckNode);
        });
    }
    template <typename F>
    void claimLocator(F f)
    {
        ASSERT_TRUE(REDACursor_gotoWeakReference(locators, nullptr, &record));
        COMMENDSrWriterServiceLocatorRW *l =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locators, nullptr);
        ASSERT_NE(nullptr, l);
        f(l);
        REDACursor_finishReadWriteArea(locators);
    }
    bool fireHeartbeat()
    {
        pause();
        const bool again = events.fire(&service->sendHeartbeatListener.base, clock.now, worker);
        resume();
        return again;
    }

    REDAWeakReference d = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    Reader r;
    COMMENDSrWriterServiceRemoteReaderRW *reader_ = nullptr; /* the table's record: it does not move */
};

TEST_F(SrWriterHeartbeatTest, FourthUnansweredHeartbeatMakesTheReaderInactive)
{
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        transport.sent.clear();
        clock.advance(30);
        EXPECT_TRUE(fireHeartbeat());
        const std::vector<SrSentSubmessage> heartbeats = heartbeatsOf(transport.sent);
        ASSERT_EQ(1u, heartbeats.size());
        EXPECT_EQ(0xB00u, heartbeats[0].bigWord(0));
        EXPECT_EQ(1, heartbeats[0].heartbeatFirst());
        EXPECT_EQ(5, heartbeats[0].heartbeatLast());
        EXPECT_EQ(run <= 3 ? 0 : 1, g_inactiveCalls);
    }
    const COMMENDSrLocalWriterRW w = writerRW();
    EXPECT_EQ(0, w.activeRemoteReaderCount);
    EXPECT_EQ(1, w.inactiveRemoteReaderCount);
    EXPECT_EQ(0u, reader_->flags & COMMEND_SR_READER_FLAG_ACTIVE);
    EXPECT_EQ(5u, w.statisticsBlock.sentHeartbeat.total);
    EXPECT_EQ(160u, w.statisticsBlock.sentHeartbeatBytes.total);
}

TEST_F(SrWriterHeartbeatTest, NegativeRetriesNeverInactivate)
{
    modifyWriter([](COMMENDSrLocalWriterRW *w) { w->maxHeartbeatRetries = -1; });
    for (int run = 1; run <= 6; ++run) {
        clock.advance(30);
        EXPECT_TRUE(fireHeartbeat());
    }
    EXPECT_EQ(0, g_inactiveCalls);
    EXPECT_EQ(1, writerRW().activeRemoteReaderCount);
}

TEST_F(SrWriterHeartbeatTest, AcknowledgedWriterSendsNothingButKeepsItsEvent)
{
    reader_->lowestUnackedSn = {0, 6};
    modifyWriter([](COMMENDSrLocalWriterRW *w) { w->firstUnackedSn = {0, 6}; });
    transport.sent.clear();
    clock.advance(30);
    EXPECT_TRUE(fireHeartbeat());
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(160, events.events.back().time.sec);
}

TEST_F(SrWriterHeartbeatTest, HeartbeatWaitsForItsPeriodSinceTheLastOne)
{
    clock.advance(30);
    EXPECT_TRUE(fireHeartbeat());
    transport.sent.clear();
    clock.advance(10); /* a third of the period */
    EXPECT_TRUE(fireHeartbeat());
    EXPECT_TRUE(transport.sent.empty());
    /* The run still counts an unanswered heartbeat. */
    EXPECT_EQ(2, reader_->unansweredHeartbeatCount);
}

TEST_F(SrWriterHeartbeatTest, UnansweredHeartbeatsOfAReaderNeverGivenUpStopAtTheLargestCount)
{
    /* Unlimited retries: a reader that stays silent for ever is counted for ever, one heartbeat at a time. */
    modifyWriter([](COMMENDSrLocalWriterRW *w) { w->maxHeartbeatRetries = -1; });
    reader_->unansweredHeartbeatCount = INT32_MAX - 1;
    for (int run = 0; run < 3; ++run) {
        clock.advance(30);
        EXPECT_TRUE(fireHeartbeat());
        EXPECT_EQ(INT32_MAX, reader_->unansweredHeartbeatCount) << run;
    }
    EXPECT_EQ(0, g_inactiveCalls);
}

TEST_F(SrWriterHeartbeatTest, LivelinessHeartbeatIsSentOnlyWithReaders)
{
    /* The liveliness heartbeat goes to the writer's destination group; it counts in no statistics. */
    const uint32_t epoch = writerRW().heartbeatEpoch;
    pause();
    EXPECT_TRUE(COMMENDSrWriterService_assertLiveliness(&service->base, &writer, worker));
    resume();
    EXPECT_EQ(epoch + 1, writerRW().heartbeatEpoch);
    EXPECT_EQ(0u, writerRW().statisticsBlock.sentHeartbeat.total);

    /* Without any matched reader nothing is sent, and that is success. */
    modifyWriter([](COMMENDSrLocalWriterRW *w) { w->activeRemoteReaderCount = 0; });
    pause();
    EXPECT_TRUE(COMMENDSrWriterService_assertLiveliness(&service->base, &writer, worker));
    resume();
    EXPECT_EQ(epoch + 1, writerRW().heartbeatEpoch);
}

} // namespace

namespace {

class SrWriterHeartbeatRemovalTest;

/* What the activity listener does while the writer is let go to tell it the first reader became inactive. */
struct SrHeartbeatRemovalCase {
    const char *name;
    void (*during)(SrWriterHeartbeatRemovalTest *, REDAWorker *);
    std::vector<uint32_t> heartbeats; /* the readers the writer's messages heartbeat from then on, in order */
    bool eventGoesOn;
};

void PrintTo(const SrHeartbeatRemovalCase &c, std::ostream *os)
{
    *os << c.name;
}

/*
 * Two readers matched, the first first on the writer's pending list, and neither answers: one unanswered heartbeat
 * takes a reader for inactive, and the run lets go of the writer's record to tell the activity listener.
 */
class SrWriterHeartbeatRemovalTest : public SrWriterReaderFixture,
                                     public ::testing::WithParamInterface<SrHeartbeatRemovalCase> {
public:
    static constexpr uint32_t kFirst = kReader;
    static constexpr uint32_t kSecond = kReader + 1;
    static constexpr uint32_t kJoining = kReader + 2;

    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->maxHeartbeatRetries = 0; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        ASSERT_TRUE(createWriterHolding(3));
        ASSERT_TRUE(matchReader(nullptr, kFirst));
        ASSERT_TRUE(matchReader(nullptr, kSecond));
        sentBefore = writerSender.messages.size();
        activityListener.onRemoteReaderInactive = &onInactive;
    }
    static void onInactive(COMMENDWriterActivityListener *self, const void *, REDAWorker *worker)
    {
        SrWriterHeartbeatRemovalTest *f = static_cast<SrWriterHeartbeatRemovalTest *>(of(self->parameter));
        if (++f->inactiveCalls == 1) {
            f->GetParam().during(f, worker);
        }
    }
    void removeReader(uint32_t readerObjectId, REDAWorker *w)
    {
        const uint32_t guid[4] = {1, 2, 3, readerObjectId};
        EXPECT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, w));
    }
    /* The clean-up thread gives the removed record back to its table, and the next match takes it. */
    void recycleIntoNewMatch(REDAWorker *w)
    {
        REDADatabase_cleanup(writerDatabase, nullptr, w);
        EXPECT_TRUE(matchReader(nullptr, kJoining));
    }
    void destroyWriter(REDAWorker *w)
    {
        EXPECT_TRUE(COMMENDSrWriterService_destroyWriter(&writerService->base, kWriter, w));
    }
    std::vector<uint32_t> heartbeatsSent() const
    {
        std::vector<uint32_t> readers;
        for (size_t i = sentBefore; i < writerSender.messages.size(); ++i) {
            const std::vector<unsigned char> &m = writerSender.messages[i];
            for (const SrSentSubmessage &s : srSubmessagesOf(std::string(m.begin(), m.end()))) {
                if (s.id == MIG_RTPS_HEARTBEAT) {
                    readers.push_back(s.bigWord(0));
                }
            }
        }
        return readers;
    }

    size_t sentBefore = 0;
};

using SrRemoval = SrWriterHeartbeatRemovalTest;

const SrHeartbeatRemovalCase kSrHeartbeatRemovalCases[] = {
    {"TheReaderItIsTold",
     [](SrRemoval *t, REDAWorker *w) { t->removeReader(SrRemoval::kFirst, w); },
     {SrRemoval::kSecond},
     true},
    {"TheNextReader",
     [](SrRemoval *t, REDAWorker *w) { t->removeReader(SrRemoval::kSecond, w); },
     {SrRemoval::kFirst},
     true},
    /* The new reader's first heartbeat goes with its match; the run reaches it at the end of the list. */
    {"TheReaderItIsToldWhoseRecordANewMatchTakes",
     [](SrRemoval *t, REDAWorker *w) {
         t->removeReader(SrRemoval::kFirst, w);
         t->recycleIntoNewMatch(w);
     },
     {SrRemoval::kJoining, SrRemoval::kSecond, SrRemoval::kJoining},
     true},
    {"TheWriter", [](SrRemoval *t, REDAWorker *w) { t->destroyWriter(w); }, {}, false},
};

} // namespace

/*
 * Discovery may remove a reader, or the application its writer, while the heartbeat run has let go of the writer to
 * tell the activity listener: the run then sends nothing more for what was removed, and goes on with the rest.
 */
TEST_P(SrWriterHeartbeatRemovalTest, TheRunSendsNothingForWhatWasRemovedWhileItLetGo)
{
    const SrHeartbeatRemovalCase &c = GetParam();
    clock.advance(31);
    const bool again = writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
    EXPECT_EQ(c.heartbeats, heartbeatsSent());
    EXPECT_EQ(c.eventGoesOn, again);
}

INSTANTIATE_TEST_SUITE_P(Cases, SrWriterHeartbeatRemovalTest, ::testing::ValuesIn(kSrHeartbeatRemovalCases),
                         [](const ::testing::TestParamInfo<SrHeartbeatRemovalCase> &info) { return info.param.name; });
