#include <string.h>

#include "osapi/Heap.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/MemberAccess.h"
#include "xcdr/ProgramSupport.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/TypeCodeQueries.h"
#include "xcdr/XCdrLog.h"

namespace {

const int kMaxDepth = QEL_XCDR_MAX_NESTING_DEPTH;

const char *nameOf(const DDS_TypeCode *type)
{
    return (type != nullptr && type->name != nullptr) ? type->name : "(anonymous)";
}

void reportMember(int32_t messageKind, const char *routine, const DDS_TypeCode *type, const QELXCdrInstruction *in)
{
    QELXCdrLogArgument arguments[2] = {
        QELXCdrLog_text(nameOf(type)),
        QELXCdrLog_text(in != nullptr ? QELXCdrProgram_getMemberName(in, type) : "unknown")};
    QELXCdrLog_report("SampleProgramExecution.c", routine, 0, QEL_XCDR_LOG_LEVEL_ERROR, messageKind, 2, arguments);
}

const QELXCdrSampleAccessInfo *infoOf(const DDS_TypeCode *type)
{
    return type != nullptr ? type->sampleAccessInfo : nullptr;
}

uint32_t residueOf(const QELXCdrProgram *program, const void *sample)
{
    return program->perAlignmentOffsets ? (uint32_t)((uintptr_t)sample % 4) : 0u;
}

uint32_t typeSize(const DDS_TypeCode *type, uint32_t residue)
{
    const QELXCdrSampleAccessInfo *info = infoOf(type);
    return info != nullptr ? info->elementSizes[residue] : 0u;
}

/* Where the sample keeps the member: the member itself, or for optional and external members the pointer slot. */
char *slotOf(const QELXCdrProgram *program, const QELXCdrInstruction *in, void *sample)
{
    return (char *)sample + in->sampleOffsets[residueOf(program, sample)];
}

/*
 * A held member reached through the binding's callbacks: its slot holds the binding's own reference, which only
 * the callbacks resolve, and only in the memory of the sample it belongs to.
 */
bool heldThroughCallbacks(const QELXCdrInstruction *in)
{
    return in->storageKind != QEL_XCDR_STORAGE_INLINE && in->useAccessor;
}

/* The width of that reference: dynamic data refers by 32-bit references into its memory, the filter by pointers. */
uint32_t referenceSizeOf(const QELXCdrInstruction *in)
{
    const QELXCdrSampleAccessInfo *info = in->type != nullptr ? in->type->sampleAccessInfo : nullptr;
    return info != nullptr && info->languageBinding == QEL_XCDR_BINDING_DYNAMIC_DATA ? 4u : (uint32_t)sizeof(void *);
}

/*
 * The instruction of a sequence program as the held sequence member's own: its name, place and storage. The
 * sequence program names no member and runs at the member's address, which for a held member reached through the
 * callbacks is the slot; the callbacks would take the slot for the sequence record. Named after the member and run
 * on the container, they find the record the slot refers to, as for the member itself.
 */
bool heldSequenceInstruction(const QELXCdrInstruction *in, QELXCdrInstruction *own)
{
    const QELXCdrProgram *nested = in->u1.nestedSampleProgram;
    if (!heldThroughCallbacks(in) || nested == nullptr || nested->instructionCount != 1 ||
        nested->discriminatorKind != 0 || in->count != 1)
        return false;
    *own = nested->instructions[0];
    own->member = in->member;
    own->storageKind = in->storageKind;
    own->useAccessor = in->useAccessor;
    memcpy(own->sampleOffsets, in->sampleOffsets, sizeof(own->sampleOffsets));
    return true;
}

/* The member's data; null when an optional or external member is absent. */
char *memberAddress(const QELXCdrProgram *program, const QELXCdrInstruction *in, void *sample,
                    const QELXCdrSampleContext *context, bool allocate = false)
{
    uint32_t offset = in->sampleOffsets[residueOf(program, sample)];
    const QELXCdrSampleAccessInfo *info = infoOf(in->type);
    if (in->useAccessor && info != nullptr && info->getMember != nullptr)
        return QELXCdrMemberAccess_getAddress(in, sample, offset, allocate, context->userParam);
    char *slot = (char *)sample + offset;
    if (in->storageKind == QEL_XCDR_STORAGE_OPTIONAL)
        return *(char **)slot;
    if (in->storageKind == QEL_XCDR_STORAGE_EXTERNAL) {
        void *reference = *(void **)slot;
        if (reference != nullptr && program->externalAccessor != nullptr)
            reference = program->externalAccessor(reference);
        return (char *)reference;
    }
    return slot;
}

/* Distance between consecutive elements of a multi-element instruction. */
uint32_t strideOf(const QELXCdrProgram *program, const QELXCdrInstruction *in, const void *sample)
{
    uint32_t r = residueOf(program, sample);
    if (in->arrayElementSizes[r] != 0)
        return in->arrayElementSizes[r];
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    if (family == QEL_XCDR_OPCODE_PRIMITIVE)
        return in->primitiveKind;
    if (family == QEL_XCDR_OPCODE_STRING || family == QEL_XCDR_OPCODE_WSTRING)
        return QELXCdrMemberAccess_textStride(in->type);
    return typeSize(in->type, r);
}

/* A sequence's buffer and length: the sequence type's callback, else the in-place record. */
void *sequenceOf(const QELXCdrInstruction *in, void *container, char *address, uint32_t *length,
                 const QELXCdrSampleContext *context)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in->type);
    if (info != nullptr && info->getMember != nullptr) {
        QELXCdrAccessResult r = info->getMember(container, length, (uint64_t)(address - (char *)container), 0, in->type,
                                                in->member, 0, context->userParam);
        return r.address;
    }
    QELXCdrSampleSequence *s = (QELXCdrSampleSequence *)address;
    *length = s->length;
    return s->buffer;
}

/* Room for count elements of the sequence at address: the callback, else the in-place record's own buffer. */
void *prepareSequence(const QELXCdrInstruction *in, void *container, char *address, uint32_t count,
                      const QELXCdrSampleContext *context)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in->type);
    if (info != nullptr && info->prepareMember != nullptr) {
        uint8_t error = 0;
        QELXCdrAccessResult r =
            info->prepareMember(&error, container, count, (uint64_t)(address - (char *)container), in->type, in->member,
                                0, in->type->length >= QEL_CDR_TYPECODE_UNBOUNDED ? 1 : 0, context->userParam);
        return error != 0 ? nullptr : (r.address != nullptr ? r.address : address);
    }
    QELXCdrSampleSequence *s = (QELXCdrSampleSequence *)address;
    if (count > s->maximum || (count > 0 && s->buffer == nullptr))
        return nullptr;
    s->length = count;
    return count > 0 ? s->buffer : address;
}

void releaseMember(const DDS_TypeCode *type, const QELXCdrInstruction *in, void *container, char *address,
                   const QELXCdrSampleContext *context)
{
    const QELXCdrSampleAccessInfo *info = infoOf(type);
    if (info != nullptr && info->releaseMember != nullptr) {
        info->releaseMember(container, (uint64_t)(address - (char *)container), type, in->member, context->userParam);
    }
}

/* A text the interpreter owns: freed and the slot cleared (the binding's callback when it has one). */
void releaseText(const DDS_TypeCode *stringType, const QELXCdrInstruction *in, void *container, char *slot,
                 uint32_t characterSize, const QELXCdrSampleContext *context)
{
    const QELXCdrSampleAccessInfo *info = infoOf(stringType);
    if (info != nullptr && info->releaseMember != nullptr) {
        releaseMember(stringType, in, container, slot, context);
        return;
    }
    void *text = *(void **)slot;
    if (text == nullptr)
        return;
    if (characterSize == 1) {
        QELOsapiHeap_freeString((char *)text);
    } else {
        QELOsapiHeap_freeArray((QELXCdrWchar *)text);
    }
    *(void **)slot = nullptr;
}

/* Stores a copy of text (n characters, no terminator counted) into the string slot. */
bool storeText(const DDS_TypeCode *stringType, const QELXCdrInstruction *in, void *container, char *slot,
               uint32_t characterSize, const void *text, uint32_t n, const QELXCdrSampleContext *context)
{
    const QELXCdrSampleAccessInfo *info = infoOf(stringType);
    void *buffer = nullptr;
    if (info != nullptr && info->prepareMember != nullptr) {
        uint8_t error = 0;
        QELXCdrAccessResult r = info->prepareMember(&error, container, n + 1, (uint64_t)(slot - (char *)container),
                                                    stringType, in->member, 1, 0, context->userParam);
        if (error != 0 || r.address == nullptr)
            return false;
        buffer = r.address;
    } else {
        if (n >= 0x7FFFFFFEu)
            return false;
        /*
         * Reading a sample writes a bounded text into the buffer it already
         * holds, for any text up to the bound: the buffer holds the bound.
         */
        uint32_t room = n;
        if (in->u1.maxLength > 1 && in->u1.maxLength < QEL_CDR_TYPECODE_UNBOUNDED && in->u1.maxLength - 1 > room)
            room = in->u1.maxLength - 1;
        if (characterSize == 1) {
            char *t = nullptr;
            QELOsapiHeap_allocateString(&t, room);
            buffer = t;
        } else {
            buffer = QELXCdrWstring_allocate(room);
        }
        if (buffer == nullptr)
            return false;
        *(void **)slot = buffer;
    }
    if (n > 0)
        memcpy(buffer, text, (size_t)n * characterSize);
    memset((char *)buffer + (size_t)n * characterSize, 0, characterSize);
    return true;
}

uint32_t textLength(const void *text, uint32_t characterSize)
{
    if (text == nullptr)
        return 0;
    if (characterSize == 1)
        return (uint32_t)strlen((const char *)text);
    return QELXCdrWstring_length((const QELXCdrWchar *)text);
}

/* Stores value into the discriminator in the width of its kind. */
void storeDiscriminator(char *address, int32_t kind, int32_t value)
{
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR: {
        int16_t v = (int16_t)value;
        memcpy(address, &v, 2);
        break;
    }
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
        memcpy(address, &value, 4);
        break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET: {
        int8_t v = (int8_t)value;
        memcpy(address, &v, 1);
        break;
    }
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG: {
        int64_t v = value;
        memcpy(address, &v, 8);
        break;
    }
    default:
        break;
    }
}

int32_t readDiscriminator(const char *address, uint32_t kind)
{
    switch (kind) {
    case DDS_TK_SHORT: {
        int16_t v;
        memcpy(&v, address, 2);
        return v;
    }
    case DDS_TK_CHAR: {
        int8_t v;
        memcpy(&v, address, 1);
        return v;
    }
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR: {
        uint16_t v;
        memcpy(&v, address, 2);
        return v;
    }
    case DDS_TK_OCTET:
    case DDS_TK_BOOLEAN:
        return (uint8_t)address[0];
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG: {
        int32_t v;
        memcpy(&v, address, 4); /* the low 32 bits of the 64-bit kinds */
        return v;
    }
    default:
        return -1;
    }
}

bool hasLabel(const DDS_TypeCode_Member *m, int32_t value)
{
    if (m == nullptr)
        return false;
    for (uint32_t j = 0; j < m->labelCount; ++j) {
        int32_t label = (m->labelCount >= 2 && m->labels != nullptr) ? m->labels[j] : m->label;
        if (label == value)
            return true;
    }
    return false;
}

/* The default value of a primitive member (or, without a member, of its type) into one element. */
void storeDefault(const QELXCdrInstruction *in, char *element)
{
    const QELCdrTypeCodeAnnotationValue *d =
        in->member != nullptr ? &in->member->annotations.defaultValue : &in->type->annotations.defaultValue;
    if (d->kind == 0 && QELXCdrTypeCode_kind(in->type) == DDS_TK_ENUM)
        d = &in->type->annotations.defaultValue;
    if (d->kind == 0)
        return;
    uint32_t size = in->primitiveKind <= 8 ? in->primitiveKind : 8;
    memcpy(element, d->value.bytes, size);
}

bool initializeRange(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program, QELBool zeroFirst,
                     int32_t first, int32_t end, QELXCdrSampleContext *context, int depth);

bool initializeInstruction(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program,
                           const QELXCdrInstruction *in, bool isDiscriminator, QELXCdrSampleContext *context, int depth)
{
    if (in->storageKind == QEL_XCDR_STORAGE_OPTIONAL)
        return true; /* optional members stay absent */
    char *address = memberAddress(program, in, sample, context);
    if (address == nullptr)
        return false;
    uint32_t stride = strideOf(program, in, sample);
    switch (in->opcode) {
    case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_INITIALIZE:
    case QEL_XCDR_OPCODE_ARRAY | QEL_XCDR_VARIANT_INITIALIZE: {
        const QELXCdrProgram *nested = in->u1.nestedSampleProgram;
        for (uint32_t k = 0; k < in->count; ++k) {
            char *element = address + (size_t)k * stride;
            if (nested->initialAlignment > 1 && program->perAlignmentOffsets) {
                uintptr_t a = (uintptr_t)nested->initialAlignment;
                element = (char *)(((uintptr_t)element + a - 1) / a * a);
            }
            if (!initializeRange(element, nested->type, nested, QEL_FALSE, -1, -1, context, depth + 1))
                return false;
        }
        return true;
    }
    case QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_INITIALIZE:
    case QEL_XCDR_OPCODE_WSTRING | QEL_XCDR_VARIANT_INITIALIZE: {
        uint32_t cs = in->u2.characterSize;
        const void *text = nullptr;
        if (in->member != nullptr) {
            const QELCdrTypeCodeAnnotationValue &d = in->member->annotations.defaultValue;
            if (d.kind == DDS_TK_STRING && cs == 1)
                text = d.value.stringValue;
            if (d.kind == DDS_TK_WSTRING && cs == 2)
                text = d.value.wideStringValue;
        }
        for (uint32_t k = 0; k < in->count; ++k) {
            char *slot = address + (size_t)k * stride;
            if (!storeText(in->type, in, sample, slot, cs, text, textLength(text, cs), context))
                return false;
        }
        return true;
    }
    case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_INITIALIZE:
        if (isDiscriminator) {
            storeDiscriminator(address, program->discriminatorKind, program->defaultDiscriminator);
            return true;
        }
        for (uint32_t k = 0; k < in->count; ++k)
            storeDefault(in, address + (size_t)k * stride);
        return true;
    case QEL_XCDR_OPCODE_SEQUENCE | QEL_XCDR_VARIANT_INITIALIZE: {
        const QELXCdrProgram *nested = in->u1.nestedSampleProgram;
        uint8_t saved = context->enclosingStorageKind;
        context->enclosingStorageKind = in->storageKind;
        bool ok = true;
        for (uint32_t k = 0; ok && k < in->count; ++k) {
            /* The sequence program's instructions are offset 0 from the sequence member itself. */
            ok = initializeRange(address + (size_t)k * stride, nested->type, nested, QEL_FALSE, -1, -1, context,
                                 depth + 1);
        }
        context->enclosingStorageKind = saved;
        return ok;
    }
    case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX | QEL_XCDR_VARIANT_INITIALIZE:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING | QEL_XCDR_VARIANT_INITIALIZE:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_INITIALIZE:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_INITIALIZE:
        return prepareSequence(in, sample, address, 0, context) != nullptr;
    default:
        return false;
    }
    (void)type;
}

bool initializeRange(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program, QELBool zeroFirst,
                     int32_t first, int32_t end, QELXCdrSampleContext *context, int depth)
{
    static const char *const routine = "QELXCdrSampleInterpreter_initializeSampleWInstruction";
    if (sample == nullptr || depth > kMaxDepth) {
        reportMember(35, routine, type, nullptr);
        return false;
    }
    const QELXCdrSampleAccessInfo *info = infoOf(type);
    if (info != nullptr)
        context->languageBinding = info->languageBinding;
    if (zeroFirst && context->wholeSampleFirst) {
        uint32_t size = typeSize(type, residueOf(program, sample));
        if (size != 0 && size != 0xFFFFFFFFu)
            memset(sample, 0, size);
        context->wholeSampleFirst = 0;
    }
    bool isUnion = program->discriminatorKind != 0;
    int32_t from = first < 0 ? 0 : first;
    int32_t to =
        end < 0 ? (isUnion ? (program->discriminatorIndex == 1 ? 2 : 1) : (int32_t)program->instructionCount) : end;
    if (to > (int32_t)program->instructionCount)
        to = (int32_t)program->instructionCount;
    for (int32_t i = from; i < to; ++i) {
        const QELXCdrInstruction *in = &program->instructions[i];
        if (!initializeInstruction(sample, type, program, in, isUnion && i == 0, context, depth)) {
            reportMember(35, routine, type, in);
            return false;
        }
    }
    return true;
}

int32_t discriminatorOf(const int32_t *given, const QELXCdrProgram *program, void *sample,
                        const QELXCdrSampleContext *context, bool *ok)
{
    *ok = true;
    if (given != nullptr)
        return *given;
    const QELXCdrInstruction *in = &program->instructions[0];
    char *address = memberAddress(program, in, sample, context);
    if (address == nullptr) {
        *ok = false;
        return 0;
    }
    return readDiscriminator(address, in->u1.primitiveTypeCodeKind);
}

bool finalizeRange(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program, const int32_t *discriminator,
                   QELXCdrSampleContext *context, int depth);

bool finalizeNested(char *element, const QELXCdrInstruction *in, QELXCdrSampleContext *context, int depth)
{
    const QELXCdrProgram *nested = in->u1.nestedSampleProgram;
    return nested == nullptr || finalizeRange(element, nested->type, nested, nullptr, context, depth + 1);
}

bool finalizeInstruction(void *sample, const QELXCdrProgram *program, const QELXCdrInstruction *in,
                         QELXCdrSampleContext *context, int depth)
{
    char *slot = slotOf(program, in, sample);
    char *address = memberAddress(program, in, sample, context);
    uint32_t stride = strideOf(program, in, sample);
    bool held = in->storageKind != QEL_XCDR_STORAGE_INLINE; /* the sample holds a pointer to the member */
    switch (in->opcode) {
    case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_ARRAY | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
        if (address != nullptr && QELXCdrOpcode_getFamily(in->opcode) != QEL_XCDR_OPCODE_PRIMITIVE) {
            for (uint32_t k = 0; k < in->count; ++k) {
                if (!finalizeNested(address + (size_t)k * stride, in, context, depth))
                    return false;
            }
        }
        {
            const QELXCdrSampleAccessInfo *info = infoOf(in->type);
            if (info != nullptr && info->releaseMember != nullptr) {
                releaseMember(in->type, in, sample, slot, context);
            } else if (held && in->storageKind == QEL_XCDR_STORAGE_OPTIONAL && *(unsigned char **)slot != nullptr) {
                QELXCdrHeap_freeBuffer(*(unsigned char **)slot, QEL_OSAPI_HEAP_TAG_BUFFER);
                *(unsigned char **)slot = nullptr;
            }
        }
        return true;
    case QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_WSTRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
        if (address == nullptr)
            return true;
        for (uint32_t k = 0; k < in->count; ++k) {
            releaseText(in->type, in, sample, address + (size_t)k * stride, in->u2.characterSize, context);
        }
        return true;
    case QEL_XCDR_OPCODE_SEQUENCE | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS: {
        if (address == nullptr)
            return true;
        uint8_t saved = context->enclosingStorageKind;
        context->enclosingStorageKind = in->storageKind;
        bool ok = true;
        QELXCdrInstruction own;
        if (heldSequenceInstruction(in, &own)) {
            ok = depth < kMaxDepth && finalizeInstruction(sample, program, &own, context, depth + 1);
        } else {
            for (uint32_t k = 0; ok && k < in->count; ++k)
                ok = finalizeNested(address + (size_t)k * stride, in, context, depth);
        }
        context->enclosingStorageKind = saved;
        return ok;
    }
    case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS: {
        if (address == nullptr)
            return true;
        uint32_t length = 0;
        char *buffer = (char *)sequenceOf(in, sample, address, &length, context);
        uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
        if (buffer != nullptr && family == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX) {
            uint32_t size = typeSize(in->elementType, 0);
            for (uint32_t e = 0; e < length; ++e) {
                if (!finalizeNested(buffer + (size_t)e * size, in, context, depth))
                    return false;
            }
        } else if (buffer != nullptr && family != QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE) {
            for (uint32_t e = 0; e < length; ++e) {
                releaseText(in->elementType, in, buffer,
                            buffer + (size_t)e * QELXCdrMemberAccess_textStride(in->elementType), in->u2.characterSize,
                            context);
            }
        }
        releaseMember(in->type, in, sample, address, context);
        return true;
    }
    default:
        return false;
    }
}

bool finalizeRange(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program, const int32_t *discriminator,
                   QELXCdrSampleContext *context, int depth)
{
    static const char *const routine = "QELXCdrSampleInterpreter_finalizeSample";
    if (sample == nullptr || depth > kMaxDepth) {
        reportMember(36, routine, type, nullptr);
        return false;
    }
    int32_t from = 0, to = (int32_t)program->instructionCount;
    if (program->discriminatorKind != 0) {
        int32_t position = -1;
        if (!QELXCdrSampleInterpreter_findUnionMemberInstruction(discriminator, &position, program, sample, context)) {
            reportMember(36, routine, type, nullptr);
            return false;
        }
        if (position < 1 || position >= (int32_t)program->instructionCount)
            return true; /* nothing to release */
        from = position;
        to = position + 1;
    }
    for (int32_t i = from; i < to; ++i) {
        if (!finalizeInstruction(sample, program, &program->instructions[i], context, depth)) {
            reportMember(36, routine, type, &program->instructions[i]);
            return false;
        }
    }
    return true;
}

bool copyRange(void *destination, const void *source, const DDS_TypeCode *type, const QELXCdrProgram *program,
               QELXCdrSampleContext *sourceContext, QELXCdrSampleContext *destinationContext, bool aliased, int depth);

/*
 * A destination member held by pointer (optional or external), ready to
 * receive size bytes: the one the destination has, or a new zeroed block.
 * After a byte copy of the whole sample the slot holds the source's pointer:
 * it is replaced, never released.
 */
char *destinationHeld(const QELXCdrProgram *program, const QELXCdrInstruction *in, void *destination, uint32_t size,
                      bool aliased, QELXCdrSampleContext *context)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in->type);
    if (in->useAccessor && info != nullptr && info->getMember != nullptr) {
        return memberAddress(program, in, destination, context, true);
    }
    char *slot = slotOf(program, in, destination);
    if (!aliased && *(char **)slot != nullptr)
        return memberAddress(program, in, destination, context);
    if (size == 0 || size > 0x7FFFFFFFu)
        return nullptr;
    unsigned char *block = QELXCdrHeap_allocateWithAllocKind((int32_t)size, QEL_OSAPI_HEAP_TAG_BUFFER);
    if (block == nullptr)
        return nullptr;
    memset(block, 0, size);
    *(unsigned char **)slot = block;
    return (char *)block;
}

bool copyInstruction(void *destination, const void *source, const QELXCdrProgram *program, const QELXCdrInstruction *in,
                     QELXCdrSampleContext *sourceContext, QELXCdrSampleContext *destinationContext, bool aliased,
                     int depth)
{
    void *src = const_cast<void *>(source);
    char *from = memberAddress(program, in, src, sourceContext);
    uint32_t stride = strideOf(program, in, src);
    bool held = in->storageKind != QEL_XCDR_STORAGE_INLINE;
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    if (held && from == nullptr) {
        /* Absent in the source: absent in the destination. */
        char *slot = slotOf(program, in, destination);
        if (!aliased) {
            QELXCdrInstruction release = *in;
            release.opcode = (uint8_t)(family | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS);
            if (!finalizeInstruction(destination, program, &release, destinationContext, depth))
                return false;
        }
        if (!(in->useAccessor))
            *(void **)slot = nullptr;
        return true;
    }
    if (from == nullptr)
        return false;
    /* A slot the callbacks resolve: the member itself when it is there, else the slot to make it in. */
    bool throughSlot = heldThroughCallbacks(in) && QELXCdrMemberAccess_isSlotFamily(in);
    if (aliased && heldThroughCallbacks(in)) {
        /* The byte copy left the source's reference in the slot: the destination makes its own. */
        memset(slotOf(program, in, destination), 0, referenceSizeOf(in));
    }
    QELXCdrInstruction own;
    if (family == QEL_XCDR_OPCODE_SEQUENCE && heldSequenceInstruction(in, &own))
        return depth < kMaxDepth && copyInstruction(destination, source, program, &own, sourceContext,
                                                    destinationContext, aliased, depth + 1);
    switch (in->opcode) {
    case QEL_XCDR_OPCODE_COMPLEX | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_ARRAY | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_SEQUENCE | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS: {
        bool primitive = family == QEL_XCDR_OPCODE_PRIMITIVE;
        uint32_t elementSize = primitive ? in->primitiveKind : stride;
        uint64_t bytes = (uint64_t)elementSize * in->count;
        char *to = held ? destinationHeld(program, in, destination, (uint32_t)bytes, aliased, destinationContext)
                        : memberAddress(program, in, destination, destinationContext);
        if (to == nullptr)
            return false;
        if (primitive || held)
            memcpy(to, from, (size_t)bytes); /* the members' own bytes; owned parts follow */
        const QELXCdrProgram *nested = in->u1.nestedSampleProgram;
        for (uint32_t k = 0; !primitive && nested != nullptr && k < in->count; ++k) {
            if (!copyRange(to + (size_t)k * stride, from + (size_t)k * stride, nested->type, nested, sourceContext,
                           destinationContext, aliased || held, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    case QEL_XCDR_OPCODE_STRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_WSTRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS: {
        char *to = throughSlot ? slotOf(program, in, destination)
                               : memberAddress(program, in, destination, destinationContext);
        if (to == nullptr)
            return false;
        uint32_t cs = in->u2.characterSize;
        for (uint32_t k = 0; k < in->count; ++k) {
            char *slot = to + (size_t)k * stride;
            const void *text = QELXCdrMemberAccess_getText(in->type, in->member, src, from + (size_t)k * stride,
                                                           sourceContext->userParam);
            if (!aliased)
                releaseText(in->type, in, destination, slot, cs, destinationContext);
            memset(slot, 0, QELXCdrMemberAccess_textStride(in->type));
            if (text != nullptr &&
                !storeText(in->type, in, destination, slot, cs, text, textLength(text, cs), destinationContext)) {
                return false;
            }
        }
        return true;
    }
    case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS: {
        char *to = throughSlot ? slotOf(program, in, destination)
                               : memberAddress(program, in, destination, destinationContext);
        if (to == nullptr)
            return false;
        uint32_t length = 0;
        char *items = (char *)sequenceOf(in, src, from, &length, sourceContext);
        if (items == nullptr && length != 0)
            return false;
        if (aliased && !held && infoOf(in->type) != nullptr && infoOf(in->type)->prepareMember != nullptr) {
            memset(to, 0, stride); /* the byte copy left the source's buffer here: the destination gets its own */
        }
        char *target = (char *)prepareSequence(in, destination, to, length, destinationContext);
        if (target == nullptr)
            return false;
        if (length == 0)
            return true;
        if (family == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE) {
            uint32_t size = QELXCdrTypeCode_kind(in->elementType) == DDS_TK_ENUM
                                ? 4u
                                : QELXCdrPrimitive_getMemorySize(QELXCdrTypeCode_kind(in->elementType));
            memmove(target, items, (size_t)length * size);
            return true;
        }
        if (family == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX) {
            uint32_t size = typeSize(in->elementType, 0);
            const QELXCdrProgram *nested = in->u1.nestedSampleProgram;
            if (target == items)
                return true; /* the same buffer: nothing to copy */
            memcpy(target, items, (size_t)length * size);
            for (uint32_t e = 0; nested != nullptr && e < length; ++e) {
                if (!copyRange(target + (size_t)e * size, items + (size_t)e * size, nested->type, nested, sourceContext,
                               destinationContext, true, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        uint32_t cs = in->u2.characterSize;
        if (target == items)
            return true; /* the same buffer: nothing to copy */
        uint32_t textStride = QELXCdrMemberAccess_textStride(in->elementType);
        for (uint32_t e = 0; e < length; ++e) {
            const void *text = QELXCdrMemberAccess_getText(in->elementType, nullptr, items,
                                                           items + (size_t)e * textStride, sourceContext->userParam);
            char *slot = target + (size_t)e * textStride;
            memset(slot, 0, textStride); /* the slot may be narrower than a pointer */
            if (text != nullptr &&
                !storeText(in->elementType, in, target, slot, cs, text, textLength(text, cs), destinationContext)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool copyRange(void *destination, const void *source, const DDS_TypeCode *type, const QELXCdrProgram *program,
               QELXCdrSampleContext *sourceContext, QELXCdrSampleContext *destinationContext, bool aliased, int depth)
{
    static const char *const routine = "QELXCdrSampleInterpreter_copySample";
    if (destination == nullptr || source == nullptr || depth > kMaxDepth) {
        reportMember(37, routine, type, nullptr);
        return false;
    }
    if (sourceContext->wholeSampleFirst) {
        uint32_t size = typeSize(type, residueOf(program, source));
        if (size != 0 && size != 0xFFFFFFFFu && destination != source)
            memcpy(destination, source, size);
        sourceContext->wholeSampleFirst = 0;
        aliased = true;
    }
    int32_t from = 0, to = (int32_t)program->instructionCount;
    if (program->discriminatorKind != 0) {
        int32_t position = -1;
        if (!QELXCdrSampleInterpreter_findUnionMemberInstruction(nullptr, &position, program,
                                                                 const_cast<void *>(source), sourceContext)) {
            reportMember(37, routine, type, nullptr);
            return false;
        }
        if (position < 1 || position >= (int32_t)program->instructionCount)
            return true;
        from = position;
        to = position + 1;
    }
    for (int32_t i = from; i < to; ++i) {
        if (!copyInstruction(destination, source, program, &program->instructions[i], sourceContext, destinationContext,
                             aliased, depth)) {
            reportMember(37, routine, type, &program->instructions[i]);
            return false;
        }
    }
    return true;
}

} // namespace

QELBool QELXCdrSampleInterpreter_initializeSampleWInstruction(void *sample, const DDS_TypeCode *type,
                                                              const QELXCdrProgram *program, QELBool zeroFirst,
                                                              int32_t first, int32_t end, QELXCdrSampleContext *context)
{
    return initializeRange(sample, type, program, zeroFirst, first, end, context, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELXCdrSampleInterpreter_findUnionMemberInstruction(const int32_t *discriminator, int32_t *position,
                                                            const QELXCdrProgram *program, const void *sample,
                                                            QELXCdrSampleContext *context)
{
    if (program->instructionCount == 0)
        return QEL_FALSE;
    bool ok = true;
    int32_t value = discriminatorOf(discriminator, program, const_cast<void *>(sample), context, &ok);
    if (!ok)
        return QEL_FALSE;
    for (uint32_t i = 1; i < program->instructionCount; ++i) {
        if (hasLabel(program->instructions[i].member, value)) {
            *position = (int32_t)i;
            return QEL_TRUE;
        }
    }
    *position = (int32_t)program->instructionCount;
    const DDS_TypeCode *type = program->type;
    if (type->defaultIndex >= 0) {
        bool labelled = false;
        for (uint32_t i = 0; !labelled && i < type->memberCount; ++i) {
            labelled = (int32_t)i != type->defaultIndex && hasLabel(&type->members[i], value);
        }
        if (!labelled)
            *position = program->discriminatorIndex;
    }
    return QEL_TRUE;
}

QELBool QELXCdrSampleInterpreter_initializeUnion(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program,
                                                 QELBool zeroFirst, int32_t discriminator,
                                                 QELXCdrSampleContext *context)
{
    static const char *const routine = "QELXCdrSampleInterpreter_initializeUnion";
    int32_t position = -1;
    if (!QELXCdrSampleInterpreter_findUnionMemberInstruction(&discriminator, &position, program, sample, context)) {
        reportMember(35, routine, type, nullptr);
        return QEL_FALSE;
    }
    if (zeroFirst && context->wholeSampleFirst) {
        uint32_t size = typeSize(type, residueOf(program, sample));
        if (size != 0 && size != 0xFFFFFFFFu)
            memset(sample, 0, size);
        context->wholeSampleFirst = 0;
    }
    if (position >= 1 && position < (int32_t)program->instructionCount &&
        !initializeRange(sample, type, program, QEL_FALSE, position, position + 1, context, 0)) {
        return QEL_FALSE;
    }
    char *address = memberAddress(program, &program->instructions[0], sample, context);
    if (address == nullptr) {
        reportMember(35, routine, type, &program->instructions[0]);
        return QEL_FALSE;
    }
    storeDiscriminator(address, program->discriminatorKind, discriminator);
    return QEL_TRUE;
}

QELBool QELXCdrSampleInterpreter_initializeSequenceMembers(void *elements, uint32_t first, uint32_t last,
                                                           const QELXCdrProgram *program, const DDS_TypeCode *type,
                                                           QELXCdrSampleContext *context)
{
    static const char *const routine = "QELXCdrSampleInterpreter_initializeSequenceMembers";
    if (program->instructionCount == 0 || first > last)
        return QEL_TRUE;
    const QELXCdrInstruction *in = &program->instructions[0];
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    uint32_t elementKind = QELXCdrTypeCode_kind(in->elementType);
    uint32_t size = family == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX ? typeSize(in->elementType, 0)
                    : family == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE
                        ? (elementKind == DDS_TK_ENUM ? 4u : QELXCdrPrimitive_getMemorySize(elementKind))
                        : QELXCdrMemberAccess_textStride(in->elementType);
    char *base = (char *)elements;
    if (elementKind != DDS_TK_ENUM)
        memset(base + (size_t)first * size, 0, (size_t)(last - first + 1) * size);
    for (uint32_t e = first; e <= last; ++e) {
        char *element = base + (size_t)e * size;
        bool ok = true;
        if (family == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX) {
            const QELXCdrProgram *nested = in->u1.nestedSampleProgram;
            ok = nested == nullptr || initializeRange(element, nested->type, nested, QEL_FALSE, -1, -1, context, 1);
        } else if (family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING) {
            ok = storeText(in->elementType, in, elements, element, in->u2.characterSize, nullptr, 0, context);
        } else if (elementKind == DDS_TK_ENUM) {
            const QELCdrTypeCodeAnnotationValue &d = in->elementType->annotations.defaultValue;
            int32_t value = d.kind != 0 ? d.value.longValue : 0;
            memcpy(element, &value, 4);
        }
        if (!ok) {
            reportMember(35, routine, type, in);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELXCdrSampleInterpreter_finalizeSample(void *sample, const DDS_TypeCode *type, const QELXCdrProgram *program,
                                                const int32_t *discriminator, QELXCdrSampleContext *context)
{
    return finalizeRange(sample, type, program, discriminator, context, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELXCdrSampleInterpreter_copySample(void *destination, const void *source, const DDS_TypeCode *type,
                                            const QELXCdrProgram *program, QELXCdrSampleContext *sourceContext,
                                            QELXCdrSampleContext *destinationContext)
{
    return copyRange(destination, source, type, program, sourceContext, destinationContext, false, 0) ? QEL_TRUE
                                                                                                      : QEL_FALSE;
}
