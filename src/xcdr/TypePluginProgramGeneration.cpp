#include <stdlib.h>
#include <string.h>

#include "cdr/Stream.h"
#include "cdr/TypeCode.h"
#include "osapi/Heap.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/TypeCodeQueries.h"
#include "xcdr/TypePluginProgramGeneration.h"
#include "xcdr/XCdrLog.h"

namespace {

const char *nameOf(const DDS_TypeCode *type)
{
    return (type != nullptr && type->name != nullptr) ? type->name : "(anonymous)";
}

bool isAggregateKind(uint32_t kind) { return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE; }

bool isPrimitiveKind(uint32_t kind) { return (kind >= 1 && kind <= 9) || (kind >= 17 && kind <= 20); }

bool isSizeKind(QELXCdrProgramKind kind)
{
    return kind == QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE || kind == QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE ||
           kind == QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE;
}

void reportUnsupported(const char *what)
{
    QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 31, QELXCdrLog_text(what));
}

const QELXCdrSampleAccessInfo *accessInfoOf(const DDS_TypeCode *type)
{
    return type != nullptr ? type->sampleAccessInfo : nullptr;
}

/* The type has a member-access callback not limited to pointer members. */
bool accessedByCallback(const DDS_TypeCode *type)
{
    const QELXCdrSampleAccessInfo *info = accessInfoOf(type);
    return info != nullptr && info->getMember != nullptr && !info->getMemberPointerOnly;
}

/* The sequence type's binding stores elements one at a time. */
bool hasElementAccessor(const DDS_TypeCode *sequenceType)
{
    const QELXCdrSampleAccessInfo *info = accessInfoOf(sequenceType);
    return info != nullptr && info->storeElement != nullptr;
}

struct Generation {
    DDS_TypeCode *type;     /* the type asked for */
    DDS_TypeCode *layout;   /* the type whose members are iterated (a pseudo-structure for collections) */
    QELXCdrProgram *program;
    QELXCdrProgramKind kind;
    const QELXCdrProgramParameters *parameters;
    bool swapForProgram;
    bool swap;
    bool typeHasKey;
    bool baseHasKey;
    bool pseudo;
    uint32_t arrayCount; /* pseudo-structure of an array: count of every instruction */
    uint32_t capacity;
    QELXCdrLastInstruction last;
};

uint32_t lengthCodeOf(DDS_TypeCode *memberType)
{
    DDS_TypeCode *t = QELXCdrTypeCode_resolveAlias(memberType);
    uint32_t kind = QELXCdrTypeCode_kind(t);
    if (kind == DDS_TK_ENUM) return 2;
    if (isPrimitiveKind(kind)) {
        switch (QELCdrEncapsulation_getPrimitiveSize(kind, QEL_TRUE)) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return 4;
        }
    }
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) return 5;
    if (isAggregateKind(kind)) return QELXCdrTypeCode_getExtensibility(t) == QEL_CDR_EXTENSIBILITY_FINAL ? 4 : 5;
    if (kind == DDS_TK_SEQUENCE) {
        DDS_TypeCode *element = QELXCdrTypeCode_resolveAlias(t->contentType);
        uint32_t ek = QELXCdrTypeCode_kind(element);
        uint32_t size = ek == DDS_TK_ENUM ? 4 : (isPrimitiveKind(ek) ? QELCdrEncapsulation_getPrimitiveSize(ek, QEL_TRUE) : 0);
        if (size == 1) return 5;
        if (size == 4) return 6;
        if (size == 8) return 7;
        return 4;
    }
    return 4;
}

} // namespace

QELBool QELXCdrInterpreter_generateDHeaderInstruction(QELXCdrProgramKind kind, QELXCdrInstruction *instruction)
{
    if (kind == QEL_XCDR_PROGRAM_SERIALIZE) {
        instruction->opcode = QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_SERIALIZE;
    } else if (kind == QEL_XCDR_PROGRAM_DESERIALIZE || kind == QEL_XCDR_PROGRAM_SKIP ||
               kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY) {
        instruction->opcode = QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_DESERIALIZE;
    } else if (isSizeKind(kind)) {
        instruction->opcode = QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_SKIP;
    } else {
        reportUnsupported("stream program");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXCdrInterpreter_generateSentinelInstruction(QELXCdrProgramKind kind, QELXCdrInstruction *instruction)
{
    if (kind == QEL_XCDR_PROGRAM_SERIALIZE) {
        instruction->opcode = QEL_XCDR_OPCODE_SENTINEL | QEL_XCDR_VARIANT_SERIALIZE;
    } else if (kind == QEL_XCDR_PROGRAM_SKIP || isSizeKind(kind)) {
        instruction->opcode = QEL_XCDR_OPCODE_SENTINEL | QEL_XCDR_VARIANT_SKIP;
    } else {
        reportUnsupported("stream program");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXCdrInterpreter_generateMemberHeaderInstruction(const QELXCdrProgram *program, DDS_TypeCode *memberType,
                                                           DDS_TypeCode_Member *member,
                                                           QELXCdrInstruction *instruction)
{
    QELXCdrProgramKind kind = program->kind;
    if (kind == QEL_XCDR_PROGRAM_SERIALIZE) {
        instruction->opcode = QEL_XCDR_OPCODE_MEMBER_HEADER | QEL_XCDR_VARIANT_SERIALIZE;
    } else if (kind == QEL_XCDR_PROGRAM_DESERIALIZE || kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY) {
        instruction->opcode = QEL_XCDR_OPCODE_MEMBER_HEADER | QEL_XCDR_VARIANT_DESERIALIZE;
    } else if (kind == QEL_XCDR_PROGRAM_SKIP || isSizeKind(kind)) {
        instruction->opcode = QEL_XCDR_OPCODE_MEMBER_HEADER | QEL_XCDR_VARIANT_SKIP;
    } else {
        reportUnsupported("stream program");
        return QEL_FALSE;
    }
    instruction->type = memberType;
    instruction->member = member;
    if (program->isXcdr2) {
        instruction->u1.header.lengthCode = (uint8_t)lengthCodeOf(memberType);
    } else if (member == nullptr) {
        instruction->u1.header.memberHeaderForm = QEL_XCDR_MEMBER_HEADER_SHORT;
    } else if ((uint32_t)member->id > 0x3F00u) {
        instruction->u1.header.memberHeaderForm = QEL_XCDR_MEMBER_HEADER_EXTENDED;
    } else {
        uint32_t k = QELXCdrTypeCode_kind(QELXCdrTypeCode_resolveAlias(memberType));
        instruction->u1.header.memberHeaderForm =
            (isPrimitiveKind(k) || k == DDS_TK_ENUM) ? QEL_XCDR_MEMBER_HEADER_SHORT : QEL_XCDR_MEMBER_HEADER_CONTEXT;
    }
    return QEL_TRUE;
}

QELBool QELXCdrInterpreter_hasMemberHeaders(const QELXCdrProgram *program, QELBool forKeyHash)
{
    uint32_t kind = QELXCdrTypeCode_kind(program->type);
    return (isAggregateKind(kind) && program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE &&
            (program->kind == QEL_XCDR_PROGRAM_SERIALIZE || isSizeKind(program->kind)) && !forKeyHash)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool QELXCdrInterpreter_needsMemberIdIndex(const QELXCdrProgram *program)
{
    uint32_t kind = QELXCdrTypeCode_kind(program->type);
    if (!isAggregateKind(kind) || program->extensibility != QEL_CDR_EXTENSIBILITY_MUTABLE) return QEL_FALSE;
    return (program->kind == QEL_XCDR_PROGRAM_DESERIALIZE || program->kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY ||
            (program->kind == QEL_XCDR_PROGRAM_SKIP && !program->isXcdr2))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool QELXCdrInterpreter_needsLabelIndex(const QELXCdrProgram *program)
{
    if (QELXCdrTypeCode_kind(program->type) != DDS_TK_UNION) return QEL_FALSE;
    bool isMutable = program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
    switch (program->kind) {
    case QEL_XCDR_PROGRAM_SERIALIZE:
    case QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE: return QEL_TRUE;
    case QEL_XCDR_PROGRAM_DESERIALIZE:
    case QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY: return isMutable ? QEL_FALSE : QEL_TRUE;
    case QEL_XCDR_PROGRAM_SKIP:
        return (!isMutable && !(program->isXcdr2 && program->extensibility == QEL_CDR_EXTENSIBILITY_APPENDABLE))
                   ? QEL_TRUE
                   : QEL_FALSE;
    default: return QEL_FALSE;
    }
}

void QELXCdrInterpreter_findSingleBlock(QELXCdrProgram *program)
{
    for (uint32_t i = 0; i < program->instructionCount; ++i) {
        QELXCdrInstruction &in = program->instructions[i];
        in.plainRun = (QELXCdrOpcode_getFamily(in.opcode) == QEL_XCDR_OPCODE_PRIMITIVE &&
                       QELXCdrOpcode_getVariant(in.opcode) != QEL_XCDR_VARIANT_SKIP && !in.checkRange &&
                       in.u1.enumType == nullptr && in.memoryElementSize != 0 && !in.useAccessor &&
                       (in.storageKind == QEL_XCDR_STORAGE_INLINE || in.storageKind == QEL_XCDR_STORAGE_OPTIONAL) &&
                       program->discriminatorKind == 0 && !program->perAlignmentOffsets)
                          ? 1
                          : 0;
    }
    program->blockSize = 0;
    program->blockOffset = 0;
    program->blockAlignmentMask = 0;
    if (!program->fastPathAllowed || program->instructionCount != 1)
        return;
    uint8_t variant = 0;
    if (program->kind == QEL_XCDR_PROGRAM_SERIALIZE) {
        variant = QEL_XCDR_VARIANT_SERIALIZE;
    } else if (program->kind == QEL_XCDR_PROGRAM_DESERIALIZE) {
        variant = QEL_XCDR_VARIANT_DESERIALIZE;
    } else {
        return;
    }
    const QELXCdrInstruction &in = program->instructions[0];
    uint32_t unit = in.memoryElementSize;
    if (in.opcode != (QEL_XCDR_OPCODE_PRIMITIVE | variant) || in.checkRange || in.u1.enumType != nullptr ||
        in.storageKind != QEL_XCDR_STORAGE_INLINE || unit == 0 || unit > 16 || (unit & (unit - 1)) != 0 ||
        (in.primitiveKind == DDS_TK_WCHAR && !program->isXcdr2)) {
        return;
    }
    uint64_t size = (uint64_t)in.count * unit;
    if (size == 0 || size > 0x7FFFFFFFu)
        return;
    program->blockSize = (uint32_t)size;
    program->blockOffset = in.sampleOffsets[0];
    program->blockAlignmentMask = (in.alignFirst && in.alignment > 1) ? in.alignment - 1 : 0;
}

QELBool QELXCdrInterpreter_isFastPathAllowed(const QELXCdrProgram *program)
{
    if (program->perAlignmentOffsets || program->discriminatorKind != 0 || program->memberIdIndex != nullptr) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < program->instructionCount; ++i) {
        const QELXCdrInstruction &in = program->instructions[i];
        uint8_t family = QELXCdrOpcode_getFamily(in.opcode);
        if (in.opcode == (QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_SERIALIZE) ||
            in.opcode == (QEL_XCDR_OPCODE_DHEADER | QEL_XCDR_VARIANT_DESERIALIZE)) {
            continue;
        }
        if (family != QEL_XCDR_OPCODE_PRIMITIVE && family != QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE) return QEL_FALSE;
        if (in.storageKind != QEL_XCDR_STORAGE_INLINE) return QEL_FALSE;
        const DDS_TypeCode *valueType = in.type;
        if (family == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE) {
            if (hasElementAccessor(in.type)) return QEL_FALSE;
            valueType = in.elementType;
        }
        if (accessedByCallback(valueType)) return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELXCdrMemberIndexEntry *QELXCdrInterpreter_createMemberIndexArray(const DDS_TypeCode *type, QELBool sortById)
{
    uint32_t count = type->memberCount;
    if (count > 0x1FFFFFFFu) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY, QELXCdrLog_long((int32_t)count),
                        QELXCdrLog_long((int32_t)sizeof(QELXCdrMemberIndexEntry)));
        return nullptr;
    }
    QELXCdrMemberIndexEntry *entries = nullptr;
    QELOsapiHeap_allocateArray(&entries, count == 0 ? 1 : count, QELXCdrMemberIndexEntry);
    if (entries == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY, QELXCdrLog_long((int32_t)count),
                        QELXCdrLog_long((int32_t)sizeof(QELXCdrMemberIndexEntry)));
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        entries[i].memberId = (uint32_t)type->members[i].id;
        entries[i].position = i;
    }
    if (sortById && count > 1) {
        qsort(entries, count, sizeof(*entries), [](const void *a, const void *b) {
            uint32_t x = ((const QELXCdrMemberIndexEntry *)a)->memberId;
            uint32_t y = ((const QELXCdrMemberIndexEntry *)b)->memberId;
            if (x != y) return x < y ? -1 : 1;
            uint32_t p = ((const QELXCdrMemberIndexEntry *)a)->position;
            uint32_t q = ((const QELXCdrMemberIndexEntry *)b)->position;
            return p < q ? -1 : (p > q ? 1 : 0);
        });
    }
    return entries;
}

QELXCdrInstructionIndex *QELXCdrInstructionIndex_new(QELXCdrProgram *program, QELBool byLabel, QELBool keyOnly)
{
    const DDS_TypeCode *type = program->type;
    bool isUnion = QELXCdrTypeCode_kind(type) == DDS_TK_UNION;
    uint32_t capacity = byLabel ? QELXCdrTypeCode_getLabelCount(type, QEL_FALSE)
                                : type->memberCount + (isUnion ? 1u : 0u);
    QELXCdrInstructionIndex *index = QELXCdrInstructionIndex_allocate(program, capacity);
    if (index == nullptr) return nullptr;
    int32_t position = QELXCdrProgram_getFirstDataInstruction(program);
    bool typeHasKey = QELXCdrTypeCode_hasKey(type) != 0;
    if (!byLabel) {
        if (isUnion && position >= 0) {
            index->entries[index->count++] = {0u, (uint32_t)position};
            position = QELXCdrProgram_getNextDataInstruction(program, position);
        } else if (program->hasBaseType && position >= 0 && program->instructions[position].primitiveKind == 1 &&
                   QELXCdrOpcode_getFamily(program->instructions[position].opcode) == QEL_XCDR_OPCODE_COMPLEX) {
            position = QELXCdrProgram_getNextDataInstruction(program, position); /* the base part has no id */
        }
        for (uint32_t i = 0; i < type->memberCount && position >= 0; ++i) {
            const DDS_TypeCode_Member &m = type->members[i];
            if (keyOnly && typeHasKey && !isUnion && !(m.flags & QEL_CDR_TYPECODE_MEMBER_KEY)) continue;
            if (index->count < capacity) index->entries[index->count++] = {(uint32_t)m.id, (uint32_t)position};
            position = QELXCdrProgram_getNextDataInstruction(program, position);
        }
        QELXCdrInstructionIndex_sort(index, QEL_FALSE);
    } else {
        position = QELXCdrProgram_getNextDataInstruction(program, position); /* after the discriminator */
        int32_t adjust = program->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE ? 1 : 0;
        for (uint32_t i = 0; i < type->memberCount && position >= 0; ++i) {
            const DDS_TypeCode_Member &m = type->members[i];
            if ((int32_t)i == type->defaultIndex) {
                index->defaultPosition = position - adjust;
            } else {
                for (uint32_t j = 0; j < m.labelCount && index->count < capacity; ++j) {
                    int32_t label = (m.labelCount >= 2 && m.labels != nullptr) ? m.labels[j] : m.label;
                    index->entries[index->count++] = {(uint32_t)label, (uint32_t)(position - adjust)};
                }
            }
            position = QELXCdrProgram_getNextDataInstruction(program, position);
        }
        QELXCdrInstructionIndex_sort(index, QEL_TRUE);
    }
    if (index->count == 0 && index->entries != nullptr) {
        QELOsapiHeap_freeArray(index->entries);
        index->entries = nullptr;
    }
    return index;
}

namespace {

#define QEL_XCDR_MAX_INSTRUCTIONS 0x1FFFFFFu

bool fail(Generation &g, int32_t messageKind, const QELXCdrInstruction *instruction, const char *routine)
{
    QELXCdrProgram_reportGenerationError(g.type, instruction, g.kind, messageKind, routine, 0);
    return false;
}

void offsetsOf(const DDS_TypeCode *layout, uint32_t entry, QELXCdrInstruction *in)
{
    const QELXCdrSampleAccessInfo *info = accessInfoOf(layout);
    if (info == nullptr || info->memberAccessInfos == nullptr) return;
    const QELXCdrMemberAccessInfo &m = info->memberAccessInfos[entry];
    memcpy(in->sampleOffsets, m.offsets, sizeof(in->sampleOffsets));
    in->notInSample = m.notInSample;
}

QELXCdrInstruction *place(Generation &g)
{
    if (g.program->instructionCount >= g.capacity) return nullptr;
    QELXCdrInstruction *in = &g.program->instructions[g.program->instructionCount];
    memset(in, 0, sizeof(*in));
    return in;
}

struct MemberSpec {
    DDS_TypeCode *type;
    DDS_TypeCode_Member *member; /* null: base part, discriminator, pseudo-structure member */
    DDS_TypeCode_Member *declared; /* the member record the layout holds (pseudo members too) */
    bool isBase;
    bool isDiscriminator;
    int32_t accessEntry; /* -1: none */
    bool keyMember;
};

bool generateMember(Generation &g, MemberSpec &spec, const char *routine);

} // namespace

QELXCdrProgram *QELXCdrInterpreter_generateTypePluginProgram(DDS_TypeCode *type, QELXCdrInlineList *list,
                                                             QELXCdrProgramKind kind,
                                                             const QELXCdrProgramParameters *parameters)
{
    static const char *const ROUTINE = "QELXCdrInterpreter_generateTypePluginProgram";
    if (type == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_PRECONDITION, QELXCdrLog_text("type == NULL"));
        return nullptr;
    }
    if (QELCdrTypeCode_isSerialized(type)) {
        reportUnsupported("typecode is in CDR representation");
        return nullptr;
    }
    Generation g;
    memset(&g, 0, sizeof(g));
    g.type = type;
    g.layout = type;
    g.kind = kind;
    g.parameters = parameters;
    g.last.alignment = -1;
    if (parameters->forKeyHash &&
        (parameters->littleEndian || !parameters->xcdr2 || !parameters->keyOnly ||
         (kind != QEL_XCDR_PROGRAM_SERIALIZE && kind != QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE))) {
        fail(g, 27, nullptr, ROUTINE);
        return nullptr;
    }
    if (list != nullptr) {
        QELXCdrProgram *existing = QELXCdrProgramList_findProgramForKey(list, type, kind, parameters->keyOnly);
        if (existing != nullptr) return existing;
    }
    g.swapForProgram = (kind == QEL_XCDR_PROGRAM_SERIALIZE || kind == QEL_XCDR_PROGRAM_DESERIALIZE ||
                        kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY) &&
                       !parameters->littleEndian;
    g.swap = g.swapForProgram;
    QELXCdrInlineList *runList = list;
    QELXCdrProgram *program = QELXCdrInterpreter_newProgram(type, &runList, kind, parameters);
    if (program == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 32, QELXCdrLog_text("program"), QELXCdrLog_text(nameOf(type)));
        return nullptr;
    }
    g.program = program;
    QELXCdrMemberIndexEntry *order = nullptr;
    DDS_TypeCode pseudo;
    DDS_TypeCode_Member pseudoMember;
    bool ok = false;
    do {
        if (kind == QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE && program->isUnbounded) {
            ok = true;
            break;
        }
        uint32_t typeKind = QELXCdrTypeCode_kind(type);
        if (!(isAggregateKind(typeKind) || typeKind == DDS_TK_ENUM || typeKind == DDS_TK_SEQUENCE ||
              typeKind == DDS_TK_ARRAY || typeKind == DDS_TK_ALIAS)) {
            fail(g, 27, nullptr, ROUTINE);
            break;
        }
        const QELXCdrSampleAccessInfo *info = accessInfoOf(type);
        if ((typeKind == DDS_TK_STRUCT || typeKind == DDS_TK_UNION) && info == nullptr &&
            kind != QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE && kind != QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 33, QELXCdrLog_text("sample access info"),
                            QELXCdrLog_text(nameOf(type)));
            break;
        }
        if (info != nullptr && info->elementSizes[0] == 0xFFFFFFFFu) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 33,
                            QELXCdrLog_text("type size because it's greater than 2^32 - 2"),
                            QELXCdrLog_text(nameOf(type)));
            break;
        }
        bool dheader = parameters->xcdr2 && isAggregateKind(typeKind) &&
                       program->extensibility != QEL_CDR_EXTENSIBILITY_FINAL && !parameters->forKeyHash;
        if (typeKind == DDS_TK_STRUCT || typeKind == DDS_TK_VALUE) {
            int32_t alignment = -1;
            QELXCdrTypeCode_getInitialAlignment(type, &alignment, parameters->xcdr2);
            program->initialAlignment = alignment < 0 ? 0 : alignment;
        }
        g.arrayCount = 1;
        if (!isAggregateKind(typeKind)) {
            pseudo = *type;
            memset(&pseudoMember, 0, sizeof(pseudoMember));
            pseudoMember.isPointer = typeKind == DDS_TK_ALIAS ? type->isPointer : 0;
            pseudoMember.bits = -1;
            pseudoMember.annotations = type->annotations;
            bool ownType = typeKind == DDS_TK_SEQUENCE || type->contentType == nullptr;
            pseudoMember.type = ownType ? type : type->contentType;
            pseudo.memberCount = 1;
            pseudo.members = &pseudoMember;
            g.layout = &pseudo;
            g.pseudo = true;
            if (typeKind == DDS_TK_ARRAY) {
                g.arrayCount = QELXCdrTypeCode_getArrayElementCount(type);
                if (g.arrayCount == 0) {
                    fail(g, 30, nullptr, ROUTINE);
                    break;
                }
            }
        }
        g.typeHasKey = QELXCdrTypeCode_hasKey(type) != 0;
        DDS_TypeCode *base = nullptr;
        if (program->hasBaseType) {
            base = type->contentType;
            g.baseHasKey = QELXCdrTypeCode_hasKey(base) != 0;
        }
        bool memberHeaders = QELXCdrInterpreter_hasMemberHeaders(program, parameters->forKeyHash) != 0;
        uint32_t iterations = g.layout->memberCount + ((base != nullptr || typeKind == DDS_TK_UNION) ? 1u : 0u);
        uint64_t estimate = iterations + (dheader ? 1u : 0u);
        if (memberHeaders) {
            estimate += iterations - (base != nullptr ? 1u : 0u) + (parameters->xcdr2 ? 0u : 1u);
        } else if (typeKind == DDS_TK_STRUCT || typeKind == DDS_TK_VALUE) {
            estimate += QELXCdrTypeCode_getOptionalMemberCount(type);
        }
        if (estimate > QEL_XCDR_MAX_INSTRUCTIONS) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY,
                            QELXCdrLog_long((int32_t)estimate), QELXCdrLog_long((int32_t)sizeof(QELXCdrInstruction)));
            break;
        }
        g.capacity = (uint32_t)estimate;
        if (g.capacity > 0) {
            QELOsapiHeap_allocateArray(&program->instructions, g.capacity, QELXCdrInstruction);
            if (program->instructions == nullptr) {
                QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY,
                                QELXCdrLog_long((int32_t)estimate),
                                QELXCdrLog_long((int32_t)sizeof(QELXCdrInstruction)));
                break;
            }
            memset(program->instructions, 0, sizeof(QELXCdrInstruction) * g.capacity);
        }
        if (dheader) {
            if (!QELXCdrInterpreter_generateDHeaderInstruction(kind, place(g))) break;
            program->instructionCount++;
        }
        order = QELXCdrInterpreter_createMemberIndexArray(g.layout, parameters->forKeyHash &&
                                                                        (typeKind == DDS_TK_STRUCT ||
                                                                         typeKind == DDS_TK_VALUE));
        if (order == nullptr) break;

        bool failed = false;
        if (base != nullptr) {
            bool skipBase = parameters->keyOnly && g.typeHasKey && !g.baseHasKey;
            if (!skipBase) {
                MemberSpec spec = {base, nullptr, nullptr, true, false, -1, g.baseHasKey};
                failed = !generateMember(g, spec, ROUTINE);
            }
        } else if (typeKind == DDS_TK_UNION) {
            program->discriminatorIndex = (dheader ? 1 : 0) + (memberHeaders ? 1 : 0);
            DDS_TypeCode *discriminator = QELXCdrTypeCode_resolveAlias(type->contentType);
            program->discriminatorKind = (int32_t)QELXCdrTypeCode_kind(discriminator);
            int32_t defaultValue = 0;
            if (!QELXCdrTypeCode_getDefaultDiscriminator(type, &defaultValue)) {
                fail(g, 27, nullptr, ROUTINE);
                break;
            }
            program->defaultDiscriminator = defaultValue;
            MemberSpec spec = {discriminator, nullptr, nullptr, false, true, 0, true};
            failed = !generateMember(g, spec, ROUTINE);
        }
        for (uint32_t i = 0; !failed && i < g.layout->memberCount; ++i) {
            uint32_t position = order[i].position;
            DDS_TypeCode_Member *m = &g.layout->members[position];
            bool isKey = (m->flags & QEL_CDR_TYPECODE_MEMBER_KEY) != 0;
            if (parameters->keyOnly && g.typeHasKey && !isKey && typeKind != DDS_TK_UNION) continue;
            MemberSpec spec = {m->type, g.pseudo ? nullptr : m, m, false, false,
                               g.pseudo ? -1 : (int32_t)(typeKind == DDS_TK_UNION ? position + 1 : position),
                               isKey};
            failed = !generateMember(g, spec, ROUTINE);
        }
        if (failed) break;
        if (memberHeaders && !parameters->xcdr2) {
            QELXCdrInstruction *sentinel = place(g);
            if (sentinel == nullptr || !QELXCdrInterpreter_generateSentinelInstruction(kind, sentinel)) break;
            program->instructionCount++;
        }
        if (program->instructionCount > 0) {
            if (QELXCdrInterpreter_needsMemberIdIndex(program)) {
                program->memberIdIndex = QELXCdrInstructionIndex_new(program, QEL_FALSE, parameters->keyOnly);
                if (program->memberIdIndex == nullptr) {
                    QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 32, QELXCdrLog_text("program member ID index"),
                                    QELXCdrLog_text(nameOf(type)));
                    break;
                }
            }
            if (QELXCdrInterpreter_needsLabelIndex(program)) {
                program->labelIndex = QELXCdrInstructionIndex_new(program, QEL_TRUE, parameters->keyOnly);
                if (program->labelIndex == nullptr) {
                    QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 32, QELXCdrLog_text("program label index"),
                                    QELXCdrLog_text(nameOf(type)));
                    break;
                }
            }
        }
        program->fastPathAllowed = QELXCdrInterpreter_isFastPathAllowed(program) ? 1 : 0;
        QELXCdrInterpreter_findSingleBlock(program);
        if (!QELXCdrInterpreter_precomputeSizes(program, parameters)) {
            fail(g, 27, nullptr, ROUTINE);
            break;
        }
        ok = true;
    } while (false);

    if (order != nullptr) QELOsapiHeap_freeArray(order);
    if (!ok) {
        if (program->ownsProgramList) {
            QELXCdrProgram_delete(program);
        } else {
            /* Not left on the run's list for a later look-up to find half-made. */
            QELXCdrInlineList_remove(program->programList, program);
            QELXCdrProgram_finalize(program);
            QELOsapiHeap_freeStructure(program);
        }
        return nullptr;
    }
    return program;
}

namespace {

bool primitiveTreatment(const Generation &g, uint32_t kind)
{
    return isPrimitiveKind(kind) ||
           (kind == DDS_TK_ENUM &&
            (QELXCdrTypeCode_kind(g.type) == DDS_TK_ENUM || g.parameters->enumAsPrimitive));
}

/* Size and alignment of a primitive-treated kind for the program's version (enumerations are 32-bit). */
void primitiveLayout(const Generation &g, uint32_t kind, uint32_t *size, uint32_t *alignment)
{
    uint32_t k = kind == DDS_TK_ENUM ? (uint32_t)DDS_TK_LONG : kind;
    *size = QELCdrEncapsulation_getPrimitiveSize(k, g.parameters->xcdr2);
    *alignment = QELCdrEncapsulation_getPrimitiveAlignment(k, g.parameters->xcdr2);
}

bool generateMember(Generation &g, MemberSpec &spec, const char *routine)
{
    QELXCdrProgram *p = g.program;
    const QELXCdrProgramParameters *params = g.parameters;
    uint32_t layoutKind = QELXCdrTypeCode_kind(g.layout);
    bool structLike = layoutKind == DDS_TK_STRUCT || layoutKind == DDS_TK_VALUE;
    g.swap = g.swapForProgram;

    bool optional = false;
    if (spec.member != nullptr && structLike) {
        optional = (spec.member->flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) == 0;
    }
    bool memberHeaders = QELXCdrInterpreter_hasMemberHeaders(p, params->forKeyHash) != 0;
    DDS_TypeCode *memberType = spec.type;
    bool pointer = spec.declared != nullptr && spec.declared->isPointer;
    if (params->resolveAliases || spec.isDiscriminator) {
        DDS_TypeCode *resolved = QELXCdrTypeCode_resolveAliasKeepPointer(memberType, QEL_TRUE);
        if (!(QELXCdrTypeCode_kind(resolved) == DDS_TK_ARRAY && (optional || pointer) &&
              QELXCdrTypeCode_kind(memberType) == DDS_TK_ALIAS)) {
            memberType = resolved;
        }
    }
    /* A header (presence marker in final and appendable types; parameter or EMHEADER in mutable ones). */
    if ((optional && p->extensibility != QEL_CDR_EXTENSIBILITY_MUTABLE) || (memberHeaders && !spec.isBase)) {
        QELXCdrInstruction *header = place(g);
        if (header == nullptr) return fail(g, 27, nullptr, routine);
        if (!QELXCdrInterpreter_generateMemberHeaderInstruction(p, memberType, spec.member, header)) return false;
        header->storageKind = pointer ? QEL_XCDR_STORAGE_EXTERNAL : (optional ? QEL_XCDR_STORAGE_OPTIONAL : 0);
        if (spec.accessEntry >= 0) offsetsOf(g.layout, (uint32_t)spec.accessEntry, header);
        p->instructionCount++;
        g.last.opcode = header->opcode;
        g.last.alignment = -1;
        g.last.byteLength = 0;
    }

    QELXCdrInstruction *in = place(g);
    if (in == nullptr) return fail(g, 27, nullptr, routine);
    in->member = spec.member;
    in->storageKind = pointer ? QEL_XCDR_STORAGE_EXTERNAL : (optional ? QEL_XCDR_STORAGE_OPTIONAL : 0);
    if (spec.isBase) {
        QELXCdrInterpreter_getBaseTypeOffsets(g.type->contentType, in);
    } else if (spec.accessEntry >= 0) {
        offsetsOf(g.layout, (uint32_t)spec.accessEntry, in);
    }
    uint32_t memberKind = QELXCdrTypeCode_kind(memberType);
    if (spec.member != nullptr && !spec.isDiscriminator &&
        (isPrimitiveKind(memberKind) || memberKind == DDS_TK_ENUM) &&
        (g.kind == QEL_XCDR_PROGRAM_SERIALIZE || g.kind == QEL_XCDR_PROGRAM_DESERIALIZE ||
         g.kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY)) {
        in->checkRange = QELCdrTypeCodeAnnotations_hasRangeRestriction(&spec.member->annotations) ? 1 : 0;
    }
    uint64_t count = g.arrayCount;
    if (memberKind == DDS_TK_ARRAY && !optional && in->storageKind == 0) {
        while (memberKind == DDS_TK_ARRAY) {
            uint32_t n = QELXCdrTypeCode_getArrayElementCount(memberType);
            count *= n;
            if (n == 0 || count > 0xFFFFFFFFull) return fail(g, 30, in, routine);
            memberType = memberType->contentType;
            if (params->resolveAliases) memberType = QELXCdrTypeCode_resolveAliasKeepPointer(memberType, QEL_TRUE);
            memberKind = QELXCdrTypeCode_kind(memberType);
        }
        if (memberKind == DDS_TK_ENUM || isPrimitiveKind(memberKind)) {
            in->checkRange = spec.member != nullptr && (g.kind == QEL_XCDR_PROGRAM_SERIALIZE ||
                                                        g.kind == QEL_XCDR_PROGRAM_DESERIALIZE ||
                                                        g.kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY)
                                 ? QELCdrTypeCodeAnnotations_hasRangeRestriction(&spec.member->annotations)
                                 : 0;
        }
    }
    in->count = (uint32_t)count;
    in->type = memberType;
    const QELXCdrSampleAccessInfo *memberInfo = accessInfoOf(memberType);
    in->useAccessor = (memberInfo != nullptr && memberInfo->getMember != nullptr &&
                       (!memberInfo->getMemberPointerOnly || in->storageKind != 0))
                          ? 1
                          : 0;

    /* A plain structure that is the same bytes in memory and on the wire becomes one block copy. */
    uint32_t flatUnit = 0;
    uint64_t flatBytes = 0;
    bool flattened =
        QELXCdrInterpreter_canFlattenMember(p, params, memberType, in, spec.isBase, g.swap, &flatUnit, &flatBytes) != 0;
    if (flattened) {
        if (flatBytes > 0xFFFFFFFFull)
            return fail(g, 27, in, routine);
        if (params->generateFlattenedTypePrograms &&
            QELXCdrInterpreter_generateTypePluginProgram(memberType, p->programList, g.kind, params) == nullptr) {
            QELXCdrProgram_reportGenerationError(memberType, in, g.kind, 27, routine, 0);
            return false;
        }
        in->count = (uint32_t)flatBytes;
        memberKind = flatUnit == 1   ? (uint32_t)DDS_TK_OCTET
                     : flatUnit == 2 ? (uint32_t)DDS_TK_SHORT
                     : flatUnit == 4 ? (uint32_t)DDS_TK_LONG
                     : flatUnit == 8 ? (uint32_t)DDS_TK_LONGLONG
                                     : (uint32_t)DDS_TK_LONGDOUBLE;
    }

    uint8_t family;
    bool isEnum = false;
    DDS_TypeCode *complexType = nullptr;
    if (flattened || primitiveTreatment(g, memberKind)) {
        family = QEL_XCDR_OPCODE_PRIMITIVE;
        isEnum = memberKind == DDS_TK_ENUM;
    } else if (memberKind == DDS_TK_SEQUENCE) {
        DDS_TypeCode *element = memberType->contentType;
        if (params->resolveAliases || hasElementAccessor(memberType)) {
            DDS_TypeCode *resolved = QELXCdrTypeCode_resolveAliasKeepPointer(element, QEL_TRUE);
            if (QELXCdrTypeCode_kind(resolved) != DDS_TK_ARRAY) element = resolved;
        }
        in->elementType = element;
        uint32_t elementKind = QELXCdrTypeCode_kind(element);
        if (primitiveTreatment(g, elementKind)) {
            family = QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE;
            isEnum = elementKind == DDS_TK_ENUM;
        } else if (elementKind == DDS_TK_STRING) {
            family = QEL_XCDR_OPCODE_SEQUENCE_OF_STRING;
        } else if (elementKind == DDS_TK_WSTRING) {
            family = QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING;
        } else {
            family = QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX;
            complexType = element;
        }
    } else if (memberKind == DDS_TK_STRING) {
        family = QEL_XCDR_OPCODE_STRING;
    } else if (memberKind == DDS_TK_WSTRING) {
        family = QEL_XCDR_OPCODE_WSTRING;
    } else {
        family = QEL_XCDR_OPCODE_COMPLEX;
        complexType = memberType;
    }
    const uint8_t opcodes[3] = {(uint8_t)(family | QEL_XCDR_VARIANT_SERIALIZE),
                                (uint8_t)(family | QEL_XCDR_VARIANT_DESERIALIZE),
                                (uint8_t)(family | QEL_XCDR_VARIANT_SKIP)};
    QELBool swap = g.swap ? QEL_TRUE : QEL_FALSE;
    if (!QELXCdrInterpreter_generateInstructionOpcode(opcodes, in, spec.isBase ? nullptr : spec.declared, &swap,
                                                      g.typeHasKey, g.baseHasKey, in->notInSample, g.kind)) {
        return false;
    }
    g.swap = swap != 0;
    bool passedOver = QELXCdrOpcode_getVariant(in->opcode) == QEL_XCDR_VARIANT_SKIP &&
                      (g.kind == QEL_XCDR_PROGRAM_DESERIALIZE || g.kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY);

    bool stringFamily = family == QEL_XCDR_OPCODE_STRING || family == QEL_XCDR_OPCODE_WSTRING;
    bool stringSequence = family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING;
    if (stringFamily || stringSequence) {
        /* A sequence of strings carries the bound and character size of its elements. */
        bool narrow = family == QEL_XCDR_OPCODE_STRING || family == QEL_XCDR_OPCODE_SEQUENCE_OF_STRING;
        uint32_t characterSize = narrow ? 1u : (params->xcdr2 ? 2u : 4u);
        in->u2.characterSize = characterSize;
        in->primitiveKind = characterSize;
        uint32_t bound = stringSequence ? in->elementType->length : memberType->length;
        if (bound < QEL_CDR_TYPECODE_UNBOUNDED) {
            in->u1.maxLength = bound + 1u;
            if ((narrow && bound >= 0x7FFFFFFBu) || (uint64_t)(bound + 1u) * characterSize > 0x7FFFFFFBu) {
                return fail(g, 28, in, routine);
            }
        } else {
            in->u1.maxLength = QEL_CDR_TYPECODE_UNBOUNDED;
        }
    } else if (family == QEL_XCDR_OPCODE_COMPLEX || family == QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX) {
        in->primitiveKind = spec.isBase ? 1u : 0u;
        uint32_t hookedKind = QELXCdrTypeCode_kind(complexType);
        bool keepHooks = !params->flattenTypes || hookedKind == DDS_TK_ENUM || hookedKind == DDS_TK_SEQUENCE ||
                         hookedKind == DDS_TK_ARRAY || hookedKind == DDS_TK_ALIAS;
        if (keepHooks && g.kind != QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE &&
            g.kind != QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE) {
            in->u1.typeHooks = complexType->typeHooks;
        }
        QELXCdrProgramParameters nested = *params;
        if (!params->xcdr2 && params->keyOnly && !g.typeHasKey) nested.keyOnly = 0;
        QELXCdrProgramKind nestedKind = passedOver ? QEL_XCDR_PROGRAM_SKIP : g.kind;
        in->u2.nestedProgram =
            QELXCdrInterpreter_generateTypePluginProgram(complexType, p->programList, nestedKind, &nested);
        if (in->u2.nestedProgram == nullptr) return fail(g, 27, in, routine);
    } else {
        /* Primitive runs and sequences of primitives. */
        uint32_t valueKind = family == QEL_XCDR_OPCODE_PRIMITIVE ? memberKind : QELXCdrTypeCode_kind(in->elementType);
        uint32_t size = 0, alignment = 0;
        primitiveLayout(g, valueKind, &size, &alignment);
        in->alignFirst = 1;
        in->primitiveKind = valueKind == DDS_TK_ENUM ? (uint32_t)DDS_TK_LONG : valueKind;
        in->alignment = alignment;
        in->memoryElementSize = (uint8_t)size;
        in->wireElementSize = (uint8_t)size;
        /* A flattened run already counts bytes. */
        uint64_t byteLength = flattened ? (uint64_t)in->count : (uint64_t)size * in->count;
        if (byteLength >= 0x80000000ull) return fail(g, 29, in, routine);
        in->u2.byteLength = (uint32_t)byteLength;
        /*
         * A reader checks enumerators in final types too: else it hands the
         * application a value its type cannot hold, one that the same type
         * declared appendable refuses and that no writer of ours would send.
         */
        if (isEnum && (g.kind == QEL_XCDR_PROGRAM_SERIALIZE || g.kind == QEL_XCDR_PROGRAM_DESERIALIZE)) {
            in->u1.enumType = family == QEL_XCDR_OPCODE_PRIMITIVE ? memberType : in->elementType;
        }
        if (family == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE && memberType->length < QEL_CDR_TYPECODE_UNBOUNDED &&
            (uint64_t)memberType->length * size >= 0x80000000ull) {
            return fail(g, 29, in, routine);
        }
        if (family == QEL_XCDR_OPCODE_PRIMITIVE) {
            if (flattened || QELXCdrInterpreter_canReduceToBytes(in, g.swap, params->xcdr2)) {
                in->count = in->u2.byteLength;
                in->memoryElementSize = 1;
            }
            uint8_t lastFamily = QELXCdrOpcode_getFamily(g.last.opcode);
            bool lastPrimitive = g.last.opcode != 0 && (lastFamily == QEL_XCDR_OPCODE_PRIMITIVE ||
                                                        lastFamily == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE);
            in->alignFirst = (lastPrimitive && g.last.alignment >= (int32_t)in->alignment && g.last.alignment > 0 &&
                              g.last.byteLength % (uint64_t)g.last.alignment == 0 &&
                              QELXCdrTypeCode_kind(g.type) != DDS_TK_UNION)
                                 ? 0
                                 : 1;
        } else if (!g.swap && !(valueKind == DDS_TK_WCHAR && !params->xcdr2 &&
                                (g.kind == QEL_XCDR_PROGRAM_SERIALIZE || g.kind == QEL_XCDR_PROGRAM_DESERIALIZE))) {
            in->memoryElementSize = 1;
        }
    }
    if (QELXCdrInterpreter_canMergeInstruction(p, &g.last, in, g.swap, isEnum, params->keyOnly)) {
        QELXCdrInstruction &prev = p->instructions[p->instructionCount - 1];
        prev.count += in->count;
        if (QELXCdrOpcode_getFamily(prev.opcode) == QEL_XCDR_OPCODE_PRIMITIVE ||
            QELXCdrOpcode_getFamily(prev.opcode) == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE) {
            prev.u2.byteLength = prev.count;
        }
        QELXCdrInterpreter_rememberInstruction(&g.last, &prev, isEnum);
    } else {
        p->instructionCount++;
        QELXCdrInterpreter_rememberInstruction(&g.last, in, isEnum);
    }
    g.swap = g.swapForProgram;
    return true;
}

} // namespace

QELBool QELXCdrInterpreter_generateInstructionOpcode(const uint8_t opcodes[3], QELXCdrInstruction *instruction,
                                                     const DDS_TypeCode_Member *member, QELBool *swap,
                                                     QELBool typeHasKey, QELBool baseHasKey, QELBool notInSample,
                                                     QELXCdrProgramKind kind)
{
    switch (kind) {
    case QEL_XCDR_PROGRAM_SERIALIZE:
        instruction->opcode = opcodes[0];
        break;
    case QEL_XCDR_PROGRAM_DESERIALIZE:
        if (notInSample) {
            instruction->opcode = opcodes[2];
            *swap = QEL_FALSE;
        } else {
            instruction->opcode = opcodes[1];
        }
        break;
    case QEL_XCDR_PROGRAM_SKIP:
    case QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE:
    case QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE:
    case QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE:
        instruction->opcode = opcodes[2];
        break;
    case QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY: {
        bool keyMember = member != nullptr ? (member->flags & QEL_CDR_TYPECODE_MEMBER_KEY) != 0 : baseHasKey != 0;
        if (typeHasKey && !keyMember) {
            instruction->opcode = opcodes[2];
            *swap = QEL_FALSE;
        } else {
            instruction->opcode = opcodes[1];
        }
        break;
    }
    default:
        reportUnsupported("stream program");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void QELXCdrInterpreter_getBaseTypeOffsets(const DDS_TypeCode *type, QELXCdrInstruction *in)
{
    const DDS_TypeCode *chosen = nullptr;
    for (int depth = 0; type != nullptr && depth < 100; ++depth) {
        uint32_t kind = QELXCdrTypeCode_kind(type);
        if (kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE && kind != DDS_TK_STRUCT)
            break;
        if (type->memberCount > 0)
            chosen = type;
        const DDS_TypeCode *base = type->contentType;
        if (base == nullptr || QELXCdrTypeCode_kind(base) == DDS_TK_NULL)
            break;
        type = base;
    }
    if (chosen != nullptr)
        offsetsOf(chosen, 0, in);
    in->notInSample = 0;
}

QELBool QELXCdrInterpreter_canReduceToBytes(const QELXCdrInstruction *in, QELBool swap, QELBool xcdr2)
{
    if (swap)
        return QEL_FALSE;
    if (in->opcode != (QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_SERIALIZE) &&
        in->opcode != (QEL_XCDR_OPCODE_PRIMITIVE | QEL_XCDR_VARIANT_DESERIALIZE)) {
        return QEL_TRUE;
    }
    bool wideCharV1 = in->primitiveKind == DDS_TK_WCHAR && !xcdr2;
    return (in->storageKind != QEL_XCDR_STORAGE_EXTERNAL && in->u1.enumType == nullptr && !in->checkRange &&
            !wideCharV1)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool QELXCdrInterpreter_canMergeInstruction(const QELXCdrProgram *p, const QELXCdrLastInstruction *last,
                                               const QELXCdrInstruction *in, QELBool swap, QELBool isEnum,
                                               QELBool keyOnly)
{
    if (p->instructionCount == 0)
        return QEL_FALSE;
    const QELXCdrInstruction &prev = p->instructions[p->instructionCount - 1];
    if (keyOnly || QELXCdrTypeCode_kind(p->type) == DDS_TK_UNION || prev.opcode != in->opcode)
        return QEL_FALSE;
    if (p->extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE)
        return QEL_FALSE;
    if ((p->kind == QEL_XCDR_PROGRAM_DESERIALIZE || p->kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY) &&
        p->extensibility == QEL_CDR_EXTENSIBILITY_APPENDABLE) {
        return QEL_FALSE;
    }
    if (prev.storageKind != 0 || in->storageKind != 0 || prev.useAccessor || in->useAccessor ||
        last->accessedByCallback || accessedByCallback(in->type)) {
        return QEL_FALSE;
    }
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    if (family == QEL_XCDR_OPCODE_PRIMITIVE || family == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE) {
        if (accessInfoOf(p->type) == nullptr)
            return QEL_FALSE;
        if (in->primitiveKind == DDS_TK_WCHAR && !p->isXcdr2)
            return QEL_FALSE;
        if ((uint64_t)in->sampleOffsets[0] - (uint64_t)prev.sampleOffsets[0] != last->byteLength ||
            in->sampleOffsets[0] < prev.sampleOffsets[0]) {
            return QEL_FALSE;
        }
        return (!swap && !last->isEnum && !isEnum && !in->checkRange && !in->alignFirst &&
                in->memoryElementSize == prev.memoryElementSize)
                   ? QEL_TRUE
                   : QEL_FALSE;
    }
    if (family == QEL_XCDR_OPCODE_STRING || family == QEL_XCDR_OPCODE_WSTRING) {
        /* Merged strings are reached as consecutive references: the members must be adjacent too. */
        return (in->u1.maxLength == prev.u1.maxLength &&
                (uint64_t)in->sampleOffsets[0] - (uint64_t)prev.sampleOffsets[0] ==
                    (uint64_t)prev.count * sizeof(void *) &&
                in->sampleOffsets[0] > prev.sampleOffsets[0])
                   ? QEL_TRUE
                   : QEL_FALSE;
    }
    return QEL_FALSE;
}

void QELXCdrInterpreter_rememberInstruction(QELXCdrLastInstruction *last, const QELXCdrInstruction *in, QELBool isEnum)
{
    last->opcode = in->opcode;
    last->storageKind = in->storageKind;
    uint8_t family = QELXCdrOpcode_getFamily(in->opcode);
    bool primitive = family == QEL_XCDR_OPCODE_PRIMITIVE || family == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE;
    last->byteLength = primitive ? in->u2.byteLength : 0;
    last->maxLength = (family == QEL_XCDR_OPCODE_STRING || family == QEL_XCDR_OPCODE_WSTRING) ? in->u1.maxLength : 0;
    last->alignment = primitive ? (int32_t)in->alignment : -1;
    /* An empty sequence ends right after its 4-byte length: it guarantees no more than 4. */
    if (family == QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE && last->alignment > 4)
        last->alignment = 4;
    /* An optional or external member may be absent from the stream: it leaves nothing aligned. */
    if (in->storageKind != QEL_XCDR_STORAGE_INLINE)
        last->alignment = -1;
    last->memoryElementSize = in->memoryElementSize;
    last->isEnum = isEnum ? 1 : 0;
    last->accessedByCallback = accessedByCallback(in->type) ? 1 : 0;
}

QELBool QELXCdrInterpreter_canFlattenMember(const QELXCdrProgram *program, const QELXCdrProgramParameters *parameters,
                                            const DDS_TypeCode *memberType, const QELXCdrInstruction *instruction,
                                            QELBool isBase, QELBool swap, uint32_t *unit, uint64_t *size)
{
    if (!parameters->flattenTypes || parameters->keyOnly || swap || isBase)
        return QEL_FALSE;
    if ((program->kind == QEL_XCDR_PROGRAM_DESERIALIZE || program->kind == QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY) &&
        program->extensibility != QEL_CDR_EXTENSIBILITY_FINAL) {
        return QEL_FALSE;
    }
    if (instruction->storageKind != QEL_XCDR_STORAGE_INLINE || instruction->useAccessor)
        return QEL_FALSE;
    if (QELCdrTypeCode_hasRangeRestrictions(program->type))
        return QEL_FALSE;
    const DDS_TypeCode *resolved = QELXCdrTypeCode_resolveAlias(const_cast<DDS_TypeCode *>(memberType));
    uint32_t kind = QELXCdrTypeCode_kind(resolved);
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE)
        return QEL_FALSE;
    /* A binding that reaches members through callbacks has no block to copy. */
    if (accessedByCallback(resolved))
        return QEL_FALSE;
    return QELXCdrTypeCode_getPrimitiveRun(resolved, instruction->count, parameters->xcdr2, unit, size);
}

QELBool QELXCdrInterpreter_precomputeSizes(QELXCdrProgram *program, const QELXCdrProgramParameters *parameters)
{
    if (!program->ownsProgramList || program->programList == nullptr)
        return QEL_TRUE;
    if (program->kind != QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE &&
        program->kind != QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE) {
        return QEL_TRUE;
    }
    if (!parameters->resolveAliases || !parameters->enumAsPrimitive || !parameters->flattenTypes)
        return QEL_TRUE;
    if (program->kind == QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE && !parameters->xcdr2)
        return QEL_TRUE;
    for (QELXCdrProgram *p = program->programList->first; p != nullptr; p = p->next) {
        QELXCdrExecutionContext context;
        memset(&context, 0, sizeof(context));
        context.keyOnly = (parameters->keyOnly || parameters->forKeyHash) ? 1 : 0;
        context.encapsulationId = p->encapsulationId;
        uint32_t size = 0;
        QELBool ok = p->kind == QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE
                         ? QELXCdrInterpreter_getSerSampleMaxSize(&size, p->type, p, &context)
                         : QELXCdrInterpreter_getSerSampleMinSize(&size, p->type, p, &context);
        if (!ok)
            return QEL_FALSE;
        p->precomputedSize = size;
    }
    /* Only the sizes are asked from now on: the instructions are no longer needed. */
    for (QELXCdrProgram *p = program->programList->first; p != nullptr; p = p->next) {
        QELXCdrProgram_finalize(p);
        p->instructionCount = 0;
    }
    return QEL_TRUE;
}
