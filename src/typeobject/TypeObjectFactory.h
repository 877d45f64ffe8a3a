#ifndef QEL_TYPEOBJECT_TYPEOBJECTFACTORY_H
#define QEL_TYPEOBJECT_TYPEOBJECTFACTORY_H

#include "cdr/Stream.h"
#include "cdr/TypeCodeRecord.h"
#include "typeobject/TypeObject.h"

struct REDAFastBufferPool;
struct REDAFastBufferPoolProperty;

/*
 * Makes, copies, deserializes and frees TypeObjects under configured limits,
 * and lends serialization buffers. Every TypeObject handed out sits behind an
 * 8-byte header saying how its block was obtained. No lock: callers
 * serialize their use of one factory.
 */
struct QELCdrTypeObjectFactory {
    REDAFastBufferPool *typeObjectBufferPool;    /* null: no pool */
    REDAFastBufferPool *serializationBufferPool; /* made on first need */
    int32_t maxSerializedLength;                 /* -1: unlimited */
    int32_t maxTypeObjectBufferSize;             /* max deserialized length + 8; -1: unlimited */
    int32_t serializedDynamicAllocationThreshold;
    int32_t deserializedDynamicAllocationThreshold;
};

/* Block header kinds. */
#define QEL_CDR_TYPE_OBJECT_BLOCK_HEAP 0
#define QEL_CDR_TYPE_OBJECT_BLOCK_POOL 1
#define QEL_CDR_TYPE_OBJECT_BLOCK_HEAP_FORM 2

struct QELCdrTypeObjectBlockHeader {
    int32_t allocationKind;
    int32_t deserializedSize; /* -1 for a heap-form TypeObject */
};
#define QEL_CDR_TYPE_OBJECT_BLOCK_HEADER_SIZE 8

/* The table key of a TypeObject: 16 bytes, the primitive kind or the 64-bit id first, zeros after. */
struct QELCdrTypeObjectTypeIdKey {
    unsigned char value[16];
};

QELCdrTypeObjectFactory *QELCdrTypeObjectFactory_new(int32_t maxSerializedLength, int32_t maxDeserializedLength,
                                                     int32_t serializedThreshold, int32_t deserializedThreshold,
                                                     const REDAFastBufferPoolProperty *poolProperty);
QELBool QELCdrTypeObjectFactory_initialize(QELCdrTypeObjectFactory *self, int32_t maxSerializedLength,
                                           int32_t maxDeserializedLength, int32_t serializedThreshold,
                                           int32_t deserializedThreshold,
                                           const REDAFastBufferPoolProperty *poolProperty);
void QELCdrTypeObjectFactory_delete(QELCdrTypeObjectFactory *self);

char *QELCdrTypeObjectFactory_getSerializationBuffer(QELCdrTypeObjectFactory *self, int32_t length);
/* length must be the one the buffer was taken with. */
void QELCdrTypeObjectFactory_returnSerializationBuffer(QELCdrTypeObjectFactory *self, char *buffer, int32_t length);

/* self may be null only with forceHeap set (no limit then). */
QELCdrTypeObject *QELCdrTypeObjectFactory_createTypeObjectBuffer(QELCdrTypeObjectFactory *self,
                                                                 int32_t deserializedSize, QELBool forceHeap);
QELCdrTypeObject *QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(QELCdrTypeObjectFactory *self,
                                                                       const QELCdrTypeCode *typeCode);
QELCdrTypeObject *QELCdrTypeObjectFactory_deserializeTypeObject(QELCdrTypeObjectFactory *self,
                                                                QELCdrTypeObjectTypeIdKey *key, QELCdrStream *stream);
QELCdrTypeObject *QELCdrTypeObjectFactory_copyTypeObject(QELCdrTypeObjectFactory *self,
                                                         const QELCdrTypeObject *source, QELBool forceHeap);
int32_t QELCdrTypeObjectFactory_getTypeObjectSize(QELCdrTypeObjectFactory *self, const QELCdrTypeObject *typeObject);
QELCdrTypeObject *QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(QELCdrTypeObjectFactory *self,
                                                                             QELCdrTypeObjectTypeIdKey *key,
                                                                             const QELCdrTypeCode *typeCode);
QELBool QELCdrTypeObjectFactory_deleteTypeObject(QELCdrTypeObjectFactory *self, QELCdrTypeObject *typeObject);

#endif
