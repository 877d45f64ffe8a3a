#include <string.h>

#include "cdr/ParameterList.h"
#include "xcdr/ElementCopy.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/InterpreterStream.h"
#include "xcdr/MemberAccess.h"
#include "xcdr/SampleAccessInfo.h"

namespace {

const char *const ROUTINE = "QELXCdrInterpreter_fullSerializeSample";
const char *const STRING_ROUTINE = "QELXCdrInterpreter_serializeString";

const QELXCdrSampleAccessInfo *infoOf(const DDS_TypeCode *type) { return type != nullptr ? type->sampleAccessInfo : nullptr; }

uint32_t elementSizeOf(const DDS_TypeCode *type, uint32_t fallback)
{
    const QELXCdrSampleAccessInfo *info = infoOf(type);
    return (info != nullptr && info->elementSizes[0] != 0 && info->elementSizes[0] != 0xFFFFFFFFu) ? info->elementSizes[0]
                                                                                                    : fallback;
}

bool fail(QELXCdrFailure *f, bool streamClass, int32_t kind = 0, uint32_t a = 0, uint32_t b = 0)
{
    f->streamClass = streamClass ? 1 : 0;
    f->messageKind = kind;
    f->values[0] = a;
    f->values[1] = b;
    return false;
}

bool logIt(const QELXCdrExecutionContext *context, const QELXCdrFailure &f)
{
    return f.streamClass ? context->logStreamErrors != 0 : context->logDataErrors != 0;
}

/* A sequence's element buffer and length: the access callback of the sequence type, else the in-place record. */
void sequenceOf(const QELXCdrInstruction &in, char *container, uint64_t offset, char *address,
                QELXCdrExecutionContext *context, const void **buffer, uint32_t *length)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    if (info != nullptr && info->getMember != nullptr) {
        QELXCdrAccessResult r = info->getMember(container, length, offset, 0, in.type, in.member, 0, context->userParam);
        *buffer = r.address;
    } else {
        const QELXCdrSampleSequence *s = (const QELXCdrSampleSequence *)address;
        *buffer = s->buffer;
        *length = s->length;
    }
}

/*
 * Whether each element of a sequence of structures can be written as its
 * primitives alone, straight from the element: a nested program of plain
 * primitive copies that the fast path would run, with nothing to check or
 * swap. The elements are then written without running the nested program.
 */
bool plainElements(const QELCdrStream *stream, const QELXCdrInstruction &in, const QELXCdrExecutionContext *context)
{
    const QELXCdrProgram *nested = in.u2.nestedProgram;
    const QELCdrTypeHooks *hooks = in.u1.typeHooks;
    if (nested == nullptr || !nested->fastPathAllowed || stream->byteSwap || nested->instructionCount == 0 ||
        context->nestingDepth >= QEL_XCDR_MAX_NESTING_DEPTH ||
        (hooks != nullptr && (context->keyOnly ? hooks->serializeKey : hooks->serialize) != nullptr)) {
        return false;
    }
    for (uint32_t i = 0; i < nested->instructionCount; ++i) {
        const QELXCdrInstruction &step = nested->instructions[i];
        if (step.opcode != (QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SERIALIZE) || step.checkRange ||
            step.memoryElementSize == 0 ||
            !QELXCdrElementCopy_isBlock(stream, step.memoryElementSize, step.primitiveKind, nested->isXcdr2,
                                        step.u1.enumType)) {
            return false;
        }
    }
    return true;
}

/* One element by its primitives; false, with the stream back at its start, when they do not all fit. */
inline bool writePlainElement(QELCdrStream *stream, const char *element, const QELXCdrProgram *nested)
{
    char *start = stream->currentPosition;
    for (uint32_t i = 0; i < nested->instructionCount; ++i) {
        const QELXCdrInstruction &step = nested->instructions[i];
        if ((step.alignFirst && !QELCdrStream_align(stream, (int32_t)step.alignment)) ||
            !QELXCdrElementCopy_writeBlock(stream, element + step.sampleOffsets[0], step.count, step.memoryElementSize,
                                           step.primitiveKind, nested->isXcdr2, step.u1.enumType)) {
            stream->currentPosition = start;
            return false;
        }
    }
    return true;
}

bool runNested(QELCdrStream *stream, const void *element, const QELXCdrInstruction &in,
               QELXCdrExecutionContext *context)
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
    context->currentTypeCode = nested->type;
    context->omitDelimiters = in.primitiveKind == 1 ? 1 : 0;
    const QELCdrTypeHooks *hooks = in.u1.typeHooks;
    if (hooks != nullptr && (context->keyOnly ? hooks->serializeKey : hooks->serialize) != nullptr) {
        ok = (context->keyOnly ? hooks->serializeKey : hooks->serialize)(context->pluginParam, element, stream, 0,
                                                                         stream->encapsulationId, 1,
                                                                         context->pluginEndpointData) != 0;
    } else if (nested->fastPathAllowed && !stream->byteSwap) {
        ok = QELXCdrInterpreter_fastSerializeSample(stream, element, nested->type, nested, context) != 0;
    } else {
        ok = QELXCdrInterpreter_fullSerializeSample(stream, element, nested->type, nested, context) != 0;
    }
    context->nestingDepth--;
    return ok;
}

/*
 * The elements of a sequence of narrow texts kept as plain pointers, written
 * in one pass with the stream's state kept at hand: the same checks as the
 * usual case of one text. Returns how many it wrote; the stream stands before
 * the first one it declined (a null text, one over the bound, or one that
 * does not fit), for the general steps to take that one. Kept out of line so
 * that its loop holds the stream's state in registers.
 */
__attribute__((noinline)) uint32_t writeNarrowTexts(QELCdrStream *stream, uint32_t maxLength, const char *const *texts,
                                                    uint32_t count)
{
    char *position = stream->currentPosition;
    const char *origin = stream->alignmentOrigin;
    const char *start = stream->bufferStart;
    const int64_t end = (int64_t)stream->bufferLength;
    const bool zeroPadding = stream->zeroPadding != 0;
    const bool swap = stream->byteSwap != 0;
    uint32_t i = 0;
    for (; i < count; ++i) {
        const char *text = texts[i];
        if (text == nullptr)
            break;
        uint32_t n = (uint32_t)strnlen(text, 0x7FFFFFFE) + 1;
        uint32_t padding = (uint32_t)(-(uintptr_t)(position - origin)) & 3u;
        int64_t offset = (int64_t)(position - start);
        if ((n >= 2 && n - 1 >= maxLength) || offset < 0 || offset > end - ((int64_t)padding + 4 + n))
            break;
        if (zeroPadding)
            memset(position, 0, 4); /* covers any padding; the count then overwrites the rest */
        uint32_t word = swap ? __builtin_bswap32(n) : n;
        memcpy(position + padding, &word, 4);
        memcpy(position + padding + 4, text, n);
        position += padding + 4 + n;
    }
    stream->currentPosition = position;
    return i;
}

bool writeStringText(QELCdrStream *stream, const QELXCdrInstruction &in, const void *text, QELXCdrFailure *f)
{
    uint32_t count = 0;
    if (text != nullptr) {
        if (in.u2.characterSize == 1) {
            count = (uint32_t)strnlen((const char *)text, 0x7FFFFFFE) + 1;
        } else {
            const char16_t *w = (const char16_t *)text;
            while (count < 0x3FFFFFFE && w[count] != 0) ++count;
            count += 1;
        }
    }
    if (count >= 2 && count - 1 >= in.u1.maxLength) return fail(f, false, 6, count - 1, in.u1.maxLength - 1);
    if (in.u2.characterSize == 1 && count != 0) {
        /* The usual case: padding, length and characters in one bound check and one copy. */
        char *characters = QELXCdrStream_putCount(stream, count, count);
        if (characters != nullptr) {
            memcpy(characters, text, count);
            stream->currentPosition = characters + count;
            return true;
        }
    }
    uint32_t word = in.u2.characterSize == 2 ? (count > 0 ? 2 * count - 2 : 0) : count;
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) return fail(f, true);
    QELCdrStream_putBytes(stream, &word, 4);
    if (count == 0) return true;
    switch (in.u2.characterSize) {
    case 1:
        if (!QELCdrStream_checkSize(stream, count)) return fail(f, true);
        memcpy(stream->currentPosition, text, count);
        stream->currentPosition += count;
        return true;
    case 2: {
        uint32_t n = count - 1;
        if (!QELCdrStream_checkSize(stream, (int64_t)n * 2)) return fail(f, true);
        for (uint32_t i = 0; i < n; ++i) QELCdrStream_putBytes(stream, (const char16_t *)text + i, 2);
        return true;
    }
    default: {
        if (!QELCdrStream_checkSize(stream, (int64_t)count * 4)) return fail(f, true);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t c = ((const char16_t *)text)[i];
            QELCdrStream_putBytes(stream, &c, 4);
        }
        return true;
    }
    }
}

/*
 * The member a mutable structure most often holds, a primitive run in place
 * that is one block in memory's byte order, written right after its header
 * without another turn of the program loop. False, with the stream unmoved,
 * for any other member or any failure: the loop then takes it as usual.
 */
inline bool writePlainPrimitive(QELCdrStream *stream, const QELXCdrProgram *program, const QELXCdrInstruction &in,
                                const void *sample)
{
    if (in.opcode != (QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SERIALIZE) || in.useAccessor || in.checkRange ||
        in.u1.enumType != nullptr || in.memoryElementSize == 0 || in.storageKind != QEL_XCDR_STORAGE_INLINE)
        return false;
    const char *address = (const char *)sample + (program->perAlignmentOffsets ? in.sampleOffsets[(uintptr_t)sample % 4]
                                                                               : in.sampleOffsets[0]);
    char *start = stream->currentPosition;
    if ((in.alignFirst && !QELCdrStream_align(stream, (int32_t)in.alignment)) ||
        !QELXCdrElementCopy_writeBlock(stream, address, in.count, in.memoryElementSize, in.primitiveKind,
                                       program->isXcdr2, nullptr)) {
        stream->currentPosition = start;
        return false;
    }
    return true;
}

} // namespace

char *QELXCdrInterpreter_getMemberAddress(const QELXCdrProgram *program, const QELXCdrInstruction *in,
                                          const void *sample, QELXCdrExecutionContext *context)
{
    uint32_t offset = program->perAlignmentOffsets ? in->sampleOffsets[(uintptr_t)sample % 4] : in->sampleOffsets[0];
    char *address;
    const QELXCdrSampleAccessInfo *info = infoOf(in->type);
    if (in->useAccessor && info != nullptr && info->getMember != nullptr) {
        /* Only reading a sample makes absent members: serializing or sizing it never changes it. */
        bool allocate = in->storageKind != 0 && QELXCdrOpcode_getVariant(in->opcode) == QEL_XCDR_VARIANT_DESERIALIZE;
        return QELXCdrMemberAccess_getAddress(in, const_cast<void *>(sample), offset, allocate, context->userParam);
    }
    address = (char *)sample + offset;
    if (in->storageKind == QEL_XCDR_STORAGE_OPTIONAL) address = *(char **)address;
    return address;
}

char *QELXCdrInterpreter_resolveExternal(const QELXCdrProgram *program, char *address, uint32_t k)
{
    if (address == nullptr) return nullptr;
    void *slot = *(void **)(address + (size_t)k * program->externalStride);
    if (slot != nullptr && program->externalAccessor != nullptr) slot = program->externalAccessor(slot);
    return (char *)slot;
}

int32_t QELXCdrInterpreter_readDiscriminator(const QELXCdrProgram *program, const void *address)
{
    switch (program->discriminatorKind) {
    case DDS_TK_SHORT: { int16_t v; memcpy(&v, address, 2); return v; }
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG: { int32_t v; memcpy(&v, address, 4); return v; } /* low 32 bits on this little-endian machine */
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR: { uint16_t v; memcpy(&v, address, 2); return v; }
    case DDS_TK_BOOLEAN:
    case DDS_TK_OCTET: return *(const uint8_t *)address;
    case DDS_TK_CHAR: return *(const int8_t *)address;
    default: return -1;
    }
}

int32_t QELXCdrInterpreter_selectUnionMember(const QELXCdrProgram *program, int32_t value)
{
    const QELXCdrInstructionIndex *index = program->labelIndex;
    if (index == nullptr) return -1;
    if (index->count < 11) {
        for (uint32_t i = 0; i < index->count; ++i) {
            int32_t label = (int32_t)index->entries[i].key;
            if (label == value) return (int32_t)index->entries[i].position;
            if (label > value) break;
        }
    } else {
        int32_t position = QELXCdrInstructionIndex_findByLabel(index, value);
        if (position >= 0) return position;
    }
    return index->defaultPosition;
}

QELBool QELXCdrInterpreter_serializeString(QELCdrStream *stream, const QELXCdrProgram *program,
                                           const QELXCdrInstruction *in, const void *sample, const DDS_TypeCode *type,
                                           QELXCdrExecutionContext *context)
{
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    bool ok = true;
    char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    bool isSequence = family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING;
    const DDS_TypeCode *stringType = isSequence ? in->elementType : in->type;
    uint32_t stride = in->storageKind == QEL_XCDR_STORAGE_EXTERNAL ? program->externalStride
                                                                   : elementSizeOf(stringType, (uint32_t)sizeof(void *));
    if (address == nullptr) ok = fail(&f, false, 40);
    for (uint32_t k = 0; ok && k < in->count; ++k) {
        char *element = in->storageKind == QEL_XCDR_STORAGE_EXTERNAL ? QELXCdrInterpreter_resolveExternal(program, address, k)
                                                                      : address + (size_t)k * (isSequence ? elementSizeOf(in->type, sizeof(QELXCdrSampleSequence)) : stride);
        if (element == nullptr) {
            ok = fail(&f, false, 40);
            break;
        }
        if (!isSequence) {
            ok = writeStringText(stream, *in,
                                 QELXCdrMemberAccess_getText(stringType, in->member, const_cast<void *>(sample),
                                                             element, context->userParam),
                                 &f);
            continue;
        }
        const void *buffer = nullptr;
        uint32_t length = 0;
        sequenceOf(*in, (char *)sample, (uint64_t)(element - (const char *)sample), element, context, &buffer, &length);
        if (buffer == nullptr && length != 0) {
            ok = fail(&f, false);
        } else if (in->type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in->type->length) {
            ok = fail(&f, false, 7, length, in->type->length);
        } else if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
            ok = fail(&f, true);
        } else {
            QELCdrStream_putBytes(stream, &length, 4);
            uint32_t elementStride = QELXCdrMemberAccess_textStride(in->elementType);
            const QELXCdrSampleAccessInfo *elementInfo = infoOf(in->elementType);
            bool plainTexts = in->u2.characterSize == 1 && elementStride == sizeof(char *) &&
                              (elementInfo == nullptr || elementInfo->getMember == nullptr);
            for (uint32_t i = 0; ok && i < length; ++i) {
                if (plainTexts) {
                    i += writeNarrowTexts(stream, in->u1.maxLength, (const char *const *)buffer + i, length - i);
                    if (i >= length)
                        break;
                }
                const char *slot = (const char *)buffer + (size_t)i * elementStride;
                ok = writeStringText(stream, *in,
                                     QELXCdrMemberAccess_getText(in->elementType, nullptr, const_cast<void *>(buffer),
                                                                 slot, context->userParam),
                                     &f);
            }
        }
    }
    if (!ok) {
        if (!f.streamClass) context->streamError = 0;
        if (logIt(context, f)) QELXCdrInterpreter_reportSerializeError(f.values, STRING_ROUTINE, in, f.messageKind, type);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXCdrInterpreter_fullSerializeSample(QELCdrStream *stream, const void *sample, const DDS_TypeCode *type,
                                               const QELXCdrProgram *program, QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    const uint8_t savedOmit = context->omitDelimiters;
    const QELCdrTypeCodeAnnotations *savedRange = context->rangeOverride;
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    char *dheader = nullptr;
    bool ok = true;
    bool nestedLogged = false; /* a nested run logged its own line: ours is the generic one */
    uint32_t end = program->instructionCount;
    bool discriminatorPending = program->discriminatorKind != 0;
    /* Pending member: XCDR1 parameter window or XCDR2 NEXTINT placeholder. */
    bool lengthPending = false;
    QELCdrStreamWindow window;
    char *lengthPosition = nullptr;
    QELBool extended = QEL_FALSE;
    const QELXCdrInstruction *in = nullptr;
    const char *base = (const char *)sample;

    for (uint32_t i = 0; ok && i < end; ++i) {
        in = &program->instructions[i];
        uint32_t executed = i;
        switch (in->opcode) {
        case QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_SERIALIZE:
            if (!savedOmit) {
                dheader = QELCdrStream_reserveLength(stream);
                if (dheader == nullptr) ok = fail(&f, true);
            }
            break;
        case QEL_XCDR_OPCODE_SENTINEL | QEL_XCDR_VARIANT_SERIALIZE:
            if (!savedOmit || program->baseTypeSentinel) {
                QELBool mustUnderstand = program->plainSentinel ? QEL_FALSE : QEL_TRUE;
                if (QELCdrStream_serializeParameterHeader(stream, nullptr, QEL_FALSE, QEL_CDR_PID_LIST_END,
                                                          mustUnderstand) == nullptr) {
                    ok = fail(&f, true);
                }
            }
            break;
        case QEL_XCDR_OPCODE_MEMBER_HEADER | QEL_XCDR_VARIANT_SERIALIZE: {
            const QELXCdrInstruction *next = i + 1 < end ? &program->instructions[i + 1] : nullptr;
            bool present = true;
            if (next != nullptr && next->storageKind == QEL_XCDR_STORAGE_OPTIONAL) {
                present = QELXCdrInterpreter_getMemberAddress(program, next, sample, context) != nullptr;
            }
            uint32_t memberId = in->member != nullptr ? (uint32_t)in->member->id : 0u;
            bool isMutable = program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
            if (!present && isMutable) {
                ++i; /* nothing is written for an absent member */
                break;
            }
            if (program->isXcdr2) {
                if (isMutable) {
                    QELBool failed = QEL_FALSE;
                    lengthPosition = QELXCdrStream_serializeMemberHeader(stream, &failed, memberId, QEL_FALSE,
                                                                         in->u1.header.lengthCode);
                    if (failed) {
                        ok = fail(&f, true);
                        break;
                    }
                    lengthPending = lengthPosition != nullptr;
                    /* A plain primitive member is written here with its header (its length needs no NEXTINT). */
                    if (!lengthPending && next != nullptr && program->discriminatorKind == 0 &&
                        writePlainPrimitive(stream, program, *next, sample)) {
                        ++i;
                    }
                } else {
                    uint8_t flag = present ? 1 : 0;
                    if (!QELCdrStream_checkSize(stream, 1)) {
                        ok = fail(&f, true);
                        break;
                    }
                    QELCdrStream_putBytes(stream, &flag, 1);
                    if (!present) ++i;
                }
            } else {
                uint8_t form = in->u1.header.memberHeaderForm;
                extended = (form == QEL_XCDR_MEMBER_HEADER_EXTENDED ||
                            (form == QEL_XCDR_MEMBER_HEADER_CONTEXT && context->extendedHeaders))
                               ? QEL_TRUE
                               : QEL_FALSE;
                lengthPosition = QELXCdrStream_serializeParameterHeader(stream, &window, extended, memberId, QEL_FALSE);
                if (lengthPosition == nullptr) {
                    ok = fail(&f, true);
                    break;
                }
                if (present) {
                    lengthPending = true;
                } else {
                    ++i;
                    if (!QELXCdrStream_finishParameterHeader(stream, &window, extended, lengthPosition)) ok = fail(&f, true);
                }
            }
            break;
        }
        case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SERIALIZE: {
            if (in->alignFirst && !QELCdrStream_align(stream, (int32_t)in->alignment)) {
                ok = fail(&f, true);
                break;
            }
            char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
            if (address == nullptr) {
                ok = fail(&f, false, 5);
            } else if (in->storageKind == QEL_XCDR_STORAGE_EXTERNAL) {
                for (uint32_t k = 0; ok && k < in->count; ++k) {
                    char *value = QELXCdrInterpreter_resolveExternal(program, address, k);
                    if (value == nullptr) {
                        ok = fail(&f, false, 40);
                    } else if (k == 0 && in->checkRange &&
                               !QELXCdrInterpreter_checkPrimitiveRange(value, program, in->primitiveKind, in->member,
                                                                       context->rangeOverride, QEL_FALSE, QEL_TRUE)) {
                        ok = fail(&f, false);
                    } else {
                        ok = QELXCdrElementCopy_write(stream, value, 1, in->memoryElementSize, in->primitiveKind,
                                                      program->isXcdr2, in->u1.enumType, &f);
                    }
                }
            } else {
                /* Every element of a range-checked array is checked, not only the first. */
                uint32_t unit = in->primitiveKind == DDS_TK_WCHAR && !program->isXcdr2 ? 2 : in->memoryElementSize;
                for (uint32_t k = 0; ok && in->checkRange && k < in->count; ++k) {
                    if (!QELXCdrInterpreter_checkPrimitiveRange(address + (size_t)k * unit, program, in->primitiveKind,
                                                                in->member, context->rangeOverride, QEL_FALSE,
                                                                QEL_TRUE)) {
                        ok = fail(&f, false);
                    }
                }
                /* Most members are one block in memory's byte order: copied inline, the general copy for the rest. */
                if (ok && !(in->memoryElementSize != 0 &&
                            QELXCdrElementCopy_writeBlock(stream, address, in->count, in->memoryElementSize,
                                                          in->primitiveKind, program->isXcdr2, in->u1.enumType))) {
                    ok = QELXCdrElementCopy_write(stream, address, in->count, in->memoryElementSize, in->primitiveKind,
                                                  program->isXcdr2, in->u1.enumType, &f);
                }
            }
            break;
        }
        case QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_SERIALIZE:
        case QEL_XCDR_OPCODE_WSTRING | QEL_XCDR_VARIANT_SERIALIZE:
        case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_SERIALIZE:
        case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING | QEL_XCDR_VARIANT_SERIALIZE:
            if (!QELXCdrInterpreter_serializeString(stream, program, in, sample, type, context)) {
                ok = fail(&f, context->streamError != 0);
                nestedLogged = true;
            }
            break;
        case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_SERIALIZE:
        case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX | QEL_XCDR_VARIANT_SERIALIZE: {
            char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
            bool complex = QELXCdrOpcode_getFamily(in->opcode) == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX;
            uint32_t seqStride = elementSizeOf(in->type, (uint32_t)sizeof(QELXCdrSampleSequence));
            if (address == nullptr) ok = fail(&f, false, 40);
            for (uint32_t k = 0; ok && k < in->count; ++k) {
                char *element = in->storageKind == QEL_XCDR_STORAGE_EXTERNAL
                                    ? QELXCdrInterpreter_resolveExternal(program, address, k)
                                    : address + (size_t)k * seqStride;
                if (element == nullptr) {
                    ok = fail(&f, false, 40);
                    break;
                }
                const void *buffer = nullptr;
                uint32_t length = 0;
                sequenceOf(*in, (char *)sample, (uint64_t)(element - base), element, context, &buffer, &length);
                if (in->type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in->type->length) {
                    ok = fail(&f, false, 7, length, in->type->length);
                } else if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
                    ok = fail(&f, true);
                } else {
                    QELCdrStream_putBytes(stream, &length, 4);
                    if (length != 0 && buffer == nullptr) {
                        ok = fail(&f, false);
                    } else if (length != 0 && !complex) {
                        if (in->alignment > 4 && !QELCdrStream_align(stream, (int32_t)in->alignment)) {
                            ok = fail(&f, true);
                        } else {
                            uint32_t count = in->memoryElementSize == 1 ? length * in->wireElementSize : length;
                            ok = QELXCdrElementCopy_write(stream, (const char *)buffer, count, in->memoryElementSize,
                                                          in->primitiveKind, program->isXcdr2, in->u1.enumType, &f);
                        }
                    } else if (length != 0) {
                        uint32_t elementSize = elementSizeOf(in->elementType, 0);
                        if (elementSize == 0) {
                            ok = fail(&f, false);
                        }
                        bool plain = ok && plainElements(stream, *in, context);
                        if (plain) {
                            /* As running the nested program would leave them. */
                            context->currentProgram = const_cast<QELXCdrProgram *>(in->u2.nestedProgram);
                            context->currentTypeCode = in->u2.nestedProgram->type;
                            context->omitDelimiters = in->primitiveKind == 1 ? 1 : 0;
                            context->streamError = 1;
                        }
                        for (uint32_t e = 0; ok && e < length; ++e) {
                            const char *item = (const char *)buffer + (size_t)e * elementSize;
                            if (plain && writePlainElement(stream, item, in->u2.nestedProgram))
                                continue;
                            if (!runNested(stream, item, *in, context)) {
                                ok = fail(&f, context->streamError != 0);
                            }
                        }
                        context->omitDelimiters = savedOmit;
                    }
                }
            }
            break;
        }
        case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_SERIALIZE: {
            char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
            uint32_t elementSize = in->u2.nestedProgram != nullptr ? elementSizeOf(in->type, 0) : 0;
            if (address == nullptr) ok = fail(&f, false, 40);
            if (context->rangeOverride == nullptr) {
                const QELCdrTypeCodeAnnotations *a =
                    in->member != nullptr ? &in->member->annotations : (type != nullptr ? &type->annotations : nullptr);
                if (a != nullptr && (a->minimumValue.kind != 0 || a->defaultValue.kind != 0)) context->rangeOverride = a;
            }
            for (uint32_t k = 0; ok && k < in->count; ++k) {
                char *element = in->storageKind == QEL_XCDR_STORAGE_EXTERNAL
                                    ? QELXCdrInterpreter_resolveExternal(program, address, k)
                                    : address + (size_t)k * elementSize;
                if (element == nullptr) {
                    ok = fail(&f, false, 40);
                } else if (!runNested(stream, element, *in, context)) {
                    ok = fail(&f, context->streamError != 0);
                }
            }
            context->omitDelimiters = savedOmit;
            context->rangeOverride = savedRange;
            break;
        }
        default: ok = fail(&f, false); break;
        }
        if (!ok) break;
        if (discriminatorPending && executed == (uint32_t)program->discriminatorIndex) {
            discriminatorPending = false;
            char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
            int32_t value = address != nullptr ? QELXCdrInterpreter_readDiscriminator(program, address) : -1;
            int32_t position = QELXCdrInterpreter_selectUnionMember(program, value);
            bool isMutable = program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
            if (isMutable && !program->isXcdr2 && lengthPending) {
                if (!QELXCdrStream_finishParameterHeader(stream, &window, extended, lengthPosition)) {
                    ok = fail(&f, true);
                    break;
                }
            } else if (isMutable && lengthPending && lengthPosition != nullptr &&
                       !QELCdrStream_fillLength(stream, lengthPosition)) {
                ok = fail(&f, true);
                break;
            }
            lengthPending = false;
            if (position < 0 && isMutable && !program->isXcdr2 && program->instructionCount > 0 &&
                program->instructions[program->instructionCount - 1].opcode ==
                    (QEL_XCDR_OPCODE_SENTINEL | QEL_XCDR_VARIANT_SERIALIZE)) {
                /* No branch: the member list still ends, or a reader would take what follows for members. */
                i = program->instructionCount - 2;
                end = program->instructionCount;
                continue;
            }
            if (position < 0) break;
            uint32_t span = isMutable ? (program->isXcdr2 ? 2u : 3u) : 1u;
            end = (uint32_t)position + span < program->instructionCount ? (uint32_t)position + span
                                                                          : program->instructionCount;
            i = (uint32_t)position - 1;
            continue;
        }
        if (lengthPending && QELXCdrOpcode_getFamily(in->opcode) != QEL_XCDR_OPCODE_MEMBER_HEADER) {
            lengthPending = false;
            if (!program->isXcdr2) {
                if (!QELXCdrStream_finishParameterHeader(stream, &window, extended, lengthPosition)) {
                    ok = fail(&f, true);
                } else if (program->discriminatorKind != 0 && !discriminatorPending &&
                           program->instructions[program->instructionCount - 1].opcode ==
                               (QEL_XCDR_OPCODE_SENTINEL | QEL_XCDR_VARIANT_SERIALIZE)) {
                    /* The selected branch is the union's only member: the sentinel follows it, not the next branch. */
                    i = program->instructionCount - 2;
                    end = program->instructionCount;
                }
            } else if (!QELCdrStream_fillLength(stream, lengthPosition)) {
                ok = fail(&f, true);
            }
        }
    }
    if (ok && dheader != nullptr && !QELCdrStream_fillLength(stream, dheader)) ok = fail(&f, true);
    context->omitDelimiters = savedOmit;
    context->rangeOverride = savedRange;
    if (!ok) {
        if (!f.streamClass) context->streamError = 0;
        if (logIt(context, f)) {
            QELXCdrInterpreter_reportSerializeError(f.values, ROUTINE, in, nestedLogged ? 5 : f.messageKind, type);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
