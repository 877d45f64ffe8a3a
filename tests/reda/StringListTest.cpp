#include <gtest/gtest.h>

#include <string>

#include "reda/String.h"

TEST(StringList, MatchingElementPlain)
{
    EXPECT_TRUE(REDAString_hasMatchingElement("a,b,c", "x,c", ','));
    EXPECT_FALSE(REDAString_hasMatchingElement("a,b,c", "x,y", ','));
    EXPECT_TRUE(REDAString_hasMatchingElement("", "", ','));
    EXPECT_FALSE(REDAString_hasMatchingElement("a,b,", "", ',')); /* a trailing separator makes no element */
    EXPECT_TRUE(REDAString_hasMatchingElement("a,,b", ",x", ','));  /* inner empty elements count */
}

TEST(StringList, QuotesAroundWholeListAreDropped)
{
    EXPECT_TRUE(REDAString_hasMatchingElementWithPattern("'A*,C'", "Bob,Alice", ','));
    EXPECT_TRUE(REDAString_hasMatchingElement("'x,y'", "y", ','));
    EXPECT_FALSE(REDAString_hasMatchingElementWithPattern("'A*,C'", "Bob,Dave", ','));
}

TEST(StringList, PatternsNeverMatchEachOther)
{
    EXPECT_FALSE(REDAString_hasMatchingElementWithPattern("A*", "A*", ','));
    EXPECT_TRUE(REDAString_hasMatchingElementWithPattern("Alice,B*", "Bob", ','));
}

TEST(StringList, WithFlagsOnlyBActsAsPattern)
{
    REDAStringPatternFlags flags = {0};
    EXPECT_TRUE(REDAString_hasMatchingElementWithFlags("Alice", "A*", ',', &flags));
    EXPECT_FALSE(REDAString_hasMatchingElementWithFlags("A*", "Alice", ',', &flags));
}

TEST(StringList, LongElementsUseTheHeap)
{
    std::string longName(400, 'n');
    std::string listA = "short," + longName;
    std::string listB = "x*," + longName;
    EXPECT_TRUE(REDAString_hasMatchingElement(listA.c_str(), listB.c_str(), ','));
}

TEST(StringList, HasPatternsOnly)
{
    EXPECT_TRUE(REDAString_hasPatternsOnly("a*,b?", ','));
    EXPECT_FALSE(REDAString_hasPatternsOnly("a*,b", ','));
    EXPECT_FALSE(REDAString_hasPatternsOnly("", ','));
}
