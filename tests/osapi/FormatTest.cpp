#include <gtest/gtest.h>

#include <string.h>

#include "osapi/Utility.h"

namespace {

TEST(Snprintf, NullBufferGivesNeededLength)
{
    EXPECT_EQ(QELOsapiUtility_snprintf(nullptr, 0, "%s-%d", "abc", 42), 6);
}

TEST(Snprintf, ReportsTruncationWithMinusOne)
{
    struct Case {
        size_t size;
        int result;
    };
    /* "abcdef" needs 7 bytes with its terminator. */
    const Case cases[] = {{7, 6}, {99, 6}, {6, -1}, {1, -1}, {0, -1}};
    for (const Case &c : cases) {
        char buffer[100];
        memset(buffer, 'Z', sizeof(buffer));
        EXPECT_EQ(QELOsapiUtility_snprintf(buffer, c.size, "%s", "abcdef"), c.result) << c.size;
        if (c.result >= 0) {
            EXPECT_STREQ(buffer, "abcdef");
        }
        /* Nothing is written past the given size. */
        EXPECT_EQ(buffer[c.size], 'Z');
    }
}

TEST(Snprintf, ExIgnoresItsExtraWord)
{
    char buffer[8];
    EXPECT_EQ(QELOsapiUtility_snprintfEx(buffer, sizeof(buffer), 12345, "%d", 7), 1);
    EXPECT_STREQ(buffer, "7");
}

} // namespace
