#include <gtest/gtest.h>

#include "LogCapture.h"
#include "dds/infrastructure/Sequence.h"

namespace {

class SequenceLoanTest : public DDSLogCapture {
protected:
    DDS_LongSeq seq_ = DDS_SEQUENCE_INITIALIZER;
    DDS_Long buffer_[4] = {10, 11, 12, 13};
};

TEST_F(SequenceLoanTest, ContiguousLoanTakesTheBufferAsIs)
{
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq_, buffer_, 2, 4));
    EXPECT_FALSE(DDS_LongSeq_has_ownership(&seq_));
    EXPECT_EQ(DDS_LongSeq_get_contiguous_bufferI(&seq_), buffer_);
    EXPECT_EQ(DDS_LongSeq_get_length(&seq_), 2);
    EXPECT_EQ(DDS_LongSeq_get(&seq_, 1), 11);
    ASSERT_TRUE(DDS_LongSeq_set_length(&seq_, 4)); /* within the loan */
    EXPECT_EQ(DDS_LongSeq_get(&seq_, 3), 13);

    EXPECT_FALSE(DDS_LongSeq_set_length(&seq_, 5));
    EXPECT_TRUE(logged("DDS_LongSeq_ensure_length:ERROR: Sequence does not own element buffer\n")) << text();
    EXPECT_FALSE(DDS_LongSeq_finalize(&seq_));
    EXPECT_TRUE(logged("!assert buffer must not be loaned\n"));
    EXPECT_EQ(DDS_LongSeq_get_contiguous_bufferI(&seq_), buffer_); /* the loan stays */

    ASSERT_TRUE(DDS_LongSeq_unloan(&seq_));
    EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq_));
    EXPECT_EQ(DDS_LongSeq_get_maximum(&seq_), 0);
    EXPECT_EQ(DDS_LongSeq_get_contiguous_bufferI(&seq_), nullptr);
    EXPECT_EQ(buffer_[0], 10); /* the caller's buffer is untouched */
}

TEST_F(SequenceLoanTest, DiscontiguousLoanReadsThroughPointers)
{
    DDS_Long *pointers[2] = {&buffer_[3], &buffer_[0]};
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(&seq_, pointers, 2, 2));
    EXPECT_EQ(DDS_LongSeq_get_discontiguous_bufferI(&seq_), pointers);
    EXPECT_EQ(DDS_LongSeq_get(&seq_, 0), 13);
    EXPECT_EQ(DDS_LongSeq_get_reference(&seq_, 1), &buffer_[0]);
    ASSERT_TRUE(DDS_LongSeq_unloan(&seq_));
    EXPECT_EQ(DDS_LongSeq_get_discontiguous_bufferI(&seq_), nullptr);
}

struct LoanRefusal {
    DDS_Long length;
    DDS_Long maximum;
    bool nullBuffer;
    const char *message;
};

TEST_F(SequenceLoanTest, LoanArgumentsAreChecked)
{
    const LoanRefusal cases[] = {
        {-1, 4, false, "DDS_LongSeq_loan_contiguous:!assert negative argument\n"},
        {6, 4, false, "DDS_LongSeq_loan_contiguous:available space 4 < 6\n"},
        {0, 1, true, "!assert NULL buffer can't have non-zero maximum\n"},
    };
    for (const LoanRefusal &c : cases) {
        text().clear();
        EXPECT_FALSE(DDS_LongSeq_loan_contiguous(&seq_, c.nullBuffer ? nullptr : buffer_, c.length, c.maximum));
        EXPECT_TRUE(logged(c.message)) << text();
        EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq_));
    }
    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq_, 3));
    EXPECT_FALSE(DDS_LongSeq_loan_contiguous(&seq_, buffer_, 1, 4));
    EXPECT_TRUE(logged("!assert new_max greater than absolute maximum size\n"));
}

TEST_F(SequenceLoanTest, LoanNeedsAnEmptySequence)
{
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&seq_, 1));
    EXPECT_FALSE(DDS_LongSeq_loan_contiguous(&seq_, buffer_, 1, 4));
    EXPECT_TRUE(logged("DDS_LongSeq_loan_contiguous:!assert max size must be 0\n")) << text();
    ASSERT_TRUE(DDS_LongSeq_finalize(&seq_));
    EXPECT_TRUE(DDS_LongSeq_loan_contiguous(&seq_, buffer_, 1, 4));
    EXPECT_TRUE(DDS_LongSeq_unloan(&seq_));
}

TEST_F(SequenceLoanTest, EmptyLoanAndUnloanOfAnOwningSequence)
{
    EXPECT_FALSE(DDS_LongSeq_unloan(&seq_));
    EXPECT_TRUE(logged("DDS_LongSeq_unloan:!assert buffer must be loaned\n")) << text();
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq_, nullptr, 0, 0));
    EXPECT_FALSE(DDS_LongSeq_has_ownership(&seq_));
    EXPECT_TRUE(DDS_LongSeq_unloan(&seq_));
}

TEST_F(SequenceLoanTest, LoanOverAnEmptyLoanOfTheOtherKindReadsTheNewBuffer)
{
    /* An empty loan leaves the maximum 0, so another loan may follow it without an unloan. */
    DDS_Long *stale[1] = {&buffer_[3]};
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(&seq_, stale, 0, 0));
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq_, buffer_, 2, 4));
    EXPECT_EQ(DDS_LongSeq_get_discontiguous_bufferI(&seq_), nullptr);
    EXPECT_EQ(DDS_LongSeq_get_reference(&seq_, 1), &buffer_[1]);
    EXPECT_EQ(DDS_LongSeq_get(&seq_, 0), 10);
    ASSERT_TRUE(DDS_LongSeq_unloan(&seq_));

    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq_, buffer_, 0, 0));
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(&seq_, stale, 1, 1));
    EXPECT_EQ(DDS_LongSeq_get_contiguous_bufferI(&seq_), nullptr);
    EXPECT_EQ(DDS_LongSeq_get(&seq_, 0), 13);
    ASSERT_TRUE(DDS_LongSeq_unloan(&seq_));
}

} // namespace
