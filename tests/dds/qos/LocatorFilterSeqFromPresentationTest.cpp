#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/LogCapture.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/LocatorFilter.h"

namespace {

class LocatorFilterSeqFromPresentation : public DDSLogCapture {
protected:
    void SetUp() override
    {
        DDSLogCapture::SetUp();
        memset(entries_, 0, sizeof(entries_));
        entries_[0].locators.count = 2;
        entries_[0].locators.locator[1].port = 7411;
        entries_[0].filterExpression = "a = 1";
        entries_[0].filterExpressionLength = 6;
        entries_[1].locators.count = 1;
        entries_[1].locators.locator[0].kind = 1;
        entries_[1].filterExpression = "b";
        entries_[1].filterExpressionLength = 2;
        list_ = {4, 2, entries_};
    }

    void TearDown() override
    {
        DDS_LocatorFilterSeq_finalize(&seq_);
        DDSLogCapture::TearDown();
    }

    PRESLocatorFilter entries_[2];
    PRESSequenceLocatorFilterPolicy list_{};
    DDS_LocatorFilterSeq seq_ = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(LocatorFilterSeqFromPresentation, OwnedSequenceTakesCopies)
{
    ASSERT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&seq_, &list_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LocatorFilterSeq_get_maximum(&seq_), 4);
    ASSERT_EQ(DDS_LocatorFilterSeq_get_length(&seq_), 2);
    DDS_LocatorFilter_t *first = DDS_LocatorFilterSeq_get_reference(&seq_, 0);
    EXPECT_STREQ(first->filter_expression, "a = 1");
    EXPECT_NE((const char *)first->filter_expression, entries_[0].filterExpression);
    ASSERT_EQ(DDS_LocatorSeq_get_length(&first->locators), 2);
    EXPECT_EQ(DDS_LocatorSeq_get_reference(&first->locators, 1)->port, 7411u);
    DDS_LocatorFilter_t *second = DDS_LocatorFilterSeq_get_reference(&seq_, 1);
    EXPECT_STREQ(second->filter_expression, "b");
    EXPECT_EQ(DDS_LocatorSeq_get_reference(&second->locators, 0)->kind, 1);
}

TEST_F(LocatorFilterSeqFromPresentation, EmptySourceEmptiesAndSharedStorageIsLeftAlone)
{
    ASSERT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&seq_, &list_), DDS_RETCODE_OK);
    PRESSequenceLocatorFilterPolicy shared = {4, 2,
                                              (PRESLocatorFilter *)DDS_LocatorFilterSeq_get_contiguous_bufferI(&seq_)};
    EXPECT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&seq_, &shared), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LocatorFilterSeq_get_length(&seq_), 2);

    PRESSequenceLocatorFilterPolicy empty = {0, 0, nullptr};
    ASSERT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&seq_, &empty), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LocatorFilterSeq_get_length(&seq_), 0);
}

TEST_F(LocatorFilterSeqFromPresentation, LoanedSequenceStoresExpressionsBehindItsElements)
{
    DDS_LocatorFilter_t room[4];
    memset(room, 0, sizeof(room));
    for (DDS_LocatorFilter_t &filter : room) {
        DDS_LocatorFilter_t_initialize(&filter);
    }
    ASSERT_TRUE(DDS_LocatorFilterSeq_loan_contiguous(&seq_, room, 0, 4));
    ASSERT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&seq_, &list_), DDS_RETCODE_OK);
    const char *behind = (const char *)&room[2];
    EXPECT_EQ(room[0].filter_expression, behind);
    EXPECT_STREQ(room[0].filter_expression, "a = 1");
    EXPECT_EQ(room[1].filter_expression, behind + 6);
    EXPECT_STREQ(room[1].filter_expression, "b");
    EXPECT_EQ(DDS_LocatorSeq_get_length(&room[0].locators), 2);
    ASSERT_TRUE(DDS_LocatorFilterSeq_unloan(&seq_));
    DDS_LocatorSeq_finalize(&room[0].locators);
    DDS_LocatorSeq_finalize(&room[1].locators);
}

TEST_F(LocatorFilterSeqFromPresentation, LoanWithoutRoomForTheExpressionsIsRefused)
{
    DDS_LocatorFilter_t room[2];
    memset(room, 0, sizeof(room));
    ASSERT_TRUE(DDS_LocatorFilterSeq_loan_contiguous(&seq_, room, 0, 2));
    EXPECT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&seq_, &list_), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(logged("!not enough space in sequence\n")) << text();
    EXPECT_EQ(room[0].filter_expression, nullptr);

    list_.length = 3;
    ASSERT_TRUE(DDS_LocatorFilterSeq_unloan(&seq_));
    ASSERT_TRUE(DDS_LocatorFilterSeq_loan_contiguous(&seq_, room, 0, 2));
    EXPECT_EQ(DDS_LocatorFilterSeq_from_presentation_sequence(&seq_, &list_), DDS_RETCODE_ERROR);
    ASSERT_TRUE(DDS_LocatorFilterSeq_unloan(&seq_));
}

} // namespace
