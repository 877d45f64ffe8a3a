#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "CdrModelEncoder.h"
#include "cdr/Sequence.h"
#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "reda/BufferManager.h"

/*
 * Seeded random sequences of structures (one to four fields of octets,
 * shorts, longs and doubles) written, read, skipped and sized through the
 * element-operation forms, from every start offset and in both byte orders,
 * against a plain encoder; then every truncation and counts that claim
 * more than is there, over exact-size windows and element arrays.
 */

namespace {

const uint32_t kElementFieldSize[4] = {1, 2, 4, 8};
const uint32_t kElementBytes = 32; /* in memory: each field in its own 8 bytes */

struct ElementModelType {
    std::vector<int> fields;
};

QELBool elementModelSerialize(void *userData, const void *element, QELCdrStream *stream, int32_t, int32_t, int32_t,
                              void *)
{
    const ElementModelType *type = (const ElementModelType *)userData;
    const unsigned char *memory = (const unsigned char *)element;
    for (size_t i = 0; i < type->fields.size(); ++i) {
        const unsigned char *field = memory + 8 * i;
        QELBool ok = QEL_FALSE;
        switch (type->fields[i]) {
        case 0:
            ok = QELCdrStream_serializeOctet(stream, field[0]);
            break;
        case 1: {
            uint16_t v;
            memcpy(&v, field, 2);
            ok = QELCdrStream_serializeUnsignedShort(stream, v);
            break;
        }
        case 2: {
            uint32_t v;
            memcpy(&v, field, 4);
            ok = QELCdrStream_serializeUnsignedLong(stream, v);
            break;
        }
        default: {
            uint64_t v;
            memcpy(&v, field, 8);
            ok = QELCdrStream_serializeUnsignedLongLong(stream, v);
            break;
        }
        }
        if (!ok)
            return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool elementModelDeserialize(void *userData, void *element, QELCdrStream *stream, int32_t, int32_t, void *)
{
    const ElementModelType *type = (const ElementModelType *)userData;
    unsigned char *memory = (unsigned char *)element;
    memset(memory, 0, kElementBytes);
    for (size_t i = 0; i < type->fields.size(); ++i) {
        unsigned char *field = memory + 8 * i;
        QELBool ok = QEL_FALSE;
        switch (type->fields[i]) {
        case 0:
            ok = QELCdrStream_deserializeOctet(stream, field);
            break;
        case 1:
            ok = QELCdrStream_deserializeUnsignedShort(stream, (uint16_t *)(void *)field);
            break;
        case 2:
            ok = QELCdrStream_deserializeUnsignedLong(stream, (uint32_t *)(void *)field);
            break;
        default:
            ok = QELCdrStream_deserializeUnsignedLongLong(stream, (uint64_t *)(void *)field);
            break;
        }
        if (!ok)
            return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool elementModelDeserializeInline(void *userData, void *element, QELCdrStream *stream, int32_t a, int32_t b,
                                      REDABufferManager *, void *parameter)
{
    return elementModelDeserialize(userData, element, stream, a, b, parameter);
}

QELBool elementModelSkip(void *userData, QELCdrStream *stream, int32_t, int32_t, void *)
{
    unsigned char scratch[kElementBytes];
    return elementModelDeserialize(userData, scratch, stream, 0, 0, nullptr);
}

/* The model's size of one element at an offset (version 1: each field aligned to its size). */
uint32_t elementModelSizeAt(const ElementModelType *type, uint32_t offset)
{
    uint32_t end = offset;
    for (int field : type->fields) {
        uint32_t size = kElementFieldSize[field];
        end = (end + size - 1) / size * size + size;
    }
    return end - offset;
}

uint32_t elementModelSize(void *userData, int32_t, int32_t, uint32_t currentAlignment, const void *)
{
    return elementModelSizeAt((const ElementModelType *)userData, currentAlignment);
}

uint32_t elementModelBound(void *userData, int32_t, int32_t, uint32_t currentAlignment)
{
    return elementModelSizeAt((const ElementModelType *)userData, currentAlignment);
}

struct ElementModelRun {
    ElementModelType type;
    bool little = true;
    uint32_t start = 0; /* octets before the sequence */
    uint32_t count = 0;
    uint32_t maximum = 0;
    std::vector<unsigned char> elements; /* count x kElementBytes */
    std::vector<unsigned char> bytes;
    size_t lengthAt = 0;
};

ElementModelRun elementModelMakeRun(uint32_t seed)
{
    CdrModelRandom random(seed);
    ElementModelRun run;
    run.type.fields.resize(1 + random.below(4));
    for (int &f : run.type.fields)
        f = (int)random.below(4);
    run.little = random.chance(50);
    run.start = random.below(8);
    run.count = random.below(8);
    run.maximum = run.count + random.below(3);
    run.elements.assign((size_t)run.count * kElementBytes, 0);
    for (uint32_t i = 0; i < run.count; ++i) {
        for (size_t f = 0; f < run.type.fields.size(); ++f) {
            unsigned char *field = &run.elements[(size_t)i * kElementBytes + 8 * f];
            for (uint32_t b = 0; b < kElementFieldSize[run.type.fields[f]]; ++b)
                field[b] = (unsigned char)random.next();
        }
    }
    CdrModelEncoder m;
    m.little = run.little;
    for (uint32_t i = 0; i < run.start; ++i)
        m.put(0xC0 + i, 1);
    m.align(4);
    run.lengthAt = m.bytes.size();
    m.put(run.count, 4);
    for (uint32_t i = 0; i < run.count; ++i) {
        for (size_t f = 0; f < run.type.fields.size(); ++f) {
            uint32_t size = kElementFieldSize[run.type.fields[f]];
            m.align(size);
            m.putMemory(&run.elements[(size_t)i * kElementBytes + 8 * f], size);
        }
    }
    run.bytes = m.bytes;
    return run;
}

void elementModelSetUp(QELCdrStream *s, CdrExactWindow &w, const ElementModelRun &run, bool writing)
{
    QELCdrStream_init(s);
    QELCdrStream_setBuffer(s, (char *)w.start, (int32_t)w.size);
    QELCdrStream_setEndianness(s, run.little ? 1 : 0);
    s->zeroPadding = writing ? QEL_TRUE : QEL_FALSE;
}

/* Passes the leading octets; false when even they do not fit. */
bool elementModelPassStart(QELCdrStream *s, const ElementModelRun &run, bool writing)
{
    for (uint32_t i = 0; i < run.start; ++i) {
        uint8_t octet = (uint8_t)(0xC0 + i);
        if (!(writing ? QELCdrStream_serializeOctet(s, octet) : QELCdrStream_deserializeOctet(s, &octet)))
            return false;
    }
    return true;
}

/* Reads the sequence by one of the forms; true when it succeeded and gave back the elements. */
bool elementModelRead(const ElementModelRun &run, const unsigned char *bytes, size_t length, int form, bool *ok)
{
    CdrExactWindow in(bytes, length, (size_t)form);
    QELCdrStream s;
    elementModelSetUp(&s, in, run, false);
    *ok = false;
    if (!elementModelPassStart(&s, run, false))
        return true;
    ElementModelType type = run.type;
    uint32_t count = 12345;
    std::vector<unsigned char> back;
    switch (form) {
    case 0: {
        std::unique_ptr<unsigned char[]> array(new unsigned char[(size_t)run.maximum * kElementBytes + 1]);
        *ok = QELCdrStream_deserializeNonPrimitiveSequence(&s, array.get(), &count, run.maximum, kElementBytes,
                                                           elementModelDeserialize, 0, 0, &type, nullptr);
        if (*ok)
            back.assign(array.get(), array.get() + (size_t)count * kElementBytes);
        break;
    }
    case 1: {
        std::vector<std::unique_ptr<unsigned char[]>> elements;
        std::vector<void *> pointers;
        for (uint32_t i = 0; i < run.maximum; ++i) {
            elements.emplace_back(new unsigned char[kElementBytes]);
            pointers.push_back(elements.back().get());
        }
        *ok = QELCdrStream_deserializeNonPrimitivePointerSequence(&s, pointers.data(), &count, run.maximum,
                                                                  elementModelDeserialize, 0, 0, &type, nullptr);
        for (uint32_t i = 0; *ok && i < count; ++i) {
            back.insert(back.end(), elements[i].get(), elements[i].get() + kElementBytes);
        }
        break;
    }
    case 2: {
        *ok = QELCdrStream_skipNonPrimitiveSequence(&s, &count, kElementBytes, elementModelSkip, 0, 0, &type, nullptr);
        back = run.elements;
        break;
    }
    case 3: {
        REDABufferManager manager;
        if (!REDABufferManager_createBuffer(&manager, (int32_t)(run.maximum * kElementBytes + 64)))
            return false;
        void *elements = nullptr;
        *ok = QELCdrStream_deserializeNonPrimitiveSequenceInline(
            &type, &elements, &count, elementModelDeserializeInline, kElementBytes, &manager, &s, nullptr);
        if (*ok && elements != nullptr) {
            back.assign((unsigned char *)elements, (unsigned char *)elements + (size_t)count * kElementBytes);
        }
        QELOsapiHeap_freeBufferAligned(manager.bufferStart);
        break;
    }
    }
    if (!*ok)
        return true;
    return count == run.count && back == run.elements && QELCdrStream_getCurrentPositionOffset(&s) == (int32_t)length;
}

} // namespace

TEST(CdrNonPrimitiveSequenceModel, WrittenSizedReadAndSkippedAsTheModelSays)
{
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        ElementModelRun run = elementModelMakeRun(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " start " << run.start << " count " << run.count);
        for (int form = 0; form < 2; ++form) {
            CdrExactWindow out(nullptr, run.bytes.size(), seed % 8);
            QELCdrStream s;
            elementModelSetUp(&s, out, run, true);
            ASSERT_TRUE(elementModelPassStart(&s, run, true));
            std::vector<const void *> pointers;
            for (uint32_t i = 0; i < run.count; ++i)
                pointers.push_back(&run.elements[(size_t)i * kElementBytes]);
            ElementModelType type = run.type;
            QELBool ok =
                form == 0
                    ? QELCdrStream_serializeNonPrimitiveSequence(&s, run.elements.data(), run.count, run.maximum,
                                                                 kElementBytes, elementModelSerialize, 0, 0, 0, &type,
                                                                 nullptr)
                    : QELCdrStream_serializeNonPrimitivePointerSequence(&s, pointers.data(), run.count, run.maximum,
                                                                        elementModelSerialize, 0, 0, 0, &type, nullptr);
            ASSERT_TRUE(ok) << "form " << form;
            EXPECT_EQ(std::vector<unsigned char>(out.start, out.start + out.size), run.bytes) << "form " << form;
        }
        ElementModelType type = run.type;
        uint32_t written = (uint32_t)(run.bytes.size() - run.start);
        EXPECT_EQ(QELCdrType_getNonPrimitiveSequenceSerializedSize(run.start, run.count, kElementBytes,
                                                                   elementModelSize, 0, 0, run.elements.data(), &type),
                  written);
        EXPECT_EQ(
            QELCdrType_getNonPrimitiveSequenceTypeSerializedSize(run.start, run.count, elementModelBound, 0, 0, &type),
            written);
        for (int form = 0; form < 4; ++form) {
            bool ok = false;
            EXPECT_TRUE(elementModelRead(run, run.bytes.data(), run.bytes.size(), form, &ok)) << "form " << form;
            EXPECT_TRUE(ok) << "form " << form;
        }
    }
}

/* A cut-short window or a count beyond the data fails every reader, inside the window and the caller's elements. */
TEST(CdrNonPrimitiveSequenceModel, TruncationsAndCountsBeyondTheDataFail)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        ElementModelRun run = elementModelMakeRun(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        for (size_t length = 0; length < run.bytes.size(); ++length) {
            for (int form = 0; form < 4; ++form) {
                bool ok = true;
                EXPECT_TRUE(elementModelRead(run, run.bytes.data(), length, form, &ok));
                EXPECT_FALSE(ok) << "length " << length << " form " << form;
            }
        }
        uint32_t remainder = (uint32_t)(run.bytes.size() - run.lengthAt - 4);
        for (uint32_t bogus : {remainder + 1, run.maximum + 1, run.count + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            CdrModelEncoder patched;
            patched.bytes = run.bytes;
            patched.little = run.little;
            patched.patch(run.lengthAt, bogus, 4);
            for (int form = 0; form < 4; ++form) {
                bool ok = true;
                elementModelRead(run, patched.bytes.data(), patched.bytes.size(), form, &ok);
                EXPECT_FALSE(ok) << "count " << bogus << " form " << form;
            }
        }
    }
}
