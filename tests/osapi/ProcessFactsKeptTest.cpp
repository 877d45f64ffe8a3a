#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "osapi/Host.h"
#include "osapi/ProcessFacts.h"
#include "osapi/Utility.h"

namespace {

std::string textOf(const char *value)
{
    return value != nullptr ? value : "(unknown)";
}

/* The kept facts are what the system reports when asked directly. */
TEST(ProcessFactsKept, SameValuesAsAskingTheSystem)
{
    const QELOsapiProcessFacts *facts = QELOsapiProcessFacts_get();
    ASSERT_NE(nullptr, facts);
    char direct[4097];
    ASSERT_EQ(0, QELOsapiHost_getHostName(direct, 1025));
    EXPECT_EQ(std::string(direct), textOf(facts->hostName));
    ASSERT_TRUE(QELOsapiUtility_getUserName(direct, 1025));
    EXPECT_EQ(std::string(direct), textOf(facts->userName));
    ASSERT_TRUE(QELOsapiUtility_getExecutablePath(direct, sizeof(direct)));
    EXPECT_EQ(std::string(direct), textOf(facts->executablePath));
    ASSERT_TRUE(QELOsapiUtility_getArchitecture(direct, 1025));
    EXPECT_EQ(std::string(direct), textOf(facts->architecture));
    ASSERT_TRUE(QELOsapiUtility_getExecutableCreationTime(direct, 1025));
    EXPECT_EQ(std::string(direct), textOf(facts->executableCreationTime));
    EXPECT_EQ((QELOsapiProcessId)getpid(), facts->processId);
    EXPECT_EQ(facts, QELOsapiProcessFacts_get());
}

/* A forked child is another process: it must not report its parent's id. */
TEST(ProcessFactsKept, ForkedChildReportsItsOwnProcessId)
{
    QELOsapiProcessId parent = QELOsapiProcessFacts_get()->processId;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QELOsapiProcessFacts *facts = QELOsapiProcessFacts_get();
        bool own = facts->processId == (QELOsapiProcessId)getpid() && facts->processId != parent;
        _exit(own ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(parent, QELOsapiProcessFacts_get()->processId);
}

} // namespace
