#ifndef QEL_TESTS_SUPPORT_SELFPROCESS_H
#define QEL_TESTS_SUPPORT_SELFPROCESS_H

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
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

/* The first line of a /proc file, without its newline; empty when it cannot be read. */
inline std::string SelfProcess_procLine(const std::string &path)
{
    std::string line;
    if (FILE *file = fopen(path.c_str(), "r")) {
        char buffer[512];
        if (fgets(buffer, sizeof(buffer), file) != nullptr)
            line = buffer;
        fclose(file);
    }
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

/*
 * What a child that stopped reporting is doing, written to this process's error output: each of its threads' name,
 * state, kernel wait and system call (number and arguments, or "running"). Then a SIGSEGV, on which an
 * AddressSanitizer build of the child prints the stack of the thread taking it (the main thread, unless that one
 * blocks the signal), and up to five seconds for the child to end; the caller still reaps it.
 */
inline void SelfProcess_describeStuck(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::string text = "the child " + std::to_string(pid) + " stopped reporting; its threads:\n";
    if (DIR *directory = opendir(tasks.c_str())) {
        while (const dirent *each = readdir(directory)) {
            if (each->d_name[0] == '.')
                continue;
            const std::string task = tasks + "/" + each->d_name;
            const std::string stat = SelfProcess_procLine(task + "/stat");
            const size_t nameEnd = stat.rfind(')');
            const size_t nameBegin = stat.find('(');
            const std::string name =
                nameBegin != std::string::npos && nameEnd != std::string::npos && nameEnd > nameBegin
                    ? stat.substr(nameBegin + 1, nameEnd - nameBegin - 1)
                    : "?";
            const std::string state =
                nameEnd != std::string::npos && nameEnd + 2 < stat.size() ? stat.substr(nameEnd + 2, 1) : "?";
            text += std::string("  ") + each->d_name + " " + name + " " + state + " wchan " +
                    SelfProcess_procLine(task + "/wchan") + " syscall " + SelfProcess_procLine(task + "/syscall") +
                    "\n";
        }
        closedir(directory);
    }
    fputs(text.c_str(), stderr);
    fflush(stderr);
    kill(pid, SIGSEGV);
    for (int waited = 0; waited < 500; ++waited) {
        siginfo_t info;
        memset(&info, 0, sizeof(info));
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
            return;
        usleep(10000);
    }
}

/*
 * Waits up to `seconds` for the child to end and reaps it: true with its wait status. A child still running then is
 * described (SelfProcess_describeStuck), killed and reaped, and the result is false.
 */
inline bool SelfProcess_awaitExit(pid_t child, double seconds, int *status)
{
    *status = -1;
    /* By the clock, not by counted naps: a signal cuts a nap short. */
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double until = (double)now.tv_sec + (double)now.tv_nsec / 1e9 + seconds;
    for (;;) {
        if (waitpid(child, status, WNOHANG) == child)
            return true;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((double)now.tv_sec + (double)now.tv_nsec / 1e9 >= until)
            break;
        usleep(10000);
    }
    SelfProcess_describeStuck(child);
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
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
