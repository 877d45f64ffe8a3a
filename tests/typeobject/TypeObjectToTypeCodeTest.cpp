#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "cdr/CdrLogCapture.h"
#include "cdr/TypeCode.h"
#include "cdr/TypeCodeBuilder.h"
#include "osapi/Heap.h"
#include "typeobject/TypeObjectBuilder.h"
#include "typeobject/TypeObjectFromTypeCode.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectSequence.h"
#include "typeobject/TypeObjectToTypeCode.h"

namespace type_object_to_type_code_test {

using namespace typeobject_test;

namespace {

void release(QELCdrTypeObject *object)
{
    QELCdrTypeObject_finalize(object, QEL_TRUE);
    QELOsapiHeap_freeStructure(object);
}

/* Struct members of a plain structure have visibility 0, as the TypeObject cannot carry it. */
QELCdrTypeCodeMember *member(QELCdrTypeCode *tc, const char *name, QELCdrTypeCode *type,
                             uint8_t flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED)
{
    QELCdrTypeCodeMember *m = tcAddMember(tc, name, type, flags);
    m->visibility = (tc->kind & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_VALUE ? 1 : 0;
    return m;
}

QELCdrTypeCode *enumeration(const char *name, uint32_t flags)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM | flags, name);
    tcAddMember(e, "RED", nullptr, 0)->ordinal = 3;
    tcAddMember(e, "GREEN", nullptr, 0)->ordinal = 1;
    return e;
}

QELCdrTypeCode *unionType(const char *name)
{
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, name);
    u->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(u, "x", tcPrimitive(DDS_TK_SHORT), 0), {1, 2});
    tcSetLabels(tcAddMember(u, "y", tcBounded(DDS_TK_STRING, 20), 0), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    u->defaultIndex = 1;
    return u;
}

struct ZooCase {
    const char *what;
    std::function<QELCdrTypeCode *()> build;
};

const ZooCase kZoo[] = {
    {"final structure of primitives",
     [] {
         QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "S");
         const DDS_TCKind kinds[] = {DDS_TK_SHORT,     DDS_TK_LONG,       DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_FLOAT,
                                     DDS_TK_DOUBLE,    DDS_TK_BOOLEAN,    DDS_TK_CHAR,   DDS_TK_OCTET, DDS_TK_LONGLONG,
                                     DDS_TK_ULONGLONG, DDS_TK_LONGDOUBLE, DDS_TK_WCHAR};
         for (DDS_TCKind k : kinds)
             member(s, (std::string("m") + std::to_string(k)).c_str(), tcPrimitive(k));
         return s;
     }},
    {"mutable structure in nested modules with key, optional and pointer members",
     [] {
         QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "A::B::S");
         member(s, "k", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY)->id = 10;
         member(s, "o", tcBounded(DDS_TK_WSTRING, 5), 0)->id = 20;
         member(s, "p", tcBounded(DDS_TK_STRING, 0x7FFFFFFF))->isPointer = 1;
         return s;
     }},
    {"extensible structure with collections",
     [] {
         QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "M::C");
         member(s, "seq", tcBounded(DDS_TK_SEQUENCE, 10, tcPrimitive(DDS_TK_SHORT)));
         member(s, "arr", tcArray({7}, tcPrimitive(DDS_TK_OCTET)));
         member(s, "grid", tcArray({2, 3}, tcBounded(DDS_TK_STRING, 4)));
         member(s, "nested",
                tcBounded(DDS_TK_SEQUENCE, 3, tcBounded(DDS_TK_SEQUENCE, 0x7FFFFFFF, tcPrimitive(DDS_TK_LONG))));
         return s;
     }},
    {"union with default and enumeration discriminator types",
     [] {
         QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "U::Holder");
         member(s, "u", unionType("U::V"));
         member(s, "e", enumeration("U::Color", QEL_CDR_TYPECODE_FLAG_FINAL));
         return s;
     }},
    {"value type with a base",
     [] {
         QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "Base");
         base->contentType = &QELCdrTypeCode_g_null;
         member(base, "x", tcPrimitive(DDS_TK_LONG));
         QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "N::Derived");
         derived->contentType = base;
         member(derived, "y", tcPrimitive(DDS_TK_DOUBLE));
         return derived;
     }},
    {"aliases",
     [] {
         QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "M::Short");
         alias->contentType = tcPrimitive(DDS_TK_SHORT);
         QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "M::UsesAlias");
         member(s, "a", alias);
         QELCdrTypeCode *seqAlias = tcNew(DDS_TK_ALIAS, "Names");
         seqAlias->contentType = tcBounded(DDS_TK_SEQUENCE, 5, tcBounded(DDS_TK_STRING, 8));
         member(s, "names", seqAlias);
         return s;
     }},
    {"one structure used twice, another of its name in another module",
     [] {
         /* Plain TypeCodes own their members' types: each use is its own copy. */
         auto point = [](const char *name, DDS_TCKind kind) {
             QELCdrTypeCode *p = tcNew(DDS_TK_STRUCT, name);
             member(p, "x", tcPrimitive(kind));
             return p;
         };
         QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "A::Pair");
         member(s, "first", point("A::P", DDS_TK_LONG));
         member(s, "second", point("A::P", DDS_TK_LONG));
         member(s, "third", point("B::P", DDS_TK_DOUBLE));
         member(s, "many", tcBounded(DDS_TK_SEQUENCE, 4, point("A::P", DDS_TK_LONG)));
         member(s, "maybe", point("B::P", DDS_TK_DOUBLE), 0);
         return s;
     }},
    {"mutable union on an enumeration",
     [] {
         QELCdrTypeCode *u = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M::OnColor");
         u->contentType = enumeration("M::Color", 0);
         tcSetLabels(tcAddMember(u, "red", tcPrimitive(DDS_TK_LONG), 0, 5), {3});
         tcSetLabels(tcAddMember(u, "green", tcArray({2}, tcPrimitive(DDS_TK_SHORT)), 0, 6), {1});
         QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M::HoldsOnColor");
         member(s, "u", u);
         member(s, "c", enumeration("M::Color", 0), QEL_CDR_TYPECODE_MEMBER_KEY);
         return s;
     }},
    {"enumeration alone", [] { return enumeration("Only", QEL_CDR_TYPECODE_FLAG_MUTABLE); }},
};

} // namespace

class TypeObjectToTypeCodeZoo : public ::testing::TestWithParam<ZooCase> {};

TEST_P(TypeObjectToTypeCodeZoo, RoundTripGivesAnEqualTypeCode)
{
    QELCdrTypeCode *original = GetParam().build();
    /* The original's annotations are the ones its kinds give, as the way back derives them afresh. */
    ASSERT_TRUE(QELCdrTypeCode_initializeAnnotations(original));
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, original);
    ASSERT_NE(nullptr, object);
    QELCdrTypeCode *back = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_convertToTypeCode(object, &back));
    ASSERT_NE(nullptr, back);
    QELBool equal = QEL_FALSE;
    ASSERT_TRUE(QELCdrTypeCode_equals(original, back, &equal));
    EXPECT_TRUE(equal);
    EXPECT_EQ(original->kind, back->kind);
    EXPECT_STREQ(original->name, back->name);
    /* And the TypeCode made from the TypeObject gives the same TypeObject again. */
    QELCdrTypeObject *again = QELCdrTypeObject_createFromTypeCode(nullptr, back);
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&object->the_type, &again->the_type));
    release(again);
    release(object);
    QELCdrTypeCode_delete(back);
    QELCdrTypeCode_delete(original);
}

INSTANTIATE_TEST_SUITE_P(Zoo, TypeObjectToTypeCodeZoo, ::testing::ValuesIn(kZoo),
                         [](const ::testing::TestParamInfo<ZooCase> &info) { return std::to_string(info.index); });

TEST(TypeObjectToTypeCode, UnionLosesItsDiscriminatorMemberAndMarksItsDefault)
{
    QELCdrTypeCode *u = unionType("V");
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, u);
    ASSERT_NE(nullptr, object);
    QELCdrTypeCode *back = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_convertToTypeCode(object, &back));
    ASSERT_EQ(2u, back->memberCount);
    EXPECT_STREQ("x", back->members[0].name);
    EXPECT_EQ(2u, back->members[0].labelCount);
    EXPECT_EQ(1, back->members[0].labels[0]);
    EXPECT_EQ(2, back->members[0].labels[1]);
    EXPECT_EQ(0u, back->members[0].flags);
    EXPECT_EQ(1, back->defaultIndex);
    EXPECT_EQ(1u, back->members[1].labelCount);
    EXPECT_EQ(QEL_CDR_TYPECODE_DEFAULT_LABEL, back->members[1].label);
    EXPECT_EQ(tcPrimitive(DDS_TK_LONG)->kind, back->contentType->kind);
    release(object);
    QELCdrTypeCode_delete(back);
    QELCdrTypeCode_delete(u);
}

TEST(TypeObjectToTypeCode, ArraysStringsFlagsAndExtensibility)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M::S");
    member(s, "one", tcArray({7}, tcPrimitive(DDS_TK_LONG)), QEL_CDR_TYPECODE_MEMBER_KEY);
    member(s, "two", tcArray({2, 3}, tcPrimitive(DDS_TK_LONG)), 0);
    member(s, "w", tcBounded(DDS_TK_WSTRING, 9));
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, s);
    ASSERT_NE(nullptr, object);
    QELCdrTypeCode *back = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_convertToTypeCode(object, &back));
    EXPECT_EQ((uint32_t)(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE), back->kind);
    EXPECT_STREQ("M::S", back->name);
    const QELCdrTypeCode *one = back->members[0].type;
    EXPECT_EQ(1u, one->dimensionCount);
    EXPECT_EQ(7u, one->length);
    EXPECT_EQ(nullptr, one->dimensions);
    const QELCdrTypeCode *two = back->members[1].type;
    EXPECT_EQ(2u, two->dimensionCount);
    EXPECT_EQ(0u, two->length);
    ASSERT_NE(nullptr, two->dimensions);
    EXPECT_EQ(2u, two->dimensions[0]);
    EXPECT_EQ(3u, two->dimensions[1]);
    EXPECT_EQ((uint32_t)DDS_TK_WSTRING, back->members[2].type->kind);
    EXPECT_EQ(9u, back->members[2].type->length);
    EXPECT_EQ(QEL_CDR_TYPECODE_MEMBER_KEY, back->members[0].flags);
    EXPECT_EQ(0u, back->members[1].flags);
    EXPECT_EQ(QEL_CDR_TYPECODE_MEMBER_REQUIRED, back->members[2].flags);
    EXPECT_EQ(0, back->members[0].visibility);
    release(object);
    QELCdrTypeCode_delete(back);
    QELCdrTypeCode_delete(s);
}

TEST(TypeObjectToTypeCode, PrimitiveTypeCodesAndExtensibility)
{
    const uint32_t expected[] = {DDS_TK_NULL,   DDS_TK_BOOLEAN,    DDS_TK_OCTET,    DDS_TK_SHORT,     DDS_TK_USHORT,
                                 DDS_TK_LONG,   DDS_TK_ULONG,      DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_FLOAT,
                                 DDS_TK_DOUBLE, DDS_TK_LONGDOUBLE, DDS_TK_CHAR,     DDS_TK_WCHAR};
    for (uint16_t k = 0; k <= 13; ++k) {
        QELCdrTypeCode *tc = nullptr;
        ASSERT_TRUE(QELCdrTypeObject_getPrimitiveTypeCode(&tc, k));
        EXPECT_EQ(expected[k], tc->kind);
    }
    QELCdrTypeCode *tc = nullptr;
    EXPECT_FALSE(QELCdrTypeObject_getPrimitiveTypeCode(&tc, 14));
    QELCdrTypeCode record = {};
    QELCdrTypeObject_setExtensibility(QEL_CDR_TYPE_OBJECT_IS_FINAL, &record);
    EXPECT_EQ(QEL_CDR_TYPECODE_FLAG_FINAL, record.kind);
    record.kind = 0;
    QELCdrTypeObject_setExtensibility(QEL_CDR_TYPE_OBJECT_IS_MUTABLE, &record);
    EXPECT_EQ(QEL_CDR_TYPECODE_FLAG_MUTABLE, record.kind);
    record.kind = 0;
    QELCdrTypeObject_setExtensibility(0, &record);
    EXPECT_EQ(0u, record.kind);
}

TEST(TypeObjectToTypeCode, PrimitiveTheTypeHasNoElement)
{
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    object.the_type = primitiveId(5);
    CdrLogCapture log;
    QELCdrTypeCode *tc = reinterpret_cast<QELCdrTypeCode *>(1);
    EXPECT_FALSE(QELCdrTypeObject_convertToTypeCode(&object, &tc));
    EXPECT_EQ(nullptr, tc);
    EXPECT_TRUE(log.contains("!found TypeObject"));
    EXPECT_TRUE(log.contains("!convert TypeObject library element to TypeCode"));
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

TEST(TypeObjectToTypeCode, BitSetsAndMapsAreRefusedWithNothingLeftBehind)
{
    for (int32_t kind : {QEL_CDR_TYPE_OBJECT_BITSET_TYPE, QEL_CDR_TYPE_OBJECT_MAP_TYPE}) {
        QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
        member(s, "a", tcPrimitive(DDS_TK_LONG));
        member(s, "b", tcBounded(DDS_TK_SEQUENCE, 4, tcPrimitive(DDS_TK_LONG)));
        QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, s);
        ASSERT_NE(nullptr, object);
        /* Member b now names an element of the unsupported kind. */
        QELCdrTypeObjectTypeLibraryElement *e = addElement(object->library, kind);
        QELCdrTypeObjectTypeId id = constructedId((uint16_t)kind, 0x77);
        e->value.type.property.type_id = id;
        QELCdrTypeObjectTypeLibraryElement *structure =
            QELCdrTypeObjectTypeLibrary_findElementByTypeId(object->library, &object->the_type);
        ASSERT_NE(nullptr, structure);
        QELCdrTypeObjectMemberSeq_get_reference(&structure->value.structure_type.member, 1)->property.type_id = id;
        CdrLogCapture log;
        QELCdrTypeCode *tc = nullptr;
        EXPECT_FALSE(QELCdrTypeObject_convertToTypeCode(object, &tc));
        EXPECT_EQ(nullptr, tc);
        EXPECT_TRUE(log.contains("TypeObject construct not supported in TypeCode\n"));
        EXPECT_TRUE(log.contains("converting member TypeObject into TypeCode\n"));
        release(object);
        QELCdrTypeCode_delete(s);
    }
}

/*
 * Structures S0..Sn-1, each with two members of the next one's type: the
 * TypeObject names each type once, its TypeCode holds a record per use.
 */
QELCdrTypeObject *doublingChain(int levels)
{
    QELCdrTypeCode *inner = tcNew(DDS_TK_STRUCT, ("S" + std::to_string(levels)).c_str());
    member(inner, "x", tcPrimitive(DDS_TK_LONG));
    for (int i = levels - 1; i >= 0; --i) {
        QELCdrTypeCode *outer = tcNew(DDS_TK_STRUCT, ("S" + std::to_string(i)).c_str());
        member(outer, "a", inner);
        member(outer, "b", tcPrimitive(DDS_TK_LONG));
        inner = outer;
    }
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, inner);
    QELCdrTypeCode_delete(inner);
    if (object == nullptr)
        return nullptr;
    int32_t n = QELCdrTypeObjectTypeLibraryElementSeq_get_length(&object->library->element);
    for (int32_t i = 0; i < n; ++i) {
        QELCdrTypeObjectTypeLibraryElement *e =
            QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&object->library->element, i);
        if (e->kind != QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE ||
            QELCdrTypeObjectMemberSeq_get_length(&e->value.structure_type.member) != 2)
            continue;
        QELCdrTypeObjectMemberSeq *members = &e->value.structure_type.member;
        QELCdrTypeObjectMemberSeq_get_reference(members, 1)->property.type_id =
            QELCdrTypeObjectMemberSeq_get_reference(members, 0)->property.type_id;
    }
    return object;
}

/* Records and members the chain's TypeCode holds: each level doubles the one below. */
int64_t doublingChainNodes(int levels)
{
    int64_t nodes = 2; /* the innermost record and its member */
    for (int i = 0; i < levels; ++i)
        nodes = 2 * nodes + 3;
    return nodes;
}

TEST(TypeObjectToTypeCode, ATypeObjectThatExpandsPastTheBoundIsRefused)
{
    struct Case {
        int levels;
        bool converts;
    } const cases[] = {{8, true}, {15, true}, {16, false}, {30, false}, {60, false}};
    for (const Case &c : cases) {
        QELCdrTypeObject *object = doublingChain(c.levels);
        ASSERT_NE(nullptr, object) << c.levels;
        CdrLogCapture log;
        QELCdrTypeCode *tc = nullptr;
        EXPECT_EQ(c.converts, (bool)QELCdrTypeObject_convertToTypeCode(object, &tc)) << c.levels;
        EXPECT_EQ(c.converts, doublingChainNodes(c.levels) <= 262144) << c.levels;
        if (c.converts) {
            ASSERT_NE(nullptr, tc);
            const QELCdrTypeCode *level = tc;
            for (int i = 0; i < c.levels; ++i) {
                ASSERT_EQ(2u, level->memberCount);
                EXPECT_NE(level->members[0].type, level->members[1].type) << "each use has its own record";
                level = level->members[1].type;
            }
            EXPECT_STREQ(("S" + std::to_string(c.levels)).c_str(), level->name);
            QELCdrTypeCode_delete(tc);
        } else {
            EXPECT_EQ(nullptr, tc);
            EXPECT_TRUE(log.contains("!TypeObject expands to more than 262144 TypeCode records and members\n"))
                << log.output();
        }
        release(object);
    }
}

TEST(TypeObjectToTypeCode, FullyQualifiedNamesAndTheirLimit)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "Outer::Inner::S");
    member(s, "a", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, s);
    ASSERT_NE(nullptr, object);
    char buffer[257];
    ASSERT_NE(nullptr,
              QELCdrTypeObjectTypeLibrary_getFullyQualifiedTypeName(object->library, buffer, 256, &object->the_type));
    EXPECT_STREQ("Outer::Inner::S", buffer);
    CdrLogCapture log;
    EXPECT_EQ(nullptr,
              QELCdrTypeObjectTypeLibrary_getFullyQualifiedTypeName(object->library, buffer, 10, &object->the_type));
    EXPECT_TRUE(log.contains("!TypeCode name is too long"));
    log.clear();
    QELCdrTypeObjectTypeId missing = constructedId(22, 0x1234);
    EXPECT_EQ(nullptr, QELCdrTypeObjectTypeLibrary_getFullyQualifiedTypeName(object->library, buffer, 256, &missing));
    EXPECT_EQ("", log.output());
    release(object);
    QELCdrTypeCode_delete(s);
}

} // namespace type_object_to_type_code_test
