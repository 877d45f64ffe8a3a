#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/*
 * A writer process killed after its instances changed state: the history made again over its tables with "restore"
 * 1 must find every instance as the writer left it, registered, disposed or unregistered.
 */
class WriterHistoryOdbcKillInstancesTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        attributes_.set("restore", "0");
    }
    /* The writer process: changes its instances, reports that it is done, and waits to be killed. */
    [[noreturn]] void changeInstancesUntilKilled(int reportFd)
    {
        if (createHistory(&history_) != 0) {
            _exit(3);
        }
        const struct {
            int32_t kind;
            int octet;
        } steps[] = {
            {HUVA_WRITER_HISTORY_KIND_WRITE, 1},      {HUVA_WRITER_HISTORY_KIND_WRITE, 2},
            {HUVA_WRITER_HISTORY_KIND_WRITE, 3},      {HUVA_WRITER_HISTORY_KIND_DISPOSE, 2},
            {HUVA_WRITER_HISTORY_KIND_UNREGISTER, 3}, {HUVA_WRITER_HISTORY_KIND_WRITE, 1},
        };
        for (const auto &step : steps) {
            if (addSample(step.kind, step.octet) != 0) {
                _exit(4);
            }
        }
        HUVA_WriterHistory_InstanceHandle four = key(4);
        QELNtpTime now = {100, 0};
        if (plugin_->parent.register_instance(&plugin_->parent, history_, &four, nullptr, nullptr, &now) != 0) {
            _exit(5);
        }
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        const char done = 1;
        if (write(reportFd, &done, 1) != 1) {
            _exit(6);
        }
        for (;;) {
            pause();
        }
    }
    /* Runs the writer process until it is done and kills it. */
    void runAndKill()
    {
        int pipeFds[2];
        ASSERT_EQ(0, pipe(pipeFds));
        pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            close(pipeFds[0]);
            changeInstancesUntilKilled(pipeFds[1]);
        }
        close(pipeFds[1]);
        char done = 0;
        const ssize_t got = read(pipeFds[0], &done, 1);
        close(pipeFds[0]);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_EQ(1, got) << "the writer stopped by itself: " << WEXITSTATUS(status);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    std::string instanceState(int octet)
    {
        HUVA_WriterHistory_Instance *found = nullptr;
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        const int32_t result = plugin_->parent.find_instance(&plugin_->parent, &found, history_, &handle, 1);
        if (result != 0 || found == nullptr) {
            return "none";
        }
        return std::string(found->registered ? "registered" : "unregistered") + (found->disposed ? ", disposed" : "");
    }
};

TEST_P(WriterHistoryOdbcKillInstancesTest, ARestartedHistoryFindsEveryInstanceAsTheKilledWriterLeftIt)
{
    struct Case {
        int32_t durable;
        const char *inMemoryState;
    };
    for (const Case &c : {Case{1, "0"}, Case{1, "1"}, Case{0, "0"}}) {
        SCOPED_TRACE("durable " + std::to_string(c.durable) + ", in memory " + c.inMemoryState);
        property_.durable = c.durable;
        attributes_.set("in_memory_state", c.inMemoryState);
        attributes_.set("restore", "0");
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
        runAndKill();
        if (HasFatalFailure()) {
            return;
        }
        attributes_.set("restore", "1");
        OdbcHistoryLog log;
        create();
        ASSERT_NE(nullptr, history_) << log.text();
        EXPECT_EQ(6, history_->sampleCount);
        EXPECT_EQ(4, history_->instanceCount);
        EXPECT_EQ(3, history_->registeredInstanceCount);
        EXPECT_EQ("registered", instanceState(1));
        EXPECT_EQ("registered, disposed", instanceState(2));
        EXPECT_EQ("unregistered", instanceState(3));
        EXPECT_EQ("registered", instanceState(4));
        /* Writing the disposed instance brings it back alive. */
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
        EXPECT_EQ("registered", instanceState(2));
        EXPECT_FALSE(history_->error);
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        history_ = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcKillInstancesTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
