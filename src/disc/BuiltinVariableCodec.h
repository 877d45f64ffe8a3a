#ifndef QEL_DISC_BUILTINVARIABLECODEC_H
#define QEL_DISC_BUILTINVARIABLECODEC_H

#include "dds/qos/DataPolicies.h"
#include "dds/qos/EntityNamePolicy.h"
#include "disc/BuiltinPolicyCodec.h"
#include "pres/common/PropertyQosPolicy.h"
#include "reda/FastBufferPool.h"

/*
 * Value codecs of the variable-length policies. A deserializer stores what
 * it reads in one buffer taken from the pool it is given (in the
 * endpoint-data position): a received value never allocates and never holds
 * more than the pool's buffers. The buffer stays attached to the field, also
 * when the read fails; the sample's owner returns it.
 */

/* The name a received entity or role name buffer holds at most, with its zero. */
#define DISC_BUILTIN_ENTITY_NAME_MAX 256

/* PRESSequenceOctet (user, group, topic data): count, then the octets; the held maximum bounds the count. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeOctetSequenceQosPolicy);
/* Each reads into a buffer of the pool given as endpoint data, bounded by the pool's buffer size. */
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeUserDataQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeGroupDataQosPolicy);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeTopicDataQosPolicy);
uint32_t DISCBuiltin_getOctetSequenceQosPolicyMaxSize(uint32_t currentAlignment, uint32_t octets);

/* PRESPartitionQosPolicy: the names joined by ',' go out as a count and one string each. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializePartitionQosPolicy);
/* The names come back joined by ','; a name of length 0 (not even its zero) fails the value. */
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializePartitionQosPolicy);
uint32_t DISCBuiltin_getPartitionQosPolicyMaxSize(uint32_t currentAlignment, uint32_t names, uint32_t characters);

/* PRESEntityNameQosPolicy's name and role name: one string each, at most 256 octets with the zero. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeEntityNameQosPolicyName);
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeEntityNameQosPolicyRole);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeEntityNameQosPolicyName);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeEntityNameQosPolicyRole);
/* Both parameters with their headers. */
uint32_t DISCBuiltin_getEntityNameQosPolicyMaxSize(uint32_t currentAlignment);

/*
 * PRESPropertyQosPolicy as a count and name/value string pairs, each string
 * bounded by what is left of bound; with propagatedOnly, only entries whose
 * propagate flag is set.
 */
QELBool DISCBuiltin_serializePropertyQosPolicy(QELCdrStream *stream, const PRESPropertyQosPolicy *list, uint32_t bound,
                                               QELBool propagatedOnly);
/* Value serializers: the endpoint-data position holds a pointer to the uint32_t bound. Properties: propagated only. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializePropertyList);
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeDataTags);

/*
 * Reads a list into one pool buffer laid out as maximumEntries entries and
 * then stringCapacity octets of strings. More entries than fit are cut with a
 * warning; without a buffer the list stays empty and the read still succeeds.
 * topicName names the entity's topic in messages (null or empty: "unknown").
 */
QELBool DISCBuiltin_deserializePropertyQosPolicyI(PRESPropertyQosPolicy *list, QELCdrStream *stream,
                                                  REDAFastBufferPool *pool, int32_t maximumEntries,
                                                  int32_t stringCapacity, QELBool isProperty, const char *topicName);
QELBool DISCBuiltin_deserializePropertyList(QELCdrStream *stream, PRESPropertyQosPolicy *list, REDAFastBufferPool *pool,
                                            int32_t maximumEntries, int32_t stringCapacity, const char *topicName);
QELBool DISCBuiltin_deserializeDataTags(QELCdrStream *stream, PRESPropertyQosPolicy *list, REDAFastBufferPool *pool,
                                        int32_t maximumEntries, int32_t stringCapacity, const char *topicName);
uint32_t DISCBuiltin_getPropertyQosPolicyMaxSize(uint32_t currentAlignment, uint32_t entries, uint32_t stringOctets);

/*
 * The pooled-buffer rule of every variable-length reader: no pool logs
 * "unmatched max length" and fails, an empty pool logs "out of buffers" and
 * fails; otherwise the buffer and its size.
 */
QELBool DISCBuiltin_takePoolBuffer(REDAFastBufferPool *pool, char **buffer, int32_t *capacity);

#endif
