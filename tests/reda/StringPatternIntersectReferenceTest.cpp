#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "AllStrings.h"
#include "reda/String.h"

/*
 * The intersection test may answer "may match" for patterns that cannot, but
 * never "cannot" for patterns that can. Every pair of short patterns is held
 * against the texts both match, found by trying every text up to six
 * characters over a three-letter alphabet with the matcher itself.
 */
namespace {

const char TEXT_ALPHABET[] = {'a', 'b', '/'};
const char *const PATTERN_TOKENS[] = {"a", "b", "/", "*", "?", "[a/]"};
const size_t MAX_TEXT_LENGTH = 6;
const size_t MAX_PATTERN_TOKENS = 4;

std::vector<std::string> allTexts()
{
    return allStrings(std::string(TEXT_ALPHABET, sizeof(TEXT_ALPHABET)), MAX_TEXT_LENGTH);
}

std::vector<std::string> allPatterns()
{
    std::vector<std::string> patterns = {""};
    std::vector<std::string> last = {""};
    for (size_t length = 1; length <= MAX_PATTERN_TOKENS; ++length) {
        std::vector<std::string> next;
        for (const std::string &prefix : last) {
            for (const char *token : PATTERN_TOKENS) {
                next.push_back(prefix + token);
            }
        }
        patterns.insert(patterns.end(), next.begin(), next.end());
        last.swap(next);
    }
    return patterns;
}

typedef std::vector<uint64_t> TextSet;

TextSet matchedTexts(const std::string &pattern, const std::vector<std::string> &texts, int32_t flags)
{
    TextSet set((texts.size() + 63) / 64, 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (REDAString_fnmatch(pattern.c_str(), texts[i].c_str(), flags) == 0) {
            set[i / 64] |= (uint64_t)1 << (i % 64);
        }
    }
    return set;
}

/* The first text both sets hold, or -1. */
long firstCommon(const TextSet &left, const TextSet &right)
{
    for (size_t word = 0; word < left.size(); ++word) {
        const uint64_t both = left[word] & right[word];
        if (both != 0) {
            return (long)(word * 64 + (size_t)__builtin_ctzll(both));
        }
    }
    return -1;
}

class PatternIntersectReference : public ::testing::TestWithParam<int32_t> {};

/*
 * Random pairs built from a wider set of tokens (ranges, negated brackets,
 * escapes inside and outside brackets, unclosed brackets, upper case,
 * periods) under the flags that change what a token stands for, held against
 * texts up to four characters.
 */
const char *const RANDOM_PATTERN_TOKENS[] = {
    "a",      "b",    "A",   "/",    ".",     "*",      "?",       "[a-b]",   "[!a]",    "[^b]",
    "[ab]",   "[A]",  "[.]", "[!/]", "\\a",   "\\*",    "\\/",     "\\.",     "[b-a]",   "[a-]",
    "**",     "[",    "]",   "[]a]", "[!]a]", "[\\]a]", "[a\\-b]", "[\\a-b]", "[a-\\b]", "\\[",
    "[!\\/]", "\\\\", "[[]", "[!.]", "[a/]",  "[!ab]",  "[!A]"};
const size_t RANDOM_PATTERN_COUNT = 500;
const size_t RANDOM_TEXT_LENGTH = 4;

std::vector<std::string> randomPatterns(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> tokenCount(0, MAX_PATTERN_TOKENS);
    std::uniform_int_distribution<size_t> token(0,
                                                sizeof(RANDOM_PATTERN_TOKENS) / sizeof(RANDOM_PATTERN_TOKENS[0]) - 1);
    std::vector<std::string> patterns;
    for (size_t i = 0; i < RANDOM_PATTERN_COUNT; ++i) {
        std::string pattern;
        for (size_t n = tokenCount(random); n > 0; --n) {
            pattern += RANDOM_PATTERN_TOKENS[token(random)];
        }
        patterns.push_back(pattern);
    }
    return patterns;
}

class PatternIntersectRandom : public ::testing::TestWithParam<int32_t> {};

} // namespace

TEST_P(PatternIntersectReference, NeverDeniesAPairThatMatchesACommonText)
{
    const int32_t flags = GetParam();
    const std::vector<std::string> texts = allTexts();
    const std::vector<std::string> patterns = allPatterns();
    std::vector<TextSet> matched;
    matched.reserve(patterns.size());
    for (const std::string &pattern : patterns) {
        matched.push_back(matchedTexts(pattern, texts, flags));
    }
    const REDAStringPatternFlags flagsRecord = {flags};
    int falseDenials = 0;
    for (size_t i = 0; i < patterns.size(); ++i) {
        for (size_t j = 0; j < patterns.size(); ++j) {
            const long common = firstCommon(matched[i], matched[j]);
            if (common >= 0 && REDAString_patternsIntersect(patterns[i].c_str(), patterns[j].c_str(), &flagsRecord) != 0) {
                if (++falseDenials <= 10) {
                    ADD_FAILURE() << "\"" << patterns[i] << "\" and \"" << patterns[j] << "\" both match \""
                                  << texts[(size_t)common] << "\"";
                }
            }
        }
    }
    EXPECT_EQ(0, falseDenials);
}

INSTANTIATE_TEST_SUITE_P(Flags, PatternIntersectReference, ::testing::Values(0x0, 0x3));

TEST_P(PatternIntersectRandom, NeverDeniesAPairThatMatchesACommonText)
{
    const int32_t flags = GetParam();
    const std::vector<std::string> texts = allStrings("abA/.[]\\", RANDOM_TEXT_LENGTH);
    const std::vector<std::string> patterns = randomPatterns(0x5eed0000u + (uint32_t)flags);
    std::vector<TextSet> matched;
    matched.reserve(patterns.size());
    for (const std::string &pattern : patterns) {
        matched.push_back(matchedTexts(pattern, texts, flags));
    }
    const REDAStringPatternFlags flagsRecord = {flags};
    int falseDenials = 0;
    for (size_t i = 0; i < patterns.size(); ++i) {
        for (size_t j = 0; j < patterns.size(); ++j) {
            const long common = firstCommon(matched[i], matched[j]);
            if (common >= 0 &&
                REDAString_patternsIntersect(patterns[i].c_str(), patterns[j].c_str(), &flagsRecord) != 0) {
                if (++falseDenials <= 10) {
                    ADD_FAILURE() << "\"" << patterns[i] << "\" and \"" << patterns[j] << "\" both match \""
                                  << texts[(size_t)common] << "\"";
                }
            }
        }
    }
    EXPECT_EQ(0, falseDenials);
}

INSTANTIATE_TEST_SUITE_P(Flags, PatternIntersectRandom,
                         ::testing::Values(0x0, REDA_STRING_FNMATCH_NOESCAPE, REDA_STRING_FNMATCH_PATHNAME,
                                           REDA_STRING_FNMATCH_NOESCAPE | REDA_STRING_FNMATCH_PATHNAME,
                                           REDA_STRING_FNMATCH_CASEFOLD,
                                           REDA_STRING_FNMATCH_CASEFOLD | REDA_STRING_FNMATCH_PATHNAME,
                                           REDA_STRING_FNMATCH_PATHNAME | REDA_STRING_FNMATCH_DOTSEPARATOR,
                                           REDA_STRING_FNMATCH_PERIOD,
                                           REDA_STRING_FNMATCH_PATHNAME | REDA_STRING_FNMATCH_PERIOD));

TEST(PatternIntersectExamples, NegatedBracketsShareTheCharactersTheyDoNotName)
{
    struct Case {
        const char *left;
        const char *right;
        bool share;
    };
    static const Case CASES[] = {
        {"!a]", "b]", true},  {"!a]", "!b]", true},     {"^ab]", "a-c]", true},
        {"!a]", "a]", false}, {"!a-z]", "b-y]", false},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.share, REDAString_bracketsIntersect(c.left, c.right, 0) != 0) << c.left << " / " << c.right;
        EXPECT_EQ(c.share, REDAString_bracketsIntersect(c.right, c.left, 0) != 0) << c.right << " / " << c.left;
    }
    /* Both filters accept "bx": a writer must not take them for disjoint. */
    EXPECT_EQ(1, REDAString_sqlExpressionsIntersect("x MATCH '[!a]x'", "x MATCH '[bc]x'", ' ', nullptr));
}

TEST(PatternIntersectExamples, EscapedSeparatorMeetsSeparator)
{
    /* Each pair below matches the text beside it; the last pair cannot share one. */
    struct Case {
        const char *p;
        const char *q;
        const char *text;
        int32_t flags;
    };
    static const Case CASES[] = {
        {"a\\/b", "a/b", "a/b", REDA_STRING_FNMATCH_PATHNAME},
        {"a\\/b", "?/*", "a/b", REDA_STRING_FNMATCH_PATHNAME},
        {"a\\.b", "a.*", "a.b", REDA_STRING_FNMATCH_PATHNAME | REDA_STRING_FNMATCH_DOTSEPARATOR},
    };
    for (const Case &c : CASES) {
        const REDAStringPatternFlags flags = {c.flags};
        ASSERT_EQ(0, REDAString_fnmatch(c.p, c.text, c.flags)) << c.p;
        ASSERT_EQ(0, REDAString_fnmatch(c.q, c.text, c.flags)) << c.q;
        EXPECT_EQ(0, REDAString_patternsIntersect(c.p, c.q, &flags)) << c.p << " / " << c.q;
        EXPECT_EQ(0, REDAString_patternsIntersect(c.q, c.p, &flags)) << c.q << " / " << c.p;
    }
    const REDAStringPatternFlags pathName = {REDA_STRING_FNMATCH_PATHNAME};
    EXPECT_EQ(1, REDAString_patternsIntersect("a\\/b", "a/c", &pathName));
}

TEST(PatternIntersectExamples, LongBracketsShareTheirMembers)
{
    /* More members than a bracket is expected to list; repeats make it long. */
    const std::string longBracket = std::string(300, 'b') + "a]";
    EXPECT_TRUE(REDAString_bracketsIntersect(longBracket.c_str(), "a]", 0));
    EXPECT_TRUE(REDAString_bracketsIntersect("x-za]", longBracket.c_str(), 0));
    EXPECT_FALSE(REDAString_bracketsIntersect(longBracket.c_str(), "c-z]", 0));
    const REDAStringPatternFlags flags = {REDA_STRING_FNMATCH_NOESCAPE | REDA_STRING_FNMATCH_PATHNAME};
    const std::string pattern = "[" + longBracket + "x";
    ASSERT_EQ(0, REDAString_fnmatch(pattern.c_str(), "ax", flags.flags));
    EXPECT_EQ(0, REDAString_patternsIntersect(pattern.c_str(), "[ac]x", &flags));
}
