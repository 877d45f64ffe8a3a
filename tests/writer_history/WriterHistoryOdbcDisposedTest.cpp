#include <gtest/gtest.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* Disposed instances purged as soon as every sample of theirs is acknowledged (autopurge delay zero). */
class WriterHistoryOdbcDisposedTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.durable = 1;
        property_.autopurgeDisposedInstancesDelay = {0, 0};
    }
    /* Keys 1 and 2 written and disposed (numbers 1 to 4), key 3 written (number 5). */
    void writeAndDispose()
    {
        for (int octet : {1, 2}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_DISPOSE, octet));
        }
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    }
    int32_t setDisposeDelay(QELNtpTime delay)
    {
        return plugin_->parent.setAutoPurgeInstanceOnDispose(&plugin_->parent, history_, &delay);
    }
    std::string instanceRows() const { return keyOctets("WI", "instance_key_hash"); }
    std::string sampleRows() const { return keyOctets("WS", "sn"); }
};

TEST_P(WriterHistoryOdbcDisposedTest, AnAcknowledgedDisposedInstanceGoesAtTheNextPurgePoint)
{
    struct Case {
        const char *inMemoryState;
        const char *cacheSize; /* 1: the second disposed instance overflows it, and the purge reads the table */
    };
    const Case cases[] = {{"0", "32"}, {"0", "1"}, {"1", "32"}};
    for (const Case &entry : cases) {
        SCOPED_TRACE(std::string("in memory ") + entry.inMemoryState + ", cache " + entry.cacheSize);
        attributes_.set("in_memory_state", entry.inMemoryState);
        attributes_.set("disposed_cache_max_size", entry.cacheSize);
        create();
        writeAndDispose();
        EXPECT_EQ("1\n2\n3\n", instanceRows());

        /* Key 1 fully acknowledged goes; key 2's dispose (number 4) is not: it is kept. */
        acknowledge(4);
        EXPECT_EQ("2\n3\n", instanceRows());
        EXPECT_EQ("2\n2\n3\n", sampleRows());
        EXPECT_EQ(2, history_->instanceCount);
        EXPECT_EQ(3, history_->sampleCount);

        acknowledge(6);
        EXPECT_EQ("3\n", instanceRows());
        EXPECT_EQ("3\n", sampleRows());
        EXPECT_EQ(1, history_->instanceCount);
        EXPECT_EQ(1, history_->sampleCount);
        if (*entry.inMemoryState == '0') {
            /* Every disposed instance left: the cache knows all of them again. */
            EXPECT_TRUE(WriterHistoryOdbcDisposedCache_isComplete(&history_->disposedInstanceCache));
        }
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcDisposedTest, AVolatileDisposedKeyWhoseRowsWentIsNotPurgedWhenWrittenAgain)
{
    property_.durable = 0;
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    /* Only rows: the acknowledgement deletes them through its statements. */
    while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
    }
    acknowledge(3);
    EXPECT_EQ("2\n", instanceRows());
    EXPECT_EQ("2\n", sampleRows());
    EXPECT_EQ(1, history_->instanceCount);
    /* Key 1 comes back alive; acknowledged, it keeps its instance at every purge point. */
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    acknowledge(4);
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
    acknowledge(6);
    EXPECT_EQ("1\n2\n3\n", instanceRows());
    EXPECT_EQ(3, history_->instanceCount);
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcDisposedTest, ACacheTooSmallIsRefilledIncompleteAndThePurgeReadsTheTable)
{
    attributes_.set("disposed_cache_max_size", "1");
    property_.autopurgeDisposedInstancesDelay = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    create();
    writeAndDispose();
    ASSERT_EQ(0, setDisposeDelay({0, 0}));
    EXPECT_EQ(1, history_->disposedInstanceCache.count);
    EXPECT_EQ(2, history_->disposedInstanceCache.total);
    EXPECT_FALSE(WriterHistoryOdbcDisposedCache_isComplete(&history_->disposedInstanceCache));

    acknowledge(6);
    EXPECT_EQ("3\n", instanceRows());
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_TRUE(WriterHistoryOdbcDisposedCache_isComplete(&history_->disposedInstanceCache));
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcDisposedTest, ARestoreWithDelayZeroPurgesTheRestoredDisposedInstances)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        property_.autopurgeDisposedInstancesDelay = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        create();
        writeAndDispose();
        /* A restored sample waits for no reader: every disposed instance may go at once. */
        property_.autopurgeDisposedInstancesDelay = {0, 0};
        reopen();
        EXPECT_EQ("3\n", instanceRows());
        EXPECT_EQ("3\n", sampleRows());
        EXPECT_EQ(1, history_->instanceCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
        attributes_.set("restore", "0");
    }
}

TEST_P(WriterHistoryOdbcDisposedTest, OnlyAZeroOrInfiniteDisposeDelayIsTaken)
{
    property_.autopurgeDisposedInstancesDelay = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    create();
    writeAndDispose();
    EXPECT_FALSE(WriterHistoryOdbcDisposedCache_isAllocated(&history_->disposedInstanceCache));

    OdbcHistoryLog log;
    EXPECT_EQ(11, setDisposeDelay({5, 0}));
    EXPECT_TRUE(log.contains("The ODBC writer-history plugin only supports an autopurge_disposed_instances_delay "
                             "value of zero or infinite"))
        << log.text();
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, history_->property.autopurgeDisposedInstancesDelay.sec);
    EXPECT_FALSE(WriterHistoryOdbcDisposedCache_isAllocated(&history_->disposedInstanceCache));

    /* Zero: the cache is made and filled from the table. */
    EXPECT_EQ(0, setDisposeDelay({0, 0}));
    ASSERT_TRUE(WriterHistoryOdbcDisposedCache_isAllocated(&history_->disposedInstanceCache));
    EXPECT_EQ(2, history_->disposedInstanceCache.count);
    EXPECT_TRUE(WriterHistoryOdbcDisposedCache_isComplete(&history_->disposedInstanceCache));
    acknowledge(6);
    EXPECT_EQ("3\n", instanceRows());

    /* Infinite again: nothing is purged any more. */
    EXPECT_EQ(0, setDisposeDelay({QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX}));
    EXPECT_FALSE(WriterHistoryOdbcDisposedCache_isAllocated(&history_->disposedInstanceCache));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_DISPOSE, 3));
    acknowledge(7);
    EXPECT_EQ("3\n", instanceRows());
    EXPECT_FALSE(history_->error);

    /* An unregister delay other than none stays refused. */
    QELNtpTime unregisterDelay = {5, 0};
    EXPECT_EQ(11, plugin_->parent.setAutoPurgeInstanceOnUnregister(&plugin_->parent, history_, &unregisterDelay));
}

/*
 * Samples given up one by one, as a best-effort asynchronous writer sends them, count like acknowledged ones: the
 * disposed instances whose samples all went are purged at the next purge point, whether the samples were cached.
 */
TEST_P(WriterHistoryOdbcDisposedTest, ADisposedInstanceWhoseSamplesWereGivenUpGoesAtTheNextPurgePoint)
{
    struct Case {
        const char *inMemoryState;
        int32_t durable;
        QELBool evicted;
    };
    const Case cases[] = {{"0", 1, QEL_FALSE}, {"0", 1, QEL_TRUE}, {"1", 1, QEL_FALSE}, {"1", 1, QEL_TRUE},
                          {"0", 0, QEL_FALSE}, {"0", 0, QEL_TRUE}, {"1", 0, QEL_FALSE}, {"1", 0, QEL_TRUE}};
    for (const Case &entry : cases) {
        SCOPED_TRACE(std::string("in memory ") + entry.inMemoryState + ", durable " + std::to_string(entry.durable) +
                     (entry.evicted ? ", evicted" : ", cached"));
        attributes_.set("in_memory_state", entry.inMemoryState);
        property_.durable = entry.durable;
        create();
        writeAndDispose();
        if (entry.evicted) {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
        }
        QELNtpTime now = {100, 0};
        for (uint32_t low = 1; low <= 4; ++low) {
            const REDASequenceNumber sn = {0, low};
            int32_t reclaimed = -1;
            ASSERT_EQ(0, plugin_->parent.make_sample_reclaimable(&plugin_->parent, &reclaimed, history_, nullptr, 0,
                                                                 &sn, &now));
        }
        /* Nothing acknowledged, but a purge point all the same. */
        acknowledge(1);
        EXPECT_EQ("3\n", instanceRows());
        EXPECT_EQ("3\n", sampleRows());
        EXPECT_EQ(1, history_->instanceCount);
        EXPECT_EQ(1, history_->sampleCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcDisposedTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
