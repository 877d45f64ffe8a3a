#include "cdr/TypeCodeRecord.h"
#include "dds/domain/BuiltinTypesI.h"
#include "dds/typecode/TypeCode.h"

namespace {

/* Unbounded until a participant's clone is given its limits. */
#define DDS_BUILTIN_TYPECODE(KIND, NAME, MEMBER_COUNT, MEMBERS)                                               \
    {                                                                                                         \
        (KIND), 0, -1, (NAME), nullptr, QEL_CDR_TYPECODE_UNBOUNDED, 0, nullptr, (MEMBER_COUNT), (MEMBERS), 0, \
            {{0, {0}}, {0, {0}}, {0, {0}}, 5u, 0u}, 0, nullptr, nullptr, nullptr,                             \
    }

#define DDS_BUILTIN_TYPECODE_MEMBER(NAME, ID, FLAGS)                            \
    {                                                                           \
        (NAME), (ID), 0, -1, nullptr, 0, 0, 0, nullptr, (FLAGS), 0, 0, nullptr, \
        {                                                                       \
            {0, {0}}, {0, {0}}, {0, {0}}, 5u, 0u                                \
        }                                                                       \
    }

char g_keyName[] = "key";
char g_valueName[] = "value";
char g_stringName[] = PRES_TYPEPLUGIN_STRING_TYPE_NAME;
char g_keyedStringName[] = PRES_TYPEPLUGIN_KEYED_STRING_TYPE_NAME;
char g_octetsName[] = PRES_TYPEPLUGIN_OCTETS_TYPE_NAME;
char g_keyedOctetsName[] = PRES_TYPEPLUGIN_KEYED_OCTETS_TYPE_NAME;

/* The member types of the four descriptions: one string and one octet sequence each may point to. */
DDS_TypeCode g_stringMemberType = DDS_BUILTIN_TYPECODE(DDS_TK_STRING, nullptr, 0, nullptr);
DDS_TypeCode g_octetSequenceMemberType = DDS_BUILTIN_TYPECODE(DDS_TK_SEQUENCE, nullptr, 0, nullptr);

DDS_TypeCode_Member g_stringMembers[] = {
    DDS_BUILTIN_TYPECODE_MEMBER(g_valueName, 0, QEL_CDR_TYPECODE_MEMBER_REQUIRED),
};
DDS_TypeCode_Member g_keyedStringMembers[] = {
    DDS_BUILTIN_TYPECODE_MEMBER(g_keyName, 0, QEL_CDR_TYPECODE_MEMBER_KEY),
    DDS_BUILTIN_TYPECODE_MEMBER(g_valueName, 1, QEL_CDR_TYPECODE_MEMBER_REQUIRED),
};
DDS_TypeCode_Member g_octetsMembers[] = {
    DDS_BUILTIN_TYPECODE_MEMBER(g_valueName, 0, QEL_CDR_TYPECODE_MEMBER_REQUIRED),
};
DDS_TypeCode_Member g_keyedOctetsMembers[] = {
    DDS_BUILTIN_TYPECODE_MEMBER(g_keyName, 0, QEL_CDR_TYPECODE_MEMBER_KEY),
    DDS_BUILTIN_TYPECODE_MEMBER(g_valueName, 1, QEL_CDR_TYPECODE_MEMBER_REQUIRED),
};

/* Set once per type; a repeated or concurrent first use stores the same values. */
bool g_linked[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT];

} // namespace

DDS_TypeCode DDS_g_tc_String = DDS_BUILTIN_TYPECODE(DDS_TK_STRUCT, g_stringName, 1, g_stringMembers);
DDS_TypeCode DDS_g_tc_Octets = DDS_BUILTIN_TYPECODE(DDS_TK_STRUCT, g_octetsName, 1, g_octetsMembers);
DDS_TypeCode DDS_g_tc_KeyedString = DDS_BUILTIN_TYPECODE(DDS_TK_STRUCT, g_keyedStringName, 2, g_keyedStringMembers);
DDS_TypeCode DDS_g_tc_KeyedOctets = DDS_BUILTIN_TYPECODE(DDS_TK_STRUCT, g_keyedOctetsName, 2, g_keyedOctetsMembers);

void DDS_BuiltinTypes_link_typecodeI(int32_t builtinIndex)
{
    if (g_linked[builtinIndex]) {
        return;
    }
    switch (builtinIndex) {
    case PRES_TYPEPLUGIN_BUILTIN_STRING:
        g_stringMembers[0].type = &g_stringMemberType;
        break;
    case PRES_TYPEPLUGIN_BUILTIN_OCTETS:
        g_octetSequenceMemberType.contentType = &DDS_g_tc_octet;
        g_octetsMembers[0].type = &g_octetSequenceMemberType;
        break;
    case PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING:
        g_keyedStringMembers[0].type = &g_stringMemberType;
        g_keyedStringMembers[1].type = &g_stringMemberType;
        break;
    default:
        g_octetSequenceMemberType.contentType = &DDS_g_tc_octet;
        g_keyedOctetsMembers[0].type = &g_stringMemberType;
        g_keyedOctetsMembers[1].type = &g_octetSequenceMemberType;
        break;
    }
    g_linked[builtinIndex] = true;
}

DDS_TypeCode *DDS_BuiltinTypes_get_typecodeI(int32_t builtinIndex)
{
    static DDS_TypeCode *const kTypeCodes[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT] = {
        &DDS_g_tc_String, &DDS_g_tc_Octets, &DDS_g_tc_KeyedString, &DDS_g_tc_KeyedOctets};
    return kTypeCodes[builtinIndex];
}
