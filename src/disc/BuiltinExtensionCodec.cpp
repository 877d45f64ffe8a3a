#include "disc/BuiltinExtensionCodec.h"

#include "cdr/String.h"
#include "disc/DISCLog.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_BUILTIN);

namespace {

QELBool writeSecurityInfo(const void *value, QELCdrStream *stream)
{
    const DISCBuiltinSecurityInfo *info = (const DISCBuiltinSecurityInfo *)value;
    if (!QELCdrStream_serializeUnsignedLong(stream, info->bitmask)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SERIALIZATION_ERROR_s, "bitmask");
        return QEL_FALSE;
    }
    if (!QELCdrStream_serializeUnsignedLong(stream, info->pluginBitmask)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SERIALIZATION_ERROR_s, "pluginBitmask");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool readSecurityInfo(void *value, QELCdrStream *stream)
{
    DISCBuiltinSecurityInfo *info = (DISCBuiltinSecurityInfo *)value;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &info->bitmask)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESERIALIZATION_ERROR_s, "bitmask");
        return QEL_FALSE;
    }
    if (!QELCdrStream_deserializeUnsignedLong(stream, &info->pluginBitmask)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESERIALIZATION_ERROR_s, "pluginBitmask");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Each element as two aligned words, the layout of a duration. */
QELBool writeTransportInfo(void *, const void *element, QELCdrStream *stream, int32_t, int32_t, int32_t, void *)
{
    return DISCBuiltin_serializeDuration(nullptr, element, stream, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                         QEL_TRUE, nullptr);
}

} // namespace

QELBool DISCBuiltin_serializeTransportInfoSeq(void *, const void *value, QELCdrStream *stream, QELBool,
                                              QELCdrEncapsulationId, QELBool, void *)
{
    const PRESPairSequence *sequence = (const PRESPairSequence *)value;
    if (sequence->length < 0 || sequence->maximum < sequence->length) {
        return QEL_FALSE;
    }
    return QELCdrStream_serializeNonPrimitiveSequence(stream, sequence->buffer, (uint32_t)sequence->length,
                                                      (uint32_t)sequence->maximum, sizeof(PRESPair), writeTransportInfo,
                                                      0, 0, 0, nullptr, nullptr);
}

QELBool DISCBuiltin_deserializeTransportInfoSeq(void *, REDAFastBufferPool *pool, PRESPairSequence *sequence,
                                                QELCdrStream *stream)
{
    void *buffer =
        pool == nullptr ? nullptr : REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FAILURE_s, "transport info pool resources exhausted");
        return QEL_FALSE;
    }
    sequence->buffer = (PRESPair *)buffer;
    sequence->maximum = REDAFastBufferPool_getBufferSize(pool) / (int32_t)sizeof(PRESPair);
    sequence->length = 0;
    uint32_t count = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &count)) {
        return QEL_FALSE;
    }
    if (count > (uint32_t)sequence->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TRANSPORT_INFO_CUT);
        count = (uint32_t)sequence->maximum;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PRESPair *info = &sequence->buffer[i];
        if (!QELCdrStream_deserializeLong(stream, &info->first) ||
            !QELCdrStream_deserializeLong(stream, &info->second)) {
            return QEL_FALSE;
        }
        sequence->length = (int32_t)(i + 1);
    }
    return QEL_TRUE;
}

uint32_t DISCBuiltin_getTransportInfoSeqMaxSize(uint32_t currentAlignment, uint32_t maximumElements)
{
    return ((currentAlignment + 3u) & ~3u) - currentAlignment + 4u + 8u * maximumElements;
}

QELBool DISCBuiltin_serializeFlagAndLong(void *, const void *value, QELCdrStream *stream, QELBool,
                                         QELCdrEncapsulationId, QELBool, void *)
{
    const DISCBuiltinFlagAndLong *pair = (const DISCBuiltinFlagAndLong *)value;
    return QELCdrStream_serializeOctet(stream, pair->flag != 0u ? 1u : 0u) &&
           QELCdrStream_serializeUnsignedLong(stream, pair->value);
}

QELBool DISCBuiltin_deserializeFlagAndLong(void *, void *value, QELCdrStream *stream)
{
    DISCBuiltinFlagAndLong *pair = (DISCBuiltinFlagAndLong *)value;
    uint8_t flag = 0;
    if (!QELCdrStream_deserializeOctet(stream, &flag)) {
        return QEL_FALSE;
    }
    pair->flag = flag != 0u ? 1u : 0u;
    return QELCdrStream_deserializeUnsignedLong(stream, &pair->value);
}

uint32_t DISCBuiltin_getFlagAndLongMaxSize(uint32_t currentAlignment)
{
    return ((currentAlignment + 4u) & ~3u) - currentAlignment + 4u;
}

QELBool DISCBuiltin_serializeParticipantSecurityInfo(void *, const void *value, QELCdrStream *stream, QELBool,
                                                     QELCdrEncapsulationId, QELBool, void *)
{
    return writeSecurityInfo(value, stream);
}

QELBool DISCBuiltin_deserializeParticipantSecurityInfo(void *, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                       void *)
{
    return readSecurityInfo(value, stream);
}

QELBool DISCBuiltin_serializeEndpointSecurityInfo(void *, const void *value, QELCdrStream *stream, QELBool,
                                                  QELCdrEncapsulationId, QELBool, void *)
{
    return writeSecurityInfo(value, stream);
}

QELBool DISCBuiltin_deserializeEndpointSecurityInfo(void *, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    return readSecurityInfo(value, stream);
}

QELBool DISCBuiltin_addDomainTagToPropertyQos(const char *tag, PRESPropertyQosPolicy *list, const char **domainTag,
                                              REDAFastBufferPool *pool, int32_t propertyListMaxLength,
                                              int32_t propertyStringMaxLength)
{
    if (list->entries == nullptr) {
        list->maximum = 0;
        list->length = 0;
        char *buffer = (pool == nullptr || propertyListMaxLength <= 0)
                           ? nullptr
                           : (char *)REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_TEXT_s,
                    "Did not receive the domainTag because domain participant's resource limit: "
                    "participant_property_list_max_length = 0");
            return QEL_FALSE;
        }
        /* Limits larger than the pool's buffers would let the list write past them. */
        if ((int64_t)REDAFastBufferPool_getBufferSize(pool) <
            (int64_t)propertyListMaxLength * (int64_t)sizeof(PRESProperty) + propertyStringMaxLength) {
            REDAFastBufferPool_returnBuffer(pool, buffer);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNMATCHED_MAX_LENGTH_d, REDAFastBufferPool_getBufferSize(pool));
            return QEL_FALSE;
        }
        list->entries = (PRESProperty *)buffer;
        list->maximum = (uint32_t)propertyListMaxLength;
        list->stringCapacity = propertyStringMaxLength;
        list->stringUsed = 0;
        list->stringArea = buffer + (size_t)propertyListMaxLength * sizeof(PRESProperty);
    }
    const char *held = PRESPropertyQosPolicy_getValue(list, DISC_BUILTIN_DOMAIN_TAG_PROPERTY);
    if (held != nullptr) {
        *domainTag = held;
        return strcmp(held, tag) == 0 ? QEL_TRUE : QEL_FALSE;
    }
    if (!PRESPropertyQosPolicy_addStringProperty(list, DISC_BUILTIN_DOMAIN_TAG_PROPERTY, tag)) {
        return QEL_FALSE;
    }
    *domainTag = PRESPropertyQosPolicy_getValue(list, DISC_BUILTIN_DOMAIN_TAG_PROPERTY);
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializeDomainTagToPropertyQos(QELCdrStream *stream, PRESPropertyQosPolicy *list,
                                                      const char **domainTag, REDAFastBufferPool *pool,
                                                      int32_t propertyListMaxLength, int32_t propertyStringMaxLength)
{
    char tag[DISC_BUILTIN_DOMAIN_TAG_MAX];
    return QELCdrStream_deserializeString(stream, tag, sizeof(tag)) &&
                   DISCBuiltin_addDomainTagToPropertyQos(tag, list, domainTag, pool, propertyListMaxLength,
                                                         propertyStringMaxLength)
               ? QEL_TRUE
               : QEL_FALSE;
}
