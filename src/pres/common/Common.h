#ifndef QEL_PRES_PARTICIPANT_COMMON_H
#define QEL_PRES_PARTICIPANT_COMMON_H

#include <stdint.h>

/* Small helpers the presentation layer's users share. */

/* A 64-bit counter kept as two words. */
struct PRESCounter64 {
    uint32_t low;
    uint32_t high;
};

/* Four host-order 32-bit GUID words as 16 octets in network order. */
void PRESCommon_guidToNetworkOrder(unsigned char destination[16], const uint32_t source[4]);
/* Adds 1 with carry from the low into the high word; returns the new value. */
uint64_t PRESCommon_incrementCounter64(PRESCounter64 *counter);

#endif
