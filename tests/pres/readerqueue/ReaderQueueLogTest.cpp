#include <gtest/gtest.h>

#include <set>

#include "pres/readerqueue/ReaderQueueLog.h"

TEST(ReaderQueueLog, CodesAreUniqueAndInTheReaderQueueRange)
{
    std::set<uint32_t> codes;
#define PRES_RQ_TEST_COLLECT(NAME, CODE, FORMAT)     \
    EXPECT_TRUE(codes.insert(CODE).second) << #NAME; \
    EXPECT_GE((CODE), 0x20d5000u) << #NAME;          \
    EXPECT_LE((CODE), 0x20d6fffu) << #NAME; /* the query conditions' messages follow the queues' */
    PRES_RQ_LOG_MESSAGES(PRES_RQ_TEST_COLLECT)
#undef PRES_RQ_TEST_COLLECT
    EXPECT_FALSE(codes.empty());
}
