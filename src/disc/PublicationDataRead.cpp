#include "disc/BuiltinEndpointDataI.h"

namespace {

/* The rows of writers alone; *known is false for the others. False rejects the sample. */
QELBool readPublicationOwn(DISCBuiltinTopicPublicationData *sample, DISCBuiltinTopicPublicationDataPool *pools,
                           uint32_t id, QELCdrStream *stream, bool *known)
{
    DISCBuiltinTopicPublicationParameterData *p = sample->parameters;
    *known = true;
    switch (id) {
    case MIG_RTPS_PID_PERSISTENCE:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDuration, nullptr, &p->persistence, stream);
    case MIG_RTPS_PID_OWNERSHIP_STRENGTH:
        return DISCBuiltinEndpoint_readWordI(stream, &p->ownership_strength);
    case MIG_RTPS_PID_EXPECTS_ACK:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeBoolean, nullptr, &p->expects_ack, stream);
    case MIG_RTPS_PID_SEND_QUEUE_SIZE:
        return DISCBuiltinEndpoint_readWordI(stream, &p->send_queue_size);
    case MIG_RTPS_PID_DURABILITY_SERVICE:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDurabilityServiceQosPolicy, nullptr,
                                             &p->durability_service, stream);
    case MIG_RTPS_PID_LIFESPAN:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDurationQosPolicy, nullptr, &p->lifespan, stream);
    case MIG_RTPS_PID_TYPE_MAX_SIZE_SERIALIZED:
        return DISCBuiltinEndpoint_readWordI(stream, &p->type_max_size_serialized);
    case MIG_RTPS_PID_VENDOR_ENUMERATION: /* whatever the vendor */
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEnumKind, nullptr,
                                             &p->reliability.acknowledgment_mode, stream);
    case MIG_RTPS_PID_LOCATOR_FILTER_LIST:
    case MIG_RTPS_PID_GROUP_VIRTUAL_GUID:
    case MIG_RTPS_PID_VENDOR_OPTION:
        if (p->vendor_id != DISC_BUILTIN_VENDOR_ID) {
            return QEL_TRUE;
        }
        break;
    default:
        *known = false;
        return QEL_TRUE;
    }
    switch (id) {
    case MIG_RTPS_PID_GROUP_VIRTUAL_GUID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeGuidQosPolicy, nullptr, &p->group_virtual_guid,
                                             stream);
    case MIG_RTPS_PID_VENDOR_OPTION:
        return DISCBuiltin_deserializeFlagAndLong(nullptr, &p->vendor_option, stream);
    default: /* the locator filter */
        if (pools == nullptr) {
            return QEL_FALSE;
        }
        DISCBuiltinEndpoint_giveBackI(pools->locatorFilterPool, (void **)&p->locator_filter.filters);
        p->locator_filter.count = 0;
        p->locator_filter.maximum = 0;
        p->locator_filter.stringArea = nullptr;
        return DISCBuiltin_deserializeLocatorFilterQosProperty(pools->locatorFilterPool, &p->locator_filter, stream);
    }
}

} // namespace

QELBool DISCBuiltinTopicPublicationDataPlugin_deserializeParameterValue(void *endpointData, QELBool *accepted,
                                                                        void *sample, QELCdrStream *stream,
                                                                        uint32_t parameterId, uint32_t, QELBool,
                                                                        QELBool, void *)
{
    DISCBuiltinTopicPublicationData *data = (DISCBuiltinTopicPublicationData *)sample;
    DISCBuiltinTopicPublicationDataPluginEndpointData *plugin =
        (DISCBuiltinTopicPublicationDataPluginEndpointData *)endpointData;
    DISCBuiltinTopicPublicationDataPool *pools = plugin != nullptr ? plugin->pools : nullptr;
    return DISCBuiltinEndpoint_readParameterI(
        data, pools, accepted, parameterId, stream, &DISCBuiltinTopicPublicationParameterData::publisher_entity_id,
        &DISCBuiltinTopicPublicationParameterData::publication_name,
        &DISCBuiltinTopicPublicationDataPool::publicationNamePool,
        [&](uint32_t id, bool *known) { return readPublicationOwn(data, pools, id, stream, known); });
}
