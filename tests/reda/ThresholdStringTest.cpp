#include <gtest/gtest.h>

#include <string>

#include "reda/String.h"

TEST(ThresholdString, ShortTextStaysInline)
{
    REDAThresholdString s;
    REDAThresholdString_initialize(&s);
    ASSERT_TRUE(REDAThresholdString_copyInto(&s, "partition,other", 9));
    EXPECT_STREQ("partition", s.buffer);
    EXPECT_EQ(s.inlineBuffer, s.buffer);
    EXPECT_EQ(nullptr, s.heapBuffer);
    EXPECT_EQ(256, s.capacity);
    REDAThresholdString_finalize(&s);
}

TEST(ThresholdString, CopyStopsAtTerminator)
{
    REDAThresholdString s;
    REDAThresholdString_initialize(&s);
    ASSERT_TRUE(REDAThresholdString_copyInto(&s, "ab", 10));
    EXPECT_STREQ("ab", s.buffer);
    REDAThresholdString_finalize(&s);
}

TEST(ThresholdString, LongTextMovesToHeapAndStaysThere)
{
    std::string longText(300, 'x');
    REDAThresholdString s;
    REDAThresholdString_initialize(&s);
    ASSERT_TRUE(REDAThresholdString_copyInto(&s, longText.c_str(), 300));
    EXPECT_EQ(longText, s.buffer);
    EXPECT_EQ(s.heapBuffer, s.buffer);
    EXPECT_EQ(301, s.capacity);

    ASSERT_TRUE(REDAThresholdString_copyInto(&s, "short", 5));
    EXPECT_STREQ("short", s.buffer);
    EXPECT_EQ(s.heapBuffer, s.buffer);

    std::string longer(400, 'y');
    ASSERT_TRUE(REDAThresholdString_copyInto(&s, longer.c_str(), 400));
    EXPECT_EQ(longer, s.buffer);
    EXPECT_EQ(401, s.capacity);
    REDAThresholdString_finalize(&s);
}

TEST(ThresholdString, ExactlyInlineCapacityNeedsNoHeap)
{
    std::string text(255, 'z');
    REDAThresholdString s;
    REDAThresholdString_initialize(&s);
    ASSERT_TRUE(REDAThresholdString_copyInto(&s, text.c_str(), 255));
    EXPECT_EQ(nullptr, s.heapBuffer);
    EXPECT_EQ(text, s.buffer);
    REDAThresholdString_finalize(&s);
}
