#include <gtest/gtest.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* A full durable history makes room from its oldest acknowledged samples, and refuses when none is. */
class WriterHistoryOdbcMakeRoomTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.durable = 1;
    }
    std::string rows() const { return sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn"); }
};

TEST_P(WriterHistoryOdbcMakeRoomTest, TheOldestAcknowledgedSamplesMakeWayAndUnacknowledgedOnesDoNot)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        property_.maxSamples = 3;
        create();
        for (int octet : {1, 2, 3}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        acknowledge(3);
        /* Read back from their rows or still cached: either way the two oldest may go, one per add. */
        EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 4));
        EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 5));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("3\n4\n5\n", rows());
        EXPECT_EQ(3, history_->sampleCount);
        /* Number 3 is not acknowledged: nothing more can go. */
        EXPECT_EQ(3, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 6));
        EXPECT_EQ("3\n4\n5\n", rows());
        EXPECT_EQ(3, history_->sampleCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcMakeRoomTest, AnInstanceAtItsLimitGivesUpItsOwnOldestAcknowledgedSample)
{
    property_.maxSamplesPerInstance = 2;
    create();
    for (int octet : {1, 2, 1}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    /* Nothing acknowledged yet: the instance is full. */
    EXPECT_NE(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    acknowledge(4);
    while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
    }
    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    /* Number 1 was the instance's oldest; number 2 belongs to another instance. */
    EXPECT_EQ("2\n3\n4\n", rows());
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcMakeRoomTest, WithStateInMemoryAnInstanceAtItsLimitGivesUpItsOwnOldestSample)
{
    property_.maxSamplesPerInstance = 2;
    attributes_.set("in_memory_state", "1");
    for (bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "restored" : "cached");
        attributes_.set("restore", "0");
        create();
        for (int octet : {1, 2, 1}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        if (restored) {
            /* A restored sample is acknowledged and only in its row. */
            reopen();
            ASSERT_EQ(0, history_->sampleCache.count);
        } else {
            EXPECT_NE(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
            EXPECT_EQ("1\n2\n3\n", rows());
            acknowledge(4);
        }
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("2\n3\n4\n", rows());
        EXPECT_EQ(3, history_->sampleCount);
        EXPECT_EQ(2u, history_->firstAvailableSn.low);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
        EXPECT_EQ("2\n3\n4\n5\n", rows());
        EXPECT_EQ(4, history_->sampleCount);
        EXPECT_FALSE(history_->error);
        reopen();
        EXPECT_EQ(4, history_->sampleCount);
        EXPECT_EQ("2\n3\n4\n5\n", rows());
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcMakeRoomTest, RoomIsMadeAcrossAGapOfNumbersAtOnce)
{
    /* Three samples stored, the newest found under a number 2^40 further on (as a damaged row or another program
     * leaves it), and the writer back over them: its next numbers follow that one. */
    property_.maxSamples = 3;
    create();
    for (int octet : {1, 2, 3}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    acknowledge(4);
    const long long far = 1LL << 40;
    EXPECT_EQ("",
              sql("UPDATE WS" + std::string(history_->tableSuffix) + " SET sn=" + std::to_string(far) + " WHERE sn=3"));
    reopen();
    ASSERT_EQ(256, history_->nextSn.high);
    /* Numbers 1 and 2 make way for the first two adds; the third walks from 3 to the far one, which goes too. */
    for (int octet : {4, 5, 6}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ(std::to_string(far + 1) + "\n" + std::to_string(far + 2) + "\n" + std::to_string(far + 3) + "\n", rows());
    EXPECT_EQ(3, history_->sampleCount);
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcMakeRoomTest, NumbersDamagedIntoTextEndTheSearchForRoom)
{
    if (GetParam() == OdbcDatabaseKind::postgres) {
        GTEST_SKIP() << "PostgreSQL's columns keep their declared types";
    }
    /*
     * A full history of two acknowledged samples, the newest found 2^40 further on (as in the gap above); then, while
     * the history runs, both rows' numbers are damaged into words, which the database orders after every number and
     * reads back as 0. No readable number is left to make room from: the add is refused at once instead of walking
     * the 2^40 numbers up to the next one.
     */
    property_.maxSamples = 2;
    create();
    for (int octet : {1, 2}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    acknowledge(3);
    const std::string table = "WS" + std::string(history_->tableSuffix);
    const long long far = 1LL << 40;
    EXPECT_EQ("", sql("UPDATE " + table + " SET sn=" + std::to_string(far) + " WHERE sn=2"));
    reopen();
    ASSERT_EQ(2, history_->sampleCount);
    EXPECT_EQ("", sql("UPDATE " + table + " SET sn='one' WHERE sn=1"));
    EXPECT_EQ("", sql("UPDATE " + table + " SET sn='far' WHERE sn=" + std::to_string(far)));
    EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
    EXPECT_EQ(2, history_->sampleCount);
}

TEST_P(WriterHistoryOdbcMakeRoomTest, SamplesRestoredBelowTheFirstNumberMakeWay)
{
    /* Three samples stored and acknowledged, then the writer comes back with a first number 2^32 further on. */
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        property_.maxSamples = 3;
        property_.initialSn = {-1, 0xFFFFFFFFu};
        create();
        for (int octet : {1, 2, 3}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        acknowledge(4);
        property_.initialSn = {1, 0};
        reopen();
        ASSERT_EQ(1, history_->nextSn.high);
        /* Each add makes way for itself: 1, 2 and 3 go. */
        for (int octet : {4, 5, 6}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        const long long first = 1LL << 32;
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(std::to_string(first) + "\n" + std::to_string(first + 1) + "\n" + std::to_string(first + 2) + "\n",
                  rows());
        EXPECT_EQ(3, history_->sampleCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcMakeRoomTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
