#include <gtest/gtest.h>

#include <set>

#include "dds/typecode/TypeCodeLog.h"

namespace {

TEST(TypeCodeLog, CodesOfTheRegisterAreUnique)
{
    std::set<uint32_t> codes;
    size_t count = 0;
#define DDS_TYPECODE_LOG_COLLECT(NAME, CODE, FORMAT) \
    codes.insert(CODE);                              \
    ++count;
    DDS_TYPECODE_LOG_MESSAGES(DDS_TYPECODE_LOG_COLLECT)
#undef DDS_TYPECODE_LOG_COLLECT
    EXPECT_EQ(count, codes.size());
}

} // namespace
