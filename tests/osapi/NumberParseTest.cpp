#include <gtest/gtest.h>

#include "osapi/Utility.h"

namespace {

const int32_t kUntouched = -77;

TEST(Strtol, ParsesWithBaseZeroAndClampsTo32Bits)
{
    struct Case {
        const char *text;
        QELBool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"0x10", QEL_TRUE, 16},
        {"010", QEL_TRUE, 8},
        {"-25", QEL_TRUE, -25},
        {"  42abc", QEL_TRUE, 42},
        {"4294967296", QEL_TRUE, INT32_MAX},
        {"-4294967296", QEL_TRUE, INT32_MIN},
        {"abc", QEL_FALSE, kUntouched},
        {"", QEL_FALSE, kUntouched},
        {nullptr, QEL_FALSE, kUntouched},
    };
    for (const Case &c : cases) {
        int32_t value = kUntouched;
        EXPECT_EQ(QELOsapiUtility_strtol(c.text, &value), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)");
    }
}

TEST(StrtolDecimal, ParsesBaseTenOnlyClampsAndRefusesWordsWithoutDigits)
{
    struct Case {
        const char *text;
        QELBool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"010", QEL_TRUE, 10},
        {"0x10", QEL_TRUE, 0},
        {" +7 and more", QEL_TRUE, 7},
        {"-25", QEL_TRUE, -25},
        {"4294967296", QEL_TRUE, INT32_MAX},
        {"-4294967296", QEL_TRUE, INT32_MIN},
        {"true", QEL_FALSE, kUntouched},
        {"- 5", QEL_FALSE, kUntouched},
        {"", QEL_FALSE, kUntouched},
        {nullptr, QEL_FALSE, kUntouched},
    };
    for (const Case &c : cases) {
        int32_t value = kUntouched;
        EXPECT_EQ(QELOsapiUtility_strtolDecimal(c.text, &value), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)");
    }
}

TEST(Strtoul, ParsesWithBaseZeroAndSaturates)
{
    struct Case {
        const char *text;
        QELBool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0xFFFFFFFF", QEL_TRUE, 0xFFFFFFFFu},
        {"17", QEL_TRUE, 17u},
        {"-1", QEL_TRUE, 0xFFFFFFFFu},
        {"-5", QEL_TRUE, 0xFFFFFFFBu},
        {"4294967296", QEL_TRUE, 0xFFFFFFFFu},
        {"x1", QEL_FALSE, 3u},
        {"--1", QEL_FALSE, 3u},
        {nullptr, QEL_FALSE, 3u},
    };
    for (const Case &c : cases) {
        uint32_t value = 3u;
        EXPECT_EQ(QELOsapiUtility_strtoul(c.text, &value), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)");
    }
}

TEST(Strtoul, BlankOrSecondSignAfterTheSignIsNoNumber)
{
    for (const char *text : {"- 5", "+ 5", "-\t0x10", "+-1", "- -5"}) {
        uint32_t value = 3u;
        EXPECT_FALSE(QELOsapiUtility_strtoul(text, &value)) << text;
        EXPECT_EQ(value, 3u) << text;
    }
}

TEST(Atoi, ReadsDecimalLikeA32BitAtoiAndSaturates)
{
    const struct {
        const char *text;
        int32_t value;
    } cases[] = {
        {"256", 256},
        {"  -12xyz", -12},
        {"", 0},
        {"window", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        /* Saturated, where the low 32 bits would give INT32_MIN, 256, 0 and 1. */
        {"2147483648", INT32_MAX},
        {"4294967552", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"-4294967295", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value, QELOsapiUtility_atoi(c.text)) << '"' << c.text << '"';
    }
}

TEST(StrtoulDecimal, ReadsBaseTenLikeA32BitConversion)
{
    const struct {
        const char *text;
        bool parsed;
        uint32_t value;
    } cases[] = {
        {"4000000000", true, 4000000000u},
        {" 7 and more", true, 7u},
        {"-1", true, 4294967295u},
        {"-2", true, 4294967294u},
        {"-4294967295", true, 1u},
        /* A magnitude beyond 32 bits is the largest value, not its low bits (0, 1 and 0 here). */
        {"4294967296", true, 4294967295u},
        {"4294967297", true, 4294967295u},
        {"-4294967296", true, 4294967295u},
        {"99999999999999999999", true, 4294967295u},
        {"epoch", false, 0u},
        /* Base 10 only, unlike the base-0 form: the text stops at the x. */
        {"0x10", true, 0u},
        {"010", true, 10u},
        {nullptr, false, 0u},
    };
    for (const auto &c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(c.parsed, QELOsapiUtility_strtoulDecimal(c.text, &value)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.value, value) << (c.text ? c.text : "null");
    }
}

TEST(Strtoll, ScansSigned64BitDecimal)
{
    int64_t value = 0;
    EXPECT_TRUE(QELOsapiUtility_strtoll("-9000000000", &value));
    EXPECT_EQ(value, -9000000000LL);
    EXPECT_FALSE(QELOsapiUtility_strtoll("z", &value));
    EXPECT_FALSE(QELOsapiUtility_strtoll(nullptr, &value));
    EXPECT_EQ(value, -9000000000LL);
}

TEST(Strtoull, StoresConversionInTheGivenRadix)
{
    uint64_t value = 1;
    EXPECT_TRUE(QELOsapiUtility_strtoull("ffffffffff", &value, 16));
    EXPECT_EQ(value, 0xFFFFFFFFFFull);
    EXPECT_TRUE(QELOsapiUtility_strtoull("junk", &value, 10));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(QELOsapiUtility_strtoull(nullptr, &value, 10));
}

TEST(Strtod, ScansADouble)
{
    double value = 0.0;
    EXPECT_TRUE(QELOsapiUtility_strtod("2.5e3", &value));
    EXPECT_DOUBLE_EQ(value, 2500.0);
    EXPECT_FALSE(QELOsapiUtility_strtod("x", &value));
    EXPECT_FALSE(QELOsapiUtility_strtod(nullptr, &value));
    EXPECT_DOUBLE_EQ(value, 2500.0);
}

TEST(ParseHex, TrueOnlyForNonZeroValues)
{
    struct Case {
        const char *text;
        QELBool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"1f", QEL_TRUE, 31u}, {"0", QEL_FALSE, 0u}, {"0x20", QEL_TRUE, 32u}, {"zz", QEL_FALSE, 0u},
    };
    for (const Case &c : cases) {
        uint32_t value = 99u;
        EXPECT_EQ(QELOsapiUtility_parseHex(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ParseHex, MinusSignNegatesModulo2To32LikeA32BitConversion)
{
    struct Case {
        const char *text;
        uint32_t value;
    };
    const Case cases[] = {
        {"-2", 0xFFFFFFFEu}, {"-ffffffff", 1u}, {"-100000000", 0xFFFFFFFFu}, {"- 2", 0u}, {"-0", 0u},
    };
    for (const Case &c : cases) {
        uint32_t value = 99u;
        EXPECT_EQ(QELOsapiUtility_parseHex(c.text, &value), c.value != 0 ? QEL_TRUE : QEL_FALSE) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

} // namespace
