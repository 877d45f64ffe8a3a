#include <gtest/gtest.h>

#include "TypeCodeBuilder.h"
#include "cdr/TypeCode.h"

namespace {

QELCdrTypeCode *pointStruct(uint32_t kindWord, uint8_t keyFlags)
{
    QELCdrTypeCode *tc = tcNew(kindWord, "Point");
    if ((kindWord & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_VALUE) {
        tc->contentType = &QELCdrTypeCode_g_null;
    }
    tcAddMember(tc, "x", tcPrimitive(DDS_TK_LONG), keyFlags);
    tcAddMember(tc, "y", tcBounded(DDS_TK_STRING, 10));
    return tc;
}

bool equals(const QELCdrTypeCode *a, const QELCdrTypeCode *b)
{
    QELBool equal = 7;
    EXPECT_TRUE(QELCdrTypeCode_equals(a, b, &equal));
    return equal == QEL_TRUE;
}

} // namespace

TEST(CdrTypeCodeCompare, StructureAndValueTypeWithoutBaseAreEqual)
{
    QELCdrTypeCode *s = pointStruct(DDS_TK_STRUCT, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
    QELCdrTypeCode *v = pointStruct(DDS_TK_VALUE, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
    EXPECT_TRUE(equals(s, v));
    EXPECT_TRUE(equals(v, s));
    QELCdrTypeCode_delete(s);
    QELCdrTypeCode_delete(v);
}

TEST(CdrTypeCodeCompare, OneDifferenceMakesThemDifferent)
{
    struct Case {
        const char *what;
        void (*change)(QELCdrTypeCode *);
    } cases[] = {
        {"key flag", [](QELCdrTypeCode *t) { t->members[0].flags = 3; }},
        {"name", [](QELCdrTypeCode *t) { t->name[0] = 'Q'; }},
        {"member name", [](QELCdrTypeCode *t) { t->members[1].name[0] = 'z'; }},
        {"extensibility", [](QELCdrTypeCode *t) { t->kind |= QEL_CDR_TYPECODE_FLAG_MUTABLE; }},
        {"string bound", [](QELCdrTypeCode *t) { t->members[1].type->length = 11; }},
        {"member id", [](QELCdrTypeCode *t) { t->members[1].id = 9; }},
        {"bit count", [](QELCdrTypeCode *t) { t->members[0].bits = 4; }},
        {"pointer flag", [](QELCdrTypeCode *t) { t->members[0].isPointer = 1; }},
        {"member type", [](QELCdrTypeCode *t) { t->members[0].type = tcPrimitive(DDS_TK_ULONG); }},
    };
    for (const Case &c : cases) {
        QELCdrTypeCode *a = pointStruct(DDS_TK_STRUCT, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        QELCdrTypeCode *b = pointStruct(DDS_TK_STRUCT, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        EXPECT_TRUE(equals(a, b)) << c.what;
        c.change(b);
        EXPECT_FALSE(equals(a, b)) << c.what;
        QELCdrTypeCode_delete(a);
        QELCdrTypeCode_delete(b);
    }
}

TEST(CdrTypeCodeCompare, EnumerationsUnionsArraysAndAliases)
{
    QELCdrTypeCode *e1 = tcNew(DDS_TK_ENUM, "E");
    QELCdrTypeCode *e2 = tcNew(DDS_TK_ENUM, "E");
    for (QELCdrTypeCode *e : {e1, e2}) {
        tcAddMember(e, "A", nullptr)->ordinal = 0;
        tcAddMember(e, "B", nullptr)->ordinal = 1;
    }
    EXPECT_TRUE(equals(e1, e2));
    e2->members[1].ordinal = 2;
    EXPECT_FALSE(equals(e1, e2));

    QELCdrTypeCode *u1 = tcNew(DDS_TK_UNION, "U");
    QELCdrTypeCode *u2 = tcNew(DDS_TK_UNION, "U");
    for (QELCdrTypeCode *u : {u1, u2}) {
        u->contentType = tcPrimitive(DDS_TK_LONG);
        tcSetLabels(tcAddMember(u, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1, 2});
    }
    EXPECT_TRUE(equals(u1, u2));
    u2->members[0].labels[1] = 3;
    EXPECT_FALSE(equals(u1, u2));
    /* A member without labels never compares equal. */
    QELCdrTypeCode *u3 = tcNew(DDS_TK_UNION, "U");
    u3->contentType = tcPrimitive(DDS_TK_LONG);
    tcAddMember(u3, "a", tcPrimitive(DDS_TK_LONG), 0, 1);
    EXPECT_FALSE(equals(u3, u3));

    QELCdrTypeCode *a1 = tcArray({2, 3}, tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *a2 = tcArray({2, 3}, tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *a3 = tcArray({3, 2}, tcPrimitive(DDS_TK_LONG));
    EXPECT_TRUE(equals(a1, a2));
    EXPECT_FALSE(equals(a1, a3));

    QELCdrTypeCode *l1 = tcNew(DDS_TK_ALIAS, "L");
    QELCdrTypeCode *l2 = tcNew(DDS_TK_ALIAS, "L");
    l1->contentType = tcPrimitive(DDS_TK_LONG);
    l2->contentType = tcPrimitive(DDS_TK_LONG);
    EXPECT_TRUE(equals(l1, l2));
    l2->isPointer = 1;
    EXPECT_FALSE(equals(l1, l2));
    EXPECT_TRUE(equals(tcPrimitive(DDS_TK_LONG), tcPrimitive(DDS_TK_LONG)));
    EXPECT_FALSE(equals(tcPrimitive(DDS_TK_LONG), tcPrimitive(DDS_TK_ULONG)));
    for (QELCdrTypeCode *t : {e1, e2, u1, u2, u3, a1, a2, a3, l1, l2}) QELCdrTypeCode_delete(t);
}

TEST(CdrTypeCodeCompare, SparseRepresentationsCompareIdFirst)
{
    QELCdrTypeCode *sparse[2];
    for (QELCdrTypeCode *&s : sparse) {
        s = tcNew(DDS_TK_SPARSE, "S");
        s->contentType = &QELCdrTypeCode_g_null;
        QELCdrTypeCodeMember *m = tcAddMember(s, "m", nullptr);
        m->representationCount = 2;
        QELOsapiHeap_allocateArray(&m->representations, 2, DDS_TypeCode_Representation);
        m->representations[0] = {1, 0, -1, tcPrimitive(DDS_TK_LONG)};
        m->representations[1] = {2, 0, -1, tcPrimitive(DDS_TK_SHORT)};
    }
    QELBool equal = 0;
    ASSERT_TRUE(QELCdrTypeCode_equalsMemberRepresentation(sparse[0], sparse[1], 0, 1, &equal));
    EXPECT_TRUE(equal);
    EXPECT_TRUE(equals(sparse[0], sparse[1]));
    sparse[1]->members[0].representations[1].id = 5;
    ASSERT_TRUE(QELCdrTypeCode_equalsMemberRepresentation(sparse[0], sparse[1], 0, 1, &equal));
    EXPECT_FALSE(equal);
    EXPECT_FALSE(equals(sparse[0], sparse[1]));
    EXPECT_FALSE(QELCdrTypeCode_equalsMemberRepresentation(sparse[0], sparse[1], 0, 2, &equal));
    for (QELCdrTypeCode *s : sparse) QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeCompare, PlainRecordWithoutMembersCannotBeRead)
{
    QELCdrTypeCode *a = pointStruct(DDS_TK_STRUCT, QEL_CDR_TYPECODE_MEMBER_REQUIRED);
    QELCdrTypeCode *broken = tcNew(DDS_TK_STRUCT, "Point");
    broken->memberCount = 2;
    QELBool equal = 1;
    EXPECT_FALSE(QELCdrTypeCode_equals(a, broken, &equal));
    EXPECT_FALSE(equal);
    broken->memberCount = 0;
    QELCdrTypeCode_delete(a);
    QELCdrTypeCode_delete(broken);
}

namespace {

QELCdrTypeCode *valueType()
{
    QELCdrTypeCode *tc = tcNew(DDS_TK_VALUE, "V");
    tcAddMember(tc, "x", tcPrimitive(DDS_TK_LONG));
    return tc;
}

QELCdrTypeCode *unionType()
{
    QELCdrTypeCode *tc = tcNew(DDS_TK_UNION, "U");
    tc->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(tc, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1});
    tcSetLabels(tcAddMember(tc, "b", tcPrimitive(DDS_TK_SHORT), 0, 2), {2});
    return tc;
}

QELCdrTypeCode *aliasType()
{
    QELCdrTypeCode *tc = tcNew(DDS_TK_ALIAS, "L");
    tc->contentType = tcPrimitive(DDS_TK_LONG);
    return tc;
}

QELCdrTypeCode *sparseType()
{
    QELCdrTypeCode *tc = tcNew(DDS_TK_SPARSE, "S");
    tc->contentType = &QELCdrTypeCode_g_null;
    QELCdrTypeCodeMember *m = tcAddMember(tc, "m", nullptr);
    m->representationCount = 2;
    QELOsapiHeap_allocateArray(&m->representations, 2, DDS_TypeCode_Representation);
    m->representations[0] = {1, 0, -1, tcPrimitive(DDS_TK_LONG)};
    m->representations[1] = {2, 0, -1, tcPrimitive(DDS_TK_SHORT)};
    return tc;
}

} // namespace

TEST(CdrTypeCodeCompare, EveryKindSpecificTestCanTellTwoTypesApart)
{
    struct Case {
        const char *what;
        QELCdrTypeCode *(*make)();
        void (*change)(QELCdrTypeCode *);
    } cases[] = {
        {"struct member required flag", [] { return pointStruct(DDS_TK_STRUCT, QEL_CDR_TYPECODE_MEMBER_REQUIRED); },
         [](QELCdrTypeCode *t) { t->members[1].flags = 0; }},
        {"struct base type", [] { return pointStruct(DDS_TK_STRUCT, QEL_CDR_TYPECODE_MEMBER_REQUIRED); },
         [](QELCdrTypeCode *t) { t->contentType = pointStruct(DDS_TK_STRUCT, QEL_CDR_TYPECODE_MEMBER_REQUIRED); }},
        {"value type modifier", valueType, [](QELCdrTypeCode *t) { t->typeModifier = 1; }},
        {"value member visibility", valueType, [](QELCdrTypeCode *t) { t->members[0].visibility = 0; }},
        {"value base type", valueType, [](QELCdrTypeCode *t) { t->contentType = valueType(); }},
        {"union default index", unionType, [](QELCdrTypeCode *t) { t->defaultIndex = 1; }},
        {"union discriminator type", unionType, [](QELCdrTypeCode *t) { t->contentType = tcPrimitive(DDS_TK_SHORT); }},
        {"union label count", unionType,
         [](QELCdrTypeCode *t) {
             tcSetLabels(&t->members[1], {2, 3});
         }},
        {"union member type", unionType, [](QELCdrTypeCode *t) { t->members[1].type = tcPrimitive(DDS_TK_LONG); }},
        {"alias name", aliasType, [](QELCdrTypeCode *t) { t->name[0] = 'M'; }},
        {"aliased type", aliasType, [](QELCdrTypeCode *t) { t->contentType = tcPrimitive(DDS_TK_SHORT); }},
        {"sparse representation count", sparseType, [](QELCdrTypeCode *t) { t->members[0].representationCount = 1; }},
        {"sparse representation type", sparseType,
         [](QELCdrTypeCode *t) { t->members[0].representations[1].type = tcPrimitive(DDS_TK_LONG); }},
        {"sparse representation bits", sparseType,
         [](QELCdrTypeCode *t) { t->members[0].representations[1].bits = 3; }},
        {"sparse representation pointer", sparseType,
         [](QELCdrTypeCode *t) { t->members[0].representations[0].isPointer = 1; }},
        {"sparse member key flag", sparseType, [](QELCdrTypeCode *t) { t->members[0].flags = 3; }},
    };
    for (const Case &c : cases) {
        QELCdrTypeCode *a = c.make();
        QELCdrTypeCode *b = c.make();
        EXPECT_TRUE(equals(a, b)) << c.what;
        c.change(b);
        EXPECT_FALSE(equals(a, b)) << c.what;
        EXPECT_FALSE(equals(b, a)) << c.what;
        QELCdrTypeCode_delete(a);
        QELCdrTypeCode_delete(b);
    }
}
