#include "ParticipantFixture.h"
#include "SecurityPeerTest.h"
#include "dds/qos/FakeTransportConfigurator.h"
#include "pres/participant/ParticipantSecurityI.h"
#include "transport/Udp.h"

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

TEST(SameHostWarningTest, OnlyWhenOneSideHasSharedMemoryAndLoopbackIsIgnored)
{
    FakeTransportConfigurator transports;
    HUVA_Transport_UDP_Property_t udp;
    memset(&udp, 0, sizeof(udp));
    udp.parent.classid = 1;
    transports.add("udpv4", 1, 32, {5}).plugin.property = &udp.parent;
    COMMENDFacade facade;
    memset(&facade, 0, sizeof(facade));
    facade.configurator = transports.base;
    PRESParticipant participant;
    memset(&participant, 0, sizeof(participant));
    participant.facade = &facade;
    QELNetioLocator sameHost;
    memset(&sameHost, 0, sizeof(sameHost));
    sameHost.kind = 1;
    sameHost.address[15] = 5;
    QELNetioLocator shmem = sameHost;
    shmem.kind = QELNetioConfigurator_getShmemClassId(transports.base);
    static char name[] = "neighbour";
    const struct {
        bool localShmem, remoteShmem, sameAddress;
        int32_t ignoreLoopback;
        bool warned;
    } cases[] = {
        {true, false, true, 1, true},   {false, true, true, 1, true},   {true, true, true, 1, false},
        {false, false, true, 1, false}, {true, false, false, 1, false}, {true, false, true, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.localShmem << c.remoteShmem << c.sameAddress << c.ignoreLoopback);
        udp.ignore_loopback_interface = c.ignoreLoopback;
        PRESLocatorQosPolicy &mine = participant.property.defaultUnicastLocators;
        mine.count = 1;
        mine.locator[0] = sameHost;
        if (c.localShmem) {
            mine.locator[mine.count++] = shmem;
        }
        PRESRemoteParticipantProperty remote;
        PRESRemoteParticipantProperty_initialize(&remote);
        remote.defaultUnicastLocators.count = 1;
        remote.defaultUnicastLocators.locator[0] = sameHost;
        remote.defaultUnicastLocators.locator[0].address[15] = c.sameAddress ? 5 : 6;
        if (c.remoteShmem) {
            remote.defaultUnicastLocators.locator[remote.defaultUnicastLocators.count++] = shmem;
        }
        remote.participantName.name = name;
        ParticipantLogCapture log;
        PRESParticipant_warnSameHostUnreachableI(&participant, &remote, fakeWorker());
        EXPECT_EQ(c.warned, log.contains("Warning: remote participant on same host (with name 'neighbour') has "
                                         "disabled shared memory and this participant ignores UDP loopback."));
    }
}
