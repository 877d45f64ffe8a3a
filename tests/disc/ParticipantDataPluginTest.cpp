#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/ParticipantData.h"
#include "disc/TestPool.h"
#include "pres/common/TypePluginTestSupport.h"

namespace participant_plugin_test {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes parameter(uint16_t id, const Bytes &value)
{
    Bytes out = {(unsigned char)id, (unsigned char)(id >> 8), (unsigned char)value.size(),
                 (unsigned char)(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

TEST(DISCParticipantDataPluginEndpoint, AReceivedSampleGivesEveryPoolBufferBack)
{
    TestEndpointInfo info(1, {{"DiscBuiltinPropertyListMaxLength", "4"},
                              {"DiscBuiltinPropertyStringMaxLength", "100"},
                              {"DiscBuiltinUserDataMaxLength", "16x"},
                              {"DiscTransportInfoListMaxLength", "2"},
                              {"DiscIdentityTokenLength", "512"},
                              {"DiscPermissionsTokenLength", "512"}});
    PRESTypePluginEndpointData endpointData =
        DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached(nullptr, info.get(), QEL_TRUE, nullptr);
    ASSERT_NE(endpointData, nullptr);
    DISCBuiltinTopicParticipantDataPool *pools =
        ((DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData)->pools;
    EXPECT_EQ(pools->userDataMaxLength, 16);
    EXPECT_EQ(pools->propertyListSerializedMaximum, 4 + 16 * 4 + 100);

    void *handle = nullptr;
    void *sample = DISCBuiltinTopicParticipantDataPlugin_getSample(endpointData, &handle);
    ASSERT_NE(sample, nullptr);
    Bytes list = {0, 3, 0, 0};
    for (const Bytes &p :
         {parameter(0x0016, {1, 1, 0, 0}), parameter(0x002c, {2, 0, 0, 0, 7, 7, 0, 0}),
          parameter(0x0059, {1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 'b', 0, 0, 0}),
          parameter(0x4014, {4, 0, 0, 0, 't', 'a', 'g', 0}), parameter(0x0062, {2, 0, 0, 0, 'n', 0, 0, 0}),
          parameter(0x800a, {2, 0, 0, 0, 'r', 0, 0, 0}), parameter(0x8010, {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}),
          parameter(0x1001, {2, 0, 0, 0, 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
          parameter(0x1002, {2, 0, 0, 0, 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}) {
        list.insert(list.end(), p.begin(), p.end());
    }
    list.insert(list.end(), {1, 0, 0, 0});
    TestStream in(list);
    ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_deserialize(endpointData, &sample, nullptr, &in.stream, QEL_TRUE,
                                                                  QEL_TRUE, nullptr));
    const DISCBuiltinTopicParticipantParameterData *p = ((DISCBuiltinTopicParticipantData *)sample)->parameters;
    EXPECT_STREQ(p->domain_tag, "tag");
    EXPECT_STREQ(p->participant_name.role_name, "r");
    EXPECT_EQ(p->transport_info.length, 1);
    EXPECT_STREQ(p->permissions_token.class_id, "p");
    DISCBuiltinTopicParticipantDataPlugin_returnSample(endpointData, sample, handle);

    /* Every pool is full again: its maximum (4 samples) can be taken. */
    for (REDAFastBufferPool *pool :
         {pools->parameterDataPool, pools->userDataPool, pools->propertyListPool, pools->participantNamePool,
          pools->transportInfoListPool, pools->identityTokenPool, pools->permissionsTokenPool}) {
        EXPECT_EQ(availableBuffers(pool, 8), 4);
    }
    /* Every cut of the list fails somewhere along the walk, and still every buffer comes back. */
    for (size_t cut = 4; cut < list.size(); cut += 3) {
        SCOPED_TRACE(cut);
        void *partial = DISCBuiltinTopicParticipantDataPlugin_getSample(endpointData, &handle);
        ASSERT_NE(partial, nullptr);
        TestStream truncated(Bytes(list.begin(), list.begin() + cut));
        EXPECT_FALSE(DISCBuiltinTopicParticipantDataPlugin_deserialize(endpointData, &partial, nullptr,
                                                                       &truncated.stream, QEL_TRUE, QEL_TRUE, nullptr));
        DISCBuiltinTopicParticipantDataPlugin_returnSample(endpointData, partial, handle);
        for (REDAFastBufferPool *pool :
             {pools->parameterDataPool, pools->userDataPool, pools->propertyListPool, pools->participantNamePool,
              pools->transportInfoListPool, pools->identityTokenPool, pools->permissionsTokenPool}) {
            EXPECT_EQ(availableBuffers(pool, 8), 4);
        }
    }
    /* A sample returned unread gives nothing stale back. */
    sample = DISCBuiltinTopicParticipantDataPlugin_getSample(endpointData, &handle);
    ASSERT_NE(sample, nullptr);
    DISCBuiltinTopicParticipantDataPlugin_returnSample(endpointData, sample, handle);
    DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(endpointData);
}

TEST(DISCParticipantDataPluginEndpoint, AnEndpointWithoutSamplesHasNoPools)
{
    TestEndpointInfo info(1, {{"DiscBuiltinUserDataMaxLength", "16"}});
    info.get()->maxSampleCount = 0;
    info.get()->initialSampleCount = 0;
    PRESTypePluginEndpointData endpointData =
        DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached(nullptr, info.get(), QEL_TRUE, nullptr);
    ASSERT_NE(endpointData, nullptr);
    DISCBuiltinTopicParticipantDataPool *pools =
        ((DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData)->pools;
    EXPECT_EQ(pools->parameterDataPool, nullptr);
    EXPECT_EQ(pools->userDataPool, nullptr);
    DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(endpointData);
}

} // namespace
} // namespace participant_plugin_test

namespace participant_plugin_test {
namespace {

/* A reader of the participant table holding one sample of its pool: the defaults and the given key. */
struct ParticipantTableReader {
    PRESTypePlugin *plugin = DISCBuiltinTopicParticipantDataPlugin_get();
    TestEndpointInfo info{1, {{"DiscBuiltinUserDataMaxLength", "8"}}};
    PRESTypePluginEndpointData endpointData = nullptr;
    void *handle = nullptr;
    DISCBuiltinTopicParticipantData *sample = nullptr;

    explicit ParticipantTableReader(const MIGRtpsGuid &key)
    {
        endpointData = plugin->on_endpoint_attached(nullptr, info.get(), QEL_TRUE, nullptr);
        if (endpointData == nullptr)
            return;
        sample = (DISCBuiltinTopicParticipantData *)plugin->get_sample(endpointData, &handle);
        if (sample != nullptr) {
            DISCBuiltinTopicParticipantData_initializeDefaults(sample);
            sample->key = key;
        }
    }
    ~ParticipantTableReader()
    {
        if (sample != nullptr)
            plugin->return_sample(endpointData, sample, handle);
        if (endpointData != nullptr)
            plugin->on_endpoint_detached(endpointData);
    }
    ParticipantTableReader(const ParticipantTableReader &) = delete;
    ParticipantTableReader &operator=(const ParticipantTableReader &) = delete;
};

TEST(DISCParticipantDataPluginTable, OneTableServesItsEndpointsEndToEnd)
{
    PRESTypePlugin *plugin = DISCBuiltinTopicParticipantDataPlugin_get();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(DISCBuiltinTopicParticipantDataPlugin_get(), plugin);
    EXPECT_STREQ(plugin->endpointTypeName, "DISCBuiltinTopicParticipant");
    EXPECT_EQ(plugin->version, 2u);
    EXPECT_EQ(plugin->kind, 0x561234u);
    EXPECT_EQ(plugin->get_key_kind(), 1);

    /* A writer gets its serialization buffers sized by the maximum; samples are a reader's. */
    TestEndpointInfo writerInfo(2, {{"DiscBuiltinUserDataMaxLength", "8"}}, {QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE});
    PRESTypePluginEndpointData writer = plugin->on_endpoint_attached(nullptr, writerInfo.get(), QEL_TRUE, nullptr);
    ASSERT_NE(writer, nullptr);
    plugin->on_endpoint_detached(writer);

    ParticipantTableReader reader({{1, 2, 3}, 0x1C1});
    ASSERT_NE(reader.sample, nullptr);
    PRESTypePluginEndpointData endpointData = reader.endpointData;
    void *sample = reader.sample;
    const uint32_t maximum = plugin->get_serialized_sample_max_size(endpointData, QEL_TRUE, 3, 0);
    TestStream out((int32_t)maximum);
    ASSERT_TRUE(plugin->serialize(endpointData, sample, &out.stream, QEL_TRUE, 3, QEL_TRUE, nullptr));
    MIGRtpsKeyHash fromSample = {};
    MIGRtpsKeyHash fromWire = {};
    ASSERT_TRUE(plugin->instance_to_keyhash(endpointData, &fromSample, sample, 3));
    TestStream in(out.written());
    ASSERT_TRUE(plugin->serialized_sample_to_keyhash(endpointData, &in.stream, &fromWire, QEL_TRUE, nullptr));
    EXPECT_EQ(memcmp(fromSample.value, fromWire.value, 16), 0);
}

} // namespace
} // namespace participant_plugin_test

namespace participant_plugin_test {
namespace {

/* A participant's serialized key is its GUID parameter and the sentinel alone, and reads back as that GUID. */
TEST(DISCParticipantDataPluginTable, TheKeyIsTheGuidParameterAloneAndReadsBack)
{
    PRESTypePlugin *plugin = DISCBuiltinTopicParticipantDataPlugin_get();
    ASSERT_NE(plugin, nullptr);
    ParticipantTableReader reader({{0x01020304u, 2, 3}, 0x1C1});
    ASSERT_NE(reader.sample, nullptr);
    PRESTypePluginEndpointData endpointData = reader.endpointData;
    void *sample = reader.sample;
    reader.sample->parameters->builtin_endpoint_mask = 0x3f;

    const uint32_t maximum =
        plugin->get_serialized_key_max_size(endpointData, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, 0);
    TestStream out((int32_t)maximum);
    ASSERT_TRUE(plugin->serialize_key(endpointData, sample, &out.stream, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                      QEL_TRUE, nullptr));
    const Bytes key = hexBytes("00030000 50001000 01020304 00000002 00000003 000001c1 01000000");
    EXPECT_EQ(out.written(), key);
    EXPECT_EQ(maximum, (uint32_t)key.size());

    void *readHandle = nullptr;
    void *read = plugin->get_sample(endpointData, &readHandle);
    ASSERT_NE(read, nullptr);
    TestStream in(key);
    ASSERT_TRUE(plugin->deserialize_key(endpointData, &read, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr));
    const MIGRtpsGuid &guid = ((DISCBuiltinTopicParticipantData *)read)->key;
    EXPECT_EQ(guid.prefix.hostId, 0x01020304u);
    EXPECT_EQ(guid.prefix.appId, 2u);
    EXPECT_EQ(guid.prefix.instanceId, 3u);
    EXPECT_EQ(guid.objectId, 0x1C1u);

    /* Anything beside the GUID is no key. */
    Bytes withMask = hexBytes("00030000 58000400 3f000000");
    withMask.insert(withMask.end(), key.begin() + 4, key.end());
    TestStream extra(withMask);
    EXPECT_FALSE(plugin->deserialize_key(endpointData, &read, nullptr, &extra.stream, QEL_TRUE, QEL_TRUE, nullptr));

    plugin->return_sample(endpointData, read, readHandle);
}

} // namespace
} // namespace participant_plugin_test
