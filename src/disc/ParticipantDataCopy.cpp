#include "disc/ParticipantData.h"

namespace {

bool copyLocators(int32_t *destinationCount, QELNetioLocator *destination, int32_t sourceCount,
                  const QELNetioLocator *source, int32_t capacity)
{
    if (sourceCount < 0 || sourceCount > capacity) {
        return false;
    }
    memcpy(destination, source, (size_t)sourceCount * sizeof(QELNetioLocator));
    *destinationCount = sourceCount;
    return true;
}

/* A name the source lacks: the destination's pooled buffer goes back rather than to the heap's free. */
void dropName(char **name, const char *source, REDAFastBufferPool *pool)
{
    if (source == nullptr && *name != nullptr) {
        if (pool != nullptr) {
            REDAFastBufferPool_returnBuffer(pool, *name);
        }
        *name = nullptr;
    }
}

} // namespace

QELBool DISCBuiltinTopicParticipantDataPlugin_copySample(void *endpointData,
                                                         DISCBuiltinTopicParticipantData *destination,
                                                         const DISCBuiltinTopicParticipantData *source)
{
    DISCBuiltinTopicParticipantParameterData *to = destination->parameters;
    const DISCBuiltinTopicParticipantParameterData *from = source->parameters;
    if (to == nullptr || from == nullptr) {
        return QEL_FALSE;
    }
    destination->key = source->key;
    to->builtin_endpoint_mask = from->builtin_endpoint_mask;
    to->builtin_endpoint_qos_mask = from->builtin_endpoint_qos_mask;
    to->protocol_version = from->protocol_version;
    to->vendor_id = from->vendor_id;
    if (!copyLocators(&to->default_unicast_locators.count, to->default_unicast_locators.locator,
                      from->default_unicast_locators.count, from->default_unicast_locators.locator,
                      PRES_LOCATOR_LIST_MAX) ||
        !copyLocators(&to->default_multicast_locators.count, to->default_multicast_locators.locator,
                      from->default_multicast_locators.count, from->default_multicast_locators.locator,
                      DISC_BUILTIN_MULTICAST_LOCATOR_MAX) ||
        !copyLocators(&to->metatraffic_unicast_locators.count, to->metatraffic_unicast_locators.locator,
                      from->metatraffic_unicast_locators.count, from->metatraffic_unicast_locators.locator,
                      PRES_LOCATOR_LIST_MAX) ||
        !copyLocators(&to->metatraffic_multicast_locators.count, to->metatraffic_multicast_locators.locator,
                      from->metatraffic_multicast_locators.count, from->metatraffic_multicast_locators.locator,
                      DISC_BUILTIN_MULTICAST_LOCATOR_MAX)) {
        return QEL_FALSE;
    }
    if (from->manager_keys.count < 0 || from->manager_keys.count > DISC_BUILTIN_MANAGER_KEY_MAX) {
        return QEL_FALSE;
    }
    to->manager_keys = from->manager_keys;
    to->lease_duration = from->lease_duration;
    if (from->user_data.length > to->user_data.maximum) {
        return QEL_FALSE;
    }
    if (from->user_data.length != 0) {
        if (from->user_data.buffer == nullptr || to->user_data.buffer == nullptr) {
            return QEL_FALSE;
        }
        memcpy(to->user_data.buffer, from->user_data.buffer, (size_t)from->user_data.length);
    }
    to->user_data.length = from->user_data.length;
    if (from->property.length > to->property.maximum) {
        return QEL_FALSE;
    }
    if (from->property.length != 0) {
        if (!PRESPropertyQosPolicy_copy(&to->property, &from->property)) {
            return QEL_FALSE;
        }
    } else {
        to->property.length = 0;
    }
    DISCBuiltin_copyProductVersion(&to->product_version, &from->product_version);
    to->plugin_promiscuity_kind = from->plugin_promiscuity_kind;
    const DISCBuiltinTopicParticipantDataPluginEndpointData *plugin =
        (const DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData;
    REDAFastBufferPool *namePool =
        (plugin != nullptr && plugin->pools != nullptr) ? plugin->pools->participantNamePool : nullptr;
    dropName(&to->participant_name.name, from->participant_name.name, namePool);
    dropName(&to->participant_name.role_name, from->participant_name.role_name, namePool);
    if (!PRESEntityNameQosPolicy_copy(&to->participant_name, &from->participant_name)) {
        return QEL_FALSE;
    }
    to->domain_id = from->domain_id;
    to->domain_tag = (from->domain_tag != nullptr && from->domain_tag[0] != '\0')
                         ? PRESPropertyQosPolicy_getValue(&to->property, DISC_BUILTIN_DOMAIN_TAG_PROPERTY)
                         : nullptr;
    if (!PRESPairSequence_copy(&to->transport_info, &from->transport_info)) {
        return QEL_FALSE;
    }
    to->vendor_duration = from->vendor_duration;
    to->vendor_builtin_endpoint_mask = from->vendor_builtin_endpoint_mask;
    return DISCBuiltin_copyServiceQosPolicy(&to->service_kind, &from->service_kind);
}
