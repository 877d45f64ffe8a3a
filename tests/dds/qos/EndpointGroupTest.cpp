#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EndpointGroup.h"

TEST(EndpointGroupTest, CopyReusesALongEnoughBufferAndListsCompareInOrder)
{
    DDS_EndpointGroupSeq groups = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&groups, 2, 2));
    DDS_EndpointGroupSeq_get_reference(&groups, 0)->role_name = DDS_String_dup("writers");
    DDS_EndpointGroupSeq_get_reference(&groups, 0)->quorum_count = 2;
    DDS_EndpointGroupSeq_get_reference(&groups, 1)->quorum_count = 1;

    DDS_EndpointGroupSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr, DDS_EndpointGroupSeq_copy(&copy, &groups));
    EXPECT_TRUE(DDS_EndpointGroupSeq_equals(&copy, &groups));
    DDS_EndpointGroup_t *first = DDS_EndpointGroupSeq_get_reference(&copy, 0);
    char *buffer = first->role_name;
    DDS_EndpointGroup_t shorter = {(char *)"w", 2};
    ASSERT_TRUE(DDS_EndpointGroup_t_copy(first, &shorter));
    EXPECT_EQ(buffer, first->role_name);
    EXPECT_STREQ("w", first->role_name);
    EXPECT_FALSE(DDS_EndpointGroupSeq_equals(&copy, &groups));
    DDS_EndpointGroup_t unnamed = {nullptr, 2};
    ASSERT_TRUE(DDS_EndpointGroup_t_copy(first, &unnamed));
    EXPECT_EQ(nullptr, first->role_name);
    EXPECT_TRUE(DDS_EndpointGroup_t_equals(first, &unnamed));
    EXPECT_TRUE(DDS_EndpointGroupSeq_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_EndpointGroupSeq_equals(&copy, nullptr));
    DDS_EndpointGroupSeq_finalize(&copy);
    DDS_EndpointGroupSeq_finalize(&groups);
}

TEST(EndpointGroupTest, GrowthPreparesGroupsWithoutARoleAndAQuorumOfOne)
{
    DDS_EndpointGroupSeq groups = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&groups, 1, 3));
    DDS_EndpointGroupSeq_get_reference(&groups, 0)->role_name = DDS_String_dup("readers");
    DDS_EndpointGroupSeq_get_reference(&groups, 0)->quorum_count = 4;
    ASSERT_TRUE(DDS_EndpointGroupSeq_set_length(&groups, 3));
    for (DDS_Long i = 1; i < 3; ++i) {
        EXPECT_EQ(nullptr, DDS_EndpointGroupSeq_get_reference(&groups, i)->role_name) << i;
        EXPECT_EQ(1, DDS_EndpointGroupSeq_get_reference(&groups, i)->quorum_count) << i;
    }
    ASSERT_TRUE(DDS_EndpointGroupSeq_set_maximum(&groups, 4));
    EXPECT_STREQ("readers", DDS_EndpointGroupSeq_get_reference(&groups, 0)->role_name);
    EXPECT_EQ(4, DDS_EndpointGroupSeq_get_reference(&groups, 0)->quorum_count);
    ASSERT_TRUE(DDS_EndpointGroupSeq_set_length(&groups, 4));
    EXPECT_EQ(1, DDS_EndpointGroupSeq_get_reference(&groups, 3)->quorum_count);
    DDS_EndpointGroupSeq_finalize(&groups);
}
