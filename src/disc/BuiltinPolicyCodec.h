#ifndef QEL_DISC_BUILTINPOLICYCODEC_H
#define QEL_DISC_BUILTINPOLICYCODEC_H

#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/StandardPolicies.h"
#include "disc/BuiltinParameter.h"

/* The octets that bring a stream position to the next multiple of 4. */
inline uint32_t DISCBuiltin_pad4(uint32_t currentAlignment)
{
    return ((currentAlignment + 3u) & ~3u) - currentAlignment;
}

/*
 * Value codecs of the fixed-layout policies that discovery samples carry.
 * Serializers have the DISCBuiltinValueSerializer form and are handed to
 * DISCBuiltin_serializeParameter; deserializers read with the stream narrowed
 * to the parameter's value and store into the sample's field. Every codec
 * fails when the stream is short; numbers of 2 or 4 octets are in the
 * stream's order and aligned from the value's first octet.
 */

/* Reliability or liveliness: the kind, then the duration (12 octets); the third word stays in memory. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeKindAndDuration);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeKindAndDuration);
uint32_t DISCBuiltin_getKindAndDurationMaxSize(uint32_t currentAlignment);

/* One 32-bit enumeration value. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeEnumKind);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeEnumKind);

/* The service kind (PRESServiceQosPolicy); a kind outside 0-7 is stored as 0 with a local-status line. */
QELBool DISCBuiltin_deserializeServiceQosPolicy(void *endpointData, void *value, QELCdrStream *stream);
QELBool DISCBuiltin_copyServiceQosPolicy(PRESServiceQosPolicy *destination, const PRESServiceQosPolicy *source);

/* Deadline, latency budget and lifespan: one QELNtpTime. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeDurationQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeDurationQosPolicy);
uint32_t DISCBuiltin_getDurationQosPolicyMaxSize(uint32_t currentAlignment);

/* PRESHistoryQosPolicy: kind, depth. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeHistoryKindAndDepth);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeHistoryKindAndDepth);
/* PRESResourceLimitsQosPolicy: max_samples, max_instances, max_samples_per_instance. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeResourceLimitsMaxima);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeResourceLimitsMaxima);
/* PRESDurabilityServiceQosPolicy: cleanup delay, history kind and depth, the three maxima (28 octets). */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeDurabilityServiceQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeDurabilityServiceQosPolicy);
uint32_t DISCBuiltin_getDurabilityServiceQosPolicyMaxSize(uint32_t currentAlignment);

/*
 * PRESPresentationQosPolicy: scope (4), coherent (1), ordered (1). Scope 3
 * (highest offered) goes out as 0; the access words go out as 1 only when 1.
 */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializePresentationQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializePresentationQosPolicy);
uint32_t DISCBuiltin_getPresentationQosPolicyMaxSize(uint32_t currentAlignment);

/* PRESDataRepresentationQosPolicy: a sequence of 16-bit ids, at most 4 on reading. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeDataRepresentationQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeDataRepresentationQosPolicy);
uint32_t DISCBuiltin_getDataRepresentationQosPolicyMaxSize(uint32_t currentAlignment, uint32_t idCount);

/*
 * PRESTypeConsistencyEnforcementQosPolicy: the kind on 16 bits, then six
 * option octets. A value of at most 4 octets carries the kind alone and the
 * options keep their defaults (1, 1, 0, 0, 0, 0).
 */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeTypeConsistencyEnforcementQosPolicy);
QELBool DISCBuiltin_deserializeTypeConsistencyEnforcementQosPolicy(void *endpointData, void *value,
                                                                   QELCdrStream *stream, uint32_t valueLength);
uint32_t DISCBuiltin_getTypeConsistencyEnforcementQosPolicyMaxSize(uint32_t currentAlignment);

/* A 32-bit entity id, most significant octet first, unaligned. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeEntityId);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeEntityId);
uint32_t DISCBuiltin_getEntityIdMaxSize(uint32_t currentAlignment);

/* PRESProductVersion: its four octets as held. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeProductVersion);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeProductVersion);
QELBool DISCBuiltin_copyProductVersion(PRESProductVersion *destination, const PRESProductVersion *source);

/* A MIGRtpsGuid in network order. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeGuidQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeGuidQosPolicy);
uint32_t DISCBuiltin_getGuidQosPolicyMaxSize(uint32_t currentAlignment);

/* A 32-bit boolean as one octet, tested against 1 both ways. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeBooleanQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeBooleanQosPolicy);
/* A 32-bit flag as one octet, tested against 0 both ways. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeFlagOctet);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeFlagOctet);

#endif
