#include <gtest/gtest.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* An instance purged with every sample it has, in memory and in both tables. */
class WriterHistoryOdbcPurgeTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    }
    int32_t purge(int octet)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        return plugin_->parent.purge_instance(&plugin_->parent, history_, &handle);
    }
    std::string sampleRows() const
    {
        return sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn");
    }
    std::string instanceRowCount() const { return sql("SELECT COUNT(*) FROM WI" + std::string(history_->tableSuffix)); }
};

struct WriterHistoryOdbcPurgeCase {
    const char *name;
    const char *inMemoryState;
    bool evictSamples;
};

TEST_P(WriterHistoryOdbcPurgeTest, ThePurgedInstanceLeavesWithItsRowsAndCounts)
{
    const WriterHistoryOdbcPurgeCase cases[] = {
        {"table state, cached samples", "0", false},
        {"table state, samples only in rows", "0", true},
        {"state in memory, cached samples", "1", false},
        {"state in memory, samples only in rows", "1", true},
    };
    for (const WriterHistoryOdbcPurgeCase &entry : cases) {
        SCOPED_TRACE(entry.name);
        attributes_.set("in_memory_state", entry.inMemoryState);
        create();
        for (int octet : {1, 2, 1, 1}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        if (entry.evictSamples) {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
        }
        EXPECT_EQ(6, purge(9));
        ASSERT_EQ(0, purge(1));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("2\n", sampleRows());
        EXPECT_EQ("1\n", instanceRowCount());
        EXPECT_EQ(1, history_->sampleCount);
        EXPECT_EQ(1, history_->instanceCount);
        EXPECT_EQ(1, history_->registeredInstanceCount);
        /* Nothing was acknowledged: the one sample left is the only one that must stay. */
        EXPECT_EQ(1, history_->nonReclaimableCount);
        REDASequenceNumber expectedFirst = {0, 2};
        EXPECT_EQ(0, REDASequenceNumber_compare(&expectedFirst, &history_->firstAvailableSn));
        /* Gone for good: a second purge does not find it. */
        EXPECT_EQ(6, purge(1));
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcPurgeTest, AnOpenIterationOrALoanedSampleRefusesThePurgeAndChangesNothing)
{
    create();
    for (int octet : {1, 1}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    REDASequenceNumber first = {0, 1};
    ASSERT_EQ(0, plugin_->parent.begin_sample_iteration(&plugin_->parent, history_, 0, &first, 1));
    EXPECT_EQ(4, purge(1));
    ASSERT_EQ(0, plugin_->parent.end_sample_iteration(&plugin_->parent, history_, 0));

    /* The add's own loan, still held. */
    HUVA_WriterHistory_InstanceHandle handle = key(1);
    HUVA_WriterHistory_Sample *loaned = nullptr;
    int32_t added = 0;
    int marker = 0;
    QELNtpTime now = {100, 0};
    ASSERT_EQ(0, plugin_->parent.add_sample(&plugin_->parent, &added, &loaned, nullptr, nullptr, nullptr, history_,
                                            HUVA_WRITER_HISTORY_KIND_WRITE, &handle, nullptr, 0, &marker, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr));
    ASSERT_NE(nullptr, loaned);
    EXPECT_EQ(4, purge(1));
    int32_t removed = 0;
    ASSERT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, loaned, &now));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("1\n2\n3\n", sampleRows());
    EXPECT_EQ(3, history_->sampleCount);

    OdbcHistoryLog log;
    EXPECT_EQ(0, purge(1)) << log.text();
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("", sampleRows());
    EXPECT_EQ("0\n", instanceRowCount());
    EXPECT_EQ(0, history_->instanceCount);
    /* Nothing stored any more: the writer row keeps the last number written. */
    EXPECT_EQ("3\n", sql("SELECT last_available_sn FROM WH WHERE id = '" + std::string(history_->tableSuffix) + "'"));
    EXPECT_FALSE(history_->error);
}

/* A purge that takes the newest samples leaves older ones of other instances: a restart still goes on after them. */
TEST_P(WriterHistoryOdbcPurgeTest, ARestartAfterPurgingTheNewestSamplesGoesOnAfterThem)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        create();
        for (int octet : {2, 1, 1}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
        }
        ASSERT_EQ(0, purge(1));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("1\n", sampleRows());
        reopen();
        EXPECT_EQ(4u, history_->nextSn.low);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("1\n4\n", sampleRows());
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/*
 * The purge's deletions and the writer row's last number are separate steps. A writer row that cannot be written
 * stands here for a writer killed between the two: whatever the purge left, a restart must go on after every number
 * handed out.
 */
TEST_P(WriterHistoryOdbcPurgeTest, APurgeCutShortBeforeTheWriterRowStillLetsARestartGoOnAfterItsNumbers)
{
    const bool postgres = GetParam() == OdbcDatabaseKind::postgres;
    create();
    for (int octet : {2, 1, 1}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    sql(postgres ? "ALTER TABLE WH ADD CONSTRAINT refuse CHECK (last_available_sn = 0) NOT VALID"
                 : "CREATE TRIGGER refuse BEFORE UPDATE ON WH BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_NE(0, purge(1));
    sql(postgres ? "ALTER TABLE WH DROP CONSTRAINT refuse" : "DROP TRIGGER refuse");
    reopen();
    EXPECT_EQ(4u, history_->nextSn.low);
    EXPECT_FALSE(history_->error);
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcPurgeTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
