#include "disc/BuiltinEndpointDataI.h"
#include "disc/SubscriptionData.h"

namespace {

const QELNtpTime kSubscriptionInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
const QELNtpTime kSubscriptionTenthSecond = {0, 0x19999999u};
const QELNtpTime kSubscriptionTolerance = {30, 0u};

bool isTime(const QELNtpTime &left, const QELNtpTime &right)
{
    return left.sec == right.sec && left.frac == right.frac;
}

} // namespace

void DISCBuiltinTopicSubscriptionData_initializeDefaults(void *sample)
{
    DISCBuiltinTopicSubscriptionParameterData *p = DISCBuiltinEndpoint_setCommonDefaultsI(
        (DISCBuiltinTopicSubscriptionData *)sample, {PRES_RELIABILITY_BEST_EFFORT, kSubscriptionTenthSecond, 0},
        kSubscriptionTolerance);
    if (p == nullptr) {
        return;
    }
    p->multicast_locators.count = 0;
    DISCBuiltinEndpoint_clearLocatorsI(p->multicast_locators.locator, DISC_BUILTIN_MULTICAST_LOCATOR_MAX);
    p->subscriber_entity_id = 0;
    p->expects_inline_qos = 0;
    p->receive_queue_size = 1;
    p->time_based_filter.minimum_separation = QEL_NTP_TIME_ZERO_INITIALIZER;
    memset(&p->content_filter_property, 0, sizeof(p->content_filter_property));
    p->vendor_flag = 1;
    p->subscription_name = {nullptr, nullptr};
}

QELBool DISCBuiltinTopicSubscriptionDataPlugin_serializeParameters(void *endpointData, const void *value,
                                                                   QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                                                   QELBool, void *)
{
    const DISCBuiltinTopicSubscriptionData *sample = (const DISCBuiltinTopicSubscriptionData *)value;
    const DISCBuiltinTopicSubscriptionParameterData *p = sample->parameters;
    const DISCBuiltinTopicSubscriptionDataPluginEndpointData *plugin =
        (const DISCBuiltinTopicSubscriptionDataPluginEndpointData *)endpointData;
    const DISCBuiltinTopicSubscriptionDataPool *pools = plugin != nullptr ? plugin->pools : nullptr;
    if (p == nullptr || p->topic_name == nullptr || p->type_name == nullptr) {
        return QEL_FALSE;
    }
    if (!DISCBuiltinEndpoint_putHeadI(stream, &sample->key, &p->unicast_locators, p->multicast_locators.locator,
                                      p->multicast_locators.count, p->topic_name, p->type_name)) {
        return QEL_FALSE;
    }
    int32_t filterLimit = pools != nullptr ? pools->contentFilterPropertyMaxLength : 0;
    if (((p->reliability.kind != PRES_RELIABILITY_BEST_EFFORT ||
          !isTime(p->reliability.max_blocking_time, kSubscriptionTenthSecond)) &&
         !DISCBuiltinEndpoint_putI(stream, &p->reliability, DISCBuiltin_serializeKindAndDuration,
                                   MIG_RTPS_PID_RELIABILITY, nullptr)) ||
        (p->reliability.acknowledgment_mode != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->reliability.acknowledgment_mode, DISCBuiltin_serializeEnumKind,
                                   MIG_RTPS_PID_VENDOR_ENUMERATION, nullptr)) ||
        (p->content_filter_property.totalLength != 0 && p->content_filter_property.buffer != nullptr &&
         !DISCBuiltinEndpoint_putI(stream, &p->content_filter_property, DISCBuiltin_serializeContentFilterProperty,
                                   MIG_RTPS_PID_CONTENT_FILTER_PROPERTY, &filterLimit)) ||
        !DISCBuiltinEndpoint_putWordI(stream, &p->receive_queue_size, MIG_RTPS_PID_RECEIVE_QUEUE_SIZE) ||
        ((p->time_based_filter.minimum_separation.sec != 0 || p->time_based_filter.minimum_separation.frac != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->time_based_filter.minimum_separation, DISCBuiltin_serializeDuration,
                                   MIG_RTPS_PID_TIME_BASED_FILTER, nullptr))) {
        return QEL_FALSE;
    }
    if (((p->liveliness.kind != 0 || p->liveliness.assertions_per_lease_duration != 3 ||
          !isTime(p->liveliness.lease_duration, kSubscriptionInfinite)) &&
         !DISCBuiltinEndpoint_putI(stream, &p->liveliness, DISCBuiltin_serializeKindAndDuration,
                                   MIG_RTPS_PID_LIVELINESS, nullptr)) ||
        (p->durability.kind != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->durability.kind, DISCBuiltin_serializeEnumKind, MIG_RTPS_PID_DURABILITY,
                                   nullptr)) ||
        (p->durability.direct_communication == 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->durability.direct_communication, DISCBuiltin_serializeFlagOctet,
                                   MIG_RTPS_PID_DIRECT_COMMUNICATION, nullptr)) ||
        (p->ownership.kind != 0 && !DISCBuiltinEndpoint_putI(stream, &p->ownership.kind, DISCBuiltin_serializeEnumKind,
                                                             MIG_RTPS_PID_OWNERSHIP, nullptr))) {
        return QEL_FALSE;
    }
    /* Highest offered goes out as instance in the standard parameter; ours adds what it was. */
    if (((p->presentation.access_scope != 0 || p->presentation.coherent_access != 0 ||
          p->presentation.ordered_access != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->presentation, DISCBuiltin_serializePresentationQosPolicy,
                                   MIG_RTPS_PID_PRESENTATION, nullptr)) ||
        (p->presentation.access_scope == 3 &&
         !DISCBuiltinEndpoint_putI(stream, &p->presentation.access_scope, DISCBuiltin_serializeEnumKind,
                                   MIG_RTPS_PID_VENDOR_READER_ENUMERATION, nullptr)) ||
        ((p->destination_order.kind != 0 || p->destination_order.scope != 0 ||
          !isTime(p->destination_order.source_timestamp_tolerance, kSubscriptionTolerance)) &&
         !DISCBuiltinEndpoint_putI(stream, &p->destination_order.kind, DISCBuiltin_serializeEnumKind,
                                   MIG_RTPS_PID_DESTINATION_ORDER, nullptr)) ||
        (!isTime(p->deadline, kSubscriptionInfinite) &&
         !DISCBuiltinEndpoint_putI(stream, &p->deadline, DISCBuiltin_serializeDurationQosPolicy, MIG_RTPS_PID_DEADLINE,
                                   nullptr)) ||
        ((p->latency_budget.sec != 0 || p->latency_budget.frac != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->latency_budget, DISCBuiltin_serializeDurationQosPolicy,
                                   MIG_RTPS_PID_LATENCY_BUDGET, nullptr))) {
        return QEL_FALSE;
    }
    if (!DISCBuiltinEndpoint_putRepresentationI(stream, &p->representation) ||
        !DISCBuiltinEndpoint_putOctetsI(stream, &p->user_data, MIG_RTPS_PID_USER_DATA) ||
        !DISCBuiltinEndpoint_putOctetsI(stream, &p->group_data, MIG_RTPS_PID_GROUP_DATA) ||
        !DISCBuiltinEndpoint_putOctetsI(stream, &p->topic_data, MIG_RTPS_PID_TOPIC_DATA) ||
        !DISCBuiltinEndpoint_putGroupAndListsI(stream, &p->partition, &p->subscriber_entity_id, &p->property,
                                               &p->data_tags,
                                               pools != nullptr ? pools->propertyListSerializedMaximum : 0,
                                               pools != nullptr ? pools->dataTagListSerializedMaximum : 0)) {
        return QEL_FALSE;
    }
    const MIGRtpsGuid &guid = p->virtual_guid;
    if (((guid.prefix.hostId != 0 || guid.prefix.appId != 0 || guid.prefix.instanceId != 0 || guid.objectId != 0) &&
         !DISCBuiltinEndpoint_putI(stream, &p->virtual_guid, DISCBuiltin_serializeGuidQosPolicy,
                                   MIG_RTPS_PID_ENTITY_VIRTUAL_GUID, nullptr)) ||
        (p->service_kind.kind != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->service_kind.kind, DISCBuiltin_serializeEnumKind,
                                   MIG_RTPS_PID_SERVICE_KIND, nullptr)) ||
        !DISCBuiltinEndpoint_putVersionsI(stream, &p->protocol_version, &p->vendor_id, &p->product_version) ||
        (p->disable_positive_acks != 0 &&
         !DISCBuiltinEndpoint_putI(stream, &p->disable_positive_acks, DISCBuiltin_serializeBooleanQosPolicy,
                                   MIG_RTPS_PID_DISABLE_POSITIVE_ACKS, nullptr))) {
        return QEL_FALSE;
    }
    /* The locators again with their encapsulations: a peer that skips these still has every locator. */
    if (!DISCBuiltinEndpoint_putLocatorsI(stream, p->unicast_locators.locator, p->unicast_locators.count,
                                          MIG_RTPS_PID_UNICAST_LOCATOR_WITH_ENCAPSULATIONS,
                                          DISCBuiltin_serializeLocatorWithEncapsulations) ||
        !DISCBuiltinEndpoint_putLocatorsI(stream, p->multicast_locators.locator, p->multicast_locators.count,
                                          MIG_RTPS_PID_MULTICAST_LOCATOR_WITH_ENCAPSULATIONS,
                                          DISCBuiltin_serializeLocatorWithEncapsulations) ||
        !DISCBuiltinEndpoint_putI(stream, &p->vendor_flag, DISCBuiltin_serializeBooleanQosPolicy,
                                  MIG_RTPS_PID_VENDOR_FLAG, nullptr) ||
        !DISCBuiltinEndpoint_putNamesI(stream, &p->subscription_name) ||
        !DISCBuiltinEndpoint_putI(stream, &p->type_consistency,
                                  DISCBuiltin_serializeTypeConsistencyEnforcementQosPolicy,
                                  MIG_RTPS_PID_TYPE_CONSISTENCY, nullptr) ||
        (p->vendor_number64 != 0 &&
         !DISCBuiltin_serializePrimitiveParameter(stream, &p->vendor_number64, QEL_CDR_PRIMITIVE_LONG_LONG,
                                                  MIG_RTPS_PID_VENDOR_NUMBER64)) ||
        !DISCBuiltinEndpoint_putSecurityI(stream, &p->vendor_security_attributes, &p->security_info)) {
        return QEL_FALSE;
    }
    const DISCBuiltinEndpointTypeLimits limits = DISCBuiltinEndpoint_typeLimitsI(pools);
    DISCBuiltinEndpoint_putTypeDescriptionI(stream, p->type_code, p->type_object, &limits, p->topic_name);
    return QEL_TRUE;
}
