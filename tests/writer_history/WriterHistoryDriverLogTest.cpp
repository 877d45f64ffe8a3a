#include <gtest/gtest.h>

#include <set>

#include "writer_history/WriterHistoryDriverLog.h"

TEST(WriterHistoryDriverLog, CodesAreUniqueAndInTheDriverRange)
{
    std::set<uint32_t> codes;
#define PRES_WH_TEST_COLLECT(NAME, CODE, FORMAT)     \
    EXPECT_TRUE(codes.insert(CODE).second) << #NAME; \
    EXPECT_GE((CODE), 0x20d3000u) << #NAME;          \
    EXPECT_LE((CODE), 0x20d3fffu) << #NAME;
    PRES_WH_LOG_MESSAGES(PRES_WH_TEST_COLLECT)
#undef PRES_WH_TEST_COLLECT
    EXPECT_FALSE(codes.empty());
}
