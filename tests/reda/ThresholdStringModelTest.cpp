#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "reda/String.h"

/*
 * Random copies of random lengths into one threshold string, against the text
 * the copy should hold. Each source is exactly n characters with no
 * terminator after them (or with a NUL inside), so a read past n is caught.
 */
TEST(ThresholdStringModel, CopiesHoldTheFirstCharactersUpToANul)
{
    std::mt19937 random(2024u);
    REDAThresholdString s;
    REDAThresholdString_initialize(&s);
    int32_t largest = 0;
    for (int round = 0; round < 4000; ++round) {
        if (random() % 200 == 0) {
            REDAThresholdString_finalize(&s);
            EXPECT_EQ(s.inlineBuffer, s.buffer);
            EXPECT_EQ(nullptr, s.heapBuffer);
            largest = 0;
        }
        const int32_t n = (random() % 4 == 0) ? (int32_t)(random() % 700) : (int32_t)(random() % 300);
        std::vector<char> source((size_t)n);
        for (char &c : source) {
            c = (char)('a' + random() % 26);
        }
        if (n > 0 && random() % 5 == 0) {
            source[random() % (size_t)n] = '\0';
        }
        /* An empty vector may hold no storage: a zero-length copy takes a longer text instead. */
        const char *text = n > 0 ? source.data() : "x";
        const std::string expected(text, strnlen(text, (size_t)n));
        ASSERT_TRUE(REDAThresholdString_copyInto(&s, text, n)) << n;
        ASSERT_EQ(expected, s.buffer) << n;
        largest = n > largest ? n : largest;
        /* The buffer moves to the heap once a copy outgrows the inline buffer, and stays there. */
        if (largest < REDA_THRESHOLD_STRING_INLINE_CAPACITY) {
            ASSERT_EQ(s.inlineBuffer, s.buffer);
            ASSERT_EQ(REDA_THRESHOLD_STRING_INLINE_CAPACITY, s.capacity);
        } else {
            ASSERT_EQ(s.heapBuffer, s.buffer);
            ASSERT_GE(s.capacity, largest + 1);
        }
    }
    REDAThresholdString_finalize(&s);
}
