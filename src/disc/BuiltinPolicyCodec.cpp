#include <stddef.h>

#include "disc/BuiltinPolicyCodec.h"
#include "disc/DISCLog.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_BUILTIN);

/* The codecs below take the serializer's and deserializer's pass-through words without using them. */
#define SERIALIZER(NAME) \
    QELBool NAME(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId, QELBool, void *)
#define DESERIALIZER(NAME) QELBool NAME(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)

namespace {

/* Reliability and liveliness share their first two fields: one codec serves both. */
static_assert(offsetof(PRESReliabilityQosPolicy, kind) == offsetof(PRESLivelinessQosPolicy, kind), "kind");
static_assert(offsetof(PRESReliabilityQosPolicy, max_blocking_time) ==
                  offsetof(PRESLivelinessQosPolicy, lease_duration),
              "duration");

QELBool putTime(QELCdrStream *stream, const QELNtpTime &time)
{
    return DISCBuiltin_serializeDuration(nullptr, &time, stream, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                         QEL_TRUE, nullptr);
}

QELBool getTime(QELCdrStream *stream, QELNtpTime *time)
{
    return DISCBuiltin_deserializeDuration(nullptr, time, stream, QEL_FALSE, QEL_TRUE, nullptr);
}

QELBool putOctet(QELCdrStream *stream, bool one)
{
    return QELCdrStream_serializeOctet(stream, one ? 1u : 0u);
}

} // namespace

SERIALIZER(DISCBuiltin_serializeKindAndDuration)
{
    const PRESReliabilityQosPolicy *policy = (const PRESReliabilityQosPolicy *)value;
    return QELCdrStream_serializeLong(stream, policy->kind) && putTime(stream, policy->max_blocking_time);
}

DESERIALIZER(DISCBuiltin_deserializeKindAndDuration)
{
    PRESReliabilityQosPolicy *policy = (PRESReliabilityQosPolicy *)value;
    return QELCdrStream_deserializeLong(stream, &policy->kind) && getTime(stream, &policy->max_blocking_time);
}

uint32_t DISCBuiltin_getKindAndDurationMaxSize(uint32_t currentAlignment)
{
    return DISCBuiltin_pad4(currentAlignment) + 12u;
}

SERIALIZER(DISCBuiltin_serializeEnumKind)
{
    return QELCdrStream_serializeLong(stream, *(const int32_t *)value);
}

DESERIALIZER(DISCBuiltin_deserializeEnumKind)
{
    return QELCdrStream_deserializeLong(stream, (int32_t *)value);
}

QELBool DISCBuiltin_deserializeServiceQosPolicy(void *, void *value, QELCdrStream *stream)
{
    PRESServiceQosPolicy *policy = (PRESServiceQosPolicy *)value;
    if (!QELCdrStream_deserializeLong(stream, &policy->kind)) {
        return QEL_FALSE;
    }
    if (policy->kind < 0 || policy->kind > DDS_SERVICE_KIND_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_UNKNOWN_SERVICE_KIND_d, policy->kind);
        policy->kind = 0;
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_copyServiceQosPolicy(PRESServiceQosPolicy *destination, const PRESServiceQosPolicy *source)
{
    *destination = *source;
    return QEL_TRUE;
}

SERIALIZER(DISCBuiltin_serializeDurationQosPolicy)
{
    return putTime(stream, *(const QELNtpTime *)value);
}

DESERIALIZER(DISCBuiltin_deserializeDurationQosPolicy)
{
    return getTime(stream, (QELNtpTime *)value);
}

uint32_t DISCBuiltin_getDurationQosPolicyMaxSize(uint32_t currentAlignment)
{
    return DISCBuiltin_pad4(currentAlignment) + 8u;
}

SERIALIZER(DISCBuiltin_serializeHistoryKindAndDepth)
{
    const PRESHistoryQosPolicy *history = (const PRESHistoryQosPolicy *)value;
    return QELCdrStream_serializeLong(stream, history->kind) && QELCdrStream_serializeLong(stream, history->depth);
}

DESERIALIZER(DISCBuiltin_deserializeHistoryKindAndDepth)
{
    PRESHistoryQosPolicy *history = (PRESHistoryQosPolicy *)value;
    return QELCdrStream_deserializeLong(stream, &history->kind) &&
           QELCdrStream_deserializeLong(stream, &history->depth);
}

SERIALIZER(DISCBuiltin_serializeResourceLimitsMaxima)
{
    const PRESResourceLimitsQosPolicy *limits = (const PRESResourceLimitsQosPolicy *)value;
    return QELCdrStream_serializeLong(stream, limits->max_samples) &&
           QELCdrStream_serializeLong(stream, limits->max_instances) &&
           QELCdrStream_serializeLong(stream, limits->max_samples_per_instance);
}

DESERIALIZER(DISCBuiltin_deserializeResourceLimitsMaxima)
{
    PRESResourceLimitsQosPolicy *limits = (PRESResourceLimitsQosPolicy *)value;
    return QELCdrStream_deserializeLong(stream, &limits->max_samples) &&
           QELCdrStream_deserializeLong(stream, &limits->max_instances) &&
           QELCdrStream_deserializeLong(stream, &limits->max_samples_per_instance);
}

QELBool DISCBuiltin_serializeDurabilityServiceQosPolicy(void *endpointData, const void *value, QELCdrStream *stream,
                                                        QELBool serializeEncapsulation,
                                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                        void *endpointPluginQos)
{
    const PRESDurabilityServiceQosPolicy *policy = (const PRESDurabilityServiceQosPolicy *)value;
    return putTime(stream, policy->service_cleanup_delay) &&
           DISCBuiltin_serializeHistoryKindAndDepth(endpointData, &policy->history, stream, serializeEncapsulation,
                                                    encapsulationId, serializeSample, endpointPluginQos) &&
           DISCBuiltin_serializeResourceLimitsMaxima(endpointData, &policy->resource_limits, stream,
                                                     serializeEncapsulation, encapsulationId, serializeSample,
                                                     endpointPluginQos);
}

QELBool DISCBuiltin_deserializeDurabilityServiceQosPolicy(void *endpointData, void *value, QELCdrStream *stream,
                                                          QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                          void *endpointPluginQos)
{
    PRESDurabilityServiceQosPolicy *policy = (PRESDurabilityServiceQosPolicy *)value;
    return getTime(stream, &policy->service_cleanup_delay) &&
           DISCBuiltin_deserializeHistoryKindAndDepth(endpointData, &policy->history, stream, deserializeEncapsulation,
                                                      deserializeSample, endpointPluginQos) &&
           DISCBuiltin_deserializeResourceLimitsMaxima(endpointData, &policy->resource_limits, stream,
                                                       deserializeEncapsulation, deserializeSample, endpointPluginQos);
}

uint32_t DISCBuiltin_getDurabilityServiceQosPolicyMaxSize(uint32_t currentAlignment)
{
    return DISCBuiltin_pad4(currentAlignment) + 28u;
}

SERIALIZER(DISCBuiltin_serializePresentationQosPolicy)
{
    const PRESPresentationQosPolicy *policy = (const PRESPresentationQosPolicy *)value;
    /* Highest offered is a local choice: peers are told instance scope. */
    const int32_t scope = policy->access_scope == 3 ? 0 : policy->access_scope;
    return QELCdrStream_serializeLong(stream, scope) && putOctet(stream, policy->coherent_access == 1) &&
           putOctet(stream, policy->ordered_access == 1);
}

DESERIALIZER(DISCBuiltin_deserializePresentationQosPolicy)
{
    PRESPresentationQosPolicy *policy = (PRESPresentationQosPolicy *)value;
    uint8_t coherent = 0;
    uint8_t ordered = 0;
    if (!QELCdrStream_deserializeLong(stream, &policy->access_scope) ||
        !QELCdrStream_deserializeOctet(stream, &coherent) || !QELCdrStream_deserializeOctet(stream, &ordered)) {
        return QEL_FALSE;
    }
    policy->coherent_access = coherent == 1u ? 1 : 0;
    policy->ordered_access = ordered == 1u ? 1 : 0;
    return QEL_TRUE;
}

uint32_t DISCBuiltin_getPresentationQosPolicyMaxSize(uint32_t currentAlignment)
{
    return DISCBuiltin_pad4(currentAlignment) + 6u;
}

SERIALIZER(DISCBuiltin_serializeDataRepresentationQosPolicy)
{
    const PRESDataRepresentationQosPolicy *policy = (const PRESDataRepresentationQosPolicy *)value;
    if (policy->length < 0 || policy->maximum < 0) {
        return QEL_FALSE;
    }
    return QELCdrStream_serializePrimitiveSequence(stream, policy->value, (uint32_t)policy->length,
                                                   (uint32_t)policy->maximum, QEL_CDR_PRIMITIVE_SHORT);
}

DESERIALIZER(DISCBuiltin_deserializeDataRepresentationQosPolicy)
{
    PRESDataRepresentationQosPolicy *policy = (PRESDataRepresentationQosPolicy *)value;
    policy->maximum = PRES_DATA_REPRESENTATION_MAX;
    uint32_t length = 0;
    if (!QELCdrStream_deserializePrimitiveSequence(stream, policy->value, &length, PRES_DATA_REPRESENTATION_MAX,
                                                   QEL_CDR_PRIMITIVE_SHORT)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESERIALIZATION_ERROR_s, "data representation");
        return QEL_FALSE;
    }
    policy->length = (DDS_Long)length;
    return QEL_TRUE;
}

uint32_t DISCBuiltin_getDataRepresentationQosPolicyMaxSize(uint32_t currentAlignment, uint32_t idCount)
{
    return DISCBuiltin_pad4(currentAlignment) + 4u + 2u * idCount;
}

SERIALIZER(DISCBuiltin_serializeTypeConsistencyEnforcementQosPolicy)
{
    const PRESTypeConsistencyEnforcementQosPolicy *policy = (const PRESTypeConsistencyEnforcementQosPolicy *)value;
    return QELCdrStream_serializeUnsignedShort(stream, (uint16_t)policy->kind) &&
           QELCdrStream_serializeOctet(stream, policy->ignore_sequence_bounds) &&
           QELCdrStream_serializeOctet(stream, policy->ignore_string_bounds) &&
           QELCdrStream_serializeOctet(stream, policy->ignore_member_names) &&
           QELCdrStream_serializeOctet(stream, policy->prevent_type_widening) &&
           QELCdrStream_serializeOctet(stream, policy->force_type_validation) &&
           QELCdrStream_serializeOctet(stream, policy->ignore_enum_literal_names);
}

QELBool DISCBuiltin_deserializeTypeConsistencyEnforcementQosPolicy(void *, void *value, QELCdrStream *stream,
                                                                   uint32_t valueLength)
{
    PRESTypeConsistencyEnforcementQosPolicy *policy = (PRESTypeConsistencyEnforcementQosPolicy *)value;
    policy->kind = 1;
    policy->ignore_sequence_bounds = 1;
    policy->ignore_string_bounds = 1;
    policy->ignore_member_names = 0;
    policy->prevent_type_widening = 0;
    policy->force_type_validation = 0;
    policy->ignore_enum_literal_names = 0;
    uint16_t kind = 0;
    if (!QELCdrStream_deserializeUnsignedShort(stream, &kind)) {
        return QEL_FALSE;
    }
    policy->kind = kind;
    /* A peer may send the kind alone. */
    if (valueLength <= 4u) {
        return QEL_TRUE;
    }
    return QELCdrStream_deserializeOctet(stream, &policy->ignore_sequence_bounds) &&
           QELCdrStream_deserializeOctet(stream, &policy->ignore_string_bounds) &&
           QELCdrStream_deserializeOctet(stream, &policy->ignore_member_names) &&
           QELCdrStream_deserializeOctet(stream, &policy->prevent_type_widening) &&
           QELCdrStream_deserializeOctet(stream, &policy->force_type_validation) &&
           QELCdrStream_deserializeOctet(stream, &policy->ignore_enum_literal_names);
}

uint32_t DISCBuiltin_getTypeConsistencyEnforcementQosPolicyMaxSize(uint32_t currentAlignment)
{
    return ((currentAlignment + 1u) & ~1u) - currentAlignment + 8u;
}

QELBool DISCBuiltin_serializeEntityId(void *endpointData, const void *value, QELCdrStream *stream,
                                      QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                      QELBool serializeSample, void *endpointPluginQos)
{
    return DISCBuiltin_serializeUnsignedLong(endpointData, value, stream, serializeEncapsulation, encapsulationId,
                                             serializeSample, endpointPluginQos);
}

QELBool DISCBuiltin_deserializeEntityId(void *endpointData, void *value, QELCdrStream *stream,
                                        QELBool deserializeEncapsulation, QELBool deserializeSample,
                                        void *endpointPluginQos)
{
    return DISCBuiltin_deserializeUnsignedLong(endpointData, value, stream, deserializeEncapsulation, deserializeSample,
                                               endpointPluginQos);
}

uint32_t DISCBuiltin_getEntityIdMaxSize(uint32_t)
{
    return 4u;
}

SERIALIZER(DISCBuiltin_serializeProductVersion)
{
    const PRESProductVersion *version = (const PRESProductVersion *)value;
    return QELCdrStream_serializeOctet(stream, version->major) && QELCdrStream_serializeOctet(stream, version->minor) &&
           QELCdrStream_serializeOctet(stream, version->release) &&
           QELCdrStream_serializeOctet(stream, version->revision);
}

DESERIALIZER(DISCBuiltin_deserializeProductVersion)
{
    PRESProductVersion *version = (PRESProductVersion *)value;
    return QELCdrStream_deserializeOctet(stream, &version->major) &&
           QELCdrStream_deserializeOctet(stream, &version->minor) &&
           QELCdrStream_deserializeOctet(stream, &version->release) &&
           QELCdrStream_deserializeOctet(stream, &version->revision);
}

QELBool DISCBuiltin_copyProductVersion(PRESProductVersion *destination, const PRESProductVersion *source)
{
    *destination = *source;
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeGuidQosPolicy(void *endpointData, const void *value, QELCdrStream *stream,
                                           QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                           QELBool serializeSample, void *endpointPluginQos)
{
    return DISCBuiltin_serializeGuid(endpointData, value, stream, serializeEncapsulation, encapsulationId,
                                     serializeSample, endpointPluginQos);
}

QELBool DISCBuiltin_deserializeGuidQosPolicy(void *endpointData, void *value, QELCdrStream *stream,
                                             QELBool deserializeEncapsulation, QELBool deserializeSample,
                                             void *endpointPluginQos)
{
    return DISCBuiltin_deserializeGuid(endpointData, value, stream, deserializeEncapsulation, deserializeSample,
                                       endpointPluginQos);
}

uint32_t DISCBuiltin_getGuidQosPolicyMaxSize(uint32_t currentAlignment)
{
    return DISCBuiltin_pad4(currentAlignment) + 16u;
}

QELBool DISCBuiltin_serializeBooleanQosPolicy(void *endpointData, const void *value, QELCdrStream *stream,
                                              QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                              QELBool serializeSample, void *endpointPluginQos)
{
    return DISCBuiltin_serializeBoolean(endpointData, value, stream, serializeEncapsulation, encapsulationId,
                                        serializeSample, endpointPluginQos);
}

QELBool DISCBuiltin_deserializeBooleanQosPolicy(void *endpointData, void *value, QELCdrStream *stream,
                                                QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                void *endpointPluginQos)
{
    return DISCBuiltin_deserializeBoolean(endpointData, value, stream, deserializeEncapsulation, deserializeSample,
                                          endpointPluginQos);
}

SERIALIZER(DISCBuiltin_serializeFlagOctet)
{
    return putOctet(stream, *(const uint32_t *)value != 0u);
}

DESERIALIZER(DISCBuiltin_deserializeFlagOctet)
{
    uint8_t octet = 0;
    if (!QELCdrStream_deserializeOctet(stream, &octet)) {
        return QEL_FALSE;
    }
    *(uint32_t *)value = octet != 0u ? 1u : 0u;
    return QEL_TRUE;
}
