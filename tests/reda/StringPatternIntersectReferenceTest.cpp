#include <gtest/gtest.h>

#include <stdint.h>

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
