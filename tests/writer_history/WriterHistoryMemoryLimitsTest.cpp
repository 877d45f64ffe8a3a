#include "writer_history/WriterHistoryMemoryFixture.h"

/* The sample and instance limits and what makes room under them. */

TEST_F(WriterHistoryMemoryTest, KeepAllFullOfUnacknowledgedSamplesRefusesTheNextAdd)
{
    property_.maxSamples = 2;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1));
    Capture capture;
    EXPECT_EQ(3, add(1));
    EXPECT_TRUE(capture.contains("writer history full\n"));
    EXPECT_EQ(3, nextSn());
    EXPECT_EQ(2, history()->sampleCount);
}

TEST_F(WriterHistoryMemoryTest, KeepAllDropsTheOldestAcknowledgedSampleWhenAsked)
{
    property_.maxSamples = 2;
    property_.dropAcknowledgedWhenFull = 1;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, acknowledgeUpTo(2));
    EXPECT_EQ(2, history()->sampleCount); /* kept until room is needed */
    ASSERT_EQ(0, add(1));
    EXPECT_EQ(2, history()->sampleCount);
    EXPECT_EQ(2, firstAvailableSn());
}

TEST_F(WriterHistoryMemoryTest, KeepLastReplacesTheInstancesPreviousSampleAckedOrNot)
{
    property_.historyKind = 0;
    property_.historyDepth = 1;
    ASSERT_EQ(0, create());
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(0, add(1));
        EXPECT_EQ(1, history()->sampleCount);
        EXPECT_EQ(i, firstAvailableSn());
        EXPECT_EQ(1, history()->nonReclaimableSampleCount);
    }
    ASSERT_EQ(0, add(2));
    EXPECT_EQ(2, history()->sampleCount);
}

TEST_F(WriterHistoryMemoryTest, InstanceLimitOfSamplesAnswersInstanceHistoryFull)
{
    property_.maxSamplesPerInstance = 1;
    property_.dropAcknowledgedWhenFull = 1;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    {
        Capture capture;
        EXPECT_EQ(13, add(1));
        EXPECT_TRUE(capture.contains("writer history full\n"));
    }
    EXPECT_EQ(2, nextSn());
    ASSERT_EQ(0, acknowledgeUpTo(1));
    EXPECT_EQ(0, add(1));
    EXPECT_EQ(1, history()->sampleCount);
}

TEST_F(WriterHistoryMemoryTest, InstanceLimitReplacesAnUnregisteredFullyAcknowledgedInstance)
{
    property_.maxInstances = 2;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(2));
    ASSERT_EQ(0, add(1, 1)); /* unregister instance 1 */
    ASSERT_EQ(0, acknowledgeUpTo(1));
    /* The unregister (3) still waits for its acknowledgement: nothing qualifies yet. */
    {
        Capture capture;
        EXPECT_EQ(3, add(3));
        EXPECT_TRUE(capture.contains("writer history full\n"));
    }
    ASSERT_EQ(0, acknowledgeUpTo(3));
    EXPECT_EQ(0, add(3));
    EXPECT_EQ(2, history()->instanceCount);
    HUVA_WriterHistory_Instance *found = nullptr;
    const HUVA_WriterHistory_InstanceHandle first = key(1);
    EXPECT_EQ(6, table_->find_instance(table_, &found, handle_, &first, 1));
}

TEST_F(WriterHistoryMemoryTest, InstanceLimitWithoutReplacementAnswersOutOfResources)
{
    property_.maxInstances = 2;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(2));
    ASSERT_EQ(0, acknowledgeUpTo(2));
    Capture capture;
    EXPECT_EQ(5, add(3));
    EXPECT_TRUE(capture.contains("out of resources\n"));
    EXPECT_EQ(3, nextSn());
}

TEST_F(WriterHistoryMemoryTest, ReplacementKindsPickTheirCandidate)
{
    struct Case {
        int32_t kind;
        bool aliveAcked;
        bool disposedAcked;
        int32_t expected; /* add result */
        uint8_t survivor; /* instance still there, 0 for none checked */
    };
    /* Instance 1 alive (written at 10 s), instance 2 disposed at 10 s. */
    const Case cases[] = {
        {1, true, true, 0, 2}, {2, true, true, 0, 1},  {3, true, true, 0, 2},  {4, true, true, 0, 1},
        {5, true, true, 0, 1}, {1, false, true, 3, 0}, {3, false, true, 0, 1}, {0, true, true, 5, 0},
    };
    for (const Case &c : cases) {
        property_.maxInstances = 2;
        property_.instanceReplacement = c.kind;
        property_.dropAcknowledgedWhenFull = 1; /* acknowledged samples stay */
        ASSERT_EQ(0, create());
        clock_.now = WriterHistoryTest_time(10);
        ASSERT_EQ(0, add(1));
        ASSERT_EQ(0, add(2));
        ASSERT_EQ(0, add(2, 2));
        if (c.aliveAcked && c.disposedAcked) {
            ASSERT_EQ(0, acknowledgeUpTo(3));
        } else if (c.disposedAcked) {
            ASSERT_EQ(0, reclaim(2));
            ASSERT_EQ(0, reclaim(3));
        }
        driver_.replacedInstances = 0;
        EXPECT_EQ(c.expected, add(3)) << "kind " << c.kind;
        if (c.survivor != 0) {
            HUVA_WriterHistory_Instance *found = nullptr;
            const HUVA_WriterHistory_InstanceHandle survivor = key(c.survivor);
            EXPECT_EQ(0, table_->find_instance(table_, &found, handle_, &survivor, 1)) << "kind " << c.kind;
            EXPECT_EQ(1, driver_.replacedInstances) << "kind " << c.kind;
        }
    }
}
