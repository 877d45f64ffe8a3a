#ifndef QEL_DISC_BUILTINENDPOINTDATAI_H
#define QEL_DISC_BUILTINENDPOINTDATAI_H

#include "disc/PublicationData.h"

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

/* The limits the type description rows need, from either kind's pools record. */
struct DISCBuiltinEndpointTypeLimits {
    int32_t typeCodeMaxLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t typeObjectCompressionThreshold;
    int32_t compressionClassId;
    QELCdrTypeObjectFactory *factory;
};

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

/* Returns every locator slot of a list to empty (kind -1, all else 0). */
void DISCBuiltinEndpoint_clearLocatorsI(QELNetioLocator *slots, int32_t count);

#endif
