#include <gtest/gtest.h>

#include <set>

#include "pres/common/PRESLog.h"

TEST(PRESLog, CodesAreUniqueAndInTheParticipantRange)
{
    std::set<uint32_t> codes;
#define PRES_TEST_COLLECT(NAME, CODE, FORMAT)        \
    EXPECT_TRUE(codes.insert(CODE).second) << #NAME; \
    EXPECT_GE((CODE), 0x20d2000u) << #NAME;          \
    EXPECT_LE((CODE), 0x20d2fffu) << #NAME;
    PRES_LOG_MESSAGES(PRES_TEST_COLLECT)
#undef PRES_TEST_COLLECT
    EXPECT_FALSE(codes.empty());
}

TEST(PRESLog, MasksAreRegisteredUnderTheModuleId)
{
    EXPECT_EQ(QELLog_getModuleMasks(0x20du), &PRESLog_g_masks);
}
