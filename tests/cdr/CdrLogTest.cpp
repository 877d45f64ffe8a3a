#include <gtest/gtest.h>

#include <set>

#include "cdr/CdrLog.h"

TEST(CdrLog, CodesAreUniqueAndBelongToTheModule)
{
    std::set<uint32_t> codes;
#define QEL_CDR_TEST_COLLECT(NAME, CODE, FORMAT)                        \
    EXPECT_TRUE(codes.insert(CODE).second) << #NAME;                    \
    EXPECT_EQ((CODE) >> 16, 0x207u) << #NAME;
    QEL_CDR_LOG_MESSAGES(QEL_CDR_TEST_COLLECT)
#undef QEL_CDR_TEST_COLLECT
    EXPECT_FALSE(codes.empty());
}
