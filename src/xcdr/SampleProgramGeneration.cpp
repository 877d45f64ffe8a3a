#include <string.h>

#include "osapi/Heap.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/TypeCodeQueries.h"
#include "xcdr/XCdrLog.h"

namespace {

const char *const ROUTINE = "QELXCdrInterpreter_generateSampleProgramI";

const char *nameOf(const DDS_TypeCode *type)
{
    return (type != nullptr && type->name != nullptr) ? type->name : "(anonymous)";
}

bool isPrimitiveKind(uint32_t kind)
{
    return (kind >= 1 && kind <= 9) || (kind >= 17 && kind <= 20);
}

uint8_t bindingOf(const DDS_TypeCode *type)
{
    return type != nullptr && type->sampleAccessInfo != nullptr ? type->sampleAccessInfo->languageBinding : 0;
}

bool failGeneration(const DDS_TypeCode *type, const QELXCdrInstruction *in, QELXCdrProgramKind kind,
                    int32_t messageKind)
{
    QELXCdrProgram_reportGenerationError(type, in, kind, messageKind, ROUTINE, 0);
    return false;
}

/* Opcode pairs (initialize_sample, allocated_members_sample) by family. */
bool sampleOpcode(uint8_t family, QELXCdrProgramKind kind, QELXCdrInstruction *in)
{
    if (kind == QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE) {
        in->opcode = (uint8_t)(family | QEL_XCDR_VARIANT_INITIALIZE);
    } else if (kind == QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE) {
        in->opcode = (uint8_t)(family | QEL_XCDR_VARIANT_ALLOCATED_MEMBERS);
    } else {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 31, QELXCdrLog_text("sample program"));
        return false;
    }
    return true;
}

/* The in-memory size of one element of an array type, per sample address residue. */
void computeArraySizes(const DDS_TypeCode *arrayType, uint32_t count, QELXCdrInstruction *in)
{
    DDS_TypeCode *element = QELXCdrTypeCode_resolveAlias(arrayType->contentType);
    if (element != nullptr && element->sampleAccessInfo != nullptr) {
        memcpy(in->arrayElementSizes, element->sampleAccessInfo->elementSizes, sizeof(in->arrayElementSizes));
        return;
    }
    if (arrayType->sampleAccessInfo != nullptr && count != 0) {
        for (int r = 0; r < 4; ++r)
            in->arrayElementSizes[r] = arrayType->sampleAccessInfo->elementSizes[r] / count;
        return;
    }
    /* From the innermost element: nested arrays multiply it. */
    uint64_t nested = 1;
    DDS_TypeCode *inner = element;
    for (int depth = 0; inner != nullptr && QELXCdrTypeCode_kind(inner) == DDS_TK_ARRAY && depth < 64; ++depth) {
        nested *= QELXCdrTypeCode_getArrayElementCount(inner);
        inner = QELXCdrTypeCode_resolveAlias(inner->contentType);
    }
    for (int r = 0; r < 4; ++r) {
        uint64_t size = 0;
        uint32_t kind = QELXCdrTypeCode_kind(inner);
        if (inner != nullptr && inner->sampleAccessInfo != nullptr) {
            size = inner->sampleAccessInfo->elementSizes[r];
        } else if (kind == DDS_TK_ENUM) {
            size = 4;
        } else if (isPrimitiveKind(kind)) {
            size = QELXCdrPrimitive_getMemorySize(kind);
        } else {
            size = sizeof(void *); /* strings and other references */
        }
        int32_t alignment = -1;
        QELXCdrTypeCode_getInitialAlignment(inner, &alignment, QEL_TRUE);
        uint64_t a = alignment > 0 ? (uint64_t)alignment : 1;
        uint64_t rounded = (size + a - 1) / a * a;
        uint64_t total = nested == 0 ? 0 : rounded + (nested - 1) * rounded;
        in->arrayElementSizes[r] = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)total;
    }
}

struct Populate {
    DDS_TypeCode *container;
    QELXCdrInlineList *list;
    QELXCdrProgramKind kind;
    const QELXCdrProgramParameters *parameters;
    bool firstUnionMember; /* the union's first member (init programs keep its simple members) */
};

/*
 * Fills the instruction of member position of the container (for unions,
 * position 0 is the discriminator). *needed tells whether it is kept.
 */
bool populateInstruction(QELXCdrInstruction *in, bool *needed, const Populate &p, DDS_TypeCode_Member *member,
                         DDS_TypeCode *memberType, uint32_t accessEntry, bool isDiscriminator)
{
    memset(in, 0, sizeof(*in));
    *needed = false;
    in->count = 1;
    bool pointer = member != nullptr && member->isPointer;
    DDS_TypeCode *type = pointer ? memberType : QELXCdrTypeCode_resolveAliasKeepPointer(memberType, QEL_TRUE);
    in->type = type;
    uint32_t containerKind = QELXCdrTypeCode_kind(p.container);
    const QELXCdrSampleAccessInfo *info = p.container->sampleAccessInfo;
    if (bindingOf(p.container) == QEL_XCDR_BINDING_SQL_FILTER && info != nullptr &&
        info->memberAccessInfos != nullptr && info->memberAccessInfos[accessEntry].notInSample) {
        /* The filter's sample does not hold it; the mark keeps a union from taking it as its default branch. */
        in->notInSample = 1;
        return true;
    }
    bool optional = false;
    if (containerKind == DDS_TK_ARRAY) {
        in->count = QELXCdrTypeCode_getArrayElementCount(p.container);
        if (in->count == 0)
            return failGeneration(p.container, in, p.kind, 30);
        computeArraySizes(p.container, in->count, in);
    } else if (containerKind == DDS_TK_SEQUENCE) {
        in->type = p.container;
        in->elementType = type;
        *needed = true;
    } else if (containerKind == DDS_TK_STRUCT || containerKind == DDS_TK_VALUE || containerKind == DDS_TK_UNION) {
        in->member = isDiscriminator ? nullptr : member;
        if (info != nullptr && info->memberAccessInfos != nullptr) {
            memcpy(in->sampleOffsets, info->memberAccessInfos[accessEntry].offsets, sizeof(in->sampleOffsets));
            in->notInSample = info->memberAccessInfos[accessEntry].notInSample;
        }
        optional = member != nullptr && containerKind != DDS_TK_UNION && !isDiscriminator &&
                   (member->flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) == 0;
        bool arrayOfScalars =
            QELXCdrTypeCode_kind(QELXCdrTypeCode_resolveAlias(type)) == DDS_TK_ARRAY &&
            QELXCdrTypeCode_kind(QELXCdrTypeCode_resolveAlias(QELXCdrTypeCode_resolveAlias(type)->contentType)) !=
                DDS_TK_ARRAY;
        if (pointer && !arrayOfScalars) {
            in->storageKind = QEL_XCDR_STORAGE_EXTERNAL;
        } else if (optional) {
            in->storageKind = QEL_XCDR_STORAGE_OPTIONAL;
        }
        if (optional && p.kind == QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE)
            *needed = true;
    }
    const QELXCdrSampleAccessInfo *typeInfo = type->sampleAccessInfo;
    in->useAccessor = (typeInfo != nullptr && typeInfo->getMember != nullptr &&
                       (!typeInfo->getMemberPointerOnly || in->storageKind != 0))
                          ? 1
                          : 0;

    /* What the content is: in a sequence's program the element decides. */
    DDS_TypeCode *content = containerKind == DDS_TK_SEQUENCE ? type : in->type;
    uint32_t kind = QELXCdrTypeCode_kind(content);
    if (kind < 1 || kind > 22)
        return failGeneration(p.container, in, p.kind, 27);
    bool unionSimple = containerKind == DDS_TK_UNION && !isDiscriminator && !p.firstUnionMember &&
                       p.kind == QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE;
    uint8_t family;
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_ALIAS ||
        kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE) {
        if (containerKind == DDS_TK_SEQUENCE) {
            family = QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX;
        } else if (kind == DDS_TK_ARRAY) {
            family = QEL_XCDR_OPCODE_ARRAY;
        } else if (kind == DDS_TK_SEQUENCE) {
            family = QEL_XCDR_OPCODE_SEQUENCE;
        } else {
            family = QEL_XCDR_OPCODE_COMPLEX;
        }
        in->u1.nestedSampleProgram = QELXCdrInterpreter_generateSampleProgramI(content, pointer ? QEL_TRUE : QEL_FALSE,
                                                                               p.list, p.kind, p.parameters);
        if (in->u1.nestedSampleProgram == nullptr)
            return failGeneration(p.container, in, p.kind, 27);
        *needed = true;
    } else if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        family = containerKind == DDS_TK_SEQUENCE ? QEL_XCDR_OPCODE_SEQUENCE_OF_STRING
                 : kind == DDS_TK_STRING          ? QEL_XCDR_OPCODE_STRING
                                                  : QEL_XCDR_OPCODE_WSTRING;
        if (content->length == 0xFFFFFFFFu)
            return failGeneration(p.container, in, p.kind, 28);
        in->u1.maxLength =
            content->length >= QEL_CDR_TYPECODE_UNBOUNDED ? QEL_CDR_TYPECODE_UNBOUNDED : content->length + 1u;
        in->u2.characterSize = kind == DDS_TK_STRING ? 1u : 2u;
        in->primitiveKind = in->u2.characterSize;
        if (!unionSimple)
            *needed = true;
    } else {
        /* Primitives and enumerations. */
        family = containerKind == DDS_TK_SEQUENCE ? QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE : QEL_XCDR_OPCODE_PRIMITIVE;
        uint32_t valueKind = kind == DDS_TK_ENUM ? (uint32_t)DDS_TK_LONG : kind;
        in->u1.primitiveTypeCodeKind = kind;
        in->u2.byteLength = QELXCdrPrimitive_getWireAlignment(valueKind, QEL_TRUE);
        in->primitiveKind = QELXCdrPrimitive_getMemorySize(valueKind);
        if (p.kind == QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE && !unionSimple) {
            bool memberDefault =
                member != nullptr && !isDiscriminator && QELXCdrTypeCodeMember_hasNonZeroDefault(member);
            bool enumDefault = kind == DDS_TK_ENUM && content->annotations.defaultValue.kind != 0 &&
                               content->annotations.defaultValue.value.longValue != 0;
            if (memberDefault || enumDefault || isDiscriminator)
                *needed = true;
        }
    }
    return sampleOpcode(family, p.kind, in);
}

} // namespace

QELXCdrProgram *QELXCdrInterpreter_generateSampleProgram(DDS_TypeCode *type, QELXCdrInlineList *list,
                                                         QELXCdrProgramKind kind,
                                                         const QELXCdrProgramParameters *parameters)
{
    return QELXCdrInterpreter_generateSampleProgramI(type, type != nullptr && type->isPointer ? QEL_TRUE : QEL_FALSE,
                                                     list, kind, parameters);
}

QELXCdrProgram *QELXCdrInterpreter_generateSampleProgramI(DDS_TypeCode *type, QELBool keepAlias,
                                                          QELXCdrInlineList *list, QELXCdrProgramKind kind,
                                                          const QELXCdrProgramParameters *parameters)
{
    if (type == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_PRECONDITION, QELXCdrLog_text("type == NULL"));
        return nullptr;
    }
    if (!keepAlias)
        type = QELXCdrTypeCode_resolveAliasKeepPointer(type, QEL_TRUE);
    uint8_t binding = bindingOf(type);
    if (type->sampleAccessInfo != nullptr && (binding & QEL_XCDR_BINDING_FLAT_DATA_BIT) == 0 &&
        binding != QEL_XCDR_BINDING_DYNAMIC_DATA && binding != QEL_XCDR_BINDING_SQL_FILTER) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 31,
                        QELXCdrLog_text("the sample programs are only supported for flat data, dynamic data, and sql "
                                        "filter language bindings"));
        return nullptr;
    }
    if (list != nullptr) {
        QELXCdrProgram *existing = QELXCdrProgramList_findProgram(list, type, kind);
        if (existing != nullptr)
            return existing; /* also ends recursion */
    }
    QELXCdrInlineList *runList = list;
    QELXCdrProgram *program = QELXCdrInterpreter_newProgram(type, &runList, kind, parameters);
    if (program == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 32, QELXCdrLog_text("program"), QELXCdrLog_text(nameOf(type)));
        return nullptr;
    }
    int32_t alignment = -1;
    QELXCdrTypeCode_getInitialAlignment(type, &alignment, QEL_TRUE);
    program->initialAlignment = alignment < 0 ? 0 : alignment;

    uint32_t typeKind = QELXCdrTypeCode_kind(type);
    Populate p = {type, program->programList, kind, parameters, false};
    bool ok = true;
    uint32_t placed = 0;
    if (typeKind == DDS_TK_STRUCT || typeKind == DDS_TK_VALUE) {
        /* Members of every base type first, the deepest base's first. */
        DDS_TypeCode *chain[64];
        uint32_t depth = 0;
        uint64_t slots = 0;
        for (DDS_TypeCode *t = type; t != nullptr && depth < 64; ++depth) {
            chain[depth] = t;
            slots += t->memberCount;
            DDS_TypeCode *base = QELXCdrTypeCode_kind(t) == DDS_TK_VALUE ? t->contentType : nullptr;
            t = (base != nullptr && QELXCdrTypeCode_kind(base) != DDS_TK_NULL) ? QELXCdrTypeCode_resolveAlias(base)
                                                                               : nullptr;
        }
        if (slots > 0x1FFFFFFull) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY, QELXCdrLog_long((int32_t)slots),
                            QELXCdrLog_long((int32_t)sizeof(QELXCdrInstruction)));
            ok = false;
        } else if (slots > 0) {
            QELOsapiHeap_allocateArray(&program->instructions, (uint32_t)slots, QELXCdrInstruction);
            if (program->instructions == nullptr) {
                QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY,
                                QELXCdrLog_long((int32_t)slots), QELXCdrLog_long((int32_t)sizeof(QELXCdrInstruction)));
                ok = false;
            }
        }
        for (uint32_t level = depth; ok && level-- > 0;) {
            DDS_TypeCode *t = chain[level];
            p.container = t;
            for (uint32_t i = 0; ok && i < t->memberCount; ++i) {
                bool needed = false;
                ok = populateInstruction(&program->instructions[placed], &needed, p, &t->members[i], t->members[i].type,
                                         i, false);
                if (ok && needed)
                    ++placed;
            }
        }
    } else if (typeKind == DDS_TK_UNION) {
        program->discriminatorKind = (int32_t)QELXCdrTypeCode_kind(type->contentType);
        int32_t defaultValue = 0;
        QELXCdrTypeCode_getDefaultDiscriminator(type, &defaultValue);
        program->defaultDiscriminator = defaultValue;
        /* The default branch: the default member, else the member labelled with the default discriminator. */
        int32_t branch = type->defaultIndex;
        for (uint32_t i = 0; branch < 0 && i < type->memberCount; ++i) {
            const DDS_TypeCode_Member &m = type->members[i];
            for (uint32_t j = 0; j < m.labelCount; ++j) {
                int32_t label = (m.labelCount >= 2 && m.labels != nullptr) ? m.labels[j] : m.label;
                if (label == defaultValue)
                    branch = (int32_t)i;
            }
        }
        QELOsapiHeap_allocateArray(&program->instructions, type->memberCount + 1u, QELXCdrInstruction);
        if (program->instructions == nullptr) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY,
                            QELXCdrLog_long((int32_t)(type->memberCount + 1u)),
                            QELXCdrLog_long((int32_t)sizeof(QELXCdrInstruction)));
            ok = false;
        }
        bool needed = false;
        if (ok) {
            ok = populateInstruction(&program->instructions[0], &needed, p, nullptr,
                                     QELXCdrTypeCode_resolveAlias(type->contentType), 0, true);
            placed = 1; /* the discriminator always has its instruction */
        }
        program->discriminatorIndex = -1;
        if (ok && branch >= 0) {
            DDS_TypeCode_Member *m = &type->members[branch];
            p.firstUnionMember = true; /* the default branch is placed whatever its type */
            ok = populateInstruction(&program->instructions[1], &needed, p, m, m->type, (uint32_t)branch + 1, false);
            p.firstUnionMember = false;
            bool sqlFilter = bindingOf(type) == QEL_XCDR_BINDING_SQL_FILTER;
            if (ok && (needed || (kind == QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE &&
                                  (!program->instructions[1].notInSample || !sqlFilter)))) {
                program->discriminatorIndex = 1;
                placed = 2;
            }
        }
        for (uint32_t i = 0; ok && i < type->memberCount; ++i) {
            if ((int32_t)i == branch)
                continue;
            p.firstUnionMember = i == 0;
            ok = populateInstruction(&program->instructions[placed], &needed, p, &type->members[i],
                                     type->members[i].type, i + 1, false);
            if (ok && needed)
                ++placed;
        }
    } else if (typeKind == DDS_TK_SEQUENCE || typeKind == DDS_TK_ARRAY || typeKind == DDS_TK_ALIAS) {
        QELOsapiHeap_allocateArray(&program->instructions, 1, QELXCdrInstruction);
        if (program->instructions == nullptr) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY, QELXCdrLog_long(1),
                            QELXCdrLog_long((int32_t)sizeof(QELXCdrInstruction)));
            ok = false;
        } else {
            bool needed = false;
            ok = populateInstruction(&program->instructions[0], &needed, p, nullptr, type->contentType, 0, false);
            if (ok && needed)
                placed = 1;
        }
    } else {
        ok = failGeneration(type, nullptr, kind, 27);
    }
    if (!ok) {
        if (program->ownsProgramList) {
            QELXCdrProgram_delete(program);
        } else {
            QELXCdrInlineList_remove(program->programList, program);
            QELXCdrProgram_finalize(program);
            QELOsapiHeap_freeStructure(program);
        }
        return nullptr;
    }
    program->instructionCount = placed;
    if (placed == 0 && program->instructions != nullptr) {
        QELOsapiHeap_freeArray(program->instructions);
        program->instructions = nullptr;
    }
    return program;
}
