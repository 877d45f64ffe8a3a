#include <string.h>

#include "cdr/ParameterList.h"
#include "osapi/Heap.h"
#include "xcdr/ElementCopy.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/InterpreterStream.h"
#include "xcdr/MemberAccess.h"
#include "xcdr/ProgramSupport.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/Skip.h"
#include "xcdr/XCdrLog.h"

namespace {

const char *const ROUTINE = "QELXCdrInterpreter_fullDeserializeSample";
const char *const STRING_ROUTINE = "QELXCdrInterpreter_deserializeString";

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

/*
 * An unbounded string's heap text holds at least its own characters and
 * terminator, so it takes any text of m characters (terminator counted) whose
 * length it reaches: a sample read over and over keeps its buffers instead of
 * freeing and allocating one per string. The count stops at m - 1.
 */
bool holdsCharacters(const void *text, uint32_t characterSize, uint64_t m)
{
    if (characterSize == 1)
        return strnlen((const char *)text, (size_t)(m - 1)) == m - 1;
    const char16_t *w = (const char16_t *)text;
    uint64_t n = 0;
    while (n + 1 < m && w[n] != 0)
        ++n;
    return n + 1 == m;
}

/*
 * The usual case of a narrow text, into a heap buffer that already holds it:
 * one bound check and one copy straight into that buffer. False leaves the
 * stream where it was, for the general steps to take over.
 */
inline __attribute__((always_inline)) bool readHeldNarrowText(QELCdrStream *stream, uint32_t maxLength, char **place)
{
    char *start = stream->currentPosition;
    uint32_t m = 0;
    char *text = *place;
    if (text != nullptr && QELXCdrStream_getCount(stream, &m) && m != 0 && m <= maxLength &&
        (int64_t)m <= (int64_t)QELCdrStream_getRemainder(stream) &&
        (maxLength < QEL_CDR_TYPECODE_UNBOUNDED || holdsCharacters(text, 1, m))) {
        memcpy(text, stream->currentPosition, m);
        text[m - 1] = 0; /* whatever the writer sent, the text ends inside its buffer */
        stream->currentPosition += m;
        return true;
    }
    stream->currentPosition = start;
    return false;
}

/*
 * The elements of a sequence of narrow texts whose heap buffers already hold
 * them, read in one pass with the stream's state kept at hand: the same checks
 * as the lean read of one text. Returns how many it read; the stream stands
 * before the first one it declined, for the general steps to take that one.
 */
inline __attribute__((always_inline)) uint32_t readHeldNarrowTexts(QELCdrStream *stream, uint32_t maxLength,
                                                                   char **places, uint32_t count)
{
    char *position = stream->currentPosition;
    const char *origin = stream->alignmentOrigin;
    const char *start = stream->bufferStart;
    const char *limit = start + stream->bufferLength;
    const bool swap = stream->byteSwap != 0;
    const bool unbounded = maxLength >= QEL_CDR_TYPECODE_UNBOUNDED;
    uint32_t i = 0;
    /* The position only moves forward from here: before the buffer now is the one way to be before it later. */
    if (position < start)
        count = 0;
    for (; i < count; ++i) {
        char *text = places[i];
        char *word = position + ((uint32_t)(-(uintptr_t)(position - origin)) & 3u);
        if (text == nullptr || limit - word < 4)
            break;
        uint32_t m = 0;
        memcpy(&m, word, 4);
        if (swap)
            m = __builtin_bswap32(m);
        char *characters = word + 4;
        if (m == 0 || m > maxLength || (int64_t)m > limit - characters ||
            (unbounded && strnlen(text, (size_t)m - 1) != (size_t)m - 1))
            break;
        memcpy(text, characters, m);
        text[m - 1] = 0; /* whatever the writer sent, the text ends inside its buffer */
        position = characters + m;
    }
    stream->currentPosition = position;
    return i;
}

/*
 * Reads one string's characters into the place a sample keeps it: through the
 * prepare callback of the string's type when it has one (the binding owns the
 * storage), else as a heap text whose pointer the place holds.
 */
bool readStringText(QELCdrStream *stream, const QELXCdrInstruction &in, const DDS_TypeCode *stringType, void *container,
                    char *place, void *userParam, QELXCdrFailure *f)
{
    const QELXCdrSampleAccessInfo *info = infoOf(stringType);
    if (in.u2.characterSize == 1 && (info == nullptr || info->prepareMember == nullptr)) {
        /*
         * The usual case, a narrow text into a heap buffer that already holds
         * it: one bound check and one copy straight into that buffer. Anything
         * else goes back to the start and takes the general steps below.
         */
        if (readHeldNarrowText(stream, in.u1.maxLength, (char **)place))
            return true;
    }
    uint32_t word = 0;
    if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) return fail(f, true);
    QELCdrStream_getBytes(stream, &word, 4);
    uint32_t characterSize = in.u2.characterSize;
    bool fromZero = word == 0;
    uint64_t m = characterSize == 2 ? (uint64_t)word / 2 + 1 : (fromZero ? 1 : word);
    if (m > in.u1.maxLength) return fail(f, false, 14, (uint32_t)(m - 1), in.u1.maxLength - 1);
    /* What the wire must still hold for these characters, checked before any allocation. */
    uint64_t wireBytes = characterSize == 1 ? (fromZero ? 0 : m) : (characterSize == 2 ? (uint64_t)word : 4 * m);
    if (fromZero) wireBytes = 0;
    if (wireBytes > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream)) return fail(f, true);
    bool unbounded = in.u1.maxLength >= QEL_CDR_TYPECODE_UNBOUNDED;
    void *text = nullptr;
    if (info != nullptr && info->prepareMember != nullptr) {
        uint8_t error = 0;
        QELXCdrAccessResult a =
            info->prepareMember(&error, container, (uint32_t)m, (uint64_t)(place - (char *)container), stringType,
                                in.member, 1, unbounded ? 1 : 0, userParam);
        if (error != 0 || a.address == nullptr)
            return fail(f, false);
        text = a.address;
    } else {
        text = *(void **)place;
    }
    if (info != nullptr && info->prepareMember != nullptr) {
        /* the binding's buffer holds m characters */
    } else if (text == nullptr || (unbounded && !holdsCharacters(text, characterSize, m))) {
        if (text != nullptr) {
            if (characterSize == 1) {
                QELOsapiHeap_freeString(text);
            } else {
                QELOsapiHeap_freeArray(text);
            }
            *(void **)place = nullptr;
        }
        /*
         * A bounded string's buffer is later reused for any text up to the
         * bound, so it is made large enough for the bound once.
         */
        uint64_t room = unbounded ? m : in.u1.maxLength;
        if (characterSize == 1) {
            char *buffer = nullptr;
            QELOsapiHeap_allocateString(&buffer, room - 1);
            text = buffer;
        } else {
            text = QELXCdrWstring_allocate((uint32_t)(room - 1));
        }
        if (text == nullptr) return fail(f, false);
        *(void **)place = text;
    }
    if (characterSize == 1) {
        if (fromZero) {
            ((char *)text)[0] = 0;
        } else {
            memcpy(text, stream->currentPosition, m);
            stream->currentPosition += m;
            ((char *)text)[m - 1] = 0; /* whatever the writer sent, the text ends inside its buffer */
        }
    } else if (characterSize == 2) {
        for (uint64_t i = 0; i + 1 < m; ++i) QELCdrStream_getBytes(stream, (char16_t *)text + i, 2);
        if (word % 2 != 0) stream->currentPosition += 1;
        ((char16_t *)text)[m - 1] = 0;
    } else {
        for (uint64_t i = 0; i < m && !fromZero; ++i) {
            uint32_t c;
            QELCdrStream_getBytes(stream, &c, 4);
            ((char16_t *)text)[i] = (char16_t)c;
        }
        ((char16_t *)text)[m - 1] = 0;
    }
    return true;
}

bool runNested(QELCdrStream *stream, void *element, const QELXCdrInstruction &in,
               const QELXCdrDeserializeOptions *options, QELXCdrExecutionContext *context)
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
    if (hooks != nullptr && (context->keyOnly ? hooks->deserializeKey : hooks->deserialize) != nullptr) {
        ok = (context->keyOnly ? hooks->deserializeKey : hooks->deserialize)(context->pluginParam, element, stream, 0,
                                                                             1, context->pluginEndpointData) != 0;
    } else if (nested->fastPathAllowed && !stream->byteSwap) {
        ok = QELXCdrInterpreter_fastDeserializeSample(element, stream, nested->type, nested, options, context) != 0;
    } else {
        ok = QELXCdrInterpreter_fullDeserializeSample(element, stream, nested->type, nested, options, context) != 0;
    }
    context->nestingDepth--;
    return ok;
}

/*
 * Whether each element of a sequence of structures can be read as its
 * primitives alone, straight into the element: a nested program of plain
 * primitive copies that the fast path would run, with nothing to check or
 * swap. The elements are then read without running the nested program.
 */
bool plainElements(const QELCdrStream *stream, const QELXCdrInstruction &in, const QELXCdrExecutionContext *context)
{
    const QELXCdrProgram *nested = in.u2.nestedProgram;
    const QELCdrTypeHooks *hooks = in.u1.typeHooks;
    if (nested == nullptr || !nested->fastPathAllowed || stream->byteSwap || nested->instructionCount == 0 ||
        context->nestingDepth >= QEL_XCDR_MAX_NESTING_DEPTH ||
        (hooks != nullptr && (context->keyOnly ? hooks->deserializeKey : hooks->deserialize) != nullptr)) {
        return false;
    }
    for (uint32_t i = 0; i < nested->instructionCount; ++i) {
        const QELXCdrInstruction &step = nested->instructions[i];
        if (step.opcode != (QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE) || step.checkRange ||
            step.memoryElementSize == 0 ||
            !QELXCdrElementCopy_isBlock(stream, step.memoryElementSize, step.primitiveKind, nested->isXcdr2,
                                        step.u1.enumType)) {
            return false;
        }
    }
    return true;
}

/* One element by its primitives; false, with the stream unmoved, when they are not all there. */
inline bool readPlainElement(QELCdrStream *stream, char *element, const QELXCdrProgram *nested)
{
    char *start = stream->currentPosition;
    for (uint32_t i = 0; i < nested->instructionCount; ++i) {
        const QELXCdrInstruction &step = nested->instructions[i];
        if ((step.alignFirst && !QELCdrStream_align(stream, (int32_t)step.alignment)) ||
            !QELXCdrElementCopy_readBlock(stream, element + step.sampleOffsets[0], step.count, step.memoryElementSize,
                                          step.primitiveKind, nested->isXcdr2, step.u1.enumType)) {
            stream->currentPosition = start;
            return false;
        }
    }
    return true;
}

/* An optional member's storage, created when the sample holds none. */
/*
 * A new optional member's block made ready by its type's language binding, when the binding gives an initializer:
 * the plain one, else the one that takes the type. False when the binding refuses.
 */
bool initializeByBinding(const DDS_TypeCode *type, void *block, void *userParam)
{
    const QELCdrTypeHooks *hooks = type != nullptr ? type->typeHooks : nullptr;
    if (hooks == nullptr)
        return true;
    if (hooks->initializeSample != nullptr)
        return hooks->initializeSample(block, 1, 1) != 0;
    if (hooks->initializeSampleWithType != nullptr) {
        return hooks->initializeSampleWithType(block, type, 0, userParam, hooks->userData) != 0;
    }
    return true;
}

char *optionalAddress(const QELXCdrProgram *program, const QELXCdrInstruction &in, void *sample, uint32_t size,
                      QELXCdrExecutionContext *context, QELXCdrFailure *f)
{
    uint32_t offset = program->perAlignmentOffsets ? in.sampleOffsets[(uintptr_t)sample % 4] : in.sampleOffsets[0];
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    if (in.useAccessor && info != nullptr && info->getMember != nullptr) {
        /* The binding keeps the member: it makes the value when there is none. */
        char *value = QELXCdrMemberAccess_getAddress(&in, sample, offset, true, context->userParam);
        if (value == nullptr)
            fail(f, false);
        return value;
    }
    char *slot = (char *)sample + offset;
    char *address = *(char **)slot;
    if (address != nullptr) return address;
    if (size == 0 || size > 0x7FFFFFFFu) {
        fail(f, false);
        return nullptr;
    }
    unsigned char *block = QELXCdrHeap_allocateWithAllocKind((int32_t)size, QEL_OSAPI_HEAP_TAG_BUFFER);
    if (block == nullptr) {
        fail(f, false);
        return nullptr;
    }
    memset(block, 0, size);
    if (!initializeByBinding(in.type, block, context->userParam)) {
        QELXCdrHeap_freeBuffer(block, QEL_OSAPI_HEAP_TAG_BUFFER);
        fail(f, false, 13);
        return nullptr;
    }
    *(char **)slot = (char *)block;
    return (char *)block;
}

struct Run {
    void *sample;
    QELCdrStream *stream;
    const DDS_TypeCode *type;
    const QELXCdrProgram *program;
    const QELXCdrDeserializeOptions *options;
    QELXCdrExecutionContext *context;
    QELXCdrFailure f;
    bool skipping;
};

bool readSequences(Run &r, const QELXCdrInstruction &in, char *address)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in.type);
    bool complex = QELXCdrOpcode_getFamily(in.opcode) == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX;
    uint32_t seqStride = elementSizeOf(in.type, (uint32_t)sizeof(QELXCdrSampleSequence));
    uint32_t elementSize = complex ? elementSizeOf(in.elementType, 0) : 0;
    uint32_t minimumWire = complex ? 1u : ((in.primitiveKind == DDS_TK_WCHAR && !r.program->isXcdr2) ? 4u : in.wireElementSize);
    for (uint32_t k = 0; k < in.count; ++k) {
        char *element = in.storageKind == QEL_XCDR_STORAGE_EXTERNAL ? QELXCdrInterpreter_resolveExternal(r.program, address, k)
                                                                     : address + (size_t)k * seqStride;
        if (element == nullptr) return fail(&r.f, false, 40);
        uint32_t length = 0;
        if (!QELCdrStream_align(r.stream, 4) || !QELCdrStream_checkSize(r.stream, 4)) return fail(&r.f, true);
        QELCdrStream_getBytes(r.stream, &length, 4);
        if (in.type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in.type->length) {
            return fail(&r.f, false, 15, length, in.type->length);
        }
        if (length != 0 && !complex && in.alignment > 4 && !QELCdrStream_align(r.stream, (int32_t)in.alignment)) {
            return fail(&r.f, true);
        }
        if ((uint64_t)length * minimumWire > (uint64_t)(int64_t)QELCdrStream_getRemainder(r.stream)) {
            return fail(&r.f, true);
        }
        void *buffer = nullptr;
        if (info != nullptr && info->prepareMember != nullptr) {
            uint8_t error = 0;
            QELXCdrAccessResult a =
                info->prepareMember(&error, r.sample, length, (uint64_t)(element - (char *)r.sample), in.type,
                                    in.member, QELXCdrMemberAccess_byReference(&in),
                                    in.type->length >= QEL_CDR_TYPECODE_UNBOUNDED ? 1 : 0, r.context->userParam);
            if (error != 0) return fail(&r.f, false);
            buffer = a.address;
        } else {
            QELXCdrSampleSequence *s = (QELXCdrSampleSequence *)element;
            if (length > s->maximum || (length > 0 && s->buffer == nullptr)) {
                return fail(&r.f, false, 15, length, s->maximum);
            }
            s->length = length;
            buffer = s->buffer;
        }
        if (length == 0) continue;
        if (buffer == nullptr) return fail(&r.f, false);
        if (!complex) {
            uint32_t count = in.memoryElementSize == 1 ? length * in.wireElementSize : length;
            int32_t defaultEnumerator =
                in.u1.enumType != nullptr ? QELXCdrInterpreter_getDefaultEnumerator(r.context->rangeOverride, &in) : 0;
            if (!QELXCdrElementCopy_read(r.stream, (char *)buffer, count, in.memoryElementSize, in.primitiveKind,
                                         r.program->isXcdr2, in.u1.enumType, r.options, defaultEnumerator, &r.f)) {
                return false;
            }
            continue;
        }
        if (elementSize == 0) return fail(&r.f, false);
        uint8_t savedOmit = r.context->omitDelimiters;
        bool plain = plainElements(r.stream, in, r.context);
        if (plain) {
            /* As running the nested program would leave them. */
            r.context->currentProgram = const_cast<QELXCdrProgram *>(in.u2.nestedProgram);
            r.context->currentTypeCode = in.u2.nestedProgram->type;
            r.context->omitDelimiters = in.primitiveKind == 1 ? 1 : 0;
            r.context->streamError = 1;
        }
        for (uint32_t e = 0; e < length; ++e) {
            char *item = (char *)buffer + (size_t)e * elementSize;
            if (plain && readPlainElement(r.stream, item, in.u2.nestedProgram))
                continue;
            if (!runNested(r.stream, item, in, r.options, r.context)) {
                r.context->omitDelimiters = savedOmit;
                return fail(&r.f, r.context->streamError != 0);
            }
        }
        r.context->omitDelimiters = savedOmit;
    }
    return true;
}

/*
 * The members most samples are made of, read without the general step's
 * set-up: a primitive run in place (or an optional one whose value the sample
 * already holds) that is one block in memory's byte order, and a narrow text
 * whose heap buffer already holds it. False, with the stream unmoved, for
 * anything else or any failure: the general step then takes the member and
 * reports what it finds.
 */
inline bool readPlainMember(Run &r, const QELXCdrInstruction &in)
{
    const QELXCdrProgram *program = r.program;
    QELCdrStream *stream = r.stream;
    const bool hookedDiscriminator = program->discriminatorKind != 0 && in.member == nullptr && r.type != nullptr &&
                                     r.type->typeHooks != nullptr &&
                                     r.type->typeHooks->initializeSampleWithType != nullptr;
    if (in.plainRun && !hookedDiscriminator &&
        in.opcode == (QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE)) {
        char *slot = (char *)r.sample + in.sampleOffsets[0];
        char *start = stream->currentPosition;
        char *address = in.storageKind == QEL_XCDR_STORAGE_OPTIONAL ? *(char **)slot : slot;
        if (address == nullptr)
            return false;
        if ((in.alignFirst && !QELCdrStream_align(stream, (int32_t)in.alignment)) ||
            !QELXCdrElementCopy_readBlock(stream, address, in.count, in.memoryElementSize, in.primitiveKind,
                                          program->isXcdr2, nullptr)) {
            stream->currentPosition = start;
            return false;
        }
        return true;
    }
    if (in.opcode == (QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_DESERIALIZE)) {
        if (in.useAccessor || program->discriminatorKind != 0)
            return false;
        char *slot = (char *)r.sample +
                     (program->perAlignmentOffsets ? in.sampleOffsets[(uintptr_t)r.sample % 4] : in.sampleOffsets[0]);
        const QELXCdrSampleAccessInfo *textInfo = infoOf(in.type);
        if (in.count != 1 || in.storageKind != QEL_XCDR_STORAGE_INLINE || in.u2.characterSize != 1 ||
            (textInfo != nullptr && textInfo->prepareMember != nullptr))
            return false;
        /* Declining, it leaves the stream where it found it. */
        return readHeldNarrowTexts(stream, in.u1.maxLength, (char **)slot, 1) == 1;
    }
    return false;
}

/* One data instruction (not a header, DHEADER or sentinel). */
bool execute(Run &r, const QELXCdrInstruction &in)
{
    r.skipping = QELXCdrOpcode_getVariant(in.opcode) == QEL_XCDR_VARIANT_SKIP;
    switch (in.opcode) {
    case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE: {
        if (in.alignFirst && !QELCdrStream_align(r.stream, (int32_t)in.alignment)) return fail(&r.f, true);
        char *address;
        if (in.storageKind == QEL_XCDR_STORAGE_OPTIONAL) {
            address = optionalAddress(r.program, in, r.sample, in.u2.byteLength, r.context, &r.f);
            if (address == nullptr) return false;
        } else {
            address = QELXCdrInterpreter_getMemberAddress(r.program, &in, r.sample, r.context);
        }
        if (address == nullptr) return fail(&r.f, false, 40);
        bool discriminator = r.program->discriminatorKind != 0 && in.member == nullptr;
        const DDS_TypeCode *enumType = discriminator ? nullptr : in.u1.enumType;
        /* A binding told of a new discriminator makes the union ready for its branch; it learns the previous one. */
        const QELCdrTypeHooks *unionHooks = discriminator && r.type != nullptr ? r.type->typeHooks : nullptr;
        const bool tellsBinding = unionHooks != nullptr && unionHooks->initializeSampleWithType != nullptr;
        const int32_t previousDiscriminator =
            tellsBinding ? QELXCdrInterpreter_readDiscriminator(r.program, address) : 0;
        int32_t defaultEnumerator =
            enumType != nullptr ? QELXCdrInterpreter_getDefaultEnumerator(r.context->rangeOverride, &in) : 0;
        if (in.storageKind == QEL_XCDR_STORAGE_EXTERNAL) {
            for (uint32_t k = 0; k < in.count; ++k) {
                char *value = QELXCdrInterpreter_resolveExternal(r.program, address, k);
                if (value == nullptr) return fail(&r.f, false, 40);
                if (!QELXCdrElementCopy_read(r.stream, value, 1, in.memoryElementSize, in.primitiveKind,
                                             r.program->isXcdr2, enumType, r.options, defaultEnumerator, &r.f)) {
                    return false;
                }
                /* A value held by pointer is held to its range as an inline one is. */
                if (in.checkRange &&
                    !QELXCdrInterpreter_checkPrimitiveRange(value, r.program, in.primitiveKind, in.member,
                                                            r.context->rangeOverride, QEL_FALSE, QEL_FALSE)) {
                    return fail(&r.f, false);
                }
            }
            return true;
        }
        /* Most members are one block in memory's byte order: copied inline, the general copy for the rest. */
        bool block =
            in.memoryElementSize != 0 && QELXCdrElementCopy_readBlock(r.stream, address, in.count, in.memoryElementSize,
                                                                      in.primitiveKind, r.program->isXcdr2, enumType);
        if (!block && !QELXCdrElementCopy_read(r.stream, address, in.count, in.memoryElementSize, in.primitiveKind,
                                               r.program->isXcdr2, enumType, r.options, defaultEnumerator, &r.f)) {
            return false;
        }
        uint32_t unit = in.primitiveKind == DDS_TK_WCHAR && !r.program->isXcdr2 ? 2 : in.memoryElementSize;
        for (uint32_t k = 0; in.checkRange && k < in.count; ++k) {
            if (!QELXCdrInterpreter_checkPrimitiveRange(address + (size_t)k * unit, r.program, in.primitiveKind,
                                                        in.member, r.context->rangeOverride, QEL_FALSE, QEL_FALSE)) {
                return fail(&r.f, false);
            }
        }
        if (tellsBinding && !unionHooks->initializeSampleWithType(r.sample, r.type, previousDiscriminator,
                                                                  r.context->userParam, unionHooks->userData)) {
            return fail(&r.f, false);
        }
        return true;
    }
    case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SKIP:
        if ((in.alignment > 1 && !QELCdrStream_align(r.stream, (int32_t)in.alignment)) ||
            !QELCdrStream_incrementCurrentPosition(r.stream, (int32_t)in.count)) {
            return fail(&r.f, true);
        }
        return true;
    case QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_DESERIALIZE:
    case QEL_XCDR_OPCODE_WSTRING | QEL_XCDR_VARIANT_DESERIALIZE:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_DESERIALIZE:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING | QEL_XCDR_VARIANT_DESERIALIZE:
        if (!QELXCdrInterpreter_deserializeString(r.stream, r.program, &in, r.sample, r.type, r.context)) {
            return fail(&r.f, r.context->streamError != 0);
        }
        return true;
    case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX | QEL_XCDR_VARIANT_DESERIALIZE: {
        char *address = QELXCdrInterpreter_getMemberAddress(r.program, &in, r.sample, r.context);
        if (address == nullptr) return fail(&r.f, false, 40);
        return readSequences(r, in, address);
    }
    case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_DESERIALIZE: {
        uint32_t elementSize = elementSizeOf(in.type, 0);
        char *address = in.storageKind == QEL_XCDR_STORAGE_OPTIONAL
                            ? optionalAddress(r.program, in, r.sample, elementSize * in.count, r.context, &r.f)
                            : QELXCdrInterpreter_getMemberAddress(r.program, &in, r.sample, r.context);
        if (address == nullptr) {
            return in.storageKind == QEL_XCDR_STORAGE_OPTIONAL ? false : fail(&r.f, false, 40);
        }
        const QELCdrTypeCodeAnnotations *savedRange = r.context->rangeOverride;
        uint8_t savedOmit = r.context->omitDelimiters;
        if (savedRange == nullptr) {
            const QELCdrTypeCodeAnnotations *a =
                in.member != nullptr ? &in.member->annotations : (r.type != nullptr ? &r.type->annotations : nullptr);
            if (a != nullptr && (a->minimumValue.kind != 0 || a->defaultValue.kind != 0)) r.context->rangeOverride = a;
        }
        bool ok = true;
        for (uint32_t k = 0; ok && k < in.count; ++k) {
            char *element = in.storageKind == QEL_XCDR_STORAGE_EXTERNAL ? QELXCdrInterpreter_resolveExternal(r.program, address, k)
                                                                         : address + (size_t)k * elementSize;
            if (element == nullptr) {
                ok = fail(&r.f, false, 40);
            } else if (!runNested(r.stream, element, in, r.options, r.context)) {
                ok = fail(&r.f, r.context->streamError != 0);
            }
        }
        r.context->rangeOverride = savedRange;
        r.context->omitDelimiters = savedOmit;
        return ok;
    }
    case QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_SKIP:
    case QEL_XCDR_OPCODE_WSTRING | QEL_XCDR_VARIANT_SKIP:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_SKIP:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING | QEL_XCDR_VARIANT_SKIP:
        if (!QELXCdrInterpreter_skipString(r.stream, r.type, &in, r.context)) return fail(&r.f, r.context->streamError != 0);
        return true;
    case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_SKIP:
        if (!QELXCdrInterpreter_skipPrimitiveSeq(&in, r.stream, r.type, r.context)) {
            return fail(&r.f, r.context->streamError != 0);
        }
        return true;
    case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX | QEL_XCDR_VARIANT_SKIP:
        if (!QELXCdrInterpreter_skipComplexSeq(r.context, r.stream, &in, r.type)) {
            return fail(&r.f, r.context->streamError != 0);
        }
        return true;
    case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_SKIP: {
        /* The base part of a value type in a mutable program is read through the member list itself. */
        if (in.primitiveKind == 1 && r.program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE) return true;
        uint8_t savedOmit = r.context->omitDelimiters;
        bool ok = true;
        for (uint32_t k = 0; ok && k < in.count && in.u2.nestedProgram != nullptr; ++k) {
            r.context->currentProgram = in.u2.nestedProgram;
            r.context->currentTypeCode = in.type;
            r.context->omitDelimiters = in.primitiveKind == 1 ? 1 : 0;
            const QELCdrTypeHooks *hooks = in.u1.typeHooks;
            if (hooks != nullptr && hooks->skip != nullptr) {
                if (!hooks->skip(r.context->pluginParam, r.stream, 0, 1, r.context->pluginEndpointData)) {
                    ok = fail(&r.f, r.context->streamError != 0);
                }
            } else if (!QELXCdrInterpreter_skipSample(r.stream, in.u2.nestedProgram->type, in.u2.nestedProgram,
                                                      r.context)) {
                ok = fail(&r.f, r.context->streamError != 0);
            }
        }
        r.context->omitDelimiters = savedOmit;
        return ok && in.u2.nestedProgram != nullptr ? true : (ok ? fail(&r.f, false) : false);
    }
    default: return fail(&r.f, false);
    }
}

/*
 * The members of a mutable run read so far, by their entry in the member-id index: on the stack for the common
 * sizes, from the heap for a type of more members.
 */
struct ReadMembers {
    uint64_t words[4] = {0, 0, 0, 0};
    uint64_t *bits = words;
    ~ReadMembers()
    {
        if (bits != words) {
            QELOsapiHeap_freeArray(bits);
        }
    }
    bool start(uint32_t entryCount)
    {
        const uint32_t wordCount = (entryCount + 63) / 64;
        if (wordCount <= 4) {
            return true;
        }
        uint64_t *heap = nullptr;
        if (QELOsapiHeap_allocateArray(&heap, wordCount, uint64_t) == nullptr) {
            return false;
        }
        memset(heap, 0, sizeof(uint64_t) * wordCount);
        bits = heap;
        return true;
    }
    /* Whether the entry was read before; marks it read. */
    bool repeats(uint32_t entry)
    {
        const uint64_t bit = 1ull << (entry % 64);
        const bool before = (bits[entry / 64] & bit) != 0;
        bits[entry / 64] |= bit;
        return before;
    }
};

/* The instruction of the branch a mutable union's discriminator value selects (its labels, else the default); -1: none. */
int32_t selectedMutableBranch(const QELXCdrProgram *program, int32_t value)
{
    const DDS_TypeCode *type = program->type;
    int32_t chosen = -1;
    for (uint32_t i = 0; i < type->memberCount && chosen < 0; ++i) {
        const DDS_TypeCode_Member &m = type->members[i];
        if ((int32_t)i == type->defaultIndex)
            continue;
        for (uint32_t j = 0; j < m.labelCount; ++j) {
            int32_t label = (m.labelCount >= 2 && m.labels != nullptr) ? m.labels[j] : m.label;
            if (label == value) {
                chosen = (int32_t)i;
                break;
            }
        }
    }
    if (chosen < 0)
        chosen = type->defaultIndex;
    if (chosen < 0 || (uint32_t)chosen >= type->memberCount)
        return -1;
    return QELXCdrInstructionIndex_findByMemberId(program->memberIdIndex, (uint32_t)type->members[chosen].id);
}

} // namespace

QELBool QELXCdrInterpreter_deserializeString(QELCdrStream *stream, const QELXCdrProgram *program,
                                             const QELXCdrInstruction *in, void *sample, const DDS_TypeCode *type,
                                             QELXCdrExecutionContext *context)
{
    QELXCdrFailure f;
    memset(&f, 0, sizeof(f));
    bool ok = true;
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    bool isSequence = family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING;
    char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
    uint32_t stride = isSequence ? elementSizeOf(in->type, (uint32_t)sizeof(QELXCdrSampleSequence))
                                 : elementSizeOf(in->type, (uint32_t)sizeof(void *));
    if (address == nullptr) ok = fail(&f, false, 40);
    const QELXCdrSampleAccessInfo *textInfo = infoOf(in->type);
    const bool heldText =
        !isSequence && in->u2.characterSize == 1 && (textInfo == nullptr || textInfo->prepareMember == nullptr);
    for (uint32_t k = 0; ok && k < in->count; ++k) {
        char *element = in->storageKind == QEL_XCDR_STORAGE_EXTERNAL ? QELXCdrInterpreter_resolveExternal(program, address, k)
                                                                      : address + (size_t)k * stride;
        if (element == nullptr) {
            ok = fail(&f, false, 40);
            break;
        }
        if (!isSequence) {
            /* A narrow text its heap buffer already holds: the lean read, without the general routine's set-up. */
            if (heldText && readHeldNarrowTexts(stream, in->u1.maxLength, (char **)element, 1) == 1)
                continue;
            ok = readStringText(stream, *in, in->type, sample, element, context->userParam, &f);
            continue;
        }
        uint32_t length = 0;
        if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 4)) {
            ok = fail(&f, true);
            break;
        }
        QELCdrStream_getBytes(stream, &length, 4);
        if (in->type->length < QEL_CDR_TYPECODE_UNBOUNDED && length > in->type->length) {
            ok = fail(&f, false, 15, length, in->type->length);
            break;
        }
        /* Every string takes at least its 4-byte length on the wire. */
        if ((uint64_t)length * 4 > (uint64_t)(int64_t)QELCdrStream_getRemainder(stream)) {
            ok = fail(&f, true);
            break;
        }
        const QELXCdrSampleAccessInfo *info = infoOf(in->type);
        void *buffer = nullptr;
        if (info != nullptr && info->prepareMember != nullptr) {
            uint8_t error = 0;
            QELXCdrAccessResult a =
                info->prepareMember(&error, sample, length, (uint64_t)(element - (char *)sample), in->type, in->member,
                                    QELXCdrMemberAccess_byReference(in),
                                    in->type->length >= QEL_CDR_TYPECODE_UNBOUNDED ? 1 : 0, context->userParam);
            if (error != 0) {
                ok = fail(&f, false);
                break;
            }
            buffer = a.address;
        } else {
            QELXCdrSampleSequence *s = (QELXCdrSampleSequence *)element;
            if (length > s->maximum || (length > 0 && s->buffer == nullptr)) {
                ok = fail(&f, false, 15, length, s->maximum);
                break;
            }
            s->length = length;
            buffer = s->buffer;
        }
        uint32_t elementStride = QELXCdrMemberAccess_textStride(in->elementType);
        if (length != 0 && buffer == nullptr)
            ok = fail(&f, false);
        /* Narrow texts kept as heap pointers: the lean read per element, the general one where it declines. */
        bool heldTexts = in->u2.characterSize == 1 && elementStride == sizeof(char *) &&
                         (infoOf(in->elementType) == nullptr || infoOf(in->elementType)->prepareMember == nullptr);
        for (uint32_t i = 0; ok && i < length; ++i) {
            if (heldTexts) {
                i += readHeldNarrowTexts(stream, in->u1.maxLength, (char **)buffer + i, length - i);
                if (i >= length)
                    break;
            }
            char *place = (char *)buffer + (size_t)i * elementStride;
            ok = readStringText(stream, *in, in->elementType, buffer, place, context->userParam, &f);
        }
    }
    if (!ok) {
        if (!f.streamClass) context->streamError = 0;
        bool log = f.streamClass ? context->logStreamErrors : context->logDataErrors;
        if (log) QELXCdrInterpreter_reportDeserializeError(f.values, STRING_ROUTINE, in, f.messageKind, type);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXCdrInterpreter_resolveUnknownDiscriminator(const QELXCdrProgram *program, void *place,
                                                       const QELXCdrSampleAccessInfo *accessInfo,
                                                       const QELXCdrInstruction *instruction, int32_t *value,
                                                       void *sample, const QELXCdrDeserializeOptions *options,
                                                       QELXCdrExecutionContext *context)
{
    (void)accessInfo;
    (void)instruction;
    (void)sample;
    (void)context;
    uint32_t kind = (uint32_t)program->discriminatorKind;
    uint32_t width = 0;
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR: width = 2; break;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM: width = 4; break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET: width = 1; break;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG: width = 8; break;
    default: break;
    }
    if (options != nullptr && options->substituteUnknownDiscriminators && place != nullptr && width != 0) {
        int64_t d = program->defaultDiscriminator; /* sign-extended; the low-order bytes come first here */
        memcpy(place, &d, width);
        return QEL_TRUE;
    }
    *value = place != nullptr ? QELXCdrInterpreter_readDiscriminator(program, place) : -1;
    return QEL_FALSE;
}

QELBool QELXCdrInterpreter_fullDeserializeSample(void *sample, QELCdrStream *stream, const DDS_TypeCode *type,
                                                 const QELXCdrProgram *program,
                                                 const QELXCdrDeserializeOptions *options,
                                                 QELXCdrExecutionContext *context)
{
    context->streamError = 1;
    Run r;
    memset(&r, 0, sizeof(r));
    r.sample = sample;
    r.stream = stream;
    r.type = type;
    r.program = program;
    r.options = options;
    r.context = context;
    const uint8_t omit = context->omitDelimiters;
    QELCdrStreamWindow dheaderWindow = {};
    char *bodyStart = nullptr;
    uint32_t bodyLength = 0;
    bool ok = true;
    bool cleanEnd = false;
    const QELXCdrInstruction *in = nullptr;
    uint32_t i = 0;
    if (program->instructionCount > 0 &&
        program->instructions[0].opcode == (QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_DESERIALIZE)) {
        in = &program->instructions[0];
        i = 1;
        cleanEnd = QELCdrStream_getRemainder(stream) <= 0;
        if (!omit && !QELCdrStream_deserializeLengthPrefixedBuffer(stream, &bodyLength, &bodyStart, &dheaderWindow)) {
            bodyStart = nullptr;
            ok = fail(&r.f, true);
        }
    }
    if (ok && program->memberIdIndex != nullptr) {
        /* Mutable: members by id in the order of the data, until the data or the list ends. */
        cleanEnd = false;
        /*
         * A union's branches share their storage: only the branch its
         * discriminator selects is read. Another branch in the data (before
         * the discriminator, or a second one) would be read over a value of
         * another kind, a number taken for a reference.
         */
        const bool isUnion = program->discriminatorKind != 0;
        int32_t selectedBranch = -1;
        /* Until a member of the union other than its discriminator is found, an unknown one is a branch of an unknown label. */
        bool discriminatorPending = isUnion;
        /* Writers usually send the members in the order of their ids: the entry after the last one found is tried first. */
        const QELXCdrInstructionIndex *index = program->memberIdIndex;
        /* Held here: the sample and stream written in between could alias them for the compiler. */
        const QELXCdrInstructionIndexEntry *entries = index->entries;
        const uint32_t entryCount = index->count;
        const bool xcdr2 = program->isXcdr2 != 0;
        uint32_t nextEntry = 0;
        /*
         * Each member is read once: a repeat is passed over. Read again, a
         * member would be read over what its first reading left, which for a
         * union (or anything holding one) is another branch's value when the
         * repeat chose another branch, or a second discriminator did.
         */
        ReadMembers read;
        if (!read.start(entryCount)) {
            ok = fail(&r.f, false);
        }
        /*
         * The base part has no header of its own: the base's program picks
         * its members out of the list, passing over the derived ones. The
         * derived members are then looked for in the same list from its start,
         * unless the base ended its part of the list with its own sentinel.
         */
        if (ok && program->hasBaseType && i < program->instructionCount &&
            program->instructions[i].primitiveKind == 1 &&
            QELXCdrOpcode_getFamily(program->instructions[i].opcode) == QEL_XCDR_OPCODE_COMPLEX) {
            in = &program->instructions[i];
            char *listStart = stream->currentPosition;
            const QELCdrStreamWindow list = {stream->bufferStart, stream->alignmentOrigin, stream->bufferLength};
            if (!program->baseTypeSentinel) {
                stream->bufferLength -= (int32_t)(listStart - stream->bufferStart);
                stream->bufferStart = listStart;
            }
            ok = execute(r, *in);
            if (!program->baseTypeSentinel) {
                stream->bufferStart = list.bufferStart;
                stream->bufferLength = list.bufferLength;
                stream->alignmentOrigin = list.alignmentOrigin;
                stream->currentPosition = listStart;
            }
        }
        while (ok) {
            QELCdrStreamWindow window;
            uint32_t id = 0, length = 0;
            QELBool mustUnderstand = QEL_FALSE, extended = QEL_FALSE;
            cleanEnd = QELCdrStream_getRemainder(stream) <= 0;
            if (cleanEnd && xcdr2) {
                /* The data ends here, where no member header fits: the end of the members. */
                ok = fail(&r.f, true);
                break;
            }
            bool header = xcdr2 ? QELXCdrStream_deserializeMemberHeader(stream, &window, &id, &length, &mustUnderstand)
                                : QELXCdrStream_deserializeParameterHeader(stream, &window, &id, &length, &extended,
                                                                           &mustUnderstand);
            if (!header) {
                ok = fail(&r.f, true);
                break;
            }
            char *end = stream->bufferStart + length;
            /* An extended header may carry the list end's id as a member id: only the short form ends the list. */
            if (!xcdr2 && !extended && id == QEL_CDR_PID_LIST_END) {
                /* The writer aligns what follows the list from the end of its list-end header: so does the reader. */
                stream->currentPosition = end;
                stream->bufferStart = window.bufferStart;
                stream->bufferLength = window.bufferLength;
                stream->alignmentOrigin = end;
                break;
            }
            /*
             * An entry to ignore is no member (no member id takes it in a short header): passed over whatever
             * its must-understand bit, and no branch of an unknown label before a union's discriminator.
             */
            if (!xcdr2 && !extended && id == QEL_CDR_PID_IGNORE) {
                stream->currentPosition = end;
                stream->bufferStart = window.bufferStart;
                stream->bufferLength = window.bufferLength;
                stream->alignmentOrigin = window.alignmentOrigin;
                continue;
            }
            int32_t position = -1;
            if (entries != nullptr && nextEntry < entryCount && entries[nextEntry].key == id) {
                position = (int32_t)entries[nextEntry++].position;
            } else if (entries != nullptr && nextEntry + 1 < entryCount && entries[nextEntry + 1].key == id) {
                /* The member after one the writer left out (an absent optional one). */
                position = (int32_t)entries[nextEntry + 1].position;
                nextEntry += 2;
            } else if (entries != nullptr) {
                /* The first entry not below the id: the member's, if it is known, and the one to try next after it. */
                uint32_t low = 0, high = entryCount;
                while (low < high) {
                    uint32_t middle = low + (high - low) / 2;
                    if (entries[middle].key < id) {
                        low = middle + 1;
                    } else {
                        high = middle;
                    }
                }
                nextEntry = low;
                if (low < entryCount && entries[low].key == id) {
                    position = (int32_t)entries[nextEntry++].position;
                }
            }
            const bool discriminator = isUnion && position == program->discriminatorIndex;
            if (position >= 0 && !discriminator)
                discriminatorPending = false;
            if (position >= 0 &&
                (read.repeats(nextEntry - 1) || (isUnion && !discriminator && position != selectedBranch))) {
                /* Read already, or not the selected branch: passed over. */
            } else if (position >= 0) {
                in = &program->instructions[position];
                ok = readPlainMember(r, *in) || execute(r, *in);
                if (ok && discriminator) {
                    char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
                    const int32_t value =
                        address != nullptr ? QELXCdrInterpreter_readDiscriminator(program, address) : -1;
                    selectedBranch = selectedMutableBranch(program, value);
                }
            } else if (discriminatorPending && program->discriminatorIndex >= 0 &&
                       (uint32_t)program->discriminatorIndex < program->instructionCount) {
                discriminatorPending = false;
                const QELXCdrInstruction *d = &program->instructions[program->discriminatorIndex];
                char *address = QELXCdrInterpreter_getMemberAddress(program, d, sample, context);
                int32_t received = -1;
                if (QELXCdrInterpreter_resolveUnknownDiscriminator(program, address, nullptr, d, &received, sample,
                                                                   options, context)) {
                    selectedBranch = selectedMutableBranch(program, (int32_t)program->defaultDiscriminator);
                } else {
                    in = d;
                    ok = fail(&r.f, false, 17, (uint32_t)received);
                }
            } else if (mustUnderstand) {
                const QELXCdrLogArgument args[] = {QELXCdrLog_text(type != nullptr && type->name != nullptr ? type->name : ""),
                                                   QELXCdrLog_unsignedLong(id)};
                QELXCdrLog_report("TypePluginProgramExecution.c", ROUTINE, 0, QEL_XCDR_LOG_LEVEL_ERROR, 18, 2, args);
                ok = fail(&r.f, false, -1);
            }
            stream->currentPosition = end;
            stream->bufferStart = window.bufferStart;
            stream->bufferLength = window.bufferLength;
            stream->alignmentOrigin = window.alignmentOrigin;
            if (!ok) cleanEnd = false;
        }
    } else {
        uint32_t end = program->instructionCount;
        bool discriminatorPending = program->discriminatorKind != 0;
        bool optionalOpen = false;
        /* A presence flag of 1 promises its member: data that ends before that member is cut, not shorter. */
        bool announced = false;
        QELXCdrParameterBody optionalBody;
        for (; ok && i < end; ++i) {
            in = &program->instructions[i];
            int32_t remainder = QELCdrStream_getRemainder(stream);
            cleanEnd = !announced &&
                       (remainder <= 0 || (in->alignFirst && in->alignment > 1 && remainder < (int32_t)in->alignment));
            announced = false;
            uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
            if (family == QEL_XCDR_OPCODE_MEMBER_HEADER) {
                bool passOver = QELXCdrOpcode_getVariant(in->opcode) == QEL_XCDR_VARIANT_SKIP;
                if (program->isXcdr2) {
                    uint8_t present = 0;
                    if (!QELCdrStream_checkSize(stream, 1)) {
                        ok = fail(&r.f, true);
                        break;
                    }
                    QELCdrStream_getBytes(stream, &present, 1);
                    if (!present) {
                        ++i;
                    } else {
                        announced = true;
                    }
                } else if (passOver) {
                    if (!QELXCdrStream_skipParameter(stream, nullptr)) ok = fail(&r.f, true);
                    ++i;
                } else {
                    QELBool empty = QEL_FALSE;
                    if (!QELXCdrStream_enterParameterBody(stream, &optionalBody, &empty)) {
                        ok = fail(&r.f, true);
                        break;
                    }
                    if (empty)
                        ++i;
                    else
                        optionalOpen = true;
                }
                continue;
            }
            ok = readPlainMember(r, *in) || execute(r, *in);
            if (!ok && !r.f.streamClass) cleanEnd = false;
            if (optionalOpen) {
                optionalOpen = false;
                QELXCdrStream_leaveParameterBody(stream, &optionalBody);
                if (!ok) cleanEnd = false;
            }
            if (ok && discriminatorPending && i == (uint32_t)program->discriminatorIndex) {
                discriminatorPending = false;
                char *address = QELXCdrInterpreter_getMemberAddress(program, in, sample, context);
                int32_t value = address != nullptr ? QELXCdrInterpreter_readDiscriminator(program, address) : -1;
                int32_t position = QELXCdrInterpreter_selectUnionMember(program, value);
                if (position < 0) {
                    bool unknownBranch = program->isXcdr2 && program->extensibility == QEL_CDR_EXTENSIBILITY_APPENDABLE &&
                                         bodyStart != nullptr &&
                                         stream->currentPosition != bodyStart + bodyLength;
                    if (unknownBranch) {
                        int32_t received = value;
                        if (!QELXCdrInterpreter_resolveUnknownDiscriminator(program, address, nullptr, in, &received,
                                                                            sample, options, context)) {
                            ok = fail(&r.f, false, 17, (uint32_t)received);
                        }
                    }
                    break;
                }
                i = (uint32_t)position - 1;
                end = (uint32_t)position + 1;
            }
        }
    }
    if (bodyStart != nullptr) {
        stream->bufferStart = dheaderWindow.bufferStart;
        stream->alignmentOrigin = dheaderWindow.alignmentOrigin;
        stream->bufferLength = dheaderWindow.bufferLength;
        stream->currentPosition = bodyStart + bodyLength;
    }
    if (!ok) {
        if (r.f.streamClass && cleanEnd && program->extensibility != QEL_CDR_EXTENSIBILITY_FINAL) {
            return QEL_TRUE; /* the writer's type has fewer members: the rest keep their values */
        }
        if (!r.f.streamClass) context->streamError = 0;
        bool log = r.f.streamClass ? context->logStreamErrors : context->logDataErrors;
        if (log && r.f.messageKind >= 0) {
            if (r.skipping) {
                QELXCdrInterpreter_reportSkipError(r.f.values, ROUTINE, in, r.f.messageKind, type);
            } else {
                QELXCdrInterpreter_reportDeserializeError(r.f.values, ROUTINE, in, r.f.messageKind, type);
            }
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
