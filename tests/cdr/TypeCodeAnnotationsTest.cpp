#include <gtest/gtest.h>

#include "cdr/TypeCodeBuilder.h"

TEST(TypeCodeAnnotations, CopyOwnsItsStringsAndFinalizeFreesThem)
{
    QELCdrTypeCodeAnnotations source, copy;
    QELCdrTypeCodeAnnotations_initialize(&source);
    QELCdrTypeCodeAnnotations_initialize(&copy);
    EXPECT_EQ(source.allowedDataRepresentationMask, 5u);
    source.defaultValue.kind = DDS_TK_STRING;
    source.defaultValue.value.stringValue = tcString("text");
    source.maximumValue.kind = DDS_TK_LONG;
    source.maximumValue.value.longValue = 9;
    ASSERT_TRUE(QELCdrTypeCodeAnnotations_copy(&copy, &source));
    EXPECT_NE(copy.defaultValue.value.stringValue, source.defaultValue.value.stringValue);
    EXPECT_STREQ(copy.defaultValue.value.stringValue, "text");
    EXPECT_EQ(copy.maximumValue.value.longValue, 9);
    QELCdrTypeCodeAnnotations_finalize(&copy);
    QELCdrTypeCodeAnnotations_finalize(&source);
    EXPECT_EQ(source.defaultValue.value.stringValue, nullptr);
}

TEST(TypeCodeAnnotations, WideTextValuesAreCopiedWholeAndComparedForEquality)
{
    const char16_t text[] = u"\u263Aab";
    QELCdrTypeCodeAnnotationValue source = {};
    source.kind = DDS_TK_WSTRING;
    QELOsapiHeap_allocateArray(&source.value.wideStringValue, 4, char16_t);
    memcpy(source.value.wideStringValue, text, sizeof(text));
    QELCdrTypeCodeAnnotationValue copy = {};
    ASSERT_TRUE(QELCdrTypeCodeAnnotationValue_copy(&source, &copy));
    ASSERT_NE(copy.value.wideStringValue, nullptr);
    EXPECT_NE(copy.value.wideStringValue, source.value.wideStringValue);
    EXPECT_EQ(memcmp(copy.value.wideStringValue, text, sizeof(text)), 0);
    /* Wide texts are only equal or not: "greater" is "different". */
    EXPECT_FALSE(QELCdrTypeCodeAnnotationValue_isGreater(&copy, &source));
    copy.value.wideStringValue[2] = u'c';
    EXPECT_TRUE(QELCdrTypeCodeAnnotationValue_isGreater(&copy, &source));
    EXPECT_TRUE(QELCdrTypeCodeAnnotationValue_isGreater(&source, &copy));
    copy.value.wideStringValue[2] = 0; /* a shorter text */
    EXPECT_TRUE(QELCdrTypeCodeAnnotationValue_isGreater(&copy, &source));
    QELCdrTypeCodeAnnotationValue_finalize(&copy);
    QELCdrTypeCodeAnnotationValue_finalize(&source);
    EXPECT_EQ(source.value.wideStringValue, nullptr);
}

TEST(TypeCodeAnnotations, RangeRestrictionAndOrder)
{
    QELCdrTypeCodeAnnotations a;
    QELCdrTypeCodeAnnotations_initialize(&a);
    a.minimumValue.kind = DDS_TK_LONG;
    a.minimumValue.value.longValue = INT32_MIN;
    a.maximumValue.kind = DDS_TK_LONG;
    a.maximumValue.value.longValue = INT32_MAX;
    EXPECT_FALSE(QELCdrTypeCodeAnnotations_hasRangeRestriction(&a));
    a.maximumValue.value.longValue = 100;
    EXPECT_TRUE(QELCdrTypeCodeAnnotations_hasRangeRestriction(&a));
    EXPECT_TRUE(QELCdrTypeCodeAnnotationValue_isGreater(&a.maximumValue, &a.minimumValue));
    EXPECT_FALSE(QELCdrTypeCodeAnnotationValue_isGreater(&a.minimumValue, &a.maximumValue));
    QELCdrTypeCodeAnnotationValue c = {};
    c.kind = DDS_TK_CHAR;
    c.value.octetValue = 0x80; /* -128 as a char */
    QELCdrTypeCodeAnnotationValue d = {};
    d.kind = DDS_TK_CHAR;
    d.value.octetValue = 1;
    EXPECT_TRUE(QELCdrTypeCodeAnnotationValue_isGreater(&d, &c));
    d.kind = DDS_TK_OCTET;
    EXPECT_FALSE(QELCdrTypeCodeAnnotationValue_isGreater(&d, &c)); /* different kinds */
}

TEST(TypeCodeUtils, InheritanceAndExternalMembers)
{
    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "Base");
    base->contentType = &QELCdrTypeCode_g_null;
    tcAddMember(base, "x", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "Derived");
    derived->contentType = base;
    QELCdrTypeCode *holder = tcNew(DDS_TK_STRUCT, "Holder");
    tcAddMember(holder, "items", tcBounded(DDS_TK_SEQUENCE, 3, derived));
    QELBool out = QEL_FALSE;
    ASSERT_TRUE(QELCdrTypeCodeUtils_type_uses_inheritance(holder, &out));
    EXPECT_TRUE(out);
    QELCdrTypeCode *plain = tcNew(DDS_TK_STRUCT, "Plain");
    tcAddMember(plain, "x", tcPrimitive(DDS_TK_LONG));
    ASSERT_TRUE(QELCdrTypeCodeUtils_type_uses_inheritance(plain, &out));
    EXPECT_FALSE(out);
    ASSERT_TRUE(QELCdrTypeCodeUtils_type_has_external_members(plain, &out));
    EXPECT_FALSE(out);
    plain->members[0].isPointer = 1;
    ASSERT_TRUE(QELCdrTypeCodeUtils_type_has_external_members(plain, &out));
    EXPECT_TRUE(out);
    QELCdrTypeCode_delete(holder);
    QELCdrTypeCode_delete(plain);
}

namespace {

QELCdrTypeCode *structOf(QELCdrTypeCode *memberType, uint8_t isPointer = 0)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "m", memberType)->isPointer = isPointer;
    return s;
}

QELCdrTypeCode *pointerAlias(QELCdrTypeCode *content)
{
    QELCdrTypeCode *a = tcNew(DDS_TK_ALIAS, "P");
    a->contentType = content;
    a->isPointer = 1;
    return a;
}

} // namespace

TEST(TypeCodeUtils, ExternalMembersAreFoundThroughElementsAliasesAndBases)
{
    struct Case {
        const char *what;
        QELCdrTypeCode *(*make)();
        bool external;
    } cases[] = {
        {"plain members", [] { return structOf(structOf(tcPrimitive(DDS_TK_LONG))); }, false},
        {"pointer member of a nested structure", [] { return structOf(structOf(tcPrimitive(DDS_TK_LONG), 1)); }, true},
        {"pointer alias as member type", [] { return structOf(pointerAlias(tcPrimitive(DDS_TK_LONG))); }, true},
        {"pointer alias at the top", [] { return pointerAlias(structOf(tcPrimitive(DDS_TK_LONG))); }, true},
        {"sequence of pointer members",
         [] { return structOf(tcBounded(DDS_TK_SEQUENCE, 4, structOf(tcPrimitive(DDS_TK_LONG), 1))); }, true},
        {"array of pointer aliases", [] { return structOf(tcArray({2}, pointerAlias(tcPrimitive(DDS_TK_LONG)))); },
         true},
        {"union with a pointer member",
         [] {
             QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
             u->contentType = tcPrimitive(DDS_TK_LONG);
             QELCdrTypeCodeMember *m = tcAddMember(u, "a", tcPrimitive(DDS_TK_LONG), 0, 1);
             tcSetLabels(m, {1});
             m->isPointer = 1;
             return u;
         },
         true},
        {"value base with a pointer member",
         [] {
             QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "B");
             base->contentType = &QELCdrTypeCode_g_null;
             tcAddMember(base, "b", tcPrimitive(DDS_TK_LONG))->isPointer = 1;
             QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
             derived->contentType = base;
             tcAddMember(derived, "d", tcPrimitive(DDS_TK_LONG));
             return derived;
         },
         true},
    };
    for (const Case &c : cases) {
        QELCdrTypeCode *tc = c.make();
        QELBool out = 7;
        ASSERT_TRUE(QELCdrTypeCodeUtils_type_has_external_members(tc, &out)) << c.what;
        EXPECT_EQ(c.external, out == QEL_TRUE) << c.what;
        QELCdrTypeCode_delete(tc);
    }
}

TEST(TypeCodeUtils, MemberTypesHeldSerializedAreReadThroughTheAccessors)
{
    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "B");
    base->contentType = &QELCdrTypeCode_g_null;
    tcAddMember(base, "b", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
    derived->contentType = base;
    tcAddMember(derived, "d", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 4, derived);
    QELCdrTypeCode *alias = pointerAlias(tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *plain = structOf(tcPrimitive(DDS_TK_LONG));
    /* The external-member check reads members from the plain record only: a serialized aggregate cannot be answered. */
    struct Case {
        const char *what;
        const QELCdrTypeCode *type;
        bool externalAnswered;
        bool external;
        bool inherits;
    } cases[] = {
        {"long", tcPrimitive(DDS_TK_LONG), true, false, false},
        {"pointer alias", alias, true, true, false},
        {"structure", plain, false, false, false},
        {"derived value type", derived, false, false, true},
        {"sequence of a derived value type", sequence, false, false, true},
    };
    for (const Case &c : cases) {
        SerializedTypeCode serialized(tcSerialize(c.type, 1));
        QELCdrTypeCode *holder = structOf(serialized.get());
        QELBool out = 7;
        EXPECT_EQ(c.externalAnswered, QELCdrTypeCodeUtils_type_has_external_members(holder, &out) == QEL_TRUE)
            << c.what;
        if (c.externalAnswered) {
            EXPECT_EQ(c.external, out == QEL_TRUE) << c.what;
        }
        out = 7;
        ASSERT_TRUE(QELCdrTypeCodeUtils_type_uses_inheritance(holder, &out)) << c.what;
        EXPECT_EQ(c.inherits, out == QEL_TRUE) << c.what;
        QELCdrTypeCode_delete(holder);
    }
    QELCdrTypeCode_delete(sequence);
    QELCdrTypeCode_delete(alias);
    QELCdrTypeCode_delete(plain);
}
