#include <gtest/gtest.h>
#include <vector>

#include "HandBuiltTypes.h"
#include "dds/typecode/TypeCodeFactory.h"

namespace {

/*
 * A sparse member may carry several representations (each its own id and
 * type). Every way of duplicating a TypeCode must keep them all, and the
 * member's own type must still read as its first representation's.
 */
class TypeCodeSparseRepresentations : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_TypeCodeFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        DDS_TCError error = -1;
        bounded = DDS_TypeCodeFactory_create_string_tc(factory, 12, &error);
        ASSERT_NE(bounded, nullptr);
        sparse = t.structure("P", 1,
                             {{"a", t.primitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 10},
                              {"b", bounded, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 20}},
                             DDS_TK_SPARSE, &QELCdrTypeCode_g_null);
        DDS_TypeCode_Member *b = &sparse->members[1];
        representations = {{20, 0, -1, bounded}, {21, 0, -1, &DDS_g_tc_short}, {22, 0, -1, &DDS_g_tc_long}};
        b->representations = representations.data();
        b->representationCount = (uint16_t)representations.size();
    }
    void TearDown() override
    {
        for (DDS_TypeCode *tc : made) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
        }
        DDS_TypeCodeFactory_delete_tc(factory, bounded, nullptr);
        DDS_TypeCodeFactory_finalize_instance();
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        if (tc != nullptr && !DDS_TypeCode_is_static(tc)) {
            made.push_back(tc);
        }
        return tc;
    }

    /* The three representations of member 1 as the accessors read them, and the member's own type (the first's). */
    static void expectRepresentations(const DDS_TypeCode *tc)
    {
        DDS_TCError error = -1;
        ASSERT_EQ(DDS_TypeCode_member_representation_count(tc, 1, &error), 3);
        EXPECT_EQ(error, 0);
        const DDS_Long ids[] = {20, 21, 22};
        const DDS_TCKind kinds[] = {DDS_TK_STRING, DDS_TK_SHORT, DDS_TK_LONG};
        for (DDS_UnsignedLong j = 0; j < 3; ++j) {
            EXPECT_EQ(DDS_TypeCode_member_representation_id(tc, 1, j, &error), ids[j]) << j;
            DDS_TypeCode *type = DDS_TypeCode_member_representation_type(tc, 1, j, &error);
            ASSERT_NE(type, nullptr) << j;
            EXPECT_EQ(DDS_TypeCode_kind(type, &error), kinds[j]) << j;
            EXPECT_EQ(error, 0) << j;
        }
        EXPECT_EQ(DDS_TypeCode_length(DDS_TypeCode_member_representation_type(tc, 1, 0, &error), &error), 12u);
        DDS_TypeCode *own = DDS_TypeCode_member_type(tc, 1, &error);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(DDS_TypeCode_kind(own, &error), DDS_TK_STRING);
        EXPECT_EQ(DDS_TypeCode_length(own, &error), 12u);
        DDS_Long representation = -1;
        EXPECT_EQ(DDS_TypeCode_find_member_by_id(tc, &representation, 22, &error), 1);
        EXPECT_EQ(representation, 2);
    }

    HandBuiltTypes t;
    DDS_TypeCodeFactory *factory = nullptr;
    DDS_TypeCode *bounded = nullptr;
    DDS_TypeCode *sparse = nullptr;
    std::vector<DDS_TypeCode_Representation> representations;
    std::vector<DDS_TypeCode *> made;
};

TEST_F(TypeCodeSparseRepresentations, TheSourceReadsAsDescribed)
{
    expectRepresentations(sparse);
}

TEST_F(TypeCodeSparseRepresentations, APlainCloneKeepsThemAll)
{
    DDS_TCError error = -1;
    DDS_TypeCode *copy = keep(DDS_TypeCodeFactory_clone_tc(factory, sparse, &error));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, 0);
    expectRepresentations(copy);
    QELBool equal = QEL_FALSE;
    ASSERT_TRUE(QELCdrTypeCode_equals(copy, sparse, &equal));
    EXPECT_TRUE(equal);
}

TEST_F(TypeCodeSparseRepresentations, AnOptimizedCloneKeepsThemAllAtEveryLevel)
{
    for (DDS_Long level : {0, 1, 2}) {
        DDS_TCError error = -1;
        DDS_TypeCode *copy = keep(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, sparse, level, &error));
        ASSERT_NE(copy, nullptr) << level;
        EXPECT_EQ(error, 0) << level;
        expectRepresentations(copy);
        QELBool equal = QEL_FALSE;
        ASSERT_TRUE(QELCdrTypeCode_equals(copy, sparse, &equal)) << level;
        EXPECT_TRUE(equal) << level;
    }
}

TEST_F(TypeCodeSparseRepresentations, TheSerializedFormAndItsClonesKeepThemAll)
{
    for (uint8_t little : {0, 1}) {
        std::vector<unsigned char> bytes = serializeTypeCode(sparse, little);
        ASSERT_FALSE(bytes.empty());
        SerializedTypeCode serialized(bytes);
        expectRepresentations(serialized.get());
        for (DDS_Long level : {0, 1, 2}) {
            DDS_TCError error = -1;
            DDS_TypeCode *copy =
                keep(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, serialized.get(), level, &error));
            ASSERT_NE(copy, nullptr) << level;
            EXPECT_EQ(error, 0) << level;
            expectRepresentations(copy);
            QELBool equal = QEL_FALSE;
            ASSERT_TRUE(QELCdrTypeCode_equals(copy, serialized.get(), &equal)) << level;
            EXPECT_TRUE(equal) << level;
        }
    }
}

TEST_F(TypeCodeSparseRepresentations, ACopyIntoARecordKeepsThemAllAndReleasesThemOnce)
{
    DDS_TypeCode copy;
    DDS_TCError error = -1;
    ASSERT_TRUE(DDS_TypeCodeFactory_copy_tcI(factory, &copy, sparse, &error));
    EXPECT_EQ(error, 0);
    expectRepresentations(&copy);
    EXPECT_NE(DDS_TypeCode_member_representation_type(&copy, 1, 0, nullptr), bounded);
    DDS_TypeCodeFactory_finalize_tcI(factory, &copy, &error);
    EXPECT_EQ(copy.members, nullptr);
    EXPECT_EQ(DDS_TypeCode_length(bounded, nullptr), 12u);
}

} // namespace
