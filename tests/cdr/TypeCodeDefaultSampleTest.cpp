#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "TypeCodeBuilder.h"
#include "cdr/TypeCode.h"

TEST(CdrTypeCodeDefaultSample, StructureOfLongStringAndSequence)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "l", tcPrimitive(DDS_TK_LONG));
    tcAddMember(s, "s", tcBounded(DDS_TK_STRING, 10));
    tcAddMember(s, "q", tcBounded(DDS_TK_SEQUENCE, 10, tcPrimitive(DDS_TK_DOUBLE)));
    for (uint8_t little : {1, 0}) {
        TestStream t(64, 0xEE, QEL_TRUE);
        QELCdrStream_setEndianness(&t.stream, little);
        ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(s, QEL_FALSE, nullptr, &t.stream));
        EXPECT_EQ(t.written(), hexBytes(little ? "00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"
                                               : "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00"));
    }
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(s, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, 16u);
    size = 2;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(s, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, 2u + 2u + 16u);
    QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeDefaultSample, LeavesUnionsArraysAndEnumerations)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM, "E");
    tcAddMember(e, "A", nullptr)->ordinal = 7;
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
    u->contentType = tcPrimitive(DDS_TK_SHORT);
    tcSetLabels(tcAddMember(u, "a", tcPrimitive(DDS_TK_DOUBLE), 0, 1), {3});
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(s, "c", tcPrimitive(DDS_TK_CHAR));
    tcAddMember(s, "w", tcPrimitive(DDS_TK_WCHAR));
    tcAddMember(s, "e", e);
    tcAddMember(s, "u", u);
    tcAddMember(s, "a", tcArray({2, 2}, tcPrimitive(DDS_TK_SHORT)));
    tcAddMember(s, "ws", tcBounded(DDS_TK_WSTRING, 4));
    TestStream t(128);
    t.setBigEndian();
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(s, QEL_FALSE, nullptr, &t.stream));
    EXPECT_EQ(t.written(), hexBytes("00 00 00 00 00 00 00 00 00 00 00 07 00 03 00 00 00 00 00 00 "
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00"));
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(s, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, (uint32_t)t.offset());
    QELCdrTypeCode_delete(s);
}

TEST(CdrTypeCodeDefaultSample, ParameterListSizeCountsHeadersAndListEnds)
{
    QELCdrTypeCode *m = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M");
    tcAddMember(m, "a", tcPrimitive(DDS_TK_OCTET), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 1);
    tcAddMember(m, "s", tcBounded(DDS_TK_STRING, 4), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2);
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(m, QEL_TRUE, &size, nullptr));
    /* header 4 + octet 1, pad 3, extended header 12 + string 5, pad 3, list end 4 */
    EXPECT_EQ(size, 4u + 1u + 3u + 12u + 5u + 3u + 4u);
    size = 0;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(m, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, 1u + 3u + 5u);
    QELCdrTypeCode_delete(m);
}

TEST(CdrTypeCodeDefaultSample, HugeArraysAreSizedWithoutVisitingEveryElement)
{
    QELCdrTypeCode *big = tcArray({0x10000, 0x100}, tcPrimitive(DDS_TK_LONG));
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(big, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, 0x10000u * 0x100u * 4u);
    QELCdrTypeCode *tooBig = tcArray({0x10000, 0x10000, 0x10}, tcPrimitive(DDS_TK_LONG));
    EXPECT_FALSE(QELCdrTypeCode_serializeDefaultSample(tooBig, QEL_FALSE, &size, nullptr));
    TestStream t(8);
    EXPECT_FALSE(QELCdrTypeCode_serializeDefaultSample(big, QEL_FALSE, nullptr, &t.stream));
    QELCdrTypeCode_delete(big);
    QELCdrTypeCode_delete(tooBig);
}

TEST(CdrTypeCodeDefaultSample, DiscriminatorWidths)
{
    struct Case {
        DDS_TCKind kind;
        const char *bytes;
    } cases[] = {{DDS_TK_SHORT, "FF FE"},       {DDS_TK_LONG, "FF FF FF FE"}, {DDS_TK_OCTET, "FE"},
                 {DDS_TK_WCHAR, "FF FF FF FE"}, {DDS_TK_ENUM, "FF FF FF FE"}, {DDS_TK_LONGLONG, "FF FF FF FF FF FF FF FE"}};
    for (const Case &c : cases) {
        TestStream t(16);
        t.setBigEndian();
        ASSERT_TRUE(QELCdrTypeCode_serializeDiscriminatorValue(c.kind, nullptr, &t.stream, -2));
        EXPECT_EQ(t.written(), hexBytes(c.bytes)) << c.kind;
    }
    TestStream t(16);
    EXPECT_FALSE(QELCdrTypeCode_serializeDiscriminatorValue(DDS_TK_STRING, nullptr, &t.stream, 0));
}

TEST(CdrTypeCodeDefaultSample, AliasesAreFollowedAndValueBasesComeFirst)
{
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "L");
    alias->contentType = tcPrimitive(DDS_TK_LONG);
    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "B");
    base->contentType = &QELCdrTypeCode_g_null;
    tcAddMember(base, "o", tcPrimitive(DDS_TK_OCTET));
    tcAddMember(base, "l", alias);
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
    derived->contentType = base;
    tcAddMember(derived, "s", tcPrimitive(DDS_TK_SHORT));
    tcAddMember(derived, "d", tcPrimitive(DDS_TK_LONGDOUBLE));
    tcAddMember(derived, "b", tcPrimitive(DDS_TK_BOOLEAN));
    TestStream t(64);
    t.setBigEndian();
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(derived, QEL_FALSE, nullptr, &t.stream));
    /* octet, pad 3, long; short, pad 6, long double 16; boolean */
    EXPECT_EQ(t.written(), std::vector<unsigned char>(1 + 3 + 4 + 2 + 6 + 16 + 1, 0));
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(derived, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, (uint32_t)t.offset());
    /* A top-level alias is followed too. */
    size = 1;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(alias, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, 8u);
    QELCdrTypeCode_delete(derived);
}

TEST(CdrTypeCodeDefaultSample, ParameterListSizeHeadsOptionalMembersAndMutableUnions)
{
    /* A final structure heads only its optional members, and has no list end. */
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "F");
    tcAddMember(s, "a", tcPrimitive(DDS_TK_OCTET), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 1);
    tcAddMember(s, "b", tcPrimitive(DDS_TK_LONG), 0, 2);
    tcAddMember(s, "c", tcPrimitive(DDS_TK_LONG), 0, 0x3F01);
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(s, QEL_TRUE, &size, nullptr));
    /* octet 1, pad 3, header 4 + long 4, extended header 12 (large id) + long 4 */
    EXPECT_EQ(size, 1u + 3u + 4u + 4u + 12u + 4u);

    QELCdrTypeCode *u = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_MUTABLE, "U");
    u->contentType = tcPrimitive(DDS_TK_SHORT);
    tcSetLabels(tcAddMember(u, "a", tcPrimitive(DDS_TK_OCTET), 0, 1), {0});
    size = 1;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(u, QEL_TRUE, &size, nullptr));
    /* pad 3, header 4 + short 2, pad 2, header 4 + octet 1, pad 3, list end 4 */
    EXPECT_EQ(size, 1u + 3u + 4u + 2u + 2u + 4u + 1u + 3u + 4u);
    /* Without the parameter list the union is its discriminator and member. */
    size = 1;
    ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(u, QEL_FALSE, &size, nullptr));
    EXPECT_EQ(size, 1u + 1u + 2u + 1u);
    QELCdrTypeCode_delete(s);
    QELCdrTypeCode_delete(u);
}

TEST(CdrTypeCodeDefaultSample, PrimitiveLeavesAlignFromTheCounter)
{
    struct Case {
        DDS_TCKind kind;
        uint32_t sizeAfterOneByte;
    } cases[] = {
        {DDS_TK_SHORT, 4},       {DDS_TK_USHORT, 4},  {DDS_TK_LONG, 8},      {DDS_TK_ULONG, 8},
        {DDS_TK_FLOAT, 8},       {DDS_TK_DOUBLE, 16}, {DDS_TK_LONGLONG, 16}, {DDS_TK_ULONGLONG, 16},
        {DDS_TK_LONGDOUBLE, 24}, {DDS_TK_BOOLEAN, 2}, {DDS_TK_CHAR, 2},      {DDS_TK_OCTET, 2},
        {DDS_TK_WCHAR, 8},
    };
    for (const Case &c : cases) {
        uint32_t size = 1;
        ASSERT_TRUE(QELCdrTypeCode_serializePrimitiveDefault(tcPrimitive(c.kind), &size, nullptr)) << c.kind;
        EXPECT_EQ(size, c.sizeAfterOneByte) << c.kind;
    }
    QELCdrTypeCode *string = tcBounded(DDS_TK_STRING, 8);
    TestStream t(16);
    t.setBigEndian();
    ASSERT_TRUE(QELCdrTypeCode_serializePrimitiveDefault(string, nullptr, &t.stream));
    ASSERT_TRUE(QELCdrTypeCode_serializePrimitiveDefault(tcPrimitive(DDS_TK_WCHAR), nullptr, &t.stream));
    EXPECT_EQ(t.written(), hexBytes("00 00 00 01 00 00 00 00 00 00 00 00"));
    uint32_t size = 0;
    EXPECT_FALSE(QELCdrTypeCode_serializePrimitiveDefault(string, nullptr, nullptr));
    QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 8, tcPrimitive(DDS_TK_LONG));
    EXPECT_FALSE(QELCdrTypeCode_serializePrimitiveDefault(sequence, &size, nullptr));
    QELCdrTypeCode_delete(string);
    QELCdrTypeCode_delete(sequence);
}
