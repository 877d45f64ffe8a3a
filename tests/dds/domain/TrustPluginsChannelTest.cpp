#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "dds/domain/BuiltinChannelForwarder.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/GroupTestFixture.h"
#include "dds/domain/MockTrustSuiteProbe.h"
#include "dds/domain/TrustPluginsChannel.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/psservice/PsService.h"
#include "reda/FastBufferPool.h"

namespace {

/* The channel over the fixture's presentation participant and its publication/subscription service (id 1). */
class TrustPluginsChannelTest : public GroupTestFixture {
protected:
    void SetUp() override
    {
        GroupTestFixture::SetUp();
        service->builtinChannelListener = DDS_BuiltinChannelForwarder_get_instance();
    }
    void TearDown() override
    {
        DDS_DomainParticipantTrustPlugins_finalize(&dds->trustPlugins);
        DDS_DomainParticipantTrustPluginsChannel_finalize(&channel, worker);
        GroupTestFixture::TearDown();
    }
    /* Loads the test suite into the participant's trust plug-ins, with extra suite options ("mock." names). */
    void loadSuite(std::initializer_list<const char *> options = {})
    {
        DDS_DomainParticipantQos qos;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.qel.serv.load_plugin", "com.qel.serv.secure",
                                                 DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.qel.serv.secure.library",
                                                 QEL_TRUST_MOCK_SUITE_PATH, DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.qel.serv.secure.create_function",
                                                 QEL_TRUST_MOCK_SUITE_CREATE, DDS_BOOLEAN_FALSE);
        for (const char *option : options) {
            const std::string name = std::string("com.qel.serv.secure.mock.") + option;
            const char *equals = strchr(option, '=');
            const std::string key = equals == nullptr ? name : name.substr(0, name.find('='));
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, key.c_str(), equals == nullptr ? "1" : equals + 1,
                                                     DDS_BOOLEAN_FALSE);
        }
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_initialize(&dds->trustPlugins, &qos), DDS_RETCODE_OK);
        DDS_DomainParticipantQos_finalize(&qos);
    }
    static bool isZero(const void *memory, size_t size)
    {
        const unsigned char *bytes = static_cast<const unsigned char *>(memory);
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] != 0) {
                return false;
            }
        }
        return true;
    }
    DDS_DomainParticipantTrustPluginsChannel channel = {};
};

TEST_F(TrustPluginsChannelTest, SamplesCarryTheirKindsClassAndHandshakesOneLentToken)
{
    ASSERT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(&channel, nullptr, 1, participant, nullptr, nullptr,
                                                                  nullptr, worker),
              DDS_RETCODE_OK);
    EXPECT_EQ(channel.context.presentation_participant, participant);
    EXPECT_NE(channel.channel, nullptr);
    /* Two buffers to start, no bound, guarded for any thread, not zeroed by the pool. */
    for (const REDAFastBufferPool *pool : {channel.context.generic_message_pool, channel.context.data_holder_pool}) {
        EXPECT_EQ(pool->property.growth.initial, 2);
        EXPECT_EQ(pool->property.growth.maximal, -1);
        EXPECT_EQ(pool->property.growth.increment, -1);
        EXPECT_TRUE(pool->property.multiThreadedAccess);
        EXPECT_FALSE(pool->property.zeroBufferContent);
    }
    const struct {
        DDS_Long kind;
        const char *messageClass;
        bool lentToken;
    } cases[] = {
        {6, "dds.sec.auth_request", true},
        {1, "dds.sec.auth", true},
        {2, "com.qel.sec.auth.request", true},
        {4, "dds.sec.datawriter_crypto_tokens", false},
        {3, "dds.sec.participant_crypto_tokens", false},
        {0, "UNKNOWN", false},
        {9, "UNKNOWN", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        DDS_ParticipantGenericMessage *sample = DDS_DomainParticipantTrustPluginsChannel_getSample(&channel, c.kind);
        ASSERT_NE(sample, nullptr);
        EXPECT_STREQ(sample->message_class_id, c.messageClass);
        EXPECT_EQ(DDS_DataHolderSeq_get_length(&sample->message_data), 0);
        EXPECT_EQ(DDS_DataHolderSeq_get_maximum(&sample->message_data), c.lentToken ? 1 : 0);
        EXPECT_EQ(DDS_DataHolderSeq_get_contiguous_bufferI(&sample->message_data) != nullptr, c.lentToken);
        DDS_GUID_t zero = {};
        EXPECT_EQ(memcmp(&sample->message_identity.source_guid, &zero, sizeof(zero)), 0);
        EXPECT_EQ(memcmp(&sample->destination_participant_key, &zero, sizeof(zero)), 0);
        /* Without a suite nothing goes to the plug-ins: the sample and its token only go back to the pools. */
        EXPECT_TRUE(DDS_DomainParticipantTrustPluginsChannel_returnSample(&channel, c.kind, sample));
        EXPECT_TRUE(isZero(sample, sizeof(*sample)));
    }
    EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannel_shutdownI(&channel, worker), DDS_RETCODE_OK);
    DDS_DomainParticipantTrustPluginsChannel_finalize(&channel, worker);
    DDS_DomainParticipantTrustPluginsChannel zeroed = {};
    EXPECT_EQ(memcmp(&channel, &zeroed, sizeof(zeroed)), 0);
    EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannel_shutdownI(&zeroed, worker), DDS_RETCODE_OK);
}

TEST_F(TrustPluginsChannelTest, AChannelThatCannotBeMadeLeavesNothing)
{
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(&channel, nullptr, 77, participant, nullptr, nullptr,
                                                                  nullptr, worker),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("!create security channel\n")) << log.output();
    DDS_DomainParticipantTrustPluginsChannel zeroed = {};
    EXPECT_EQ(memcmp(&channel, &zeroed, sizeof(zeroed)), 0);
}

/*
 * A handshake template with two tokens cannot be copied into the one lent
 * token: the token goes back to its pool once, so the pool's next two
 * buffers are distinct.
 */
TEST_F(TrustPluginsChannelTest, ARefusedTemplateGivesTheLentTokenBackOnce)
{
    ASSERT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(&channel, nullptr, 1, participant, nullptr, nullptr,
                                                                  nullptr, worker),
              DDS_RETCODE_OK);
    const DDS_ElementAllocationParams_t allocate = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
    const DDS_ElementDeallocationParams_t deallocate = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
    DDS_ParticipantGenericMessage templateMessage = {};
    DDS_ParticipantGenericMessage_initialize_w_params(&templateMessage, &allocate);
    ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&templateMessage.message_data, 2, 2));
    const PRESPsServiceBuiltinChannelSampleSource source = {&channel.context, &templateMessage};
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(1, &source), nullptr);
    EXPECT_TRUE(log.contains("!copy DataHolderSeq\n")) << log.output();
    void *first = REDAFastBufferPool_getBuffer(channel.context.data_holder_pool, -1);
    void *second = REDAFastBufferPool_getBuffer(channel.context.data_holder_pool, -1);
    EXPECT_NE(first, second);
    REDAFastBufferPool_returnBuffer(channel.context.data_holder_pool, second);
    REDAFastBufferPool_returnBuffer(channel.context.data_holder_pool, first);
    DDS_ParticipantGenericMessage_finalize_w_params(&templateMessage, &deallocate);
}

/* A token's secret octets are overwritten before its storage is freed, and its pool buffer comes back zeroed. */
TEST_F(TrustPluginsChannelTest, TokensAreWipedBeforeTheyGoBack)
{
    ASSERT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(&channel, nullptr, 1, participant, nullptr, nullptr,
                                                                  nullptr, worker),
              DDS_RETCODE_OK);
    const DDS_ElementAllocationParams_t allocate = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
    DDS_DataHolder_t secret = {};
    ASSERT_TRUE(DDS_DataHolder_t_initialize_w_params(&secret, &allocate));
    DDS_String_replace(&secret.class_id, "\xA5\xA5\xA5\xA5");
    ASSERT_TRUE(DDS_BinaryPropertySeq_ensure_length(&secret.binary_properties, 1, 1));
    DDS_BinaryProperty_t *key = DDS_BinaryPropertySeq_get_reference(&secret.binary_properties, 0);
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&key->value, 32, 32));
    memset(DDS_OctetSeq_get_contiguous_bufferI(&key->value), 0xA5, 32);

    /* Through the pool: a copy of the secret, given back and taken again, holds nothing of it. */
    PRESPsServiceBuiltinChannelForwarder *forwarder = DDS_BuiltinChannelForwarder_get_instance();
    const PRESPsServiceBuiltinChannelSampleSource source = {&channel.context, &secret};
    DDS_DataHolder_t *token =
        static_cast<DDS_DataHolder_t *>(forwarder->createSample(forwarder, "[ParticipantGenericMessage]", -1, &source));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_bufferI(
                  &DDS_BinaryPropertySeq_get_reference(&token->binary_properties, 0)->value)[0],
              0xA5);
    forwarder->deleteSample(forwarder, "[ParticipantGenericMessage]", -1, &channel.context, token);
    EXPECT_TRUE(isZero(token, sizeof(*token)));
    const PRESPsServiceBuiltinChannelSampleSource none = {&channel.context, nullptr};
    DDS_DataHolder_t *again =
        static_cast<DDS_DataHolder_t *>(forwarder->createSample(forwarder, "[ParticipantGenericMessage]", -1, &none));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(isZero(again, sizeof(*again)));
    forwarder->deleteSample(forwarder, "[ParticipantGenericMessage]", -1, &channel.context, again);

    /* The storage itself: overwritten in place before it is released. */
    DDS_DataHolderSeq tokens = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataHolderSeq_loan_contiguous(&tokens, &secret, 1, 1));
    DDS_DomainParticipantTrustPlugins_wipeTokensI(&tokens);
    DDS_DataHolderSeq_unloan(&tokens);
    EXPECT_TRUE(isZero(DDS_OctetSeq_get_contiguous_bufferI(&key->value), 32));
    EXPECT_TRUE(isZero(secret.class_id, 4));
    DDS_DomainParticipantTrustPlugins_wipeTokenI(&secret);
    EXPECT_TRUE(isZero(&secret, sizeof(secret)));
}

/* With a suite, tokens given back with a sample go to the plug-in that made them, then the lent token to its pool. */
TEST_F(TrustPluginsChannelTest, GivenBackTokensGoToThePlugInsFirst)
{
    loadSuite();
    TrustPluginSuite *suite = dds->trustPlugins.suite;
    MockSuiteProbe probe;
    ASSERT_NE(probe.calls, nullptr);
    ASSERT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(&channel, nullptr, 1, participant, nullptr, nullptr,
                                                                  nullptr, worker),
              DDS_RETCODE_OK);

    /* A handshake request the suite wrote into the sample's lent token. */
    DDS_ParticipantGenericMessage *request = DDS_DomainParticipantTrustPluginsChannel_getSample(&channel, 1);
    ASSERT_NE(request, nullptr);
    DDS_DataHolder_t *lent = DDS_DataHolderSeq_get_contiguous_bufferI(&request->message_data);
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&request->message_data, 1));
    DDS_TrustHandle handshake = nullptr;
    DDS_SecurityException ex = {};
    EXPECT_EQ(suite->authentication.begin_handshake_request(&suite->authentication, &handshake,
                                                            DDS_DataHolderSeq_get_reference(&request->message_data, 0),
                                                            nullptr, nullptr, nullptr, &ex),
              DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE);
    EXPECT_EQ(probe.outstanding(suite), 1);
    EXPECT_TRUE(DDS_DomainParticipantTrustPluginsChannel_returnSample(&channel, 1, request));
    EXPECT_EQ(probe.outstanding(suite), 0);
    EXPECT_STREQ(probe.calls(suite), "begin_handshake_request,return_handshake_message_token");
    EXPECT_TRUE(isZero(lent, sizeof(*lent)));

    /* Crypto tokens go back to the interceptor; a sample given back without its tokens reaches no plug-in. */
    DDS_ParticipantGenericMessage *tokens = DDS_DomainParticipantTrustPluginsChannel_getSample(&channel, 4);
    ASSERT_NE(tokens, nullptr);
    EXPECT_TRUE(DDS_DomainParticipantTrustPluginsChannel_returnSample(&channel, 4, tokens));
    DDS_ParticipantGenericMessage *unsent = DDS_DomainParticipantTrustPluginsChannel_getSample(&channel, 6);
    ASSERT_NE(unsent, nullptr);
    EXPECT_TRUE(DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(6, &channel.context, unsent,
                                                                                           DDS_BOOLEAN_FALSE));
    EXPECT_STREQ(probe.calls(suite), "begin_handshake_request,return_handshake_message_token,return_interceptor_state");
    DDS_DomainParticipantTrustPlugins_finalize(&dds->trustPlugins);
}

/* The endpoint attributes' two forms: the seven flags and the mark, the plug-in mask and the shared properties. */
TEST(TrustAttributes, EndpointAttributesConvertBothWays)
{
    const struct {
        DDS_Boolean flags[7]; /* read, write, discovery, liveliness, submessage, payload, key */
        uint32_t expected;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 0x80000000u}, {{1, 0, 0, 0, 0, 0, 0}, 0x80000001u},
        {{0, 1, 0, 1, 0, 0, 0}, 0x80000042u}, {{0, 0, 1, 0, 1, 1, 1}, 0x8000003Cu},
        {{1, 1, 1, 1, 1, 1, 1}, 0x8000007Fu},
    };
    for (const auto &c : cases) {
        DDS_EndpointTrustAttributes dds;
        memset(&dds, 0, sizeof(dds));
        DDS_Boolean *members[] = {&dds.is_read_protected,       &dds.is_write_protected,
                                  &dds.is_discovery_protected,  &dds.is_liveliness_protected,
                                  &dds.is_submessage_protected, &dds.is_payload_protected,
                                  &dds.is_key_protected};
        for (int i = 0; i < 7; ++i) {
            *members[i] = c.flags[i];
        }
        dds.plugin_endpoint_attributes = 0xABCu;
        DDS_PropertySeq_initialize(&dds.ac_endpoint_properties);
        PRESEndpointSecurityAttributes pres = {};
        ASSERT_TRUE(DDS_EndpointTrustAttributes_toSecAttributes(&pres, &dds));
        EXPECT_EQ(pres.securityAttributes, c.expected);
        EXPECT_EQ(pres.pluginSecurityAttributes, 0xABCu);
        ASSERT_NE(pres.properties, nullptr);
        DDS_EndpointTrustAttributes back;
        EXPECT_TRUE(DDS_EndpointTrustAttributes_fromSecAttributes(&back, &pres));
        EXPECT_EQ(memcmp(&back, &dds, sizeof(dds)), 0);
        DDS_EndpointTrustAttributes_finalizeSecAttributes(&pres);
        EXPECT_EQ(pres.properties, nullptr);
        EXPECT_EQ(pres.securityAttributes, 0u);
    }
    /* A property sequence never initialized is not shared. */
    DDS_EndpointTrustAttributes bare;
    memset(&bare, 0, sizeof(bare));
    PRESEndpointSecurityAttributes pres = {};
    ASSERT_TRUE(DDS_EndpointTrustAttributes_toSecAttributes(&pres, &bare));
    EXPECT_EQ(pres.properties, nullptr);
    DDS_EndpointTrustAttributes_finalizeSecAttributes(nullptr);
}

TEST(TrustAttributes, VendorOctetsComeFromTheHighByteFirst)
{
    const PRESProductVersion version = {5, 3, 1, 0};
    DDS_TrustedParticipantInfo info = {};
    DDS_TrustedParticipantInfo_fromPresentationQosPolicy(&info, 0x0102u, &version);
    EXPECT_EQ(info.vendor_id[0], 1);
    EXPECT_EQ(info.vendor_id[1], 2);
    EXPECT_EQ(info.product_version[0], 5);
    EXPECT_EQ(info.product_version[1], 3);
    EXPECT_EQ(info.product_version[2], 1);
    EXPECT_EQ(info.product_version[3], 0);
}

} // namespace

#include "dds/domain/ParticipantParts.h"
#include "dds/factory/DomainParticipantFactory.h"

namespace {

TEST(TrustServiceIdentity, TheFactorysThreeWordsThenTheGuid)
{
    int a = 0, b = 0, c = 0;
    DDS_DomainParticipantFactoryParticipantSharedRecord shared = {};
    shared.words[0] = &a;
    shared.words[1] = &b;
    shared.words[2] = &c;
    shared.participantCreated = 1;
    const MIGRtpsGuid guid = {{0x11u, 0x22u, 0x33u}, 0x1C1u};
    DDS_DomainParticipantRemoteEndpointConfigListener identity;
    memset(&identity, 0xFF, sizeof(identity));
    DDS_DomainParticipant_set_service_identityI(&identity, &shared, &guid);
    EXPECT_EQ(identity.entries[0], &a);
    EXPECT_EQ(identity.entries[2], &c);
    EXPECT_EQ(memcmp(&identity.guid, &guid, sizeof(guid)), 0);
    EXPECT_EQ(identity.reserved, 0);
    DDS_DomainParticipant_set_service_identityI(&identity, nullptr, &guid);
    EXPECT_EQ(identity.entries[0], nullptr);
    EXPECT_EQ(identity.guid.prefix.appId, 0x22u);
}

} // namespace
