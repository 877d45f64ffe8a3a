#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/ParticipantData.h"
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

/* How many buffers a pool can still hand out, up to limit; they all go back. */
int available(REDAFastBufferPool *pool, int limit)
{
    if (pool == nullptr)
        return 0;
    std::vector<void *> taken;
    for (int i = 0; i < limit; ++i) {
        void *buffer = REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (buffer == nullptr)
            break;
        taken.push_back(buffer);
    }
    for (void *buffer : taken)
        REDAFastBufferPool_returnBuffer(pool, buffer);
    return (int)taken.size();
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
        EXPECT_EQ(available(pool, 8), 4);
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
