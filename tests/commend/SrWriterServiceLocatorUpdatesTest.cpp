#include <algorithm>
#include <vector>

#include "SrWriterReaderFixture.h"

namespace {

/* A matched reader whose unicast locators are asserted again with other sets. */
class SrWriterLocatorRefreshTest : public SrWriterReaderFixture {
protected:
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        memset(nodes, 0, sizeof(nodes));
    }
    /* The reader's locators become the given ports. */
    void locateAt(const std::vector<uint32_t> &ports)
    {
        REDAInlineList_init(&readerLocators);
        for (size_t i = 0; i < ports.size(); ++i) {
            memset(&nodes[i], 0, sizeof(nodes[i]));
            nodes[i].locator = udpLocator(ports[i]);
            nodes[i].locator.encapsulationCount = 1;
            nodes[i].locator.encapsulations[0] = 1;
            REDAInlineList_addNodeToBackEA(&readerLocators, &nodes[i].node);
        }
    }
    int32_t locatorRecords()
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerLocatorCursor[2], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
    std::vector<uint32_t> readerPorts()
    {
        const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
        std::vector<uint32_t> ports;
        for (int32_t i = 0; i < reader.unicastLocatorCount; ++i) {
            QELNetioLocator at;
            memset(&at, 0, sizeof(at));
            EXPECT_TRUE(
                QELNetioSender_getLocatorFromWR(writerFacade.sender, &at, &reader.unicastDestinationWR[i], worker));
            ports.push_back(at.port);
        }
        return ports;
    }
    COMMENDSrWriterServiceLocatorNode nodes[4];
};

TEST_F(SrWriterLocatorRefreshTest, RefreshKeepsEqualLocatorsAndReplacesTheOthers)
{
    ASSERT_TRUE(createWriter(1, 0));
    struct Step {
        std::vector<uint32_t> ports;
        int32_t records;
    };
    const Step steps[] = {
        {{7411}, 1}, {{7411, 7412}, 2}, {{7412}, 1}, {{7413, 7412}, 2}, {{}, 0},
    };
    bool first = true;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.ports.size());
        locateAt(step.ports);
        int32_t existed = -1;
        ASSERT_TRUE(matchReader(&existed));
        EXPECT_EQ(first ? 0 : 1, existed);
        first = false;
        EXPECT_EQ(step.ports, readerPorts());
        EXPECT_EQ(step.records, locatorRecords());
        EXPECT_EQ(step.records, writerArea().unicastLocatorsInUse);
    }
}

TEST_F(SrWriterLocatorRefreshTest, KeptLocatorKeepsWhatItWasSent)
{
    ASSERT_TRUE(createWriter(1, 0));
    locateAt({7411});
    ASSERT_TRUE(matchReader());
    const REDAWeakReference before = readerArea().unicastLocatorWR[0];
    locateAt({7411, 7412});
    ASSERT_TRUE(matchReader());
    const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    ASSERT_EQ(2, reader.unicastLocatorCount);
    EXPECT_EQ(0, REDAWeakReference_compare(&before, &reader.unicastLocatorWR[0]));
    EXPECT_EQ(1u, reader.unicastDesignatedEncapsulation[0]);
    EXPECT_EQ(1u, reader.unicastDesignatedEncapsulation[1]);
}

/* A reader asserted again with another multicast group, or the same one, keeps the one that stays. */
TEST_F(SrWriterLocatorRefreshTest, MulticastRefreshKeepsAnEqualGroupAndReplacesAnother)
{
    recordWriterOutput();
    ASSERT_TRUE(createWriter(1, 0));
    locateAt({7411});
    struct Step {
        uint32_t port; /* 0: no group */
        bool kept;
    };
    const Step steps[] = {{7400, false}, {7400, true}, {7401, false}, {0, false}, {7401, false}, {7401, true}};
    COMMENDSrWriterServiceRemoteReaderRW before;
    memset(&before, 0, sizeof(before));
    int64_t written = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.port);
        COMMENDSrWriterServiceLocatorNode groupNode;
        REDAInlineList groups;
        listOneLocator(&groupNode, &groups, groupLocator(step.port));
        readerProperty16.multicastLocators = step.port == 0 ? nullptr : &groups;
        ASSERT_TRUE(matchReader());
        const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
        const int32_t count = step.port == 0 ? 0 : 1;
        ASSERT_EQ(count, reader.multicastLocatorCount);
        EXPECT_EQ(count, reader.groupCount);
        if (count == 1) {
            QELNetioLocator at;
            memset(&at, 0, sizeof(at));
            EXPECT_TRUE(
                QELNetioSender_getLocatorFromWR(writerFacade.sender, &at, &reader.multicastDestinationWR[0], worker));
            EXPECT_EQ(step.port, at.port);
            EXPECT_EQ(step.kept, REDAWeakReference_compare(&before.groupWR[0], &reader.groupWR[0]) == 0);
            EXPECT_EQ(step.kept,
                      REDAWeakReference_compare(&before.multicastLocatorWR[0], &reader.multicastLocatorWR[0]) == 0);
        }
        EXPECT_EQ(1, locatorRecords()) << "the group's record serves the reader, or without one its unicast record";
        EXPECT_EQ(1 - count, writerArea().unicastLocatorsInUse);
        /* What the writer sends goes where the reader now is. */
        const size_t sentBefore = writerSender.ports.size();
        addToHistory(++written);
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[written]->sample, 0, nullptr, nullptr, worker));
        std::vector<int32_t> ports(writerSender.ports.begin() + (long)sentBefore, writerSender.ports.end());
        std::sort(ports.begin(), ports.end());
        ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
        EXPECT_EQ(std::vector<int32_t>{count == 1 ? (int32_t)step.port : 7411}, ports);
        before = reader;
    }
}

/* Our reader and a second one share the unicast locator 7411; ours gains a multicast group and loses it again. */
class SrWriterMulticastRefreshTest : public SrWriterLocatorRefreshTest {
protected:
    static constexpr uint32_t kSharingReader = 0x207;

    void SetUp() override
    {
        SrWriterLocatorRefreshTest::SetUp();
        recordWriterOutput();
        listOneLocator(&groupNode, &groupList, groupLocator(7400));
        ASSERT_TRUE(createWriter(1, 0));
        locateAt({7411});
        ASSERT_TRUE(matchReader());
        ASSERT_TRUE(matchOtherReader(kSharingReader, readerProperty16));
    }
    /* refcount and usagecount of the unicast record of 7411, and the writer's count of unicast records in use. */
    std::vector<int32_t> unicastShares()
    {
        const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
        std::vector<int32_t> out;
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerLocatorCursor[2], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        COMMENDSrWriterServiceLocatorKey key;
        memset(&key, 0, sizeof(key));
        key.writerObjectId = kWriter;
        key.destination = reader.unicastDestinationWR[0];
        key.multicast = 0;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
            COMMENDSrWriterServiceLocatorRW locator;
            memset(&locator, 0, sizeof(locator));
            EXPECT_TRUE(
                REDACursor_copyReadWriteArea(cursor, nullptr, &locator, (int32_t)sizeof(locator), 0, QEL_FALSE));
            out.push_back(locator.refcount);
            out.push_back(locator.usagecount);
        }
        REDACursor_finish(cursor);
        out.push_back(writerArea().unicastLocatorsInUse);
        return out;
    }
    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList groupList;
};

TEST_F(SrWriterMulticastRefreshTest, SharedUnicastRecordCountsOurReaderAgainOnceItLeavesTheGroup)
{
    EXPECT_EQ((std::vector<int32_t>{2, 2, 1}), unicastShares());

    readerProperty16.multicastLocators = &groupList;
    ASSERT_TRUE(matchReader());
    EXPECT_EQ(1, readerArea().groupCount);
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), unicastShares()) << "served through the group now";

    readerProperty16.multicastLocators = nullptr;
    ASSERT_TRUE(matchReader());
    EXPECT_EQ(0, readerArea().groupCount);
    EXPECT_EQ((std::vector<int32_t>{2, 2, 1}), unicastShares()) << "back on the unicast record";

    /* The other reader leaving must not take our reader's unicast record with it. */
    const uint32_t guid[4] = {1, 2, 3, kSharingReader};
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker));
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), unicastShares());
    writerMessages();
    writeOneTo(1);
    bool data = false;
    for (const WriterMessage &m : writerMessages()) {
        for (const std::string &s : describe(m)) {
            data = data || s == "DATA 1";
        }
    }
    EXPECT_TRUE(data) << "our reader is still written to";
}

} // namespace
