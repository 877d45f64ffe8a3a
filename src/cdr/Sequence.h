#ifndef QEL_CDR_SEQUENCE_H
#define QEL_CDR_SEQUENCE_H

#include <stdint.h>

#include "cdr/Stream.h"

struct REDABufferManager;

/*
 * Arrays and sequences of primitives and of constructed elements in the
 * version 1 layout: 8- and 16-byte kinds aligned to 8, a wide character 4
 * bytes on the wire. A sequence is a 4-byte length aligned to 4, then the
 * elements. Every length read from data is checked against the bytes left
 * in the window before anything is copied, allocated or skipped.
 */
typedef int32_t QELCdrPrimitiveKind;
#define QEL_CDR_PRIMITIVE_CHAR 0
#define QEL_CDR_PRIMITIVE_WCHAR 1
#define QEL_CDR_PRIMITIVE_OCTET 2
#define QEL_CDR_PRIMITIVE_SHORT 3
#define QEL_CDR_PRIMITIVE_UNSIGNED_SHORT 4
#define QEL_CDR_PRIMITIVE_LONG 5
#define QEL_CDR_PRIMITIVE_UNSIGNED_LONG 6
#define QEL_CDR_PRIMITIVE_LONG_LONG 7
#define QEL_CDR_PRIMITIVE_UNSIGNED_LONG_LONG 8
#define QEL_CDR_PRIMITIVE_FLOAT 9
#define QEL_CDR_PRIMITIVE_DOUBLE 10
#define QEL_CDR_PRIMITIVE_LONG_DOUBLE 11
#define QEL_CDR_PRIMITIVE_BOOLEAN 12
#define QEL_CDR_PRIMITIVE_ENUM 13

/* Wire size, wire alignment and in-memory size of a kind; 0 outside 0-13. */
uint32_t QELCdrPrimitiveKind_getWireSize(QELCdrPrimitiveKind kind);
uint32_t QELCdrPrimitiveKind_getAlignment(QELCdrPrimitiveKind kind);
uint32_t QELCdrPrimitiveKind_getMemorySize(QELCdrPrimitiveKind kind);

/* Element operations of constructed element types (the type plug-in signatures). */
typedef QELBool (*QELCdrSerializeFunction)(void *userData, const void *element, QELCdrStream *stream, int32_t a,
                                           int32_t b, int32_t c, void *parameter);
typedef QELBool (*QELCdrDeserializeFunction)(void *userData, void *element, QELCdrStream *stream, int32_t a,
                                             int32_t b, void *parameter);
typedef QELBool (*QELCdrSkipFunction)(void *userData, QELCdrStream *stream, int32_t a, int32_t b, void *parameter);
typedef uint32_t (*QELCdrGetSerializedSizeFunction)(void *userData, int32_t a, int32_t b, uint32_t currentAlignment,
                                                    const void *element);
typedef uint32_t (*QELCdrGetTypeSerializedSizeFunction)(void *userData, int32_t a, int32_t b,
                                                        uint32_t currentAlignment);
/* Inline-memory element operations: elements placed in memory from a buffer manager. */
typedef QELBool (*QELCdrInlineDeserializeFunction)(void *userData, void *element, QELCdrStream *stream, int32_t a,
                                                   int32_t b, REDABufferManager *manager, void *parameter);
typedef QELBool (*QELCdrGetDeserializedSizeFunction)(void *userData, uint32_t *extraSize, uint32_t runningSize,
                                                     QELCdrStream *stream, void *parameter);
typedef QELBool (*QELCdrInlineCopyFunction)(void *userData, void *destination, REDABufferManager *manager,
                                            const void *source);

/* Primitive arrays. */
QELBool QELCdrStream_serializePrimitiveArray(QELCdrStream *stream, const void *array, uint32_t count,
                                             QELCdrPrimitiveKind kind);
QELBool QELCdrStream_serializePrimitiveArrayNoAlign(QELCdrStream *stream, const void *array, uint32_t count,
                                                    QELCdrPrimitiveKind kind);
QELBool QELCdrStream_deserializePrimitiveArray(QELCdrStream *stream, void *array, uint32_t count,
                                               QELCdrPrimitiveKind kind);
QELBool QELCdrStream_deserializePrimitiveArrayNoAlign(QELCdrStream *stream, void *array, uint32_t count,
                                                      QELCdrPrimitiveKind kind);
QELBool QELCdrStream_copyPrimitiveArray(QELCdrStream *destination, QELCdrStream *source, uint32_t count,
                                        QELCdrPrimitiveKind kind);
QELBool QELCdrStream_skipPrimitiveArray(QELCdrStream *stream, uint32_t count, QELCdrPrimitiveKind kind);
/* Advances without a space check (counting streams have no buffer); fails only on a size beyond 31 bits. */
QELBool QELCdrStream_skipPrimitiveArrayAndGetSize(QELCdrStream *stream, uint32_t count, QELCdrPrimitiveKind kind,
                                                  uint32_t *size);

/* Primitive sequences. */
QELBool QELCdrStream_serializePrimitiveSequence(QELCdrStream *stream, const void *array, uint32_t length,
                                                uint32_t maximum, QELCdrPrimitiveKind kind);
QELBool QELCdrStream_serializePrimitivePointerSequence(QELCdrStream *stream, const void *const *elements,
                                                       uint32_t length, uint32_t maximum, QELCdrPrimitiveKind kind);
QELBool QELCdrStream_deserializePrimitiveSequence(QELCdrStream *stream, void *array, uint32_t *length,
                                                  uint32_t maximum, QELCdrPrimitiveKind kind);
QELBool QELCdrStream_deserializePrimitivePointerSequence(QELCdrStream *stream, void *const *elements,
                                                         uint32_t *length, uint32_t maximum,
                                                         QELCdrPrimitiveKind kind);
QELBool QELCdrStream_copyPrimitiveSequence(QELCdrStream *destination, QELCdrStream *source, uint32_t *length,
                                           uint32_t maximum, QELCdrPrimitiveKind kind);
QELBool QELCdrStream_skipPrimitiveSequence(QELCdrStream *stream, uint32_t *length, QELCdrPrimitiveKind kind);
QELBool QELCdrStream_skipPrimitiveSequenceAndGetSize(QELCdrStream *stream, uint32_t *length,
                                                     QELCdrPrimitiveKind kind, uint32_t *size);

/* Arrays and sequences of constructed elements; every loop stops at the first failing element. */
QELBool QELCdrStream_deserializeNonPrimitiveArray(QELCdrStream *stream, void *array, uint32_t count,
                                                  uint32_t elementSize, QELCdrDeserializeFunction deserialize,
                                                  int32_t a, int32_t b, void *userData, void *parameter);
QELBool QELCdrStream_skipNonPrimitiveArray(QELCdrStream *stream, uint32_t count, uint32_t elementSize,
                                           QELCdrSkipFunction skip, int32_t a, int32_t b, void *userData,
                                           void *parameter);
QELBool QELCdrStream_serializeNonPrimitiveSequence(QELCdrStream *stream, const void *array, uint32_t length,
                                                   uint32_t maximum, uint32_t elementSize,
                                                   QELCdrSerializeFunction serialize, int32_t a, int32_t b,
                                                   int32_t c, void *userData, void *parameter);
QELBool QELCdrStream_serializeNonPrimitivePointerSequence(QELCdrStream *stream, const void *const *elements,
                                                          uint32_t length, uint32_t maximum,
                                                          QELCdrSerializeFunction serialize, int32_t a, int32_t b,
                                                          int32_t c, void *userData, void *parameter);
QELBool QELCdrStream_deserializeNonPrimitiveSequence(QELCdrStream *stream, void *array, uint32_t *length,
                                                     uint32_t maximum, uint32_t elementSize,
                                                     QELCdrDeserializeFunction deserialize, int32_t a, int32_t b,
                                                     void *userData, void *parameter);
QELBool QELCdrStream_deserializeNonPrimitivePointerSequence(QELCdrStream *stream, void *const *elements,
                                                            uint32_t *length, uint32_t maximum,
                                                            QELCdrDeserializeFunction deserialize, int32_t a,
                                                            int32_t b, void *userData, void *parameter);
QELBool QELCdrStream_skipNonPrimitiveSequence(QELCdrStream *stream, uint32_t *length, uint32_t elementSize,
                                              QELCdrSkipFunction skip, int32_t a, int32_t b, void *userData,
                                              void *parameter);

/* Inline memory: elements placed in blocks of a buffer manager. */
QELBool QELCdrStream_deserializeNonPrimitiveSequenceInline(void *userData, void **elements, uint32_t *length,
                                                           QELCdrInlineDeserializeFunction deserialize,
                                                           uint32_t elementSize, REDABufferManager *manager,
                                                           QELCdrStream *stream, void *parameter);
QELBool QELCdrStream_getNonPrimitiveSequenceDeserializedSize(void *userData, uint32_t *size,
                                                             QELCdrGetDeserializedSizeFunction elementSizeFunction,
                                                             uint32_t elementSize, uint32_t currentOffset,
                                                             QELCdrStream *stream, void *parameter);
QELBool QELCdrType_copyNonPrimitiveArrayInline(void *userData, void **elements, const void *source, uint32_t count,
                                               QELCdrInlineCopyFunction copy, uint32_t elementSize,
                                               REDABufferManager *manager);

/* Serialized sizes, without a stream: bytes a value adds at the given offset, leading padding included. */
uint32_t QELCdrType_getNonPrimitiveArrayTypeSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                           QELCdrGetTypeSerializedSizeFunction typeSize, int32_t a,
                                                           int32_t b, void *userData);
uint32_t QELCdrType_getNonPrimitiveSequenceTypeSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                              QELCdrGetTypeSerializedSizeFunction typeSize,
                                                              int32_t a, int32_t b, void *userData);
uint32_t QELCdrType_getNonPrimitiveArraySerializedSize(uint32_t currentAlignment, uint32_t count,
                                                       uint32_t elementSize, QELCdrGetSerializedSizeFunction size,
                                                       int32_t a, int32_t b, const void *array, void *userData);
uint32_t QELCdrType_getNonPrimitivePointerArraySerializedSize(uint32_t currentAlignment, uint32_t count,
                                                              uint32_t elementSize,
                                                              QELCdrGetSerializedSizeFunction size, int32_t a,
                                                              int32_t b, const void *const *elements,
                                                              void *userData);
uint32_t QELCdrType_getNonPrimitiveSequenceSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                          uint32_t elementSize, QELCdrGetSerializedSizeFunction size,
                                                          int32_t a, int32_t b, const void *array, void *userData);
uint32_t QELCdrType_getNonPrimitivePointerSequenceSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                                 uint32_t elementSize,
                                                                 QELCdrGetSerializedSizeFunction size, int32_t a,
                                                                 int32_t b, const void *const *elements,
                                                                 void *userData);

/*
 * Skips a run of equal elements by its period: an element's size depends
 * only on its start modulo 8 (modulo 4 in version 2), so once a phase repeats
 * the whole periods left are passed in one move.
 */
struct QELCdrPeriodTracker {
    int32_t phaseCount[8];
    int32_t phaseOffset[8];
    QELBool periodFound;
    QELBool started;
    int32_t count;
};
void QELCdrPeriodTracker_init(QELCdrPeriodTracker *tracker);
QELBool QELCdrPeriodTracker_advance(QELCdrPeriodTracker *tracker, QELCdrStream *stream, QELBool *done,
                                    int32_t total);

#endif
