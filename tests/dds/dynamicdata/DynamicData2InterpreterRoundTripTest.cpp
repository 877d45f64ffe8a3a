#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../../support/ModuleLogCapture.h"
#include "../typecode/TypeCodeTestSupport.h"
#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2Settings.h"
#include "reda/InlineMemory.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/TypePlugin.h"
#include "xcdr/XCdrLog.h"

namespace {

/*
 * A dynamic-data sample keeps strings and sequence buffers as 32-bit
 * references into its memory: the interpreter must reach them through the
 * accessors, by the member slot, and treat "no value" as empty.
 * final struct S { long a; string s; sequence<long> q; sequence<string> ss; @optional long o; @optional string os; }
 */
class InterpreterRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_TypeCode *tc = tcStruct("S", DDS_FINAL_EXTENSIBILITY);
        tcAdd(tc, "a", &DDS_g_tc_long);
        DDS_TypeCode *str = tcString(QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "s", str);
        DDS_TypeCode *longs = tcSequence(tcClone(&DDS_g_tc_long), QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "q", longs);
        DDS_TypeCode *strings = tcSequence(tcString(QEL_CDR_TYPECODE_UNBOUNDED), QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "ss", strings);
        if (withOptionals) {
            tcAdd(tc, "o", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
            tcAdd(tc, "os", str, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        }
        tcDelete(str);
        tcDelete(longs);
        tcDelete(strings);
        source = tc;
        entry = DDS_DynamicData2_assert_typecode(&programs, tc, 1, 2);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(programs, nullptr);
        type = entry->typeCode;
        plugin = DDS_TypeCodeSupport2_getTypePlugin(type);
        ASSERT_NE(plugin, nullptr);
        REDAInlineMemoryProperty p;
        REDAInlineMemory_getDefaultProperty(&p);
        p.size = 8192;
        memory = REDAInlineMemory_new(&p);
        ASSERT_NE(memory, nullptr);
        userData = {&memory, QEL_TRUE};
        memset(&serializer, 0, sizeof(serializer));
        serializer.programs = &programs->programs;
        serializer.context.userParam = &userData;
        serializer.context.logDataErrors = serializer.context.logStreamErrors = 1;
    }
    void TearDown() override
    {
        if (memory != nullptr)
            REDAInlineMemory_delete(memory);
        tcDelete(source);
        DDS_TypeCodeFactory_finalize_instance();
    }

    char *newSample()
    {
        uint32_t size = DDS_TypeCodeSupport2_getValueSize(type);
        char *values = static_cast<char *>(REDAInlineMemory_reserveBuffer(&memory, (int32_t)size, QEL_TRUE));
        EXPECT_NE(values, nullptr);
        memset(values, 0x5A, size);
        EXPECT_TRUE(plugin->initializeSample(values, type, nullptr, &userData, plugin->pluginData));
        return values;
    }
    uint32_t offsetOf(uint32_t member) { return DDS_TypeCodeSupport2_getMemberOffset(type, member); }
    void setString(char *base, uint64_t offset, const char *text, const DDS_TypeCode *stringType)
    {
        uint8_t status = 1;
        QELXCdrAccessResult r = DDS_DynamicData2Interpreter_setStringLength(
            &status, base, (uint32_t)strlen(text) + 1, offset, stringType, nullptr, 0, 0, &userData);
        ASSERT_EQ(status, 0);
        memcpy(r.address, text, strlen(text) + 1);
    }
    std::string getString(char *base, uint64_t offset)
    {
        uint32_t length = 0;
        QELXCdrAccessResult r =
            DDS_DynamicData2Interpreter_getStringValuePointer(base, &length, offset, 0, nullptr, nullptr, 0, &userData);
        return r.address != nullptr ? std::string(static_cast<char *>(r.address)) : std::string("<none>");
    }
    char *setSequence(char *base, uint32_t member, uint32_t count)
    {
        uint8_t status = 1;
        const DDS_TypeCode *sequence = type->members[member].type;
        QELXCdrAccessResult r = sequence->sampleAccessInfo->prepareMember(
            &status, base, count, offsetOf(member), sequence, &type->members[member], 0, 1, &userData);
        EXPECT_EQ(status, 0);
        return static_cast<char *>(r.address);
    }
    void fill(char *values)
    {
        int32_t a = 7;
        memcpy(values + offsetOf(0), &a, 4);
        setString(values, offsetOf(1), "hi", type->members[1].type);
        char *q = setSequence(values, 2, 2);
        int32_t elements[2] = {1, 2};
        memcpy(q, elements, sizeof(elements));
        char *ss = setSequence(values, 3, 2);
        const DDS_TypeCode *element = type->members[3].type->contentType;
        setString(ss, 0, "x", element);
        ss = setSequence(values, 3, 2); /* found again: a reservation may move the memory */
        setString(ss, 4, "yz", element);
    }
    std::vector<unsigned char> serialize(const char *values, QELCdrEncapsulationId id)
    {
        std::vector<unsigned char> buffer(256, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(buffer.data()), (int32_t)buffer.size());
        ModuleLogCapture<&QELXCdrLog_g_masks, QELXCdrLog_setMasks, true> cap;
        EXPECT_TRUE(QELXCdrTypePlugin_serializeSample(&serializer, values, &stream, QEL_TRUE, id, QEL_TRUE, nullptr))
            << cap.output();
        buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
        return buffer;
    }
    bool deserialize(char *values, std::vector<unsigned char> &bytes)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        ModuleLogCapture<&QELXCdrLog_g_masks, QELXCdrLog_setMasks, true> cap;
        bool ok = QELXCdrTypePlugin_deserializeSample(&serializer, values, &stream, QEL_TRUE, QEL_TRUE, nullptr);
        EXPECT_TRUE(ok) << cap.output();
        return ok;
    }
    void finalize(char *values)
    {
        QELXCdrSampleContext context = {&userData, 0, 0, QEL_XCDR_BINDING_DYNAMIC_DATA};
        EXPECT_TRUE(QELXCdrSampleInterpreter_finalizeSample(values, type, plugin->pluginData->finalizeProgram, nullptr,
                                                            &context));
    }

    bool withOptionals = false;
    DDS_TypeCode *source = nullptr;
    DDS_TypeCodeFactoryTypeCodeData *entry = nullptr;
    DDS_TypeCodeFactoryTypeCodeProgramsData *programs = nullptr;
    DDS_TypeCode *type = nullptr;
    DDS_DynamicData2XCdrTypePlugin *plugin = nullptr;
    REDAInlineMemory *memory = nullptr;
    DDS_DynamicData2InterpreterUserData userData{};
    QELXCdrTypePlugin serializer;
};

/* Built independently: struct.pack('<i', 7) ... for {7, "hi", [1, 2], ["x", "yz"]} in little-endian CDR. */
const unsigned char kExpectedLittleEndian[] = {0x00, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                               0x68, 0x69, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                               0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                               0x78, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x79, 0x7a, 0x00};

TEST_F(InterpreterRoundTrip, InitializedSampleSerializesEmptyValuesWithoutFailing)
{
    char *values = newSample();
    std::vector<unsigned char> bytes = serialize(values, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    /* a = 0, s = "" (length 1), q and ss empty */
    const unsigned char expected[] = {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 1, 0, 0, 0,
                                      0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, std::vector<unsigned char>(expected, expected + sizeof(expected)));
    finalize(values);
}

TEST_F(InterpreterRoundTrip, ReferencedValuesSerializeAndComeBack)
{
    char *values = newSample();
    fill(values);
    std::vector<unsigned char> bytes = serialize(values, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    EXPECT_EQ(bytes,
              std::vector<unsigned char>(kExpectedLittleEndian, kExpectedLittleEndian + sizeof(kExpectedLittleEndian)));

    char *copy = newSample();
    ASSERT_TRUE(deserialize(copy, bytes));
    int32_t a = 0;
    memcpy(&a, copy + offsetOf(0), 4);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(getString(copy, offsetOf(1)), "hi");
    uint32_t length = 0;
    QELXCdrAccessResult q = DDS_DynamicData2Interpreter_getSequenceMemberValuePointer(
        copy, &length, offsetOf(2), 0, nullptr, &type->members[2], 0, &userData);
    ASSERT_EQ(length, 2u);
    int32_t elements[2];
    memcpy(elements, q.address, sizeof(elements));
    EXPECT_EQ(elements[0], 1);
    EXPECT_EQ(elements[1], 2);
    QELXCdrAccessResult ss = DDS_DynamicData2Interpreter_getSequenceMemberValuePointer(
        copy, &length, offsetOf(3), 0, nullptr, &type->members[3], 0, &userData);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(getString(static_cast<char *>(ss.address), 0), "x");
    EXPECT_EQ(getString(static_cast<char *>(ss.address), 4), "yz");
    /* Serialized again, the copy gives the same bytes (big-endian too). */
    EXPECT_EQ(serialize(copy, QEL_CDR_ENCAPSULATION_ID_CDR_LE), bytes);
    std::vector<unsigned char> big = serialize(copy, QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    char *third = newSample();
    ASSERT_TRUE(deserialize(third, big));
    EXPECT_EQ(serialize(third, QEL_CDR_ENCAPSULATION_ID_CDR_LE), bytes);
    finalize(values);
    finalize(copy);
    finalize(third);
}

TEST_F(InterpreterRoundTrip, CopyDuplicatesReferencedValues)
{
    char *values = newSample();
    fill(values);
    char *copy = newSample();
    finalize(copy); /* the byte copy replaces what the destination held */
    QELXCdrSampleContext from = {&userData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
    QELXCdrSampleContext to = {&userData, 0, 0, QEL_XCDR_BINDING_DYNAMIC_DATA};
    ModuleLogCapture<&QELXCdrLog_g_masks, QELXCdrLog_setMasks, true> cap;
    ASSERT_TRUE(
        QELXCdrSampleInterpreter_copySample(copy, values, type, plugin->pluginData->finalizeProgram, &from, &to))
        << cap.output();
    finalize(values);
    /* The source's blocks are gone: the copy holds its own. */
    EXPECT_EQ(getString(copy, offsetOf(1)), "hi");
    EXPECT_EQ(serialize(copy, QEL_CDR_ENCAPSULATION_ID_CDR_LE),
              std::vector<unsigned char>(kExpectedLittleEndian, kExpectedLittleEndian + sizeof(kExpectedLittleEndian)));
    finalize(copy);
}

class InterpreterRoundTripOptional : public InterpreterRoundTrip {
protected:
    void SetUp() override
    {
        withOptionals = true;
        InterpreterRoundTrip::SetUp();
    }
};

TEST_F(InterpreterRoundTripOptional, AbsentAndPresentOptionalMembersComeBack)
{
    char *values = newSample();
    fill(values);
    std::vector<unsigned char> absent = serialize(values, QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    char *copy = newSample();
    ASSERT_TRUE(deserialize(copy, absent));
    EXPECT_EQ(getString(copy, offsetOf(5)), "<none>");
    uint32_t reference = 1;
    memcpy(&reference, copy + offsetOf(4), 4);
    EXPECT_EQ(reference, 0u);

    QELXCdrAccessResult o = DDS_DynamicData2Interpreter_getExternalMemberValuePointer(
        values, nullptr, offsetOf(4), 0, type->members[4].type, &type->members[4], 1, &userData);
    ASSERT_EQ(o.value, 0u);
    int32_t eleven = 11;
    memcpy(o.address, &eleven, 4);
    setString(values, offsetOf(5), "opt", type->members[5].type);
    std::vector<unsigned char> present = serialize(values, QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    EXPECT_GT(present.size(), absent.size());
    char *third = newSample();
    ASSERT_TRUE(deserialize(third, present));
    EXPECT_EQ(getString(third, offsetOf(5)), "opt");
    QELXCdrAccessResult got = DDS_DynamicData2Interpreter_getExternalMemberValuePointer(
        third, nullptr, offsetOf(4), 0, type->members[4].type, &type->members[4], 0, &userData);
    ASSERT_EQ(got.value, 0u);
    int32_t back = 0;
    memcpy(&back, got.address, 4);
    EXPECT_EQ(back, 11);
    EXPECT_EQ(serialize(third, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), present);
    finalize(values);
    finalize(copy);
    finalize(third);
}

} // namespace
