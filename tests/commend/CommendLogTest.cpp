#include <gtest/gtest.h>

#include "commend/CommendLogI.h"

TEST(CommendLog, CodesAreUniqueAndOfTheModule)
{
    const uint32_t codes[] = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_MESSAGES(COMMEND_TEST_CODE)
#undef COMMEND_TEST_CODE
    };
    const size_t count = sizeof(codes) / sizeof(codes[0]);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(0x20Bu, codes[i] >> 16);
        for (size_t j = i + 1; j < count; ++j) {
            EXPECT_NE(codes[i], codes[j]);
        }
    }
}
