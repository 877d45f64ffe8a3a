#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CdrModelEncoder.h"
#include "cdr/Sequence.h"
#include "cdr/Stream.h"
#include "cdr/String.h"
#include "osapi/Heap.h"

/*
 * Seeded random runs of values of every kind the stream writes (typed
 * primitives, long doubles, strings, wide strings, primitive sequences and
 * arrays, string sequences), in both byte orders and both encoding versions,
 * against a plain encoder. The same runs then check reading, skipping,
 * copying, every truncation of the bytes and lengths that claim more than
 * is there, all over exact-size heap windows.
 */

namespace {

enum StreamModelOpKind {
    kModelPrimitive,
    kModelLongDouble,
    kModelShortAsLong,
    kModelByEndian,
    kModelString,
    kModelWstring,
    kModelSequence,
    kModelArray,
    kModelStringSequence,
    kModelOpKinds
};

/* The kinds the typed inline serializers cover. */
const QELCdrPrimitiveKind kModelTypedKinds[] = {
    QEL_CDR_PRIMITIVE_CHAR,      QEL_CDR_PRIMITIVE_OCTET,
    QEL_CDR_PRIMITIVE_SHORT,     QEL_CDR_PRIMITIVE_UNSIGNED_SHORT,
    QEL_CDR_PRIMITIVE_LONG,      QEL_CDR_PRIMITIVE_UNSIGNED_LONG,
    QEL_CDR_PRIMITIVE_LONG_LONG, QEL_CDR_PRIMITIVE_UNSIGNED_LONG_LONG,
    QEL_CDR_PRIMITIVE_FLOAT,     QEL_CDR_PRIMITIVE_DOUBLE,
    QEL_CDR_PRIMITIVE_BOOLEAN,   QEL_CDR_PRIMITIVE_ENUM,
};

/* Wire size and version 1 alignment per QELCdrPrimitiveKind, written down independently of the stream. */
const uint32_t kModelWireSize[14] = {1, 4, 1, 2, 2, 4, 4, 8, 8, 4, 8, 16, 1, 4};
const uint32_t kModelAlignment[14] = {1, 4, 1, 2, 2, 4, 4, 8, 8, 4, 8, 8, 1, 4};
const uint32_t kModelMemorySize[14] = {1, 2, 1, 2, 2, 4, 4, 8, 8, 4, 8, 16, 1, 4};

struct StreamModelOp {
    int op = kModelPrimitive;
    QELCdrPrimitiveKind kind = QEL_CDR_PRIMITIVE_OCTET;
    uint32_t count = 0;          /* elements of a sequence, array or string sequence */
    uint32_t maximum = 0;        /* sequence maximum, or a string's maximum with its terminator */
    uint32_t elementMaximum = 0; /* each string's maximum in a string sequence */
    bool null = false;
    bool wide = false;
    uint32_t variant = 0; /* which of the equivalent operations writes, reads and skips it */
    std::vector<unsigned char> memory;
    std::u16string wtext; /* a wide string; text in the low bytes for an 8-bit one */
    std::vector<std::u16string> texts;
    std::vector<bool> nulls;
    size_t lengthAt = 0; /* where the model put the op's length field, when it has one */
    size_t end = 0;      /* where the op ends in the model */
};

std::string modelNarrow(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text)
        out += (char)c;
    return out;
}

std::u16string modelText(CdrModelRandom &random, bool wide)
{
    std::u16string text;
    uint32_t length = random.below(random.chance(10) ? 40 : 9);
    for (uint32_t i = 0; i < length; ++i)
        text += (char16_t)(1 + random.below(wide ? 0xFFFF : 0xFF));
    return text;
}

void modelFillMemory(CdrModelRandom &random, QELCdrPrimitiveKind kind, uint32_t count, std::vector<unsigned char> *out)
{
    uint32_t size = kModelMemorySize[kind];
    out->assign((size_t)count * size, 0);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char *element = out->data() + (size_t)i * size;
        if (kind == QEL_CDR_PRIMITIVE_FLOAT) {
            float value = (float)((int32_t)random.next()) / 1024.0f;
            memcpy(element, &value, 4);
        } else if (kind == QEL_CDR_PRIMITIVE_DOUBLE) {
            double value = (double)(int64_t)random.next64() / 3.0;
            memcpy(element, &value, 8);
        } else if (kind == QEL_CDR_PRIMITIVE_BOOLEAN) {
            element[0] = (unsigned char)random.below(2);
        } else {
            for (uint32_t b = 0; b < size; ++b)
                element[b] = (unsigned char)random.next();
        }
    }
}

StreamModelOp modelMakeOp(CdrModelRandom &random)
{
    StreamModelOp op;
    op.op = (int)random.below(kModelOpKinds);
    op.variant = random.below(2);
    switch (op.op) {
    case kModelPrimitive:
        op.kind = kModelTypedKinds[random.below(sizeof(kModelTypedKinds) / sizeof(kModelTypedKinds[0]))];
        modelFillMemory(random, op.kind, 1, &op.memory);
        break;
    case kModelLongDouble:
        op.kind = QEL_CDR_PRIMITIVE_LONG_DOUBLE;
        modelFillMemory(random, op.kind, 1, &op.memory);
        break;
    case kModelShortAsLong:
    case kModelByEndian:
        modelFillMemory(random, QEL_CDR_PRIMITIVE_UNSIGNED_LONG, 1, &op.memory);
        break;
    case kModelString:
    case kModelWstring:
        op.null = random.chance(10);
        op.wtext = modelText(random, op.op == kModelWstring);
        op.maximum = (uint32_t)op.wtext.size() + 1 + random.below(3);
        break;
    case kModelSequence:
    case kModelArray:
        op.kind = (QELCdrPrimitiveKind)random.below(14);
        op.count = random.below(7) + (op.op == kModelArray ? 1 : 0);
        op.maximum = op.count + random.below(3);
        modelFillMemory(random, op.kind, op.count, &op.memory);
        break;
    case kModelStringSequence:
        op.wide = random.chance(50);
        op.count = random.below(4);
        op.maximum = op.count + random.below(3);
        op.elementMaximum = 1;
        for (uint32_t i = 0; i < op.count; ++i) {
            op.texts.push_back(modelText(random, op.wide));
            op.nulls.push_back(random.chance(10));
            if (op.texts.back().size() + 1 > op.elementMaximum)
                op.elementMaximum = (uint32_t)op.texts.back().size() + 1;
        }
        op.elementMaximum += random.below(3);
        break;
    }
    return op;
}

void modelEncodeString(CdrModelEncoder &m, const std::u16string &text, bool null, bool wide)
{
    m.align(4);
    if (null) {
        m.put(0, 4);
        return;
    }
    m.put(text.size() + 1, 4);
    for (char16_t c : text)
        m.put(c, wide ? 4 : 1);
    m.put(0, wide ? 4 : 1);
}

void modelEncodeElements(CdrModelEncoder &m, QELCdrPrimitiveKind kind, const std::vector<unsigned char> &memory,
                         uint32_t count)
{
    m.align(kModelAlignment[kind]);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *element = memory.data() + (size_t)i * kModelMemorySize[kind];
        if (kind == QEL_CDR_PRIMITIVE_WCHAR) {
            m.put((uint32_t)element[0] | ((uint32_t)element[1] << 8), 4);
        } else {
            m.putMemory(element, kModelWireSize[kind]);
        }
    }
}

/* Version 2 caps the typed values' alignment at 4; arrays and sequences keep the version 1 layout. */
void modelEncode(CdrModelEncoder &m, StreamModelOp &op, bool version2)
{
    uint32_t cap = version2 ? 4 : 8;
    switch (op.op) {
    case kModelPrimitive: {
        uint32_t size = kModelWireSize[op.kind];
        m.align(size < cap ? size : cap);
        m.putMemory(op.memory.data(), size);
        break;
    }
    case kModelLongDouble:
        m.align(cap);
        m.putMemory(op.memory.data(), 16);
        break;
    case kModelShortAsLong:
        m.align(4);
        m.put((uint32_t)op.memory[0] | ((uint32_t)op.memory[1] << 8), 4);
        break;
    case kModelByEndian: {
        uint32_t value = 0;
        memcpy(&value, op.memory.data(), 4);
        m.putBigEndian(value, 4);
        break;
    }
    case kModelString:
    case kModelWstring:
        m.align(4);
        op.lengthAt = m.bytes.size();
        modelEncodeString(m, op.wtext, op.null, op.op == kModelWstring);
        break;
    case kModelSequence:
        m.align(4);
        op.lengthAt = m.bytes.size();
        m.put(op.count, 4);
        if (op.count > 0)
            modelEncodeElements(m, op.kind, op.memory, op.count);
        break;
    case kModelArray:
        modelEncodeElements(m, op.kind, op.memory, op.count);
        break;
    case kModelStringSequence:
        m.align(4);
        op.lengthAt = m.bytes.size();
        m.put(op.count, 4);
        for (uint32_t i = 0; i < op.count; ++i)
            modelEncodeString(m, op.texts[i], op.nulls[i], op.wide);
        break;
    }
    op.end = m.bytes.size();
}

QELBool modelWriteTyped(QELCdrStream *s, QELCdrPrimitiveKind kind, const unsigned char *memory)
{
    switch (kind) {
    case QEL_CDR_PRIMITIVE_CHAR: {
        char v;
        memcpy(&v, memory, 1);
        return QELCdrStream_serializeChar(s, v);
    }
    case QEL_CDR_PRIMITIVE_OCTET:
        return QELCdrStream_serializeOctet(s, memory[0]);
    case QEL_CDR_PRIMITIVE_BOOLEAN:
        return QELCdrStream_serializeBoolean(s, memory[0]);
    case QEL_CDR_PRIMITIVE_SHORT: {
        int16_t v;
        memcpy(&v, memory, 2);
        return QELCdrStream_serializeShort(s, v);
    }
    case QEL_CDR_PRIMITIVE_UNSIGNED_SHORT: {
        uint16_t v;
        memcpy(&v, memory, 2);
        return QELCdrStream_serializeUnsignedShort(s, v);
    }
    case QEL_CDR_PRIMITIVE_LONG: {
        int32_t v;
        memcpy(&v, memory, 4);
        return QELCdrStream_serializeLong(s, v);
    }
    case QEL_CDR_PRIMITIVE_UNSIGNED_LONG: {
        uint32_t v;
        memcpy(&v, memory, 4);
        return QELCdrStream_serializeUnsignedLong(s, v);
    }
    case QEL_CDR_PRIMITIVE_ENUM: {
        int32_t v;
        memcpy(&v, memory, 4);
        return QELCdrStream_serializeEnum(s, v);
    }
    case QEL_CDR_PRIMITIVE_FLOAT: {
        float v;
        memcpy(&v, memory, 4);
        return QELCdrStream_serializeFloat(s, v);
    }
    case QEL_CDR_PRIMITIVE_DOUBLE: {
        double v;
        memcpy(&v, memory, 8);
        return QELCdrStream_serializeDouble(s, v);
    }
    case QEL_CDR_PRIMITIVE_LONG_LONG: {
        int64_t v;
        memcpy(&v, memory, 8);
        return QELCdrStream_serializeSignedLongLong(s, v);
    }
    case QEL_CDR_PRIMITIVE_UNSIGNED_LONG_LONG: {
        uint64_t v;
        memcpy(&v, memory, 8);
        return QELCdrStream_serializeUnsignedLongLong(s, v);
    }
    }
    return QEL_FALSE;
}

QELBool modelReadTyped(QELCdrStream *s, QELCdrPrimitiveKind kind, unsigned char *memory)
{
    QELBool ok = QEL_FALSE;
    switch (kind) {
    case QEL_CDR_PRIMITIVE_CHAR: {
        char v = 0;
        ok = QELCdrStream_deserializeChar(s, &v);
        memcpy(memory, &v, 1);
        break;
    }
    case QEL_CDR_PRIMITIVE_OCTET:
        ok = QELCdrStream_deserializeOctet(s, memory);
        break;
    case QEL_CDR_PRIMITIVE_BOOLEAN:
        ok = QELCdrStream_deserializeBoolean(s, memory);
        break;
    case QEL_CDR_PRIMITIVE_SHORT: {
        int16_t v = 0;
        ok = QELCdrStream_deserializeShort(s, &v);
        memcpy(memory, &v, 2);
        break;
    }
    case QEL_CDR_PRIMITIVE_UNSIGNED_SHORT: {
        uint16_t v = 0;
        ok = QELCdrStream_deserializeUnsignedShort(s, &v);
        memcpy(memory, &v, 2);
        break;
    }
    case QEL_CDR_PRIMITIVE_LONG: {
        int32_t v = 0;
        ok = QELCdrStream_deserializeLong(s, &v);
        memcpy(memory, &v, 4);
        break;
    }
    case QEL_CDR_PRIMITIVE_UNSIGNED_LONG: {
        uint32_t v = 0;
        ok = QELCdrStream_deserializeUnsignedLong(s, &v);
        memcpy(memory, &v, 4);
        break;
    }
    case QEL_CDR_PRIMITIVE_ENUM: {
        int32_t v = 0;
        ok = QELCdrStream_deserializeEnum(s, &v);
        memcpy(memory, &v, 4);
        break;
    }
    case QEL_CDR_PRIMITIVE_FLOAT: {
        float v = 0;
        ok = QELCdrStream_deserializeFloat(s, &v);
        memcpy(memory, &v, 4);
        break;
    }
    case QEL_CDR_PRIMITIVE_DOUBLE: {
        double v = 0;
        ok = QELCdrStream_deserializeDouble(s, &v);
        memcpy(memory, &v, 8);
        break;
    }
    case QEL_CDR_PRIMITIVE_LONG_LONG: {
        int64_t v = 0;
        ok = QELCdrStream_deserializeSignedLongLong(s, &v);
        memcpy(memory, &v, 8);
        break;
    }
    case QEL_CDR_PRIMITIVE_UNSIGNED_LONG_LONG: {
        uint64_t v = 0;
        ok = QELCdrStream_deserializeUnsignedLongLong(s, &v);
        memcpy(memory, &v, 8);
        break;
    }
    }
    return ok;
}

/* The string sequence's elements as the stream takes them: char * or QELCdrWchar * (null for a null string). */
struct ModelStringPointers {
    explicit ModelStringPointers(const StreamModelOp &op)
    {
        for (uint32_t i = 0; i < op.count; ++i)
            narrow.push_back(modelNarrow(op.texts[i]));
        for (uint32_t i = 0; i < op.count; ++i) {
            void *p = op.nulls[i] ? nullptr : op.wide ? (void *)op.texts[i].c_str() : (void *)narrow[i].c_str();
            strings.push_back(p);
        }
        for (uint32_t i = 0; i < op.count; ++i)
            addresses.push_back(&strings[i]);
    }
    std::vector<std::string> narrow;
    std::vector<void *> strings;
    std::vector<void *const *> addresses;
};

QELBool modelWrite(QELCdrStream *s, const StreamModelOp &op)
{
    switch (op.op) {
    case kModelPrimitive:
        return modelWriteTyped(s, op.kind, op.memory.data());
    case kModelLongDouble:
        return QELCdrStream_serializePrimitive(s, op.memory.data(), 16, QELCdrStream_alignmentOf(s, 16));
    case kModelShortAsLong: {
        uint16_t v;
        memcpy(&v, op.memory.data(), 2);
        return QELCdrStream_serializeShortAsLong(s, v);
    }
    case kModelByEndian: {
        uint32_t v;
        memcpy(&v, op.memory.data(), 4);
        return QELCdrStream_serializeUnsignedLongByEndian(nullptr, v, s);
    }
    case kModelString: {
        std::string text = modelNarrow(op.wtext);
        return QELCdrStream_serializeString(s, op.null ? nullptr : text.c_str(), op.maximum);
    }
    case kModelWstring:
        return QELCdrStream_serializeWstring(s, op.null ? nullptr : op.wtext.c_str(), op.maximum);
    case kModelSequence: {
        if (op.variant == 0) {
            return QELCdrStream_serializePrimitiveSequence(s, op.memory.data(), op.count, op.maximum, op.kind);
        }
        std::vector<const void *> elements;
        for (uint32_t i = 0; i < op.count; ++i)
            elements.push_back(op.memory.data() + i * kModelMemorySize[op.kind]);
        return QELCdrStream_serializePrimitivePointerSequence(s, elements.data(), op.count, op.maximum, op.kind);
    }
    case kModelArray:
        return QELCdrStream_serializePrimitiveArray(s, op.memory.data(), op.count, op.kind);
    case kModelStringSequence: {
        ModelStringPointers p(op);
        int32_t wide = op.wide ? 1 : 0;
        return op.variant == 0 ? QELCdrStream_serializeStringSequence(s, p.strings.data(), op.count, op.maximum,
                                                                      op.elementMaximum, wide)
                               : QELCdrStream_serializeStringPointerSequence(s, p.addresses.data(), op.count,
                                                                             op.maximum, op.elementMaximum, wide);
    }
    }
    return QEL_FALSE;
}

bool modelSameText(const void *string, const std::u16string &expected, bool null, bool wide)
{
    std::u16string want = null ? std::u16string() : expected;
    if (string == nullptr)
        return false;
    if (wide)
        return std::u16string((const char16_t *)string) == want;
    return std::string((const char *)string) == modelNarrow(want);
}

/* Reads the op back; *same tells whether what came back is what was written. */
QELBool modelRead(QELCdrStream *s, const StreamModelOp &op, bool *same)
{
    *same = false;
    switch (op.op) {
    case kModelPrimitive: {
        unsigned char memory[8] = {};
        QELBool ok = modelReadTyped(s, op.kind, memory);
        *same = memcmp(memory, op.memory.data(), kModelMemorySize[op.kind]) == 0;
        return ok;
    }
    case kModelLongDouble: {
        unsigned char memory[16] = {};
        QELBool ok = QELCdrStream_deserializePrimitive(s, memory, 16, QELCdrStream_alignmentOf(s, 16));
        *same = memcmp(memory, op.memory.data(), 16) == 0;
        return ok;
    }
    case kModelShortAsLong: {
        uint16_t v = 0, want = 0;
        QELBool ok = QELCdrStream_deserializeLongAsShort(s, &v);
        memcpy(&want, op.memory.data(), 2);
        *same = v == want;
        return ok;
    }
    case kModelByEndian: {
        uint32_t v = 0, want = 0;
        QELBool ok = QELCdrStream_deserializeUnsignedLongByEndian(nullptr, &v, s);
        memcpy(&want, op.memory.data(), 4);
        *same = v == want;
        return ok;
    }
    case kModelString: {
        if (op.variant == 0) {
            std::unique_ptr<char[]> buffer(new char[op.maximum]);
            QELBool ok = QELCdrStream_deserializeString(s, buffer.get(), op.maximum);
            *same = ok && modelSameText(buffer.get(), op.wtext, op.null, false);
            return ok;
        }
        char *string = nullptr;
        QELBool ok = QELCdrStream_deserializeAndAllocateString(s, &string, op.maximum, QEL_TRUE);
        *same = ok && modelSameText(string, op.wtext, op.null, false);
        QELOsapiHeap_freeString(string);
        return ok;
    }
    case kModelWstring: {
        if (op.variant == 0) {
            std::unique_ptr<char16_t[]> buffer(new char16_t[op.maximum]);
            buffer[0] = 0; /* a null wide string leaves the buffer as it is */
            QELBool ok = QELCdrStream_deserializeWstring(s, buffer.get(), op.maximum);
            *same = ok && modelSameText(buffer.get(), op.wtext, op.null, true);
            return ok;
        }
        QELCdrWchar *string = nullptr;
        QELBool ok = QELCdrStream_deserializeAndAllocateWstring(s, &string, op.maximum, QEL_TRUE);
        *same = ok && modelSameText(string, op.wtext, op.null, true);
        QELOsapiHeap_freeArray(string);
        return ok;
    }
    case kModelSequence: {
        uint32_t size = kModelMemorySize[op.kind];
        uint32_t length = 12345;
        std::vector<unsigned char> back;
        QELBool ok;
        if (op.variant == 0) {
            std::unique_ptr<unsigned char[]> array(new unsigned char[(size_t)op.maximum * size + 1]);
            ok = QELCdrStream_deserializePrimitiveSequence(s, array.get(), &length, op.maximum, op.kind);
            if (ok)
                back.assign(array.get(), array.get() + (size_t)length * size);
        } else {
            std::vector<std::unique_ptr<unsigned char[]>> elements;
            std::vector<void *> pointers;
            for (uint32_t i = 0; i < op.maximum; ++i) {
                elements.emplace_back(new unsigned char[size]);
                pointers.push_back(elements.back().get());
            }
            ok = QELCdrStream_deserializePrimitivePointerSequence(s, pointers.data(), &length, op.maximum, op.kind);
            for (uint32_t i = 0; ok && i < length; ++i)
                back.insert(back.end(), elements[i].get(), elements[i].get() + size);
        }
        *same = ok && length == op.count && back == op.memory;
        return ok;
    }
    case kModelArray: {
        std::unique_ptr<unsigned char[]> array(new unsigned char[op.memory.size()]);
        QELBool ok = QELCdrStream_deserializePrimitiveArray(s, array.get(), op.count, op.kind);
        *same = ok && memcmp(array.get(), op.memory.data(), op.memory.size()) == 0;
        return ok;
    }
    case kModelStringSequence: {
        int32_t wide = op.wide ? 1 : 0;
        std::vector<void *> strings(op.maximum + 1, nullptr);
        std::vector<void **> addresses;
        for (uint32_t i = 0; i < op.maximum; ++i)
            addresses.push_back(&strings[i]);
        uint32_t length = 12345;
        QELBool ok = op.variant == 0 ? QELCdrStream_deserializeStringSequence(s, strings.data(), &length, op.maximum,
                                                                              op.elementMaximum, wide, QEL_TRUE)
                                     : QELCdrStream_deserializeStringPointerSequence(
                                           s, addresses.data(), &length, op.maximum, op.elementMaximum, wide, QEL_TRUE);
        *same = ok && length == op.count;
        for (uint32_t i = 0; *same && i < op.count; ++i) {
            *same = modelSameText(strings[i], op.texts[i], op.nulls[i], op.wide);
        }
        QELCdrType_finalizeStringArray(strings.data(), op.maximum, wide);
        return ok;
    }
    }
    return QEL_FALSE;
}

/* Passes over the op with the skipping and measuring operations; *same as for modelRead. */
QELBool modelSkip(QELCdrStream *s, const StreamModelOp &op, bool *same)
{
    *same = true;
    switch (op.op) {
    case kModelString: {
        if (op.variant == 0)
            return QELCdrStream_skipString(s, op.maximum);
        uint32_t length = 0;
        QELBool ok = QELCdrStream_deserializeStringLength(s, op.maximum, &length);
        *same = length == (op.null ? 0u : (uint32_t)op.wtext.size() + 1);
        return ok;
    }
    case kModelWstring: {
        if (op.variant == 0)
            return QELCdrStream_skipWstring(s);
        uint32_t size = 0;
        QELBool ok = QELCdrStream_getWstringSerializedByteLength(s, 0, &size);
        *same = size == (op.null ? 0u : 4u * ((uint32_t)op.wtext.size() + 1));
        return ok;
    }
    case kModelSequence: {
        uint32_t length = 12345;
        if (op.variant == 0) {
            QELBool ok = QELCdrStream_skipPrimitiveSequence(s, &length, op.kind);
            *same = length == op.count;
            return ok;
        }
        uint32_t size = 12345;
        QELBool ok = QELCdrStream_skipPrimitiveSequenceAndGetSize(s, &length, op.kind, &size);
        *same = length == op.count && size == op.count * kModelWireSize[op.kind];
        return ok;
    }
    case kModelArray:
        return QELCdrStream_skipPrimitiveArray(s, op.count, op.kind);
    case kModelStringSequence: {
        uint32_t length = 12345;
        QELBool ok = QELCdrStream_skipStringSequence(s, &length, op.elementMaximum, op.wide ? 1 : 0);
        *same = length == op.count;
        return ok;
    }
    default:
        return modelRead(s, op, same);
    }
}

/* One run: an optional encapsulation header, then the ops, in one byte order and encoding version. */
struct StreamModelRun {
    bool header = false;
    QELCdrEncapsulationId id = QEL_CDR_ENCAPSULATION_ID_CDR_LE;
    std::vector<StreamModelOp> ops;
    std::vector<unsigned char> bytes;
    size_t headerEnd = 0;
};

const QELCdrEncapsulationId kModelIds[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11};

StreamModelRun modelMakeRun(uint32_t seed, const std::vector<int> &allowed = {})
{
    CdrModelRandom random(seed);
    StreamModelRun run;
    run.header = random.chance(60);
    run.id = kModelIds[random.below(10)];
    uint32_t count = 1 + random.below(12);
    while (run.ops.size() < count) {
        StreamModelOp op = modelMakeOp(random);
        bool ok = allowed.empty();
        for (int a : allowed)
            ok = ok || a == op.op;
        if (ok)
            run.ops.push_back(op);
    }
    CdrModelEncoder m;
    m.little = QELCdrEncapsulation_isLittleEndian(run.id);
    if (run.header) {
        m.putBigEndian(run.id, 2);
        m.putBigEndian(0, 2);
        m.origin = 4;
    }
    run.headerEnd = m.bytes.size();
    for (StreamModelOp &op : run.ops)
        modelEncode(m, op, QELCdrEncapsulation_isVersion2(run.id));
    run.bytes = m.bytes;
    return run;
}

void modelSetUp(QELCdrStream *s, CdrExactWindow &w, const StreamModelRun &run, bool writing)
{
    QELCdrStream_init(s);
    QELCdrStream_setBuffer(s, (char *)w.start, (int32_t)w.size);
    s->zeroPadding = writing ? QEL_TRUE : QEL_FALSE;
    if (!run.header) {
        QELCdrStream_setByteOrderFromEncapsulation(s, run.id);
    }
}

enum ModelPass { kModelWritePass, kModelReadPass, kModelSkipPass };

/*
 * Runs one pass over a window. Returns the index of the first op that
 * failed (ops.size() when none did, -1 when the header failed) and counts
 * values that came back different or ops that ended elsewhere than in the model.
 */
int modelPass(ModelPass pass, const StreamModelRun &run, CdrExactWindow &w, int *mismatches)
{
    QELCdrStream s;
    modelSetUp(&s, w, run, pass == kModelWritePass);
    *mismatches = 0;
    if (run.header) {
        QELBool ok = pass == kModelWritePass ? QELCdrStream_writeEncapsulationHeader(&s, run.id)
                                             : QELCdrStream_readEncapsulationHeader(&s);
        if (!ok)
            return -1;
        if (s.encapsulationId != run.id || s.alignmentOrigin != (char *)w.start + 4)
            ++*mismatches;
    }
    for (size_t i = 0; i < run.ops.size(); ++i) {
        bool same = true;
        QELBool ok = pass == kModelWritePass  ? modelWrite(&s, run.ops[i])
                     : pass == kModelReadPass ? modelRead(&s, run.ops[i], &same)
                                              : modelSkip(&s, run.ops[i], &same);
        if (!ok)
            return (int)i;
        if (!same || QELCdrStream_getCurrentPositionOffset(&s) != (int32_t)run.ops[i].end)
            ++*mismatches;
    }
    return (int)run.ops.size();
}

/* The op that a window of length bytes cuts: the first that ends past it (-1: the header). */
int modelFirstCut(const StreamModelRun &run, size_t length)
{
    if (run.header && length < 4)
        return -1;
    for (size_t i = 0; i < run.ops.size(); ++i) {
        if (run.ops[i].end > length)
            return (int)i;
    }
    return (int)run.ops.size();
}

const int kModelRuns = 400;

} // namespace

TEST(CdrStreamModel, RandomValuesMatchTheModelEncoderAndReadAndSkipBack)
{
    for (uint32_t seed = 1; seed <= kModelRuns; ++seed) {
        StreamModelRun run = modelMakeRun(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " id " << run.id << " header " << run.header);
        int mismatches = 0;
        CdrExactWindow out(nullptr, run.bytes.size(), seed % 8);
        ASSERT_EQ(modelPass(kModelWritePass, run, out, &mismatches), (int)run.ops.size());
        EXPECT_EQ(mismatches, 0);
        ASSERT_EQ(std::vector<unsigned char>(out.start, out.start + out.size), run.bytes);
        for (ModelPass pass : {kModelReadPass, kModelSkipPass}) {
            CdrExactWindow in(run.bytes.data(), run.bytes.size(), (seed + 3) % 8);
            EXPECT_EQ(modelPass(pass, run, in, &mismatches), (int)run.ops.size()) << "pass " << pass;
            EXPECT_EQ(mismatches, 0) << "pass " << pass;
        }
    }
}

/*
 * Every window shorter than the run: the values that fit are written, read
 * and skipped as before, the first that does not fit fails, and nothing is
 * touched past the window's end.
 */
TEST(CdrStreamModel, EveryTruncationFailsAtTheFirstValueThatDoesNotFit)
{
    for (uint32_t seed = 1; seed <= kModelRuns / 4; ++seed) {
        StreamModelRun run = modelMakeRun(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        for (size_t length = 0; length < run.bytes.size(); ++length) {
            SCOPED_TRACE(length);
            int cut = modelFirstCut(run, length);
            size_t good = cut < 0 ? 0 : cut == 0 ? run.headerEnd : run.ops[(size_t)cut - 1].end;
            int mismatches = 0;
            CdrExactWindow out(nullptr, length, length % 8);
            ASSERT_EQ(modelPass(kModelWritePass, run, out, &mismatches), cut);
            EXPECT_EQ(mismatches, 0);
            ASSERT_TRUE(std::equal(run.bytes.begin(), run.bytes.begin() + good, out.start));
            for (ModelPass pass : {kModelReadPass, kModelSkipPass}) {
                CdrExactWindow in(run.bytes.data(), length, (length + 5) % 8);
                EXPECT_EQ(modelPass(pass, run, in, &mismatches), cut) << "pass " << pass;
                EXPECT_EQ(mismatches, 0) << "pass " << pass;
            }
        }
    }
}

/* A length or count that claims more than the rest of the window fails that value, whatever reads it. */
TEST(CdrStreamModel, LengthsBeyondTheDataFailCleanly)
{
    int checked = 0;
    for (uint32_t seed = 1; seed <= kModelRuns; ++seed) {
        StreamModelRun run =
            modelMakeRun(seed, {kModelString, kModelWstring, kModelSequence, kModelStringSequence, kModelPrimitive});
        CdrModelRandom random(seed * 7919u);
        for (size_t i = 0; i < run.ops.size(); ++i) {
            const StreamModelOp &op = run.ops[i];
            if (op.op == kModelPrimitive)
                continue;
            uint32_t remainder = (uint32_t)(run.bytes.size() - (op.lengthAt + 4));
            uint32_t unit = op.op == kModelString     ? 1
                            : op.op == kModelWstring  ? 4
                            : op.op == kModelSequence ? kModelWireSize[op.kind]
                                                      : 4;
            uint32_t beyond = remainder / unit + 1;
            if (op.op == kModelStringSequence && beyond <= op.maximum)
                beyond = op.maximum + 1;
            const uint32_t bogus[] = {beyond,     beyond + random.below(1000), 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                      0x40000000u};
            for (uint32_t value : bogus) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << " op " << i << " kind " << op.op << " length " << value);
                CdrModelEncoder patched;
                patched.bytes = run.bytes;
                patched.little = QELCdrEncapsulation_isLittleEndian(run.id);
                patched.patch(op.lengthAt, value, 4);
                for (ModelPass pass : {kModelReadPass, kModelSkipPass}) {
                    CdrExactWindow in(patched.bytes.data(), patched.bytes.size(), value % 8);
                    int mismatches = 0;
                    EXPECT_EQ(modelPass(pass, run, in, &mismatches), (int)i) << "pass " << pass;
                    EXPECT_EQ(mismatches, 0);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

/* Readers of garbage: whatever the bytes say, nothing is read or written past a window or a caller's buffer. */
TEST(CdrStreamModel, RandomBytesStayInsideTheWindowAndTheCallersBuffers)
{
    for (uint32_t seed = 1; seed <= kModelRuns * 2; ++seed) {
        StreamModelRun run = modelMakeRun(seed);
        CdrModelRandom random(seed * 104729u);
        std::vector<unsigned char> garbage(random.below(96));
        for (unsigned char &b : garbage)
            b = random.chance(50) ? 0 : (unsigned char)random.next();
        if (run.header && garbage.size() >= 2) {
            garbage[0] = 0;
            garbage[1] = (unsigned char)run.id;
        }
        for (ModelPass pass : {kModelReadPass, kModelSkipPass}) {
            CdrExactWindow in(garbage.data(), garbage.size(), seed % 8);
            int mismatches = 0;
            modelPass(pass, run, in, &mismatches);
        }
    }
}

namespace {

struct ModelCopyRun {
    std::vector<StreamModelOp> sourceOps, destinationOps;
    CdrModelEncoder source, destination;
};

ModelCopyRun modelMakeCopyRun(uint32_t seed)
{
    StreamModelRun run = modelMakeRun(seed, {kModelString, kModelWstring, kModelSequence, kModelArray});
    CdrModelRandom random(seed * 31u);
    ModelCopyRun copy;
    copy.source.little = random.chance(50);
    copy.destination.little = random.chance(50);
    copy.sourceOps = run.ops;
    copy.destinationOps = run.ops;
    for (StreamModelOp &op : copy.sourceOps)
        modelEncode(copy.source, op, false);
    for (StreamModelOp &op : copy.destinationOps)
        modelEncode(copy.destination, op, false);
    return copy;
}

/*
 * Copies the ops from a window of sourceLength bytes of the source into one
 * of destinationLength bytes; returns the index of the first op that failed
 * (all ops: none did) and counts ops that left either position elsewhere
 * than the model.
 */
int modelCopyPass(const ModelCopyRun &run, size_t sourceLength, size_t destinationLength, uint32_t shift,
                  std::vector<unsigned char> *written, int *mismatches)
{
    CdrExactWindow in(run.source.bytes.data(), sourceLength, shift % 8);
    CdrExactWindow out(nullptr, destinationLength, (shift + 1) % 8);
    QELCdrStream from, to;
    QELCdrStream_init(&from);
    QELCdrStream_setBuffer(&from, (char *)in.start, (int32_t)in.size);
    QELCdrStream_setEndianness(&from, run.source.little);
    QELCdrStream_init(&to);
    QELCdrStream_setBuffer(&to, (char *)out.start, (int32_t)out.size);
    QELCdrStream_setEndianness(&to, run.destination.little);
    to.zeroPadding = QEL_TRUE;
    *mismatches = 0;
    size_t i = 0;
    for (; i < run.sourceOps.size(); ++i) {
        const StreamModelOp &op = run.sourceOps[i];
        uint32_t length = 12345;
        QELBool ok = QEL_FALSE;
        switch (op.op) {
        case kModelString:
            ok = QELCdrStream_copyString(&to, &from, op.maximum);
            break;
        case kModelWstring:
            ok = QELCdrStream_copyWstring(&to, &from, op.maximum);
            break;
        case kModelSequence:
            ok = QELCdrStream_copyPrimitiveSequence(&to, &from, &length, op.maximum, op.kind);
            break;
        case kModelArray:
            ok = QELCdrStream_copyPrimitiveArray(&to, &from, op.count, op.kind);
            break;
        }
        if (!ok)
            break;
        if (QELCdrStream_getCurrentPositionOffset(&from) != (int32_t)op.end ||
            QELCdrStream_getCurrentPositionOffset(&to) != (int32_t)run.destinationOps[i].end ||
            (op.op == kModelSequence && length != op.count)) {
            ++*mismatches;
        }
    }
    written->assign(out.start, out.start + out.size);
    return (int)i;
}

} // namespace

/*
 * Strings, wide strings, sequences and arrays copied from a stream of one
 * byte order into one of the other (or the same) give the model's bytes for
 * the destination's order; a source or destination window cut short fails
 * the first op that does not fit in it, and nothing is touched past either.
 */
TEST(CdrStreamModel, CopiesGiveTheModelBytesOfTheDestinationsByteOrder)
{
    for (uint32_t seed = 1; seed <= kModelRuns; ++seed) {
        ModelCopyRun run = modelMakeCopyRun(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " " << run.source.little << " -> "
                                        << run.destination.little);
        std::vector<unsigned char> written;
        int mismatches = 0;
        size_t all = run.sourceOps.size();
        ASSERT_EQ(
            modelCopyPass(run, run.source.bytes.size(), run.destination.bytes.size(), seed, &written, &mismatches),
            (int)all);
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(written, run.destination.bytes);
        if (seed % 4 != 0)
            continue;
        for (size_t length = 0; length < run.source.bytes.size(); ++length) {
            size_t cut = 0;
            while (cut < all && run.sourceOps[cut].end <= length)
                ++cut;
            EXPECT_EQ(modelCopyPass(run, length, run.destination.bytes.size(), seed, &written, &mismatches), (int)cut)
                << "source " << length;
            EXPECT_EQ(mismatches, 0);
        }
        for (size_t length = 0; length < run.destination.bytes.size(); ++length) {
            size_t cut = 0;
            while (cut < all && run.destinationOps[cut].end <= length)
                ++cut;
            EXPECT_EQ(modelCopyPass(run, run.source.bytes.size(), length, seed, &written, &mismatches), (int)cut)
                << "destination " << length;
            EXPECT_EQ(mismatches, 0);
            size_t good = cut == 0 ? 0 : run.destinationOps[cut - 1].end;
            EXPECT_TRUE(
                std::equal(run.destination.bytes.begin(), run.destination.bytes.begin() + good, written.begin()));
        }
    }
}

/*
 * The size functions of string arrays and sequences, from every start
 * offset, against the bytes the writers put there. A null wide string is
 * counted as an empty one (8 bytes) though it is written as its 4-byte
 * count: the only difference, and on the safe side for buffer sizes.
 */
TEST(CdrStreamModel, StringSizesEqualTheBytesWrittenFromEveryStart)
{
    for (uint32_t seed = 1; seed <= kModelRuns / 2; ++seed) {
        CdrModelRandom random(seed);
        StreamModelOp op;
        op.op = kModelStringSequence;
        op.wide = random.chance(50);
        op.count = random.below(6);
        op.maximum = op.count;
        uint32_t longest = 0;
        uint32_t nullWides = 0;
        for (uint32_t i = 0; i < op.count; ++i) {
            op.texts.push_back(modelText(random, op.wide));
            op.nulls.push_back(random.chance(15));
            if (op.nulls.back() && op.wide)
                ++nullWides;
            if (op.texts.back().size() > longest)
                longest = (uint32_t)op.texts.back().size();
        }
        op.elementMaximum = longest + 1;
        ModelStringPointers p(op);
        int32_t wide = op.wide ? 1 : 0;
        for (uint32_t start = 0; start < 8; ++start) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " start " << start);
            for (int form = 0; form < 4; ++form) {
                CdrExactWindow out(nullptr, 1024);
                QELCdrStream s;
                QELCdrStream_init(&s);
                QELCdrStream_setBuffer(&s, (char *)out.start, (int32_t)out.size);
                QELCdrStream_setEndianness(&s, (uint8_t)random.below(2));
                for (uint32_t i = 0; i < start; ++i)
                    ASSERT_TRUE(QELCdrStream_serializeOctet(&s, 0));
                QELBool ok = QEL_FALSE;
                uint32_t size = 0;
                switch (form) {
                case 0:
                    ok = QELCdrStream_serializeStringArray(&s, p.strings.data(), op.count, op.elementMaximum, wide);
                    size = QELCdrType_getStringArraySerializedSize(start, op.count, p.strings.data(), wide);
                    break;
                case 1:
                    ok = QELCdrStream_serializeStringPointerArray(&s, p.addresses.data(), op.count, op.elementMaximum,
                                                                  wide);
                    size = QELCdrType_getStringPointerArraySerializedSize(start, op.count, p.addresses.data(), wide);
                    break;
                case 2:
                    ok = QELCdrStream_serializeStringSequence(&s, p.strings.data(), op.count, op.maximum,
                                                              op.elementMaximum, wide);
                    size = QELCdrType_getStringSequenceSerializedSize(start, p.strings.data(), op.count, wide);
                    break;
                case 3:
                    ok = QELCdrStream_serializeStringPointerSequence(&s, p.addresses.data(), op.count, op.maximum,
                                                                     op.elementMaximum, wide);
                    size = QELCdrType_getStringPointerSequenceSerializedSize(start, p.addresses.data(), op.count, wide);
                    break;
                }
                ASSERT_TRUE(ok) << "form " << form;
                uint32_t written = (uint32_t)QELCdrStream_getCurrentPositionOffset(&s) - start;
                EXPECT_EQ(size, written + 4 * nullWides) << "form " << form;
                /* The bound of the type covers any strings up to the maximum, and is exact for the longest. */
                uint32_t bound =
                    form < 2 ? QELCdrType_getStringArrayTypeSerializedSize(start, op.count, op.elementMaximum, wide)
                             : QELCdrType_getStringSequenceTypeSerializedSize(start, op.count, op.elementMaximum, wide);
                EXPECT_GE(bound, written) << "form " << form;
            }
            /* All strings of the maximum length: the bound is what they take. */
            std::vector<std::u16string> longestTexts(op.count, std::u16string(longest, u'x'));
            std::vector<std::string> longestNarrow(op.count, std::string(longest, 'x'));
            std::vector<void *> longestStrings;
            for (uint32_t i = 0; i < op.count; ++i) {
                longestStrings.push_back(op.wide ? (void *)longestTexts[i].c_str() : (void *)longestNarrow[i].c_str());
            }
            EXPECT_EQ(QELCdrType_getStringArrayTypeSerializedSize(start, op.count, longest + 1, wide),
                      QELCdrType_getStringArraySerializedSize(start, op.count, longestStrings.data(), wide));
            EXPECT_EQ(QELCdrType_getStringSequenceTypeSerializedSize(start, op.count, longest + 1, wide),
                      QELCdrType_getStringSequenceSerializedSize(start, longestStrings.data(), op.count, wide));
        }
    }
}

namespace {

/* An element bound that depends on nothing but the start offset modulo 8, from a random table. */
uint32_t modelPhaseBound(void *userData, int32_t, int32_t, uint32_t currentAlignment)
{
    return ((const uint32_t *)userData)[currentAlignment % 8u];
}

} // namespace

TEST(CdrStreamModel, ArrayTypeBoundEqualsThePlainSumForAnyPhaseTable)
{
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        CdrModelRandom random(seed);
        uint32_t table[8];
        for (uint32_t &t : table)
            t = random.chance(10) ? 0 : random.below(24);
        uint32_t start = random.below(16);
        uint32_t count = random.chance(20) ? random.below(5000) : random.below(40);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum += modelPhaseBound(table, 0, 0, start + sum);
        ASSERT_EQ(QELCdrType_getNonPrimitiveArrayTypeSerializedSize(start, count, modelPhaseBound, 0, 0, table), sum)
            << "seed " << seed;
        uint32_t header = ((start + 3u) & ~3u) + 4u - start;
        uint32_t elements = 0;
        for (uint32_t i = 0; i < count; ++i)
            elements += modelPhaseBound(table, 0, 0, start + header + elements);
        ASSERT_EQ(QELCdrType_getNonPrimitiveSequenceTypeSerializedSize(start, count, modelPhaseBound, 0, 0, table),
                  header + elements)
            << "seed " << seed;
    }
}

/*
 * A run of equal elements (a random list of alignments and sizes, the
 * alignments capped by the encoding version) passed over with the period
 * tracker ends where walking every element ends.
 */
TEST(CdrStreamModel, PeriodTrackerEndsWhereThePlainWalkEnds)
{
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        CdrModelRandom random(seed);
        bool version2 = random.chance(50);
        struct Step {
            int32_t alignment, size;
        };
        std::vector<Step> steps(1 + random.below(4));
        for (Step &step : steps) {
            step.alignment = 1 << random.below(version2 ? 3 : 4);
            step.size = (int32_t)random.below(10);
        }
        int32_t total = (int32_t)(random.chance(20) ? random.below(3000) : random.below(30));
        int32_t start = (int32_t)random.below(12);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " total " << total);
        auto walkOne = [&](QELCdrStream *s) {
            for (const Step &step : steps) {
                if (!QELCdrStream_align(s, step.alignment) || !QELCdrStream_incrementCurrentPosition(s, step.size)) {
                    return false;
                }
            }
            return true;
        };
        size_t room = (size_t)(start + 8) + (size_t)total * 64;
        CdrExactWindow plainWindow(nullptr, room), trackedWindow(nullptr, room);
        QELCdrStream plain, tracked;
        for (auto pair : {std::make_pair(&plain, &plainWindow), std::make_pair(&tracked, &trackedWindow)}) {
            QELCdrStream_init(pair.first);
            QELCdrStream_setBuffer(pair.first, (char *)pair.second->start, (int32_t)room);
            pair.first->encapsulationId = version2 ? QEL_CDR_ENCAPSULATION_ID_CDR2_LE : QEL_CDR_ENCAPSULATION_ID_CDR_LE;
            ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(pair.first, start));
        }
        for (int32_t i = 0; i < total; ++i)
            ASSERT_TRUE(walkOne(&plain));
        QELCdrPeriodTracker tracker;
        QELCdrPeriodTracker_init(&tracker);
        int32_t visited = 0;
        for (;;) {
            QELBool done = QEL_FALSE;
            ASSERT_TRUE(QELCdrPeriodTracker_advance(&tracker, &tracked, &done, total));
            if (done)
                break;
            ASSERT_LE(++visited, total);
            ASSERT_TRUE(walkOne(&tracked));
        }
        EXPECT_EQ(tracker.count, total);
        EXPECT_EQ(QELCdrStream_getCurrentPositionOffset(&tracked), QELCdrStream_getCurrentPositionOffset(&plain));
        EXPECT_LE(visited, 16);
    }
}
