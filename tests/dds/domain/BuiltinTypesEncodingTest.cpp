#include <gtest/gtest.h>

#include <string.h>

#include "cdr/Md5.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTypesTestSupport.h"
#include "dds/infrastructure/String.h"
#include "pres/common/TypePluginDefault.h"

namespace {

/* The acceptance sample: key "ab", value 01 02 03. */
struct AbSample {
    char key[3] = {'a', 'b', '\0'};
    DDS_Octet value[3] = {1, 2, 3};
    DDS_KeyedOctets sample = {key, 3, value};
};

TEST(BuiltinTypesEncoding, KeyedOctetsBytesPerEncapsulation)
{
    BuiltinEndpoint writer(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    AbSample ab;
    const struct {
        QELCdrEncapsulationId id;
        const char *bytes;
    } cases[] = {
        {0, "00000000 00000003 616200 00 00000003 010203"},
        {1, "00010000 03000000 616200 00 03000000 010203"},
        {6, "00080000 0000000F 00000003 616200 00 00000003 010203"},
        {7, "00090000 0F000000 03000000 616200 00 03000000 010203"},
        {8, "00080000 0000000F 00000003 616200 00 00000003 010203"},
        {9, "00090000 0F000000 03000000 616200 00 03000000 010203"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Bytes bytes = writer.serialize(&ab.sample, QEL_TRUE, c.id);
        EXPECT_EQ(hexBytes(c.bytes), bytes);
        EXPECT_EQ(bytes.size(),
                  writer.plugin()->get_serialized_sample_size(writer.endpointData(), QEL_TRUE, c.id, 0, &ab.sample));
        AbSample zero;
        DDS_KeyedOctets *back = (DDS_KeyedOctets *)writer.createSample();
        int32_t consumed = 0;
        EXPECT_TRUE(writer.deserialize(back, bytes, QEL_TRUE, &consumed));
        EXPECT_EQ((int32_t)bytes.size(), consumed);
        EXPECT_STREQ("ab", back->key);
        ASSERT_EQ(3, back->length);
        EXPECT_EQ(0, memcmp(back->value, ab.value, 3));
        writer.destroySample(back);
    }
}

TEST(BuiltinTypesEncoding, EveryTypeRoundTrips)
{
    char key[] = "the key";
    char text[] = "some text";
    DDS_Octet octets[5] = {9, 8, 7, 6, 5};
    DDS_StringWrapper string = {text};
    DDS_KeyedString keyedString = {key, text};
    DDS_Octets plain = {5, octets};
    DDS_KeyedOctets keyedOctets = {key, 5, octets};
    const void *samples[] = {&string, &plain, &keyedString, &keyedOctets};
    for (int32_t index : {kString, kOctets, kKeyedString, kKeyedOctets}) {
        BuiltinEndpoint endpoint(index, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
        for (QELCdrEncapsulationId id : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11}) {
            SCOPED_TRACE(testing::Message() << index << " " << id);
            Bytes bytes = endpoint.serialize(samples[index], QEL_TRUE, id);
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(bytes.size(), endpoint.plugin()->get_serialized_sample_size(endpoint.endpointData(), QEL_TRUE, id,
                                                                                  0, samples[index]));
            EXPECT_LE(bytes.size(),
                      endpoint.plugin()->get_serialized_sample_max_size(endpoint.endpointData(), QEL_TRUE, id, 0));
            EXPECT_GE(bytes.size(),
                      endpoint.plugin()->get_serialized_sample_min_size(endpoint.endpointData(), QEL_TRUE, id, 0));
            void *back = endpoint.createSample();
            EXPECT_TRUE(endpoint.deserialize(back, bytes, QEL_TRUE));
            EXPECT_EQ(bytes, endpoint.serialize(back, QEL_TRUE, id));
            endpoint.destroySample(back);
        }
    }
}

TEST(BuiltinTypesEncoding, SizesFollowTheFormulas)
{
    BuiltinEndpoint keyed(
        kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_READER,
        {{"dds.builtin_type.keyed_octets.max_size", "10"}, {"dds.builtin_type.keyed_octets.max_key_size", "5"}});
    BuiltinEndpoint string(kString, PRES_TYPEPLUGIN_ENDPOINT_READER, {{"dds.builtin_type.string.max_size", "10"}});
    const struct {
        BuiltinEndpoint *endpoint;
        QELBool header;
        QELCdrEncapsulationId id;
        uint32_t alignment;
        uint32_t maximum;
        uint32_t minimum;
        uint32_t keyMaximum;
    } cases[] = {
        /* KeyedOctets, K 5, A 10: up(r + 4 + 5, 4) + 4 + 10. */
        {&keyed, QEL_FALSE, 0, 0, 12 + 4 + 10, 12, 9},
        {&keyed, QEL_FALSE, 0, 1, 3 + 12 + 4 + 10, 3 + 12, 3 + 9},
        {&keyed, QEL_TRUE, 1, 1, 1 + 4 + 2 + 12 + 4 + 10, 1 + 4 + 2 + 12, 1 + 4 + 2 + 9},
        {&keyed, QEL_TRUE, 7, 0, 4 + 4 + 12 + 4 + 10, 4 + 4 + 12, 4 + 4 + 9},
        {&keyed, QEL_FALSE, 6, 2, 2 + 4 + 12 + 4 + 10, 2 + 4 + 12, 2 + 4 + 9},
        /* String, A 10. */
        {&string, QEL_FALSE, 0, 0, 14, 5, 0},
        {&string, QEL_TRUE, 0, 3, 1 + 4 + 14, 1 + 4 + 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.alignment);
        PRESTypePlugin *plugin = c.endpoint->plugin();
        EXPECT_EQ(c.maximum,
                  plugin->get_serialized_sample_max_size(c.endpoint->endpointData(), c.header, c.id, c.alignment));
        EXPECT_EQ(c.minimum,
                  plugin->get_serialized_sample_min_size(c.endpoint->endpointData(), c.header, c.id, c.alignment));
        if (plugin->get_serialized_key_max_size != nullptr) {
            EXPECT_EQ(c.keyMaximum,
                      plugin->get_serialized_key_max_size(c.endpoint->endpointData(), c.header, c.id, c.alignment));
        }
    }
}

TEST(BuiltinTypesEncoding, InvalidEncapsulations)
{
    BuiltinEndpoint writer(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    AbSample ab;
    DdsLogCapture log;
    for (QELCdrEncapsulationId id : {4, 5, 12}) {
        bool ok = true;
        writer.serialize(&ab.sample, QEL_TRUE, id, &ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(std::string::npos, log.take().find("serialization error: cdr encapsulation"));
        EXPECT_EQ(1u, writer.plugin()->get_serialized_sample_size(writer.endpointData(), QEL_TRUE, id, 0, &ab.sample));
        EXPECT_NE(std::string::npos, log.take().find("invalid encapsulation id " + std::to_string(id)));
        EXPECT_EQ(1u, writer.plugin()->get_serialized_sample_max_size(writer.endpointData(), QEL_TRUE, id, 0));
    }
    /* No room for the header fails without a word about the sample. */
    bool ok = true;
    writer.serialize(&ab.sample, QEL_TRUE, 0, &ok, 3);
    EXPECT_FALSE(ok);
    writer.serialize(&ab.sample, QEL_TRUE, 0, &ok, 18);
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::string::npos, log.take().find("length"));
    writer.serialize(&ab.sample, QEL_TRUE, 0, &ok, 19);
    EXPECT_TRUE(ok);

    DDS_KeyedOctets *sample = (DDS_KeyedOctets *)writer.createSample();
    EXPECT_FALSE(writer.deserialize(sample, hexBytes("0005 0000 00000003 61620000 00000000"), QEL_TRUE));
    EXPECT_NE(std::string::npos, log.take().find("deserialization error: cdr encapsulation"));
    EXPECT_FALSE(writer.deserialize(sample, hexBytes("00"), QEL_TRUE));
    writer.destroySample(sample);
}

TEST(BuiltinTypesEncoding, SampleChecksBeforeWriting)
{
    BuiltinEndpoint octets(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_WRITER,
                           {{"dds.builtin_type.keyed_octets.max_size", "4"}});
    BuiltinEndpoint strings(
        kKeyedString, PRES_TYPEPLUGIN_ENDPOINT_WRITER,
        {{"dds.builtin_type.keyed_string.max_size", "4"}, {"dds.builtin_type.keyed_string.max_key_size", "4"}});
    BuiltinEndpoint string(kString, PRES_TYPEPLUGIN_ENDPOINT_WRITER, {{"dds.builtin_type.string.max_size", "4"}});
    char key[] = "k";
    char longKey[] = "kkkk";
    char okKey[] = "kkk";
    char value[] = "v";
    char longValue[] = "vvvv";
    DDS_Octet bytes[5] = {0};
    DDS_KeyedOctets negative = {key, -1, bytes};
    DDS_KeyedOctets nullValue = {key, 2, nullptr};
    DDS_KeyedOctets nullKey = {nullptr, 2, bytes};
    DDS_KeyedOctets tooLong = {key, 5, bytes};
    DDS_KeyedString noValue = {key, nullptr};
    DDS_KeyedString noKey = {nullptr, value};
    DDS_KeyedString keyTooLong = {longKey, value};
    DDS_KeyedString keyFits = {okKey, value};
    DDS_KeyedString valueTooLong = {key, longValue};
    DDS_StringWrapper noString = {nullptr};
    DDS_StringWrapper stringTooLong = {longValue};
    const struct {
        BuiltinEndpoint *endpoint;
        const void *sample;
        const char *text; /* nullptr: written */
    } cases[] = {
        {&octets, &negative, "length cannot be smaller than zero"},
        {&octets, &nullValue, "value can be NULL only when length is zero"},
        {&octets, &nullKey, "key cannot be NULL"},
        {&octets, &tooLong, "value length cannot be greater than alloc size"},
        {&strings, &noValue, "value cannot be NULL"},
        {&strings, &noKey, "key cannot be NULL"},
        {&strings, &keyTooLong, "key length cannot be greater or equal than alloc key size"},
        {&strings, &keyFits, nullptr},
        {&strings, &valueTooLong, "value length cannot be greater or equal than alloc size"},
        {&string, &noString, "string cannot be NULL"},
        {&string, nullptr, "string cannot be NULL"},
        {&string, &stringTooLong, "string length cannot be greater or equal than alloc size"},
    };
    DdsLogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "written");
        bool ok = false;
        c.endpoint->serialize(c.sample, QEL_TRUE, 0, &ok);
        EXPECT_EQ(c.text == nullptr, ok);
        std::string text = log.take();
        if (c.text != nullptr) {
            EXPECT_NE(std::string::npos, text.find(std::string(c.text) + "\n")) << text;
        }
    }
}

TEST(BuiltinTypesEncoding, ReceivedLengthsAreChecked)
{
    BuiltinEndpoint reader(
        kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_READER,
        {{"dds.builtin_type.keyed_octets.max_size", "4"}, {"dds.builtin_type.keyed_octets.max_key_size", "4"}});
    DDS_KeyedOctets *sample = (DDS_KeyedOctets *)reader.createSample();
    DdsLogCapture log;
    const struct {
        const char *bytes;
        const char *text; /* nullptr: read */
        DDS_Long length;
    } cases[] = {
        {"00000000 00000002 6100 0000 00000004 01020304", nullptr, 4},
        {"00000000 00000002 6100 0000 00000005 0102030405", "value length is greater than alloc size\n", -1},
        {"00000000 00000002 6100 0000 FFFFFFFF", "deserialization error: length\n", 0},
        {"00000000 00000002 6100 0000 000000", "deserialization error: length\n", -1},
        {"00000000 00000002 6100 0000 00000004 010203", "deserialization error: value\n", -1},
        {"00000000 00000005 6162636400 000000 00000000", "deserialization error: key\n", -1},
        {"00000000 00000002 6161 0000 00000000", "deserialization error: key\n", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        sample->length = 2;
        EXPECT_EQ(c.text == nullptr, reader.deserialize(sample, hexBytes(c.bytes), QEL_TRUE));
        std::string text = log.take();
        if (c.text != nullptr) {
            EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        }
        if (c.length >= 0) {
            EXPECT_EQ(c.length, sample->length);
        }
        EXPECT_GE(sample->length, 0);
        EXPECT_LE(sample->length, 4);
    }
    reader.destroySample(sample);
}

TEST(BuiltinTypesEncoding, DelimiterHeaderSkipsUnknownMembers)
{
    BuiltinEndpoint reader(kKeyedString, PRES_TYPEPLUGIN_ENDPOINT_READER);
    DDS_KeyedString *sample = (DDS_KeyedString *)reader.createSample();
    /* 6 more octets than the two members use. */
    Bytes bytes = hexBytes("00090000 14000000 02000000 6b00 0000 02000000 7600 AABBCCDDEEFF 99");
    int32_t consumed = 0;
    EXPECT_TRUE(reader.deserialize(sample, bytes, QEL_TRUE, &consumed));
    EXPECT_STREQ("k", sample->key);
    EXPECT_STREQ("v", sample->value);
    EXPECT_EQ((int32_t)bytes.size() - 1, consumed);
    /* A count beyond the data is refused. */
    EXPECT_FALSE(reader.deserialize(sample, hexBytes("00090000 FF000000 02000000 6b00 0000"), QEL_TRUE));
    reader.destroySample(sample);
}

TEST(BuiltinTypesEncoding, UnboundedMembersFollowTheData)
{
    BuiltinEndpoint reader(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_READER,
                           {{"dds.builtin_type.keyed_octets.max_size", "2147483647"},
                            {"dds.builtin_type.keyed_octets.max_key_size", "2147483647"}});
    DDS_KeyedOctets *sample = (DDS_KeyedOctets *)reader.createSample();
    EXPECT_TRUE(reader.deserialize(sample, hexBytes("00000000 00000004 61626300 00000002 0102"), QEL_TRUE));
    EXPECT_STREQ("abc", sample->key);
    ASSERT_EQ(2, sample->length);
    EXPECT_EQ(0, memcmp(sample->value, "\x01\x02", 2));
    EXPECT_TRUE(reader.deserialize(sample, hexBytes("00000000 00000001 00 000000 00000003 030405"), QEL_TRUE));
    EXPECT_STREQ("", sample->key);
    ASSERT_EQ(3, sample->length);
    EXPECT_EQ(0, memcmp(sample->value, "\x03\x04\x05", 3));
    reader.destroySample(sample);
}

std::string hex(const unsigned char *bytes, size_t count)
{
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

TEST(BuiltinTypesEncoding, KeyHashes)
{
    const struct {
        const char *maxKeySize;
        bool forceMd5;
        const char *hash;
    } cases[] = {
        {"12", false,
         "0000000461626300"
         "0000000000000000"},
        {"13", false, "1a6974cae0ba21bf15f88d759c31eaf8"},
        {"12", true, "1a6974cae0ba21bf15f88d759c31eaf8"},
        {"1024", false, "1a6974cae0ba21bf15f88d759c31eaf8"},
    };
    for (int32_t index : {kKeyedString, kKeyedOctets}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << index << " " << c.maxKeySize << " " << c.forceMd5);
            std::string prefix = index == kKeyedString ? "keyed_string" : "keyed_octets";
            BuiltinEndpoint writer(index, PRES_TYPEPLUGIN_ENDPOINT_WRITER,
                                   {{"dds.builtin_type." + prefix + ".max_key_size", c.maxKeySize}});
            ASSERT_NE(nullptr, writer.endpointData());
            writer.defaultData()->forceMd5KeyHash = c.forceMd5 ? QEL_TRUE : QEL_FALSE;
            char key[] = "abc";
            char value[] = "value";
            DDS_Octet octets[2] = {1, 2};
            DDS_KeyedString keyedString = {key, value};
            DDS_KeyedOctets keyedOctets = {key, 2, octets};
            const void *sample = index == kKeyedString ? (const void *)&keyedString : (const void *)&keyedOctets;
            MIGRtpsKeyHash keyHash;
            memset(&keyHash, 0xEE, sizeof(keyHash));
            ASSERT_TRUE(writer.plugin()->instance_to_keyhash(writer.endpointData(), &keyHash, sample, 0));
            EXPECT_EQ(c.hash, hex(keyHash.value, 16));
            EXPECT_EQ(16, keyHash.length);
            EXPECT_EQ(0, keyHash.kind);

            /* The same hash from the serialized sample, in either byte order and version. */
            for (QELCdrEncapsulationId id : {0, 1, 6, 7}) {
                Bytes bytes = writer.serialize(sample, QEL_TRUE, id);
                QELCdrStream stream;
                QELCdrStream_init(&stream);
                QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
                MIGRtpsKeyHash fromSerialized;
                memset(&fromSerialized, 0, sizeof(fromSerialized));
                EXPECT_TRUE(writer.plugin()->serialized_sample_to_keyhash(writer.endpointData(), &stream,
                                                                          &fromSerialized, QEL_TRUE, nullptr));
                EXPECT_EQ(0, memcmp(&keyHash, &fromSerialized, sizeof(keyHash))) << id;
            }
        }
    }
}

TEST(BuiltinTypesEncoding, KeyLongerThanTheKeyStreamIsHashedApart)
{
    BuiltinEndpoint writer(kKeyedString, PRES_TYPEPLUGIN_ENDPOINT_WRITER,
                           {{"dds.builtin_type.keyed_string.max_key_size", "2147483647"}},
                           {{"dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "64"}});
    ASSERT_NE(nullptr, writer.endpointData());
    const int32_t streamLength = writer.defaultData()->keyStream.bufferLength;
    char *streamBuffer = writer.defaultData()->keyStream.bufferStart;
    std::string key(1000, 'q');
    char value[] = "";
    DDS_KeyedString sample = {const_cast<char *>(key.c_str()), value};
    MIGRtpsKeyHash keyHash;
    ASSERT_TRUE(writer.plugin()->instance_to_keyhash(writer.endpointData(), &keyHash, &sample, 0));
    Bytes expected = {0x00, 0x00, 0x03, 0xE9};
    expected.insert(expected.end(), key.begin(), key.end());
    expected.push_back(0);
    unsigned char digest[16];
    QELCdrMD5_digest(digest, expected.data(), (int32_t)expected.size());
    EXPECT_EQ(hex(digest, 16), hex(keyHash.value, 16));
    EXPECT_EQ(streamLength, writer.defaultData()->keyStream.bufferLength);
    EXPECT_EQ(streamBuffer, writer.defaultData()->keyStream.bufferStart);
}

TEST(BuiltinTypesEncoding, KeysAlone)
{
    BuiltinEndpoint writer(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    AbSample ab;
    const struct {
        QELCdrEncapsulationId id;
        const char *bytes;
    } cases[] = {
        {0, "00000000 00000003 616200"},
        {1, "00010000 03000000 616200"},
        {6, "00080000 00000007 00000003 616200"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<char> buffer(64, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
        ASSERT_TRUE(writer.plugin()->serialize_key(writer.endpointData(), &ab.sample, &stream, QEL_TRUE, c.id, QEL_TRUE,
                                                   nullptr));
        Bytes bytes(buffer.data(), stream.currentPosition);
        EXPECT_EQ(hexBytes(c.bytes), bytes);

        DDS_KeyedOctets holder = {nullptr, 0, nullptr};
        void *holderPointer = &holder;
        QELCdrStream input;
        QELCdrStream_init(&input);
        QELCdrStream_setBuffer(&input, (char *)bytes.data(), (int32_t)bytes.size());
        EXPECT_TRUE(writer.plugin()->deserialize_key(writer.endpointData(), &holderPointer, nullptr, &input, QEL_TRUE,
                                                     QEL_TRUE, nullptr));
        EXPECT_STREQ("ab", holder.key);
        DDS_String_free(holder.key);
    }
    DdsLogCapture log;
    DDS_KeyedOctets noKey = {nullptr, 0, nullptr};
    std::vector<char> buffer(64, 0);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
    EXPECT_FALSE(
        writer.plugin()->serialize_key(writer.endpointData(), &noKey, &stream, QEL_TRUE, 0, QEL_TRUE, nullptr));
    EXPECT_NE(std::string::npos, log.take().find("key cannot be NULL"));
}

/* A keyed string's key: written as a keyed octets' is, read into a holder of the reader's key pool, and back. */
TEST(BuiltinTypesEncoding, KeyedStringKeysTravelAloneAndComeBackToTheInstance)
{
    BuiltinEndpoint reader(kKeyedString, PRES_TYPEPLUGIN_ENDPOINT_READER,
                           {{"dds.builtin_type.keyed_string.max_key_size", "8"}});
    ASSERT_NE(nullptr, reader.endpointData());
    PRESTypePlugin *plugin = reader.plugin();
    char key[] = "ab";
    char value[] = "xyz";
    DDS_KeyedString sample = {key, value};
    EXPECT_EQ(4u + 4u + 8u, plugin->get_serialized_key_max_size(reader.endpointData(), QEL_TRUE, 1, 0));
    std::vector<char> buffer(64, 0);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
    ASSERT_TRUE(plugin->serialize_key(reader.endpointData(), &sample, &stream, QEL_TRUE, 1, QEL_TRUE, nullptr));
    const Bytes bytes(buffer.data(), stream.currentPosition);
    EXPECT_EQ(hexBytes("00010000 03000000 616200"), bytes);

    void *handle = nullptr;
    DDS_KeyedString *holder =
        (DDS_KeyedString *)PRESTypePluginDefaultEndpointData_getKey(reader.endpointData(), &handle);
    ASSERT_NE(nullptr, holder);
    void *holderPointer = holder;
    Bytes input = bytes;
    QELCdrStream in;
    QELCdrStream_init(&in);
    QELCdrStream_setBuffer(&in, (char *)input.data(), (int32_t)input.size());
    ASSERT_TRUE(
        plugin->deserialize_key(reader.endpointData(), &holderPointer, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr));
    EXPECT_STREQ("ab", holder->key);

    DDS_KeyedString *instance = (DDS_KeyedString *)reader.createSample();
    ASSERT_NE(nullptr, instance);
    EXPECT_TRUE(plugin->key_to_instance(reader.endpointData(), instance, holder));
    EXPECT_STREQ("ab", instance->key);
    char other[] = "cd";
    DDS_KeyedString changed = {other, value};
    EXPECT_TRUE(plugin->instance_to_key(reader.endpointData(), holder, &changed));
    EXPECT_STREQ("cd", holder->key);
    /* A key longer than the bound is refused, before the holder changes. */
    char tooLong[] = "abcdefgh";
    DDS_KeyedString longKey = {tooLong, value};
    DdsLogCapture log;
    EXPECT_FALSE(plugin->instance_to_key(reader.endpointData(), holder, &longKey));
    EXPECT_STREQ("cd", holder->key);
    QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
    EXPECT_FALSE(plugin->serialize_key(reader.endpointData(), &longKey, &stream, QEL_TRUE, 1, QEL_TRUE, nullptr));
    EXPECT_NE(std::string::npos, log.take().find("key length cannot be greater or equal than alloc key size"));
    reader.destroySample(instance);
    PRESTypePluginDefaultEndpointData_returnKey(reader.endpointData(), holder, handle);
}

} // namespace
