#include <gtest/gtest.h>

#include "SrReaderFixture.h"

namespace {

/* Sequence numbers whose low word wraps: 2^32 - 3 up to 2^32 + 2. */
const int64_t kWrap = 0x100000000ll;

class SrReaderSequenceWrapTest : public SrReaderFixture {
protected:
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        writerProperty.lastReceivedSn = sn(kWrap - 4);
        ASSERT_TRUE(assertWriter());
        sentByReader();
        ASSERT_EQ(kWrap - 3, lead());
    }
};

TEST_F(SrReaderSequenceWrapTest, SamplesAcrossTheLowWordsWrapAreDeliveredNackedAndCommittedInOrder)
{
    heartbeat(kWrap - 3, kWrap + 2);
    std::vector<SentSubmessage> answer = sentByReader();
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ(MIG_RTPS_ACKNACK, answer[0].id);
    EXPECT_EQ((std::vector<int64_t>{kWrap - 3, kWrap - 2, kWrap - 1, kWrap, kWrap + 1, kWrap + 2}), answer[0].named());

    queue.calls.clear();
    queue.commits.clear();
    data(kWrap + 1);
    data(kWrap - 2);
    EXPECT_EQ(kWrap - 3, lead());
    data(kWrap - 3);
    EXPECT_EQ(kWrap - 1, lead());
    gap(kWrap - 1, kWrap); /* the writer has nothing at 2^32 - 1 */
    EXPECT_EQ(kWrap, lead());

    heartbeat(kWrap - 3, kWrap + 2);
    answer = sentByReader();
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ((std::vector<int64_t>{kWrap, kWrap + 2}), answer[0].named());

    data(kWrap + 2);
    data(kWrap);
    EXPECT_EQ(kWrap + 3, lead());
    EXPECT_EQ((std::vector<int64_t>{kWrap + 1, kWrap - 2, kWrap - 3, kWrap + 2, kWrap}), queue.delivered);
    for (size_t i = 1; i < queue.commits.size(); ++i) {
        EXPECT_LT(queue.commits[i - 1], queue.commits[i]) << "commits move forward";
    }
    ASSERT_FALSE(queue.commits.empty());
    EXPECT_EQ(kWrap, queue.commits.back()) << "the GAP committed up to the first missing number";
    for (const std::string &call : queue.calls) {
        EXPECT_EQ(std::string::npos, call.find("lost")) << call;
    }

    /* Everything announced is here: a final heartbeat is not answered. */
    heartbeat(kWrap - 3, kWrap + 2, MIG_RTPS_HEARTBEAT_FLAG_F);
    EXPECT_TRUE(sentByReader().empty());
}

} // namespace
