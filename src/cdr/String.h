#ifndef QEL_CDR_STRING_H
#define QEL_CDR_STRING_H

#include <stdint.h>

#include "cdr/Stream.h"

/*
 * Strings (4-byte length counting the terminator, then the bytes) and wide
 * strings (4-byte count of 16-bit characters with the terminator, each
 * character 4 bytes on the wire). A null string is length 0, an empty one
 * length 1 and one zero byte. Wide strings in memory are char16_t arrays.
 */
typedef char16_t QELCdrWchar;

QELBool QELCdrStream_serializeString(QELCdrStream *stream, const char *string, uint32_t maximum);
QELBool QELCdrStream_deserializeString(QELCdrStream *stream, char *buffer, uint32_t capacity);
QELBool QELCdrStream_deserializeAndAllocateString(QELCdrStream *stream, char **string, uint32_t maximum,
                                                  QELBool allocate);
QELBool QELCdrStream_copyString(QELCdrStream *destination, QELCdrStream *source, uint32_t maximum);
QELBool QELCdrStream_skipString(QELCdrStream *stream, uint32_t maximum);
QELBool QELCdrStream_deserializeStringLength(QELCdrStream *stream, uint32_t maximum, uint32_t *length);

QELBool QELCdrStream_serializeWstring(QELCdrStream *stream, const QELCdrWchar *string, uint32_t maximum);
QELBool QELCdrStream_deserializeWstring(QELCdrStream *stream, QELCdrWchar *buffer, uint32_t capacity);
QELBool QELCdrStream_deserializeAndAllocateWstring(QELCdrStream *stream, QELCdrWchar **string, uint32_t maximum,
                                                   QELBool allocate);
QELBool QELCdrStream_copyWstring(QELCdrStream *destination, QELCdrStream *source, uint32_t maximum);
QELBool QELCdrStream_skipWstring(QELCdrStream *stream);
QELBool QELCdrStream_getWstringSerializedByteLength(QELCdrStream *stream, uint32_t unused, uint32_t *size);

/*
 * Arrays and sequences of strings. strings is an array of string pointers
 * (char * or QELCdrWchar *); the pointer variants take an array of addresses
 * of such pointers. wide = 1 selects wide strings.
 */
QELBool QELCdrStream_serializeStringArray(QELCdrStream *stream, void *const *strings, uint32_t count,
                                          uint32_t maximum, int32_t wide);
QELBool QELCdrStream_serializeStringPointerArray(QELCdrStream *stream, void *const *const *elements, uint32_t count,
                                                 uint32_t maximum, int32_t wide);
QELBool QELCdrStream_deserializeStringArray(QELCdrStream *stream, void **strings, uint32_t count, uint32_t maximum,
                                            int32_t wide, QELBool allocate);
QELBool QELCdrStream_deserializeStringPointerArray(QELCdrStream *stream, void **const *elements, uint32_t count,
                                                   uint32_t maximum, int32_t wide, QELBool allocate);
QELBool QELCdrStream_skipStringArray(QELCdrStream *stream, uint32_t count, uint32_t maximum, int32_t wide);
QELBool QELCdrStream_serializeStringSequence(QELCdrStream *stream, void *const *strings, uint32_t length,
                                             uint32_t maximum, uint32_t elementMaximum, int32_t wide);
QELBool QELCdrStream_serializeStringPointerSequence(QELCdrStream *stream, void *const *const *elements,
                                                    uint32_t length, uint32_t maximum, uint32_t elementMaximum,
                                                    int32_t wide);
QELBool QELCdrStream_deserializeStringSequence(QELCdrStream *stream, void **strings, uint32_t *length,
                                               uint32_t maximum, uint32_t elementMaximum, int32_t wide,
                                               QELBool allocate);
QELBool QELCdrStream_deserializeStringPointerSequence(QELCdrStream *stream, void **const *elements, uint32_t *length,
                                                      uint32_t maximum, uint32_t elementMaximum, int32_t wide,
                                                      QELBool allocate);
QELBool QELCdrStream_skipStringSequence(QELCdrStream *stream, uint32_t *length, uint32_t maximum, int32_t wide);

/* Memory helpers. */
uint32_t QELCdrWstring_length(const QELCdrWchar *string);
QELBool QELCdrType_copyString(char **destination, const char *source, uint32_t capacity, QELBool reallocate);
QELBool QELCdrType_initializeStringArray(void **array, uint32_t count, uint32_t capacity, int32_t wide);
QELBool QELCdrType_finalizeStringArray(void **array, uint32_t count, int32_t wide);

/* Serialized sizes at an offset from the alignment origin, leading padding included. */
uint32_t QELCdrType_getStringArrayTypeSerializedSize(uint32_t currentAlignment, uint32_t count, uint32_t maximumLength,
                                                     int32_t wide);
uint32_t QELCdrType_getStringSequenceTypeSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                        uint32_t maximumLength, int32_t wide);
uint32_t QELCdrType_getStringArraySerializedSize(uint32_t currentAlignment, uint32_t count, void *const *strings,
                                                 int32_t wide);
uint32_t QELCdrType_getStringPointerArraySerializedSize(uint32_t currentAlignment, uint32_t count,
                                                        void *const *const *elements, int32_t wide);
uint32_t QELCdrType_getStringSequenceSerializedSize(uint32_t currentAlignment, void *const *strings, uint32_t count,
                                                    int32_t wide);
uint32_t QELCdrType_getStringPointerSequenceSerializedSize(uint32_t currentAlignment, void *const *const *elements,
                                                           uint32_t count, int32_t wide);

#endif
