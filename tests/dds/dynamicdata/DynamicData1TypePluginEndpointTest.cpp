#include "DynamicData1TypePluginTestSupport.h"

namespace {

class DynamicData1TypePluginEndpoint : public DynamicData1TypePluginFixture {};

TEST_F(DynamicData1TypePluginEndpoint, AttachMakesOnlyTheBuffersTheTypeNeeds)
{
    DDS_TypeCode *optional = keep(tcStruct("Opt", DDS_FINAL_EXTENSIBILITY));
    tcAdd(optional, "k", longType(), 1, DDS_TYPECODE_KEY_MEMBER | DDS_TYPECODE_REQUIRED_MEMBER);
    tcAdd(optional, "o", longType(), 2, DDS_TYPECODE_OPTIONAL_MEMBER);
    struct Case {
        const char *name;
        const DDS_TypeCode *type;
        int32_t kind;
        bool conversionBuffer;
        bool keyBuffer;
        uint32_t positions;
    };
    const Case cases[] = {
        {"final reader", twoLongs(DDS_FINAL_EXTENSIBILITY), PRES_TYPEPLUGIN_ENDPOINT_READER, false, false, 0},
        {"appendable reader", twoLongs(DDS_EXTENSIBLE_EXTENSIBILITY), PRES_TYPEPLUGIN_ENDPOINT_READER, false, true, 0},
        {"mutable reader", twoLongs(DDS_MUTABLE_EXTENSIBILITY), PRES_TYPEPLUGIN_ENDPOINT_READER, true, true, 2},
        {"mutable writer", twoLongs(DDS_MUTABLE_EXTENSIBILITY), PRES_TYPEPLUGIN_ENDPOINT_WRITER, true, true, 2},
        {"final reader with an optional member", optional, PRES_TYPEPLUGIN_ENDPOINT_READER, true, true, 0},
    };
    for (const Case &c : cases) {
        ASSERT_NE(nullptr, attach(c.type, true, false, c.kind)) << c.name;
        const DDS_DynamicDataTypePluginEndpointData *own = DDS_DynamicDataTypePlugin_get_endpoint_data(endpoint_);
        ASSERT_NE(nullptr, own) << c.name;
        EXPECT_EQ(c.conversionBuffer, own->conversionBuffer != nullptr) << c.name;
        EXPECT_EQ(c.keyBuffer, own->keyBuffer != nullptr) << c.name;
        EXPECT_EQ(c.positions, own->positions.capacity) << c.name;
        EXPECT_EQ(c.positions != 0, own->positions.entries != nullptr) << c.name;
        detachAll();
    }
}

TEST_F(DynamicData1TypePluginEndpoint, EmptySampleBufferIsSizedFromTheReceivedData)
{
    attach(twoLongs(DDS_MUTABLE_EXTENSIBILITY), false, false, PRES_TYPEPLUGIN_ENDPOINT_READER, 0);
    DDS_DynamicData *s = sample();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0u, s->_buffer.capacity);
    // struct.pack('>HH', 3, 0) + struct.pack('<HHiHH', 2, 4, 7, 0x7F02, 0)
    Bytes wire = {0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};
    QELCdrStream stream = streamOver(wire);
    void *target = s;
    ASSERT_TRUE(
        DDS_DynamicDataTypePlugin_deserialize(endpoint_, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr));
    EXPECT_GE(s->_buffer.capacity, 8u);
    const unsigned char *start = s->_buffer.storage + s->_buffer.originOffset;
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0x07, 0, 0, 0}), Bytes(start, start + 8));
    /* Its wire form: the header and struct.pack('<HHiHHiHH', 1, 4, 0, 2, 4, 7, 0x7F02, 0). */
    EXPECT_EQ(24u, DDS_DynamicDataTypePlugin_get_serialized_sample_size(endpoint_, QEL_TRUE, 1, 0, s));
}

TEST_F(DynamicData1TypePluginEndpoint, KeysTravelAsTheirKeyOnlyWireForm)
{
    DDS_TypeCode *type = keep(tcStruct("Keyed", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(type, "x", longType(), 1);
    tcAdd(type, "k", longType(), 2, DDS_TYPECODE_KEY_MEMBER | DDS_TYPECODE_REQUIRED_MEMBER);
    attach(type, true);
    Bytes buffer(64, 0xEE);
    QELCdrStream stream = streamOver(buffer);
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_serialize_key(endpoint_, sample({7, 0, 0, 0, 0x2A, 0, 0, 0}), &stream,
                                                        QEL_TRUE, 1, QEL_TRUE, nullptr));
    // struct.pack('>HH', 3, 0) + struct.pack('<HHiHH', 2, 4, 42, 0x7F02, 0)
    const Bytes keyWire = {0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00,
                           0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};
    EXPECT_EQ(keyWire, written(stream));

    Bytes received = keyWire;
    QELCdrStream in = streamOver(received);
    DDS_DynamicData *key = sample();
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_deserialize_key(endpoint_, key, &in, QEL_TRUE, QEL_TRUE, nullptr));
    MIGRtpsKeyHash fromKey{}, fromSample{};
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_instance_to_keyhash(endpoint_, &fromKey, key, 0));
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_instance_to_keyhash(endpoint_, &fromSample, samples_.front(), 0));
    EXPECT_EQ(Bytes(fromSample.value, fromSample.value + 16), Bytes(fromKey.value, fromKey.value + 16));
}

} // namespace
