#include <gtest/gtest.h>

#include <set>

#include "pres/psservice/PsServiceLog.h"

namespace {

#define PS_SERVICE_TEST_COLLECT(NAME, CODE, FORMAT) codes.push_back(NAME.code);

TEST(PsServiceLogTest, RecordCodesAreUniqueAndInTheServiceRange)
{
    std::vector<uint32_t> codes;
    PRES_PS_SERVICE_LOG_MESSAGES(PS_SERVICE_TEST_COLLECT)
    std::set<uint32_t> unique(codes.begin(), codes.end());
    EXPECT_EQ(codes.size(), unique.size());
    for (uint32_t code : codes) {
        EXPECT_GE(code, 0x20d6000u);
        EXPECT_LE(code, 0x20d6fffu);
    }
}

} // namespace
