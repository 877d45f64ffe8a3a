#include <gtest/gtest.h>
#include <string.h>

#include "../typecode/TypeCodeTestSupport.h"
#include "dds/dynamicdata/DynamicData2InterpreterPlainSequence.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/Heap.h"

namespace {

class PlainSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        longs = tcSequence(tcClone(&DDS_g_tc_long), 5);
        strings = tcSequence(tcString(QEL_CDR_TYPECODE_UNBOUNDED), QEL_CDR_TYPECODE_UNBOUNDED);
        memset(&optional, 0, sizeof(optional));
        optional.flags = 0; /* neither key nor required: held through a pointer */
        memset(&required, 0, sizeof(required));
        required.flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        memset(sample, 0, sizeof(sample));
    }
    void TearDown() override
    {
        tcDelete(longs);
        tcDelete(strings);
        DDS_TypeCodeFactory_finalize_instance();
    }
    DDS_TypeCode *longs = nullptr;
    DDS_TypeCode *strings = nullptr;
    DDS_TypeCode_Member optional;
    DDS_TypeCode_Member required;
    alignas(8) unsigned char sample[sizeof(DDS_Sequence) + 16];
};

TEST_F(PlainSequence, PointerMemberIsMadeOnlyWhenAllocating)
{
    uint8_t status = 9;
    QELXCdrAccessResult r =
        DDS_Sequence_set_member_element_count(&status, sample, 3, 8, longs, &optional, 0, 0, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.address, nullptr);
    DDS_Sequence *made = nullptr;
    memcpy(&made, sample + 8, sizeof(made));
    EXPECT_EQ(made, nullptr);

    r = DDS_Sequence_set_member_element_count(&status, sample, 3, 8, longs, &optional, 1, 0, nullptr);
    ASSERT_EQ(status, 0);
    memcpy(&made, sample + 8, sizeof(made));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->maximum, 5u); /* not trimmed: room for the bound */
    EXPECT_EQ(made->length, 3u);
    EXPECT_EQ(r.address, made->contiguous_buffer);
    uint32_t length = 0;
    QELXCdrAccessResult got =
        DDS_Sequence_get_member_value_pointer(sample, &length, 8, 0, longs, &optional, 0, nullptr);
    EXPECT_EQ(got.value, 0u);
    EXPECT_EQ(length, 3u);

    r = DDS_Sequence_set_member_element_count(&status, sample, 2, 8, longs, &optional, 1, 1, nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(made->maximum, 2u); /* trimmed to the count */
    EXPECT_EQ(made->length, 2u);
    QELOsapiHeap_freeBufferNotAligned(made->contiguous_buffer);
    QELOsapiHeap_freeStructure(made);
}

TEST_F(PlainSequence, InlineRecordRefusesCountBeyondItsRoomWithoutTrim)
{
    DDS_Sequence *inlineRecord = reinterpret_cast<DDS_Sequence *>(sample);
    ASSERT_TRUE(DDS_ShortSeq_initialize(inlineRecord));
    uint8_t status = 0;
    DDS_Sequence_set_member_element_count(&status, sample, 4, 0, longs, &required, 1, 0, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(inlineRecord->length, 0u);
    QELXCdrAccessResult r =
        DDS_Sequence_set_member_element_count(&status, sample, 4, 0, longs, &required, 1, 1, nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(inlineRecord->maximum, 4u);
    EXPECT_EQ(inlineRecord->length, 4u);
    int32_t zero[4] = {1, 1, 1, 1};
    memcpy(zero, r.address, sizeof(zero));
    for (int32_t v : zero)
        EXPECT_EQ(v, 0);
    QELOsapiHeap_freeBufferNotAligned(inlineRecord->contiguous_buffer);
}

TEST_F(PlainSequence, RebuildingFreesTheOldStrings)
{
    DDS_Sequence *s = DDS_Sequence_create_or_trim_from_tc(nullptr, 0, strings->contentType, 2, DDS_BOOLEAN_TRUE);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->maximum, 2u);
    char **texts = reinterpret_cast<char **>(s->contiguous_buffer);
    EXPECT_EQ(texts[0], nullptr);
    QELOsapiHeap_allocateString(&texts[0], 3);
    strcpy(texts[0], "abc");
    /* Rebuilt for 1: the old text is freed (the sanitizer build reports a leak otherwise). */
    ASSERT_EQ(DDS_Sequence_create_or_trim_from_tc(s, 0, strings->contentType, 1, DDS_BOOLEAN_TRUE), s);
    EXPECT_EQ(s->maximum, 1u);
    EXPECT_EQ(reinterpret_cast<char **>(s->contiguous_buffer)[0], nullptr);
    QELOsapiHeap_freeBufferNotAligned(s->contiguous_buffer);
    QELOsapiHeap_freeStructure(s);
}

} // namespace
