#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ReliableChannelWire.h"
#include "SrWriterChannelFixture.h"
#include "mig/AppAck.h"

/*
 * Our asynchronous reliable writer to two or three of our reliable readers
 * over a channel the test drives message by message, with most samples
 * larger than a fragment: the agents run with a random budget of bytes (a
 * flow controller that lets a few fragments or jobs out at a time, so a
 * sample is often half sent when a reader is matched or removed, also behind
 * a locator another reader shares), a message may carry one fragment only,
 * the readers repair what they lack with NACK_FRAG and ACKNACK within wide or
 * narrow receive windows, and each reader acknowledges samples it handed on
 * to the application level (some of them, in any order, again and late, from
 * its application or on its timer; to a writer that takes them or one that
 * suppresses them). A batching writer's batches stay within a fragment.
 *
 * After every step: no reader hands on a sample twice or with bytes (or a
 * batch's virtual SNs) not its own, or commits past one it did not hand on;
 * the writer never takes a reader for having acknowledged more than the
 * reader said, and neither its first unacknowledged SN nor what it tells the
 * history of it passes any reader's; a fragment (or whole sample) goes to a
 * locator a second time only when a reader there asked for it since; the
 * history is told of an application acknowledgement only for a matched
 * reader and only of samples that reader acknowledged, and a reader is
 * confirmed only APP_ACKs it sent (by count); every loan is back. At the end,
 * the channel lossless: every reader has every sample, the writer sees
 * everything acknowledged, and the history was told of each reader's
 * acknowledgement of everything and the reader was confirmed it (nothing of
 * either from a writer that suppresses them).
 */

namespace {

struct WriterFragmentCase {
    const char *name;
    bool push;
    int readers;
    bool trickle; /* the agents run with a few hundred to a few thousand bytes at a time */
    bool split;   /* one fragment a message */
    bool shared;  /* readers 1 and 2 behind one locator */
    int appAck;   /* application acknowledgements: 0 none; sent by the reader's application (1), on the reader's
                     timer (2), or by the application to a writer that suppresses them (3) */
    bool batch;   /* each write a batch of one to three samples */
    int window;   /* the readers' receive window */
};

const WriterFragmentCase kWriterFragmentCases[] = {
    {"PushWholeBudget", true, 3, false, false, false, 0, false, 256},
    {"PushTrickle", true, 3, true, false, false, 0, false, 256},
    {"PullTrickleSplit", false, 3, true, true, false, 0, false, 256},
    {"PushTrickleSplitAppAck", true, 3, true, true, false, 1, false, 256},
    {"PullAppAck", false, 2, false, false, false, 1, false, 256},
    {"PushTrickleSharedLocator", true, 3, true, false, true, 0, false, 256},
    {"PullTrickleSplitSharedLocatorAppAck", false, 3, true, true, true, 1, false, 256},
    {"BatchPushTrickle", true, 3, true, false, false, 0, true, 256},
    {"BatchPullSplitAppAck", false, 3, false, true, false, 1, true, 256},
    {"PushTrickleSplitPeriodicAppAck", true, 3, true, true, false, 2, false, 256},
    {"PullSharedLocatorPeriodicAppAck", false, 3, false, false, true, 2, false, 256},
    {"PushTrickleSuppressedAppAck", true, 2, true, false, false, 3, false, 256},
    {"PushTrickleNarrowWindow", true, 3, true, false, false, 0, false, 4},
    {"PullTrickleSplitSharedLocatorNarrowWindowAppAck", false, 3, true, true, true, 1, false, 3},
};

struct WriterFragmentParam {
    WriterFragmentCase config;
    uint32_t seed;
};

void PrintTo(const WriterFragmentParam &p, std::ostream *os)
{
    *os << p.config.name << " seed " << p.seed;
}

/* A set of SNs as intervals, in the order given. */
typedef std::vector<std::pair<int64_t, int64_t>> Intervals;

std::string text(const Intervals &intervals)
{
    std::string out;
    for (const auto &i : intervals) {
        out += " " + std::to_string(i.first) + "-" + std::to_string(i.second);
    }
    return out;
}

/* The intervals of one APP_ACK or APP_ACK_CONF, over all its virtual writers. */
Intervals intervalsOf(MIGRtpsAppAck *ack)
{
    Intervals out;
    for (MIGRtpsAppAckPerVirtualWriter *w = MIGRtpsAppAck_getFirstVirtualWriter(ack); w != nullptr;
         w = MIGRtpsAppAck_getNextVirtualWriter(ack)) {
        for (MIGRtpsAppAckInterval *i = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(w); i != nullptr;
             i = MIGRtpsAppAckPerVirtualWriter_getNextInterval(w)) {
            out.push_back({REDASequenceNumber_toInt64(&i->firstSn), REDASequenceNumber_toInt64(&i->lastSn)});
        }
    }
    return out;
}

} // namespace

class WriterModelFragmentRepairTest : public SrWriterChannelFixture,
                                      public ::testing::WithParamInterface<WriterFragmentParam> {
protected:
    static constexpr int32_t kFragmentSize = 1024;
    static constexpr int kMaxReaders = 3;
    static constexpr uint32_t kPort = 7420;

    struct ReaderModel : ChannelReaderModel<WriterModelFragmentRepairTest> {
        REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
        std::set<int64_t> appAcked;   /* every SN it ever application-acknowledged */
        std::set<int64_t> toldWriter; /* what the history was told it acknowledged, this match */
        std::set<uint32_t> confirmed; /* the counts of its APP_ACKs the writer confirmed */
        uint32_t ackCount = 0;
        /* Storage of the last APP_ACK it made. */
        std::vector<MIGRtpsAppAckInterval> intervalStorage;
        REDAInlineList intervalList;
        REDAInlineList writerList;
        MIGRtpsAppAckPerVirtualWriter perWriter;
    };
    struct Sample {
        MIGGeneratorSample sample;
        std::vector<unsigned char> payload;
        unsigned char info[4] = {0, 0, 0, 0}; /* a batch's sample-info block: no sample infos */
    };
    /* What went to one locator, by SN and fragment (0: the whole sample), and what readers there asked for since. */
    struct PathModel {
        std::set<std::pair<int64_t, uint32_t>> sent;
        std::map<std::pair<int64_t, uint32_t>, int> asked; /* each request answered once */
    };

    const WriterFragmentCase &config() const { return GetParam().config; }

    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        p->receiveWindowSize = GetParam().config.window;
        p->base.fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {8, 64, 64, 64, kLargest, -1, 0};
        memcpy(p->base.fragmentPoolSettings, pool, sizeof(pool));
        if (GetParam().config.appAck == 2) {
            p->appAckMode = 1;
            p->appAckPeriod = {0, 1u << 29};
        }
    }
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterLossyFixture::configureWriter(p);
        p->pushOnWrite = config().push ? QEL_TRUE : QEL_FALSE;
        p->samplesPerPiggybackHeartbeat = 4;
        p->maxHeartbeatRetries = -1;
        p->batchingEnabled = config().batch ? QEL_TRUE : QEL_FALSE;
        p->suppressAppAck = config().appAck == 3 ? 1 : 0;
    }
    void SetUp() override
    {
        g_model = this;
        SrWriterLossyFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(makeWriterAsynchronous());
        srWriterProperty.base.fragmentationEnabled = QEL_TRUE;
        srWriterProperty.base.userFragmentSizeEnabled = QEL_TRUE;
        srWriterProperty.base.userFragmentSizeMax = kFragmentSize;
        sampleListener.onDataRequest = onModelDataRequest;
        sampleListener.onAppAck = onModelAppAck;
        if (config().split) {
            writerSender.messageSizeMax = kFragmentSize + 200;
            writerSender.apply();
        }
        ASSERT_TRUE(createWriter(1, 0));
        const WriterFragmentCase &c = config();
        appAckRandom.seed(GetParam().seed);
        for (int i = 0; i < c.readers; ++i) {
            ReaderModel &r = models[i];
            r.owner = this;
            r.objectId = 0x207 + 0x100 * (uint32_t)i;
            r.queue.freeCount = 100000;
            r.queue.sample.onNewData = onNewDataChecked;
            r.queue.sample.onCommitData = onCommitDataChecked;
            r.queue.sample.onLostData = onLostDataChecked;
            r.queue.sample.onGetAppAck = c.appAck == 2 ? onGetAppAckModel : nullptr;
            r.queue.sample.onAppAckConf = onAppAckConfChecked;
            listOneLocator(&r.locatorNode, &r.locators, udpLocator(kPort + (uint32_t)pathIndex(i)));
            ASSERT_TRUE(service->base.createReader(&service->base, &r.reader, r.objectId, nullptr, &r.queue.sample,
                                                   &r.queue.activity, nullptr, &readerProperty, recordArea, worker));
            ASSERT_TRUE(matchModel(r));
        }
    }
    void TearDown() override
    {
        SrWriterChannelFixture::TearDown();
        g_model = nullptr;
    }

    /* ----------------------------------------------------------- history */
    static constexpr int32_t kLargest = 5000;
    static std::vector<unsigned char> payloadOf(int64_t value, size_t size)
    {
        std::vector<unsigned char> bytes(size);
        bytes[1] = 0x01;
        memcpy(bytes.data() + 4, &value, 4);
        for (size_t i = 8; i < size; ++i) {
            bytes[i] = (unsigned char)(((uint64_t)value * 13u + i * 7u) % 251u);
        }
        return bytes;
    }
    /* Sample lastSn + 1 of size bytes; with batching, a batch of count samples. */
    bool writeNext(size_t size, int count)
    {
        const int64_t value = ++lastSn;
        count = config().batch ? count : 1;
        std::unique_ptr<Sample> stored(new Sample());
        stored->payload = payloadOf(value, size);
        sizes[value] = size;
        firstVirtuals[value] = lastVirtual + 1;
        counts[value] = count;
        const REDASequenceNumber s = sn(value);
        const REDASequenceNumber v = sn(lastVirtual + 1);
        lastVirtual += count;
        const REDABuffer payload = {(int32_t)stored->payload.size(), (char *)stored->payload.data()};
        const REDABuffer info = {(int32_t)sizeof(stored->info), (char *)stored->info};
        MIGGeneratorSample_set(&stored->sample, &s, &v, nullptr, count - 1, nullptr, nullptr, nullptr,
                               config().batch ? 0 : MIG_RTPS_DATA_FLAG_D, 0, &payload, nullptr, nullptr, nullptr,
                               config().batch ? &info : nullptr, nullptr);
        stored->sample.batchSampleCount = count;
        MIGGeneratorSample *sample = &stored->sample;
        samples[value] = std::move(stored);
        const REDASequenceNumber first = sn(1);
        REDASequenceNumber firstUnackedOut = {0, 0};
        return COMMENDSrWriterService_write(&writerService->base, &firstUnackedOut, &srWriter, &first, &first, sample,
                                            0, nullptr, nullptr, worker) != 0;
    }
    static QELBool onModelDataRequest(COMMENDWriterSampleListener *self, MIGGeneratorSample **sampleOut,
                                      QELBool *foundOut, REDASequenceNumber *, REDASequenceNumber *next,
                                      REDASequenceNumber *, REDASequenceNumber *, const QELNtpTime *, const void *,
                                      REDASequenceNumber *requested, int32_t, void *, const QELNtpTime *, const void *,
                                      REDAWorker *)
    {
        WriterModelFragmentRepairTest *f = static_cast<WriterModelFragmentRepairTest *>(of(self->parameter));
        if (channelModelLend(f->samples, requested, sampleOut, foundOut, next)) {
            ++f->loans;
        }
        return QEL_TRUE;
    }
    /* The history is told a reader acknowledged intervals: only a matched reader, only what it acknowledged. */
    static QELBool onModelAppAck(COMMENDWriterSampleListener *self, const void *, MIGRtpsAppAck *appAck,
                                 const void *remoteReaderGuid, const void *, const QELNtpTime *, REDAWorker *)
    {
        WriterModelFragmentRepairTest *f = static_cast<WriterModelFragmentRepairTest *>(of(self->parameter));
        const uint32_t *guid = static_cast<const uint32_t *>(remoteReaderGuid);
        ReaderModel *r = nullptr;
        for (int i = 0; i < f->config().readers; ++i) {
            if (guid[0] == 1 && guid[1] == 2 && guid[2] == 3 && guid[3] == f->models[i].objectId) {
                r = &f->models[i];
            }
        }
        const Intervals told = intervalsOf(appAck);
        if (r == nullptr) {
            f->noteChannelFault("the history is told of an acknowledgement by reader " + std::to_string(guid[3]) +
                                ", never matched");
            return QEL_TRUE;
        }
        if (!r->matched) {
            f->noteFault(r, "the history is told of its acknowledgement" + text(told) + " after it left");
        }
        for (const auto &i : told) {
            for (int64_t v = i.first; v <= i.second && v - i.first < 100000; ++v) {
                if (r->appAcked.count(v) == 0) {
                    f->noteFault(r, "the history is told it acknowledged " + std::to_string(v) + ", it did not");
                }
                r->toldWriter.insert(v);
            }
        }
        return QEL_TRUE;
    }

    /* ----------------------------------------------------- reader doubles */
    static ReaderModel *modelOf(COMMENDReaderSampleListener *l) { return channelModelOf(g_model->models, l); }
    void noteFault(ReaderModel *r, const std::string &what) { channelNoteFault(models, r, what); }
    void noteChannelFault(const std::string &what)
    {
        if (channelFault.empty()) {
            channelFault = what;
        }
    }
    static QELBool onNewDataChecked(COMMENDReaderSampleListener *self, void *first, void *second,
                                    const MIGGeneratorSample *s, int32_t reserved, const QELNtpTime *time,
                                    const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        WriterModelFragmentRepairTest *f = r->owner;
        const int64_t value = REDASequenceNumber_toInt64(&s->writerSn);
        if (value < 1 || value > f->lastSn) {
            f->noteFault(r, "handed on " + std::to_string(value) + ", never written");
        } else {
            const std::vector<unsigned char> expected = payloadOf(value, f->sizes[value]);
            if (s->data.length != (int32_t)expected.size() ||
                memcmp(s->data.pointer, expected.data(), expected.size()) != 0) {
                f->noteFault(r, "handed on " + std::to_string(value) + " with bytes not its own (" +
                                    std::to_string(s->data.length) + " of " + std::to_string(expected.size()) + ")");
            }
            if (f->config().batch && (REDASequenceNumber_toInt64(&s->secondSn) != f->firstVirtuals[value] ||
                                      s->batchSampleCount != f->counts[value])) {
                f->noteFault(r, "handed on batch " + std::to_string(value) + " from virtual " +
                                    std::to_string(REDASequenceNumber_toInt64(&s->secondSn)) + " of " +
                                    std::to_string(s->batchSampleCount) + " samples, written from " +
                                    std::to_string(f->firstVirtuals[value]) + " with " +
                                    std::to_string(f->counts[value]));
            }
        }
        if (!r->taken.insert(value).second) {
            f->noteFault(r, "handed on " + std::to_string(value) + " twice");
        }
        return SrTestQueue::onNewData(self, first, second, s, reserved, time, reference, worker);
    }
    static void onCommitDataChecked(COMMENDReaderSampleListener *self, const REDASequenceNumber *below,
                                    int32_t reserved, const QELNtpTime *time, const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        const int64_t upTo = REDASequenceNumber_toInt64(below);
        for (int64_t v = r->inOrderBelow; v < upTo; ++v) {
            if (r->taken.count(v) == 0) {
                r->owner->noteFault(r, "commit below " + std::to_string(upTo) + " passes " + std::to_string(v) +
                                           ", never handed on");
                break;
            }
        }
        r->inOrderBelow = std::max(r->inOrderBelow, upTo);
        SrTestQueue::onCommitData(self, below, reserved, time, reference, worker);
    }
    static void onLostDataChecked(COMMENDReaderSampleListener *self, const REDASequenceNumber *below, int32_t,
                                  const QELNtpTime *, uint32_t lost, const void *, REDAWorker *)
    {
        ReaderModel *r = modelOf(self);
        r->owner->noteFault(r, "lost " + std::to_string(lost) + " below " +
                                   std::to_string(REDASequenceNumber_toInt64(below)) + " of a keep-all writer");
    }
    /* A confirmation names the writer and the count of an APP_ACK the reader sent. */
    static QELBool onAppAckConfChecked(COMMENDReaderSampleListener *self, const void *conf, const void *, REDAWorker *)
    {
        ReaderModel *r = modelOf(self);
        MIGRtpsAppAck *ack = const_cast<MIGRtpsAppAck *>(static_cast<const MIGRtpsAppAck *>(conf));
        for (MIGRtpsAppAckPerVirtualWriter *w = MIGRtpsAppAck_getFirstVirtualWriter(ack); w != nullptr;
             w = MIGRtpsAppAck_getNextVirtualWriter(ack)) {
            if (memcmp(&w->virtualGuid, &r->owner->writerGuid, sizeof(w->virtualGuid)) != 0 || w->ackCount == 0 ||
                w->ackCount > r->ackCount) {
                r->owner->noteFault(r, "confirmed count " + std::to_string(w->ackCount) + ", never sent");
            }
            r->confirmed.insert(w->ackCount);
        }
        return QEL_TRUE;
    }
    /* An APP_ACK of intervals from reader r to the writer, in storage of r's. */
    void fillAppAck(ReaderModel &r, const Intervals &intervals, MIGRtpsAppAck *ack)
    {
        for (const auto &i : intervals) {
            for (int64_t v = i.first; v <= i.second; ++v) {
                r.appAcked.insert(v);
            }
        }
        r.intervalStorage.assign(intervals.size(), MIGRtpsAppAckInterval{});
        REDAInlineList_init(&r.intervalList);
        for (size_t i = 0; i < intervals.size(); ++i) {
            memset(&r.intervalStorage[i], 0, sizeof(r.intervalStorage[i]));
            r.intervalStorage[i].firstSn = sn(intervals[i].first);
            r.intervalStorage[i].lastSn = sn(intervals[i].second);
            REDAInlineList_addNodeToBackEA(&r.intervalList, &r.intervalStorage[i].node);
        }
        REDAInlineList_init(&r.writerList);
        memset(&r.perWriter, 0, sizeof(r.perWriter));
        MIGRtpsAppAckPerVirtualWriter_initialize(&r.perWriter, &writerGuid, &r.intervalList, nullptr, ++r.ackCount);
        memset(ack, 0, sizeof(*ack));
        MIGRtpsAppAck_initialize(ack, &r.writerList);
        MIGRtpsAppAck_addVirtualWriter(ack, &r.perWriter);
    }
    /* The reader's application acknowledges intervals. */
    bool sendAppAck(ReaderModel &r, const Intervals &intervals)
    {
        MIGRtpsAppAck ack;
        fillAppAck(r, intervals, &ack);
        int32_t code = -1;
        const bool ok = service->base.sendAppAck(&service->base, &code, &r.reader, &writerGuid, &ack, worker) != 0;
        collect();
        return ok;
    }
    /* The reader's timer asks what the application acknowledged since: some of what it was handed. */
    static QELBool onGetAppAckModel(COMMENDReaderSampleListener *self, void *out, const void *, REDAWorker *)
    {
        ReaderModel *r = modelOf(self);
        WriterModelFragmentRepairTest *f = r->owner;
        const Intervals intervals = f->finalAppAck ? Intervals{{1, f->lastSn}} : f->someTaken(*r, f->appAckRandom);
        if (f->finalAppAck) {
            f->lastCount[r - f->models] = r->ackCount + 1;
        }
        f->log.push_back("reader " + std::to_string(r - f->models) + " acknowledges" + text(intervals) +
                         " on its timer");
        f->fillAppAck(*r, intervals, static_cast<MIGRtpsAppAck *>(out));
        return QEL_TRUE;
    }
    /* Some of what r handed on, in runs out of order; now and then one it acknowledged already. */
    Intervals someTaken(const ReaderModel &r, std::mt19937 &random)
    {
        Intervals out;
        if (r.taken.empty()) {
            return out;
        }
        const std::vector<int64_t> taken(r.taken.begin(), r.taken.end());
        const int runs = 1 + (int)(random() % 3);
        for (int k = 0; k < runs; ++k) {
            size_t at = random() % taken.size();
            size_t end = at;
            while (end + 1 < taken.size() && taken[end + 1] == taken[end] + 1 && random() % 3 != 0) {
                ++end;
            }
            out.push_back({taken[at], taken[end]});
        }
        return out;
    }

    /* ------------------------------------------------------------ matching */
    int pathIndex(int index) const { return config().shared && index == 2 ? 1 : index; }
    bool locatorMatched(int path) const
    {
        for (int i = 0; i < config().readers; ++i) {
            if (pathIndex(i) == path && models[i].matched) {
                return true;
            }
        }
        return false;
    }
    bool matchModel(ReaderModel &r)
    {
        r.matched = true;
        r.taken.clear();
        r.inOrderBelow = 1;
        r.ackBase = 1;
        r.toldWriter.clear();
        r.confirmed.clear();
        /* What its last match sent and had not arrived is lost with that match. */
        r.toWriter.clear();
        const int64_t first = firstUnacked();
        /* A late joiner holds the writer's first unacknowledged SN down only from the last written at its match. */
        r.writerFloor = 1 < first ? std::max(first, lastSn) : first;
        /* Whatever goes to its locator now may be new to it. */
        paths[pathIndex((int)(&r - models))].sent.clear();
        COMMENDSrWriterServiceRemoteReaderProperty property = readerProperty16;
        property.unicastLocators = &r.locators;
        const bool ok = matchRemoteReader(r.objectId, property);
        collect();
        return ok;
    }
    bool unmatchModel(ReaderModel &r)
    {
        collect();
        const bool ok = unmatchRemoteReader(r.objectId);
        collect();
        r.matched = false;
        const int path = pathIndex((int)(&r - models));
        if (!locatorMatched(path)) {
            models[path].toReader.clear();
            paths[path] = PathModel();
        }
        return ok;
    }
    COMMENDSrWriterServiceRemoteReaderRW remoteReaderOf(const ReaderModel &r)
    {
        return SrWriterChannelFixture::remoteReaderOf(r.objectId);
    }
    /* The agent of each matched locator runs once with tokens bytes, as a flow controller lets them out. */
    void runAgents(int32_t tokens)
    {
        for (int i = 0; i < config().readers; ++i) {
            if (!models[i].matched || (pathIndex(i) != i && models[pathIndex(i)].matched)) {
                continue;
            }
            QELEventJobDispatcherAgent *agent = nullptr;
            ASSERT_NO_FATAL_FAILURE(locatorAgentOf(remoteReaderOf(models[i]), &agent));
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, writerRecordArea));
            COMMENDSrWriterService_agentFunction(nullptr, nullptr, agent->storage, tokens, &agent->scheduledJobs,
                                                 worker);
            QELEventJobDispatcher_findFinishedJobs(dispatcher, agent, worker);
            ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, writerRecordArea));
            collect();
        }
    }
    int32_t budget(std::mt19937 &random) const
    {
        static const int32_t kBudgets[] = {300, 1024, 1500, 2600, 4000};
        return config().trickle ? kBudgets[random() % 5] : 1 << 20;
    }

    /* ------------------------------------------------------------- channel */
    void collect()
    {
        while (writerRead < writerSender.messages.size()) {
            std::vector<unsigned char> m = writerSender.messages[writerRead];
            const int index = writerSender.ports[writerRead] - (int32_t)kPort;
            ++writerRead;
            if (index < 0 || index >= config().readers || !locatorMatched(index)) {
                continue;
            }
            const bool alone = !(config().shared && index == 1);
            for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
                const size_t readerAt = s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG ? s.body + 4 : s.body;
                const bool toReader = s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG || s.id == MIG_RTPS_GAP ||
                                      s.id == MIG_RTPS_HEARTBEAT || s.id == MIG_RTPS_HEARTBEAT_FRAG;
                if (alone && toReader && readerAt + 4 <= m.size() && reliableChannelWireWord(m, readerAt, false) == 0) {
                    for (int k = 0; k < 4; ++k) {
                        m[readerAt + (size_t)k] = (unsigned char)(models[index].objectId >> (8 * (3 - k)));
                    }
                }
                if (s.id == MIG_RTPS_GAP && s.length >= 32) {
                    noteChannelFault(channelModelGapFault(m, s, samples));
                } else if (s.id == MIG_RTPS_DATA && s.length >= 20) {
                    noteSent(index, reliableChannelWireSn(m, s.body + 12, s.little), 0);
                } else if (s.id == MIG_RTPS_DATA_FRAG && s.length >= 32) {
                    ++dataFrags;
                    const int64_t value = reliableChannelWireSn(m, s.body + 12, s.little);
                    const uint32_t from = reliableChannelWireWord(m, s.body + 20, s.little);
                    const uint32_t count = s.little ? (uint32_t)(m[s.body + 24] | m[s.body + 25] << 8)
                                                    : (uint32_t)(m[s.body + 24] << 8 | m[s.body + 25]);
                    const uint32_t size = s.little ? (uint32_t)(m[s.body + 26] | m[s.body + 27] << 8)
                                                   : (uint32_t)(m[s.body + 26] << 8 | m[s.body + 27]);
                    const uint32_t sampleSize = reliableChannelWireWord(m, s.body + 28, s.little);
                    if (size > 0) {
                        fragmentsOf[value] = (sampleSize + size - 1) / size;
                    }
                    for (uint32_t k = 0; k < count; ++k) {
                        noteSent(index, value, from + k);
                    }
                }
            }
            models[index].toReader.push_back(m);
        }
        channelRouteReplies(readerSender.messages, readerRead, models, config().readers, [](uint8_t id) {
            return id == MIG_RTPS_ACKNACK || id == MIG_RTPS_NACK_FRAG || id == MIG_RTPS_APP_ACK;
        });
    }
    static bool takeAsk(PathModel &p, const std::pair<int64_t, uint32_t> &what)
    {
        auto at = p.asked.find(what);
        if (at == p.asked.end()) {
            return false;
        }
        if (--at->second == 0) {
            p.asked.erase(at);
        }
        return true;
    }
    /* A fragment (0: the whole sample) goes to a locator again only when a reader there asked for it since. */
    void noteSent(int path, int64_t value, uint32_t fragment)
    {
        PathModel &p = paths[path];
        const std::pair<int64_t, uint32_t> what = {value, fragment};
        if (p.sent.insert(what).second || takeAsk(p, what)) {
            return;
        }
        /* A NACK of a whole sample asks for every fragment it is cut into. */
        if (fragment != 0 && takeAsk(p, {value, 0})) {
            for (uint32_t f = 1; f <= fragmentsOf[value]; ++f) {
                if (f != fragment) {
                    ++p.asked[{value, f}];
                }
            }
            return;
        }
        noteChannelFault("sent " + std::to_string(value) + (fragment != 0 ? "/" + std::to_string(fragment) : "") +
                         " to locator " + std::to_string(path) + " again, unasked");
    }
    void deliverToWriterSide(ReaderModel &r, const std::vector<unsigned char> &m)
    {
        PathModel &p = paths[pathIndex((int)(&r - models))];
        std::string said;
        for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
            if (s.id == MIG_RTPS_ACKNACK && s.length >= 20) {
                const int64_t base = reliableChannelWireSn(m, s.body + 8, s.little);
                r.ackBase = std::max(r.ackBase, base);
                const uint32_t bits = reliableChannelWireWord(m, s.body + 16, s.little);
                for (uint32_t i = 0; i < bits && s.body + 20 + 4 * (i / 32) + 4 <= s.body + s.length; ++i) {
                    if (reliableChannelWireWord(m, s.body + 20 + 4 * (i / 32), s.little) & (1u << (31 - (i % 32)))) {
                        ++p.asked[{base + i, 0}];
                        said += " " + std::to_string(base + i);
                    }
                }
            } else if (s.id == MIG_RTPS_NACK_FRAG && s.length >= 24) {
                ++nackFrags;
                const int64_t value = reliableChannelWireSn(m, s.body + 8, s.little);
                const uint32_t base = reliableChannelWireWord(m, s.body + 16, s.little);
                const uint32_t bits = reliableChannelWireWord(m, s.body + 20, s.little);
                for (uint32_t i = 0; i < bits && s.body + 24 + 4 * (i / 32) + 4 <= s.body + s.length; ++i) {
                    if (reliableChannelWireWord(m, s.body + 24 + 4 * (i / 32), s.little) & (1u << (31 - (i % 32)))) {
                        ++p.asked[{value, base + i}];
                        said += " " + std::to_string(value) + "/" + std::to_string(base + i);
                    }
                }
            }
        }
        if (!said.empty() && !log.empty()) {
            log.back() += ": asks" + said;
        }
        parse(writerInterpreter, m);
        collect();
    }
    void fireDue(SrTestEvents &timers)
    {
        srTestFireDue(timers, clock.now, worker);
        collect();
    }

    /* --------------------------------------------------------------- checks */
    std::string disagreement()
    {
        if (!channelFault.empty()) {
            return channelFault;
        }
        int64_t lowest = lastSn + 1;
        for (int i = 0; i < config().readers; ++i) {
            ReaderModel &r = models[i];
            if (!r.fault.empty()) {
                return r.fault;
            }
            if (!r.matched) {
                continue;
            }
            const COMMENDSrWriterServiceRemoteReaderRW rr = remoteReaderOf(r);
            const int64_t acknowledged = REDASequenceNumber_toInt64(&rr.lowestUnackedSn);
            if (acknowledged > r.ackBase) {
                return "writer takes reader " + std::to_string(i) + " to have acknowledged below " +
                       std::to_string(acknowledged) + ", it acknowledged below " + std::to_string(r.ackBase);
            }
            lowest = std::min(lowest, std::max(r.ackBase, r.writerFloor));
        }
        const int64_t first = firstUnacked();
        if (first > lowest) {
            return "writer's first unacknowledged " + std::to_string(first) + " passes " + std::to_string(lowest);
        }
        /* What the history is told is done is never ahead of the readers either. */
        for (; toldRead < firstUnackedChanges.size(); ++toldRead) {
            const std::string &told = firstUnackedChanges[toldRead];
            if (told.compare(0, 7, "writer ") == 0 && std::stoll(told.substr(7)) > lowest) {
                return "the history is told " + told + ", the readers hold it at " + std::to_string(lowest);
            }
        }
        /* Each agent run and each answer gives back what it borrowed. */
        if (loans != 0) {
            return std::to_string(loans) + " samples still lent after the step";
        }
        return "";
    }
    std::string trace(uint32_t seed, int step) const { return channelModelTrace(log, seed, step); }
    std::deque<std::vector<unsigned char>> &pathOf(int index, bool toReader)
    {
        return toReader ? models[index].toReader : models[index].toWriter;
    }
    void deliverFrom(int index, bool toReader, size_t at)
    {
        std::deque<std::vector<unsigned char>> &path = pathOf(index, toReader);
        const std::vector<unsigned char> m = path[at];
        path.erase(path.begin() + (long)at);
        if (toReader) {
            parse(interpreter, m);
            collect();
        } else {
            deliverToWriterSide(models[index], m);
        }
    }
    void drainLossless()
    {
        for (int guard = 0; guard < 10000 && !channelEmpty(models, config().readers); ++guard) {
            for (int i = 0; i < config().readers; ++i) {
                while (!models[i].toReader.empty()) {
                    log.push_back("deliver to reader " + std::to_string(i));
                    deliverFrom(i, true, 0);
                    ASSERT_EQ("", disagreement()) << trace(GetParam().seed, -1);
                }
                while (!models[i].toWriter.empty()) {
                    log.push_back("deliver to writer from reader " + std::to_string(i));
                    deliverFrom(i, false, 0);
                    ASSERT_EQ("", disagreement()) << trace(GetParam().seed, -1);
                }
            }
            log.push_back("run agents");
            ASSERT_NO_FATAL_FAILURE(runAgents(1 << 20));
            ASSERT_EQ("", disagreement()) << trace(GetParam().seed, -1);
        }
    }

    static inline WriterModelFragmentRepairTest *g_model = nullptr;
    std::map<int64_t, std::unique_ptr<Sample>> samples;
    std::map<int64_t, size_t> sizes;
    std::map<int64_t, int64_t> firstVirtuals;
    std::map<int64_t, int> counts;
    int64_t lastVirtual = 0;
    std::map<int64_t, uint32_t> fragmentsOf; /* as the writer cut each sample it sent in fragments */
    int64_t lastSn = 0;
    ReaderModel models[kMaxReaders];
    PathModel paths[kMaxReaders];
    std::string channelFault;
    std::vector<std::string> log;
    size_t toldRead = 0;
    std::mt19937 appAckRandom;
    bool finalAppAck = false;
    uint32_t lastCount[kMaxReaders] = {0, 0, 0}; /* the count of each reader's APP_ACK of everything */
    int nackFrags = 0;
    int dataFrags = 0;
};

TEST_P(WriterModelFragmentRepairTest, EveryReaderEndsWithEverySampleWholeOnceAndEverythingAcknowledged)
{
    const WriterFragmentCase &c = config();
    const uint32_t seed = GetParam().seed;
    std::mt19937 random(seed);
    const int steps = 300;
    static const size_t kSizes[] = {64, 1500, 2600, 4096, kLargest};
    static const size_t kBatchSizes[] = {64, 200, 500};
    for (int step = 0; step < steps; ++step) {
        const int op = (int)(random() % 100);
        const int index = (int)(random() % (uint32_t)c.readers);
        ReaderModel &r = models[index];
        const bool toReader = random() % 3 != 0;
        std::deque<std::vector<unsigned char>> &path = pathOf(index, toReader);
        const std::string side =
            std::string(toReader ? " to reader " : " to writer from reader ") + std::to_string(index);
        const auto deliver = [&](size_t at) { deliverFrom(index, toReader, at); };
        if (op < 14) {
            /* The history keeps a batch within a fragment: DATA_FRAG has no room for its virtual SNs. */
            const size_t size = c.batch ? kBatchSizes[random() % 3] : kSizes[random() % 5];
            const int count = 1 + (int)(random() % 3);
            log.push_back("write " + std::to_string(lastSn + 1) + " of " + std::to_string(size) + " bytes" +
                          (c.batch ? ", " + std::to_string(count) + " samples" : ""));
            ASSERT_TRUE(writeNext(size, count)) << trace(seed, step);
            collect();
        } else if (op < 60) {
            const ChannelMove move = op < 42   ? ChannelMove::Deliver
                                     : op < 50 ? ChannelMove::Drop
                                     : op < 54 ? ChannelMove::Duplicate
                                               : ChannelMove::DeliverAhead;
            if (!channelModelMove(move, path, random, side, log, deliver)) {
                continue;
            }
        } else if (op < 67) {
            log.push_back("writer timers");
            clock.advance(0, 1u << 28);
            fireDue(writerEvents);
        } else if (op < 72) {
            log.push_back("reader timers");
            clock.advance(0, 1u << 28);
            fireDue(events);
        } else if (op < 83) {
            const int32_t tokens = budget(random);
            log.push_back("run agents with " + std::to_string(tokens) + " bytes");
            ASSERT_NO_FATAL_FAILURE(runAgents(tokens));
        } else if (op < 88) {
            if ((c.appAck != 1 && c.appAck != 3) || !r.matched) {
                continue;
            }
            const Intervals intervals = someTaken(r, random);
            if (intervals.empty()) {
                continue;
            }
            log.push_back("reader " + std::to_string(index) + " acknowledges" + text(intervals));
            ASSERT_TRUE(sendAppAck(r, intervals)) << trace(seed, step);
        } else if (op < 90) {
            if (!r.matched) {
                continue;
            }
            log.push_back("remove reader " + std::to_string(index));
            ASSERT_TRUE(unmatchModel(r)) << trace(seed, step);
        } else if (op < 97) {
            if (r.matched) {
                continue;
            }
            log.push_back("match reader " + std::to_string(index));
            ASSERT_TRUE(matchModel(r)) << trace(seed, step);
        } else {
            channelModelMove(ChannelMove::DeliverAll, path, random, side, log, deliver);
        }
        ASSERT_EQ("", disagreement()) << trace(seed, step);
    }

    for (int i = 0; i < c.readers; ++i) {
        if (!models[i].matched) {
            log.push_back("match reader " + std::to_string(i));
            ASSERT_TRUE(matchModel(models[i])) << trace(seed, steps);
        }
    }
    log.push_back("lossless");
    for (int round = 0; round < 200; ++round) {
        ASSERT_NO_FATAL_FAILURE(drainLossless());
        clock.advance(0, 1u << 28);
        fireDue(writerEvents);
        fireDue(events);
        ASSERT_NO_FATAL_FAILURE(runAgents(1 << 20));
        ASSERT_EQ("", disagreement()) << trace(seed, steps);
    }
    ASSERT_NO_FATAL_FAILURE(drainLossless());
    if (c.appAck == 2) {
        /* The readers' timers acknowledge everything, then the channel is lossless until all is confirmed. */
        finalAppAck = true;
        log.push_back("reader timers");
        clock.advance(0, 1u << 29);
        fireDue(events);
        ASSERT_NO_FATAL_FAILURE(drainLossless());
    } else if (c.appAck != 0) {
        for (int i = 0; i < c.readers; ++i) {
            if (lastSn > 0) {
                log.push_back("reader " + std::to_string(i) + " acknowledges everything");
                ASSERT_TRUE(sendAppAck(models[i], {{1, lastSn}})) << trace(seed, steps);
                lastCount[i] = models[i].ackCount;
            }
        }
        ASSERT_NO_FATAL_FAILURE(drainLossless());
    }
    ASSERT_EQ("", disagreement()) << trace(seed, steps);

    for (int i = 0; i < c.readers; ++i) {
        const ReaderModel &r = models[i];
        SCOPED_TRACE("reader " + std::to_string(i));
        std::string missed;
        for (const auto &kept : samples) {
            if (r.taken.count(kept.first) == 0) {
                missed += " " + std::to_string(kept.first) + "(" + std::to_string(sizes[kept.first]) + ")";
            }
        }
        ASSERT_EQ("", missed) << trace(seed, steps);
        const COMMENDSrWriterServiceRemoteReaderRW rr = remoteReaderOf(r);
        EXPECT_EQ(lastSn + 1, REDASequenceNumber_toInt64(&rr.lowestUnackedSn)) << trace(seed, steps);
        if (c.appAck == 3) {
            EXPECT_TRUE(r.toldWriter.empty() && r.confirmed.empty()) << "a writer that suppresses them answered\n"
                                                                     << trace(seed, steps);
        } else if (c.appAck != 0) {
            for (int64_t v = 1; v <= lastSn; ++v) {
                ASSERT_EQ(1u, r.toldWriter.count(v)) << "history never told of " << v << "\n" << trace(seed, steps);
            }
            if (lastSn > 0) {
                EXPECT_EQ(1u, r.confirmed.count(lastCount[i])) << "the last APP_ACK never confirmed\n"
                                                               << trace(seed, steps);
            }
        }
    }
    EXPECT_EQ(lastSn + 1, firstUnacked()) << trace(seed, steps);
    EXPECT_EQ(0, loans);
    if (!c.batch) {
        EXPECT_GT(dataFrags, 0);
    }
}

static std::vector<WriterFragmentParam> WriterFragmentParams()
{
    std::vector<WriterFragmentParam> params;
    for (const WriterFragmentCase &c : kWriterFragmentCases) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            params.push_back({c, seed * 104729u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, WriterModelFragmentRepairTest, ::testing::ValuesIn(WriterFragmentParams()),
                         [](const ::testing::TestParamInfo<WriterFragmentParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
