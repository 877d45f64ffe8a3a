#include <gtest/gtest.h>

#include <string.h>

#include "LogCapture.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/String.h"

namespace {

class SequenceOwnershipTest : public DDSLogCapture {
protected:
    void TearDown() override
    {
        DDS_StringSeq_finalize(&strings_);
        DDS_LongSeq_finalize(&longs_);
        DDSLogCapture::TearDown();
    }

    /* An owning sequence of n strings "s0", "s1", ... with maximum m. */
    void fill(DDS_Long n, DDS_Long m)
    {
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&strings_, n, m));
        for (DDS_Long i = 0; i < n; ++i) {
            char text[16];
            snprintf(text, sizeof(text), "s%d", (int)i);
            ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(&strings_, i), text), nullptr);
        }
    }

    DDS_StringSeq strings_ = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq longs_ = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(SequenceOwnershipTest, ZeroFilledRecordIsInitialisedOnFirstUse)
{
    DDS_LongSeq zeroed;
    memset(&zeroed, 0, sizeof(zeroed));
    EXPECT_EQ(DDS_LongSeq_get_length(&zeroed), 0);
    EXPECT_EQ(zeroed.magic, DDS_SEQUENCE_MAGIC_NUMBER);
    EXPECT_EQ(zeroed.owned, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(zeroed.absolute_maximum, 0x7FFFFFFFu);
    EXPECT_EQ(zeroed.element_allocation.pointer_members, 1);
    EXPECT_EQ(zeroed.element_allocation.optional_members, 0);
    EXPECT_EQ(zeroed.element_allocation.member_storage, 1);
    EXPECT_EQ(zeroed.element_deallocation.pointer_members, 1);
    EXPECT_EQ(zeroed.element_deallocation.optional_members, 1);
}

TEST_F(SequenceOwnershipTest, InitializeAnyMemberThroughTheGenericInitializer)
{
    DDS_StringSeq record;
    memset(&record, 0x5A, sizeof(record));
    DDS_Sequence_initializeI(&record);
    EXPECT_EQ(record.magic, DDS_SEQUENCE_MAGIC_NUMBER);
    EXPECT_EQ(record.contiguous_buffer, nullptr);
    EXPECT_EQ(record.discontiguous_buffer, nullptr);
    EXPECT_EQ(record.maximum, 0u);
    EXPECT_EQ(record.length, 0u);
    EXPECT_EQ(record.read_token1, nullptr);
    EXPECT_EQ(record.absolute_maximum, 0x7FFFFFFFu);
}

TEST_F(SequenceOwnershipTest, NullSelfIsReportedByName)
{
    EXPECT_FALSE(DDS_StringSeq_initialize(nullptr));
    EXPECT_EQ(DDS_StringSeq_get_length(nullptr), 0);
    EXPECT_EQ(DDS_StringSeq_get_maximum(nullptr), 0);
    EXPECT_FALSE(DDS_StringSeq_set_maximum(nullptr, 1));
    EXPECT_EQ(DDS_StringSeq_get_reference(nullptr, 0), nullptr);
    EXPECT_EQ(DDS_StringSeq_copy(nullptr, &strings_), nullptr);
    EXPECT_TRUE(logged("DDS_StringSeq_initialize:ERROR: Bad parameter: self\n")) << text();
    EXPECT_TRUE(logged("DDS_StringSeq_set_maximum:ERROR: Bad parameter: self\n"));
    EXPECT_TRUE(logged("DDS_StringSeq_copy:ERROR: Bad parameter: self\n"));
}

TEST_F(SequenceOwnershipTest, SetMaximumChecksItsArgumentAndState)
{
    EXPECT_TRUE(DDS_LongSeq_set_maximum(&longs_, 0)); /* same maximum: nothing to do */
    EXPECT_EQ(longs_.contiguous_buffer, nullptr);
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&longs_, -1));
    EXPECT_TRUE(logged("DDS_LongSeq_set_maximum:!assert max size must be positive\n")) << text();

    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&longs_, 3));
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&longs_, 4));
    EXPECT_TRUE(logged("!assert new max cannot be larger than absolute maximum\n"));
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&longs_, 3));
    EXPECT_FALSE(DDS_LongSeq_set_absolute_maximum(&longs_, 2));
    EXPECT_TRUE(logged("DDS_LongSeq_set_maximum:!assert new absolute max cannot be smaller than max\n"));
    EXPECT_TRUE(DDS_LongSeq_set_absolute_maximum(&longs_, 3)); /* equal to the maximum is fine */
}

TEST_F(SequenceOwnershipTest, ShrinkingKeepsLeadingElementsAndReleasesAllOldSlots)
{
    fill(4, 5);
    ASSERT_EQ(DDS_StringSeq_get_maximum(&strings_), 5);
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&strings_, 2));
    EXPECT_EQ(DDS_StringSeq_get_maximum(&strings_), 2);
    EXPECT_EQ(DDS_StringSeq_get_length(&strings_), 2);
    EXPECT_STREQ(DDS_StringSeq_get(&strings_, 0), "s0");
    EXPECT_STREQ(DDS_StringSeq_get(&strings_, 1), "s1");
    /* The sanitizer reports any of the five old strings left unreleased. */
}

TEST_F(SequenceOwnershipTest, LengthShrinksWithoutReleasingAndGrowsBackToKeptValues)
{
    fill(3, 3);
    ASSERT_TRUE(DDS_StringSeq_set_length(&strings_, 1));
    EXPECT_EQ(DDS_StringSeq_get_reference(&strings_, 1), nullptr);
    ASSERT_TRUE(DDS_StringSeq_set_length(&strings_, 3));
    EXPECT_STREQ(DDS_StringSeq_get(&strings_, 2), "s2");
}

TEST_F(SequenceOwnershipTest, SetLengthGrowsToExactlyTheLengthWithNullStrings)
{
    ASSERT_TRUE(DDS_StringSeq_set_length(&strings_, 3));
    EXPECT_EQ(DDS_StringSeq_get_maximum(&strings_), 3);
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_EQ(DDS_StringSeq_get(&strings_, i), nullptr);
    }
    /* Growing copies every element, and copying a NULL string fails: nothing changes. */
    EXPECT_FALSE(DDS_StringSeq_set_maximum(&strings_, 5));
    EXPECT_EQ(DDS_StringSeq_get_maximum(&strings_), 3);
    EXPECT_EQ(DDS_StringSeq_get_length(&strings_), 3);
}

TEST_F(SequenceOwnershipTest, SetLengthRefusesNegativeAndBeyondAbsoluteMaximum)
{
    EXPECT_FALSE(DDS_LongSeq_set_length(&longs_, -1));
    EXPECT_TRUE(logged("DDS_LongSeq_set_length:available space 2147483647 < -1\n")) << text();
    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&longs_, 2));
    EXPECT_FALSE(DDS_LongSeq_set_length(&longs_, 3));
    EXPECT_TRUE(logged("available space 2 < 3\n"));
    EXPECT_EQ(DDS_LongSeq_get_length(&longs_), 0);
}

TEST_F(SequenceOwnershipTest, EnsureLengthGrowsToTheGivenMaximum)
{
    EXPECT_FALSE(DDS_LongSeq_ensure_length(&longs_, 5, 3));
    EXPECT_TRUE(logged("DDS_LongSeq_ensure_length:available space 3 < 5\n")) << text();

    ASSERT_TRUE(DDS_LongSeq_ensure_length(&longs_, 5, 8));
    EXPECT_EQ(DDS_LongSeq_get_maximum(&longs_), 8);
    EXPECT_EQ(DDS_LongSeq_get_length(&longs_), 5);
    EXPECT_TRUE(logged("DDS_LongSeq_ensure_length:memory allocation: original 0, new 8\n"));
    for (DDS_Long i = 0; i < 5; ++i) {
        EXPECT_EQ(DDS_LongSeq_get(&longs_, i), 0); /* plain slots come zero-filled */
    }
}

TEST_F(SequenceOwnershipTest, EnsureLengthAnnouncesGrowthOnlyAtLocalStatusLevel)
{
    DDSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_WARNING;
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&longs_, 1, 2));
    EXPECT_FALSE(logged("memory allocation"));
}

TEST_F(SequenceOwnershipTest, OutOfRangeAccess)
{
    fill(2, 2);
    EXPECT_EQ(DDS_StringSeq_get_reference(&strings_, 2), nullptr);
    EXPECT_EQ(DDS_StringSeq_get_reference(&strings_, -1), nullptr);
    EXPECT_TRUE(logged("DDS_StringSeq_get_reference:!assert index out of bounds\n")) << text();
    EXPECT_STREQ(DDS_StringSeq_get(&strings_, 2), "s0");
    EXPECT_TRUE(logged("DDS_StringSeq_get:!assert index out of bounds\n"));
    DDS_LongSeq empty = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_LongSeq_get(&empty, 0), 0); /* no element at all: a zero value */
}

TEST_F(SequenceOwnershipTest, OversizedBufferIsRefusedRatherThanWrapped)
{
    /* 0x7FFFFFFF eight-byte slots exceed the heap's range; the product must not wrap. */
    DDS_StringSeq big = DDS_SEQUENCE_INITIALIZER;
    EXPECT_FALSE(DDS_StringSeq_set_maximum(&big, 0x7FFFFFFF));
    EXPECT_TRUE(logged("DDS_StringSeq_set_maximum:!malloc 17179869176 bytes\n")) << text();
    EXPECT_EQ(big.maximum, 0u);
    EXPECT_EQ(big.contiguous_buffer, nullptr);
}

TEST_F(SequenceOwnershipTest, AllocationSettingsOnlyWhileEmpty)
{
    const DDS_ElementAllocationParams_t settings = {0, 0, 0};
    EXPECT_FALSE(DDS_LongSeq_set_element_allocation_params(&longs_, nullptr));
    EXPECT_TRUE(logged("DDS_LongSeq_set_element_allocation_params:ERROR: Bad parameter: params\n")) << text();
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&longs_, 4));
    EXPECT_FALSE(DDS_LongSeq_set_element_allocation_params(&longs_, &settings));
    EXPECT_TRUE(logged("!assert Member allocation parameters can be configured only when the maximum size of the "
                       "sequence is 0\n"));
    ASSERT_TRUE(DDS_LongSeq_finalize(&longs_));
    ASSERT_TRUE(DDS_LongSeq_set_element_allocation_params(&longs_, &settings));
    EXPECT_EQ(longs_.element_allocation.member_storage, 0);

    const DDS_ElementDeallocationParams_t release = {0, 0};
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&longs_, 2));
    EXPECT_TRUE(DDS_LongSeq_set_element_deallocation_params(&longs_, &release)); /* allowed at any time */
    EXPECT_EQ(longs_.element_deallocation.optional_members, 0);
}

TEST_F(SequenceOwnershipTest, ReadTokensRoundTrip)
{
    int a = 0;
    int b = 0;
    DDS_LongSeq_set_read_tokenI(&longs_, &a, &b);
    void *first = nullptr;
    void *second = nullptr;
    DDS_LongSeq_get_read_tokenI(&longs_, &first, &second);
    EXPECT_EQ(first, &a);
    EXPECT_EQ(second, &b);
    DDS_LongSeq_get_read_tokenI(&longs_, &first, nullptr);
    EXPECT_TRUE(logged("DDS_LongSeq_get_read_tokenI:ERROR: Failed to get token (NULL)\n")) << text();
}

} // namespace
