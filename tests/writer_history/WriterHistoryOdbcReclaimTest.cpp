#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* Acknowledged samples leaving a database history: rows deleted when volatile, kept reclaimable when durable. */
class WriterHistoryOdbcReclaimTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    }
    int32_t acknowledge(uint32_t below, int32_t *reclaimed)
    {
        REDASequenceNumber sn = {0, below};
        REDASequenceNumber out = {};
        QELNtpTime now = {100, 0};
        return plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, reclaimed, &out, history_, 0, nullptr,
                                                               0, &sn, &now);
    }
    /* sn:state of every stored sample in number order. */
    std::string rows() const
    {
        return sql("SELECT sn || ':' || sample_state FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn");
    }
    int32_t nonReclaimable()
    {
        int32_t count = -1;
        const int32_t writerSession = -1;
        EXPECT_EQ(0, plugin_->parent.get_non_reclaimable_samples_count(&plugin_->parent, &count, history_, 1,
                                                                       &writerSession));
        return count;
    }
};

TEST_P(WriterHistoryOdbcReclaimTest, AcknowledgedRowsGoWhenVolatileAndStayReclaimableWhenDurable)
{
    struct Case {
        int32_t durable;
        const char *inMemoryState;
        const char *rowsAfter;
        int32_t samplesAfter;
    };
    const Case cases[] = {
        {0, "0", "3:2\n4:2\n", 2},
        {0, "1", "3:2\n4:2\n", 2},
        {1, "0", "1:4\n2:4\n3:2\n4:2\n", 4},
        {1, "1", "1:2\n2:2\n3:2\n4:2\n", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("durable " + std::to_string(c.durable) + ", in memory " + c.inMemoryState);
        property_.durable = c.durable;
        attributes_.set("in_memory_state", c.inMemoryState);
        create();
        for (int octet : {1, 2, 1, 2}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        EXPECT_EQ(4, nonReclaimable());
        int32_t reclaimed = -1;
        /* Nothing is acknowledged by number 0. */
        ASSERT_EQ(0, acknowledge(0, &reclaimed));
        EXPECT_EQ(0, reclaimed);
        EXPECT_EQ(4, nonReclaimable());
        ASSERT_EQ(0, acknowledge(3, &reclaimed));
        EXPECT_EQ(1, reclaimed);
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        /* With the state in memory a durable history keeps the rows as they were: the marks say what is reclaimable. */
        EXPECT_EQ(c.rowsAfter, rows());
        EXPECT_EQ(2, nonReclaimable());
        EXPECT_EQ(c.samplesAfter, history_->sampleCount);
        REDASequenceNumber first = {};
        REDASequenceNumber second = {};
        ASSERT_EQ(0, plugin_->parent.get_first_available_sn(&plugin_->parent, &first, &second, history_, 1, nullptr));
        EXPECT_EQ(c.durable ? 1u : 3u, first.low);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcReclaimTest, AGivenUpSampleOfAVolatileHistoryLeavesNoRow)
{
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    const REDASequenceNumber second = {0, 2};
    int32_t reclaimed = -1;
    QELNtpTime now = {100, 0};
    ASSERT_EQ(
        0, plugin_->parent.make_sample_reclaimable(&plugin_->parent, &reclaimed, history_, nullptr, 0, &second, &now));
    EXPECT_EQ(1, reclaimed);
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("1:2\n", rows());
    EXPECT_EQ(1, nonReclaimable());
    EXPECT_EQ(1, history_->sampleCount);
    /* Again: nothing left to count out. */
    ASSERT_EQ(
        0, plugin_->parent.make_sample_reclaimable(&plugin_->parent, &reclaimed, history_, nullptr, 0, &second, &now));
    EXPECT_EQ(1, nonReclaimable());
    EXPECT_FALSE(history_->error);
}

/*
 * The newest sample given up leaves older ones: a restart still goes on after its number, whether the sample was
 * cached or known only from its row (as every sample is after a restart).
 */
TEST_P(WriterHistoryOdbcReclaimTest, ARestartAfterTheNewestSampleWasGivenUpGoesOnAfterIt)
{
    struct Case {
        QELBool restartedFirst;
        const char *rowsAfter;
    };
    const Case cases[] = {
        {QEL_FALSE, "1:2\n"},
        {QEL_TRUE, "1:4\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.restartedFirst ? "given up after a restart" : "given up while cached");
        attributes_.set("restore", "0");
        create();
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        if (c.restartedFirst) {
            reopen();
            ASSERT_EQ(3u, history_->nextSn.low);
        }
        const REDASequenceNumber second = {0, 2};
        int32_t reclaimed = -1;
        QELNtpTime now = {100, 0};
        ASSERT_EQ(0, plugin_->parent.make_sample_reclaimable(&plugin_->parent, &reclaimed, history_, nullptr, 0,
                                                             &second, &now));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(c.rowsAfter, rows());
        reopen();
        EXPECT_EQ(3u, history_->nextSn.low);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcReclaimTest, AcknowledgedRowsReadBackFromTheTableAreReclaimedByTheStatements)
{
    property_.durable = 1;
    create();
    for (int octet : {1, 2, 3}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    /* Evicted from the cache, the samples are only rows. */
    while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
    }
    ASSERT_EQ(0, history_->sampleCache.count);
    int32_t reclaimed = -1;
    ASSERT_EQ(0, acknowledge(3, &reclaimed));
    EXPECT_EQ(1, reclaimed);
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("1:4\n2:4\n3:2\n", rows());
    EXPECT_EQ(1, nonReclaimable());
}

/*
 * With the state in memory, samples evicted from the cache are only their infos and rows: an acknowledgement counts
 * them out all the same, and a volatile history deletes their rows and frees the instance nothing keeps.
 */
TEST_P(WriterHistoryOdbcReclaimTest, AcknowledgedSamplesOutOfTheCacheAreReclaimedFromTheirInfos)
{
    struct Case {
        int32_t durable;
        const char *rowsAfter;
        int32_t samplesAfter;
        uint32_t firstAvailable;
        const char *instancesAfter;
    };
    const Case cases[] = {
        {0, "3:2\n4:2\n", 2, 3, "1\n3\n"},
        {1, "1:2\n2:2\n3:2\n4:2\n", 4, 1, "1\n2\n3\n"},
    };
    attributes_.set("in_memory_state", "1");
    for (const Case &c : cases) {
        SCOPED_TRACE("durable " + std::to_string(c.durable));
        property_.durable = c.durable;
        create();
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_UNREGISTER, 2));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
        }
        ASSERT_EQ(0, history_->sampleCache.count);
        int32_t reclaimed = -1;
        ASSERT_EQ(0, acknowledge(3, &reclaimed));
        EXPECT_EQ(1, reclaimed);
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(c.rowsAfter, rows());
        EXPECT_EQ(2, nonReclaimable());
        EXPECT_EQ(c.samplesAfter, history_->sampleCount);
        EXPECT_EQ(c.instancesAfter, keyOctets("WI", "instance_key_hash"));
        REDASequenceNumber first = {};
        REDASequenceNumber second = {};
        ASSERT_EQ(0, plugin_->parent.get_first_available_sn(&plugin_->parent, &first, &second, history_, 1, nullptr));
        EXPECT_EQ(c.firstAvailable, first.low);
        /* The rest is acknowledged later, read back from the table. */
        ASSERT_EQ(0, acknowledge(5, &reclaimed));
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(0, nonReclaimable());
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcReclaimTest, AVolatileHistorysAcknowledgedRowsReadBackFromTheTableLeaveTheirInstances)
{
    property_.maxSamplesPerInstance = 2;
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_UNREGISTER, 2));
    EXPECT_NE(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1)) << "key 1 holds its limit";
    while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
    }
    ASSERT_EQ(0, history_->sampleCache.count);
    int32_t reclaimed = -1;
    ASSERT_EQ(0, acknowledge(5, &reclaimed));
    EXPECT_EQ(1, reclaimed);
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("", rows());
    EXPECT_EQ(0, history_->sampleCount);
    EXPECT_EQ(0, nonReclaimable());
    /* The unregistered key had only its rows left. */
    EXPECT_EQ("1\n", keyOctets("WI", "instance_key_hash"));
    EXPECT_EQ(1, history_->instanceCount);
    /* Key 1 has no sample left: two fit again. */
    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("5:2\n6:2\n", rows());
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcReclaimTest, AVolatileKeylessHistorysDeletedRowsFreeItsOneInstance)
{
    property_.keyless = 1;
    property_.maxInstances = 1;
    property_.maxSamplesPerInstance = 2;
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0));
    while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
    }
    int32_t reclaimed = -1;
    ASSERT_EQ(0, acknowledge(3, &reclaimed));
    EXPECT_EQ(1, reclaimed);
    EXPECT_EQ(0, history_->sampleCount);
    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0));
    EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 0));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("3:2\n4:2\n", rows());
    EXPECT_FALSE(history_->error);
}

/*
 * Samples given up one after the other, as a best-effort asynchronous writer sends them: each is counted out once,
 * whether the writer hands over the cached record, only its number, or only its row is left; an acknowledgement later
 * counts out only the rest.
 */
TEST_P(WriterHistoryOdbcReclaimTest, SamplesGivenUpInTurnAreCountedOutOnceEach)
{
    enum class Given { record, number, numberOfAnEvictedOne };
    struct Case {
        int32_t durable;
        const char *inMemoryState;
        Given given;
    };
    std::vector<Case> cases;
    for (int32_t durable : {0, 1}) {
        for (const char *inMemoryState : {"0", "1"}) {
            for (Given given : {Given::record, Given::number, Given::numberOfAnEvictedOne}) {
                cases.push_back({durable, inMemoryState, given});
            }
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE("durable " + std::to_string(c.durable) + ", in memory " + c.inMemoryState + ", given " +
                     std::to_string(int(c.given)));
        property_.durable = c.durable;
        attributes_.set("in_memory_state", c.inMemoryState);
        create();
        for (int octet : {1, 2, 1}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        if (c.given == Given::numberOfAnEvictedOne) {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
        }
        QELNtpTime now = {100, 0};
        for (uint32_t low : {1u, 2u}) {
            SCOPED_TRACE("sn " + std::to_string(low));
            const REDASequenceNumber sn = {0, low};
            WriterHistoryOdbcSample *record = nullptr;
            if (c.given == Given::record) {
                record = WriterHistoryOdbc_findCachedSample(history_, &sn);
                ASSERT_NE(nullptr, record);
            }
            HUVA_WriterHistory_Sample *given = record != nullptr ? &record->parent : nullptr;
            int32_t reclaimed = -1;
            ASSERT_EQ(0, plugin_->parent.make_sample_reclaimable(&plugin_->parent, &reclaimed, history_, given, 0,
                                                                 given == nullptr ? &sn : nullptr, &now));
            EXPECT_EQ(1, reclaimed);
            EXPECT_EQ(3 - (int32_t)low, nonReclaimable());
        }
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        if (!c.durable) {
            EXPECT_EQ("3:2\n", rows());
            EXPECT_EQ(1, history_->sampleCount);
        } else {
            EXPECT_EQ(3, history_->sampleCount);
        }
        int32_t reclaimed = -1;
        ASSERT_EQ(0, acknowledge(4, &reclaimed));
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(0, nonReclaimable());
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        if (!c.durable) {
            EXPECT_EQ("", rows());
            EXPECT_EQ(0, history_->sampleCount);
        }
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/*
 * The oldest sample still waited for, and when its minimum keep duration ends, are told alike whether the history
 * keeps its state in memory or reads it from the table: a writer whose readers send no positive acknowledgements
 * wakes at that time, and learns from a later number that acknowledgements moved on.
 */
TEST_P(WriterHistoryOdbcReclaimTest, TheFirstWaitedForSampleIsToldWithItsKeepTimeInEitherForm)
{
    struct Step {
        uint32_t acknowledgedBelow; /* 0: nothing acknowledged yet */
        uint32_t firstLow;
        int32_t keepUntilSec; /* -1: infinite */
    };
    const Step steps[] = {{0, 1, 105}, {2, 2, 106}, {4, 4, -1}};
    for (const char *inMemoryState : {"0", "1"}) {
        for (int32_t durable : {0, 1}) {
            SCOPED_TRACE(std::string("in memory ") + inMemoryState + ", durable " + std::to_string(durable));
            attributes_.set("in_memory_state", inMemoryState);
            property_.durable = durable;
            property_.minSampleKeepDuration = {5, 0};
            create();
            for (int32_t second : {100, 101, 102}) {
                ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, {second, 0}));
            }
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            for (const Step &step : steps) {
                SCOPED_TRACE(step.acknowledgedBelow);
                if (step.acknowledgedBelow != 0) {
                    int32_t reclaimed = -1;
                    ASSERT_EQ(0, acknowledge(step.acknowledgedBelow, &reclaimed));
                    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
                }
                REDASequenceNumber sn = {};
                QELNtpTime keepUntil = {};
                const int32_t writerSession = -1;
                ASSERT_EQ(0, plugin_->parent.get_first_non_reclaimable_sn(&plugin_->parent, &sn, &keepUntil, history_,
                                                                          1, &writerSession));
                EXPECT_EQ(0, sn.high);
                EXPECT_EQ(step.firstLow, sn.low);
                if (step.keepUntilSec < 0) {
                    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, keepUntil.sec);
                    EXPECT_EQ(QEL_NTP_TIME_FRAC_MAX, keepUntil.frac);
                } else {
                    EXPECT_EQ(step.keepUntilSec, keepUntil.sec);
                    EXPECT_EQ(0u, keepUntil.frac);
                }
            }
            EXPECT_FALSE(history_->error);
            destroyAndResetDatabase();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcReclaimTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
