#ifndef QEL_XCDR_SERIALIZEDSIZE_H
#define QEL_XCDR_SERIALIZEDSIZE_H

#include "xcdr/ExecutionContext.h"

/* The largest size reported; a size at or above 0x7FFFFC00 becomes this and sets sizeLimitReached. */
#define QELXCDR_SIZE_CEILING 0x7FFFFBFFu

/*
 * Sizes counted exactly as serialization lays the data out: of one sample,
 * the largest and the smallest of the type. On success the size of the
 * sample is added to *size (max and min of a program without instructions:
 * its precomputedSize is stored). A counting stream in the context gives the
 * starting offset (bytes before the sample, such as the encapsulation).
 */
QELBool QELXCdrInterpreter_getSerSampleSize(uint32_t *size, const void *sample, const DDS_TypeCode *type,
                                            const QELXCdrProgram *program, QELXCdrExecutionContext *context);
QELBool QELXCdrInterpreter_getSerSampleMaxSize(uint32_t *size, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context);
QELBool QELXCdrInterpreter_getSerSampleMinSize(uint32_t *size, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context);

/*
 * Advances the counting stream by what the string instruction would write for
 * the sample (lengths, characters and terminators); false after logging when
 * a string or sequence is longer than its bound or cannot be reached.
 */
QELBool QELXCdrInterpreter_skipStringFromSample(QELCdrStream *stream, const QELXCdrProgram *program,
                                                const QELXCdrInstruction *instruction, const void *sample,
                                                const DDS_TypeCode *type, void *userParam);

#endif
