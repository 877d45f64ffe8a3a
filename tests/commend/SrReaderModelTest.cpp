#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SrReaderFixture.h"
#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTable.h"

/*
 * Seeded random runs of DATA, DATA_FRAG (fragments in any order, repeated and
 * overlapping), GAP (ranges and lists), HEARTBEAT (final or not, liveliness,
 * stale counts), HEARTBEAT_FRAG, matches, refreshes and removals of three
 * writers, beside a model of what each writer's reception must hold: the
 * sequence numbers received whole, those under reassembly and their
 * fragments, those a GAP made irrelevant, and what the HEARTBEATs announced.
 * After every step the reader queue must have been told exactly what the
 * model says (each new sample once, with its reserved count and next relevant
 * sequence number, every loss and every commit) and every ACKNACK and
 * NACK_FRAG sent must name exactly the model's missing set; at the end a
 * repair round must bring every writer's window to its last sequence number,
 * deliver all it still had and leave no reassembly entry behind.
 *
 * Configurations: window size, a reader queue that refuses when full, the
 * fragment table's limits (or no reassembly), delayed answers, heartbeat
 * suppression, round-trip NACK bookkeeping, a narrow reported set, no
 * positive acknowledgements, and sequence numbers and counts that wrap their
 * low 32 bits. The third writer numbers its fragments from 0.
 */

namespace {

struct ModelConfig {
    const char *name;
    int32_t window;        /* the reader's receive window */
    int32_t queueCapacity; /* samples the reader queue holds before it refuses; -1: no limit */
    bool fragments;        /* the reader reassembles fragments */
    int32_t perTable;      /* samples under reassembly per writer */
    int32_t poolSamples;   /* samples under reassembly over all writers */
    bool delayedAnswers;   /* HEARTBEATs are answered from the delayed event */
    int64_t firstSn;       /* where every writer's history starts */
    int32_t suppression;   /* half seconds in which a HEARTBEAT is not answered again */
    int32_t roundTrip;     /* half seconds before a NACKed sequence number is asked for again; 0: at once */
    int32_t nackBits;      /* the writers' limit on the set a report covers */
    uint32_t countStart;   /* the reader's first ACKNACK and NACK_FRAG count, the writers' first HEARTBEAT count */
    bool noPositiveAcks;   /* a HEARTBEAT is answered only when something is missing */
    bool positioned;       /* discovery tells what the writer has and where the reader resumes */
};

const ModelConfig kConfigs[] = {
    {"Plain", 256, -1, true, 8, 24, false, 1, 0, 0, 256, 0, false, false},
    {"SmallFragmentTable", 256, -1, true, 1, 2, false, 1, 0, 0, 256, 0, false, false},
    {"SmallQueue", 256, 3, true, 4, 12, false, 1, 0, 0, 256, 0, false, false},
    {"DelayedAnswers", 256, -1, true, 4, 12, true, 1, 0, 0, 256, 0, false, false},
    {"WideWindow", 512, -1, true, 4, 12, false, 1, 0, 0, 256, 0, false, false},
    {"NoFragmentSupport", 256, -1, false, 0, 0, false, 1, 0, 0, 256, 0, false, false},
    {"NearLowWordWrap", 256, 4, true, 3, 6, true, 0xFFFFFF80LL, 0, 0, 256, 0xFFFFFFF0u, false, false},
    {"SuppressedRepeats", 256, 5, true, 2, 4, false, 1, 2, 0, 256, 0, false, false},
    {"RoundTripBookkeeping", 512, -1, true, 4, 12, false, 1, 0, 2, 256, 0, false, false},
    {"RoundTripDelayedSmallQueue", 256, 4, true, 2, 6, true, 1, 0, 3, 256, 0, false, false},
    {"NarrowNackSet", 256, 6, true, 3, 6, false, 1, 0, 0, 40, 0, false, false},
    {"NoPositiveAcks", 256, 4, true, 3, 6, true, 1, 0, 0, 256, 0, true, false},
    {"PositionedAtMatch", 256, -1, true, 3, 6, false, 1, 0, 0, 256, 0, false, true},
};

struct ModelParam {
    ModelConfig config;
    uint32_t seed;
};

/* How a writer sends a sequence number: whole, or in fragments of one size. */
struct Shape {
    bool fragmented;
    uint32_t sampleSize;
    uint16_t fragmentSize;
    uint32_t fragments;
};

uint64_t mix(uint32_t tag, int64_t sn)
{
    uint64_t h = (uint64_t)sn * 0x9E3779B97F4A7C15ull + (uint64_t)tag * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

Shape shapeOf(uint32_t tag, int64_t sn)
{
    const uint64_t h = mix(tag, sn);
    Shape s;
    s.fragmented = h % 5 < 2;
    if (h % 7 == 0) {
        /* Past 256 fragments: two bitmap nodes. */
        s.fragmentSize = 8;
        s.sampleSize = 2100;
    } else {
        s.fragmentSize = (uint16_t)(64 + (h >> 8) % 200);
        s.sampleSize = s.fragmentSize + 4 + (uint32_t)((h >> 16) % 900);
    }
    s.fragments = (s.sampleSize + s.fragmentSize - 1) / s.fragmentSize;
    return s;
}

uint8_t byteAt(uint32_t tag, int64_t sn, uint32_t offset)
{
    return (uint8_t)((uint64_t)sn * 7 + offset * 13 + tag);
}

uint32_t payloadOf(uint32_t tag, int64_t sn)
{
    return (uint32_t)((uint64_t)sn * 2654435761u + tag);
}

std::string list(const std::vector<int64_t> &values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i ? "," : "") + std::to_string(values[i]);
    }
    return out + "]";
}

struct FragEntry {
    Shape shape;
    std::vector<bool> have; /* by fragment number - 1 */
    bool complete() const { return std::find(have.begin(), have.end(), false) == have.end(); }
};

/* One remote writer: what it has written, and what the reader must keep of it. */
struct WriterModel {
    uint32_t id = 0;
    uint32_t tag = 0;
    /* the writer's side */
    int64_t first = 1; /* first sequence number it still has */
    int64_t top = 0;   /* last written */
    std::set<int64_t> irrelevant;
    uint32_t heartbeatCount = 0;
    /* the reader's side */
    bool matched = false;
    int incarnation = 0;
    int64_t lead = 1;
    std::set<int64_t> received; /* at or above lead: whole, or irrelevant */
    int64_t lastAvailable = 0;
    int64_t lastReserved = 0;
    bool firstHeartbeat = false;
    int64_t firstHeartbeatLast = -1; /* -1: no HEARTBEAT since the match */
    bool acceptAnyCount = true;
    uint32_t lastCount = 0;
    bool mustRespond = false;
    bool ackOnceScheduled = false;
    bool preemptivePending = false;
    int64_t lastNackTime = 0; /* half seconds */
    int64_t lastNackLead = 0;
    std::map<int64_t, FragEntry> entries;
    std::set<int64_t> delivered; /* accepted in this match */
    struct Nacked {
        int64_t time;
        int64_t first;
        int64_t last;
    };
    std::vector<Nacked> nacked; /* runs asked for less than a round trip ago, oldest first */
};

/* What an answer reports: a set of sequence numbers from lead, its missing ones named. */
struct Reported {
    bool final = false;
    int64_t lead = 0;
    int64_t bits = 0;
    int32_t freeCount = 0;
};

} // namespace

class SrReaderModelTest : public SrReaderFixture, public ::testing::WithParamInterface<ModelParam> {
protected:
    static constexpr int kWriters = 3;

    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        const ModelConfig &c = GetParam().config;
        p->receiveWindowSize = c.window;
        p->initialAckEpoch = c.countStart;
        p->noPositiveAcks = c.noPositiveAcks ? QEL_TRUE : QEL_FALSE;
        p->roundTripTime = QELNtpTime{c.roundTrip / 2, (c.roundTrip % 2) ? 0x80000000u : 0u};
        p->heartbeatSuppressionDuration = QELNtpTime{c.suppression / 2, (c.suppression % 2) ? 0x80000000u : 0u};
        if (c.fragments) {
            p->base.fragmentSupport = QEL_TRUE;
            p->base.fragmentPoolSettings[0] = 2;
            p->base.fragmentPoolSettings[1] = c.poolSamples;
            p->base.fragmentPoolSettings[2] = c.perTable;
            p->base.fragmentPoolSettings[3] = 600;
            p->base.fragmentPoolSettings[4] = 4096;
            p->base.fragmentPoolSettings[5] = -1;
        }
    }
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        config = GetParam().config;
        ackNackCount = config.countStart;
        nackFragCount = config.countStart;
        writerProperty.nackBitsLimit = config.nackBits;
        queue.delayAnswer = config.delayedAnswers;
        queue.answerDelay = QELNtpTime{0, 0x40000000u};
        queue.sample.onNewData = onNewData;
        queue.sample.onLostData = onLostData;
        queue.sample.onCommitData = onCommitData;
        queue.sample.onGetFreeCount = onGetFreeCount;
        queue.sample.onGetAppAck = nullptr;
        queue.sample.onAppAckConf = nullptr;
        queue.sample.onHbVirtual = nullptr;
        queue.sample.parameter = this;
        for (int i = 0; i < kWriters; ++i) {
            WriterModel &w = writers[i];
            w.tag = (uint32_t)i + 1;
            w.id = kWriter + 0x100u * (uint32_t)i;
            w.first = config.firstSn;
            w.top = config.firstSn - 1;
            w.heartbeatCount = config.countStart == 0 ? 0 : config.countStart + 8; /* wraps soon */
            if (i > 0) {
                /* The fixture listens for the first writer's answers already. */
                MIGInterpreterListenerKey key = {1, 2, 3, kReader, w.id};
                unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
                ASSERT_TRUE(MIGInterpreter_assertListener(writerInterpreter, &key, &recorder.base, data, worker));
            }
        }
        /* Refusals and drops warn by design here. */
        savedMasks = COMMENDLog_g_masks;
        COMMENDLog_setMasks(0, 0);
    }
    void TearDown() override
    {
        COMMENDLog_setMasks(savedMasks.submoduleMask, savedMasks.verbosityMask);
        SrReaderFixture::TearDown();
    }

    /* ------------------------------------------------ the reader queue */
    static SrReaderModelTest *of(COMMENDReaderSampleListener *l)
    {
        return static_cast<SrReaderModelTest *>(l->parameter);
    }
    static uint32_t tagOf(const void *remoteRO)
    {
        return static_cast<const COMMENDSrRemoteWriterRO *>(remoteRO)->presentationReference[0];
    }
    static QELBool onNewData(COMMENDReaderSampleListener *l, void *, void *second, const MIGGeneratorSample *s,
                             int32_t reserved, const QELNtpTime *, const void *remoteRO, REDAWorker *)
    {
        SrReaderModelTest *t = of(l);
        const uint32_t tag = tagOf(remoteRO);
        const int64_t sn = REDASequenceNumber_toInt64(&s->writerSn);
        const bool accept = t->config.queueCapacity < 0 || t->held < t->config.queueCapacity;
        std::string call = "new w" + std::to_string(tag) + " sn " + std::to_string(sn) + " reserved " +
                           std::to_string(reserved) + " next " +
                           std::to_string(REDASequenceNumber_toInt64(static_cast<const REDASequenceNumber *>(second))) +
                           (accept ? "" : " refused");
        if (!t->payloadIsRight(tag, sn, s)) {
            call += " CORRUPT";
        }
        t->actual.push_back(call);
        if (accept) {
            ++t->held;
        }
        return accept ? QEL_TRUE : QEL_FALSE;
    }
    static void onLostData(COMMENDReaderSampleListener *l, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                           uint32_t lost, const void *remoteRO, REDAWorker *)
    {
        of(l)->actual.push_back("lost w" + std::to_string(tagOf(remoteRO)) + " below " +
                                std::to_string(REDASequenceNumber_toInt64(below)) + " count " + std::to_string(lost));
    }
    static void onCommitData(COMMENDReaderSampleListener *l, const REDASequenceNumber *below, int32_t,
                             const QELNtpTime *, const void *remoteRO, REDAWorker *)
    {
        of(l)->actual.push_back("commit w" + std::to_string(tagOf(remoteRO)) + " below " +
                                std::to_string(REDASequenceNumber_toInt64(below)));
    }
    static int32_t onGetFreeCount(COMMENDReaderSampleListener *l, const void *, REDAWorker *)
    {
        return of(l)->freeCount();
    }
    int32_t freeCount() const { return config.queueCapacity < 0 ? 1000 : config.queueCapacity - held; }
    bool payloadIsRight(uint32_t tag, int64_t sn, const MIGGeneratorSample *s) const
    {
        const Shape shape = shapeOf(tag, sn);
        const unsigned char *bytes = (const unsigned char *)s->data.pointer;
        if (shape.fragmented && config.fragments) {
            if (s->data.length != (int32_t)shape.sampleSize) {
                return false;
            }
            for (uint32_t i = 0; i < shape.sampleSize; ++i) {
                if (bytes[i] != byteAt(tag, sn, i)) {
                    return false;
                }
            }
            return true;
        }
        uint32_t payload = 0;
        if (s->data.length != 8) {
            return false;
        }
        memcpy(&payload, bytes + 4, 4);
        return payload == payloadOf(tag, sn);
    }

    /* --------------------------------------------------- the model */
    bool missing(const WriterModel &w, int64_t sn) const { return sn >= w.lead && w.received.count(sn) == 0; }
    std::vector<int64_t> missingIn(const WriterModel &w, int64_t from, int64_t to) const
    {
        std::vector<int64_t> out;
        for (int64_t sn = std::max(from, w.lead); sn <= to; ++sn) {
            if (missing(w, sn)) {
                out.push_back(sn);
            }
        }
        return out;
    }
    bool inWindow(const WriterModel &w, int64_t sn) const { return sn >= w.lead && sn < w.lead + config.window; }
    /* The lead moves to the first sequence number not received; what it passes is forgotten. */
    /* After a GAP: the lead settles, the preemptive exchange ends once a GAP passed what the first HEARTBEAT
     * announced, and a lead that moved commits. */
    void settleAfterGap(WriterModel &w, int64_t before)
    {
        settle(w);
        if (w.preemptivePending && w.firstHeartbeatLast < w.lead - 1) {
            w.preemptivePending = false;
        }
        if (w.lead > before) {
            expect("commit " + name(w) + " below " + std::to_string(w.lead));
        }
        dropEntriesBelowLead(w);
    }
    void settle(WriterModel &w)
    {
        while (w.received.count(w.lead) != 0) {
            w.received.erase(w.lead);
            ++w.lead;
        }
    }
    void moveLead(WriterModel &w, int64_t to)
    {
        if (to <= w.lead) {
            return;
        }
        w.received.erase(w.received.begin(), w.received.lower_bound(to));
        w.lead = to;
    }
    /* The first sequence number still missing in the window, 0 when the window holds none. */
    int64_t nextRelevant(const WriterModel &w) const
    {
        for (int64_t sn = w.lead; sn < w.lead + config.window; ++sn) {
            if (missing(w, sn)) {
                return sn;
            }
        }
        return 0;
    }
    void expect(const std::string &call) { expected.push_back(call); }
    std::string name(const WriterModel &w) const { return "w" + std::to_string(w.tag); }

    /* A new sample reaches the queue; the queue may refuse it, and then it is asked for again. */
    void modelDeliver(WriterModel &w, int64_t sn, bool reassembled)
    {
        const int32_t reserved =
            sn > w.lastReserved ? (int32_t)missingIn(w, w.lead, sn).size() : -1; /* sn itself is still missing */
        w.received.insert(sn);
        int64_t next = nextRelevant(w);
        if (next != 0 && reassembled) {
            next -= 1;
        }
        const bool accept = config.queueCapacity < 0 || modelHeld < config.queueCapacity;
        expect("new " + name(w) + " sn " + std::to_string(sn) + " reserved " + std::to_string(reserved) + " next " +
               std::to_string(next) + (accept ? "" : " refused"));
        if (!accept) {
            w.received.erase(sn);
            return;
        }
        ++modelHeld;
        EXPECT_EQ(0u, w.delivered.count(sn)) << "the model delivers " << sn << " twice";
        w.delivered.insert(sn);
        if (reserved != -1) {
            w.lastReserved = sn;
        }
        settle(w);
    }
    void dropEntriesBelowLead(WriterModel &w) { w.entries.erase(w.entries.begin(), w.entries.lower_bound(w.lead)); }
    int entriesInPool() const
    {
        int n = 0;
        for (const WriterModel &w : writers) {
            n += (int)w.entries.size();
        }
        return n;
    }

    Reported reported(const WriterModel &w) const
    {
        Reported r;
        r.lead = w.lead;
        if (w.lastAvailable < w.lead) {
            r.final = true;
            return r;
        }
        r.freeCount = freeCount();
        r.bits = std::min<int64_t>(config.nackBits, w.lastAvailable - w.lead + 1);
        if (r.freeCount <= 0 && missingIn(w, w.lead, std::min(w.lastReserved, w.lead + r.bits - 1)).empty()) {
            r.final = true;
        }
        /* All that is missing up to the last reserved one, then at most the free count more. */
        const int64_t start = std::min<int64_t>(std::max<int64_t>(w.lastReserved - w.lead, 0), r.bits);
        if (start < r.bits) {
            if (r.freeCount <= 0) {
                r.bits = start;
            } else if (r.freeCount < r.bits - start) {
                int32_t clear = 0;
                for (int64_t i = start; i < r.bits; ++i) {
                    if (missing(w, w.lead + i) && ++clear == r.freeCount) {
                        r.bits = i + 1;
                        break;
                    }
                }
            }
        }
        return r;
    }
    void expectAck(const WriterModel &w, int64_t base, const std::vector<int64_t> &named, const char *flags)
    {
        expect("ack " + name(w) + " base " + std::to_string(base) + " named " + list(named) + flags);
    }
    bool nackedLately(const WriterModel &w, int64_t sn) const
    {
        for (const WriterModel::Nacked &n : w.nacked) {
            if (n.first <= sn && sn <= n.last) {
                return true;
            }
        }
        return false;
    }
    void rememberRun(WriterModel &w, int64_t first, int64_t last)
    {
        for (const WriterModel::Nacked &n : w.nacked) {
            if (n.first <= first && last <= n.last) {
                return;
            }
        }
        w.nacked.push_back({now, first, last});
    }
    /*
     * The ACKNACKs of one answer that is not FINAL: the window in pieces of 256, each cut at the highest;
     * with a round trip, what was asked for less than one ago is reported as if received.
     */
    void expectAckNacks(WriterModel &w, int32_t freeCount, int64_t limit)
    {
        int64_t highest = std::max(w.lead - 1, w.lastReserved);
        if (freeCount > 0) {
            highest += freeCount;
        }
        highest = std::min(std::min(highest, w.lastAvailable), limit);
        if (config.roundTrip > 0) {
            while (!w.nacked.empty() && w.nacked.front().time + config.roundTrip <= now) {
                w.nacked.erase(w.nacked.begin());
            }
        }
        for (int64_t piece = w.lead; piece < w.lead + config.window && piece <= highest; piece += 256) {
            const int64_t end = std::min(std::min(piece + 255, w.lead + config.window - 1), highest);
            std::vector<int64_t> named;
            int64_t runFirst = 0, runLast = -1;
            for (int64_t sn = piece; sn <= end; ++sn) {
                if (!missing(w, sn)) {
                    continue;
                }
                if (config.roundTrip > 0 && nackedLately(w, sn)) {
                    continue;
                }
                named.push_back(sn);
                if (config.roundTrip > 0) {
                    if (runLast + 1 != sn) {
                        if (runLast >= runFirst) {
                            rememberRun(w, runFirst, runLast);
                        }
                        runFirst = sn;
                    }
                    runLast = sn;
                }
            }
            if (config.roundTrip > 0 && runLast >= runFirst) {
                rememberRun(w, runFirst, runLast);
            }
            if (piece == w.lead) {
                expectAck(w, piece, named, named.empty() ? " F" : "");
            } else if (!named.empty()) {
                expectAck(w, piece, named, " more");
            }
        }
    }
    /* The missing fragments of the first 256-fragment node that has one, cut after lastFragment. */
    std::vector<int64_t> missingFragments(const FragEntry &e, uint32_t lastFragment) const
    {
        std::vector<int64_t> out;
        for (uint32_t node = 0; node * 256 < e.shape.fragments && out.empty(); ++node) {
            for (uint32_t f = node * 256; f < std::min(e.shape.fragments, node * 256 + 256); ++f) {
                if (!e.have[f] && f + 1 <= lastFragment) {
                    out.push_back(f + 1);
                }
            }
            if (out.empty()) {
                /* A node whose missing fragments all lie past lastFragment still is the node. */
                for (uint32_t f = node * 256; f < std::min(e.shape.fragments, node * 256 + 256); ++f) {
                    if (!e.have[f]) {
                        return out;
                    }
                }
            }
        }
        return out;
    }
    void expectNackFrag(const WriterModel &w, int64_t sn, const std::vector<int64_t> &fragments)
    {
        expect("nackfrag " + name(w) + " sn " + std::to_string(sn) + " named " + list(fragments));
    }
    /* The answer to a HEARTBEAT, at once (heartbeatFirst given) or from the delayed event. */
    void modelAnswer(WriterModel &w, const int64_t *heartbeatFirst)
    {
        Reported r = reported(w);
        if (heartbeatFirst != nullptr && !w.mustRespond && r.bits <= 0) {
            return;
        }
        /* Asked for at the same lead a moment ago: not again yet. */
        if (r.lead <= w.lastNackLead && now - w.lastNackTime < config.suppression) {
            return;
        }
        bool sendAck = true;
        bool nackFrag = false;
        int64_t limit = INT64_MAX;
        int64_t fragmentSn = 0;
        if (config.fragments) {
            dropEntriesBelowLead(w);
            /* Samples taken whole or passed by a GAP while their fragments came in are settled. */
            while (!w.entries.empty() && w.received.count(w.entries.begin()->first) != 0) {
                w.entries.erase(w.entries.begin());
            }
            if (!w.entries.empty()) {
                fragmentSn = w.entries.begin()->first;
                if (fragmentSn >= r.lead && fragmentSn < r.lead + r.bits) {
                    nackFrag = true;
                    if (heartbeatFirst != nullptr && fragmentSn == *heartbeatFirst) {
                        sendAck = false;
                    } else {
                        limit = fragmentSn - 1;
                        r.bits = std::max<int64_t>(0, std::min(r.bits, limit - r.lead + 1));
                    }
                }
            }
        }
        const bool hadMissing = !missingIn(w, r.lead, r.lead + r.bits - 1).empty();
        if (sendAck) {
            if (!r.final) {
                expectAckNacks(w, r.freeCount, limit);
            } else {
                expectAck(w, r.lead, missingIn(w, r.lead, r.lead + r.bits - 1), " F");
            }
        }
        if (nackFrag) {
            expectNackFrag(w, fragmentSn, missingFragments(w.entries.at(fragmentSn), UINT32_MAX));
        }
        if (hadMissing || nackFrag) {
            w.lastNackTime = now;
            w.lastNackLead = r.lead;
        }
        w.mustRespond = false;
    }

    /* ------------------------------------------------- the writers' sends */
    bool assertModelWriter(WriterModel &w)
    {
        const unsigned char key[16] = {(unsigned char)w.tag};
        const unsigned char reference[16] = {(unsigned char)w.tag};
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        COMMENDSrReaderServiceRemoteWriterProperty property = writerProperty;
        property.zeroBasedFragmentNumbers = zeroBased(w) ? QEL_TRUE : QEL_FALSE;
        if (config.positioned) {
            property.lastReceivedSn = sn(w.first - 1);
            property.lastAvailableSn = sn(w.top);
        }
        return service->base.assertRemoteWriter(&service->base, kReader, &guid, key, reference, &property, worker) != 0;
    }
    /* The third writer numbers its fragments from 0 on the wire. */
    static bool zeroBased(const WriterModel &w) { return w.tag == 3; }
    void match(WriterModel &w)
    {
        const bool existing = w.matched;
        if (!existing) {
            const WriterModel kept = w;
            w = WriterModel();
            w.id = kept.id;
            w.tag = kept.tag;
            w.first = kept.first;
            w.top = kept.top;
            w.irrelevant = kept.irrelevant;
            w.heartbeatCount = kept.heartbeatCount;
            w.incarnation = kept.incarnation + 1;
            w.matched = true;
            if (config.positioned) {
                w.lastReserved = w.first - 1;
                w.lead = w.first;
                w.lastAvailable = w.top;
            }
        } else if (config.positioned) {
            w.lastAvailable = std::max(w.lastAvailable, w.top);
        }
        if (w.lastAvailable < w.lead) {
            if (!existing && w.lastAvailable == 0) {
                /* Nothing is known of a new writer: an empty preemptive ACKNACK. */
                expectAck(w, 0, {}, "");
                periodicScheduled = true;
            }
        } else {
            const std::vector<int64_t> named = missingIn(
                w, w.lead,
                std::min(w.lead + config.nackBits - 1, std::min(w.lastAvailable, w.lead + config.window - 1)));
            expectAck(w, w.lead, named, named.empty() ? " F" : "");
            if (!named.empty()) {
                w.mustRespond = false;
            }
            periodicScheduled = true;
        }
        w.preemptivePending = true;
        w.firstHeartbeatLast = -1;
        ASSERT_TRUE(assertModelWriter(w));
    }
    void remove(WriterModel &w)
    {
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &guid, worker));
        w.matched = false;
        w.entries.clear();
    }
    void sendData(WriterModel &w, int64_t sn)
    {
        const Shape shape = shapeOf(w.tag, sn);
        if (shape.fragmented) {
            /* Pieces of random sizes in random order, one of them sent twice shifted by one fragment. */
            std::vector<std::pair<uint32_t, uint32_t>> pieces;
            for (uint32_t f = 1; f <= shape.fragments;) {
                const uint32_t n = 1 + (uint32_t)(random() % std::max(1u, shape.fragments / 3));
                pieces.push_back({f, n});
                f += n;
            }
            const std::pair<uint32_t, uint32_t> again = pieces[random() % pieces.size()];
            pieces.push_back({again.first > 1 ? again.first - 1 : again.first, again.second});
            std::shuffle(pieces.begin(), pieces.end(), random);
            for (const std::pair<uint32_t, uint32_t> &piece : pieces) {
                sendFragments(w, sn, piece.first, piece.second);
            }
            return;
        }
        scriptedWriter = w.id;
        data(sn, payloadOf(w.tag, sn));
        if (!w.matched) {
            return;
        }
        w.lastAvailable = std::max(w.lastAvailable, sn);
        /* Before any HEARTBEAT every DATA is past what the first one announced. */
        if (w.preemptivePending && sn > w.firstHeartbeatLast) {
            w.preemptivePending = false;
        }
        if (inWindow(w, sn) && w.received.count(sn) == 0) {
            modelDeliver(w, sn, false);
        }
        dropEntriesBelowLead(w);
    }
    /* Fragments first..first+count-1 of sn (numbered from 1), the last one short when the sample ends. */
    void sendFragments(WriterModel &w, int64_t sn, uint32_t first, uint32_t count)
    {
        const Shape shape = shapeOf(w.tag, sn);
        count = std::min(count, shape.fragments - first + 1);
        std::vector<unsigned char> body;
        putSn(body, sn);
        put32(body, first - (zeroBased(w) ? 1u : 0u));
        body.push_back((unsigned char)count);
        body.push_back((unsigned char)(count >> 8));
        body.push_back((unsigned char)shape.fragmentSize);
        body.push_back((unsigned char)(shape.fragmentSize >> 8));
        put32(body, shape.sampleSize);
        const uint32_t from = (first - 1) * shape.fragmentSize;
        const uint32_t to = std::min(shape.sampleSize, (first - 1 + count) * shape.fragmentSize);
        const size_t offset = body.size();
        body.resize(offset + (to - from));
        for (uint32_t i = from; i < to; ++i) {
            body[offset + (i - from)] = byteAt(w.tag, sn, i);
        }
        scriptedWriter = w.id;
        rawToReader(MIG_RTPS_DATA_FRAG, 0x01, body, true);
        if (!w.matched) {
            return;
        }
        w.lastAvailable = std::max(w.lastAvailable, sn);
        if (!inWindow(w, sn) || w.received.count(sn) != 0) {
            return;
        }
        if (!config.fragments) {
            /* A reader that cannot reassemble takes the sequence number as received without a sample. */
            const int64_t before = w.lead;
            w.received.insert(sn);
            settle(w);
            if (w.lead > before) {
                expect("commit " + name(w) + " below " + std::to_string(w.lead));
            }
            return;
        }
        auto at = w.entries.find(sn);
        if (at == w.entries.end()) {
            if ((int)w.entries.size() >= config.perTable || entriesInPool() >= config.poolSamples) {
                return; /* no room: the fragment is dropped and asked for again */
            }
            FragEntry e;
            e.shape = shape;
            e.have.assign(shape.fragments, false);
            at = w.entries.emplace(sn, e).first;
        }
        for (uint32_t f = first; f < first + count; ++f) {
            at->second.have[f - 1] = true;
        }
        if (at->second.complete()) {
            w.entries.erase(at);
            modelDeliver(w, sn, true);
        }
        dropEntriesBelowLead(w);
    }
    /* A GAP of what the writer has not, or no longer has: a run from start, then a list. */
    void sendGap(WriterModel &w)
    {
        std::vector<int64_t> candidates;
        for (int64_t sn = std::max(config.firstSn, w.lead - 3); sn <= w.top; ++sn) {
            if (sn < w.first || w.irrelevant.count(sn) != 0) {
                candidates.push_back(sn);
            }
        }
        if (candidates.empty()) {
            return;
        }
        const int64_t start = candidates[random() % candidates.size()];
        int64_t base = start;
        const bool withRange = random() % 4 != 0;
        while (withRange && base <= w.top && (base < w.first || w.irrelevant.count(base) != 0)) {
            ++base;
        }
        if (!withRange) {
            base = start; /* only the list */
        }
        std::vector<int64_t> bits;
        /* The list may reach past the window's 256 bits: what lies beyond is ignored. */
        const int64_t reach = random() % 5 == 0 ? 300 : 40;
        for (int64_t sn = base; sn < base + reach && sn <= w.top; ++sn) {
            if ((sn < w.first || w.irrelevant.count(sn) != 0) && random() % 2 == 0) {
                bits.push_back(sn);
            }
        }
        while (!bits.empty() && bits.back() - base + 1 > 256) {
            bits.pop_back();
        }
        scriptedWriter = w.id;
        gap(start, base, bits);
        if (!w.matched) {
            return;
        }
        const int64_t before = w.lead;
        if (start <= w.lead && base > w.lead) {
            moveLead(w, base);
        }
        const int64_t setEnd = std::min(w.lead + 255, w.lead + config.window - 1);
        for (int64_t sn = std::max(start, w.lead); sn < base && sn <= setEnd; ++sn) {
            w.received.insert(sn);
        }
        for (int64_t sn : bits) {
            if (sn >= w.lead && sn <= setEnd) {
                w.received.insert(sn);
            }
        }
        settleAfterGap(w, before);
    }
    void sendHeartbeat(WriterModel &w, uint8_t flags, bool stale)
    {
        /* A stale one repeats the last count sent, or the one before. */
        const uint32_t count = stale ? w.heartbeatCount - (uint32_t)(random() % 2) : ++w.heartbeatCount;
        /* Written here: the fixture's heartbeat takes counts up to 0x7FFFFFFF only. */
        const REDASequenceNumber firstSn = sn(w.first), lastSn = sn(w.top);
        const MIGRtpsGuid destination = readerGuid();
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addHeartbeat(writerGenerator, flags, &destination, w.id, &firstSn, &lastSn, &firstSn,
                                              &lastSn, count, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
        finish();
        if (!w.matched || (flags & MIG_RTPS_HEARTBEAT_FLAG_L) != 0) {
            return;
        }
        const int64_t first = w.first;
        const int64_t last = w.top;
        if (last != 0) {
            if (!w.acceptAnyCount && (uint32_t)(w.lastCount - count) < 0x80000000u) {
                return;
            }
            w.acceptAnyCount = false;
            w.lastCount = count;
        } else {
            w.acceptAnyCount = true;
            w.preemptivePending = false;
        }
        if (w.firstHeartbeatLast < 0) {
            w.firstHeartbeatLast = last;
        }
        w.lastAvailable = std::max(w.lastAvailable, last);
        if (first > w.lead) {
            /* What arrived out of order, or was declared irrelevant, below first is settled rather than lost. */
            const int64_t lost = (first - w.lead) -
                                 (int64_t)std::distance(w.received.lower_bound(w.lead), w.received.lower_bound(first));
            moveLead(w, first);
            if (w.firstHeartbeat) {
                expect("lost " + name(w) + " below " + std::to_string(first) + " count " + std::to_string(lost));
            }
            settle(w);
            if (!w.firstHeartbeat || w.lead > first) {
                expect("commit " + name(w) + " below " + std::to_string(w.lead));
            }
        }
        w.firstHeartbeat = true;
        if (!config.noPositiveAcks && (flags & MIG_RTPS_HEARTBEAT_FLAG_F) == 0) {
            w.mustRespond = true;
        } else if (w.lastAvailable < w.lead) {
            dropEntriesBelowLead(w);
            return;
        }
        if (!w.ackOnceScheduled) {
            if (config.delayedAnswers) {
                w.ackOnceScheduled = true;
                pendingAnswers.push_back({w.tag, w.incarnation});
            } else {
                modelAnswer(w, &first);
            }
        }
        dropEntriesBelowLead(w);
    }
    void sendHeartbeatFrag(WriterModel &w, int64_t sn, uint32_t lastFragment)
    {
        std::vector<unsigned char> body;
        putSn(body, sn);
        /* Fragment numbers as the table counts them, from 1; 0 is not a fragment of a writer counting from 1. */
        put32(body, zeroBased(w) ? std::max(lastFragment, 1u) - 1 : lastFragment);
        put32(body, ++heartbeatFragCount);
        scriptedWriter = w.id;
        rawToReader(MIG_RTPS_HEARTBEAT_FRAG, 0x01, body, false);
        if (!w.matched) {
            return;
        }
        if (!config.fragments) {
            const int64_t before = w.lead;
            if (inWindow(w, sn)) {
                w.received.insert(sn);
            }
            settle(w);
            if (w.lead > before) {
                expect("commit " + name(w) + " below " + std::to_string(w.lead));
            }
            dropEntriesBelowLead(w);
            return;
        }
        if (inWindow(w, sn) && w.received.count(sn) != 0) {
            w.entries.erase(sn);
            return;
        }
        auto at = w.entries.find(sn);
        if (at != w.entries.end() && (lastFragment != 0 || zeroBased(w))) {
            lastFragment = std::max(lastFragment, 1u);
            const std::vector<int64_t> fragments = missingFragments(at->second, lastFragment);
            if (!fragments.empty()) {
                expectNackFrag(w, sn, fragments);
            }
        }
        dropEntriesBelowLead(w);
    }
    void fireAnswer()
    {
        const std::pair<uint32_t, int> pending = pendingAnswers.front();
        pendingAnswers.erase(pendingAnswers.begin());
        events.fire(&service->ackOnceListener.base, clock.now, worker);
        WriterModel &w = writers[pending.first - 1];
        if (!w.matched || w.incarnation != pending.second) {
            return; /* the writer it was for is gone */
        }
        w.ackOnceScheduled = false;
        if (w.lastAvailable < w.lead && !w.mustRespond) {
            return;
        }
        modelAnswer(w, nullptr);
    }
    void firePeriodic()
    {
        events.fire(&service->ackPeriodicListener.base, clock.now, worker);
        bool attempted = false;
        for (WriterModel &w : writers) {
            if (!w.matched || !w.preemptivePending || now - w.lastNackTime <= 2) {
                continue;
            }
            if (w.firstHeartbeatLast < 0) {
                expectAck(w, w.lastAvailable, {}, "");
                attempted = true;
                continue;
            }
            if (w.lead > w.firstHeartbeatLast) {
                w.preemptivePending = false;
                continue;
            }
            const Reported r = reported(w);
            if (r.final) {
                w.preemptivePending = false;
                continue;
            }
            expectAck(w, r.lead, missingIn(w, r.lead, r.lead + r.bits - 1), "");
            attempted = true;
        }
        periodicScheduled = attempted;
    }

    /* ------------------------------------------------- checking */
    /* What the reader sent since the last look, as the model writes it; the counts must rise by one. */
    std::vector<std::string> sentSinceLastLook()
    {
        sentByReader();
        std::vector<std::string> out;
        for (const Received &r : sent) {
            const SentSubmessage m{r.id, r.flags, r.body};
            const uint32_t tag = (r.writerId - kWriter) / 0x100u + 1;
            if (r.id == 0x06) {
                const uint32_t count = m.read32(12 + 4 * ((m.numBits() + 31) / 32));
                EXPECT_EQ(ackNackCount + 1, count) << "ACKNACK count";
                ackNackCount = count;
                out.push_back("ack w" + std::to_string(tag) + " base " + std::to_string(m.base()) + " named " +
                              list(m.named()) + ((r.flags & 0x02) ? " F" : ((r.flags & 0x04) ? " more" : "")));
            } else if (r.id == 0x12) {
                const int64_t sn = m.base();
                const uint32_t base = m.read32(8);
                const uint32_t bits = m.read32(12);
                std::vector<int64_t> named;
                for (uint32_t i = 0; i < bits; ++i) {
                    if (m.read32(16 + 4 * (i / 32)) & (1u << (31 - (i % 32)))) {
                        named.push_back((int64_t)base + i);
                    }
                }
                const uint32_t count = m.read32(16 + 4 * ((bits + 31) / 32));
                EXPECT_EQ(nackFragCount + 1, count) << "NACK_FRAG count";
                nackFragCount = count;
                if (zeroBased(writers[(tag - 1) % kWriters])) {
                    for (int64_t &f : named) {
                        ++f; /* back to the table's numbers */
                    }
                }
                out.push_back("nackfrag w" + std::to_string(tag) + " sn " + std::to_string(sn) + " named " +
                              list(named));
            } else {
                out.push_back("submessage " + std::to_string(r.id));
            }
        }
        return out;
    }
    int64_t realLead(const WriterModel &w, int32_t *entries)
    {
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        COMMENDSrRemoteWriterRW *rw = writerRecord(guid);
        if (rw == nullptr) {
            return -1;
        }
        const int64_t value = REDASequenceNumber_toInt64(&rw->dataReceived.lead);
        const COMMENDSrRemoteWriterRO *ro = (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(lookCursor);
        *entries = ro != nullptr && ro->fragmentTable != nullptr ? ro->fragmentTable->sampleCount : 0;
        release();
        return value;
    }
    /* Compares the step's calls and sends with the model's, then each writer's lead and reassembly entries. */
    void check(int step, const std::string &what)
    {
        history.push_back(std::to_string(step) + ": " + what);
        std::vector<std::string> real = actual;
        const std::vector<std::string> sends = sentSinceLastLook();
        real.insert(real.end(), sends.begin(), sends.end());
        std::vector<std::string> model = expected;

        actual.clear();
        expected.clear();
        std::string state;
        for (WriterModel &w : writers) {
            int32_t entries = 0;
            const int64_t lead = realLead(w, &entries);
            const int64_t modelLead = w.matched ? w.lead : -1;
            const int32_t modelEntries = w.matched ? (int32_t)w.entries.size() : 0;
            if (lead != modelLead || entries != modelEntries) {
                state += " " + name(w) + " lead " + std::to_string(lead) + " (model " + std::to_string(modelLead) +
                         ") entries " + std::to_string(entries) + " (model " + std::to_string(modelEntries) + ")";
            }
        }
        if (real != model || !state.empty()) {
            std::string text = "seed " + std::to_string(GetParam().seed) + " config " + config.name + " step " +
                               std::to_string(step) + "\n  real:";
            for (const std::string &s : real) {
                text += "\n    " + s;
            }
            text += "\n  model:";
            for (const std::string &s : model) {
                text += "\n    " + s;
            }
            text += "\n  state:" + state + "\n  history (last 40):";
            for (size_t i = history.size() > 40 ? history.size() - 40 : 0; i < history.size(); ++i) {
                text += "\n    " + history[i];
            }
            ADD_FAILURE() << text;
            failed = true;
        }
    }

    /* A sequence number for a DATA: mostly near the lead, sometimes at the window's edge or old. */
    int64_t pickSn(const WriterModel &w)
    {
        const int64_t lo = std::max(config.firstSn, w.first);
        if (w.top < lo) {
            return 0;
        }
        const uint32_t kind = random() % 10;
        int64_t sn;
        if (kind == 0 && w.matched) {
            sn = w.lead + config.window - 1 + (int64_t)(random() % 2); /* the window's last, or just past it */
        } else if (kind == 1) {
            sn = config.firstSn + (int64_t)(random() % (uint64_t)(w.top - config.firstSn + 1)); /* anything written */
        } else if (kind == 2 && w.matched) {
            sn = w.lead + 200 + (int64_t)(random() % 100); /* far ahead, near the window's end */
        } else {
            const int64_t from = w.matched ? std::max(lo, w.lead - 2) : lo;
            sn = from + (int64_t)(random() % 12);
        }
        if (sn < config.firstSn || sn > w.top || w.irrelevant.count(sn) != 0) {
            return 0;
        }
        return sn;
    }
    /* The writer writes: most samples are data, some become irrelevant to this reader. */
    void write(WriterModel &w, int n)
    {
        for (int i = 0; i < n; ++i) {
            ++w.top;
            if (random() % 8 == 0) {
                w.irrelevant.insert(w.top);
            }
        }
    }

    QELLogModuleMasks savedMasks = {};
    ModelConfig config;
    WriterModel writers[kWriters];
    std::mt19937 random;
    std::vector<std::string> actual;
    std::vector<std::string> expected;
    std::vector<std::string> history;
    std::vector<std::pair<uint32_t, int>> pendingAnswers; /* writer tag, incarnation */
    bool periodicScheduled = false;
    int32_t held = 0;      /* samples the queue holds, as it counts them */
    int32_t modelHeld = 0; /* the same, as the model counts them */
    int64_t now = 200;     /* half seconds: the clock starts at 100 s */
    uint32_t ackNackCount = 0;
    uint32_t nackFragCount = 0;
    uint32_t heartbeatFragCount = 0;
    bool failed = false;
};

TEST_P(SrReaderModelTest, QueueCallsAndAnswersFollowTheModel)
{
    random.seed(GetParam().seed);
    sentSinceLastLook();
    for (int step = 0; step < 250 && !failed; ++step) {
        WriterModel &w = writers[random() % kWriters];
        const uint32_t op = random() % 100;
        std::string what;
        if (!w.matched && op < 60) {
            what = "match " + name(w);
            match(w);
        } else if (op < 12) {
            /* Mostly a few samples, sometimes a burst past the window. */
            const int n = random() % 10 == 0 ? 200 + (int)(random() % 100) : 1 + (int)(random() % 4);
            write(w, n);
            what = "write " + std::to_string(n) + " on " + name(w) + " to " + std::to_string(w.top);
        } else if (op < 35) {
            const int64_t sn = pickSn(w);
            what = "data " + name(w) + " " + std::to_string(sn);
            if (sn != 0) {
                sendData(w, sn);
            }
        } else if (op < 47) {
            /* Some fragments of one sample, any order, repeated and overlapping. */
            const int64_t sn = pickSn(w);
            what = "fragments " + name(w) + " " + std::to_string(sn);
            if (sn != 0 && shapeOf(w.tag, sn).fragmented) {
                const Shape shape = shapeOf(w.tag, sn);
                for (int k = (int)(random() % 3); k >= 0; --k) {
                    const uint32_t first = 1 + (uint32_t)(random() % shape.fragments);
                    const uint32_t count = 1 + (uint32_t)(random() % (shape.fragments > 64 ? 64 : 3));
                    what += " " + std::to_string(first) + "+" + std::to_string(count);
                    sendFragments(w, sn, first, count);
                }
            }
        } else if (op < 55) {
            what = "gap " + name(w);
            sendGap(w);
        } else if (op < 70) {
            const uint32_t kind = random() % 8;
            const uint8_t flags =
                kind == 0 ? MIG_RTPS_HEARTBEAT_FLAG_L : (kind < 4 ? MIG_RTPS_HEARTBEAT_FLAG_F : (uint8_t)0);
            const bool stale = kind == 7 && w.heartbeatCount > 1;
            what = "heartbeat " + name(w) + " " + std::to_string(w.first) + "-" + std::to_string(w.top) + " flags " +
                   std::to_string(flags) + (stale ? " stale" : "");
            sendHeartbeat(w, flags, stale);
        } else if (op < 75) {
            int64_t sn = w.matched && !w.entries.empty() ? w.entries.begin()->first : pickSn(w);
            if (sn != 0 && shapeOf(w.tag, sn).fragmented) {
                const uint32_t fragments = shapeOf(w.tag, sn).fragments;
                const uint32_t lastFragment = random() % 4 == 0 ? (uint32_t)(random() % (fragments + 1)) : fragments;
                what = "heartbeat_frag " + name(w) + " " + std::to_string(sn) + " to " + std::to_string(lastFragment);
                sendHeartbeatFrag(w, sn, lastFragment);
            }
        } else if (op < 79) {
            /* The writer no longer keeps its oldest samples. */
            /* A few at a time, or all but the newest few: far past the reader's window. */
            const int64_t keep =
                random() % 4 == 0 ? w.top - (int64_t)(random() % 5) : w.first + 1 + (int64_t)(random() % 6);
            w.first = std::max(w.first, std::min(w.top + 1, keep));
            what = "writer " + name(w) + " keeps from " + std::to_string(w.first);
        } else if (op < 83) {
            const int k = 1 + (int)(random() % 3);
            now += k;
            clock.advance((uint32_t)(k / 2), (k % 2) ? 0x80000000u : 0u);
            what = "time +" + std::to_string(k) + " half seconds";
        } else if (op < 87 && !pendingAnswers.empty()) {
            what = "delayed answer to w" + std::to_string(pendingAnswers.front().first);
            fireAnswer();
        } else if (op < 90 && periodicScheduled) {
            what = "periodic ACKNACK";
            firePeriodic();
        } else if (op < 93 && held > 0) {
            const int n = 1 + (int)(random() % held);
            held -= n;
            modelHeld -= n;
            what = "application takes " + std::to_string(n);
        } else if (op < 96 && w.matched) {
            what = "refresh " + name(w);
            match(w);
        } else if (op < 98 && w.matched) {
            what = "remove " + name(w);
            remove(w);
        } else {
            const int64_t sn = pickSn(w);
            what = "data from the past " + name(w) + " " + std::to_string(sn);
            if (sn != 0) {
                sendData(w, sn);
            }
        }
        check(step, what);
    }
    if (failed) {
        return;
    }
    /* Repair: every writer announces all it has and sends what is still missing, GAPs for what is irrelevant. */
    while (!pendingAnswers.empty()) {
        fireAnswer();
        check(1000, "delayed answer");
    }
    config.delayedAnswers = false;
    queue.delayAnswer = false;
    for (WriterModel &w : writers) {
        if (!w.matched) {
            match(w);
            check(1000, "match " + name(w) + " to repair");
        }
    }
    int64_t repairFrom[kWriters];
    for (int i = 0; i < kWriters; ++i) {
        repairFrom[i] = std::max(writers[i].lead, writers[i].first);
    }
    for (int round = 0; round < 40 && !failed; ++round) {
        bool done = true;
        for (WriterModel &w : writers) {
            held = 0;
            modelHeld = 0;
            sendHeartbeat(w, 0, false);
            check(1001 + round, "repair heartbeat " + name(w));
            const std::vector<int64_t> wanted = missingIn(w, w.lead, std::min(w.top, w.lead + config.window - 1));
            for (int64_t sn : wanted) {
                held = 0;
                modelHeld = 0;
                if (sn < w.first || w.irrelevant.count(sn) != 0) {
                    scriptedWriter = w.id;
                    const int64_t before = w.lead;
                    gap(sn, sn + 1);
                    if (sn <= w.lead) {
                        moveLead(w, sn + 1);
                    } else {
                        w.received.insert(sn);
                    }
                    settleAfterGap(w, before);
                } else if (shapeOf(w.tag, sn).fragmented) {
                    sendFragments(w, sn, 1, shapeOf(w.tag, sn).fragments);
                } else {
                    sendData(w, sn);
                }
            }
            check(1100 + round, "repair data " + name(w));
            done = done && w.lead > w.top;
        }
        if (done) {
            break;
        }
    }
    for (int i = 0; i < kWriters && !failed; ++i) {
        WriterModel &w = writers[i];
        EXPECT_EQ(w.top + 1, w.lead) << name(w) << " did not converge";
        int32_t entries = -1;
        EXPECT_EQ(w.top + 1, realLead(w, &entries)) << name(w);
        EXPECT_EQ(0, entries) << name(w) << " keeps reassembly entries";
        /* Everything the writer still had when the repair began reached the queue (fragments only if taken). */
        for (int64_t sn = std::max(repairFrom[i], w.first); sn <= w.top; ++sn) {
            if (w.irrelevant.count(sn) == 0 && (config.fragments || !shapeOf(w.tag, sn).fragmented)) {
                EXPECT_EQ(1u, w.delivered.count(sn)) << name(w) << " never delivered " << sn;
            }
        }
        /* And the last answer acknowledges all of it. */
        sendHeartbeat(w, 0, false);
        check(1200, "final heartbeat " + name(w));
    }
    for (WriterModel &w : writers) {
        remove(w);
    }
    check(2000, "remove every writer");
}

static std::vector<ModelParam> SrReaderModelParams()
{
    std::vector<ModelParam> params;
    for (const ModelConfig &c : kConfigs) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            params.push_back({c, seed * 7919u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, SrReaderModelTest, ::testing::ValuesIn(SrReaderModelParams()),
                         [](const ::testing::TestParamInfo<ModelParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
