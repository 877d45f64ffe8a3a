#include "DynamicData1TypePluginTestSupport.h"
#include "dds/dynamicdata/DynamicDataStream.h"

/* Expected bytes computed with Python's struct module; key digests with md5sum. */

namespace {

class DynamicData1TypePluginSerialization : public DynamicData1TypePluginFixture {};

// struct.pack('<HHiHHiHH', 1, 4, 42, 2, 4, 7, 0x7F02, 0)
const Bytes kMutablePayload = {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x00,
                               0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};

/* The 4-byte header of a little-endian payload, id high byte first. */
Bytes withHeader(uint8_t id, const Bytes &payload)
{
    Bytes out = {0x00, id, 0x00, 0x00};
    for (unsigned char c : payload)
        out.push_back(c);
    return out;
}

class SerializationHeader : public DynamicData1TypePluginSerialization,
                            public ::testing::WithParamInterface<DDS_ExtensibilityKind> {};

TEST_P(SerializationHeader, CarriesTheSampleKindNotTheRequestedId)
{
    const bool isMutable = GetParam() == DDS_MUTABLE_EXTENSIBILITY;
    attach(twoLongs(GetParam()));
    const Bytes internal = {0x2A, 0, 0, 0, 0x07, 0, 0, 0};
    DDS_DynamicData *s = sample(internal);
    Bytes wire;
    EXPECT_TRUE(serialize(s, 0, &wire));
    EXPECT_EQ(isMutable ? withHeader(3, kMutablePayload) : withHeader(1, internal), wire);
    ConversionLogCapture log;
    EXPECT_FALSE(serialize(s, 5, &wire));
    EXPECT_TRUE(log.contains("invalid encapsulation id 5"));
    EXPECT_TRUE(wire.empty());
}

INSTANTIATE_TEST_SUITE_P(FinalAndMutable, SerializationHeader,
                         ::testing::Values(DDS_FINAL_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY));

TEST_F(DynamicData1TypePluginSerialization, ReceivedMutableSampleBecomesPlainInternalCdr)
{
    attach(twoLongs(DDS_MUTABLE_EXTENSIBILITY));
    // b before a: struct.pack('>HH', 3, 0) + struct.pack('<HHiHHiHH', 2, 4, 7, 1, 4, 42, 0x7F02, 0)
    const Bytes wire = {0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00,
                        0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};
    DDS_DynamicData *s = sample();
    ASSERT_TRUE(deserialize(s, wire));
    EXPECT_EQ(1, s->_buffer.encapsulationId);
    EXPECT_EQ((Bytes{0x2A, 0, 0, 0, 0x07, 0, 0, 0}), stored(s));
    Bytes again;
    ASSERT_TRUE(serialize(s, 1, &again));
    EXPECT_EQ(withHeader(3, kMutablePayload), again);

    ConversionLogCapture log;
    Bytes bad = wire;
    bad[1] = 0x04;
    EXPECT_FALSE(deserialize(s, bad));
    EXPECT_TRUE(log.contains("deserialization error: cdr encapsulation"));
}

TEST_F(DynamicData1TypePluginSerialization, ReceivedOptionalMembersAreDescribedFromTheTreeRoot)
{
    DDS_TypeCode *type = keep(tcStruct("FinalOpt", DDS_FINAL_EXTENSIBILITY));
    tcAdd(type, "x", longType(), 1, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcAdd(type, "y", longType(), 2);
    attach(type);
    // x present: struct.pack('<HHii', 1, 4, 42, 5)
    const Bytes wire = withHeader(1, {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00});
    DDS_DynamicData *received = sample();
    ASSERT_TRUE(deserialize(received, wire));
    ASSERT_NE(nullptr, received->_optionalMemberTree);
    EXPECT_EQ(received->_optionalMemberTree->root, received->_optionalMemberNode);

    DDS_DynamicData *copy = sample();
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_copy_sample(endpoint_, copy, received));
    Bytes again;
    ASSERT_TRUE(serialize(copy, 1, &again));
    EXPECT_EQ(wire, again);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_clear_all_members(received));
    EXPECT_EQ(nullptr, received->_optionalMemberTree->root->firstChild);
}

TEST_F(DynamicData1TypePluginSerialization, ReusedSampleFindsMembersWhereTheNewDataHasThem)
{
    DDS_TypeCode *type = keep(tcStruct("Ext", DDS_EXTENSIBLE_EXTENSIBILITY));
    tcAdd(type, "s", keep(tcString(16)), 1);
    tcAdd(type, "x", longType(), 2);
    attach(type);
    DDS_DynamicData *s = sample();
    /* The long after the string, as the walker reaches it by name. */
    auto xOf = [&](const Bytes &payload) -> Bytes {
        EXPECT_TRUE(deserialize(s, withHeader(1, payload)));
        DDS_DynamicDataStream w;
        DDS_DynamicDataStream_initialize_over(&w, s);
        Bytes out(4, 0xEE);
        QELCdrStream o = streamOver(out);
        EXPECT_TRUE(DDS_DynamicDataStream_goto_member(&w, "x", 0));
        EXPECT_TRUE(DDS_DynamicDataStream_reserialize_from_member(&o, &w, DDS_BOOLEAN_FALSE));
        DDS_DynamicDataStream_store_cache(&w, &s->_cache);
        return out;
    };
    // struct.pack('<I2s2xi', 2, b'a\0', 5)
    EXPECT_EQ((Bytes{5, 0, 0, 0}), xOf({2, 0, 0, 0, 'a', 0, 0, 0, 5, 0, 0, 0}));
    // struct.pack('<I8si', 8, b'abcdefg\0', 9)
    EXPECT_EQ((Bytes{9, 0, 0, 0}), xOf({8, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0, 9, 0, 0, 0}));
}

TEST_F(DynamicData1TypePluginSerialization, KeepSerializedModeReproducesTheReceivedBytes)
{
    attach(twoLongs(DDS_MUTABLE_EXTENSIBILITY), false, true);
    const Bytes wire = withHeader(3, kMutablePayload);
    DDS_DynamicData *s = sample();
    unsigned char option = 0;
    ASSERT_TRUE(deserialize(s, wire, &option));
    EXPECT_EQ(wire, stored(s));
    Bytes again;
    ASSERT_TRUE(serialize(s, 0, &again));
    EXPECT_EQ(wire, again);
    ConversionLogCapture log;
    EXPECT_FALSE(serialize(s, 0, &again, QEL_FALSE));
    EXPECT_TRUE(log.contains("error copying CDR buffer (batching is not supported)"));
}

TEST_F(DynamicData1TypePluginSerialization, SampleDecodedAfterBeingKeptNoLongerHoldsTheReceivedBytes)
{
    attach(twoLongs(DDS_FINAL_EXTENSIBILITY), false, true);
    DDS_DynamicData *s = sample();
    unsigned char keep = 0;
    unsigned char decode = 1;
    ASSERT_TRUE(deserialize(s, withHeader(1, {1, 0, 0, 0, 2, 0, 0, 0}), &keep));
    const Bytes decoded = {0x2A, 0, 0, 0, 7, 0, 0, 0};
    ASSERT_TRUE(deserialize(s, withHeader(1, decoded), &decode));
    EXPECT_EQ(decoded, stored(s));
    Bytes again;
    ASSERT_TRUE(serialize(s, 1, &again));
    EXPECT_EQ(withHeader(1, decoded), again);
}

TEST_F(DynamicData1TypePluginSerialization, ShortKeysAreTheirOwnHashAndLongKeysTheirDigest)
{
    struct Case {
        const char *name;
        DDS_ExtensibilityKind extensibility;
        bool stringKey;
        Bytes internal;
        Bytes hash;
    };
    const Case cases[] = {
        // K = 4: the 4 big-endian key bytes and 12 zero bytes
        {"final, long key",
         DDS_FINAL_EXTENSIBILITY,
         false,
         {0x2A, 0, 0, 0, 7, 0, 0, 0},
         {0x00, 0x00, 0x00, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // the key-only parametrized form, whose maximum passes 16 bytes: md5sum of
        // struct.pack('>HHiHH', 1, 4, 42, 0x7F02, 0) = feb0e6f6c1755488fb3100e027e148d1
        {"mutable, long key",
         DDS_MUTABLE_EXTENSIBILITY,
         false,
         {0x2A, 0, 0, 0, 7, 0, 0, 0},
         {0xfe, 0xb0, 0xe6, 0xf6, 0xc1, 0x75, 0x54, 0x88, 0xfb, 0x31, 0x00, 0xe0, 0x27, 0xe1, 0x48, 0xd1}},
        // unbounded key: md5sum of struct.pack('>I', 4) + b'abc\0' = 1a6974cae0ba21bf15f88d759c31eaf8
        {"final, unbounded string key",
         DDS_FINAL_EXTENSIBILITY,
         true,
         {4, 0, 0, 0, 'a', 'b', 'c', 0, 7, 0, 0, 0},
         {0x1a, 0x69, 0x74, 0xca, 0xe0, 0xba, 0x21, 0xbf, 0x15, 0xf8, 0x8d, 0x75, 0x9c, 0x31, 0xea, 0xf8}},
    };
    for (const Case &c : cases) {
        DDS_TypeCode *type = keep(tcStruct("Keyed", c.extensibility));
        tcAdd(type, "k", c.stringKey ? keep(tcString(0x7FFFFFFFu)) : longType(), 1,
              DDS_TYPECODE_KEY_MEMBER | DDS_TYPECODE_REQUIRED_MEMBER);
        tcAdd(type, "x", longType(), 2);
        attach(type, true);
        MIGRtpsKeyHash hash{};
        ASSERT_TRUE(DDS_DynamicDataTypePlugin_instance_to_keyhash(endpoint_, &hash, sample(c.internal), 0)) << c.name;
        EXPECT_EQ(16u, hash.length) << c.name;
        EXPECT_EQ(c.hash, Bytes(hash.value, hash.value + 16)) << c.name;
        detachAll();
    }
}

TEST_F(DynamicData1TypePluginSerialization, KeptSampleHashesLikeTheSampleItHolds)
{
    DDS_TypeCode *type = keep(tcStruct("Keyed", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(type, "k", longType(), 1, DDS_TYPECODE_KEY_MEMBER | DDS_TYPECODE_REQUIRED_MEMBER);
    tcAdd(type, "x", longType(), 2);
    attach(type, true, true);
    // struct.pack('<HHiHHiHH', 2, 4, 7, 1, 4, 42, 0x7F02, 0)
    const Bytes wire = withHeader(3, {0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00,
                                      0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00});
    DDS_DynamicData *kept = sample();
    unsigned char option = 0;
    ASSERT_TRUE(deserialize(kept, wire, &option));
    MIGRtpsKeyHash fromKept{};
    MIGRtpsKeyHash fromValues{};
    ASSERT_TRUE(DDS_DynamicDataTypePlugin_instance_to_keyhash(endpoint_, &fromKept, kept, 0));
    ASSERT_TRUE(
        DDS_DynamicDataTypePlugin_instance_to_keyhash(endpoint_, &fromValues, sample({0x2A, 0, 0, 0, 7, 0, 0, 0}), 0));
    EXPECT_EQ(Bytes(fromValues.value, fromValues.value + 16), Bytes(fromKept.value, fromKept.value + 16));
    EXPECT_NE(Bytes(16, 0), Bytes(fromKept.value, fromKept.value + 16));

    MIGRtpsKeyHash fromBytes{};
    Bytes copy = wire;
    QELCdrStream stream = streamOver(copy);
    ASSERT_TRUE(
        DDS_DynamicDataTypePlugin_serialized_sample_to_keyhash(endpoint_, &stream, &fromBytes, QEL_TRUE, nullptr));
    EXPECT_EQ(Bytes(fromValues.value, fromValues.value + 16), Bytes(fromBytes.value, fromBytes.value + 16));
}

/*
 * Keys whose key member's type holds an optional member: the key the endpoint writes fits the key maximum it
 * reports (the key buffers of the writer's history and the reader's collator are that large).
 */
TEST_F(DynamicData1TypePluginSerialization, WrittenKeyFitsTheKeyMaximum)
{
    // Inner {@optional octet o (id 0x4000)}: an extended header, the octet, its body padded to 4
    DDS_TypeCode *inner = keep(tcStruct("Inner", DDS_FINAL_EXTENSIBILITY));
    tcAdd(inner, "o", keep(tcMake(DDS_TK_OCTET)), 0x4000, DDS_TYPECODE_OPTIONAL_MEMBER);
    DDS_TypeCode *doubleType = keep(tcMake(DDS_TK_DOUBLE));
    // Keyed {@key Inner k; @key double d}
    DDS_TypeCode *keyed = keep(tcStruct("Keyed", DDS_FINAL_EXTENSIBILITY));
    tcAdd(keyed, "k", inner, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(keyed, "d", doubleType, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    // Outer {@key Keyed m (with a long x after its keys); @key double e}
    DDS_TypeCode *mid = keep(tcStruct("Mid", DDS_FINAL_EXTENSIBILITY));
    tcAdd(mid, "k", inner, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(mid, "d", doubleType, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(mid, "x", longType());
    DDS_TypeCode *outer = keep(tcStruct("Outer", DDS_FINAL_EXTENSIBILITY));
    tcAdd(outer, "m", mid, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(outer, "e", doubleType, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    struct Case {
        const char *name;
        DDS_TypeCode *type;
        Bytes wire;
        uint32_t keyLength; /* without the encapsulation header */
    };
    // Inner: struct.pack('<HHIIB3x', 0x7F01, 8, 0x4000, 4, 42); the double 4 bytes past the body, padded to 8
    // from the body's start: 4 bytes of padding, then struct.pack('<d', 1.0)
    const Bytes innerBytes = {0x01, 0x7F, 0x08, 0x00, 0x00, 0x40, 0x00, 0x00,
                              0x04, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00};
    const Bytes one = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    const Bytes two = {0, 0, 0, 0, 0, 0, 0x00, 0x40};
    Bytes first = {0x00, 0x01, 0x00, 0x00};
    first.insert(first.end(), innerBytes.begin(), innerBytes.end());
    first.insert(first.end(), 4, 0);
    first.insert(first.end(), one.begin(), one.end());
    // then the long 7 at 28, 4 bytes of padding, and the double 2.0 at 36: 16 past the body's start
    Bytes second = first;
    const Bytes seven = {7, 0, 0, 0, 0, 0, 0, 0};
    second.insert(second.end(), seven.begin(), seven.end());
    second.insert(second.end(), two.begin(), two.end());
    const Case cases[] = {
        {"Keyed", keyed, first, 28},
        {"Outer", outer, second, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.type, true, false, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
        DDS_DynamicData *s = sample();
        ASSERT_TRUE(deserialize(s, c.wire));
        Bytes again;
        ASSERT_TRUE(serialize(s, 1, &again));
        ASSERT_EQ(c.wire, again);
        Bytes buffer(256, 0xEE);
        QELCdrStream stream = streamOver(buffer);
        ASSERT_TRUE(DDS_DynamicDataTypePlugin_serialize_key(endpoint_, s, &stream, QEL_FALSE, 1, QEL_TRUE, nullptr));
        const uint32_t length = (uint32_t)written(stream).size();
        EXPECT_EQ(c.keyLength, length);
        EXPECT_LE(length, DDS_DynamicDataTypePlugin_get_serialized_key_max_size(endpoint_, QEL_FALSE, 1, 0));
        EXPECT_LE(length + 4, DDS_DynamicDataTypePlugin_get_serialized_key_max_size(endpoint_, QEL_TRUE, 1, 0));
        detachAll();
    }
}

} // namespace
