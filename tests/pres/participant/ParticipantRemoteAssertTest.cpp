#include "ParticipantFixture.h"
#include "SecurityPeerTest.h"

namespace {

const MIGRtpsGuid kAssertPeer = {{0xE1, 0xE2, 0xE3}, 0x1C1u};

/* A participant without security unless a test turns it on; the peer announces one metatraffic locator. */
class RemoteAssertTest : public SecurityPeerTest {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        local->participant->property.securityEnabled = 0;
        initializeAnnouncement(&announced, true);
        announced.metatrafficUnicastLocators.count = 1;
        announced.metatrafficUnicastLocators.locator[0].kind = 1;
        announced.metatrafficUnicastLocators.locator[0].port = 7410;
        announced.leaseDuration = {30, 0u};
    }
    QELBool assertPeer(int32_t *status, const MIGRtpsGuid &guid = kAssertPeer)
    {
        return PRESParticipant_assertRemoteParticipant(local->participant, status, &out, &previousMulticast,
                                                       &previousUnicast, nullptr, nullptr, &announced, &guid,
                                                       &announced, worker);
    }
    void ignoreLocator(const QELNetioLocator &locator)
    {
        REDACursor *cursor =
            PRESParticipant_startAndLockCursorI(local->participant, PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR, worker);
        ASSERT_TRUE(REDACursor_assertRecord(cursor, nullptr, nullptr, nullptr, &locator, nullptr));
        REDACursor_finish(cursor);
    }

    PRESRemoteParticipantProperty announced;
    PRESRemoteParticipantProperty out;
    DISCBuiltinMulticastLocators previousMulticast = {};
    PRESLocatorQosPolicy previousUnicast = {};
};

} // namespace

TEST_F(RemoteAssertTest, WithoutSecurityANewPeerIsAssertedWithoutTokens)
{
    int32_t status = 0;
    ASSERT_TRUE(assertPeer(&status));
    EXPECT_EQ(5, local->stateOf(kAssertPeer.prefix));
    EXPECT_EQ(nullptr, out.identityToken.class_id);
    EXPECT_EQ(30, local->participant->purgeListener.period.sec); /* the purge period follows the shortest lease */
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(local->readRW(kAssertPeer.prefix, &rw));
    EXPECT_EQ(1000, rw.autoLivelinessTs.sec);
    EXPECT_EQ(0, local->suite.count("getPreAuthenticatedRemoteParticipantSecurityState"));
}

TEST_F(RemoteAssertTest, KnownPeerUpdatesMutableDataAndHandsBackItsLocators)
{
    int32_t status = 0;
    ASSERT_TRUE(assertPeer(&status));
    announced.metatrafficUnicastLocators.locator[0].port = 7411;
    announced.vendorBuiltinEndpointMask = 0x1u;
    clock.set(1010);
    ASSERT_TRUE(assertPeer(&status));
    EXPECT_EQ(1, previousUnicast.count);
    EXPECT_EQ(7410u, previousUnicast.locator[0].port);
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(local->readRW(kAssertPeer.prefix, &rw));
    EXPECT_EQ(7411u, rw.metatrafficUnicastLocators.locator[0].port);
    EXPECT_EQ(1010, rw.autoLivelinessTs.sec);
}

TEST_F(RemoteAssertTest, ChangedImmutableDataIsRefusedAndTheRecordKept)
{
    int32_t status = 0;
    ASSERT_TRUE(assertPeer(&status));
    const struct {
        void (*change)(PRESRemoteParticipantProperty *);
    } cases[] = {
        {[](PRESRemoteParticipantProperty *p) {
            p->leaseDuration = {31, 0u};
        }},
        {[](PRESRemoteParticipantProperty *p) { p->domainId = 4; }},
        {[](PRESRemoteParticipantProperty *p) { p->productVersion.major = 9; }},
    };
    for (const auto &c : cases) {
        PRESRemoteParticipantProperty changed = announced;
        c.change(&changed);
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_assertRemoteParticipant(local->participant, &status, &out, nullptr, nullptr,
                                                             nullptr, nullptr, &changed, &kAssertPeer, &changed,
                                                             worker));
        EXPECT_EQ(0x20d1001, status);
        EXPECT_TRUE(log.contains("!assert remote participant e1 e2 e3 due to different ro area\n"));
    }
    /* the stored record still takes the first announcement */
    EXPECT_TRUE(assertPeer(&status));
}

TEST_F(RemoteAssertTest, IgnoredPrefixComesBeforeIgnoredLocators)
{
    ignoreLocator(announced.metatrafficUnicastLocators.locator[0]);
    int32_t status = 0;
    EXPECT_FALSE(assertPeer(&status));
    EXPECT_EQ(0x20d1017, status);
    EXPECT_EQ(-1, local->stateOf(kAssertPeer.prefix));
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(local->participant, &kAssertPeer, worker));
    EXPECT_FALSE(assertPeer(&status));
    EXPECT_EQ(0x20d1013, status);
    /* a multicast locator is checked too */
    const MIGRtpsGuid other = {{0xF1, 0xF2, 0xF3}, 0x1C1u};
    announced.metatrafficUnicastLocators.count = 0;
    announced.metatrafficMulticastLocators.count = 1;
    announced.metatrafficMulticastLocators.locator[0].port = 7400;
    ignoreLocator(announced.metatrafficMulticastLocators.locator[0]);
    EXPECT_FALSE(assertPeer(&status, other));
    EXPECT_EQ(0x20d1017, status);
}

TEST_F(RemoteAssertTest, TableMaximumRefusesNewPeersOnly)
{
    local->participant->property.resourceLimits.remoteParticipants.allocation.max_count = 1;
    int32_t status = 0;
    ASSERT_TRUE(assertPeer(&status));
    ParticipantLogCapture log;
    const MIGRtpsGuid other = {{0xF1, 0xF2, 0xF3}, 0x1C1u};
    EXPECT_FALSE(assertPeer(&status, other));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("remoteParticipant exceed maximum count 1\n"));
    EXPECT_TRUE(assertPeer(&status));
}

TEST_F(RemoteAssertTest, SecuredPeerTokensWaitingAreSentAndNotAuthorizedPeersIgnored)
{
    local->participant->property.securityEnabled = 1;
    local->suite.givesTokenSample = true;
    int32_t status = 0;
    ASSERT_TRUE(assertPeer(&status));
    EXPECT_EQ(7, local->stateOf(kAssertPeer.prefix));
    EXPECT_EQ(1u, local->generator.countOf(PRESParticipant_onSecurityChannelWriteEvent));
    local->fireDueEvents();
    ASSERT_EQ(1u, local->service.written.size());
    EXPECT_EQ(PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS, local->service.written[0].kind);

    const MIGRtpsGuid refused = {{0xF1, 0xF2, 0xF3}, 0x1C1u};
    local->suite.authorizes = false;
    ParticipantLogCapture log;
    EXPECT_FALSE(assertPeer(&status, refused));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("!remote participant is not authorized, ignoring...\n"));
    EXPECT_EQ(-1, local->stateOf(refused.prefix));
    EXPECT_FALSE(assertPeer(&status, refused));
    EXPECT_EQ(0x20d1013, status);
}

TEST_F(RemoteAssertTest, RemoteParticipantName)
{
    static char name[] = "a rather long participant name";
    announced.participantName.name = name;
    int32_t status = 0;
    ASSERT_TRUE(assertPeer(&status));
    char buffer[64];
    ASSERT_TRUE(PRESParticipant_getRemoteParticipantName(local->participant, sizeof(buffer), buffer,
                                                         &kAssertPeer.prefix, worker));
    EXPECT_STREQ(name, buffer);
    char small[7];
    ASSERT_TRUE(PRESParticipant_getRemoteParticipantName(local->participant, sizeof(small), small, &kAssertPeer.prefix,
                                                         worker));
    EXPECT_STREQ("a rath", small);
    const MIGRtpsGuidPrefix unknown = {9, 9, 9};
    EXPECT_FALSE(
        PRESParticipant_getRemoteParticipantName(local->participant, sizeof(buffer), buffer, &unknown, worker));
}
