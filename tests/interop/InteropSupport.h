#ifndef QEL_TESTS_INTEROP_INTEROPSUPPORT_H
#define QEL_TESTS_INTEROP_INTEROPSUPPORT_H

/*
 * What the namespace tests share: a monotonic clock in seconds, shell
 * commands, the child's report lines and the child that writes them, a peer
 * program of another system, a tshark capture and a tshark reading.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CommandOutput.h"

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

/* Moves the calling process into a network of its own, its loopback up; false where none can be made here. */
inline bool enterOwnNetwork()
{
    return unshare(CLONE_NEWNET) == 0 && run("ip link set lo up");
}

/* The exit status by which a test's child says that what it needs is missing here: the test is skipped. */
const int kSkip = 77;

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

/* Report lines read back: name -> value, once for each line that gave the name. */
inline std::multimap<std::string, std::string> readReport(const std::string &text)
{
    std::multimap<std::string, std::string> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        found.emplace(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
    }
    return found;
}

/* The first value reported under the name; empty when none was. */
inline std::string reportValue(const std::multimap<std::string, std::string> &report, const std::string &name)
{
    const auto at = report.find(name);
    return at == report.end() ? std::string() : at->second;
}

/* Each named value of the report (its text given for the failure message) is "1"; "(not reported)" when missing. */
inline void expectReportedOnes(const std::multimap<std::string, std::string> &report, const std::string &text,
                               std::initializer_list<const char *> names)
{
    for (const char *name : names)
        EXPECT_EQ(report.count(name) ? reportValue(report, name) : "(not reported)", "1") << name << "\n" << text;
}

/* Reads a line from the other process within seconds; empty when none came. */
inline std::string readLine(int fd, double seconds)
{
    std::string line;
    const double until = now() + seconds;
    while (now() < until) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return std::string();
}

inline void writeLine(int fd, const std::string &line)
{
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) {
        /* the other side is gone: its report says so */
    }
}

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

/*
 * runReportingChild with the body run in a network namespace of its own, loopback up; *skipped (the status then
 * meaningless) when no such namespace can be made.
 */
template <typename Body>
bool runReportingChildInOwnNetwork(unsigned seconds, Body body, std::string *text, int *exitStatus, bool *skipped)
{
    const bool ran = runReportingChild(
        seconds, [&body](const Report &report) { return enterOwnNetwork() ? body(report) : kSkip; }, text, exitStatus);
    *skipped = ran && *exitStatus == kSkip;
    return ran;
}

/*
 * runReportingChildInOwnNetwork as a test runs it: the lines the child reported into *text; false when the test is
 * to go no further, having been skipped (no network namespace here) or failed (no pipe, or the child did not end
 * with status 0; the failure names the status, after `context`, and the lines).
 */
template <typename Body>
bool ranInOwnNetwork(unsigned seconds, Body body, std::string *text, const std::string &context = "")
{
    int status = -1;
    bool skipped = false;
    if (!runReportingChildInOwnNetwork(seconds, body, text, &status, &skipped)) {
        ADD_FAILURE() << "no pipe for the child's report";
        return false;
    }
    if (skipped) {
        /* GTEST_SKIP returns from the function it stands in: a lambda's, so that this one can say false. */
        [] { GTEST_SKIP() << "no network namespace of our own here (needs CAP_SYS_ADMIN and iproute2)"; }();
        return false;
    }
    EXPECT_EQ(status, 0) << context << *text;
    return status == 0;
}

/* One UDP datagram to an IPv4 address and port, from a socket of its own. */
inline bool sendDatagram(const std::vector<uint8_t> &message, const char *address, int port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    const bool sent =
        inet_pton(AF_INET, address, &to.sin_addr) == 1 &&
        sendto(s, message.data(), message.size(), 0, (const sockaddr *)&to, sizeof(to)) == (ssize_t)message.size();
    close(s);
    return sent;
}

/* Whether the file holds text anywhere (false when it cannot be read). */
inline bool fileHolds(const std::string &file, const std::string &text)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    /*
     * readAll closes it: closed again, the number may already name another thread's descriptor (a participant's
     * socket, or the netlink socket of a getifaddrs under way, which aborts the process on EBADF).
     */
    return readAll(fd).find(text) != std::string::npos;
}

/*
 * The UDP datagrams the kernel dropped so far in this network namespace for a socket's full receive buffer (the
 * "RcvbufErrors" column of /proc/net/snmp); -1 when that cannot be read.
 */
inline int64_t udpReceiveBufferDrops()
{
    const int fd = open("/proc/net/snmp", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    /* Two lines start "Udp:": the column names, then their values. */
    std::istringstream lines(readAll(fd));
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
        if (line.compare(0, 4, "Udp:") != 0)
            continue;
        std::istringstream words(line.substr(4));
        std::vector<std::string> row;
        for (std::string word; words >> word;)
            row.push_back(word);
        if (names.empty()) {
            names = row;
            continue;
        }
        for (size_t i = 0; i < names.size() && i < row.size(); ++i) {
            if (names[i] == "RcvbufErrors")
                return strtoll(row[i].c_str(), nullptr, 10);
        }
        return -1;
    }
    return -1;
}

/*
 * A peer program of another system, its standard input and output on pipes, its configuration in CYCLONEDDS_URI:
 * the lines it printed, what is told to it, its leaving ("quit", answered by "bye").
 */
struct PeerProcess {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
    std::vector<std::string> lines;

    /* arguments[0] is the program. */
    bool start(const std::vector<std::string> &arguments, const std::string &configuration)
    {
        int toPeer[2], fromPeer[2];
        if (arguments.empty() || pipe(toPeer) != 0 || pipe(fromPeer) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            /* A child that dies (its alarm, a crash) takes the peer with it. */
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(toPeer[0], 0);
            dup2(fromPeer[1], 1);
            close(toPeer[1]);
            close(fromPeer[0]);
            setenv("CYCLONEDDS_URI", configuration.c_str(), 1);
            std::vector<char *> argv;
            for (const std::string &each : arguments)
                argv.push_back(const_cast<char *>(each.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toPeer[0]);
        close(fromPeer[1]);
        input = toPeer[1];
        output = fromPeer[0];
        fcntl(output, F_SETFL, O_NONBLOCK);
        return pid > 0;
    }
    /* Reads what the peer printed within milliseconds; false once its output ended. */
    bool poll(int milliseconds)
    {
        pollfd p = {output, POLLIN, 0};
        if (::poll(&p, 1, milliseconds) <= 0)
            return true;
        char buffer[4096];
        const ssize_t got = read(output, buffer, sizeof(buffer));
        if (got <= 0)
            return got < 0;
        pending.append(buffer, (size_t)got);
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            lines.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
        return true;
    }
    /* The count after the last "matched <kind> " line it printed; -1 before the first. */
    int lastMatched(const std::string &kind) const
    {
        const std::string lead = "matched " + kind + " ";
        int count = -1;
        for (const std::string &each : lines) {
            if (each.compare(0, lead.size(), lead) == 0)
                count = atoi(each.c_str() + lead.size());
        }
        return count;
    }
    /* Whether it printed the line, alone or followed by more words. */
    bool printed(const std::string &line) const
    {
        for (const std::string &each : lines) {
            if (each == line || each.compare(0, line.size() + 1, line + " ") == 0)
                return true;
        }
        return false;
    }
    void send(const std::string &line) const
    {
        const std::string text = line + "\n";
        if (write(input, text.data(), text.size()) < 0) {
            /* the peer is gone: its output says so */
        }
    }
    /* Tells the peer to leave and waits for it; true once it said goodbye and ended well. */
    bool stop(double seconds)
    {
        send("quit");
        const double until = now() + seconds;
        while (!printed("bye") && now() < until && poll(50)) {
        }
        close(input);
        int status = -1;
        pid_t ended = 0;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && now() < until) {
            usleep(10000);
        }
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(output);
        return printed("bye") && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

/*
 * The display filter of the frames tshark finds malformed, but for three of ours that are not RTPS messages: the
 * locator pings (the header and "HUVAPING", read by the dissector as a submessage), the single zero octet that
 * wakes a receive thread, and the capture's markers to the discard port (Capture::awaitMarker); a port another
 * protocol is registered on, the wake-up's destination or a marker's ephemeral source, reads them as that
 * protocol's.
 */
const char *const kMalformedFramesFilter =
    "_ws.malformed && !(udp.payload == 52:54:50:53:02:01:01:01:48:55:56:41:50:49:4e:47)"
    " && !(udp.length == 9 && udp.payload == 00) && !(udp.dstport == 9 && udp.payload contains \"qel capture \")";

/* tshark capturing loopback into a file, started once it says it captures. */
struct Capture {
    pid_t pid = -1;
    std::string file;
    /* tshark's standard error, held open until it has stopped: closed earlier, its next line would end it (SIGPIPE)
     * and cut the capture short. */
    int messages = -1;
    bool start(const std::string &interface, const std::string &file)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(ends[1], 2);
            close(ends[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            /* A kernel buffer of 64 MiB, not the default 2: on loopback (MTU 64 KiB) the default holds a few dozen
             * packets, and a burst of announcements to every port of a domain, while the capture waits for the
             * processor, was dropped by the kernel before the capture read it. */
            execlp("tshark", "tshark", "-q", "-B", "64", "-i", interface.c_str(), "-w", file.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(ends[1]);
        std::string said;
        const double until = now() + 30; /* a loaded host starts tshark slowly */
        char buffer[512];
        while (said.find("Capturing on") == std::string::npos && now() < until) {
            pollfd p = {ends[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t got = read(ends[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            said.append(buffer, (size_t)got);
        }
        this->messages = ends[0];
        this->file = file;
        if (said.find("Capturing on") == std::string::npos)
            return false;
        /*
         * Said before the capture takes the interface's packets: what a run sent at once went missing from the file
         * (a discovery that completes within the first moment). A marker in the file says the capture has begun.
         */
        return awaitMarker("begins");
    }
    /*
     * A datagram of ours to the loopback's discard port, sent again until the file holds it: true once it does.
     * The capture reads the kernel's ring in blocks and writes the file every half second; stopped while it lags
     * behind (a loaded host), it drops what it has not read yet, and a run's own packets went missing from the file.
     * A last marker, once in the file, says that everything sent before it is there too.
     */
    bool awaitMarker(const char *what)
    {
        static int count = 0;
        const std::string marker =
            std::string("qel capture ") + what + " " + std::to_string(getpid()) + " " + std::to_string(++count);
        for (const double until = now() + 30; now() < until;) {
            if (!sendDatagram(std::vector<uint8_t>(marker.begin(), marker.end()), "127.0.0.1", 9))
                return false;
            for (const double next = now() + 0.6; now() < next;) {
                if (fileHolds(file, marker))
                    return true;
                usleep(20000);
            }
        }
        return false;
    }
    void stop()
    {
        if (pid <= 0)
            return;
        /* A moment for the last datagrams to be sent. */
        usleep(200000);
        awaitMarker("end");
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        if (messages >= 0)
            close(messages);
        messages = -1;
    }
};

/*
 * One tshark reading of the capture file: its standard output. A datagram goes to the RTPS dissector when it is RTPS,
 * whatever its port: a peer's ephemeral port can be one that tshark gives to another protocol (47000, 34980), which
 * would read RTPS there as that protocol's malformed packets.
 */
inline std::string tshark(const std::string &arguments)
{
    std::string output;
    FILE *pipe = popen(("tshark -o udp.try_heuristic_first:TRUE " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

/*
 * The namespace's child of a two-process run: loopback up, the capture, then A and B, each ended within the
 * seconds given. a(report, toB, fromB) and b(report, pid of A, toA, fromA) talk over two pipes. skipStatus when
 * no network namespace of our own can be made.
 */
template <typename A, typename B>
int runTwoInNamespace(const std::string &captureFile, const Report &report, int skipStatus, unsigned seconds, A runA,
                      B runB)
{
    if (!enterOwnNetwork())
        return skipStatus;
    Capture capture;
    if (!capture.start("lo", captureFile)) {
        report.put("failed", std::string("tshark did not start capturing"));
        return 1;
    }
    int aToB[2], bToA[2];
    if (pipe(aToB) != 0 || pipe(bToA) != 0) {
        capture.stop();
        return 1;
    }
    const pid_t a = fork();
    if (a == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        alarm(seconds);
        const int status = runA(report, aToB[1], bToA[0]);
        fflush(nullptr);
        _exit(status);
    }
    const pid_t b = fork();
    if (b == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        alarm(seconds);
        const int status = runB(report, a, bToA[1], aToB[0]);
        fflush(nullptr);
        _exit(status);
    }
    int failed = 0;
    for (pid_t each : {a, b}) {
        int status = -1;
        waitpid(each, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            report.put("failed", std::string(each == a ? "A" : "B") + " ended with " + std::to_string(status));
            ++failed;
        }
    }
    capture.stop();
    return failed == 0 ? 0 : 1;
}

/*
 * One captured run of a test suite: a child runs the suite's body in a network namespace of its own while tshark
 * captures it; its report lines are read back by name. The capture is kept when a test of the suite failed.
 */
struct CapturedRun {
    std::multimap<std::string, std::string> report;
    std::string all;
    std::string captureFile;
    char directory[40] = {};
    const char *skipped = nullptr;
    int exitStatus = -1;
    bool failed = false;

    /* body(captureFile, report) returns the child's exit status, skipStatus when it cannot make its namespace. */
    template <typename Body>
    void start(const char *directoryTemplate, unsigned seconds, Body body, int skipStatus)
    {
        if (!haveTshark()) {
            skipped = "tshark is not installed (scripts/setup.sh installs it)";
            return;
        }
        snprintf(directory, sizeof(directory), "%s", directoryTemplate);
        if (mkdtemp(directory) == nullptr) {
            directory[0] = '\0';
            skipped = "no temporary directory";
            return;
        }
        /* tshark's capture helper drops its privileges: the file's directory must be open to it. */
        chmod(directory, 0777);
        captureFile = std::string(directory) + "/capture.pcapng";
        std::string text;
        const std::string file = captureFile;
        if (!runReportingChild(
                seconds, [&body, &file](const Report &lines) { return body(file, lines); }, &text, &exitStatus))
            return;
        if (exitStatus == skipStatus) {
            skipped = "no network namespace of our own here (needs CAP_SYS_ADMIN and iproute2)";
            return;
        }
        report = readReport(text);
        all = text;
    }
    void finish()
    {
        if (directory[0] == '\0')
            return;
        if (failed) {
            printf("capture kept in %s\n", captureFile.c_str());
            return;
        }
        unlink(captureFile.c_str());
        rmdir(directory);
    }
    std::string value(const std::string &name) const { return reportValue(report, name); }
    std::vector<std::string> values(const std::string &name) const
    {
        std::vector<std::string> found;
        for (auto at = report.equal_range(name); at.first != at.second; ++at.first)
            found.push_back(at.first->second);
        return found;
    }
    /* One field of every frame that matches a display filter, one a line. */
    std::string fields(const std::string &filter, const std::string &field) const
    {
        return tshark("-r " + captureFile + " -Y '" + filter + "' -T fields -e " + field);
    }
};

} // namespace interop

#endif
