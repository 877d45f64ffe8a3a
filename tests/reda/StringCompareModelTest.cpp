#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>
#include <strings.h>

#include <random>
#include <string>
#include <vector>

#include "reda/String.h"

/*
 * Comparisons and searches against the C library and a plain reference on
 * random texts over letters of both cases, the punctuation between the two
 * cases in ASCII, a high byte and white space; every text sits in a buffer of
 * exactly its own size.
 */
namespace stringcomparemodel {

const std::string ALPHABET = "aAbBzZ_[`{\xE9\x01 \t";

std::vector<char> exactCopy(const std::string &text)
{
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return copy;
}

std::string randomText(std::mt19937 &random, size_t maxLength)
{
    std::string text;
    for (size_t n = std::uniform_int_distribution<size_t>(0, maxLength)(random); n > 0; --n) {
        text += ALPHABET[std::uniform_int_distribution<size_t>(0, ALPHABET.size() - 1)(random)];
    }
    return text;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

/* The difference of the upper-case forms at the first position where they differ, over at most n (0: all). */
int upperCaseDifference(const std::string &left, const std::string &right, size_t n)
{
    for (size_t i = 0; n == 0 || i < n; ++i) {
        const int l = i < left.size() ? toupper((unsigned char)left[i]) : 0;
        const int r = i < right.size() ? toupper((unsigned char)right[i]) : 0;
        if (l != r || l == 0) {
            return l - r;
        }
    }
    return 0;
}

} // namespace stringcomparemodel

TEST(StringCompareModel, ComparisonsAgreeWithTheReferences)
{
    using namespace stringcomparemodel;
    std::mt19937 random(2718u);
    for (int round = 0; round < 20000; ++round) {
        const std::string left = randomText(random, 5);
        /* Often a variant of the left text, so that long common prefixes occur. */
        std::string right = left;
        if (random() % 2 == 0 || right.empty()) {
            right = randomText(random, 5);
        } else {
            right[random() % right.size()] = ALPHABET[random() % ALPHABET.size()];
        }
        const std::vector<char> l = exactCopy(left);
        const std::vector<char> r = exactCopy(right);
        const std::string shown = "\"" + left + "\" / \"" + right + "\"";
        ASSERT_EQ(sign(strcmp(l.data(), r.data())), REDAString_compare(l.data(), r.data())) << shown;
        ASSERT_EQ(upperCaseDifference(left, right, 0), REDAString_compareIgnoreCase(l.data(), r.data())) << shown;
        const size_t n = random() % 7;
        ASSERT_EQ(upperCaseDifference(left, right, n), REDAString_compareIgnoreCaseN(l.data(), r.data(), (int32_t)n))
            << shown << " over " << n;
    }
}

TEST(StringCompareModel, SearchesAgreeWithTheLibrary)
{
    using namespace stringcomparemodel;
    std::mt19937 random(1414u);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(random, 8);
        const std::string sub = randomText(random, 2);
        const std::vector<char> t = exactCopy(text);
        const std::vector<char> s = exactCopy(sub);
        const std::string shown = "\"" + text + "\" / \"" + sub + "\"";
        ASSERT_EQ(strcasestr(t.data(), s.data()), REDAString_findIgnoreCase(t.data(), s.data())) << shown;

        const char c = ALPHABET[random() % ALPHABET.size()];
        const char *first = strchr(t.data(), c);
        int32_t length = -1;
        ASSERT_EQ(first != nullptr ? first + 1 : nullptr, REDAString_findChar(&length, t.data(), c)) << shown;
        ASSERT_EQ(first != nullptr ? first - t.data() : (long)text.size(), length) << shown;
        const char *last = strrchr(t.data(), c);
        ASSERT_EQ(last != nullptr ? last + 1 : nullptr, REDAString_afterLastChar(t.data(), c)) << shown;

        const char *rest = t.data();
        while (*rest != '\0' && isspace((unsigned char)*rest)) {
            ++rest;
        }
        ASSERT_EQ(rest, REDAString_skipWhitespace(t.data())) << shown;
        const char *expected =
            (*rest != '\0' && strncasecmp(rest, s.data(), sub.size()) == 0) ? rest + sub.size() : nullptr;
        ASSERT_EQ(expected, REDAString_startsWithIgnoreCase(t.data(), s.data())) << shown;
    }
}
