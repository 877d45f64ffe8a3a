#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceMatchFixture.h"

namespace {

class PsServiceLinkReaderTest : public PsServiceMatchFixture {
protected:
    PRESPsReader *reader(uint32_t objectId, bool reliable, int32_t topic = 0)
    {
        return addReader(objectId, reliable, topic, &readerRef);
    }
    QELBool link() { return PRESPsService_linkToRemoteWriter(service, &readerRef, worker); }
    MIGRtpsGuid channel(const MIGRtpsGuid &guid, int32_t i) const
    {
        MIGRtpsGuid c = guid;
        c.objectId += 256u * (uint32_t)i;
        return c;
    }
    bool topicQuerySession(const MIGRtpsGuid &remote, uint32_t readerId)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = readerId;
        bool flag = false;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
            flag = ((const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(cursor))->topicQuerySession != 0;
        }
        REDACursor_finish(cursor);
        return flag;
    }

    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_F(PsServiceLinkReaderTest, EveryChannelOfARemoteWriterGetsItsOwnRecord)
{
    PRESPsReader *r = reader(0x107, true);
    const MIGRtpsGuid remote = ownGuid(0x202);
    addRemoteWriter(remote, true, 3, true);
    ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu> log;
    ASSERT_TRUE(link());
    ASSERT_EQ(3, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(remote, i), 0x107, &rw));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_RELIABLE, rw.serviceFlags);
        EXPECT_EQ(-1, rw.historicalSn.high);
        EXPECT_EQ(0xFFFFFFFFu, rw.historicalSn.low);
        EXPECT_EQ(1u, rw.committedSn.low);
        EXPECT_EQ(0, memcmp(&remote, &rw.remoteWriterGuid, sizeof(remote)));
        /* Channel 0 serves the reader's own queue; 1 and 2 are TopicQuery channels. */
        EXPECT_EQ(i == 0 ? 0 : 1, rw.bestEffortOrDelegated);
        EXPECT_EQ(i == 0 ? 1 : 0, rw.waitsForHistoricalData);
        EXPECT_EQ(i != 0, topicQuerySession(channel(remote, i), 0x107));
        EXPECT_EQ(i == 0 ? 1 : 0, rw.counted);
        EXPECT_EQ(i == 0 ? 1 : 0, rw.raisedServiceCount);
    }
    EXPECT_EQ(1, r->pendingHistoricalCount);
    EXPECT_EQ(3, r->rrwRecordCount);
    EXPECT_EQ(3, remoteWriter(remote).matchedReaderCount);
    /* Linked channels are alive: a writer that then goes silent is counted down to its loss. */
    EXPECT_EQ(3, remoteWriter(remote).activeCount);
    EXPECT_EQ(1, service->readerMatchCount);
    EXPECT_EQ((std::vector<std::string>{"202/0", "302/0", "402/0"}), calls("reliable reader"));
    EXPECT_TRUE(log.contains("reader liveliness change to NEW ACTIVE\n"));
    EXPECT_TRUE(log.contains(" local 0x00000107 in reliable reader service\n"));
    /* Linking again changes nothing. */
    psMatchCalls().clear();
    ASSERT_TRUE(link());
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_EQ(1, service->readerMatchCount);
}

/*
 * A reader of a content-filtered topic and a remote writer with channel filters of the same class: each channel
 * begins only when its filter can meet the reader's, here {1, 0}.
 */
TEST_F(PsServiceLinkReaderTest, AChannelWhoseFilterCannotMeetTheReadersFilterStaysInactive)
{
    PRESPsReader *r = reader(0x107, true);
    PRESPsReaderContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    char className[] = "DDSSQL";
    char readerExpression[] = "x > 5";
    filter.property.filterClassName = className;
    filter.property.filterExpression = readerExpression;
    r->contentFilterPolicy = &filter;
    const MIGRtpsGuid remote = ownGuid(0x202);
    addRemoteWriter(remote, true, 2);
    const auto setFilters = [&](bool on) { setTwoFilteredChannels(remote, on, className); };
    setFilters(true);
    ASSERT_TRUE(link());
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(remote, 0), 0x107, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(remote, 1), 0x107, &rw));
    EXPECT_NE(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("reliable reader"));
    /* The writer's record and the reader keep nothing of the test's storage. */
    setFilters(false);
    r->contentFilterPolicy = nullptr;
}

TEST_F(PsServiceLinkReaderTest, AReliableReaderStaysInactiveWithABestEffortWriter)
{
    PRESPsReader *r = reader(0x107, true);
    const MIGRtpsGuid remote = ownGuid(0x202);
    addRemoteWriter(remote, false, 2);
    ASSERT_TRUE(link());
    for (int32_t i = 0; i < 2; ++i) {
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(remote, i), 0x107, &rw));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
        EXPECT_EQ(0, rw.matched);
    }
    EXPECT_EQ(1, r->requestedIncompatibleQos.totalCount);
    EXPECT_EQ(11, r->requestedIncompatibleQos.lastPolicyId);
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_EQ(0, service->readerMatchCount);
}

TEST_F(PsServiceLinkReaderTest, ABestEffortReaderIsToldTheBestEffortServiceAndStatelessReadersNothing)
{
    reader(0x107, false);
    const MIGRtpsGuid remote = ownGuid(0x202);
    addRemoteWriter(remote, true);
    ASSERT_TRUE(link());
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_BEST_EFFORT, rw.serviceFlags);
    for (uint32_t id : {0x23Cu, 0x33Du}) {
        reader(id, false);
        ASSERT_TRUE(link());
    }
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    EXPECT_EQ(PRES_STATUS_INCONSISTENT_TOPIC, PRESTopic_getStatusChanges(topics[0], worker));
}

class PsServiceLinkReaderLimitTest : public PsServiceLinkReaderTest {
protected:
    void customize() override { property.matchingReaderWriterPairs.allocation = {1, 2, 1}; }
};

TEST_F(PsServiceLinkReaderLimitTest, AFullServiceLogsTheMaximumForEachNewChannel)
{
    reader(0x107, true);
    addRemoteWriter(ownGuid(0x202), true);
    addRemoteWriter(ownGuid(0x302), true);
    addRemoteWriter(ownGuid(0x402), true, 2);
    PsServiceLogCapture log;
    ASSERT_TRUE(link());
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    EXPECT_EQ(2, service->readerMatchCount);
    const std::string text = log.output();
    const std::string line = "pres reader matching remote writer exceed maximum count 2\n";
    const size_t first = text.find(line);
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, text.find(line, first + 1)); /* one line per channel */
    EXPECT_EQ((std::vector<std::string>{"202/0", "302/0"}), calls("reliable reader"));
}

TEST_F(PsServiceLinkReaderTest, AnIncompleteRemoteWriterLinksNothing)
{
    reader(0x107, true);
    const MIGRtpsGuid remote = ownGuid(0x202);
    const REDAWeakReference writerRef = addRemoteWriter(remote, true);
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remote));
    ((PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr))->asserted = 0;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    EXPECT_TRUE(PRESPsService_linkToLocalReader(service, &writerRef, worker));
    EXPECT_TRUE(link());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
}

TEST_F(PsServiceLinkReaderTest, ANewRemoteWriterIsLinkedWithEveryReaderThatTakesPartInMatching)
{
    reader(0x107, true);
    PRESPsReader *off = reader(0x207, true);
    off->head.protocolFlags = 0;
    reader(0x307, true, 1);
    PRESPsReader *stateless = reader(0x000201C4u, false);
    stateless->head.protocolFlags = 0;
    const MIGRtpsGuid remote = ownGuid(0x102);
    const REDAWeakReference writerRef = addRemoteWriter(remote, true);
    ASSERT_TRUE(PRESPsService_linkToLocalReader(service, &writerRef, worker));
    EXPECT_EQ((std::vector<std::string>{"102/0"}), calls("reliable reader"));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    /* The stateless message reader is linked with its writer even without taking part in matching. */
    const MIGRtpsGuid anonymous = ownGuid(0x000201C3u);
    const REDAWeakReference anonymousRef = addRemoteWriter(anonymous, false);
    ASSERT_TRUE(PRESPsService_linkToLocalReader(service, &anonymousRef, worker));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, anonymous, 0x000201C4u, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_ANONYMOUS, rw.serviceFlags);
    EXPECT_EQ((std::vector<std::string>{"201c3/0"}), calls("anon reader"));
}

TEST_F(PsServiceLinkReaderTest, ALinkEventWaitsForTheSecurityChannel)
{
    reader(0x107, true);
    addRemoteWriter(ownGuid(0x202), true);
    participant->property.securityEnabled = 1;
    MIGRtpsGuid data = ownGuid(0x107); /* what enabling posts */
    const QELNtpTime now = {7, 0xFFFFFFF0u};
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {1, 1};
    PsServiceLogCapture log;
    EXPECT_EQ(1, PRESPsService_onLinkToRemoteEndpointEvent(&service->eventListeners[0].listener, &newTime, &newSnooze,
                                                           &now, &now, &now, &data, worker));
    EXPECT_EQ(8, newTime.sec); /* 43,000,000 fraction units later, carried into the seconds */
    EXPECT_EQ(0xFFFFFFF0u + 43000000u, newTime.frac);
    EXPECT_EQ(0, newSnooze.sec);
    EXPECT_EQ(0u, newSnooze.frac);
    EXPECT_TRUE(log.contains("security channel not ready: delaying event\n"));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    /* Exempt builtin endpoints go at once; so does everything once security is off. */
    participant->property.securityEnabled = 0;
    EXPECT_EQ(0, PRESPsService_onLinkToRemoteEndpointEvent(&service->eventListeners[0].listener, &newTime, &newSnooze,
                                                           &now, &now, &now, &data, worker));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    service->enabled = 0;
    EXPECT_EQ(0, PRESPsService_onLinkToRemoteEndpointEvent(&service->eventListeners[0].listener, &newTime, &newSnooze,
                                                           &now, &now, &now, &data, worker));
}

/* A remote writer with locator filters that announces its TopicQuery channel after its own channels. */
struct PsLinkReaderTopicQueryCase {
    int32_t filters;
    int32_t channels;
    int32_t topicQueryChannel;
};

class PsServiceLinkReaderTopicQueryTest : public PsServiceLinkReaderTest,
                                          public ::testing::WithParamInterface<PsLinkReaderTopicQueryCase> {
protected:
    void TearDown() override
    {
        /* The writer's record keeps nothing of the test's storage. */
        if (service != nullptr && remote.objectId != 0) {
            setRemoteWriterLocatorFilters(remote, nullptr, 0, "");
        }
        PsServiceLinkReaderTest::TearDown();
    }
    MIGRtpsGuid remote = {};
    PRESLocatorFilterQosPolicyEntry entries[2] = {};
};

/* The filter channels serve the reader's own queue; only the channel after them starts as a TopicQuery session. */
TEST_P(PsServiceLinkReaderTopicQueryTest, OnlyTheChannelAfterTheFilterChannelsIsLinkedAsTheTopicQueryChannel)
{
    const PsLinkReaderTopicQueryCase c = GetParam();
    reader(0x107, true);
    remote = ownGuid(0x202);
    addRemoteWriter(remote, true, c.channels, true);
    setRemoteWriterLocatorFilters(remote, entries, c.filters, "DDSSQL");
    ASSERT_TRUE(link());
    for (int32_t i = 0; i < c.channels; ++i) {
        SCOPED_TRACE(i);
        const bool topicQuery = i == c.topicQueryChannel;
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(remote, i), 0x107, &rw));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
        EXPECT_EQ(topicQuery, topicQuerySession(channel(remote, i), 0x107));
        EXPECT_EQ(topicQuery ? 1 : 0, rw.bestEffortOrDelegated);
        EXPECT_EQ(topicQuery ? 0 : 1, rw.waitsForHistoricalData);
    }
    ASSERT_EQ((size_t)c.channels, psMatchCalls().size());
    for (const PsMatchServiceCall &call : psMatchCalls()) {
        const int32_t i = (int32_t)((call.remoteObjectId - remote.objectId) / 256u);
        SCOPED_TRACE(i);
        /* A TopicQuery session starts from nothing; a channel from where the reader's queue stands. */
        const REDASequenceNumber expected =
            i == c.topicQueryChannel ? REDASequenceNumber{-1, 0xFFFFFFFFu} : REDASequenceNumber{0, 0};
        EXPECT_EQ(expected.high, call.lastReceivedSn.high);
        EXPECT_EQ(expected.low, call.lastReceivedSn.low);
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, PsServiceLinkReaderTopicQueryTest,
                         ::testing::Values(PsLinkReaderTopicQueryCase{0, 2, 1}, PsLinkReaderTopicQueryCase{1, 2, 1},
                                           PsLinkReaderTopicQueryCase{2, 3, 2}));

} // namespace
