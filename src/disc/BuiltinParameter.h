#ifndef QEL_DISC_BUILTINPARAMETER_H
#define QEL_DISC_BUILTINPARAMETER_H

#include <stdint.h>

#include "cdr/Stream.h"
#include "mig/Rtps.h"
#include "osapi/Types.h"
#include "reda/SequenceNumber.h"

/*
 * RTPS parameter writing: a 16-bit id and a 16-bit length in the stream's
 * byte order (or the extended form for 32-bit ids and lengths), then the
 * value written by a value serializer and padded to 4. Nothing here
 * allocates, logs or keeps state; the caller owns the stream.
 */

/*
 * A value serializer: (endpoint data, value, stream, three pass-through words,
 * endpoint plug-in QoS). Discovery passes 0, 3, 1 (no encapsulation header,
 * encapsulation 3, serialize the value); inline QoS passes 0, 1, 1. The stream
 * is re-based on the value, so alignment counts from the value's first octet.
 */
typedef QELBool (*DISCBuiltinValueSerializer)(void *endpointData, const void *value, QELCdrStream *stream,
                                              QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                              QELBool serializeSample, void *endpointPluginQos);

/*
 * One parameter with the short header. On failure (no room, or the
 * serializer fails) the position is back at the parameter's header, so what
 * is written next overwrites the partial parameter.
 */
QELBool DISCBuiltin_serializeParameter(QELCdrStream *stream, const void *value, DISCBuiltinValueSerializer serializer,
                                       uint16_t parameterId, QELBool serializeEncapsulation,
                                       QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                       void *endpointData, void *endpointPluginQos);
/* The same with the extended header (marker QEL_CDR_PID_EXTENDED, length 8, 32-bit id and length). */
QELBool DISCBuiltin_serializeExtendedParameter(QELCdrStream *stream, const void *value,
                                               DISCBuiltinValueSerializer serializer, uint32_t parameterId,
                                               QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                               QELBool serializeSample, void *endpointData, void *endpointPluginQos);
/* The common body of the two above. */
QELBool DISCBuiltin_serializeParameterHeader(QELCdrStream *stream, const void *value,
                                             DISCBuiltinValueSerializer serializer, uint32_t parameterId,
                                             QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                             QELBool serializeSample, QELBool extended, void *endpointData,
                                             void *endpointPluginQos);
/*
 * Writes the value length into the header at headerOffset and returns to the
 * value's end; with succeeded false, or when the length cannot be written,
 * rewinds to headerOffset and fails.
 */
QELBool DISCBuiltin_patchParameterLength(QELCdrStream *stream, int32_t headerOffset, uint32_t valueLength,
                                         QELBool extended, QELBool succeeded);

/* ---- Value serializers and readers ---- */

/* A 32-bit word, most significant octet first whatever the stream's order, unaligned. */
QELBool DISCBuiltin_serializeUnsignedLong(void *endpointData, const void *value, QELCdrStream *stream,
                                          QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                          QELBool serializeSample, void *endpointPluginQos);
/* A GUID (MIGRtpsGuid: four host-order words) as 16 octets in network order, unaligned. */
QELBool DISCBuiltin_serializeGuid(void *endpointData, const void *value, QELCdrStream *stream,
                                  QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                  QELBool serializeSample, void *endpointPluginQos);
/* Reads 16 network-order octets into a MIGRtpsGuid's host-order words; false when the stream is too short. */
QELBool DISCBuiltin_deserializeGuid(void *endpointData, void *value, QELCdrStream *stream,
                                    QELBool deserializeEncapsulation, QELBool deserializeSample,
                                    void *endpointPluginQos);
/* A GUID as four words in the stream's byte order, each aligned to 4 (the directed-reader parameter). */
QELBool DISCBuiltin_serializeGuidWords(void *endpointData, const void *value, QELCdrStream *stream,
                                       QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                       QELBool serializeSample, void *endpointPluginQos);
/* A REDASequenceNumber: high then low, each aligned to 4, in the stream's byte order. */
QELBool DISCBuiltin_serializeSequenceNumber(void *endpointData, const void *value, QELCdrStream *stream,
                                            QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                            QELBool serializeSample, void *endpointPluginQos);

/* An original writer info or sample identity: the GUID in network order, then its sequence number. */
struct DISCBuiltinOriginalWriterInfo {
    MIGRtpsGuid guid; /* host-order words */
    REDASequenceNumber sn;
};

/* The GUID as DISCBuiltin_serializeGuid writes it, then high and low as DISCBuiltin_serializeSequenceNumber does. */
QELBool DISCBuiltin_serializeOriginalWriterInfo(void *endpointData, const void *value, QELCdrStream *stream,
                                                QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                                QELBool serializeSample, void *endpointPluginQos);

#endif
