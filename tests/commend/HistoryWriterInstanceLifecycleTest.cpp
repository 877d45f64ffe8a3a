#include <gtest/gtest.h>

#include <algorithm>

#include "HistoryWriterGlue.h"

namespace {

/*
 * Writes, disposes and unregisters of three instances, kept by the in-memory
 * history and sent by the reliable writer to our reliable reader over a path
 * that drops and duplicates messages: every one arrives with its instance's
 * key hash and, for a dispose or unregister, its status info.
 */
class HistoryWriterInstanceLifecycleTest : public HistoryWriterGlue, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HistoryWriterInstanceLifecycleTest, ReaderSeesEachKeyHashAndStatusInfo)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    LossyPath toReader(seed);
    LossyPath toWriter(seed * 7919u + 1u);
    queue.freeCount = 100;
    historyProperty.historyKind = 1; /* keep all: a lost write is repaired, not replaced by its dispose */
    ASSERT_TRUE(createHistory());
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(assertWriter());
    ASSERT_TRUE(matchReader());

    const int32_t keys[] = {7, 0x01020304, -5};
    struct Step {
        int32_t kind;
        uint32_t status;
    };
    const Step steps[] = {{HUVA_WRITER_HISTORY_KIND_WRITE, 0},
                          {HUVA_WRITER_HISTORY_KIND_DISPOSE, HUVA_WRITER_HISTORY_STATUS_DISPOSED},
                          {HUVA_WRITER_HISTORY_KIND_UNREGISTER, HUVA_WRITER_HISTORY_STATUS_UNREGISTERED}};
    struct Expected {
        int32_t key;
        int32_t kind;
        uint32_t status;
    };
    std::map<int64_t, Expected> expected;
    int64_t sn = 1;
    for (const Step &step : steps) {
        for (int32_t key : keys) {
            int32_t reason = -1;
            ASSERT_TRUE(publish(step.kind, key, key * 3, &reason)) << "kind " << step.kind << " reason " << reason;
            expected[sn++] = {key, step.kind, step.status};
            pump(toReader, toWriter, false);
        }
    }
    const int64_t total = sn - 1;
    for (int round = 0; round < 200 && firstUnacked() <= total; ++round) {
        pump(toReader, toWriter, true);
        clock.advance(0, 1u << 28);
        fireDueWriterEvents();
        for (int i = 0; i < 4 && pump(toReader, toWriter, true); ++i) {
        }
    }
    EXPECT_EQ(total + 1, firstUnacked());
    EXPECT_EQ(0, loans);

    std::sort(received.begin(), received.end(), [](const Received &a, const Received &b) { return a.sn < b.sn; });
    ASSERT_EQ((size_t)total, received.size()) << "each sample taken once";
    for (const Received &r : received) {
        SCOPED_TRACE("sn " + std::to_string(r.sn));
        ASSERT_EQ(1u, expected.count(r.sn));
        const Expected &e = expected[r.sn];
        MIGRtpsKeyHash hash;
        const TestSample keySample = {e.key, 0};
        TestType::ToKeyHash(nullptr, &hash, &keySample, 0);
        EXPECT_EQ(std::vector<unsigned char>(hash.value, hash.value + 16), r.keyHash);
        EXPECT_EQ(e.status != 0, r.hasStatusInfo);
        EXPECT_EQ(e.status, r.statusInfo);
        EXPECT_EQ(e.kind == HUVA_WRITER_HISTORY_KIND_WRITE, r.hasPayload);
        if (r.hasPayload) {
            EXPECT_EQ(e.key, r.key);
            EXPECT_EQ(e.key * 3, r.value);
        }
    }
    EXPECT_GT(toReader.dropped, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryWriterInstanceLifecycleTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
