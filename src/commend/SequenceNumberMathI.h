#ifndef QEL_COMMEND_SEQUENCENUMBERMATHI_H
#define QEL_COMMEND_SEQUENCENUMBERMATHI_H

#include <stdint.h>

#include "reda/SequenceNumber.h"

/*
 * Arithmetic on two-word sequence numbers (high signed, low unsigned), kept in
 * one place so that every service carries and borrows the same way.
 */
void COMMENDSequenceNumber_add(REDASequenceNumber *result, const REDASequenceNumber *left,
                               const REDASequenceNumber *right);
void COMMENDSequenceNumber_subtract(REDASequenceNumber *result, const REDASequenceNumber *left,
                                    const REDASequenceNumber *right);
void COMMENDSequenceNumber_addInt(REDASequenceNumber *result, const REDASequenceNumber *left, uint32_t count);

/* |a - b|, or 0x7FFFFFFF when it does not fit in 31 bits. */
uint32_t MIGRtpsSequenceNumber_getDistance(const REDASequenceNumber *a, const REDASequenceNumber *b);

#endif
