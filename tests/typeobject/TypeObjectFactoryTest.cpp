#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cdr/CdrLogCapture.h"
#include "cdr/TypeCodeBuilder.h"
#include "typeobject/TypeObjectBuilder.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectFactory.h"
#include "typeobject/TypeObjectSequence.h"

namespace {

/* Captures the messages printed straight through the log as well as the records. */
class FactoryLog : public CdrLogCapture {
public:
    FactoryLog()
    {
        direct().clear();
        QELLog_setDebugPrintFunction(&FactoryLog::collect);
    }
    ~FactoryLog() { QELLog_setDebugPrintFunction(nullptr); }
    bool printed(const std::string &part) const { return direct().find(part) != std::string::npos || contains(part); }

private:
    static std::string &direct()
    {
        static std::string text;
        return text;
    }
    static int collect(const char *line)
    {
        if (line != nullptr) direct() += line;
        return 0;
    }
};

int32_t kindOf(const QELCdrTypeObject *typeObject)
{
    return ((const QELCdrTypeObjectBlockHeader *)((const char *)typeObject - 8))->allocationKind;
}

TEST(TypeObjectFactory, UnlimitedSerializationWithoutThresholdIsRefused)
{
    FactoryLog log;
    EXPECT_EQ(nullptr, QELCdrTypeObjectFactory_new(-1, 100, -1, 100, nullptr));
    EXPECT_TRUE(log.contains("!max serialized"));
}

TEST(TypeObjectFactory, BlocksComeFromThePoolUpToTheThreshold)
{
    QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(1000, 1000, 1000, 108, nullptr);
    ASSERT_NE(nullptr, factory);
    QELCdrTypeObject *pooled = QELCdrTypeObjectFactory_createTypeObjectBuffer(factory, 100, QEL_FALSE);
    QELCdrTypeObject *heap = QELCdrTypeObjectFactory_createTypeObjectBuffer(factory, 101, QEL_FALSE);
    ASSERT_TRUE(pooled != nullptr && heap != nullptr);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_BLOCK_POOL, kindOf(pooled));
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_BLOCK_HEAP, kindOf(heap));
    EXPECT_EQ(101, QELCdrTypeObjectFactory_getTypeObjectSize(factory, heap));
    QELCdrTypeObjectFactory_deleteTypeObject(factory, pooled);
    QELCdrTypeObjectFactory_deleteTypeObject(factory, heap);

    QELCdrTypeObjectFactory *noPool = QELCdrTypeObjectFactory_new(-1, -1, 0, 0, nullptr);
    ASSERT_NE(nullptr, noPool);
    EXPECT_EQ(nullptr, noPool->typeObjectBufferPool);
    QELCdrTypeObject *block = QELCdrTypeObjectFactory_createTypeObjectBuffer(noPool, 10, QEL_FALSE);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_BLOCK_HEAP, kindOf(block));
    QELCdrTypeObjectFactory_deleteTypeObject(noPool, block);
    QELCdrTypeObjectFactory_delete(noPool);
    QELCdrTypeObjectFactory_delete(factory);
}

TEST(TypeObjectFactory, MaximumDeserializedLength)
{
    FactoryLog log;
    QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(1000, 200, 1000, 0, nullptr);
    ASSERT_NE(nullptr, factory);
    QELCdrTypeObject *fits = QELCdrTypeObjectFactory_createTypeObjectBuffer(factory, 200, QEL_FALSE);
    EXPECT_NE(nullptr, fits);
    EXPECT_EQ(nullptr, QELCdrTypeObjectFactory_createTypeObjectBuffer(factory, 201, QEL_FALSE));
    EXPECT_TRUE(log.printed("TypeObject deserialized size (209) exceeds maximum (208)"));
    /* a size of -1 is refused before any block is asked for */
    EXPECT_EQ(nullptr, QELCdrTypeObjectFactory_createTypeObjectBuffer(nullptr, -1, QEL_TRUE));
    EXPECT_EQ(nullptr, QELCdrTypeObjectFactory_createTypeObjectBuffer(nullptr, 0x7FFFFFFF, QEL_TRUE));
    QELCdrTypeObjectFactory_deleteTypeObject(factory, fits);
    QELCdrTypeObjectFactory_delete(factory);
}

TEST(TypeObjectFactory, SerializationBuffers)
{
    QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(100, 1000, 50, 0, nullptr);
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(nullptr, QELCdrTypeObjectFactory_getSerializationBuffer(factory, 0));
    EXPECT_EQ(nullptr, QELCdrTypeObjectFactory_getSerializationBuffer(factory, 101));
    char *pooled = QELCdrTypeObjectFactory_getSerializationBuffer(factory, 50);
    char *heap = QELCdrTypeObjectFactory_getSerializationBuffer(factory, 80);
    ASSERT_TRUE(pooled != nullptr && heap != nullptr);
    EXPECT_NE(nullptr, factory->serializationBufferPool);
    memset(heap, 1, 80);
    QELCdrTypeObjectFactory_returnSerializationBuffer(factory, pooled, 50);
    QELCdrTypeObjectFactory_returnSerializationBuffer(factory, heap, 80);
    QELCdrTypeObjectFactory_delete(factory);
}

TEST(TypeObjectFactory, FromTypeCodeToInlineAndCopies)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "M::S");
    tcAddMember(s, "a", tcPrimitive(DDS_TK_LONG));
    tcAddMember(s, "b", tcBounded(DDS_TK_STRING, 20));
    QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(4096, 4096, 4096, 4096, nullptr);
    ASSERT_NE(nullptr, factory);
    QELCdrTypeObjectTypeIdKey key;
    QELCdrTypeObject *inlined = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(factory, &key, s);
    ASSERT_NE(nullptr, inlined);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_BLOCK_POOL, kindOf(inlined));
    EXPECT_EQ(22, inlined->the_type.kind);
    EXPECT_EQ(0, memcmp(key.value, &inlined->the_type.value.id, 8));

    QELCdrTypeObject *copy = QELCdrTypeObjectFactory_copyTypeObject(factory, inlined, QEL_TRUE);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_BLOCK_HEAP, kindOf(copy));
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&copy->the_type, &inlined->the_type));

    QELCdrTypeObject *heapForm = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(factory, s);
    ASSERT_NE(nullptr, heapForm);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_BLOCK_HEAP_FORM, kindOf(heapForm));
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&copy->the_type, &heapForm->the_type));
    for (QELCdrTypeObject *t : {inlined, copy, heapForm}) QELCdrTypeObjectFactory_deleteTypeObject(factory, t);
    QELCdrTypeObjectFactory_delete(factory);
    QELCdrTypeCode_delete(s);
}

TEST(TypeObjectFactory, DeserializeLeavesTheStreamAfterTheTypeObjectAndFillsTheKey)
{
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    object.the_type.kind = 5;
    object.the_type.value.id = 0;
    object.the_type.value.primitive_kind = 5;
    std::vector<char> bytes(256, 0);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data() + 8, 200);
    stream.zeroPadding = 1;
    ASSERT_TRUE(QELCdrTypeObject_serialize(nullptr, &object, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    int32_t written = QELCdrStream_getCurrentPositionOffset(&stream);
    /* read from an enclosing window that starts 8 bytes earlier */
    QELCdrStream_setBuffer(&stream, bytes.data(), written + 8);
    stream.currentPosition = bytes.data() + 8;
    QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(4096, 4096, 4096, 4096, nullptr);
    QELCdrTypeObjectTypeIdKey key;
    memset(&key, 0xFF, sizeof(key));
    QELCdrTypeObject *result = QELCdrTypeObjectFactory_deserializeTypeObject(factory, &key, &stream);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(written + 8, QELCdrStream_getCurrentPositionOffset(&stream));
    EXPECT_EQ(bytes.data(), stream.bufferStart);
    unsigned char expected[16] = {5, 0};
    EXPECT_EQ(0, memcmp(expected, key.value, 16));
    QELCdrTypeObjectFactory_deleteTypeObject(factory, result);
    QELCdrTypeObjectFactory_delete(factory);
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

TEST(TypeObjectFactory, NoSerializationRoomFailsBeforeConverting)
{
    FactoryLog log;
    QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(0, 100, 0, 0, nullptr);
    ASSERT_NE(nullptr, factory);
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    EXPECT_EQ(nullptr, QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(factory, nullptr, s));
    EXPECT_TRUE(log.printed("TypeObject cannot be serialized. Increase "
                            "participant.resource_limits.type_object_max_serialized_length (0)"));
    QELCdrTypeCode_delete(s);
    QELCdrTypeObjectFactory_delete(factory);
}

TEST(TypeObjectFactory, TypeObjectBeyondEitherLimitIsRefused)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "M::S");
    tcAddMember(s, "a", tcPrimitive(DDS_TK_LONG));
    tcAddMember(s, "b", tcBounded(DDS_TK_STRING, 20));
    QELCdrTypeObjectTypeIdKey key;
    /* What the unlimited factory makes sets the sizes the limits below are measured against. */
    QELCdrTypeObjectFactory *unlimited = QELCdrTypeObjectFactory_new(4096, 4096, 4096, 4096, nullptr);
    ASSERT_NE(nullptr, unlimited);
    QELCdrTypeObject *heapForm = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(unlimited, s);
    ASSERT_NE(nullptr, heapForm);
    const int32_t serialized = (int32_t)QELCdrTypeObject_getSerializedSampleSize(
        nullptr, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, 0, heapForm);
    QELCdrTypeObjectFactory_deleteTypeObject(unlimited, heapForm);
    QELCdrTypeObject *inlined = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(unlimited, &key, s);
    ASSERT_NE(nullptr, inlined);
    const int32_t deserialized = QELCdrTypeObjectFactory_getTypeObjectSize(unlimited, inlined);
    QELCdrTypeObjectFactory_deleteTypeObject(unlimited, inlined);
    QELCdrTypeObjectFactory_delete(unlimited);
    ASSERT_GT(serialized, 1);
    ASSERT_GT(deserialized, 1);

    struct Case {
        int32_t maxSerialized, maxDeserialized;
        bool made;
        const char *printed;
    };
    const Case cases[] = {
        /* thresholds of -1 take the limits */
        {serialized, deserialized, true, nullptr},
        {serialized - 1, deserialized, false,
         "TypeObject cannot be serialized. Increase "
         "participant.resource_limits.type_object_max_serialized_length"},
        {serialized, deserialized - 1, false, "exceeds maximum"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.maxSerialized) + "/" + std::to_string(c.maxDeserialized));
        FactoryLog log;
        QELCdrTypeObjectFactory *factory =
            QELCdrTypeObjectFactory_new(c.maxSerialized, c.maxDeserialized, -1, -1, nullptr);
        ASSERT_NE(nullptr, factory);
        QELCdrTypeObject *made = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(factory, &key, s);
        EXPECT_EQ(c.made, made != nullptr);
        if (c.printed != nullptr) {
            EXPECT_TRUE(log.printed(c.printed)) << log.output();
        }
        QELCdrTypeObjectFactory_deleteTypeObject(factory, made);
        QELCdrTypeObjectFactory_delete(factory);
    }
    QELCdrTypeCode_delete(s);
}

std::vector<char> written(const QELCdrTypeObject *typeObject)
{
    std::vector<char> bytes(4096);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    stream.zeroPadding = 1;
    EXPECT_TRUE(QELCdrTypeObject_serialize(nullptr, typeObject, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    bytes.resize((size_t)QELCdrStream_getCurrentPositionOffset(&stream));
    return bytes;
}

/*
 * A union whose second case lists its labels before its name, as a peer may order the members of a list: the
 * received TypeObject lays the labels out before the name, a copy after it, with other padding.
 */
std::vector<char> unionWithLabelsFirst(const char *caseName, int32_t labels)
{
    using namespace typeobject_test;
    const uint32_t marker = 0x5A5A1234u;
    QELCdrTypeObject source;
    memset(&source, 0, sizeof(source));
    EXPECT_TRUE(QELCdrTypeObject_initialize(&source, QEL_TRUE, QEL_TRUE));
    QELCdrTypeObjectUnionType *u = &addElement(source.library, QEL_CDR_TYPE_OBJECT_UNION_TYPE)->value.union_type;
    setTypeHeader(&u->parent, "U", 0, 0x21, QEL_CDR_TYPE_OBJECT_UNION_TYPE, true);
    EXPECT_TRUE(QELCdrTypeObjectUnionMemberSeq_set_maximum(&u->member, 2));
    EXPECT_TRUE(QELCdrTypeObjectUnionMemberSeq_set_length(&u->member, 2));
    for (int32_t i = 0; i < 2; ++i) {
        QELCdrTypeObjectUnionMember *m = QELCdrTypeObjectUnionMemberSeq_get_reference(&u->member, i);
        m->parent.property.flag = 0;
        m->parent.property.member_id = i == 0 ? 0 : marker;
        m->parent.property.type_id = primitiveId(QEL_CDR_TYPE_OBJECT_INT_32_TYPE);
        strcpy(m->parent.property.name, i == 0 ? "d" : caseName);
    }
    QELCdrTypeObjectLongSeq *label = &QELCdrTypeObjectUnionMemberSeq_get_reference(&u->member, 1)->label;
    EXPECT_TRUE(QELCdrTypeObjectLongSeq_set_maximum(label, labels));
    EXPECT_TRUE(QELCdrTypeObjectLongSeq_set_length(label, labels));
    for (int32_t j = 0; j < labels; ++j)
        *QELCdrTypeObjectLongSeq_get_reference(label, j) = j + 1;
    source.the_type = constructedId(QEL_CDR_TYPE_OBJECT_UNION_TYPE, 0x21);
    std::vector<char> bytes = written(&source);
    QELCdrTypeObject_finalize(&source, QEL_TRUE);

    /* The case's list: property (found by its member id), annotations, labels; the labels go first. */
    size_t at = 0;
    while (at + 4 <= bytes.size() && memcmp(&bytes[at], &marker, sizeof(marker)) != 0)
        at += 4;
    EXPECT_LE(at + 4, bytes.size());
    auto next = [&](size_t header) {
        uint32_t length = 0;
        memcpy(&length, &bytes[header + 8], sizeof(length));
        return header + 12 + length;
    };
    const size_t property = at - 4 - 12, labelsAt = next(next(property)), end = next(labelsAt);
    std::rotate(bytes.begin() + (long)property, bytes.begin() + (long)labelsAt, bytes.begin() + (long)end);
    return bytes;
}

TEST(TypeObjectFactory, CopyOfATypeObjectReceivedInAnotherMemberOrderSucceeds)
{
    QELCdrTypeObjectFactory *factory = QELCdrTypeObjectFactory_new(4096, 4096, 4096, 4096, nullptr);
    ASSERT_NE(nullptr, factory);
    const char *const names[] = {"a", "ab", "abc", "abcd", "abcde", "abcdef", "abcdefg", "abcdefgh"};
    for (const char *name : names) {
        for (int32_t labels = 1; labels <= 2; ++labels) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(labels) + " labels");
            std::vector<char> bytes = unionWithLabelsFirst(name, labels);
            QELCdrStream stream;
            memset(&stream, 0, sizeof(stream));
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
            QELCdrTypeObject *received = QELCdrTypeObjectFactory_deserializeTypeObject(factory, nullptr, &stream);
            ASSERT_NE(nullptr, received);
            QELCdrTypeObject *copy = QELCdrTypeObjectFactory_copyTypeObject(factory, received, QEL_FALSE);
            EXPECT_NE(nullptr, copy);
            if (copy != nullptr) {
                EXPECT_EQ(written(received), written(copy));
                QELCdrTypeObjectFactory_deleteTypeObject(factory, copy);
            }
            QELCdrTypeObjectFactory_deleteTypeObject(factory, received);
        }
    }
    QELCdrTypeObjectFactory_delete(factory);
}

} // namespace
