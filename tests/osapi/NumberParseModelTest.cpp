#include <gtest/gtest.h>

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "osapi/Utility.h"

/*
 * The parsers against the C library where long is 64 bits, narrowed the way a
 * runtime with a 32-bit long would narrow: a signed value saturates at the
 * 32-bit limits; an unsigned one saturates when its magnitude exceeds 32
 * bits and is otherwise negated modulo 2^32 after a minus sign.
 */
namespace number_parse_model {

struct Unsigned32 {
    bool ok;
    uint32_t value;
};

Unsigned32 strtoul32(const char *text, int base)
{
    errno = 0;
    char *end = nullptr;
    unsigned long parsed = strtoul(text, &end, base);
    if (end == text) {
        return {false, 0u};
    }
    if (errno == ERANGE) {
        return {true, UINT32_MAX};
    }
    const char *first = text;
    while (isspace((unsigned char)*first)) {
        ++first;
    }
    unsigned long magnitude = *first == '-' ? 0ul - parsed : parsed;
    return {true, magnitude > UINT32_MAX ? UINT32_MAX : (uint32_t)parsed};
}

struct Signed32 {
    bool ok;
    int32_t value;
};

Signed32 strtol32(const char *text)
{
    char *end = nullptr;
    long parsed = strtol(text, &end, 0);
    if (end == text) {
        return {false, 0};
    }
    return {true, parsed > INT32_MAX ? INT32_MAX : parsed < INT32_MIN ? INT32_MIN : (int32_t)parsed};
}

const char *pick(std::mt19937 &random, const char *const *choices, size_t count)
{
    return choices[random() % count];
}

/* Integer-looking texts: blanks, signs (also doubled or followed by a blank), base prefixes, digits, a tail. */
std::string integerText(std::mt19937 &random)
{
    static const char *const blanks[] = {"", "", " ", "\t", " \n "};
    static const char *const signs[] = {"", "", "-", "+", "--", "+-", "- ", "+ ", "-\t"};
    static const char *const prefixes[] = {"", "", "0", "0x", "0X"};
    static const char *const tails[] = {"", "", "z", " 7", ".5", "x", "-1"};
    static const char *const boundaries[] = {"2147483647",
                                             "2147483648",
                                             "4294967295",
                                             "4294967296",
                                             "ffffffff",
                                             "100000000",
                                             "9223372036854775807",
                                             "9223372036854775808",
                                             "18446744073709551615",
                                             "18446744073709551616",
                                             "99999999999999999999999"};
    static const char digitSet[] = "0123456789abcdefABCDEFg";
    std::string text = pick(random, blanks, std::size(blanks));
    text += pick(random, signs, std::size(signs));
    text += pick(random, prefixes, std::size(prefixes));
    if (random() % 4 == 0) {
        text += pick(random, boundaries, std::size(boundaries));
    } else {
        size_t length = random() % 22;
        /* Mostly decimal digits, so that the decimal and octal forms get long values too. */
        size_t alphabet = random() % 2 == 0 ? 10 : sizeof(digitSet) - 1;
        for (size_t i = 0; i < length; ++i) {
            text += digitSet[random() % alphabet];
        }
    }
    text += pick(random, tails, std::size(tails));
    return text;
}

/* Number-looking texts for the floating-point scan, each with at least one digit where digits are due. */
std::string floatingText(std::mt19937 &random)
{
    static const char *const blanks[] = {"", "", " ", "\t\n"};
    static const char *const signs[] = {"", "", "-", "+", "--", "- "};
    static const char *const words[] = {"inf", "INF", "infinity", "nan", "NaN", "in", "na"};
    static const char *const tails[] = {"", "", "z", " 1", "e", "e+", ",", "p"};
    auto digits = [&random](const char *set, size_t setLength, size_t most) {
        std::string run;
        size_t length = 1 + random() % most;
        for (size_t i = 0; i < length; ++i) {
            run += set[random() % setLength];
        }
        return run;
    };
    std::string text = pick(random, blanks, std::size(blanks));
    text += pick(random, signs, std::size(signs));
    switch (random() % 5) {
    case 0:
        text += pick(random, words, std::size(words));
        break;
    case 1:
        text += "0x" + digits("0123456789abcdefABCDEF", 22, 12);
        if (random() % 2 == 0) {
            text += "." + digits("0123456789abcdef", 16, 6);
        }
        if (random() % 2 == 0) {
            text += std::string("p") + (random() % 2 == 0 ? "-" : "") + digits("0123456789", 10, 4);
        }
        break;
    case 2:
        text += "." + digits("0123456789", 10, 10);
        break;
    default:
        text += digits("0123456789", 10, 25);
        if (random() % 2 == 0) {
            text += "." + digits("0123456789", 10, 20);
        }
        if (random() % 2 == 0) {
            text += std::string("e") + (random() % 3 == 0 ? "-" : "") + digits("0123456789", 10, 4);
        }
        break;
    }
    text += pick(random, tails, std::size(tails));
    return text;
}

TEST(NumberParseModel, Strtol32MatchesTheLibraryNarrowedToA32BitLong)
{
    std::mt19937 random(20261231);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = integerText(random);
        const Signed32 expected = strtol32(text.c_str());
        int32_t value = 12345;
        ASSERT_EQ(QELOsapiUtility_strtol(text.c_str(), &value) != QEL_FALSE, expected.ok) << "'" << text << "'";
        ASSERT_EQ(value, expected.ok ? expected.value : 12345) << "'" << text << "'";
    }
}

TEST(NumberParseModel, Strtoul32MatchesTheLibraryNarrowedToA32BitLong)
{
    std::mt19937 random(424242);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = integerText(random);
        const Unsigned32 expected = strtoul32(text.c_str(), 0);
        uint32_t value = 12345u;
        ASSERT_EQ(QELOsapiUtility_strtoul(text.c_str(), &value) != QEL_FALSE, expected.ok) << "'" << text << "'";
        ASSERT_EQ(value, expected.ok ? expected.value : 12345u) << "'" << text << "'";
    }
}

TEST(NumberParseModel, ParseHexStoresThe32BitHexadecimalConversion)
{
    std::mt19937 random(1717);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = integerText(random);
        const Unsigned32 expected = strtoul32(text.c_str(), 16);
        uint32_t value = 12345u;
        ASSERT_EQ(QELOsapiUtility_parseHex(text.c_str(), &value) != QEL_FALSE, expected.value != 0)
            << "'" << text << "'";
        ASSERT_EQ(value, expected.value) << "'" << text << "'";
    }
}

TEST(NumberParseModel, Strtoll64AndStrtoullMatchTheLibrary)
{
    std::mt19937 random(99);
    const int radixes[] = {0, 2, 8, 10, 16, 36};
    for (int i = 0; i < 20000; ++i) {
        const std::string text = integerText(random);
        char *end = nullptr;
        const long long expected = strtoll(text.c_str(), &end, 10);
        const bool ok = end != text.c_str();
        int64_t value = 77;
        ASSERT_EQ(QELOsapiUtility_strtoll(text.c_str(), &value) != QEL_FALSE, ok) << "'" << text << "'";
        ASSERT_EQ(value, ok ? expected : 77) << "'" << text << "'";

        const int radix = radixes[random() % std::size(radixes)];
        uint64_t unsignedValue = 77u;
        ASSERT_TRUE(QELOsapiUtility_strtoull(text.c_str(), &unsignedValue, radix));
        ASSERT_EQ(unsignedValue, (uint64_t)strtoull(text.c_str(), nullptr, radix)) << "'" << text << "' " << radix;
    }
}

TEST(NumberParseModel, StrtodMatchesTheLibrary)
{
    std::mt19937 random(31337);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = floatingText(random);
        char *end = nullptr;
        const double expected = strtod(text.c_str(), &end);
        const bool ok = end != text.c_str();
        double value = 0.25;
        ASSERT_EQ(QELOsapiUtility_strtod(text.c_str(), &value) != QEL_FALSE, ok) << "'" << text << "'";
        if (!ok) {
            ASSERT_EQ(value, 0.25) << "'" << text << "'";
        } else if (isnan(expected)) {
            ASSERT_TRUE(isnan(value)) << "'" << text << "'";
        } else {
            ASSERT_EQ(memcmp(&value, &expected, sizeof(double)), 0) << "'" << text << "' " << value << " " << expected;
        }
    }
}

} // namespace number_parse_model
