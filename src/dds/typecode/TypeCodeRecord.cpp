#include <string.h>

#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

#define DDS_TYPECODE_STATIC_RECORD(KIND)                                                                          \
    {                                                                                                             \
        (KIND), 0, -1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0, {{0, {0}}, {0, {0}}, {0, {0}}, 5u, 0u}, 0, \
            nullptr, nullptr, nullptr,                                                                            \
    }

DDS_TypeCode DDS_g_tc_short = DDS_TYPECODE_STATIC_RECORD(DDS_TK_SHORT);
DDS_TypeCode DDS_g_tc_long = DDS_TYPECODE_STATIC_RECORD(DDS_TK_LONG);
DDS_TypeCode DDS_g_tc_ushort = DDS_TYPECODE_STATIC_RECORD(DDS_TK_USHORT);
DDS_TypeCode DDS_g_tc_ulong = DDS_TYPECODE_STATIC_RECORD(DDS_TK_ULONG);
DDS_TypeCode DDS_g_tc_float = DDS_TYPECODE_STATIC_RECORD(DDS_TK_FLOAT);
DDS_TypeCode DDS_g_tc_double = DDS_TYPECODE_STATIC_RECORD(DDS_TK_DOUBLE);
DDS_TypeCode DDS_g_tc_boolean = DDS_TYPECODE_STATIC_RECORD(DDS_TK_BOOLEAN);
DDS_TypeCode DDS_g_tc_char = DDS_TYPECODE_STATIC_RECORD(DDS_TK_CHAR);
DDS_TypeCode DDS_g_tc_octet = DDS_TYPECODE_STATIC_RECORD(DDS_TK_OCTET);
DDS_TypeCode DDS_g_tc_longlong = DDS_TYPECODE_STATIC_RECORD(DDS_TK_LONGLONG);
DDS_TypeCode DDS_g_tc_ulonglong = DDS_TYPECODE_STATIC_RECORD(DDS_TK_ULONGLONG);
DDS_TypeCode DDS_g_tc_longdouble = DDS_TYPECODE_STATIC_RECORD(DDS_TK_LONGDOUBLE);
DDS_TypeCode DDS_g_tc_wchar = DDS_TYPECODE_STATIC_RECORD(DDS_TK_WCHAR);

DDS_TypeCode *DDS_TypeCode_null(void)
{
    return &QELCdrTypeCode_g_null;
}

DDS_TypeCode *DDS_TypeCode_create_typecodeI(DDS_Boolean indexed, DDS_TCKind kind)
{
    DDS_TypeCode *tc = nullptr;
    if (indexed) {
        DDS_IndexedTypeCode *record = nullptr;
        if (QELOsapiHeap_allocateStructure(&record, struct DDS_IndexedTypeCode) != nullptr) {
            record->index = nullptr;
            tc = &record->typeCode;
        }
    } else {
        QELOsapiHeap_allocateStructure(&tc, DDS_TypeCode);
    }
    if (tc == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
        return nullptr;
    }
    tc->kind = (uint32_t)kind | (indexed ? QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX : 0u);
    tc->isPointer = 0;
    tc->defaultIndex = -1;
    tc->name = nullptr;
    tc->contentType = nullptr;
    tc->length = 0;
    tc->dimensionCount = 0;
    tc->dimensions = nullptr;
    tc->memberCount = 0;
    tc->members = nullptr;
    tc->typeModifier = 0;
    QELCdrTypeCodeAnnotations_initialize(&tc->annotations);
    tc->isFactoryOwned = 1;
    tc->sampleAccessInfo = nullptr;
    tc->typePlugin = nullptr;
    tc->typeHooks = nullptr;
    return tc;
}

void DDS_TypeCodeMember_initialize(DDS_TypeCode_Member *member)
{
    if (member == nullptr) {
        return;
    }
    /* Zero first: members are compared and copied bytewise, padding included. */
    memset(member, 0, sizeof(*member));
    member->id = DDS_TC_AUTO_MEMBER_ID;
    member->bits = -1;
    member->flags = DDS_TYPECODE_REQUIRED_MEMBER;
    member->visibility = DDS_PUBLIC_MEMBER;
    QELCdrTypeCodeAnnotations_initialize(&member->annotations);
}

DDS_Boolean DDS_TypeCode_is_static(const DDS_TypeCode *tc)
{
    return (tc != nullptr && !QELCdrTypeCode_isSerialized(tc) && !tc->isFactoryOwned) ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TypeCode_is_shareable(const DDS_TypeCode *tc)
{
    return (DDS_TypeCode_is_static(tc) && tc->sampleAccessInfo == nullptr && tc->typePlugin == nullptr)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_TypeCode *DDS_TypeCodeFactory_get_primitive_tc(DDS_TypeCodeFactory * /*factory*/, uint32_t kind)
{
    switch (kind) {
    case DDS_TK_NULL:
        return &QELCdrTypeCode_g_null;
    case DDS_TK_SHORT:
        return &DDS_g_tc_short;
    case DDS_TK_LONG:
        return &DDS_g_tc_long;
    case DDS_TK_USHORT:
        return &DDS_g_tc_ushort;
    case DDS_TK_ULONG:
        return &DDS_g_tc_ulong;
    case DDS_TK_FLOAT:
        return &DDS_g_tc_float;
    case DDS_TK_DOUBLE:
        return &DDS_g_tc_double;
    case DDS_TK_BOOLEAN:
        return &DDS_g_tc_boolean;
    case DDS_TK_CHAR:
        return &DDS_g_tc_char;
    case DDS_TK_OCTET:
        return &DDS_g_tc_octet;
    case DDS_TK_LONGLONG:
        return &DDS_g_tc_longlong;
    case DDS_TK_ULONGLONG:
        return &DDS_g_tc_ulonglong;
    case DDS_TK_LONGDOUBLE:
        return &DDS_g_tc_longdouble;
    case DDS_TK_WCHAR:
        return &DDS_g_tc_wchar;
    default:
        return nullptr;
    }
}

DDS_TypeCodeIndex *DDS_TypeCode_get_indexI(const DDS_TypeCode *tc)
{
    if (tc == nullptr || QELCdrTypeCode_isSerialized(tc) || !(tc->kind & QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX)) {
        return nullptr;
    }
    return reinterpret_cast<const DDS_IndexedTypeCode *>(tc)->index;
}
