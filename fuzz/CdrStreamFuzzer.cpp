/*
 * Received CDR data: the input after its first byte is the window of a stream
 * (in an exact-size heap block, so any read past it is caught), read in the
 * byte order the first byte picks as strings, wide strings, primitive and
 * string sequences, a parameter list, a length-prefixed body, an
 * encapsulation header and a serialized TypeCode. A TypeCode that is accepted
 * is walked through every accessor, compared, written in both byte orders and
 * sized as a default sample.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "FuzzSupport.h"
#include "cdr/Md5.h"
#include "cdr/ParameterList.h"
#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "cdr/TypeCode.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

namespace {

struct Window {
    Window(const uint8_t *data, size_t size, uint8_t little) : bytes((char *)malloc(size > 0 ? size : 1))
    {
        memcpy(bytes, data, size);
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, bytes, (int32_t)size);
        QELCdrStream_setEndianness(&stream, little);
    }
    ~Window() { free(bytes); }
    char *bytes;
    QELCdrStream stream;
};

void checkInside(const QELCdrStream &s)
{
    if (s.currentPosition < s.bufferStart || s.currentPosition > s.bufferStart + s.bufferLength) {
        __builtin_trap();
    }
}

void readStrings(const uint8_t *data, size_t size, uint8_t little)
{
    {
        Window w(data, size, little);
        char buffer[64];
        while (QELCdrStream_deserializeString(&w.stream, buffer, sizeof(buffer))) {
            if (strnlen(buffer, sizeof(buffer)) == sizeof(buffer)) __builtin_trap();
        }
        checkInside(w.stream);
    }
    {
        Window w(data, size, little);
        char *text = nullptr;
        QELCdrWchar *wide = nullptr;
        for (int i = 0; i < 8; ++i) {
            if (QELCdrStream_deserializeAndAllocateString(&w.stream, &text, 0x7FFFFFFFu, QEL_TRUE)) {
                (void)strlen(text);
            }
            if (QELCdrStream_deserializeAndAllocateWstring(&w.stream, &wide, 0x7FFFFFFFu, QEL_TRUE)) {
                (void)QELCdrWstring_length(wide);
            }
        }
        QELOsapiHeap_freeString(text);
        QELOsapiHeap_freeArray(wide);
        checkInside(w.stream);
    }
    {
        Window w(data, size, little);
        uint32_t length = 0;
        while (QELCdrStream_skipString(&w.stream, 0xFFFFFFFFu) || QELCdrStream_deserializeStringLength(&w.stream, 0xFFFFFFFFu, &length) ||
               QELCdrStream_skipWstring(&w.stream)) {
        }
        checkInside(w.stream);
    }
    {
        Window w(data, size, little);
        void *strings[4] = {nullptr, nullptr, nullptr, nullptr};
        uint32_t length = 0;
        QELCdrStream_deserializeStringSequence(&w.stream, strings, &length, 4, 0x7FFFFFFFu, little & 1, QEL_TRUE);
        QELCdrType_finalizeStringArray(strings, 4, little & 1);
        QELCdrStream_skipStringSequence(&w.stream, &length, 100, 0);
        checkInside(w.stream);
    }
}

void readSequences(const uint8_t *data, size_t size, uint8_t little)
{
    Window w(data, size, little);
    unsigned char elements[16 * 16];
    for (QELCdrPrimitiveKind kind = 0; kind <= 14; ++kind) {
        uint32_t length = 0, bytes = 0;
        QELCdrStream_deserializePrimitiveSequence(&w.stream, elements, &length, 16, kind);
        QELCdrStream_skipPrimitiveSequenceAndGetSize(&w.stream, &length, kind, &bytes);
        QELCdrStream_skipPrimitiveSequence(&w.stream, &length, kind);
        checkInside(w.stream);
    }
    Window copyFrom(data, size, little);
    Window copyTo(data, size, (uint8_t)!little);
    uint32_t length = 0;
    while (QELCdrStream_copyPrimitiveSequence(&copyTo.stream, &copyFrom.stream, &length, 64, QEL_CDR_PRIMITIVE_WCHAR)) {
    }
    checkInside(copyFrom.stream);
    checkInside(copyTo.stream);
}

void readParameterList(const uint8_t *data, size_t size, uint8_t little)
{
    Window w(data, size, little);
    if (!QELCdrStream_readEncapsulationHeader(&w.stream)) {
        QELCdrStream_resetPosition(&w.stream);
        QELCdrStream_setEndianness(&w.stream, little);
    }
    for (int entries = 0; entries < 1000; ++entries) {
        QELCdrStreamWindow window;
        uint32_t id = 0, length = 0;
        QELBool extended = 0, mustUnderstand = 0;
        if (!QELCdrStream_deserializeParameterHeader(&w.stream, &window, &id, &length, &extended, &mustUnderstand)) {
            break;
        }
        /* Read the body as a length-prefixed buffer of its own, then skip it exactly. */
        QELCdrStreamWindow inner;
        uint32_t innerLength = 0;
        if (QELCdrStream_deserializeLengthPrefixedBuffer(&w.stream, &innerLength, nullptr, &inner)) {
            char buffer[32];
            QELCdrStream_deserializeString(&w.stream, buffer, sizeof(buffer));
            QELCdrStream_restoreParameterBuffer(&w.stream, &inner, innerLength);
        }
        checkInside(w.stream);
        QELCdrStream_restoreParameterBuffer(&w.stream, &window, length);
        checkInside(w.stream);
        if (!extended && id == QEL_CDR_PID_LIST_END) {
            break;
        }
    }
    unsigned char digest[16];
    QELCdrStream_computeMD5(&w.stream, digest);
}

void walkTypeCode(const QELCdrTypeCode *tc, int depth)
{
    if (tc == nullptr || depth > 8) {
        return;
    }
    DDS_TCKind kind = 0;
    uint32_t count = 0, value = 0;
    int32_t signedValue = 0;
    int16_t shortValue = 0;
    uint16_t representations = 0;
    uint8_t flags = 0;
    QELBool answer = 0;
    QELCdrTypeCode_getKind(tc, &kind);
    const char *name = QELCdrTypeCode_getName(tc);
    if (name != nullptr) (void)strlen(name);
    QELCdrTypeCode_getLength(tc, &value);
    QELCdrTypeCode_getDefaultIndex(tc, &signedValue);
    QELCdrTypeCode_getTypeModifier(tc, &shortValue);
    QELCdrTypeCode_isAliasPointer(tc, &answer);
    QELCdrTypeCode_getExtensibilityKind(tc, &signedValue);
    if (QELCdrTypeCode_getDimensionCount(tc, &count)) {
        for (uint32_t i = 0; i < count && i < 4; ++i) QELCdrTypeCode_getDimension(tc, i, &value);
    }
    walkTypeCode(QELCdrTypeCode_getContentType(tc), depth + 1);
    walkTypeCode(QELCdrTypeCode_getConcreteBaseType(tc), depth + 1);
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        return;
    }
    for (uint32_t i = 0; i < count && i < 8; ++i) {
        const char *memberName = QELCdrTypeCode_getMemberName(tc, i);
        if (memberName != nullptr) (void)strlen(memberName);
        QELCdrTypeCode_getMemberFlags(tc, i, &flags);
        QELCdrTypeCode_getMemberOrdinal(tc, i, &signedValue);
        QELCdrTypeCode_getMemberBits(tc, i, &shortValue);
        QELCdrTypeCode_getMemberVisibility(tc, i, &shortValue);
        QELCdrTypeCode_getMemberId(tc, i, 0, &signedValue);
        if (QELCdrTypeCode_getMemberLabelCount(tc, i, &value)) {
            for (uint32_t j = 0; j < value && j < 4; ++j) QELCdrTypeCode_getMemberLabel(tc, i, j, &signedValue);
        }
        if (QELCdrTypeCode_getMemberRepresentationCount(tc, i, &representations)) {
            for (uint32_t j = 0; j < representations && j < 4; ++j) {
                QELCdrTypeCode_getMemberId(tc, i, j, &signedValue);
                walkTypeCode(QELCdrTypeCode_getMemberRepresentationType(tc, i, j), depth + 1);
            }
        }
        walkTypeCode(QELCdrTypeCode_getMemberType(tc, i), depth + 1);
    }
}

void useTypeCode(const QELCdrTypeCode *tc)
{
    walkTypeCode(tc, 0);
    QELBool answer = 0;
    bool comparable = QELCdrTypeCode_equals(tc, tc, &answer) != 0;
    QELCdrTypeCode_hasKeyMembers(tc, &answer);
    QELCdrTypeCode_isPlainCdrCompatible(tc, &answer);
    int32_t discriminator = 0;
    QELCdrTypeCode_getUnionDefaultDiscriminator(tc, nullptr, &discriminator, nullptr);
    uint32_t size = 0;
    QELCdrTypeCode_serializeDefaultSample(tc, QEL_TRUE, &size, nullptr);
    alignas(8) static char out[70000];
    for (uint8_t little : {0, 1}) {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, out, (int32_t)sizeof(out));
        QELCdrStream_setEndianness(&stream, little);
        uint32_t maximum = sizeof(out);
        if (QELCdrTypeCode_serialize(nullptr, tc, &stream, 0, 0, 0, &maximum)) {
            /* What was written must be a TypeCode equal to the one read. */
            if (!QELCdrTypeCode_checkSerialized((QELCdrTypeCode *)out) ||
                (comparable && !QELCdrTypeCode_equals(tc, (QELCdrTypeCode *)out, &answer))) {
                __builtin_trap();
            }
        }
        QELCdrStream_resetPosition(&stream);
        if (size < 4096) {
            QELCdrTypeCode_serializeDefaultSample(tc, QEL_FALSE, nullptr, &stream);
        }
    }
}

void readTypeCode(const uint8_t *data, size_t size, uint8_t little, REDAFastBufferPool *pool)
{
    Window w(data, size, little);
    QELCdrTypeCode *tc = nullptr;
    if (QELCdrTypeCode_deserializeTypeCode(nullptr, &tc, &w.stream, pool, 0, 0, nullptr)) {
        useTypeCode(tc);
        REDAFastBufferPool_returnBuffer(pool, tc);
    }
    /* The accessors alone must also stay inside a TypeCode nobody checked. */
    if (size >= 6 && (size_t)QELCdrTypeCode_getStreamLength((QELCdrTypeCode *)w.bytes) <= size &&
        QELCdrTypeCode_isSerialized((QELCdrTypeCode *)w.bytes) && ((uintptr_t)w.bytes % 4) == 0) {
        walkTypeCode((QELCdrTypeCode *)w.bytes, 0);
        QELBool answer = 0;
        QELCdrTypeCode_equals((QELCdrTypeCode *)w.bytes, (QELCdrTypeCode *)w.bytes, &answer);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static REDAFastBufferPool *pool = nullptr;
    if (pool == nullptr) {
        FuzzSupport_quietLogs();
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool = REDAFastBufferPool_new(65536, 8, &property);
    }
    if (size < 1) {
        return 0;
    }
    uint8_t selector = data[0];
    uint8_t little = selector & 1;
    data += 1;
    size -= 1;
    switch ((selector >> 1) % 4) {
    case 0:
        readStrings(data, size, little);
        break;
    case 1:
        readSequences(data, size, little);
        break;
    case 2:
        readParameterList(data, size, little);
        break;
    default:
        readTypeCode(data, size, little, pool);
        break;
    }
    return 0;
}
