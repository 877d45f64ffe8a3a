#ifndef QEL_DISC_BUILTINENDPOINTDATAI_H
#define QEL_DISC_BUILTINENDPOINTDATAI_H

#include "cdr/String.h"
#include "disc/PublicationData.h"
#include "mig/RtpsParameter.h"

/* What the publication and subscription parameter writers and readers share. */

/* One short-header parameter through a value serializer. */
QELBool DISCBuiltinEndpoint_putI(QELCdrStream *stream, const void *value, DISCBuiltinValueSerializer serializer,
                                 uint16_t parameterId, void *endpointData);
/* One 32-bit word in the stream's order. */
QELBool DISCBuiltinEndpoint_putWordI(QELCdrStream *stream, const void *value, uint16_t parameterId);
/* Each of count locators as its own parameter. */
QELBool DISCBuiltinEndpoint_putLocatorsI(QELCdrStream *stream, const QELNetioLocator *slots, int32_t count,
                                         uint16_t parameterId, DISCBuiltinValueSerializer serializer);
/* An octet sequence; the extended header when the padded value passes 16 bits of length. */
QELBool DISCBuiltinEndpoint_putOctetsI(QELCdrStream *stream, const PRESSequenceOctet *octets, uint16_t parameterId);
/* The representation ids, unless there are none or only the first (XCDR) one. */
QELBool DISCBuiltinEndpoint_putRepresentationI(QELCdrStream *stream, const PRESDataRepresentationQosPolicy *value);

/* Protocol version, vendor id and product version, always sent. */
QELBool DISCBuiltinEndpoint_putVersionsI(QELCdrStream *stream, const uint16_t *protocolVersion,
                                         const uint16_t *vendorId, const PRESProductVersion *productVersion);
/* The entity name and the role name, each when present. */
QELBool DISCBuiltinEndpoint_putNamesI(QELCdrStream *stream, const PRESEntityNameQosPolicy *names);
/* The security attributes word unless held back (bits 31, 30), then the security info unless held back (bit 29). */
QELBool DISCBuiltinEndpoint_putSecurityI(QELCdrStream *stream, const uint32_t *vendorSecurityAttributes,
                                         const DISCBuiltinSecurityInfo *securityInfo);
/* Partition, group entity id, properties and data tags, each when it has content. */
QELBool DISCBuiltinEndpoint_putGroupAndListsI(QELCdrStream *stream, const PRESPartitionQosPolicy *partition,
                                              const uint32_t *entityId, const PRESPropertyQosPolicy *property,
                                              const PRESDataTagQosPolicy *dataTags, int32_t propertyBound,
                                              int32_t dataTagBound);

/* The endpoint GUID, the unicast then the multicast locators (a writer has none), the topic and type names. */
QELBool DISCBuiltinEndpoint_putHeadI(QELCdrStream *stream, const MIGRtpsGuid *key, const PRESLocatorQosPolicy *unicast,
                                     const QELNetioLocator *multicast, int32_t multicastCount, const char *topicName,
                                     const char *typeName);

/* The limits the type description rows need, from either kind's pools record. */
struct DISCBuiltinEndpointTypeLimits {
    int32_t typeCodeMaxLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t typeObjectCompressionThreshold;
    int32_t compressionClassId;
    QELCdrTypeObjectFactory *factory;
};

/* Without pools: no type code, no TypeObject, never compressed. */
template <class Pools>
DISCBuiltinEndpointTypeLimits DISCBuiltinEndpoint_typeLimitsI(const Pools *pools)
{
    if (pools == nullptr) {
        return {0, 0, -1, DISC_BUILTIN_COMPRESSION_CLASS_ZLIB, nullptr};
    }
    return {pools->typeCodeMaxLength, pools->typeObjectMaxSerializedLength, pools->typeObjectCompressionThreshold,
            pools->compressionClassId, pools->typeObjectFactory};
}

/*
 * The type code and TypeObject parameters: a parameter that cannot be
 * written is taken back whole with a message, and the sample goes without it.
 */
void DISCBuiltinEndpoint_putTypeDescriptionI(QELCdrStream *stream, const DDS_TypeCode *typeCode,
                                             const QELCdrTypeObject *typeObject,
                                             const DISCBuiltinEndpointTypeLimits *limits, const char *topicName);

/* The next slot of a locator list; past capacity the locator is dropped with the remote-locators warning. */
QELBool DISCBuiltinEndpoint_readLocatorI(const MIGRtpsGuid *key, int32_t *count, QELNetioLocator *slots,
                                         int32_t capacity, const char *label, QELCdrStream *stream);
/*
 * A locator with its encapsulation ids: merged into the slot of an equal
 * locator, else appended (setting *appended) or, past capacity, dropped with
 * the warning. False only when it cannot be read.
 */
QELBool DISCBuiltinEndpoint_readLocatorWithEncapsulationsI(const MIGRtpsGuid *key, int32_t *count,
                                                           QELNetioLocator *slots, int32_t capacity, const char *label,
                                                           QELCdrStream *stream, bool *appended);
/* One 32-bit word in the stream's order, aligned to 4. */
QELBool DISCBuiltinEndpoint_readWordI(QELCdrStream *stream, void *field);
/* Reads through a value reader with the discovery pass-through words. */
QELBool DISCBuiltinEndpoint_readWithI(DISCBuiltinValueDeserializer reader, void *endpointData, void *field,
                                      QELCdrStream *stream);
/* A repeated pooled value gives back the buffer of its earlier copy before taking another. */
void DISCBuiltinEndpoint_giveBackI(REDAFastBufferPool *pool, void **buffer);
/* Product version, octet by octet as signed octets, at least (4, 2, 'd', 0): a sender whose type codes we read. */
bool DISCBuiltinEndpoint_sendsReadableTypeCodeI(const PRESProductVersion *version);
/* A received type code; one that cannot be read is dropped with a warning. Never fails the sample. */
void DISCBuiltinEndpoint_readTypeCodeI(DDS_TypeCode **typeCode, REDAFastBufferPool *pool, QELCdrStream *stream);
/* A received TypeObject (compressed or not); one that cannot be read is dropped with a warning. */
void DISCBuiltinEndpoint_readTypeObjectI(QELCdrTypeObject **typeObject, QELCdrTypeObjectTypeIdKey *rootId,
                                         QELCdrTypeObjectFactory *factory, QELBool compressed, QELCdrStream *stream);

/* Adds one parameter of valueSize octets at *offset: padding to 4, the header (extended: 8 more), the value. */
void DISCBuiltinEndpoint_addParameterSizeI(uint32_t *offset, uint32_t valueSize, bool extended);
/* An octet sequence of at most maximum octets with the header it would go with. */
void DISCBuiltinEndpoint_addOctetsSizeI(uint32_t *offset, int32_t maximum);
/* The TypeObject parameter of at most maxSerializedLength octets, compressed or not. */
void DISCBuiltinEndpoint_addTypeObjectSizeI(uint32_t *offset, int32_t maxSerializedLength,
                                            int32_t compressionThreshold);
/* Reads the endpoint GUID parameter (exactly 0x005a) into the sample's key; any other parameter rejects the list. */
QELBool DISCBuiltinEndpoint_readKeyParameterI(void *endpointData, QELBool *accepted, void *sample, QELCdrStream *stream,
                                              uint32_t parameterId, uint32_t valueLength,
                                              QELBool deserializeEncapsulation, QELBool deserializeSample,
                                              void *endpointPluginQos);
/* Warns of a peer that cannot read compressed TypeObjects when ours are all compressed (threshold 0). */
void DISCBuiltinEndpoint_checkTypeObjectCompressionI(uint16_t vendorId, const PRESProductVersion *productVersion,
                                                     int32_t compressionThreshold, bool hasTypeDescription);

/* Returns every locator slot of a list to empty (kind -1, all else 0). */
void DISCBuiltinEndpoint_clearLocatorsI(QELNetioLocator *slots, int32_t count);

/*
 * The rows the publication and subscription readers share, over either
 * kind's sample and pools; *known is false for an id of none of them. A
 * vendor row is skipped unless the sender's vendor id is ours. False rejects
 * the sample.
 */
template <class Sample, class Pools>
QELBool DISCBuiltinEndpoint_readCommonI(Sample *sample, Pools *pools, uint32_t id, QELCdrStream *stream,
                                        uint32_t *entityId, PRESEntityNameQosPolicy *names,
                                        REDAFastBufferPool *namePool, bool *known)
{
    auto *p = sample->parameters;
    *known = true;
    switch (id) {
    case MIG_RTPS_PID_PRODUCT_VERSION:
    case MIG_RTPS_PID_ENTITY_VIRTUAL_GUID:
    case MIG_RTPS_PID_SERVICE_KIND:
    case MIG_RTPS_PID_TYPE_CODE:
    case MIG_RTPS_PID_DISABLE_POSITIVE_ACKS:
    case MIG_RTPS_PID_ROLE_NAME:
    case MIG_RTPS_PID_VENDOR_SECURITY_ATTRIBUTES:
    case MIG_RTPS_PID_TYPE_OBJECT_LB:
        if (p->vendor_id != DISC_BUILTIN_VENDOR_ID) {
            return QEL_TRUE;
        }
        break;
    default:
        break;
    }
    switch (id) {
    case MIG_RTPS_PID_TOPIC_NAME:
        return p->topic_name != nullptr &&
               QELCdrStream_deserializeString(stream, p->topic_name, DISC_BUILTIN_ENTITY_NAME_MAX);
    case MIG_RTPS_PID_TYPE_NAME:
        return p->type_name != nullptr &&
               QELCdrStream_deserializeString(stream, p->type_name, DISC_BUILTIN_ENTITY_NAME_MAX);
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
    case MIG_RTPS_PID_UNICAST_LOCATOR:
        p->unicast_locators_unset = 0;
        return DISCBuiltinEndpoint_readLocatorI(&sample->key, &p->unicast_locators.count, p->unicast_locators.locator,
                                                PRES_LOCATOR_LIST_MAX, "unicast", stream);
    case MIG_RTPS_PID_GROUP_ENTITY_ID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEntityId, nullptr, entityId, stream);
    case MIG_RTPS_PID_ENDPOINT_GUID:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeGuid, nullptr, &sample->key, stream);
    case MIG_RTPS_PID_TYPE_OBJECT:
    case MIG_RTPS_PID_TYPE_OBJECT_LB:
        DISCBuiltinEndpoint_readTypeObjectI(&p->type_object, &p->type_object_root_id,
                                            pools != nullptr ? pools->typeObjectFactory : nullptr,
                                            id == MIG_RTPS_PID_TYPE_OBJECT_LB ? QEL_TRUE : QEL_FALSE, stream);
        return QEL_TRUE;
    case MIG_RTPS_PID_DATA_REPRESENTATION:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeDataRepresentationQosPolicy, nullptr,
                                             &p->representation, stream);
    case MIG_RTPS_PID_ENDPOINT_SECURITY_INFO:
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEndpointSecurityInfo, nullptr, &p->security_info,
                                             stream);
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
    case MIG_RTPS_PID_VENDOR_SECURITY_ATTRIBUTES:
        return DISCBuiltinEndpoint_readWordI(stream, &p->vendor_security_attributes);
    default:
        break;
    }
    switch (id) {
    case MIG_RTPS_PID_PARTITION:
    case MIG_RTPS_PID_USER_DATA:
    case MIG_RTPS_PID_GROUP_DATA:
    case MIG_RTPS_PID_TOPIC_DATA:
    case MIG_RTPS_PID_PROPERTY_LIST:
    case MIG_RTPS_PID_DATA_TAGS:
    case MIG_RTPS_PID_ENTITY_NAME:
    case MIG_RTPS_PID_ROLE_NAME:
        if (pools == nullptr) {
            return QEL_FALSE;
        }
        break;
    default:
        *known = false;
        return QEL_TRUE;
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
        DISCBuiltinEndpoint_giveBackI(namePool, (void **)&names->name);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEntityNameQosPolicyName, namePool, names, stream);
    default: /* the role name */
        DISCBuiltinEndpoint_giveBackI(namePool, (void **)&names->role_name);
        return DISCBuiltinEndpoint_readWithI(DISCBuiltin_deserializeEntityNameQosPolicyRole, namePool, names, stream);
    }
}

/*
 * The defaults both kinds share, with the reliability and the order
 * tolerance in which they differ. Returns the parameter record for the
 * kind's own fields; null when the sample has none.
 */
template <class Sample>
auto DISCBuiltinEndpoint_setCommonDefaultsI(Sample *data, const PRESReliabilityQosPolicy &reliability,
                                            const QELNtpTime &orderTolerance) -> decltype(data->parameters)
{
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    memset(&data->participant_key, 0, sizeof(data->participant_key));
    memset(&data->key, 0, sizeof(data->key));
    auto *p = data->parameters;
    if (p == nullptr) {
        return nullptr;
    }
    p->unicast_locators_unset = 1;
    p->unicast_locators.count = 0;
    DISCBuiltinEndpoint_clearLocatorsI(p->unicast_locators.locator, PRES_LOCATOR_LIST_MAX);
    if (p->topic_name != nullptr) {
        strcpy(p->topic_name, "DefaultTopic");
    }
    if (p->type_name != nullptr) {
        p->type_name[0] = '\0';
    }
    p->type_code = nullptr;
    p->type_object = nullptr;
    p->reliability = reliability;
    p->liveliness = {0, infinite, 3};
    p->durability = {0, 1};
    p->ownership.kind = 0;
    p->presentation = {0, 0, 0};
    p->destination_order = {0, 0, orderTolerance};
    p->deadline = infinite;
    p->latency_budget = QEL_NTP_TIME_ZERO_INITIALIZER;
    p->user_data = {0, 0, nullptr};
    p->group_data = {0, 0, nullptr};
    p->topic_data = {0, 0, nullptr};
    p->partition = {0, 0, nullptr};
    p->property = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    p->representation.maximum = PRES_DATA_REPRESENTATION_MAX;
    p->representation.length = 0;
    memset(p->representation.value, 0, sizeof(p->representation.value));
    memset(&p->virtual_guid, 0, sizeof(p->virtual_guid));
    p->service_kind.kind = 0;
    p->protocol_version = 0x0203;
    p->vendor_id = DISC_BUILTIN_VENDOR_ID;
    p->product_version = {0, 0, '0', 0};
    p->has_unknown_must_understand = 0;
    p->disable_positive_acks = 0;
    p->security_info = {0, 0};
    p->vendor_security_attributes = 0x80000000u;
    return p;
}

/*
 * One received parameter of either kind: the kind's own rows (readOwn(id,
 * &known)) first, then the shared ones; an unknown id the sender marked
 * must-understand marks the sample. False rejects it.
 */
template <class Sample, class Pools, class Params, class ReadOwn>
QELBool DISCBuiltinEndpoint_readParameterI(Sample *data, Pools *pools, QELBool *accepted, uint32_t parameterId,
                                           QELCdrStream *stream, uint32_t Params::*entityId,
                                           PRESEntityNameQosPolicy Params::*names, REDAFastBufferPool *Pools::*namePool,
                                           ReadOwn readOwn)
{
    Params *p = data->parameters;
    *accepted = QEL_FALSE;
    if (p == nullptr) {
        return QEL_FALSE;
    }
    const uint32_t id = DISCBuiltin_reduceParameterId(parameterId);
    const bool mustUnderstand = (parameterId & DISC_BUILTIN_PARAMETER_ID_MUST_UNDERSTAND) != 0u;
    /* Another vendor's parameter is unknown here, whatever its number means to us. */
    const bool vendorParameter = (id & 0x80000000u) != 0u || (id & 0xFFFF8000u) == 0x8000u;
    if (mustUnderstand && vendorParameter && p->vendor_id != DISC_BUILTIN_VENDOR_ID) {
        p->has_unknown_must_understand = 1;
        *accepted = QEL_TRUE;
        return QEL_TRUE;
    }
    bool known = false;
    QELBool ok = readOwn(id, &known);
    if (!known) {
        ok = DISCBuiltinEndpoint_readCommonI(data, pools, id, stream, &(p->*entityId), &(p->*names),
                                             pools != nullptr ? pools->*namePool : nullptr, &known);
    }
    if (!known && mustUnderstand) {
        p->has_unknown_must_understand = 1;
    }
    *accepted = ok ? QEL_TRUE : QEL_FALSE;
    return *accepted;
}

#endif
