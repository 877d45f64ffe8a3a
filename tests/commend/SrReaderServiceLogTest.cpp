#include <gtest/gtest.h>

#include <vector>

#include "commend/SrReaderServiceLogI.h"

TEST(SrReaderServiceLog, CodesAreInTheReaderRangeAndUniqueInTheModule)
{
    std::vector<uint32_t> all = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_MESSAGES(COMMEND_TEST_CODE)
#undef COMMEND_TEST_CODE
    };
    const std::vector<uint32_t> own = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_MESSAGES_SR_READER(COMMEND_TEST_CODE)
#undef COMMEND_TEST_CODE
    };
    for (uint32_t code : own) {
        EXPECT_GE(code, 0x20b0400u);
        EXPECT_LE(code, 0x20b04ffu);
    }
    all.insert(all.end(), own.begin(), own.end());
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_NE(all[i], all[j]);
        }
    }
}
