#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "cdr/TypeCode.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "dds/typecode/TypeCodeExpression.h"
#include "support/ModuleLogCapture.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

DDS_ExpressionValue signedValue(int64_t v)
{
    DDS_ExpressionValue value = {};
    value.kind = DDS_TK_LONGLONG;
    value.value.longLongValue = v;
    return value;
}

DDS_ExpressionValue unsignedValue(uint64_t v)
{
    DDS_ExpressionValue value = {};
    value.kind = DDS_TK_ULONGLONG;
    value.value.unsignedLongLongValue = v;
    return value;
}

TEST(ExpressionValue, KindFollowsTheTypeCodeKind)
{
    struct {
        DDS_TCKind kind;
        int32_t expected; /* 0: refused */
    } const table[] = {
        {DDS_TK_SHORT, 17},    {DDS_TK_LONG, 17},  {DDS_TK_CHAR, 17},      {DDS_TK_ENUM, 17},
        {DDS_TK_LONGLONG, 17}, {DDS_TK_WCHAR, 17}, {DDS_TK_USHORT, 18},    {DDS_TK_ULONG, 18},
        {DDS_TK_BOOLEAN, 18},  {DDS_TK_OCTET, 18}, {DDS_TK_ULONGLONG, 18}, {DDS_TK_FLOAT, 6},
        {DDS_TK_DOUBLE, 6},    {DDS_TK_STRING, 0}, {DDS_TK_STRUCT, 0},     {DDS_TK_LONGDOUBLE, 0},
    };
    for (const auto &row : table) {
        DDS_ExpressionValue value = {};
        value.kind = 99;
        EXPECT_EQ(row.expected != 0, DDS_ExpressionValue_set_kind(&value, row.kind) != 0) << row.kind;
        EXPECT_EQ(row.expected != 0 ? row.expected : 99, value.kind) << row.kind;
    }
}

TEST(ExpressionValue, TextConversionsByKind)
{
    char buffer[64];
    DDS_ExpressionValue value = signedValue(-42);
    ASSERT_TRUE(DDS_ExpressionValue_toString(&value, sizeof(buffer), buffer));
    EXPECT_STREQ("-42", buffer);
    value = unsignedValue(UINT64_MAX);
    ASSERT_TRUE(DDS_ExpressionValue_toString(&value, sizeof(buffer), buffer));
    EXPECT_STREQ("18446744073709551615", buffer);
    value.kind = DDS_TK_DOUBLE;
    value.value.doubleValue = 2.5;
    ASSERT_TRUE(DDS_ExpressionValue_toString(&value, sizeof(buffer), buffer));
    EXPECT_STREQ("2.500000", buffer);
    EXPECT_FALSE(DDS_ExpressionValue_toString(&value, 4, buffer)); /* does not fit */

    value = signedValue(0);
    EXPECT_TRUE(DDS_ExpressionValue_fromString(&value, "1.5", 10));
    EXPECT_EQ(1, value.value.longLongValue);
    EXPECT_TRUE(DDS_ExpressionValue_fromString(&value, "-9223372036854775808", 10));
    EXPECT_EQ(INT64_MIN, value.value.longLongValue);
    EXPECT_FALSE(DDS_ExpressionValue_fromString(&value, "x", 10));
    value = unsignedValue(5);
    EXPECT_TRUE(DDS_ExpressionValue_fromString(&value, "zz", 10)); /* no digits read as 0 */
    EXPECT_EQ(0u, value.value.unsignedLongLongValue);
    EXPECT_TRUE(DDS_ExpressionValue_fromString(&value, "ff", 16));
    EXPECT_EQ(255u, value.value.unsignedLongLongValue);
    value.kind = DDS_TK_DOUBLE;
    EXPECT_TRUE(DDS_ExpressionValue_fromString(&value, "1e3", 10));
    EXPECT_EQ(1000.0, value.value.doubleValue);
    EXPECT_FALSE(DDS_ExpressionValue_fromString(&value, "abc", 10));

    Capture log;
    value.kind = DDS_TK_STRING;
    EXPECT_FALSE(DDS_ExpressionValue_fromString(&value, "1", 10));
    EXPECT_FALSE(DDS_ExpressionValue_toString(&value, sizeof(buffer), buffer));
    EXPECT_TRUE(log.contains("!precondition: tcKind = longlong, ulonglong, or double\n"));
}

TEST(ExpressionValue, IntegerDivisionEdges)
{
    DDS_ExpressionValue left = signedValue(INT64_MIN);
    DDS_ExpressionValue minusOne = signedValue(-1);
    EXPECT_TRUE(DDS_ExpressionValue_divide(&left, &minusOne));
    EXPECT_EQ(INT64_MIN, left.value.longLongValue);
    EXPECT_TRUE(DDS_ExpressionValue_modulo(&left, &minusOne));
    EXPECT_EQ(0, left.value.longLongValue);

    DDS_ExpressionValue zero = signedValue(0);
    left = signedValue(7);
    EXPECT_FALSE(DDS_ExpressionValue_divide(&left, &zero));
    EXPECT_FALSE(DDS_ExpressionValue_modulo(&left, &zero));
    EXPECT_EQ(7, left.value.longLongValue);
    DDS_ExpressionValue uleft = unsignedValue(UINT64_MAX);
    DDS_ExpressionValue uright = unsignedValue(UINT64_MAX); /* -1 as bits, but unsigned */
    EXPECT_TRUE(DDS_ExpressionValue_divide(&uleft, &uright));
    EXPECT_EQ(1u, uleft.value.unsignedLongLongValue);
}

TEST(ExpressionValue, UnknownKindFailsEveryOperator)
{
    typedef DDS_Boolean (*Binary)(DDS_ExpressionValue *, const DDS_ExpressionValue *);
    const Binary binaries[] = {DDS_ExpressionValue_multiply, DDS_ExpressionValue_divide,   DDS_ExpressionValue_modulo,
                               DDS_ExpressionValue_add,      DDS_ExpressionValue_subtract, DDS_ExpressionValue_lshift,
                               DDS_ExpressionValue_rshift,   DDS_ExpressionValue_and,      DDS_ExpressionValue_xor,
                               DDS_ExpressionValue_or};
    Capture log;
    DDS_ExpressionValue left = {};
    left.kind = DDS_TK_LONG;
    DDS_ExpressionValue right = left;
    for (Binary op : binaries) {
        log.clear();
        EXPECT_FALSE(op(&left, &right));
        EXPECT_TRUE(log.contains("!precondition: tcKind = longlong, ulonglong, or double\n"));
    }
    EXPECT_FALSE(DDS_ExpressionValue_negate(&left));
    EXPECT_FALSE(DDS_ExpressionValue_bitflip(&left));
}

TEST(ExpressionValue, CopyToTypedValueTakesTheDestinationWidth)
{
    DDS_ExpressionValue source = signedValue(0x123456789ABCDEF0ll);
    QELCdrTypeCodeAnnotationValue destination;

    struct {
        uint32_t kind;
        uint64_t expected;
    } const integers[] = {
        {DDS_TK_SHORT, 0xDEF0},
        {DDS_TK_USHORT, 0xDEF0},
        {DDS_TK_WCHAR, 0xDEF0},
        {DDS_TK_LONG, 0x9ABCDEF0},
        {DDS_TK_ULONG, 0x9ABCDEF0},
        {DDS_TK_ENUM, 0x9ABCDEF0},
        {DDS_TK_BOOLEAN, 0xF0},
        {DDS_TK_CHAR, 0xF0},
        {DDS_TK_OCTET, 0xF0},
        {DDS_TK_LONGLONG, 0x123456789ABCDEF0ull},
        {DDS_TK_ULONGLONG, 0x123456789ABCDEF0ull},
    };
    for (const auto &row : integers) {
        memset(&destination, 0, sizeof(destination));
        destination.kind = row.kind;
        ASSERT_TRUE(DDS_ExpressionValue_copy_to_typed_value(&source, &destination)) << row.kind;
        EXPECT_EQ(row.expected, destination.value.unsignedLongLongValue) << row.kind;
    }

    DDS_ExpressionValue real = {};
    real.kind = DDS_TK_DOUBLE;
    real.value.doubleValue = 0.1;
    destination.kind = DDS_TK_FLOAT;
    ASSERT_TRUE(DDS_ExpressionValue_copy_to_typed_value(&real, &destination));
    EXPECT_EQ(0.1f, destination.value.floatValue);
    destination.kind = DDS_TK_DOUBLE;
    ASSERT_TRUE(DDS_ExpressionValue_copy_to_typed_value(&real, &destination));
    EXPECT_EQ(0.1, destination.value.doubleValue);

    DDS_ExpressionValue text = {};
    text.value.stringValue = "hi";
    destination.kind = DDS_TK_STRING;
    ASSERT_TRUE(DDS_ExpressionValue_copy_to_typed_value(&text, &destination));
    EXPECT_STREQ("hi", destination.value.stringValue);
    EXPECT_NE(text.value.stringValue, destination.value.stringValue);
    QELCdrTypeCodeAnnotationValue_finalize(&destination);
    destination.kind = DDS_TK_WSTRING;
    ASSERT_TRUE(DDS_ExpressionValue_copy_to_typed_value(&text, &destination));
    EXPECT_EQ(u'h', destination.value.wideStringValue[0]);
    EXPECT_EQ(u'\0', destination.value.wideStringValue[2]);
    QELCdrTypeCodeAnnotationValue_finalize(&destination);

    text.value.stringValue = nullptr;
    destination.kind = DDS_TK_STRING;
    EXPECT_FALSE(DDS_ExpressionValue_copy_to_typed_value(&text, &destination));
    destination.kind = DDS_TK_STRUCT;
    EXPECT_FALSE(DDS_ExpressionValue_copy_to_typed_value(&source, &destination));
}

/*
 * A double beyond the 64-bit range, infinite or not a number (a constant such as 1.0 / 0.0) taken into an integer
 * slot saturates, NaN giving 0, where a plain conversion is undefined.
 */
TEST(ExpressionValue, ADoubleOutsideTheIntegerRangeSaturatesIntoAnIntegerSlot)
{
    struct {
        double value;
        uint64_t expected;
    } const rows[] = {
        {HUGE_VAL, (uint64_t)INT64_MAX},
        {-HUGE_VAL, (uint64_t)INT64_MIN},
        {1e300, (uint64_t)INT64_MAX},
        {-1e300, (uint64_t)INT64_MIN},
        {NAN, 0},
        {-2.5, (uint64_t)-2},
        {9.0e18, 9000000000000000000ull},
    };
    for (const auto &row : rows) {
        DDS_ExpressionValue real = {};
        real.kind = DDS_TK_DOUBLE;
        real.value.doubleValue = row.value;
        QELCdrTypeCodeAnnotationValue destination;
        memset(&destination, 0, sizeof(destination));
        destination.kind = DDS_TK_LONGLONG;
        ASSERT_TRUE(DDS_ExpressionValue_copy_to_typed_value(&real, &destination)) << row.value;
        EXPECT_EQ(row.expected, destination.value.unsignedLongLongValue) << row.value;
    }
}

} // namespace
