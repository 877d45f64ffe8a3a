#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string.h>

#include "support/ModuleLogCapture.h"
#include "support/OdbcFakeDriverManager.h"
#include "support/OdbcTestDatabase.h"
#include "writer_history/odbc/DriverOdbc.h"
#include "writer_history/odbc/DriverOdbcLog.h"

namespace {

using DriverLoadLog = ModuleLogCapture<&DLDRIVERLog_g_masks, DLDRIVERLog_setMasks, false>;

bool DriverLoadTest_isAllZero(const DLDRIVEROdbc &table)
{
    static const DLDRIVEROdbc zero = {};
    return memcmp(&table, &zero, sizeof(table)) == 0;
}

/* The entry points as words, after the library handle. */
void *DriverLoadTest_entry(const DLDRIVEROdbc &table, int index)
{
    void *words[20];
    memcpy(words, &table, sizeof(words));
    return words[1 + index];
}

bool DriverLoadTest_isOpen(const char *path)
{
    void *library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) {
        dlclose(library);
    }
    return library != nullptr;
}

TEST(DriverOdbcLoad, DefaultNameResolvesEveryEntryPointOfTheSystemDriverManager)
{
    OdbcTestDatabase::instance();
    DriverLoadLog log;
    DLDRIVEROdbc table;
    memset(&table, 0x5A, sizeof(table));
    ASSERT_TRUE(DLDRIVEROdbc_load(&table, DLDRIVER_ODBC_DEFAULT_LIBRARY_NAME));
    EXPECT_NE(nullptr, table.library);
    void *system = dlopen("libodbc.so.2", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, system);
    const char *names[] = {"SQLAllocConnect",  "SQLAllocEnv",         "SQLAllocStmt",  "SQLBindCol",
                           "SQLBindParameter", "SQLConnect",          "SQLDisconnect", "SQLError",
                           "SQLExecDirect",    "SQLExecute",          "SQLFetch",      "SQLFreeConnect",
                           "SQLFreeEnv",       "SQLFreeStmt",         "SQLGetInfo",    "SQLPrepare",
                           "SQLRowCount",      "SQLSetConnectOption", "SQLTransact"};
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(dlsym(system, names[i]), DriverLoadTest_entry(table, i)) << names[i];
    }
    dlclose(system);
    /* The file the bare name resolved to is shown. */
    EXPECT_NE(std::string::npos, log.output().find("ODBC driver loaded from ")) << log.output();
    EXPECT_NE(std::string::npos, log.output().find("libodbc.so.2")) << log.output();
    EXPECT_TRUE(DLDRIVEROdbc_unload(&table));
    EXPECT_TRUE(DriverLoadTest_isAllZero(table));
}

TEST(DriverOdbcLoad, NameTellsWhichFileIsOpened)
{
    struct Case {
        const char *name;
        bool loads;
        const char *opened; /* the file the loader was asked for */
    };
    const Case cases[] = {
        {QEL_ODBC_FAKE_PATH, true, QEL_ODBC_FAKE_PATH},
        {"qel-no-such-driver-manager", false, "libqel-no-such-driver-manager.so"},
        {"/nonexistent/libodbc.so.2", false, "/nonexistent/libodbc.so.2"},
    };
    for (const Case &c : cases) {
        DriverLoadLog log;
        DLDRIVEROdbc table;
        memset(&table, 0x5A, sizeof(table));
        EXPECT_EQ(c.loads ? QEL_TRUE : QEL_FALSE, DLDRIVEROdbc_load(&table, c.name)) << c.name;
        if (c.loads) {
            EXPECT_NE(nullptr, table.SQLTransact) << c.name;
            EXPECT_TRUE(DLDRIVEROdbc_unload(&table));
        } else {
            EXPECT_TRUE(DriverLoadTest_isAllZero(table)) << c.name;
            EXPECT_NE(std::string::npos, log.output().find("Error loading ODBC driver\n")) << log.output();
            EXPECT_NE(std::string::npos, log.output().find(c.opened)) << log.output();
        }
    }
}

TEST(DriverOdbcLoad, LibraryWithoutOneEntryPointIsRefusedAndReleased)
{
    DriverLoadLog log;
    DLDRIVEROdbc table;
    memset(&table, 0x5A, sizeof(table));
    EXPECT_FALSE(DLDRIVEROdbc_load(&table, QEL_ODBC_FAKE_WITHOUT_TRANSACT_PATH));
    EXPECT_TRUE(DriverLoadTest_isAllZero(table));
    EXPECT_NE(std::string::npos, log.output().find("Error loading symbol SQLTransact\n")) << log.output();
    EXPECT_FALSE(DriverLoadTest_isOpen(QEL_ODBC_FAKE_WITHOUT_TRANSACT_PATH));
}

TEST(DriverOdbcLoad, UnloadingWithoutLibraryChangesNothing)
{
    DLDRIVEROdbc table;
    memset(&table, 0, sizeof(table));
    memset(&table.SQLTransact, 0x5A, sizeof(table.SQLTransact));
    DLDRIVEROdbc before = table;
    EXPECT_TRUE(DLDRIVEROdbc_unload(&table));
    EXPECT_EQ(0, memcmp(&before, &table, sizeof(table)));
}

TEST(DriverOdbcLoad, TwoOwnersHoldTheLibraryEachUntilTheyRelease)
{
    DLDRIVEROdbc first;
    DLDRIVEROdbc second;
    ASSERT_TRUE(DLDRIVEROdbc_load(&first, QEL_ODBC_FAKE_PATH));
    ASSERT_TRUE(DLDRIVEROdbc_load(&second, QEL_ODBC_FAKE_PATH));
    EXPECT_TRUE(DLDRIVEROdbc_unload(&first));
    EXPECT_TRUE(DriverLoadTest_isOpen(QEL_ODBC_FAKE_PATH));
    EXPECT_NE(nullptr, OdbcFakeDriverManager_script(QEL_ODBC_FAKE_PATH));
    EXPECT_TRUE(DLDRIVEROdbc_unload(&second));
    EXPECT_FALSE(DriverLoadTest_isOpen(QEL_ODBC_FAKE_PATH));
}

TEST(DriverOdbcLog, CodesAreUniqueAndOfTheModule)
{
    const uint32_t codes[] = {
#define DLDRIVER_TEST_CODE(NAME, CODE, FORMAT) CODE,
        DLDRIVER_LOG_MESSAGES(DLDRIVER_TEST_CODE)
#undef DLDRIVER_TEST_CODE
    };
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i) {
        EXPECT_EQ(0x215u, codes[i] >> 16);
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(codes[i], codes[j]);
        }
    }
    EXPECT_EQ(&DLDRIVERLog_g_masks, QELLog_getModuleMasks(0x215u));
}

} // namespace
