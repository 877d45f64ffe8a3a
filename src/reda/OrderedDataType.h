#ifndef QEL_REDA_ORDEREDDATATYPE_H
#define QEL_REDA_ORDEREDDATATYPE_H

#include <stddef.h>
#include <stdint.h>

#include "osapi/Types.h"
#include "reda/Buffer.h"

/* A fixed-size value that can be ordered and printed: a table key or record area. */
typedef int (*REDAOrderedDataTypeCompareFunction)(const void *left, const void *right);
typedef void (*REDAOrderedDataTypePrintFunction)(const void *value, const char *name, int indent);

struct REDAOrderedDataType {
    int32_t size;
    int32_t alignment;
    REDAOrderedDataTypeCompareFunction compare;
    REDAOrderedDataTypePrintFunction print;
};

/* Null when the type is null or the size negative (the type is then left unchanged). */
REDAOrderedDataType *REDAOrderedDataType_define(REDAOrderedDataType *type, int32_t size, int32_t alignment,
                                                REDAOrderedDataTypeCompareFunction compare,
                                                REDAOrderedDataTypePrintFunction print);
REDAOrderedDataTypeCompareFunction REDAOrderedDataType_defineCompareFromSize(int32_t size);

/* Word-by-word compares: -1, 0 or 1. */
int REDAOrderedDataType_compareUInt(const void *left, const void *right);
int REDAOrderedDataType_compareDoubleUInt(const void *left, const void *right);
int REDAOrderedDataType_compareTripleUInt(const void *left, const void *right);
int REDAOrderedDataType_compareQuadUInt(const void *left, const void *right);
int REDAOrderedDataType_compareQuintUInt(const void *left, const void *right);
int REDAOrderedDataType_compareSextUInt(const void *left, const void *right);
int REDAOrderedDataType_compareInt(const void *left, const void *right);
int REDAOrderedDataType_compareDoubleInt(const void *left, const void *right);
int REDAOrderedDataType_compareNullness(const void *left, const void *right);
int REDAOrderedDataType_compareUnsupported(const void *left, const void *right);

/* Compares the upper layers plug in besides the word compares. */
/* Byte-wise order of two 4-byte values (a memory compare, not the word's numeric value). */
int REDAOrderedDataType_compareFourOctets(const void *left, const void *right);
/* Keys of four 32-bit words, such as GUIDs, compared word by word as unsigned numbers. */
int REDAOrderedDataType_compareQuadPointer(const void *left, const void *right);
/* Keys that begin with {high: signed 32-bit, low: unsigned 32-bit}; further bytes are ignored. */
int REDAOrderedDataType_compareSequenceNumber(const void *left, const void *right);
/* Prints a string key: "<label>: " when a label is given, then the string or "NULL". */
void REDAOrderedDataType_printString(const void *value, const char *label, int indent);

void REDAOrderedDataType_printInt(const void *value, const char *name, int indent);
void REDAOrderedDataType_printDoubleInt(const void *value, const char *name, int indent);
void REDAOrderedDataType_printTripleInt(const void *value, const char *name, int indent);
void REDAOrderedDataType_printQuadInt(const void *value, const char *name, int indent);
void REDAOrderedDataType_printQuintInt(const void *value, const char *name, int indent);

/* Write the words into text->pointer; null (and nothing written) when text->length is too small. */
char *REDAOrderedDataType_toStringInt(const void *value, REDABuffer *text);
char *REDAOrderedDataType_toStringQuadInt(const void *value, REDABuffer *text);
char *REDAOrderedDataType_toStringQuintInt(const void *value, REDABuffer *text);

/* Room for toStringQuadInt's longest text: four "0XFFFFFFFF", three commas and the end. */
#define REDA_ORDERED_DATA_TYPE_QUAD_INT_TEXT_LENGTH 44
/*
 * The four words as toStringQuadInt writes them (how log lines name a GUID)
 * in text of size characters; "" when size is below the longest text.
 */
const char *REDAOrderedDataType_quadIntText(const void *value, char *text, size_t size);

/* An element comparing equal to the key in an array sorted by compare, or null. */
void *REDAUtility_binarySearch(const void *key, const void *array, int32_t count, int32_t elementSize,
                               REDAOrderedDataTypeCompareFunction compare);

#endif
