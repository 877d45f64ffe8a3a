#include <stddef.h>
#include <string.h>

#include "disc/simple/PluginManagerI.h"

/* A transport info entry travels as a pair of words: the lists share their entries. */
static_assert(sizeof(PRESTransportInfo) == sizeof(PRESPair), "transport info is a pair of words");
static_assert(offsetof(PRESTransportInfo, messageSizeMax) == offsetof(PRESPair, second),
              "transport info is a pair of words");

void DISCBuiltinTopicParticipantParameterData_fromParticipantPropertyI(DISCBuiltinTopicParticipantParameterData *self,
                                                                       const PRESParticipantProperty *property,
                                                                       const QELNtpTime *leaseDuration,
                                                                       int32_t domainId)
{
    memset(self, 0, sizeof(*self));
    const PRESParticipantProperty &p = *property;
    self->protocol_version = p.protocolVersion;
    self->vendor_id = p.vendorId;
    const int32_t keys = p.managerKeyCount < 0                              ? 0
                         : p.managerKeyCount > DISC_BUILTIN_MANAGER_KEY_MAX ? DISC_BUILTIN_MANAGER_KEY_MAX
                                                                            : p.managerKeyCount;
    self->manager_keys.count = keys;
    memcpy(self->manager_keys.key, p.managerKeys, (size_t)keys * sizeof(uint32_t));
    self->lease_duration = *leaseDuration;
    self->product_version.major = (DDS_Octet)(p.productVersion >> 24);
    self->product_version.minor = (DDS_Octet)(p.productVersion >> 16);
    self->product_version.release = (DDS_Octet)(p.productVersion >> 8);
    self->product_version.revision = (DDS_Octet)p.productVersion;
    self->plugin_promiscuity_kind = p.pluginPromiscuityKind;
    self->builtin_endpoint_mask = p.builtinEndpointMask;
    self->builtin_endpoint_qos_mask = p.builtinEndpointQosMask;
    self->vendor_builtin_endpoint_mask = p.vendorBuiltinEndpointMask;
    self->vendor_duration = p.reachabilityLeaseDuration;
    self->domain_id = domainId;
    self->domain_tag = p.qos.domainTag;
    self->transport_info.maximum = p.transportInfo.maximum;
    self->transport_info.length = p.transportInfo.length;
    self->transport_info.buffer = reinterpret_cast<PRESPair *>(p.transportInfo.elements);
    self->service_kind.kind = p.qos.serviceKind;
    self->metatraffic_unicast_locators = p.metatrafficUnicastLocators;
    self->default_unicast_locators = p.defaultUnicastLocators;
    /* The announcement has room for four multicast locators of each kind; the property may hold more. */
    const struct {
        const PRESLocatorQosPolicy *from;
        DISCBuiltinMulticastLocators *to;
    } multicast[] = {{&p.metatrafficMulticastLocators, &self->metatraffic_multicast_locators},
                     {&p.defaultMulticastLocators, &self->default_multicast_locators}};
    for (const auto &list : multicast) {
        const int32_t count = list.from->count < 0 ? 0
                              : list.from->count > DISC_BUILTIN_MULTICAST_LOCATOR_MAX
                                  ? DISC_BUILTIN_MULTICAST_LOCATOR_MAX
                                  : list.from->count;
        list.to->count = count;
        memcpy(list.to->locator, list.from->locator, (size_t)count * sizeof(QELNetioLocator));
    }
    self->user_data = p.qos.userData;
    self->property = p.qos.property;
    self->participant_name = p.qos.participantName;
    /* A secure participant's tokens and attribute bits, lent for the announcement (empty without security). */
    self->identity_token = p.identityToken;
    self->permissions_token = p.permissionsToken;
    self->security_info.bitmask = p.securityWords[0];
    self->security_info.pluginBitmask = p.securityWords[1];
}
