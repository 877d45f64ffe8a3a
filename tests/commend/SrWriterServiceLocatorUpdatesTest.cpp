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

} // namespace
