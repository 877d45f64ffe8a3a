#ifndef QEL_DISC_BUILTINFILTERCODEC_H
#define QEL_DISC_BUILTINFILTERCODEC_H

#include "dds/qos/ContentFilterProperty.h"
#include "dds/qos/LocatorFilter.h"
#include "disc/BuiltinVariableCodec.h"

/*
 * The content filter property of a subscription and the locator filter of a
 * publication, each read into one buffer of the pool given in the
 * endpoint-data position, names and expressions packed one after the other.
 */

/* Octets a content filter property adds to its configured maximum. */
#define DISC_BUILTIN_CONTENT_FILTER_OVERHEAD 67

/*
 * PRESContentFilterProperty: four names, the parameter count, the parameters.
 * The endpoint-data position holds a pointer to the configured maximum
 * (int32_t); the value may take at most that maximum + 64 octets. Without a
 * content filtered topic name, five empty strings go out.
 */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeContentFilterProperty);
/* Fails, giving the buffer back, unless the topic, related topic and class names are all non-empty. */
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeContentFilterProperty);
/* Packs the source's names and parameters into the destination's buffer; false when it is too small. */
QELBool DISCBuiltin_copyContentFilterProperty(PRESContentFilterProperty *destination,
                                              const PRESContentFilterProperty *source);
uint32_t DISCBuiltin_getContentFilterPropertyMaxSize(uint32_t currentAlignment, uint32_t maximumLength);

/*
 * PRESLocatorFilterQosPolicy: the filter count; when above 0 the filter name,
 * then per filter its locators (kind, address, port) and its expression.
 */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeLocatorFilterQosProperty);
/*
 * The filters occupy the start of the pool buffer and their expressions
 * share the rest equally; more than 16 locators in a filter keep 16 with a
 * warning. An empty filter list gives the buffer back.
 */
QELBool DISCBuiltin_deserializeLocatorFilterQosProperty(void *pool, void *value, QELCdrStream *stream);
uint32_t DISCBuiltin_getLocatorFilterQosPropertyMaxSize(uint32_t currentAlignment, uint32_t filters,
                                                        uint32_t expressionOctets);
/* Pool buffer octets for that many filters with expressions of that many octets each (their zero included). */
int32_t DISCBuiltin_getLocatorFilterBufferSize(int32_t filters, int32_t expressionOctets);

#endif
