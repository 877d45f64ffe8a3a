#include "dds/domain/TopicAccessControl.h"

#include <string.h>

#include "dds/domain/TopicLogI.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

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

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkCreateTopic(PRESParticipant *part,
                                                               const PRESSecurityPluginInterface *security, DDS_Long,
                                                               const char *topicName, const DDS_TopicQos *)
{
    if (!PRESSecurityPluginInterface_isEnabled(security)) {
        return DDS_BOOLEAN_TRUE;
    }
    PRESTopicSecurityAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    if (security->plugin->getTopicAttributes == nullptr ||
        !security->plugin->getTopicAttributes(part, &attributes, security->localPermissionsHandle,
                                              DDS_DomainParticipantTrustPlugins_mapTopicName(topicName))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "get_topic_sec_attributes");
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "topic security attributes");
        return DDS_BOOLEAN_FALSE;
    }
    if (attributes.isReadProtected && attributes.isWriteProtected) {
        /*
         * Such a topic needs the permissions' own creation check, which the
         * security table does not carry: refusing is the safe answer.
         */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "check_create_topic");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
