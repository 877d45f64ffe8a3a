#ifndef QEL_TESTS_SUPPORT_PCAPWRITER_H
#define QEL_TESTS_SUPPORT_PCAPWRITER_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

/*
 * Writes UDP datagrams from port 7411 to port 7410 of 127.0.0.1 (or of ::1)
 * as Ethernet frames of a pcap file.
 */
class PcapWriter {
public:
    static bool write(const std::string &path, const std::vector<std::vector<unsigned char>> &datagrams,
                      bool ipv6 = false)
    {
        FILE *file = fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        std::vector<unsigned char> out;
        put32(out, 0xA1B2C3D4u);
        put16(out, 2);
        put16(out, 4);
        put32(out, 0);
        put32(out, 0);
        put32(out, 262144);
        put32(out, 1); /* Ethernet */
        uint32_t second = 1700000000;
        for (const auto &payload : datagrams) {
            std::vector<unsigned char> frame(14, 0);
            const size_t udpLength = 8 + payload.size();
            std::vector<unsigned char> udp = {
                0x1C, 0xF3, 0x1C, 0xF2, (unsigned char)(udpLength >> 8), (unsigned char)udpLength, 0, 0};
            udp.insert(udp.end(), payload.begin(), payload.end());
            if (ipv6) {
                frame[12] = 0x86;
                frame[13] = 0xDD;
                std::vector<unsigned char> ip(40, 0);
                ip[0] = 0x60;
                ip[4] = (unsigned char)(udpLength >> 8);
                ip[5] = (unsigned char)udpLength;
                ip[6] = 17;
                ip[7] = 64;
                ip[23] = 1; /* from ::1 */
                ip[39] = 1; /* to ::1 */
                /* IPv6 forbids a zero UDP checksum: the pseudo-header's addresses, length and protocol, then UDP. */
                uint32_t sum = sumOf(std::vector<unsigned char>(ip.begin() + 8, ip.end())) + (uint32_t)udpLength + 17;
                sum += sumOf(udp);
                uint16_t check = (uint16_t)~fold(sum);
                if (check == 0) {
                    check = 0xFFFF;
                }
                udp[6] = (unsigned char)(check >> 8);
                udp[7] = (unsigned char)check;
                frame.insert(frame.end(), ip.begin(), ip.end());
            } else {
                frame[12] = 0x08;
                const size_t ipLength = 20 + udpLength;
                std::vector<unsigned char> ip = {0x45,
                                                 0,
                                                 (unsigned char)(ipLength >> 8),
                                                 (unsigned char)ipLength,
                                                 0,
                                                 0,
                                                 0x40,
                                                 0,
                                                 64,
                                                 17,
                                                 0,
                                                 0,
                                                 127,
                                                 0,
                                                 0,
                                                 1,
                                                 127,
                                                 0,
                                                 0,
                                                 1};
                const uint16_t check = (uint16_t)~fold(sumOf(ip));
                ip[10] = (unsigned char)(check >> 8);
                ip[11] = (unsigned char)check;
                frame.insert(frame.end(), ip.begin(), ip.end());
            }
            frame.insert(frame.end(), udp.begin(), udp.end());
            put32(out, second++);
            put32(out, 0);
            put32(out, (uint32_t)frame.size());
            put32(out, (uint32_t)frame.size());
            out.insert(out.end(), frame.begin(), frame.end());
        }
        bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
        return fclose(file) == 0 && ok;
    }

private:
    /* The one's-complement sum of big-endian 16-bit words, an odd last byte padded with zero. */
    static uint32_t sumOf(const std::vector<unsigned char> &bytes)
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < bytes.size(); i += 2) {
            sum += (uint32_t)(bytes[i] << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0));
        }
        return sum;
    }
    static uint16_t fold(uint32_t sum)
    {
        while (sum >> 16) {
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        return (uint16_t)sum;
    }
    static void put32(std::vector<unsigned char> &out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            out.push_back((unsigned char)(value >> (8 * i)));
        }
    }
    static void put16(std::vector<unsigned char> &out, uint16_t value)
    {
        out.push_back((unsigned char)value);
        out.push_back((unsigned char)(value >> 8));
    }
};

#endif
