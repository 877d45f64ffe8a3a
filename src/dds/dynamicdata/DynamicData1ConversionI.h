#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA1CONVERSIONI_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA1CONVERSIONI_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicData1PluginLog.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"

/* Helpers shared by the two wire conversions and the primitive mover. */

/* CDR size and alignment of the primitive kinds and enum, first encoding; 0 for other kinds. */
uint32_t DDS_DynamicData1_kindSize(DDS_TCKind kind);
uint32_t DDS_DynamicData1_kindAlignment(DDS_TCKind kind);
/* Kinds that move as raw runs: 1-9, 17-20 and enum. */
DDS_Boolean DDS_DynamicData1_isRunKind(DDS_TCKind kind);

/*
 * Aligns a stream that is only read: never writes padding (received bytes
 * may be read-only) and never moves past the end. False, unmoved, when the
 * padding is not there.
 */
DDS_Boolean DDS_DynamicData1_alignInput(QELCdrStream *stream, int32_t alignment);
/* A 4-aligned unsigned long in the stream's byte order; false, nothing read or written, when it does not fit. */
DDS_Boolean DDS_DynamicData1_readUnsignedLong(QELCdrStream *input, uint32_t *value);
DDS_Boolean DDS_DynamicData1_writeUnsignedLong(QELCdrStream *output, uint32_t value);
/* The accumulator's value aligned to a (a power of two, or 1). */
inline uint32_t DDS_DynamicData1_alignSize(uint32_t size, uint32_t alignment)
{
    return alignment > 1 ? (size + alignment - 1u) & ~(alignment - 1u) : size;
}
/* The type behind any aliases (the type itself when it is none); null with the error set on failure. */
const DDS_TypeCode *DDS_DynamicData1_resolveAlias(const DDS_TypeCode *type, DDS_TCError *ex);
/* The zero value of a type written to the output, or its size added to the accumulator. */
DDS_Boolean DDS_DynamicData1_writeDefault(const DDS_TypeCode *type, uint32_t *sizeAccumulator, QELCdrStream *output);

/* Output-side failures are logged only when the type info asks for it. */
#define DDSDynamicData1Plugin_reportText(INFO, TEXT)                                                                  \
    do {                                                                                                              \
        if ((INFO)->report)                                                                                           \
            QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, \
                       TEXT);                                                                                         \
    } while (0)
#define DDSDynamicData1Plugin_reportSerialization(INFO, WHAT)                               \
    do {                                                                                    \
        if ((INFO)->report)                                                                 \
            QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, QEL_LOG_LEVEL_ERROR, \
                       DDS_DD1PLUGIN_LOG_SERIALIZATION_ERROR_s, WHAT);                      \
    } while (0)

#endif
