#include <gtest/gtest.h>

#include "pres/common/FilterStatus.h"

namespace {

struct FilterStatusCase {
    int32_t indexes;
    uint32_t pairs; /* 0: no extension */
};

TEST(PRESFilterStatus, NothingRejectedEverythingUnevaluatedWithAnExtensionBeyond32)
{
    const FilterStatusCase cases[] = {{0, 0}, {1, 0}, {32, 0}, {33, 2}, {64, 3}, {65, 3}, {100, 4}};
    for (const FilterStatusCase &c : cases) {
        SCOPED_TRACE(c.indexes);
        PRESFilterStatus status;
        memset(&status, 0xA5, sizeof(status));
        ASSERT_TRUE(PRESFilterStatus_initialize(&status, c.indexes));
        EXPECT_EQ(status.rejected, 0u);
        EXPECT_EQ(status.unevaluated, 0xFFFFFFFFu);
        if (c.pairs == 0) {
            EXPECT_EQ(status.extension, nullptr);
            continue;
        }
        ASSERT_NE(status.extension, nullptr);
        EXPECT_EQ(status.extension[0].rejected, c.pairs); /* pair count */
        EXPECT_EQ(status.extension[0].unevaluated, 0u);   /* highest pair in use */
        for (uint32_t k = 1; k < c.pairs; ++k) {
            EXPECT_EQ(status.extension[k].rejected, 0u);
            EXPECT_EQ(status.extension[k].unevaluated, 0xFFFFFFFFu);
        }
        PRESFilterStatus_finalize(&status);
        EXPECT_EQ(status.extension, nullptr);
    }
}

} // namespace
