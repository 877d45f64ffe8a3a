#include <gtest/gtest.h>

#include <set>

#include "dds/typecode/TypeCodeFactoryLog.h"

namespace {

/* The factory's records join the module's: no code may be used twice across the two registers. */
TEST(TypeCodeFactoryLog, CodesAreUniqueAcrossTheModulesRegisters)
{
    std::set<uint32_t> codes;
    size_t count = 0;
#define DDS_TYPECODE_FACTORY_LOG_COLLECT(NAME, CODE, FORMAT) \
    codes.insert(CODE);                                      \
    ++count;
    DDS_TYPECODE_LOG_MESSAGES(DDS_TYPECODE_FACTORY_LOG_COLLECT)
    DDS_TYPECODE_FACTORY_LOG_MESSAGES(DDS_TYPECODE_FACTORY_LOG_COLLECT)
#undef DDS_TYPECODE_FACTORY_LOG_COLLECT
    EXPECT_EQ(count, codes.size());
    EXPECT_EQ(DDS_TYPECODE_LOG_LIST_ENTRY_ddxxxxxxxxxxxxxxxxsdps.code, 0x20F0C1Du);
    EXPECT_EQ(DDS_TYPECODE_LOG_PROGRAMS_ENTRY_ppssdxps.code, 0x20F0C1Eu);
}

} // namespace
