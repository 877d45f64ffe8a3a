#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * Keys of a DynamicData2 endpoint received as bytes: the key alone into a
 * reader sample, and the key hash of a whole serialized sample.
 * struct K { @key long id; string name; double d; short s; }.
 */
class PluginKeyBytes : public DynamicData2PluginFixture {
protected:
    DDS_TypeCode *makeType(DDS_ExtensibilityKind extensibility = DDS_FINAL_EXTENSIBILITY)
    {
        DDS_TypeCode *tc = keep(tcStruct("K", extensibility));
        tcAdd(tc, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        DDS_TypeCode *str = tcString(QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "name", str);
        tcDelete(str);
        tcAdd(tc, "d", &DDS_g_tc_double);
        tcAdd(tc, "s", &DDS_g_tc_short);
        return tc;
    }
    DDS_DynamicData *filled(int32_t id)
    {
        DDS_DynamicData *sample = newSample();
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        EXPECT_EQ(setValue<int32_t>(dd, nullptr, 1, id), DDS_RETCODE_OK);
        EXPECT_EQ(setString(dd, nullptr, 2, "abc"), DDS_RETCODE_OK);
        EXPECT_EQ(setValue<double>(dd, nullptr, 3, 2.5), DDS_RETCODE_OK);
        EXPECT_EQ(setValue<int16_t>(dd, nullptr, 4, -3), DDS_RETCODE_OK);
        return sample;
    }
    std::vector<unsigned char> serializeKey(const DDS_DynamicData *sample, QELCdrEncapsulationId id)
    {
        std::vector<unsigned char> buffer(128, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(buffer.data()), (int32_t)buffer.size());
        if (!DDS_DynamicData2TypePlugin_serialize_key(&defaults, sample, &stream, QEL_TRUE, id, QEL_TRUE, nullptr))
            return {};
        buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
        return buffer;
    }
    bool serializedHash(std::vector<unsigned char> &bytes, MIGRtpsKeyHash *hash)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        return DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash(&defaults, &stream, hash, QEL_TRUE, nullptr) !=
               0;
    }
};

TEST_F(PluginKeyBytes, KeyBytesComeBackIntoAPoolSampleWithOnlyTheKeySet)
{
    attach(makeType());
    const QELCdrEncapsulationId ids[] = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR_BE,
                                         QEL_CDR_ENCAPSULATION_ID_CDR2_LE, QEL_CDR_ENCAPSULATION_ID_CDR2_BE};
    for (QELCdrEncapsulationId id : ids) {
        SCOPED_TRACE(id);
        std::vector<unsigned char> key = serializeKey(filled(0x01020304), id);
        ASSERT_EQ(key.size(), 8u); /* the header and the key member alone */

        QELCdrStream in;
        QELCdrStream_init(&in);
        QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(key.data()), (int32_t)key.size());
        void *sample = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
        ASSERT_TRUE(
            DDS_DynamicData2TypePlugin_deserialize_key(&defaults, &sample, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr));
        ASSERT_NE(sample, DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE);
        DDS_DynamicData *received = static_cast<DDS_DynamicData *>(sample);
        DDS_DynamicData2 *dd = received->_dynamicData2;
        EXPECT_EQ(dd->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
        int32_t value = 0;
        double d = 1;
        int16_t s = 1;
        EXPECT_EQ(getValue(dd, nullptr, 1, DDS_TK_LONG, &value), DDS_RETCODE_OK);
        EXPECT_EQ(value, 0x01020304);
        EXPECT_EQ(getValue(dd, nullptr, 3, DDS_TK_DOUBLE, &d), DDS_RETCODE_OK);
        EXPECT_EQ(getValue(dd, nullptr, 4, DDS_TK_SHORT, &s), DDS_RETCODE_OK);
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(s, 0);

        /* The same sample reused for a second key: the earlier values do not linger. */
        std::vector<unsigned char> other = serializeKey(filled(-7), id);
        QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(other.data()), (int32_t)other.size());
        ASSERT_TRUE(
            DDS_DynamicData2TypePlugin_deserialize_key(&defaults, &sample, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_EQ(sample, received);
        EXPECT_EQ(getValue(dd, nullptr, 1, DDS_TK_LONG, &value), DDS_RETCODE_OK);
        EXPECT_EQ(value, -7);
        giveBack(received);
    }
}

TEST_F(PluginKeyBytes, WithoutTheKeyFlagNothingIsReadOrTaken)
{
    attach(makeType());
    std::vector<unsigned char> key = serializeKey(filled(5), QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    QELCdrStream in;
    QELCdrStream_init(&in);
    QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(key.data()), (int32_t)key.size());
    void *sample = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
    EXPECT_TRUE(
        DDS_DynamicData2TypePlugin_deserialize_key(&defaults, &sample, nullptr, &in, QEL_TRUE, QEL_FALSE, nullptr));
    EXPECT_EQ(sample, DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE);
    EXPECT_FALSE(
        DDS_DynamicData2TypePlugin_deserialize_key(&defaults, nullptr, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr));
}

TEST_F(PluginKeyBytes, HashOfSerializedSampleEqualsHashOfItsValues)
{
    const DDS_ExtensibilityKind kinds[] = {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY,
                                           DDS_MUTABLE_EXTENSIBILITY};
    const QELCdrEncapsulationId ids[] = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR2_BE};
    for (DDS_ExtensibilityKind kind : kinds) {
        if (support != nullptr) {
            detach();
            DDS_DynamicData2PluginSupport_delete(support);
        }
        attach(makeType(kind));
        for (QELCdrEncapsulationId id : ids) {
            if (kind == DDS_EXTENSIBLE_EXTENSIBILITY && id == QEL_CDR_ENCAPSULATION_ID_CDR2_BE)
                id = QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE;
            if (kind == DDS_MUTABLE_EXTENSIBILITY)
                id = id == QEL_CDR_ENCAPSULATION_ID_CDR_LE ? QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE
                                                           : QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE;
            SCOPED_TRACE(testing::Message() << "kind " << kind << " id " << id);
            DDS_DynamicData *sample = filled(0x0A0B0C0D);
            MIGRtpsKeyHash expected{};
            ASSERT_TRUE(DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &expected, sample, id));
            /* A mutable key in the first encoding keeps its member header and list end: longer than 16, hashed. */
            const unsigned char bigEndianKey[16] = {0x0A, 0x0B, 0x0C, 0x0D};
            if (kind != DDS_MUTABLE_EXTENSIBILITY || id >= 6)
                EXPECT_EQ(memcmp(expected.value, bigEndianKey, 16), 0);

            std::vector<unsigned char> wire = serialize(sample, id);
            ASSERT_FALSE(wire.empty());
            MIGRtpsKeyHash fromBytes{};
            ASSERT_TRUE(serializedHash(wire, &fromBytes));
            EXPECT_EQ(fromBytes.length, 16u);
            EXPECT_EQ(memcmp(fromBytes.value, expected.value, 16), 0);
            /* The temporary sample holds nothing afterwards. */
            EXPECT_EQ(data.temporarySample->_dynamicData2->_values, nullptr);
        }
    }
}

TEST_F(PluginKeyBytes, HashOfTruncatedSampleFails)
{
    attach(makeType());
    std::vector<unsigned char> wire = serialize(filled(1), QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    wire.resize(6); /* header and half the key */
    MIGRtpsKeyHash hash{};
    DynamicDataCapture cap;
    EXPECT_FALSE(serializedHash(wire, &hash));
    EXPECT_NE(cap.output().find("deserialization error: sample"), std::string::npos) << cap.output();
    EXPECT_EQ(data.temporarySample->_dynamicData2->_values, nullptr);
}

TEST_F(PluginKeyBytes, MinimumSizeIsTheEmptySample)
{
    attach(makeType());
    /* long, empty string (length and terminator), double aligned to 8 in XCDR1 and 4 in XCDR2, short */
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_min_size(&defaults, QEL_FALSE,
                                                                        QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0),
              26u);
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_min_size(&defaults, QEL_TRUE,
                                                                        QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0),
              30u);
    EXPECT_EQ(DDS_DynamicData2TypePlugin_get_serialized_sample_min_size(&defaults, QEL_FALSE,
                                                                        QEL_CDR_ENCAPSULATION_ID_CDR2_LE, 0),
              22u);
    /* An empty sample serializes to exactly the minimum. */
    DDS_DynamicData *empty = newSample();
    EXPECT_EQ(serialize(empty, QEL_CDR_ENCAPSULATION_ID_CDR2_LE).size(), 26u);
}

} // namespace
