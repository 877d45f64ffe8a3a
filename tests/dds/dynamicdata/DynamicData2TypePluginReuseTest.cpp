#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"
#include "reda/InlineMemory.h"

namespace {

/*
 * A reader sample used again for the next message: whatever it held before
 * (values in memory the trim setting makes anew, a stored serialized form,
 * or a reference to an earlier message's buffer), it ends with the new
 * message's values and nothing of the old. struct R { @key long id; string text; }.
 */
class PluginSampleReuse : public DynamicData2PluginFixture {
protected:
    void make(bool trim, bool keepSerialized)
    {
        DDS_TypeCode *tc = keep(tcStruct("R", DDS_FINAL_EXTENSIBILITY));
        tcAdd(tc, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        DDS_TypeCode *str = tcString(QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "text", str);
        tcDelete(str);
        DDS_DynamicDataTypeProperty property = dd2TypeProperty();
        property.trim = trim ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        property.keepSerialized = keepSerialized ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        attach(tc, property);
    }
    std::vector<unsigned char> message(int32_t id, const char *text)
    {
        DDS_DynamicData *sample = newSample();
        EXPECT_EQ(setValue<int32_t>(sample->_dynamicData2, nullptr, 1, id), DDS_RETCODE_OK);
        EXPECT_EQ(setString(sample->_dynamicData2, nullptr, 2, text), DDS_RETCODE_OK);
        return serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    }
    /* Deserializes into the given sample; keepMode points at 0 to keep the form (where the endpoint keeps it). */
    bool into(DDS_DynamicData *sample, std::vector<unsigned char> &bytes, const unsigned char *keepMode = nullptr)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        void *target = sample;
        return DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                      const_cast<unsigned char *>(keepMode)) != 0;
    }
    void expect(DDS_DynamicData *sample, int32_t id, const char *text)
    {
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        EXPECT_EQ(dd->_flags & (DDS_DYNAMIC_DATA2_FLAG_SERIALIZED | DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER), 0u);
        int32_t value = 0;
        char buffer[32] = {};
        EXPECT_EQ(getValue(dd, nullptr, 1, DDS_TK_LONG, &value), DDS_RETCODE_OK);
        EXPECT_EQ(getString(dd, nullptr, 2, buffer, sizeof(buffer)), DDS_RETCODE_OK);
        EXPECT_EQ(value, id);
        EXPECT_STREQ(buffer, text);
    }
};

TEST_F(PluginSampleReuse, TrimmedSampleTakesEachMessageInFreshMemory)
{
    make(true, false);
    std::vector<unsigned char> first = message(1, "a rather longer first text");
    std::vector<unsigned char> second = message(2, "short");
    DDS_DynamicData *sample = receive(first);
    ASSERT_NE(sample, nullptr);
    expect(sample, 1, "a rather longer first text");
    ASSERT_TRUE(into(sample, second));
    expect(sample, 2, "short");
    EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR_LE), second);
    giveBack(sample);
}

/* Untrimmed, a sample that takes message after message gives the previous message's texts back each time. */
TEST_F(PluginSampleReuse, UntrimmedSampleDoesNotGrowWithEachMessage)
{
    make(false, false);
    const std::string longText(30, 'x'); /* within what expect() reads */
    std::vector<unsigned char> first = message(1, longText.c_str());
    DDS_DynamicData *sample = receive(first);
    ASSERT_NE(sample, nullptr);
    int32_t settled = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<unsigned char> next = message(round, round % 2 == 0 ? longText.c_str() : "short");
        ASSERT_TRUE(into(sample, next));
        expect(sample, round, round % 2 == 0 ? longText.c_str() : "short");
        if (round == 1)
            settled = REDAInlineMemory_getTotalSize(sample->_dynamicData2->_memoryManager);
    }
    EXPECT_EQ(REDAInlineMemory_getTotalSize(sample->_dynamicData2->_memoryManager), settled);
    giveBack(sample);
}

TEST_F(PluginSampleReuse, SampleReferringToAnEarlierBufferTakesTheNextMessageAsValues)
{
    make(false, true);
    std::vector<unsigned char> first = message(1, "kept");
    std::vector<unsigned char> second = message(2, "values");
    /* Kept by reference to the caller's buffer: the pointer held that buffer. */
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(first.data()), (int32_t)first.size());
    void *referring = first.data();
    const unsigned char keepMode = 0;
    ASSERT_TRUE(DDS_DynamicData2TypePlugin_deserialize(&defaults, &referring, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                       const_cast<unsigned char *>(&keepMode)));
    DDS_DynamicData *sample = static_cast<DDS_DynamicData *>(referring);
    ASSERT_NE(sample->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER, 0u);
    /* The next message deserialized into it: the old buffer is left alone, the values are the new ones. */
    ASSERT_TRUE(into(sample, second));
    std::fill(first.begin(), first.end(), 0);
    expect(sample, 2, "values");
    EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR_LE), second);
    giveBack(sample);
}

/*
 * A sample that keeps the message's serialized form holds no laid-out members: reading one would take the
 * encapsulation header or the payload for its value, writing one would overwrite them. Every member access is
 * refused and the sample goes out as it came.
 */
TEST_F(PluginSampleReuse, KeptSampleRefusesMemberAccessAndStaysAsReceived)
{
    make(false, true);
    std::vector<unsigned char> wire = message(0x0A0B0C0D, "kept");
    const unsigned char keepMode = 0;
    DDS_DynamicData *kept = receive(wire, const_cast<unsigned char *>(&keepMode));
    ASSERT_NE(kept, nullptr);
    DDS_DynamicData2 *dd = kept->_dynamicData2;
    ASSERT_NE(dd->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
    struct Case {
        const char *what;
        DDS_ReturnCode_t (*run)(DDS_DynamicData2 *dd);
    };
    const Case cases[] = {
        {"get id",
         [](DDS_DynamicData2 *d) {
             int32_t id = 7;
             DDS_ReturnCode_t rc = getValue<int32_t>(d, nullptr, 1, DDS_TK_LONG, &id);
             return id == 7 ? rc : DDS_RETCODE_ERROR;
         }},
        {"get text",
         [](DDS_DynamicData2 *d) {
             char text[16] = {'z', 0};
             DDS_ReturnCode_t rc = getString(d, nullptr, 2, text, sizeof(text));
             return strcmp(text, "z") == 0 ? rc : DDS_RETCODE_ERROR;
         }},
        {"set id", [](DDS_DynamicData2 *d) { return setValue<int32_t>(d, nullptr, 1, 5); }},
        {"set text", [](DDS_DynamicData2 *d) { return setString(d, nullptr, 2, "other"); }},
        {"clear id", [](DDS_DynamicData2 *d) { return DDS_DynamicData2_clear_memberI(d, 1, nullptr, nullptr); }},
        {"clear all", [](DDS_DynamicData2 *d) { return DDS_DynamicData2_clear_all_members(d); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DynamicDataCapture capture;
        EXPECT_EQ(c.run(dd), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(capture.contains("The sample holds its serialized form")) << capture.output();
    }
    EXPECT_NE(dd->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
    EXPECT_EQ(serialize(kept, QEL_CDR_ENCAPSULATION_ID_CDR_LE), wire);
    giveBack(kept);
}

TEST_F(PluginSampleReuse, KeyOfAKeptSampleComesFromItsStoredForm)
{
    make(false, true);
    std::vector<unsigned char> wire = message(0x0A0B0C0D, "kept");
    const unsigned char keepMode = 0;
    DDS_DynamicData *kept = receive(wire, const_cast<unsigned char *>(&keepMode));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
    std::vector<unsigned char> key(32, 0xEE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(key.data()), (int32_t)key.size());
    ASSERT_TRUE(DDS_DynamicData2TypePlugin_serialize_key(&defaults, kept, &stream, QEL_TRUE,
                                                         QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_TRUE, nullptr));
    key.resize((size_t)(stream.currentPosition - stream.bufferStart));
    EXPECT_EQ(key, (std::vector<unsigned char>{0x00, 0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D}));
    /* The endpoint's temporary sample lent its memory for it and holds nothing afterwards. */
    EXPECT_EQ(data.temporarySample->_dynamicData2->_values, nullptr);
    giveBack(kept);
}

TEST_F(PluginSampleReuse, KeptFormLargerThanTheInitialAreaIsStoredWhole)
{
    make(false, true);
    /* XCDR1 little-endian by hand: the fixture's writer buffer is smaller than this message. */
    const uint32_t characters = (uint32_t)data.memorySettings.size * 2u + 100u;
    std::vector<unsigned char> wire = {0x00, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    for (int b = 0; b < 4; ++b)
        wire.push_back((unsigned char)((characters + 1u) >> (8 * b)));
    for (uint32_t i = 0; i < characters; ++i)
        wire.push_back((unsigned char)('a' + i % 26));
    wire.push_back(0);
    const unsigned char keepMode = 0;
    DDS_DynamicData *kept = receive(wire, const_cast<unsigned char *>(&keepMode));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
    EXPECT_EQ(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER, 0u);
    /* A copy: the message's buffer may be reused at once. */
    const std::vector<unsigned char> sent = wire;
    std::fill(wire.begin(), wire.end(), 0);
    std::vector<unsigned char> out(sent.size() + 16, 0xEE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(out.data()), (int32_t)out.size());
    ASSERT_TRUE(DDS_DynamicData2TypePlugin_serialize(&defaults, kept, &stream, QEL_TRUE,
                                                     QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_TRUE, nullptr));
    out.resize((size_t)(stream.currentPosition - stream.bufferStart));
    EXPECT_EQ(out, sent);
    /* Read as values, the stored form gives the text back. */
    std::vector<unsigned char> again = out;
    DDS_DynamicData *values = receive(again);
    ASSERT_NE(values, nullptr);
    std::vector<char> text(characters + 1u, 0);
    ASSERT_EQ(getString(values->_dynamicData2, nullptr, 2, text.data(), characters + 1u), DDS_RETCODE_OK);
    EXPECT_EQ(strlen(text.data()), characters);
    EXPECT_EQ(text[characters - 1u], (char)('a' + (characters - 1u) % 26));
    giveBack(values);
    giveBack(kept);
}

/*
 * A batched sample comes without its own encapsulation header: kept in place of the caller's buffer it would have no
 * header to refer to, so it is stored with one made from the stream's encapsulation.
 */
TEST_F(PluginSampleReuse, KeptSampleWithoutItsHeaderIsStoredWithTheStreamsEncapsulation)
{
    make(false, true);
    const std::vector<unsigned char> sent = message(0x01020304, "batched");
    const std::vector<unsigned char> payload(sent.begin() + 4, sent.end());
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace);
        std::vector<unsigned char> bytes = payload;
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        stream.encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_LE;
        QELCdrStream_setByteOrderFromEncapsulation(&stream, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
        /* The caller's own buffer, or the placeholder, in the sample pointer. */
        void *target = inPlace ? static_cast<void *>(bytes.data()) : DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
        const unsigned char keepMode = 0;
        ASSERT_TRUE(DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_FALSE, QEL_TRUE,
                                                           const_cast<unsigned char *>(&keepMode)));
        DDS_DynamicData *kept = static_cast<DDS_DynamicData *>(target);
        ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
        EXPECT_EQ(serialize(kept, QEL_CDR_ENCAPSULATION_ID_CDR_LE), sent);
        giveBack(kept);
    }
}

/*
 * Whether an optional member is there, or how long a sequence is, is read from the values: a kept form has none, and
 * its bytes taken for them would be read past the end of the message. struct K { @key long a; sequence<long,8> s;
 * @optional long o; }, kept referring to a buffer of exactly the message's size.
 */
TEST_F(PluginSampleReuse, KeptSampleRefusesMemberInformationReadFromValues)
{
    DDS_TypeCode *tc = keep(tcStruct("K", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "a", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    DDS_TypeCode *sequence = tcSequence(&DDS_g_tc_long, 8);
    tcAdd(tc, "s", sequence);
    tcDelete(sequence);
    tcAdd(tc, "o", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    property.keepSerialized = DDS_BOOLEAN_TRUE;
    attach(tc, property);
    DDS_DynamicData *sample = newSample();
    ASSERT_EQ(setValue<int32_t>(sample->_dynamicData2, nullptr, 1, 7), DDS_RETCODE_OK);
    const std::vector<unsigned char> sent = serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    ASSERT_FALSE(sent.empty());
    std::vector<unsigned char> wire(sent); /* no room behind the message */
    const unsigned char keepMode = 0;
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(wire.data()), (int32_t)wire.size());
    void *target = wire.data();
    ASSERT_TRUE(DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                       const_cast<unsigned char *>(&keepMode)));
    DDS_DynamicData *kept = static_cast<DDS_DynamicData *>(target);
    DDS_DynamicData2 *dd = kept->_dynamicData2;
    ASSERT_NE(dd->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER, 0u);
    struct Case {
        DDS_Long id;
        DDS_ReturnCode_t rc;
    };
    /* The key is described by the type alone. */
    const Case cases[] = {
        {1, DDS_RETCODE_OK}, {2, DDS_RETCODE_PRECONDITION_NOT_MET}, {3, DDS_RETCODE_PRECONDITION_NOT_MET}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        DynamicDataCapture capture;
        DDS_DynamicData2MemberInfo info{};
        EXPECT_EQ(dd->_plugin.getMemberInfo(dd, &info, nullptr, c.id, nullptr), c.rc);
        if (c.rc != DDS_RETCODE_OK)
            EXPECT_TRUE(capture.contains("The sample holds its serialized form")) << capture.output();
    }
    DDS_Boolean isKey = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(dd->_plugin.isMemberKey(dd, &isKey, "a", 0), DDS_RETCODE_OK);
    EXPECT_TRUE(isKey);
    giveBack(kept);
}

} // namespace
