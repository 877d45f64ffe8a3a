#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinGenericMessage.h"

TEST(BuiltinGenericMessage, ClassesMapToKindsWholeAndCaseSensitive)
{
    const struct {
        const char *messageClass;
        DDS_Long kind;
    } cases[] = {
        {"dds.sec.auth", 1},
        {"dds.sec.auth_request", 6},
        {"com.qel.sec.auth.request", 2},
        {"dds.sec.participant_crypto_tokens", 3},
        {"dds.sec.datawriter_crypto_tokens", 4},
        {"dds.sec.datareader_crypto_tokens", 5},
        {"dds.sec.auth ", 0},
        {"DDS.SEC.AUTH", 0},
        {"dds.sec.", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.kind, DDS_ParticipantGenericMessage_kind_of_classI(c.messageClass))
            << (c.messageClass != nullptr ? c.messageClass : "(null)");
    }
}

TEST(BuiltinGenericMessage, GuidWordsTurnBetweenNetworkAndHostOrder)
{
    DDS_ParticipantGenericMessage message;
    memset(&message, 0, sizeof(message));
    for (int i = 0; i < 16; ++i) {
        message.message_identity.source_guid.value[i] = (DDS_Octet)(i + 1);
        message.destination_participant_key.value[i] = (DDS_Octet)(0x40 + i);
    }
    message.message_identity.sequence_number = {2, 0xFFFFFFFEu};
    message.source_endpoint_key.value[15] = 0xC7;
    message.destination_endpoint_key.value[0] = 0xD1;

    PRESSecurityMessageMetadata pres;
    memset(&pres, 0, sizeof(pres));
    ASSERT_TRUE(DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(nullptr, &pres,
                                                                                                      &message));
    EXPECT_EQ(0x01020304u, pres.identity.guid[0]);
    EXPECT_EQ(0x0D0E0F10u, pres.identity.guid[3]);
    EXPECT_EQ(2, pres.identity.sequenceNumber.high);
    EXPECT_EQ(0xFFFFFFFEu, pres.identity.sequenceNumber.low);
    EXPECT_EQ(0x000000C7u, pres.sourceEndpointGuid[3]);
    EXPECT_EQ(0x40414243u, pres.destinationParticipantGuid[0]);
    EXPECT_EQ(0xD1000000u, pres.destinationEndpointGuid[0]);

    /* Back: only the identities are written. */
    DDS_ParticipantGenericMessage out;
    memset(&out, 0, sizeof(out));
    out.source_endpoint_key.value[0] = 0x99;
    pres.relatedIdentity.guid[1] = 0xAABBCCDDu;
    pres.relatedIdentity.sequenceNumber = {-1, 5};
    ASSERT_TRUE(
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(nullptr, &out, &pres));
    EXPECT_EQ(0, memcmp(&out.message_identity.source_guid, &message.message_identity.source_guid, 16));
    EXPECT_EQ(0xAA, out.related_message_identity.source_guid.value[4]);
    EXPECT_EQ(0xDD, out.related_message_identity.source_guid.value[7]);
    EXPECT_EQ(-1, out.related_message_identity.sequence_number.high);
    EXPECT_EQ(0x99, out.source_endpoint_key.value[0]);
    EXPECT_EQ(0, out.destination_participant_key.value[0]);
}
