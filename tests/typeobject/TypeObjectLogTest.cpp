#include <set>

#include <gtest/gtest.h>

#include "typeobject/TypeObjectLog.h"

namespace {

/* The TypeObject records share the CDR module's code space: no code may appear twice. */
TEST(TypeObjectLog, CodesAreUniqueWithinTheCdrModule)
{
    std::set<uint32_t> codes;
    size_t count = 0;
#define QEL_TEST_COLLECT(NAME, CODE, FORMAT) \
    codes.insert(CODE);                      \
    ++count;
    QEL_CDR_LOG_MESSAGES(QEL_TEST_COLLECT)
    QEL_TYPE_OBJECT_LOG_MESSAGES(QEL_TEST_COLLECT)
#undef QEL_TEST_COLLECT
    EXPECT_EQ(count, codes.size());
}

} // namespace
