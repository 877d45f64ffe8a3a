#include "dds/domain/TrustForwarderI.h"

#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/Property.h"
#include "log/CommonMessages.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/*
 * Topic and local endpoint attributes between the presentation form and the
 * access-control plug-in's, and the registration of local endpoints with
 * the interceptor.
 */

namespace {

DDS_DomainParticipant *trustFwdOwnerOf(PRESParticipant *participant)
{
    return (DDS_DomainParticipant *)PRESEntity_getUserObject(participant);
}

DDS_DomainParticipantTrustPlugins *trustFwdPartOf(PRESParticipant *participant)
{
    DDS_DomainParticipant *owner = trustFwdOwnerOf(participant);
    return owner == nullptr ? nullptr : DDS_DomainParticipant_getTrustPlugins(owner);
}

PRESSecurityHandle trustFwdRegisterLocalEndpoint(PRESParticipant *participant, const char *function, bool reader,
                                                 PRESSecurityHandle participantCryptoHandle,
                                                 const PRESPropertyQosPolicy *properties, const void *attributes)
{
    /* The plug-in reads the endpoint's properties where they are: no copy. */
    DDS_PropertySeq lent = {};
    if (properties != nullptr) {
        const DDS_PropertySeqBuffer buffer = {(DDS_Long)properties->maximum, (DDS_Long)properties->length,
                                              properties->entries};
        DDS_PropertySeq_initialize_from_bufferI(&lent, &buffer);
    }
    DDS_EndpointTrustAttributes converted = {};
    if (!DDS_EndpointTrustAttributes_fromSecAttributes(&converted,
                                                       (const PRESEndpointSecurityAttributes *)attributes)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_ANY_FAILURE_s,
                      "transform pres to dds EndpointSecurityAttributes");
        return nullptr;
    }
    return DDS_TrustForwarder_callHandle(
        participant, function, reader ? "register local datareader" : "register local datawriter",
        [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            DDS_TrustInterceptorPlugin *plugin = &suite->interceptor;
            return reader ? plugin->register_local_datareader(plugin, participantCryptoHandle, &lent, &converted, ex)
                          : plugin->register_local_datawriter(plugin, participantCryptoHandle, &lent, &converted, ex);
        });
}

} // namespace

QELBool DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes(PRESParticipant *participant, void *attributes,
                                                                    PRESSecurityHandle permissionsHandle,
                                                                    const char *topicName)
{
    DDS_DomainParticipantTrustPlugins *part = trustFwdPartOf(participant);
    if (part == nullptr || part->suite == nullptr) {
        return QEL_FALSE;
    }
    DDS_TopicTrustAttributes topic = {};
    if (!DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(part, &topic, permissionsHandle, topicName)) {
        DDS_DomainParticipantTrustPlugins_logException(nullptr, __func__, "get topic attributes");
        return QEL_FALSE;
    }
    PRESTopicSecurityAttributes *out = (PRESTopicSecurityAttributes *)attributes;
    out->isReadProtected = topic.is_read_protected ? 1 : 0;
    out->isWriteProtected = topic.is_write_protected ? 1 : 0;
    out->isDiscoveryProtected = topic.is_discovery_protected ? 1 : 0;
    out->isLivelinessProtected = topic.is_liveliness_protected ? 1 : 0;
    return QEL_TRUE;
}

QELBool DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes(PRESParticipant *participant, void *attributes,
                                                                       PRESSecurityHandle permissionsHandle,
                                                                       const char *topicName, int32_t endpointKind)
{
    DDS_DomainParticipantTrustPlugins *part = trustFwdPartOf(participant);
    if (part == nullptr || part->suite == nullptr) {
        return QEL_FALSE;
    }
    const bool writer = endpointKind == PRES_SECURITY_ENDPOINT_WRITER;
    DDS_EndpointTrustAttributes endpoint = {};
    if (!DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(part, &endpoint, permissionsHandle, topicName,
                                                                    writer ? PRES_SECURITY_ENDPOINT_WRITER
                                                                           : PRES_SECURITY_ENDPOINT_READER)) {
        DDS_DomainParticipantTrustPlugins_logException(nullptr, __func__, "get endpoint attributes");
        return QEL_FALSE;
    }
    PRESEndpointSecurityAttributes *out = (PRESEndpointSecurityAttributes *)attributes;
    /* On success the plug-in keeps its attributes: the presentation form shares their properties until slot 17. */
    if (DDS_EndpointTrustAttributes_toSecAttributes(out, &endpoint)) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "security attributes");
    DDS_SecurityException ex = {};
    if (!DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(
            part, &endpoint, writer ? PRES_SECURITY_ENDPOINT_WRITER : PRES_SECURITY_ENDPOINT_READER, &ex)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "return security attributes");
    }
    DDS_EndpointTrustAttributes_finalizeSecAttributes(out);
    return QEL_FALSE;
}

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(PRESParticipant *participant,
                                                                          void *attributes, int32_t endpointKind)
{
    DDS_DomainParticipant *owner = trustFwdOwnerOf(participant);
    if (owner == nullptr) {
        return QEL_FALSE;
    }
    return DDS_DomainParticipant_returnEndpointSecAttributes(owner, (PRESEndpointSecurityAttributes *)attributes,
                                                             endpointKind)
               ? QEL_TRUE
               : QEL_FALSE;
}

PRESSecurityHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader(
    PRESParticipant *participant, PRESSecurityHandle participantCryptoHandle, const PRESPropertyQosPolicy *properties,
    const void *attributes)
{
    return trustFwdRegisterLocalEndpoint(participant, __func__, true, participantCryptoHandle, properties, attributes);
}

PRESSecurityHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(
    PRESParticipant *participant, PRESSecurityHandle participantCryptoHandle, const PRESPropertyQosPolicy *properties,
    const void *attributes)
{
    return trustFwdRegisterLocalEndpoint(participant, __func__, false, participantCryptoHandle, properties, attributes);
}
