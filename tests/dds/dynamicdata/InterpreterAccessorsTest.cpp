#include <gtest/gtest.h>
#include <string.h>

#include "../typecode/TypeCodeTestSupport.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2SequenceMember.h"
#include "reda/InlineMemory.h"

namespace {

/* A sample's memory and a 32-byte value block outside it, as the accessors see them. */
class InterpreterAccessors : public ::testing::Test {
protected:
    void SetUp() override
    {
        REDAInlineMemoryProperty p;
        REDAInlineMemory_getDefaultProperty(&p);
        p.size = 4096;
        memory = REDAInlineMemory_new(&p);
        ASSERT_NE(memory, nullptr);
        userData = {&memory, QEL_TRUE};
        memset(value, 0, sizeof(value));
    }
    void TearDown() override { REDAInlineMemory_delete(memory); }
    uint32_t referenceAt(uint64_t offset)
    {
        uint32_t r;
        memcpy(&r, value + offset, 4);
        return r;
    }

    REDAInlineMemory *memory = nullptr;
    DDS_DynamicData2InterpreterUserData userData{};
    alignas(8) unsigned char value[32];
};

TEST_F(InterpreterAccessors, StringLengthKeepsTextOnlyWhenItFits)
{
    uint8_t status = 9;
    QELXCdrAccessResult r =
        DDS_DynamicData2Interpreter_setStringLength(&status, value, 8, 4, nullptr, nullptr, 0, 0, &userData);
    ASSERT_EQ(status, 0);
    ASSERT_NE(r.address, nullptr);
    strcpy(static_cast<char *>(r.address), "hello");
    uint32_t length = 0;
    QELXCdrAccessResult got =
        DDS_DynamicData2Interpreter_getStringValuePointer(value, &length, 4, 0, nullptr, nullptr, 0, &userData);
    EXPECT_EQ(got.value, 0u);
    EXPECT_EQ(length, 6u);
    EXPECT_STREQ(static_cast<char *>(got.address), "hello");

    QELXCdrAccessResult same =
        DDS_DynamicData2Interpreter_setStringLength(&status, value, 4, 4, nullptr, nullptr, 0, 0, &userData);
    EXPECT_EQ(same.address, r.address);
    EXPECT_STREQ(static_cast<char *>(same.address), "hello");

    QELXCdrAccessResult bigger =
        DDS_DynamicData2Interpreter_setStringLength(&status, value, 200, 4, nullptr, nullptr, 0, 0, &userData);
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(static_cast<char *>(bigger.address), "");
    EXPECT_EQ(REDAInlineMemory_getBufferFromReference(memory, referenceAt(4)), bigger.address);

    DDS_DynamicData2Interpreter_finalizeExternalMember(value, 4, nullptr, nullptr, &userData);
    EXPECT_EQ(referenceAt(4), 0u);
    got = DDS_DynamicData2Interpreter_getStringValuePointer(value, &length, 4, 0, nullptr, nullptr, 0, &userData);
    EXPECT_EQ(got.value, 1u);
    EXPECT_EQ(length, 0u);
}

TEST_F(InterpreterAccessors, WideStringLengthCountsSixteenBitCharacters)
{
    uint8_t status = 9;
    QELXCdrAccessResult r =
        DDS_DynamicData2Interpreter_setWstringLength(&status, value, 3, 0, nullptr, nullptr, 0, 0, &userData);
    ASSERT_EQ(status, 0);
    EXPECT_GE(REDAInlineMemBlock_getSize(r.address), 6);
    const char16_t text[] = u"ab";
    memcpy(r.address, text, sizeof(text));
    uint32_t length = 0;
    DDS_DynamicData2Interpreter_getWstringValuePointer(value, &length, 0, 0, nullptr, nullptr, 0, &userData);
    EXPECT_EQ(length, 3u);
}

TEST_F(InterpreterAccessors, AbsentOptionalIsMadeOnlyWhenAsked)
{
    const DDS_TypeCode *longType = DDS_TypeCodeSupport2_getSharedPrimitiveTypeCode(DDS_TK_LONG);
    QELXCdrAccessResult r = DDS_DynamicData2Interpreter_getExternalMemberValuePointer(value, nullptr, 8, 0, longType,
                                                                                      nullptr, 0, &userData);
    EXPECT_EQ(r.value, 1u);
    EXPECT_EQ(r.address, nullptr);
    EXPECT_EQ(referenceAt(8), 0u);
    r = DDS_DynamicData2Interpreter_getExternalMemberValuePointer(value, nullptr, 8, 0, longType, nullptr, 1,
                                                                  &userData);
    ASSERT_EQ(r.value, 0u);
    EXPECT_GE(REDAInlineMemBlock_getSize(r.address), 4);
    EXPECT_NE(referenceAt(8), 0u);
    DDS_DynamicData2Interpreter_finalizeExternalMember(value, 8, longType, nullptr, &userData);
    EXPECT_EQ(referenceAt(8), 0u);
}

TEST_F(InterpreterAccessors, SequenceGrowsKeepingItsElements)
{
    DDS_TypeCode *sequence = tcSequence(&DDS_g_tc_long, 100);
    DDS_TCError ex = 0;
    DDS_TypeCodeSupport2_generateOffsets(sequence, &ex);
    ASSERT_EQ(ex, 0);
    uint8_t status = 9;
    QELXCdrAccessResult r = DDS_DynamicData2Interpreter_setSequenceMemberElementCount(&status, value, 3, 0, sequence,
                                                                                      nullptr, 0, 0, &userData, 4);
    ASSERT_EQ(status, 0);
    int32_t elements[3] = {7, 8, 9};
    memcpy(r.address, elements, sizeof(elements));
    r = DDS_DynamicData2Interpreter_setSequenceMemberElementCount(&status, value, 6, 0, sequence, nullptr, 0, 0,
                                                                  &userData, 4);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(memcmp(r.address, elements, sizeof(elements)), 0);
    DDS_DynamicData2SequenceMember s;
    memcpy(&s, value, sizeof(s));
    EXPECT_EQ(s.length, 6u);
    EXPECT_EQ(s.maximum, 6u);
    EXPECT_EQ(s.elementSize, 4u);
    uint32_t length = 0;
    QELXCdrAccessResult got = DDS_DynamicData2Interpreter_getSequenceMemberValuePointer(value, &length, 0, 0, sequence,
                                                                                        nullptr, 0, &userData);
    EXPECT_EQ(got.address, r.address);
    EXPECT_EQ(length, 6u);

    DDS_DynamicData2Interpreter_finalizeSequenceMember(value, 0, sequence, nullptr, &userData);
    memcpy(&s, value, sizeof(s));
    EXPECT_EQ(s.buffer, 0u);
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.maximum, 0u);
    EXPECT_EQ(s.elementSize, 4u);
    DDS_TypeCode_delete_sample_access_information(sequence, &ex);
    tcDelete(sequence);
}

TEST_F(InterpreterAccessors, RefusedGrowthLeavesTheSequenceUnchanged)
{
    DDS_DynamicData2SequenceMember s = {2, 2, 0, 0};
    EXPECT_EQ(DDS_DynamicData2SequenceMember_ensureLength(&s, nullptr, nullptr, &memory, 3, 3, 0), 1);
    EXPECT_EQ(s.maximum, 2u);
    s.elementSize = 0x10000;
    EXPECT_EQ(DDS_DynamicData2SequenceMember_ensureLength(&s, nullptr, nullptr, &memory, 3, 0x10000, 0), 1);
    EXPECT_EQ(s.maximum, 2u);
    EXPECT_EQ(s.buffer, 0u);
    /* Not above the maximum: only the length moves. */
    EXPECT_EQ(DDS_DynamicData2SequenceMember_ensureLength(&s, nullptr, nullptr, &memory, 1, 2, 0), 0);
    EXPECT_EQ(s.length, 1u);
}

} // namespace
