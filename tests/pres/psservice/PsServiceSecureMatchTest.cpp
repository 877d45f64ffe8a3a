#include "pres/psservice/PsServiceBuiltinChannelFixture.h"

namespace {

using PsSecLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

int g_localEndpointHandle;

/* Where the tokens' publication-matched call found the writer's record: its area held by the calling worker. */
REDAExclusiveArea *g_writerRecordArea;
int g_matchedCalls;
int g_matchedCallsInArea;

void psSecRecordMatchedCall(const PRESPsWriterListener *, PRESLocalEndpoint *, const void *, REDAWorker *worker)
{
    ++g_matchedCalls;
    if (g_writerRecordArea != nullptr && REDAWorker_holdsExclusiveArea(worker, g_writerRecordArea)) {
        ++g_matchedCallsInArea;
    }
}

/*
 * A participant with the security suite, a crypto plug-in and a security channel; the remote endpoints belong to
 * the participant itself, whose own key material stands for an authenticated peer's.
 */
class PsServiceSecureMatchTest : public PsServiceBuiltinChannelFixture {
protected:
    bool secure() const override { return true; }

    static PRESPsEndpointSecurity localSecurity(bool withHandle = true)
    {
        PRESPsEndpointSecurity security = {};
        security.handle = withHandle ? &g_localEndpointHandle : nullptr;
        return security;
    }
    static PRESPsServiceMatchKey key(const MIGRtpsGuid &remote, uint32_t local)
    {
        PRESPsServiceMatchKey k = {};
        memcpy(k.remoteGuid, &remote, sizeof(k.remoteGuid));
        k.localObjectId = local;
        return k;
    }
    /* A tokens message from remote to the local endpoint, as the crypto-token event decodes it. */
    static PsBcSample tokens(int32_t id, const MIGRtpsGuid &remote, const MIGRtpsGuid &local)
    {
        PsBcSample sample = {};
        sample.id = id;
        memcpy(sample.header.identity.guid, &remote.prefix, 12);
        sample.header.identity.guid[3] = 0xFF0202C3u;
        setGuid(sample.header.sourceEndpointGuid, remote);
        setGuid(sample.header.destinationEndpointGuid, local);
        memcpy(sample.header.destinationParticipantGuid, &local.prefix, 12);
        return sample;
    }
    void receive(const PsBcSample &sample)
    {
        PRESPsService_processEndpointCryptoTokens(service, &sample.header, &sample, worker);
    }
    /* Runs every crypto-token event posted so far, as the event thread would. */
    void runTokenEvents()
    {
        const QELEventListener *record =
            &service->eventListeners[PRES_PS_SERVICE_EVENT_PROCESS_ENDPOINT_CRYPTO_TOKENS].listener;
        std::vector<PsBcPost> posts;
        posts.swap(generator.posts);
        for (PsBcPost &post : posts) {
            if (post.listener == record) {
                QELNtpTime t = {0, 0};
                EXPECT_EQ(0, record->onEvent(record, &t, &t, &t, &t, &t, post.storage, worker));
            }
        }
    }
    /* A remote reader whose endpoint attributes protect its submessages. */
    void addProtectedRemoteReader(const MIGRtpsGuid &guid)
    {
        addRemoteReader(guid, true);
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &guid));
        PRESPsServiceRemoteReaderRO *ro = (PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(cursor);
        ro->securityInfo.endpointAttributes = 0x80000018u;
        REDACursor_finish(cursor);
    }
    int32_t trackedSamples() const { return REDAInlineList_getSize(&channel->trackedSamples); }
};

TEST_F(PsServiceSecureMatchTest, AWriterSendsOneTokensMessagePerSessionAndItsRemovalGivesEverythingBack)
{
    const MIGRtpsGuid reader = ownGuid(0x207u);
    const PRESPsServiceMatchKey k = key(reader, 0x102u);
    const PRESPsEndpointSecurity security = localSecurity();
    PRESPsServiceMatchRW match;
    memset(&match, 0, sizeof(match));
    ASSERT_TRUE(PRESPsService_assertMatchSecurity(service, &security, QEL_TRUE, &k, 3, &match, worker));
    EXPECT_EQ((std::vector<uint32_t>{0x102u, 0x202u, 0x302u}), crypto.createdFor);
    EXPECT_EQ((std::vector<uint32_t>{0x207u, 0x207u, 0x207u}), crypto.createdTo);
    EXPECT_EQ((std::vector<int32_t>{0x102, 0x202, 0x302}), writeService.written);
    EXPECT_NE(nullptr, match.security.remoteCryptoHandle);
    EXPECT_NE(nullptr, match.security.sessionNodes[0]);
    EXPECT_EQ(0, match.tokensComplete); /* the peer's tokens are still to come */
    EXPECT_EQ(1, forwarder.liveSamples);

    const MIGRtpsGuid writer = ownGuid(0x102u);
    EXPECT_TRUE(PRESPsService_removeMatchSecurity(service, &writer, &reader, &match, 3, worker));
    EXPECT_EQ(nullptr, match.security.remoteCryptoHandle);
    EXPECT_EQ(nullptr, match.securityMessage);
    for (void *nodes : match.security.sessionNodes) {
        EXPECT_EQ(nullptr, nodes);
    }
    EXPECT_EQ(1, crypto.unregistered);
    EXPECT_EQ(0, forwarder.liveSamples);
}

TEST_F(PsServiceSecureMatchTest, RegistrationOutcomesByEndpoint)
{
    struct Case {
        const char *name;
        uint32_t local;
        uint32_t remote;
        int32_t count;
        bool localHandle;
        bool complete;
        std::vector<uint32_t> createdFor;
        std::vector<uint32_t> createdTo;
    } cases[] = {
        {"secure message writer", 0xFF0202C3u, 0xFF0202C4u, 1, true, true, {}, {}},
        {"secure message reader", 0xFF0202C4u, 0xFF0202C3u, 1, true, true, {}, {}},
        /* the peer knows its writer by the writer's own id, not by the session's key */
        {"reader of a third session", 0x107u, 0x102u + 0x200u, 2, true, false, {0x107u}, {0x102u}},
        {"endpoint without key material", 0x102u, 0x207u, 1, false, false, {}, {}},
        {"writer without sessions", 0x102u, 0x207u, 0, true, false, {}, {}},
    };
    for (const Case &c : cases) {
        crypto.createdFor.clear();
        crypto.createdTo.clear();
        const PRESPsServiceMatchKey k = key(ownGuid(c.remote), c.local);
        const PRESPsEndpointSecurity security = localSecurity(c.localHandle);
        PRESPsServiceMatchRW match;
        memset(&match, 0, sizeof(match));
        EXPECT_TRUE(PRESPsService_assertMatchSecurity(service, &security, QEL_TRUE, &k, c.count, &match, worker))
            << c.name;
        EXPECT_EQ(c.complete ? 1 : 0, match.tokensComplete) << c.name;
        EXPECT_EQ(c.createdFor, crypto.createdFor) << c.name;
        EXPECT_EQ(c.createdTo, crypto.createdTo) << c.name;
        const MIGRtpsGuid local = ownGuid(c.local);
        const MIGRtpsGuid remote = ownGuid(c.remote);
        EXPECT_TRUE(PRESPsService_removeMatchSecurity(service, &local, &remote, &match, c.count, worker)) << c.name;
    }
}

TEST_F(PsServiceSecureMatchTest, AFailedTokenExchangeUndoesTheRegistration)
{
    crypto.failCreate = true;
    const PRESPsServiceMatchKey k = key(ownGuid(0x207u), 0x102u);
    const PRESPsEndpointSecurity security = localSecurity();
    PRESPsServiceMatchRW match;
    memset(&match, 0, sizeof(match));
    PsSecLogCapture log;
    EXPECT_FALSE(PRESPsService_assertMatchSecurity(service, &security, QEL_TRUE, &k, 2, &match, worker));
    EXPECT_TRUE(log.contains("[Local Participant: 1020304 5060708 90a0b0c | Local Endpoint: 102] [Remote Participant: "
                             "1020304 5060708 90a0b0c | Remote Endpoint: 207] !security function assert local "
                             "datawriter crypto tokens\n"))
        << log.output();
    EXPECT_EQ(nullptr, match.security.remoteCryptoHandle);
    EXPECT_EQ(nullptr, match.securityMessage);
    EXPECT_EQ(1, crypto.unregistered);
    EXPECT_TRUE(writeService.written.empty());
    EXPECT_EQ(0, forwarder.liveSamples);
}

TEST_F(PsServiceSecureMatchTest, EarlyTokensWaitForTheRegistrationWhichAppliesTheLastOnes)
{
    addWriter(0x102u, true);
    addReader(0x107u, true);
    struct Case {
        const char *name;
        uint32_t local;
        uint32_t remote;
        int32_t pendingTable;
    } cases[] = {
        {"remote reader's tokens for a local writer", 0x102u, 0x207u, PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING},
        {"remote writer's tokens for a local reader", 0x107u, 0x302u, PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING},
    };
    for (const Case &c : cases) {
        crypto.applied.clear();
        const MIGRtpsGuid remote = ownGuid(c.remote);
        const MIGRtpsGuid local = ownGuid(c.local);
        PsSecLogCapture log;
        receive(tokens(11, remote, local));
        receive(tokens(12, remote, local));
        EXPECT_TRUE(log.contains("security: remote endpoint not discovered yet.\n")) << log.output();
        EXPECT_EQ(1, records(c.pendingTable)) << c.name;
        EXPECT_TRUE(crypto.applied.empty()) << c.name;

        const PRESPsServiceMatchKey k = key(remote, c.local);
        const PRESPsEndpointSecurity security = localSecurity();
        PRESPsServiceMatchRW match;
        memset(&match, 0, sizeof(match));
        ASSERT_TRUE(PRESPsService_assertMatchSecurity(service, &security, QEL_TRUE, &k, 1, &match, worker)) << c.name;
        EXPECT_EQ((std::vector<int32_t>{12}), crypto.applied) << c.name;
        EXPECT_EQ(1, match.tokensComplete) << c.name;
        EXPECT_EQ(0, records(c.pendingTable)) << c.name;
        EXPECT_TRUE(PRESPsService_removeMatchSecurity(service, &local, &remote, &match, 1, worker)) << c.name;
    }
}

TEST_F(PsServiceSecureMatchTest, RefusedEarlyTokensStayPendingAndFailTheRegistration)
{
    addWriter(0x102u, true);
    const MIGRtpsGuid reader = ownGuid(0x207u);
    receive(tokens(11, reader, ownGuid(0x102u)));
    crypto.failApply = true;
    const PRESPsServiceMatchKey k = key(reader, 0x102u);
    const PRESPsEndpointSecurity security = localSecurity();
    PRESPsServiceMatchRW match;
    memset(&match, 0, sizeof(match));
    PsSecLogCapture log;
    EXPECT_FALSE(PRESPsService_assertMatchSecurity(service, &security, QEL_TRUE, &k, 1, &match, worker));
    EXPECT_TRUE(log.contains("!set remote endpoint crypto tokens\n"));
    EXPECT_TRUE(log.contains("!removePendingMatch\n"));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING));
    EXPECT_EQ(nullptr, match.security.remoteCryptoHandle);
}

TEST_F(PsServiceSecureMatchTest, RemovingAnEndpointRemovesItsPendingRecordsAndNoOthers)
{
    addWriter(0x102u, true);
    addWriter(0x202u, true);
    addReader(0x107u, true);
    const MIGRtpsGuid readerA = ownGuid(0x307u);
    const MIGRtpsGuid readerB = ownGuid(0x407u);
    receive(tokens(1, readerA, ownGuid(0x102u)));
    receive(tokens(2, readerA, ownGuid(0x202u)));
    receive(tokens(3, readerB, ownGuid(0x102u)));
    receive(tokens(4, ownGuid(0x502u), ownGuid(0x107u)));
    EXPECT_EQ(3, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING));

    int32_t reason = 0;
    PRESPsService_removeRemoteEndpointPendingMatches(service, &readerA, &reason, worker);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING));
    const MIGRtpsGuid last = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0x07u};
    PRESPsService_removeRemoteEndpointPendingMatches(service, &last, &reason, worker);
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_NOT_FOUND, reason);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING));

    PRESPsService_removeLocalEndpointPendingMatches(service, 0x102u, nullptr, worker);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING));
}

/*
 * Tokens kept for a local endpoint whose remote peer was never discovered belong to that endpoint: they go with it,
 * not when the remote endpoint that may never come is removed, nor with the participant.
 */
TEST_F(PsServiceSecureMatchTest, DestroyingALocalEndpointGivesBackTheTokensKeptForIt)
{
    const struct {
        const char *name;
        int32_t groupKind;
        uint32_t objectId;
        uint32_t remote;
        int32_t pendingTable;
    } cases[] = {
        {"writer", 0x08, 0x00001102u, 0x207u, PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING},
        {"reader", 0x09, 0x00001107u, 0x302u, PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING},
    };
    suite.returnEndpointAttributes = [](PRESParticipant *, void *, int32_t) -> QELBool { return QEL_TRUE; };
    for (const bool withTheGroupsOthers : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(withTheGroupsOthers ? "every endpoint of the group destroyed" : "the endpoint destroyed");
            int32_t status = 0;
            PRESPsGroupEntity *group =
                PRESPsService_createGroup(service, &status, 0, c.groupKind, nullptr, nullptr, 0, nullptr, worker);
            ASSERT_NE(nullptr, group) << c.name;
            PRESPsWriterProperty writer;
            PRESPsReaderProperty reader;
            memset(&writer, 0, sizeof(writer));
            memset(&reader, 0, sizeof(reader));
            for (auto *q : {&writer.qos.liveliness, &reader.qos.liveliness}) {
                q->lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
                q->assertions_per_lease_duration = 1;
            }
            writer.qos.reliability.kind = reader.qos.reliability.kind = 1;
            writer.qos.history.depth = reader.qos.history.depth = 1;
            const PRESPsServiceLocalEndpointArguments args = {REDA_WEAK_REFERENCE_INITIALIZER,
                                                              c.groupKind == 0x08 ? (const void *)&writer : &reader,
                                                              nullptr, 0, nullptr};
            PRESLocalEndpoint *endpoint = PRESPsService_createLocalEndpoint(
                &service->table, &status, (int32_t)c.objectId, &group->head, nullptr, &typePlugin, &args, worker);
            ASSERT_NE(nullptr, endpoint) << c.name;
            const int32_t samples = forwarder.liveSamples;
            receive(tokens(7, ownGuid(c.remote), ownGuid(c.objectId)));
            ASSERT_EQ(1, records(c.pendingTable)) << c.name;

            if (withTheGroupsOthers) {
                EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, group, worker)) << c.name;
            } else {
                EXPECT_TRUE(
                    PRESPsService_destroyLocalEndpoint(&service->table, &status, &group->head, endpoint, worker))
                    << c.name;
            }
            EXPECT_EQ(0, records(c.pendingTable)) << c.name;
            /* The removed record gives its message back when the database's clean-up finalizes it. */
            REDADatabase_cleanup(database, nullptr, worker);
            EXPECT_EQ(samples, forwarder.liveSamples) << c.name;
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, group, worker)) << c.name;
        }
}

TEST_F(PsServiceSecureMatchTest, TokensForAnEndpointThatIsGoneAreDropped)
{
    PsSecLogCapture log;
    receive(tokens(1, ownGuid(0x207u), ownGuid(0x502u)));
    EXPECT_TRUE(log.contains("security: destination endpoint of crypto tokens no longer exists\n")) << log.output();
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING));
}

TEST_F(PsServiceSecureMatchTest, TokensOverTheGenericMessagePathCompleteALinkedMatch)
{
    PRESPsWriter *w = addWriter(0x102u, true);
    w->endpointEntity.security.handle = &g_localEndpointHandle;
    const MIGRtpsGuid reader = ownGuid(0x207u);
    addProtectedRemoteReader(reader);
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 1, worker);
        const uint32_t writerKey[2] = {0x08u, 0x102u};
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, writerKey));
        ASSERT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &writerRef));
        g_writerRecordArea = REDACursor_getRecordExclusiveArea(cursor);
        REDACursor_finish(cursor);
    }
    /* The matched status is changed where other matches change it: under the writer's record area. */
    PRESPsWriterListener listener = {};
    listener.onPublicationMatched = psSecRecordMatchedCall;
    w->head.listener = &listener;
    w->head.listenerMask = PRES_PS_STATUS_PUBLICATION_MATCHED;
    g_matchedCalls = 0;
    g_matchedCallsInArea = 0;
    PsSecLogCapture log;
    ASSERT_TRUE(PRESPsService_linkToRemoteReader(service, &writerRef, worker));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, reader, 0x102u, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(0, rw.tokensComplete);
    EXPECT_EQ(0, w->publicationMatched.currentCount); /* linked, not reported without the peer's tokens */
    EXPECT_EQ((std::vector<int32_t>{0x102}), writeService.written);

    /* The reader's tokens arrive as a generic message from its participant's writer. */
    const PsBcSample message = tokens(21, reader, ownGuid(0x102u));
    ASSERT_TRUE(dispatch(PRES_SECURITY_CHANNEL_TYPE_NAME, PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS, message,
                         infoFrom({reader.prefix, 0xFF0202C3u})));
    EXPECT_EQ(1, trackedSamples());
    EXPECT_TRUE(crypto.applied.empty()); /* not on the receiving thread */
    runTokenEvents();
    EXPECT_EQ((std::vector<int32_t>{21}), crypto.applied);
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, reader, 0x102u, &rw));
    EXPECT_EQ(1, rw.tokensComplete);
    EXPECT_EQ(1, rw.counted);
    EXPECT_EQ(1, w->publicationMatched.currentCount);
    EXPECT_EQ(1, g_matchedCalls);
    EXPECT_EQ(1, g_matchedCallsInArea);
    EXPECT_TRUE(log.contains("writer liveliness change to NEW_ACTIVE\n")) << log.output();
    EXPECT_EQ(0, trackedSamples()); /* the event gave the copy back */

    /* Tokens again change nothing more. */
    ASSERT_TRUE(dispatch(PRES_SECURITY_CHANNEL_TYPE_NAME, PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS, message,
                         infoFrom({reader.prefix, 0xFF0202C3u})));
    runTokenEvents();
    EXPECT_EQ(1, w->publicationMatched.currentCount);
    EXPECT_EQ(1, g_matchedCalls);
    EXPECT_EQ(0, trackedSamples());
    w->head.listener = nullptr;
    w->head.listenerMask = 0;

    const MIGRtpsGuid writer = ownGuid(0x102u);
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
    const PRESPsServiceMatchKey k = key(reader, 0x102u);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &k));
    PRESPsServiceMatchRW *live = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    EXPECT_TRUE(PRESPsService_removeMatchSecurity(service, &writer, &reader, live, 1, worker));
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
}

TEST_F(PsServiceSecureMatchTest, TheTokenEventAlwaysGivesTheCopyBack)
{
    addWriter(0x102u, true);
    const PsBcSample message = tokens(31, ownGuid(0x207u), ownGuid(0x102u));
    struct Case {
        const char *name;
        bool enabled;
        bool failTransform;
        bool stored;
        const char *line;
    } cases[] = {
        {"disabled service", false, false, false, nullptr},
        {"untransformable sample", true, true, false, "failed to transform [ParticipantGenericMessage] sample\n"},
        {"enabled service", true, false, true, nullptr},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(dispatch(PRES_SECURITY_CHANNEL_TYPE_NAME, PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS, message,
                             infoFrom({participant->guid.prefix, 0xFF0202C3u})))
            << c.name;
        ASSERT_EQ(1, trackedSamples()) << c.name;
        service->enabled = c.enabled ? 1 : 0;
        forwarder.failTransform = c.failTransform;
        PsSecLogCapture log;
        runTokenEvents();
        service->enabled = 1;
        forwarder.failTransform = false;
        EXPECT_EQ(0, trackedSamples()) << c.name;
        EXPECT_EQ(c.stored ? 1 : 0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING)) << c.name;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.contains(c.line)) << log.output();
        }
    }
}

TEST_F(PsServiceSecureMatchTest, AnUnpostedTokenEventGivesTheCopyBackAndFails)
{
    generator.fail = true;
    const PsBcSample message = tokens(41, ownGuid(0x207u), ownGuid(0x102u));
    PsSecLogCapture log;
    EXPECT_FALSE(dispatch(PRES_SECURITY_CHANNEL_TYPE_NAME, PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS, message,
                          infoFrom({participant->guid.prefix, 0xFF0202C3u})));
    EXPECT_TRUE(log.contains("!add event\n"));
    EXPECT_TRUE(log.contains("Failed to dispatch [ParticipantGenericMessage] request\n"));
    EXPECT_EQ(0, trackedSamples());
}

} // namespace
