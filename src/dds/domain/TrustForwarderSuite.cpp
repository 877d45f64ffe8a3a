#include "dds/domain/TrustForwarderI.h"

#include "dds/infrastructure/Guid.h"
#include "dds/qos/GenericMessage.h"
#include "pres/participant/Participant.h"

TrustPluginSuite *DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(PRESParticipant *participant)
{
    DDS_DomainParticipant *owner = (DDS_DomainParticipant *)PRESEntity_getUserObject(participant);
    if (owner == nullptr) {
        return nullptr;
    }
    DDS_DomainParticipantTrustPlugins *plugins = DDS_DomainParticipant_getTrustPlugins(owner);
    return plugins == nullptr ? nullptr : plugins->suite;
}

DDS_DataHolderSeq *DDS_TrustForwarder_tokensOf(const void *tokenMessage)
{
    return tokenMessage == nullptr ? nullptr : &((DDS_ParticipantGenericMessage *)tokenMessage)->message_data;
}

void DDS_TrustForwarder_localGuid(PRESParticipant *participant, uint32_t objectId, DDS_GUID_t *out)
{
    MIGRtpsGuid guid = {};
    PRESParticipant_getGuid(participant, &guid);
    guid.objectId = objectId;
    DDS_GUID_from_presentation_guidI(&guid, out);
}
