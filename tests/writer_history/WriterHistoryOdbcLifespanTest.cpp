#include <gtest/gtest.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* Data samples older than the lifespan (by the writer's clock) leave the history; other kinds stay. */
class WriterHistoryOdbcLifespanTest : public OdbcOneHistoryTest {
protected:
    std::string rows() const { return sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn"); }
};

TEST_P(WriterHistoryOdbcLifespanTest, ExpiredDataSamplesArePrunedFromTheCacheAndTheRows)
{
    struct Case {
        const char *inMemoryState;
        bool evicted;
        int32_t durable;
    };
    for (const Case &c :
         {Case{"0", false, 0}, Case{"0", true, 0}, Case{"1", false, 0}, Case{"0", true, 1}, Case{"1", false, 1}}) {
        SCOPED_TRACE(std::string("in memory ") + c.inMemoryState + (c.evicted ? ", rows only" : ", cached") +
                     ", durable " + std::to_string(c.durable));
        attributes_.set("in_memory_state", c.inMemoryState);
        property_.durable = c.durable;
        property_.lifespan = {10, 0};
        create();
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_DISPOSE, 2, {101, 0}));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {105, 0}));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {120, 0}));
        if (c.evicted) {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
        }
        int32_t pruned = -1;
        QELNtpTime now = {116, 0};
        ASSERT_EQ(0, plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &now, 0));
        EXPECT_EQ(1, pruned);
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        /* The dispose has no lifespan. */
        EXPECT_EQ("2\n4\n", rows());
        EXPECT_EQ(2, history_->sampleCount);
        EXPECT_EQ(2, history_->nonReclaimableCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcLifespanTest, RestoredSamplesExpireByTheirStoredWriterTime)
{
    for (const char *inMemoryState : {"0", "1"}) {
        for (int32_t durable : {0, 1}) {
            SCOPED_TRACE(std::string("in memory ") + inMemoryState + ", durable " + std::to_string(durable));
            attributes_.set("in_memory_state", inMemoryState);
            attributes_.set("restore", "0");
            property_.durable = durable;
            property_.lifespan = {10, 0};
            create();
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {105, 0}));
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {120, 0}));
            reopen();
            ASSERT_EQ(3, history_->sampleCount);
            ASSERT_EQ(0, history_->sampleCache.count);
            int32_t pruned = -1;
            QELNtpTime now = {114, 0};
            ASSERT_EQ(0, plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &now, 0));
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            EXPECT_EQ("2\n3\n", rows());
            now = {116, 0};
            ASSERT_EQ(0, plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &now, 0));
            EXPECT_EQ(1, pruned);
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            EXPECT_EQ("3\n", rows());
            EXPECT_EQ(1, history_->sampleCount);
            /* Key 2 is still registered: it stays without samples. */
            EXPECT_EQ(2, history_->instanceCount);
            EXPECT_FALSE(history_->error);
            reopen();
            EXPECT_EQ(1, history_->sampleCount);
            EXPECT_EQ(2, history_->instanceCount);
            EXPECT_EQ("3\n", rows());
            destroyAndResetDatabase();
        }
    }
}

/* Expired rows of a keyless topic pruned by the table alone are counted out of its one instance too. */
TEST_P(WriterHistoryOdbcLifespanTest, ExpiredRowsOfAKeylessTopicFreeItsOneInstance)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    property_.maxSamplesPerInstance = 2;
    property_.lifespan = {10, 0};
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0, {100, 0}));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0, {101, 0}));
    while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
    }
    ASSERT_EQ(0, history_->sampleCache.count);
    int32_t pruned = -1;
    QELNtpTime now = {150, 0};
    ASSERT_EQ(0, plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &now, 0));
    EXPECT_EQ(1, pruned);
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("", rows());
    EXPECT_EQ(0, history_->sampleCount);
    EXPECT_EQ(0, history_->odbcInstance->sampleCount);
    /* The instance holds nothing: two fit again. */
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0, {150, 0}));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0, {151, 0}));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("3\n4\n", rows());
    EXPECT_EQ(2, history_->nonReclaimableCount);
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcLifespanTest, AShorterLifespanPrunesAtOnceAndAFullHistoryPrunesBeforeRefusing)
{
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    property_.maxSamples = 2;
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {110, 0}));
    const QELNtpTime lifespan = {10, 0};
    QELNtpTime now = {112, 0};
    ASSERT_EQ(0, plugin_->parent.set_lifespan(&plugin_->parent, history_, &lifespan, &now));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("2\n", rows());
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {118, 0}));
    /* Full: number 2 expired by 125 and makes way. */
    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3, {125, 0}));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("3\n4\n", rows());
    EXPECT_EQ(2, history_->sampleCount);
    EXPECT_FALSE(history_->error);
}

/* An instance at its sample limit whose oldest sample waits for its readers still takes one once that sample expired. */
TEST_P(WriterHistoryOdbcLifespanTest, AnInstanceAtItsLimitPrunesExpiredSamplesBeforeRefusing)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        property_.lifespan = {10, 0};
        property_.maxSamplesPerInstance = 2;
        create();
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {105, 0}));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {106, 0}));
        /* Number 1 expired at 110; number 2 is unacknowledged and unexpired, so it could not make way. */
        EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {112, 0}));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("2\n3\n4\n", rows());
        EXPECT_EQ(3, history_->sampleCount);
        /* Nothing expired by 114: the instance is full again and refuses. */
        EXPECT_NE(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {114, 0}));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("2\n3\n4\n", rows());
        EXPECT_EQ(3, history_->sampleCount);
        destroyAndResetDatabase();
    }
}

/*
 * An unregistered instance whose last samples expire leaves the table, also when it is not in memory (restored, or
 * evicted): the expiry deletes its rows by the table alone, and nothing else would let its row go.
 */
TEST_P(WriterHistoryOdbcLifespanTest, AnUnregisteredInstanceNotInMemoryGoesWithItsLastExpiredSample)
{
    struct Case {
        bool restored; /* else evicted from memory */
        int32_t durable;
    };
    for (const Case &c : {Case{true, 0}, Case{true, 1}, Case{false, 0}, Case{false, 1}}) {
        SCOPED_TRACE(std::string(c.restored ? "restored" : "evicted") + ", durable " + std::to_string(c.durable));
        property_.durable = c.durable;
        property_.lifespan = {10, 0};
        create();
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {100, 0}));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {120, 0}));
        const HUVA_WriterHistory_InstanceHandle one = key(1);
        const QELNtpTime unregistered = {101, 0};
        ASSERT_EQ(0, plugin_->parent.unregister_instance(&plugin_->parent, history_, &one, &unregistered, nullptr));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        if (c.restored) {
            reopen();
        } else {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->instanceCache)) {
            }
            ASSERT_EQ(0, history_->instanceCache.count);
        }
        ASSERT_EQ(2, history_->instanceCount);
        int32_t pruned = -1;
        QELNtpTime now = {116, 0};
        ASSERT_EQ(0, plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &now, 0));
        EXPECT_EQ(1, pruned);
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("2\n", rows());
        EXPECT_EQ("1\n", sql("SELECT COUNT(*) FROM WI" + std::string(history_->tableSuffix)));
        EXPECT_EQ(1, history_->instanceCount);
        EXPECT_EQ(1, history_->registeredInstanceCount);
        EXPECT_FALSE(history_->error);
        reopen();
        EXPECT_EQ(1, history_->instanceCount) << "the unregistered instance came back";
        destroyAndResetDatabase();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcLifespanTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
