#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"

namespace {

#define DDS_DYNAMIC_DATA2_SEQUENCE_SETTER(NAME, SIZE)                                                                \
    QELXCdrAccessResult NAME(uint8_t *status, void *base, uint32_t count, uint64_t offset, const DDS_TypeCode *type, \
                             const DDS_TypeCode_Member *member, uint8_t byReference, uint8_t unbounded,              \
                             void *userData)                                                                         \
    {                                                                                                                \
        return DDS_DynamicData2Interpreter_setSequenceMemberElementCount(status, base, count, offset, type, member,  \
                                                                         byReference, unbounded, userData, (SIZE));  \
    }
DDS_DYNAMIC_DATA2_SEQUENCE_SETTER(setSequence1, 1u)
DDS_DYNAMIC_DATA2_SEQUENCE_SETTER(setSequence2, 2u)
DDS_DYNAMIC_DATA2_SEQUENCE_SETTER(setSequence4, 4u)
DDS_DYNAMIC_DATA2_SEQUENCE_SETTER(setSequence8, 8u)
DDS_DYNAMIC_DATA2_SEQUENCE_SETTER(setSequence16, 16u)
DDS_DYNAMIC_DATA2_SEQUENCE_SETTER(setSequenceFromType, 0u)
#undef DDS_DYNAMIC_DATA2_SEQUENCE_SETTER

#define DDS_DYNAMIC_DATA2_RECORD(SIZE, GET, SET, RELEASE)                                                             \
    {                                                                                                                 \
        QEL_XCDR_BINDING_DYNAMIC_DATA, {(SIZE), (SIZE), (SIZE), (SIZE)}, 0, (GET), (SET), nullptr, (RELEASE), nullptr \
    }
#define DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(SET)                                                      \
    DDS_DYNAMIC_DATA2_RECORD(16u, DDS_DynamicData2Interpreter_getSequenceMemberValuePointer, (SET), \
                             DDS_DynamicData2Interpreter_finalizeSequenceMember)
#define DDS_DYNAMIC_DATA2_EXTERNAL_RECORD(SIZE)                                                          \
    DDS_DYNAMIC_DATA2_RECORD((SIZE), DDS_DynamicData2Interpreter_getExternalMemberValuePointer, nullptr, \
                             DDS_DynamicData2Interpreter_finalizeExternalMember)

/* One constant TypeCode per primitive kind, standing in for the type of optional primitive members. */
#define DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(KIND, RECORD)                                                          \
    {                                                                                                             \
        (KIND), 0, -1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0, {{0, {0}}, {0, {0}}, {0, {0}}, 5u, 0u}, 0, \
            &DDS_DynamicData2_g_externalAccessInfo[(RECORD)], nullptr, nullptr,                                   \
    }

} // namespace

QELXCdrSampleAccessInfo DDS_DynamicData2_g_stringAccessInfo = DDS_DYNAMIC_DATA2_RECORD(
    4u, DDS_DynamicData2Interpreter_getStringValuePointer, DDS_DynamicData2Interpreter_setStringLength,
    DDS_DynamicData2Interpreter_finalizeExternalMember);
QELXCdrSampleAccessInfo DDS_DynamicData2_g_wstringAccessInfo = DDS_DYNAMIC_DATA2_RECORD(
    4u, DDS_DynamicData2Interpreter_getWstringValuePointer, DDS_DynamicData2Interpreter_setWstringLength,
    DDS_DynamicData2Interpreter_finalizeExternalMember);
QELXCdrSampleAccessInfo DDS_DynamicData2_g_sequenceAccessInfo[8] = {
    DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequence1),  DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequence2),
    DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequence4),  DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequence8),
    DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequence16), DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequence4),
    DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequence16), DDS_DYNAMIC_DATA2_SEQUENCE_RECORD(setSequenceFromType),
};
QELXCdrSampleAccessInfo DDS_DynamicData2_g_externalAccessInfo[5] = {
    DDS_DYNAMIC_DATA2_EXTERNAL_RECORD(1u),  DDS_DYNAMIC_DATA2_EXTERNAL_RECORD(2u),
    DDS_DYNAMIC_DATA2_EXTERNAL_RECORD(4u),  DDS_DYNAMIC_DATA2_EXTERNAL_RECORD(8u),
    DDS_DYNAMIC_DATA2_EXTERNAL_RECORD(16u),
};

namespace {

DDS_TypeCode g_sharedPrimitives[] = {
    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_SHORT, 1),     DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_LONG, 2),
    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_USHORT, 1),    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_ULONG, 2),
    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_FLOAT, 2),     DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_DOUBLE, 3),
    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_BOOLEAN, 0),   DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_CHAR, 0),
    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_OCTET, 0),     DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_LONGLONG, 3),
    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_ULONGLONG, 3), DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_LONGDOUBLE, 4),
    DDS_DYNAMIC_DATA2_SHARED_PRIMITIVE(DDS_TK_WCHAR, 1),
};

/* In-memory size per kind 0..22; 0: computed from the TypeCode. */
const uint32_t g_kindSizes[] = {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 4, 4, 0, 0, 0, 8, 8, 16, 2, 4, 0};

const char *const g_kindNames[] = {
    "DDS_TK_NULL",      "DDS_TK_SHORT",      "DDS_TK_LONG",     "DDS_TK_USHORT",  "DDS_TK_ULONG",  "DDS_TK_FLOAT",
    "DDS_TK_DOUBLE",    "DDS_TK_BOOLEAN",    "DDS_TK_CHAR",     "DDS_TK_OCTET",   "DDS_TK_STRUCT", "DDS_TK_UNION",
    "DDS_TK_ENUM",      "DDS_TK_STRING",     "DDS_TK_SEQUENCE", "DDS_TK_ARRAY",   "DDS_TK_ALIAS",  "DDS_TK_LONGLONG",
    "DDS_TK_ULONGLONG", "DDS_TK_LONGDOUBLE", "DDS_TK_WCHAR",    "DDS_TK_WSTRING", "DDS_TK_VALUE",
};

} // namespace

uint32_t DDS_TypeCodeSupport2_getKindSize(DDS_TCKind kind)
{
    return (kind >= 0 && (size_t)kind < sizeof(g_kindSizes) / sizeof(g_kindSizes[0])) ? g_kindSizes[kind] : 0u;
}

const char *DDS_TypeCodeSupport2_kindToString(DDS_TCKind kind)
{
    return (kind >= 0 && (size_t)kind < sizeof(g_kindNames) / sizeof(g_kindNames[0])) ? g_kindNames[kind]
                                                                                      : "Unknown Type Kind";
}

DDS_TypeCode *DDS_TypeCodeSupport2_getSharedPrimitiveTypeCode(DDS_TCKind kind)
{
    for (DDS_TypeCode &tc : g_sharedPrimitives) {
        if ((DDS_TCKind)tc.kind == kind) {
            return &tc;
        }
    }
    return nullptr;
}

DDS_Boolean DDS_TypeCodeSupport2_isSharedAccessInfo(const QELXCdrSampleAccessInfo *info)
{
    if (info == &DDS_DynamicData2_g_stringAccessInfo || info == &DDS_DynamicData2_g_wstringAccessInfo) {
        return DDS_BOOLEAN_TRUE;
    }
    for (const QELXCdrSampleAccessInfo &record : DDS_DynamicData2_g_sequenceAccessInfo) {
        if (info == &record)
            return DDS_BOOLEAN_TRUE;
    }
    for (const QELXCdrSampleAccessInfo &record : DDS_DynamicData2_g_externalAccessInfo) {
        if (info == &record)
            return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_DynamicData2XCdrTypePlugin *DDS_TypeCodeSupport2_getTypePlugin(const DDS_TypeCode *tc)
{
    /* Only TypeCodes laid out for dynamic data carry our plug-in; its interpreter record comes first. */
    if (tc == nullptr || tc->typePlugin == nullptr || tc->sampleAccessInfo == nullptr ||
        tc->sampleAccessInfo->languageBinding != QEL_XCDR_BINDING_DYNAMIC_DATA) {
        return nullptr;
    }
    return reinterpret_cast<DDS_DynamicData2XCdrTypePlugin *>(tc->typePlugin);
}

uint32_t DDS_TypeCodeSupport2_getValueSize(const DDS_TypeCode *tc)
{
    return (tc != nullptr && tc->sampleAccessInfo != nullptr) ? tc->sampleAccessInfo->elementSizes[0] : 0u;
}

uint32_t DDS_TypeCodeSupport2_getMemberOffset(const DDS_TypeCode *tc, uint32_t entry)
{
    if (tc == nullptr || tc->sampleAccessInfo == nullptr || tc->sampleAccessInfo->memberAccessInfos == nullptr) {
        return 0u;
    }
    return tc->sampleAccessInfo->memberAccessInfos[entry].offsets[0];
}
