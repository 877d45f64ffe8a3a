#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "writer_history/OdbcPluginFixture.h"

/*
 * The database fails under a living writer: its tables changed by someone else, a row of its numbers taken by
 * another client, its connection cut by the server, the server stopped (and started again). An add whose sample was not stored must say so, the history
 * stops there, and what it reported stored is still there for a history made again over the tables.
 */

namespace {

enum class LiveFailureKind {
    dropSampleTable,
    renameSampleColumn,
    takeNextNumber,
    endSessions,
    stopFast,
    stopImmediate
};

struct LiveFailure {
    const char *name;
    LiveFailureKind kind;
    const char *volume;
    const char *period;
    /* Whether the tables still hold the rows of the adds reported done, for a restore to bring back. */
    bool restorable;
};

class WriterHistoryOdbcLiveFailureTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.durable = 1;
    }
    /* The sequence numbers of the sample table's rows, one a line. */
    std::string storedSns() const { return sql("SELECT sn FROM WS" + tableSuffix() + " ORDER BY sn"); }
    void inflict(LiveFailureKind kind)
    {
        const std::string table = "WS" + tableSuffix();
        switch (kind) {
        case LiveFailureKind::dropSampleTable:
            sql("DROP TABLE " + table);
            break;
        case LiveFailureKind::renameSampleColumn:
            sql("ALTER TABLE " + table + " RENAME COLUMN priority TO prio");
            break;
        case LiveFailureKind::takeNextNumber:
            /* Another client with the same table names stores the number this writer gives next. */
            sql("CREATE TEMP TABLE taken AS SELECT * FROM " + table + " WHERE sn=3; UPDATE taken SET sn=4; " +
                "INSERT INTO " + table + " SELECT * FROM taken; DROP TABLE taken;");
            break;
        case LiveFailureKind::endSessions:
            sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                "backend_type = 'client backend'");
            break;
        case LiveFailureKind::stopFast:
            ASSERT_TRUE(OdbcTestDatabase::instance().postgresControl("stop -m fast"));
            break;
        case LiveFailureKind::stopImmediate:
            /* The test's server does not wait for the disk at commits: what it committed reaches it first. */
            usleep(1000000);
            ASSERT_TRUE(OdbcTestDatabase::instance().postgresControl("stop -m immediate"));
            break;
        }
    }
};

TEST_P(WriterHistoryOdbcLiveFailureTest, AFailedStoreIsAnErrorAndWhatWasStoredStays)
{
    const LiveFailure failures[] = {
        {"sample table dropped", LiveFailureKind::dropSampleTable, "1", "0", false},
        {"sample table's column renamed", LiveFailureKind::renameSampleColumn, "1", "0", false},
        {"next number taken by another client", LiveFailureKind::takeNextNumber, "1", "0", true},
        {"next number taken, volume of 3", LiveFailureKind::takeNextNumber, "3", "0", true},
        {"sessions ended", LiveFailureKind::endSessions, "1", "0", true},
        {"sessions ended, volume of 3", LiveFailureKind::endSessions, "3", "0", true},
        {"sessions ended, period", LiveFailureKind::endSessions, "1", "60000", true},
        {"server stopped fast", LiveFailureKind::stopFast, "1", "0", true},
        {"server stopped fast, volume of 3", LiveFailureKind::stopFast, "3", "0", true},
        {"server stopped at once", LiveFailureKind::stopImmediate, "1", "0", true},
        {"server stopped at once, period", LiveFailureKind::stopImmediate, "1", "60000", true},
    };
    for (const LiveFailure &f : failures) {
        const bool stops = f.kind == LiveFailureKind::stopFast || f.kind == LiveFailureKind::stopImmediate;
        if ((f.kind == LiveFailureKind::endSessions || stops) && GetParam() != OdbcDatabaseKind::postgres) {
            continue;
        }
        SCOPED_TRACE(f.name);
        attributes_.set("checkpoint_volume", f.volume);
        attributes_.set("checkpoint_period", f.period);
        attributes_.set("restore", "0");
        create();
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, addSample(0, 1 + i % 2));
        }
        /* Committed before the failure, as the volume or the period would have later. */
        ASSERT_TRUE(WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction"));
        ASSERT_EQ("1\n2\n3\n", storedSns());
        inflict(f.kind);
        {
            OdbcHistoryLog log;
            EXPECT_EQ(2, addSample(0, 1));
            EXPECT_NE(std::string::npos, log.output().find("!insert sample")) << log.output();
            EXPECT_TRUE(history_->error);
            EXPECT_EQ(2, addSample(0, 2)) << "a stopped history took a sample";
            if (stops) {
                /* Started again, the server takes connections; the history does not come back to it. */
                ASSERT_TRUE(OdbcTestDatabase::instance().postgresControl("restart"));
                EXPECT_EQ(2, addSample(0, 1));
            }
            ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
            history_ = nullptr;
        }
        if (f.restorable) {
            /* The failed add left nothing of its own; a history made again holds the three reported done. */
            EXPECT_EQ("1\n2\n3\n" + std::string(f.kind == LiveFailureKind::takeNextNumber ? "4\n" : ""), storedSns());
            attributes_.set("restore", "1");
            create();
            /* Past every stored number (a checkpointed history skips what its open volume or period may have used). */
            EXPECT_GT(history_->nextSn.low, f.kind == LiveFailureKind::takeNextNumber ? 4u : 3u);
            EXPECT_EQ(0, addSample(0, 1));
        }
        if (history_ != nullptr) {
            ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
            history_ = nullptr;
        }
        if (GetParam() == OdbcDatabaseKind::postgres) {
            OdbcTestDatabase::instance().resetPostgres();
        } else {
            OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
    }
}

/*
 * A writer goes on calling its stopped history, for every write and every acknowledgement: the failure was told when
 * it happened, and each refusal afterwards is not told again at the levels a user sees by default.
 */
TEST_P(WriterHistoryOdbcLiveFailureTest, AStoppedHistoryTellsItsRefusalOnce)
{
    create();
    ASSERT_EQ(0, addSample(0, 1));
    inflict(LiveFailureKind::dropSampleTable);
    using WarningLog =
        ModuleLogCapture<&WriterHistoryLog_g_masks, WriterHistoryLog_setMasks, false, QEL_LOG_VERBOSITY_WARNING>;
    WarningLog log;
    EXPECT_EQ(2, addSample(0, 1));
    const std::string failure = log.take();
    EXPECT_NE(std::string::npos, failure.find("!insert sample")) << failure;
    const std::string refusal = "Operations on the ODBC writer history are not allowed due to previous error\n";
    HUVA_WriterHistory_Plugin &table = plugin_->parent;
    const QELNtpTime now = {100, 0};
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(2, addSample(0, 1 + round % 2));
        int32_t counts[1] = {0};
        int32_t index = 0;
        EXPECT_EQ(2, table.get_non_reclaimable_samples_count(&table, counts, history_, 1, &index));
        REDASequenceNumber sn = {0, 0};
        EXPECT_EQ(2, table.get_last_available_sn(&table, &sn, history_, 1, nullptr));
        EXPECT_EQ(2, table.get_next_sn(&table, &sn, history_, 1, nullptr));
        EXPECT_EQ(2, table.begin_coherent_changes(&table, history_));
        const REDASequenceNumber all = {0, 2};
        int32_t reclaimed = 0;
        EXPECT_EQ(
            2, table.change_first_non_reclaimable_sn(&table, &reclaimed, nullptr, history_, 0, nullptr, 0, &all, &now));
    }
    const std::string told = log.take();
    size_t times = 0;
    for (size_t at = told.find(refusal); at != std::string::npos; at = told.find(refusal, at + 1)) {
        ++times;
    }
    EXPECT_EQ(1u, times) << told;
    /* Nothing else either: the refusals only repeat what was told. */
    EXPECT_EQ(1, std::count(told.begin(), told.end(), '\n')) << told;
}

/*
 * The database refuses a commit (a check someone else deferred to the commit): the rows of the open transaction are
 * gone. Committed by a volume, the add that commits is an error; committed by a period, the next add is. Either way
 * the history stops there, and nothing of the failed samples is left over in memory.
 */
TEST_P(WriterHistoryOdbcLiveFailureTest, ACommitTheDatabaseRefusesStopsTheHistory)
{
    if (GetParam() != OdbcDatabaseKind::postgres) {
        GTEST_SKIP() << "a check deferred to the commit";
    }
    for (const char *period : {"0", "100"}) {
        SCOPED_TRACE(std::string("checkpoint period ") + period);
        attributes_.set("checkpoint_volume", strcmp(period, "0") == 0 ? "3" : "1");
        attributes_.set("checkpoint_period", period);
        attributes_.set("restore", "0");
        create();
        sql("CREATE FUNCTION refuse() RETURNS trigger AS \\$\\$ BEGIN IF NEW.sn >= 2 THEN RAISE EXCEPTION "
            "'refused at commit'; END IF; RETURN NULL; END "
            "\\$\\$ LANGUAGE plpgsql; CREATE CONSTRAINT TRIGGER late AFTER INSERT ON WS" +
            tableSuffix() + " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse();");
        OdbcHistoryLog log;
        /* The commit event works inside the writer's exclusive area: so does every call here. */
        int32_t failReason = 0;
        const auto add = [&](int octet) {
            EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
            const int32_t result = addSample(0, octet);
            EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
            return result;
        };
        ASSERT_EQ(0, add(1));
        ASSERT_EQ(0, add(2));
        if (strcmp(period, "0") == 0) {
            EXPECT_EQ(2, add(1)) << "the add whose commit failed was reported done";
        } else {
            bool refused = false;
            for (int i = 0; i < 2000 && !refused; ++i) {
                refused = log.contains("refused at commit");
                usleep(10000);
            }
            ASSERT_TRUE(refused) << log.output();
        }
        EXPECT_NE(std::string::npos, log.output().find("refused at commit")) << log.output();
        EXPECT_EQ(2, add(2)) << "a history whose commit failed took a sample";
        /* The first sample was committed alone, with the period's block of numbers. */
        EXPECT_EQ(strcmp(period, "0") == 0 ? "" : "1\n", storedSns());
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
        EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
        history_ = nullptr;
        OdbcTestDatabase::instance().resetPostgres();
    }
}

/*
 * A history made while another connection holds the SQLite file's write lock cannot make or read its tables: the
 * creation fails after the lock waits of its statements (some 16 s with the test DSN's 2 s), leaving nothing behind,
 * and once the lock is let go a history is made over the same tables.
 */
TEST_P(WriterHistoryOdbcLiveFailureTest, AHistoryMadeUnderAnotherConnectionsLockFailsCleanly)
{
    if (GetParam() != OdbcDatabaseKind::sqlite) {
        GTEST_SKIP() << "a SQLite file's lock";
    }
    {
        attributes_.set("restore", "1");
        makeTables();
        FILE *holder = OdbcTestDatabase::instance().holdSqliteWriteLock(OdbcTestDatabase::sqliteDsn);
        ASSERT_NE(nullptr, holder) << "the lock was not taken";
        {
            OdbcHistoryLog log;
            WriterHistoryOdbc *history = nullptr;
            EXPECT_NE(0, createHistory(&history));
            EXPECT_EQ(nullptr, history);
            EXPECT_NE(std::string::npos, log.output().find("database is locked")) << log.output();
        }
        pclose(holder);
        create();
        EXPECT_EQ(0, addSample(0, 1));
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        history_ = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcLiveFailureTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
