#include "disc/BuiltinTypeObjectLb.h"

#include "disc/DISCLog.h"
#include "osapi/Compression.h"
#include "typeobject/TypeObjectCdr.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_BUILTIN);

namespace {

const QELOsapiCompressionPlugin *compressionOf(int32_t classId)
{
    switch (classId) {
    case DISC_BUILTIN_COMPRESSION_CLASS_ZLIB:
        return &QELOsapi_g_zlibPlugin;
    case DISC_BUILTIN_COMPRESSION_CLASS_BZIP2:
        return &QELOsapi_g_bzip2Plugin;
    default:
        return nullptr;
    }
}

/* A stream over buffer in the parameter stream's order and padding settings. */
void streamLike(QELCdrStream *temporary, const QELCdrStream *model, char *buffer, int32_t length)
{
    QELCdrStream_init(temporary);
    QELCdrStream_setBuffer(temporary, buffer, length);
    temporary->byteSwap = model->byteSwap;
    temporary->streamEndianness = model->streamEndianness;
    temporary->zeroPadding = model->zeroPadding;
}

QELBool sizeWithinLimits(uint32_t size, const QELCdrTypeObjectFactory *factory)
{
    if (size > 0x7FFFFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "serializedSize exceeds max. integer value");
        return QEL_FALSE;
    }
    if (factory->maxSerializedLength >= 0 && (int32_t)size > factory->maxSerializedLength) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FAILURE_s,
                "TypeObject serializedSize exceeds DDS_DomainParticipantResourceLimitsQosPolicy's "
                "type_object_max_serialized_length");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool compressInto(QELCdrStream *stream, const char *uncompressed, int32_t uncompressedLength,
                     const QELOsapiCompressionPlugin *plugin)
{
    if (!QELCdrStream_serializeLong(stream, plugin->classId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SERIALIZATION_ERROR_s, "classId");
        return QEL_FALSE;
    }
    if (!QELCdrStream_serializeLong(stream, uncompressedLength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SERIALIZATION_ERROR_s, "serializedSize");
        return QEL_FALSE;
    }
    char *lengthPosition = stream->currentPosition;
    if (!QELCdrStream_incrementCurrentPosition(stream, 4)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SERIALIZATION_ERROR_s, "compressedSerializedTypeObject.length");
        return QEL_FALSE;
    }
    int32_t compressedLength = QELCdrStream_getRemainder(stream);
    if (plugin->compress(plugin, stream->currentPosition, &compressedLength, uncompressed, (uint32_t)uncompressedLength,
                         DISC_BUILTIN_COMPRESSION_LEVEL) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_COMPRESSION_ERROR_s, "typeObject");
        return QEL_FALSE;
    }
    char *end = stream->currentPosition + compressedLength;
    stream->currentPosition = lengthPosition;
    if (!QELCdrStream_serializeLong(stream, compressedLength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SERIALIZATION_ERROR_s, "compressedSerializedTypeObject.length");
        return QEL_FALSE;
    }
    stream->currentPosition = end;
    return QEL_TRUE;
}

} // namespace

QELBool DISCBuiltin_serializeTypeObjectLb(void *, const void *value, QELCdrStream *stream, QELBool,
                                          QELCdrEncapsulationId, QELBool, void *endpointPluginQos)
{
    const QELCdrTypeObject *typeObject = (const QELCdrTypeObject *)value;
    const DISCBuiltinTypeObjectLbParams *params = (const DISCBuiltinTypeObjectLbParams *)endpointPluginQos;
    const uint32_t size =
        QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, 0, typeObject);
    if (!sizeWithinLimits(size, params->factory)) {
        return QEL_FALSE;
    }
    char *buffer = QELCdrTypeObjectFactory_getSerializationBuffer(params->factory, (int32_t)size);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GET_FAILURE_s, "serializedBuffer");
        return QEL_FALSE;
    }
    QELCdrStream temporary;
    streamLike(&temporary, stream, buffer, (int32_t)size);
    QELBool ok = QELCdrTypeObject_serialize(nullptr, typeObject, &temporary, QEL_FALSE,
                                            QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, QEL_TRUE, nullptr);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SERIALIZATION_ERROR_s, "typeObject");
    } else {
        const QELOsapiCompressionPlugin *plugin = compressionOf(params->classId);
        if (plugin == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "unsupported compression plugin class-id");
            ok = QEL_FALSE;
        } else {
            ok = compressInto(stream, buffer, QELCdrStream_getCurrentPositionOffset(&temporary), plugin);
        }
    }
    QELCdrTypeObjectFactory_returnSerializationBuffer(params->factory, buffer, (int32_t)size);
    return ok;
}

QELBool DISCBuiltin_deserializeTypeObjectLb(void *, QELCdrTypeObjectFactory *factory, QELCdrTypeObject **typeObject,
                                            QELCdrStream *stream, QELCdrTypeObjectTypeIdKey *rootId)
{
    *typeObject = nullptr;
    int32_t classId = 0;
    if (!QELCdrStream_deserializeLong(stream, &classId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESERIALIZATION_ERROR_s, "classId");
        return QEL_FALSE;
    }
    const QELOsapiCompressionPlugin *plugin = compressionOf(classId);
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "received unsupported compression plugin class-id");
        return QEL_FALSE;
    }
    uint32_t size = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &size)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESERIALIZATION_ERROR_s, "serializedSize");
        return QEL_FALSE;
    }
    if (!sizeWithinLimits(size, factory)) {
        return QEL_FALSE;
    }
    uint32_t compressedLength = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &compressedLength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESERIALIZATION_ERROR_s, "compressedSerializedTypeObject.length");
        return QEL_FALSE;
    }
    if (compressedLength > 0x7FFFFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s,
                "compressedSerializedTypeObject.length exceeds max. integer value");
        return QEL_FALSE;
    }
    if ((int32_t)compressedLength > QELCdrStream_getRemainder(stream)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TEXT_s,
                "received inconsistent TypeObjectLb's compressedSerializedTypeObject.length");
        return QEL_FALSE;
    }
    char *buffer = QELCdrTypeObjectFactory_getSerializationBuffer(factory, (int32_t)size);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GET_FAILURE_s, "serializedBuffer");
        return QEL_FALSE;
    }
    int32_t produced = (int32_t)size;
    /* Fewer octets than announced would leave the TypeObject reading stale ones. */
    if (plugin->uncompress(plugin, buffer, &produced, stream->currentPosition, compressedLength) != 0 ||
        produced != (int32_t)size) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNCOMPRESSION_ERROR_s, "typeObject");
    } else {
        stream->currentPosition += compressedLength;
        QELCdrStream temporary;
        streamLike(&temporary, stream, buffer, (int32_t)size);
        *typeObject = QELCdrTypeObjectFactory_deserializeTypeObject(factory, rootId, &temporary);
        if (*typeObject == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESERIALIZATION_ERROR_s, "typeObject");
        }
    }
    QELCdrTypeObjectFactory_returnSerializationBuffer(factory, buffer, (int32_t)size);
    return *typeObject != nullptr ? QEL_TRUE : QEL_FALSE;
}
