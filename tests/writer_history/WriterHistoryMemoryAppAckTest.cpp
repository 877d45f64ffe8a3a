#include <memory>

#include "ManagerFixture.h"
#include "WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

namespace {

using manager_test::AppAck;
using manager_test::guidOf;
using manager_test::Intervals;

class WriterHistoryMemoryAppAckTest : public WriterHistoryMemoryTest {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryTest::SetUp();
        property_.historyKind = 1; /* keep all */
        property_.keepVirtualWriters = 1;
        property_.ackKind = 1;
        property_.maxRemoteReaders = -1;
        property_.maxAppAckRemoteReaders = -1;
        property_.initialVirtualWriters = 2;
        property_.maxVirtualWriters = -1;
        property_.virtualWriterIncrement = -1;
    }
    int32_t assertReader(const MIGRtpsGuid &guid, bool needsAppAck, const char *name = nullptr, bool asserted = true)
    {
        int32_t freed = 0;
        return table_->assert_remote_reader(table_, &freed, handle_, nullptr, &guid, name, needsAppAck ? 1 : 0, 0,
                                            asserted ? 1 : 0);
    }
    int32_t appAck(const MIGRtpsGuid &reader, const Intervals &set, const MIGRtpsGuid *writer = nullptr)
    {
        AppAck ack(writer != nullptr ? *writer : writerGuid_, set);
        int32_t freed = 0;
        return table_->assert_app_ack(table_, &freed, handle_, ack.get(), nullptr, &reader, 0, nullptr, nullptr);
    }
    /* The history SNs whose samples all application-acknowledging readers acknowledged. */
    std::vector<int64_t> appAcked(int64_t upTo)
    {
        std::vector<int64_t> out;
        for (int64_t sn = 1; sn <= upTo; ++sn) {
            HUVA_WriterHistory_SampleIdentity identity = {writerGuid_, REDASequenceNumber_fromInt64(sn)};
            int32_t acked = 0;
            EXPECT_EQ(0, table_->is_sample_app_ack(table_, &acked, handle_, &identity));
            if (acked) {
                out.push_back(sn);
            }
        }
        return out;
    }
    void writeAndProtocolAck(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(0, add((uint8_t)(i % 3)));
        }
        ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    }
    static std::vector<int64_t> range(int64_t first, int64_t last)
    {
        std::vector<int64_t> out;
        for (int64_t sn = first; sn <= last; ++sn) {
            out.push_back(sn);
        }
        return out;
    }
};

TEST_F(WriterHistoryMemoryAppAckTest, OnlyWhatEveryReaderAcknowledgedIsApplicationAcknowledged)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), b = guidOf(21, 7);
    ASSERT_EQ(0, assertReader(a, true));
    ASSERT_EQ(0, assertReader(b, true));
    writeAndProtocolAck(20);
    EXPECT_EQ(history()->sampleCount, 20) << "protocol acknowledgement alone releases nothing";

    ASSERT_EQ(0, appAck(a, {{1, 10}}));
    EXPECT_TRUE(appAcked(20).empty());
    EXPECT_EQ(history()->sampleCount, 20);
    ASSERT_EQ(0, appAck(b, {{5, 20}}));
    EXPECT_EQ(appAcked(20), range(5, 10));
    EXPECT_EQ(history()->sampleCount, 14) << "samples 5-10 left the history";

    /* A repeated set acknowledges nothing new and changes nothing. */
    ASSERT_EQ(0, appAck(b, {{5, 20}}));
    EXPECT_EQ(history()->sampleCount, 14);

    /* The whole set of a, not an increment: 1-20 now, so 1-4 and 11-20 go too. */
    ASSERT_EQ(0, appAck(a, {{1, 20}}));
    EXPECT_EQ(appAcked(20), range(5, 20));
    EXPECT_EQ(history()->sampleCount, 4);
    EXPECT_EQ(history()->nonReclaimableSampleCount, 4);
}

TEST_F(WriterHistoryMemoryAppAckTest, TheLastBlockingReaderLeavingReleasesTheRest)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), b = guidOf(21, 7);
    ASSERT_EQ(0, assertReader(a, true));
    ASSERT_EQ(0, assertReader(b, true));
    writeAndProtocolAck(6);
    ASSERT_EQ(0, appAck(a, {{1, 6}}));
    EXPECT_EQ(history()->sampleCount, 6);
    ASSERT_EQ(0, assertReader(b, true, nullptr, false));
    EXPECT_EQ(history()->sampleCount, 0) << "b acknowledged nothing; a acknowledged all";
    ASSERT_EQ(0, assertReader(a, true, nullptr, false));
    writeAndProtocolAck(2);
    EXPECT_EQ(history()->sampleCount, 0) << "nobody left to wait for";
}

TEST_F(WriterHistoryMemoryAppAckTest, AppAcksThatChangeNothingAreHarmless)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), stranger = guidOf(99, 7);
    ASSERT_EQ(0, assertReader(a, true));
    writeAndProtocolAck(3);
    Capture capture;
    EXPECT_EQ(0, appAck(stranger, {{1, 3}}));
    EXPECT_TRUE(capture.contains("!get remote reader\n"));
    EXPECT_EQ(history()->sampleCount, 3);
    EXPECT_EQ(0, appAck(a, {}));
    EXPECT_EQ(history()->sampleCount, 3);
    /* A reader that needs nothing and has no durable subscription is not even kept. */
    EXPECT_EQ(0, assertReader(guidOf(30, 7), false));
    EXPECT_EQ(history()->remoteReaderManager->remoteReaderList.nodeCount, 1);
}

TEST_F(WriterHistoryMemoryAppAckTest, ALateReaderCountsAsAcknowledgingWhatItCannotReceive)
{
    for (int32_t drop : {0, 1}) {
        property_.dropAcknowledgedWhenFull = drop;
        ASSERT_EQ(0, create());
        const MIGRtpsGuid early = guidOf(20, 7), late = guidOf(21, 7);
        ASSERT_EQ(0, assertReader(early, true));
        writeAndProtocolAck(4);
        ASSERT_EQ(0, assertReader(late, true));
        ASSERT_EQ(0, appAck(early, {{1, 4}}));
        EXPECT_EQ(appAcked(4), drop ? std::vector<int64_t>{} : range(1, 4)) << "dropAcknowledgedWhenFull " << drop;
    }
}

TEST_F(WriterHistoryMemoryAppAckTest, ALateReaderCountsAsAcknowledgingEveryOriginalWritersStoredSamples)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid early = guidOf(20, 7), late = guidOf(21, 7), originalWriter = guidOf(5, 0x202);
    ASSERT_EQ(0, assertReader(early, true));
    for (int64_t vsn = 100; vsn < 103; ++vsn) {
        HUVA_WriterHistory_OriginalWriterInfo original = {originalWriter, REDASequenceNumber_fromInt64(vsn)};
        ASSERT_EQ(0, add(1, 0, nullptr, &original));
    }
    ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    ASSERT_EQ(0, assertReader(late, true));
    ASSERT_EQ(0, appAck(early, {{100, 102}}, &originalWriter));
    EXPECT_EQ(history()->sampleCount, 0) << "the late reader counted as having acknowledged 1-102";
}

TEST_F(WriterHistoryMemoryAppAckTest, IsSampleAppAckNeedsVirtualWriters)
{
    property_.keepVirtualWriters = 0;
    ASSERT_EQ(0, create());
    Capture capture;
    HUVA_WriterHistory_SampleIdentity identity = {writerGuid_, REDASequenceNumber_fromInt64(1)};
    int32_t acked = -1;
    EXPECT_EQ(1, table_->is_sample_app_ack(table_, &acked, handle_, &identity));
    EXPECT_TRUE(capture.contains("!precondition\n"));
}

TEST_F(WriterHistoryMemoryAppAckTest, ASampleThatCannotBeRecordedIsRefusedAndRolledBack)
{
    property_.maxVirtualWriters = 1; /* the writer's own virtual writer fills it */
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, assertReader(guidOf(20, 7), true));
    ASSERT_EQ(0, add(1));
    const int64_t next = nextSn();
    HUVA_WriterHistory_OriginalWriterInfo original = {guidOf(5, 0x202), REDASequenceNumber_fromInt64(1)};
    EXPECT_EQ(5, add(1, 0, nullptr, &original));
    EXPECT_EQ(nextSn(), next);
    EXPECT_EQ(history()->sampleCount, 1);
    EXPECT_EQ(history()->nonReclaimableSampleCount, 1);
}

TEST_F(WriterHistoryMemoryAppAckTest, SamplesOfAnOriginalWriterWaitUnderThatWriter)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), originalWriter = guidOf(5, 0x202);
    ASSERT_EQ(0, assertReader(a, true));
    for (int64_t vsn = 100; vsn < 103; ++vsn) {
        HUVA_WriterHistory_OriginalWriterInfo original = {originalWriter, REDASequenceNumber_fromInt64(vsn)};
        ASSERT_EQ(0, add(1, 0, nullptr, &original));
    }
    ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    ASSERT_EQ(0, appAck(a, {{1, 3}}));
    EXPECT_EQ(history()->sampleCount, 3) << "the history SNs of the writer itself are not what they wait for";
    ASSERT_EQ(0, appAck(a, {{100, 101}}, &originalWriter));
    EXPECT_EQ(history()->sampleCount, 1);
}

TEST_F(WriterHistoryMemoryAppAckTest, AnAppAckOfTheWriterCountsOnlyWhatWasWritten)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7);
    ASSERT_EQ(0, assertReader(a, true));
    writeAndProtocolAck(10);
    ASSERT_EQ(0, appAck(a, {{1, 1000}}));
    EXPECT_EQ(appAcked(10), range(1, 10));
    EXPECT_EQ(history()->sampleCount, 0);

    /* 11 and 12 were not written when the reader acknowledged: they wait for it. */
    writeAndProtocolAck(2);
    EXPECT_EQ(appAcked(12), range(1, 10));
    EXPECT_EQ(history()->sampleCount, 2);
    EXPECT_EQ(history()->nonReclaimableSampleCount, 2);

    ASSERT_EQ(0, appAck(a, {{1, 11}}));
    EXPECT_EQ(appAcked(12), range(1, 11));
    EXPECT_EQ(history()->sampleCount, 1);
}

TEST_F(WriterHistoryMemoryAppAckTest, AnAppAckOfAnotherOriginalWriterCountsAheadOfItsSamples)
{
    ASSERT_EQ(0, create());
    const MIGRtpsGuid a = guidOf(20, 7), originalWriter = guidOf(5, 0x202);
    ASSERT_EQ(0, assertReader(a, true));
    HUVA_WriterHistory_OriginalWriterInfo first = {originalWriter, REDASequenceNumber_fromInt64(100)};
    ASSERT_EQ(0, add(1, 0, nullptr, &first));
    /* The reader may have these from another path: they count as acknowledged when they arrive. */
    ASSERT_EQ(0, appAck(a, {{100, 1000}}, &originalWriter));
    for (int64_t vsn = 101; vsn < 103; ++vsn) {
        HUVA_WriterHistory_OriginalWriterInfo original = {originalWriter, REDASequenceNumber_fromInt64(vsn)};
        ASSERT_EQ(0, add(1, 0, nullptr, &original));
    }
    ASSERT_EQ(0, acknowledgeUpTo(nextSn() - 1));
    EXPECT_EQ(history()->sampleCount, 0);
}

class WriterHistoryMemoryDurableTest : public WriterHistoryMemoryAppAckTest {
protected:
    void SetUp() override
    {
        WriterHistoryMemoryAppAckTest::SetUp();
        property_.keepVirtualWriters = 0;
        property_.durableSubscriptionsEnabled = 1;
    }
    int32_t setSubscriptions(const std::vector<HUVA_WriterHistory_DurableSubscription> &list)
    {
        int32_t freed = 0;
        return table_->set_durable_subscriptions(table_, &freed, handle_, list.data(), (int32_t)list.size());
    }
    int32_t protocolAck(const MIGRtpsGuid &reader, int64_t upTo)
    {
        int32_t freed = 0;
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(upTo + 1);
        return table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, handle_, 0, &reader, 0, &next, nullptr);
    }
};

TEST_F(WriterHistoryMemoryDurableTest, ASampleWaitsForAQuorumOfEverySubscription)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, setSubscriptions({{"alpha", 2}, {"beta", 1}}));
    const MIGRtpsGuid a1 = guidOf(20, 7), a2 = guidOf(21, 7), b1 = guidOf(22, 7);
    ASSERT_EQ(0, assertReader(a1, false, "alpha"));
    ASSERT_EQ(0, assertReader(a2, false, "alpha"));
    ASSERT_EQ(0, assertReader(b1, false, "beta"));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, protocolAck(a1, 8));
    ASSERT_EQ(0, protocolAck(b1, 10));
    EXPECT_EQ(history()->sampleCount, 10) << "alpha needs two of its readers";
    ASSERT_EQ(0, protocolAck(a2, 6));
    EXPECT_EQ(history()->sampleCount, 4) << "1-6 durably acknowledged by both subscriptions";

    /* Removing every subscription leaves nobody to wait for. */
    ASSERT_EQ(0, setSubscriptions({}));
    EXPECT_EQ(history()->sampleCount, 0);
}

TEST_F(WriterHistoryMemoryDurableTest, SubscriptionInfoIsFoundByName)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, setSubscriptions({{"alpha", 1}}));
    void *info = nullptr;
    Capture capture;
    ASSERT_EQ(0, table_->get_durable_subscription_info(table_, &info, handle_, "missing"));
    EXPECT_EQ(info, nullptr);
    EXPECT_TRUE(capture.contains("!get durable subscription\n"));
    ASSERT_EQ(0, table_->get_durable_subscription_info(table_, &info, handle_, "alpha"));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(static_cast<const char *>(info), "alpha");
}

} // namespace
