#include <deque>
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "log/Log.h"
#include "support/ModuleLogCapture.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

class TypeCodeCreate : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_TypeCodeFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override
    {
        for (DDS_TypeCode *tc : made) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
        }
        DDS_UnionMemberSeq_finalize(&unionMembers);
        for (DDS_LongSeq &labels : labelSeqs) {
            DDS_LongSeq_finalize(&labels);
        }
        DDS_TypeCodeFactory_finalize_instance();
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        if (tc != nullptr) {
            made.push_back(tc);
        }
        return tc;
    }
    void addUnionMember(const char *name, DDS_TypeCode *type, std::initializer_list<DDS_Long> labels)
    {
        labelSeqs.emplace_back();
        DDS_LongSeq &seq = labelSeqs.back();
        DDS_LongSeq_initialize(&seq);
        DDS_LongSeq_ensure_length(&seq, (DDS_Long)labels.size(), (DDS_Long)labels.size());
        DDS_Long i = 0;
        for (DDS_Long label : labels) {
            *DDS_LongSeq_get_reference(&seq, i++) = label;
        }
        DDS_Long length = DDS_UnionMemberSeq_get_length(&unionMembers);
        DDS_UnionMemberSeq_ensure_length(&unionMembers, length + 1, length + 1);
        DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(&unionMembers, length);
        m->name = const_cast<char *>(name);
        m->type = type;
        m->labels = seq;
    }

    DDS_TypeCodeFactory *factory = nullptr;
    std::vector<DDS_TypeCode *> made;
    DDS_UnionMemberSeq unionMembers = DDS_SEQUENCE_INITIALIZER;
    std::deque<DDS_LongSeq> labelSeqs;
};

TEST_F(TypeCodeCreate, StructFromMembersKeyWinsOverOptional)
{
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StructMemberSeq_ensure_length(&members, 2, 2));
    DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&members, 0);
    m[0] = DDS_StructMember{const_cast<char *>("k"), &DDS_g_tc_long, 0, -1, 1, DDS_TC_AUTO_MEMBER_ID, 1};
    m[1] = DDS_StructMember{const_cast<char *>("o"), &DDS_g_tc_double, 0, -1, 0, DDS_TC_AUTO_MEMBER_ID, 1};
    DDS_TCError error = -1;
    DDS_TypeCode *tc =
        keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory, "S", DDS_MUTABLE_EXTENSIBILITY, &members, &error));
    DDS_StructMemberSeq_finalize(&members);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, nullptr), DDS_MUTABLE_EXTENSIBILITY);
    EXPECT_EQ(DDS_TypeCode_member_flags(tc, 0, nullptr), DDS_TYPECODE_KEY_MEMBER);
    EXPECT_EQ(DDS_TypeCode_member_flags(tc, 1, nullptr), DDS_TYPECODE_OPTIONAL_MEMBER);
    EXPECT_EQ(DDS_TypeCode_member_type(tc, 0, nullptr), &DDS_g_tc_long);

    DDS_TypeCode *plain = keep(DDS_TypeCodeFactory_create_struct_tc(factory, "E", nullptr, &error));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DDS_TypeCode_member_count(plain, nullptr), 0u);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(plain, nullptr), DDS_EXTENSIBLE_EXTENSIBILITY);
}

/* A member the sequence cannot hold fails the whole type with that member's error; the caller keeps its types. */
TEST_F(TypeCodeCreate, AClashingMemberInTheSequenceFailsTheWholeStructOrValue)
{
    DDS_TCError error = -1;
    DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(factory, 16, &error));
    ASSERT_NE(text, nullptr);
    const struct {
        const char *second;
        DDS_Long firstId;
        DDS_Long secondId;
        DDS_TCError expected;
    } cases[] = {
        {"a", DDS_TC_AUTO_MEMBER_ID, DDS_TC_AUTO_MEMBER_ID, DDS_TC_ERROR_DUPLICATE_NAME},
        {"b", 4, 4, DDS_TC_ERROR_BAD_MEMBER_ID},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_StructMemberSeq_ensure_length(&members, 2, 2));
        DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&members, 0);
        m[0] = DDS_StructMember{const_cast<char *>("a"), text, 0, -1, 0, c.firstId, 0};
        m[1] = DDS_StructMember{const_cast<char *>(c.second), text, 0, -1, 0, c.secondId, 0};
        Capture capture;
        error = -1;
        EXPECT_EQ(DDS_TypeCodeFactory_create_struct_tc_ex(factory, "S", DDS_MUTABLE_EXTENSIBILITY, &members, &error),
                  nullptr);
        EXPECT_EQ(error, c.expected);
        EXPECT_TRUE(capture.contains("!add member")) << capture.output();
        DDS_StructMemberSeq_finalize(&members);

        DDS_ValueMemberSeq values = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_ValueMemberSeq_ensure_length(&values, 2, 2));
        DDS_ValueMember *v = DDS_ValueMemberSeq_get_reference(&values, 0);
        v[0] = DDS_ValueMember{const_cast<char *>("a"), text, 0, -1, 0, DDS_PUBLIC_MEMBER, c.firstId, 0};
        v[1] = DDS_ValueMember{const_cast<char *>(c.second), text, 0, -1, 0, DDS_PUBLIC_MEMBER, c.secondId, 0};
        error = -1;
        EXPECT_EQ(DDS_TypeCodeFactory_create_value_tc_ex(factory, "V", DDS_MUTABLE_EXTENSIBILITY, 0, nullptr, &values,
                                                         &error),
                  nullptr);
        EXPECT_EQ(error, c.expected);
        DDS_ValueMemberSeq_finalize(&values);
    }
    EXPECT_EQ(DDS_TypeCode_length(text, nullptr), 16u);
}

TEST_F(TypeCodeCreate, UnionMembersTakeIdsInOrderAndTheirLabels)
{
    addUnionMember("a", &DDS_g_tc_long, {1, 2});
    addUnionMember("b", &DDS_g_tc_octet, {3});
    addUnionMember("c", &DDS_g_tc_double, {4});
    DDS_TCError error = -1;
    DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_union_tc_ex(factory, "U", DDS_FINAL_EXTENSIBILITY,
                                                                   &DDS_g_tc_long, 2, &unionMembers, &error));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(error, 0);
    for (DDS_UnsignedLong i = 0; i < 3; ++i) {
        EXPECT_EQ(DDS_TypeCode_member_id(tc, i, nullptr), (DDS_Long)i + 1);
    }
    EXPECT_EQ(tc->members[1].labelCount, 1u);
    EXPECT_EQ(tc->members[1].label, 3);
    EXPECT_EQ(tc->members[1].labels, nullptr);
    ASSERT_NE(tc->members[0].labels, nullptr);
    EXPECT_EQ(tc->members[0].labels[1], 2);
    EXPECT_EQ(DDS_TypeCode_default_index(tc, nullptr), 2);
    /* Lookups by label agree with and without the member index. */
    DDS_TypeCode *indexed = keep(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, tc, 1, &error));
    ASSERT_NE(indexed, nullptr);
    /* The index leaves out the default member's labels; the lookup still finds it. */
    ASSERT_NE(DDS_TypeCode_get_indexI(indexed), nullptr);
    EXPECT_EQ(DDS_TypeCodeIndex_find_by_value(DDS_TypeCode_get_indexI(indexed), 4), -1);
    EXPECT_EQ(DDS_TypeCodeIndex_find_by_value(DDS_TypeCode_get_indexI(indexed), 3), 1);
    EXPECT_EQ(DDS_TypeCode_find_member_by_label(indexed, 4, &error), 2);
    EXPECT_EQ(DDS_TypeCode_find_member_by_label(tc, 4, &error), 2);
    EXPECT_EQ(DDS_TypeCode_find_union_member_by_label(indexed, 9, &error), 2);
}

TEST_F(TypeCodeCreate, ValueMembersKeepTheirOwnVisibilityAndFlags)
{
    const DDS_Short kPrivate = 0;
    DDS_ValueMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ValueMemberSeq_ensure_length(&members, 3, 3));
    DDS_ValueMember *m = DDS_ValueMemberSeq_get_reference(&members, 0);
    m[0] = DDS_ValueMember{const_cast<char *>("k"), &DDS_g_tc_long, 0, -1, 1, kPrivate, 7, 1};
    m[1] = DDS_ValueMember{const_cast<char *>("o"), &DDS_g_tc_double, 1, -1, 0, DDS_PUBLIC_MEMBER, 9, 1};
    m[2] = DDS_ValueMember{const_cast<char *>("b"), &DDS_g_tc_octet, 0, 3, 0, kPrivate, 11, 0};
    DDS_TypeCode *base = keep(DDS_TypeCodeFactory_create_value_tc_ex(factory, "B", DDS_EXTENSIBLE_EXTENSIBILITY, 0,
                                                                     nullptr, nullptr, nullptr));
    ASSERT_NE(base, nullptr);
    DDS_TCError error = -1;
    DDS_TypeCode *tc =
        keep(DDS_TypeCodeFactory_create_value_tc_ex(factory, "V", DDS_FINAL_EXTENSIBILITY, 2, base, &members, &error));
    DDS_ValueMemberSeq_finalize(&members);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(DDS_TypeCode_member_count(tc, nullptr), 3u);
    const struct {
        const char *name;
        DDS_Long id;
        DDS_Octet flags;
        DDS_Short visibility;
        DDS_Boolean pointer;
        DDS_Short bits;
    } expected[] = {{"k", 7, DDS_TYPECODE_KEY_MEMBER, kPrivate, 0, -1},
                    {"o", 9, DDS_TYPECODE_OPTIONAL_MEMBER, DDS_PUBLIC_MEMBER, 1, -1},
                    {"b", 11, DDS_TYPECODE_REQUIRED_MEMBER, kPrivate, 0, 3}};
    for (DDS_UnsignedLong i = 0; i < 3; ++i) {
        EXPECT_STREQ(DDS_TypeCode_member_name(tc, i, nullptr), expected[i].name) << i;
        EXPECT_EQ(DDS_TypeCode_member_id(tc, i, nullptr), expected[i].id) << i;
        EXPECT_EQ(DDS_TypeCode_member_flags(tc, i, nullptr), expected[i].flags) << i;
        EXPECT_EQ(DDS_TypeCode_member_visibility(tc, i, nullptr), expected[i].visibility) << i;
        EXPECT_EQ(DDS_TypeCode_is_member_pointer(tc, i, nullptr), expected[i].pointer) << i;
        EXPECT_EQ(DDS_TypeCode_member_bits(tc, i, nullptr), expected[i].bits) << i;
    }
    EXPECT_EQ(DDS_TypeCode_find_member_by_name(tc, "b", nullptr), 2);
    EXPECT_EQ(DDS_TypeCode_type_modifier(tc, nullptr), 2);
    /* the base is the caller's still: the value holds its own copy */
    DDS_TypeCode *heldBase = DDS_TypeCode_concrete_base_type(tc, nullptr);
    ASSERT_NE(heldBase, nullptr);
    EXPECT_NE(heldBase, base);
    EXPECT_TRUE(DDS_TypeCode_equal(heldBase, base, nullptr));
}

TEST_F(TypeCodeCreate, EnumeratorsFromTheSequenceKeepTheirOrdinalsAndTheFirstIsTheDefault)
{
    DDS_EnumMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_EnumMemberSeq_ensure_length(&members, 3, 3));
    DDS_EnumMember *m = DDS_EnumMemberSeq_get_reference(&members, 0);
    m[0] = DDS_EnumMember{const_cast<char *>("GREEN"), 3};
    m[1] = DDS_EnumMember{const_cast<char *>("RED"), 7};
    m[2] = DDS_EnumMember{const_cast<char *>("BLUE"), -2};
    DDS_TCError error = -1;
    DDS_TypeCode *tc =
        keep(DDS_TypeCodeFactory_create_enum_tc(factory, "E", DDS_EXTENSIBLE_EXTENSIBILITY, &members, &error));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(DDS_TypeCode_member_count(tc, nullptr), 3u);
    const DDS_Long ordinals[] = {3, 7, -2};
    for (DDS_UnsignedLong i = 0; i < 3; ++i) {
        EXPECT_STREQ(DDS_TypeCode_member_name(tc, i, nullptr), m[i].name) << i;
        EXPECT_EQ(DDS_TypeCode_member_ordinal(tc, i, nullptr), ordinals[i]) << i;
    }
    EXPECT_EQ(DDS_TypeCode_find_member_by_name(tc, "BLUE", nullptr), 2);
    const QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_annotations(tc, &error);
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->defaultValue.value.longValue, 3);

    /* a nameless enumerator fails the whole type */
    m[1].name = nullptr;
    Capture capture;
    EXPECT_EQ(DDS_TypeCodeFactory_create_enum_tc(factory, "F", DDS_EXTENSIBLE_EXTENSIBILITY, &members, &error),
              nullptr);
    EXPECT_EQ(error, DDS_TC_ERROR_BAD_ARGUMENT);
    EXPECT_TRUE(capture.contains("Bad parameter: members")) << capture.output();
    DDS_EnumMemberSeq_finalize(&members);
}

TEST_F(TypeCodeCreate, AnEmptyLabelListFailsTheWholeUnion)
{
    addUnionMember("a", &DDS_g_tc_long, {1});
    addUnionMember("b", &DDS_g_tc_long, {});
    DDS_TCError error = -1;
    Capture capture;
    EXPECT_EQ(DDS_TypeCodeFactory_create_union_tc_ex(factory, "U", 1, &DDS_g_tc_long, -1, &unionMembers, &error),
              nullptr);
    EXPECT_EQ(error, DDS_TC_ERROR_BAD_ARGUMENT);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: members")) << capture.output();
}

TEST_F(TypeCodeCreate, ArgumentChecksInOrder)
{
    struct Case {
        const char *what;
        DDS_TypeCode *(*create)(DDS_TypeCodeFactory *, DDS_TCError *);
        const char *message;
    } cases[] = {
        {"struct without self",
         [](DDS_TypeCodeFactory *, DDS_TCError *ex) {
             return DDS_TypeCodeFactory_create_struct_tc(nullptr, nullptr, nullptr, ex);
         },
         "Bad parameter: self"},
        {"struct without name",
         [](DDS_TypeCodeFactory *f, DDS_TCError *ex) {
             return DDS_TypeCodeFactory_create_struct_tc(f, nullptr, nullptr, ex);
         },
         "Bad parameter: name"},
        {"union without discriminator",
         [](DDS_TypeCodeFactory *f, DDS_TCError *ex) {
             return DDS_TypeCodeFactory_create_union_tc_ex(f, "U", 1, nullptr, -1, nullptr, ex);
         },
         "Bad parameter: discriminator_type"},
        {"alias without original",
         [](DDS_TypeCodeFactory *f, DDS_TCError *ex) {
             return DDS_TypeCodeFactory_create_alias_tc(f, "A", nullptr, 0, ex);
         },
         "Bad parameter: original_type"},
        {"sequence without element",
         [](DDS_TypeCodeFactory *f, DDS_TCError *ex) {
             return DDS_TypeCodeFactory_create_sequence_tc(f, 3, nullptr, ex);
         },
         "Bad parameter: element_type"},
        {"array without dimensions",
         [](DDS_TypeCodeFactory *f, DDS_TCError *ex) {
             DDS_UnsignedLongSeq none = DDS_SEQUENCE_INITIALIZER;
             return DDS_TypeCodeFactory_create_array_tc(f, &none, &DDS_g_tc_long, ex);
         },
         "Bad parameter: dimensions"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Capture capture;
        DDS_TCError error = 0;
        EXPECT_EQ(keep(c.create(factory, &error)), nullptr);
        EXPECT_EQ(error, DDS_TC_ERROR_BAD_ARGUMENT);
        EXPECT_TRUE(capture.contains(c.message)) << capture.output();
    }
}

TEST_F(TypeCodeCreate, CollectionsAliasesAndValueTypes)
{
    DDS_TCError error = -1;
    DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_ensure_length(&dimensions, 1, 2);
    *DDS_UnsignedLongSeq_get_reference(&dimensions, 0) = 5;
    DDS_TypeCode *one = keep(DDS_TypeCodeFactory_create_array_tc(factory, &dimensions, &DDS_g_tc_short, &error));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->dimensionCount, 1u);
    EXPECT_EQ(one->length, 5u);
    EXPECT_EQ(one->dimensions, nullptr);
    DDS_UnsignedLongSeq_ensure_length(&dimensions, 2, 2);
    *DDS_UnsignedLongSeq_get_reference(&dimensions, 0) = 2;
    *DDS_UnsignedLongSeq_get_reference(&dimensions, 1) = 3;
    DDS_TypeCode *two = keep(DDS_TypeCodeFactory_create_array_tc(factory, &dimensions, &DDS_g_tc_short, &error));
    DDS_UnsignedLongSeq_finalize(&dimensions);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->dimensionCount, 2u);
    EXPECT_EQ(DDS_TypeCode_element_count(two, nullptr), 6u);

    /* A static element is shared, a factory-owned one cloned: the argument stays the caller's. */
    DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_wstring_tc(factory, 12, &error));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(DDS_TypeCode_kind(text, nullptr), DDS_TK_WSTRING);
    EXPECT_EQ(DDS_TypeCode_length(text, nullptr), 12u);
    DDS_TypeCode *shared = keep(DDS_TypeCodeFactory_create_sequence_tc(factory, 4, &DDS_g_tc_long, &error));
    EXPECT_EQ(shared->contentType, &DDS_g_tc_long);
    DDS_TypeCode *texts = DDS_TypeCodeFactory_create_sequence_tc(factory, 4, text, &error);
    ASSERT_NE(texts, nullptr);
    EXPECT_NE(texts->contentType, text);
    DDS_TypeCodeFactory_delete_tc(factory, texts, &error);
    EXPECT_EQ(DDS_TypeCode_length(text, nullptr), 12u);

    DDS_TypeCode *alias = keep(DDS_TypeCodeFactory_create_alias_tc(factory, "Texts", text, 1, &error));
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(DDS_TypeCode_name(alias, nullptr), "Texts");
    EXPECT_TRUE(DDS_TypeCode_is_alias_pointer(alias, nullptr));

    DDS_TypeCode *value = keep(DDS_TypeCodeFactory_create_value_tc_ex(factory, "V", 0, 3, nullptr, nullptr, &error));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->contentType, DDS_TypeCode_null());
    EXPECT_EQ(DDS_TypeCode_type_modifier(value, nullptr), 3);
    DDS_TypeCode *sparse = keep(DDS_TypeCodeFactory_create_sparse_tc(factory, "P", 1, value, &error));
    ASSERT_NE(sparse, nullptr);
    EXPECT_NE(sparse->contentType, value);
    EXPECT_STREQ(DDS_TypeCode_name(sparse->contentType, nullptr), "V");
}

/* With the copy flag clear the argument moves in; a move that cannot happen is reported. */
TEST_F(TypeCodeCreate, MovedArgumentsAndFailedMoves)
{
    DDS_TCError error = -1;
    DDS_TypeCode *element = DDS_TypeCodeFactory_create_string_tc(factory, 7, &error);
    DDS_TypeCode *record = DDS_TypeCode_create_typecodeI(DDS_BOOLEAN_FALSE, DDS_TK_SEQUENCE);
    ASSERT_TRUE(DDS_TypeCodeFactory_initialize_sequence_tcI(factory, record, 2, element, DDS_BOOLEAN_FALSE, &error));
    keep(record);
    EXPECT_EQ(DDS_TypeCode_kind(element, nullptr), DDS_TK_LONG);
    EXPECT_EQ(DDS_TypeCode_length(record->contentType, nullptr), 7u);
    DDS_TypeCodeFactory_delete_tc(factory, element, &error);

    /* An indexed record cannot be moved (its index would stay behind). */
    DDS_TypeCode *indexed = keep(DDS_TypeCodeFactory_clone_tc_w_optimization_level(
        factory, keep(DDS_TypeCodeFactory_create_struct_tc(factory, "S", nullptr, &error)), 1, &error));
    ASSERT_NE(indexed, nullptr);
    DDS_TypeCode *other = DDS_TypeCode_create_typecodeI(DDS_BOOLEAN_FALSE, DDS_TK_SEQUENCE);
    EXPECT_FALSE(DDS_TypeCodeFactory_initialize_sequence_tcI(factory, other, 2, indexed, DDS_BOOLEAN_FALSE, &error));
    EXPECT_EQ(error, DDS_TC_ERROR_OUT_OF_MEMORY);
    DDS_TypeCodeFactory_delete_tc(factory, other, &error);
}

} // namespace
