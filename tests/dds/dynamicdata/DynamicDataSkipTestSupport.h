#ifndef QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATASKIPTESTSUPPORT_H
#define QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATASKIPTESTSUPPORT_H

#include <string.h>

#include <initializer_list>
#include <vector>

#include "dds/dynamicdata/DynamicDataSkip.h"

/* Little-endian stored bytes (the machine's order) and a walker stream over them. */
struct StoredBytes {
    std::vector<unsigned char> bytes;
    StoredBytes &u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    StoredBytes &u16(uint16_t v) { return u8((uint8_t)v).u8((uint8_t)(v >> 8)); }
    StoredBytes &u32(uint32_t v) { return u16((uint16_t)v).u16((uint16_t)(v >> 16)); }
    StoredBytes &pad(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    /* A sparse entry {id, length} followed by length bytes of filler. */
    StoredBytes &entry(uint16_t id, uint16_t length, uint8_t filler = 0xCC)
    {
        u16(id).u16(length);
        bytes.insert(bytes.end(), length, filler);
        return *this;
    }
};

inline DDS_DynamicDataStream walkerOver(std::vector<unsigned char> &bytes)
{
    DDS_DynamicDataStream s;
    memset(&s, 0, sizeof s);
    QELCdrStream_init(&s.stream);
    QELCdrStream_setBuffer(&s.stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
    s.stream.byteSwap = 0;
    return s;
}

inline int32_t offsetOf(const DDS_DynamicDataStream &s)
{
    return (int32_t)(s.stream.currentPosition - s.stream.bufferStart);
}

#endif
