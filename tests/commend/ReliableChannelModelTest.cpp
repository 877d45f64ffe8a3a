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
#include <vector>

#include "ReliableChannelWire.h"
#include "SrWriterChannelFixture.h"

/*
 * Our reliable writer to two or three of our reliable readers, each behind a
 * locator of its own or two behind one, over a channel the test drives
 * message by message:
 * each step writes, delivers, drops, duplicates or reorders one queued
 * message, fires the writer's or the readers' timers on the manual clock,
 * runs the asynchronous writer's agents, or removes a reader (both sides, as
 * discovery does) or matches it again. Beside it runs a model of the
 * writer's history (keep all, or keep the last 1 to 3) and of what each
 * reader has been told and what it acknowledged.
 *
 * After every step: no reader hands on a sample twice, or bytes that are not
 * the sample's; the point below which a reader says it holds everything
 * never goes back and never passes a sample it did not hand on unless the
 * history let that sample go, and what it reports lost fits in the SNs it
 * skips (lost counts the SNs the writer no longer has, handed on or not); the
 * writer never takes a reader for having acknowledged more than the reader
 * said (or than the history still holds), and its first unacknowledged SN
 * passes no reader's, but for what the readers matched before a late joiner
 * acknowledged (it never moves back) and, while a late joiner catches up,
 * what was written before it joined; no GAP names a sample the history
 * holds. At the end, with the channel
 * lossless: every reader has every sample the history holds, the writer
 * sees everything acknowledged, and every loan is back.
 */

namespace {

struct ReliableChannelCase {
    const char *name;
    int depth;        /* 0: keep all */
    bool async;       /* an asynchronous writer, its agents run by the test, with samples in fragments */
    bool push;        /* push on write; otherwise the readers pull what heartbeats announce */
    int readerWindow; /* the readers' receive window */
    int readers;
    int keys;    /* instances of keep last: each keeps its own last depth samples, leaving holes in the SNs */
    bool split;  /* one fragment a message: a lost message leaves a sample part received */
    bool shared; /* readers 1 and 2 behind one locator, what goes there reaching both */
};

const ReliableChannelCase kReliableChannelCases[] = {
    {"KeepAllPush", 0, false, true, 256, 3, 1, false, false},
    {"KeepAllPull", 0, false, false, 256, 3, 1, false, false},
    {"KeepAllNarrowWindow", 0, false, true, 4, 2, 1, false, false},
    {"KeepLast1Push", 1, false, true, 256, 3, 1, false, false},
    {"KeepLast1TwoKeysPush", 1, false, true, 256, 3, 2, false, false},
    {"KeepLast3Pull", 3, false, false, 256, 2, 1, false, false},
    {"KeepLast2ThreeKeysPull", 2, false, false, 256, 3, 3, false, false},
    {"KeepLast2TwoKeysNarrowWindow", 2, false, true, 4, 3, 2, false, false},
    {"AsyncKeepAll", 0, true, true, 256, 2, 1, false, false},
    {"AsyncKeepAllPull", 0, true, false, 256, 3, 1, false, false},
    {"AsyncKeepLast2TwoKeysSplit", 2, true, true, 256, 3, 2, true, false},
    {"KeepAllSharedLocatorPush", 0, false, true, 256, 3, 1, false, true},
    {"KeepLast2TwoKeysSharedLocatorPull", 2, false, false, 256, 3, 2, false, true},
    {"AsyncKeepAllSharedLocator", 0, true, true, 256, 3, 1, false, true},
};

struct ReliableChannelParam {
    ReliableChannelCase config;
    uint32_t seed;
};

void PrintTo(const ReliableChannelParam &p, std::ostream *os)
{
    *os << p.config.name << " seed " << p.seed;
}

} // namespace

class ReliableChannelModelTest : public SrWriterChannelFixture,
                                 public ::testing::WithParamInterface<ReliableChannelParam> {
protected:
    static constexpr int32_t kFragmentSize = 1024;
    static constexpr int32_t kLargeSample = 2600;
    static constexpr int kMaxReaders = 3;
    static constexpr uint32_t kPort = 7420;

    struct ReaderModel : ChannelReaderModel<ReliableChannelModelTest> {};
    struct Sample {
        MIGGeneratorSample sample;
        std::vector<unsigned char> payload;
    };

    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        p->receiveWindowSize = GetParam().config.readerWindow;
        if (GetParam().config.async) {
            p->base.fragmentSupport = QEL_TRUE;
            const int32_t pool[7] = {8, 64, 64, 64, kLargeSample, -1, 0};
            memcpy(p->base.fragmentPoolSettings, pool, sizeof(pool));
        }
    }
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterLossyFixture::configureWriter(p);
        p->pushOnWrite = GetParam().config.push ? QEL_TRUE : QEL_FALSE;
        p->samplesPerPiggybackHeartbeat = 4;
        p->maxHeartbeatRetries = -1; /* every reader stays active: the model holds all of them to it */
    }
    void SetUp() override
    {
        g_channel = this;
        SrWriterLossyFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const ReliableChannelCase &c = GetParam().config;
        if (c.async) {
            ASSERT_NO_FATAL_FAILURE(makeWriterAsynchronous());
            srWriterProperty.base.fragmentationEnabled = QEL_TRUE;
            srWriterProperty.base.userFragmentSizeEnabled = QEL_TRUE;
            srWriterProperty.base.userFragmentSizeMax = kFragmentSize;
        }
        sampleListener.onDataRequest = onModelDataRequest;
        if (c.split) {
            /* One fragment a message: a lost message leaves a sample part received. */
            writerSender.messageSizeMax = kFragmentSize + 200;
            writerSender.apply();
        }
        ASSERT_TRUE(createWriter(1, 0));
        for (int i = 0; i < c.readers; ++i) {
            ReaderModel &r = models[i];
            r.owner = this;
            r.objectId = 0x207 + 0x100 * (uint32_t)i;
            r.queue.freeCount = 100000;
            r.queue.sample.onNewData = onNewDataChecked;
            r.queue.sample.onCommitData = onCommitDataChecked;
            r.queue.sample.onLostData = onLostDataChecked;
            QELNetioLocator at = udpLocator(kPort + (uint32_t)pathIndex(i));
            listOneLocator(&r.locatorNode, &r.locators, at);
            REDAWeakReference made = REDA_WEAK_REFERENCE_INITIALIZER;
            ASSERT_TRUE(service->base.createReader(&service->base, &made, r.objectId, nullptr, &r.queue.sample,
                                                   &r.queue.activity, nullptr, &readerProperty, recordArea, worker));
            ASSERT_TRUE(matchModel(r));
        }
    }
    void TearDown() override
    {
        SrWriterChannelFixture::TearDown();
        g_channel = nullptr;
    }

    /* ----------------------------------------------------------- history */
    /* The bytes of sample value: an encapsulation header, the value, then a pattern only that sample has. */
    static std::vector<unsigned char> payloadOf(int64_t value, size_t size)
    {
        std::vector<unsigned char> bytes(size);
        bytes[1] = 0x01;
        memcpy(bytes.data() + 4, &value, 4);
        for (size_t i = 8; i < size; ++i) {
            bytes[i] = (unsigned char)(((uint64_t)value * 7u + i) % 251u);
        }
        return bytes;
    }
    /* The history's first sample, lastSn + 1 when it holds none. */
    int64_t historyFirst() const { return samples.empty() ? lastSn + 1 : samples.begin()->first; }
    bool writeNext(size_t size, int key)
    {
        const int64_t value = ++lastSn;
        std::unique_ptr<Sample> stored(new Sample());
        stored->payload = payloadOf(value, size);
        sizes[value] = size;
        const REDASequenceNumber s = sn(value);
        const REDABuffer payload = {(int32_t)stored->payload.size(), (char *)stored->payload.data()};
        MIGGeneratorSample_set(&stored->sample, &s, &s, nullptr, 0, nullptr, nullptr, nullptr, MIG_RTPS_DATA_FLAG_D, 0,
                               &payload, nullptr, nullptr, nullptr, nullptr, nullptr);
        MIGGeneratorSample *sample = &stored->sample;
        samples[value] = std::move(stored);
        keyOf[value] = key;
        /* Keep last: the instance lets its oldest go as it takes a new one, acknowledged or not. */
        const int depth = GetParam().config.depth;
        int kept = 0;
        for (auto at = samples.rbegin(); depth > 0 && at != samples.rend();) {
            if (keyOf[at->first] == key && ++kept > depth) {
                at = std::make_reverse_iterator(samples.erase(std::next(at).base()));
            } else {
                ++at;
            }
        }
        const REDASequenceNumber first = sn(historyFirst());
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
        ReliableChannelModelTest *f = static_cast<ReliableChannelModelTest *>(of(self->parameter));
        if (channelModelLend(f->samples, requested, sampleOut, foundOut, next)) {
            ++f->loans;
        }
        return QEL_TRUE;
    }

    /* ----------------------------------------------------- reader doubles */
    static ReaderModel *modelOf(COMMENDReaderSampleListener *l) { return channelModelOf(g_channel->models, l); }
    void noteFault(ReaderModel *r, const std::string &what) { channelNoteFault(models, r, what); }
    static QELBool onNewDataChecked(COMMENDReaderSampleListener *self, void *first, void *second,
                                    const MIGGeneratorSample *s, int32_t reserved, const QELNtpTime *time,
                                    const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        ReliableChannelModelTest *f = r->owner;
        const int64_t value = REDASequenceNumber_toInt64(&s->writerSn);
        if (value < 1 || value > f->lastSn) {
            f->noteFault(r, "handed on " + std::to_string(value) + ", never written");
        } else {
            const std::vector<unsigned char> expected = payloadOf(value, f->sizes[value]);
            if (s->data.length != (int32_t)expected.size() ||
                memcmp(s->data.pointer, expected.data(), expected.size()) != 0) {
                f->noteFault(r, "handed on " + std::to_string(value) + " with bytes not its own");
            }
        }
        if (!r->taken.insert(value).second) {
            f->noteFault(r, "handed on " + std::to_string(value) + " twice");
        }
        /* Below the next relevant SN every sample is in; a reassembled sample is told one lower. */
        const int64_t next = REDASequenceNumber_toInt64(static_cast<const REDASequenceNumber *>(second));
        if (next != 0) {
            const bool reassembled = value >= 1 && value <= f->lastSn && f->sizes[value] > (size_t)kFragmentSize;
            f->inOrderUpTo(r, next + (reassembled ? 1 : 0), "next relevant");
        }
        return SrTestQueue::onNewData(self, first, second, s, reserved, time, reference, worker);
    }
    /* The reader says it holds everything below upTo: each of those it handed on, or the history let go. */
    void inOrderUpTo(ReaderModel *r, int64_t upTo, const char *how)
    {
        if (upTo < r->inOrderBelow) {
            noteFault(r, std::string(how) + " " + std::to_string(upTo) + " goes back from " +
                             std::to_string(r->inOrderBelow));
        }
        for (int64_t v = r->inOrderBelow; v < upTo; ++v) {
            if (r->taken.count(v) == 0 && samples.count(v) != 0) {
                noteFault(r, std::string(how) + " " + std::to_string(upTo) + " passes " + std::to_string(v) +
                                 ", not handed on and still in the history");
            }
        }
        r->inOrderBelow = std::max(r->inOrderBelow, upTo);
    }
    static void onCommitDataChecked(COMMENDReaderSampleListener *self, const REDASequenceNumber *below,
                                    int32_t reserved, const QELNtpTime *time, const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        r->owner->inOrderUpTo(r, REDASequenceNumber_toInt64(below), "commit below");
        SrTestQueue::onCommitData(self, below, reserved, time, reference, worker);
    }
    static void onLostDataChecked(COMMENDReaderSampleListener *self, const REDASequenceNumber *below, int32_t reserved,
                                  const QELNtpTime *time, uint32_t lost, const void *reference, REDAWorker *worker)
    {
        ReaderModel *r = modelOf(self);
        ReliableChannelModelTest *f = r->owner;
        const int64_t upTo = REDASequenceNumber_toInt64(below);
        if (f->GetParam().config.depth == 0) {
            f->noteFault(r,
                         "lost " + std::to_string(lost) + " below " + std::to_string(upTo) + " of a keep-all writer");
        }
        /* The lost count is the SNs from the in-order point to below that the writer no longer has. */
        if (upTo - r->inOrderBelow < (int64_t)lost && lost != COMMEND_LOST_COUNT_UNKNOWN) {
            f->noteFault(r, "lost " + std::to_string(lost) + " from " + std::to_string(r->inOrderBelow) + " to below " +
                                std::to_string(upTo));
        }
        f->inOrderUpTo(r, upTo, "lost below");
        SrTestQueue::onLostData(self, below, reserved, time, lost, reference, worker);
    }

    /* ------------------------------------------------------------ matching */
    bool matchModel(ReaderModel &r)
    {
        r.matched = true;
        r.taken.clear();
        r.inOrderBelow = 1;
        r.ackBase = 1;
        const int64_t first = firstUnacked();
        r.writerFloor = historyFirst() < first ? std::max(first, lastSn) : first;
        COMMENDSrWriterServiceRemoteReaderProperty property = readerProperty16;
        property.unicastLocators = &r.locators;
        const bool ok = matchRemoteReader(r.objectId, property);
        collect();
        return ok;
    }
    /* The reader whose path carries what the writer sends to reader index's locator. */
    int pathIndex(int index) const { return GetParam().config.shared && index == 2 ? 1 : index; }
    bool locatorMatched(int path) const
    {
        for (int i = 0; i < GetParam().config.readers; ++i) {
            if (pathIndex(i) == path && models[i].matched) {
                return true;
            }
        }
        return false;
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
        }
        r.toWriter.clear();
        return ok;
    }
    COMMENDSrWriterServiceRemoteReaderRW remoteReaderOf(const ReaderModel &r)
    {
        return SrWriterChannelFixture::remoteReaderOf(r.objectId);
    }
    /* Every matched reader's locator agent runs with tokens for everything it holds. */
    void runAgents()
    {
        for (int i = 0; i < GetParam().config.readers; ++i) {
            if (!models[i].matched) {
                continue;
            }
            QELEventJobDispatcherAgent *agent = nullptr;
            ASSERT_NO_FATAL_FAILURE(locatorAgentOf(remoteReaderOf(models[i]), &agent));
            /* As the dispatcher thread runs it: in the writer's area, its finished jobs retired after. */
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, writerRecordArea));
            COMMENDSrWriterService_agentFunction(nullptr, nullptr, agent->storage, 1 << 20, &agent->scheduledJobs,
                                                 worker);
            QELEventJobDispatcher_findFinishedJobs(dispatcher, agent, worker);
            ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, writerRecordArea));
            collect();
        }
    }

    /* ------------------------------------------------------------- channel */
    /*
     * Takes what both sides sent onto the channel. A reader with a locator of
     * its own is as if alone in its participant: what the writer sent to every
     * reader there is addressed to that reader alone on the way. What goes to a
     * shared locator reaches each reader there it is addressed to.
     */
    void collect()
    {
        while (writerRead < writerSender.messages.size()) {
            std::vector<unsigned char> m = writerSender.messages[writerRead];
            const int index = writerSender.ports[writerRead] - (int32_t)kPort;
            ++writerRead;
            if (index < 0 || index >= GetParam().config.readers || !locatorMatched(index)) {
                continue;
            }
            const bool alone = !(GetParam().config.shared && index == 1);
            for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
                const size_t readerAt = s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG ? s.body + 4 : s.body;
                const bool toReader = s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG || s.id == MIG_RTPS_GAP ||
                                      s.id == MIG_RTPS_HEARTBEAT || s.id == MIG_RTPS_HEARTBEAT_FRAG;
                if (alone && toReader && readerAt + 4 <= m.size() && reliableChannelWireWord(m, readerAt, false) == 0) {
                    for (int k = 0; k < 4; ++k) {
                        m[readerAt + (size_t)k] = (unsigned char)(models[index].objectId >> (8 * (3 - k)));
                    }
                }
                if (s.id == MIG_RTPS_GAP) {
                    checkGap(m, s);
                }
                if (s.id == MIG_RTPS_DATA_FRAG) {
                    ++dataFrags;
                }
            }
            models[index].toReader.push_back(m);
        }
        channelRouteReplies(readerSender.messages, readerRead, models, GetParam().config.readers,
                            [](uint8_t id) { return id == MIG_RTPS_ACKNACK || id == MIG_RTPS_NACK_FRAG; });
    }
    /* A GAP tells the reader the samples it names are gone: the history must not hold any of them. */
    void checkGap(const std::vector<unsigned char> &m, const ReliableChannelWireSubmessage &s)
    {
        if (s.length < 32) {
            return;
        }
        ++gaps;
        const std::string fault = channelModelGapFault(m, s, samples);
        if (!fault.empty() && channelFault.empty()) {
            channelFault = fault;
        }
    }
    /* Hands one message to its side; what it makes the other side send goes onto the channel. */
    void deliverToReaderSide(ReaderModel &, const std::vector<unsigned char> &m)
    {
        parse(interpreter, m);
        collect();
    }
    void deliverToWriterSide(ReaderModel &r, const std::vector<unsigned char> &m)
    {
        for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(m)) {
            if (s.id == MIG_RTPS_ACKNACK && s.length >= 20) {
                r.ackBase = std::max(r.ackBase, reliableChannelWireSn(m, s.body + 8, s.little));
            } else if (s.id == MIG_RTPS_NACK_FRAG) {
                ++nackFrags;
            }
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
    /* What the writer and the readers disagree with the model on, "" when nothing. */
    std::string disagreement()
    {
        if (!channelFault.empty()) {
            return channelFault;
        }
        const int64_t allowedFloor = historyFirst();
        int64_t lowest = lastSn + 1;
        for (int i = 0; i < GetParam().config.readers; ++i) {
            ReaderModel &r = models[i];
            if (!r.fault.empty()) {
                return r.fault;
            }
            if (!r.matched) {
                continue;
            }
            /* A sample the history let go no reader can still acknowledge: the writer may count it done. */
            const int64_t allowed = std::max(r.ackBase, allowedFloor);
            const COMMENDSrWriterServiceRemoteReaderRW rr = remoteReaderOf(r);
            const int64_t acknowledged = REDASequenceNumber_toInt64(&rr.lowestUnackedSn);
            if (acknowledged > allowed) {
                return "writer takes reader " + std::to_string(i) + " to have acknowledged below " +
                       std::to_string(acknowledged) + ", it acknowledged below " + std::to_string(r.ackBase);
            }
            lowest = std::min(lowest, std::max(allowed, r.writerFloor));
        }
        const int64_t first = firstUnacked();
        if (first > lowest) {
            std::string readers;
            for (int i = 0; i < GetParam().config.readers; ++i) {
                const ReaderModel &r = models[i];
                if (r.matched) {
                    const COMMENDSrWriterServiceRemoteReaderRW rr = remoteReaderOf(r);
                    readers += "; reader " + std::to_string(i) + " acknowledged below " + std::to_string(r.ackBase) +
                               ", writer's was " + std::to_string(r.writerFloor) +
                               " at its match, writer holds it at " +
                               std::to_string(REDASequenceNumber_toInt64(&rr.lowestUnackedSn)) +
                               (rr.pendingAckNode.list != nullptr ? ", pending" : ", not pending");
                }
            }
            const COMMENDSrLocalWriterRW w = writerArea();
            return "writer's first unacknowledged " + std::to_string(first) + " passes " + std::to_string(lowest) +
                   readers + "; at " + std::to_string(w.remoteReadersAtLowestCount) + ", behind " +
                   std::to_string(w.remoteReadersBehindCount) + ", previous " + std::to_string(previousFirst);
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
            deliverToReaderSide(models[index], m);
        } else {
            deliverToWriterSide(models[index], m);
        }
    }
    /* One timer round: a heartbeat period on, the writer's and readers' due events, the agents. */
    void timerRound()
    {
        clock.advance(0, 1u << 28);
        fireDue(writerEvents);
        fireDue(events);
        if (GetParam().config.async) {
            runAgents();
        }
    }
    bool channelEmpty() const { return ::channelEmpty(models, GetParam().config.readers); }
    void drainLossless()
    {
        for (int guard = 0; guard < 10000 && !channelEmpty(); ++guard) {
            for (int i = 0; i < GetParam().config.readers; ++i) {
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
            if (GetParam().config.async) {
                log.push_back("run agents");
                runAgents();
                ASSERT_EQ("", disagreement()) << trace(GetParam().seed, -1);
            }
        }
    }

    static inline ReliableChannelModelTest *g_channel = nullptr;
    std::map<int64_t, std::unique_ptr<Sample>> samples;
    std::map<int64_t, size_t> sizes;
    std::map<int64_t, int> keyOf;
    int64_t lastSn = 0;
    ReaderModel models[kMaxReaders];
    std::string channelFault;
    std::vector<std::string> log;
    int64_t previousFirst = 0;
    int gaps = 0;
    int nackFrags = 0;
    int dataFrags = 0;
};

TEST_P(ReliableChannelModelTest, ReadersEndWithWhatTheHistoryHoldsAndTheWriterNeverRunsAhead)
{
    const ReliableChannelCase &c = GetParam().config;
    const uint32_t seed = GetParam().seed;
    std::mt19937 random(seed);
    const int steps = 300;
    for (int step = 0; step < steps; ++step) {
        const int op = (int)(random() % 100);
        const int index = (int)(random() % (uint32_t)c.readers);
        ReaderModel &r = models[index];
        const bool toReader = random() % 3 != 0;
        std::deque<std::vector<unsigned char>> &path = pathOf(index, toReader);
        const std::string side =
            std::string(toReader ? " to reader " : " to writer from reader ") + std::to_string(index);
        const auto deliver = [&](size_t at) { deliverFrom(index, toReader, at); };
        if (op < 16) {
            const size_t size = c.async && random() % 2 == 0 ? (size_t)kLargeSample : (size_t)64;
            const int key = (int)(random() % (uint32_t)c.keys);
            log.push_back("write " + std::to_string(lastSn + 1) + " of " + std::to_string(size) + " bytes, key " +
                          std::to_string(key));
            ASSERT_TRUE(writeNext(size, key)) << trace(seed, step);
            collect();
        } else if (op < 65) {
            const ChannelMove move = op < 46   ? ChannelMove::Deliver
                                     : op < 54 ? ChannelMove::Drop
                                     : op < 58 ? ChannelMove::Duplicate
                                               : ChannelMove::DeliverAhead;
            if (!channelModelMove(move, path, random, side, log, deliver)) {
                continue;
            }
        } else if (op < 73) {
            log.push_back("writer timers");
            clock.advance(0, 1u << 28);
            fireDue(writerEvents);
        } else if (op < 79) {
            log.push_back("reader timers");
            clock.advance(0, 1u << 28);
            fireDue(events);
        } else if (op < 86) {
            if (!c.async) {
                continue;
            }
            log.push_back("run agents");
            ASSERT_NO_FATAL_FAILURE(runAgents());
        } else if (op < 90) {
            if (!r.matched) {
                continue;
            }
            log.push_back("remove reader " + std::to_string(index));
            ASSERT_TRUE(unmatchModel(r)) << trace(seed, step);
        } else if (op < 95) {
            if (r.matched) {
                continue;
            }
            log.push_back("match reader " + std::to_string(index));
            ASSERT_TRUE(matchModel(r)) << trace(seed, step);
        } else {
            channelModelMove(ChannelMove::DeliverAll, path, random, side, log, deliver);
        }
        ASSERT_EQ("", disagreement()) << trace(seed, step);
        previousFirst = firstUnacked();
    }

    /* Everyone matched again and the channel lossless until the writer has nothing more to say. */
    for (int i = 0; i < c.readers; ++i) {
        if (!models[i].matched) {
            log.push_back("match reader " + std::to_string(i));
            ASSERT_TRUE(matchModel(models[i])) << trace(seed, steps);
        }
    }
    log.push_back("lossless");
    for (int round = 0; round < 200; ++round) {
        drainLossless();
        ASSERT_EQ("", disagreement()) << trace(seed, steps);
        timerRound();
        ASSERT_EQ("", disagreement()) << trace(seed, steps);
    }
    drainLossless();
    ASSERT_EQ("", disagreement()) << trace(seed, steps);

    for (int i = 0; i < c.readers; ++i) {
        const ReaderModel &r = models[i];
        SCOPED_TRACE("reader " + std::to_string(i));
        std::string missed;
        for (const auto &kept : samples) {
            if (r.taken.count(kept.first) == 0) {
                missed += " " + std::to_string(kept.first) + (sizes[kept.first] > (size_t)kFragmentSize ? "f" : "");
            }
        }
        const COMMENDSrWriterServiceRemoteReaderRW held = remoteReaderOf(r);
        ASSERT_EQ("", missed) << "samples still in the history the reader did not hand on; it holds all below "
                              << r.inOrderBelow << ", the writer takes it to have acknowledged below "
                              << REDASequenceNumber_toInt64(&held.lowestUnackedSn) << "\n"
                              << trace(seed, steps);
        EXPECT_EQ(lastSn + 1, r.inOrderBelow) << trace(seed, steps);
        const COMMENDSrWriterServiceRemoteReaderRW rr = remoteReaderOf(r);
        EXPECT_EQ(lastSn + 1, REDASequenceNumber_toInt64(&rr.lowestUnackedSn)) << trace(seed, steps);
    }
    EXPECT_EQ(lastSn + 1, firstUnacked()) << trace(seed, steps);
    EXPECT_EQ(0, loans);
    if (c.async) {
        EXPECT_GT(dataFrags, 0);
    }
}

static std::vector<ReliableChannelParam> ReliableChannelParams()
{
    std::vector<ReliableChannelParam> params;
    for (const ReliableChannelCase &c : kReliableChannelCases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            params.push_back({c, seed * 7919u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, ReliableChannelModelTest, ::testing::ValuesIn(ReliableChannelParams()),
                         [](const ::testing::TestParamInfo<ReliableChannelParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
