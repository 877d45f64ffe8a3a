#ifndef QEL_TESTS_SUPPORT_SELFPROCESS_H
#define QEL_TESTS_SUPPORT_SELFPROCESS_H

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

/*
 * Starts this test program again, running only the tests `filter` selects, with `variable` set to `value` in its
 * environment: the other side of a two-process test. Its pid, or -1 when the fork failed. Everything the child needs
 * is made before the fork: another thread of this process may hold the heap's or the environment's lock at that
 * moment, and a child that allocated or set its environment afterwards could wait on it for ever.
 */
inline pid_t SelfProcess_start(const char *program, const char *filter, const char *variable, const std::string &value)
{
    const size_t nameLength = strlen(variable);
    std::vector<std::string> environment;
    for (char **each = environ; *each != nullptr; ++each) {
        if (strncmp(*each, variable, nameLength) != 0 || (*each)[nameLength] != '=')
            environment.push_back(*each);
    }
    environment.push_back(std::string(variable) + "=" + value);
    std::vector<char *> envp;
    for (std::string &each : environment)
        envp.push_back(&each[0]);
    envp.push_back(nullptr);
    std::string name = program;
    std::string filterOption = std::string("--gtest_filter=") + filter;
    char *argv[] = {&name[0], &filterOption[0], nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    return child;
}

/* One value the other process reported on fd, or false when none came within the seconds given (it ended, or hangs). */
inline bool SelfProcess_readReport(int fd, uint32_t *value, double seconds)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double until = (double)now.tv_sec + (double)now.tv_nsec * 1e-9 + seconds;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left = until - ((double)now.tv_sec + (double)now.tv_nsec * 1e-9);
        if (left <= 0)
            return false;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, (int)(left * 1000) + 1);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        return read(fd, value, sizeof(*value)) == (ssize_t)sizeof(*value);
    }
}

/* The threads this process runs now. */
inline size_t SelfProcess_threadCount()
{
    size_t count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *each = readdir(tasks)) {
            count += each->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

#endif
