#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "osapi/Process.h"

/* The process id is asked of the system once; a forked child still reports its own. */

TEST(ProcessIdTest, TheIdIsTheSystemsAndAForkedChildGetsItsOwn)
{
    const QELOsapiProcessId parent = QELOsapiProcess_getId();
    EXPECT_EQ((QELOsapiProcessId)getpid(), parent);
    EXPECT_EQ(parent, QELOsapiProcess_getId());
    int report[2];
    ASSERT_EQ(0, pipe(report));
    const pid_t child = fork();
    if (child == 0) {
        const QELOsapiProcessId ids[2] = {QELOsapiProcess_getId(), (QELOsapiProcessId)getpid()};
        _exit(write(report[1], ids, sizeof(ids)) == (ssize_t)sizeof(ids) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    close(report[1]);
    QELOsapiProcessId ids[2] = {0, 0};
    EXPECT_EQ((ssize_t)sizeof(ids), read(report[0], ids, sizeof(ids)));
    close(report[0]);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ((QELOsapiProcessId)child, ids[1]);
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_NE(parent, ids[0]);
    EXPECT_EQ(parent, QELOsapiProcess_getId());
}
