#include <gtest/gtest.h>

#include "dds/infrastructure/LogCapture.h"
#include "dds/qos/QosPolicyCount.h"

namespace {

class QosPolicyCountSeqFromPresentation : public DDSLogCapture {
protected:
    void TearDown() override
    {
        DDS_QosPolicyCountSeq_finalize(&seq_);
        DDSLogCapture::TearDown();
    }
    DDS_QosPolicyCountSeq seq_ = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(QosPolicyCountSeqFromPresentation, KeepsPositiveCountsInOrder)
{
    const DDS_PresentationQosPolicyCount entries[] = {{4, 2}, {7, 0}, {9, 1}, {11, -1}};
    ASSERT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&seq_, entries, 4), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_QosPolicyCountSeq_get_length(&seq_), 2);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&seq_, 0).policy_id, 4);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&seq_, 0).count, 2);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&seq_, 1).policy_id, 9);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&seq_, 1).count, 1);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_maximum(&seq_), 4);
}

TEST_F(QosPolicyCountSeqFromPresentation, ReusesALargeEnoughBuffer)
{
    ASSERT_TRUE(DDS_QosPolicyCountSeq_set_maximum(&seq_, 9));
    const DDS_PresentationQosPolicyCount entries[] = {{2, 5}};
    ASSERT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&seq_, entries, 1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_maximum(&seq_), 9);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_length(&seq_), 1);
}

TEST_F(QosPolicyCountSeqFromPresentation, ALoanTooSmallCannotBeResized)
{
    DDS_QosPolicyCount room[1];
    ASSERT_TRUE(DDS_QosPolicyCountSeq_loan_contiguous(&seq_, room, 0, 1));
    const DDS_PresentationQosPolicyCount entries[] = {{1, 1}, {2, 1}};
    EXPECT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&seq_, entries, 2), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(logged("!unable to resize sequence\n")) << text();
    ASSERT_TRUE(DDS_QosPolicyCountSeq_unloan(&seq_));
}

} // namespace
