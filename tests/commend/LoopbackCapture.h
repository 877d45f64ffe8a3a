#ifndef QEL_TESTS_COMMEND_LOOPBACKCAPTURE_H
#define QEL_TESTS_COMMEND_LOOPBACKCAPTURE_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

/*
 * Sends datagrams over UDP on 127.0.0.1 while the outside capture tool
 * (dumpcap) records them from the loopback interface into a file. False,
 * with nothing left running, when the tool is missing, may not capture
 * here, or does not start within its bound (a CLOCK_MONOTONIC timed wait on
 * its report that it captures).
 */
class LoopbackCapture {
public:
    static bool run(const std::string &path, const std::vector<std::vector<unsigned char>> &datagrams)
    {
        const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
        const int sender = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = loopback(0);
        socklen_t length = sizeof(to);
        bool ok = receiver >= 0 && sender >= 0 && bind(receiver, (sockaddr *)&to, sizeof(to)) == 0 &&
                  getsockname(receiver, (sockaddr *)&to, &length) == 0;
        pid_t pid = -1;
        int report[2] = {-1, -1};
        if (ok && pipe(report) == 0) {
            const std::string filter = "udp and dst port " + std::to_string(ntohs(to.sin_port));
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
            posix_spawn_file_actions_addclose(&actions, report[0]);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            const char *argv[] = {"dumpcap", "-i", "lo", "-f", filter.c_str(), "-w", path.c_str(), nullptr};
            ok = posix_spawnp(&pid, "dumpcap", &actions, nullptr, const_cast<char **>(argv), environ) == 0;
            posix_spawn_file_actions_destroy(&actions);
            close(report[1]);
        } else {
            ok = false;
        }
        /* Probes until the tool counts one: from then on, every datagram sent is captured. */
        Report progress(report[0]);
        uint32_t sent = 0;
        const std::vector<unsigned char> probe = {'p', 'r', 'o', 'b', 'e'};
        ok = ok && progress.waitFor("Capturing on");
        for (int probes = 0; ok && progress.count() == 0; ++probes) {
            ok = probes < 200 && send(sender, to, probe) && progress.waitForCount(1, 50) >= 0;
            ++sent;
        }
        for (size_t i = 0; ok && i < datagrams.size(); ++i) {
            ok = send(sender, to, datagrams[i]);
            ++sent;
            /* Paced so that the receiver's buffer never overflows before the capture sees the datagram. */
            drain(receiver);
        }
        /* Every datagram counted before the capture stops; the tool tells its count as more arrive. */
        const int64_t all = sent;
        for (int probes = 0; ok && progress.count() < all; ++probes) {
            ok = probes < 200 && send(sender, to, probe) && progress.waitForCount(all, 50) >= 0;
        }
        if (pid > 0) {
            /* Stopped the way it expects to be: it writes what it holds and ends. */
            kill(pid, SIGINT);
            int status = 0;
            waitpid(pid, &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        for (int fd : {report[0], receiver, sender}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return ok;
    }

private:
    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static void drain(int receiver)
    {
        static unsigned char buffer[65536];
        while (recv(receiver, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
        }
    }
    static bool send(int sender, const sockaddr_in &to, const std::vector<unsigned char> &datagram)
    {
        return sendto(sender, datagram.data(), datagram.size(), 0, (const sockaddr *)&to, sizeof(to)) ==
               (ssize_t)datagram.size();
    }

    /* What the tool reports on its standard error: that it captures, then "Packets: N" as it counts. */
    class Report {
    public:
        static const long kBoundMs = 10000;
        explicit Report(int fd) : fd_(fd) {}
        bool waitFor(const char *words)
        {
            return readUntil([&]() { return text_.find(words) != std::string::npos; }, kBoundMs);
        }
        int64_t count() const
        {
            const size_t at = text_.rfind("Packets: ");
            return at == std::string::npos ? 0 : atoll(text_.c_str() + at + 9);
        }
        /* The count once it reaches wanted, or what it is when boundMs have passed; -1 when the tool is gone. */
        int64_t waitForCount(int64_t wanted, long boundMs)
        {
            const bool reached = readUntil([&]() { return count() >= wanted; }, boundMs);
            return reached || !gone_ ? count() : -1;
        }

    private:
        /* A CLOCK_MONOTONIC timed wait on the report until done() holds; false when the bound passed first. */
        template <typename Done>
        bool readUntil(Done done, long boundMs)
        {
            struct timespec start;
            clock_gettime(CLOCK_MONOTONIC, &start);
            while (!done()) {
                struct timespec now;
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
                pollfd p = {fd_, POLLIN, 0};
                if (fd_ < 0 || gone_ || elapsedMs >= boundMs || poll(&p, 1, (int)(boundMs - elapsedMs)) <= 0) {
                    return false;
                }
                char chunk[256];
                const ssize_t n = read(fd_, chunk, sizeof(chunk));
                if (n <= 0) {
                    gone_ = true;
                    return false;
                }
                text_.append(chunk, (size_t)n);
            }
            return true;
        }
        int fd_;
        bool gone_ = false;
        std::string text_;
    };
};

#endif
