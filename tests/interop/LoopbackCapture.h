#ifndef QEL_TESTS_INTEROP_LOOPBACKCAPTURE_H
#define QEL_TESTS_INTEROP_LOOPBACKCAPTURE_H

/* The RTPS datagrams a network namespace's loopback carries, as they arrive (needs a packet socket). */
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace interop {

/* One captured RTPS datagram and the port it went to. */
struct Captured {
    std::vector<uint8_t> bytes;
    int port;
};

/* Every UDP datagram on the namespace's loopback that begins as an RTPS message, each once (as received). */
struct LoopbackCapture {
    int fd = -1;
    std::atomic<bool> going{false};
    std::thread thread;
    std::mutex lock;
    std::vector<Captured> datagrams;

    bool start()
    {
        fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        if (fd < 0)
            return false;
        sockaddr_ll at = {};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_IP);
        at.sll_ifindex = (int)if_nametoindex("lo");
        if (bind(fd, (const sockaddr *)&at, sizeof(at)) != 0)
            return false;
        const int buffer = 32 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof(buffer));
        timeval tick = {0, 50000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof(tick));
        going = true;
        thread = std::thread([this] {
            std::vector<uint8_t> packet(70000);
            while (going) {
                sockaddr_ll from = {};
                socklen_t fromLength = sizeof(from);
                const ssize_t got = recvfrom(fd, packet.data(), packet.size(), 0, (sockaddr *)&from, &fromLength);
                /* Loopback shows each packet leaving and arriving: the arrival is kept. */
                if (got < 28 || from.sll_pkttype == PACKET_OUTGOING)
                    continue;
                const size_t header = (size_t)(packet[0] & 0x0F) * 4;
                if (packet[9] != IPPROTO_UDP || (size_t)got < header + 8 + 20)
                    continue;
                const uint8_t *udp = packet.data() + header;
                const uint8_t *payload = udp + 8;
                const size_t length = (size_t)got - header - 8;
                if (memcmp(payload, "RTPS", 4) != 0)
                    continue;
                std::lock_guard<std::mutex> hold(lock);
                datagrams.push_back({std::vector<uint8_t>(payload, payload + length), udp[2] << 8 | udp[3]});
            }
        });
        return true;
    }
    ~LoopbackCapture() { stop(); }
    std::vector<Captured> stop()
    {
        going = false;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            close(fd);
        fd = -1;
        std::lock_guard<std::mutex> hold(lock);
        return datagrams;
    }
};

} // namespace interop

#endif
