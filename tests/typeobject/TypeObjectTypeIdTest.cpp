#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TypeObjectBuilder.h"
#include "cdr/CdrLogCapture.h"
#include "cdr/Md5.h"
#include "cdr/TypeCodeBuilder.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectTypeId.h"

namespace {

using namespace typeobject_test;

std::string nameOf(const QELCdrTypeCode *tc, bool fullyQualified)
{
    char buffer[QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE];
    if (!QELCdrTypeObject_getNameFromTypeCode(buffer, tc, fullyQualified ? QEL_TRUE : QEL_FALSE)) return "<failed>";
    return buffer;
}

TEST(TypeObjectTypeName, GeneratedNames)
{
    QELCdrTypeCode *structure = tcNew(DDS_TK_STRUCT, "M::S");
    QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 10, tcPrimitive(DDS_TK_SHORT));
    QELCdrTypeCode *array = tcArray({3, 4}, structure);
    QELCdrTypeCode *string = tcBounded(DDS_TK_STRING, 20);
    QELCdrTypeCode *wide = tcBounded(DDS_TK_WSTRING, 5);
    QELCdrTypeCode *chars = tcBounded(DDS_TK_SEQUENCE, 2, tcPrimitive(DDS_TK_CHAR));
    const struct {
        const QELCdrTypeCode *tc;
        bool fullyQualified;
        const char *expected;
    } cases[] = {
        {sequence, false, "sequence_10_Int16"}, {array, false, "array_3_4_M::S"},
        {string, false, "string_20_character"}, {wide, false, "string_5_widecharacter"},
        {chars, false, "sequence_2_Char8"},     {structure, false, "S"},
        {structure, true, "M::S"},              {tcPrimitive(DDS_TK_NULL), true, ""},
        {tcPrimitive(DDS_TK_ULONGLONG), true, "UInt64"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.expected, nameOf(c.tc, c.fullyQualified));

    const QELCdrTypeObjectType *primitive = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_getPrimitiveType(&primitive, tcPrimitive(DDS_TK_CHAR)));
    EXPECT_STREQ("Char", primitive->property.name);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE, primitive->property.type_id.kind);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_IS_FINAL, primitive->property.flag);
    EXPECT_FALSE(QELCdrTypeObject_getPrimitiveType(nullptr, structure));

    /* the array owns the structure */
    for (QELCdrTypeCode *tc : {sequence, array, string, wide, chars}) QELCdrTypeCode_delete(tc);
}

TEST(TypeObjectTypeName, OverlongNamesFail)
{
    CdrLogCapture log;
    QELCdrTypeCode *tooLong = tcNew(DDS_TK_STRUCT, std::string(258, 'n').c_str());
    EXPECT_EQ("<failed>", nameOf(tooLong, true));
    EXPECT_TRUE(log.contains("TypeCode name is too long"));
    QELCdrTypeCode *longest = tcNew(DDS_TK_STRUCT, std::string(257, 'n').c_str());
    EXPECT_EQ(std::string(257, 'n'), nameOf(longest, true));
    QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 1, longest);
    EXPECT_EQ("<failed>", nameOf(sequence, true));
    QELCdrTypeCode_delete(sequence);
    QELCdrTypeCode_delete(tooLong);
}

/* A structure element with one Int32 member x, its header filled from tc. */
struct StructureElement {
    QELCdrTypeObjectTypeLibraryElement element;
    explicit StructureElement(const QELCdrTypeCode *tc, char *scratch = nullptr, uint32_t scratchLength = 0)
    {
        memset(&element, 0, sizeof(element));
        EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElement_initialize(&element, QEL_TRUE, QEL_TRUE));
        EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElement_setKind(&element, 22, QEL_TRUE, QEL_TRUE));
        QELCdrTypeObjectStructureType *s = &element.value.structure_type;
        s->base_type = primitiveId(0);
        QELCdrTypeObjectMember *m = QELCdrTypeObjectMemberSeq_get_contiguous_bufferI(&s->member);
        EXPECT_TRUE(QELCdrTypeObjectMemberSeq_set_length(&s->member, 1));
        m->property.type_id = primitiveId(5);
        strcpy(m->property.name, "x");
        ok = QELCdrTypeObject_fillType(&element, tc, scratch, scratchLength);
    }
    ~StructureElement() { QELCdrTypeObjectTypeLibraryElement_finalize(&element, QEL_TRUE); }
    uint64_t id() const { return element.value.type.property.type_id.value.id; }
    uint16_t flag() const { return element.value.type.property.flag; }
    QELBool ok;
};

TEST(TypeObjectTypeId, ScopesAndExtensibilityChangeTheId)
{
    QELCdrTypeCode *a = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "A::S");
    QELCdrTypeCode *b = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "B::S");
    QELCdrTypeCode *extensible = tcNew(DDS_TK_STRUCT, "A::S");
    QELCdrTypeCode *mutableType = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "A::S");
    StructureElement ea(a), eb(b), ee(extensible), em(mutableType);
    ASSERT_TRUE(ea.ok && eb.ok && ee.ok && em.ok);
    EXPECT_STREQ("S", ea.element.value.type.property.name);
    EXPECT_STREQ("S", eb.element.value.type.property.name);
    EXPECT_NE(ea.id(), eb.id());
    EXPECT_EQ(22, ea.element.value.type.property.type_id.kind);
    EXPECT_EQ(0x1, ea.flag());
    EXPECT_EQ(0x0, ee.flag());
    EXPECT_EQ(0x2, em.flag());
    EXPECT_NE(ea.id(), ee.id());

    /* a scratch buffer gives the same id */
    std::vector<char> scratch(4096, 'x');
    StructureElement withScratch(a, scratch.data(), (uint32_t)scratch.size());
    EXPECT_EQ(ea.id(), withScratch.id());

    /* a serialized TypeCode in either byte order gives the same id */
    for (uint8_t little : {0, 1}) {
        SerializedTypeCode serialized(tcSerialize(a, little));
        StructureElement fromSerialized(serialized.get());
        ASSERT_TRUE(fromSerialized.ok);
        EXPECT_EQ(ea.id(), fromSerialized.id());
    }
    for (QELCdrTypeCode *tc : {a, b, extensible, mutableType}) QELCdrTypeCode_delete(tc);
}

/* The id is digest bytes 8 to 15, big-endian, of the big-endian serialization with the full name. */
TEST(TypeObjectTypeId, IdIsTheTailOfTheDigestOfTheBigEndianForm)
{
    QELCdrTypeCode *tc = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "A::S");
    StructureElement e(tc);
    ASSERT_TRUE(e.ok);
    QELCdrTypeObjectStructureType copy = e.element.value.structure_type;
    copy.parent.property.type_id = primitiveId(0);
    copy.parent.property.name = const_cast<char *>("A::S");
    std::vector<char> bytes(4096, 0);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    QELCdrStream_setEndianness(&stream, 0);
    stream.zeroPadding = 1;
    ASSERT_TRUE(QELCdrTypeObjectStructureType_serialize(nullptr, &copy, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    unsigned char digest[16];
    QELCdrMD5_digest(digest, bytes.data(), QELCdrStream_getCurrentPositionOffset(&stream));
    uint64_t expected = 0;
    for (int i = 8; i < 16; ++i) expected = (expected << 8) | digest[i];
    EXPECT_EQ(expected, e.id());
    EXPECT_NE(0u, e.id());
    QELCdrTypeCode_delete(tc);
}

TEST(TypeObjectTypeId, ElementOfAnotherKindIsRefused)
{
    CdrLogCapture log;
    QELCdrTypeObjectTypeLibraryElement element;
    memset(&element, 0, sizeof(element));
    element.kind = QEL_CDR_TYPE_OBJECT_MODULE;
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_getTypeId(&element, nullptr, 0));
    EXPECT_TRUE(log.contains("unexpected TypeObject element kind"));
}

} // namespace
