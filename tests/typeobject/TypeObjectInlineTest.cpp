#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "TypeObjectBuilder.h"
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
