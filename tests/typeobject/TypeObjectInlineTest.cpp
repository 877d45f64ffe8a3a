#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "TypeObjectBuilder.h"
#include "cdr/ParameterList.h"
#include "osapi/Heap.h"
#include "reda/BufferManager.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectInline.h"

namespace type_object_inline_test {

namespace {

using namespace typeobject_test;

std::vector<char> serialize(const QELCdrTypeObject *object)
{
    std::vector<char> bytes(1 << 16);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    stream.zeroPadding = 1;
    EXPECT_TRUE(QELCdrTypeObject_serialize(nullptr, object, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    bytes.resize((size_t)QELCdrStream_getCurrentPositionOffset(&stream));
    return bytes;
}

struct Buffer {
    REDABufferManager manager;
    explicit Buffer(uint32_t size) { EXPECT_TRUE(REDABufferManager_createBuffer(&manager, (int32_t)size)); }
    ~Buffer()
    {
        if (manager.bufferStart != nullptr) QELOsapiHeap_freeBufferAligned(manager.bufferStart);
    }
};

/* Size, then deserialize into a buffer of exactly that size; null when any step fails. */
QELCdrTypeObject *deserializeInto(std::vector<char> &bytes, Buffer **buffer, int32_t shrink = 0)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    uint32_t size = 0;
    *buffer = nullptr;
    if (!QELCdrTypeObject_getDeserializedSampleSize(nullptr, &size, QEL_FALSE, QEL_TRUE, 0, QEL_FALSE, &stream,
                                                    nullptr)) {
        return nullptr;
    }
    EXPECT_EQ(0, QELCdrStream_getCurrentPositionOffset(&stream));
    *buffer = new Buffer(size - (uint32_t)shrink);
    QELCdrTypeObject *result = nullptr;
    if (!QELCdrTypeObject_deserializeIntoBuffer(nullptr, &result, &stream, QEL_FALSE, QEL_TRUE, &(*buffer)->manager,
                                                nullptr)) {
        return nullptr;
    }
    return result;
}

TEST(TypeObjectInline, EmptyLibraryTakesTwoRecords)
{
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    object.the_type = primitiveId(5);
    std::vector<char> bytes = serialize(&object);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeObject_getDeserializedSampleSize(nullptr, &size, QEL_FALSE, QEL_TRUE, 0, QEL_FALSE, &stream,
                                                           nullptr));
    EXPECT_EQ(sizeof(QELCdrTypeObject) + sizeof(QELCdrTypeObjectTypeLibrary), size);
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

TEST(TypeObjectInline, ExactSizeSufficesAndRoundTrips)
{
    QELCdrTypeObject source;
    buildEveryKind(&source, true);
    std::vector<char> bytes = serialize(&source);
    Buffer *buffer = nullptr;
    QELCdrTypeObject *inlined = deserializeInto(bytes, &buffer);
    ASSERT_NE(nullptr, inlined);
    EXPECT_EQ(0, buffer->manager.failureCount);
    EXPECT_EQ(bytes, serialize(inlined));
    QELCdrTypeObjectTypeLibraryElement *s =
        QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&inlined->library->element, 0);
    QELCdrTypeObjectAnnotationUsage *usage = QELCdrTypeObjectAnnotationUsageSeq_get_contiguous_bufferI(
        &QELCdrTypeObjectMemberSeq_get_reference(&s->value.structure_type.member, 0)->annotation);
    ASSERT_NE(nullptr, usage);
    EXPECT_EQ(u'z', usage->member._contiguous_buffer != nullptr
                        ? ((QELCdrTypeObjectAnnotationUsageMember *)usage->member._contiguous_buffer)->value.string_value[0]
                        : 0);

    /* a copy of the inline form fits the same size */
    Buffer copyBuffer(buffer->manager.size);
    QELCdrTypeObject *copied = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_copyIntoBuffer(nullptr, &copied, inlined, &copyBuffer.manager));
    EXPECT_EQ(bytes, serialize(copied));
    delete buffer;

    /* one byte less than computed is refused by the manager */
    QELCdrTypeObject *tooSmall = deserializeInto(bytes, &buffer, 1);
    EXPECT_EQ(nullptr, tooSmall);
    ASSERT_NE(nullptr, buffer);
    EXPECT_GT(buffer->manager.failureCount, 0);
    delete buffer;
    QELCdrTypeObject_finalize(&source, QEL_TRUE);
}

TEST(TypeObjectInline, AnnotationValuesOfEveryKindRoundTrip)
{
    const QELCdrTypeObjectTypeKind kinds[] = {
        QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE,  QEL_CDR_TYPE_OBJECT_BYTE_TYPE,     QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE,
        QEL_CDR_TYPE_OBJECT_INT_16_TYPE,   QEL_CDR_TYPE_OBJECT_UINT_16_TYPE,  QEL_CDR_TYPE_OBJECT_INT_32_TYPE,
        QEL_CDR_TYPE_OBJECT_UINT_32_TYPE,  QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE, QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE,
        QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE,  QEL_CDR_TYPE_OBJECT_INT_64_TYPE,   QEL_CDR_TYPE_OBJECT_UINT_64_TYPE,
        QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE, QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE};
    for (QELCdrTypeObjectTypeKind kind : kinds) {
        SCOPED_TRACE(kind);
        QELCdrTypeObject source;
        buildEveryKind(&source, true);
        QELCdrTypeObjectTypeLibraryElement *s =
            QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&source.library->element, 0);
        QELCdrTypeObjectAnnotationUsage *usage = QELCdrTypeObjectAnnotationUsageSeq_get_contiguous_bufferI(
            &QELCdrTypeObjectMemberSeq_get_reference(&s->value.structure_type.member, 0)->annotation);
        QELCdrTypeObjectAnnotationMemberValue *value =
            &QELCdrTypeObjectAnnotationUsageMemberSeq_get_contiguous_bufferI(&usage->member)->value;
        value->kind = kind;
        for (size_t b = 0; b < sizeof(value->value.float_128_value); ++b)
            value->value.float_128_value[b] = (unsigned char)(0x11 * (b + 1));
        std::vector<char> bytes = serialize(&source);
        Buffer *buffer = nullptr;
        QELCdrTypeObject *inlined = deserializeInto(bytes, &buffer);
        ASSERT_NE(nullptr, inlined);
        EXPECT_EQ(0, buffer->manager.failureCount);
        EXPECT_EQ(bytes, serialize(inlined));
        /* and so does a copy of the heap form */
        Buffer copyBuffer(buffer->manager.size);
        QELCdrTypeObject *copied = nullptr;
        ASSERT_TRUE(QELCdrTypeObject_copyIntoBuffer(nullptr, &copied, &source, &copyBuffer.manager));
        EXPECT_EQ(bytes, serialize(copied));
        delete buffer;
        QELCdrTypeObject_finalize(&source, QEL_TRUE);
    }
}

TEST(TypeObjectInline, CopyOfHeapFormFitsItsDeserializedSize)
{
    QELCdrTypeObject source;
    buildEveryKind(&source, true);
    std::vector<char> bytes = serialize(&source);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeObject_getDeserializedSampleSize(nullptr, &size, QEL_FALSE, QEL_TRUE, 0, QEL_FALSE, &stream,
                                                           nullptr));
    Buffer buffer(size);
    QELCdrTypeObject *copied = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_copyIntoBuffer(nullptr, &copied, &source, &buffer.manager));
    EXPECT_EQ(bytes, serialize(copied));
    QELCdrTypeObject_finalize(&source, QEL_TRUE);
}

TEST(TypeObjectInline, CopySizeIsWhatACopyTakes)
{
    QELCdrTypeObject source;
    buildEveryKind(&source, true);
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeObject_getCopySize(&source, &size));
    Buffer exact(size);
    QELCdrTypeObject *copied = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_copyIntoBuffer(nullptr, &copied, &source, &exact.manager));
    EXPECT_EQ(serialize(&source), serialize(copied));
    EXPECT_EQ(exact.manager.bufferStart + size, exact.manager.currentPosition);
    Buffer tooSmall(size - 1);
    EXPECT_FALSE(QELCdrTypeObject_copyIntoBuffer(nullptr, &copied, &source, &tooSmall.manager));
    QELCdrTypeObject_finalize(&source, QEL_TRUE);
}

/*
 * A member's annotation whose data ends right after a text value's kind is read as cut off, as the value pass accepts
 * it: the empty text's terminator it still writes fits the room the size pass gave it (checked under the sanitizers).
 */
TEST(TypeObjectInline, TextValueEndingAfterItsKindFitsItsRoom)
{
    /* One structure whose one member's annotation is the last thing read, so its text's room ends the buffer. */
    QELCdrTypeObject source;
    memset(&source, 0, sizeof(source));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&source, QEL_TRUE, QEL_TRUE));
    QELCdrTypeObjectTypeLibraryElement *s = addElement(source.library, QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE);
    setTypeHeader(&s->value.structure_type.parent, "S", 0, 0x42, QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE, true);
    ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_maximum(&s->value.structure_type.member, 1));
    ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_length(&s->value.structure_type.member, 1));
    QELCdrTypeObjectMember *structMember = QELCdrTypeObjectMemberSeq_get_reference(&s->value.structure_type.member, 0);
    structMember->property.type_id = primitiveId(5);
    strcpy(structMember->property.name, "x");
    ASSERT_TRUE(QELCdrTypeObjectAnnotationUsageSeq_set_length(&structMember->annotation, 1));
    QELCdrTypeObjectAnnotationUsage *usage =
        QELCdrTypeObjectAnnotationUsageSeq_get_contiguous_bufferI(&structMember->annotation);
    usage->type_id = constructedId(QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE, 0x77);
    ASSERT_TRUE(QELCdrTypeObjectAnnotationUsageMemberSeq_set_length(&usage->member, 1));
    QELCdrTypeObjectAnnotationUsageMember *member =
        QELCdrTypeObjectAnnotationUsageMemberSeq_get_contiguous_bufferI(&usage->member);
    /* A kind no value follows, to be turned into the text kind in the bytes. */
    const uint32_t marker = 0x5A5A1234u;
    member->member_id = marker;
    member->value.kind = QEL_CDR_TYPE_OBJECT_NO_TYPE;
    source.the_type = constructedId(QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE, 0x42);
    std::vector<char> bytes = serialize(&source);
    QELCdrTypeObject_finalize(&source, QEL_TRUE);

    size_t at = 0;
    while (at + 6 <= bytes.size() && memcmp(&bytes[at], &marker, sizeof(marker)) != 0)
        at += 4;
    ASSERT_LE(at + 6, bytes.size());
    const uint16_t textKind = QEL_CDR_TYPE_OBJECT_STRING_TYPE;
    memcpy(&bytes[at + 4], &textKind, sizeof(textKind));

    Buffer *buffer = nullptr;
    QELCdrTypeObject *inlined = deserializeInto(bytes, &buffer);
    ASSERT_NE(nullptr, inlined);
    s = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&inlined->library->element, 0);
    usage = QELCdrTypeObjectAnnotationUsageSeq_get_contiguous_bufferI(
        &QELCdrTypeObjectMemberSeq_get_reference(&s->value.structure_type.member, 0)->annotation);
    ASSERT_NE(nullptr, usage);
    member = QELCdrTypeObjectAnnotationUsageMemberSeq_get_contiguous_bufferI(&usage->member);
    ASSERT_NE(nullptr, member);
    EXPECT_EQ(marker, member->member_id);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_STRING_TYPE, member->value.kind);
    EXPECT_EQ(0, member->value.string_value[0]);
    delete buffer;
}

/*
 * Libraries nested in modules, little-endian, each level's one present element a module holding the next level, the
 * deepest one's a 0x3F03 entry of `pad` bytes; `cutTail` adds after each present element a member header cut off at
 * the end of its window. `claim` gives each level's count from the bytes behind it.
 */
void put16(std::vector<char> &b, uint16_t v)
{
    b.push_back((char)(v & 0xFF));
    b.push_back((char)(v >> 8));
}

void put32(std::vector<char> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((char)((v >> (8 * i)) & 0xFF));
}

std::vector<char> nestedLibrary(int depth, uint16_t pad, bool cutTail, uint32_t (*claim)(uint32_t behind))
{
    std::vector<char> b;
    put32(b, 0); /* the count, set at the end */
    if (depth == 0) {
        put16(b, QEL_CDR_PID_IGNORE);
        put16(b, pad);
        b.resize(b.size() + pad, 0);
    } else {
        put16(b, 0); /* the kind member */
        put16(b, 4);
        put16(b, QEL_CDR_TYPE_OBJECT_MODULE);
        put16(b, 0);
        std::vector<char> arm;
        put32(arm, 1); /* the module's empty name */
        arm.resize(8, 0);
        const std::vector<char> inner = nestedLibrary(depth - 1, pad, cutTail, claim);
        arm.insert(arm.end(), inner.begin(), inner.end());
        put16(b, 1);
        put16(b, (uint16_t)arm.size());
        b.insert(b.end(), arm.begin(), arm.end());
    }
    if (cutTail) {
        put16(b, QEL_CDR_PID_LIST_END);
        put16(b, 0);
        put16(b, 1); /* a member whose body lies past the window */
        put16(b, 0xFFFF);
    }
    const uint32_t count = claim((uint32_t)b.size() - 4);
    memcpy(b.data(), &count, sizeof(count));
    return b;
}

/*
 * The array of a library's elements is taken for its count before they are read: a count promising elements the data
 * does not hold is refused, whether they would read as empty past its end or follow one cut off there. Otherwise a
 * 60 KB TypeObject of nested modules took hundreds of megabytes.
 */
TEST(TypeObjectInline, CountsPromisingElementsTheDataLacksAreRefused)
{
    const auto exact = [](uint32_t) { return 1u; };
    const auto exactWithCutElement = [](uint32_t) { return 2u; };
    const auto asManyAsBytes = [](uint32_t behind) { return behind; };
    const struct {
        const char *name;
        int depth;
        bool cutTail;
        uint32_t (*claim)(uint32_t);
        bool accepted;
    } cases[] = {
        {"one element, as counted", 0, false, exact, true},
        {"nested modules, one element each, as counted", 40, false, exact, true},
        {"nested modules, each level's last element cut off at its end", 40, true, exactWithCutElement, true},
        {"a count of empty elements past the end", 0, false, asManyAsBytes, false},
        {"nested modules, counts of empty elements past the end", 60, false, asManyAsBytes, false},
        {"counts of elements after one cut off at the end", 1, true, asManyAsBytes, false},
        {"nested modules, counts of elements after one cut off at the end", 60, true, asManyAsBytes, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> library = nestedLibrary(c.depth, (uint16_t)(60000 - 32 * c.depth), c.cutTail, c.claim);
        std::vector<char> bytes;
        put16(bytes, 0); /* the library member */
        put16(bytes, (uint16_t)library.size());
        bytes.insert(bytes.end(), library.begin(), library.end());
        put16(bytes, QEL_CDR_PID_LIST_END);
        put16(bytes, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
        uint32_t size = 0;
        const QELBool sized = QELCdrTypeObject_getDeserializedSampleSize(nullptr, &size, QEL_FALSE, QEL_TRUE, 0,
                                                                         QEL_FALSE, &stream, nullptr);
        EXPECT_EQ(c.accepted, sized == QEL_TRUE) << size;
        if (!sized)
            continue;
        /* What was sent bounds what is taken. */
        EXPECT_LT(size, 64u * bytes.size());
        Buffer *buffer = nullptr;
        EXPECT_NE(nullptr, deserializeInto(bytes, &buffer));
        delete buffer;
    }
}

/* Damaged data never reads or writes outside the data and the buffer (checked under the sanitizers). */
TEST(TypeObjectInline, DamagedDataIsRefusedOrReadSafely)
{
    QELCdrTypeObject source;
    buildEveryKind(&source, true);
    const std::vector<char> bytes = serialize(&source);
    uint32_t seed = 12345;
    for (int round = 0; round < 400; ++round) {
        std::vector<char> damaged = bytes;
        if (round % 2 == 0) {
            damaged.resize((size_t)(round * 7) % bytes.size());
        }
        for (int flips = 0; flips < 3; ++flips) {
            seed = seed * 1103515245u + 12345u;
            if (!damaged.empty()) damaged[(seed >> 8) % damaged.size()] = (char)(seed >> 24);
        }
        Buffer *buffer = nullptr;
        QELCdrTypeObject *result = deserializeInto(damaged, &buffer);
        if (result != nullptr) (void)serialize(result);
        delete buffer;
    }
    QELCdrTypeObject_finalize(&source, QEL_TRUE);
}

} // namespace

} // namespace type_object_inline_test
