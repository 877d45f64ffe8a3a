#ifndef QEL_XCDR_ELEMENTCOPY_H
#define QEL_XCDR_ELEMENTCOPY_H

#include <stdint.h>

#include "xcdr/ExecutionContext.h"

/* Why a step failed: stream class (data or room too short) or data class, with the message and its values. */
struct QELXCdrFailure {
    uint8_t streamClass;
    int32_t messageKind; /* 0: the routine's generic message */
    uint32_t values[2];
};

/*
 * Copies count values of the copy unit between memory and the stream (the
 * byte order of the stream), with the enumerator check. Units 1 (one block
 * of count bytes), 2, 4, 8, 16; a wide character of an XCDR1 program is 2
 * bytes in memory and 4 on the wire.
 */
QELBool QELXCdrElementCopy_write(QELCdrStream *stream, const char *sample, uint32_t count, uint32_t unit,
                                 uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType,
                                 QELXCdrFailure *failure);
QELBool QELXCdrElementCopy_read(QELCdrStream *stream, char *sample, uint32_t count, uint32_t unit,
                                uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType,
                                const QELXCdrDeserializeOptions *options, int32_t defaultEnumerator,
                                QELXCdrFailure *failure);

#endif
