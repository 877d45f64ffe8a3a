#ifndef QEL_TESTS_COMMEND_RELIABLECHANNELWIRE_H
#define QEL_TESTS_COMMEND_RELIABLECHANNELWIRE_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

/* The submessages of an RTPS message as a channel test reads them back: where each body starts, its length. */
struct ReliableChannelWireSubmessage {
    uint8_t id;
    bool little;
    size_t body;
    size_t length;
};

inline std::vector<ReliableChannelWireSubmessage> reliableChannelWireSubmessages(const std::vector<unsigned char> &m)
{
    std::vector<ReliableChannelWireSubmessage> out;
    size_t at = 20;
    while (at + 4 <= m.size()) {
        const bool little = (m[at + 1] & 0x01) != 0;
        const size_t length = little ? (size_t)(m[at + 2] | m[at + 3] << 8) : (size_t)(m[at + 2] << 8 | m[at + 3]);
        const size_t end = length == 0 ? m.size() : std::min(m.size(), at + 4 + length);
        out.push_back(ReliableChannelWireSubmessage{m[at], little, at + 4, end - at - 4});
        at = end;
    }
    return out;
}

inline uint32_t reliableChannelWireWord(const std::vector<unsigned char> &m, size_t at, bool little)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        v = (v << 8) | m.at(at + (size_t)(little ? 3 - k : k));
    }
    return v;
}

inline int64_t reliableChannelWireSn(const std::vector<unsigned char> &m, size_t at, bool little)
{
    return ((int64_t)(int32_t)reliableChannelWireWord(m, at, little) << 32) |
           reliableChannelWireWord(m, at + 4, little);
}

#endif
