#ifndef QEL_DISC_BUILTINPARAMETER_H
#define QEL_DISC_BUILTINPARAMETER_H

#include <stdint.h>

#include "cdr/Sequence.h"
#include "cdr/Stream.h"
#include "mig/Rtps.h"
#include "netio/Locator.h"
#include "osapi/NtpTime.h"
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

/* A value reader: (endpoint data, field, stream, two pass-through words, endpoint plug-in QoS). */
typedef QELBool (*DISCBuiltinValueDeserializer)(void *endpointData, void *value, QELCdrStream *stream,
                                                QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                void *endpointPluginQos);

/* Declares a value codec of the two forms above. */
#define DISC_BUILTIN_CODEC_SERIALIZER(NAME)                                                                   \
    QELBool NAME(void *endpointData, const void *value, QELCdrStream *stream, QELBool serializeEncapsulation, \
                 QELCdrEncapsulationId encapsulationId, QELBool serializeSample, void *endpointPluginQos)
#define DISC_BUILTIN_CODEC_DESERIALIZER(NAME)                                                             \
    QELBool NAME(void *endpointData, void *value, QELCdrStream *stream, QELBool deserializeEncapsulation, \
                 QELBool deserializeSample, void *endpointPluginQos)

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

/* A sample identity {GUID, sequence number high (signed), low}: written as an original writer info. */
struct DISCBuiltinSampleIdentity {
    MIGRtpsGuid guid; /* host-order words */
    int32_t high;
    uint32_t low;
};
QELBool DISCBuiltin_serializeSampleIdentity(void *endpointData, const void *value, QELCdrStream *stream,
                                            QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                            QELBool serializeSample, void *endpointPluginQos);

/* Three 32-bit fields {kind, flag, flag} (the presentation policy): the kind aligned to 4, each flag one octet. */
QELBool DISCBuiltin_serializeKindAndTwoFlags(void *endpointData, const void *value, QELCdrStream *stream,
                                             QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                             QELBool serializeSample, void *endpointPluginQos);

/* Reads 4 octets, most significant first whatever the stream's order, unaligned; false when fewer remain. */
QELBool DISCBuiltin_deserializeUnsignedLong(void *endpointData, void *value, QELCdrStream *stream,
                                            QELBool deserializeEncapsulation, QELBool deserializeSample,
                                            void *endpointPluginQos);
/* A 16-bit value (protocol version, vendor id) most significant octet first in either order, unaligned. */
QELBool DISCBuiltin_serializeShortBigEndian(void *endpointData, const void *value, QELCdrStream *stream,
                                            QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                            QELBool serializeSample, void *endpointPluginQos);
QELBool DISCBuiltin_deserializeShortBigEndian(void *endpointData, void *value, QELCdrStream *stream,
                                              QELBool deserializeEncapsulation, QELBool deserializeSample,
                                              void *endpointPluginQos);
/* The GUID as four words in the stream's order, each aligned to 4 (the same body as _serializeGuidWords). */
QELBool DISCBuiltin_serializeAlignedGuid(void *endpointData, const void *value, QELCdrStream *stream,
                                         QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                         QELBool serializeSample, void *endpointPluginQos);

/* A QELNtpTime: seconds then fraction, each in the stream's order and aligned to 4, copied as held. */
QELBool DISCBuiltin_serializeDuration(void *endpointData, const void *value, QELCdrStream *stream,
                                      QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                      QELBool serializeSample, void *endpointPluginQos);
QELBool DISCBuiltin_deserializeDuration(void *endpointData, void *value, QELCdrStream *stream,
                                        QELBool deserializeEncapsulation, QELBool deserializeSample,
                                        void *endpointPluginQos);
/* A 32-bit held boolean as one octet: 1 only when the held value (or the octet read) is exactly 1. */
QELBool DISCBuiltin_serializeBoolean(void *endpointData, const void *value, QELCdrStream *stream,
                                     QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                     QELBool serializeSample, void *endpointPluginQos);
/* A failed read stores 0. */
QELBool DISCBuiltin_deserializeBoolean(void *endpointData, void *value, QELCdrStream *stream,
                                       QELBool deserializeEncapsulation, QELBool deserializeSample,
                                       void *endpointPluginQos);
/* A QELNetioLocator: kind and port in the stream's order, aligned to 4, then the 16 address octets (24 in all). */
QELBool DISCBuiltin_serializeLocator(void *endpointData, const void *value, QELCdrStream *stream,
                                     QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                     QELBool serializeSample, void *endpointPluginQos);
/* Reads the 24 octets; the locator's encapsulation ids are cleared. */
QELBool DISCBuiltin_deserializeLocator(void *endpointData, void *value, QELCdrStream *stream,
                                       QELBool deserializeEncapsulation, QELBool deserializeSample,
                                       void *endpointPluginQos);
/*
 * The locator, then its encapsulation ids as a sequence of 16-bit values
 * (at most 8). The writer leaves the sequence out for a locator without ids;
 * the reader always expects it.
 */
QELBool DISCBuiltin_serializeLocatorWithEncapsulations(void *endpointData, const void *value, QELCdrStream *stream,
                                                       QELBool serializeEncapsulation,
                                                       QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                       void *endpointPluginQos);
QELBool DISCBuiltin_deserializeLocatorWithEncapsulations(void *endpointData, void *value, QELCdrStream *stream,
                                                         QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                         void *endpointPluginQos);
/*
 * One 32-bit word in the stream's order, aligned to 4, into a locator's
 * address: octets 12-15 most significant first, octets 0-11 zero. Kind and
 * port are left as they are.
 */
QELBool DISCBuiltin_deserializeIpv4Address(void *endpointData, void *value, QELCdrStream *stream,
                                           QELBool deserializeEncapsulation, QELBool deserializeSample,
                                           void *endpointPluginQos);

/* ---- Whole parameters and lists ---- */

/* A short-header parameter holding one primitive of the given kind (cdr/Sequence.h numbering) in stream order. */
QELBool DISCBuiltin_serializePrimitiveParameter(QELCdrStream *stream, const void *value, QELCdrPrimitiveKind kind,
                                                uint16_t parameterId);
/* A short-header parameter holding a bounded sequence of primitives: count, then the elements. */
QELBool DISCBuiltin_serializeStringParameterWithLength(QELCdrStream *stream, const void *elements, uint32_t count,
                                                       uint32_t bound, QELCdrPrimitiveKind kind, uint16_t parameterId);
/* A short-header parameter holding a present string; the bound counts the terminating zero. */
QELBool DISCBuiltin_serializeStringParameter(QELCdrStream *stream, const char *string, uint32_t bound,
                                             uint16_t parameterId);
/* Id 1, length 0. */
QELBool DISCBuiltin_serializeSentinel(QELCdrStream *stream);
/* Runs the parameter writer over the sample, then closes the list with the sentinel. */
QELBool DISCBuiltin_serializeParameterList(QELCdrStream *stream, const void *sample,
                                           DISCBuiltinValueSerializer parameterWriter, QELBool serializeEncapsulation,
                                           QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                           void *endpointData, void *endpointPluginQos);

/*
 * Reads one parameter's value: (endpoint data, out flag, sample, stream,
 * 32-bit id, declared value length, two pass-through words, plug-in QoS).
 * The stream covers exactly the value. The reader sets *accepted to go on;
 * leaving it clear fails the list. Its return value is not used.
 *
 * A short header's id arrives as its low 14 bits, bit 15 (vendor) moved to
 * bit 31 and bit 14 (must understand) to bit 30; an extended header's id
 * arrives as received.
 */
typedef QELBool (*DISCBuiltinParameterReader)(void *endpointData, QELBool *accepted, void *sample, QELCdrStream *stream,
                                              uint32_t parameterId, uint32_t valueLength,
                                              QELBool deserializeEncapsulation, QELBool deserializeSample,
                                              void *endpointPluginQos);
/* Gives a sample the value of every field that no parameter sets. */
typedef void (*DISCBuiltinSetDefaults)(void *sample);

#define DISC_BUILTIN_PARAMETER_ID_VENDOR 0x80000000u
#define DISC_BUILTIN_PARAMETER_ID_MUST_UNDERSTAND 0x40000000u

/*
 * Sets the defaults, then hands every parameter up to the sentinel to the
 * reader, the stream narrowed to the value's declared length so that no
 * value codec reads into the next parameter. False on an unreadable header,
 * a length past the data, a refused value or a list without sentinel.
 */
QELBool DISCBuiltin_deserializeParameterList(void *sample, QELCdrStream *stream, DISCBuiltinSetDefaults setDefaults,
                                             DISCBuiltinParameterReader reader, QELBool deserializeEncapsulation,
                                             QELBool deserializeSample, void *endpointData, void *endpointPluginQos);

/*
 * Walks a list's headers, short and extended, from the stream's position to
 * its sentinel without moving it, for the parameter whose id (as handed to a
 * reader, must-understand and vendor bits included) equals parameterId: the
 * first one, or the last one when asked. value becomes a stream narrowed to
 * that parameter's value. False when there is none or the walk cannot go on.
 */
QELBool DISCBuiltin_findParameter(const QELCdrStream *stream, uint32_t parameterId, QELBool last, QELCdrStream *value);
/* The vendor id a list names (its last vendor id parameter), as DISCBuiltin_findParameter finds it. */
QELBool DISCBuiltin_findVendorId(const QELCdrStream *stream, uint16_t *vendorId);

/* ---- Aligned sizes: octets a piece takes when it starts at offset a from the alignment origin ---- */

uint32_t DISCBuiltin_getParameterHeaderAlignedSize(uint32_t currentAlignment);
uint32_t DISCBuiltin_getUnsignedLongAlignedSize(uint32_t currentAlignment);
uint32_t DISCBuiltin_getDurationAlignedSize(uint32_t currentAlignment);
uint32_t DISCBuiltin_getGuidAlignedSize(uint32_t currentAlignment);
uint32_t DISCBuiltin_getLocatorAlignedSize(uint32_t currentAlignment);
uint32_t DISCBuiltin_getLocatorWithEncapsulationsAlignedSize(uint32_t currentAlignment);

#endif
