#include "cdr/ParameterList.h"
#include "cdr/TypeCode.h"
#include "disc/BuiltinEndpointPluginI.h"
#include "disc/DISCLog.h"
#include "disc/SubscriptionData.h"
#include "typeobject/TypeObjectCdr.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

/* The endpoint-data position holds the uint32_t limit. */
QELBool serializeTypeCodeValue(void *endpointData, const void *value, QELCdrStream *stream, QELBool,
                               QELCdrEncapsulationId, QELBool, void *)
{
    return QELCdrTypeCode_serialize(nullptr, (const DDS_TypeCode *)value, stream, 0, 0, 0,
                                    (const uint32_t *)endpointData);
}

/* The endpoint-data position holds the int32_t serialized-length limit. */
QELBool serializeTypeObjectValue(void *endpointData, const void *value, QELCdrStream *stream, QELBool,
                                 QELCdrEncapsulationId, QELBool, void *)
{
    const int32_t limit = *(const int32_t *)endpointData;
    const QELCdrTypeObject *typeObject = (const QELCdrTypeObject *)value;
    const uint32_t size =
        QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, 0, typeObject);
    if (limit <= 0 || size > (uint32_t)limit) {
        return QEL_FALSE;
    }
    return QELCdrTypeObject_serialize(nullptr, typeObject, stream, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                      QEL_TRUE, nullptr);
}

QELBool putEither(QELCdrStream *stream, const void *value, DISCBuiltinValueSerializer serializer, uint32_t id,
                  bool extended, void *endpointData, void *endpointPluginQos)
{
    return DISCBuiltin_serializeParameterHeader(stream, value, serializer, id, QEL_FALSE,
                                                QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, QEL_TRUE,
                                                extended ? QEL_TRUE : QEL_FALSE, endpointData, endpointPluginQos);
}

} // namespace

QELBool DISCBuiltinEndpoint_putI(QELCdrStream *stream, const void *value, DISCBuiltinValueSerializer serializer,
                                 uint16_t parameterId, void *endpointData)
{
    return putEither(stream, value, serializer, parameterId, false, endpointData, nullptr);
}

QELBool DISCBuiltinEndpoint_putWordI(QELCdrStream *stream, const void *value, uint16_t parameterId)
{
    return DISCBuiltin_serializePrimitiveParameter(stream, value, QEL_CDR_PRIMITIVE_LONG, parameterId);
}

QELBool DISCBuiltinEndpoint_putLocatorsI(QELCdrStream *stream, const QELNetioLocator *slots, int32_t count,
                                         uint16_t parameterId, DISCBuiltinValueSerializer serializer)
{
    for (int32_t i = 0; i < count; ++i) {
        if (serializer == DISCBuiltin_serializeLocatorWithEncapsulations && slots[i].encapsulationCount == 0) {
            continue;
        }
        if (!DISCBuiltinEndpoint_putI(stream, &slots[i], serializer, parameterId, nullptr)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool DISCBuiltinEndpoint_putOctetsI(QELCdrStream *stream, const PRESSequenceOctet *octets, uint16_t parameterId)
{
    if (octets->length == 0 || octets->buffer == nullptr) {
        return QEL_TRUE;
    }
    /* A value whose padded length passes 16 bits needs the extended header. */
    const bool extended = (((uint32_t)octets->length + 7u) & ~3u) > 0xFFFFu;
    return putEither(stream, octets, DISCBuiltin_serializeOctetSequenceQosPolicy, parameterId, extended, nullptr,
                     nullptr);
}

QELBool DISCBuiltinEndpoint_putRepresentationI(QELCdrStream *stream, const PRESDataRepresentationQosPolicy *value)
{
    /* Plain XCDR alone is what a peer assumes without the parameter. */
    if (value->length == 0 || (value->length == 1 && value->value[0] == 0)) {
        return QEL_TRUE;
    }
    const bool extended = ((2u * (uint32_t)value->length + 7u) & ~3u) > 0xFFFFu;
    return putEither(stream, value, DISCBuiltin_serializeDataRepresentationQosPolicy, MIG_RTPS_PID_DATA_REPRESENTATION,
                     extended, nullptr, nullptr);
}

QELBool DISCBuiltinEndpoint_putVersionsI(QELCdrStream *stream, const uint16_t *protocolVersion,
                                         const uint16_t *vendorId, const PRESProductVersion *productVersion)
{
    return DISCBuiltinEndpoint_putI(stream, protocolVersion, DISCBuiltin_serializeShortBigEndian,
                                    MIG_RTPS_PID_PROTOCOL_VERSION, nullptr) &&
           DISCBuiltinEndpoint_putI(stream, vendorId, DISCBuiltin_serializeShortBigEndian, MIG_RTPS_PID_VENDOR_ID,
                                    nullptr) &&
           DISCBuiltinEndpoint_putI(stream, productVersion, DISCBuiltin_serializeProductVersion,
                                    MIG_RTPS_PID_PRODUCT_VERSION, nullptr);
}

QELBool DISCBuiltinEndpoint_putNamesI(QELCdrStream *stream, const PRESEntityNameQosPolicy *names)
{
    return (names->name == nullptr ||
            DISCBuiltinEndpoint_putI(stream, names, DISCBuiltin_serializeEntityNameQosPolicyName,
                                     MIG_RTPS_PID_ENTITY_NAME, nullptr)) &&
           (names->role_name == nullptr ||
            DISCBuiltinEndpoint_putI(stream, names, DISCBuiltin_serializeEntityNameQosPolicyRole,
                                     MIG_RTPS_PID_ROLE_NAME, nullptr));
}

QELBool DISCBuiltinEndpoint_putSecurityI(QELCdrStream *stream, const uint32_t *vendorSecurityAttributes,
                                         const DISCBuiltinSecurityInfo *securityInfo)
{
    const uint32_t attributes = *vendorSecurityAttributes;
    if ((attributes & 0xC0000000u) == 0 &&
        !DISCBuiltin_serializePrimitiveParameter(stream, vendorSecurityAttributes, QEL_CDR_PRIMITIVE_UNSIGNED_LONG,
                                                 MIG_RTPS_PID_VENDOR_SECURITY_ATTRIBUTES)) {
        return QEL_FALSE;
    }
    return (securityInfo->bitmask == 0 && securityInfo->pluginBitmask == 0) || (attributes & 0x20000000u) != 0 ||
                   DISCBuiltinEndpoint_putI(stream, securityInfo, DISCBuiltin_serializeEndpointSecurityInfo,
                                            MIG_RTPS_PID_ENDPOINT_SECURITY_INFO, nullptr)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DISCBuiltinEndpoint_putGroupAndListsI(QELCdrStream *stream, const PRESPartitionQosPolicy *partition,
                                              const uint32_t *entityId, const PRESPropertyQosPolicy *property,
                                              const PRESDataTagQosPolicy *dataTags, int32_t propertyBound,
                                              int32_t dataTagBound)
{
    uint32_t propertyLimit = propertyBound > 0 ? (uint32_t)propertyBound : 0u;
    uint32_t dataTagLimit = dataTagBound > 0 ? (uint32_t)dataTagBound : 0u;
    return (partition->length == 0 || partition->buffer == nullptr ||
            DISCBuiltinEndpoint_putI(stream, partition, DISCBuiltin_serializePartitionQosPolicy, MIG_RTPS_PID_PARTITION,
                                     nullptr)) &&
           (*entityId == 0 || DISCBuiltinEndpoint_putI(stream, entityId, DISCBuiltin_serializeEntityId,
                                                       MIG_RTPS_PID_GROUP_ENTITY_ID, nullptr)) &&
           (property->length == 0 || property->entries == nullptr ||
            DISCBuiltinEndpoint_putI(stream, property, DISCBuiltin_serializePropertyList, MIG_RTPS_PID_PROPERTY_LIST,
                                     &propertyLimit)) &&
           (dataTags->length == 0 || dataTags->entries == nullptr ||
            DISCBuiltinEndpoint_putI(stream, dataTags, DISCBuiltin_serializeDataTags, MIG_RTPS_PID_DATA_TAGS,
                                     &dataTagLimit));
}

QELBool DISCBuiltinEndpoint_putHeadI(QELCdrStream *stream, const MIGRtpsGuid *key, const PRESLocatorQosPolicy *unicast,
                                     const QELNetioLocator *multicast, int32_t multicastCount, const char *topicName,
                                     const char *typeName)
{
    return DISCBuiltinEndpoint_putI(stream, key, DISCBuiltin_serializeGuid, MIG_RTPS_PID_ENDPOINT_GUID, nullptr) &&
           DISCBuiltinEndpoint_putLocatorsI(stream, unicast->locator, unicast->count, MIG_RTPS_PID_UNICAST_LOCATOR,
                                            DISCBuiltin_serializeLocator) &&
           DISCBuiltinEndpoint_putLocatorsI(stream, multicast, multicastCount, MIG_RTPS_PID_MULTICAST_LOCATOR,
                                            DISCBuiltin_serializeLocator) &&
           DISCBuiltin_serializeStringParameter(stream, topicName, DISC_BUILTIN_ENTITY_NAME_MAX,
                                                MIG_RTPS_PID_TOPIC_NAME) &&
           DISCBuiltin_serializeStringParameter(stream, typeName, DISC_BUILTIN_ENTITY_NAME_MAX, MIG_RTPS_PID_TYPE_NAME);
}

void DISCBuiltinEndpoint_putTypeDescriptionI(QELCdrStream *stream, const DDS_TypeCode *typeCode,
                                             const QELCdrTypeObject *typeObject,
                                             const DISCBuiltinEndpointTypeLimits *limits, const char *topicName)
{
    QELBool plain = QEL_FALSE;
    if (typeCode != nullptr && QELCdrTypeCode_isPlainCdrCompatible(typeCode, &plain) && plain) {
        uint32_t maximum = limits->typeCodeMaxLength > 0 ? (uint32_t)limits->typeCodeMaxLength : 0u;
        if (!DISCBuiltinEndpoint_putI(stream, typeCode, serializeTypeCodeValue, MIG_RTPS_PID_TYPE_CODE, &maximum)) {
            if (limits->typeCodeMaxLength == 0) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_TYPE_CODE_NOT_SENT_s, topicName);
            } else {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TYPE_CODE_SEND_PROBLEM_s, topicName);
            }
        }
    }
    if (typeObject == nullptr) {
        return;
    }
    const uint32_t size =
        QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, 0, typeObject);
    const bool extended = size > 0xFFFFu;
    QELBool ok = QEL_FALSE;
    if (limits->typeObjectCompressionThreshold == -1 || size < (uint32_t)limits->typeObjectCompressionThreshold) {
        int32_t limit = limits->typeObjectMaxSerializedLength;
        ok = putEither(stream, typeObject, serializeTypeObjectValue, MIG_RTPS_PID_TYPE_OBJECT, extended, &limit,
                       nullptr);
    } else if (limits->factory != nullptr) {
        DISCBuiltinTypeObjectLbParams params = {limits->compressionClassId, limits->factory};
        ok = putEither(stream, typeObject, DISCBuiltin_serializeTypeObjectLb, MIG_RTPS_PID_TYPE_OBJECT_LB, extended,
                       nullptr, &params);
    }
    if (!ok) {
        if (limits->typeObjectMaxSerializedLength == 0) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_TYPE_OBJECT_NOT_SENT_s, topicName);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TYPE_OBJECT_SEND_PROBLEM_s, topicName);
        }
    }
}

QELBool DISCBuiltinEndpoint_readLocatorI(const MIGRtpsGuid *key, int32_t *count, QELNetioLocator *slots,
                                         int32_t capacity, const char *label, QELCdrStream *stream)
{
    if (*count >= capacity) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_REMOTE_TOO_MANY_LOCATORS_xxxsd, key->prefix.hostId, key->prefix.appId,
                key->prefix.instanceId, label, capacity);
        return QEL_TRUE;
    }
    const QELBool ok = DISCBuiltin_deserializeLocator(nullptr, &slots[*count], stream, QEL_FALSE, QEL_TRUE, nullptr);
    *count += 1;
    return ok;
}

QELBool DISCBuiltinEndpoint_readLocatorWithEncapsulationsI(const MIGRtpsGuid *key, int32_t *count,
                                                           QELNetioLocator *slots, int32_t capacity, const char *label,
                                                           QELCdrStream *stream, bool *appended)
{
    *appended = false;
    QELNetioLocator received = QEL_NETIO_LOCATOR_INVALID;
    if (!DISCBuiltin_deserializeLocatorWithEncapsulations(nullptr, &received, stream, QEL_FALSE, QEL_TRUE, nullptr)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < *count && i < capacity; ++i) {
        if (QELNetioLocator_compare(&slots[i], &received) == 0) {
            slots[i].encapsulationCount = received.encapsulationCount;
            memcpy(slots[i].encapsulations, received.encapsulations, sizeof(received.encapsulations));
            return QEL_TRUE;
        }
    }
    if (*count >= capacity) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_REMOTE_TOO_MANY_LOCATORS_xxxsd, key->prefix.hostId, key->prefix.appId,
                key->prefix.instanceId, label, capacity);
        return QEL_TRUE;
    }
    slots[*count] = received;
    *count += 1;
    *appended = true;
    return QEL_TRUE;
}

QELBool DISCBuiltinEndpoint_readWordI(QELCdrStream *stream, void *field)
{
    return QELCdrStream_deserializeUnsignedLong(stream, (uint32_t *)field);
}

QELBool DISCBuiltinEndpoint_readWithI(DISCBuiltinValueDeserializer reader, void *endpointData, void *field,
                                      QELCdrStream *stream)
{
    return reader(endpointData, field, stream, QEL_FALSE, QEL_TRUE, nullptr);
}

void DISCBuiltinEndpoint_giveBackI(REDAFastBufferPool *pool, void **buffer)
{
    if (*buffer != nullptr && pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, *buffer);
    }
    *buffer = nullptr;
}

bool DISCBuiltinEndpoint_sendsReadableTypeCodeI(const PRESProductVersion *version)
{
    const signed char have[4] = {(signed char)version->major, (signed char)version->minor,
                                 (signed char)version->release, (signed char)version->revision};
    const signed char least[4] = {4, 2, 'd', 0};
    for (int i = 0; i < 4; ++i) {
        if (have[i] != least[i]) {
            return have[i] > least[i];
        }
    }
    return true;
}

void DISCBuiltinEndpoint_readTypeCodeI(DDS_TypeCode **typeCode, REDAFastBufferPool *pool, QELCdrStream *stream)
{
    DISCBuiltinEndpoint_giveBackI(pool, (void **)typeCode);
    if (!QELCdrTypeCode_deserializeTypeCode(nullptr, typeCode, stream, pool, 0, 0, nullptr)) {
        *typeCode = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TYPE_CODE_RECEIVE_PROBLEM);
    }
}

void DISCBuiltinEndpoint_readTypeObjectI(QELCdrTypeObject **typeObject, QELCdrTypeObjectTypeIdKey *rootId,
                                         QELCdrTypeObjectFactory *factory, QELBool compressed, QELCdrStream *stream)
{
    if (*typeObject != nullptr && factory != nullptr) {
        QELCdrTypeObjectFactory_deleteTypeObject(factory, *typeObject);
    }
    *typeObject = nullptr;
    if (factory != nullptr) {
        if (compressed) {
            DISCBuiltin_deserializeTypeObjectLb(nullptr, factory, typeObject, stream, rootId);
        } else {
            *typeObject = QELCdrTypeObjectFactory_deserializeTypeObject(factory, rootId, stream);
        }
    }
    if (*typeObject == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TYPE_OBJECT_RECEIVE_PROBLEM);
    }
}

void DISCBuiltinEndpoint_clearLocatorsI(QELNetioLocator *slots, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        memset(&slots[i], 0, sizeof(slots[i]));
        slots[i].kind = -1;
    }
}

void DISCBuiltinEndpoint_addParameterSizeI(uint32_t *offset, uint32_t valueSize, bool extended)
{
    *offset += DISCBuiltin_getParameterHeaderAlignedSize(*offset) + (extended ? 8u : 0u) + valueSize;
}

void DISCBuiltinEndpoint_addOctetsSizeI(uint32_t *offset, int32_t maximum)
{
    const uint32_t octets = maximum > 0 ? (uint32_t)maximum : 0u;
    DISCBuiltinEndpoint_addParameterSizeI(offset, 4u + octets, ((octets + 7u) & ~3u) > 0xFFFFu);
}

void DISCBuiltinEndpoint_addTypeObjectSizeI(uint32_t *offset, int32_t maxSerializedLength, int32_t compressionThreshold)
{
    if (maxSerializedLength <= 0) {
        return;
    }
    uint32_t size = (uint32_t)maxSerializedLength;
    /* Octets that do not compress grow: the larger bound of the two algorithms, and the three leading words. */
    if (compressionThreshold != -1) {
        size += 12u + size / 100u + 600u;
    }
    DISCBuiltinEndpoint_addParameterSizeI(offset, size, (uint32_t)maxSerializedLength > 0xFFFFu);
}

QELBool DISCBuiltinEndpoint_readKeyParameterI(void *, QELBool *accepted, void *sample, QELCdrStream *stream,
                                              uint32_t parameterId, uint32_t, QELBool, QELBool, void *)
{
    static_assert(offsetof(DISCBuiltinTopicPublicationData, key) == offsetof(DISCBuiltinTopicSubscriptionData, key),
                  "both endpoint samples keep their key at one place");
    MIGRtpsGuid *key = &((DISCBuiltinTopicPublicationData *)sample)->key;
    *accepted = parameterId == MIG_RTPS_PID_ENDPOINT_GUID &&
                        DISCBuiltin_deserializeGuid(nullptr, key, stream, QEL_FALSE, QEL_TRUE, nullptr)
                    ? QEL_TRUE
                    : QEL_FALSE;
    return *accepted;
}

void DISCBuiltinEndpoint_checkTypeObjectCompressionI(uint16_t vendorId, const PRESProductVersion *productVersion,
                                                     int32_t compressionThreshold, bool hasTypeDescription)
{
    if (vendorId == DISC_BUILTIN_VENDOR_ID && (signed char)productVersion->major < 6 && compressionThreshold == 0 &&
        hasTypeDescription) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TYPE_OBJECT_COMPRESSION_UNSUPPORTED);
    }
}

void DISCBuiltinEndpoint_logFailureI(const DISCBuiltinEndpointFailureI *failure)
{
    if (failure->badClassId) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GET_FAILURE_s, "lbSerializationClassId");
    } else if (failure->noBareSample) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_CREATE_FAILURE_s, "sample");
    } else if (failure->createFailure != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, failure->createFailure);
    }
}
