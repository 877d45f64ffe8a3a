#include <gtest/gtest.h>
#include <string.h>

#include "cdr/CdrLogCapture.h"
#include "cdr/TypeCodeBuilder.h"

namespace {

uint64_t bitsOf(const QELCdrTypeCodeAnnotationValue &v, size_t size)
{
    uint64_t bits = 0;
    memcpy(&bits, v.value.bytes, size);
    return bits;
}

struct RangeCase {
    DDS_TCKind kind;
    size_t size; /* 0: the kind has no range */
    uint64_t minimumBits;
    uint64_t maximumBits;
};

const RangeCase kRanges[] = {
    {DDS_TK_SHORT, 2, 0x8000u, 0x7FFFu},
    {DDS_TK_LONG, 4, 0x80000000u, 0x7FFFFFFFu},
    {DDS_TK_USHORT, 2, 0, 0xFFFFu},
    {DDS_TK_ULONG, 4, 0, 0xFFFFFFFFu},
    {DDS_TK_FLOAT, 4, 0xFF7FC99Eu, 0x7F7FC99Eu},
    {DDS_TK_DOUBLE, 8, 0xFFEE42D130773B76ull, 0x7FEE42D130773B76ull},
    {DDS_TK_OCTET, 1, 0, 0xFFu},
    {DDS_TK_LONGLONG, 8, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull},
    {DDS_TK_ULONGLONG, 8, 0, 0xFFFFFFFFFFFFFFFFull},
    {DDS_TK_BOOLEAN, 0, 0, 0},
    {DDS_TK_CHAR, 0, 0, 0},
    {DDS_TK_WCHAR, 0, 0, 0},
};

} // namespace

TEST(TypeCodeMemberAnnotations, PrimitiveMembersGetADefaultAndTheirKindsFullRange)
{
    for (const RangeCase &c : kRanges) {
        SCOPED_TRACE(c.kind);
        QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
        QELCdrTypeCodeMember *m = tcAddMember(s, "m", tcPrimitive(c.kind));
        /* A key member is required: it gets the default too. */
        for (uint8_t flags : {QEL_CDR_TYPECODE_MEMBER_REQUIRED, QEL_CDR_TYPECODE_MEMBER_KEY}) {
            m->flags = flags;
            ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(m));
            EXPECT_EQ(m->annotations.defaultValue.kind, (uint32_t)c.kind);
            EXPECT_EQ(bitsOf(m->annotations.defaultValue, 8), 0u);
        }
        EXPECT_EQ(5u, m->annotations.allowedDataRepresentationMask);
        EXPECT_FALSE(QELCdrTypeCodeAnnotations_hasRangeRestriction(&m->annotations));
        EXPECT_TRUE(QELCdrTypeCodeAnnotations_isConsistent(&m->annotations, QEL_TRUE));
        EXPECT_FALSE(QELCdrTypeCode_hasRangeRestrictions(s));
        if (c.size == 0) {
            EXPECT_EQ(m->annotations.minimumValue.kind, 0u);
            QELCdrTypeCode_delete(s);
            continue;
        }
        EXPECT_EQ(m->annotations.minimumValue.kind, (uint32_t)c.kind);
        EXPECT_EQ(bitsOf(m->annotations.minimumValue, c.size), c.minimumBits);
        EXPECT_EQ(bitsOf(m->annotations.maximumValue, c.size), c.maximumBits);
        /* An optional member keeps the range but has no default. */
        m->flags = 0;
        ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(m));
        EXPECT_EQ(m->annotations.defaultValue.kind, 0u);
        EXPECT_EQ(m->annotations.maximumValue.kind, (uint32_t)c.kind);
        EXPECT_EQ(bitsOf(m->annotations.maximumValue, c.size), c.maximumBits);
        QELCdrTypeCode_delete(s);
    }
}

TEST(TypeCodeTypeAnnotations, EnumsTakeTheFirstEnumeratorAliasesTheirContent)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM, "E");
    tcAddMember(e, "A", nullptr)->ordinal = 7;
    tcAddMember(e, "B", nullptr)->ordinal = 1;
    ASSERT_TRUE(QELCdrTypeCode_initializeAnnotations(e));
    EXPECT_EQ((uint32_t)DDS_TK_ENUM, e->annotations.defaultValue.kind);
    EXPECT_EQ(7, e->annotations.defaultValue.value.longValue);
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "Short");
    alias->contentType = tcPrimitive(DDS_TK_SHORT);
    ASSERT_TRUE(QELCdrTypeCode_initializeAnnotations(alias));
    EXPECT_EQ((uint32_t)DDS_TK_SHORT, alias->annotations.maximumValue.kind);
    EXPECT_EQ(INT16_MAX, alias->annotations.maximumValue.value.shortValue);
    for (uint8_t little : {1, 0}) {
        auto bytes = tcSerialize(e, little);
        SerializedTypeCode serialized(bytes);
        QELCdrTypeCodeMember member;
        memset(&member, 0, sizeof(member));
        member.flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        member.type = serialized.get();
        ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(&member));
        EXPECT_EQ(7, member.annotations.defaultValue.value.longValue);
        /* A serialized source re-initializes from the kind; a serialized destination is left alone. */
        QELCdrTypeCode *copy = tcNew(DDS_TK_ENUM, "Copy");
        tcAddMember(copy, "Z", nullptr)->ordinal = -4;
        ASSERT_TRUE(QELCdrTypeCode_copyAnnotations(copy, serialized.get()));
        EXPECT_EQ(-4, copy->annotations.defaultValue.value.longValue);
        std::vector<uint64_t> before = serialized.storage;
        ASSERT_TRUE(QELCdrTypeCode_copyAnnotations(serialized.get(), copy));
        EXPECT_EQ(before, serialized.storage);
        QELCdrTypeCode_delete(copy);
    }
    QELCdrTypeCode raw = *tcPrimitive(DDS_TK_LONG);
    raw.kind = DDS_TK_RAW;
    EXPECT_FALSE(QELCdrTypeCode_initializeAnnotations(&raw));
    QELCdrTypeCode_delete(alias);
    QELCdrTypeCode_delete(e);
}

TEST(TypeCodeMemberAnnotations, ConstructedStringAndBooleanMembers)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM, "E");
    tcAddMember(e, "A", nullptr)->ordinal = 7;
    tcAddMember(e, "B", nullptr)->ordinal = 8;
    ASSERT_TRUE(QELCdrTypeCode_initializeAnnotations(e));

    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "Short");
    alias->contentType = tcPrimitive(DDS_TK_SHORT);
    ASSERT_TRUE(QELCdrTypeCode_initializeAnnotations(alias));

    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "e", e);
    tcAddMember(s, "a", alias);
    tcAddMember(s, "s", tcBounded(DDS_TK_STRING, 10));
    tcAddMember(s, "b", tcPrimitive(DDS_TK_BOOLEAN));
    tcAddMember(s, "o", tcPrimitive(DDS_TK_LONG), 0);
    for (uint32_t i = 0; i < s->memberCount; ++i)
        ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(&s->members[i]));
    const QELCdrTypeCodeMember *me = &s->members[0], *ma = &s->members[1], *ms = &s->members[2], *mb = &s->members[3],
                               *mo = &s->members[4];
    EXPECT_EQ(me->annotations.defaultValue.value.longValue, 7);
    EXPECT_EQ(ma->annotations.minimumValue.value.shortValue, INT16_MIN); /* the alias's own record */
    EXPECT_EQ(ms->annotations.defaultValue.kind, (uint32_t)DDS_TK_STRING);
    EXPECT_EQ(ms->annotations.defaultValue.value.stringValue, nullptr);
    EXPECT_EQ(mb->annotations.defaultValue.kind, (uint32_t)DDS_TK_BOOLEAN);
    EXPECT_EQ(mb->annotations.minimumValue.kind, 0u);
    /* An optional member keeps the range but loses the default. */
    EXPECT_EQ(mo->annotations.defaultValue.kind, 0u);
    EXPECT_EQ(mo->annotations.maximumValue.value.longValue, INT32_MAX);

    QELCdrTypeCodeMember lost = {};
    CdrLogCapture log;
    EXPECT_FALSE(QELCdrTypeCodeMember_initializeAnnotations(&lost));
    EXPECT_TRUE(log.contains("!get member kind"));
    QELCdrTypeCode *tooHigh = tcNew(24);
    EXPECT_FALSE(QELCdrTypeCode_initializeAnnotations(tooHigh));
    QELCdrTypeCode_delete(tooHigh);
    QELCdrTypeCode_delete(s);
}

TEST(TypeCodeMemberAnnotations, SerializedMemberTypesResolveAliases)
{
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "L");
    alias->contentType = tcPrimitive(DDS_TK_LONG);
    std::vector<unsigned char> bytes = tcSerialize(alias, 1);
    ASSERT_FALSE(bytes.empty());
    QELCdrTypeCodeMember m = {};
    m.type = (QELCdrTypeCode *)bytes.data();
    m.flags = QEL_CDR_TYPECODE_MEMBER_KEY;
    ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(&m));
    EXPECT_EQ(m.annotations.minimumValue.kind, (uint32_t)DDS_TK_LONG);
    EXPECT_EQ(m.annotations.minimumValue.value.longValue, INT32_MIN);
    EXPECT_EQ(m.annotations.defaultValue.kind, (uint32_t)DDS_TK_LONG);

    /* A serialized destination keeps no records; a serialized source re-derives them. */
    QELCdrTypeCode *plain = tcNew(DDS_TK_ALIAS, "L");
    plain->contentType = tcPrimitive(DDS_TK_LONG);
    EXPECT_TRUE(QELCdrTypeCode_copyAnnotations((QELCdrTypeCode *)bytes.data(), plain));
    EXPECT_TRUE(QELCdrTypeCode_copyAnnotations(plain, (QELCdrTypeCode *)bytes.data()));
    EXPECT_EQ(plain->annotations.maximumValue.value.longValue, INT32_MAX);
    QELCdrTypeCode_delete(plain);
    QELCdrTypeCode_delete(alias);
}

TEST(TypeCodeMemberAnnotations, CopyMemberAnnotationsDuplicatesStrings)
{
    QELCdrTypeCode *a = tcNew(DDS_TK_STRUCT, "S");
    QELCdrTypeCode *b = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(a, "s", tcBounded(DDS_TK_STRING, 10));
    tcAddMember(b, "s", tcBounded(DDS_TK_STRING, 10));
    a->members[0].annotations.defaultValue.kind = DDS_TK_STRING;
    a->members[0].annotations.defaultValue.value.stringValue = tcString("hello");
    ASSERT_TRUE(QELCdrTypeCode_copyMemberAnnotations(b, a, 0));
    EXPECT_STREQ(b->members[0].annotations.defaultValue.value.stringValue, "hello");
    EXPECT_NE(b->members[0].annotations.defaultValue.value.stringValue,
              a->members[0].annotations.defaultValue.value.stringValue);
    EXPECT_FALSE(QELCdrTypeCode_copyMemberAnnotations(b, a, 1));
    /* Deleting each tree frees its own copy once (the sanitizer build checks it). */
    QELCdrTypeCode_delete(a);
    QELCdrTypeCode_delete(b);
}

namespace {

QELCdrTypeCodeAnnotationValue longValue(int32_t v)
{
    QELCdrTypeCodeAnnotationValue value = {};
    value.kind = DDS_TK_LONG;
    value.value.longValue = v;
    return value;
}

struct ConsistencyCase {
    const char *what;
    QELCdrTypeCodeAnnotationValue defaultValue, minimum, maximum;
    bool consistent;
    bool consistentWithZeroDefault;
};

const QELCdrTypeCodeAnnotationValue kNone = {};

const ConsistencyCase kConsistency[] = {
    {"nothing set", kNone, kNone, kNone, true, true},
    {"default below minimum", longValue(5), longValue(10), kNone, false, false},
    {"default above maximum", longValue(11), kNone, longValue(10), false, false},
    {"maximum below minimum", kNone, longValue(10), longValue(9), false, false},
    {"range without zero", kNone, longValue(1), longValue(9), true, false},
    {"range with zero", kNone, longValue(-1), longValue(9), true, true},
    {"default inside", longValue(3), longValue(1), longValue(9), true, true},
    {"default only", longValue(-3), kNone, kNone, true, true},
};

} // namespace

TEST(TypeCodeAnnotationsConsistency, Table)
{
    for (const ConsistencyCase &c : kConsistency) {
        SCOPED_TRACE(c.what);
        QELCdrTypeCodeAnnotations a;
        QELCdrTypeCodeAnnotations_initialize(&a);
        a.defaultValue = c.defaultValue;
        a.minimumValue = c.minimum;
        a.maximumValue = c.maximum;
        EXPECT_EQ(QELCdrTypeCodeAnnotations_isConsistent(&a, QEL_FALSE) != 0, c.consistent);
        EXPECT_EQ(QELCdrTypeCodeAnnotations_isConsistent(&a, QEL_TRUE) != 0, c.consistentWithZeroDefault);
    }
}

TEST(TypeCodeAnnotationsConsistency, UnorderedKindsAreAlwaysConsistent)
{
    QELCdrTypeCodeAnnotations a;
    QELCdrTypeCodeAnnotations_initialize(&a);
    a.defaultValue.kind = DDS_TK_ENUM;
    a.defaultValue.value.longValue = 9;
    a.maximumValue.kind = DDS_TK_ENUM;
    a.maximumValue.value.longValue = 1;
    EXPECT_TRUE(QELCdrTypeCodeAnnotations_isConsistent(&a, QEL_TRUE));
}

namespace {

void restrictToTen(QELCdrTypeCodeAnnotations *annotations)
{
    annotations->minimumValue.kind = DDS_TK_LONG;
    annotations->minimumValue.value.longValue = 0;
    annotations->maximumValue.kind = DDS_TK_LONG;
    annotations->maximumValue.value.longValue = 10;
}

/* A structure Inner whose one member is restricted to 0..10 when asked. */
QELCdrTypeCode *inner(bool restrictedMember)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "Inner");
    QELCdrTypeCodeMember *m = tcAddMember(s, "v", tcPrimitive(DDS_TK_LONG));
    if (restrictedMember) {
        restrictToTen(&m->annotations);
    }
    return s;
}

QELCdrTypeCode *outerWith(QELCdrTypeCode *memberType)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "Outer");
    tcAddMember(s, "m", memberType);
    return s;
}

QELCdrTypeCode *aliasOf(QELCdrTypeCode *content)
{
    QELCdrTypeCode *a = tcNew(DDS_TK_ALIAS, "A");
    a->contentType = content;
    return a;
}

} // namespace

TEST(TypeCodeRangeRestrictions, FoundAtAnyDepthOfTheType)
{
    struct Case {
        const char *what;
        QELCdrTypeCode *(*make)();
        bool restricted;
    } cases[] = {
        {"own member", [] { return inner(true); }, true},
        {"no member restricted", [] { return outerWith(inner(false)); }, false},
        {"nested structure", [] { return outerWith(inner(true)); }, true},
        {"sequence element", [] { return outerWith(tcBounded(DDS_TK_SEQUENCE, 4, inner(true))); }, true},
        {"array element", [] { return outerWith(tcArray({3}, inner(true))); }, true},
        {"aliased member type", [] { return outerWith(aliasOf(inner(true))); }, true},
        {"top-level alias", [] { return aliasOf(inner(true)); }, true},
        {"the alias's own record",
         [] {
             QELCdrTypeCode *a = aliasOf(tcPrimitive(DDS_TK_LONG));
             restrictToTen(&a->annotations);
             return outerWith(a);
         },
         true},
        {"union member",
         [] {
             QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
             u->contentType = tcPrimitive(DDS_TK_LONG);
             tcSetLabels(tcAddMember(u, "a", inner(true), 0, 1), {1});
             return outerWith(u);
         },
         true},
        {"value base",
         [] {
             QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "B");
             base->contentType = &QELCdrTypeCode_g_null;
             restrictToTen(&tcAddMember(base, "b", tcPrimitive(DDS_TK_LONG))->annotations);
             QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
             derived->contentType = base;
             tcAddMember(derived, "d", tcPrimitive(DDS_TK_LONG));
             return derived;
         },
         true},
    };
    for (const Case &c : cases) {
        QELCdrTypeCode *tc = c.make();
        EXPECT_EQ(c.restricted, (bool)QELCdrTypeCode_hasRangeRestrictions(tc)) << c.what;
        QELCdrTypeCode_delete(tc);
    }
}
