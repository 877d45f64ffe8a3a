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
