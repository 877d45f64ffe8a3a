#ifndef QEL_OSAPI_CPUBITMAP_H
#define QEL_OSAPI_CPUBITMAP_H

#include <stdint.h>

#include "osapi/Types.h"

#define QEL_OSAPI_CPU_BITMAP_WORDS 32

/* CPU n is bit n % 32 of word n / 32. */
struct QELOsapiCpuBitmap {
    uint32_t bits[QEL_OSAPI_CPU_BITMAP_WORDS];
    int32_t rotate;
    int32_t cpuCount;
};

QELBool QELOsapiCpuBitmap_equals(const QELOsapiCpuBitmap *a, const QELOsapiCpuBitmap *b);

#endif
