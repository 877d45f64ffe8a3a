#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/Watchdog.h"
#include "writer_history/OdbcPluginFixture.h"

namespace {

using WriterHistoryOdbcConnectionTest = OdbcPluginFixture;

TEST_F(WriterHistoryOdbcConnectionTest, AttributesAreCheckedInOrder)
{
    struct Case {
        const char *name;
        std::string value;
        const char *refusal; /* null: accepted */
    };
    const Case cases[] = {
        {"dsn", std::string(511, 'd'), nullptr},
        {"dsn", std::string(512, 'd'), "!DSN too long\n"},
        {"username", std::string(29, 'u'), nullptr},
        {"username", std::string(30, 'u'), "!UID too long\n"},
        {"password", std::string(29, 'p'), nullptr},
        {"password", std::string(30, 'p'), "!authorization string too long\n"},
        {"checkpoint_volume", "0", "!checkpoint_volume must be greater than 0\n"},
        {"checkpoint_volume", "-4", "!checkpoint_volume must be greater than 0\n"},
        {"checkpoint_volume", "5", nullptr},
        {"checkpoint_period", "-1", "!checkpoint_period must be greater or equal to 0\n"},
        {"checkpoint_period", "0", nullptr},
        {"driver", std::string(254, 'l'), "!load ODBC driver\n"},
        {"driver", std::string(255, 'l'), "!odbc library name too long\n"},
        {"driver", "qel-no-such-driver-manager", "!load ODBC driver\n"},
        {"driver", QEL_ODBC_FAKE_WITHOUT_TRANSACT_PATH, "!load ODBC driver\n"},
        {"driver_ptr", "7f0012345678", "!get ODBC driver pointer from property\n"},
        {"DRIVER_PTR", "0", "!get ODBC driver pointer from property\n"},
    };
    for (const Case &c : cases) {
        OdbcHistoryLog log;
        OdbcAttributes attributes = fakeAttributes();
        attributes.set(c.name, c.value);
        WriterHistoryOdbcDatabaseConnection *connection = nullptr;
        QELBool created =
            WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &connection, plugin_, QEL_FALSE, area_);
        EXPECT_EQ(c.refusal == nullptr ? QEL_TRUE : QEL_FALSE, created) << c.name << "=" << c.value;
        if (c.refusal != nullptr) {
            EXPECT_EQ(nullptr, connection);
            EXPECT_NE(std::string::npos, log.output().find(c.refusal)) << log.output();
        } else {
            ASSERT_NE(nullptr, connection);
            EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));
        }
    }
}

TEST_F(WriterHistoryOdbcConnectionTest, CheckpointSettingsChooseHandlesAndCommitEvent)
{
    struct Case {
        const char *volume;
        const char *period;
        QELBool autocommitMode;
        QELNtpTime expectedPeriod;
        char token;
    };
    const Case cases[] = {
        {"1", "0", QEL_TRUE, {0, 0}, WRITERHISTORY_ODBC_EVENT_IDLE},
        {"5", "0", QEL_FALSE, {0, 0}, WRITERHISTORY_ODBC_EVENT_IDLE},
        {"1", "1500", QEL_FALSE, {1, 2147456000u}, WRITERHISTORY_ODBC_EVENT_POSTED},
        {"1", "2000", QEL_FALSE, {2, 0}, WRITERHISTORY_ODBC_EVENT_POSTED},
    };
    for (const Case &c : cases) {
        OdbcAttributes attributes = fakeAttributes();
        attributes.set("checkpoint_volume", c.volume);
        attributes.set("checkpoint_period", c.period);
        WriterHistoryOdbcDatabaseConnection *connection = nullptr;
        ASSERT_TRUE(
            WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &connection, plugin_, QEL_FALSE, area_));
        EXPECT_EQ(c.autocommitMode, connection->autocommitMode);
        EXPECT_EQ(c.expectedPeriod.sec, connection->checkpointPeriod.sec);
        EXPECT_EQ(c.expectedPeriod.frac, connection->checkpointPeriod.frac);
        EXPECT_EQ(c.token, *connection->eventToken);
        if (c.autocommitMode) {
            EXPECT_NE(connection->connection, connection->autocommitConnection);
            EXPECT_NE(connection->connection, connection->autocommitIterationConnection);
            EXPECT_NE(connection->autocommitConnection, connection->autocommitIterationConnection);
        } else {
            EXPECT_EQ(connection->connection, connection->autocommitConnection);
            EXPECT_EQ(connection->connection, connection->autocommitIterationConnection);
        }
        EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));
    }
}

TEST_F(WriterHistoryOdbcConnectionTest, PasswordReachesTheDriverAndIsNeitherKeptNorLogged)
{
    OdbcHistoryLog log;
    OdbcAttributes attributes = fakeAttributes();
    attributes.set("username", "writer");
    attributes.set("password", "s3cret-Pw");
    WriterHistoryOdbcDatabaseConnection *connection = nullptr;
    ASSERT_TRUE(
        WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &connection, plugin_, QEL_FALSE, area_));
    EXPECT_STREQ("writer", script_->lastUser);
    EXPECT_STREQ("s3cret-Pw", script_->lastPassword);
    char zero[WRITERHISTORY_ODBC_PASSWORD_SIZE] = {0};
    EXPECT_EQ(0, memcmp(zero, connection->password, sizeof(zero)));
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));

    /* A failing connection does not show it either. */
    OdbcFakeScript_addStep(script_, ODBC_FAKE_CONNECT, -1, "28000", 1, "authentication failed");
    EXPECT_FALSE(
        WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &connection, plugin_, QEL_FALSE, area_));
    EXPECT_NE(std::string::npos, log.output().find("connect on regular connection handle - ODBC: error: 28000"))
        << log.output();
    EXPECT_EQ(std::string::npos, log.output().find("s3cret-Pw")) << log.output();
}

TEST_F(WriterHistoryOdbcConnectionTest, FailureAtAnyStepReleasesWhatWasMade)
{
    struct Case {
        int function;
        const char *action;
    };
    const Case cases[] = {
        {ODBC_FAKE_ALLOC_ENV, "allocate environment handle"},
        {ODBC_FAKE_ALLOC_CONNECT, "allocate regular connection handle"},
        {ODBC_FAKE_CONNECT, "connect on regular connection handle"},
        {ODBC_FAKE_SET_CONNECT_OPTION, "turn autocommit off for regular connection handle"},
        {ODBC_FAKE_GET_INFO, "SQLGetInfo on DBMS name"},
    };
    for (const Case &c : cases) {
        OdbcHistoryLog log;
        OdbcFakeScript_reset(script_, "SQLite", "3.39.3");
        OdbcFakeScript_addStep(script_, c.function, -1, "HY000", 3, "refused");
        WriterHistoryOdbcDatabaseConnection *connection = nullptr;
        EXPECT_FALSE(WriterHistoryOdbcPlugin_createDatabaseConnection(fakeAttributes().seq(), &connection, plugin_,
                                                                      QEL_FALSE, area_));
        EXPECT_NE(std::string::npos, log.output().find(std::string(c.action) + " - ODBC: error: HY000 3 refused"))
            << log.output();
        /* Every handle that was allocated is freed again. */
        EXPECT_EQ(script_->calls[ODBC_FAKE_ALLOC_CONNECT] - (c.function == ODBC_FAKE_ALLOC_CONNECT ? 1 : 0),
                  script_->calls[ODBC_FAKE_FREE_CONNECT])
            << c.action;
        EXPECT_EQ(script_->calls[ODBC_FAKE_ALLOC_ENV] - (c.function == ODBC_FAKE_ALLOC_ENV ? 1 : 0),
                  script_->calls[ODBC_FAKE_FREE_ENV])
            << c.action;
    }
}

TEST_F(WriterHistoryOdbcConnectionTest, DialectAndVersionComeFromTheDatabase)
{
    struct Case {
        const char *name;
        const char *version;
        int32_t kind;
        int32_t major;
        int32_t minor;
    };
    const Case cases[] = {
        {"SQLite", "3.39.3", DLDRIVER_ODBC_DBMS_SQLITE, 3, 39},
        {"PostgreSQL", "15.0.18", DLDRIVER_ODBC_DBMS_POSTGRESQL, 15, 0},
        {"timesten", "11.2.1", DLDRIVER_ODBC_DBMS_OTHER, 11, 2},
        {"TimesTen", "11.2.1", DLDRIVER_ODBC_DBMS_TIMESTEN, 11, 2},
    };
    for (const Case &c : cases) {
        OdbcFakeScript_reset(script_, c.name, c.version);
        WriterHistoryOdbcDatabaseConnection *connection = nullptr;
        ASSERT_TRUE(WriterHistoryOdbcPlugin_createDatabaseConnection(fakeAttributes().seq(), &connection, plugin_,
                                                                     QEL_FALSE, area_));
        EXPECT_EQ(c.kind, connection->dbmsKind) << c.name;
        EXPECT_EQ(c.major, connection->dbmsVersion.major) << c.name;
        EXPECT_EQ(c.minor, connection->dbmsVersion.minor) << c.name;
        EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));
    }
}

TEST_F(WriterHistoryOdbcConnectionTest, SharedConnectionsAreKeyedByDsnAndExclusiveArea)
{
    WriterHistoryOdbcDatabaseConnection *first = nullptr;
    WriterHistoryOdbcDatabaseConnection *second = nullptr;
    WriterHistoryOdbcDatabaseConnection *otherArea = nullptr;
    WriterHistoryOdbcDatabaseConnection *own = nullptr;
    OdbcAttributes attributes = fakeAttributes();
    ASSERT_TRUE(WriterHistoryOdbcPlugin_getDatabaseConnection(attributes.seq(), &first, plugin_, QEL_TRUE, area_));
    ASSERT_TRUE(WriterHistoryOdbcPlugin_getDatabaseConnection(attributes.seq(), &second, plugin_, QEL_TRUE, area_));
    ASSERT_TRUE(
        WriterHistoryOdbcPlugin_getDatabaseConnection(attributes.seq(), &otherArea, plugin_, QEL_TRUE, otherArea_));
    ASSERT_TRUE(WriterHistoryOdbcPlugin_getDatabaseConnection(attributes.seq(), &own, plugin_, QEL_FALSE, area_));
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, first->refCount);
    EXPECT_NE(first, otherArea);
    EXPECT_NE(first, own);
    EXPECT_EQ(2, plugin_->connectionList->nodeCount);

    int disconnects = script_->calls[ODBC_FAKE_DISCONNECT];
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, second, QEL_FALSE, QEL_FALSE));
    EXPECT_EQ(disconnects, script_->calls[ODBC_FAKE_DISCONNECT]) << "one history still uses it";
    EXPECT_EQ(1, first->refCount);
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, first, QEL_FALSE, QEL_FALSE));
    EXPECT_EQ(1, plugin_->connectionList->nodeCount);
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, own, QEL_FALSE, QEL_FALSE));
    /* The plug-in closes what is still listed. */
}

/*
 * Threads taking and dropping one shared connection at once, as histories of one writer's exclusive area and data
 * source take it at their creation (under the plug-in mutex) and drop it at their destruction (the last one of a
 * writer may be destroyed by a clean-up thread outside the area): the count of its users and the list must change in
 * turn. With a user kept throughout the connection stays open and listed; without, it is closed and opened again,
 * and a thread must never get one that is being closed. Every connection opened is closed once.
 */
TEST_F(WriterHistoryOdbcConnectionTest, OneSharedConnectionTakenAndDroppedByThreadsAtOnce)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    const OdbcAttributes attributes{{"dsn", OdbcTestDatabase::sqliteDsn}};
    Watchdog watchdog(240, "a shared connection taken and dropped at once");
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "a user kept" : "no user kept");
        WriterHistoryOdbcDatabaseConnection *keeper = nullptr;
        if (kept) {
            ASSERT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(plugin_->mutex, nullptr));
            ASSERT_TRUE(
                WriterHistoryOdbcPlugin_getDatabaseConnection(attributes.seq(), &keeper, plugin_, QEL_TRUE, area_));
            ASSERT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_give(plugin_->mutex));
        }
        const int threads = 4, rounds = kept ? 2000 : 40;
        std::atomic<int> failures{0}, others{0};
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&] {
                for (int i = 0; i < rounds; ++i) {
                    WriterHistoryOdbcDatabaseConnection *connection = nullptr;
                    if (QELOsapiSemaphore_take(plugin_->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                        ++failures;
                        break;
                    }
                    const QELBool got = WriterHistoryOdbcPlugin_getDatabaseConnection(attributes.seq(), &connection,
                                                                                      plugin_, QEL_TRUE, area_);
                    /* What it got is in use and listed, not one on its way out. */
                    if (got && (connection->refCount < 1 || connection->connection == nullptr))
                        ++failures;
                    if (got && keeper != nullptr && connection != keeper)
                        ++others;
                    QELOsapiSemaphore_give(plugin_->mutex);
                    if (!got ||
                        !WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE))
                        ++failures;
                }
            });
        }
        for (std::thread &each : running)
            each.join();
        EXPECT_EQ(0, failures);
        EXPECT_EQ(0, others) << "the kept connection was left";
        if (kept) {
            EXPECT_EQ(1, keeper->refCount);
            EXPECT_EQ(1, plugin_->connectionList->nodeCount);
            EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, keeper, QEL_FALSE, QEL_FALSE));
        }
        EXPECT_EQ(0, plugin_->connectionList->nodeCount);
    }
}

TEST_F(WriterHistoryOdbcConnectionTest, FailedCommitIsReportedAndMarksTheConnection)
{
    OdbcAttributes attributes = fakeAttributes();
    attributes.set("checkpoint_volume", "5");
    WriterHistoryOdbcDatabaseConnection *connection = nullptr;
    ASSERT_TRUE(
        WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &connection, plugin_, QEL_FALSE, area_));
    OdbcHistoryLog log;
    OdbcFakeScript_addStep(script_, ODBC_FAKE_TRANSACT, -1, "40001", 5, "serialization failure");
    EXPECT_FALSE(WriterHistoryOdbcPlugin_commitTx(connection, "commit transaction"));
    EXPECT_TRUE(connection->failed);
    EXPECT_NE(std::string::npos, log.output().find("commit transaction - ODBC: error: 40001 5 serialization failure"))
        << log.output();
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));
}

TEST_F(WriterHistoryOdbcConnectionTest, RollbackOnlyTouchesADistinctRegularConnection)
{
    WriterHistoryOdbcDatabaseConnection *connection = nullptr;
    ASSERT_TRUE(WriterHistoryOdbcPlugin_createDatabaseConnection(fakeAttributes().seq(), &connection, plugin_,
                                                                 QEL_FALSE, area_));
    int before = script_->calls[ODBC_FAKE_TRANSACT];
    WriterHistoryOdbcPlugin_rollbackTx(connection);
    EXPECT_EQ(before + 1, script_->calls[ODBC_FAKE_TRANSACT]);
    EXPECT_EQ(DLDRIVER_ODBC_ROLLBACK, script_->lastTransactCompletion);
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));

    OdbcAttributes checkpoint = fakeAttributes();
    checkpoint.set("checkpoint_volume", "3");
    ASSERT_TRUE(
        WriterHistoryOdbcPlugin_createDatabaseConnection(checkpoint.seq(), &connection, plugin_, QEL_FALSE, area_));
    before = script_->calls[ODBC_FAKE_TRANSACT];
    WriterHistoryOdbcPlugin_rollbackTx(connection);
    EXPECT_EQ(before, script_->calls[ODBC_FAKE_TRANSACT]);
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));
}

/* Runs SQL on a connection handle directly. */
bool OdbcConnectionTest_exec(WriterHistoryOdbcDatabaseConnection *connection, DLDRIVEROdbcHandle handle,
                             const char *sql)
{
    DLDRIVEROdbcHandle statement = nullptr;
    if (connection->driver.SQLAllocStmt(handle, &statement) != 0) {
        return false;
    }
    DLDRIVEROdbcReturn result = connection->driver.SQLExecDirect(statement, (unsigned char *)sql, DLDRIVER_ODBC_NTS);
    connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_DROP);
    return DLDRIVER_ODBC_SUCCEEDED(result);
}

TEST_F(WriterHistoryOdbcConnectionTest, PeriodicCommitEventCommitsARealDatabase)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    OdbcAttributes attributes{{"dsn", OdbcTestDatabase::sqliteDsn}, {"checkpoint_period", "100"}};
    WriterHistoryOdbcDatabaseConnection *connection = nullptr;
    ASSERT_TRUE(
        WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &connection, plugin_, QEL_FALSE, area_));
    EXPECT_EQ(DLDRIVER_ODBC_DBMS_SQLITE, connection->dbmsKind);
    EXPECT_EQ(3, connection->dbmsVersion.major);
    int32_t failReason = 0;
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
    EXPECT_TRUE(OdbcConnectionTest_exec(connection, connection->connection, "CREATE TABLE T (v INT)"));
    EXPECT_TRUE(OdbcConnectionTest_exec(connection, connection->connection, "INSERT INTO T VALUES (7)"));
    connection->uncommittedCount = 3;
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
    std::string rows;
    for (int i = 0; i < 100 && rows != "7\n"; ++i) {
        usleep(20000);
        rows = database.sqlite(OdbcTestDatabase::sqliteDsn, "SELECT v FROM T");
    }
    EXPECT_EQ("7\n", rows);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
    EXPECT_EQ(0, connection->uncommittedCount);
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
}

TEST_F(WriterHistoryOdbcConnectionTest, PostgresqlConnectionsGetDialect4)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    OdbcAttributes attributes{{"dsn", OdbcTestDatabase::postgresDsn}};
    WriterHistoryOdbcDatabaseConnection *connection = nullptr;
    ASSERT_TRUE(
        WriterHistoryOdbcPlugin_createDatabaseConnection(attributes.seq(), &connection, plugin_, QEL_FALSE, area_));
    EXPECT_EQ(DLDRIVER_ODBC_DBMS_POSTGRESQL, connection->dbmsKind);
    EXPECT_EQ(15, connection->dbmsVersion.major);
    EXPECT_EQ(0, connection->dbmsVersion.minor);
    EXPECT_TRUE(connection->autocommitMode);
    EXPECT_TRUE(WriterHistoryOdbcPlugin_cleanupDatabaseConnection(plugin_, connection, QEL_FALSE, QEL_FALSE));
}

} // namespace
