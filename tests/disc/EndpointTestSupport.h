#ifndef QEL_TESTS_DISC_ENDPOINTTESTSUPPORT_H
#define QEL_TESTS_DISC_ENDPOINTTESTSUPPORT_H

#include <stdio.h>

#include <string>
#include <vector>

/* Reading and building the parameter lists of the discovery samples' tests. */

using EndpointBytes = std::vector<unsigned char>;

/* The ids of a written list, in order. */
inline std::vector<uint16_t> endpointIdsOf(const EndpointBytes &list, bool bigEndian = false)
{
    std::vector<uint16_t> ids;
    size_t at = 0;
    while (at + 4 <= list.size()) {
        const uint16_t id =
            bigEndian ? (uint16_t)(list[at] << 8 | list[at + 1]) : (uint16_t)(list[at + 1] << 8 | list[at]);
        const uint16_t length =
            bigEndian ? (uint16_t)(list[at + 2] << 8 | list[at + 3]) : (uint16_t)(list[at + 3] << 8 | list[at + 2]);
        ids.push_back(id);
        at += 4 + length;
        if (id == 1)
            break;
    }
    return ids;
}

inline bool endpointHasId(const std::vector<uint16_t> &ids, uint16_t id)
{
    for (uint16_t each : ids)
        if (each == id)
            return true;
    return false;
}

/* One little-endian parameter with a short header. */
inline EndpointBytes endpointParameter(uint16_t id, const EndpointBytes &value)
{
    EndpointBytes out = {(unsigned char)id, (unsigned char)(id >> 8), (unsigned char)value.size(),
                         (unsigned char)(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

/* The parameters, then the sentinel. */
inline EndpointBytes endpointList(std::initializer_list<EndpointBytes> parameters)
{
    EndpointBytes out;
    for (const EndpointBytes &p : parameters)
        out.insert(out.end(), p.begin(), p.end());
    out.insert(out.end(), {1, 0, 0, 0});
    return out;
}

inline std::string endpointHexOf(const EndpointBytes &bytes)
{
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        snprintf(two, sizeof(two), "%02x", b);
        out += two;
    }
    return out;
}

inline size_t endpointOccurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

inline void endpointPut16(EndpointBytes &out, uint16_t value, bool little)
{
    out.push_back((unsigned char)(little ? value : value >> 8));
    out.push_back((unsigned char)(little ? value >> 8 : value));
}

inline void endpointPut32(EndpointBytes &out, uint32_t value, bool little)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back((unsigned char)(little ? value >> (8 * i) : value >> (8 * (3 - i))));
    }
}

/* One RTPS message with one DATA (sequence number 1) from a builtin writer to its reader. */
inline EndpointBytes endpointDataMessage(const EndpointBytes &payload, bool little, uint32_t readerId = 0x000100C7u,
                                         uint32_t writerId = 0x000100C2u)
{
    EndpointBytes out = {'R', 'T', 'P', 'S', 2, 3, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    out.push_back(0x15);
    out.push_back((unsigned char)(0x04 | (little ? 0x01 : 0x00)));
    endpointPut16(out, (uint16_t)(20 + payload.size()), little);
    endpointPut16(out, 0, little);
    endpointPut16(out, 16, little);
    for (uint32_t id : {readerId, writerId}) {
        out.insert(out.end(),
                   {(unsigned char)(id >> 24), (unsigned char)(id >> 16), (unsigned char)(id >> 8), (unsigned char)id});
    }
    endpointPut32(out, 0, little);
    endpointPut32(out, 1, little);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

#endif
