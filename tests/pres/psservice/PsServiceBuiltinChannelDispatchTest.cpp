#include "pres/psservice/PsServiceBuiltinChannelFixture.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

namespace {

using PsBcLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, true, 0xFFu>;

const MIGRtpsGuidPrefix kPeer = {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
const MIGRtpsGuidPrefix kOther = {0x0D0D0D0Du, 0x0E0E0E0Eu, 0x0F0F0F0Fu};

PsBcLocator locator(int32_t kind, uint8_t last, uint32_t port)
{
    PsBcLocator l = {kind, {}, port};
    l.address[15] = last;
    return l;
}

PRESPsServiceRemoteLocator entry(const PsBcLocator &l, float loss)
{
    PRESPsServiceRemoteLocator e;
    memset(&e, 0, sizeof(e));
    e.locator.kind = l.kind;
    memcpy(e.locator.address, l.address, sizeof(l.address));
    e.locator.port = l.port;
    e.lossProbability = loss;
    return e;
}

/* A peer's remote readers and writers with locators; the reachability reports of the peer. */
class PsServiceBuiltinChannelDispatchTest : public PsServiceBuiltinChannelFixture {
protected:
    void setReaderLocators(const MIGRtpsGuid &guid, const std::vector<PRESPsServiceRemoteLocator> &multicast,
                           const std::vector<PRESPsServiceRemoteLocator> &unicast)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &guid));
        PRESPsServiceRemoteReaderRW *rw =
            (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        for (size_t i = 0; i < multicast.size(); ++i) {
            rw->multicastLocatorStorage[i] = multicast[i];
        }
        for (size_t i = 0; i < unicast.size(); ++i) {
            rw->unicastLocatorStorage[i] = unicast[i];
        }
        rw->multicastLocators = {PRES_LOCATOR_LIST_MAX, (int32_t)multicast.size(), rw->multicastLocatorStorage};
        rw->unicastLocators = {PRES_LOCATOR_LIST_MAX, (int32_t)unicast.size(), rw->unicastLocatorStorage};
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    void setWriterLocators(const MIGRtpsGuid &guid, const std::vector<PRESPsServiceRemoteLocator> &unicast)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &guid));
        PRESPsServiceRemoteWriterRW *rw =
            (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        for (size_t i = 0; i < unicast.size(); ++i) {
            rw->unicastLocatorStorage[i] = unicast[i];
        }
        rw->unicastLocators = {PRES_LOCATOR_LIST_MAX, (int32_t)unicast.size(), rw->unicastLocatorStorage};
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    std::vector<float> readerLosses(const MIGRtpsGuid &guid)
    {
        PRESPsServiceLocatorList multicast;
        PRESPsServiceUnicastLocatorList unicast;
        int32_t status = 0;
        EXPECT_TRUE(PRESPsService_getRemoteReaderLocators(service, &status, &multicast, &unicast, &guid, worker));
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, status);
        std::vector<float> out;
        for (int32_t i = 0; i < multicast.count; ++i) {
            out.push_back(multicast.entries[i].lossProbability);
        }
        for (int32_t i = 0; i < unicast.count; ++i) {
            out.push_back(unicast.entries[i].lossProbability);
        }
        return out;
    }
    std::vector<float> writerLosses(const MIGRtpsGuid &guid)
    {
        PRESPsServiceUnicastLocatorList unicast;
        int32_t status = 0;
        EXPECT_TRUE(PRESPsService_getRemoteWriterLocators(service, &status, &unicast, &guid, worker));
        std::vector<float> out;
        for (int32_t i = 0; i < unicast.count; ++i) {
            out.push_back(unicast.entries[i].lossProbability);
        }
        return out;
    }
    /* A report of kPeer naming locators reachable, sent by the writer writerPrefix. */
    QELBool report(const std::vector<PsBcLocator> &reachable, const MIGRtpsGuidPrefix &named = kPeer,
                   const MIGRtpsGuidPrefix &writerPrefix = kPeer)
    {
        PsBcSample sample = {};
        sample.participant[0] = named.hostId;
        sample.participant[1] = named.appId;
        sample.participant[2] = named.instanceId;
        sample.locatorCount = (int32_t)reachable.size();
        for (size_t i = 0; i < reachable.size(); ++i) {
            sample.locators[i] = reachable[i];
        }
        return dispatch(PRES_PS_SERVICE_REQUEST_TOPIC_NAME, PRES_PS_SERVICE_REQUEST_LOCATOR_REACHABILITY, sample,
                        infoFrom({writerPrefix, 0x00020082u}));
    }
    /* Modify events posted for remote endpoints, by object id. */
    std::vector<uint32_t> modified() const
    {
        std::vector<uint32_t> out;
        for (const PsBcPost &post : generator.posts) {
            if (post.listener == &service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT].listener) {
                PRESPsServiceLinkEventData data;
                memcpy(&data, post.storage, sizeof(data));
                out.push_back(data.objectId);
            }
        }
        return out;
    }
    void SetUp() override
    {
        PsServiceBuiltinChannelFixture::SetUp();
        /* Posts need a handler in the record: the matching layer's is not what these tests look at. */
        service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT].listener.onEvent = psNeverFired;
    }
    static int32_t psNeverFired(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                                const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *)
    {
        ADD_FAILURE() << "the test generator fires nothing";
        return 0;
    }

    const PsBcLocator multicastA = locator(1, 1, 7400);
    const PsBcLocator multicastB = locator(1, 2, 7401);
    const PsBcLocator unicastA = locator(1, 3, 7410);
    const PsBcLocator unicastB = locator(1, 4, 7411);
};

TEST_F(PsServiceBuiltinChannelDispatchTest, RequestsAndTopicsOfOtherServicesAreLeftToThemWithAWarning)
{
    struct Case {
        const char *topic;
        int32_t kind;
        const char *line;
    } cases[] = {
        {"DDSServiceRequest", 0, "Received unknown service request 0\n"},
        {"DDSServiceRequest", 3, "Received unknown service request 3\n"},
        {"ddsservicerequest", 2, "Received unknown builtin channel topic name ddsservicerequest\n"},
        {"Other", 1, "Received unknown builtin channel topic name Other\n"},
    };
    for (const Case &c : cases) {
        PsBcLogCapture log;
        PsBcSample sample = {};
        EXPECT_TRUE(dispatch(c.topic, c.kind, sample, infoFrom({kPeer, 0x00020082u}))) << c.topic << c.kind;
        EXPECT_TRUE(log.contains(c.line)) << log.output();
        EXPECT_FALSE(log.contains("Failed to dispatch")) << log.output();
    }
    EXPECT_EQ(0, forwarder.presLoansReturned);
}

TEST_F(PsServiceBuiltinChannelDispatchTest, OnlyTheReportedUnicastLocatorStaysReachableAndARepeatPostsNothing)
{
    const MIGRtpsGuid reader = {kPeer, 0x107u};
    addRemoteReader(reader, true);
    setReaderLocators(reader, {entry(multicastA, 0.0f), entry(multicastB, 0.0f)},
                      {entry(unicastA, 0.0f), entry(unicastB, 0.0f)});
    PsBcLogCapture log;
    ASSERT_TRUE(report({unicastB}));
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}), readerLosses(reader));
    EXPECT_EQ((std::vector<uint32_t>{0x07u}), modified()); /* the event names the entity kind */
    EXPECT_TRUE(
        log.contains("Dispatching locator reachability change for participant  (0xa0a0a0a,0xb0b0b0b,0xc0c0c0c)"))
        << log.output();
    EXPECT_TRUE(log.contains("Detected locator reachability change for remote reader  (0xa0a0a0a,0xb0b0b0b,0xc0c0c0c,"
                             "0x107)"));
    EXPECT_EQ(1, forwarder.presLoansReturned);

    generator.posts.clear();
    ASSERT_TRUE(report({unicastB}));
    EXPECT_TRUE(modified().empty());
    EXPECT_EQ(2, forwarder.presLoansReturned);
}

TEST_F(PsServiceBuiltinChannelDispatchTest, TheServiceRequestEndpointsKeepTheirLocatorsButTheSecureReaderDoesNot)
{
    struct Case {
        uint32_t objectId;
        bool reader;
        bool changed;
    } cases[] = {
        {0x00020087u, true, false},  {0xFF020087u, true, true},  {0x00020082u, false, false},
        {0xFF020082u, false, false}, {0x00000102u, false, true},
    };
    for (const Case &c : cases) {
        const MIGRtpsGuid guid = {kPeer, c.objectId};
        if (c.reader) {
            addRemoteReader(guid, true);
            setReaderLocators(guid, {}, {entry(unicastA, 0.0f)});
        } else {
            addRemoteWriter(guid, true);
            setWriterLocators(guid, {entry(unicastA, 0.0f)});
        }
    }
    ASSERT_TRUE(report({}));
    std::vector<uint32_t> expected;
    for (const Case &c : cases) {
        const MIGRtpsGuid guid = {kPeer, c.objectId};
        const std::vector<float> losses = c.reader ? readerLosses(guid) : writerLosses(guid);
        EXPECT_EQ((std::vector<float>{c.changed ? 1.0f : 0.0f}), losses) << std::hex << c.objectId;
        if (c.changed) {
            expected.push_back(c.objectId & 0xFFu);
        }
    }
    std::vector<uint32_t> posted = modified();
    std::sort(posted.begin(), posted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, posted);
}

TEST_F(PsServiceBuiltinChannelDispatchTest, AStoredNaNCountsAsAChange)
{
    const PsBcLocator l = unicastA;
    PRESPsServiceRemoteLocator entries[2] = {entry(l, NAN), entry(unicastB, 1.0f)};
    PRESLocatorReachabilityNode node;
    memset(&node, 0, sizeof(node));
    node.kind = l.kind;
    memcpy(node.address, l.address, sizeof(node.address));
    node.port = l.port;
    REDAInlineList reachable;
    REDAInlineList_init(&reachable);
    REDAInlineList_addNodeToBackEA(&reachable, &node.node);
    QELBool changed = QEL_FALSE;
    EXPECT_TRUE(PRESPsService_updateLocatorLossProbabilities(2, entries, &changed, &reachable));
    EXPECT_TRUE(changed);
    EXPECT_EQ(0.0f, entries[0].lossProbability);
    EXPECT_EQ(1.0f, entries[1].lossProbability);
    EXPECT_TRUE(PRESPsService_updateLocatorLossProbabilities(2, entries, &changed, &reachable));
    EXPECT_FALSE(changed);
    /* Same address and kind on another port is another locator. */
    node.port = l.port + 1;
    EXPECT_TRUE(PRESPsService_updateLocatorLossProbabilities(2, entries, &changed, &reachable));
    EXPECT_TRUE(changed);
    EXPECT_EQ(1.0f, entries[0].lossProbability);
    REDAInlineList_removeNodeEA(&node.node);
}

TEST_F(PsServiceBuiltinChannelDispatchTest, AReportIsIgnoredButItsLoanReturnedWhenItCannotBeUsed)
{
    const MIGRtpsGuidPrefix local = participant->guid.prefix;
    /* The peer's reader, and one of ours as our own writers match it. */
    const MIGRtpsGuid readers[] = {{kPeer, 0x107u}, {local, 0x107u}};
    for (const MIGRtpsGuid &reader : readers) {
        addRemoteReader(reader, true);
        setReaderLocators(reader, {}, {entry(unicastA, 0.0f)});
    }
    struct Case {
        const char *name;
        bool pingEnabled;
        int32_t instanceState;
        uint8_t validData;
        MIGRtpsGuidPrefix named;
        MIGRtpsGuidPrefix writer;
        const char *line;
    } cases[] = {
        {"ping channel not enabled", false, 1, 1, kPeer, kPeer, nullptr},
        {"not alive", true, 2, 1, kPeer, kPeer, nullptr},
        {"no valid data", true, 1, 0, kPeer, kPeer, nullptr},
        /* another participant may not mark the peer's locators unreachable */
        {"forged sender", true, 1, 1, kPeer, kOther,
         "dropping DDSServiceRequest sample: it names participant "
         "(0xa0a0a0a,0xb0b0b0b,0xc0c0c0c) but came from "
         "(0xd0d0d0d,0xe0e0e0e,0xf0f0f0f)\n"},
        /* what we told a peer of our locators, taken by our own reader, says nothing of how we reach ourselves */
        {"our own report to a peer", true, 1, 1, local, local, nullptr},
    };
    int32_t loans = 0;
    for (const Case &c : cases) {
        pingChannel.enabled = c.pingEnabled ? QEL_TRUE : QEL_FALSE;
        PsBcSample sample = {};
        sample.participant[0] = c.named.hostId;
        sample.participant[1] = c.named.appId;
        sample.participant[2] = c.named.instanceId;
        PRESReaderQueueSampleInfo info = infoFrom({c.writer, 0x00020082u});
        info.instanceState = c.instanceState;
        info.validData = c.validData;
        PsBcLogCapture log;
        EXPECT_TRUE(
            dispatch(PRES_PS_SERVICE_REQUEST_TOPIC_NAME, PRES_PS_SERVICE_REQUEST_LOCATOR_REACHABILITY, sample, info))
            << c.name;
        EXPECT_EQ(++loans, forwarder.presLoansReturned) << c.name;
        for (const MIGRtpsGuid &reader : readers) {
            EXPECT_EQ((std::vector<float>{0.0f}), readerLosses(reader)) << c.name;
        }
        EXPECT_TRUE(modified().empty()) << c.name;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line)) << log.output();
        }
    }
}

TEST_F(PsServiceBuiltinChannelDispatchTest, AFailedTransformFailsTheDispatchAndStillReturnsTheLoan)
{
    forwarder.failTransform = true;
    PsBcLogCapture log;
    EXPECT_FALSE(report({unicastA}));
    EXPECT_EQ(1, forwarder.presLoansReturned);
    EXPECT_TRUE(log.contains("failed to transform DDSServiceRequest sample\n"));
    EXPECT_TRUE(log.contains("Failed to dispatch DDSServiceRequest request\n"));
}

TEST_F(PsServiceBuiltinChannelDispatchTest, AFailedEventPostStopsTheUpdateAtThatRecord)
{
    const MIGRtpsGuid first = {kPeer, 0x107u};
    const MIGRtpsGuid second = {kPeer, 0x207u};
    for (const MIGRtpsGuid &g : {first, second}) {
        addRemoteReader(g, true);
        setReaderLocators(g, {}, {entry(unicastA, 0.0f)});
    }
    generator.fail = true;
    PsBcLogCapture log;
    EXPECT_FALSE(report({}));
    EXPECT_TRUE(log.contains("!add event\n"));
    EXPECT_TRUE(log.contains("!update readers locator reachability\n"));
    /* The first record is changed already; the walk ended there. */
    EXPECT_EQ((std::vector<float>{1.0f}), readerLosses(first));
    EXPECT_EQ((std::vector<float>{0.0f}), readerLosses(second));
}

TEST_F(PsServiceBuiltinChannelDispatchTest, LocatorGettersCopyTheListsOrReportTheMissingRecord)
{
    const MIGRtpsGuid reader = {kPeer, 0x107u};
    addRemoteReader(reader, true);
    setReaderLocators(reader, {entry(multicastA, 0.0f)}, {entry(unicastA, 1.0f), entry(unicastB, 0.0f)});
    PRESPsServiceLocatorList multicast;
    PRESPsServiceUnicastLocatorList unicast;
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_getRemoteReaderLocators(service, &status, &multicast, &unicast, &reader, worker));
    EXPECT_EQ(1, multicast.count);
    EXPECT_EQ(2, unicast.count);
    EXPECT_EQ(7411u, unicast.entries[1].locator.port);
    const MIGRtpsGuid unknown = {kPeer, 0x307u};
    PsBcLogCapture log;
    EXPECT_FALSE(PRESPsService_getRemoteReaderLocators(service, &status, &multicast, &unicast, &unknown, worker));
    EXPECT_NE(PRES_PS_SERVICE_RETCODE_OK, status);
    EXPECT_NE(PRES_PS_SERVICE_RETCODE_ERROR, status); /* the table's not-found reason */
    EXPECT_FALSE(PRESPsService_getRemoteWriterLocators(service, &status, &unicast, &unknown, worker));
    EXPECT_EQ("", log.output()); /* a missing record is not an error */

    /* Only the reachable ones become destinations, in their order. */
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &reader));
    const PRESPsServiceRemoteReaderRW *rw =
        (const PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    COMMENDSrWriterServiceLocatorNode nodes[4];
    REDAInlineList list;
    int32_t counter = 1;
    PRESPsService_collectReachableLocators(&counter, nodes, &list, &rw->unicastLocators);
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    EXPECT_EQ(2, counter);
    ASSERT_EQ(1, REDAInlineList_getSize(&list));
    EXPECT_EQ(&nodes[1].node, REDAInlineList_getFirst(&list));
    EXPECT_EQ(7411u, nodes[1].locator.port);
}

TEST_F(PsServiceBuiltinChannelDispatchTest, GenericMessagesForOthersOrOfUnknownKindsAreIgnored)
{
    const MIGRtpsGuidPrefix &own = participant->guid.prefix;
    struct Case {
        int32_t kind;
        MIGRtpsGuidPrefix destination;
        MIGRtpsGuidPrefix source;
        const char *line;
    } cases[] = {
        {7, {0, 0, 0}, kPeer, "not supported serviceId 7 (UNKNOWN)\n"},
        {0, own, kPeer, "not supported serviceId 0 (UNKNOWN)\n"},
        {3, kOther, kPeer, nullptr},
        /* tokens in another's name */
        {3, own, kOther, "dropping [ParticipantGenericMessage] sample"},
        {4, {0, 0, 0}, kOther, "dropping [ParticipantGenericMessage] sample"},
    };
    for (const Case &c : cases) {
        PsBcSample sample = {};
        sample.header.destinationParticipantGuid[0] = c.destination.hostId;
        sample.header.destinationParticipantGuid[1] = c.destination.appId;
        sample.header.destinationParticipantGuid[2] = c.destination.instanceId;
        sample.header.identity.guid[0] = c.source.hostId;
        sample.header.identity.guid[1] = c.source.appId;
        sample.header.identity.guid[2] = c.source.instanceId;
        memcpy(sample.header.sourceEndpointGuid, sample.header.identity.guid, 12);
        PsBcLogCapture log;
        EXPECT_TRUE(dispatch(PRES_SECURITY_CHANNEL_TYPE_NAME, c.kind, sample, infoFrom({kPeer, 0xFF0202C3u})))
            << c.kind;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line)) << log.output();
        }
        EXPECT_FALSE(log.contains("security: received")) << log.output();
        EXPECT_TRUE(generator.posts.empty());
    }
    EXPECT_EQ(0, forwarder.presLoansReturned); /* a generic message's form lends nothing */
}

TEST_F(PsServiceBuiltinChannelDispatchTest, AParticipantMessageFromItsOwnWriterReachesTheParticipant)
{
    PsBcSample sample = {};
    sample.header.identity.guid[0] = kPeer.hostId;
    sample.header.identity.guid[1] = kPeer.appId;
    sample.header.identity.guid[2] = kPeer.instanceId;
    PsBcLogCapture log;
    EXPECT_TRUE(dispatch(PRES_SECURITY_CHANNEL_TYPE_NAME, 3, sample, infoFrom({kPeer, 0xFF0202C3u})));
    EXPECT_TRUE(log.contains("[Local Participant: 1020304 5060708 90a0b0c] [Remote Participant: a0a0a0a b0b0b0b "
                             "c0c0c0c] security: received participant key material\n"))
        << log.output();
}

} // namespace
