#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"

namespace {

char g_unresolvedTypeName[] = DDS_TYPECODE_UNRESOLVED_TYPE_NAME;
char g_dummyMemberName[] = "dummy";

/* Allowed data representations XCDR and XCDR2, as every plain record starts with. */
#define UNRESOLVED_ANNOTATIONS               \
    {                                        \
        {0, {0}}, {0, {0}}, {0, {0}}, 5u, 0u \
    }

DDS_TypeCode_Member g_dummyMember = {
    g_dummyMemberName,      0, 0, -1, &DDS_g_tc_long, 0, 0, 0, nullptr, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 0, 0, nullptr,
    UNRESOLVED_ANNOTATIONS,
};

DDS_TypeCode g_unresolvedType = {
    DDS_TK_STRUCT,
    0,
    -1,
    g_unresolvedTypeName,
    nullptr,
    0,
    0,
    nullptr,
    1,
    &g_dummyMember,
    0,
    UNRESOLVED_ANNOTATIONS,
    0,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

DDS_TypeCode *DDS_TypeCode_unresolved_type(void)
{
    return &g_unresolvedType;
}
