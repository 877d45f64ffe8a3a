#include <string.h>

#include "osapi/Heap.h"
#include "reda/BufferManager.h"
#include "reda/FastBufferPool.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectFactory.h"
#include "typeobject/TypeObjectFromTypeCode.h"
#include "typeobject/TypeObjectInline.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectLog.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

namespace {

/* The messages that start with the operation's name go straight to the log's print, as configured for the module. */
#define QELCdrTypeObjectFactory_printDirect(LEVEL, FORMAT, ...)              \
    do {                                                                     \
        if ((QELLogModuleMasks_getVerbosity(QELCdrLog_g_masks) & (LEVEL)) && \
            QELLogModuleMasks_getSubmodules(QELCdrLog_g_masks) != 0) {       \
            QELLog_debugPrint((FORMAT), __func__, ##__VA_ARGS__);            \
        }                                                                    \
    } while (0)

/* The heap form: header and record in one structure. */
struct QELCdrTypeObjectImpl {
    QELCdrTypeObjectBlockHeader header;
    QELCdrTypeObject typeObject;
};
static_assert(sizeof(QELCdrTypeObjectBlockHeader) == QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE, "8-byte header");
static_assert(offsetof(QELCdrTypeObjectImpl, typeObject) == QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE, "record after header");

QELCdrTypeObjectBlockHeader *headerOf(const QELCdrTypeObject *typeObject)
{
    return (QELCdrTypeObjectBlockHeader *)((char *)const_cast<QELCdrTypeObject *>(typeObject) -
                                           QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE);
}

void fillKey(QELCdrTypeObjectTypeIdKey *key, const QELCdrTypeObjectTypeId *typeId)
{
    memset(key->value, 0, sizeof(key->value));
    if (QELCdrTypeObjectTypeId_isPrimitive(typeId)) {
        memcpy(key->value, &typeId->value.primitive_kind, sizeof(typeId->value.primitive_kind));
    } else {
        memcpy(key->value, &typeId->value.id, sizeof(typeId->value.id));
    }
}

} // namespace

QELBool QELCdrTypeObjectFactory_initialize(QELCdrTypeObjectFactory *self, int32_t maxSerializedLength,
                                           int32_t maxDeserializedLength, int32_t serializedThreshold,
                                           int32_t deserializedThreshold,
                                           const REDAFastBufferPoolProperty *poolProperty)
{
    self->typeObjectBufferPool = nullptr;
    self->serializationBufferPool = nullptr;
    if (maxSerializedLength == -1 && serializedThreshold == -1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "max serialized");
        return QEL_FALSE;
    }
    if (serializedThreshold == -1) serializedThreshold = maxSerializedLength;
    if (deserializedThreshold == -1) deserializedThreshold = maxDeserializedLength;
    self->maxSerializedLength = maxSerializedLength;
    self->maxTypeObjectBufferSize =
        maxDeserializedLength == -1 ? -1
        : maxDeserializedLength > 0x7FFFFFFF - QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE
            ? 0x7FFFFFFF
            : maxDeserializedLength + QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE;
    self->serializedDynamicAllocationThreshold = serializedThreshold;
    self->deserializedDynamicAllocationThreshold = deserializedThreshold;
    if (maxDeserializedLength == 0 || deserializedThreshold == 0) return QEL_TRUE;
    REDAFastBufferPoolProperty defaults = {{2, -1, -1}, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE};
    /* A threshold of -1 (unlimited) cannot size pool buffers: then every block comes from the heap. */
    if (deserializedThreshold < 0 || deserializedThreshold > 0x7FFFFFFF - QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE) {
        self->deserializedDynamicAllocationThreshold = 0;
        return QEL_TRUE;
    }
    self->typeObjectBufferPool = REDAFastBufferPool_new(deserializedThreshold + QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE,
                                                        8, poolProperty != nullptr ? poolProperty : &defaults);
    if (self->typeObjectBufferPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "fast buffer pool");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELCdrTypeObjectFactory *QELCdrTypeObjectFactory_new(int32_t maxSerializedLength, int32_t maxDeserializedLength,
                                                     int32_t serializedThreshold, int32_t deserializedThreshold,
                                                     const REDAFastBufferPoolProperty *poolProperty)
{
    QELCdrTypeObjectFactory *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, QELCdrTypeObjectFactory);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObjectFactory structure");
        return nullptr;
    }
    if (!QELCdrTypeObjectFactory_initialize(self, maxSerializedLength, maxDeserializedLength, serializedThreshold,
                                            deserializedThreshold, poolProperty)) {
        QELOsapiHeap_freeStructure(self);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObjectFactory structure");
        return nullptr;
    }
    return self;
}

void QELCdrTypeObjectFactory_delete(QELCdrTypeObjectFactory *self)
{
    if (self == nullptr) return;
    if (self->typeObjectBufferPool != nullptr) REDAFastBufferPool_delete(self->typeObjectBufferPool);
    if (self->serializationBufferPool != nullptr) REDAFastBufferPool_delete(self->serializationBufferPool);
    QELOsapiHeap_freeStructure(self);
}

char *QELCdrTypeObjectFactory_getSerializationBuffer(QELCdrTypeObjectFactory *self, int32_t length)
{
    if (self == nullptr || length <= 0) return nullptr;
    if (self->maxSerializedLength != -1 && length > self->maxSerializedLength) return nullptr;
    if (self->serializedDynamicAllocationThreshold < 0 || length > self->serializedDynamicAllocationThreshold) {
        char *buffer = nullptr;
        if (QELOsapiHeap_allocateBufferAligned(&buffer, length, 8) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObject dynamic serialization buffer");
        }
        return buffer;
    }
    if (self->serializationBufferPool == nullptr) {
        REDAFastBufferPoolProperty property = {{1, 4, 1}, QEL_FALSE, QEL_TRUE, QEL_FALSE, QEL_FALSE};
        self->serializationBufferPool = REDAFastBufferPool_new(self->maxSerializedLength, 8, &property);
        if (self->serializationBufferPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "fast buffer pool");
            return nullptr;
        }
    }
    return (char *)REDAFastBufferPool_getBuffer(self->serializationBufferPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
}

void QELCdrTypeObjectFactory_returnSerializationBuffer(QELCdrTypeObjectFactory *self, char *buffer, int32_t length)
{
    if (self == nullptr || buffer == nullptr) return;
    if (self->serializedDynamicAllocationThreshold < 0 || length > self->serializedDynamicAllocationThreshold) {
        QELOsapiHeap_freeBufferAligned(buffer);
    } else if (self->serializationBufferPool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->serializationBufferPool, buffer);
    }
}

QELCdrTypeObject *QELCdrTypeObjectFactory_createTypeObjectBuffer(QELCdrTypeObjectFactory *self,
                                                                 int32_t deserializedSize, QELBool forceHeap)
{
    if (self == nullptr && !forceHeap) return nullptr;
    /* Refused before any block is asked for: a size of -1 or one that overflows with the header. */
    int64_t total = (int64_t)deserializedSize + QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE;
    if (deserializedSize < 0 || total > 0x7FFFFFFF) {
        QELCdrTypeObjectFactory_printDirect(QEL_LOG_LEVEL_ERROR, "%s:TypeObject deserialized size (%d) < 0\n",
                                            deserializedSize < 0 ? (int)deserializedSize
                                                                 : (int)(int32_t)(uint32_t)total);
        return nullptr;
    }
    if (self != nullptr && self->maxTypeObjectBufferSize != -1 && total > self->maxTypeObjectBufferSize) {
        QELCdrTypeObjectFactory_printDirect(
            QEL_LOG_LEVEL_WARNING,
            "%s:TypeObject deserialized size (%d) exceeds maximum (%d). Increase "
            "participant.resource_limits.type_object_max_deserialized_length\n",
            (int)total, (int)self->maxTypeObjectBufferSize);
        return nullptr;
    }
    QELCdrTypeObjectBlockHeader *header = nullptr;
    if (!forceHeap && self != nullptr && self->typeObjectBufferPool != nullptr &&
        total <= self->deserializedDynamicAllocationThreshold) {
        header = (QELCdrTypeObjectBlockHeader *)REDAFastBufferPool_getBuffer(self->typeObjectBufferPool,
                                                                             REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (header == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObject fast buffer");
            return nullptr;
        }
        header->allocationKind = QEL_CDR_TYPE_OBJECT_BLOCK_POOL;
    } else {
        char *block = nullptr;
        if (QELOsapiHeap_allocateBufferAligned(&block, total, 8) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObject dynamic buffer");
            return nullptr;
        }
        header = (QELCdrTypeObjectBlockHeader *)block;
        header->allocationKind = QEL_CDR_TYPE_OBJECT_BLOCK_HEAP;
    }
    header->deserializedSize = deserializedSize;
    return (QELCdrTypeObject *)((char *)header + QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE);
}

QELBool QELCdrTypeObjectFactory_deleteTypeObject(QELCdrTypeObjectFactory *self, QELCdrTypeObject *typeObject)
{
    if (typeObject == nullptr) return QEL_TRUE;
    QELCdrTypeObjectBlockHeader *header = headerOf(typeObject);
    switch (header->allocationKind) {
    case QEL_CDR_TYPE_OBJECT_BLOCK_POOL:
        if (self != nullptr && self->typeObjectBufferPool != nullptr) {
            REDAFastBufferPool_returnBuffer(self->typeObjectBufferPool, header);
        }
        break;
    case QEL_CDR_TYPE_OBJECT_BLOCK_HEAP: QELOsapiHeap_freeBufferAligned(header); break;
    default:
        QELCdrTypeObject_finalize(typeObject, QEL_TRUE);
        QELOsapiHeap_freeStructure((QELCdrTypeObjectImpl *)header);
        break;
    }
    return QEL_TRUE;
}

QELCdrTypeObject *QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(QELCdrTypeObjectFactory *,
                                                                       const QELCdrTypeCode *typeCode)
{
    QELCdrTypeObjectImpl *impl = nullptr;
    QELOsapiHeap_allocateStructure(&impl, struct QELCdrTypeObjectImpl);
    if (impl == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObject structure");
        return nullptr;
    }
    impl->header.allocationKind = QEL_CDR_TYPE_OBJECT_BLOCK_HEAP_FORM;
    impl->header.deserializedSize = -1;
    if (QELCdrTypeObject_createFromTypeCode(&impl->typeObject, typeCode) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "Convert from TypeCode");
        QELOsapiHeap_freeStructure(impl);
        return nullptr;
    }
    return &impl->typeObject;
}

QELCdrTypeObject *QELCdrTypeObjectFactory_deserializeTypeObject(QELCdrTypeObjectFactory *self,
                                                                QELCdrTypeObjectTypeIdKey *key, QELCdrStream *stream)
{
    if (self == nullptr || stream == nullptr) return nullptr;
    char *savedStart = stream->bufferStart;
    char *savedOrigin = stream->alignmentOrigin;
    int32_t savedLength = stream->bufferLength;
    char *savedPosition = stream->currentPosition;
    int32_t savedInList = stream->inParameterList;
    int32_t before = (int32_t)(savedPosition - savedStart);

    stream->bufferStart = savedPosition;
    stream->alignmentOrigin = savedPosition;
    stream->bufferLength = savedLength - before;
    stream->inParameterList = 0;
    uint32_t size = 0;
    QELBool sized = QELCdrTypeObject_getDeserializedSampleSize(nullptr, &size, QEL_FALSE, QEL_TRUE, 0, QEL_FALSE,
                                                               stream, nullptr);
    stream->bufferStart = savedStart;
    stream->bufferLength = savedLength;
    stream->alignmentOrigin = savedOrigin;
    if (!sized) return nullptr;
    stream->currentPosition = savedPosition;

    QELCdrTypeObject *typeObject = QELCdrTypeObjectFactory_createTypeObjectBuffer(self, (int32_t)size, QEL_FALSE);
    if (typeObject == nullptr) return nullptr;
    REDABufferManager manager = {(int32_t)size, (char *)typeObject, (char *)typeObject, 0};
    stream->bufferStart = savedPosition;
    stream->alignmentOrigin = savedPosition;
    stream->bufferLength = savedLength - before;
    stream->inParameterList = 0;
    QELCdrTypeObject *result = nullptr;
    QELBool ok = QELCdrTypeObject_deserializeIntoBuffer(nullptr, &result, stream, QEL_FALSE, QEL_TRUE, &manager,
                                                        nullptr);
    /* The position is kept relative to the caller's window. */
    stream->bufferStart = savedStart;
    stream->bufferLength = savedLength;
    stream->alignmentOrigin = savedOrigin;
    if (!ok || result != typeObject) {
        QELCdrTypeObjectFactory_deleteTypeObject(self, typeObject);
        return nullptr;
    }
    stream->inParameterList = savedInList;
    if (key != nullptr) fillKey(key, &typeObject->the_type);
    return typeObject;
}

QELCdrTypeObject *QELCdrTypeObjectFactory_copyTypeObject(QELCdrTypeObjectFactory *self,
                                                         const QELCdrTypeObject *source, QELBool forceHeap)
{
    if (source == nullptr) return nullptr;
    int32_t size = headerOf(source)->deserializedSize;
    /* Received in another member order, the source may have had less padding than its copy has. */
    uint32_t copySize = 0;
    if (size >= 0 && QELCdrTypeObject_getCopySize(source, &copySize) && copySize > (uint32_t)size) {
        size = (int32_t)copySize;
    }
    QELCdrTypeObject *copy = QELCdrTypeObjectFactory_createTypeObjectBuffer(self, size, forceHeap);
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObject buffer");
        return nullptr;
    }
    REDABufferManager manager = {size, (char *)copy, (char *)copy, 0};
    QELCdrTypeObject *result = nullptr;
    if (!QELCdrTypeObject_copyIntoBuffer(nullptr, &result, source, &manager) || result != copy) {
        QELCdrTypeObjectFactory_deleteTypeObject(self, copy);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy TypeObject");
        return nullptr;
    }
    return copy;
}

int32_t QELCdrTypeObjectFactory_getTypeObjectSize(QELCdrTypeObjectFactory *, const QELCdrTypeObject *typeObject)
{
    return headerOf(typeObject)->deserializedSize;
}

QELCdrTypeObject *QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(QELCdrTypeObjectFactory *self,
                                                                             QELCdrTypeObjectTypeIdKey *key,
                                                                             const QELCdrTypeCode *typeCode)
{
    static const char *const cannotSerialize =
        "%s: TypeObject cannot be serialized. Increase participant.resource_limits.type_object_max_serialized_length "
        "(%d)\n";
    if (self == nullptr) return nullptr;
    if (self->maxSerializedLength == 0) {
        QELCdrTypeObjectFactory_printDirect(QEL_LOG_LEVEL_WARNING, cannotSerialize, (int)self->maxSerializedLength);
        return nullptr;
    }
    if (self->maxTypeObjectBufferSize == QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE) {
        QELCdrTypeObjectFactory_printDirect(QEL_LOG_LEVEL_WARNING,
                                            "%s: TypeObject cannot be deserialized. Increase "
                                            "participant.resource_limits.type_object_max_deserialized_length (%d)\n",
                                            0);
        return nullptr;
    }
    QELCdrTypeObject *heapForm = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(self, typeCode);
    if (heapForm == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_CREATION_FAILURE_s, "TypeObject from TypeCode");
        return nullptr;
    }
    QELCdrTypeObject *result = nullptr;
    char *buffer = nullptr;
    uint32_t size = QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                                             0, heapForm);
    if (size > 0x7FFFFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "serializationBufferSize exceeds max. integer value");
    } else if ((buffer = QELCdrTypeObjectFactory_getSerializationBuffer(self, (int32_t)size)) == nullptr) {
        QELCdrTypeObjectFactory_printDirect(QEL_LOG_LEVEL_WARNING, cannotSerialize, (int)self->maxSerializedLength);
    } else {
        QELCdrStream stream;
        memset(&stream, 0, sizeof(stream));
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer, (int32_t)size);
        stream.zeroPadding = 1;
        if (!QELCdrTypeObject_serialize(nullptr, heapForm, &stream, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                        QEL_TRUE, nullptr)) {
            QELCdrTypeObjectFactory_printDirect(QEL_LOG_LEVEL_WARNING, cannotSerialize, (int)self->maxSerializedLength);
        } else {
            int32_t written = QELCdrStream_getCurrentPositionOffset(&stream);
            QELCdrStream_setBuffer(&stream, buffer, written);
            QELCdrStream_resetPosition(&stream);
            stream.inParameterList = 0;
            result = QELCdrTypeObjectFactory_deserializeTypeObject(self, key, &stream);
            if (result == nullptr)
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "deserialize TypeObject");
        }
    }
    QELCdrTypeObjectFactory_deleteTypeObject(self, heapForm);
    if (buffer != nullptr) QELCdrTypeObjectFactory_returnSerializationBuffer(self, buffer, (int32_t)size);
    return result;
}
