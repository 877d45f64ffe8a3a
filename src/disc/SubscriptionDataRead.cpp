#include "disc/BuiltinEndpointDataI.h"
#include "disc/DISCLog.h"
#include "disc/SubscriptionData.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

QELBool readVendorNumber64(QELCdrStream *stream, uint64_t *value)
{
    if (!QELCdrStream_align(stream, 8) || !QELCdrStream_checkSize(stream, 8)) {
        return QEL_FALSE;
    }
    QELCdrStream_deserializeLongLong(stream, value);
    return QEL_TRUE;
}

/* A filter that cannot be read leaves the reader unfiltered on the writer's side, not unknown. */
QELBool readContentFilter(PRESContentFilterProperty *filter, REDAFastBufferPool *pool, QELCdrStream *stream)
{
    DISCBuiltinEndpoint_giveBackI(pool, (void **)&filter->buffer);
    if (!DISCBuiltin_deserializeContentFilterProperty(pool, filter, stream, QEL_FALSE, QEL_TRUE, nullptr)) {
        filter->contentFilterTopicName = nullptr;
        filter->relatedTopicName = nullptr;
        filter->filterClassName = nullptr;
        filter->filterExpression = nullptr;
        filter->parameters = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_TEXT_s,
                "content filter could not be deserialized. Discovery will proceed but writer-side filtering will be "
                "disabled");
    }
    return QEL_TRUE;
}

/* The rows of readers alone; *known is false for the others. False rejects the sample. */
QELBool readSubscriptionOwn(DISCBuiltinTopicSubscriptionData *sample, DISCBuiltinTopicSubscriptionDataPool *pools,
                            uint32_t id, uint32_t valueLength, QELCdrStream *stream, bool *known)
{
    DISCBuiltinTopicSubscriptionParameterData *p = sample->parameters;
    *known = true;
    switch (id) {
    case MIG_RTPS_PID_TIME_BASED_FILTER:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDuration, nullptr,
                                             &p->time_based_filter.minimum_separation, stream);
    case MIG_RTPS_PID_RECEIVE_QUEUE_SIZE:
        return DISCBuiltinEndpoint_readWordI(stream, &p->receive_queue_size);
    case MIG_RTPS_PID_MULTICAST_LOCATOR:
        return DISCBuiltinEndpoint_readLocatorI(&sample->key, &p->multicast_locators.count,
                                                p->multicast_locators.locator, DISC_BUILTIN_MULTICAST_LOCATOR_MAX,
                                                "multicast", stream);
    case MIG_RTPS_PID_CONTENT_FILTER_PROPERTY:
        return pools != nullptr &&
               readContentFilter(&p->content_filter_property, pools->contentFilterPropertyPool, stream);
    case MIG_RTPS_PID_EXPECTS_INLINE_QOS:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeFlagOctet, nullptr, &p->expects_inline_qos, stream);
    case MIG_RTPS_PID_TYPE_CONSISTENCY:
        return DISCBuiltin_deserializeTypeConsistencyEnforcementQosPolicy(nullptr, &p->type_consistency, stream,
                                                                          valueLength);
    case MIG_RTPS_PID_UNICAST_LOCATOR_WITH_ENCAPSULATIONS:
    case MIG_RTPS_PID_MULTICAST_LOCATOR_WITH_ENCAPSULATIONS:
    case MIG_RTPS_PID_VENDOR_FLAG:
    case MIG_RTPS_PID_VENDOR_ENUMERATION:
    case MIG_RTPS_PID_VENDOR_READER_ENUMERATION:
    case MIG_RTPS_PID_DIRECT_COMMUNICATION:
    case MIG_RTPS_PID_VENDOR_NUMBER64:
        if (p->vendor_id != DISC_BUILTIN_VENDOR_ID) {
            return QEL_TRUE;
        }
        break;
    default:
        *known = false;
        return QEL_TRUE;
    }
    bool appended = false;
    switch (id) {
    case MIG_RTPS_PID_UNICAST_LOCATOR_WITH_ENCAPSULATIONS:
        if (!DISCBuiltinEndpoint_readLocatorWithEncapsulationsI(&sample->key, &p->unicast_locators.count,
                                                                p->unicast_locators.locator, PRES_LOCATOR_LIST_MAX,
                                                                "unicast", stream, &appended)) {
            return QEL_FALSE;
        }
        if (appended) {
            p->unicast_locators_unset = 0;
        }
        return QEL_TRUE;
    case MIG_RTPS_PID_MULTICAST_LOCATOR_WITH_ENCAPSULATIONS:
        return DISCBuiltinEndpoint_readLocatorWithEncapsulationsI(
            &sample->key, &p->multicast_locators.count, p->multicast_locators.locator,
            DISC_BUILTIN_MULTICAST_LOCATOR_MAX, "multicast", stream, &appended);
    case MIG_RTPS_PID_VENDOR_FLAG:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeBooleanQosPolicy, nullptr, &p->vendor_flag, stream);
    case MIG_RTPS_PID_VENDOR_ENUMERATION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEnumKind, nullptr,
                                             &p->reliability.acknowledgment_mode, stream);
    case MIG_RTPS_PID_VENDOR_READER_ENUMERATION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEnumKind, nullptr, &p->presentation.access_scope,
                                             stream);
    case MIG_RTPS_PID_DIRECT_COMMUNICATION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeFlagOctet, nullptr,
                                             &p->durability.direct_communication, stream);
    default: /* the 64-bit vendor number */
        return readVendorNumber64(stream, &p->vendor_number64);
    }
}

} // namespace

QELBool DISCBuiltinTopicSubscriptionDataPlugin_deserializeParameterValue(void *endpointData, QELBool *accepted,
                                                                         void *sample, QELCdrStream *stream,
                                                                         uint32_t parameterId, uint32_t valueLength,
                                                                         QELBool, QELBool, void *)
{
    DISCBuiltinTopicSubscriptionData *data = (DISCBuiltinTopicSubscriptionData *)sample;
    DISCBuiltinTopicSubscriptionDataPluginEndpointData *plugin =
        (DISCBuiltinTopicSubscriptionDataPluginEndpointData *)endpointData;
    DISCBuiltinTopicSubscriptionDataPool *pools = plugin != nullptr ? plugin->pools : nullptr;
    return DISCBuiltinEndpoint_readParameterI(
        data, pools, accepted, parameterId, stream, &DISCBuiltinTopicSubscriptionParameterData::subscriber_entity_id,
        &DISCBuiltinTopicSubscriptionParameterData::subscription_name,
        &DISCBuiltinTopicSubscriptionDataPool::subscriptionNamePool,
        [&](uint32_t id, bool *known) { return readSubscriptionOwn(data, pools, id, valueLength, stream, known); });
}
