#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllStrings.h"
#include "reda/String.h"

/*
 * The matcher against the C library's over every pattern and every text up
 * to six characters drawn from small alphabets, for the flags both share.
 * A lone backslash closing a pattern stands for itself here and is an error
 * there; a separator inside brackets and a leading period after a star also
 * follow rules of their own: those are left to the rules test.
 */
namespace {

int libraryFlags(int32_t flags)
{
    int result = 0;
    result |= (flags & REDA_STRING_FNMATCH_NOESCAPE) ? FNM_NOESCAPE : 0;
    result |= (flags & REDA_STRING_FNMATCH_PATHNAME) ? FNM_PATHNAME : 0;
    result |= (flags & REDA_STRING_FNMATCH_PERIOD) ? FNM_PERIOD : 0;
    result |= (flags & REDA_STRING_FNMATCH_LEADING_DIR) ? FNM_LEADING_DIR : 0;
    result |= (flags & REDA_STRING_FNMATCH_CASEFOLD) ? FNM_CASEFOLD : 0;
    return result;
}

bool lonelyTrailingBackslash(const std::string &pattern, int32_t flags)
{
    if (flags & REDA_STRING_FNMATCH_NOESCAPE) {
        return false;
    }
    size_t backslashes = 0;
    for (size_t i = pattern.size(); i > 0 && pattern[i - 1] == '\\'; --i) {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

struct ReferenceCase {
    const char *patternAlphabet;
    const char *textAlphabet;
    int32_t flags;
};

class PatternReference : public ::testing::TestWithParam<ReferenceCase> {};

} // namespace

TEST_P(PatternReference, AgreesWithTheCLibrary)
{
    const ReferenceCase &c = GetParam();
    const std::vector<std::string> patterns = allStrings(c.patternAlphabet, 6);
    const std::vector<std::string> texts = allStrings(c.textAlphabet, 6);
    const int flags = libraryFlags(c.flags);
    int disagreements = 0;
    for (const std::string &pattern : patterns) {
        if (lonelyTrailingBackslash(pattern, c.flags)) {
            continue;
        }
        for (const std::string &text : texts) {
            const int expected = fnmatch(pattern.c_str(), text.c_str(), flags) == 0 ? 0 : 1;
            if (REDAString_fnmatch(pattern.c_str(), text.c_str(), c.flags) != expected && ++disagreements <= 10) {
                ADD_FAILURE() << "\"" << pattern << "\" on \"" << text << "\": the C library says " << expected;
            }
        }
    }
    EXPECT_EQ(0, disagreements);
}

INSTANTIATE_TEST_SUITE_P(
    Alphabets, PatternReference,
    ::testing::Values(ReferenceCase{"ab*?", "ab", 0x0}, ReferenceCase{"a/*?", "a/", 0x0},
                      ReferenceCase{"a/*?", "a/", REDA_STRING_FNMATCH_PATHNAME},
                      ReferenceCase{"a/*?", "a/", REDA_STRING_FNMATCH_NOESCAPE | REDA_STRING_FNMATCH_PATHNAME},
                      ReferenceCase{"a/*?", "a/", REDA_STRING_FNMATCH_PATHNAME | REDA_STRING_FNMATCH_LEADING_DIR},
                      ReferenceCase{"a.*?", "a.", REDA_STRING_FNMATCH_PERIOD},
                      ReferenceCase{"aB*?", "Ab", REDA_STRING_FNMATCH_CASEFOLD}, ReferenceCase{"a[]!*", "a]!", 0x0},
                      ReferenceCase{"a\\*?", "a\\*", 0x0},
                      ReferenceCase{"a\\*?", "a\\*", REDA_STRING_FNMATCH_NOESCAPE}));
