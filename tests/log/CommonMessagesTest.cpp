#include <gtest/gtest.h>

#include "log/CommonMessages.h"

namespace {

/* The table is numbered in order from 0x2000000: spot the ends and a few in between. */
TEST(CommonMessages, CodesFollowTheTableOrder)
{
    const struct {
        const QELLogMessage *record;
        uint32_t code;
        const char *format;
    } cases[] = {
        {&QEL_LOG_NULL_OBJECT, 0x2000000u, "NULL object\n"},
        {&QEL_LOG_EXCEED_HEAP_SIZE_ll, 0x2000012u, "!malloc size exceeds heap (%lu > %lu)\n"},
        {&QEL_LOG_MALLOC_FAILURE_l, 0x200001du, "!malloc %lu bytes\n"},
        {&QEL_LOG_OS_FAILURE_sXs, 0x2000020u, "OS %s() failure, error %#X: %s\n"},
        {&QEL_LOG_PRECONDITION_s, 0x2000022u, "!precondition: %s\n"},
        {&QEL_LOG_ERRNO_d, 0x200002du, "errno = %d\n"},
        {&QEL_LOG_GOT_ss, 0x200003au, "%s: got %s\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.record->code, c.code);
        EXPECT_STREQ(c.record->format, c.format);
    }
}

} // namespace
