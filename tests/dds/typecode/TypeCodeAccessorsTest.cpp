#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TypeCodeTestSupport.h"

namespace {

/* ---- Every accessor on a null TypeCode -------------------------------- */

struct NullCase {
    const char *name;
    std::function<bool(DDS_TCError *)> call; /* true when the result is the empty value */
    DDS_TCError error;
};

TEST(TypeCodeAccessors, NullTypeCodeGivesTheEmptyValueAndItsError)
{
    const DDS_TypeCode *n = nullptr;
    DDS_TypeCode *m = nullptr;
    const NullCase cases[] = {
        {"kind", [&](DDS_TCError *e) { return DDS_TypeCode_kind(n, e) == 0; }, 3},
        {"get_kind_no_alias", [&](DDS_TCError *e) { return DDS_TypeCode_get_kind_no_alias(n, e) == 0; }, 3},
        {"extensibility_kind", [&](DDS_TCError *e) { return DDS_TypeCode_extensibility_kind(n, e) == 1; }, 3},
        {"allowed_data_representation",
         [&](DDS_TCError *e) { return DDS_TypeCode_get_allowed_data_representation(n, e) == 5; }, 3},
        {"is_flat_data", [&](DDS_TCError *e) { return !DDS_TypeCode_is_flat_data_language_binding(n, e); }, 3},
        {"is_shmem", [&](DDS_TCError *e) { return !DDS_TypeCode_is_shmem_ref_transfer_mode(n, e); }, 3},
        {"equal", [&](DDS_TCError *e) { return !DDS_TypeCode_equal(n, &DDS_g_tc_long, e); }, 3},
        {"name", [&](DDS_TCError *e) { return DDS_TypeCode_name(n, e) == nullptr; }, 3},
        {"set_extensibility_kind",
         [&](DDS_TCError *e) {
             DDS_TypeCode_set_extensibility_kind(m, 0, e);
             return true;
         },
         3},
        {"member_count", [&](DDS_TCError *e) { return DDS_TypeCode_member_count(n, e) == 0; }, 3},
        {"member_name", [&](DDS_TCError *e) { return DDS_TypeCode_member_name(n, 0, e) == nullptr; }, 3},
        {"find_member_by_name", [&](DDS_TCError *e) { return DDS_TypeCode_find_member_by_name(n, "a", e) == -1; }, 3},
        {"member_type", [&](DDS_TCError *e) { return DDS_TypeCode_member_type(n, 0, e) == nullptr; }, 3},
        {"member_type_ref", [&](DDS_TCError *e) { return DDS_TypeCode_member_type_ref(m, 0, e) == nullptr; }, 3},
        {"member_flags", [&](DDS_TCError *e) { return DDS_TypeCode_member_flags(n, 0, e) == 0; }, 3},
        {"is_member_key", [&](DDS_TCError *e) { return !DDS_TypeCode_is_member_key(n, 0, e); }, 3},
        {"is_member_required", [&](DDS_TCError *e) { return !DDS_TypeCode_is_member_required(n, 0, e); }, 3},
        {"member_visibility", [&](DDS_TCError *e) { return DDS_TypeCode_member_visibility(n, 0, e) == 0; }, 3},
        {"member_label_count", [&](DDS_TCError *e) { return DDS_TypeCode_member_label_count(n, 0, e) == 0; }, 3},
        {"member_label", [&](DDS_TCError *e) { return DDS_TypeCode_member_label(n, 0, 0, e) == 0; }, 3},
        {"member_label_ref", [&](DDS_TCError *e) { return DDS_TypeCode_member_label_ref(m, 0, 0, e) == nullptr; }, 3},
        {"member_ordinal", [&](DDS_TCError *e) { return DDS_TypeCode_member_ordinal(n, 0, e) == 0; }, 3},
        {"find_member_by_label", [&](DDS_TCError *e) { return DDS_TypeCode_find_member_by_label(n, 0, e) == -1; }, 3},
        {"find_union_member_by_label",
         [&](DDS_TCError *e) { return DDS_TypeCode_find_union_member_by_label(n, 0, e) == -1; }, 3},
        {"member_representation_count",
         [&](DDS_TCError *e) { return DDS_TypeCode_member_representation_count(n, 0, e) == 0; }, 3},
        {"member_representation_id",
         [&](DDS_TCError *e) { return DDS_TypeCode_member_representation_id(n, 0, 0, e) == 0; }, 3},
        {"member_id", [&](DDS_TCError *e) { return DDS_TypeCode_member_id(n, 0, e) == 0; }, 3},
        {"find_member_by_id", [&](DDS_TCError *e) { return DDS_TypeCode_find_member_by_id(n, nullptr, 0, e) == -1; },
         3},
        {"member_representation_type",
         [&](DDS_TCError *e) { return DDS_TypeCode_member_representation_type(n, 0, 0, e) == nullptr; }, 3},
        {"is_member_pointer", [&](DDS_TCError *e) { return !DDS_TypeCode_is_member_pointer(n, 0, e); }, 3},
        {"is_member_bitfield", [&](DDS_TCError *e) { return !DDS_TypeCode_is_member_bitfield(n, 0, e); }, 3},
        {"member_bits", [&](DDS_TCError *e) { return DDS_TypeCode_member_bits(n, 0, e) == -1; }, 3},
        {"has_key_members", [&](DDS_TCError *e) { return !DDS_TypeCode_has_key_members(n, e); }, 5},
        {"annotations", [&](DDS_TCError *e) { return DDS_TypeCode_annotations(m, e) == nullptr; }, 3},
        {"member_annotations", [&](DDS_TCError *e) { return DDS_TypeCode_member_annotations(m, 0, e) == nullptr; }, 3},
        {"discriminator_type", [&](DDS_TCError *e) { return DDS_TypeCode_discriminator_type(n, e) == nullptr; }, 3},
        {"default_index", [&](DDS_TCError *e) { return DDS_TypeCode_default_index(n, e) == -1; }, 3},
        {"length", [&](DDS_TCError *e) { return DDS_TypeCode_length(n, e) == 0; }, 3},
        {"length_ref", [&](DDS_TCError *e) { return DDS_TypeCode_length_ref(m, e) == nullptr; }, 3},
        {"array_dimension_count", [&](DDS_TCError *e) { return DDS_TypeCode_array_dimension_count(n, e) == 0; }, 3},
        {"array_dimension", [&](DDS_TCError *e) { return DDS_TypeCode_array_dimension(n, 0, e) == 0; }, 3},
        {"element_count", [&](DDS_TCError *e) { return DDS_TypeCode_element_count(n, e) == 0; }, 3},
        {"content_type", [&](DDS_TCError *e) { return DDS_TypeCode_content_type(n, e) == nullptr; }, 3},
        {"content_type_ref", [&](DDS_TCError *e) { return DDS_TypeCode_content_type_ref(m, e) == nullptr; }, 3},
        {"is_alias_pointer", [&](DDS_TCError *e) { return !DDS_TypeCode_is_alias_pointer(n, e); }, 3},
        {"resolve_alias", [&](DDS_TCError *e) { return DDS_TypeCode_resolve_alias(n, e) == nullptr; }, 6},
        {"concrete_base_type", [&](DDS_TCError *e) { return DDS_TypeCode_concrete_base_type(n, e) == nullptr; }, 3},
        {"concrete_base_type_no_alias",
         [&](DDS_TCError *e) { return DDS_TypeCode_get_concrete_base_type_no_alias(n, e) == nullptr; }, 3},
        {"type_modifier", [&](DDS_TCError *e) { return DDS_TypeCode_type_modifier(n, e) == 0; }, 3},
    };
    for (const NullCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_TCError ex = -1;
        EXPECT_TRUE(c.call(&ex));
        EXPECT_EQ(c.error, ex);
        EXPECT_TRUE(c.call(nullptr));
    }
    TypeCodeLogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeCode_get_content_no_alias(nullptr));
    EXPECT_TRUE(log.contains("typecode error 3 on DDS_TypeCode_get_content_no_alias\n"));
}

/* ---- A zoo read in plain and serialized form --------------------------- */

class TypeZoo {
public:
    TypeZoo()
    {
        DDS_TypeCode *text = tcString(10);
        DDS_TypeCode *numbers = tcSequence(&DDS_g_tc_short, 5);
        DDS_TypeCode *matrix = tcArray({2, 3, 4}, &DDS_g_tc_double);
        DDS_TypeCode *row = tcArray({7}, &DDS_g_tc_octet);
        DDS_TypeCode *named = tcAlias("Numbers", tcSequence(&DDS_g_tc_long, 0x7FFFFFFF));
        DDS_TypeCode *wide = tcString(3, DDS_TK_WSTRING);
        DDS_TypeCode *color = tcEnum("Color", {{"RED", 4}, {"GREEN", -2}, {"BLUE", 9}});

        DDS_TypeCode *s = tcStruct("Zoo", DDS_FINAL_EXTENSIBILITY);
        tcAdd(s, "key", &DDS_g_tc_ulonglong, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        tcAdd(s, "text", text);
        tcAdd(s, "numbers", numbers);
        tcAdd(s, "matrix", matrix);
        tcAdd(s, "row", row);
        tcAdd(s, "named", named);
        tcAdd(s, "wide", wide);
        tcAdd(s, "color", color);
        tcAdd(s, "maybe", &DDS_g_tc_float, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        types.push_back(s);

        DDS_TypeCode *m = tcStruct("Mutable", DDS_MUTABLE_EXTENSIBILITY);
        tcAdd(m, "a", &DDS_g_tc_char, 5);
        tcAdd(m, "b", &DDS_g_tc_boolean, 2);
        types.push_back(m);

        DDS_TypeCode *u = tcUnion("Choice", &DDS_g_tc_long);
        tcAddCase(u, "pair", &DDS_g_tc_long, {1, 2});
        tcAddCase(u, "single", text, {3});
        tcAddCase(u, "fallback", color, {4});
        u->defaultIndex = 2;
        types.push_back(u);

        /* The serialized form keeps the bases of value types only. */
        DDS_TypeCode *valueBase = tcStruct("ValueBase", DDS_FINAL_EXTENSIBILITY, false, DDS_TK_VALUE);
        tcAdd(valueBase, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        DDS_TypeCode *v = tcStruct("Value", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_VALUE);
        v->contentType = valueBase;
        v->typeModifier = 2;
        DDS_TCError ex = 0;
        DDS_TypeCode_add_member_ex(v, "hidden", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_wchar, 2, 0, 0, -1, &ex);
        DDS_TypeCode_add_member_ex(v, "shown", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_longlong, 2, 1, 0, -1, &ex);
        types.push_back(v);

        types.push_back(tcClone(color));
        types.push_back(tcClone(named));
        types.push_back(tcClone(matrix));
        DDS_TypeCode *bits = tcStruct("Bits", DDS_FINAL_EXTENSIBILITY);
        DDS_TypeCode_add_member_ex(bits, "low", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_ushort, 2, 1, 0, 3, &ex);
        DDS_TypeCode_add_member_ex(bits, "high", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_ushort, 2, 1, 1, 5, &ex);
        types.push_back(bits);

        DDS_TypeCode *sparse = tcStruct("Sparse", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE);
        DDS_TypeCode_add_member_ex(sparse, "first", 3, &DDS_g_tc_long, 2, 1, 0, -1, &ex);
        DDS_TypeCode_add_member_ex(sparse, "second", 9, &DDS_g_tc_double, 2, 1, 0, -1, &ex);
        types.push_back(sparse);

        DDS_TypeCode *pointer = tcAlias("Pointer", tcString(6));
        pointer->isPointer = 1;
        types.push_back(pointer);
        for (DDS_TypeCode *t : {text, numbers, matrix, row, named, wide, color})
            tcDelete(t);
    }
    ~TypeZoo()
    {
        for (DDS_TypeCode *t : types)
            tcDelete(t);
    }
    std::vector<DDS_TypeCode *> types;
};

/* Every accessor answers alike on both forms, for what the serialized form keeps. */
void expectSameAnswers(const DDS_TypeCode *a, const DDS_TypeCode *b, int depth = 0)
{
    ASSERT_LT(depth, 10);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    DDS_TCError ea = -1, eb = -1;
#define SAME(EXPR_A, EXPR_B)          \
    do {                              \
        auto va = (EXPR_A);           \
        auto vb = (EXPR_B);           \
        EXPECT_EQ(va, vb) << #EXPR_A; \
        EXPECT_EQ(ea, eb) << #EXPR_A; \
    } while (0)
#define SAME_TEXT(EXPR_A, EXPR_B)                                                               \
    do {                                                                                        \
        const char *va = (EXPR_A);                                                              \
        const char *vb = (EXPR_B);                                                              \
        EXPECT_EQ(std::string(va ? va : "<null>"), std::string(vb ? vb : "<null>")) << #EXPR_A; \
        EXPECT_EQ(ea, eb) << #EXPR_A;                                                           \
    } while (0)
    DDS_TCKind kind = DDS_TypeCode_kind(a, &ea);
    SAME(kind, DDS_TypeCode_kind(b, &eb));
    SAME(DDS_TypeCode_get_kind_no_alias(a, &ea), DDS_TypeCode_get_kind_no_alias(b, &eb));
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM || kind == DDS_TK_VALUE) {
        SAME(DDS_TypeCode_extensibility_kind(a, &ea), DDS_TypeCode_extensibility_kind(b, &eb));
    }
    SAME_TEXT(DDS_TypeCode_name(a, &ea), DDS_TypeCode_name(b, &eb));
    SAME(DDS_TypeCode_length(a, &ea), DDS_TypeCode_length(b, &eb));
    SAME(DDS_TypeCode_array_dimension_count(a, &ea), DDS_TypeCode_array_dimension_count(b, &eb));
    SAME(DDS_TypeCode_element_count(a, &ea), DDS_TypeCode_element_count(b, &eb));
    for (DDS_UnsignedLong i = 0; i < 4; ++i) {
        SAME(DDS_TypeCode_array_dimension(a, i, &ea), DDS_TypeCode_array_dimension(b, i, &eb));
    }
    SAME(DDS_TypeCode_is_alias_pointer(a, &ea), DDS_TypeCode_is_alias_pointer(b, &eb));
    SAME(DDS_TypeCode_default_index(a, &ea), DDS_TypeCode_default_index(b, &eb));
    SAME(DDS_TypeCode_type_modifier(a, &ea), DDS_TypeCode_type_modifier(b, &eb));
    SAME(DDS_TypeCode_has_key_members(a, &ea), DDS_TypeCode_has_key_members(b, &eb));
    DDS_TypeCode *contentA = DDS_TypeCode_content_type(a, &ea);
    DDS_TypeCode *contentB = DDS_TypeCode_content_type(b, &eb);
    EXPECT_EQ(ea, eb);
    if (ea == 0)
        expectSameAnswers(contentA, contentB, depth + 1);
    DDS_TypeCode *discA = DDS_TypeCode_discriminator_type(a, &ea);
    DDS_TypeCode *discB = DDS_TypeCode_discriminator_type(b, &eb);
    EXPECT_EQ(ea, eb);
    if (ea == 0)
        expectSameAnswers(discA, discB, depth + 1);
    DDS_TypeCode *baseA = DDS_TypeCode_concrete_base_type(a, &ea);
    DDS_TypeCode *baseB = DDS_TypeCode_concrete_base_type(b, &eb);
    EXPECT_EQ(ea, eb);
    EXPECT_EQ(baseA == nullptr, baseB == nullptr);
    if (ea == 0 && baseA != nullptr && baseB != nullptr)
        expectSameAnswers(baseA, baseB, depth + 1);

    DDS_UnsignedLong count = DDS_TypeCode_member_count(a, &ea);
    SAME(count, DDS_TypeCode_member_count(b, &eb));
    for (DDS_UnsignedLong i = 0; i <= count && ea == 0; ++i) {
        SCOPED_TRACE(i);
        SAME_TEXT(DDS_TypeCode_member_name(a, i, &ea), DDS_TypeCode_member_name(b, i, &eb));
        const char *name = DDS_TypeCode_member_name(a, i, nullptr);
        if (name != nullptr) {
            SAME(DDS_TypeCode_find_member_by_name(a, name, &ea), DDS_TypeCode_find_member_by_name(b, name, &eb));
        }
        SAME(DDS_TypeCode_is_member_key(a, i, &ea), DDS_TypeCode_is_member_key(b, i, &eb));
        SAME(DDS_TypeCode_member_visibility(a, i, &ea), DDS_TypeCode_member_visibility(b, i, &eb));
        SAME(DDS_TypeCode_member_ordinal(a, i, &ea), DDS_TypeCode_member_ordinal(b, i, &eb));
        SAME(DDS_TypeCode_member_representation_count(a, i, &ea), DDS_TypeCode_member_representation_count(b, i, &eb));
        SAME(DDS_TypeCode_is_member_pointer(a, i, &ea), DDS_TypeCode_is_member_pointer(b, i, &eb));
        SAME(DDS_TypeCode_member_bits(a, i, &ea), DDS_TypeCode_member_bits(b, i, &eb));
        if (kind == DDS_TK_SPARSE || kind == DDS_TK_UNION) {
            /* Sparse ids are written out; union ids follow the members in both forms. */
            DDS_Long id = DDS_TypeCode_member_id(a, i, &ea);
            SAME(id, DDS_TypeCode_member_id(b, i, &eb));
            if (ea == 0) {
                SAME(DDS_TypeCode_find_member_by_id_default(a, id, &ea),
                     DDS_TypeCode_find_member_by_id_default(b, id, &eb));
            }
        }
        DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(a, i, &ea);
        SAME(labels, DDS_TypeCode_member_label_count(b, i, &eb));
        for (DDS_UnsignedLong j = 0; j <= labels; ++j) {
            DDS_Long label = DDS_TypeCode_member_label(a, i, j, &ea);
            SAME(label, DDS_TypeCode_member_label(b, i, j, &eb));
            if (ea == 0) {
                SAME(DDS_TypeCode_find_member_by_label(a, label, &ea),
                     DDS_TypeCode_find_member_by_label(b, label, &eb));
                SAME(DDS_TypeCode_find_union_member_by_label(a, label, &ea),
                     DDS_TypeCode_find_union_member_by_label(b, label, &eb));
            }
        }
        if (i < count && kind != DDS_TK_ENUM) {
            DDS_TypeCode *ta = DDS_TypeCode_member_type(a, i, &ea);
            DDS_TypeCode *tb = DDS_TypeCode_member_type(b, i, &eb);
            EXPECT_EQ(ea, eb);
            if (ea == 0)
                expectSameAnswers(ta, tb, depth + 1);
        }
    }
#undef SAME
#undef SAME_TEXT
}

TEST(TypeCodeAccessors, PlainAndSerializedFormsAnswerAlikeInBothByteOrders)
{
    TypeZoo zoo;
    for (DDS_TypeCode *tc : zoo.types) {
        SCOPED_TRACE(DDS_TypeCode_name(tc, nullptr) ? DDS_TypeCode_name(tc, nullptr) : "unnamed");
        for (uint8_t little : {1, 0}) {
            SCOPED_TRACE(little ? "little-endian" : "big-endian");
            SerializedTC serialized(tc, little);
            ASSERT_TRUE(serialized.ok);
            ASSERT_TRUE(QELCdrTypeCode_isSerialized(serialized.get()));
            expectSameAnswers(tc, serialized.get());
        }
    }
}

TEST(TypeCodeAccessors, SerializedFormDropsIdsOptionalFlagsAndAnnotations)
{
    TypeZoo zoo;
    DDS_TypeCode *m = zoo.types[1];
    DDS_TypeCode *s = zoo.types[0];
    SerializedTC serializedM(m, 0);
    SerializedTC serializedS(s, 1);
    DDS_TCError ex = -1;
    EXPECT_EQ(5, DDS_TypeCode_member_id(m, 0, &ex));
    EXPECT_EQ(0, DDS_TypeCode_member_id(serializedM.get(), 0, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_FALSE(DDS_TypeCode_is_member_required(s, 9, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_annotations(serializedS.get(), &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(5u, DDS_TypeCode_get_allowed_data_representation(serializedS.get(), &ex));
    EXPECT_EQ(0, ex);
}

/* ---- Kind, index and range errors -------------------------------------- */

TEST(TypeCodeAccessors, KindAndRangeErrors)
{
    TypeZoo zoo;
    DDS_TypeCode *s = zoo.types[0];
    DDS_TypeCode *u = zoo.types[2];
    DDS_TypeCode *v = zoo.types[3];
    DDS_TypeCode *e = zoo.types[4];
    DDS_TCError ex = -1;
    EXPECT_EQ(nullptr, DDS_TypeCode_member_name(e, 3, &ex));
    EXPECT_EQ(7, ex);
    EXPECT_FALSE(DDS_TypeCode_is_member_required(u, 0, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_FALSE(DDS_TypeCode_is_member_required(u, 3, &ex));
    EXPECT_EQ(7, ex);
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_id(v, nullptr, 0, &ex));
    EXPECT_EQ(6, ex);
    EXPECT_EQ(0u, DDS_TypeCode_length(s, &ex));
    EXPECT_EQ(6, ex);
    EXPECT_EQ(0, DDS_TypeCode_member_label(u, 0, 2, &ex));
    EXPECT_EQ(7, ex);
    EXPECT_EQ(-1, DDS_TypeCode_find_member_by_name(s, nullptr, &ex));
    EXPECT_EQ(3, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_resolve_alias(s, &ex));
    EXPECT_EQ(6, ex);
    EXPECT_EQ(DDS_TC_AUTO_MEMBER_ID, DDS_TypeCode_member_representation_id(s, 0, 1, &ex));
    EXPECT_EQ(7, ex);
    EXPECT_EQ(0, DDS_TypeCode_member_representation_id(s, 99, 0, &ex));
    EXPECT_EQ(7, ex);
}

TEST(TypeCodeAccessors, EqualComparesDeeply)
{
    TypeZoo zoo;
    DDS_TCError ex = -1;
    for (DDS_TypeCode *tc : zoo.types) {
        DDS_TypeCode *clone = tcClone(tc);
        EXPECT_TRUE(DDS_TypeCode_equal(tc, clone, &ex));
        EXPECT_EQ(0, ex);
        EXPECT_FALSE(DDS_TypeCode_equal(tc, zoo.types[tc == zoo.types[0] ? 1 : 0], &ex));
        tcDelete(clone);
    }
}

TEST(TypeCodeAccessors, ElementCountMultipliesAndSaturates)
{
    DDS_TypeCode *cube = tcArray({2, 3, 4}, &DDS_g_tc_long);
    DDS_TypeCode *huge = tcArray({65536, 65536}, &DDS_g_tc_long);
    DDS_TypeCode *emptied = tcArray({65536, 65536, 0}, &DDS_g_tc_long);
    DDS_TCError ex = -1;
    EXPECT_EQ(24u, DDS_TypeCode_element_count(cube, &ex));
    EXPECT_EQ(0xFFFFFFFFu, DDS_TypeCode_element_count(huge, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(0u, DDS_TypeCode_element_count(emptied, &ex));
    for (DDS_TypeCode *t : {cube, huge, emptied})
        tcDelete(t);
}

TEST(TypeCodeAccessors, RefsAddressTheRecordFields)
{
    TypeZoo zoo;
    DDS_TypeCode *u = zoo.types[2];
    DDS_TypeCode *matrix = zoo.types[6];
    DDS_TCError ex = -1;
    EXPECT_EQ(&u->members[0].labels[1], DDS_TypeCode_member_label_ref(u, 0, 1, &ex));
    EXPECT_EQ(&u->members[1].label, DDS_TypeCode_member_label_ref(u, 1, 0, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_member_label_ref(u, 1, 1, &ex));
    EXPECT_EQ(7, ex);
    EXPECT_EQ(&u->contentType, DDS_TypeCode_discriminator_type_ref(u, &ex));
    EXPECT_EQ(&matrix->dimensions[2], DDS_TypeCode_array_dimension_ref(matrix, 2, &ex));
    EXPECT_EQ(nullptr, DDS_TypeCode_array_dimension_ref(matrix, 3, &ex));
    EXPECT_EQ(7, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_member_type_ref(u, 3, &ex));
    EXPECT_EQ(7, ex);
}

TEST(TypeCodeAccessors, AliasesAreFollowed)
{
    DDS_TypeCode *inner = tcAlias("Inner", tcString(4));
    DDS_TypeCode *outer = tcAlias("Outer", inner);
    DDS_TCError ex = -1;
    EXPECT_EQ(DDS_TK_STRING, DDS_TypeCode_get_kind_no_alias(outer, &ex));
    DDS_TypeCode *resolved = DDS_TypeCode_resolve_alias(outer, &ex);
    EXPECT_EQ(inner->contentType, resolved);
    EXPECT_EQ(inner->contentType, DDS_TypeCode_get_content_no_alias(outer));
    EXPECT_EQ(&DDS_g_tc_long, DDS_TypeCode_get_content_no_alias(&DDS_g_tc_long));
    tcDelete(outer);
}

TEST(TypeCodeAccessors, StructWithoutBaseHasNoConcreteBase)
{
    DDS_TypeCode *s = tcStruct("S");
    DDS_TypeCode *v = tcStruct("V", 1, false, DDS_TK_VALUE);
    DDS_TCError ex = -1;
    EXPECT_EQ(nullptr, DDS_TypeCode_concrete_base_type(s, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(nullptr, DDS_TypeCode_concrete_base_type(v, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(&s->contentType, DDS_TypeCode_concrete_base_type_ref(s, &ex));
    tcDelete(v);
    tcDelete(s);
}

struct PrimitiveIndexCase {
    DDS_TCKind kind;
    bool primitive;
    DDS_UnsignedShort index;
};

TEST(TypeCodeAccessors, KindTables)
{
    const PrimitiveIndexCase cases[] = {
        {DDS_TK_NULL, false, 0xFFFF},    {DDS_TK_SHORT, true, 3},        {DDS_TK_LONG, true, 5},
        {DDS_TK_USHORT, true, 4},        {DDS_TK_ULONG, true, 6},        {DDS_TK_FLOAT, true, 9},
        {DDS_TK_DOUBLE, true, 10},       {DDS_TK_BOOLEAN, true, 12},     {DDS_TK_CHAR, true, 0},
        {DDS_TK_OCTET, true, 2},         {DDS_TK_STRUCT, false, 0xFFFF}, {DDS_TK_UNION, false, 0xFFFF},
        {DDS_TK_ENUM, true, 13},         {DDS_TK_STRING, false, 0xFFFF}, {DDS_TK_SEQUENCE, false, 0xFFFF},
        {DDS_TK_ARRAY, false, 0xFFFF},   {DDS_TK_ALIAS, false, 0xFFFF},  {DDS_TK_LONGLONG, true, 7},
        {DDS_TK_ULONGLONG, true, 8},     {DDS_TK_LONGDOUBLE, true, 11},  {DDS_TK_WCHAR, true, 1},
        {DDS_TK_WSTRING, false, 0xFFFF}, {DDS_TK_VALUE, false, 0xFFFF},  {DDS_TK_RAW, false, 0xFFFF},
    };
    for (const PrimitiveIndexCase &c : cases) {
        EXPECT_EQ(c.primitive, (bool)DDS_TCKind_is_primitive(c.kind)) << c.kind;
        EXPECT_EQ(c.index, DDS_TCKind_to_primitive_index(c.kind)) << c.kind;
    }
}

} // namespace
