#include "disc/BuiltinVariableCodec.h"

#include <string.h>

#include "cdr/String.h"
#include "disc/DISCLog.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_BUILTIN);

namespace {

QELBool readOctetSequence(REDAFastBufferPool *pool, PRESSequenceOctet *sequence, QELCdrStream *stream)
{
    char *buffer = nullptr;
    int32_t capacity = 0;
    if (!DISCBuiltin_takePoolBuffer(pool, &buffer, &capacity)) {
        return QEL_FALSE;
    }
    sequence->buffer = (DDS_Octet *)buffer;
    sequence->maximum = capacity;
    sequence->length = 0;
    uint32_t length = 0;
    if (!QELCdrStream_deserializePrimitiveSequence(stream, buffer, &length, (uint32_t)capacity,
                                                   QEL_CDR_PRIMITIVE_OCTET)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNMATCHED_MAX_LENGTH_d, capacity);
        return QEL_FALSE;
    }
    sequence->length = (DDS_Long)length;
    return QEL_TRUE;
}

QELBool writeName(const char *name, QELCdrStream *stream)
{
    /* The sample writers send a name only when it is there. */
    return name == nullptr ? QEL_TRUE : QELCdrStream_serializeString(stream, name, DISC_BUILTIN_ENTITY_NAME_MAX);
}

QELBool readName(REDAFastBufferPool *pool, char **name, QELCdrStream *stream)
{
    char *buffer = nullptr;
    int32_t capacity = 0;
    if (!DISCBuiltin_takePoolBuffer(pool, &buffer, &capacity)) {
        return QEL_FALSE;
    }
    *name = buffer;
    buffer[0] = '\0';
    const uint32_t room = capacity < DISC_BUILTIN_ENTITY_NAME_MAX ? (uint32_t)capacity : DISC_BUILTIN_ENTITY_NAME_MAX;
    /*
     * A peer may name its entity at any length; one whose name is longer than we hold goes without it rather than
     * unknown. A string that is not whole within its value still fails.
     */
    QELCdrStream probe = *stream;
    uint32_t length = 0;
    if (QELCdrStream_deserializeUnsignedLong(&probe, &length) && length > room &&
        QELCdrStream_checkSize(&probe, (int64_t)length) && probe.currentPosition[length - 1] == '\0') {
        REDAFastBufferPool_returnBuffer(pool, buffer);
        *name = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_NAME_TOO_LONG_u, length - 1u);
        probe.currentPosition += length;
        *stream = probe;
        return QEL_TRUE;
    }
    return QELCdrStream_deserializeString(stream, buffer, room);
}

void logSerializeFailure(const char *step)
{
    if (step != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FAILURE_s, step);
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FAILURE_s, "property list serialization error");
}

} // namespace

QELBool DISCBuiltin_takePoolBuffer(REDAFastBufferPool *pool, char **buffer, int32_t *capacity)
{
    if (pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNMATCHED_MAX_LENGTH_d, 0);
        return QEL_FALSE;
    }
    *buffer = (char *)REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (*buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_OUT_OF_BUFFERS);
        return QEL_FALSE;
    }
    *capacity = REDAFastBufferPool_getBufferSize(pool);
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializeOctetSequenceQosPolicy(void *, const void *value, QELCdrStream *stream, QELBool,
                                                    QELCdrEncapsulationId, QELBool, void *)
{
    const PRESSequenceOctet *sequence = (const PRESSequenceOctet *)value;
    if (sequence->length < 0 || sequence->maximum < 0) {
        return QEL_FALSE;
    }
    return QELCdrStream_serializePrimitiveSequence(stream, sequence->buffer, (uint32_t)sequence->length,
                                                   (uint32_t)sequence->maximum, QEL_CDR_PRIMITIVE_OCTET);
}

QELBool DISCBuiltin_deserializeUserDataQosPolicy(void *pool, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                 void *)
{
    return readOctetSequence((REDAFastBufferPool *)pool, (PRESSequenceOctet *)value, stream);
}

QELBool DISCBuiltin_deserializeGroupDataQosPolicy(void *pool, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                  void *)
{
    return readOctetSequence((REDAFastBufferPool *)pool, (PRESSequenceOctet *)value, stream);
}

QELBool DISCBuiltin_deserializeTopicDataQosPolicy(void *pool, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                  void *)
{
    return readOctetSequence((REDAFastBufferPool *)pool, (PRESSequenceOctet *)value, stream);
}

uint32_t DISCBuiltin_getOctetSequenceQosPolicyMaxSize(uint32_t currentAlignment, uint32_t octets)
{
    return DISCBuiltin_pad4(currentAlignment) + 4u + octets;
}

QELBool DISCBuiltin_serializePartitionQosPolicy(void *, const void *value, QELCdrStream *stream, QELBool,
                                                QELCdrEncapsulationId, QELBool, void *)
{
    const PRESPartitionQosPolicy *partition = (const PRESPartitionQosPolicy *)value;
    if (partition->buffer == nullptr || partition->length < 0) {
        return QEL_FALSE;
    }
    char *countPosition = stream->currentPosition;
    if (!QELCdrStream_incrementCurrentPosition(stream, 4)) {
        return QEL_FALSE;
    }
    /* Names and their ends must lie within the held characters and the zero. */
    const char *end = partition->buffer + partition->length + 1;
    uint32_t count = 0;
    const char *name = partition->buffer;
    for (;;) {
        const char *stop = name;
        while (stop < end && *stop != ',' && *stop != '\0') {
            ++stop;
        }
        if (stop >= end) {
            return QEL_FALSE;
        }
        const uint32_t nameLength = (uint32_t)(stop - name);
        if (!QELCdrStream_serializeUnsignedLong(stream, nameLength + 1u) ||
            !QELCdrStream_checkSize(stream, (int64_t)nameLength + 1)) {
            return QEL_FALSE;
        }
        memcpy(stream->currentPosition, name, nameLength);
        stream->currentPosition[nameLength] = '\0';
        stream->currentPosition += nameLength + 1u;
        ++count;
        if (*stop == '\0') {
            break;
        }
        name = stop + 1;
    }
    char *valueEnd = stream->currentPosition;
    stream->currentPosition = countPosition;
    const QELBool written = QELCdrStream_serializeUnsignedLong(stream, count);
    stream->currentPosition = valueEnd;
    return written;
}

QELBool DISCBuiltin_deserializePartitionQosPolicy(void *pool, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                  void *)
{
    PRESPartitionQosPolicy *partition = (PRESPartitionQosPolicy *)value;
    char *buffer = nullptr;
    int32_t capacity = 0;
    if (!DISCBuiltin_takePoolBuffer((REDAFastBufferPool *)pool, &buffer, &capacity)) {
        return QEL_FALSE;
    }
    partition->buffer = buffer;
    partition->maximum = capacity;
    partition->length = 0;
    buffer[0] = '\0';
    uint32_t count = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &count)) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0;
        if (!QELCdrStream_deserializeUnsignedLong(stream, &nameLength)) {
            return QEL_FALSE;
        }
        /* A name without even its zero octet would put the ',' before the buffer's held text. */
        if (nameLength == 0u || nameLength > (uint32_t)(capacity - partition->length) ||
            !QELCdrStream_checkSize(stream, nameLength)) {
            return QEL_FALSE;
        }
        /*
         * The names are held joined with ',', so one that holds a ',' would come apart into names of partitions its
         * endpoint is not in, and one with a zero before its end would hide every name after it. Such an endpoint
         * is better not known than matched with partitions it does not name.
         */
        const char *name = stream->currentPosition;
        if (memchr(name, ',', nameLength - 1u) != nullptr || memchr(name, '\0', nameLength - 1u) != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_DESERIALIZATION_ERROR_s, "partition name that cannot be held");
            return QEL_FALSE;
        }
        memcpy(buffer + partition->length, name, nameLength);
        stream->currentPosition += nameLength;
        partition->length += (DDS_Long)nameLength;
        buffer[partition->length - 1] = ',';
    }
    if (partition->length > 0) {
        partition->length -= 1;
        buffer[partition->length] = '\0';
    }
    return QEL_TRUE;
}

uint32_t DISCBuiltin_getPartitionQosPolicyMaxSize(uint32_t currentAlignment, uint32_t names, uint32_t characters)
{
    return DISCBuiltin_pad4(currentAlignment) + 4u + 7u * names + characters;
}

QELBool DISCBuiltin_serializeEntityNameQosPolicyName(void *, const void *value, QELCdrStream *stream, QELBool,
                                                     QELCdrEncapsulationId, QELBool, void *)
{
    return writeName(((const PRESEntityNameQosPolicy *)value)->name, stream);
}

QELBool DISCBuiltin_serializeEntityNameQosPolicyRole(void *, const void *value, QELCdrStream *stream, QELBool,
                                                     QELCdrEncapsulationId, QELBool, void *)
{
    return writeName(((const PRESEntityNameQosPolicy *)value)->role_name, stream);
}

QELBool DISCBuiltin_deserializeEntityNameQosPolicyName(void *pool, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                       void *)
{
    return readName((REDAFastBufferPool *)pool, &((PRESEntityNameQosPolicy *)value)->name, stream);
}

QELBool DISCBuiltin_deserializeEntityNameQosPolicyRole(void *pool, void *value, QELCdrStream *stream, QELBool, QELBool,
                                                       void *)
{
    return readName((REDAFastBufferPool *)pool, &((PRESEntityNameQosPolicy *)value)->role_name, stream);
}

uint32_t DISCBuiltin_getEntityNameQosPolicyMaxSize(uint32_t currentAlignment)
{
    const uint32_t valueSize = 4u + DISC_BUILTIN_ENTITY_NAME_MAX;
    const uint32_t firstHeader = DISCBuiltin_pad4(currentAlignment) + 4u;
    const uint32_t secondHeader = DISCBuiltin_pad4(currentAlignment + firstHeader + valueSize) + 4u;
    return firstHeader + secondHeader + 2u * valueSize;
}

QELBool DISCBuiltin_serializePropertyQosPolicy(QELCdrStream *stream, const PRESPropertyQosPolicy *list, uint32_t bound,
                                               QELBool propagatedOnly)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < list->length; ++i) {
        if (!propagatedOnly || list->entries[i].propagate) {
            ++count;
        }
    }
    const int32_t start = QELCdrStream_getCurrentPositionOffset(stream);
    if (!QELCdrStream_serializeUnsignedLong(stream, count)) {
        logSerializeFailure("serialize length");
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < list->length; ++i) {
        const PRESProperty &entry = list->entries[i];
        if (propagatedOnly && !entry.propagate) {
            continue;
        }
        if (entry.name == nullptr || entry.value == nullptr) {
            logSerializeFailure(nullptr);
            return QEL_FALSE;
        }
        const char *strings[2] = {entry.name, entry.value};
        const char *steps[2] = {"serialize name", "serialize value"};
        for (int k = 0; k < 2; ++k) {
            const uint32_t used = (uint32_t)(QELCdrStream_getCurrentPositionOffset(stream) - start);
            if (!QELCdrStream_serializeString(stream, strings[k], bound > used ? bound - used : 0u)) {
                logSerializeFailure(steps[k]);
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_serializePropertyList(void *bound, const void *value, QELCdrStream *stream, QELBool,
                                          QELCdrEncapsulationId, QELBool, void *)
{
    return DISCBuiltin_serializePropertyQosPolicy(stream, (const PRESPropertyQosPolicy *)value,
                                                  *(const uint32_t *)bound, QEL_TRUE);
}

QELBool DISCBuiltin_serializeDataTags(void *bound, const void *value, QELCdrStream *stream, QELBool,
                                      QELCdrEncapsulationId, QELBool, void *)
{
    return DISCBuiltin_serializePropertyQosPolicy(stream, (const PRESPropertyQosPolicy *)value,
                                                  *(const uint32_t *)bound, QEL_FALSE);
}

QELBool DISCBuiltin_deserializePropertyQosPolicyI(PRESPropertyQosPolicy *list, QELCdrStream *stream,
                                                  REDAFastBufferPool *pool, int32_t maximumEntries,
                                                  int32_t stringCapacity, QELBool isProperty, const char *topicName)
{
    const char *kind = isProperty ? "properties" : "data tags";
    const char *topic = (topicName == nullptr || topicName[0] == '\0') ? "unknown" : topicName;
    list->maximum = 0;
    list->length = 0;
    list->entries = nullptr;
    list->stringCapacity = 0;
    list->stringUsed = 0;
    list->stringArea = nullptr;
    uint32_t count = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &count)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FAILURE_s, "property list de-serialization error");
        return QEL_FALSE;
    }
    if (count == 0u) {
        return QEL_TRUE;
    }
    char *buffer = nullptr;
    if (pool != nullptr && maximumEntries > 0 && stringCapacity >= 0) {
        buffer = (char *)REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FAILURE_s, "property pool resources exhausted");
        } else if ((int64_t)REDAFastBufferPool_getBufferSize(pool) <
                   (int64_t)maximumEntries * (int64_t)sizeof(PRESProperty) + stringCapacity) {
            /* Limits that the pool's buffers cannot hold would write past them. */
            REDAFastBufferPool_returnBuffer(pool, buffer);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNMATCHED_MAX_LENGTH_d, REDAFastBufferPool_getBufferSize(pool));
            return QEL_FALSE;
        }
    }
    if (buffer == nullptr) {
        if (isProperty) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_LIST_NOT_RECEIVED_ss, "property",
                    "participant/writer/reader_property_list_max_length");
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_LIST_NOT_RECEIVED_ss, "data tag",
                    "writer/reader_data_tag_list_max_length");
        }
        return QEL_TRUE;
    }
    if (count > (uint32_t)maximumEntries) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_NOT_ENOUGH_RESOURCES_ss, kind, topic);
        count = (uint32_t)maximumEntries;
    }
    list->maximum = (uint32_t)maximumEntries;
    list->entries = (PRESProperty *)buffer;
    list->stringCapacity = stringCapacity;
    list->stringArea = buffer + (size_t)maximumEntries * sizeof(PRESProperty);
    for (uint32_t i = 0; i < count; ++i) {
        PRESProperty *entry = &list->entries[i];
        char *strings[2] = {nullptr, nullptr};
        for (int k = 0; k < 2; ++k) {
            char *at = list->stringArea + list->stringUsed;
            if (!QELCdrStream_deserializeString(stream, at, (uint32_t)(list->stringCapacity - list->stringUsed))) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_NOT_ENOUGH_RESOURCES_ss, kind, topic);
                entry->name = nullptr;
                entry->value = nullptr;
                return QEL_TRUE;
            }
            strings[k] = at;
            list->stringUsed += (int32_t)strlen(at) + 1;
        }
        entry->name = strings[0];
        entry->value = strings[1];
        entry->propagate = isProperty ? QEL_TRUE : QEL_FALSE;
        list->length += 1;
    }
    return QEL_TRUE;
}

QELBool DISCBuiltin_deserializePropertyList(QELCdrStream *stream, PRESPropertyQosPolicy *list, REDAFastBufferPool *pool,
                                            int32_t maximumEntries, int32_t stringCapacity, const char *topicName)
{
    return DISCBuiltin_deserializePropertyQosPolicyI(list, stream, pool, maximumEntries, stringCapacity, QEL_TRUE,
                                                     topicName);
}

QELBool DISCBuiltin_deserializeDataTags(QELCdrStream *stream, PRESPropertyQosPolicy *list, REDAFastBufferPool *pool,
                                        int32_t maximumEntries, int32_t stringCapacity, const char *topicName)
{
    return DISCBuiltin_deserializePropertyQosPolicyI(list, stream, pool, maximumEntries, stringCapacity, QEL_FALSE,
                                                     topicName);
}

uint32_t DISCBuiltin_getPropertyQosPolicyMaxSize(uint32_t currentAlignment, uint32_t entries, uint32_t stringOctets)
{
    return DISCBuiltin_pad4(currentAlignment) + 4u + 16u * entries + stringOctets;
}
