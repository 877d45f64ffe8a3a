#ifndef QEL_TESTS_SUPPORT_SELFPROCESS_H
#define QEL_TESTS_SUPPORT_SELFPROCESS_H

#include <string.h>
#include <sys/types.h>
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

#endif
