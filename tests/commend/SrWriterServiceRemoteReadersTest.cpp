#include <gtest/gtest.h>

#include "../support/ModuleLogCapture.h"
#include "SrWriterReaderFixture.h"
#include "commend/CommendLogI.h"

namespace {

typedef ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true> LogCapture;

class SrWriterRemoteReadersTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 3));
    }
    int32_t readerCount() const
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->remoteReaderCursor[3], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        const int32_t n = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return n;
    }
    bool remove(uint32_t readerObjectId = kReader)
    {
        const uint32_t guid[4] = {1, 2, 3, readerObjectId};
        return COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker) != 0;
    }
};

TEST_F(SrWriterRemoteReadersTest, NewReaderIsCountedListedAndToldWhereTheWriterStands)
{
    int32_t existed = -1;
    ASSERT_TRUE(matchReader(&existed));
    EXPECT_EQ(0, existed);
    std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT 1-3 final"}), describe(messages[0]));
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(1, writer.activeRemoteReaderCount);
    EXPECT_EQ(1, writer.remoteReadersAtLowestCount);
    EXPECT_EQ(1, writer.unicastPendingAckList.size);
    EXPECT_EQ(1u, writer.statisticsBlock.sentHeartbeat.total);
    EXPECT_EQ(32u, writer.statisticsBlock.sentHeartbeatBytes.total);
    EXPECT_EQ((std::vector<std::string>{"10"}), ackModes) << "the first reader that acknowledges";
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(COMMEND_SR_READER_FLAG_USABLE | COMMEND_SR_READER_FLAG_ACTIVE | COMMEND_SR_READER_FLAG_LATE_JOINER,
              reader.flags);
    EXPECT_EQ(1, reader.unicastLocatorCount);
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&reader.statisticsBlock.lowestUnackedSn));
}

TEST_F(SrWriterRemoteReadersTest, ReassertionRefreshesWithoutTouchingTheAcknowledgementState)
{
    ASSERT_TRUE(matchReader());
    ackNack(3, 0, {}, 1, 0x02);
    writerMessages();
    readerProperty16.filterIndex = 7;
    int32_t existed = -1;
    ASSERT_TRUE(matchReader(&existed));
    EXPECT_EQ(1, existed);
    EXPECT_TRUE(writerMessages().empty()) << "no second preemptive heartbeat";
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(7, reader.filterIndex);
    EXPECT_EQ(1, writerArea().activeRemoteReaderCount);
    EXPECT_EQ(1, readerCount());
}

/* Properties the precondition refuses: too many unicast or multicast locators. */
struct RefusedProperty {
    const char *name;
    int unicast;
    int multicast;
};

class SrWriterRemoteReaderPreconditionTest : public SrWriterRemoteReadersTest,
                                             public ::testing::WithParamInterface<RefusedProperty> {};

TEST_P(SrWriterRemoteReaderPreconditionTest, IsRefusedAndChangesNothing)
{
    std::vector<COMMENDSrWriterServiceLocatorNode> nodes((size_t)(GetParam().unicast + GetParam().multicast));
    REDAInlineList unicast, multicast;
    REDAInlineList_init(&unicast);
    REDAInlineList_init(&multicast);
    for (size_t i = 0; i < nodes.size(); ++i) {
        memset(&nodes[i], 0, sizeof(nodes[i]));
        const bool isMulticast = (int)i >= GetParam().unicast;
        nodes[i].locator = udpLocator(7411 + (uint32_t)i);
        if (isMulticast) {
            nodes[i].locator.address[12] = 239;
        }
        REDAInlineList_addNodeToBackEA(isMulticast ? &multicast : &unicast, &nodes[i].node);
    }
    readerProperty16.unicastLocators = &unicast;
    readerProperty16.multicastLocators = &multicast;
    LogCapture log;
    EXPECT_FALSE(matchReader());
    EXPECT_TRUE(log.contains("!precondition")) << log.output();
    EXPECT_EQ(0, readerCount());
    EXPECT_EQ(0, writerArea().activeRemoteReaderCount);
    EXPECT_TRUE(writerMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(Properties, SrWriterRemoteReaderPreconditionTest,
                         ::testing::Values(RefusedProperty{"seventeenUnicast", 17, 0},
                                           RefusedProperty{"twoMulticast", 1, 2}),
                         [](const ::testing::TestParamInfo<RefusedProperty> &info) { return info.param.name; });

TEST_F(SrWriterRemoteReadersTest, CreationRefusedByTheAckModeListenerLeavesTheCountsAsTheyWere)
{
    refuseAckMode = true;
    EXPECT_FALSE(matchReader());
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(0, writer.activeRemoteReaderCount);
    EXPECT_EQ(0, writer.positiveAcksDisabledReaderCount);
    EXPECT_EQ(0, readerCount());
    refuseAckMode = false;
    EXPECT_TRUE(matchReader()) << "a later match starts from the right counts";
    EXPECT_EQ(1, writerArea().activeRemoteReaderCount);
}

TEST_F(SrWriterRemoteReadersTest, RemovalUndoesTheReaderAndItsListener)
{
    ASSERT_TRUE(matchReader());
    writerMessages();
    ASSERT_TRUE(remove());
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_EQ(0, writer.activeRemoteReaderCount);
    EXPECT_EQ(0, writer.remoteReadersAtLowestCount);
    EXPECT_EQ(0, writer.unicastPendingAckList.size);
    EXPECT_EQ(0, writer.unicastLocatorsInUse);
    EXPECT_EQ(0, readerCount());
    ackNack(1, 2, {1, 2}, 1);
    EXPECT_TRUE(writerMessages().empty()) << "no listener hears the removed reader";

    LogCapture log;
    EXPECT_FALSE(remove());
    EXPECT_TRUE(log.contains("!goto key")) << log.output();
}

TEST_F(SrWriterRemoteReadersTest, InvalidatedFilterLeavesTheReaderUnfiltered)
{
    readerProperty16.filterIndex = 3;
    ASSERT_TRUE(matchReader());
    const uint32_t guid[4] = {1, 2, 3, kReader};
    ASSERT_TRUE(COMMENDSrWriterService_invalidateRemoteFilterPolicy(&writerService->base, kWriter, guid, worker));
    EXPECT_EQ(COMMEND_FILTER_INDEX_NONE, readerArea().filterIndex);
}

} // namespace
