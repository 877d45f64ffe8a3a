#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "support/OdbcTestDatabase.h"

namespace {

struct OdbcConnectionDialectCase {
    const char *dbmsName;
    int32_t dialect;
};

TEST(PRESOdbcDatabaseConnection, DialectComesFromTheProductNameIgnoringCase)
{
    const OdbcConnectionDialectCase cases[] = {
        {"MySQL", PRES_ODBC_DIALECT_MYSQL},           {"mysql", PRES_ODBC_DIALECT_MYSQL},
        {"TimesTen", PRES_ODBC_DIALECT_TIMESTEN},     {"TIMESTEN", PRES_ODBC_DIALECT_TIMESTEN},
        {"PostgreSQL", PRES_ODBC_DIALECT_POSTGRESQL}, {"postgresql", PRES_ODBC_DIALECT_POSTGRESQL},
        {"SQLite", PRES_ODBC_DIALECT_OTHER},          {"Microsoft SQL Server", PRES_ODBC_DIALECT_OTHER},
        {"MySQL Cluster", PRES_ODBC_DIALECT_OTHER},   {"", PRES_ODBC_DIALECT_OTHER},
    };
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    for (const auto &row : cases) {
        OdbcFakeScript_reset(fake.script(), row.dbmsName, "1.0");
        PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
        ASSERT_NE(nullptr, group);
        PRESOdbcDatabaseConnection *connection = PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
            group, "Fake", nullptr, nullptr, nullptr, ReaderQueueFakeDriver::path());
        ASSERT_NE(nullptr, connection) << row.dbmsName;
        EXPECT_EQ(row.dialect, connection->dialect) << row.dbmsName;
        EXPECT_TRUE(connection->connected);
        PRESOdbcDatabaseConnectionGroup_delete(group);
        /* Deleting the group disconnects and frees every handle it made. */
        EXPECT_EQ(1, fake.script()->calls[ODBC_FAKE_DISCONNECT]) << row.dbmsName;
        EXPECT_EQ(1, fake.script()->calls[ODBC_FAKE_FREE_CONNECT]) << row.dbmsName;
        EXPECT_EQ(1, fake.script()->calls[ODBC_FAKE_FREE_ENV]) << row.dbmsName;
    }
}

struct OdbcConnectionSharingCase {
    const char *what;
    const char *dsn;
    const char *username;
    const char *password;
    const char *driver;
    bool shared;
};

TEST(PRESOdbcDatabaseConnectionGroup, ShareOnlyWhenSourceUserPasswordAndDriverAllMatch)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    const char *driver = ReaderQueueFakeDriver::path();
    /* The same library by another name: a different driver setting all the same. */
    std::string otherDriver(driver);
    otherDriver.insert(otherDriver.rfind('/'), "/.");
    const OdbcConnectionSharingCase cases[] = {
        {"all equal", "Fake", "alice", "pw", driver, true},
        {"other user name", "Fake", "bob", "pw", driver, false},
        {"no user name", "Fake", nullptr, "pw", driver, false},
        {"other password", "Fake", "alice", "other", driver, false},
        {"name differing in case", "fake", "alice", "pw", driver, false},
        {"other driver library", "Fake", "alice", "pw", otherDriver.c_str(), false},
    };
    for (const auto &row : cases) {
        OdbcFakeScript_reset(fake.script(), "SQLite", "3");
        PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
        ASSERT_NE(nullptr, group);
        PRESOdbcDatabaseConnection *first =
            PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(group, "Fake", "alice", "pw", nullptr, driver);
        PRESOdbcDatabaseConnection *second = PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
            group, row.dsn, row.username, row.password, nullptr, row.driver);
        ASSERT_NE(nullptr, first) << row.what;
        ASSERT_NE(nullptr, second) << row.what;
        EXPECT_EQ(row.shared, first == second) << row.what;
        EXPECT_EQ(row.shared ? 1 : 2, group->connections.nodeCount) << row.what;
        if (!row.shared) {
            /* The second connection carries its own credentials, not the first one's. */
            EXPECT_STREQ(row.username != nullptr ? row.username : "", second->usernameBuffer) << row.what;
            EXPECT_EQ(row.username == nullptr, second->username == nullptr) << row.what;
        }
        PRESOdbcDatabaseConnectionGroup_delete(group);
    }
}

TEST(PRESOdbcDatabaseConnectionGroup, CredentialsReachTheDriverAndAbsentOnesHaveLengthZero)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
    ASSERT_NE(nullptr, group);
    ASSERT_NE(nullptr, PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(group, "Fake", "alice", "pw", nullptr,
                                                                                ReaderQueueFakeDriver::path()));
    EXPECT_STREQ("alice", fake.script()->lastUser);
    EXPECT_STREQ("pw", fake.script()->lastPassword);
    ASSERT_NE(nullptr, PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
                           group, "Fake", nullptr, nullptr, nullptr, ReaderQueueFakeDriver::path()));
    EXPECT_STREQ("", fake.script()->lastUser);
    EXPECT_STREQ("", fake.script()->lastPassword);
    PRESOdbcDatabaseConnectionGroup_delete(group);
}

TEST(PRESOdbcDatabaseConnectionGroup, OverlongTextsFailBeforeAnyLookupOrDriverCall)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    const std::string dsn512(512, 'd');
    const std::string dsn513(513, 'd');
    const std::string text101(101, 'u');
    PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
    ASSERT_NE(nullptr, group);
    /* A DSN of 512 characters is the longest accepted, and is known to the group afterwards. */
    ASSERT_NE(nullptr, PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
                           group, dsn512.c_str(), nullptr, nullptr, nullptr, ReaderQueueFakeDriver::path()));
    const struct {
        const char *dsn;
        const char *username;
        const char *password;
        const char *message;
    } cases[] = {
        {dsn513.c_str(), nullptr, nullptr, "DSN too long"},
        {"Fake", text101.c_str(), nullptr, "username too long"},
        {"Fake", nullptr, text101.c_str(), "password too long"},
    };
    for (const auto &row : cases) {
        OdbcFakeScript_reset(fake.script(), "SQLite", "3");
        ReaderQueueLog log;
        EXPECT_EQ(nullptr, PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
                               group, row.dsn, row.username, row.password, nullptr, ReaderQueueFakeDriver::path()));
        EXPECT_NE(std::string::npos, log.output().find(row.message)) << log.output();
        EXPECT_EQ(0, fake.calls()) << row.message;
        EXPECT_EQ(1, group->connections.nodeCount) << row.message;
    }
    PRESOdbcDatabaseConnectionGroup_delete(group);
}

TEST(PRESOdbcDatabaseConnectionGroup, DeletingAnEmptyGroupMakesNoDriverCall)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
    ASSERT_NE(nullptr, group);
    PRESOdbcDatabaseConnectionGroup_delete(group);
    PRESOdbcDatabaseConnectionGroup_delete(nullptr);
    EXPECT_EQ(0, fake.calls());
}

TEST(PRESOdbcDatabaseConnection, FailedEnvironmentEndsTheOpenWithoutFurtherCalls)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    OdbcFakeScript_addStep(fake.script(), ODBC_FAKE_ALLOC_ENV, DLDRIVER_ODBC_ERROR);
    PRESOdbcDatabaseConnection connection;
    memset(&connection, 0, sizeof(connection));
    ReaderQueueLog log;
    EXPECT_FALSE(
        PRESOdbcDatabaseConnection_open(ReaderQueueFakeDriver::path(), "Fake", &connection, nullptr, nullptr, nullptr));
    EXPECT_NE(std::string::npos, log.output().find("error creating ODBC env")) << log.output();
    EXPECT_EQ(1, fake.script()->calls[ODBC_FAKE_ALLOC_ENV]);
    EXPECT_EQ(1, fake.calls());
    EXPECT_EQ(nullptr, connection.environment);
    EXPECT_FALSE(connection.driverLoaded);
    EXPECT_FALSE(connection.connected);
}

struct OdbcConnectionFailureCase {
    int function;
    int freeConnectCalls;
    int disconnectCalls;
};

TEST(PRESOdbcDatabaseConnection, FailedConnectStepLogsTheDriverMessageAndClosesWithoutShowingThePassword)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    const OdbcConnectionFailureCase cases[] = {
        {ODBC_FAKE_ALLOC_CONNECT, 0, 0},
        {ODBC_FAKE_CONNECT, 1, 0},
        {ODBC_FAKE_GET_INFO, 1, 1},
    };
    for (const auto &row : cases) {
        OdbcFakeScript_reset(fake.script(), "SQLite", "3");
        OdbcFakeScript_addStep(fake.script(), row.function, DLDRIVER_ODBC_ERROR, "28000", 7, "login refused here");
        PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
        ASSERT_NE(nullptr, group);
        ReaderQueueLog log;
        EXPECT_EQ(nullptr, PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
                               group, "Fake", "alice", "Secret-Word", nullptr, ReaderQueueFakeDriver::path()));
        EXPECT_NE(std::string::npos, log.output().find("ODBC error: login refused here")) << log.output();
        EXPECT_NE(std::string::npos, log.output().find("error opening database connection")) << log.output();
        EXPECT_EQ(std::string::npos, log.output().find("Secret-Word")) << log.output();
        EXPECT_EQ(row.freeConnectCalls, fake.script()->calls[ODBC_FAKE_FREE_CONNECT]) << row.function;
        EXPECT_EQ(row.disconnectCalls, fake.script()->calls[ODBC_FAKE_DISCONNECT]) << row.function;
        EXPECT_EQ(1, fake.script()->calls[ODBC_FAKE_FREE_ENV]) << row.function;
        EXPECT_EQ(0, group->connections.nodeCount);
        PRESOdbcDatabaseConnectionGroup_delete(group);
    }
}

TEST(PRESOdbcDatabaseConnection, OpeningARecordThatIsNotClosedIsRefused)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    PRESOdbcDatabaseConnection connection;
    memset(&connection, 0, sizeof(connection));
    ASSERT_TRUE(
        PRESOdbcDatabaseConnection_open(ReaderQueueFakeDriver::path(), "Fake", &connection, nullptr, nullptr, nullptr));
    ReaderQueueLog log;
    EXPECT_FALSE(
        PRESOdbcDatabaseConnection_open(ReaderQueueFakeDriver::path(), "Fake", &connection, nullptr, nullptr, nullptr));
    EXPECT_NE(std::string::npos, log.output().find("!precondition")) << log.output();
    EXPECT_TRUE(PRESOdbcDatabaseConnection_close(&connection));
    EXPECT_TRUE(PRESOdbcDatabaseConnection_close(nullptr));
    EXPECT_EQ(nullptr, connection.connection);
    EXPECT_EQ(nullptr, connection.environment);
}

TEST(PRESOdbcDatabaseConnection, FailedDisconnectKeepsTheHandlesItCouldNotFree)
{
    OdbcTestDatabase::instance();
    ReaderQueueFakeDriver fake;
    ASSERT_NE(nullptr, fake.script());
    PRESOdbcDatabaseConnection connection;
    memset(&connection, 0, sizeof(connection));
    ASSERT_TRUE(
        PRESOdbcDatabaseConnection_open(ReaderQueueFakeDriver::path(), "Fake", &connection, nullptr, nullptr, nullptr));
    OdbcFakeScript_addStep(fake.script(), ODBC_FAKE_DISCONNECT, DLDRIVER_ODBC_ERROR, "08003", 1, "still busy");
    ReaderQueueLog log;
    EXPECT_FALSE(PRESOdbcDatabaseConnection_close(&connection));
    EXPECT_NE(std::string::npos, log.output().find("ODBC error: still busy")) << log.output();
    EXPECT_NE(nullptr, connection.connection);
    EXPECT_TRUE(connection.connected);
    EXPECT_TRUE(PRESOdbcDatabaseConnection_close(&connection));
    EXPECT_FALSE(connection.driverLoaded);
}

/* The real driver manager and databases: the default library name opens unixODBC. */
TEST(PRESOdbcDatabaseConnectionGroup, ConnectsToSqliteAndPostgresThroughTheSystemDriverManager)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
    ASSERT_NE(nullptr, group);
    PRESOdbcDatabaseConnection *sqlite = PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
        group, OdbcTestDatabase::sqliteDsn, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, sqlite);
    EXPECT_EQ(PRES_ODBC_DIALECT_OTHER, sqlite->dialect);
    EXPECT_EQ(sqlite, PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
                          group, OdbcTestDatabase::sqliteDsn, nullptr, nullptr, nullptr, "odbc32.dll"));
    if (database.postgresAvailable()) {
        PRESOdbcDatabaseConnection *postgres = PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(
            group, OdbcTestDatabase::postgresDsn, "postgres", nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, postgres);
        EXPECT_EQ(PRES_ODBC_DIALECT_POSTGRESQL, postgres->dialect);
    } else {
        ADD_FAILURE() << database.postgresProblem();
    }
    PRESOdbcDatabaseConnectionGroup_delete(group);
}

} // namespace
