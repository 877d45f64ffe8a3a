#ifndef QEL_TESTS_MIG_PCAPWRITER_H
#define QEL_TESTS_MIG_PCAPWRITER_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

/* Writes UDP datagrams from 127.0.0.1:7411 to 127.0.0.1:7410 as Ethernet frames of a pcap file. */
class PcapWriter {
public:
    static bool write(const std::string &path, const std::vector<std::vector<unsigned char>> &datagrams)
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
            frame[12] = 0x08;
            const size_t ipLength = 20 + 8 + payload.size();
            std::vector<unsigned char> ip = {0x45, 0, (unsigned char)(ipLength >> 8), (unsigned char)ipLength, 0, 0,
                                             0x40, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
            uint32_t sum = 0;
            for (size_t i = 0; i < ip.size(); i += 2) {
                sum += (uint32_t)(ip[i] << 8 | ip[i + 1]);
            }
            while (sum >> 16) {
                sum = (sum & 0xFFFF) + (sum >> 16);
            }
            ip[10] = (unsigned char)(~sum >> 8);
            ip[11] = (unsigned char)~sum;
            frame.insert(frame.end(), ip.begin(), ip.end());
            const size_t udpLength = 8 + payload.size();
            const unsigned char udp[8] = {0x1C, 0xF3, 0x1C, 0xF2, (unsigned char)(udpLength >> 8),
                                          (unsigned char)udpLength, 0, 0};
            frame.insert(frame.end(), udp, udp + 8);
            frame.insert(frame.end(), payload.begin(), payload.end());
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
