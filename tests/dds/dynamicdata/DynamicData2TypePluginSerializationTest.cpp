#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"
#include "cdr/Md5.h"

namespace {

/*
 * struct T { @key long id; string name; double d; short s; } with {42, "abc", 2.5, -3}; member ids on the
 * wire are the TypeCode's (0 to 3), strings of mutable types use length code 5.
 */
struct WireCase {
    const char *name;
    DDS_ExtensibilityKind extensibility;
    QELCdrEncapsulationId id;
    std::vector<unsigned char> bytes; /* built with Python's struct, header included */
};

const WireCase kWireCases[] = {
    {"FinalXcdr1LittleEndian",
     DDS_FINAL_EXTENSIBILITY,
     QEL_CDR_ENCAPSULATION_ID_CDR_LE,
     {0x00, 0x01, 0x00, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40, 0xfd, 0xff}},
    {"FinalXcdr1BigEndian",
     DDS_FINAL_EXTENSIBILITY,
     QEL_CDR_ENCAPSULATION_ID_CDR_BE,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x04, 0x61, 0x62, 0x63,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xfd}},
    {"FinalXcdr2LittleEndian",
     DDS_FINAL_EXTENSIBILITY,
     QEL_CDR_ENCAPSULATION_ID_CDR2_LE,
     {0x00, 0x07, 0x00, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x61,
      0x62, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40, 0xfd, 0xff}},
    {"AppendableXcdr2BigEndian",
     DDS_EXTENSIBLE_EXTENSIBILITY,
     QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE,
     {0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x2a, 0x00, 0x00, 0x00,
      0x04, 0x61, 0x62, 0x63, 0x00, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xfd}},
    {"MutableXcdr2LittleEndian",
     DDS_MUTABLE_EXTENSIBILITY,
     QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE,
     {0x00, 0x0b, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x2a, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x50, 0x04, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00, 0x02, 0x00, 0x00, 0x30,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40, 0x03, 0x00, 0x00, 0x10, 0xfd, 0xff}},
};

class PluginSerialization : public DynamicData2PluginFixture, public ::testing::WithParamInterface<WireCase> {
protected:
    DDS_TypeCode *makeType(DDS_ExtensibilityKind extensibility)
    {
        DDS_TypeCode *tc = keep(tcStruct("T", extensibility));
        /* The key flag is left out of mutable types: their member headers are checked by id and length only. */
        tcAdd(tc, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID,
              extensibility == DDS_MUTABLE_EXTENSIBILITY ? DDS_TYPECODE_REQUIRED_MEMBER : DDS_TYPECODE_KEY_MEMBER);
        DDS_TypeCode *str = tcString(QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "name", str);
        tcDelete(str);
        tcAdd(tc, "d", &DDS_g_tc_double);
        tcAdd(tc, "s", &DDS_g_tc_short);
        return tc;
    }
    void fill(DDS_DynamicData *sample)
    {
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        ASSERT_EQ(setValue<int32_t>(dd, nullptr, 1, 42), DDS_RETCODE_OK);
        ASSERT_EQ(setString(dd, nullptr, 2, "abc"), DDS_RETCODE_OK);
        ASSERT_EQ(setValue<double>(dd, nullptr, 3, 2.5), DDS_RETCODE_OK);
        ASSERT_EQ(setValue<int16_t>(dd, nullptr, 4, -3), DDS_RETCODE_OK);
    }
    void expectValues(DDS_DynamicData *sample)
    {
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        int32_t id = 0;
        double d = 0;
        int16_t s = 0;
        char name[8] = {};
        EXPECT_EQ(getValue(dd, nullptr, 1, DDS_TK_LONG, &id), DDS_RETCODE_OK);
        EXPECT_EQ(getString(dd, nullptr, 2, name, sizeof(name)), DDS_RETCODE_OK);
        EXPECT_EQ(getValue(dd, nullptr, 3, DDS_TK_DOUBLE, &d), DDS_RETCODE_OK);
        EXPECT_EQ(getValue(dd, nullptr, 4, DDS_TK_SHORT, &s), DDS_RETCODE_OK);
        EXPECT_EQ(id, 42);
        EXPECT_STREQ(name, "abc");
        EXPECT_EQ(d, 2.5);
        EXPECT_EQ(s, -3);
    }
};

TEST_P(PluginSerialization, BytesMatchAnIndependentEncodingAndComeBack)
{
    const WireCase &c = GetParam();
    attach(makeType(c.extensibility));
    DDS_DynamicData *sample = newSample();
    fill(sample);
    DynamicDataCapture cap;
    std::vector<unsigned char> bytes = serialize(sample, c.id);
    EXPECT_EQ(bytes, c.bytes) << cap.output();
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_size(&defaults, QEL_TRUE, c.id, 0, sample),
              (uint32_t)c.bytes.size());

    std::vector<unsigned char> wire = c.bytes;
    DDS_DynamicData *received = receive(wire);
    ASSERT_NE(received, nullptr) << cap.output();
    expectValues(received);
    giveBack(received);
}

/*
 * A sample kept in the form it was received in is written again as those bytes, whatever order the stream was
 * left in: a stream reused sample after sample (as the serialized filters reuse theirs) keeps the order of the
 * header it last read.
 */
TEST_P(PluginSerialization, KeptSampleIsWrittenAsReceivedOnAReusedStream)
{
    const WireCase &c = GetParam();
    DDS_DynamicDataTypeProperty keepProperty = dd2TypeProperty();
    keepProperty.keepSerialized = DDS_BOOLEAN_TRUE;
    attach(makeType(c.extensibility), keepProperty);
    std::vector<unsigned char> wire = c.bytes;
    const unsigned char keepMode = 0;
    DDS_DynamicData *kept = receive(wire, const_cast<unsigned char *>(&keepMode));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
    std::vector<unsigned char> buffer(512, 0);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(buffer.data()), (int32_t)buffer.size());
    for (int round = 0; round < 2; ++round) {
        QELCdrStream_resetPosition(&stream);
        ASSERT_TRUE(DDS_DynamicData2TypePlugin_serialize(&defaults, kept, &stream, QEL_TRUE,
                                                         QEL_CDR_ENCAPSULATION_ID_CDR2_LE, QEL_TRUE, nullptr));
        const std::vector<unsigned char> written(buffer.begin(),
                                                 buffer.begin() + (stream.currentPosition - stream.bufferStart));
        EXPECT_EQ(written, c.bytes) << "round " << round;
        QELCdrStream_resetPosition(&stream);
        ASSERT_TRUE(QELCdrStream_readEncapsulationHeader(&stream));
    }
    giveBack(kept);
}

INSTANTIATE_TEST_SUITE_P(Encodings, PluginSerialization, ::testing::ValuesIn(kWireCases),
                         [](const ::testing::TestParamInfo<WireCase> &info) { return std::string(info.param.name); });

class PluginKeys : public PluginSerialization {};

TEST_F(PluginKeys, ShortKeyIsItsOwnHashAndKeptSampleHashesLikeItsValues)
{
    attach(makeType(DDS_FINAL_EXTENSIBILITY));
    DDS_DynamicData *sample = newSample();
    fill(sample);
    MIGRtpsKeyHash hash{};
    ASSERT_TRUE(
        DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &hash, sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE));
    const unsigned char expected[16] = {0x00, 0x00, 0x00, 0x2a}; /* big-endian key, zero-padded */
    EXPECT_EQ(hash.length, 16u);
    EXPECT_EQ(memcmp(hash.value, expected, 16), 0);

    /* The same sample received and kept serialized: its hash comes from the stored form. */
    DDS_DynamicDataTypeProperty keepProperty = dd2TypeProperty();
    keepProperty.keepSerialized = DDS_BOOLEAN_TRUE;
    detach();
    DDS_DynamicData2PluginSupport_delete(support);
    attach(makeType(DDS_FINAL_EXTENSIBILITY), keepProperty);
    std::vector<unsigned char> wire = serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    ASSERT_FALSE(wire.empty());
    const unsigned char keepMode = 0;
    DDS_DynamicData *kept = receive(wire, const_cast<unsigned char *>(&keepMode));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->_dynamicData2->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_size(&defaults, QEL_TRUE, 7, 0, kept),
              (uint32_t)wire.size());
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_size(&defaults, QEL_FALSE, 7, 0, kept),
              (uint32_t)wire.size() - 4u);
    MIGRtpsKeyHash keptHash{};
    ASSERT_TRUE(
        DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &keptHash, kept, QEL_CDR_ENCAPSULATION_ID_CDR2_LE));
    EXPECT_EQ(memcmp(keptHash.value, expected, 16), 0);
    /* Written again it is the stored bytes; without a header it cannot be written. */
    EXPECT_EQ(serialize(kept, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), wire);
    DynamicDataCapture cap;
    EXPECT_TRUE(serialize(kept, QEL_CDR_ENCAPSULATION_ID_CDR2_LE, QEL_FALSE).empty());
    EXPECT_NE(cap.output().find("error copying CDR buffer (batching is not supported)"), std::string::npos)
        << cap.output();
    giveBack(kept);
}

TEST_F(PluginKeys, LongKeyHashesToTheMd5OfItsBigEndianBytes)
{
    DDS_TypeCode *tc = keep(tcStruct("Named"));
    DDS_TypeCode *str = tcString(QEL_CDR_TYPECODE_UNBOUNDED);
    tcAdd(tc, "name", str, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcDelete(str);
    tcAdd(tc, "v", &DDS_g_tc_long);
    attach(tc);
    keyBuffer.assign(64, 0); /* room for the whole key */
    QELCdrStream_setBuffer(&defaults.keyStream, keyBuffer.data(), (int32_t)keyBuffer.size());
    DDS_DynamicData *sample = newSample();
    ASSERT_EQ(setString(sample->_dynamicData2, "name", 0, "abcdefghijklmnop"), DDS_RETCODE_OK);
    MIGRtpsKeyHash hash{};
    ASSERT_TRUE(
        DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &hash, sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE));
    /* md5sum of 00 00 00 11 "abcdefghijklmnop" 00 */
    const unsigned char expected[16] = {0x31, 0x58, 0x67, 0x36, 0xe9, 0x09, 0xad, 0xa4,
                                        0x6c, 0x55, 0xde, 0x71, 0x48, 0x33, 0x8d, 0xf1};
    EXPECT_EQ(hash.length, 16u);
    EXPECT_EQ(memcmp(hash.value, expected, 16), 0);

    /* A key stream too short for the key: a temporary buffer takes it, the stream keeps its own. */
    keyBuffer.assign(16, 0);
    QELCdrStream_setBuffer(&defaults.keyStream, keyBuffer.data(), (int32_t)keyBuffer.size());
    MIGRtpsKeyHash again{};
    ASSERT_TRUE(
        DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &again, sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE));
    EXPECT_EQ(memcmp(again.value, expected, 16), 0);
    EXPECT_EQ(defaults.keyStream.bufferStart, keyBuffer.data());
}

TEST_F(PluginKeys, UnboundedTypeReportsTheLargestSerializedSize)
{
    attach(makeType(DDS_FINAL_EXTENSIBILITY));
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(&defaults, QEL_TRUE, 7, 0), 0x7FFFFBFFu);
    /* The key alone (a long) is bounded. */
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_key_max_size_for_keyhash(&defaults, 6, 0), 4u);
}

} // namespace
