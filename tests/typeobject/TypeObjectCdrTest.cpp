#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TypeObjectBuilder.h"
#include "typeobject/TypeObjectCdr.h"

namespace {

using namespace typeobject_test;

struct Writer {
    std::vector<char> bytes;
    QELCdrStream stream;
    explicit Writer(size_t size = 8192) : bytes(size, (char)0xEE)
    {
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
        stream.zeroPadding = 1;
    }
    int32_t written() const { return QELCdrStream_getCurrentPositionOffset(&stream); }
    std::vector<uint8_t> out() const { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + written()); }
};

struct Reader {
    QELCdrStream stream;
    Reader(const char *data, int32_t size)
    {
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, const_cast<char *>(data), size);
    }
};

TEST(TypeObjectCdr, EmptyLibraryWithStructureTypeIs48Bytes)
{
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    object.the_type = constructedId(22, 0x0807060504030201ull);
    Writer w;
    ASSERT_TRUE(QELCdrTypeObject_serialize(nullptr, &object, &w.stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    const std::vector<uint8_t> expected = {
        0x01, 0x7F, 8, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,          /* library: count 0 */
        0x01, 0x7F, 8, 0, 1, 0, 0, 0, 16, 0, 0, 0,                     /* the_type */
        22, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x02, 0x7F, 0, 0};
    EXPECT_EQ(expected, w.out());
    EXPECT_EQ(48u, QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &object));

    object.the_type = primitiveId(5);
    Writer w2;
    ASSERT_TRUE(QELCdrTypeObject_serialize(nullptr, &object, &w2.stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    EXPECT_EQ(36, w2.written());
    EXPECT_EQ(36u, QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &object));
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

TEST(TypeObjectCdr, SequenceElementLayout)
{
    QELCdrTypeObjectTypeLibraryElement element;
    memset(&element, 0, sizeof(element));
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElement_initialize(&element, QEL_TRUE, QEL_TRUE));
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElement_setKind(&element, 18, QEL_TRUE, QEL_TRUE));
    element.value.sequence_type.parent.element_type = primitiveId(3);
    element.value.sequence_type.parent.element_shared = 1;
    element.value.sequence_type.bound = 10;
    Writer w;
    ASSERT_TRUE(
        QELCdrTypeObjectTypeLibraryElement_serialize(nullptr, &element, &w.stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    std::vector<uint8_t> b = w.out();
    /* member 0, short header, kind 18 and two padding bytes */
    const std::vector<uint8_t> head = {0, 0, 4, 0, 18, 0, 0, 0, 0x01, 0x7F, 8, 0, 7, 0, 0, 0};
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(head, std::vector<uint8_t>(b.begin(), b.begin() + 16));
    /* element_shared: short header id 101, one byte and three zero padding bytes */
    const std::vector<uint8_t> shared = {101, 0, 4, 0, 1, 0, 0, 0};
    EXPECT_NE(std::search(b.begin(), b.end(), shared.begin(), shared.end()), b.end());
    /* one list end for the arm, one for the element */
    const std::vector<uint8_t> end = {0x02, 0x7F, 0, 0, 0x02, 0x7F, 0, 0};
    EXPECT_EQ(end, std::vector<uint8_t>(b.end() - 8, b.end()));
    /* the size counts a list end for each of the two base levels */
    EXPECT_EQ((uint32_t)w.written() + 8,
              QELCdrTypeObjectTypeLibraryElement_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &element));
    QELCdrTypeObjectTypeLibraryElement_finalize(&element, QEL_TRUE);
}

std::vector<uint8_t> serialize(const QELCdrTypeObject *object)
{
    Writer w(1 << 16);
    EXPECT_TRUE(QELCdrTypeObject_serialize(nullptr, object, &w.stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    EXPECT_GE(QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, object), (uint32_t)w.written());
    return w.out();
}

TEST(TypeObjectCdr, EveryKindRoundTripsInBothByteOrders)
{
    QELCdrTypeObject source, target;
    buildEveryKind(&source, true);
    buildEveryKind(&target, false);
    for (QELCdrEncapsulationId id : {QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR_BE}) {
        Writer w(1 << 16);
        ASSERT_TRUE(QELCdrTypeObject_serialize(nullptr, &source, &w.stream, QEL_TRUE, id, QEL_TRUE, nullptr));
        EXPECT_EQ(id == QEL_CDR_ENCAPSULATION_ID_CDR_LE ? 3 : 2, w.bytes[1]); /* parameter-list identifier */
        Reader r(w.bytes.data(), w.written());
        ASSERT_TRUE(QELCdrTypeObject_deserialize(nullptr, &target, &r.stream, QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_EQ(serialize(&source), serialize(&target));
    }
    QELCdrTypeObjectTypeLibraryElement *s = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&target.library->element, 0);
    EXPECT_STREQ("text",
                 QELCdrTypeObjectMemberSeq_get_reference(&s->value.structure_type.member, 1)->property.name);
    QELCdrTypeObject_finalize(&source, QEL_TRUE);
    QELCdrTypeObject_finalize(&target, QEL_TRUE);
}

TEST(TypeObjectCdr, ReaderRefusesCountsAboveTheRoomItHas)
{
    QELCdrTypeObject source, target;
    buildEveryKind(&source, true);
    buildEveryKind(&target, false);
    std::vector<uint8_t> bytes = serialize(&source);
    /* the target's library holds one element less */
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(&target.library->element, 9));
    Reader r((const char *)bytes.data(), (int32_t)bytes.size());
    EXPECT_FALSE(QELCdrTypeObject_deserialize(nullptr, &target, &r.stream, QEL_FALSE, QEL_TRUE, nullptr));
    /* every truncation either fails or reads cleanly, never past the data */
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        QELCdrTypeObject shape;
        buildEveryKind(&shape, false);
        std::vector<char> part(bytes.begin(), bytes.begin() + cut);
        Reader rc(part.data(), (int32_t)part.size());
        (void)QELCdrTypeObject_deserialize(nullptr, &shape, &rc.stream, QEL_FALSE, QEL_TRUE, nullptr);
        QELCdrTypeObject_finalize(&shape, QEL_TRUE);
    }
    QELCdrTypeObject_finalize(&source, QEL_TRUE);
    QELCdrTypeObject_finalize(&target, QEL_TRUE);
}

/* A list of a Type record: member 0 (property), an extra member, then the list end. */
std::vector<uint8_t> typeListWithExtraMember(uint32_t extraId)
{
    std::vector<uint8_t> b = {0x01, 0x7F, 8, 0, 0, 0, 0, 0, 12, 0, 0, 0,
                              1, 0, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0}; /* flag 1, type id kind 5, name length 0 */
    std::vector<uint8_t> extra = {0x01, 0x7F, 8, 0, (uint8_t)extraId, (uint8_t)(extraId >> 8), 0,
                                  (uint8_t)(extraId >> 24), 4, 0, 0, 0, 9, 9, 9, 9};
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), {0x02, 0x7F, 0, 0});
    return b;
}

TEST(TypeObjectCdr, UnknownMembersAreSkippedUnlessMustUnderstand)
{
    QELCdrTypeObjectType type;
    memset(&type, 0, sizeof(type));
    ASSERT_TRUE(QELCdrTypeObjectType_initialize(&type, QEL_TRUE, QEL_TRUE));
    std::vector<uint8_t> plain = typeListWithExtraMember(300);
    Reader r((const char *)plain.data(), (int32_t)plain.size());
    EXPECT_TRUE(QELCdrTypeObjectType_deserialize(nullptr, &type, &r.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(5, type.property.type_id.kind);
    EXPECT_EQ((int32_t)plain.size(), QELCdrStream_getCurrentPositionOffset(&r.stream));

    std::vector<uint8_t> must = typeListWithExtraMember(300 | 0x40000000u);
    Reader r2((const char *)must.data(), (int32_t)must.size());
    EXPECT_FALSE(QELCdrTypeObjectType_deserialize(nullptr, &type, &r2.stream, QEL_FALSE, QEL_TRUE, nullptr));
    QELCdrTypeObjectType_finalize(&type, QEL_TRUE);
}

/* A member given twice would be filled into room laid out for its first occurrence. */
TEST(TypeObjectCdr, MemberGivenTwiceFails)
{
    QELCdrTypeObjectType type;
    memset(&type, 0, sizeof(type));
    ASSERT_TRUE(QELCdrTypeObjectType_initialize(&type, QEL_TRUE, QEL_TRUE));
    std::vector<uint8_t> twice = typeListWithExtraMember(0);
    /* the extra member is a second property: flag, type id kind 5 */
    Reader r((const char *)twice.data(), (int32_t)twice.size());
    EXPECT_FALSE(QELCdrTypeObjectType_deserialize(nullptr, &type, &r.stream, QEL_FALSE, QEL_TRUE, nullptr));
    QELCdrTypeObjectType_finalize(&type, QEL_TRUE);
}

TEST(TypeObjectCdr, ArmBeforeKindFails)
{
    QELCdrTypeObjectTypeLibraryElement element;
    memset(&element, 0, sizeof(element));
    ASSERT_TRUE(QELCdrTypeObjectTypeLibraryElement_initialize(&element, QEL_TRUE, QEL_TRUE));
    const std::vector<uint8_t> bytes = {0x01, 0x7F, 8, 0, 5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x7F, 0, 0};
    Reader r((const char *)bytes.data(), (int32_t)bytes.size());
    EXPECT_FALSE(
        QELCdrTypeObjectTypeLibraryElement_deserialize(nullptr, &element, &r.stream, QEL_FALSE, QEL_TRUE, nullptr));
    const std::vector<uint8_t> badKind = {0, 0, 4, 0, 13, 0, 0, 0, 0x02, 0x7F, 0, 0};
    Reader r2((const char *)badKind.data(), (int32_t)badKind.size());
    EXPECT_FALSE(
        QELCdrTypeObjectTypeLibraryElement_deserialize(nullptr, &element, &r2.stream, QEL_FALSE, QEL_TRUE, nullptr));
    QELCdrTypeObjectTypeLibraryElement_finalize(&element, QEL_TRUE);
}

TEST(TypeObjectCdr, NamesAreBoundedTo256Characters)
{
    QELCdrTypeObjectEnumeratedConstant constant;
    memset(&constant, 0, sizeof(constant));
    constant.name = const_cast<char *>("");
    std::string name(256, 'a');
    constant.name = &name[0];
    Writer w;
    EXPECT_TRUE(QELCdrTypeObjectEnumeratedConstant_serialize(nullptr, &constant, &w.stream, QEL_FALSE, 0, QEL_TRUE,
                                                             nullptr));
    std::string tooLong(257, 'a');
    constant.name = &tooLong[0];
    Writer w2;
    EXPECT_FALSE(QELCdrTypeObjectEnumeratedConstant_serialize(nullptr, &constant, &w2.stream, QEL_FALSE, 0, QEL_TRUE,
                                                              nullptr));
}

TEST(TypeObjectCdr, EncapsulationOfMutableRecords)
{
    QELCdrTypeObjectType type;
    memset(&type, 0, sizeof(type));
    ASSERT_TRUE(QELCdrTypeObjectType_initialize(&type, QEL_TRUE, QEL_TRUE));
    type.property.type_id = primitiveId(2);
    Writer w;
    ASSERT_TRUE(QELCdrTypeObjectType_serialize(nullptr, &type, &w.stream, QEL_TRUE, 1, QEL_TRUE, nullptr));
    std::vector<uint8_t> bytes = w.out();
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 0, 0, 0x01, 0x7F}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6));
    Writer w2;
    EXPECT_FALSE(QELCdrTypeObjectType_serialize(nullptr, &type, &w2.stream, QEL_TRUE, 4, QEL_TRUE, nullptr));
    EXPECT_EQ(1u, QELCdrTypeObjectType_getSerializedSampleSize(nullptr, QEL_TRUE, 4, 0, &type));
    EXPECT_EQ((uint32_t)w.written() + 0, QELCdrTypeObjectType_getSerializedSampleSize(nullptr, QEL_TRUE, 1, 0, &type));
    QELCdrTypeObjectType_finalize(&type, QEL_TRUE);
}

TEST(TypeObjectCdr, EncapsulationIdentifiersMapToTheParameterListFormOnlyForMutableRecords)
{
    struct Case {
        QELCdrEncapsulationId given;
        int mutableId; /* written by a mutable record; -1: refused */
    } const cases[] = {{0, 2}, {1, 3},   {2, 2},   {3, 3},  {6, 10}, {7, 11}, {8, 8},
                       {9, 9}, {10, 10}, {11, 11}, {4, -1}, {5, -1}, {12, -1}};
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    object.the_type = primitiveId(5);
    QELCdrTypeObjectEnumeratedConstant constant;
    memset(&constant, 0, sizeof(constant));
    constant.value = 0x01020304;
    char name[] = "c";
    constant.name = name;
    for (const Case &c : cases) {
        Writer mutableRecord;
        Writer finalRecord;
        const bool ok = c.mutableId >= 0;
        EXPECT_EQ(ok, (bool)QELCdrTypeObject_serialize(nullptr, &object, &mutableRecord.stream, QEL_TRUE, c.given,
                                                       QEL_TRUE, nullptr))
            << c.given;
        EXPECT_EQ(ok, (bool)QELCdrTypeObjectEnumeratedConstant_serialize(nullptr, &constant, &finalRecord.stream,
                                                                         QEL_TRUE, c.given, QEL_TRUE, nullptr))
            << c.given;
        if (!ok)
            continue;
        const bool little = (c.mutableId & 1) != 0;
        const std::vector<uint8_t> m = mutableRecord.out();
        const std::vector<uint8_t> mutableHead = {
            0, (uint8_t)c.mutableId, 0, 0, (uint8_t)(little ? 0x01 : 0x7F), (uint8_t)(little ? 0x7F : 0x01)};
        ASSERT_GE(m.size(), mutableHead.size());
        EXPECT_EQ(mutableHead, std::vector<uint8_t>(m.begin(), m.begin() + 6)) << c.given;
        const std::vector<uint8_t> f = finalRecord.out();
        const std::vector<uint8_t> finalHead = little ? std::vector<uint8_t>{0, (uint8_t)c.given, 0, 0, 4, 3, 2, 1}
                                                      : std::vector<uint8_t>{0, (uint8_t)c.given, 0, 0, 1, 2, 3, 4};
        ASSERT_GE(f.size(), finalHead.size());
        EXPECT_EQ(finalHead, std::vector<uint8_t>(f.begin(), f.begin() + 8)) << c.given;
    }
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

TEST(TypeObjectCdr, ATypeIdOfAPrimitiveKindCountsFourBytes)
{
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    for (uint16_t kind = 0; kind <= 24; ++kind) {
        object.the_type = kind <= 13 ? primitiveId(kind) : constructedId(kind, 0x0102030405060708ull);
        Writer w;
        ASSERT_TRUE(QELCdrTypeObject_serialize(nullptr, &object, &w.stream, QEL_FALSE, 0, QEL_TRUE, nullptr)) << kind;
        const int32_t expected = kind <= 13 ? 36 : 48;
        EXPECT_EQ(expected, w.written()) << kind;
        EXPECT_EQ((uint32_t)expected, QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &object))
            << kind;
    }
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

TEST(TypeObjectCdr, FinalRecordCutAtTheEndOfItsWindowIsAccepted)
{
    QELCdrTypeObjectMemberProperty property;
    memset(&property, 0, sizeof(property));
    ASSERT_TRUE(QELCdrTypeObjectMemberProperty_initialize(&property, QEL_TRUE, QEL_TRUE));
    const std::vector<uint8_t> bytes = {2, 0, 0, 0, 9, 0, 0, 0}; /* flag, member_id, then nothing */
    Reader r((const char *)bytes.data(), (int32_t)bytes.size());
    ASSERT_TRUE(QELCdrTypeObjectMemberProperty_deserialize(nullptr, &property, &r.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(2, property.flag);
    EXPECT_EQ(9u, property.member_id);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE, property.type_id.kind);
    EXPECT_STREQ("", property.name);
    /* a type id cut inside its 64-bit value, with bytes left */
    const std::vector<uint8_t> partial = {2, 0, 0, 0, 9, 0, 0, 0, 22, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    Reader r2((const char *)partial.data(), (int32_t)partial.size());
    EXPECT_FALSE(
        QELCdrTypeObjectMemberProperty_deserialize(nullptr, &property, &r2.stream, QEL_FALSE, QEL_TRUE, nullptr));
    QELCdrTypeObjectMemberProperty_finalize(&property, QEL_TRUE);
}

/* A name without its terminator at the very end of the window is accepted as empty, never left unterminated. */
TEST(TypeObjectCdr, UnterminatedNameAtTheEndIsEmptied)
{
    QELCdrTypeObjectMemberProperty property;
    memset(&property, 0, sizeof(property));
    ASSERT_TRUE(QELCdrTypeObjectMemberProperty_initialize(&property, QEL_TRUE, QEL_TRUE));
    const std::vector<uint8_t> bytes = {0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 5, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    Reader r((const char *)bytes.data(), (int32_t)bytes.size());
    ASSERT_TRUE(QELCdrTypeObjectMemberProperty_deserialize(nullptr, &property, &r.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_STREQ("", property.name);
    QELCdrTypeObjectMemberProperty_finalize(&property, QEL_TRUE);
}

/* Modules nested beyond the reader's depth bound fail instead of exhausting the stack. */
void nestModules(QELCdrTypeObjectTypeLibrary *library, int depth)
{
    if (depth == 0) return;
    QELCdrTypeObjectTypeLibraryElement *e = addElement(library, QEL_CDR_TYPE_OBJECT_MODULE);
    strcpy(e->value.mod.name, "m");
    nestModules(e->value.mod.library, depth - 1);
}

TEST(TypeObjectCdr, ModuleNestingIsBounded)
{
    for (int depth : {10, 80}) {
        QELCdrTypeObject source, target;
        memset(&source, 0, sizeof(source));
        memset(&target, 0, sizeof(target));
        ASSERT_TRUE(QELCdrTypeObject_initialize(&source, QEL_TRUE, QEL_TRUE));
        ASSERT_TRUE(QELCdrTypeObject_initialize(&target, QEL_TRUE, QEL_TRUE));
        nestModules(source.library, depth);
        nestModules(target.library, depth);
        std::vector<uint8_t> bytes = serialize(&source);
        Reader r((const char *)bytes.data(), (int32_t)bytes.size());
        EXPECT_EQ(depth <= 64,
                  (bool)QELCdrTypeObject_deserialize(nullptr, &target, &r.stream, QEL_FALSE, QEL_TRUE, nullptr));
        QELCdrTypeObject_finalize(&source, QEL_TRUE);
        QELCdrTypeObject_finalize(&target, QEL_TRUE);
    }
}

} // namespace

TEST(TypeObjectCdr, AnnotationValuesRoundTripByKind)
{
    /* kind; bytes written after the 2-byte kind (little endian); where in them the value field's bytes start; its width */
    struct Case {
        QELCdrTypeObjectTypeKind kind;
        std::vector<uint8_t> after;
        size_t offset, width;
    };
    const Case cases[] = {
        {QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE, {1}, 0, 1},
        {QEL_CDR_TYPE_OBJECT_BYTE_TYPE, {0xAB}, 0, 1},
        {QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE, {'q'}, 0, 1},
        {QEL_CDR_TYPE_OBJECT_INT_16_TYPE, {0xFE, 0xFF}, 0, 2},
        {QEL_CDR_TYPE_OBJECT_UINT_16_TYPE, {0x34, 0x12}, 0, 2},
        {QEL_CDR_TYPE_OBJECT_INT_32_TYPE, {0, 0, 0x78, 0x56, 0x34, 0x12}, 2, 4},
        {QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE, {0, 0, 0, 0, 0x80, 0x3F}, 2, 4},
        {QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE, {0, 0, 7, 0, 0, 0}, 2, 4},
        /* a 16-bit character travels in 4 bytes */
        {QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE, {0, 0, 0xE9, 0, 0, 0}, 2, 2},
        {QEL_CDR_TYPE_OBJECT_INT_64_TYPE, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 6, 8},
        {QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40}, 6, 8},
        {QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE,
         {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         6,
         16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        QELCdrTypeObjectAnnotationMemberValue source, target;
        memset(&source, 0, sizeof(source));
        memset(&target, 0, sizeof(target));
        ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_initialize(&source, QEL_TRUE, QEL_FALSE));
        ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_initialize(&target, QEL_TRUE, QEL_FALSE));
        source.kind = c.kind;
        memcpy(&source.value, c.after.data() + c.offset, c.width);
        Writer w;
        ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_serialize(nullptr, &source, &w.stream, QEL_FALSE, 0, QEL_TRUE,
                                                                    nullptr));
        std::vector<uint8_t> expected = {(uint8_t)c.kind, 0};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(expected, w.out());
        EXPECT_EQ((uint32_t)w.written(),
                  QELCdrTypeObjectAnnotationMemberValue_getSerializedSampleSize(nullptr, QEL_FALSE, 0, 0, &source));
        Reader r(w.bytes.data(), w.written());
        ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberValue_deserialize(nullptr, &target, &r.stream, QEL_FALSE, QEL_TRUE,
                                                                      nullptr));
        EXPECT_EQ(c.kind, target.kind);
        EXPECT_EQ(0, memcmp(&source.value, &target.value, c.width));
        EXPECT_EQ(w.written(), QELCdrStream_getCurrentPositionOffset(&r.stream));
        /* Cut anywhere inside its value, the record is refused. */
        for (int32_t cut = 3; cut < w.written(); ++cut) {
            Reader rc(w.bytes.data(), cut);
            EXPECT_FALSE(QELCdrTypeObjectAnnotationMemberValue_deserialize(nullptr, &target, &rc.stream, QEL_FALSE,
                                                                           QEL_TRUE, nullptr))
                << cut;
        }
        QELCdrTypeObjectAnnotationMemberValue_finalize(&source, QEL_TRUE);
        QELCdrTypeObjectAnnotationMemberValue_finalize(&target, QEL_TRUE);
    }
}
