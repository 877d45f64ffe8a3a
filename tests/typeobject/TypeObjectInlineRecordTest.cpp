#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "TypeObjectBuilder.h"
#include "osapi/Heap.h"
#include "reda/BufferManager.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectInline.h"

namespace {

using namespace typeobject_test;

struct Buffer {
    REDABufferManager manager;
    explicit Buffer(int32_t size)
    {
        EXPECT_TRUE(REDABufferManager_createBuffer(&manager, size));
        memset(manager.bufferStart, 0, (size_t)size);
    }
    ~Buffer() { QELOsapiHeap_freeBufferAligned(manager.bufferStart); }
    size_t used() const { return (size_t)(manager.currentPosition - manager.bufferStart); }
};

/* A structure "Point" with members x and yy, in heap form. */
void buildStructure(QELCdrTypeObjectStructureType *s)
{
    memset(s, 0, sizeof(*s));
    ASSERT_TRUE(QELCdrTypeObjectStructureType_initialize(s, QEL_TRUE, QEL_TRUE));
    strcpy(s->parent.property.name, "Point");
    s->parent.property.type_id = constructedId(22, 0x42);
    ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_maximum(&s->member, 2));
    ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_length(&s->member, 2));
    const char *names[] = {"x", "yy"};
    for (int i = 0; i < 2; ++i) {
        QELCdrTypeObjectMember *m = QELCdrTypeObjectMemberSeq_get_reference(&s->member, i);
        strcpy(m->property.name, names[i]);
        m->property.member_id = (uint32_t)i;
        m->property.type_id = primitiveId(5);
    }
}

} // namespace

TEST(TypeObjectInlineRecords, StructureAllocationPassThenValuePass)
{
    QELCdrTypeObjectStructureType source;
    buildStructure(&source);
    std::vector<char> bytes(4096);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    stream.zeroPadding = 1;
    ASSERT_TRUE(QELCdrTypeObjectStructureType_serialize(nullptr, &source, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    bytes.resize((size_t)QELCdrStream_getCurrentPositionOffset(&stream));

    Buffer buffer(1024);
    QELCdrTypeObjectStructureType *record = (QELCdrTypeObjectStructureType *)REDABufferManager_getBuffer(
        &buffer.manager, sizeof(QELCdrTypeObjectStructureType), 8);
    ASSERT_NE(nullptr, record);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    ASSERT_TRUE(QELCdrTypeObjectStructureType_deserializeInline(nullptr, record, QEL_FALSE, QEL_TRUE, &buffer.manager,
                                                                &stream, nullptr));
    EXPECT_EQ(2, QELCdrTypeObjectMemberSeq_get_length(&record->member));
    EXPECT_FALSE(QELCdrTypeObjectMemberSeq_has_ownership(&record->member));
    QELCdrStream_resetPosition(&stream);
    stream.inParameterList = 0;
    ASSERT_TRUE(QELCdrTypeObjectStructureType_deserialize(nullptr, record, &stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_STREQ("Point", record->parent.property.name);
    EXPECT_STREQ("yy", QELCdrTypeObjectMemberSeq_get_reference(&record->member, 1)->property.name);
    EXPECT_EQ(1u, QELCdrTypeObjectMemberSeq_get_reference(&record->member, 1)->property.member_id);

    /* A manager too small fails and counts it. */
    Buffer small(sizeof(QELCdrTypeObjectStructureType) + 8);
    QELCdrTypeObjectStructureType *cramped = (QELCdrTypeObjectStructureType *)REDABufferManager_getBuffer(
        &small.manager, sizeof(QELCdrTypeObjectStructureType), 8);
    QELCdrStream_resetPosition(&stream);
    EXPECT_FALSE(QELCdrTypeObjectStructureType_deserializeInline(nullptr, cramped, QEL_FALSE, QEL_TRUE, &small.manager,
                                                                 &stream, nullptr));
    EXPECT_GT(small.manager.failureCount, 0);
    /* No sample: only an empty window succeeds. */
    QELCdrStream_resetPosition(&stream);
    EXPECT_FALSE(QELCdrTypeObjectStructureType_deserializeInline(nullptr, nullptr, QEL_FALSE, QEL_TRUE, &buffer.manager,
                                                                 &stream, nullptr));
    QELCdrTypeObjectStructureType_finalize(&source, QEL_TRUE);
}

TEST(TypeObjectInlineRecords, StringAndSequenceTypeCopiesTakeExactBlocks)
{
    Buffer buffer(256);
    char *copy = nullptr;
    ASSERT_TRUE(QELCdrTypeObjectString_copyInline(nullptr, &copy, &buffer.manager, "abcd"));
    EXPECT_EQ(5u, buffer.used());
    EXPECT_EQ(buffer.manager.bufferStart, copy);
    ASSERT_TRUE(QELCdrTypeObjectString_copyInline(nullptr, &copy, &buffer.manager, nullptr));
    EXPECT_EQ(6u, buffer.used()); /* an absent string still gets its terminator */

    QELCdrTypeObjectSequenceType source;
    memset(&source, 0, sizeof(source));
    ASSERT_TRUE(QELCdrTypeObjectSequenceType_initialize(&source, QEL_TRUE, QEL_TRUE));
    strcpy(source.parent.parent.property.name, "sequence_10_Int16");
    QELCdrTypeObjectSequenceType destination;
    memset(&destination, 0, sizeof(destination));
    size_t before = buffer.used();
    ASSERT_TRUE(QELCdrTypeObjectSequenceType_copyInline(nullptr, &destination, &buffer.manager, &source));
    EXPECT_EQ(before + strlen("sequence_10_Int16") + 1, buffer.used());
    ASSERT_NE(nullptr, destination.parent.parent.property.name);

    Buffer tiny(3);
    EXPECT_FALSE(QELCdrTypeObjectString_copyInline(nullptr, &copy, &tiny.manager, "abcd"));
    EXPECT_EQ(1, tiny.manager.failureCount);
    QELCdrTypeObjectSequenceType_finalize(&source, QEL_TRUE);
}

TEST(TypeObjectInlineRecords, ModuleBuffersAreTakenOnce)
{
    Buffer buffer(256);
    QELCdrTypeObjectModule module;
    memset(&module, 0, sizeof(module));
    ASSERT_TRUE(QELCdrTypeObjectModule_assertBuffers(&module, &buffer.manager));
    ASSERT_NE(nullptr, module.name);
    ASSERT_NE(nullptr, module.library);
    EXPECT_EQ(0u, (uintptr_t)module.library % 8);
    size_t used = buffer.used();
    ASSERT_TRUE(QELCdrTypeObjectModule_assertBuffers(&module, &buffer.manager));
    EXPECT_EQ(used, buffer.used());
}
