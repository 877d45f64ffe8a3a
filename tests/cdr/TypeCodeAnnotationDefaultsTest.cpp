#include <gtest/gtest.h>

#include "TypeCodeBuilder.h"

namespace {

struct RangeCase {
    DDS_TCKind kind;
    bool range;
    int64_t minimum; /* read through the kind's own width */
    uint64_t maximum;
};

int64_t signedValue(const QELCdrTypeCodeAnnotationValue &v)
{
    switch (v.kind) {
    case DDS_TK_SHORT:
        return v.value.shortValue;
    case DDS_TK_LONG:
        return v.value.longValue;
    case DDS_TK_LONGLONG:
        return v.value.longLongValue;
    default:
        return (int64_t)v.value.unsignedLongLongValue;
    }
}

uint64_t unsignedValue(const QELCdrTypeCodeAnnotationValue &v)
{
    switch (v.kind) {
    case DDS_TK_SHORT:
        return (uint64_t)(int64_t)v.value.shortValue;
    case DDS_TK_LONG:
        return (uint64_t)(int64_t)v.value.longValue;
    case DDS_TK_USHORT:
        return v.value.unsignedShortValue;
    case DDS_TK_ULONG:
        return v.value.unsignedLongValue;
    case DDS_TK_OCTET:
        return v.value.octetValue;
    default:
        return v.value.unsignedLongLongValue;
    }
}

TEST(TypeCodeAnnotationDefaults, MemberRangesFollowTheMemberKind)
{
    const RangeCase cases[] = {
        {DDS_TK_SHORT, true, INT16_MIN, INT16_MAX},
        {DDS_TK_LONG, true, INT32_MIN, INT32_MAX},
        {DDS_TK_USHORT, true, 0, UINT16_MAX},
        {DDS_TK_ULONG, true, 0, UINT32_MAX},
        {DDS_TK_OCTET, true, 0, UINT8_MAX},
        {DDS_TK_LONGLONG, true, INT64_MIN, (uint64_t)INT64_MAX},
        {DDS_TK_ULONGLONG, true, 0, UINT64_MAX},
        {DDS_TK_BOOLEAN, false, 0, 0},
        {DDS_TK_CHAR, false, 0, 0},
        {DDS_TK_WCHAR, false, 0, 0},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.kind);
        QELCdrTypeCodeMember member;
        memset(&member, 0, sizeof(member));
        member.type = tcPrimitive(c.kind);
        member.flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(&member));
        EXPECT_EQ((uint32_t)c.kind, member.annotations.defaultValue.kind);
        EXPECT_EQ(0u, member.annotations.defaultValue.value.unsignedLongLongValue);
        EXPECT_EQ(5u, member.annotations.allowedDataRepresentationMask);
        if (!c.range) {
            EXPECT_EQ(0u, member.annotations.minimumValue.kind);
            continue;
        }
        EXPECT_EQ(c.minimum, signedValue(member.annotations.minimumValue));
        EXPECT_EQ(c.maximum, unsignedValue(member.annotations.maximumValue));
        /* An optional member keeps the range but has no default. */
        member.flags = 0;
        ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(&member));
        EXPECT_EQ(0u, member.annotations.defaultValue.kind);
        EXPECT_EQ((uint32_t)c.kind, member.annotations.maximumValue.kind);
    }
}

TEST(TypeCodeAnnotationDefaults, FloatingLimitsAreTheRoundedOnes)
{
    QELCdrTypeCodeMember member;
    memset(&member, 0, sizeof(member));
    member.flags = QEL_CDR_TYPECODE_MEMBER_KEY;
    member.type = tcPrimitive(DDS_TK_FLOAT);
    ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(&member));
    uint32_t bits = 0;
    memcpy(&bits, &member.annotations.maximumValue.value.floatValue, 4);
    EXPECT_EQ(0x7F7FC99Eu, bits);
    member.type = tcPrimitive(DDS_TK_DOUBLE);
    ASSERT_TRUE(QELCdrTypeCodeMember_initializeAnnotations(&member));
    uint64_t wide = 0;
    memcpy(&wide, &member.annotations.minimumValue.value.doubleValue, 8);
    EXPECT_EQ(0xFFEE42D130773B76ull, wide);
}

TEST(TypeCodeAnnotationDefaults, EnumsAndAliasesTakeTheFirstEnumerator)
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

TEST(TypeCodeAnnotationDefaults, MemberAnnotationsCopyByIndex)
{
    QELCdrTypeCode *a = tcNew(DDS_TK_STRUCT, "A");
    QELCdrTypeCode *b = tcNew(DDS_TK_STRUCT, "B");
    tcAddMember(a, "x", tcPrimitive(DDS_TK_LONG));
    tcAddMember(b, "x", tcPrimitive(DDS_TK_LONG));
    a->members[0].annotations.maximumValue.kind = DDS_TK_LONG;
    a->members[0].annotations.maximumValue.value.longValue = 99;
    ASSERT_TRUE(QELCdrTypeCode_copyMemberAnnotations(b, a, 0));
    EXPECT_EQ(99, b->members[0].annotations.maximumValue.value.longValue);
    EXPECT_FALSE(QELCdrTypeCode_copyMemberAnnotations(b, a, 1));
    QELCdrTypeCode_delete(a);
    QELCdrTypeCode_delete(b);
}

} // namespace
