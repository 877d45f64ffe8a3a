#ifndef QEL_CDR_STREAM_H
#define QEL_CDR_STREAM_H

#include <stdint.h>
#include <string.h>

#include "osapi/Types.h"

/*
 * The cursor through which every serializer writes and reads CDR data. It
 * covers one caller-owned window of bytes; every alignment counts from
 * alignmentOrigin (which moves past encapsulation and member headers), never
 * from bufferStart.
 *
 * Padding: with zeroPadding clear, bytes skipped by alignment keep whatever
 * the buffer held. A stream whose bytes leave the process (wire, file, key
 * hash) must be set up with zeroPadding on, or stale bytes of pooled buffers
 * go out with it.
 */
struct QELCdrStream {
    char *bufferStart;
    char *alignmentOrigin;
    char *savedAlignmentOrigin;
    int32_t bufferLength;
    char *currentPosition;
    int32_t byteSwap;         /* data byte order differs from the machine's */
    uint8_t streamEndianness; /* 1 little-endian, 0 big-endian */
    uint8_t nativeEndianness; /* 1 little-endian, 0 big-endian */
    uint16_t encapsulationId;
    int32_t zeroPadding;
    int32_t reserved1;
    int32_t reserved2;
    uint16_t encapsulationOptions;
    int32_t inParameterList;
    int32_t reserved3;
    void *enclosingWindow;
    int32_t useExtendedMemberHeaders;
    int32_t reserved4;
};

/* The part of a stream a caller keeps while a member or length-prefixed body is the window. */
struct QELCdrStreamWindow {
    char *bufferStart;
    char *alignmentOrigin;
    int32_t bufferLength;
};

/* Encapsulation identifiers; bit 0 is the byte order (odd: little-endian), above 5 is version 2. */
typedef uint16_t QELCdrEncapsulationId;
#define QEL_CDR_ENCAPSULATION_ID_CDR_BE ((QELCdrEncapsulationId)0)
#define QEL_CDR_ENCAPSULATION_ID_CDR_LE ((QELCdrEncapsulationId)1)
#define QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE ((QELCdrEncapsulationId)2)
#define QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE ((QELCdrEncapsulationId)3)
#define QEL_CDR_ENCAPSULATION_ID_CDR2_BE ((QELCdrEncapsulationId)6)
#define QEL_CDR_ENCAPSULATION_ID_CDR2_LE ((QELCdrEncapsulationId)7)
#define QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE ((QELCdrEncapsulationId)8)
#define QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE ((QELCdrEncapsulationId)9)
#define QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE ((QELCdrEncapsulationId)10)
#define QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE ((QELCdrEncapsulationId)11)
/* The program's own identifiers per encoding version. */
#define QEL_CDR_ENCAPSULATION_ID_NATIVE_V1 QEL_CDR_ENCAPSULATION_ID_CDR_LE
#define QEL_CDR_ENCAPSULATION_ID_NATIVE_V2 QEL_CDR_ENCAPSULATION_ID_CDR2_LE

#define QEL_CDR_ENCAPSULATION_HEADER_SIZE 4

/* Extensibility kinds, as QELCdrEncapsulation_getId and the TypeCode accessors number them. */
#define QEL_CDR_EXTENSIBILITY_FINAL 0
#define QEL_CDR_EXTENSIBILITY_APPENDABLE 1
#define QEL_CDR_EXTENSIBILITY_MUTABLE 2

/* True for the identifiers 0-3 and 6-11. */
inline QELBool QELCdrEncapsulation_isValidId(uint32_t id)
{
    return (id <= 3u || (id >= 6u && id <= 11u)) ? QEL_TRUE : QEL_FALSE;
}
inline QELBool QELCdrEncapsulation_isVersion2(uint32_t id) { return id > 5u ? QEL_TRUE : QEL_FALSE; }
inline QELBool QELCdrEncapsulation_isLittleEndian(uint32_t id) { return (id & 1u) ? QEL_TRUE : QEL_FALSE; }

/* The identifier a type of that extensibility (0, 1, 2) is written with; 0xFFFF for an unknown extensibility. */
QELCdrEncapsulationId QELCdrEncapsulation_getId(QELBool littleEndian, QELBool encodingVersion2,
                                                int32_t extensibilityKind);

/*
 * Wire size and alignment of the primitive TypeCode kinds (1-9, 17-20; 0 for
 * every other kind) per encoding version: index 0 version 1, index 1 version 2.
 * Version 1 aligns to the size with a ceiling of 8, version 2 never beyond 4;
 * a wide character is 4 bytes in version 1 and 2 bytes in version 2.
 */
#define QEL_CDR_TYPECODE_KIND_TABLE_SIZE 24
extern const uint8_t QELCdrEncapsulation_g_primitiveSize[2][QEL_CDR_TYPECODE_KIND_TABLE_SIZE];
extern const uint8_t QELCdrEncapsulation_g_primitiveAlignment[2][QEL_CDR_TYPECODE_KIND_TABLE_SIZE];
uint32_t QELCdrEncapsulation_getPrimitiveSize(uint32_t typeCodeKind, QELBool encodingVersion2);
uint32_t QELCdrEncapsulation_getPrimitiveAlignment(uint32_t typeCodeKind, QELBool encodingVersion2);

/* Lifecycle and position. All return 1 on success, 0 on failure, unless said otherwise. */
QELCdrStream *QELCdrStream_new(void);
void QELCdrStream_delete(QELCdrStream *stream);
/* Inline, as every sample written or read sets a stream up: the defaults, little-endian on a little-endian machine. */
inline void QELCdrStream_init(QELCdrStream *stream)
{
    stream->streamEndianness = 1;
    stream->nativeEndianness = 1;
    stream->byteSwap = 0;
    stream->encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_LE;
    stream->encapsulationOptions = 0;
    stream->zeroPadding = 0;
}
/* Points the stream at a new window: start, origin and position at buffer; parameter-list state cleared. */
inline void QELCdrStream_setBuffer(QELCdrStream *stream, char *buffer, int32_t length)
{
    stream->bufferStart = buffer;
    stream->alignmentOrigin = buffer;
    stream->currentPosition = buffer;
    stream->bufferLength = length;
    stream->reserved1 = 0;
    stream->reserved2 = 0;
    stream->inParameterList = 0;
    stream->reserved3 = 0;
    stream->enclosingWindow = nullptr;
    stream->useExtendedMemberHeaders = 0;
    stream->reserved4 = 0;
}
void QELCdrStream_resetPosition(QELCdrStream *stream);
QELBool QELCdrStream_setCurrentPositionOffset(QELCdrStream *stream, int32_t offset);
QELBool QELCdrStream_incrementCurrentPosition(QELCdrStream *stream, int32_t delta);
QELBool QELCdrStream_copyStreamContent(QELCdrStream *destination, const QELCdrStream *source);
/* Moves the position to the next multiple of alignment from the origin, padding (zeroed with zeroPadding) checked. */
inline QELBool QELCdrStream_align(QELCdrStream *stream, int32_t alignment);
/* The part of QELCdrStream_align that pads: out of line, as most values are already aligned. */
QELBool QELCdrStream_alignWithPadding(QELCdrStream *stream, int32_t alignment);
QELBool QELCdrStream_alignWithZeroPadding(QELCdrStream *stream, int32_t alignment, QELBool zeroPadding);

/* Byte order: sets streamEndianness and byteSwap. */
inline void QELCdrStream_setEndianness(QELCdrStream *stream, uint8_t streamEndianness)
{
    stream->streamEndianness = streamEndianness ? 1 : 0;
    stream->byteSwap = (stream->streamEndianness != stream->nativeEndianness) ? 1 : 0;
}
/* Byte order and encapsulationId from an identifier (odd: little-endian). */
void QELCdrStream_setByteOrderFromEncapsulation(QELCdrStream *stream, QELCdrEncapsulationId id);

/*
 * The 4-byte encapsulation header (identifier and options, both big-endian).
 * Writing refuses the identifiers 4, 5 and above 11, sets the byte order from
 * the identifier, writes the stream's encapsulationOptions, and moves the
 * alignment origin past the header (the old origin goes to
 * savedAlignmentOrigin). Reading refuses the same identifiers, skips the
 * options, sets the byte order and moves the origin the same way.
 */
QELBool QELCdrStream_writeEncapsulationHeader(QELCdrStream *stream, QELCdrEncapsulationId id);
QELBool QELCdrStream_readEncapsulationHeader(QELCdrStream *stream);

QELBool QELCdrStream_serializeShortAsLong(QELCdrStream *stream, uint16_t value);
QELBool QELCdrStream_deserializeLongAsShort(QELCdrStream *stream, uint16_t *value);
/* 8 bytes at the position, neither aligned nor checked: the caller has done both. */
void QELCdrStream_serializeLongLong(QELCdrStream *stream, const void *value);
void QELCdrStream_deserializeLongLong(QELCdrStream *stream, void *value);
/* Reads an aligned 4-byte value and leaves the position where it was, also on failure. */
QELBool QELCdrStream_lookUnsignedLong(QELCdrStream *stream, uint32_t *value);
/* 4 bytes big-endian whatever the stream's order, unaligned; the context is not used. */
QELBool QELCdrStream_serializeUnsignedLongByEndian(void *context, uint32_t value, QELCdrStream *stream);
QELBool QELCdrStream_deserializeUnsignedLongByEndian(void *context, uint32_t *value, QELCdrStream *stream);

/* ---- Inline single values ---- */

/* Room for n bytes at the position (signed comparisons, as the window's length is signed). */
inline QELBool QELCdrStream_checkSize(const QELCdrStream *stream, int64_t n)
{
    int64_t offset = (int64_t)(stream->currentPosition - stream->bufferStart);
    return (n >= 0 && (int64_t)stream->bufferLength >= n && offset >= 0 &&
            offset <= (int64_t)stream->bufferLength - n)
               ? QEL_TRUE
               : QEL_FALSE;
}

inline QELBool QELCdrStream_align(QELCdrStream *stream, int32_t alignment)
{
    if (alignment <= 1) {
        return QEL_TRUE;
    }
    int64_t offset = (int64_t)(stream->currentPosition - stream->alignmentOrigin);
    if (((offset + alignment - 1) & ~(int64_t)(alignment - 1)) == offset) {
        return QEL_TRUE;
    }
    return QELCdrStream_alignWithPadding(stream, alignment);
}

/* Bytes between the position and the end of the window. */
inline int32_t QELCdrStream_getRemainder(const QELCdrStream *stream)
{
    return (int32_t)(stream->bufferLength - (int32_t)(stream->currentPosition - stream->bufferStart));
}

inline int32_t QELCdrStream_getCurrentPositionOffset(const QELCdrStream *stream)
{
    return (int32_t)(stream->currentPosition - stream->bufferStart);
}

/* The largest alignment of the stream's encoding version: 8 for version 1, 4 for version 2. */
inline int32_t QELCdrStream_getMaxAlignment(const QELCdrStream *stream)
{
    return QELCdrEncapsulation_isVersion2(stream->encapsulationId) ? 4 : 8;
}

/* Copies n bytes, reversed when byteSwap is set; no check. */
inline void QELCdrStream_putBytes(QELCdrStream *stream, const void *value, uint32_t n)
{
    const unsigned char *in = (const unsigned char *)value;
    unsigned char *out = (unsigned char *)stream->currentPosition;
    if (!stream->byteSwap || n == 1) {
        memcpy(out, in, n);
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = in[n - 1 - i];
        }
    }
    stream->currentPosition += n;
}

inline void QELCdrStream_getBytes(QELCdrStream *stream, void *value, uint32_t n)
{
    unsigned char *out = (unsigned char *)value;
    const unsigned char *in = (const unsigned char *)stream->currentPosition;
    if (!stream->byteSwap || n == 1) {
        memcpy(out, in, n);
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = in[n - 1 - i];
        }
    }
    stream->currentPosition += n;
}

/* One primitive of n bytes (1, 2, 4, 8 or 16) at the given alignment: align, check, copy in the data's order. */
inline QELBool QELCdrStream_serializePrimitive(QELCdrStream *stream, const void *value, uint32_t n,
                                               int32_t alignment)
{
    if (alignment > 1 && !QELCdrStream_align(stream, alignment)) {
        return QEL_FALSE;
    }
    if (!QELCdrStream_checkSize(stream, n)) {
        return QEL_FALSE;
    }
    QELCdrStream_putBytes(stream, value, n);
    return QEL_TRUE;
}

inline QELBool QELCdrStream_deserializePrimitive(QELCdrStream *stream, void *value, uint32_t n, int32_t alignment)
{
    if (alignment > 1 && !QELCdrStream_align(stream, alignment)) {
        return QEL_FALSE;
    }
    if (!QELCdrStream_checkSize(stream, n)) {
        return QEL_FALSE;
    }
    QELCdrStream_getBytes(stream, value, n);
    return QEL_TRUE;
}

/*
 * Typed values, aligned as the stream's encoding version asks (an 8- or
 * 16-byte value to 8 in version 1, to 4 in version 2).
 */
inline int32_t QELCdrStream_alignmentOf(const QELCdrStream *stream, uint32_t n)
{
    int32_t maximum = QELCdrStream_getMaxAlignment(stream);
    return (int32_t)n < maximum ? (int32_t)n : maximum;
}

#define QEL_CDR_DEFINE_PRIMITIVE(NAME, TYPE)                                                                 \
    inline QELBool QELCdrStream_serialize##NAME(QELCdrStream *stream, TYPE value)                           \
    {                                                                                                        \
        return QELCdrStream_serializePrimitive(stream, &value, sizeof(TYPE),                                \
                                               QELCdrStream_alignmentOf(stream, sizeof(TYPE)));             \
    }                                                                                                        \
    inline QELBool QELCdrStream_deserialize##NAME(QELCdrStream *stream, TYPE *value)                        \
    {                                                                                                        \
        return QELCdrStream_deserializePrimitive(stream, value, sizeof(TYPE),                               \
                                                 QELCdrStream_alignmentOf(stream, sizeof(TYPE)));           \
    }

QEL_CDR_DEFINE_PRIMITIVE(Octet, uint8_t)
QEL_CDR_DEFINE_PRIMITIVE(Char, char)
QEL_CDR_DEFINE_PRIMITIVE(Boolean, uint8_t)
QEL_CDR_DEFINE_PRIMITIVE(Short, int16_t)
QEL_CDR_DEFINE_PRIMITIVE(UnsignedShort, uint16_t)
QEL_CDR_DEFINE_PRIMITIVE(Long, int32_t)
QEL_CDR_DEFINE_PRIMITIVE(UnsignedLong, uint32_t)
QEL_CDR_DEFINE_PRIMITIVE(Float, float)
QEL_CDR_DEFINE_PRIMITIVE(Double, double)
QEL_CDR_DEFINE_PRIMITIVE(SignedLongLong, int64_t)
QEL_CDR_DEFINE_PRIMITIVE(UnsignedLongLong, uint64_t)
QEL_CDR_DEFINE_PRIMITIVE(Enum, int32_t)

#undef QEL_CDR_DEFINE_PRIMITIVE

#endif
