#ifndef QEL_DISC_BUILTINEXTENSIONCODEC_H
#define QEL_DISC_BUILTINEXTENSIONCODEC_H

#include "disc/BuiltinVariableCodec.h"
#include "pres/common/Sequence.h"

/* Value codecs of the participant and endpoint extensions: transports, security info, domain tag, a flag and word. */

/*
 * The participant's installed transports, a PRESPairSequence of (transport
 * class id, message_size_max): the count, then the two words of each.
 */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeTransportInfoSeq);
/*
 * Into one buffer of the pool (maximum: the elements it holds); more elements
 * than fit are left unread with a warning. The buffer stays attached.
 */
QELBool DISCBuiltin_deserializeTransportInfoSeq(void *endpointData, REDAFastBufferPool *pool,
                                                PRESPairSequence *sequence, QELCdrStream *stream);
uint32_t DISCBuiltin_getTransportInfoSeqMaxSize(uint32_t currentAlignment, uint32_t maximumElements);

/* A 32-bit flag as one octet (1 when not 0), then a 32-bit word aligned to 4. */
struct DISCBuiltinFlagAndLong {
    uint32_t flag;
    uint32_t value;
};
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeFlagAndLong);
QELBool DISCBuiltin_deserializeFlagAndLong(void *endpointData, void *value, QELCdrStream *stream);
uint32_t DISCBuiltin_getFlagAndLongMaxSize(uint32_t currentAlignment);

/* Security attributes as announced: bitmask, then pluginBitmask. */
struct DISCBuiltinSecurityInfo {
    uint32_t bitmask;
    uint32_t pluginBitmask;
};
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeParticipantSecurityInfo);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeParticipantSecurityInfo);
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeEndpointSecurityInfo);
DISC_BUILTIN_CODEC_DESERIALIZER(DISCBuiltin_deserializeEndpointSecurityInfo);

#define DISC_BUILTIN_DOMAIN_TAG_PROPERTY "dds.domain_participant.domain_tag"
/* The longest domain tag with its zero. */
#define DISC_BUILTIN_DOMAIN_TAG_MAX 256

/*
 * Reads the domain tag into the property list's
 * "dds.domain_participant.domain_tag" entry (adding it, not propagated, when
 * absent; a present one must hold the same tag). A list without entries
 * takes a buffer of the pool first; without one the tag cannot be kept and
 * the read fails. domainTag points at the list's value.
 */
QELBool DISCBuiltin_deserializeDomainTagToPropertyQos(QELCdrStream *stream, PRESPropertyQosPolicy *list,
                                                      const char **domainTag, REDAFastBufferPool *pool,
                                                      int32_t propertyListMaxLength, int32_t propertyStringMaxLength);
/* As DISCBuiltin_deserializeDomainTagToPropertyQos, with a tag already read. */
QELBool DISCBuiltin_addDomainTagToPropertyQos(const char *tag, PRESPropertyQosPolicy *list, const char **domainTag,
                                              REDAFastBufferPool *pool, int32_t propertyListMaxLength,
                                              int32_t propertyStringMaxLength);

#endif
