#ifndef QEL_TESTS_COMMEND_SRWRITERMESSAGES_H
#define QEL_TESTS_COMMEND_SRWRITERMESSAGES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mig/Rtps.h"

/* The submessages of a sent message, read back field by field. */
struct SrSentSubmessage {
    uint8_t id;
    uint8_t flags;
    bool little;
    std::string body;

    uint32_t word(size_t at) const
    {
        const unsigned char *b = (const unsigned char *)body.data() + at;
        return little ? (b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t)b[3] << 24))
                      : (((uint32_t)b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
    }
    uint16_t half(size_t at) const
    {
        const unsigned char *b = (const unsigned char *)body.data() + at;
        return little ? (uint16_t)(b[0] | (b[1] << 8)) : (uint16_t)((b[0] << 8) | b[1]);
    }
    /* Reader ids are not byte-ordered; every writer and reader id is read as sent. */
    uint32_t bigWord(size_t at) const
    {
        const unsigned char *b = (const unsigned char *)body.data() + at;
        return ((uint32_t)b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    }
    int64_t sn(size_t at) const { return ((int64_t)(int32_t)word(at) << 32) | word(at + 4); }

    /* HEARTBEAT: reader, writer, first, last, count. */
    int64_t heartbeatFirst() const { return sn(8); }
    int64_t heartbeatLast() const { return sn(16); }
    uint32_t heartbeatCount() const { return word(24); }
    /* DATA: extra flags, octets to inline QoS, reader, writer, sn. */
    uint32_t dataReader() const { return bigWord(4); }
    int64_t dataSn() const { return sn(12); }
    std::string dataInlineQos() const
    {
        const size_t start = 8 + half(2);
        return body.substr(start);
    }
};

inline std::vector<SrSentSubmessage> srSubmessagesOf(const std::string &message)
{
    std::vector<SrSentSubmessage> out;
    size_t offset = MIG_RTPS_HEADER_SIZE;
    while (offset + 4 <= message.size()) {
        SrSentSubmessage s;
        s.id = (uint8_t)message[offset];
        s.flags = (uint8_t)message[offset + 1];
        s.little = (s.flags & 1) != 0;
        const unsigned char *l = (const unsigned char *)message.data() + offset + 2;
        uint32_t length = s.little ? (uint32_t)(l[0] | (l[1] << 8)) : (uint32_t)((l[0] << 8) | l[1]);
        if (length == 0 || offset + 4 + length > message.size()) {
            length = (uint32_t)(message.size() - offset - 4);
        }
        s.body = message.substr(offset + 4, length);
        out.push_back(s);
        offset += 4 + length;
    }
    return out;
}

inline std::vector<uint8_t> srIdsOf(const std::string &message)
{
    std::vector<uint8_t> ids;
    for (const SrSentSubmessage &s : srSubmessagesOf(message)) {
        ids.push_back(s.id);
    }
    return ids;
}

#endif
