#include <gtest/gtest.h>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/Property.h"
#include "reda/FastBufferPool.h"

namespace {

struct PropertySeqPoolTest : ::testing::Test {
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    REDAFastBufferPool *pool = nullptr;
    char name0[3] = "n0", value0[3] = "v0", name1[3] = "n1", value1[3] = "v1";
    PRESProperty elements[2] = {{name0, value0, 1}, {name1, value1, 0}};
    PRESPropertyQosPolicy core = {2, 2, elements, 0, 0, nullptr};
    void SetUp() override
    {
        property.growth = {1, 1, 0};
        property.zeroBufferContent = QEL_TRUE;
        pool = REDAFastBufferPool_new((int32_t)(4 * sizeof(DDS_Property_t)), (int32_t)alignof(DDS_Property_t), &property);
        ASSERT_NE(nullptr, pool);
    }
    void TearDown() override { REDAFastBufferPool_delete(pool); }
};

} // namespace

TEST_F(PropertySeqPoolTest, ALoanedListIsFilledAndTheBufferGoesBack)
{
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, 4));
    EXPECT_FALSE(DDS_PropertySeq_has_ownership(&list));
    ASSERT_EQ(2, DDS_PropertySeq_get_length(&list));
    EXPECT_STREQ("v1", DDS_PropertySeq_get_reference(&list, 1)->value);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, DDS_PropertySeq_get_reference(&list, 0)->propagate);
    {
        PolicyLogCapture log;
        DDS_PropertySeq second = DDS_SEQUENCE_INITIALIZER;
        EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&second, &core, pool, 4));
        EXPECT_TRUE(log.contains("ERROR: Out of resources for element buffer pool"));
    }
    DDS_PropertySeq_finalize_loan_from_pool(&list, pool);
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&list));
    DDS_TagSeq tags = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TagSeq_from_presentation_sequence_loan_from_pool(&tags, &core, pool, 2));
    DDS_TagSeq_finalize_loan_from_pool(&tags, pool);
}

TEST_F(PropertySeqPoolTest, ALoanLargerThanThePoolBufferOrTheCoreListIsRefused)
{
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    PolicyLogCapture log;
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, 5));
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, 1));
    EXPECT_TRUE(log.contains("not enough space in sequence"));
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&list));
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, 2));
    DDS_PropertySeq_finalize_loan_from_pool(&list, pool);
}
