#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FragmentModelSupport.h"
#include "SrReaderFixture.h"
#include "commend/BeReaderService.h"
#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTable.h"
#include "commend/FragmentedSampleTableI.h"

/*
 * Seeded random runs of two writers sending a best-effort reader samples
 * mostly in fragments (the shapes of the reliable fragment model: a few
 * bytes to past 64 KiB, more than 256 fragments, several to a submessage),
 * pieces lost, repeated, overlapping and out of order, two samples'
 * pieces interleaved with each other and with whole DATA, GAPs over
 * samples partly received, a writer removed and matched again, and fragment
 * tables at their limits.
 *
 * The model keeps, per writer, the last sequence number taken and the
 * samples pending in the table. After every step the reader must have
 * delivered exactly the model's samples (bytes exact, in order, each once),
 * reported the model's losses (counts exact) and commits, and hold the
 * model's pending samples, with as many entries, bitmap nodes and data
 * buffers taken from the pool. A sample the table gives up for room is lost
 * unless it was already settled. At the end a last sample of each writer
 * must arrive, and with both writers removed every buffer must be back.
 */

namespace fragment_model_best_effort_test {

using namespace fragment_model;

namespace {

struct BeConfig {
    const char *name;
    int32_t perTable;
    int32_t poolSamples;
    int32_t maxFragments;
    int32_t maxSize;
    bool dynamic;
};

const BeConfig kConfigs[] = {
    {"Roomy", 8, 16, -1, 140000, false},
    {"OneAtATime", 1, 2, -1, 140000, false},
    {"SharedPoolOfThree", 3, 3, -1, 140000, false},
    {"TightLimits", 4, 8, 100, 70000, false},
    {"PerSampleBuffersBounded", 4, 8, 300, 100000, true},
};

struct BeParam {
    BeConfig config;
    uint32_t seed;
};

struct BeWriter {
    uint32_t tag = 0;
    uint32_t id = 0;
    int64_t top = 0;
    std::set<int64_t> gone;
    /* the reader's side */
    bool on = false;
    int64_t lastReceived = 0;
    std::map<int64_t, Entry> entries;
    std::vector<int64_t> delivered;
};

} // namespace

class FragmentModelBestEffortTest : public SrReaderFixture, public ::testing::WithParamInterface<BeParam> {
protected:
    static constexpr int kWriters = 2;
    static constexpr uint32_t kMaxCarried = 64000;

    void SetUp() override
    {
        SrReaderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        config = GetParam().config;
        beService = COMMENDBeReaderService_new(database, &facade, nullptr, area, worker);
        ASSERT_NE(nullptr, beService);
        memset(&sampleListener, 0, sizeof(sampleListener));
        sampleListener.onNewData = onNewData;
        sampleListener.onLostData = onLostData;
        sampleListener.onCommitData = onCommitData;
        sampleListener.parameter = this;
        memset(&activityListener, 0, sizeof(activityListener));
        COMMENDSrReaderServiceReaderProperty property;
        memset(&property, 0, sizeof(property));
        property.fragmentSupport = QEL_TRUE;
        const int32_t settings[7] = {1,
                                     config.poolSamples,
                                     config.perTable,
                                     config.maxFragments,
                                     config.maxSize,
                                     -1,
                                     config.dynamic ? QEL_TRUE : QEL_FALSE};
        memcpy(property.fragmentPoolSettings, settings, sizeof(settings));
        /* The reliable reader of the fixture has the same id but never a writer: its submessages come here. */
        ASSERT_TRUE(beService->base.createReader(&beService->base, &beReader, kReader, nullptr, &sampleListener,
                                                 &activityListener, nullptr, &property, recordArea, worker));
        for (int i = 0; i < kWriters; ++i) {
            writers[i].tag = (uint32_t)i + 1;
            writers[i].id = kWriter + 0x100u * (uint32_t)i;
        }
        savedMasks = COMMENDLog_g_masks;
        COMMENDLog_setMasks(0, 0);
    }
    void TearDown() override
    {
        COMMENDLog_setMasks(savedMasks.submoduleMask, savedMasks.verbosityMask);
        if (beService != nullptr) {
            beService->base.shutdown(&beService->base, worker);
            beService->base.deleteService(&beService->base, worker);
        }
        SrReaderFixture::TearDown();
    }

    static FragmentModelBestEffortTest *of(COMMENDReaderSampleListener *l)
    {
        return static_cast<FragmentModelBestEffortTest *>(l->parameter);
    }
    static uint32_t tagOf(const void *remoteRO)
    {
        return static_cast<const COMMENDBeRemoteWriterRO *>(remoteRO)->presentationKey[0];
    }
    static QELBool onNewData(COMMENDReaderSampleListener *l, void *, void *, const MIGGeneratorSample *s, int32_t,
                             const QELNtpTime *, const void *remoteRO, REDAWorker *)
    {
        FragmentModelBestEffortTest *t = of(l);
        const uint32_t tag = tagOf(remoteRO);
        const int64_t sn = REDASequenceNumber_toInt64(&s->writerSn);
        std::string call = "new w" + std::to_string(tag) + " sn " + std::to_string(sn);
        if (!t->payloadIsRight(tag, sn, s)) {
            call += " CORRUPT";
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
    bool payloadIsRight(uint32_t tag, int64_t sn, const MIGGeneratorSample *s) const
    {
        const Shape shape = shapeOf(tag, sn);
        if (shape.fragmented) {
            return s->data.length == (int32_t)shape.sampleSize &&
                   memcmp(s->data.pointer, sampleBytes(tag, sn), shape.sampleSize) == 0;
        }
        uint32_t payload = 0;
        if (s->data.length != 8) {
            return false;
        }
        memcpy(&payload, s->data.pointer + 4, 4);
        return payload == payloadOf(tag, sn);
    }

    /* --------------------------------------------------- the model */
    std::string name(const BeWriter &w) const { return "w" + std::to_string(w.tag); }
    void expect(const std::string &call) { expected.push_back(call); }
    bool acceptable(const Shape &s) const
    {
        if (config.maxFragments != -1 && s.fragments > (uint32_t)config.maxFragments) {
            return false;
        }
        return config.maxSize <= 0 ? config.dynamic : s.sampleSize <= (uint32_t)config.maxSize;
    }
    int entriesInPool() const
    {
        int n = 0;
        for (const BeWriter &w : writers) {
            n += (int)w.entries.size();
        }
        return n;
    }
    /* A loss reported below a sequence number gives up what is pending below it. */
    void lost(BeWriter &w, int64_t below, int64_t count)
    {
        expect("lost " + name(w) + " below " + std::to_string(below) + " count " + std::to_string(count));
        w.entries.erase(w.entries.begin(), w.entries.lower_bound(below));
    }
    /* Before a sample is taken: what it skipped past the last one taken (or the oldest pending) is lost. */
    void lossBefore(BeWriter &w, int64_t sn)
    {
        int64_t expectedSn = 0;
        if (w.lastReceived != 0) {
            expectedSn = w.lastReceived + 1;
        } else if (!w.entries.empty() && w.entries.begin()->first < sn) {
            expectedSn = w.entries.begin()->first;
        }
        if (expectedSn != 0 && sn != expectedSn) {
            lost(w, sn, sn - expectedSn);
        }
    }
    void take(BeWriter &w, int64_t sn)
    {
        expect("new " + name(w) + " sn " + std::to_string(sn));
        w.delivered.push_back(sn);
        w.lastReceived = sn;
    }

    /* ------------------------------------------------- the writers' sends */
    void match(BeWriter &w)
    {
        w.on = true;
        w.lastReceived = 0;
        w.entries.clear();
        w.delivered.clear();
        const unsigned char key[16] = {(unsigned char)w.tag};
        const unsigned char reference[16] = {(unsigned char)w.tag};
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        ASSERT_TRUE(
            beService->base.assertRemoteWriter(&beService->base, kReader, &guid, key, reference, nullptr, worker));
        if (pool == nullptr) {
            std::vector<int64_t> ignored;
            ASSERT_GE(realEntries(w, &ignored), 0);
            ASSERT_NE(nullptr, pool);
        }
    }
    void remove(BeWriter &w)
    {
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, w.id};
        ASSERT_TRUE(beService->base.removeRemoteWriter(&beService->base, kReader, &guid, worker));
        w.on = false;
        w.entries.clear();
    }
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
    void sendWhole(BeWriter &w, int64_t sn)
    {
        sendData(w.id, w.tag, sn);
        if (!w.on || sn <= w.lastReceived) {
            return;
        }
        lossBefore(w, sn);
        take(w, sn);
    }
    void sendFragments(BeWriter &w, int64_t sn, uint32_t first, uint32_t count)
    {
        const Shape shape = shapeOf(w.tag, sn);
        count = std::min(count, shape.fragments - first + 1);
        count = std::max(1u, std::min(count, kMaxCarried / shape.fragmentSize));
        recent.push_back({w.tag, sn, first, count});
        if (recent.size() > 16) {
            recent.erase(recent.begin());
        }
        scriptedWriter = w.id;
        rawToReader(MIG_RTPS_DATA_FRAG, 0x01, fragmentBody(w.tag, sn, shape, first, count, first), true);
        if (!w.on || sn <= w.lastReceived || !acceptable(shape)) {
            return;
        }
        auto at = w.entries.find(sn);
        if (at == w.entries.end()) {
            /* A full table gives up its oldest samples for a newer one; one settled meanwhile is no loss. */
            while ((int)w.entries.size() >= config.perTable || entriesInPool() >= config.poolSamples) {
                if (w.entries.empty() || sn < w.entries.begin()->first) {
                    return;
                }
                const int64_t oldest = w.entries.begin()->first;
                w.entries.erase(w.entries.begin());
                if (oldest <= w.lastReceived) {
                    continue;
                }
                lost(w, oldest + 1, w.lastReceived == 0 ? 1 : oldest - w.lastReceived);
                w.lastReceived = oldest;
            }
            Entry e;
            e.shape = shape;
            e.have.assign(shape.fragments, false);
            at = w.entries.emplace(sn, e).first;
        }
        at->second.arrive(first, count);
        if (at->second.complete()) {
            if (shape.sampleSize < 4) {
                return; /* no sample: it stays until something passes it */
            }
            lossBefore(w, sn);
            w.entries.erase(sn);
            take(w, sn);
        }
    }
    std::vector<Piece> piecesOf(const BeWriter &w, int64_t sn, bool lossy)
    {
        return fragment_model::piecesOf(w.tag, sn, kMaxCarried, lossy, random);
    }
    void sendPiece(const Piece &p) { sendFragments(writers[p.tag - 1], p.sn, p.first, p.count); }
    void sendSample(BeWriter &w, int64_t sn, bool lossy)
    {
        if (shapeOf(w.tag, sn).fragmented) {
            for (const Piece &p : piecesOf(w, sn, lossy)) {
                sendPiece(p);
            }
        } else {
            sendWhole(w, sn);
        }
    }
    /* A GAP from start over what the writer no longer has: a run, and now and then a list after it. */
    void sendGap(BeWriter &w, int64_t start)
    {
        int64_t end = start;
        while (end <= w.top && w.gone.count(end) != 0) {
            ++end;
        }
        std::vector<int64_t> bits;
        if (random() % 2 == 0) {
            for (int64_t s = end + 1; s <= std::min(w.top, end + 20); ++s) {
                if (w.gone.count(s) != 0 && random() % 3 != 0) {
                    bits.push_back(s);
                }
            }
        }
        scriptedWriter = w.id;
        gap(start, end, bits);
        const int64_t lastIrrelevant = bits.empty() ? end - 1 : bits.back();
        if (!w.on || lastIrrelevant <= w.lastReceived) {
            return;
        }
        if (w.lastReceived != 0) {
            /* What the GAP does not call irrelevant between the last one taken and its end is lost. */
            const int64_t firstLost = w.lastReceived + 1;
            int64_t count = start > firstLost ? start - firstLost : 0;
            for (int64_t s = std::max(firstLost, end); s <= lastIrrelevant; ++s) {
                count += std::find(bits.begin(), bits.end(), s) == bits.end() ? 1 : 0;
            }
            if (count != 0) {
                lost(w, start, count);
            }
        }
        w.lastReceived = lastIrrelevant;
        expect("commit " + name(w) + " below " + std::to_string(lastIrrelevant + 1));
    }

    /* ------------------------------------------------- checking */
    /* The writer's pending sequence numbers as the reader's table keeps them; -1 when not matched. */
    int32_t realEntries(const BeWriter &w, std::vector<int64_t> *sns)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(beService->remoteWriterCursor, worker);
        if (cursor == nullptr || !REDACursor_start(cursor, nullptr)) {
            return -2;
        }
        COMMENDRemoteEndpointKey key = {kReader, {0xA, 0xB, 0xC, w.id}};
        int32_t count = -1;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
            const COMMENDBeRemoteWriterRO *ro = (const COMMENDBeRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
            if (ro != nullptr && ro->fragmentTable != nullptr) {
                count = ro->fragmentTable->sampleCount;
                pool = ro->fragmentTable->pool;
                for (const COMMENDFragmentedSampleEntry *e = ro->fragmentTable->sampleLast; e != nullptr;
                     e = e->samplePrev) {
                    sns->push_back(REDASequenceNumber_toInt64(&e->sn));
                }
            }
        }
        REDACursor_finish(cursor);
        return count;
    }
    void check(int step, const std::string &what)
    {
        history.push_back(std::to_string(step) + ": " + what);
        const std::vector<std::string> real = actual;
        const std::vector<std::string> model = expected;
        actual.clear();
        expected.clear();
        std::string state;
        int32_t nodes = 0, entries = 0, dataBuffers = 0;
        for (BeWriter &w : writers) {
            std::vector<int64_t> realSns, modelSns;
            const int32_t count = realEntries(w, &realSns);
            for (const auto &e : w.entries) {
                modelSns.push_back(e.first);
                nodes += e.second.nodes();
                ++entries;
                dataBuffers += e.second.holdsBuffer(config.dynamic) ? 1 : 0;
            }
            if (count != (w.on ? (int32_t)modelSns.size() : -1) || realSns != modelSns) {
                state += " " + name(w) + " entries " + list(realSns) + " (model " + list(modelSns) + ")";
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
    /* Mostly just past the last one taken, sometimes behind it. */
    int64_t pickSn(const BeWriter &w)
    {
        if (w.top < 1) {
            return 0;
        }
        int64_t s;
        if (random() % 6 == 0) {
            s = 1 + (int64_t)(random() % (uint64_t)w.top);
        } else {
            s = std::max<int64_t>(1, w.lastReceived - 1) + (int64_t)(random() % 6);
        }
        return s > w.top || w.gone.count(s) != 0 ? 0 : s;
    }

    QELLogModuleMasks savedMasks = {};
    BeConfig config;
    COMMENDBeReaderService *beService = nullptr;
    COMMENDReaderSampleListener sampleListener;
    COMMENDReaderActivityListener activityListener;
    REDAWeakReference beReader = REDA_WEAK_REFERENCE_INITIALIZER;
    BeWriter writers[kWriters];
    std::vector<Piece> recent;
    COMMENDFragmentedSampleTableResourcePool *pool = nullptr;
    std::mt19937 random;
    std::vector<std::string> actual;
    std::vector<std::string> expected;
    std::vector<std::string> history;
    bool failed = false;
};

TEST_P(FragmentModelBestEffortTest, DeliveriesAndLossesFollowTheModel)
{
    random.seed(GetParam().seed);
    for (BeWriter &w : writers) {
        match(w);
        check(-1, "match " + name(w));
    }
    for (int step = 0; step < 300 && !failed; ++step) {
        BeWriter &w = writers[random() % kWriters];
        BeWriter &other = writers[w.tag % kWriters];
        const uint32_t op = random() % 100;
        std::string what;
        if (!w.on) {
            what = "match " + name(w);
            match(w);
        } else if (op < 12) {
            const int n = 1 + (int)(random() % 4);
            w.top += n;
            what = "write " + std::to_string(n) + " on " + name(w) + " to " + std::to_string(w.top);
        } else if (op < 40) {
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
        } else if (op < 55) {
            BeWriter &second = random() % 2 ? w : other;
            const int64_t a = pickSn(w), b = second.on ? pickSn(second) : 0;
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
        } else if (op < 63 && !recent.empty()) {
            const Piece p = recent[random() % recent.size()];
            what = "again" + pieceText(p);
            if (writers[p.tag - 1].on && writers[p.tag - 1].gone.count(p.sn) == 0) {
                sendPiece(p);
            }
        } else if (op < 75) {
            /* The writer drops a sample, often one being reassembled, and mostly says so. */
            const int64_t s = !w.entries.empty() && random() % 2 == 0 ? w.entries.rbegin()->first : pickSn(w);
            if (s != 0) {
                w.gone.insert(s);
                what = "gone " + name(w) + " " + std::to_string(s);
                if (random() % 4 != 0) {
                    sendGap(w, s);
                }
            }
        } else if (op < 78) {
            what = "remove " + name(w);
            remove(w);
        } else {
            const int64_t s = w.lastReceived + 1;
            what = "next sample " + name(w) + " " + std::to_string(s);
            if (s <= w.top && w.gone.count(s) == 0) {
                sendSample(w, s, random() % 3 == 0);
            }
        }
        check(step, what);
    }
    if (failed) {
        return;
    }
    /* A last sample of each writer, whole or in every fragment, arrives and is taken. */
    for (BeWriter &w : writers) {
        if (!w.on) {
            match(w);
            check(1000, "match " + name(w));
        }
        int64_t last = w.top + 1;
        /* Other writers' pending samples may fill the shared pool: then only a whole sample can still be taken. */
        const bool noEntryLeft = w.entries.empty() && entriesInPool() >= config.poolSamples;
        while (shapeOf(w.tag, last).fragmented &&
               (noEntryLeft || !acceptable(shapeOf(w.tag, last)) || shapeOf(w.tag, last).sampleSize < 4)) {
            ++last;
        }
        w.top = last;
        sendSample(w, last, false);
        check(1001, "last sample " + name(w) + " " + std::to_string(last));
        EXPECT_FALSE(w.delivered.empty()) << name(w);
        if (!w.delivered.empty()) {
            EXPECT_EQ(last, w.delivered.back()) << name(w);
        }
        EXPECT_TRUE(std::is_sorted(w.delivered.begin(), w.delivered.end())) << name(w);
    }
    for (BeWriter &w : writers) {
        remove(w);
    }
    check(2000, "remove every writer");
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(0, outstanding(pool->sampleInfoNodePool));
    EXPECT_EQ(0, outstanding(pool->bitmapNodePool));
    EXPECT_EQ(0, outstanding(pool->sampleDataPool));
}

static std::vector<BeParam> BeParams()
{
    std::vector<BeParam> params;
    for (const BeConfig &c : kConfigs) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            params.push_back({c, seed * 15485863u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, FragmentModelBestEffortTest, ::testing::ValuesIn(BeParams()),
                         [](const ::testing::TestParamInfo<BeParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });

} // namespace fragment_model_best_effort_test
