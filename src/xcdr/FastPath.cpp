#include <string.h>

#include "cdr/ParameterList.h"
#include "xcdr/ElementCopy.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/MemberAccess.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/XCdrLog.h"

namespace {

const QELXCdrSampleAccessInfo *infoOf(const DDS_TypeCode *type) { return type != nullptr ? type->sampleAccessInfo : nullptr; }

uint32_t sequenceStride(const QELXCdrInstruction &in)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    return (info != nullptr && info->elementSizes[0] != 0) ? info->elementSizes[0]
                                                           : (uint32_t)sizeof(QELXCdrSampleSequence);
}

bool isUnbounded(const DDS_TypeCode *sequenceType) { return sequenceType->length >= QEL_CDR_TYPECODE_UNBOUNDED; }

void logFailure(const QELXCdrExecutionContext *context, const QELXCdrFailure &f, bool serializing, bool skipping,
                const char *routine, const QELXCdrInstruction *in, const DDS_TypeCode *type)
{
    bool log = f.streamClass ? context->logStreamErrors : context->logDataErrors;
    if (!log) return;
    if (serializing) {
        QELXCdrInterpreter_reportSerializeError(f.values, routine, in, f.messageKind, type);
    } else if (skipping) {
        QELXCdrInterpreter_reportSkipError(f.values, routine, in, f.messageKind, type);
    } else {
        QELXCdrInterpreter_reportDeserializeError(f.values, routine, in, f.messageKind, type);
    }
}

bool setFailure(QELXCdrFailure *f, bool streamClass, int32_t kind = 0, uint32_t a = 0, uint32_t b = 0)
{
    f->streamClass = streamClass ? 1 : 0;
    f->messageKind = kind;
    f->values[0] = a;
    f->values[1] = b;
    return false;
}

bool writeSequences(QELCdrStream *stream, const char *sample, const QELXCdrInstruction &in,
                    QELXCdrExecutionContext *context, QELBool xcdr2, QELXCdrFailure *f)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    uint32_t stride = sequenceStride(in);
    for (uint32_t k = 0; k < in.count; ++k) {
        uint64_t offset = (uint64_t)in.sampleOffsets[0] + (uint64_t)k * stride;
        const void *buffer = nullptr;
        uint32_t length = 0;
        if (info != nullptr && info->getMember != nullptr) {
            QELXCdrAccessResult r = info->getMember(const_cast<char *>(sample), &length, offset, 0, in.type, in.member,
                                                    0, context->userParam);
            buffer = r.address;
        } else {
            const QELXCdrSampleSequence *s = (const QELXCdrSampleSequence *)(sample + offset);
            buffer = s->buffer;
            length = s->length;
        }
        if (!isUnbounded(in.type) && length > in.type->length) return setFailure(f, false, 7, length, in.type->length);
        if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) return setFailure(f, true);
        QELCdrStream_putBytes(stream, &length, 4);
        if (length == 0) continue;
        if (in.alignment > 4 && !QELCdrStream_align(stream, (int32_t)in.alignment)) return setFailure(f, true);
        if (buffer == nullptr) return setFailure(f, false);
        uint32_t count = in.memoryElementSize == 1 ? length * in.wireElementSize : length;
        if (in.memoryElementSize == 1 && (uint64_t)length * in.wireElementSize > 0x7FFFFFFFull) return setFailure(f, true);
        if (!QELXCdrElementCopy_writeBlock(stream, (const char *)buffer, count, in.memoryElementSize, in.primitiveKind,
                                           xcdr2, in.u1.enumType) &&
            !QELXCdrElementCopy_write(stream, (const char *)buffer, count, in.memoryElementSize, in.primitiveKind,
                                      xcdr2, in.u1.enumType, f)) {
            return false;
        }
    }
    return true;
}

bool readSequences(QELCdrStream *stream, char *sample, const QELXCdrInstruction &in,
                   const QELXCdrDeserializeOptions *options, QELXCdrExecutionContext *context, QELBool xcdr2,
                   QELXCdrFailure *f)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    uint32_t stride = sequenceStride(in);
    for (uint32_t k = 0; k < in.count; ++k) {
        uint64_t offset = (uint64_t)in.sampleOffsets[0] + (uint64_t)k * stride;
        uint32_t length = 0;
        if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) return setFailure(f, true);
        QELCdrStream_getBytes(stream, &length, 4);
        if (!isUnbounded(in.type) && length > in.type->length) return setFailure(f, false, 15, length, in.type->length);
        if (length != 0 && in.alignment > 4 && !QELCdrStream_align(stream, (int32_t)in.alignment)) {
            return setFailure(f, true);
        }
        /* A received length is held against the bytes left before anything is allocated for it. */
        uint32_t wireSize = (in.primitiveKind == DDS_TK_WCHAR && !xcdr2) ? 4u : in.wireElementSize;
        if ((uint64_t)length * wireSize > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream)) {
            return setFailure(f, true);
        }
        void *buffer = nullptr;
        if (info != nullptr && info->prepareMember != nullptr) {
            uint8_t error = 0;
            QELXCdrAccessResult r = info->prepareMember(&error, sample, length, offset, in.type, in.member,
                                                        QELXCdrMemberAccess_byReference(&in),
                                                        isUnbounded(in.type) ? 1 : 0, context->userParam);
            if (error != 0) return setFailure(f, false);
            buffer = r.address;
        } else {
            QELXCdrSampleSequence *s = (QELXCdrSampleSequence *)(sample + offset);
            if (length > s->maximum || (length > 0 && s->buffer == nullptr)) {
                return setFailure(f, false, 15, length, s->maximum);
            }
            s->length = length;
            buffer = s->buffer;
        }
        if (length == 0) continue;
        if (buffer == nullptr) return setFailure(f, false);
        uint32_t count = in.memoryElementSize == 1 ? length * in.wireElementSize : length;
        if (QELXCdrElementCopy_readBlock(stream, (char *)buffer, count, in.memoryElementSize, in.primitiveKind, xcdr2,
                                         in.u1.enumType))
            continue;
        int32_t defaultEnumerator = in.u1.enumType != nullptr ? QELXCdrInterpreter_getDefaultEnumerator(nullptr, &in) : 0;
        if (!QELXCdrElementCopy_read(stream, (char *)buffer, count, in.memoryElementSize, in.primitiveKind, xcdr2,
                                     in.u1.enumType, options, defaultEnumerator, f)) {
            return false;
        }
    }
    return true;
}

/*
 * One sequence (not an array of them) whose values are one block in the
 * stream's order: the same steps and failures as the loops above, without
 * their per-element set-up, so that an octet sequence costs one bound check
 * and one copy.
 */
inline bool isOneBlockSequence(const QELCdrStream *stream, const QELXCdrInstruction &in, QELBool xcdr2)
{
    return in.count == 1 && !stream->byteSwap &&
           (in.memoryElementSize == 1 || in.memoryElementSize == in.wireElementSize) &&
           QELXCdrElementCopy_isBlock(stream, in.memoryElementSize, in.primitiveKind, xcdr2, in.u1.enumType);
}

inline bool writeOneSequence(QELCdrStream *stream, const char *sample, const QELXCdrInstruction &in,
                             QELXCdrExecutionContext *context, QELXCdrFailure *f)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    const void *buffer = nullptr;
    uint32_t length = 0;
    if (info != nullptr && info->getMember != nullptr) {
        QELXCdrAccessResult r = info->getMember(const_cast<char *>(sample), &length, in.sampleOffsets[0], 0, in.type,
                                                in.member, 0, context->userParam);
        buffer = r.address;
    } else {
        const QELXCdrSampleSequence *s = (const QELXCdrSampleSequence *)(sample + in.sampleOffsets[0]);
        buffer = s->buffer;
        length = s->length;
    }
    if (!isUnbounded(in.type) && length > in.type->length)
        return setFailure(f, false, 7, length, in.type->length);
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4))
        return setFailure(f, true);
    memcpy(stream->currentPosition, &length, 4);
    stream->currentPosition += 4;
    if (length == 0)
        return true;
    if (in.alignment > 4 && !QELCdrStream_align(stream, (int32_t)in.alignment))
        return setFailure(f, true);
    if (buffer == nullptr)
        return setFailure(f, false);
    uint64_t n = (uint64_t)length * in.wireElementSize;
    if (n > 0x7FFFFFFFull || !QELCdrStream_checkSize(stream, (int64_t)n))
        return setFailure(f, true);
    memcpy(stream->currentPosition, buffer, (size_t)n);
    stream->currentPosition += n;
    return true;
}

inline bool readOneSequence(QELCdrStream *stream, char *sample, const QELXCdrInstruction &in,
                            QELXCdrExecutionContext *context, QELXCdrFailure *f)
{
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4))
        return setFailure(f, true);
    uint32_t length = 0;
    memcpy(&length, stream->currentPosition, 4);
    stream->currentPosition += 4;
    if (!isUnbounded(in.type) && length > in.type->length)
        return setFailure(f, false, 15, length, in.type->length);
    if (length != 0 && in.alignment > 4 && !QELCdrStream_align(stream, (int32_t)in.alignment)) {
        return setFailure(f, true);
    }
    /* A received length is held against the bytes left before anything is allocated for it. */
    uint64_t n = (uint64_t)length * in.wireElementSize;
    if (n > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream))
        return setFailure(f, true);
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    void *buffer = nullptr;
    if (info != nullptr && info->prepareMember != nullptr) {
        uint8_t error = 0;
        QELXCdrAccessResult r = info->prepareMember(&error, sample, length, in.sampleOffsets[0], in.type, in.member, 0,
                                                    isUnbounded(in.type) ? 1 : 0, context->userParam);
        if (error != 0)
            return setFailure(f, false);
        buffer = r.address;
    } else {
        QELXCdrSampleSequence *s = (QELXCdrSampleSequence *)(sample + in.sampleOffsets[0]);
        if (length > s->maximum || (length > 0 && s->buffer == nullptr)) {
            return setFailure(f, false, 15, length, s->maximum);
        }
        s->length = length;
        buffer = s->buffer;
    }
    if (length == 0)
        return true;
    if (buffer == nullptr)
        return setFailure(f, false);
    memcpy(buffer, stream->currentPosition, (size_t)n);
    stream->currentPosition += n;
    return true;
}

/*
 * A final structure of plain runs and single block sequences, read with
 * nothing kept for a failure's report. False at the first step that does not
 * go this way, with the stream put back where it was: the general loop then
 * reads the sample from its start and reports what it finds.
 */
inline bool readPlainSteps(char *sample, QELCdrStream *stream, const QELXCdrProgram *program,
                           QELXCdrExecutionContext *context)
{
    if (program->extensibility != QEL_CDR_EXTENSIBILITY_FINAL || stream->byteSwap)
        return false;
    char *start = stream->currentPosition;
    QELXCdrFailure f = {};
    const QELXCdrInstruction *in = program->instructions;
    const QELXCdrInstruction *end = in + program->instructionCount;
    for (; in != end; ++in) {
        if (in->plainRun && in->opcode == (QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE) &&
            in->storageKind == QEL_XCDR_STORAGE_INLINE) {
            if ((in->alignFirst && !QELCdrStream_align(stream, (int32_t)in->alignment)) ||
                !QELXCdrElementCopy_readBlock(stream, sample + in->sampleOffsets[0], in->count, in->memoryElementSize,
                                              in->primitiveKind, program->isXcdr2, nullptr))
                break;
        } else if (in->opcode != (QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE) ||
                   !isOneBlockSequence(stream, *in, program->isXcdr2) ||
                   !readOneSequence(stream, sample, *in, context, &f)) {
            break;
        }
    }
    if (in == end)
        return true;
    stream->currentPosition = start;
    return false;
}

/* Out of line: inlined, the general loop's frame would be set up around every single-block copy too. */
__attribute__((noinline)) bool serializeProgram(QELCdrStream *stream, const void *sample, const DDS_TypeCode *type,
                                                const QELXCdrProgram *program, QELXCdrExecutionContext *context);
__attribute__((noinline)) bool deserializeProgram(void *sample, QELCdrStream *stream, const DDS_TypeCode *type,
                                                  const QELXCdrProgram *program,
                                                  const QELXCdrDeserializeOptions *options,
                                                  QELXCdrExecutionContext *context);

} // namespace

QELBool QELXCdrInterpreter_fastSerializeSample(QELCdrStream *stream, const void *sample, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    if (QELXCdrInterpreter_serializeBlock(stream, sample, program))
        return QEL_TRUE;
    return serializeProgram(stream, sample, type, program, context) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELXCdrInterpreter_fastDeserializeSample(void *sample, QELCdrStream *stream, const DDS_TypeCode *type,
                                                 const QELXCdrProgram *program,
                                                 const QELXCdrDeserializeOptions *options,
                                                 QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    if (QELXCdrInterpreter_deserializeBlock(sample, stream, program) ||
        readPlainSteps((char *)sample, stream, program, context))
        return QEL_TRUE;
    return deserializeProgram(sample, stream, type, program, options, context) ? QEL_TRUE : QEL_FALSE;
}

namespace {

bool serializeProgram(QELCdrStream *stream, const void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program,
                      QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    if (program->instructionCount == 0) return QEL_TRUE;
    const char *base = (const char *)sample;
    char *placeholder = nullptr;
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    const QELXCdrInstruction *in = nullptr;
    bool ok = true;
    for (uint32_t i = 0; ok && i < program->instructionCount; ++i) {
        in = &program->instructions[i];
        switch (in->opcode) {
        case QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_SERIALIZE:
            if (!context->omitDelimiters) {
                placeholder = QELCdrStream_reserveLength(stream);
                if (placeholder == nullptr) ok = setFailure(&f, true);
            }
            break;
        case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SERIALIZE: {
            const char *address = base + in->sampleOffsets[0];
            if (in->alignFirst && !QELCdrStream_align(stream, (int32_t)in->alignment)) {
                ok = setFailure(&f, true);
            } else if (in->checkRange &&
                       !QELXCdrInterpreter_checkPrimitiveRange(address, program, in->primitiveKind, in->member,
                                                               context->rangeOverride, QEL_FALSE, QEL_TRUE)) {
                ok = setFailure(&f, false);
            } else if (!QELXCdrElementCopy_writeBlock(stream, address, in->count, in->memoryElementSize,
                                                      in->primitiveKind, program->isXcdr2, in->u1.enumType)) {
                ok = QELXCdrElementCopy_write(stream, address, in->count, in->memoryElementSize, in->primitiveKind,
                                              program->isXcdr2, in->u1.enumType, &f);
            }
            break;
        }
        case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_SERIALIZE:
            ok = isOneBlockSequence(stream, *in, program->isXcdr2)
                     ? writeOneSequence(stream, base, *in, context, &f)
                     : writeSequences(stream, base, *in, context, program->isXcdr2, &f);
            break;
        default: ok = setFailure(&f, false); break;
        }
    }
    if (ok && placeholder != nullptr && !QELCdrStream_fillLength(stream, placeholder)) ok = setFailure(&f, true);
    if (!ok) {
        if (!f.streamClass) context->streamError = 0;
        logFailure(context, f, true, false, "QELXCdrInterpreter_fastSerializeSample", in, type);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

bool deserializeProgram(void *sample, QELCdrStream *stream, const DDS_TypeCode *type, const QELXCdrProgram *program,
                        const QELXCdrDeserializeOptions *options, QELXCdrExecutionContext *context)
{
    char *base = (char *)sample;
    QELCdrStreamWindow window = {};
    char *bodyStart = nullptr;
    uint32_t bodyLength = 0;
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    const QELXCdrInstruction *in = nullptr;
    bool ok = true;
    bool cleanEnd = false; /* the data ended at a member boundary */
    for (uint32_t i = 0; ok && i < program->instructionCount; ++i) {
        in = &program->instructions[i];
        /* Where the step began: whether the data ended there is asked only when the step fails. */
        char *stepStart = stream->currentPosition;
        switch (in->opcode) {
        case QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_DESERIALIZE:
            if (!context->omitDelimiters) {
                if (!QELCdrStream_deserializeLengthPrefixedBuffer(stream, &bodyLength, &bodyStart, &window)) {
                    bodyStart = nullptr;
                    ok = setFailure(&f, true);
                    continue; /* a DHEADER that is not all there is no member boundary */
                }
            }
            break;
        case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE: {
            char *address = base + in->sampleOffsets[0];
            if (in->alignFirst && !QELCdrStream_align(stream, (int32_t)in->alignment)) {
                ok = setFailure(&f, true);
                break;
            }
            if (!in->checkRange && QELXCdrElementCopy_readBlock(stream, address, in->count, in->memoryElementSize,
                                                                in->primitiveKind, program->isXcdr2, in->u1.enumType))
                break;
            int32_t defaultEnumerator =
                in->u1.enumType != nullptr ? QELXCdrInterpreter_getDefaultEnumerator(context->rangeOverride, in) : 0;
            ok = QELXCdrElementCopy_read(stream, address, in->count, in->memoryElementSize, in->primitiveKind,
                                         program->isXcdr2, in->u1.enumType, options, defaultEnumerator, &f);
            if (ok && in->checkRange &&
                !QELXCdrInterpreter_checkPrimitiveRange(address, program, in->primitiveKind, in->member,
                                                        context->rangeOverride, QEL_FALSE, QEL_FALSE)) {
                ok = setFailure(&f, false);
            }
            break;
        }
        case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SKIP:
            if ((in->alignment > 1 && !QELCdrStream_align(stream, (int32_t)in->alignment)) ||
                !QELCdrStream_incrementCurrentPosition(stream, (int32_t)in->count)) {
                ok = setFailure(&f, true);
            }
            break;
        case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE:
            ok = isOneBlockSequence(stream, *in, program->isXcdr2)
                     ? readOneSequence(stream, base, *in, context, &f)
                     : readSequences(stream, base, *in, options, context, program->isXcdr2, &f);
            break;
        case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_SKIP: {
            uint32_t length = 0;
            uint32_t wireSize = (in->primitiveKind == DDS_TK_WCHAR && !program->isXcdr2) ? 4u : in->wireElementSize;
            for (uint32_t k = 0; ok && k < in->count; ++k) {
                if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
                    ok = setFailure(&f, true);
                    break;
                }
                QELCdrStream_getBytes(stream, &length, 4);
                if (!isUnbounded(in->type) && length > in->type->length) {
                    ok = setFailure(&f, false, 25, length, in->type->length);
                } else if (length != 0 && ((in->alignment > 4 && !QELCdrStream_align(stream, (int32_t)in->alignment)) ||
                                           (uint64_t)length * wireSize > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream))) {
                    ok = setFailure(&f, true);
                } else {
                    stream->currentPosition += (size_t)length * wireSize;
                }
            }
            break;
        }
        default: ok = setFailure(&f, false); break;
        }
        if (!ok) {
            /* No step but a DHEADER moves the window, so it is the one the step began in. */
            int32_t remainder = stream->bufferLength - (int32_t)(stepStart - stream->bufferStart);
            cleanEnd = remainder <= 0 || (in->alignFirst && in->alignment > 1 && remainder < (int32_t)in->alignment);
        }
    }
    if (bodyStart != nullptr) {
        /* Bytes of the body this program does not know are passed over. */
        stream->bufferStart = window.bufferStart;
        stream->alignmentOrigin = window.alignmentOrigin;
        stream->bufferLength = window.bufferLength;
        stream->currentPosition = bodyStart + bodyLength;
    }
    if (!ok) {
        if (f.streamClass && cleanEnd && program->extensibility != QEL_CDR_EXTENSIBILITY_FINAL) {
            return QEL_TRUE; /* the writer's type has fewer members: the rest keep their values */
        }
        if (!f.streamClass) context->streamError = 0;
        bool skipping = QELXCdrOpcode_getVariant(in->opcode) == QEL_XCDR_VARIANT_SKIP;
        logFailure(context, f, false, skipping, "QELXCdrInterpreter_fastDeserializeSample", in, type);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace
