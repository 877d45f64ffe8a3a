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
    /* The list traces keep the codes readers of old logs know. */
    EXPECT_EQ(DDS_TYPECODE_LOG_LIST_ENTRY_ddxxxxxxxxxxxxxxxxsdps.code, 0x20F0C1Du);
    EXPECT_EQ(DDS_TYPECODE_LOG_PROGRAMS_ENTRY_ppssdxps.code, 0x20F0C1Eu);
}

} // namespace
