#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SrWriterAsyncReaderFixture.h"
#include "SrWriterMessages.h"
#include "SrWriterReaderFixture.h"
#include "SrWriterServiceFixture.h"

namespace {

/*
 * A matched reader whose locators change while it is matched (its discovery
 * gains or loses a multicast group) is held to what it has not acknowledged,
 * counted once, and leaves the locator records it no longer uses as a reader
 * matched with its new locators would: nothing of it stays listed there.
 */
class SrWriterRefreshedReaderTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        readerProperty16.historyStartMode = 0;
        QELNetioLocator at = groupLocator(7600);
        at.address[13] = 255;
        listOneLocator(&groupNode, &group, at);
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 0));
    }
    void write(int64_t from, int64_t to)
    {
        for (int64_t i = from; i <= to; ++i) {
            addToHistory(i);
            ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                     &history[i]->sample, 0, nullptr, nullptr, worker));
        }
    }
    int64_t firstUnacked()
    {
        const COMMENDSrLocalWriterRW w = writerArea();
        return REDASequenceNumber_toInt64(&w.firstUnackedSn);
    }
    size_t heartbeatsTo(const std::vector<WriterMessage> &messages)
    {
        size_t n = 0;
        for (const WriterMessage &m : messages) {
            for (const std::string &s : describe(m)) {
                n += s.rfind("HEARTBEAT", 0) == 0 ? 1 : 0;
            }
        }
        return n;
    }
    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList group;
};

TEST_F(SrWriterRefreshedReaderTest, ReaderThatGainsAGroupStillHoldsTheWriterToWhatItLacks)
{
    ASSERT_TRUE(matchReader());
    write(1, 3);
    ackNack(4, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F);
    ASSERT_EQ(4, firstUnacked());

    /* Its discovery now also names a multicast group: what is written goes there. */
    readerProperty16.multicastLocators = &group;
    int32_t existed = 0;
    ASSERT_TRUE(matchReader(&existed));
    ASSERT_EQ(1, existed);
    ASSERT_EQ(1, readerArea().multicastLocatorCount);
    write(4, 6);
    EXPECT_EQ(4, firstUnacked()) << "samples 4 to 6 are not acknowledged by the reader";

    /* It is asked where it stands, and its acknowledgement moves the writer on. */
    writerMessages();
    clock.advance(10);
    writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
    EXPECT_EQ(4, firstUnacked());
    ackNack(7, 0, {}, 2, MIG_RTPS_ACKNACK_FLAG_F);
    EXPECT_EQ(7, firstUnacked());
}

TEST_F(SrWriterRefreshedReaderTest, ReaderThatLosesItsGroupIsCountedOnceForWhatItLacks)
{
    readerProperty16.multicastLocators = &group;
    ASSERT_TRUE(matchReader());
    write(1, 3);
    ackNack(4, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F);
    ASSERT_EQ(4, firstUnacked());

    readerProperty16.multicastLocators = nullptr;
    ASSERT_TRUE(matchReader());
    ASSERT_EQ(0, readerArea().multicastLocatorCount);
    write(4, 6);
    EXPECT_EQ(4, firstUnacked()) << "samples 4 to 6 are not acknowledged by the reader";
    EXPECT_EQ(1, writerArea().remoteReadersAtLowestCount) << "one reader at the writer's first unacknowledged SN";
    /* Its acknowledgement of everything lets the writer go on at once. */
    ackNack(7, 0, {}, 2, MIG_RTPS_ACKNACK_FLAG_F);
    EXPECT_EQ(7, firstUnacked());
    EXPECT_EQ(0, writerArea().remoteReadersAtLowestCount);
}

/* Our reader shares its unicast locator with another one; ours gains a group, then is asserted again unchanged. */
TEST_F(SrWriterRefreshedReaderTest, ReassertedGroupReaderLeavesTheSharedUnicastRecordToTheOther)
{
    const uint32_t kOther = 0x207;
    ASSERT_TRUE(matchReader());
    ASSERT_TRUE(matchOtherReader(kOther, readerProperty16));
    readerProperty16.multicastLocators = &group;
    ASSERT_TRUE(matchReader());
    ASSERT_TRUE(matchReader()) << "a reassertion with the same locators";
    ASSERT_EQ(1, readerArea().multicastLocatorCount);

    /* The other reader is still written to on the shared locator, and each reader is counted once. */
    const size_t before = writerSender.ports.size();
    write(1, 1);
    std::vector<int32_t> ports(writerSender.ports.begin() + (long)before, writerSender.ports.end());
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    EXPECT_EQ((std::vector<int32_t>{7411, 7600}), ports);
    COMMENDSrLocalWriterRW w = writerArea();
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&w.firstUnackedSn));
    EXPECT_EQ(2, w.remoteReadersAtLowestCount);

    ackNack(2, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F);
    ackNack(2, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F, kOther);
    w = writerArea();
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&w.firstUnackedSn)) << "both acknowledged sample 1";
}

/* Our reader gains a group while matched, beside another reader that is at the group from its match, and goes. */
TEST_F(SrWriterRefreshedReaderTest, ReaderThatGainedAGroupLeavesTheGroupRecordWithNothingOfItsOwn)
{
    const uint32_t kOther = 0x207;
    ASSERT_TRUE(matchReader());
    COMMENDSrWriterServiceRemoteReaderProperty atGroup = readerProperty16;
    atGroup.multicastLocators = &group;
    ASSERT_TRUE(matchOtherReader(kOther, atGroup, 7500));
    readerProperty16.multicastLocators = &group;
    ASSERT_TRUE(matchReader());
    const uint32_t guid[4] = {1, 2, 3, kReader};
    ASSERT_TRUE(COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker));

    /* The group's record serves the other reader alone: writes to it reach no trace of ours. */
    SrWriterLogCapture log;
    write(1, 2);
    EXPECT_FALSE(log.contains("srw remote reader")) << log.output();
    REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerLocatorCursor[2], worker);
    ASSERT_TRUE(REDACursor_start(cursor, nullptr));
    int32_t listed = -1;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const COMMENDSrWriterServiceLocatorKey *key =
            (const COMMENDSrWriterServiceLocatorKey *)REDACursor_getKey(cursor);
        if (key != nullptr && key->multicast == 1) {
            COMMENDSrWriterServiceLocatorRW locator;
            ASSERT_TRUE(
                REDACursor_copyReadWriteArea(cursor, nullptr, &locator, (int32_t)sizeof(locator), 0, QEL_FALSE));
            listed = locator.remoteReaderCount + REDAInlineList_getSize(&locator.remoteReaderList);
        }
    }
    REDACursor_finish(cursor);
    EXPECT_EQ(0, listed) << "the other reader was never listed there; ours is listed no more";
}

/*
 * The same for an asynchronous writer, whose locator records each have an agent: a reader keeps its unicast records
 * while it has a group, but they carry none of its new data; when it loses the group, they do again.
 */
class SrWriterRefreshedAsyncReaderTest : public SrWriterAsyncReaderFixture {
protected:
    void SetUp() override
    {
        SrWriterAsyncReaderFixture::SetUp();
        listOneLocator(&groupNode, &group, groupLocator(7600));
        ASSERT_TRUE(createWriter(1, 0));
    }
    /* Writes sn and runs the agent of every locator record; the ports the data went to. */
    std::vector<int32_t> writeAndRunAgents(int64_t sn)
    {
        addToHistory(sn);
        EXPECT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[sn]->sample, 0, nullptr, nullptr, worker));
        const size_t before = writerSender.ports.size();
        runAgents();
        std::vector<int32_t> ports(writerSender.ports.begin() + (long)before, writerSender.ports.end());
        std::sort(ports.begin(), ports.end());
        ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
        return ports;
    }
    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList group;
};

TEST_F(SrWriterRefreshedAsyncReaderTest, NewDataFollowsTheGroupTheReaderGainsAndLoses)
{
    struct Step {
        bool atGroup;
        std::vector<int32_t> ports;
        int32_t unicastInUse;
    };
    const Step steps[] = {{false, {7411}, 1}, {true, {7600}, 0}, {false, {7411}, 1}, {true, {7600}, 0}};
    int64_t sn = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.atGroup ? "at the group" : "unicast only");
        readerProperty16.multicastLocators = step.atGroup ? &group : nullptr;
        ASSERT_TRUE(matchReader());
        ASSERT_EQ(step.atGroup ? 1 : 0, readerArea().multicastLocatorCount);
        EXPECT_EQ(step.unicastInUse, writerArea().unicastLocatorsInUse);
        EXPECT_EQ(step.ports, writeAndRunAgents(++sn));
    }
}

/* How an agent repairs a reader at a group, by the writer's multicast repair threshold. */
struct GroupRepairAgentCase {
    const char *name;
    int32_t threshold;
    std::vector<std::string> sent; /* "port: DATA sn to reader" per DATA sent */
};

const GroupRepairAgentCase kGroupRepairAgentCases[] = {
    /* One NACK is enough for the group: the repair reaches every reader there, as the new data does. */
    {"AtTheGroup", 1, {"7600: DATA 2 to 0", "7600: DATA 4 to 0"}},
    /* Below the threshold the repair is the reader's own, on its unicast locator; new data stays at the group. */
    {"ToTheReader", 2, {"7411: DATA 2 to 263", "7600: DATA 4 to 0"}},
};

class SrWriterGroupRepairAgentTest : public SrWriterRefreshedAsyncReaderTest,
                                     public ::testing::WithParamInterface<GroupRepairAgentCase> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->multicastRepairThreshold = GetParam().threshold;
    }
};

TEST_P(SrWriterGroupRepairAgentTest, ARepairGoesWhereTheThresholdSaysAndNewDataToTheGroup)
{
    readerProperty16.historyStartMode = 0;
    readerProperty16.multicastLocators = &group;
    ASSERT_TRUE(matchReader());
    for (int64_t sn = 1; sn <= 3; ++sn) {
        ASSERT_EQ((std::vector<int32_t>{7600}), writeAndRunAgents(sn));
    }
    ackNack(2, 1, {2}, 1);
    EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
    addToHistory(4);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[4]->sample, 0, nullptr, nullptr, worker));
    const size_t before = writerSender.messages.size();
    runAgents();
    std::vector<std::string> sent;
    for (size_t i = before; i < writerSender.messages.size(); ++i) {
        const std::vector<unsigned char> &bytes = writerSender.messages[i];
        for (const SrSentSubmessage &s : srSubmessagesOf(std::string(bytes.begin(), bytes.end()))) {
            if (s.id == MIG_RTPS_DATA) {
                sent.push_back(std::to_string(writerSender.ports[i]) + ": DATA " + std::to_string(s.dataSn()) + " to " +
                               std::to_string(s.dataReader()));
            }
        }
    }
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(GetParam().sent, sent);
    EXPECT_EQ(0, loans);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, SrWriterGroupRepairAgentTest, ::testing::ValuesIn(kGroupRepairAgentCases),
                         [](const ::testing::TestParamInfo<GroupRepairAgentCase> &info) { return info.param.name; });

} // namespace
