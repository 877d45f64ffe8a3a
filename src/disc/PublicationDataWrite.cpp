#include "disc/BuiltinEndpointDataI.h"
#include "mig/RtpsParameter.h"

namespace {

const QELNtpTime kPublicationInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
/* 100 ms: the default blocking time and source timestamp tolerance. */
const QELNtpTime kPublicationTenthSecond = {0, 0x19999999u};

const PRESDurabilityServiceQosPolicy kPublicationDurabilityServiceDefault = {
    {0, 0u}, {0, 1, 1}, {2, -1, -1, 2, -1, -1, -1, 1}};

bool sameTime(const QELNtpTime &left, const QELNtpTime &right)
{
    return left.sec == right.sec && left.frac == right.frac;
}

bool anyGuidWord(const MIGRtpsGuid &guid)
{
    return guid.prefix.hostId != 0 || guid.prefix.appId != 0 || guid.prefix.instanceId != 0 || guid.objectId != 0;
}

} // namespace

void DISCBuiltinTopicPublicationData_initializeDefaults(void *sample)
{
    DISCBuiltinTopicPublicationParameterData *p = DISCBuiltinEndpoint_setCommonDefaultsI(
        (DISCBuiltinTopicPublicationData *)sample, {PRES_RELIABILITY_RELIABLE, kPublicationTenthSecond, 0},
        kPublicationTenthSecond);
    if (p == nullptr) {
        return;
    }
    p->publisher_entity_id = 0;
    p->expects_ack = 1;
    p->send_queue_size = 1;
    p->type_max_size_serialized = 0;
    p->ownership_strength = 0;
    p->persistence = QEL_NTP_TIME_ZERO_INITIALIZER;
    p->durability_service = kPublicationDurabilityServiceDefault;
    p->lifespan = kPublicationInfinite;
    memset(&p->group_virtual_guid, 0, sizeof(p->group_virtual_guid));
    p->publication_name = {nullptr, nullptr};
}

QELBool DISCBuiltinTopicPublicationDataPlugin_serializeParameters(void *endpointData, const void *value,
                                                                  QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                                                  QELBool, void *)
{
    const DISCBuiltinTopicPublicationData *sample = (const DISCBuiltinTopicPublicationData *)value;
    const DISCBuiltinTopicPublicationParameterData *p = sample->parameters;
    const DISCBuiltinTopicPublicationDataPluginEndpointData *plugin =
        (const DISCBuiltinTopicPublicationDataPluginEndpointData *)endpointData;
    const DISCBuiltinTopicPublicationDataPool *pools = plugin != nullptr ? plugin->pools : nullptr;
    if (p == nullptr || p->topic_name == nullptr || p->type_name == nullptr) {
        return QEL_FALSE;
    }
    if (!DISCBuiltinEndpoint_putHeadI(stream, &sample->key, &p->unicast_locators, nullptr, 0, p->topic_name,
                                      p->type_name)) {
        return QEL_FALSE;
    }
    if ((p->reliability.kind != PRES_RELIABILITY_RELIABLE ||
         !sameTime(p->reliability.max_blocking_time, kPublicationTenthSecond)) &&
        !DISCBuiltinEndpoint_putI(stream, &p->reliability, DISCBuiltin_serializeKindAndDuration,
                                  MIG_RTPS_PID_RELIABILITY, nullptr)) {
        return QEL_FALSE;
    }
    if ((p->reliability.acknowledgment_mode != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->reliability.acknowledgment_mode, DISCBuiltin_serializeEnumKind,
                                   MIG_RTPS_PID_VENDOR_ENUMERATION, nullptr)) ||
        (p->expects_ack != 1 && !DISCBuiltinEndpoint_putI(stream, &p->expects_ack, DISCBuiltin_serializeBoolean,
                                                          MIG_RTPS_PID_EXPECTS_ACK, nullptr)) ||
        !DISCBuiltinEndpoint_putWordI(stream, &p->send_queue_size, MIG_RTPS_PID_SEND_QUEUE_SIZE) ||
        ((p->persistence.sec != 0 || p->persistence.frac != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->persistence, DISCBuiltin_serializeDuration, MIG_RTPS_PID_PERSISTENCE,
                                   nullptr))) {
        return QEL_FALSE;
    }
    if ((p->liveliness.kind != 0 || p->liveliness.assertions_per_lease_duration != 3 ||
         !sameTime(p->liveliness.lease_duration, kPublicationInfinite)) &&
        !DISCBuiltinEndpoint_putI(stream, &p->liveliness, DISCBuiltin_serializeKindAndDuration, MIG_RTPS_PID_LIVELINESS,
                                  nullptr)) {
        return QEL_FALSE;
    }
    if (((p->durability.kind != 0 || p->durability.direct_communication == 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->durability.kind, DISCBuiltin_serializeEnumKind, MIG_RTPS_PID_DURABILITY,
                                   nullptr)) ||
        (memcmp(&p->durability_service, &kPublicationDurabilityServiceDefault, sizeof(p->durability_service)) != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->durability_service, DISCBuiltin_serializeDurabilityServiceQosPolicy,
                                   MIG_RTPS_PID_DURABILITY_SERVICE, nullptr))) {
        return QEL_FALSE;
    }
    /* The strength means nothing without exclusive ownership. */
    if (p->ownership.kind != 0 &&
        (!DISCBuiltinEndpoint_putI(stream, &p->ownership.kind, DISCBuiltin_serializeEnumKind, MIG_RTPS_PID_OWNERSHIP,
                                   nullptr) ||
         !DISCBuiltinEndpoint_putWordI(stream, &p->ownership_strength, MIG_RTPS_PID_OWNERSHIP_STRENGTH))) {
        return QEL_FALSE;
    }
    if (((p->presentation.access_scope != 0 || p->presentation.coherent_access != 0 ||
          p->presentation.ordered_access != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->presentation, DISCBuiltin_serializePresentationQosPolicy,
                                   MIG_RTPS_PID_PRESENTATION, nullptr)) ||
        ((p->destination_order.kind != 0 || p->destination_order.scope != 0 ||
          !sameTime(p->destination_order.source_timestamp_tolerance, kPublicationTenthSecond)) &&
         !DISCBuiltinEndpoint_putI(stream, &p->destination_order.kind, DISCBuiltin_serializeEnumKind,
                                   MIG_RTPS_PID_DESTINATION_ORDER, nullptr)) ||
        (!sameTime(p->deadline, kPublicationInfinite) &&
         !DISCBuiltinEndpoint_putI(stream, &p->deadline, DISCBuiltin_serializeDurationQosPolicy, MIG_RTPS_PID_DEADLINE,
                                   nullptr)) ||
        ((p->latency_budget.sec != 0 || p->latency_budget.frac != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->latency_budget, DISCBuiltin_serializeDurationQosPolicy,
                                   MIG_RTPS_PID_LATENCY_BUDGET, nullptr)) ||
        (!sameTime(p->lifespan, kPublicationInfinite) &&
         !DISCBuiltinEndpoint_putI(stream, &p->lifespan, DISCBuiltin_serializeDurationQosPolicy, MIG_RTPS_PID_LIFESPAN,
                                   nullptr))) {
        return QEL_FALSE;
    }
    if (!DISCBuiltinEndpoint_putOctetsI(stream, &p->user_data, MIG_RTPS_PID_USER_DATA) ||
        !DISCBuiltinEndpoint_putRepresentationI(stream, &p->representation) ||
        !DISCBuiltinEndpoint_putOctetsI(stream, &p->group_data, MIG_RTPS_PID_GROUP_DATA) ||
        !DISCBuiltinEndpoint_putOctetsI(stream, &p->topic_data, MIG_RTPS_PID_TOPIC_DATA) ||
        !DISCBuiltinEndpoint_putGroupAndListsI(stream, &p->partition, &p->publisher_entity_id, &p->property,
                                               &p->data_tags,
                                               pools != nullptr ? pools->propertyListSerializedMaximum : 0,
                                               pools != nullptr ? pools->dataTagListSerializedMaximum : 0)) {
        return QEL_FALSE;
    }
    if ((p->locator_filter.maximum != 0 && p->locator_filter.count != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->locator_filter, DISCBuiltin_serializeLocatorFilterQosProperty,
                                   MIG_RTPS_PID_LOCATOR_FILTER_LIST, nullptr)) ||
        (p->type_max_size_serialized != 0 &&
         !DISCBuiltinEndpoint_putWordI(stream, &p->type_max_size_serialized, MIG_RTPS_PID_TYPE_MAX_SIZE_SERIALIZED)) ||
        (anyGuidWord(p->virtual_guid) &&
         !DISCBuiltinEndpoint_putI(stream, &p->virtual_guid, DISCBuiltin_serializeGuidQosPolicy,
                                   MIG_RTPS_PID_ENTITY_VIRTUAL_GUID, nullptr)) ||
        (p->presentation.access_scope == 2 && anyGuidWord(p->group_virtual_guid) &&
         !DISCBuiltinEndpoint_putI(stream, &p->group_virtual_guid, DISCBuiltin_serializeGuidQosPolicy,
                                   MIG_RTPS_PID_GROUP_VIRTUAL_GUID, nullptr)) ||
        (p->service_kind.kind != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->service_kind.kind, DISCBuiltin_serializeEnumKind,
                                   MIG_RTPS_PID_SERVICE_KIND, nullptr))) {
        return QEL_FALSE;
    }
    if (!DISCBuiltinEndpoint_putVersionsI(stream, &p->protocol_version, &p->vendor_id, &p->product_version) ||
        (p->disable_positive_acks != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->disable_positive_acks, DISCBuiltin_serializeBooleanQosPolicy,
                                   MIG_RTPS_PID_DISABLE_POSITIVE_ACKS, nullptr)) ||
        !DISCBuiltinEndpoint_putNamesI(stream, &p->publication_name) ||
        ((p->vendor_option.flag != 0 || p->vendor_option.value != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->vendor_option, DISCBuiltin_serializeFlagAndLong,
                                   MIG_RTPS_PID_VENDOR_OPTION, nullptr)) ||
        !DISCBuiltinEndpoint_putSecurityI(stream, &p->vendor_security_attributes, &p->security_info)) {
        return QEL_FALSE;
    }
    const DISCBuiltinEndpointTypeLimits limits = DISCBuiltinEndpoint_typeLimitsI(pools);
    DISCBuiltinEndpoint_putTypeDescriptionI(stream, p->type_code, p->type_object, &limits, p->topic_name);
    return QEL_TRUE;
}
