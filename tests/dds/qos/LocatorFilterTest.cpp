#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/LocatorFilter.h"

namespace {

TEST(LocatorFilterCopy, ReusesLongEnoughExpressionStorageAndReplacesShortOne)
{
    DDS_LocatorFilter_t source;
    DDS_LocatorFilter_t target;
    ASSERT_TRUE(DDS_LocatorFilter_t_initialize(&source));
    ASSERT_TRUE(DDS_LocatorFilter_t_initialize(&target));
    ASSERT_TRUE(DDS_LocatorSeq_set_length(&source.locators, 2));
    DDS_LocatorSeq_get_reference(&source.locators, 1)->port = 7400;

    target.filter_expression = DDS_String_dup("0123456789");
    char *held = target.filter_expression;
    source.filter_expression = DDS_String_dup("x>1");
    ASSERT_TRUE(DDS_LocatorFilter_t_copy(&target, &source));
    EXPECT_EQ(target.filter_expression, held);
    EXPECT_STREQ(target.filter_expression, "x>1");
    ASSERT_EQ(DDS_LocatorSeq_get_length(&target.locators), 2);
    EXPECT_EQ(DDS_LocatorSeq_get_reference(&target.locators, 1)->port, 7400u);

    DDS_String_replace(&source.filter_expression, "a longer one");
    ASSERT_TRUE(DDS_LocatorFilter_t_copy(&target, &source));
    EXPECT_STREQ(target.filter_expression, "a longer one");

    DDS_String_replace(&source.filter_expression, nullptr);
    ASSERT_TRUE(DDS_LocatorFilter_t_copy(&target, &source));
    EXPECT_EQ(target.filter_expression, nullptr);

    DDS_LocatorSeq_finalize(&source.locators);
    DDS_LocatorSeq_finalize(&target.locators);
}

TEST(LocatorFilterSeq, CopyAndShrinkReleaseEveryElement)
{
    DDS_LocatorFilterSeq source = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LocatorFilterSeq_set_length(&source, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(&source, i);
        DDS_String_replace(&filter->filter_expression, i == 2 ? "z = 2" : "y = 0");
        ASSERT_TRUE(DDS_LocatorSeq_set_length(&filter->locators, 1));
    }
    DDS_LocatorFilterSeq target = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_LocatorFilterSeq_copy(&target, &source), &target);
    EXPECT_STREQ(DDS_LocatorFilterSeq_get_reference(&target, 2)->filter_expression, "z = 2");
    ASSERT_TRUE(DDS_LocatorFilterSeq_set_maximum(&target, 1));
    EXPECT_TRUE(DDS_LocatorFilterSeq_finalize(&target));
    EXPECT_TRUE(DDS_LocatorFilterSeq_finalize(&source));
}

} // namespace
