#include <gtest/gtest.h>

#include <set>

#include "pres/participant/ParticipantLog.h"

TEST(ParticipantLog, CodesAreUniqueAndInTheParticipantRange)
{
    std::set<uint32_t> codes;
#define PRES_PARTICIPANT_TEST_COLLECT(NAME, CODE, FORMAT) \
    EXPECT_TRUE(codes.insert(CODE).second) << #NAME;      \
    EXPECT_GE((CODE), 0x20d4000u) << #NAME;               \
    EXPECT_LE((CODE), 0x20d4fffu) << #NAME;
    PRES_PARTICIPANT_LOG_MESSAGES(PRES_PARTICIPANT_TEST_COLLECT)
#undef PRES_PARTICIPANT_TEST_COLLECT
    EXPECT_FALSE(codes.empty());
}
