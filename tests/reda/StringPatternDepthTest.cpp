#include <gtest/gtest.h>

#include <string>

#include "reda/String.h"

namespace {

/*
 * Patterns come from profiles and filters, names and texts from applications
 * and samples: none may decide the stack depth or make a match take time
 * beyond the text's length times the pattern's.
 */
TEST(StringPatternDepth, PatternsWithManyStarsAgainstLongTextsEndWithTheirAnswer)
{
    const int count = 200000;
    std::string stars;
    for (int i = 0; i < count; ++i) {
        stars += "*a";
    }
    const std::string text(count, 'a');
    const int32_t sqlFlags = REDA_STRING_FNMATCH_NOESCAPE | REDA_STRING_FNMATCH_PATHNAME;
    struct Case {
        std::string pattern;
        std::string text;
        int32_t flags;
        int result;
    } const cases[] = {
        {stars, text, 0x0, 0},
        {stars + "b", text, 0x0, 1},
        {stars, text, 0x2, 0},
        {stars + "/x", text + "/x", 0x2, 0},
        {stars, std::string(count - 1, 'a'), 0x0, 1},
        /* A text that almost matches must not cost a try per way to place the stars. */
        {"*a*a*b", text, 0x0, 1},
        {"*a*a*b", text, sqlFlags, 1},
        {"*a*a*b", text + "b", sqlFlags, 0},
        {"*a*a*a*a*a*a*a*a*b", text, 0x0, 1},
        {"*a*a*a*a*a*a*a*a*b", text, sqlFlags, 1},
        {"*a*a*a*a*a*a*a*a*b", text + "/b", sqlFlags, 1},
        {"*a*a*a*a*a*a*a*a*/b", text + "/b", sqlFlags, 0},
        {"*a*a*a*a*a*a*a*a*b", text + "b", 0x0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, REDAString_fnmatch(c.pattern.c_str(), c.text.c_str(), c.flags)) << "flags " << c.flags;
    }
}

}  // namespace
