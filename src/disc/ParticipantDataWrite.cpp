#include "cdr/ParameterList.h"
#include "disc/ParticipantData.h"
#include "mig/RtpsParameter.h"

namespace {

void clearLocators(QELNetioLocator *slots, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        memset(&slots[i], 0, sizeof(slots[i]));
        slots[i].kind = -1;
    }
}

void emptyHolder(DDS_DataHolder_t *holder)
{
    holder->class_id = nullptr;
    DDS_PropertySeq_initialize(&holder->properties);
    DDS_BinaryPropertySeq_initialize(&holder->binary_properties);
}

bool holderHasContent(const DDS_DataHolder_t *holder)
{
    return holder->class_id != nullptr || DDS_PropertySeq_get_length((DDS_PropertySeq *)&holder->properties) > 0 ||
           DDS_BinaryPropertySeq_get_length((DDS_BinaryPropertySeq *)&holder->binary_properties) > 0;
}

/* One short-header parameter through a value serializer, as every discovery writer calls it. */
QELBool put(QELCdrStream *stream, const void *value, DISCBuiltinValueSerializer serializer, uint16_t id,
            void *endpointData = nullptr)
{
    return DISCBuiltin_serializeParameter(stream, value, serializer, id, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                          QEL_TRUE, endpointData, nullptr);
}

QELBool putWord(QELCdrStream *stream, const void *value, uint16_t id)
{
    return DISCBuiltin_serializePrimitiveParameter(stream, value, QEL_CDR_PRIMITIVE_UNSIGNED_LONG, id);
}

QELBool putLocators(QELCdrStream *stream, const QELNetioLocator *slots, int32_t count, uint16_t id)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!put(stream, &slots[i], DISCBuiltin_serializeLocator, id)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

void DISCBuiltinTopicParticipantData_initializeDefaults(void *sample)
{
    DISCBuiltinTopicParticipantData *data = (DISCBuiltinTopicParticipantData *)sample;
    memset(&data->key, 0, sizeof(data->key));
    DISCBuiltinTopicParticipantParameterData *p = data->parameters;
    if (p == nullptr) {
        return;
    }
    p->protocol_version = 0x0203;
    p->vendor_id = 0;
    memset(&p->manager_keys, 0, sizeof(p->manager_keys));
    p->lease_duration = {100, 0u};
    p->product_version = {0, 0, '0', 0};
    p->plugin_promiscuity_kind = 1;
    p->builtin_endpoint_mask = 0;
    p->builtin_endpoint_qos_mask = 0;
    p->domain_id = -1;
    p->domain_tag = nullptr;
    p->transport_info = {0, 0, nullptr};
    p->vendor_duration = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p->vendor_builtin_endpoint_mask = 0;
    emptyHolder(&p->identity_token);
    emptyHolder(&p->permissions_token);
    p->security_info = {0, 0};
    p->service_kind.kind = 0;
    p->metatraffic_unicast_locators.count = 0;
    clearLocators(p->metatraffic_unicast_locators.locator, PRES_LOCATOR_LIST_MAX);
    p->metatraffic_multicast_locators.count = 0;
    clearLocators(p->metatraffic_multicast_locators.locator, DISC_BUILTIN_MULTICAST_LOCATOR_MAX);
    p->default_unicast_locators.count = 0;
    clearLocators(p->default_unicast_locators.locator, PRES_LOCATOR_LIST_MAX);
    p->default_multicast_locators.count = 0;
    clearLocators(p->default_multicast_locators.locator, DISC_BUILTIN_MULTICAST_LOCATOR_MAX);
    p->user_data = {0, 0, nullptr};
    p->vendor_number = 0;
    p->property = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    p->participant_name = {nullptr, nullptr};
}

QELBool DISCBuiltinTopicParticipantDataPlugin_serializeParameters(void *endpointData, const void *value,
                                                                  QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                                                  QELBool, void *)
{
    const DISCBuiltinTopicParticipantData *sample = (const DISCBuiltinTopicParticipantData *)value;
    const DISCBuiltinTopicParticipantParameterData *p = sample->parameters;
    const DISCBuiltinTopicParticipantDataPluginEndpointData *plugin =
        (const DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData;
    if (p == nullptr) {
        return QEL_FALSE;
    }
    if (!put(stream, &sample->key, DISCBuiltin_serializeGuid, MIG_RTPS_PID_PARTICIPANT_GUID) ||
        !putWord(stream, &p->builtin_endpoint_mask, MIG_RTPS_PID_BUILTIN_ENDPOINT_SET) ||
        !putWord(stream, &p->builtin_endpoint_qos_mask, MIG_RTPS_PID_BUILTIN_ENDPOINT_QOS) ||
        !put(stream, &p->protocol_version, DISCBuiltin_serializeShortBigEndian, MIG_RTPS_PID_PROTOCOL_VERSION) ||
        !put(stream, &p->vendor_id, DISCBuiltin_serializeShortBigEndian, MIG_RTPS_PID_VENDOR_ID) ||
        !put(stream, &p->product_version, DISCBuiltin_serializeProductVersion, MIG_RTPS_PID_PRODUCT_VERSION)) {
        return QEL_FALSE;
    }
    if (p->property.length != 0 && p->property.entries != nullptr) {
        uint32_t bound = (plugin != nullptr && plugin->pools != nullptr)
                             ? (uint32_t)plugin->pools->propertyListSerializedMaximum
                             : 0u;
        if (!put(stream, &p->property, DISCBuiltin_serializePropertyList, MIG_RTPS_PID_PROPERTY_LIST, &bound)) {
            return QEL_FALSE;
        }
    }
    if (!putLocators(stream, p->default_unicast_locators.locator, p->default_unicast_locators.count,
                     MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR) ||
        !putLocators(stream, p->default_multicast_locators.locator, p->default_multicast_locators.count,
                     MIG_RTPS_PID_DEFAULT_MULTICAST_LOCATOR) ||
        !putLocators(stream, p->metatraffic_unicast_locators.locator, p->metatraffic_unicast_locators.count,
                     MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR) ||
        !putLocators(stream, p->metatraffic_multicast_locators.locator, p->metatraffic_multicast_locators.count,
                     MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < p->manager_keys.count; ++i) {
        if (!putWord(stream, &p->manager_keys.key[i], MIG_RTPS_PID_PARTICIPANT_MANAGER_KEY)) {
            return QEL_FALSE;
        }
    }
    if (!put(stream, &p->lease_duration, DISCBuiltin_serializeDuration, MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION)) {
        return QEL_FALSE;
    }
    if (p->user_data.length != 0 && p->user_data.buffer != nullptr) {
        /* A value whose padded length passes 16 bits needs the extended header. */
        const bool extended = (((uint32_t)p->user_data.length + 7u) & ~3u) > 0xFFFFu;
        const QELBool ok =
            extended ? DISCBuiltin_serializeExtendedParameter(
                           stream, &p->user_data, DISCBuiltin_serializeOctetSequenceQosPolicy, MIG_RTPS_PID_USER_DATA,
                           QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, QEL_TRUE, nullptr, nullptr)
                     : put(stream, &p->user_data, DISCBuiltin_serializeOctetSequenceQosPolicy, MIG_RTPS_PID_USER_DATA);
        if (!ok) {
            return QEL_FALSE;
        }
    }
    if ((p->plugin_promiscuity_kind != 1 &&
         !putWord(stream, &p->plugin_promiscuity_kind, MIG_RTPS_PID_PLUGIN_PROMISCUITY_KIND)) ||
        (p->participant_name.name != nullptr &&
         !put(stream, &p->participant_name, DISCBuiltin_serializeEntityNameQosPolicyName, MIG_RTPS_PID_ENTITY_NAME)) ||
        (p->participant_name.role_name != nullptr &&
         !put(stream, &p->participant_name, DISCBuiltin_serializeEntityNameQosPolicyRole, MIG_RTPS_PID_ROLE_NAME)) ||
        (p->vendor_number != 0 && !putWord(stream, &p->vendor_number, MIG_RTPS_PID_VENDOR_NUMBER))) {
        return QEL_FALSE;
    }
    if (p->domain_id != -1 && (!putWord(stream, &p->domain_id, MIG_RTPS_PID_DOMAIN_ID) ||
                               !putWord(stream, &p->domain_id, MIG_RTPS_PID_VENDOR_DOMAIN_ID))) {
        return QEL_FALSE;
    }
    if (p->domain_tag != nullptr && p->domain_tag[0] != '\0' &&
        !DISCBuiltin_serializeStringParameter(stream, p->domain_tag, DISC_BUILTIN_DOMAIN_TAG_MAX,
                                              (uint16_t)(MIG_RTPS_PID_DOMAIN_TAG | QEL_CDR_PID_MUST_UNDERSTAND))) {
        return QEL_FALSE;
    }
    if (p->transport_info.length != 0 && p->transport_info.buffer != nullptr &&
        !put(stream, &p->transport_info, DISCBuiltin_serializeTransportInfoSeq, MIG_RTPS_PID_TRANSPORT_INFO_LIST)) {
        return QEL_FALSE;
    }
    if (!put(stream, &p->vendor_duration, DISCBuiltin_serializeDuration, MIG_RTPS_PID_VENDOR_DURATION) ||
        !putWord(stream, &p->vendor_builtin_endpoint_mask, MIG_RTPS_PID_VENDOR_BUILTIN_ENDPOINT_SET)) {
        return QEL_FALSE;
    }
    if ((p->security_info.bitmask != 0 || p->security_info.pluginBitmask != 0) &&
        !put(stream, &p->security_info, DISCBuiltin_serializeParticipantSecurityInfo,
             MIG_RTPS_PID_PARTICIPANT_SECURITY_INFO)) {
        return QEL_FALSE;
    }
    /* Permissions mean nothing without the identity they belong to. */
    if (holderHasContent(&p->identity_token)) {
        if (!put(stream, &p->identity_token, DISCBuiltin_serializeDataHolder, MIG_RTPS_PID_IDENTITY_TOKEN) ||
            (holderHasContent(&p->permissions_token) &&
             !put(stream, &p->permissions_token, DISCBuiltin_serializeDataHolder, MIG_RTPS_PID_PERMISSIONS_TOKEN))) {
            return QEL_FALSE;
        }
    }
    if (p->service_kind.kind != 0 &&
        !put(stream, &p->service_kind.kind, DISCBuiltin_serializeEnumKind, MIG_RTPS_PID_SERVICE_KIND)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCBuiltinTopicParticipantDataPlugin_serializeKeyParameters(void *, const void *value, QELCdrStream *stream,
                                                                     QELBool, QELCdrEncapsulationId, QELBool, void *)
{
    return put(stream, &((const DISCBuiltinTopicParticipantData *)value)->key, DISCBuiltin_serializeGuid,
               MIG_RTPS_PID_PARTICIPANT_GUID);
}
