#include <gtest/gtest.h>

#include "TypeCodeTestSupport.h"

namespace {

struct IdCase {
    const char *what;
    DDS_TCKind kind;
    DDS_Long id;
    DDS_TCError error;
    DDS_Long storedId; /* when accepted */
};

/* One member added to an empty type without base. */
TEST(TypeCodeConstruction, MemberIdRules)
{
    const IdCase cases[] = {
        {"struct above the range", DDS_TK_STRUCT, 0x0FFFC000, 10, 0},
        {"struct at the top of the range", DDS_TK_STRUCT, 0x0FFFBFFF, 0, 0x0FFFBFFF},
        {"struct auto", DDS_TK_STRUCT, DDS_TC_AUTO_MEMBER_ID, 0, 0},
        {"struct other auto", DDS_TK_STRUCT, DDS_TC_AUTO_MEMBER_ID_ALT, 0, 0},
        {"struct negative", DDS_TK_STRUCT, -1, 10, 0},
        {"value zero", DDS_TK_VALUE, 0, 0, 0},
        {"value above the range", DDS_TK_VALUE, 0x10000000, 10, 0},
        {"sparse zero", DDS_TK_SPARSE, 0, 10, 0},
        {"sparse one", DDS_TK_SPARSE, 1, 0, 1},
        {"sparse top", DDS_TK_SPARSE, 0xFFEF, 0, 0xFFEF},
        {"sparse limit", DDS_TK_SPARSE, 0xFFF0, 10, 0},
        {"sparse negative", DDS_TK_SPARSE, -5, 10, 0},
        {"sparse auto", DDS_TK_SPARSE, DDS_TC_AUTO_MEMBER_ID, 10, 0},
        {"union label becomes the first id", DDS_TK_UNION, 42, 0, 1},
        {"enum is no aggregate", DDS_TK_ENUM, 0, 6, 0},
        {"sequence is no aggregate", DDS_TK_SEQUENCE, 0, 6, 0},
    };
    for (const IdCase &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_TypeCode *tc = c.kind == DDS_TK_UNION ? tcUnion("T", &DDS_g_tc_long) : tcStruct("T", 1, false, c.kind);
        DDS_TCError ex = -1;
        DDS_Long index = tcAdd(tc, "m", &DDS_g_tc_long, c.id, c.kind == DDS_TK_UNION ? 0 : 2, &ex);
        EXPECT_EQ(c.error, ex);
        if (c.error == 0) {
            EXPECT_EQ(0, index);
            EXPECT_EQ(1u, tc->memberCount);
            EXPECT_EQ(c.storedId, DDS_TypeCode_member_id(tc, 0, nullptr));
            EXPECT_EQ(1, tc->members[0].representationCount);
        } else {
            EXPECT_EQ(-1, index);
            EXPECT_EQ(0u, tc->memberCount);
        }
        tcDelete(tc);
    }
}

TEST(TypeCodeConstruction, AutomaticIdsFollowTheLastMemberAndTheBase)
{
    DDS_TypeCode *base = tcStruct("Base", 1, false, DDS_TK_VALUE);
    tcAdd(base, "b0", &DDS_g_tc_long, 4);
    DDS_TypeCode *derived = tcStruct("Derived", 1, false, DDS_TK_VALUE);
    derived->contentType = DDS_TypeCodeFactory_clone_tc(tcFactory(), base, nullptr);
    DDS_TCError ex = -1;
    EXPECT_EQ(5, DDS_TypeCode_next_member_id(derived, &ex));
    EXPECT_EQ(0, ex);
    tcAdd(derived, "d0", &DDS_g_tc_long);
    tcAdd(derived, "d1", &DDS_g_tc_long, 9);
    tcAdd(derived, "d2", &DDS_g_tc_long);
    EXPECT_EQ(5, DDS_TypeCode_member_id(derived, 0, nullptr));
    EXPECT_EQ(10, DDS_TypeCode_member_id(derived, 2, nullptr));
    /* An explicit id the base already uses is refused. */
    EXPECT_EQ(-1, tcAdd(derived, "clash", &DDS_g_tc_long, 4, 2, &ex));
    EXPECT_EQ(10, ex);
    EXPECT_EQ(3u, derived->memberCount);
    EXPECT_TRUE(DDS_TypeCode_is_member_id_used(derived, 4, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_member_id_used(derived, 6, &ex));
    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long);
    EXPECT_EQ(1, DDS_TypeCode_next_member_id(u, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_member_id_used(u, 0, &ex));
    EXPECT_EQ(0x0FFFFFFF, DDS_TypeCode_next_member_id(&DDS_g_tc_long, &ex));
    EXPECT_EQ(6, ex);
    tcDelete(u);
    tcDelete(derived);
    tcDelete(base);
}

TEST(TypeCodeConstruction, DuplicateNamesAndLabelsAreRefused)
{
    DDS_TypeCode *s = tcStruct("S");
    tcAdd(s, "a", &DDS_g_tc_long);
    DDS_TCError ex = -1;
    EXPECT_EQ(-1, tcAdd(s, "a", &DDS_g_tc_short, DDS_TC_AUTO_MEMBER_ID, 2, &ex));
    EXPECT_EQ(9, ex);
    EXPECT_EQ(1u, s->memberCount);
    EXPECT_EQ(1, tcAdd(s, "b", &DDS_g_tc_short, DDS_TC_AUTO_MEMBER_ID, 2, &ex));
    EXPECT_EQ(-1, tcAdd(s, "c", nullptr, DDS_TC_AUTO_MEMBER_ID, 2, &ex));
    EXPECT_EQ(3, ex);
    EXPECT_EQ(-1, tcAdd(s, nullptr, &DDS_g_tc_short, DDS_TC_AUTO_MEMBER_ID, 2, &ex));
    EXPECT_EQ(3, ex);
    EXPECT_EQ(2u, s->memberCount);

    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long);
    EXPECT_EQ(0, tcAddCase(u, "one", &DDS_g_tc_long, {7}));
    EXPECT_EQ(-1, tcAdd(u, "two", &DDS_g_tc_long, 7, 0, &ex));
    EXPECT_EQ(10, ex);
    EXPECT_EQ(1, tcAdd(u, "two", &DDS_g_tc_long, 8, 0, &ex));
    /* A one-label member keeps it in the single-label field, without an array. */
    EXPECT_EQ(1u, u->members[1].labelCount);
    EXPECT_EQ(8, u->members[1].label);
    EXPECT_EQ(nullptr, u->members[1].labels);
    EXPECT_EQ(2, DDS_TypeCode_member_id(u, 1, nullptr));
    EXPECT_EQ(2, tcAdd(u, "three", &DDS_g_tc_long, 9, 0, &ex));
    for (DDS_UnsignedLong i = 0; i < 3; ++i) {
        EXPECT_EQ((DDS_Long)i + 1, DDS_TypeCode_member_id(u, i, nullptr));
    }

    DDS_TypeCode *e = tcEnum("E", {{"A", 1}});
    EXPECT_EQ(-1, DDS_TypeCode_add_member_to_enum(e, "A", 2, &ex));
    EXPECT_EQ(9, ex);
    EXPECT_EQ(1, DDS_TypeCode_add_member_to_enum(e, "B", 1, &ex));
    EXPECT_EQ(0, ex);
    tcDelete(e);
    tcDelete(u);
    tcDelete(s);
}

TEST(TypeCodeConstruction, UnionMembersRefuseKeysAndBitFields)
{
    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long);
    TypeCodeLogCapture log;
    DDS_TCError ex = -1;
    EXPECT_EQ(-1, DDS_TypeCode_add_member_ex(u, "k", 1, &DDS_g_tc_long, 1, 1, 0, -1, &ex));
    EXPECT_EQ(3, ex);
    EXPECT_TRUE(log.contains("invalid required members and keys not allowed\n"));
    EXPECT_EQ(-1, DDS_TypeCode_add_member_ex(u, "b", 1, &DDS_g_tc_long, 0, 1, 0, 3, &ex));
    EXPECT_EQ(3, ex);
    EXPECT_TRUE(log.contains("invalid bitfields not allowed\n"));
    EXPECT_EQ(0, DDS_TypeCode_add_member_ex(u, "p", 1, &DDS_g_tc_long, 0, 0, 0, -1, &ex));
    EXPECT_TRUE(log.contains("invalid ignoring non-public visibility\n"));
    tcDelete(u);
}

TEST(TypeCodeConstruction, SerializedTypeCodesAreReadOnly)
{
    DDS_TypeCode *s = tcStruct("S");
    tcAdd(s, "a", &DDS_g_tc_long);
    DDS_TypeCode *e = tcEnum("E", {{"A", 1}});
    SerializedTC serializedStruct(s, 1);
    SerializedTC serializedEnum(e, 0);
    std::vector<uint64_t> before = serializedStruct.storage;
    DDS_TCError ex = -1;
    EXPECT_EQ(-1, tcAdd(serializedStruct.get(), "b", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, 2, &ex));
    EXPECT_EQ(8, ex);
    EXPECT_EQ(-1, DDS_TypeCode_add_member_to_enum(serializedEnum.get(), "B", 2, &ex));
    EXPECT_EQ(8, ex);
    DDS_TypeCode_set_extensibility_kind(serializedStruct.get(), DDS_MUTABLE_EXTENSIBILITY, &ex);
    EXPECT_EQ(8, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_member_type_ref(serializedStruct.get(), 0, &ex));
    EXPECT_EQ(8, ex);
    EXPECT_EQ(before, serializedStruct.storage);
    tcDelete(e);
    tcDelete(s);
}

TEST(TypeCodeConstruction, MemberTypesAreClonedUnlessStatic)
{
    DDS_TypeCode *element = tcString(16);
    DDS_TypeCode *s = tcStruct("S");
    tcAdd(s, "text", element);
    tcAdd(s, "number", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    EXPECT_NE(element, s->members[0].type);
    EXPECT_EQ(16u, DDS_TypeCode_length(s->members[0].type, nullptr));
    EXPECT_EQ(&DDS_g_tc_long, s->members[1].type);
    /* Member annotations come from the member type's kind. */
    EXPECT_EQ((uint32_t)DDS_TK_LONG, s->members[1].annotations.minimumValue.kind);
    EXPECT_EQ(INT32_MIN, s->members[1].annotations.minimumValue.value.longValue);
    EXPECT_EQ((uint32_t)DDS_TK_STRING, s->members[0].annotations.defaultValue.kind);
    tcDelete(element);
    tcDelete(s);
}

TEST(TypeCodeConstruction, AddingRebuildsTheIndex)
{
    DDS_TypeCode *s = tcStruct("S", DDS_MUTABLE_EXTENSIBILITY, true);
    tcAdd(s, "z", &DDS_g_tc_long, 30);
    tcAdd(s, "a", &DDS_g_tc_long, 10);
    EXPECT_EQ(1, DDS_TypeCode_find_member_by_name(s, "a", nullptr));
    EXPECT_EQ(0, DDS_TypeCode_index_find_member_by_member_id(s, 30));
    DDS_TypeCode *e = tcEnum("E", {{"x", 3}}, true);
    DDS_TypeCode_add_member_to_enum(e, "y", 1, nullptr);
    EXPECT_EQ(1, DDS_TypeCode_find_member_by_label(e, 1, nullptr));
    /* The first enumerator is the enum's default. */
    EXPECT_EQ((uint32_t)DDS_TK_ENUM, e->annotations.defaultValue.kind);
    EXPECT_EQ(3, e->annotations.defaultValue.value.longValue);
    tcDelete(e);
    tcDelete(s);
}

struct FlagCase {
    uint32_t sourceWord;
    uint32_t destinationWord;
    uint32_t expected;
};

TEST(TypeCodeConstruction, AnnotationFlagsCopyExtensibilityAndBindingBits)
{
    const FlagCase cases[] = {
        {DDS_TK_STRUCT | 0x4000, DDS_TK_STRUCT | 0x2000, DDS_TK_STRUCT | 0x4000},
        {DDS_TK_STRUCT | 0x2000 | 0x10000, DDS_TK_STRUCT, DDS_TK_STRUCT | 0x2000 | 0x10000},
        {DDS_TK_STRUCT | 0x20000, DDS_TK_STRUCT | 0x4000 | 0x10000, DDS_TK_STRUCT | 0x20000},
        {DDS_TK_UNION, DDS_TK_UNION | 0x6000, DDS_TK_UNION},
    };
    for (const FlagCase &c : cases) {
        DDS_TypeCode source = DDS_g_tc_long;
        DDS_TypeCode destination = DDS_g_tc_long;
        source.kind = c.sourceWord;
        destination.kind = c.destinationWord;
        EXPECT_EQ(0, DDS_TypeCode_copyAnnotationFlags(&destination, &source));
        EXPECT_EQ(c.expected, destination.kind);
    }
}

TEST(TypeCodeConstruction, AnnotationApplicabilityByKind)
{
    for (DDS_TCKind kind = 0; kind <= 23; ++kind) {
        DDS_TypeCode tc = DDS_g_tc_long;
        tc.kind = (uint32_t)kind;
        bool numeric = (kind >= 1 && kind <= 6) || kind == 8 || kind == 9 || kind == 17 || kind == 18 || kind == 20;
        bool withDefault = numeric || kind == 7 || kind == 12 || kind == 13 || kind == 21;
        EXPECT_EQ(numeric, (bool)DDS_TypeCode_supports_min_max(&tc)) << kind;
        EXPECT_EQ(withDefault, (bool)DDS_TypeCode_supports_default(&tc)) << kind;
    }
    EXPECT_FALSE(DDS_TypeCode_supports_default(nullptr));
}

} // namespace
