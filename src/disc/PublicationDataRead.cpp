#include "cdr/String.h"
#include "disc/BuiltinEndpointDataI.h"
#include "disc/DISCLog.h"
#include "mig/RtpsParameter.h"

namespace {

/* The pooled rows; false rejects the sample. */
QELBool readPublicationPooled(DISCBuiltinTopicPublicationData *sample, DISCBuiltinTopicPublicationDataPool *pools,
                              uint32_t id, QELCdrStream *stream)
{
    DISCBuiltinTopicPublicationParameterData *p = sample->parameters;
    if (pools == nullptr) {
        return QEL_FALSE;
    }
    switch (id) {
    case MIG_RTPS_PID_PARTITION:
        DISCBuiltinEndpoint_giveBackI(pools->partitionPool, (void **)&p->partition.buffer);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializePartitionQosPolicy, pools->partitionPool,
                                             &p->partition, stream);
    case MIG_RTPS_PID_USER_DATA:
        DISCBuiltinEndpoint_giveBackI(pools->userDataPool, (void **)&p->user_data.buffer);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeUserDataQosPolicy, pools->userDataPool,
                                             &p->user_data, stream);
    case MIG_RTPS_PID_GROUP_DATA:
        DISCBuiltinEndpoint_giveBackI(pools->groupDataPool, (void **)&p->group_data.buffer);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeGroupDataQosPolicy, pools->groupDataPool,
                                             &p->group_data, stream);
    case MIG_RTPS_PID_TOPIC_DATA:
        DISCBuiltinEndpoint_giveBackI(pools->topicDataPool, (void **)&p->topic_data.buffer);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeTopicDataQosPolicy, pools->topicDataPool,
                                             &p->topic_data, stream);
    case MIG_RTPS_PID_PROPERTY_LIST:
        DISCBuiltinEndpoint_giveBackI(pools->propertyListPool, (void **)&p->property.entries);
        return DISCBuiltin_deserializePropertyList(stream, &p->property, pools->propertyListPool,
                                                   pools->propertyListMaxLength, pools->propertyStringMaxLength,
                                                   p->topic_name);
    case MIG_RTPS_PID_DATA_TAGS:
        DISCBuiltinEndpoint_giveBackI(pools->dataTagListPool, (void **)&p->data_tags.entries);
        return DISCBuiltin_deserializeDataTags(stream, &p->data_tags, pools->dataTagListPool,
                                               pools->dataTagListMaxLength, pools->dataTagStringMaxLength,
                                               p->topic_name);
    case MIG_RTPS_PID_ENTITY_NAME:
        DISCBuiltinEndpoint_giveBackI(pools->publicationNamePool, (void **)&p->publication_name.name);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEntityNameQosPolicyName, pools->publicationNamePool,
                                             &p->publication_name, stream);
    case MIG_RTPS_PID_ROLE_NAME:
        DISCBuiltinEndpoint_giveBackI(pools->publicationNamePool, (void **)&p->publication_name.role_name);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEntityNameQosPolicyRole, pools->publicationNamePool,
                                             &p->publication_name, stream);
    case MIG_RTPS_PID_LOCATOR_FILTER_LIST:
        DISCBuiltinEndpoint_giveBackI(pools->locatorFilterPool, (void **)&p->locator_filter.filters);
        p->locator_filter.count = 0;
        p->locator_filter.maximum = 0;
        p->locator_filter.stringArea = nullptr;
        return DISCBuiltin_deserializeLocatorFilterQosProperty(pools->locatorFilterPool, &p->locator_filter, stream);
    default:
        return QEL_TRUE;
    }
}

/* The rows read only from senders of our vendor id; *known is false for an id of no row. */
QELBool readPublicationVendor(DISCBuiltinTopicPublicationData *sample, DISCBuiltinTopicPublicationDataPool *pools,
                              uint32_t id, QELCdrStream *stream, bool *known)
{
    DISCBuiltinTopicPublicationParameterData *p = sample->parameters;
    *known = true;
    switch (id) {
    case MIG_RTPS_PID_PRODUCT_VERSION:
    case MIG_RTPS_PID_ENTITY_VIRTUAL_GUID:
    case MIG_RTPS_PID_SERVICE_KIND:
    case MIG_RTPS_PID_TYPE_CODE:
    case MIG_RTPS_PID_DISABLE_POSITIVE_ACKS:
    case MIG_RTPS_PID_LOCATOR_FILTER_LIST:
    case MIG_RTPS_PID_ROLE_NAME:
    case MIG_RTPS_PID_GROUP_VIRTUAL_GUID:
    case MIG_RTPS_PID_VENDOR_OPTION:
    case MIG_RTPS_PID_VENDOR_SECURITY_ATTRIBUTES:
    case MIG_RTPS_PID_TYPE_OBJECT_LB:
        if (p->vendor_id != DISC_BUILTIN_VENDOR_ID) {
            return QEL_TRUE;
        }
        break;
    default:
        *known = false;
        return QEL_TRUE;
    }
    switch (id) {
    case MIG_RTPS_PID_PRODUCT_VERSION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeProductVersion, nullptr, &p->product_version,
                                             stream);
    case MIG_RTPS_PID_ENTITY_VIRTUAL_GUID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeGuidQosPolicy, nullptr, &p->virtual_guid, stream);
    case MIG_RTPS_PID_SERVICE_KIND:
        return DISCBuiltin_deserializeServiceQosPolicy(nullptr, &p->service_kind, stream);
    case MIG_RTPS_PID_TYPE_CODE:
        if (DISCBuiltinEndpoint_sendsReadableTypeCodeI(&p->product_version)) {
            DISCBuiltinEndpoint_readTypeCodeI(&p->type_code, pools != nullptr ? pools->typeCodePool : nullptr, stream);
        }
        return QEL_TRUE;
    case MIG_RTPS_PID_DISABLE_POSITIVE_ACKS:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeBooleanQosPolicy, nullptr,
                                             &p->disable_positive_acks, stream);
    case MIG_RTPS_PID_GROUP_VIRTUAL_GUID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeGuidQosPolicy, nullptr, &p->group_virtual_guid,
                                             stream);
    case MIG_RTPS_PID_VENDOR_OPTION:
        return DISCBuiltin_deserializeFlagAndLong(nullptr, &p->vendor_option, stream);
    case MIG_RTPS_PID_VENDOR_SECURITY_ATTRIBUTES:
        return DISCBuiltinEndpoint_readWordI(stream, &p->vendor_security_attributes);
    case MIG_RTPS_PID_TYPE_OBJECT_LB:
        DISCBuiltinEndpoint_readTypeObjectI(&p->type_object, &p->type_object_root_id,
                                            pools != nullptr ? pools->typeObjectFactory : nullptr, QEL_TRUE, stream);
        return QEL_TRUE;
    default: /* the locator filter and the role name */
        return readPublicationPooled(sample, pools, id, stream);
    }
}

QELBool readPublicationParameter(DISCBuiltinTopicPublicationData *sample, DISCBuiltinTopicPublicationDataPool *pools,
                                 uint32_t id, bool mustUnderstand, QELCdrStream *stream)
{
    DISCBuiltinTopicPublicationParameterData *p = sample->parameters;
    switch (id) {
    case MIG_RTPS_PID_PERSISTENCE:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDuration, nullptr, &p->persistence, stream);
    case MIG_RTPS_PID_TOPIC_NAME:
        return p->topic_name != nullptr &&
               QELCdrStream_deserializeString(stream, p->topic_name, DISC_BUILTIN_ENTITY_NAME_MAX);
    case MIG_RTPS_PID_TYPE_NAME:
        return p->type_name != nullptr &&
               QELCdrStream_deserializeString(stream, p->type_name, DISC_BUILTIN_ENTITY_NAME_MAX);
    case MIG_RTPS_PID_OWNERSHIP_STRENGTH:
        return DISCBuiltinEndpoint_readWordI(stream, &p->ownership_strength);
    case MIG_RTPS_PID_EXPECTS_ACK:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeBoolean, nullptr, &p->expects_ack, stream);
    case MIG_RTPS_PID_SEND_QUEUE_SIZE:
        return DISCBuiltinEndpoint_readWordI(stream, &p->send_queue_size);
    case MIG_RTPS_PID_PROTOCOL_VERSION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeShortBigEndian, nullptr, &p->protocol_version,
                                             stream);
    case MIG_RTPS_PID_VENDOR_ID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeShortBigEndian, nullptr, &p->vendor_id, stream);
    case MIG_RTPS_PID_RELIABILITY:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeKindAndDuration, nullptr, &p->reliability, stream);
    case MIG_RTPS_PID_LIVELINESS:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeKindAndDuration, nullptr, &p->liveliness, stream);
    case MIG_RTPS_PID_DURABILITY:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEnumKind, nullptr, &p->durability.kind, stream);
    case MIG_RTPS_PID_DURABILITY_SERVICE:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDurabilityServiceQosPolicy, nullptr,
                                             &p->durability_service, stream);
    case MIG_RTPS_PID_OWNERSHIP:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEnumKind, nullptr, &p->ownership.kind, stream);
    case MIG_RTPS_PID_PRESENTATION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializePresentationQosPolicy, nullptr, &p->presentation,
                                             stream);
    case MIG_RTPS_PID_DEADLINE:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDurationQosPolicy, nullptr, &p->deadline, stream);
    case MIG_RTPS_PID_DESTINATION_ORDER:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEnumKind, nullptr, &p->destination_order.kind,
                                             stream);
    case MIG_RTPS_PID_LATENCY_BUDGET:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDurationQosPolicy, nullptr, &p->latency_budget,
                                             stream);
    case MIG_RTPS_PID_LIFESPAN:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDurationQosPolicy, nullptr, &p->lifespan, stream);
    case MIG_RTPS_PID_PARTITION:
    case MIG_RTPS_PID_USER_DATA:
    case MIG_RTPS_PID_GROUP_DATA:
    case MIG_RTPS_PID_TOPIC_DATA:
    case MIG_RTPS_PID_PROPERTY_LIST:
    case MIG_RTPS_PID_DATA_TAGS:
    case MIG_RTPS_PID_ENTITY_NAME:
        return readPublicationPooled(sample, pools, id, stream);
    case MIG_RTPS_PID_UNICAST_LOCATOR:
        p->unicast_locators_unset = 0;
        return DISCBuiltinEndpoint_readLocatorI(&sample->key, &p->unicast_locators.count, p->unicast_locators.locator,
                                                PRES_LOCATOR_LIST_MAX, "unicast", stream);
    case MIG_RTPS_PID_GROUP_ENTITY_ID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEntityId, nullptr, &p->publisher_entity_id, stream);
    case MIG_RTPS_PID_ENDPOINT_GUID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeGuid, nullptr, &sample->key, stream);
    case MIG_RTPS_PID_TYPE_MAX_SIZE_SERIALIZED:
        return DISCBuiltinEndpoint_readWordI(stream, &p->type_max_size_serialized);
    case MIG_RTPS_PID_TYPE_OBJECT:
        DISCBuiltinEndpoint_readTypeObjectI(&p->type_object, &p->type_object_root_id,
                                            pools != nullptr ? pools->typeObjectFactory : nullptr, QEL_FALSE, stream);
        return QEL_TRUE;
    case MIG_RTPS_PID_DATA_REPRESENTATION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDataRepresentationQosPolicy, nullptr,
                                             &p->representation, stream);
    case MIG_RTPS_PID_ENDPOINT_SECURITY_INFO:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEndpointSecurityInfo, nullptr, &p->security_info,
                                             stream);
    case MIG_RTPS_PID_VENDOR_ENUMERATION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEnumKind, nullptr,
                                             &p->reliability.acknowledgment_mode, stream);
    default:
        break;
    }
    bool known = false;
    const QELBool verdict = readPublicationVendor(sample, pools, id, stream, &known);
    if (!known && mustUnderstand) {
        p->has_unknown_must_understand = 1;
    }
    return verdict;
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
    *accepted = QEL_FALSE;
    if (data->parameters == nullptr) {
        return QEL_FALSE;
    }
    const bool mustUnderstand = (parameterId & DISC_BUILTIN_PARAMETER_ID_MUST_UNDERSTAND) != 0u;
    *accepted = readPublicationParameter(data, plugin != nullptr ? plugin->pools : nullptr,
                                         DISCBuiltin_reduceParameterId(parameterId), mustUnderstand, stream)
                    ? QEL_TRUE
                    : QEL_FALSE;
    return *accepted;
}
