#include <string.h>

#include "dds/domain/BuiltinGenericMessage.h"
#include "pres/common/Common.h"
#include "pres/common/Sequence.h"

namespace {

/* In the order the classes are compared: the first whole match gives the kind. */
const struct {
    const char *messageClass;
    DDS_Long kind;
} kGenericMessageClasses[] = {
    {"dds.sec.auth", DDS_GENERIC_MESSAGE_KIND_AUTH},
    {"dds.sec.auth_request", DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST},
    {"com.qel.sec.auth.request", DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST_LEGACY},
    {"dds.sec.participant_crypto_tokens", DDS_GENERIC_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS},
    {"dds.sec.datawriter_crypto_tokens", DDS_GENERIC_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS},
    {"dds.sec.datareader_crypto_tokens", DDS_GENERIC_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS},
};

void genericMessageIdentityToPres(PRESSecurityMessageIdentity *to, const DDS_MessageIdentity_t *from)
{
    PRESCommon_guidFromNetworkOrder(to->guid, from->source_guid.value);
    to->sequenceNumber.high = from->sequence_number.high;
    to->sequenceNumber.low = from->sequence_number.low;
}

void genericMessageIdentityFromPres(DDS_MessageIdentity_t *to, const PRESSecurityMessageIdentity *from)
{
    PRESCommon_guidToNetworkOrder(to->source_guid.value, from->guid);
    to->sequence_number.high = from->sequenceNumber.high;
    to->sequence_number.low = from->sequenceNumber.low;
}

} // namespace

DDS_Long DDS_ParticipantGenericMessage_kind_of_classI(const char *messageClassId)
{
    if (messageClassId == nullptr) {
        return DDS_GENERIC_MESSAGE_KIND_UNKNOWN;
    }
    for (const auto &entry : kGenericMessageClasses) {
        if (strcmp(entry.messageClass, messageClassId) == 0) {
            return entry.kind;
        }
    }
    return DDS_GENERIC_MESSAGE_KIND_UNKNOWN;
}

const char *DDS_ParticipantGenericMessage_class_of_kindI(DDS_Long kind)
{
    for (const auto &entry : kGenericMessageClasses) {
        if (entry.kind == kind) {
            return entry.messageClass;
        }
    }
    return "UNKNOWN";
}

DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(
    void *, PRESSecurityMessageMetadata *presMessage, const DDS_ParticipantGenericMessage *message)
{
    genericMessageIdentityToPres(&presMessage->identity, &message->message_identity);
    genericMessageIdentityToPres(&presMessage->relatedIdentity, &message->related_message_identity);
    PRESCommon_guidFromNetworkOrder(presMessage->sourceEndpointGuid, message->source_endpoint_key.value);
    PRESCommon_guidFromNetworkOrder(presMessage->destinationParticipantGuid,
                                    message->destination_participant_key.value);
    PRESCommon_guidFromNetworkOrder(presMessage->destinationEndpointGuid, message->destination_endpoint_key.value);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(
    void *, DDS_ParticipantGenericMessage *message, const PRESSecurityMessageMetadata *presMessage)
{
    genericMessageIdentityFromPres(&message->message_identity, &presMessage->identity);
    genericMessageIdentityFromPres(&message->related_message_identity, &presMessage->relatedIdentity);
    return DDS_BOOLEAN_TRUE;
}
