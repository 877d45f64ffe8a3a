#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "HandBuiltTypes.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "log/Log.h"
#include "support/ModuleLogCapture.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

class TypeCodeOptimizedClone : public ::testing::Test {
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
        DDS_TypeCodeFactory_finalize_instance();
    }
    DDS_TypeCode *clone(const DDS_TypeCode *tc, DDS_Long level, DDS_TCError *error)
    {
        DDS_TypeCode *result = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, tc, level, error);
        if (result != nullptr && !DDS_TypeCode_is_static(result)) {
            made.push_back(result);
        }
        return result;
    }

    HandBuiltTypes t;
    DDS_TypeCodeFactory *factory = nullptr;
    std::vector<DDS_TypeCode *> made;
};

TEST_F(TypeCodeOptimizedClone, LevelTwoDropsAliasesAndPointerFlagsLevelOneKeepsThem)
{
    /* Static types are shared as they are; these are the factory's own. */
    DDS_TCError error = -1;
    DDS_TypeCode *sequence = DDS_TypeCodeFactory_create_sequence_tc(factory, 8, &DDS_g_tc_long, &error);
    DDS_TypeCode *alias = DDS_TypeCodeFactory_create_alias_tc(factory, "Numbers", sequence, 1, &error);
    DDS_TypeCode *s = DDS_TypeCodeFactory_create_struct_tc_ex(factory, "S", DDS_FINAL_EXTENSIBILITY, nullptr, &error);
    ASSERT_GE(DDS_TypeCode_add_member_exI(s, "n", DDS_TC_AUTO_MEMBER_ID, alias, DDS_TYPECODE_REQUIRED_MEMBER,
                                          DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE, -1, DDS_BOOLEAN_TRUE, &error),
              0);
    made.insert(made.end(), {sequence, alias, s});
    DDS_TypeCode *level2 = clone(s, 2, &error);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(error, 0);
    DDS_TypeCode *memberType = DDS_TypeCode_member_type(level2, 0, nullptr);
    EXPECT_EQ(DDS_TypeCode_kind(memberType, nullptr), DDS_TK_SEQUENCE);
    EXPECT_STREQ(memberType->name, "Numbers");
    EXPECT_EQ(memberType->isPointer, 0);
    EXPECT_FALSE(DDS_TypeCode_is_member_pointer(level2, 0, nullptr));

    DDS_TypeCode *level1 = clone(s, 1, &error);
    ASSERT_NE(level1, nullptr);
    memberType = DDS_TypeCode_member_type(level1, 0, nullptr);
    EXPECT_EQ(DDS_TypeCode_kind(memberType, nullptr), DDS_TK_ALIAS);
    EXPECT_TRUE(DDS_TypeCode_is_alias_pointer(memberType, nullptr));
    EXPECT_TRUE(DDS_TypeCode_is_member_pointer(level1, 0, nullptr));
    EXPECT_NE(level1->kind & QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX, 0u);
    EXPECT_EQ(level1->kind & QEL_CDR_TYPECODE_KIND_MASK, (uint32_t)DDS_TK_STRUCT);
    EXPECT_NE(level1->kind & QEL_CDR_TYPECODE_FLAG_FINAL, 0u);
}

/* A bit field keeps its width in the clone, from a plain TypeCode and from a serialized one, at every level. */
TEST_F(TypeCodeOptimizedClone, BitFieldsKeepTheirWidth)
{
    DDS_TCError error = -1;
    DDS_TypeCode *s =
        DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Flags", DDS_FINAL_EXTENSIBILITY, nullptr, &error);
    ASSERT_NE(s, nullptr);
    made.push_back(s);
    ASSERT_GE(DDS_TypeCode_add_member_exI(s, "low", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_long, DDS_TYPECODE_REQUIRED_MEMBER,
                                          DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, 3, DDS_BOOLEAN_TRUE, &error),
              0);
    ASSERT_GE(DDS_TypeCode_add_member_exI(s, "whole", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_long,
                                          DDS_TYPECODE_REQUIRED_MEMBER, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1,
                                          DDS_BOOLEAN_TRUE, &error),
              0);
    ASSERT_EQ(DDS_TypeCode_member_bits(s, 0, &error), 3);
    for (uint8_t little : {0, 1}) {
        SerializedTypeCode serialized(serializeTypeCode(s, little));
        for (const DDS_TypeCode *source : {(const DDS_TypeCode *)s, (const DDS_TypeCode *)serialized.get()}) {
            for (DDS_Long level : {1, 2}) {
                SCOPED_TRACE(std::to_string(little) + " " + std::to_string(level));
                DDS_TypeCode *copy = clone(source, level, &error);
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(DDS_TypeCode_member_bits(copy, 0, &error), 3);
                EXPECT_EQ(DDS_TypeCode_member_bits(copy, 1, &error), -1);
                EXPECT_EQ(error, 0);
            }
        }
    }
}

TEST_F(TypeCodeOptimizedClone, SerializedStructBecomesAPlainIndexedOne)
{
    DDS_TypeCode *s = t.structure("Point", 2,
                                  {{"x", t.primitive(DDS_TK_LONG)},
                                   {"label", t.string(20)},
                                   {"tags", t.array(t.primitive(DDS_TK_OCTET), {2, 3})}});
    for (uint8_t little : {0, 1}) {
        SerializedTypeCode serialized(serializeTypeCode(s, little));
        DDS_TCError error = -1;
        DDS_TypeCode *copy = clone(serialized.get(), 1, &error);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(error, 0);
        EXPECT_FALSE(QELCdrTypeCode_isSerialized(copy));
        EXPECT_NE(DDS_TypeCode_get_indexI(copy), nullptr);
        EXPECT_EQ(DDS_TypeCode_extensibility_kind(copy, nullptr), DDS_MUTABLE_EXTENSIBILITY);
        EXPECT_EQ(DDS_TypeCode_find_member_by_name(copy, "label", nullptr), 1);
        EXPECT_EQ(DDS_TypeCode_find_member_by_name(copy, "tags", nullptr), 2);
        EXPECT_EQ(DDS_TypeCode_element_count(DDS_TypeCode_member_type(copy, 2, nullptr), nullptr), 6u);
        QELBool equal = QEL_FALSE;
        ASSERT_TRUE(QELCdrTypeCode_equals(copy, serialized.get(), &equal));
        EXPECT_TRUE(equal);
    }
}

TEST_F(TypeCodeOptimizedClone, PrimitivesAreSharedAndUnionsEnumsValuesKeepTheirShape)
{
    DDS_TCError error = -1;
    EXPECT_EQ(clone(t.primitive(DDS_TK_SHORT), 1, &error), &DDS_g_tc_short);
    EXPECT_EQ(clone(t.primitive(DDS_TK_SHORT), 2, &error), &DDS_g_tc_short);

    DDS_TypeCode *u = t.unionType(
        "U", 1, t.primitive(DDS_TK_LONG), -1,
        {{"one", t.primitive(DDS_TK_OCTET), 2, -1, {7}}, {"three", t.primitive(DDS_TK_DOUBLE), 2, -1, {1, 2, 3}}});
    DDS_TypeCode *uc = clone(u, 1, &error);
    ASSERT_NE(uc, nullptr);
    EXPECT_EQ(uc->members[0].labelCount, 1u);
    EXPECT_EQ(uc->members[0].label, 7);
    ASSERT_NE(uc->members[1].labels, nullptr);
    EXPECT_EQ(uc->members[1].labels[2], 3);
    EXPECT_EQ(uc->members[1].bits, -1);

    DDS_TypeCode *e = clone(t.enumeration("E", {"A", "B"}), 1, &error);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->members[1].representationCount, 0);
    EXPECT_EQ(DDS_TypeCode_find_member_by_label(e, 1, nullptr), 1);

    DDS_TypeCode *v = clone(t.value("V", 1, nullptr, {{"a", t.primitive(DDS_TK_LONG)}}), 2, &error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->contentType, DDS_TypeCode_null());
    EXPECT_EQ(v->members[0].representationCount, 1);
}

TEST_F(TypeCodeOptimizedClone, InvalidLevelAndArguments)
{
    Capture capture;
    DDS_TCError error = 42;
    EXPECT_EQ(clone(t.primitive(DDS_TK_LONG), 3, &error), nullptr);
    EXPECT_EQ(error, 42);
    EXPECT_TRUE(capture.contains("!invalid optimization level")) << capture.output();
    EXPECT_EQ(DDS_TypeCodeFactory_clone_tc_optimizedI(factory, nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, DDS_TC_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(DDS_TypeCodeFactory_clone_tc_optimizedI(nullptr, t.primitive(DDS_TK_LONG), 0, nullptr), nullptr);
    /* A nested type that cannot be read fails the clone with its error and leaves nothing behind. */
    DDS_TypeCode *withoutDiscriminator = DDS_TypeCode_create_typecodeI(DDS_BOOLEAN_FALSE, DDS_TK_UNION);
    made.push_back(withoutDiscriminator);
    DDS_TypeCode *broken = t.structure("B", 1, {{"u", withoutDiscriminator}});
    EXPECT_EQ(DDS_TypeCodeFactory_clone_tc_optimizedI(factory, broken, 0, &error), nullptr);
    EXPECT_NE(error, 0);
}

} // namespace
