#pragma once

#include <stdint.h>

#include <vector>

#include "mig/Rtps.h"

/* Expected inline-QoS bytes, built field by field in either byte order. */
typedef std::vector<unsigned char> Bytes;

inline void put16(Bytes *out, uint16_t value, bool little)
{
    unsigned char b[2];
    MIGRtps_write16(b, value, little ? QEL_TRUE : QEL_FALSE);
    for (unsigned char byte : b) {
        out->push_back(byte);
    }
}

inline void put32(Bytes *out, uint32_t value, bool little)
{
    unsigned char b[4];
    MIGRtps_write32(b, value, little ? QEL_TRUE : QEL_FALSE);
    for (unsigned char byte : b) {
        out->push_back(byte);
    }
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    for (unsigned char byte : b) {
        a.push_back(byte);
    }
    return a;
}

/* The sentinel as this writer ends every inline QoS: PID 1 with a length field of 1. */
inline Bytes sentinel(bool little)
{
    Bytes out;
    put16(&out, 1, little);
    put16(&out, 1, little);
    return out;
}
