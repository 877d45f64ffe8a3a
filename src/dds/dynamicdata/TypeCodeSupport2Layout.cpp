#include <string.h>

#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"
#include "dds/dynamicdata/TypeCodeSupport2I.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const uint64_t kMaxValueSize = 0xFFFFFFFFull;

void setValueSize(DDS_TypeCode *tc, uint32_t size)
{
    /* The shared records hold their sizes already and are never written. */
    if (DDS_TypeCodeSupport2_isSharedAccessInfo(tc->sampleAccessInfo))
        return;
    for (uint32_t &s : tc->sampleAccessInfo->elementSizes)
        s = size;
}

/* Not flat data: the offset is the same whatever the sample address modulo 4. */
void setEntryOffset(DDS_TypeCode *tc, uint32_t entry, uint32_t offset)
{
    for (uint32_t &o : tc->sampleAccessInfo->memberAccessInfos[entry].offsets)
        o = offset;
}

void freeAccessInfo(DDS_TypeCode *tc)
{
    DDS_TypeCodeSupport2_freeAccessInfo(tc);
}

uint64_t alignUp(uint64_t running, uint64_t alignment)
{
    return (running + alignment - 1u) & ~(alignment - 1u);
}

/* Alignment of a member from its whole size: the size itself for 1 to 3 bytes, else 4. */
uint64_t memberAlignment(uint64_t size)
{
    return (size >= 1u && size <= 3u) ? size : 4u;
}

/* A nested value held by reference is made and released by the interpreter on demand. */
void makeExternal(DDS_TypeCode *tc)
{
    tc->sampleAccessInfo->getMember = DDS_DynamicData2Interpreter_getExternalMemberValuePointer;
    tc->sampleAccessInfo->releaseMember = DDS_DynamicData2Interpreter_finalizeExternalMember;
}

void layOutStructMembers(DDS_TypeCode *tc, uint64_t running, uint64_t *size, DDS_TCError *error)
{
    uint32_t count = DDS_TypeCode_member_count(tc, error);
    if (*error != 0)
        return;
    if (!DDS_TypeCodeSupport2_sampleAccessInfoNew(tc, count)) {
        *error = DDS_TC_ERROR_OUT_OF_MEMORY;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t memberSize = 0;
        DDS_TypeCodeSupport2_getMemberSize(tc, i, &memberSize, error);
        if (*error != 0)
            return;
        uint64_t offset = memberSize == 0 ? running : alignUp(running, memberAlignment(memberSize));
        if (offset > kMaxValueSize) {
            *error = DDS_TC_ERROR_BAD_TYPECODE;
            return;
        }
        setEntryOffset(tc, i, (uint32_t)offset);
        running = offset + memberSize;
    }
    *size = alignUp(running, 4u);
}

void layOutUnion(DDS_TypeCode *tc, uint64_t *size, DDS_TCError *error)
{
    uint32_t count = DDS_TypeCode_member_count(tc, error);
    if (*error != 0)
        return;
    /* The body offset would sit in the first member's entry: a union without members has no layout. */
    if (count == 0) {
        *error = DDS_TC_ERROR_BAD_ARGUMENT;
        return;
    }
    const DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(tc, error);
    if (*error != 0)
        return;
    DDS_TCKind discriminatorKind = DDS_TypeCode_get_kind_no_alias(discriminator, error);
    if (*error != 0)
        return;
    if (!DDS_TypeCodeSupport2_sampleAccessInfoNew(tc, count + 1u)) {
        *error = DDS_TC_ERROR_OUT_OF_MEMORY;
        return;
    }
    uint64_t body = alignUp(DDS_TypeCodeSupport2_getKindSize(discriminatorKind), 4u);
    uint64_t largest = 0;
    setEntryOffset(tc, 0, 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t memberSize = 0;
        DDS_TypeCodeSupport2_getMemberSize(tc, i, &memberSize, error);
        if (*error != 0)
            return;
        setEntryOffset(tc, i + 1u, (uint32_t)body);
        if (memberSize > largest)
            largest = memberSize;
    }
    *size = alignUp(body + largest, 4u);
}

uint64_t arrayElementCount(const DDS_TypeCode *tc, DDS_TCError *error)
{
    uint32_t dimensions = DDS_TypeCode_array_dimension_count(tc, error);
    uint64_t count = 1;
    for (uint32_t i = 0; i < dimensions && *error == 0; ++i) {
        uint64_t d = DDS_TypeCode_array_dimension(tc, i, error);
        /* Saturate above 32 bits: the product only has to be known too big. */
        count = (d != 0 && count > (kMaxValueSize + 1u) / d) ? kMaxValueSize + 1u : count * d;
    }
    return count;
}

} // namespace

DDS_Boolean DDS_TypeCodeSupport2_sampleAccessInfoNew(DDS_TypeCode *tc, uint32_t entryCount)
{
    QELXCdrSampleAccessInfo *info = tc->sampleAccessInfo;
    if (info != nullptr) {
        if (info->languageBinding == QEL_XCDR_BINDING_DYNAMIC_DATA) {
            return DDS_BOOLEAN_TRUE;
        }
        if (DDSDynamicData_isErrorEnabled()) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_OTHER_LANGUAGE_sd,
                    "DDS_TypeCodeSupport2_sampleAccessInfoNew", (int)info->languageBinding);
        }
        freeAccessInfo(tc);
        return DDS_BOOLEAN_FALSE;
    }
    if (QELOsapiHeap_allocateStructure(&info, QELXCdrSampleAccessInfo) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typeOffset");
        return DDS_BOOLEAN_FALSE;
    }
    info->languageBinding = QEL_XCDR_BINDING_DYNAMIC_DATA;
    if (entryCount != 0 &&
        QELOsapiHeap_allocateArray(&info->memberAccessInfos, entryCount, QELXCdrMemberAccessInfo) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating offset array");
        QELOsapiHeap_freeStructure(info);
        return DDS_BOOLEAN_FALSE;
    }
    tc->sampleAccessInfo = info;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TypeCodeSupport2_isMemberPointer(const DDS_TypeCode *container, uint32_t memberIndex,
                                                 DDS_TCError *error)
{
    *error = 0;
    const DDS_TypeCode *type = DDS_TypeCode_member_type(container, memberIndex, error);
    if (*error != 0)
        return DDS_BOOLEAN_FALSE;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(type, error);
    if (*error != 0)
        return DDS_BOOLEAN_FALSE;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING)
        return DDS_BOOLEAN_TRUE;
    DDS_TCKind containerKind = DDS_TypeCode_kind(container, error);
    if (*error != 0 || containerKind == DDS_TK_UNION)
        return DDS_BOOLEAN_FALSE;
    DDS_Boolean required = DDS_TypeCode_is_member_required(container, memberIndex, error);
    return (*error == 0 && !required) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_TypeCodeSupport2_setSequenceAccessInfo(DDS_TCError *error, DDS_TypeCode *sequence, DDS_Boolean /*external*/)
{
    *error = 0;
    const DDS_TypeCode *element = DDS_TypeCode_content_type(sequence, error);
    if (*error != 0)
        return;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(element, error);
    if (*error != 0)
        return;
    int record = DDS_DYNAMIC_DATA2_SEQUENCE_RECORD_FROM_TYPE;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        record = DDS_DYNAMIC_DATA2_SEQUENCE_RECORD_STRING;
    } else if (kind == DDS_TK_SEQUENCE) {
        record = DDS_DYNAMIC_DATA2_SEQUENCE_RECORD_SEQUENCE;
    } else if (DDS_TCKind_is_primitive(kind) || kind == DDS_TK_ENUM) {
        switch (DDS_TypeCodeSupport2_getKindSize(kind)) {
        case 1:
            record = 0;
            break;
        case 2:
            record = 1;
            break;
        case 4:
            record = 2;
            break;
        case 8:
            record = 3;
            break;
        case 16:
            record = 4;
            break;
        default:
            break;
        }
    }
    freeAccessInfo(sequence);
    sequence->sampleAccessInfo = &DDS_DynamicData2_g_sequenceAccessInfo[record];
}

void DDS_TypeCodeSupport2_getMemberSize(DDS_TypeCode *container, uint32_t memberIndex, uint64_t *size,
                                        DDS_TCError *error)
{
    *error = 0;
    *size = 0;
    DDS_TCKind containerKind = DDS_TypeCode_kind(container, error);
    if (*error != 0)
        return;
    DDS_TypeCode *type;
    DDS_Boolean byReference = DDS_BOOLEAN_FALSE;
    if (containerKind == DDS_TK_SEQUENCE || containerKind == DDS_TK_ARRAY) {
        type = DDS_TypeCode_content_type(container, error);
    } else {
        type = DDS_TypeCode_member_type(container, memberIndex, error);
        if (*error == 0)
            byReference = DDS_TypeCodeSupport2_isMemberPointer(container, memberIndex, error);
    }
    if (*error != 0)
        return;
    DDS_TCKind kind = DDS_TypeCode_kind(type, error);
    if (*error != 0)
        return;
    uint64_t nested = 0;
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE:
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
    case DDS_TK_LONGDOUBLE:
    case DDS_TK_WCHAR:
        if (!byReference) {
            *size = DDS_TypeCodeSupport2_getKindSize(kind);
            return;
        }
        {
            DDS_TypeCode **slot = DDS_TypeCode_member_type_ref(container, memberIndex, error);
            if (*error != 0)
                return;
            DDS_TypeCode *shared = DDS_TypeCodeSupport2_getSharedPrimitiveTypeCode(kind);
            if (*slot != shared) {
                if (!DDS_TypeCode_is_static(*slot)) {
                    DDS_TCError ignored = 0;
                    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), *slot, &ignored);
                }
                *slot = shared;
            }
        }
        *size = DDS_DYNAMIC_DATA2_REFERENCE_SIZE;
        return;
    case DDS_TK_ENUM:
        if (byReference) {
            if (!DDS_TypeCodeSupport2_sampleAccessInfoNew(type, 0)) {
                *error = DDS_TC_ERROR_OUT_OF_MEMORY;
                return;
            }
            setValueSize(type, 4u);
            makeExternal(type);
        }
        *size = 4u;
        return;
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        freeAccessInfo(type);
        type->sampleAccessInfo =
            kind == DDS_TK_STRING ? &DDS_DynamicData2_g_stringAccessInfo : &DDS_DynamicData2_g_wstringAccessInfo;
        *size = DDS_DYNAMIC_DATA2_REFERENCE_SIZE;
        return;
    case DDS_TK_SEQUENCE:
        DDS_TypeCodeSupport2_generateContainerOffsets(type, &nested, error);
        if (*error != 0)
            return;
        *size = byReference ? DDS_DYNAMIC_DATA2_REFERENCE_SIZE : sizeof(DDS_DynamicData2SequenceMember);
        return;
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE:
    case DDS_TK_ARRAY:
        if (kind != DDS_TK_ARRAY) {
            DDS_TypeCodeSupport2_freeTypePlugin(type);
        }
        DDS_TypeCodeSupport2_generateContainerOffsets(type, &nested, error);
        if (*error != 0)
            return;
        if (byReference) {
            makeExternal(type);
            *size = DDS_DYNAMIC_DATA2_REFERENCE_SIZE;
        } else {
            *size = nested;
        }
        return;
    default:
        *error = DDS_TC_ERROR_WRONG_KIND;
        return;
    }
}

void DDS_TypeCodeSupport2_generateContainerOffsets(DDS_TypeCode *tc, uint64_t *size, DDS_TCError *error)
{
    *error = 0;
    *size = 0;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, error);
    if (*error == 0) {
        switch (kind) {
        case DDS_TK_STRUCT:
            layOutStructMembers(tc, 0, size, error);
            break;
        case DDS_TK_VALUE: {
            uint64_t running = 0;
            DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, error);
            if (*error == 0 && base != nullptr) {
                DDS_TCKind baseKind = DDS_TypeCode_kind(base, error);
                if (*error == 0 && baseKind != DDS_TK_NULL) {
                    DDS_TypeCodeSupport2_generateContainerOffsets(base, &running, error);
                }
            }
            if (*error == 0)
                layOutStructMembers(tc, running, size, error);
            break;
        }
        case DDS_TK_UNION:
            layOutUnion(tc, size, error);
            break;
        case DDS_TK_SEQUENCE: {
            uint64_t elementSize = 0;
            DDS_TypeCodeSupport2_getMemberSize(tc, 0, &elementSize, error);
            if (*error == 0)
                DDS_TypeCodeSupport2_setSequenceAccessInfo(error, tc, DDS_BOOLEAN_FALSE);
            if (*error == 0)
                *size = sizeof(DDS_DynamicData2SequenceMember);
            break;
        }
        case DDS_TK_ARRAY: {
            if (!DDS_TypeCodeSupport2_sampleAccessInfoNew(tc, 0)) {
                *error = DDS_TC_ERROR_OUT_OF_MEMORY;
                break;
            }
            uint64_t elementSize = 0;
            DDS_TypeCodeSupport2_getMemberSize(tc, 0, &elementSize, error);
            if (*error != 0)
                break;
            uint64_t count = arrayElementCount(tc, error);
            if (*error != 0)
                break;
            *size = (elementSize != 0 && count > (kMaxValueSize + 1u) / elementSize) ? kMaxValueSize + 1u
                                                                                     : count * elementSize;
            break;
        }
        default:
            *error = DDS_TC_ERROR_BAD_ARGUMENT;
            break;
        }
    }
    if (*error == 0 && *size > kMaxValueSize) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "type size too big");
        *error = DDS_TC_ERROR_BAD_TYPECODE;
    }
    if (*error != 0) {
        DDS_TCError ignored = 0;
        DDS_TypeCode_delete_sample_access_information(tc, &ignored);
        *size = 0;
        return;
    }
    setValueSize(tc, (uint32_t)*size);
}

void DDS_TypeCodeSupport2_generateOffsets(DDS_TypeCode *tc, DDS_TCError *error)
{
    *error = 0;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, error);
    if (*error != 0)
        return;
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE && kind != DDS_TK_SEQUENCE &&
        kind != DDS_TK_ARRAY) {
        *error = DDS_TC_ERROR_BAD_ARGUMENT;
        return;
    }
    uint64_t size = 0;
    DDS_TypeCodeSupport2_generateContainerOffsets(tc, &size, error);
}
