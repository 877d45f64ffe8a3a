#ifndef QEL_CDR_SEQUENCEI_H
#define QEL_CDR_SEQUENCEI_H

#include "cdr/Sequence.h"

/* Helpers the sequence and string sources share. */
QELBool QELCdrStream_readSequenceLength(QELCdrStream *stream, uint32_t *length);
QELBool QELCdrStream_writeSequenceLength(QELCdrStream *stream, uint32_t length);
/* Whether count elements of the kind, after their alignment, lie in the window. */
QELBool QELCdrStream_primitiveElementsFit(const QELCdrStream *stream, uint32_t count, QELCdrPrimitiveKind kind);

#endif
