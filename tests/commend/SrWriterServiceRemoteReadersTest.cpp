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

/* A reader at a locator of a kind no installed transport reaches (UDPv6), beside one it does reach. */
class SrWriterUnreachableReaderTest : public SrWriterRemoteReadersTest {
protected:
    void SetUp() override
    {
        SrWriterRemoteReadersTest::SetUp();
        sampleListener.onDestinationUnreachable = &onUnreachable;
        for (COMMENDSrWriterServiceLocatorNode &n : nodes) {
            memset(&n, 0, sizeof(n));
            n.locator.encapsulationCount = 1;
            n.locator.encapsulations[0] = 1;
        }
        nodes[0].locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv6;
        nodes[0].locator.address[15] = 1;
        nodes[0].locator.port = 7500;
        nodes[1].locator = udpLocator(7411);
        nodes[2].locator = nodes[0].locator;
        nodes[2].locator.port = 7501;
        nodes[3].locator = nodes[0].locator;
        nodes[3].locator.address[0] = 0xFF;
        nodes[3].locator.port = 7502;
    }
    void locateAt(std::initializer_list<int> unicast, std::initializer_list<int> multicast = {})
    {
        REDAInlineList_init(&unicastList);
        REDAInlineList_init(&multicastList);
        for (int i : unicast) {
            REDAInlineList_addNodeToBackEA(&unicastList, &nodes[i].node);
        }
        for (int i : multicast) {
            REDAInlineList_addNodeToBackEA(&multicastList, &nodes[i].node);
        }
        readerProperty16.unicastLocators = &unicastList;
        readerProperty16.multicastLocators = multicast.size() > 0 ? &multicastList : nullptr;
    }
    static QELBool onUnreachable(COMMENDWriterSampleListener *self, const void *, const void *guid,
                                 const QELNetioLocator *locator, REDAWorker *)
    {
        SrWriterUnreachableReaderTest *f = static_cast<SrWriterUnreachableReaderTest *>(of(self->parameter));
        EXPECT_EQ(kReader, ((const uint32_t *)guid)[3]);
        f->unreachable.push_back(locator->port);
        return f->refuseUnreachable ? QEL_FALSE : QEL_TRUE;
    }
    static size_t occurrences(const std::string &text, const std::string &part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    COMMENDSrWriterServiceLocatorNode nodes[4];
    REDAInlineList unicastList;
    REDAInlineList multicastList;
    std::vector<uint32_t> unreachable;
    bool refuseUnreachable = false;
};

TEST_F(SrWriterUnreachableReaderTest, CreationLeavesUnreachableLocatorsOutAndTellsEachOnce)
{
    locateAt({0, 1, 2}, {3});
    LogCapture log;
    ASSERT_TRUE(matchReader());
    EXPECT_EQ((std::vector<uint32_t>{7502, 7500, 7501}), unreachable);
    EXPECT_EQ(1u, occurrences(log.output(), "using a non-addressable locator")) << log.output();
    EXPECT_EQ(1u, occurrences(log.output(), "using a non-addressable multicast locator")) << log.output();
    const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(1, reader.unicastLocatorCount);
    EXPECT_EQ(0, reader.multicastLocatorCount);
    EXPECT_EQ(0, reader.groupCount);
    EXPECT_EQ(1, writerArea().unicastLocatorsInUse);
}

TEST_F(SrWriterUnreachableReaderTest, RefreshLeavesUnreachableLocatorsOutAndTellsThem)
{
    locateAt({1});
    ASSERT_TRUE(matchReader());
    ASSERT_TRUE(unreachable.empty());
    locateAt({1, 0, 2}, {3});
    LogCapture log;
    int32_t existed = -1;
    ASSERT_TRUE(matchReader(&existed));
    EXPECT_EQ(1, existed);
    EXPECT_EQ((std::vector<uint32_t>{7502, 7500, 7501}), unreachable);
    EXPECT_TRUE(log.contains("using a non-addressable")) << log.output();
    const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(1, reader.unicastLocatorCount);
    EXPECT_EQ(0, reader.groupCount);
    EXPECT_EQ(1, writerArea().unicastLocatorsInUse);
}

TEST_F(SrWriterUnreachableReaderTest, ListenerRefusalFailsTheAssertion)
{
    refuseUnreachable = true;
    locateAt({1, 0});
    LogCapture log;
    EXPECT_FALSE(matchReader());
    EXPECT_TRUE(log.contains("!onDestinationUnreachable\n")) << log.output();
    EXPECT_EQ(0, readerCount());
    EXPECT_EQ(0, writerArea().activeRemoteReaderCount);
    EXPECT_EQ(0, writerArea().unicastLocatorsInUse);
}

TEST_F(SrWriterRemoteReadersTest, RemovalsTellTheAckModeListenerWhenAModeComesOrGoes)
{
    ASSERT_TRUE(matchReader(nullptr, 0x207));
    readerProperty16.positiveAcksDisabled = QEL_TRUE;
    ASSERT_TRUE(matchReader(nullptr, 0x307));
    ASSERT_TRUE(matchReader(nullptr, 0x407));
    EXPECT_EQ((std::vector<std::string>{"10", "11"}), ackModes) << "the first of each mode";
    ackModes.clear();
    ASSERT_TRUE(remove(0x307));
    EXPECT_TRUE(ackModes.empty()) << "another reader without acknowledgements is left";
    ASSERT_TRUE(remove(0x407));
    EXPECT_EQ((std::vector<std::string>{"10"}), ackModes);
    EXPECT_EQ(0, writerArea().positiveAcksDisabledReaderCount);
    ASSERT_TRUE(remove(0x207));
    EXPECT_EQ((std::vector<std::string>{"10", "00"}), ackModes);
}

TEST_F(SrWriterRemoteReadersTest, InvalidatedFilterLeavesTheReaderUnfiltered)
{
    readerProperty16.filterIndex = 3;
    ASSERT_TRUE(matchReader());
    const uint32_t guid[4] = {1, 2, 3, kReader};
    ASSERT_TRUE(COMMENDSrWriterService_invalidateRemoteFilterPolicy(&writerService->base, kWriter, guid, worker));
    EXPECT_EQ(COMMEND_FILTER_INDEX_NONE, readerArea().filterIndex);
}

/* Two readers of one remote participant at the same two unicast locators: one filters, the other does not. */
class SrWriterSharedLocatorsTest : public SrWriterRemoteReadersTest {
protected:
    static constexpr uint32_t kFilteringReader = 0x207;
    void SetUp() override
    {
        SrWriterRemoteReadersTest::SetUp();
        REDAInlineList_init(&sharedLocators);
        for (uint32_t i = 0; i < 2; ++i) {
            COMMENDSrWriterServiceLocatorNode &n = locatorNodes[i];
            memset(&n, 0, sizeof(n));
            n.locator = udpLocator(7411 + i);
            n.locator.encapsulationCount = 1;
            n.locator.encapsulations[0] = 1;
            REDAInlineList_addNodeToBackEA(&sharedLocators, &n.node);
        }
        readerProperty16.unicastLocators = &sharedLocators;
        filtering = readerProperty16;
        filtering.filterIndex = 3;
        ASSERT_TRUE(matchOtherReader(kFilteringReader, filtering));
        ASSERT_TRUE(matchReader());
        writerMessages();
    }
    /* The locator record of entry i of our reader's unicast locators. */
    COMMENDSrWriterServiceLocatorRW sharedLocator(int32_t i)
    {
        const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
        COMMENDSrWriterServiceLocatorRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerLocatorCursor[0], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &reader.unicastLocatorWR[i]));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        return copy;
    }
    COMMENDSrWriterServiceLocatorNode locatorNodes[2];
    REDAInlineList sharedLocators;
    COMMENDSrWriterServiceRemoteReaderProperty filtering;
};

TEST_F(SrWriterSharedLocatorsTest, RemovedFilteringReaderLeavesNoLocatorCountingItsFilter)
{
    ASSERT_EQ(2, readerArea().unicastLocatorCount);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(1, sharedLocator(i).filteredReaderCount) << "locator " << i;
    }
    ASSERT_TRUE(remove(kFilteringReader));
    for (int32_t i = 0; i < 2; ++i) {
        const COMMENDSrWriterServiceLocatorRW l = sharedLocator(i);
        EXPECT_EQ(1, l.refcount) << "locator " << i;
        EXPECT_EQ(1, l.remoteReaderCount) << "locator " << i;
        EXPECT_EQ(0, l.filteredReaderCount) << "locator " << i;
    }
    /* Nobody left filters: the sample goes to both destinations as it is, without filter information. */
    addToHistory(4);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[4]->sample, 0, nullptr, nullptr, worker));
    const std::vector<WriterMessage> messages = writerMessages();
    ASSERT_EQ(2u, messages.size()) << "one copy per destination";
    for (const WriterMessage &m : messages) {
        ASSERT_FALSE(m.submessages.empty());
        EXPECT_EQ("DATA 4", describe(m)[0]);
        EXPECT_EQ(0, m.submessages[0].flags & MIG_RTPS_DATA_FLAG_Q) << "no inline QoS";
    }
}

TEST_F(SrWriterSharedLocatorsTest, FilteringReaderRefreshedOffOneLocatorStaysCountedWhereItRemains)
{
    COMMENDSrWriterServiceLocatorNode firstNode;
    REDAInlineList firstOnly;
    listOneLocator(&firstNode, &firstOnly, udpLocator(7411));
    filtering.unicastLocators = &firstOnly;
    ASSERT_TRUE(matchOtherReader(kFilteringReader, filtering));
    COMMENDSrWriterServiceLocatorRW kept = sharedLocator(0);
    COMMENDSrWriterServiceLocatorRW left = sharedLocator(1);
    EXPECT_EQ(2, kept.remoteReaderCount);
    EXPECT_EQ(1, kept.filteredReaderCount) << "the reader still filters there";
    EXPECT_EQ(1, left.remoteReaderCount);
    EXPECT_EQ(0, left.filteredReaderCount);

    ASSERT_TRUE(remove(kFilteringReader));
    kept = sharedLocator(0);
    EXPECT_EQ(1, kept.remoteReaderCount);
    EXPECT_EQ(0, kept.filteredReaderCount);
}

} // namespace
