#include <gtest/gtest.h>

#include "LogCapture.h"
#include "dds/infrastructure/Cookie.h"

namespace {

class CookieTest : public DDSLogCapture {};

TEST_F(CookieTest, CopyFinalizeAndNullArguments)
{
    const DDS_Octet octets[3] = {7, 8, 9};
    DDS_Cookie_t source = DDS_COOKIE_DEFAULT;
    ASSERT_TRUE(DDS_OctetSeq_from_array(&source.value, octets, 3));
    DDS_Cookie_t target;
    ASSERT_TRUE(DDS_Cookie_initialize_ex(&target, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_Cookie_t_copy(&target, &source), &target);
    EXPECT_EQ(DDS_OctetSeq_get_length(&target.value), 3);
    EXPECT_EQ(DDS_OctetSeq_get(&target.value, 2), 9);
    EXPECT_TRUE(DDS_Cookie_t_finalize(&target));
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&target.value), 0);
    EXPECT_TRUE(DDS_Cookie_t_finalize(&source));

    EXPECT_EQ(DDS_Cookie_t_copy(&target, nullptr), nullptr);
    EXPECT_TRUE(logged("DDS_Cookie_t_copy:ERROR: Bad parameter: src\n")) << text();
    EXPECT_FALSE(DDS_Cookie_initialize_ex(nullptr, 0, 0));
    EXPECT_TRUE(logged("DDS_Cookie_initialize_ex:ERROR: Failed to initialize sample\n"));
    EXPECT_FALSE(DDS_Cookie_t_initialize(nullptr));
}

TEST_F(CookieTest, FinalizeLeavesALoanedValueAlone)
{
    DDS_Octet octets[2] = {1, 2};
    DDS_Cookie_t cookie = DDS_COOKIE_DEFAULT;
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&cookie.value, octets, 2, 2));
    EXPECT_TRUE(DDS_Cookie_t_finalize(&cookie));
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_bufferI(&cookie.value), octets);
    EXPECT_FALSE(logged("maximum to 0"));
    ASSERT_TRUE(DDS_OctetSeq_unloan(&cookie.value));
}

TEST_F(CookieTest, CookieSequenceCopiesEachCookieDeeply)
{
    const DDS_Octet octets[2] = {4, 5};
    DDS_CookieSeq source = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_CookieSeq_set_length(&source, 2));
    ASSERT_TRUE(DDS_OctetSeq_from_array(&DDS_CookieSeq_get_reference(&source, 1)->value, octets, 2));
    DDS_CookieSeq target = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_CookieSeq_copy(&target, &source), &target);
    DDS_Cookie_t *copied = DDS_CookieSeq_get_reference(&target, 1);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(DDS_OctetSeq_get(&copied->value, 1), 5);
    EXPECT_NE(DDS_OctetSeq_get_contiguous_bufferI(&copied->value),
              DDS_OctetSeq_get_contiguous_bufferI(&DDS_CookieSeq_get_reference(&source, 1)->value));
    EXPECT_TRUE(DDS_CookieSeq_finalize(&target));
    EXPECT_TRUE(DDS_CookieSeq_finalize(&source));
}

} // namespace
