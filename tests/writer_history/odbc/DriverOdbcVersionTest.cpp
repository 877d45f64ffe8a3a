#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "support/OdbcFakeDriverManager.h"
#include "support/OdbcTestDatabase.h"
#include "writer_history/odbc/DriverOdbc.h"

namespace {

TEST(DriverOdbcDialect, DbmsNameSelectsTheDialectInTableOrder)
{
    struct Case {
        const char *name;
        int32_t kind;
    };
    const Case cases[] = {
        {"TimesTen", DLDRIVER_ODBC_DBMS_TIMESTEN},     {"timesten", DLDRIVER_ODBC_DBMS_OTHER},
        {"TimesTen ", DLDRIVER_ODBC_DBMS_OTHER},       {"MySQL", DLDRIVER_ODBC_DBMS_MYSQL},
        {"SQLite", DLDRIVER_ODBC_DBMS_SQLITE},         {"SQLite3", DLDRIVER_ODBC_DBMS_OTHER},
        {"PostgreSQL", DLDRIVER_ODBC_DBMS_POSTGRESQL}, {"EnterpriseDB Postgres", DLDRIVER_ODBC_DBMS_POSTGRESQL},
        {"postgresql", DLDRIVER_ODBC_DBMS_OTHER},      {"", DLDRIVER_ODBC_DBMS_OTHER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.kind, DLDRIVEROdbcHelper_getDbmsKind(c.name)) << '"' << c.name << '"';
    }
}

class DriverOdbcVersionFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DLDRIVEROdbc_load(&driver_, QEL_ODBC_FAKE_PATH));
        script_ = OdbcFakeDriverManager_script(QEL_ODBC_FAKE_PATH);
        ASSERT_NE(nullptr, script_);
    }
    void TearDown() override { EXPECT_TRUE(DLDRIVEROdbc_unload(&driver_)); }

    DLDRIVEROdbc driver_;
    OdbcFakeScript *script_ = nullptr;
};

TEST_F(DriverOdbcVersionFake, VersionIsTheNumbersBeforeTheFirstAndSecondDot)
{
    struct Case {
        const char *text;
        int32_t major;
        int32_t minor;
    };
    const Case cases[] = {
        {"11.02.0001", 11, 2},
        {"7.1.2", 7, 1},
        {"15.0.18", 15, 0},
        {"3.39.3", 3, 39},
        {"12", 12, 0},
        {"abc", 0, 0},
        {"8.x", 8, 0},
        {"99999999999.7", 2147483647, 7},
        {"", 0, 0},
        {"-3.-4", -3, -4},
        {"5.6 (Debian)", 5, 6},
    };
    for (const Case &c : cases) {
        OdbcFakeScript_reset(script_, "SQLite", c.text);
        DLDRIVEROdbcDbmsVersion version = {-9, -9};
        ASSERT_TRUE(DLDRIVEROdbcHelper_getDatabaseVersion(&version, &driver_, nullptr)) << c.text;
        EXPECT_EQ(c.major, version.major) << c.text;
        EXPECT_EQ(c.minor, version.minor) << c.text;
    }
}

TEST_F(DriverOdbcVersionFake, VersionOfATextFillingTheWholeBufferStaysInside)
{
    std::string longText(299, '7');
    OdbcFakeScript_reset(script_, "SQLite", longText.c_str());
    DLDRIVEROdbcDbmsVersion version = {0, 0};
    ASSERT_TRUE(DLDRIVEROdbcHelper_getDatabaseVersion(&version, &driver_, nullptr));
    EXPECT_EQ(2147483647, version.major);
}

TEST_F(DriverOdbcVersionFake, OnlySuccessResultsGiveAVersion)
{
    const int16_t results[] = {DLDRIVER_ODBC_SUCCESS_WITH_INFO, DLDRIVER_ODBC_ERROR, DLDRIVER_ODBC_INVALID_HANDLE,
                               DLDRIVER_ODBC_NO_DATA, DLDRIVER_ODBC_STILL_EXECUTING};
    for (int16_t result : results) {
        OdbcFakeScript_reset(script_, "SQLite", "4.5");
        OdbcFakeScript_addStep(script_, ODBC_FAKE_GET_INFO, result);
        DLDRIVEROdbcDbmsVersion version = {0, 0};
        /* The fake reports the text only on success; with information the text read is empty. */
        EXPECT_EQ(DLDRIVER_ODBC_SUCCEEDED(result) ? QEL_TRUE : QEL_FALSE,
                  DLDRIVEROdbcHelper_getDatabaseVersion(&version, &driver_, nullptr))
            << result;
    }
}

/* Connects a real driver to a DSN of the test configuration and reads what it reports. */
struct DriverOdbcRealDbms {
    std::string name;
    DLDRIVEROdbcDbmsVersion version = {-1, -1};
};

::testing::AssertionResult DriverOdbcVersion_readReal(DriverOdbcRealDbms *out, const char *dsn)
{
    DLDRIVEROdbc driver;
    if (!DLDRIVEROdbc_load(&driver, DLDRIVER_ODBC_DEFAULT_LIBRARY_NAME)) {
        return ::testing::AssertionFailure() << "no driver manager";
    }
    DLDRIVEROdbcHandle environment = nullptr;
    DLDRIVEROdbcHandle connection = nullptr;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (driver.SQLAllocEnv(&environment) != 0 || driver.SQLAllocConnect(environment, &connection) != 0) {
        result = ::testing::AssertionFailure() << "allocation";
    } else if (!DLDRIVER_ODBC_SUCCEEDED(driver.SQLConnect(connection, (unsigned char *)dsn, DLDRIVER_ODBC_NTS,
                                                          (unsigned char *)"", DLDRIVER_ODBC_NTS, (unsigned char *)"",
                                                          DLDRIVER_ODBC_NTS))) {
        unsigned char state[6] = {0};
        unsigned char message[513] = {0};
        int32_t native = 0;
        int16_t length = 0;
        driver.SQLError(nullptr, connection, nullptr, state, &native, message, 512, &length);
        result = ::testing::AssertionFailure() << "connect " << dsn << ": " << state << " " << message;
    } else {
        char name[257] = {0};
        int16_t length = 0;
        driver.SQLGetInfo(connection, DLDRIVER_ODBC_INFO_DBMS_NAME, name, 256, &length);
        out->name = name;
        if (!DLDRIVEROdbcHelper_getDatabaseVersion(&out->version, &driver, connection)) {
            result = ::testing::AssertionFailure() << "version";
        }
        driver.SQLDisconnect(connection);
    }
    if (connection != nullptr) {
        driver.SQLFreeConnect(connection);
    }
    if (environment != nullptr) {
        driver.SQLFreeEnv(environment);
    }
    DLDRIVEROdbc_unload(&driver);
    return result;
}

TEST(DriverOdbcVersionReal, SqliteIsDialect3WithItsLibraryVersion)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    DriverOdbcRealDbms dbms;
    ASSERT_TRUE(DriverOdbcVersion_readReal(&dbms, OdbcTestDatabase::sqliteDsn));
    EXPECT_EQ("SQLite", dbms.name);
    EXPECT_EQ(DLDRIVER_ODBC_DBMS_SQLITE, DLDRIVEROdbcHelper_getDbmsKind(dbms.name.c_str()));
    EXPECT_EQ(3, dbms.version.major);
    EXPECT_GT(dbms.version.minor, 0);
}

TEST(DriverOdbcVersionReal, PostgresqlIsDialect4Version15)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
    DriverOdbcRealDbms dbms;
    ASSERT_TRUE(DriverOdbcVersion_readReal(&dbms, OdbcTestDatabase::postgresDsn));
    EXPECT_EQ("PostgreSQL", dbms.name);
    EXPECT_EQ(DLDRIVER_ODBC_DBMS_POSTGRESQL, DLDRIVEROdbcHelper_getDbmsKind(dbms.name.c_str()));
    EXPECT_EQ(15, dbms.version.major);
    EXPECT_EQ(0, dbms.version.minor);
}

} // namespace
