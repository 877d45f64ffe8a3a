#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "reda/String.h"

/*
 * Conversions against the C library on random texts, each held in a buffer
 * of exactly its own size so that a read past the terminator is caught.
 */
namespace stringconvertmodel {

std::vector<char> exactCopy(const std::string &text)
{
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return copy;
}

std::string randomText(std::mt19937 &random, const std::string &alphabet, size_t maxLength)
{
    std::string text;
    for (size_t n = std::uniform_int_distribution<size_t>(0, maxLength)(random); n > 0; --n) {
        text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    }
    return text;
}

/* Mostly number-like texts: optional blanks and sign, an optional base prefix, digits, a tail. */
std::string randomNumberText(std::mt19937 &random)
{
    static const char *const LEADS[] = {"", "", " ", "\t ", "+", "-", " -", "- ", "0x", "0X", "-0x", "0", "x"};
    static const char *const TAILS[] = {"", "", "", " ", "z", "8", "9", ".5", "e3", "x"};
    std::uniform_int_distribution<size_t> lead(0, sizeof(LEADS) / sizeof(LEADS[0]) - 1);
    std::uniform_int_distribution<size_t> tail(0, sizeof(TAILS) / sizeof(TAILS[0]) - 1);
    std::uniform_int_distribution<int> kind(0, 3);
    std::string digits;
    switch (kind(random)) {
    case 0:
        digits = randomText(random, "0123456789", 4);
        break;
    case 1:
        digits = randomText(random, "0123456789abcdefABCDEF", 12);
        break;
    case 2:
        digits = randomText(random, "01234567", 24);
        break;
    default:
        digits = randomText(random, "0123456789", 22);
        break;
    }
    return std::string(LEADS[lead(random)]) + digits + TAILS[tail(random)];
}

} // namespace stringconvertmodel

TEST(StringConvertModel, ParseLongIsTheLibraryConversionClampedTo32Bits)
{
    using namespace stringconvertmodel;
    std::mt19937 random(1234u);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomNumberText(random);
        const std::vector<char> buffer = exactCopy(text);
        char *end = nullptr;
        errno = 0;
        long long expected = strtoll(buffer.data(), &end, 0);
        const bool ok = end != buffer.data();
        expected = expected > INT32_MAX ? INT32_MAX : (expected < INT32_MIN ? INT32_MIN : expected);
        int32_t value = 12345;
        ASSERT_EQ(ok, REDAString_parseLong(buffer.data(), &value) != 0) << "\"" << text << "\"";
        ASSERT_EQ(ok ? (int32_t)expected : 12345, value) << "\"" << text << "\"";
    }
    int32_t value = 5;
    EXPECT_FALSE(REDAString_parseLong(nullptr, &value));
    EXPECT_EQ(5, value);
}

TEST(StringConvertModel, ParseUnsignedShortTakesDecimalsUpTo65535)
{
    using namespace stringconvertmodel;
    std::mt19937 random(5678u);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomNumberText(random);
        const std::vector<char> buffer = exactCopy(text);
        char *end = nullptr;
        errno = 0;
        const unsigned long long magnitude = strtoull(buffer.data(), &end, 10);
        const bool overflow = errno == ERANGE;
        const char *start = buffer.data();
        while (*start == ' ' || *start == '\t') {
            ++start;
        }
        /* strtoull negates a leading minus: the magnitude is what was written. */
        const bool negative = *start == '-' && magnitude != 0;
        const bool ok = end != buffer.data() && !overflow && !negative && magnitude <= 0xFFFFu;
        uint16_t value = 777;
        ASSERT_EQ(ok, REDAString_parseUnsignedShort(buffer.data(), &value) != 0) << "\"" << text << "\"";
        ASSERT_EQ(ok ? (uint16_t)magnitude : 777, value) << "\"" << text << "\"";
    }
}

TEST(StringConvertModel, ParseBooleanTakesSixWholeWordsInAnyCase)
{
    using namespace stringconvertmodel;
    static const char *const TRUE_WORDS[] = {"1", "yes", "true"};
    static const char *const FALSE_WORDS[] = {"0", "no", "false"};
    std::mt19937 random(99u);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(random, "yesnotrufalYESNOTRUFAL01 ", 5);
        std::string lower = text;
        for (char &c : lower) {
            c = (char)tolower((unsigned char)c);
        }
        int expected = -1;
        for (int i = 0; i < 3; ++i) {
            expected = lower == TRUE_WORDS[i] ? 1 : (lower == FALSE_WORDS[i] ? 0 : expected);
        }
        const std::vector<char> buffer = exactCopy(text);
        QELBool value = 9;
        ASSERT_EQ(expected >= 0, REDAString_parseBoolean(buffer.data(), &value) != 0) << "\"" << text << "\"";
        ASSERT_EQ(expected >= 0 ? expected : 9, (int)value) << "\"" << text << "\"";
    }
}

TEST(StringConvertModel, TokenizeAgreesWithTheLibrary)
{
    using namespace stringconvertmodel;
    std::mt19937 random(31u);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = randomText(random, "ab,; ", 12);
        const std::string delimiters = randomText(random, ",; ", 2);
        std::vector<char> ours = exactCopy(text);
        std::vector<char> theirs = exactCopy(text);
        const std::vector<char> delimiterBuffer = exactCopy(delimiters);
        char *ourCursor = nullptr;
        char *theirCursor = nullptr;
        const char *ourToken = REDAString_tokenize(ours.data(), delimiterBuffer.data(), &ourCursor);
        const char *theirToken = strtok_r(theirs.data(), delimiterBuffer.data(), &theirCursor);
        for (;;) {
            ASSERT_EQ(theirToken == nullptr, ourToken == nullptr) << "\"" << text << "\" by \"" << delimiters << "\"";
            if (theirToken == nullptr) {
                break;
            }
            ASSERT_STREQ(theirToken, ourToken) << "\"" << text << "\" by \"" << delimiters << "\"";
            ASSERT_EQ(theirToken - theirs.data(), ourToken - ours.data());
            ourToken = REDAString_tokenize(nullptr, delimiterBuffer.data(), &ourCursor);
            theirToken = strtok_r(nullptr, delimiterBuffer.data(), &theirCursor);
        }
    }
}
