#include "dds/domain/TopicAccessControl.h"

#include <string.h>

namespace {

struct DDS_TopicNameMapping {
    const char *internal;
    const char *published;
};

const DDS_TopicNameMapping DDS_TOPIC_NAME_MAPPINGS[] = {
    {"PRESServiceRequest", "DDSServiceRequest"},
    {"PRESServiceRequestSecure", "DDSServiceRequestSecure"},
    {"PRESInterParticipantTopic", "DCPSParticipantMessage"},
    {"PRESInterParticipantTopicSecure", "DCPSParticipantMessageSecure"},
    /* Not "DCPSParticipant": the permissions name the participant message topic. */
    {"DISCParticipant", "DCPSParticipantMessage"},
    {"DISCParticipantProxy", "DDSParticipantProxy"},
    {"DISCParticipantState", "DDSParticipantState"},
    {"DISCPublication", "DCPSPublication"},
    {"DISCPublicationsSecure", "DCPSPublicationSecure"},
    {"DISCSubscription", "DCPSSubscription"},
    {"DISCSubscriptionSecure", "DCPSSubscriptionSecure"},
    {"DISCParticipantSecure", "DCPSParticipantSecure"},
};

} // namespace

const char *DDS_DomainParticipantTrustPlugins_mapTopicName(const char *topicName)
{
    if (topicName == nullptr) {
        return nullptr;
    }
    for (const DDS_TopicNameMapping &mapping : DDS_TOPIC_NAME_MAPPINGS) {
        if (strcmp(mapping.internal, topicName) == 0) {
            return mapping.published;
        }
    }
    return topicName;
}
