#include <gtest/gtest.h>
#include <string.h>

#include "BuiltinLogCapture.h"
#include "dds/domain/BuiltinChannelForwarder.h"
#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/infrastructure/String.h"
#include "reda/FastBufferPool.h"

namespace {

/* The security channel's two pools behind a sample context, used through the forwarder. */
class TrustPluginsChannelSamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        REDAFastBufferPoolProperty property = {{2, -1, -1}, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE};
        context.generic_message_pool =
            REDAFastBufferPool_new((int32_t)sizeof(DDS_ParticipantGenericMessage), 8, &property);
        context.data_holder_pool = REDAFastBufferPool_new((int32_t)sizeof(DDS_DataHolder_t), 4, &property);
        ASSERT_NE(context.generic_message_pool, nullptr);
        ASSERT_NE(context.data_holder_pool, nullptr);
        DDS_ParticipantGenericMessage_initialize_w_params(&templateMessage, &kAllocate);
        templateMessage.message_identity.sequence_number = {0, 41u};
        templateMessage.source_endpoint_key.value[15] = 0xC3;
        templateMessage.destination_participant_key.value[0] = 0x99;
    }
    void TearDown() override
    {
        DDS_ParticipantGenericMessage_finalize_w_params(&templateMessage, &kDeallocate);
        REDAFastBufferPool_delete(context.data_holder_pool);
        REDAFastBufferPool_delete(context.generic_message_pool);
    }
    void addTokens(int count)
    {
        ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&templateMessage.message_data, count, count));
        for (int i = 0; i < count; ++i) {
            DDS_String_replace(&DDS_DataHolderSeq_get_reference(&templateMessage.message_data, i)->class_id, "token");
        }
    }
    void *create(int32_t id, const void *templateSample)
    {
        const PRESPsServiceBuiltinChannelSampleSource source = {&context, templateSample};
        PRESPsServiceBuiltinChannelForwarder *forwarder = DDS_BuiltinChannelForwarder_get_instance();
        return forwarder->createSample(forwarder, "[ParticipantGenericMessage]", id, &source);
    }
    void destroy(int32_t id, void *sample)
    {
        PRESPsServiceBuiltinChannelForwarder *forwarder = DDS_BuiltinChannelForwarder_get_instance();
        forwarder->deleteSample(forwarder, "[ParticipantGenericMessage]", id, &context, sample);
    }

    static constexpr DDS_ElementAllocationParams_t kAllocate = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
    static constexpr DDS_ElementDeallocationParams_t kDeallocate = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
    DDS_DomainParticipantTrustPluginsChannelSampleContext context = {};
    DDS_ParticipantGenericMessage templateMessage = {};
};

/*
 * A message of each kind carries the kind's class; handshake kinds hold the
 * template's one token in a lent buffer, the others a copy of the tokens; the
 * destination participant is never copied. Giving back leaves nothing behind.
 */
TEST_F(TrustPluginsChannelSamples, MessagesCarryTheirKindsClassAndTheTemplatesTokens)
{
    const struct {
        int32_t kind;
        const char *messageClass;
        int tokens;
    } cases[] = {
        {1, "dds.sec.auth", 1},
        {6, "dds.sec.auth_request", 1},
        {2, "com.qel.sec.auth.request", 0},
        {3, "dds.sec.participant_crypto_tokens", 2},
        {5, "dds.sec.datareader_crypto_tokens", 0},
        {0, "UNKNOWN", 1},
        {9, "UNKNOWN", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        DDS_DataHolderSeq_set_length(&templateMessage.message_data, 0);
        addTokens(c.tokens);
        DDS_ParticipantGenericMessage *message = (DDS_ParticipantGenericMessage *)create(c.kind, &templateMessage);
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message->message_class_id, c.messageClass);
        EXPECT_EQ(message->message_identity.sequence_number.low, 41u);
        EXPECT_EQ(message->source_endpoint_key.value[15], 0xC3);
        EXPECT_EQ(message->destination_participant_key.value[0], 0);
        ASSERT_EQ(DDS_DataHolderSeq_get_length(&message->message_data), c.tokens);
        if (c.tokens > 0) {
            EXPECT_STREQ(DDS_DataHolderSeq_get_reference(&message->message_data, 0)->class_id, "token");
        }
        const bool handshake = c.kind == 1 || c.kind == 2 || c.kind == 6;
        EXPECT_EQ(DDS_DataHolderSeq_has_ownership(&message->message_data) == DDS_BOOLEAN_FALSE, handshake);
        destroy(c.kind, message);
    }
}

/* A handshake message holds one token: a template with two cannot be copied and nothing is kept. */
TEST_F(TrustPluginsChannelSamples, AHandshakeTemplateWithTwoTokensIsRefused)
{
    addTokens(2);
    DdsLogCapture log;
    EXPECT_EQ(create(1, &templateMessage), nullptr);
    EXPECT_TRUE(log.contains("copy DataHolderSeq")) << log.output();
}

/* Id -1 asks for a token: zeroed, or the template's copy; given back finalized. */
TEST_F(TrustPluginsChannelSamples, TokensComeZeroedOrAsTheTemplatesCopy)
{
    DDS_DataHolder_t *empty = (DDS_DataHolder_t *)create(-1, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->class_id, nullptr);
    addTokens(1);
    DDS_DataHolder_t *copy =
        (DDS_DataHolder_t *)create(-1, DDS_DataHolderSeq_get_reference(&templateMessage.message_data, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->class_id, "token");
    destroy(-1, copy);
    destroy(-1, empty);
}

} // namespace
