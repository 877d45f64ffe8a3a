#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/ParticipantDiscoveryPlugin.h"

namespace {

const MIGRtpsGuid kPeerParticipant = {{0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu}, DISC_PARTICIPANT_OBJECT_ID};
const MIGRtpsGuid kOtherParticipant = {{0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu}, DISC_PARTICIPANT_OBJECT_ID};

/* Two participant plug-ins (plugins 0, 1) and two endpoint plug-ins (plugins 2, 3). */
class ParticipantDiscoveryTest : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        pdp[0] = registerPdp(&plugins[0]);
        pdp[1] = registerPdp(&plugins[1]);
        edp[0] = registerEdp(&plugins[2]);
        edp[1] = registerEdp(&plugins[3]);
        for (auto *registration : {(void *)pdp[0], (void *)pdp[1], (void *)edp[0], (void *)edp[1]}) {
            ASSERT_NE(nullptr, registration);
        }
        memset(&parameters, 0, sizeof(parameters));
        parameters.metatraffic_unicast_locators.count = 1;
        parameters.metatraffic_unicast_locators.locator[0].kind = 1;
        parameters.metatraffic_unicast_locators.locator[0].port = 7410;
        parameters.vendor_number = 1;
        info = {{2, 1, 0, 0, 0}};
        origin = {{kPeerParticipant.prefix, 0x000100C2u}, {0, 0u}};
    }
    DISCBuiltinTopicParticipantData announcement(const MIGRtpsGuid &guid)
    {
        DISCBuiltinTopicParticipantData data;
        memset(&data, 0, sizeof(data));
        data.key = guid;
        data.parameters = &parameters;
        return data;
    }
    QELBool assertBy(int plugin, const MIGRtpsGuid &guid, QELBool *ignored = nullptr, int32_t *status = nullptr,
                     const DISCCookieHandle *cookie = nullptr)
    {
        const DISCBuiltinTopicParticipantData data = announcement(guid);
        return DISCParticipantDiscoveryPlugin_assertRemoteParticipant(pdp[plugin], status, ignored, &data, &origin,
                                                                      cookie, &info, worker);
    }
    void clearCalls()
    {
        for (TestPlugin &plugin : plugins) {
            plugin.calls.clear();
        }
    }

    DISCPdpRegistration *pdp[2] = {};
    DISCEdpRegistration *edp[2] = {};
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCParticipantDiscoveryInfo info;
    DISCSampleOrigin origin;
};

} // namespace

TEST_F(ParticipantDiscoveryTest, OwnParticipantIsRefusedWithStatusThree)
{
    int32_t status = 0;
    EXPECT_FALSE(assertBy(0, participant->guid, nullptr, &status));
    EXPECT_EQ(3, status);
    DISCRemoteParticipantRW record;
    EXPECT_FALSE(remoteParticipant(participant->guid, &record));
    EXPECT_EQ(0, scriptedParticipants().asserts);
}

TEST_F(ParticipantDiscoveryTest, OtherDomainsAreIgnoredSilently)
{
    const struct {
        int32_t checkDomain;
        int32_t domainId;
        const char *tag;
        QELBool ignored;
    } cases[] = {
        {1, 5, nullptr, QEL_TRUE}, {1, -1, nullptr, QEL_FALSE}, {1, 0, "blue", QEL_TRUE},
        {1, 0, "", QEL_FALSE},     {0, 5, nullptr, QEL_TRUE},   {0, 0, nullptr, QEL_FALSE},
    };
    for (const auto &c : cases) {
        manager->property.checkDomain = c.checkDomain;
        parameters.domain_id = c.domainId;
        parameters.domain_tag = c.tag;
        QELBool ignored = QEL_FALSE;
        const int assertsBefore = scriptedParticipants().asserts;
        DiscLogCapture log;
        EXPECT_TRUE(assertBy(0, kPeerParticipant, &ignored));
        EXPECT_EQ(c.ignored, ignored) << c.checkDomain << " " << c.domainId;
        DISCRemoteParticipantRW record;
        EXPECT_EQ(!c.ignored, remoteParticipant(kPeerParticipant, &record)) << c.checkDomain << " " << c.domainId;
        EXPECT_EQ(assertsBefore + (c.ignored ? 0 : 1), scriptedParticipants().asserts);
        /* checked before anything else: not even the discovery line */
        EXPECT_EQ(c.checkDomain && c.ignored, !log.contains("plugin discovered/updated remote participant"));
        if (!c.ignored) {
            ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipant(pdp[0], nullptr, &kPeerParticipant,
                                                                               &origin, &info, worker));
        }
    }
}

TEST_F(ParticipantDiscoveryTest, ReannouncementsCallListenersOnlyWhenSomethingChanged)
{
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    EXPECT_EQ((std::vector<std::string>{"discovered"}), plugins[0].calls);
    EXPECT_EQ((std::vector<std::string>{"discovered"}), plugins[1].calls);
    EXPECT_EQ((std::vector<std::string>{"offered 0"}), plugins[2].calls);
    EXPECT_EQ((std::vector<std::string>{"offered 1"}), plugins[3].calls);
    DISCRemoteParticipantRW first;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &first));
    EXPECT_EQ(2, first.info.word[0]);

    clearCalls();
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(plugins[i].calls.empty()) << i;
    }
    DISCRemoteParticipantRW again;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &again));
    EXPECT_EQ(first.serial + 1, again.serial);

    parameters.vendor_number = 2;
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    EXPECT_EQ((std::vector<std::string>{"discovered"}), plugins[1].calls);
    EXPECT_EQ((std::vector<std::string>{"offered 0"}), plugins[2].calls);

    clearCalls();
    parameters.metatraffic_unicast_locators.count = 2;
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    EXPECT_EQ((std::vector<std::string>{"remote changed from 1 locators"}), plugins[0].calls);
    EXPECT_EQ((std::vector<std::string>{"remote changed from 1 locators"}), plugins[1].calls);
    EXPECT_EQ((std::vector<std::string>{"offered 1"}), plugins[3].calls);
}

TEST_F(ParticipantDiscoveryTest, UnregistrationTakesEffectWhenTheLastPluginLetsGo)
{
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    plugins[3].accepts = QEL_FALSE;
    ASSERT_TRUE(assertBy(1, kPeerParticipant));
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(2, record.assertedCount);
    EXPECT_EQ((std::vector<std::string>{"discovered", "discovered"}), plugins[0].calls);

    /* an endpoint the first endpoint plug-in asserted for the participant */
    knownRemoteParticipants().insert(prefixKey(kPeerParticipant.prefix));
    DISCBuiltinTopicPublicationParameterData publicationParameters;
    memset(&publicationParameters, 0, sizeof(publicationParameters));
    const DISCBuiltinTopicPublicationData writer = {
        kPeerParticipant, {kPeerParticipant.prefix, 0x00000102u}, &publicationParameters};
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(edp[0], nullptr, &writer, &origin, nullptr, worker));

    clearCalls();
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(pdp[0], nullptr, &kPeerParticipant, &origin,
                                                                           &info, worker));
    EXPECT_EQ((std::vector<std::string>{"participant unregistered accepted"}), plugins[2].calls);
    EXPECT_EQ((std::vector<std::string>{"participant unregistered accepted"}), plugins[3].calls);
    EXPECT_EQ(0, scriptedParticipants().unregisters);
    EXPECT_EQ(0, service.unregisters);
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(1, record.assertedCount);

    clearCalls();
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(pdp[1], nullptr, &kPeerParticipant, &origin,
                                                                           &info, worker));
    EXPECT_EQ((std::vector<std::string>{"participant unregistered accepted fully"}), plugins[2].calls);
    EXPECT_EQ((std::vector<std::string>{"participant unregistered rejected fully"}), plugins[3].calls);
    EXPECT_EQ(1, scriptedParticipants().unregisters);
    EXPECT_EQ(1, service.unregisters); /* the writer went with its participant */
    EXPECT_FALSE(remoteParticipant(kPeerParticipant, &record));
    DISCRemoteEndpointRW endpoint;
    EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, writer.key, &endpoint));

    DiscLogCapture log;
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(pdp[1], nullptr, &kPeerParticipant, &origin,
                                                                           &info, worker));
    EXPECT_TRUE(log.contains("remote participant not known by plugin: ")) << log.output();
}

TEST_F(ParticipantDiscoveryTest, RemovalByAnyPluginRemovesTheParticipantAndItsEndpoints)
{
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    ASSERT_TRUE(assertBy(1, kPeerParticipant));
    clearCalls();
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipant(pdp[1], nullptr, &kPeerParticipant, &origin,
                                                                       &info, worker));
    EXPECT_EQ((std::vector<std::string>{"participant deleted accepted"}), plugins[2].calls);
    EXPECT_EQ(1, service.removeMatchingCalls);
    EXPECT_EQ(kPeerParticipant.prefix.hostId, service.lastGuid.prefix.hostId);
    EXPECT_EQ(1, scriptedParticipants().removes);
    DISCRemoteParticipantRW record;
    EXPECT_FALSE(remoteParticipant(kPeerParticipant, &record));
}

/*
 * Endpoint records hash by the prefix's word sum: a neighbour whose prefix sums alike and sorts just after shares the
 * removed participant's bucket and follows its records there. The removal takes the participant's records only.
 */
TEST_F(ParticipantDiscoveryTest, RemovalKeepsTheEndpointRecordsOfAPeerSharingTheBucket)
{
    const MIGRtpsGuidPrefix &peer = kPeerParticipant.prefix;
    const MIGRtpsGuid neighbour = {{peer.hostId + 1u, peer.appId, peer.instanceId - 1u}, DISC_PARTICIPANT_OBJECT_ID};
    DISCBuiltinTopicPublicationParameterData publicationParameters;
    memset(&publicationParameters, 0, sizeof(publicationParameters));
    DISCBuiltinTopicSubscriptionParameterData subscriptionParameters;
    memset(&subscriptionParameters, 0, sizeof(subscriptionParameters));
    for (const MIGRtpsGuid &participant : {kPeerParticipant, neighbour}) {
        ASSERT_TRUE(assertBy(0, participant));
        knownRemoteParticipants().insert(prefixKey(participant.prefix));
        for (uint32_t id : {0x00000102u, 0x00000202u}) {
            const DISCBuiltinTopicPublicationData writer = {
                participant, {participant.prefix, id}, &publicationParameters};
            ASSERT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteWriter(edp[0], nullptr, &writer, &origin, nullptr, worker));
            DISCBuiltinTopicSubscriptionData reader;
            reader.participant_key = participant;
            reader.key = {participant.prefix, id + 5u};
            reader.parameters = &subscriptionParameters;
            ASSERT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteReader(edp[0], nullptr, &reader, &origin, nullptr, worker));
        }
    }
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipant(pdp[0], nullptr, &kPeerParticipant, &origin,
                                                                       &info, worker));
    DISCRemoteParticipantRW record;
    EXPECT_FALSE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_TRUE(remoteParticipant(neighbour, &record));
    DISCRemoteEndpointRW endpoint;
    for (uint32_t id : {0x00000102u, 0x00000202u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, {peer, id}, &endpoint));
        EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, {peer, id + 5u}, &endpoint));
        EXPECT_TRUE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, {neighbour.prefix, id}, &endpoint));
        EXPECT_TRUE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, {neighbour.prefix, id + 5u}, &endpoint));
    }
}

TEST_F(ParticipantDiscoveryTest, PresentationAnswersDecideWhatHappens)
{
    DISCRemoteParticipantRW record;
    {
        scriptedParticipants().assertStatus = 0x20d1018;
        ASSERT_TRUE(assertBy(0, kPeerParticipant));
        ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
        EXPECT_EQ(1, record.authenticationPending);
        EXPECT_TRUE(plugins[2].calls.empty()); /* offered once authenticated */
    }
    for (int32_t userChoice : {0x20d1013, 0x20d1017}) {
        scriptedParticipants().assertStatus = userChoice;
        QELBool ignored = QEL_FALSE;
        EXPECT_TRUE(assertBy(0, kOtherParticipant, &ignored));
        EXPECT_TRUE(ignored);
        EXPECT_FALSE(remoteParticipant(kOtherParticipant, &record));
    }
    scriptedParticipants().assertStatus = 0x20d1001;
    DiscLogCapture log;
    EXPECT_FALSE(assertBy(0, kOtherParticipant));
    EXPECT_TRUE(log.contains("!assert remote participant: 0XD0D0D0D,0XB0B0B0B,0XC0C0C0C,0X1C1\n")) << log.output();
}

/*
 * A participant the presentation layer refuses (its table full, say) leaves no record: nothing would remove one that
 * no plug-in asserts once the peer stops announcing, and a stream of made-up participants would grow the table for
 * good. A participant already asserted keeps its record through a refused re-announcement.
 */
TEST_F(ParticipantDiscoveryTest, AParticipantThePresentationRefusesLeavesNoRecord)
{
    DISCRemoteParticipantRW record;
    scriptedParticipants().assertStatus = 0x20d1001;
    for (uint32_t host = 0x10u; host < 0x14u; ++host) {
        const MIGRtpsGuid refused = {{host, 0x0B0B0B0Bu, 0x0C0C0C0Cu}, DISC_PARTICIPANT_OBJECT_ID};
        DiscLogCapture log;
        EXPECT_FALSE(assertBy(0, refused));
        EXPECT_FALSE(remoteParticipant(refused, &record)) << host;
    }
    scriptedParticipants().assertStatus = 0;
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    scriptedParticipants().assertStatus = 0x20d1001;
    {
        DiscLogCapture log;
        EXPECT_FALSE(assertBy(0, kPeerParticipant));
    }
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(1, record.assertedCount);
    EXPECT_EQ(1, record.asserted[0]);
}

/*
 * Serials only have to change: a peer that announces itself without end takes its record's serial, and a stream of
 * new peers the manager's counter, past the largest value, where they go on from the smallest.
 */
TEST_F(ParticipantDiscoveryTest, SerialsGoOnPastTheirLargestValue)
{
    manager->serialCounter = INT32_MAX;
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(INT32_MIN, record.serial);

    REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                        QEL_TRUE, "test", worker);
    ASSERT_NE(nullptr, cursor);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &kPeerParticipant));
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(nullptr, area);
    area->serial = INT32_MAX;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(INT32_MIN, record.serial);
}

TEST_F(ParticipantDiscoveryTest, AParticipantFirstRefusedByThePresentationIsOfferedOnceAccepted)
{
    scriptedParticipants().assertStatus = 0x20d1001;
    EXPECT_FALSE(assertBy(0, kPeerParticipant));
    EXPECT_TRUE(plugins[2].calls.empty());

    scriptedParticipants().assertStatus = 0;
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(1, record.endpointDiscoveryEnabled);
    EXPECT_EQ((std::vector<std::string>{"offered 0"}), plugins[2].calls);
    EXPECT_EQ((std::vector<std::string>{"offered 1"}), plugins[3].calls);
}

TEST_F(ParticipantDiscoveryTest, CookieRemovalTakesTheParticipantsStillFiledUnderIt)
{
    DISCCookieHandle cookie = {};
    unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {9};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(pdp[0], nullptr, &cookie, value, worker));
    {
        DiscLogCapture log;
        EXPECT_FALSE(assertBy(1, kPeerParticipant, nullptr, nullptr, &cookie));
        EXPECT_TRUE(log.contains("bad parameter cookieHandle->_plugin\n")) << log.output();
        EXPECT_EQ(0, scriptedParticipants().asserts);
    }
    ASSERT_TRUE(assertBy(0, kPeerParticipant, nullptr, nullptr, &cookie));
    ASSERT_TRUE(assertBy(0, kOtherParticipant, nullptr, nullptr, &cookie));
    ASSERT_TRUE(assertBy(0, kOtherParticipant, nullptr, nullptr, &cookie)); /* filed once */
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_NE(nullptr, record.cookieNode[0]);
    /* the unregistration unfiles the other one; the cookie keeps the first */
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(pdp[0], nullptr, &kOtherParticipant, &origin,
                                                                           &info, worker));
    DiscLogCapture log;
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(pdp[0], nullptr, &cookie, &origin,
                                                                                &info, worker));
    EXPECT_TRUE(log.contains("plugin removing 1 remote entities by cookie\n")) << log.output();
    EXPECT_FALSE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(1, scriptedParticipants().removes);
    /* an empty list is done at once */
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(pdp[0], nullptr, &cookie, &origin,
                                                                                &info, worker));
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[0], nullptr, &cookie, worker));
}

/*
 * A removal by cookie that stops at a participant the presentation keeps leaves the later participants recorded:
 * each keeps its node through the cookie's removal and gives it back once, when it goes itself, so that nodes
 * handed out later are distinct.
 */
TEST_F(ParticipantDiscoveryTest, ParticipantsLeftByAStoppedCookieRemovalKeepTheirNodes)
{
    /* A node held throughout, so that the pool never holds all its nodes and takes back whatever it is given. */
    const MIGRtpsGuid third = {{0x0E0E0E0Eu, 0x0B0B0B0Bu, 0x0C0C0C0Cu}, DISC_PARTICIPANT_OBJECT_ID};
    DISCCookieHandle held = {};
    unsigned char heldValue[DISC_PLUGIN_DATA_LENGTH] = {7};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(pdp[0], nullptr, &held, heldValue, worker));
    ASSERT_TRUE(assertBy(0, third, nullptr, nullptr, &held));
    DISCCookieHandle cookie = {};
    unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {9};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(pdp[0], nullptr, &cookie, value, worker));
    ASSERT_TRUE(assertBy(0, kPeerParticipant, nullptr, nullptr, &cookie));
    ASSERT_TRUE(assertBy(0, kOtherParticipant, nullptr, nullptr, &cookie));
    DISCPresentation_g_standIns.removeRemoteParticipant = [](PRESParticipant *, int32_t *status, const MIGRtpsGuid *,
                                                             REDAWorker *) {
        *status = 0x20d1001;
        return QEL_FALSE;
    };
    {
        DiscLogCapture log;
        EXPECT_FALSE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(pdp[0], nullptr, &cookie, &origin,
                                                                                     &info, worker));
    }
    DISCPresentation_g_standIns.removeRemoteParticipant = scriptedRemoveParticipant;
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant(kOtherParticipant, &record));
    EXPECT_NE(nullptr, record.cookieNode[0]);
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[0], nullptr, &cookie, worker));
    {
        DiscLogCapture log;
        ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipant(pdp[0], nullptr, &kOtherParticipant, &origin,
                                                                           &info, worker));
        EXPECT_FALSE(log.contains("!precondition")) << log.output();
    }

    DISCCookieHandle again = {};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(pdp[0], nullptr, &again, value, worker));
    ASSERT_TRUE(assertBy(0, kOtherParticipant, nullptr, nullptr, &again));
    ASSERT_TRUE(assertBy(0, kPeerParticipant, nullptr, nullptr, &again));
    DISCRemoteParticipantRW peer;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &peer));
    ASSERT_TRUE(remoteParticipant(kOtherParticipant, &record));
    ASSERT_NE(nullptr, peer.cookieNode[0]);
    EXPECT_NE(peer.cookieNode[0], record.cookieNode[0]);
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(pdp[0], nullptr, &again, &origin, &info,
                                                                                worker));
    EXPECT_FALSE(remoteParticipant(kPeerParticipant, &peer));
    EXPECT_FALSE(remoteParticipant(kOtherParticipant, &record));
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[0], nullptr, &again, worker));
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(pdp[0], nullptr, &held, &origin, &info,
                                                                                worker));
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[0], nullptr, &held, worker));
}

TEST_F(ParticipantDiscoveryTest, SignaturesAreVerifiedOnlyWhenAsked)
{
    static int32_t askedKind;
    DISCPresentation_g_standIns.verifyRemoteParticipantDiscoverySampleSignature =
        [](PRESParticipant *, const MIGRtpsGuidPrefix *, const void *, int32_t kind, const void *, REDAWorker *) {
            askedKind = kind;
            return QEL_FALSE;
        };
    PRESSampleSignature checked;
    memset(&checked, 0, sizeof(checked));
    checked.flag = 0x1u;
    PRESSampleSignature unchecked;
    memset(&unchecked, 0, sizeof(unchecked));
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_verifySampleSignature(pdp[0], &kPeerParticipant.prefix, nullptr,
                                                                     &unchecked, 4, worker));
    manager->validateSignatures = 1;
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_verifySampleSignature(pdp[0], &kPeerParticipant.prefix, nullptr,
                                                                     &checked, 4, worker));
    const int32_t kinds[][2] = {{4, 2}, {2, 3}, {7, 0}};
    for (const auto &kind : kinds) {
        askedKind = -1;
        EXPECT_FALSE(DISCParticipantDiscoveryPlugin_verifySampleSignature(pdp[0], &kPeerParticipant.prefix, nullptr,
                                                                          &unchecked, kind[0], worker));
        EXPECT_EQ(kind[1], askedKind);
    }
    manager->validateSignatures = 0;
    EXPECT_EQ(0, DISCParticipantDiscoveryPlugin_getDomainId(pdp[0]));
    EXPECT_EQ(nullptr, DISCParticipantDiscoveryPlugin_getDomainTag(pdp[0]));
}

/* A plug-in that never asserted the participant cannot unregister it from under another, but its removal holds. */
TEST_F(ParticipantDiscoveryTest, APluginThatNeverAssertedTheParticipantOnlyRemovesIt)
{
    ASSERT_TRUE(assertBy(0, kPeerParticipant));
    clearCalls();
    {
        DiscLogCapture log;
        EXPECT_TRUE(DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(pdp[1], nullptr, &kPeerParticipant,
                                                                               &origin, &info, worker));
        EXPECT_TRUE(log.contains("remote participant not previously asserted by plugin: ")) << log.output();
    }
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(1, record.assertedCount);
    EXPECT_EQ(1, record.asserted[0]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(plugins[i].calls.empty()) << i;
    }
    EXPECT_EQ(0, scriptedParticipants().unregisters);

    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipant(pdp[1], nullptr, &kPeerParticipant, &origin,
                                                                       &info, worker));
    EXPECT_FALSE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(1, scriptedParticipants().removes);
    EXPECT_EQ(1, service.removeMatchingCalls);
    /* nothing was offered under the second plug-in: nobody is told of it through that row */
    EXPECT_TRUE(plugins[2].calls.empty());
    EXPECT_TRUE(plugins[3].calls.empty());
}

/*
 * A cookie removed while participants are still filed under it: their records forget its nodes, so that the nodes
 * handed out again under another cookie stay there when those participants go, and the participants can be filed
 * again.
 */
TEST_F(ParticipantDiscoveryTest, ACookieRemovedUnderAssertedParticipantsLeavesTheirRecordsNoNode)
{
    const REDAFastBufferPool *nodes = manager->cookieEntityPool;
    const int32_t inUseBefore = nodes->bufferCount - (nodes->freeTop + 1);
    DISCCookieHandle cookie = {};
    unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {9};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(pdp[0], nullptr, &cookie, value, worker));
    ASSERT_TRUE(assertBy(0, kPeerParticipant, nullptr, nullptr, &cookie));
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[0], nullptr, &cookie, worker));
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_EQ(nullptr, record.cookieNode[0]);

    DISCCookieHandle again = {};
    unsigned char otherValue[DISC_PLUGIN_DATA_LENGTH] = {8};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(pdp[0], nullptr, &again, otherValue, worker));
    ASSERT_TRUE(assertBy(0, kOtherParticipant, nullptr, nullptr, &again));
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(pdp[0], nullptr, &kPeerParticipant, &origin,
                                                                           &info, worker));
    DiscLogCapture log;
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(pdp[0], nullptr, &again, &origin, &info,
                                                                                worker));
    EXPECT_TRUE(log.contains("plugin removing 1 remote entities by cookie\n")) << log.output();
    EXPECT_FALSE(remoteParticipant(kOtherParticipant, &record));

    /* a participant that outlived its cookie is filed under the next one */
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(pdp[0], nullptr, &cookie, value, worker));
    ASSERT_TRUE(assertBy(0, kPeerParticipant, nullptr, nullptr, &cookie));
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[0], nullptr, &cookie, worker));
    ASSERT_TRUE(assertBy(0, kPeerParticipant, nullptr, nullptr, &again));
    ASSERT_TRUE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_NE(nullptr, record.cookieNode[0]);
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(pdp[0], nullptr, &again, &origin, &info,
                                                                                worker));
    EXPECT_FALSE(remoteParticipant(kPeerParticipant, &record));
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[0], nullptr, &again, worker));
    EXPECT_EQ(inUseBefore, nodes->bufferCount - (nodes->freeTop + 1)) << "every node back once";
}
