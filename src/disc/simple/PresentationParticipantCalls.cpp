#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/participant/RemoteParticipant.h"

namespace {

/* A GUID as the key hash of its participant sample: the four words in network order. */
MIGRtpsKeyHash keyHashOf(const MIGRtpsGuid &guid)
{
    MIGRtpsKeyHash hash;
    memset(&hash, 0, sizeof(hash));
    const uint32_t words[4] = {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId};
    for (int i = 0; i < 16; ++i) {
        hash.value[i] = (unsigned char)(words[i / 4] >> (24 - 8 * (i % 4)));
    }
    hash.length = 16;
    return hash;
}

} // namespace

void DISCBuiltinTopicParticipantParameterData_toRemoteParticipantPropertyI(
    const DISCBuiltinTopicParticipantParameterData *parameters, PRESRemoteParticipantProperty *property)
{
    memset(property, 0, sizeof(*property));
    property->protocolVersion = parameters->protocol_version;
    property->vendorId = parameters->vendor_id;
    property->managerKeys = parameters->manager_keys;
    property->leaseDuration = parameters->lease_duration;
    property->productVersion = parameters->product_version;
    property->pluginPromiscuityKind = parameters->plugin_promiscuity_kind;
    property->builtinEndpointMask = parameters->builtin_endpoint_mask;
    property->builtinEndpointQosMask = parameters->builtin_endpoint_qos_mask;
    property->domainId = parameters->domain_id;
    property->domainTag = parameters->domain_tag;
    property->transportInfo = parameters->transport_info;
    property->reachabilityLeaseDuration = parameters->vendor_duration;
    property->vendorBuiltinEndpointMask = parameters->vendor_builtin_endpoint_mask;
    property->identityToken = parameters->identity_token;
    property->permissionsToken = parameters->permissions_token;
    property->securityInfo = parameters->security_info;
    property->serviceKind = parameters->service_kind.kind;
    property->metatrafficUnicastLocators = parameters->metatraffic_unicast_locators;
    property->metatrafficMulticastLocators = parameters->metatraffic_multicast_locators;
    property->defaultUnicastLocators = parameters->default_unicast_locators;
    property->defaultMulticastLocators = parameters->default_multicast_locators;
    property->userData = parameters->user_data;
    property->hostEpoch = parameters->vendor_number;
    property->property = parameters->property;
    property->participantName = parameters->participant_name;
}

void DISCBuiltinTopicParticipantParameterData_fromRemoteParticipantPropertyI(
    const PRESRemoteParticipantProperty *property, DISCBuiltinTopicParticipantParameterData *parameters)
{
    memset(parameters, 0, sizeof(*parameters));
    parameters->protocol_version = property->protocolVersion;
    parameters->vendor_id = property->vendorId;
    parameters->manager_keys = property->managerKeys;
    parameters->lease_duration = property->leaseDuration;
    parameters->product_version = property->productVersion;
    parameters->plugin_promiscuity_kind = property->pluginPromiscuityKind;
    parameters->builtin_endpoint_mask = property->builtinEndpointMask;
    parameters->builtin_endpoint_qos_mask = property->builtinEndpointQosMask;
    parameters->domain_id = property->domainId;
    parameters->domain_tag = property->domainTag;
    parameters->transport_info = property->transportInfo;
    parameters->vendor_duration = property->reachabilityLeaseDuration;
    parameters->vendor_builtin_endpoint_mask = property->vendorBuiltinEndpointMask;
    parameters->identity_token = property->identityToken;
    parameters->permissions_token = property->permissionsToken;
    parameters->security_info = property->securityInfo;
    parameters->service_kind.kind = property->serviceKind;
    parameters->metatraffic_unicast_locators = property->metatrafficUnicastLocators;
    parameters->metatraffic_multicast_locators = property->metatrafficMulticastLocators;
    parameters->default_unicast_locators = property->defaultUnicastLocators;
    parameters->default_multicast_locators = property->defaultMulticastLocators;
    parameters->user_data = property->userData;
    parameters->vendor_number = property->hostEpoch;
    parameters->property = property->property;
    parameters->participant_name = property->participantName;
}

QELBool DISCPlugin_isRemoteParticipantAssertedI(PRESParticipant *participant, const MIGRtpsGuid *guid,
                                                REDAWorker *worker)
{
    /* No buffers: only the fixed fields are copied, which is all an existence check needs. */
    PRESRemoteParticipantProperty scratch;
    memset(&scratch, 0, sizeof(scratch));
    return PRESParticipant_getRemoteParticipantProperty(participant, &scratch, &guid->prefix, worker);
}

QELBool DISCPlugin_assertRemoteParticipantI(PRESParticipant *participant, int32_t *status,
                                            const DISCBuiltinTopicParticipantData *data,
                                            DISCBuiltinMulticastLocators *previousMulticast,
                                            PRESLocatorQosPolicy *previousUnicast, REDAWorker *worker)
{
    PRESRemoteParticipantProperty announced;
    DISCBuiltinTopicParticipantParameterData_toRemoteParticipantPropertyI(data->parameters, &announced);
    PRESRemoteParticipantProperty asserted = announced;
    const MIGRtpsKeyHash keyHash = keyHashOf(data->key);
    return PRESParticipant_assertRemoteParticipant(participant, status, &asserted, previousMulticast, previousUnicast,
                                                   &keyHash, (const PRESSampleSignature *)data->signatureRecord,
                                                   &announced, &data->key, &announced, worker);
}

QELBool DISCPlugin_verifyParticipantSampleSignatureI(PRESParticipant *participant, const MIGRtpsGuidPrefix *prefix,
                                                     const PRESSampleSignature *signature, int32_t statusInfo,
                                                     REDAWorker *worker)
{
    /* The sample's key is the participant's GUID, whatever the sample says of it before it is checked. */
    const MIGRtpsGuid guid = {*prefix, DISC_PARTICIPANT_OBJECT_ID};
    const MIGRtpsKeyHash keyHash = keyHashOf(guid);
    return PRESParticipant_verifyRemoteParticipantDiscoverySampleSignatureI(participant, prefix, signature,
                                                                            (uint32_t)statusInfo, &keyHash, worker);
}
