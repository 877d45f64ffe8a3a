#include <gtest/gtest.h>

#include "LogCapture.h"
#include "reda/String.h"

TEST(StringPattern, IsPatternCountsEscapes)
{
    struct Case {
        const char *text;
        bool pattern;
    };
    static const Case CASES[] = {
        {"Hello!", true},  {"plain", false},   {"a\\*b", false}, {"a\\\\*b", true},
        {"\\[x", false},   {"x?", true},       {"[ab]", true},   {"", false},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.pattern, REDAString_isPattern(c.text) != 0) << c.text;
    }
}

TEST(StringPattern, IsPatternOfNullLogs)
{
    LogCapture log;
    EXPECT_FALSE(REDAString_isPattern(nullptr));
    EXPECT_TRUE(log.contains("NULL object\n"));
}

TEST(StringPattern, FnmatchRules)
{
    struct Case {
        const char *pattern;
        const char *text;
        int32_t flags;
        int result;
    };
    static const Case CASES[] = {
        {"*.xml", "dir/a.xml", 0x0, 0},
        {"*.xml", "dir/a.xml", 0x2, 1},
        {"*/*.xml", "dir/a.xml", 0x2, 0},
        {"*.x", "a.b.x", 0x22, 1},
        {"*.*.x", "a.b.x", 0x22, 0},
        {"[]a]", "]", 0x0, 0},
        {"[!a-c]", "b", 0x0, 1},
        {"[!a-c]", "d", 0x0, 0},
        {"[^a-c]", "d", 0x0, 0},
        {"[a-", "[a-", 0x0, 0},
        {"[a-", "a", 0x0, 1},
        {"a?c", "abc", 0x0, 0},
        {"a?c", "a/c", 0x2, 1},
        {"a?c", "ac", 0x0, 1},
        {"**b", "aab", 0x0, 0},
        {"a*", "a/b", 0x2, 1},
        {"a*", "a/b", 0xA, 0},
        {"a", "a/b", 0x8, 0},
        {"a", "a/b", 0x0, 1},
        {"*", ".hidden", 0x4, 1},
        {".*", ".hidden", 0x4, 0},
        {"d/*", "d/.x", 0x6, 1},
        {"?x", ".x", 0x4, 1},
        {"[.]x", ".x", 0x4, 1},
        {"ABC", "abc", 0x10, 0},
        {"ABC", "abc", 0x0, 1},
        {"[A-C]", "b", 0x10, 0},
        {"a\\*", "a*", 0x0, 0},
        {"a\\*", "ab", 0x0, 1},
        {"a\\*", "a\\b", 0x1, 0},
        {"a\\", "a\\", 0x0, 0},
        {"[a\\]]", "]", 0x0, 0},
        {"[a/b]", "/", 0x2, 1},
        {"x*", "x", 0x0, 0},
        {"*a", "", 0x0, 1},
        {"", "", 0x0, 0},
        {"*a*b", "xaxxb", 0x0, 0},
        {"*a*b", "xaxxbx", 0x0, 1},
        {"*a*?c", "abxc", 0x0, 0},
        {"a*[bc]*d", "axxcyyd", 0x0, 0},
        {"*/*b", "x/ab", 0x2, 0},
        {"*x", "a/x", 0x8, 0},
        /* Many stars against a long text that cannot match: must still end promptly. */
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0x0,
         1},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", 0x0,
         0},
        /* UTF-8 (0x40): "?" and a bracket take a whole character; without the flag, one byte. */
        {"caf?", "caf\xc3\xa9", 0x40, 0},
        {"caf?", "caf\xc3\xa9", 0x0, 1},
        {"caf?\?", "caf\xc3\xa9", 0x0, 0},
        {"caf?\?", "caf\xc3\xa9", 0x40, 1},
        {"?", "\xf0\x9f\x98\x80", 0x40, 0},
        {"?x", "\xe2\x82\xacx", 0x40, 0},
        {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", 0x40, 0},
        {"[\xc3\xa0-\xc3\xbf]", "\xc3\x80", 0x40, 1},
        {"[!\xc3\xa9]", "\xc3\xa9", 0x40, 1},
        {"[!\xc3\xa9]", "\xc3\xa8", 0x40, 0},
        {"[!\xc3\xa9]?", "\xc3\xa8\xc3\xa9", 0x40, 0},
        {"*?", "\xc3\xa9", 0x40, 0},
        {"*??", "\xc3\xa9", 0x40, 1},
        {"*\xc3\xa9?", "a\xc3\xa9\xc3\xa9", 0x40, 0},
        /* A byte that starts no well-formed character stands for itself. */
        {"a?b", "a\xe9\x62", 0x40, 0},
        {"a?b", "a\xc3\x62", 0x40, 0},
        {"??", "\xe2\x82", 0x40, 0},
        {"[\xe9]", "\xe9", 0x40, 0},
        {"[A-C]\xc3\xa9", "b\xc3\xa9", 0x50, 0},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.result, REDAString_fnmatch(c.pattern, c.text, c.flags))
            << c.pattern << " vs " << c.text << " flags " << c.flags;
    }
}

TEST(StringPattern, CompareWithPattern)
{
    EXPECT_EQ(-1, REDAString_compareWithPattern("A*", "B*"));
    EXPECT_EQ(-1, REDAString_compareWithPattern("A*", "A*"));
    EXPECT_EQ(0, REDAString_compareWithPattern("Alice", "A*"));
    EXPECT_EQ(0, REDAString_compareWithPattern("A*", "Alice"));
    EXPECT_EQ(1, REDAString_compareWithPattern("A*", "Bob"));
    EXPECT_EQ(0, REDAString_compareWithPattern("Bob", "Bob"));
    EXPECT_EQ(-1, REDAString_compareWithPattern("Bob", "Bobby"));
}

TEST(StringPattern, CompareWithPatternAndFlagsUsesOnlyRightAsPattern)
{
    REDAStringPatternFlags flags = {0x10};
    EXPECT_EQ(0, REDAString_compareWithPatternAndFlags("alice", "A*", &flags));
    /* The left side is never a pattern: it is compared as plain text. */
    EXPECT_NE(0, REDAString_compareWithPatternAndFlags("A*", "alice", &flags));
}
