#include <gtest/gtest.h>

#include "dds/infrastructure/Sequence.h"

namespace {

TEST(OctetSeqFromArray, CopiesIntoAnOwnedBuffer)
{
    const DDS_Octet octets[5] = {1, 2, 3, 4, 5};
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_from_array(&seq, octets, 5));
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&seq), 5);
    EXPECT_EQ(DDS_OctetSeq_get_length(&seq), 5);
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&seq));
    EXPECT_NE(DDS_OctetSeq_get_contiguous_bufferI(&seq), octets);
    for (DDS_Long i = 0; i < 5; ++i) {
        EXPECT_EQ(DDS_OctetSeq_get(&seq, i), octets[i]);
    }

    ASSERT_TRUE(DDS_OctetSeq_from_array(&seq, nullptr, 0));
    EXPECT_EQ(DDS_OctetSeq_get_length(&seq), 0);
    DDS_OctetSeq_finalize(&seq);
}

TEST(OctetSeqFromArray, RefusesANegativeLength)
{
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    const DDS_Octet octets[1] = {9};
    EXPECT_FALSE(DDS_OctetSeq_from_array(&seq, octets, -1));
    EXPECT_EQ(DDS_OctetSeq_get_length(&seq), 0);
}

} // namespace
