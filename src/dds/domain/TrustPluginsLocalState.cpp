#include <stdint.h>
#include <string.h>

#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"
#include "dds/infrastructure/Guid.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/common/SecurityPlugin.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const int64_t DDS_TRUST_MAX_OVERHEAD = 1000000;
const int64_t DDS_TRUST_MAC_OVERHEAD = 20;
const DDS_Long DDS_TRUST_SUBMESSAGE_BASE_OVERHEAD = 56;
const DDS_Long DDS_TRUST_RTPS_BASE_OVERHEAD = 80;

const char DDS_TRUST_NON_SECURE_DISCOVERY_MUTABLE_PROPERTY[] =
    "dds.participant.trust_plugins.is_non_secure_participant_discovery_mutable";
const char DDS_TRUST_SUBMESSAGE_OVERHEAD_PROPERTY[] = "dds.participant.trust_plugins.metadata_protection.max_overhead";
const char DDS_TRUST_RTPS_OVERHEAD_PROPERTY[] = "dds.participant.trust_plugins.rtps_protection.max_overhead";

/* Participant flags of the presentation form; the last one is always set. */
const uint32_t DDS_TRUST_PARTICIPANT_RTPS_PROTECTED = 0x1u;
const uint32_t DDS_TRUST_PARTICIPANT_DISCOVERY_PROTECTED = 0x2u;
const uint32_t DDS_TRUST_PARTICIPANT_LIVELINESS_PROTECTED = 0x4u;
const uint32_t DDS_TRUST_PARTICIPANT_VALID = 0x80000000u;

DDS_PropertyQosPolicy *propertiesOf(const DDS_DomainParticipantQos *qos)
{
    return const_cast<DDS_PropertyQosPolicy *>(&qos->property);
}

/* 20 bytes per receiver-specific MAC the suite's properties ask for; -1 (logged) when that is too much. */
DDS_Long macOverheadOf(const DDS_DomainParticipantQos *qos, const char *function)
{
    const DDS_Property_t *load =
        DDS_PropertyQosPolicyHelper_lookup_property(propertiesOf(qos), "com.qel.serv.load_plugin");
    const DDS_Property_t *macs = DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(
        propertiesOf(qos), load != nullptr ? load->value : nullptr, "cryptography.max_receiver_specific_macs");
    int32_t count = 0;
    if (macs == nullptr || !REDAString_parseLong(macs->value, &count) || count <= 0) {
        return 0;
    }
    const int64_t overhead = DDS_TRUST_MAC_OVERHEAD * count;
    if (overhead > DDS_TRUST_MAX_OVERHEAD) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_ANY_FAILURE_s,
                      "receiver specific macs overhead exceeds 1000000 bytes");
        return -1;
    }
    return (DDS_Long)overhead;
}

} // namespace

DDS_Long DDS_DomainParticipantTrustPlugins_getOverhead(const char *propertyName, const DDS_DomainParticipantQos *qos,
                                                       DDS_Long baseOverhead, DDS_Long macOverhead,
                                                       DDS_TrustInterceptorPlugin *interceptor, DDS_Long getterCount,
                                                       const DDS_TrustInterceptorPlugin_OverheadFunction *getters)
{
    const int64_t fallback = (int64_t)baseOverhead + macOverhead;
    int64_t overhead = fallback;
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(propertiesOf(qos), propertyName);
    if (property != nullptr) {
        int32_t value = 0;
        if (REDAString_parseLong(property->value, &value) && value >= 0) {
            overhead = value;
        }
    } else {
        bool asked = false;
        DDS_UnsignedLong largest = 0;
        for (DDS_Long i = 0; i < getterCount; ++i) {
            if (getters[i] == nullptr) {
                continue;
            }
            DDS_SecurityException ex = {};
            const DDS_UnsignedLong answer = getters[i](interceptor, 0, &ex);
            largest = (!asked || answer > largest) ? answer : largest;
            asked = true;
        }
        if (asked) {
            overhead = largest;
        }
    }
    if (overhead > DDS_TRUST_MAX_OVERHEAD) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "overhead exceeds 1000000 bytes");
        return -1;
    }
    return (DDS_Long)((overhead + 3) & ~(int64_t)3);
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
    DDS_DomainParticipantTrustPlugins *self, PRESSecurityPluginInterface *security,
    DDS_TrustLocalParticipantTokens *tokens, DDS_TrustLocalParticipantOverheads *overheads, MIGRtpsGuid *guid,
    DDS_Long domainId, const DDS_DomainParticipantQos *qos)
{
    TrustPluginSuite *suite = self->suite;
    DDS_TrustAuthenticationPlugin *authentication = &suite->authentication;
    DDS_TrustAccessControlPlugin *accessControl = &suite->access_control;
    DDS_TrustInterceptorPlugin *interceptor = &suite->interceptor;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    DDS_ParticipantTrustAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    DDS_PropertySeq_initialize(&attributes.ac_endpoint_properties);
    DDS_GUID_t candidate = {};
    DDS_GUID_from_presentation_guidI(guid, &candidate);
    DDS_GUID_t adjusted = {};
    DDS_TrustHandle identity = nullptr;
    DDS_TrustHandle permissions = nullptr;
    DDS_TrustHandle crypto = nullptr;
    bool permissionsTokenObtained = false;
    DDS_SecurityException ex = {};
    /* Each stage names where the undoing starts: 16 returns the attributes, 18 the identity token, 19 the handles. */
    int undoFrom = 19;
    do {
        const DDS_Long validation = authentication->validate_local_identity(authentication, &identity, &adjusted,
                                                                            domainId, qos, &candidate, &ex);
        if (validation != DDS_TRUST_VALIDATION_OK || identity == nullptr) {
            DDS_DomainParticipantTrustPlugins_logException(
                ex.message, __func__,
                "validate_local_identity returned non-OK validation result or NULL identity handle");
            break;
        }
        DDS_GUID_to_presentation_guidI(&adjusted, guid);
        if (guid->prefix.hostId == 0 || guid->prefix.appId == 0 || guid->prefix.instanceId == 0) {
            DDS_DomainParticipantTrustPlugins_logException(
                nullptr, __func__,
                "validate_local_identity is prohibited from outputting an adjusted_participant_key with all zeros "
                "between bytes 0-3, 4-7, or 8-11");
            break;
        }
        ex = DDS_SecurityException{};
        if (!authentication->get_identity_token(authentication, &tokens->identity_token, identity, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "get_identity_token returned false");
            break;
        }
        undoFrom = 18;
        ex = DDS_SecurityException{};
        permissions = accessControl->validate_local_permissions(accessControl, identity, domainId, qos, &ex);
        if (permissions == nullptr) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "validate_local_permissions returned NULL");
            break;
        }
        ex = DDS_SecurityException{};
        if (!accessControl->get_participant_sec_attributes(accessControl, &attributes, permissions, domainId, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "get_participant_sec_attributes returned false");
            break;
        }
        undoFrom = 16;
        if (attributes.is_rtps_protected && attributes.allow_unauthenticated_participants) {
            DDS_DomainParticipantTrustPlugins_logException(
                nullptr, __func__,
                "is_rtps_protected = TRUE is incompatible with allow_unauthenticated_participants = TRUE");
            break;
        }
        security->allowUnauthenticatedParticipants = attributes.allow_unauthenticated_participants ? 1 : 0;
        security->accessProtected = attributes.is_access_protected ? 1 : 0;
        QELBool mutableDiscovery = QEL_FALSE;
        const DDS_Property_t *mutableProperty = DDS_PropertyQosPolicyHelper_lookup_property(
            propertiesOf(qos), DDS_TRUST_NON_SECURE_DISCOVERY_MUTABLE_PROPERTY);
        if (mutableProperty == nullptr || !REDAString_parseBoolean(mutableProperty->value, &mutableDiscovery)) {
            mutableDiscovery = QEL_FALSE;
        }
        security->nonSecureDiscoveryMutable = mutableDiscovery ? 1 : 0;
        security->participantSecurityAttributesMask =
            DDS_TRUST_PARTICIPANT_VALID | (attributes.is_rtps_protected ? DDS_TRUST_PARTICIPANT_RTPS_PROTECTED : 0u) |
            (attributes.is_discovery_protected ? DDS_TRUST_PARTICIPANT_DISCOVERY_PROTECTED : 0u) |
            (attributes.is_liveliness_protected ? DDS_TRUST_PARTICIPANT_LIVELINESS_PROTECTED : 0u);
        security->pluginParticipantAttributes = attributes.plugin_participant_attributes;
        ex = DDS_SecurityException{};
        if (!accessControl->check_create_participant(accessControl, permissions, domainId, qos, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "check_create_participant returned false");
            break;
        }
        ex = DDS_SecurityException{};
        if (!accessControl->get_permissions_credential_token(accessControl, &self->permissions_credential_token,
                                                             permissions, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "get_permissions_credential_token returned false");
            break;
        }
        ex = DDS_SecurityException{};
        if (!accessControl->get_permissions_token(accessControl, &tokens->permissions_token, permissions, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "get_permissions_token returned false");
            break;
        }
        permissionsTokenObtained = true;
        ex = DDS_SecurityException{};
        crypto = interceptor->register_local_participant(interceptor, identity, permissions, &qos->property,
                                                         &attributes, &ex);
        if (crypto == nullptr) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "register_local_participant returned NULL");
            break;
        }
        const DDS_Long macOverhead = macOverheadOf(qos, __func__);
        if (macOverhead < 0) {
            break;
        }
        const DDS_TrustInterceptorPlugin_OverheadFunction submessageGetters[] = {
            interceptor->get_datawriter_submessage_overhead, interceptor->get_datareader_submessage_overhead};
        overheads->submessage = DDS_DomainParticipantTrustPlugins_getOverhead(
            DDS_TRUST_SUBMESSAGE_OVERHEAD_PROPERTY, qos, DDS_TRUST_SUBMESSAGE_BASE_OVERHEAD, macOverhead, interceptor,
            2, submessageGetters);
        if (overheads->submessage < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "submessage overhead");
            break;
        }
        overheads->rtps_message = 0;
        if (attributes.is_rtps_protected) {
            overheads->rtps_message = DDS_DomainParticipantTrustPlugins_getOverhead(
                DDS_TRUST_RTPS_OVERHEAD_PROPERTY, qos, DDS_TRUST_RTPS_BASE_OVERHEAD, macOverhead, interceptor, 1,
                &interceptor->get_rtps_message_overhead);
            if (overheads->rtps_message < 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "rtps message overhead");
                break;
            }
        }
        if (!DDS_DomainParticipantTrustPlugins_initializePools(self, &qos->resource_limits)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "permissions checking pools");
            break;
        }
        result = DDS_BOOLEAN_TRUE;
    } while (false);

    if (undoFrom <= 16) {
        ex = DDS_SecurityException{};
        if (!accessControl->return_participant_sec_attributes(accessControl, &attributes, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "return_participant_sec_attributes returned false");
            result = DDS_BOOLEAN_FALSE;
        }
        if (result) {
            security->localCryptoHandle = crypto;
            security->localIdentityHandle = identity;
            security->localPermissionsHandle = permissions;
            return DDS_BOOLEAN_TRUE;
        }
    }
    security->localCryptoHandle = crypto;
    security->localIdentityHandle = identity;
    security->localPermissionsHandle = permissions;
    DDS_DomainParticipantTrustPlugins_releaseLocalParticipantSecurityStateI(
        self, security, permissionsTokenObtained ? &tokens->permissions_token : nullptr,
        undoFrom <= 18 ? &tokens->identity_token : nullptr, __func__);
    return DDS_BOOLEAN_FALSE;
}

void DDS_DomainParticipantTrustPlugins_releaseLocalParticipantSecurityStateI(DDS_DomainParticipantTrustPlugins *self,
                                                                             PRESSecurityPluginInterface *security,
                                                                             DDS_DataHolder_t *permissionsToken,
                                                                             DDS_DataHolder_t *identityToken,
                                                                             const char *function)
{
    TrustPluginSuite *suite = self->suite;
    DDS_TrustAuthenticationPlugin *authentication = &suite->authentication;
    DDS_TrustAccessControlPlugin *accessControl = &suite->access_control;
    DDS_TrustInterceptorPlugin *interceptor = &suite->interceptor;
    DDS_SecurityException ex = {};
    if (permissionsToken != nullptr) {
        if (!accessControl->return_permissions_token(accessControl, permissionsToken, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, function, "return_permissions_token");
        }
        explicit_bzero(permissionsToken, sizeof(*permissionsToken));
    }
    if (identityToken != nullptr) {
        ex = DDS_SecurityException{};
        if (!authentication->return_identity_token(authentication, identityToken, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, function, "return_identity_token");
        }
        explicit_bzero(identityToken, sizeof(*identityToken));
    }
    if (security->localCryptoHandle != nullptr) {
        ex = DDS_SecurityException{};
        if (!interceptor->unregister_participant(interceptor, security->localCryptoHandle, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, function, "unregister_participant");
        }
    }
    if (security->localPermissionsHandle != nullptr) {
        ex = DDS_SecurityException{};
        if (!accessControl->return_permissions_handle(accessControl, security->localPermissionsHandle, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, function, "return_permissions_handle");
        }
    }
    if (security->localIdentityHandle != nullptr) {
        ex = DDS_SecurityException{};
        if (!authentication->return_identity_handle(authentication, security->localIdentityHandle, &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, function, "return_identity_handle");
        }
    }
    security->localCryptoHandle = nullptr;
    security->localIdentityHandle = nullptr;
    security->localPermissionsHandle = nullptr;
}
