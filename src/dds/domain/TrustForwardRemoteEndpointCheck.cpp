#include "dds/domain/TrustForwarderI.h"

#include "cdr/Guid.h"
#include "dds/domain/BuiltinEndpointTransform.h"
#include "dds/domain/BuiltinTopicData.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/TopicQos.h"
#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "log/CommonMessages.h"
#include "pres/participant/Participant.h"
#include "pres/participant/RemoteEndpointProperty.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/*
 * Whether a discovered remote reader or writer may be matched: its topic's
 * protection decides whether access control is asked at all, and the
 * discovery data is converted into a builtin topic sample (with the trust
 * plug-ins' own pools) for it. The sample's buffers always go back.
 */

namespace {

struct TrustFwdRemoteCheck {
    DDS_DomainParticipant *owner;
    DDS_DomainParticipantTrustPlugins *part;
    DDS_TopicTrustAttributes topic;
};

/* Steps every check shares: the suite, then the topic's attributes under the local permissions. */
bool trustFwdBeginCheck(PRESParticipant *participant, const char *topicName, TrustFwdRemoteCheck *check)
{
    check->owner = (DDS_DomainParticipant *)PRESEntity_getUserObject(participant);
    check->part = check->owner == nullptr ? nullptr : DDS_DomainParticipant_getTrustPlugins(check->owner);
    if (check->part == nullptr || check->part->suite == nullptr) {
        return false;
    }
    PRESSecurityPluginInterface security = {};
    PRESParticipant_getSecurityPlugins(participant, &security);
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(check->part, &check->topic,
                                                                 security.localPermissionsHandle, topicName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "topic security attributes");
        return false;
    }
    return true;
}

/* The topic as a remote endpoint announces it: what the endpoint carries, defaults for the rest. */
template <typename Sample>
void trustFwdTopicOf(const Sample &sample, DDS_TopicBuiltinTopicData *topic)
{
    const DDS_TopicQos defaults = DDS_TopicQos_INITIALIZER;
    topic->key = sample.key;
    topic->name = sample.topic_name;
    topic->type_name = sample.type_name;
    topic->durability = sample.durability;
    topic->durability_service = defaults.durability_service;
    topic->deadline = sample.deadline;
    topic->latency_budget = sample.latency_budget;
    topic->liveliness = sample.liveliness;
    topic->reliability = sample.reliability;
    topic->transport_priority = defaults.transport_priority;
    topic->lifespan = defaults.lifespan;
    topic->destination_order = sample.destination_order;
    topic->history = defaults.history;
    topic->resource_limits = defaults.resource_limits;
    topic->ownership = sample.ownership;
    topic->topic_data = sample.topic_data;
    topic->representation = sample.representation;
}

bool trustFwdCheckTopic(TrustFwdRemoteCheck *check, const char *function, PRESSecurityHandle remotePermissionsHandle,
                        const DDS_TopicBuiltinTopicData *topic)
{
    TrustPluginSuite *suite = check->part->suite;
    DDS_SecurityException ex = {};
    if (suite->access_control.check_remote_topic(&suite->access_control, remotePermissionsHandle,
                                                 DDS_DomainParticipant_get_domain_id(check->owner), topic, &ex)) {
        return true;
    }
    DDS_DomainParticipantTrustPlugins_logException(ex.message, function, "check_remote_topic");
    return false;
}

} // namespace

QELBool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(PRESParticipant *participant,
                                                                       PRESSecurityHandle remotePermissionsHandle,
                                                                       const void *remoteGuid, const void *endpointData,
                                                                       QELBool skipTopicCheck)
{
    const PRESPsRemoteReaderProperty *property = (const PRESPsRemoteReaderProperty *)endpointData;
    TrustFwdRemoteCheck check = {};
    if (property == nullptr || !trustFwdBeginCheck(participant, property->parameters.topic_name, &check)) {
        return QEL_FALSE;
    }
    if (!check.topic.is_read_protected) {
        return QEL_TRUE;
    }
    /* The announcement's key is the remote endpoint's GUID, which the presentation layer hands alongside. */
    const MIGRtpsGuid *guid = (const MIGRtpsGuid *)remoteGuid;
    DISCBuiltinTopicSubscriptionData discovery = {};
    if (guid != nullptr) {
        discovery.key = *guid;
        discovery.participant_key = {guid->prefix, DDS_TRUST_FORWARDER_PARTICIPANT_OBJECT_ID};
    }
    discovery.parameters = (DISCBuiltinTopicSubscriptionParameterData *)&property->parameters;
    DDS_SubscriptionBuiltinTopicData sample;
    DDS_SubscriptionBuiltinTopicData_initialize_defaultsI(&sample);
    bool allowed = false;
    if (!DDS_SubscriptionBuiltinTopicDataTransformI(&sample, &discovery, check.part->subscription_pool,
                                                    DDS_BOOLEAN_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "transform disc to dds SubscriptionBuiltinTopicData");
    } else {
        DDS_TopicBuiltinTopicData topic = {};
        trustFwdTopicOf(sample, &topic);
        if (!check.topic.is_write_protected || skipTopicCheck ||
            trustFwdCheckTopic(&check, __func__, remotePermissionsHandle, &topic)) {
            TrustPluginSuite *suite = check.part->suite;
            DDS_SecurityException ex = {};
            allowed = suite->access_control.check_remote_datareader(&suite->access_control, remotePermissionsHandle,
                                                                    DDS_DomainParticipant_get_domain_id(check.owner),
                                                                    &sample, nullptr, &ex) != 0;
            if (!allowed) {
                DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "check_remote_datareader");
            }
        }
    }
    DDS_SubscriptionBuiltinTopicDataPlugin_returnSampleBuffersI(&sample, check.part->subscription_pool);
    return allowed ? QEL_TRUE : QEL_FALSE;
}

QELBool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(PRESParticipant *participant,
                                                                       PRESSecurityHandle remotePermissionsHandle,
                                                                       const void *remoteGuid, const void *endpointData,
                                                                       QELBool skipTopicCheck)
{
    const PRESPsRemoteWriterProperty *property = (const PRESPsRemoteWriterProperty *)endpointData;
    TrustFwdRemoteCheck check = {};
    if (property == nullptr || !trustFwdBeginCheck(participant, property->parameters.topic_name, &check)) {
        return QEL_FALSE;
    }
    if (!check.topic.is_write_protected) {
        return QEL_TRUE;
    }
    const MIGRtpsGuid *guid = (const MIGRtpsGuid *)remoteGuid;
    DISCBuiltinTopicPublicationData discovery = {};
    if (guid != nullptr) {
        discovery.key = *guid;
        discovery.participant_key = {guid->prefix, DDS_TRUST_FORWARDER_PARTICIPANT_OBJECT_ID};
    }
    discovery.parameters = (DISCBuiltinTopicPublicationParameterData *)&property->parameters;
    DDS_PublicationBuiltinTopicData sample;
    DDS_PublicationBuiltinTopicData_initialize_defaultsI(&sample);
    bool allowed = false;
    if (!DDS_PublicationBuiltinTopicDataTransformI(&sample, &discovery, check.part->publication_pool,
                                                   DDS_BOOLEAN_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "transform disc to dds PublicationBuiltinTopicData");
    } else {
        /* A publication carries every topic-level policy itself. */
        DDS_TopicBuiltinTopicData topic = {};
        trustFwdTopicOf(sample, &topic);
        topic.durability_service = sample.durability_service;
        topic.lifespan = sample.lifespan;
        if (!check.topic.is_read_protected || skipTopicCheck ||
            trustFwdCheckTopic(&check, __func__, remotePermissionsHandle, &topic)) {
            TrustPluginSuite *suite = check.part->suite;
            DDS_SecurityException ex = {};
            allowed = suite->access_control.check_remote_datawriter(&suite->access_control, remotePermissionsHandle,
                                                                    DDS_DomainParticipant_get_domain_id(check.owner),
                                                                    &sample, &ex) != 0;
            if (!allowed) {
                DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "check_remote_datawriter");
            }
        }
    }
    DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&sample, check.part->publication_pool);
    return allowed ? QEL_TRUE : QEL_FALSE;
}
