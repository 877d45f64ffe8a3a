#include <gtest/gtest.h>

#include <set>

#include "disc/DISCLog.h"

TEST(DISCLog, CodesAreUniqueAndBelongToTheModule)
{
    std::set<uint32_t> codes;
#define DISC_TEST_COLLECT(NAME, CODE, FORMAT)        \
    EXPECT_TRUE(codes.insert(CODE).second) << #NAME; \
    EXPECT_EQ((CODE) >> 16, 0x20cu) << #NAME;
    DISC_LOG_MESSAGES(DISC_TEST_COLLECT)
#undef DISC_TEST_COLLECT
    EXPECT_FALSE(codes.empty());
}

TEST(DISCLog, MasksAreRegisteredUnderTheModuleId)
{
    EXPECT_EQ(QELLog_getModuleMasks(0x20cu), &DISCLog_g_masks);
}
