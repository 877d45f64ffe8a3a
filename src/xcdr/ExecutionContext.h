#ifndef QEL_XCDR_EXECUTIONCONTEXT_H
#define QEL_XCDR_EXECUTIONCONTEXT_H

#include <stdint.h>
#include <string.h>

#include "cdr/Stream.h"
#include "xcdr/Program.h"

/* One record per top-level call, handed to every nested run. */
struct QELXCdrExecutionContext {
    void *userParam;
    void *pluginParam;
    void *pluginEndpointData;
    uint8_t logStreamErrors;
    uint8_t logDataErrors;
    uint8_t streamError; /* 1 at the start of a run; 0 once a failure is of the data class */
    QELXCdrProgram *currentProgram;
    DDS_TypeCode *currentTypeCode;
    uint16_t encapsulationId;
    uint8_t keyOnly;
    uint32_t sizeLimitReached;
    QELCdrStream *countingStream;
    uint8_t omitDelimiters;
    uint8_t extendedHeaders;
    const QELCdrTypeCodeAnnotations *rangeOverride;
    uint32_t nestingDepth; /* nested runs in progress: recursive types cannot exhaust the stack */
};

/* How deep nested runs may go before a run fails (a data-class failure). */
#define QEL_XCDR_MAX_NESTING_DEPTH 100

struct QELXCdrDeserializeOptions {
    uint8_t substituteUnknownEnumerators;
    uint8_t substituteUnknownDiscriminators;
};

/*
 * The in-memory sequence a sample holds when its binding gives no access
 * callbacks: the interpreter reads and fills it in place and never
 * allocates for it (a received length above maximum fails).
 */
struct QELXCdrSampleSequence {
    void *buffer;
    uint32_t length;
    uint32_t maximum;
};

/* Programs of DHEADER, primitive and primitive-sequence instructions only, on streams that need no swap. */
QELBool QELXCdrInterpreter_fastSerializeSample(QELCdrStream *stream, const void *sample, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context);
QELBool QELXCdrInterpreter_fastDeserializeSample(void *sample, QELCdrStream *stream, const DDS_TypeCode *type,
                                                 const QELXCdrProgram *program,
                                                 const QELXCdrDeserializeOptions *options,
                                                 QELXCdrExecutionContext *context);

/*
 * A program that is one block (its blockSize is not 0) is one copy: these
 * make it inline, before any context is touched, for callers that hold the
 * program. False, with nothing moved, when the program is no such block or
 * the stream does not take it as one (byte order, alignment, room): the
 * caller then runs the program as usual, which also reports the failure.
 */
inline bool QELXCdrInterpreter_blockFits(const QELCdrStream *stream, const QELXCdrProgram *program)
{
    uint32_t n = program->blockSize;
    if (n == 0 || stream->byteSwap ||
        (((uint64_t)(stream->currentPosition - stream->alignmentOrigin)) & program->blockAlignmentMask) != 0)
        return false;
    return QELCdrStream_checkSize(stream, (int64_t)n) != 0;
}

inline bool QELXCdrInterpreter_serializeBlock(QELCdrStream *stream, const void *sample, const QELXCdrProgram *program)
{
    if (!QELXCdrInterpreter_blockFits(stream, program))
        return false;
    memcpy(stream->currentPosition, (const char *)sample + program->blockOffset, program->blockSize);
    stream->currentPosition += program->blockSize;
    return true;
}

inline bool QELXCdrInterpreter_deserializeBlock(void *sample, QELCdrStream *stream, const QELXCdrProgram *program)
{
    if (!QELXCdrInterpreter_blockFits(stream, program))
        return false;
    memcpy((char *)sample + program->blockOffset, stream->currentPosition, program->blockSize);
    stream->currentPosition += program->blockSize;
    return true;
}

/* Logs the range message itself (whatever the context's switches) and fails when the value is outside. */
QELBool QELXCdrInterpreter_checkPrimitiveRange(const void *value, const QELXCdrProgram *program,
                                               uint32_t primitiveKind, const DDS_TypeCode_Member *member,
                                               const QELCdrTypeCodeAnnotations *rangeOverride, QELBool dereference,
                                               QELBool serializing);
int32_t QELXCdrInterpreter_getDefaultEnumerator(const QELCdrTypeCodeAnnotations *rangeOverride,
                                                const QELXCdrInstruction *instruction);
/* The enumeration has a member with this ordinal. */
QELBool QELXCdrInterpreter_isValidEnumerator(const DDS_TypeCode *enumType, int32_t value);

/* values: the numbers the message kind prints (length and bound, or the value); may be null. */
void QELXCdrInterpreter_reportSerializeError(const uint32_t *values, const char *routine,
                                             const QELXCdrInstruction *instruction, int32_t messageKind,
                                             const DDS_TypeCode *type);
void QELXCdrInterpreter_reportDeserializeError(const uint32_t *values, const char *routine,
                                               const QELXCdrInstruction *instruction, int32_t messageKind,
                                               const DDS_TypeCode *type);
void QELXCdrInterpreter_reportSkipError(const uint32_t *values, const char *routine,
                                        const QELXCdrInstruction *instruction, int32_t messageKind,
                                        const DDS_TypeCode *type);

#endif
