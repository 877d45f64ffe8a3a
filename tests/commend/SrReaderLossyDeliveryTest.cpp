#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "SrReaderFixture.h"
#include "support/SeededLoss.h"

namespace {

/*
 * A scripted writer and the reader over a seeded lossy path, both ways: the
 * writer keeps at most a window of unacknowledged samples in flight, sends a
 * HEARTBEAT after each burst and repairs what the ACKNACKs name.
 */
class SrReaderLossyDeliveryTest : public SrReaderFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override { p->receiveWindowSize = 256; }
    bool dropToReader(size_t) override
    {
        const bool drop = loss.percent() < kLossPercent;
        if (drop && sendingData) {
            dropped.insert(currentSn);
        }
        return drop;
    }
    bool dropToWriter(size_t) override { return loss.percent() < kLossPercent; }
    void send(int64_t value)
    {
        sendingData = true;
        currentSn = value;
        data(value);
        sendingData = false;
    }

    static constexpr int kLossPercent = 10;
    SeededLoss loss;
    std::set<int64_t> dropped;
    bool sendingData = false;
    int64_t currentSn = 0;
};

TEST_P(SrReaderLossyDeliveryTest, EverySampleArrivesOnceWithMonotonicCommitsAndNacksOfDroppedOnly)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    loss.reseed(seed);
    queue.freeCount = 1000;
    ASSERT_TRUE(assertWriter());
    sentByReader();
    const int64_t total = 10000;
    int64_t next = 1;
    int64_t acknowledged = 1;
    std::vector<int64_t> nackedNotDropped;
    for (int round = 0; round < 100000 && lead() <= total; ++round) {
        while (next <= total && next < acknowledged + 200) {
            send(next++);
        }
        heartbeat(1, next - 1);
        for (const SentSubmessage &s : sentByReader()) {
            if (s.id != MIG_RTPS_ACKNACK) {
                continue;
            }
            acknowledged = std::max(acknowledged, s.base());
            for (int64_t missing : s.named()) {
                if (dropped.count(missing) == 0) {
                    nackedNotDropped.push_back(missing);
                }
                send(missing);
            }
        }
    }
    EXPECT_EQ(total + 1, lead());
    std::vector<int64_t> delivered = queue.delivered;
    std::sort(delivered.begin(), delivered.end());
    ASSERT_EQ((size_t)total, delivered.size());
    for (int64_t i = 0; i < total; ++i) {
        ASSERT_EQ(i + 1, delivered[(size_t)i]);
    }
    EXPECT_TRUE(std::is_sorted(queue.commits.begin(), queue.commits.end()));
    EXPECT_TRUE(nackedNotDropped.empty()) << nackedNotDropped.size() << " sequence numbers NACKed but never dropped";
    EXPECT_FALSE(dropped.empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrReaderLossyDeliveryTest, ::testing::Values(1u, 7u, 2024u));

} // namespace
