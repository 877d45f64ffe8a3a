#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

namespace {

/* A connection record whose driver is the scripted fake, as the error check sees it. */
class WriterHistoryOdbcErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&connection_, 0, sizeof(connection_));
        ASSERT_TRUE(DLDRIVEROdbc_load(&connection_.driver, QEL_ODBC_FAKE_PATH));
        script_ = OdbcFakeDriverManager_script(QEL_ODBC_FAKE_PATH);
        OdbcFakeScript_reset(script_, "SQLite", "3.39.3");
        connection_.dbmsKind = DLDRIVER_ODBC_DBMS_SQLITE;
    }
    void TearDown() override { DLDRIVEROdbc_unload(&connection_.driver); }

    /* The result of a statement call, with the diagnostics the fake then reports. */
    void diagnose(const char *state, int32_t nativeError, const char *message)
    {
        OdbcFakeScript_addStep(script_, ODBC_FAKE_EXECUTE, -1, state, nativeError, message);
        connection_.driver.SQLExecute(nullptr);
    }

    WriterHistoryOdbcDatabaseConnection connection_;
    OdbcFakeScript *script_ = nullptr;
};

TEST_F(WriterHistoryOdbcErrorTest, EachResultIsClassifiedWithItsDetail)
{
    struct Case {
        int32_t result;
        QELBool noDataIsSuccess;
        QELBool outcome;
        const char *logged; /* null: nothing */
    };
    const Case cases[] = {
        {0, QEL_FALSE, QEL_TRUE, nullptr},
        {1, QEL_FALSE, QEL_TRUE, "!create x - ODBC: warning: 01004 5 cut\n"},
        {100, QEL_TRUE, QEL_TRUE, nullptr},
        {100, QEL_FALSE, QEL_FALSE, "!create x - ODBC: no data found\n"},
        {2, QEL_FALSE, QEL_FALSE, "!create x - ODBC: still executing\n"},
        {99, QEL_FALSE, QEL_FALSE, "!create x - ODBC: need data\n"},
        {-2, QEL_FALSE, QEL_FALSE, "!create x - ODBC: invalid handle\n"},
        {-1, QEL_FALSE, QEL_FALSE, "!create x - ODBC: error: 01004 5 cut\n"},
        {42, QEL_FALSE, QEL_FALSE, "!create x - ODBC: unknown return code\n"},
    };
    for (const Case &c : cases) {
        OdbcHistoryLog log;
        diagnose("01004", 5, "cut");
        EXPECT_EQ(c.outcome, WriterHistoryOdbcPlugin_handleOdbcError(
                                 nullptr, c.result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, nullptr, &connection_,
                                 c.noDataIsSuccess, QEL_TRUE, "Caller", "create x"))
            << c.result;
        if (c.logged == nullptr) {
            EXPECT_EQ("", log.output()) << c.result;
        } else {
            EXPECT_NE(std::string::npos, log.output().find(c.logged)) << c.result << ": " << log.output();
            EXPECT_NE(std::string::npos, log.output().find("Caller")) << log.output();
        }
    }
}

TEST_F(WriterHistoryOdbcErrorTest, OnlyWarningsAndErrorsReadTheDiagnostics)
{
    const int32_t results[] = {0, 100, 2, 99, -2, 1, -1};
    for (int32_t result : results) {
        int before = script_->calls[ODBC_FAKE_ERROR];
        WriterHistoryOdbcPlugin_handleOdbcError(nullptr, result, WRITERHISTORY_ODBC_HANDLE_STATEMENT, nullptr,
                                                &connection_, QEL_TRUE, QEL_FALSE, "Caller", "x");
        EXPECT_EQ(result == 1 || result == -1 ? 1 : 0, script_->calls[ODBC_FAKE_ERROR] - before) << result;
    }
}

TEST_F(WriterHistoryOdbcErrorTest, ReportOffSucceedsWhateverTheResult)
{
    OdbcHistoryLog log;
    diagnose("42000", 1, "syntax");
    EXPECT_TRUE(WriterHistoryOdbcPlugin_handleOdbcError(nullptr, -1, WRITERHISTORY_ODBC_HANDLE_STATEMENT, nullptr,
                                                        &connection_, QEL_FALSE, QEL_FALSE, "Caller", "x"));
    EXPECT_EQ("", log.output());
}

TEST_F(WriterHistoryOdbcErrorTest, OnlyTimesTenLockConflictsAskForARetry)
{
    OdbcHistoryLog log;
    struct Case {
        int32_t dbmsKind;
        int32_t nativeError;
        QELBool retry;
    };
    const Case cases[] = {
        {DLDRIVER_ODBC_DBMS_TIMESTEN, 6001, QEL_TRUE},  {DLDRIVER_ODBC_DBMS_TIMESTEN, 6003, QEL_TRUE},
        {DLDRIVER_ODBC_DBMS_TIMESTEN, 6000, QEL_FALSE}, {DLDRIVER_ODBC_DBMS_TIMESTEN, 6004, QEL_FALSE},
        {DLDRIVER_ODBC_DBMS_SQLITE, 6002, QEL_FALSE},   {DLDRIVER_ODBC_DBMS_OTHER, 6002, QEL_FALSE},
    };
    for (const Case &c : cases) {
        connection_.dbmsKind = c.dbmsKind;
        diagnose("S1000", c.nativeError, "lock");
        QELBool retry = 7;
        QELBool outcome = WriterHistoryOdbcPlugin_handleOdbcError(&retry, -1, WRITERHISTORY_ODBC_HANDLE_STATEMENT,
                                                                  nullptr, &connection_, QEL_FALSE, QEL_TRUE, "C", "x");
        EXPECT_EQ(c.retry, retry) << c.nativeError;
        EXPECT_EQ(c.retry, outcome) << c.nativeError;
    }
    /* Without a retry flag a conflict is an error like any other. */
    connection_.dbmsKind = DLDRIVER_ODBC_DBMS_TIMESTEN;
    diagnose("S1000", 6001, "lock");
    EXPECT_FALSE(WriterHistoryOdbcPlugin_handleOdbcError(nullptr, -1, WRITERHISTORY_ODBC_HANDLE_STATEMENT, nullptr,
                                                         &connection_, QEL_FALSE, QEL_TRUE, "C", "x"));
}

TEST_F(WriterHistoryOdbcErrorTest, DiagnosticsWithoutAHandleOrWithAWrongOne)
{
    char state[6];
    int32_t nativeError = 9;
    char message[WRITERHISTORY_ODBC_MESSAGE_CAPACITY];
    EXPECT_TRUE(WriterHistoryOdbcPlugin_getOdbcError(state, &nativeError, message, sizeof(message), -1,
                                                     WRITERHISTORY_ODBC_HANDLE_NONE, nullptr, &connection_, "C"));
    EXPECT_STREQ("no error information available", message);
    EXPECT_STREQ("", state);
    EXPECT_EQ(0, nativeError);

    OdbcHistoryLog log;
    EXPECT_FALSE(
        WriterHistoryOdbcPlugin_handleOdbcError(nullptr, -1, 7, nullptr, &connection_, QEL_FALSE, QEL_TRUE, "C", "x"));
    EXPECT_NE(std::string::npos, log.output().find("!invalid handle in SQLError\n")) << log.output();
    EXPECT_NE(std::string::npos, log.output().find("!get ODBC error\n")) << log.output();

    log.clear();
    OdbcFakeScript_addStep(script_, ODBC_FAKE_ERROR, -1);
    EXPECT_FALSE(WriterHistoryOdbcPlugin_handleOdbcError(nullptr, -1, WRITERHISTORY_ODBC_HANDLE_CONNECTION, nullptr,
                                                         &connection_, QEL_FALSE, QEL_TRUE, "C", "x"));
    EXPECT_NE(std::string::npos, log.output().find("!retrieve error information\n")) << log.output();
}

TEST_F(WriterHistoryOdbcErrorTest, LongDiagnosticsAreCutNotOverrun)
{
    OdbcHistoryLog log;
    std::string message(500, 'm');
    diagnose("HY000", 1, message.c_str());
    std::string action(900, 'a');
    EXPECT_FALSE(WriterHistoryOdbcPlugin_handleOdbcError(nullptr, -1, WRITERHISTORY_ODBC_HANDLE_STATEMENT, nullptr,
                                                         &connection_, QEL_FALSE, QEL_TRUE, "C", action.c_str()));
    EXPECT_NE(std::string::npos, log.output().find(action + " - ODBC: error: HY000 1 mmm")) << log.output();
    EXPECT_EQ(std::string::npos, log.output().find(action + " - ODBC: error: HY000 1 " + message)) << log.output();
}

} // namespace
