#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const DDS_Long DDS_TRUST_ENDPOINT_READER = 1;
const DDS_Long DDS_TRUST_ENDPOINT_WRITER = 2;

/* The presentation form of an endpoint nobody is asked about: all false. */
const uint32_t DDS_TRUST_ENDPOINT_VALID_FLAG = 0x80000000u;

/* Entity kinds of the builtin readers whose security is fixed: never asked. */
bool isUnaskedReaderKind(DDS_UnsignedLong objectId)
{
    const DDS_UnsignedLong kind = objectId & 0xFFu;
    return kind >= 0x3Cu && kind <= 0x3Fu;
}

bool sameTopicFlags(const DDS_TopicTrustAttributes &topic, const DDS_EndpointTrustAttributes &endpoint)
{
    return topic.is_read_protected == endpoint.is_read_protected &&
           topic.is_write_protected == endpoint.is_write_protected &&
           topic.is_discovery_protected == endpoint.is_discovery_protected &&
           topic.is_liveliness_protected == endpoint.is_liveliness_protected;
}

/* Gives endpoint attributes back after a failure; a refusal of the plug-in is logged and changes nothing. */
void giveBack(DDS_DomainParticipantTrustPlugins *self, DDS_EndpointTrustAttributes *attributes, DDS_Long returnKind,
              const char *function)
{
    DDS_SecurityException ex = {};
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(self, attributes, returnKind, &ex)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_ANY_FAILURE_s, "return security attributes");
    }
}

/*
 * The steps both local endpoint kinds share once the topic is known: the
 * creation check when the topic is protected for this endpoint's direction,
 * then attributes that agree with the topic's, in presentation form.
 */
template <typename CheckCreate>
DDS_Boolean endpointState(DDS_DomainParticipantTrustPlugins *self, PRESEndpointSecurityAttributes *out,
                          const DDS_TopicTrustAttributes &topic, DDS_TrustHandle permissions, const char *topicName,
                          bool isWriter, CheckCreate checkCreate, const char *function)
{
    const bool protectedDirection = isWriter ? topic.is_write_protected : topic.is_read_protected;
    if (protectedDirection) {
        DDS_SecurityException ex = {};
        if (!checkCreate(&ex)) {
            DDS_DomainParticipantTrustPlugins_logException(
                ex.message, function, isWriter ? "check_create_datawriter" : "check_create_datareader");
            return DDS_BOOLEAN_FALSE;
        }
    }
    DDS_EndpointTrustAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    const DDS_Long kind = isWriter ? DDS_TRUST_ENDPOINT_WRITER : DDS_TRUST_ENDPOINT_READER;
    if (!DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(self, &attributes, permissions, topicName, kind)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, DDS_LOG_GET_FAILURE_s,
                      isWriter ? "writer security attributes" : "reader security attributes");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long returnKind = isWriter ? DDS_TRUST_ENDPOINT_WRITER : DDS_TRUST_ENDPOINT_READER;
    if (!sameTopicFlags(topic, attributes)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, DDS_TRUST_LOG_INCONSISTENT_RESULTS_ss, "get_topic_sec_attributes",
                      isWriter ? "get_datawriter_sec_attributes.parent" : "get_datareader_sec_attributes.parent");
        giveBack(self, &attributes, returnKind, function);
        DDS_EndpointTrustAttributes_finalizeSecAttributes(out);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_EndpointTrustAttributes_toSecAttributes(out, &attributes)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, DDS_LOG_GET_FAILURE_s, "security attributes");
        giveBack(self, &attributes, returnKind, function);
        DDS_EndpointTrustAttributes_finalizeSecAttributes(out);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_TrustHandle permissionsOf(const PRESSecurityPluginInterface *security)
{
    return security != nullptr ? security->localPermissionsHandle : nullptr;
}

} // namespace

DDS_Boolean DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                    DDS_TopicTrustAttributes *attributes,
                                                                    DDS_TrustHandle permissions, const char *topicName)
{
    DDS_TrustAccessControlPlugin *accessControl = &self->suite->access_control;
    DDS_SecurityException ex = {};
    if (!accessControl->get_topic_sec_attributes(
            accessControl, permissions, DDS_DomainParticipantTrustPlugins_mapTopicName(topicName), attributes, &ex)) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "get_topic_sec_attributes");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                       DDS_EndpointTrustAttributes *attributes,
                                                                       DDS_TrustHandle permissions,
                                                                       const char *topicName, DDS_Long kind)
{
    DDS_TrustAccessControlPlugin *accessControl = &self->suite->access_control;
    const char *mapped = DDS_DomainParticipantTrustPlugins_mapTopicName(topicName);
    const bool isWriter = kind == DDS_TRUST_ENDPOINT_WRITER;
    DDS_SecurityException ex = {};
    const DDS_Boolean obtained =
        isWriter ? accessControl->get_datawriter_sec_attributes(accessControl, permissions, mapped, attributes, &ex)
                 : accessControl->get_datareader_sec_attributes(accessControl, permissions, mapped, attributes, &ex);
    if (!obtained) {
        DDS_DomainParticipantTrustPlugins_logException(
            ex.message, __func__, isWriter ? "get_datawriter_sec_attributes" : "get_datareader_sec_attributes");
        return DDS_BOOLEAN_FALSE;
    }
    /* The two stateless-message topics carry what secures everything else: they cannot be protected themselves. */
    const bool protectedPayload = attributes->is_submessage_protected || attributes->is_payload_protected;
    const char *inconsistency = nullptr;
    if (mapped != nullptr && protectedPayload && strcmp(mapped, "DDSServiceRequest") == 0) {
        inconsistency = "inconsistent service request endpoint attributes";
    } else if (mapped != nullptr && protectedPayload && strcmp(mapped, "DCPSParticipantStatelessMessage") == 0) {
        inconsistency = "inconsistent participant stateless endpoint attributes";
    }
    if (inconsistency == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DomainParticipantTrustPlugins_logException(nullptr, __func__, inconsistency);
    giveBack(self, attributes, isWriter ? DDS_TRUST_ENDPOINT_WRITER : DDS_TRUST_ENDPOINT_READER, __func__);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                          DDS_EndpointTrustAttributes *attributes,
                                                                          DDS_Long kind, DDS_SecurityException *ex)
{
    DDS_TrustAccessControlPlugin *accessControl = &self->suite->access_control;
    const bool isReader = kind == DDS_TRUST_ENDPOINT_READER;
    const DDS_Boolean returned = isReader
                                     ? accessControl->return_datareader_sec_attributes(accessControl, attributes, ex)
                                     : accessControl->return_datawriter_sec_attributes(accessControl, attributes, ex);
    if (!returned) {
        DDS_DomainParticipantTrustPlugins_logException(
            ex->message, __func__, isReader ? "return_datareader_sec_attributes" : "return_datawriter_sec_attributes");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipant_returnEndpointSecAttributes(DDS_DomainParticipant *participant,
                                                              PRESEndpointSecurityAttributes *attributes, DDS_Long kind)
{
    DDS_DomainParticipantTrustPlugins *self = DDS_DomainParticipant_getTrustPlugins(participant);
    if (self == nullptr || self->suite == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_EndpointTrustAttributes ddsAttributes;
    DDS_EndpointTrustAttributes_fromSecAttributes(&ddsAttributes, attributes);
    DDS_SecurityException ex = {};
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(self, &ddsAttributes, kind, &ex)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "return security attributes");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_EndpointTrustAttributes_finalizeSecAttributes(attributes);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
    DDS_DomainParticipantTrustPlugins *self, PRESEndpointSecurityAttributes *attributes,
    const PRESSecurityPluginInterface *security, DDS_Long domainId, const char *topicName,
    const DDS_PartitionQosPolicy *partition, const DDS_DataReaderQos *qos, DDS_UnsignedLong objectId)
{
    memset(attributes, 0, sizeof(*attributes));
    if (self == nullptr || self->suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (isUnaskedReaderKind(objectId)) {
        attributes->securityAttributes = DDS_TRUST_ENDPOINT_VALID_FLAG;
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_TrustHandle permissions = permissionsOf(security);
    DDS_TopicTrustAttributes topic = {};
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(self, &topic, permissions, topicName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "topic security attributes");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustAccessControlPlugin *accessControl = &self->suite->access_control;
    return endpointState(
        self, attributes, topic, permissions, topicName, false,
        [&](DDS_SecurityException *ex) {
            return accessControl->check_create_datareader(accessControl, permissions, domainId, topicName, qos,
                                                          partition, ex);
        },
        __func__);
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(
    DDS_DomainParticipantTrustPlugins *self, PRESEndpointSecurityAttributes *attributes,
    const PRESSecurityPluginInterface *security, DDS_Long domainId, const char *topicName,
    const DDS_PartitionQosPolicy *partition, const DDS_DataWriterQos *qos)
{
    memset(attributes, 0, sizeof(*attributes));
    if (self == nullptr || self->suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_TrustHandle permissions = permissionsOf(security);
    DDS_TrustAccessControlPlugin *accessControl = &self->suite->access_control;
    DDS_TopicTrustAttributes topic = {};
    DDS_SecurityException ex = {};
    if (!accessControl->get_topic_sec_attributes(
            accessControl, permissions, DDS_DomainParticipantTrustPlugins_mapTopicName(topicName), &topic, &ex)) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "get_topic_sec_attributes");
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "topic security attributes");
        return DDS_BOOLEAN_FALSE;
    }
    return endpointState(
        self, attributes, topic, permissions, topicName, true,
        [&](DDS_SecurityException *checkEx) {
            return accessControl->check_create_datawriter(accessControl, permissions, domainId, topicName, qos,
                                                          partition, checkEx);
        },
        __func__);
}

DDS_Boolean DDS_DomainParticipant_get_local_datareader_security_stateI(
    DDS_DomainParticipant *participant, PRESEndpointSecurityAttributes *attributes,
    const PRESSecurityPluginInterface *security, const char *topicName, const DDS_PartitionQosPolicy *partition,
    const DDS_DataReaderQos *qos, DDS_UnsignedLong objectId)
{
    return DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
        DDS_DomainParticipant_getTrustPlugins(participant), attributes, security,
        DDS_DomainParticipant_get_domain_id(participant), topicName, partition, qos, objectId);
}

DDS_Boolean DDS_DomainParticipant_get_local_datawriter_security_stateI(DDS_DomainParticipant *participant,
                                                                       PRESEndpointSecurityAttributes *attributes,
                                                                       const PRESSecurityPluginInterface *security,
                                                                       const char *topicName,
                                                                       const DDS_PartitionQosPolicy *partition,
                                                                       const DDS_DataWriterQos *qos, DDS_UnsignedLong)
{
    return DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(
        DDS_DomainParticipant_getTrustPlugins(participant), attributes, security,
        DDS_DomainParticipant_get_domain_id(participant), topicName, partition, qos);
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkCreateTopic(DDS_DomainParticipantTrustPlugins *self,
                                                               const PRESSecurityPluginInterface *security,
                                                               DDS_Long domainId, const char *topicName,
                                                               const DDS_TopicQos *qos)
{
    if (self == nullptr || self->suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_TrustHandle permissions = permissionsOf(security);
    DDS_TopicTrustAttributes topic = {};
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(self, &topic, permissions, topicName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "topic security attributes");
        return DDS_BOOLEAN_FALSE;
    }
    if (!(topic.is_read_protected && topic.is_write_protected)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_TrustAccessControlPlugin *accessControl = &self->suite->access_control;
    DDS_SecurityException ex = {};
    if (!accessControl->check_create_topic(accessControl, permissions, domainId, topicName, qos, &ex)) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "check_create_topic");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
