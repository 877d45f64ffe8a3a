#include "osapi/CpuBitmap.h"

QELBool QELOsapiCpuBitmap_equals(const QELOsapiCpuBitmap *a, const QELOsapiCpuBitmap *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b ? QEL_TRUE : QEL_FALSE;
    }
    if (a->cpuCount != b->cpuCount) {
        return QEL_FALSE;
    }
    for (int i = 0; i < QEL_OSAPI_CPU_BITMAP_WORDS; ++i) {
        if (a->bits[i] != b->bits[i]) {
            return QEL_FALSE;
        }
    }
    return a->rotate == b->rotate ? QEL_TRUE : QEL_FALSE;
}
