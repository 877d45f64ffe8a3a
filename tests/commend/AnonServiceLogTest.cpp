#include <gtest/gtest.h>

#include <vector>

#include "commend/CommendLogI.h"

TEST(AnonServiceLog, CodesAreUniqueAcrossTheModulesListsAndInTheirOwnRange)
{
    const std::vector<uint32_t> module = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_MESSAGES(COMMEND_TEST_CODE)
#undef COMMEND_TEST_CODE
    };
    const std::vector<uint32_t> anon = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_ANON_MESSAGES(COMMEND_TEST_CODE)
#undef COMMEND_TEST_CODE
    };
    for (size_t i = 0; i < anon.size(); ++i) {
        EXPECT_EQ(0x20b02u, anon[i] >> 8);
        for (size_t j = i + 1; j < anon.size(); ++j) {
            EXPECT_NE(anon[i], anon[j]);
        }
        for (uint32_t code : module) {
            EXPECT_NE(anon[i], code);
        }
    }
}
