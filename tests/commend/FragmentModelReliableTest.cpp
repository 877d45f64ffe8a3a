#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FragmentModelSupport.h"
#include "SrReaderFixture.h"
#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/FragmentedSampleTableI.h"
#include "reda/FastBufferPool.h"

/*
 * Seeded random runs of two writers sending a reliable reader samples mostly
 * in fragments: from a few bytes to a few fragments past 64 KiB, fragment
 * sizes that divide the sample and sizes that do not, more than 256
 * fragments, several fragments to a submessage, pieces lost, repeated,
 * overlapping and out of order, pieces of two samples interleaved with each
 * other and with whole DATA, HEARTBEATs and HEARTBEAT_FRAGs, GAPs over
 * samples partly received, history heads that move past what is pending, a
 * writer removed and matched again in the middle, and fragment tables at
 * their limits (samples under reassembly per writer and over both, fragments
 * per sample, largest sample).
 *
 * The model keeps, per writer, what the reader has received and what it
 * reassembles. After every step the reader must have delivered exactly the
 * model's new samples (bytes exact, each once), reported its losses and
 * commits, sent the model's ACKNACKs and NACK_FRAGs (exactly the missing
 * sequence numbers and fragments), and hold as many reassembly entries,
 * bitmap nodes and data buffers as the model's pending samples need. At the
 * end a repair round must bring both writers to their last sample, and with
 * both writers removed every buffer must be back in its pool.
 */

namespace fragment_model_reliable_test {

using namespace fragment_model;

namespace {

struct FragConfig {
    const char *name;
    int32_t perTable;     /* samples under reassembly per writer */
    int32_t poolSamples;  /* samples under reassembly over both writers */
    int32_t maxFragments; /* fragments per sample; -1: any */
    int32_t maxSize;      /* largest sample; -1: any (only with per-sample buffers) */
    bool dynamic;         /* data buffers sized per sample */
};

const FragConfig kConfigs[] = {
    {"Roomy", 8, 16, -1, 140000, false},
    {"OneAtATime", 1, 2, -1, 140000, false},
    {"SharedPoolOfThree", 3, 3, -1, 140000, false},
    {"TightLimits", 4, 8, 100, 70000, false},
    {"PerSampleBuffersBounded", 4, 8, 300, 100000, true},
    {"PerSampleBuffersUnbounded", 2, 3, -1, -1, true},
};

struct FragParam {
    FragConfig config;
    uint32_t seed;
};

struct Writer {
    uint32_t tag = 0;
    uint32_t id = 0;
    bool zeroBased = false;
    /* the writer's side */
    int64_t first = 1;
    int64_t top = 0;
    std::set<int64_t> gone; /* no longer in the history */
    uint32_t heartbeatCount = 0;
    /* the reader's side */
    bool on = false;
    int64_t lead = 1;
    std::set<int64_t> received; /* at or above lead: taken, or declared irrelevant */
    int64_t lastAvailable = 0;
    bool firstHeartbeat = false;
    std::map<int64_t, Entry> entries;
    std::set<int64_t> delivered;
};

} // namespace

class FragmentModelReliableTest : public SrReaderFixture, public ::testing::WithParamInterface<FragParam> {
protected:
    static constexpr int kWriters = 2;
    static constexpr int32_t kWindow = 256;
    static constexpr uint32_t kMaxCarried = 64000; /* bytes of fragments a submessage of the test carries */

    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        const FragConfig &c = GetParam().config;
        p->receiveWindowSize = kWindow;
        p->base.fragmentSupport = QEL_TRUE;
        p->base.fragmentPoolSettings[0] = 1;
        p->base.fragmentPoolSettings[1] = c.poolSamples;
        p->base.fragmentPoolSettings[2] = c.perTable;
        p->base.fragmentPoolSettings[3] = c.maxFragments;
        p->base.fragmentPoolSettings[4] = c.maxSize;
        p->base.fragmentPoolSettings[5] = -1;
        p->base.fragmentPoolSettings[6] = c.dynamic ? QEL_TRUE : QEL_FALSE;
    }
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        config = GetParam().config;
        queue.sample.onNewData = onNewData;
        queue.sample.onLostData = onLostData;
        queue.sample.onCommitData = onCommitData;
        queue.sample.onGetFreeCount = onGetFreeCount;
        queue.sample.onGetAppAck = nullptr;
        queue.sample.onAppAckConf = nullptr;
        queue.sample.onHbVirtual = nullptr;
        queue.sample.parameter = this;
        for (int i = 0; i < kWriters; ++i) {
            Writer &w = writers[i];
            w.tag = (uint32_t)i + 1;
            w.id = kWriter + 0x100u * (uint32_t)i;
            w.zeroBased = i == 1;
            if (i > 0) {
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
    static FragmentModelReliableTest *of(COMMENDReaderSampleListener *l)
    {
        return static_cast<FragmentModelReliableTest *>(l->parameter);
    }
    static uint32_t tagOf(const void *remoteRO)
    {
        return static_cast<const COMMENDSrRemoteWriterRO *>(remoteRO)->presentationReference[0];
    }
    static QELBool onNewData(COMMENDReaderSampleListener *l, void *, void *, const MIGGeneratorSample *s, int32_t,
                             const QELNtpTime *, const void *remoteRO, REDAWorker *)
    {
        FragmentModelReliableTest *t = of(l);
        const uint32_t tag = tagOf(remoteRO);
        const int64_t sn = REDASequenceNumber_toInt64(&s->writerSn);
        std::string call = "new w" + std::to_string(tag) + " sn " + std::to_string(sn);
        if (!t->payloadIsRight(tag, sn, s)) {
            call += " CORRUPT";
        }
        if (!t->realDelivered[tag - 1].insert(sn).second) {
            call += " AGAIN";
        }
        t->actual.push_back(call);
        return QEL_TRUE;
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
    static int32_t onGetFreeCount(COMMENDReaderSampleListener *, const void *, REDAWorker *) { return 1000000; }
    bool payloadIsRight(uint32_t tag, int64_t sn, const MIGGeneratorSample *s) const
    {
        const Shape shape = shapeOf(tag, sn);
        const unsigned char *bytes = (const unsigned char *)s->data.pointer;
        if (shape.fragmented) {
            if (s->data.length != (int32_t)shape.sampleSize) {
                return false;
            }
            return memcmp(bytes, sampleBytes(tag, sn), shape.sampleSize) == 0;
        }
        uint32_t payload = 0;
        if (s->data.length != 8) {
            return false;
        }
        memcpy(&payload, bytes + 4, 4);
        return payload == payloadOf(tag, sn);
    }

    /* --------------------------------------------------- the model */
    std::string name(const Writer &w) const { return "w" + std::to_string(w.tag); }
    void expect(const std::string &call) { expected.push_back(call); }
    bool missing(const Writer &w, int64_t sn) const { return sn >= w.lead && w.received.count(sn) == 0; }
    bool inWindow(const Writer &w, int64_t sn) const { return sn >= w.lead && sn < w.lead + kWindow; }
    /* A sample the reader's limits let it reassemble at all. */
    bool acceptable(const Shape &s) const
    {
        if (config.maxFragments != -1 && s.fragments > (uint32_t)config.maxFragments) {
            return false;
        }
        return config.maxSize <= 0 ? config.dynamic : s.sampleSize <= (uint32_t)config.maxSize;
    }
    std::vector<int64_t> missingIn(const Writer &w, int64_t from, int64_t to) const
    {
        std::vector<int64_t> out;
        for (int64_t sn = std::max(from, w.lead); sn <= to; ++sn) {
            if (missing(w, sn)) {
                out.push_back(sn);
            }
        }
        return out;
    }
    void settle(Writer &w)
    {
        while (w.received.count(w.lead) != 0) {
            w.received.erase(w.lead);
            ++w.lead;
        }
    }
    void moveLead(Writer &w, int64_t to)
    {
        if (to > w.lead) {
            w.received.erase(w.received.begin(), w.received.lower_bound(to));
            w.lead = to;
        }
    }
    /* Every submessage ends with the entries the lead passed given back. */
    void dropBelowLead(Writer &w) { w.entries.erase(w.entries.begin(), w.entries.lower_bound(w.lead)); }
    int entriesInPool() const
    {
        int n = 0;
        for (const Writer &w : writers) {
            n += (int)w.entries.size();
        }
        return n;
    }
    void modelDeliver(Writer &w, int64_t sn)
    {
        expect("new " + name(w) + " sn " + std::to_string(sn));
        EXPECT_TRUE(w.delivered.insert(sn).second) << "the model delivers " << sn << " twice";
        w.received.insert(sn);
        settle(w);
    }
    /* The missing fragments of the first 256-fragment node that has one, cut after lastFragment. */
    static std::vector<int64_t> missingFragments(const Entry &e, uint32_t lastFragment)
    {
        for (uint32_t node = 0; node * 256 < e.shape.fragments; ++node) {
            std::vector<int64_t> out;
            bool any = false;
            for (uint32_t f = node * 256; f < std::min(e.shape.fragments, node * 256 + 256); ++f) {
                if (!e.have[f]) {
                    any = true;
                    if (f + 1 <= lastFragment) {
                        out.push_back(f + 1);
                    }
                }
            }
            if (any) {
                return out;
            }
        }
        return {};
    }
    /* The answer to a HEARTBEAT whose first sequence number is given. */
    void modelAnswer(Writer &w, int64_t heartbeatFirst, bool mustRespond)
    {
        const bool final = w.lastAvailable < w.lead;
        const int64_t bits = final ? 0 : std::min<int64_t>(256, w.lastAvailable - w.lead + 1);
        if (!mustRespond && bits <= 0) {
            return;
        }
        /* Samples settled while their fragments came in are forgotten, the lowest first. */
        dropBelowLead(w);
        while (!w.entries.empty() && w.received.count(w.entries.begin()->first) != 0) {
            w.entries.erase(w.entries.begin());
        }
        if (final) {
            expect("ack " + name(w) + " base " + std::to_string(w.lead) + " named [] F");
            return;
        }
        int64_t highest = w.lastAvailable;
        bool sendAck = true;
        const int64_t fragmentSn = w.entries.empty() ? 0 : w.entries.begin()->first;
        const bool nackFrag = !w.entries.empty() && fragmentSn >= w.lead && fragmentSn < w.lead + bits;
        if (nackFrag) {
            if (fragmentSn == heartbeatFirst) {
                sendAck = false;
            } else {
                highest = std::min(highest, fragmentSn - 1);
            }
        }
        if (sendAck && highest >= w.lead) {
            const std::vector<int64_t> named = missingIn(w, w.lead, std::min(highest, w.lead + kWindow - 1));
            expect("ack " + name(w) + " base " + std::to_string(w.lead) + " named " + list(named) +
                   (named.empty() ? " F" : ""));
        }
        if (nackFrag) {
            expect("nackfrag " + name(w) + " sn " + std::to_string(fragmentSn) + " named " +
                   list(missingFragments(w.entries.at(fragmentSn), UINT32_MAX)));
        }
    }

    /* ------------------------------------------------- the writers' sends */
    void match(Writer &w)
    {
        const Writer kept = w;
        w = Writer();
        w.tag = kept.tag;
        w.id = kept.id;
        w.zeroBased = kept.zeroBased;
        w.first = kept.first;
        w.top = kept.top;
        w.gone = kept.gone;
        w.heartbeatCount = kept.heartbeatCount;
        w.on = true;
        realDelivered[w.tag - 1].clear();
        /* Nothing is known of a new writer: an empty preemptive ACKNACK. */
        expect("ack " + name(w) + " base 0 named []");
        const unsigned char key[16] = {(unsigned char)w.tag};
        const unsigned char reference[16] = {(unsigned char)w.tag};
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        COMMENDSrReaderServiceRemoteWriterProperty property = writerProperty;
        property.zeroBasedFragmentNumbers = w.zeroBased ? QEL_TRUE : QEL_FALSE;
        ASSERT_TRUE(
            service->base.assertRemoteWriter(&service->base, kReader, &guid, key, reference, &property, worker));
        if (pool == nullptr) {
            COMMENDSrRemoteWriterRW *rw = writerRecord(guid);
            ASSERT_NE(nullptr, rw);
            const COMMENDSrRemoteWriterRO *ro = (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(lookCursor);
            pool = ro != nullptr && ro->fragmentTable != nullptr ? ro->fragmentTable->pool : nullptr;
            release();
            ASSERT_NE(nullptr, pool);
        }
    }
    void remove(Writer &w)
    {
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &guid, worker));
        w.entries.clear();
        w.on = false;
    }
    bool matched(const Writer &w) const { return w.on; }

    /* The DATA a writer sends: the 8-byte payload of a whole sample, or all the bytes of a fragmented one. */
    void sendData(uint32_t writerId, uint32_t tag, int64_t value)
    {
        const Shape shape = shapeOf(tag, value);
        const REDASequenceNumber s = sn(value);
        unsigned char small[8] = {0x00, 0x01, 0x00, 0x00};
        const uint32_t payload = payloadOf(tag, value);
        memcpy(small + 4, &payload, 4);
        const REDABuffer bytes = shape.fragmented
                                     ? REDABuffer{(int32_t)shape.sampleSize, (char *)sampleBytes(tag, value)}
                                     : REDABuffer{8, (char *)small};
        MIGGeneratorSample sample;
        ASSERT_TRUE(MIGGeneratorSample_set(&sample, &s, &s, nullptr, 0, nullptr, nullptr, nullptr, MIG_RTPS_DATA_FLAG_D,
                                           0, &bytes, nullptr, nullptr, nullptr, nullptr, nullptr));
        const MIGRtpsGuid destination = readerGuid();
        ASSERT_TRUE(begin());
        int32_t size = 0;
        ASSERT_TRUE(MIGGenerator_addData(writerGenerator, &size, &destination, writerId, &sample, 0, worker));
        finish();
    }
    void sendWhole(Writer &w, int64_t sn)
    {
        sendData(w.id, w.tag, sn);
        w.lastAvailable = std::max(w.lastAvailable, sn);
        if (inWindow(w, sn) && w.received.count(sn) == 0) {
            modelDeliver(w, sn);
        }
        dropBelowLead(w);
    }
    /* Fragments first..first+count-1 (from 1) of sn, the sample's last one short when it ends there. */
    void sendFragments(Writer &w, int64_t sn, uint32_t first, uint32_t count)
    {
        const Shape shape = shapeOf(w.tag, sn);
        count = std::min(count, shape.fragments - first + 1);
        count = std::max(1u, std::min(count, kMaxCarried / shape.fragmentSize));
        recent.push_back({w.tag, sn, first, count});
        if (recent.size() > 16) {
            recent.erase(recent.begin());
        }
        const std::vector<unsigned char> body =
            fragmentBody(w.tag, sn, shape, first, count, first - (w.zeroBased ? 1u : 0u));
        scriptedWriter = w.id;
        rawToReader(MIG_RTPS_DATA_FRAG, 0x01, body, true);

        w.lastAvailable = std::max(w.lastAvailable, sn);
        if (!inWindow(w, sn) || w.received.count(sn) != 0 || !acceptable(shape)) {
            dropBelowLead(w);
            return;
        }
        auto at = w.entries.find(sn);
        if (at == w.entries.end()) {
            const auto full = [&] {
                return (int)w.entries.size() >= config.perTable || entriesInPool() >= config.poolSamples;
            };
            if (full()) {
                /* The writer's samples settled while under way (taken whole, passed by a GAP) make room first. */
                for (auto e = w.entries.begin(); e != w.entries.end();) {
                    e = w.received.count(e->first) != 0 ? w.entries.erase(e) : std::next(e);
                }
            }
            if (full()) {
                return; /* no room: dropped, and asked for again */
            }
            Entry e;
            e.shape = shape;
            e.have.assign(shape.fragments, false);
            at = w.entries.emplace(sn, e).first;
        }
        at->second.arrive(first, count);
        if (at->second.complete()) {
            w.entries.erase(at);
            if (shape.sampleSize >= 4) {
                modelDeliver(w, sn);
            }
        }
        dropBelowLead(w);
    }
    /* A whole fragmented sample in pieces of random sizes, in random order; some lost, one repeated. */
    std::vector<Piece> piecesOf(const Writer &w, int64_t sn, bool lossy)
    {
        return fragment_model::piecesOf(w.tag, sn, kMaxCarried, lossy, random);
    }
    void sendPiece(const Piece &p) { sendFragments(writers[p.tag - 1], p.sn, p.first, p.count); }

    void sendHeartbeat(Writer &w, bool final)
    {
        const REDASequenceNumber firstSn = sn(w.first), lastSn = sn(w.top);
        const MIGRtpsGuid destination = readerGuid();
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addHeartbeat(writerGenerator, final ? MIG_RTPS_HEARTBEAT_FLAG_F : 0, &destination,
                                              w.id, &firstSn, &lastSn, &firstSn, &lastSn, ++w.heartbeatCount,
                                              MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
        finish();
        w.lastAvailable = std::max(w.lastAvailable, w.top);
        if (w.first > w.lead) {
            /* Below first: what arrived out of order or was declared irrelevant is settled, the rest lost. */
            const int64_t settled =
                (int64_t)std::distance(w.received.lower_bound(w.lead), w.received.lower_bound(w.first));
            const int64_t lost = (w.first - w.lead) - settled;
            moveLead(w, w.first);
            if (w.firstHeartbeat) {
                expect("lost " + name(w) + " below " + std::to_string(w.first) + " count " + std::to_string(lost));
            }
            settle(w);
            if (!w.firstHeartbeat || w.lead > w.first) {
                expect("commit " + name(w) + " below " + std::to_string(w.lead));
            }
        }
        w.firstHeartbeat = true;
        if (!final || w.lastAvailable >= w.lead) {
            modelAnswer(w, w.first, !final);
        }
        dropBelowLead(w);
    }
    void sendHeartbeatFrag(Writer &w, int64_t s, uint32_t lastFragment)
    {
        std::vector<unsigned char> body;
        putSn(body, s);
        put32(body, w.zeroBased ? std::max(lastFragment, 1u) - 1 : lastFragment);
        put32(body, ++heartbeatFragCount);
        scriptedWriter = w.id;
        rawToReader(MIG_RTPS_HEARTBEAT_FRAG, 0x01, body, false);
        if (inWindow(w, s) && w.received.count(s) != 0) {
            w.entries.erase(s);
        } else {
            auto at = w.entries.find(s);
            if (at != w.entries.end() && (lastFragment != 0 || w.zeroBased)) {
                const std::vector<int64_t> fragments = missingFragments(at->second, std::max(lastFragment, 1u));
                if (!fragments.empty()) {
                    expect("nackfrag " + name(w) + " sn " + std::to_string(s) + " named " + list(fragments));
                }
            }
        }
        dropBelowLead(w);
    }
    /* A GAP over the sequence numbers from start that the writer no longer has. */
    void sendGap(Writer &w, int64_t start)
    {
        int64_t end = start;
        while (end <= w.top && (end < w.first || w.gone.count(end) != 0)) {
            ++end;
        }
        scriptedWriter = w.id;
        gap(start, end);
        const int64_t before = w.lead;
        if (start <= w.lead && end > w.lead) {
            moveLead(w, end);
        }
        for (int64_t s = std::max(start, w.lead); s < end && s < w.lead + 256; ++s) {
            w.received.insert(s);
        }
        settle(w);
        if (w.lead > before) {
            expect("commit " + name(w) + " below " + std::to_string(w.lead));
        }
        dropBelowLead(w);
    }

    /* ------------------------------------------------- checking */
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
                const uint32_t base = m.read32(8);
                const uint32_t bits = m.read32(12);
                std::vector<int64_t> named;
                for (uint32_t i = 0; i < bits; ++i) {
                    if (m.read32(16 + 4 * (i / 32)) & (1u << (31 - (i % 32)))) {
                        named.push_back((int64_t)base + i + (writers[(tag - 1) % kWriters].zeroBased ? 1 : 0));
                    }
                }
                const uint32_t count = m.read32(16 + 4 * ((bits + 31) / 32));
                EXPECT_EQ(nackFragCount + 1, count) << "NACK_FRAG count";
                nackFragCount = count;
                out.push_back("nackfrag w" + std::to_string(tag) + " sn " + std::to_string(m.base()) + " named " +
                              list(named));
            } else {
                out.push_back("submessage " + std::to_string(r.id));
            }
        }
        return out;
    }
    /* The writer's lead and reassembly entries as the reader keeps them; -1 when not matched. */
    int64_t realLead(const Writer &w, int32_t *entries, std::vector<int64_t> *sns = nullptr)
    {
        *entries = 0;
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        COMMENDSrRemoteWriterRW *rw = writerRecord(guid);
        if (rw == nullptr) {
            return -1;
        }
        const int64_t value = REDASequenceNumber_toInt64(&rw->dataReceived.lead);
        const COMMENDSrRemoteWriterRO *ro = (const COMMENDSrRemoteWriterRO *)REDACursor_getReadOnlyArea(lookCursor);
        *entries = ro != nullptr && ro->fragmentTable != nullptr ? ro->fragmentTable->sampleCount : 0;
        if (sns != nullptr && ro != nullptr && ro->fragmentTable != nullptr) {
            for (const COMMENDFragmentedSampleEntry *e = ro->fragmentTable->sampleLast; e != nullptr;
                 e = e->samplePrev) {
                sns->push_back(REDASequenceNumber_toInt64(&e->sn));
            }
        }
        release();
        return value;
    }
    void check(int step, const std::string &what)
    {
        history.push_back(std::to_string(step) + ": " + what);
        std::vector<std::string> real = actual;
        const std::vector<std::string> sends = sentSinceLastLook();
        real.insert(real.end(), sends.begin(), sends.end());
        const std::vector<std::string> model = expected;
        actual.clear();
        expected.clear();
        std::string state;
        int32_t nodes = 0, entries = 0, dataBuffers = 0;
        for (Writer &w : writers) {
            int32_t realEntries = 0;
            std::vector<int64_t> realSns, modelSns;
            const int64_t lead = realLead(w, &realEntries, &realSns);
            const int64_t modelLead = matched(w) ? w.lead : -1;
            for (const auto &e : w.entries) {
                modelSns.push_back(e.first);
            }
            if (lead != modelLead || realEntries != (int32_t)w.entries.size() || realSns != modelSns) {
                state += " " + name(w) + " lead " + std::to_string(lead) + " (model " + std::to_string(modelLead) +
                         ") entries " + list(realSns) + " (model " + list(modelSns) + ")";
            }
            for (const auto &e : w.entries) {
                nodes += e.second.nodes();
                ++entries;
                dataBuffers += e.second.holdsBuffer(config.dynamic) ? 1 : 0;
            }
        }
        if (pool != nullptr) {
            state += poolMismatch(pool, entries, nodes, dataBuffers);
        }
        if (real != model || !state.empty()) {
            ADD_FAILURE() << mismatchReport(GetParam().seed, config.name, step, real, model, state, history);
            failed = true;
        }
    }

    /* Mostly near the lead, sometimes anything written, sometimes at the window's end. */
    int64_t pickSn(const Writer &w)
    {
        if (w.top < 1) {
            return 0;
        }
        const uint32_t kind = random() % 10;
        int64_t s;
        if (kind == 0) {
            s = w.lead + kWindow - 1 + (int64_t)(random() % 2);
        } else if (kind < 3) {
            s = 1 + (int64_t)(random() % (uint64_t)w.top);
        } else {
            s = std::max<int64_t>(1, w.lead - 1) + (int64_t)(random() % 8);
        }
        if (s < w.first || s > w.top || w.gone.count(s) != 0) {
            return 0;
        }
        return s;
    }

    QELLogModuleMasks savedMasks = {};
    FragConfig config;
    Writer writers[kWriters];
    std::set<int64_t> realDelivered[kWriters];
    std::vector<Piece> recent;
    COMMENDFragmentedSampleTableResourcePool *pool = nullptr;
    std::mt19937 random;
    std::vector<std::string> actual;
    std::vector<std::string> expected;
    std::vector<std::string> history;
    uint32_t ackNackCount = 0;
    uint32_t nackFragCount = 0;
    uint32_t heartbeatFragCount = 0;
    bool failed = false;
};

TEST_P(FragmentModelReliableTest, DeliveriesAndRequestsFollowTheModel)
{
    random.seed(GetParam().seed);
    sentSinceLastLook();
    for (Writer &w : writers) {
        match(w);
        check(-1, "match " + name(w));
    }
    for (int step = 0; step < 300 && !failed; ++step) {
        Writer &w = writers[random() % kWriters];
        Writer &other = writers[(w.tag) % kWriters];
        const uint32_t op = random() % 100;
        std::string what;
        if (!matched(w)) {
            what = "match " + name(w);
            match(w);
        } else if (op < 10) {
            const int n = random() % 12 == 0 ? 250 + (int)(random() % 40) : 1 + (int)(random() % 4);
            w.top += n;
            what = "write " + std::to_string(n) + " on " + name(w) + " to " + std::to_string(w.top);
        } else if (op < 32) {
            /* Some pieces of one sample, with losses. */
            const int64_t s = pickSn(w);
            what = "pieces " + name(w) + " " + std::to_string(s);
            if (s != 0 && shapeOf(w.tag, s).fragmented) {
                std::vector<Piece> pieces = piecesOf(w, s, true);
                pieces.resize(std::min(pieces.size(), (size_t)(1 + random() % 6)));
                for (const Piece &p : pieces) {
                    what += pieceText(p);
                    sendPiece(p);
                }
            } else if (s != 0) {
                sendWhole(w, s);
            }
        } else if (op < 44) {
            /* Two samples, of one writer or of both, interleaved with each other and with a whole sample. */
            Writer &second = random() % 2 ? w : other;
            const int64_t a = pickSn(w), b = matched(second) ? pickSn(second) : 0;
            what = "interleaved " + name(w) + " " + std::to_string(a) + " " + name(second) + " " + std::to_string(b);
            std::vector<Piece> pa, pb;
            if (a != 0 && shapeOf(w.tag, a).fragmented) {
                pa = piecesOf(w, a, random() % 3 == 0);
            }
            if (b != 0 && shapeOf(second.tag, b).fragmented) {
                pb = piecesOf(second, b, random() % 3 == 0);
            }
            sendInterleaved(
                pa, pb, w.tag, pickSn(w), random, &what, [&](const Piece &p) { sendPiece(p); },
                [&](int64_t s) { sendWhole(w, s); });
        } else if (op < 50 && !recent.empty()) {
            /* A piece sent again, late. */
            const Piece p = recent[random() % recent.size()];
            what = "again" + pieceText(p);
            if (matched(writers[p.tag - 1]) && writers[p.tag - 1].gone.count(p.sn) == 0) {
                sendPiece(p);
            }
        } else if (op < 64) {
            const bool final = random() % 3 == 0;
            what = "heartbeat " + name(w) + " " + std::to_string(w.first) + "-" + std::to_string(w.top) +
                   (final ? " final" : "");
            sendHeartbeat(w, final);
        } else if (op < 72) {
            const int64_t s = !w.entries.empty() && random() % 4 != 0 ? w.entries.begin()->first : pickSn(w);
            if (s != 0 && shapeOf(w.tag, s).fragmented) {
                const uint32_t fragments = shapeOf(w.tag, s).fragments;
                const uint32_t last = random() % 3 == 0 ? (uint32_t)(random() % (fragments + 1)) : fragments;
                what = "heartbeat_frag " + name(w) + " " + std::to_string(s) + " to " + std::to_string(last);
                sendHeartbeatFrag(w, s, last);
            }
        } else if (op < 80) {
            /* The writer drops a sample from its history, often one the reader is reassembling, and says so. */
            int64_t s = !w.entries.empty() && random() % 2 == 0 ? w.entries.rbegin()->first : pickSn(w);
            if (s != 0) {
                w.gone.insert(s);
                what = "gone " + name(w) + " " + std::to_string(s);
                if (random() % 4 != 0) {
                    sendGap(w, s);
                }
            }
        } else if (op < 85) {
            const int64_t keep = std::min(w.top + 1, w.first + 1 + (int64_t)(random() % 6));
            w.first = std::max(w.first, keep);
            what = "writer " + name(w) + " keeps from " + std::to_string(w.first);
        } else if (op < 88) {
            what = "remove " + name(w);
            remove(w);
        } else if (op < 93) {
            std::vector<int64_t> candidates;
            for (int64_t s = std::max<int64_t>(1, w.lead - 2); s <= w.top && s < w.lead + 300; ++s) {
                if (s < w.first || w.gone.count(s) != 0) {
                    candidates.push_back(s);
                }
            }
            if (!candidates.empty()) {
                const int64_t s = candidates[random() % candidates.size()];
                what = "gap " + name(w) + " from " + std::to_string(s);
                sendGap(w, s);
            }
        } else {
            /* A whole fragmented sample at once, from the lead, pieces lost or not. */
            const int64_t s = w.lead;
            what = "sample at lead " + name(w) + " " + std::to_string(s);
            if (s <= w.top && s >= w.first && w.gone.count(s) == 0) {
                if (shapeOf(w.tag, s).fragmented) {
                    for (const Piece &p : piecesOf(w, s, random() % 2 == 0)) {
                        sendPiece(p);
                    }
                } else {
                    sendWhole(w, s);
                }
            }
        }
        check(step, what);
    }
    if (failed) {
        return;
    }
    /* Repair: each writer announces what it has and sends all that is missing; what cannot be taken it gives up. */
    int64_t repairFrom[kWriters];
    for (int i = 0; i < kWriters; ++i) {
        if (!matched(writers[i])) {
            match(writers[i]);
            check(1000, "match " + name(writers[i]) + " to repair");
        }
        repairFrom[i] = std::max(writers[i].lead, writers[i].first);
    }
    for (int round = 0; round < 12 && !failed; ++round) {
        bool done = true;
        for (Writer &w : writers) {
            sendHeartbeat(w, false);
            check(1001 + round, "repair heartbeat " + name(w));
            const std::vector<int64_t> wanted = missingIn(w, w.lead, std::min(w.top, w.lead + kWindow - 1));
            for (int64_t s : wanted) {
                const Shape shape = shapeOf(w.tag, s);
                const bool takeable = acceptable(shape) && shape.sampleSize >= 4;
                if (s < w.first || w.gone.count(s) != 0 || (shape.fragmented && !takeable)) {
                    w.gone.insert(s);
                    sendGap(w, s);
                } else if (shape.fragmented) {
                    for (const Piece &p : piecesOf(w, s, false)) {
                        sendPiece(p);
                    }
                } else {
                    sendWhole(w, s);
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
        Writer &w = writers[i];
        int32_t entries = -1;
        EXPECT_EQ(w.top + 1, realLead(w, &entries)) << name(w) << " did not converge";
        EXPECT_EQ(0, entries) << name(w) << " keeps reassembly entries";
        for (int64_t s = repairFrom[i]; s <= w.top; ++s) {
            if (w.gone.count(s) == 0) {
                EXPECT_EQ(1u, w.delivered.count(s)) << name(w) << " never delivered " << s;
            }
        }
        sendHeartbeat(w, false);
        check(1200, "final heartbeat " + name(w));
    }
    for (Writer &w : writers) {
        remove(w);
    }
    check(2000, "remove every writer");
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(0, outstanding(pool->sampleInfoNodePool));
    EXPECT_EQ(0, outstanding(pool->bitmapNodePool));
    EXPECT_EQ(0, outstanding(pool->sampleDataPool));
}

static std::vector<FragParam> FragParams()
{
    std::vector<FragParam> params;
    for (const FragConfig &c : kConfigs) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            params.push_back({c, seed * 104729u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, FragmentModelReliableTest, ::testing::ValuesIn(FragParams()),
                         [](const ::testing::TestParamInfo<FragParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });

} // namespace fragment_model_reliable_test
