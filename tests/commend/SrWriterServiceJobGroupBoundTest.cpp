#include <gtest/gtest.h>

#include "SrWriterAsyncLossyFixture.h"

namespace {

struct Bound {
    int32_t property; /* the writer property's job-group word */
    int32_t maxJobs;  /* the bound its job groups get */
};

class SrWriterServiceJobGroupBoundTest : public SrWriterAsyncLossyFixture,
                                         public ::testing::WithParamInterface<Bound> {};

/* No positive bound admits every job; a positive one is kept. */
TEST_P(SrWriterServiceJobGroupBoundTest, GroupsGetTheBoundOrNone)
{
    srWriterProperty.jobGroupPriority = GetParam().property;
    ASSERT_TRUE(createWriter(1, 0));
    const COMMENDSrLocalWriterRW rw = writerArea();
    for (QELEventJobDispatcherGroup *group : {rw.jobGroup, rw.repairSampleGroup, rw.repairFragmentGroup}) {
        ASSERT_NE(nullptr, group);
        EXPECT_EQ(GetParam().maxJobs, group->property.maxJobs);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, SrWriterServiceJobGroupBoundTest,
                         ::testing::Values(Bound{0, -1}, Bound{-1, -1}, Bound{-7, -1}, Bound{5, 5}));

typedef SrWriterAsyncLossyFixture SrWriterServiceDefaultAsyncWriterTest;

/* A writer made asynchronous with the rest of its property left default sends what it writes. */
TEST_F(SrWriterServiceDefaultAsyncWriterTest, SendsWhatItWrites)
{
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader());
    for (int64_t value = 1; value <= 3; ++value) {
        ASSERT_TRUE(writeAsync(value));
    }
    ASSERT_TRUE(waitIdle());
    std::vector<int64_t> data;
    for (const std::vector<unsigned char> &m : sentMessages()) {
        for (const Submessage &s : submessagesOf(m)) {
            if (s.id == MIG_RTPS_DATA) {
                data.push_back(s.snAt(12));
            }
        }
    }
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), data);
}

} // namespace
