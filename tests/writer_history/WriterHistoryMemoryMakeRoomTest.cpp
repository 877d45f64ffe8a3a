#include "writer_history/WriterHistoryMemoryFixture.h"

/* The making-room policy by keep kind and the settings that steer it. */

TEST_F(WriterHistoryMemoryTest, MakingRoomFollowsTheKeepKindAndSettings)
{
    struct Case {
        const char *name;
        int32_t historyKind;
        int32_t depth;
        int32_t maxSamples;
        int32_t maxInstances;
        int32_t dropAcknowledged;
        int32_t replaceUnacknowledged;
        int32_t acknowledgedUpTo;    /* before the last write */
        std::vector<uint8_t> writes; /* instance of each write; the last one is checked */
        int32_t result;
        int64_t firstSnAfter; /* 0: not checked */
        int32_t keyless = 0;
    };
    const Case cases[] = {
        /* Fewer samples than instances: an instance holding two samples gives one up, unacknowledged. */
        {"samples below instances", 0, 2, 3, 5, 0, 0, 0, {1, 1, 2, 3}, 0, 2},
        /* Fewer samples than instances and nothing else to take: the oldest goes whatever its state. */
        {"samples below instances, oldest", 0, 1, 2, 5, 0, 0, 0, {1, 2, 3}, 0, 2},
        /* Keep last, enough samples for every instance, none acknowledged: full. */
        {"keep last full", 0, 2, 3, 2, 0, 0, 0, {1, 2, 1, 2}, 3, 1},
        /* As many samples as instances is not fewer: nothing unacknowledged is replaced. */
        {"samples equal to instances", 0, 2, 3, 3, 0, 0, 0, {1, 1, 2, 3}, 3, 1},
        /* Same, allowed to replace unacknowledged samples: an instance's only sample is not taken. */
        {"replace unacked, single samples", 0, 1, 2, 2, 0, 1, 0, {1, 2, 3}, 5, 0},
        {"replace unacked", 0, 2, 3, 3, 0, 1, 0, {1, 1, 2, 3}, 0, 2},
        /* Keep last with acknowledged samples kept: the oldest reclaimable sample of another instance goes. */
        {"drop acknowledged, keep last", 0, 2, 3, 3, 1, 0, 2, {1, 1, 2, 2}, 0, 2},
        /* Keep all: acknowledged samples kept are taken; without them the history is full. */
        {"keep all, acknowledged", 1, 1, 3, -1, 1, 0, 1, {1, 2, 3, 4}, 0, 2},
        {"keep all, none acknowledged", 1, 1, 3, -1, 1, 0, 0, {1, 2, 3, 4}, 3, 1},
        /* Keep last with acknowledged samples kept: the instance's own acknowledged sample goes first. */
        {"drop acknowledged, the instance's own first", 0, 2, 3, 3, 1, 0, 3, {2, 1, 3, 1}, 0, 1},
        /* Keyless: the same policies over the single instance. */
        {"keyless, keep all, acknowledged", 1, 1, 3, -1, 1, 0, 1, {1, 1, 1, 1}, 0, 2, 1},
        {"keyless, keep all, none acknowledged", 1, 1, 3, -1, 1, 0, 0, {1, 1, 1, 1}, 3, 1, 1},
        {"keyless, keep last, acknowledged", 0, 4, 2, -1, 1, 0, 1, {1, 1, 1}, 0, 2, 1},
        {"keyless, keep last, none acknowledged", 0, 4, 2, -1, 1, 0, 0, {1, 1, 1}, 3, 1, 1},
        {"keyless, keep last, replace unacked", 0, 4, 2, -1, 0, 1, 0, {1, 1, 1}, 0, 2, 1},
    };
    for (const Case &c : cases) {
        property_.historyKind = c.historyKind;
        property_.historyDepth = c.depth;
        property_.maxSamples = c.maxSamples;
        property_.maxInstances = c.maxInstances;
        property_.dropAcknowledgedWhenFull = c.dropAcknowledged;
        property_.replaceUnacknowledgedSamples = c.replaceUnacknowledged;
        property_.keyless = c.keyless;
        ASSERT_EQ(0, create()) << c.name;
        const size_t last = c.writes.size() - 1;
        for (size_t i = 0; i < last; ++i) {
            ASSERT_EQ(0, add(c.writes[i])) << c.name << " write " << i;
        }
        if (c.acknowledgedUpTo > 0) {
            ASSERT_EQ(0, acknowledgeUpTo(c.acknowledgedUpTo)) << c.name;
        }
        EXPECT_EQ(c.result, add(c.writes[last])) << c.name;
        if (c.firstSnAfter != 0) {
            EXPECT_EQ(c.firstSnAfter, firstAvailableSn()) << c.name;
        }
        EXPECT_LE(history()->sampleCount, c.maxSamples) << c.name;
        EXPECT_LE(history()->nonReclaimableSampleCount, history()->sampleCount) << c.name;
    }
}

TEST_F(WriterHistoryMemoryTest, ZeroAutopurgeDelayPurgesUnregisteredInstancesOnPrune)
{
    property_.autopurgeUnregisteredInstancesDelay = WriterHistoryTest_time(0);
    property_.dropAcknowledgedWhenFull = 1; /* keeps the acknowledged samples: only the purge removes them */
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1, 1));
    ASSERT_EQ(0, add(2));
    ASSERT_EQ(0, acknowledgeUpTo(3));
    EXPECT_EQ(2, history()->instanceCount);
    int32_t freed = 0;
    const QELNtpTime now = WriterHistoryTest_time(1);
    ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &now, 0));
    EXPECT_EQ(1, history()->instanceCount);
    EXPECT_EQ(1, history()->sampleCount);
}
