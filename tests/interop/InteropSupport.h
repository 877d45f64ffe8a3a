#ifndef QEL_TESTS_INTEROP_INTEROPSUPPORT_H
#define QEL_TESTS_INTEROP_INTEROPSUPPORT_H

/*
 * What the namespace tests share: a monotonic clock in seconds, shell
 * commands, the child's report lines and the child that writes them, a
 * tshark capture and a tshark reading.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace interop {

/* Seconds on CLOCK_MONOTONIC. */
inline double now()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

inline bool run(const std::string &command)
{
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/* The child's findings, written to the pipe as they come: a step that hangs leaves what went before. */
struct Report {
    int fd;
    void put(const std::string &name, const std::string &value) const
    {
        const std::string line = name + " " + value + "\n";
        if (write(fd, line.data(), line.size()) < 0) {
            /* the parent reads until the end: nothing to do */
        }
    }
    void put(const std::string &name, bool value) const { put(name, std::string(value ? "1" : "0")); }
};

/* Everything read from the descriptor up to its end; the descriptor is closed. */
inline std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, (size_t)got);
    close(fd);
    return text;
}

/*
 * Runs body(report) in a child that an alarm ends after the seconds given; the lines it reported and its exit
 * status (128 + the signal when one ended it). False when no pipe could be made.
 */
template <typename Body>
bool runReportingChild(unsigned seconds, Body body, std::string *text, int *exitStatus)
{
    int lines[2];
    /* Closed on exec: the peer and tshark must not hold the report open when the child dies. */
    if (pipe2(lines, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(lines[0]);
        alarm(seconds);
        const int status = body(Report{lines[1]});
        /* What the loggers still buffer: _exit would drop it. */
        fflush(nullptr);
        _exit(status);
    }
    close(lines[1]);
    *text = readAll(lines[0]);
    int status = -1;
    waitpid(child, &status, 0);
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

/* tshark capturing loopback into a file, started once it says it captures. */
struct Capture {
    pid_t pid = -1;
    bool start(const std::string &interface, const std::string &file)
    {
        int messages[2];
        if (pipe(messages) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(messages[1], 2);
            close(messages[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            execlp("tshark", "tshark", "-q", "-i", interface.c_str(), "-w", file.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(messages[1]);
        std::string said;
        const double until = now() + 30; /* a loaded host starts tshark slowly */
        char buffer[512];
        while (said.find("Capturing on") == std::string::npos && now() < until) {
            pollfd p = {messages[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t got = read(messages[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            said.append(buffer, (size_t)got);
        }
        close(messages[0]);
        return said.find("Capturing on") != std::string::npos;
    }
    void stop()
    {
        if (pid <= 0)
            return;
        /* A moment for the last datagrams to reach the file. */
        usleep(200000);
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

/* One tshark reading of the capture file: its standard output. */
inline std::string tshark(const std::string &arguments)
{
    std::string output;
    FILE *pipe = popen(("tshark " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

} // namespace interop

#endif
