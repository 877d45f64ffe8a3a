#include <gtest/gtest.h>

#include <string.h>

#include "LogCapture.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/String.h"

namespace {

class SequenceCopyTest : public DDSLogCapture {
protected:
    void TearDown() override
    {
        DDS_StringSeq_finalize(&source_);
        DDS_StringSeq_finalize(&target_);
        DDSLogCapture::TearDown();
    }

    void fillSource(DDS_Long n, DDS_Long m)
    {
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&source_, n, m));
        for (DDS_Long i = 0; i < n; ++i) {
            char text[16];
            snprintf(text, sizeof(text), "v%d", (int)i);
            ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(&source_, i), text), nullptr);
        }
    }

    DDS_StringSeq source_ = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq target_ = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(SequenceCopyTest, EmptyTargetTakesTheSourceMaximum)
{
    fillSource(4, 10);
    ASSERT_EQ(DDS_StringSeq_copy(&target_, &source_), &target_);
    EXPECT_EQ(DDS_StringSeq_get_maximum(&target_), 10);
    EXPECT_EQ(DDS_StringSeq_get_length(&target_), 4);
    for (DDS_Long i = 0; i < 4; ++i) {
        EXPECT_STREQ(DDS_StringSeq_get(&target_, i), DDS_StringSeq_get(&source_, i));
        EXPECT_NE(DDS_StringSeq_get(&target_, i), DDS_StringSeq_get(&source_, i)); /* deep copy */
    }
}

TEST_F(SequenceCopyTest, LargeEnoughTargetKeepsItsMaximumAndTrailingValues)
{
    fillSource(4, 10);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&target_, 6, 6));
    for (DDS_Long i = 0; i < 6; ++i) {
        DDS_String_replace(DDS_StringSeq_get_reference(&target_, i), "old");
    }
    ASSERT_EQ(DDS_StringSeq_copy(&target_, &source_), &target_);
    EXPECT_EQ(DDS_StringSeq_get_maximum(&target_), 6);
    EXPECT_EQ(DDS_StringSeq_get_length(&target_), 4);
    ASSERT_TRUE(DDS_StringSeq_set_length(&target_, 6));
    EXPECT_STREQ(DDS_StringSeq_get(&target_, 5), "old");
}

TEST_F(SequenceCopyTest, CopyOntoItselfChangesNothing)
{
    fillSource(2, 2);
    ASSERT_EQ(DDS_StringSeq_copy(&source_, &source_), &source_);
    EXPECT_STREQ(DDS_StringSeq_get(&source_, 1), "v1");
}

TEST_F(SequenceCopyTest, UninitialisedSourceCopiesAsEmpty)
{
    DDS_StringSeq zeroed;
    memset(&zeroed, 0, sizeof(zeroed));
    ASSERT_EQ(DDS_StringSeq_copy(&target_, &zeroed), &target_);
    EXPECT_EQ(DDS_StringSeq_get_length(&target_), 0);
}

TEST_F(SequenceCopyTest, LoanedTargetTooSmallIsRefusedWithoutCopying)
{
    fillSource(3, 3);
    char a[4] = "aaa";
    char b[4] = "bbb";
    char *loaned[2] = {a, b};
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&target_, loaned, 0, 2));
    EXPECT_FALSE(DDS_StringSeq_copy_no_alloc(&target_, &source_));
    EXPECT_TRUE(logged("DDS_StringSeq_copy_no_alloc:ERROR: Sequence does not own element buffer\n")) << text();
    EXPECT_EQ(loaned[0], a);
    EXPECT_STREQ(a, "aaa");
    EXPECT_EQ(DDS_StringSeq_get_length(&target_), 0);
    /* copy cannot grow a loan either */
    EXPECT_EQ(DDS_StringSeq_copy(&target_, &source_), nullptr);
    ASSERT_TRUE(DDS_StringSeq_unloan(&target_));
}

TEST_F(SequenceCopyTest, CopyNoAllocIRefusesMoreElementsThanTheMaximum)
{
    fillSource(3, 3);
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&target_, 2));
    EXPECT_FALSE(DDS_StringSeq_copy_no_allocI(&target_, &source_));
    EXPECT_TRUE(logged("DDS_StringSeq_copy_no_allocI:available space 2 < 3\n")) << text();
}

TEST_F(SequenceCopyTest, DiscontiguousLoanWithMissingEntryFailsInsteadOfWritingThroughIt)
{
    DDS_Long values[1] = {5};
    DDS_Long *pointers[2] = {&values[0], nullptr};
    DDS_LongSeq target = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(&target, pointers, 0, 2));
    DDS_LongSeq source = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_set_length(&source, 2));
    *DDS_LongSeq_get_reference(&source, 0) = 7;
    EXPECT_FALSE(DDS_LongSeq_copy_no_alloc(&target, &source));
    EXPECT_EQ(values[0], 7);
    ASSERT_TRUE(DDS_LongSeq_unloan(&target));
    DDS_LongSeq_finalize(&source);
}

TEST_F(SequenceCopyTest, NullSourceIsNamed)
{
    EXPECT_EQ(DDS_StringSeq_copy(&target_, nullptr), nullptr);
    EXPECT_TRUE(logged("DDS_StringSeq_copy:ERROR: Bad parameter: src\n")) << text();
    EXPECT_FALSE(DDS_StringSeq_copy_no_alloc(&target_, nullptr));
    EXPECT_TRUE(logged("DDS_StringSeq_copy_no_alloc:ERROR: Bad parameter: src\n"));
}

} // namespace
