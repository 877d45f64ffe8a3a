#include <string.h>

#include "cdr/ParameterList.h"
#include "xcdr/ElementCopy.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/InterpreterStream.h"
#include "xcdr/Skip.h"

namespace {

bool fail(QELXCdrFailure *f, bool streamClass, int32_t kind = 0, uint32_t a = 0, uint32_t b = 0)
{
    f->streamClass = streamClass ? 1 : 0;
    f->messageKind = kind;
    f->values[0] = a;
    f->values[1] = b;
    return false;
}

QELBool finish(bool ok, const QELXCdrFailure &f, QELXCdrExecutionContext *context, const char *routine,
               const QELXCdrInstruction *in, const DDS_TypeCode *type)
{
    if (ok) return QEL_TRUE;
    if (!f.streamClass) context->streamError = 0;
    bool log = f.streamClass ? context->logStreamErrors : context->logDataErrors;
    if (log) QELXCdrInterpreter_reportSkipError(f.values, routine, in, f.messageKind, type);
    return QEL_FALSE;
}

bool readLength(QELCdrStream *stream, uint32_t *length, QELXCdrFailure *f)
{
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) return fail(f, true);
    QELCdrStream_getBytes(stream, length, 4);
    return true;
}

bool pass(QELCdrStream *stream, uint64_t bytes, QELXCdrFailure *f)
{
    if (bytes > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream)) return fail(f, true);
    stream->currentPosition += bytes;
    return true;
}

bool skipElement(QELCdrStream *stream, const QELXCdrInstruction &in, QELXCdrExecutionContext *context)
{
    const QELXCdrProgram *nested = in.u2.nestedProgram;
    if (nested == nullptr) return false;
    if (context->nestingDepth >= QEL_XCDR_MAX_NESTING_DEPTH) {
        context->streamError = 0;
        return false;
    }
    context->nestingDepth++;
    bool ok;
    context->currentProgram = const_cast<QELXCdrProgram *>(nested);
    context->currentTypeCode = in.type;
    context->omitDelimiters = in.primitiveKind == 1 ? 1 : 0;
    const QELCdrTypeHooks *hooks = in.u1.typeHooks;
    if (hooks != nullptr && hooks->skip != nullptr) {
        ok = hooks->skip(context->pluginParam, stream, 0, 1, context->pluginEndpointData) != 0;
    } else {
        ok = QELXCdrInterpreter_skipSample(stream, nested->type, nested, context) != 0;
    }
    context->nestingDepth--;
    return ok;
}

} // namespace

QELBool QELXCdrInterpreter_skipString(QELCdrStream *stream, const DDS_TypeCode *type, const QELXCdrInstruction *in,
                                      QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    bool isSequence = family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING;
    bool ok = true;
    for (uint32_t k = 0; ok && k < in->count; ++k) {
        uint32_t strings = 1;
        if (isSequence) {
            ok = readLength(stream, &strings, &f);
            if (ok && in->type->length < QEL_CDR_TYPECODE_UNBOUNDED && strings > in->type->length) {
                ok = fail(&f, false, 25, strings, in->type->length);
            }
        }
        for (uint32_t s = 0; ok && s < strings; ++s) {
            uint32_t word = 0;
            if (!readLength(stream, &word, &f)) {
                ok = false;
                break;
            }
            uint64_t m = in->u2.characterSize == 2 ? (uint64_t)word / 2 + 1 : word;
            if (m > in->u1.maxLength) {
                ok = fail(&f, false, 24, (uint32_t)(m - 1), in->u1.maxLength - 1);
                break;
            }
            uint64_t bytes = in->u2.characterSize == 1 ? m : (in->u2.characterSize == 4 ? 4 * m : (uint64_t)word);
            ok = pass(stream, bytes, &f);
        }
    }
    return finish(ok, f, context, "QELXCdrInterpreter_skipString", in, type);
}

QELBool QELXCdrInterpreter_skipPrimitiveSeq(const QELXCdrInstruction *in, QELCdrStream *stream,
                                            const DDS_TypeCode *type, QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    bool ok = true;
    for (uint32_t k = 0; ok && k < in->count; ++k) {
        uint32_t length = 0;
        ok = readLength(stream, &length, &f);
        if (!ok || length == 0) continue;
        if (in->type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in->type->length) {
            ok = fail(&f, false, 25, length, in->type->length);
        } else if (in->alignment > 1 && !QELCdrStream_align(stream, (int32_t)in->alignment)) {
            ok = fail(&f, true);
        } else {
            ok = pass(stream, (uint64_t)length * in->wireElementSize, &f);
        }
    }
    return finish(ok, f, context, "QELXCdrInterpreter_skipPrimitiveSeq", in, type);
}

QELBool QELXCdrInterpreter_skipComplexSeq(QELXCdrExecutionContext *context, QELCdrStream *stream,
                                          const QELXCdrInstruction *in, const DDS_TypeCode *type)
{
    context->streamError = 1;
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    uint8_t savedOmit = context->omitDelimiters;
    bool ok = true;
    for (uint32_t k = 0; ok && k < in->count; ++k) {
        uint32_t length = 0;
        ok = readLength(stream, &length, &f);
        if (!ok || length == 0) continue;
        if (in->type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in->type->length) {
            ok = fail(&f, false, 25, length, in->type->length);
            break;
        }
        /*
         * As when reading one, every element is held to take a byte at least:
         * a count from the data beyond the bytes left would otherwise cost a
         * pass per element of a type that takes none.
         */
        if ((uint64_t)length > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream)) {
            ok = fail(&f, true);
            break;
        }
        for (uint32_t e = 0; ok && e < length; ++e) {
            if (!skipElement(stream, *in, context)) ok = fail(&f, context->streamError != 0);
        }
    }
    context->omitDelimiters = savedOmit;
    return finish(ok, f, context, "QELXCdrInterpreter_skipComplexSeq", in, type);
}

QELBool QELXCdrInterpreter_skipSample(QELCdrStream *stream, const DDS_TypeCode *type, const QELXCdrProgram *program,
                                      QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    const uint8_t savedOmit = context->omitDelimiters;
    bool ok = true;
    bool cleanEnd = false;
    const QELXCdrInstruction *in = nullptr;
    if (program->memberIdIndex != nullptr) {
        for (;;) {
            QELBool sentinel = QEL_FALSE;
            cleanEnd = QELCdrStream_getRemainder(stream) <= 0;
            if (!QELXCdrStream_skipParameter(stream, &sentinel)) {
                ok = fail(&f, true);
                break;
            }
            if (sentinel) break;
        }
    } else {
        bool discriminatorPending = program->discriminatorKind != 0;
        uint32_t end = program->instructionCount;
        bool optionalOpen = false;
        QELXCdrParameterBody optionalBody;
        for (uint32_t i = 0; ok && i < end; ++i) {
            in = &program->instructions[i];
            int32_t remainder = QELCdrStream_getRemainder(stream);
            cleanEnd = remainder <= 0 || (in->alignFirst && in->alignment > 1 && remainder < (int32_t)in->alignment);
            char *discriminatorPosition = nullptr;
            switch (in->opcode) {
            case QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_DESERIALIZE: /* as generated for skip programs */
            case QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_SKIP:
                if (!savedOmit) {
                    uint32_t length = 0;
                    ok = readLength(stream, &length, &f) && pass(stream, length, &f);
                    if (!ok) cleanEnd = cleanEnd && f.streamClass && remainder <= 0;
                    end = 0; /* the whole body is passed over in one step */
                }
                break;
            case QEL_XCDR_OPCODE_SENTINEL | QEL_XCDR_VARIANT_SKIP: break;
            case QEL_XCDR_OPCODE_MEMBER_HEADER | QEL_XCDR_VARIANT_SKIP:
                if (!program->isXcdr2) {
                    /*
                     * A present member's body is walked, not jumped: the parameter headers inside it move the
                     * alignment origin, and the writer aligns what follows the member from where they left it.
                     */
                    QELBool empty = QEL_FALSE;
                    if (!QELXCdrStream_enterParameterBody(stream, &optionalBody, &empty)) {
                        ok = fail(&f, true);
                        break;
                    }
                    if (empty)
                        ++i;
                    else
                        optionalOpen = true;
                    continue;
                } else {
                    uint8_t present = 0;
                    if (!QELCdrStream_checkSize(stream, 1)) {
                        ok = fail(&f, true);
                        break;
                    }
                    QELCdrStream_getBytes(stream, &present, 1);
                    if (!present) ++i;
                }
                break;
            case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SKIP:
                if (discriminatorPending && i == (uint32_t)program->discriminatorIndex) {
                    if (in->alignFirst && !QELCdrStream_align(stream, (int32_t)in->alignment)) ok = fail(&f, true);
                    discriminatorPosition = stream->currentPosition;
                } else if ((in->alignment > 1 && !QELCdrStream_align(stream, (int32_t)in->alignment)) ||
                           !pass(stream, in->count, &f)) {
                    ok = fail(&f, true);
                }
                break;
            case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_SKIP:
                if (discriminatorPending && i == (uint32_t)program->discriminatorIndex) {
                    /* An enumeration discriminator of its own program: its value is read where it starts, below. */
                    uint32_t kind = (uint32_t)program->discriminatorKind;
                    int32_t alignment = (int32_t)QELCdrEncapsulation_getPrimitiveAlignment(
                        kind == DDS_TK_ENUM ? DDS_TK_LONG : kind, program->isXcdr2);
                    if (!QELCdrStream_align(stream, alignment)) {
                        ok = fail(&f, true);
                        break;
                    }
                    discriminatorPosition = stream->currentPosition;
                }
                for (uint32_t k = 0; ok && k < in->count; ++k) {
                    if (!skipElement(stream, *in, context)) ok = fail(&f, context->streamError != 0);
                }
                context->omitDelimiters = savedOmit;
                break;
            case QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_SKIP:
            case QEL_XCDR_OPCODE_WSTRING | QEL_XCDR_VARIANT_SKIP:
            case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_SKIP:
            case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING | QEL_XCDR_VARIANT_SKIP:
                if (!QELXCdrInterpreter_skipString(stream, type, in, context)) ok = fail(&f, context->streamError != 0);
                break;
            case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_SKIP:
                if (!QELXCdrInterpreter_skipPrimitiveSeq(in, stream, type, context)) ok = fail(&f, context->streamError != 0);
                break;
            case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX | QEL_XCDR_VARIANT_SKIP:
                if (!QELXCdrInterpreter_skipComplexSeq(context, stream, in, type)) ok = fail(&f, context->streamError != 0);
                break;
            default: ok = fail(&f, false); break;
            }
            if (optionalOpen) {
                /* The member's instruction has run: on to the end of its body, whatever it left unread. */
                optionalOpen = false;
                QELXCdrStream_leaveParameterBody(stream, &optionalBody);
                if (!ok)
                    cleanEnd = false;
            }
            if (!ok || !discriminatorPending || i != (uint32_t)program->discriminatorIndex) continue;
            discriminatorPending = false;
            /* The discriminator is read from the wire: its kind's size, in the stream's order. */
            uint32_t kind = (uint32_t)program->discriminatorKind;
            uint32_t size = QELCdrEncapsulation_getPrimitiveSize(kind == DDS_TK_ENUM ? DDS_TK_LONG : kind, program->isXcdr2);
            if (discriminatorPosition == nullptr) discriminatorPosition = stream->currentPosition;
            stream->currentPosition = discriminatorPosition;
            unsigned char raw[16] = {};
            if (size == 0 || size > 16 || !QELCdrStream_checkSize(stream, size)) {
                ok = fail(&f, true);
                continue;
            }
            QELCdrStream_getBytes(stream, raw, size);
            unsigned char value[16] = {};
            if (kind == DDS_TK_WCHAR && !program->isXcdr2) {
                memcpy(value, raw, 2); /* low 16 bits of the 4-byte value */
            } else {
                memcpy(value, raw, size);
            }
            QELXCdrProgram shape = *program;
            int32_t d = QELXCdrInterpreter_readDiscriminator(&shape, value);
            int32_t position = QELXCdrInterpreter_selectUnionMember(program, d);
            if (position < 0) break;
            bool isMutable = program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
            uint32_t span = isMutable ? (program->isXcdr2 ? 2u : 3u) : 1u;
            end = (uint32_t)position + span < program->instructionCount ? (uint32_t)position + span : program->instructionCount;
            i = (uint32_t)position - 1;
        }
    }
    context->omitDelimiters = savedOmit;
    if (!ok && f.streamClass && cleanEnd && program->extensibility != QEL_CDR_EXTENSIBILITY_FINAL) return QEL_TRUE;
    if (!ok) f.messageKind = 23;
    return finish(ok, f, context, "QELXCdrInterpreter_skipSample", in, type);
}
