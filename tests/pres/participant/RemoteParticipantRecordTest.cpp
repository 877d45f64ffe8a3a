#include "RemoteParticipantFixture.h"

namespace {

using RemoteParticipantDebugCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, true>;

/* An announcement with transports, user data, properties and names over the test's own storage. */
struct Announcement {
    PRESRemoteParticipantProperty property;
    PRESPair transports[16];
    DDS_Octet userData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TestPropertyPolicyArea properties;
    char name[16] = "peer";
    char role[16] = "tester";

    Announcement()
    {
        PRESRemoteParticipantProperty_initialize(&property);
        property.vendorId = 0x0101;
        property.managerKeys.count = 2;
        property.managerKeys.key[0] = 7;
        property.managerKeys.key[1] = 9;
        property.transportInfo = {16, 2, transports};
        transports[0] = {1, 65507};
        transports[1] = {0x1000000, 65536};
        property.userData = {8, 8, userData};
        properties.attach(&property.property);
        PRESPropertyQosPolicy_addStringProperty(&property.property, "dds.domain_participant.domain_tag", "blue");
        property.domainTag = "blue";
        property.participantName = {name, role};
        property.lastSequenceNumber = {0, 5};
        property.metatrafficUnicastLocators.count = 1;
        property.metatrafficUnicastLocators.locator[0].kind = 1;
        property.metatrafficUnicastLocators.locator[0].port = 7410;
    }
};

} // namespace

TEST_F(RemoteParticipantFixture, RecordKeepsWhatWasAnnouncedAndGivesItBack)
{
    Announcement announced;
    ASSERT_TRUE(assertRecord(kRemotePeer, announced.property));

    REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &kRemotePeer));
    const PRESRemoteParticipantRO *ro = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
    PRESRemoteParticipantRW *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(nullptr, rw);

    /* sharing: the property borrows the record's buffers */
    PRESRemoteParticipantProperty shared;
    PRESRemoteParticipantProperty_initialize(&shared);
    PRESParticipant_copyRoToImmutableRemoteParticipantProperty(participant, &shared, ro, QEL_TRUE);
    PRESParticipant_copyRwToMutableRemoteParticipantProperty(&shared, rw, QEL_TRUE);
    EXPECT_EQ(ro->transportInfo.buffer, shared.transportInfo.buffer);
    ASSERT_EQ(2, shared.transportInfo.length);
    EXPECT_EQ(0x1000000, shared.transportInfo.buffer[1].first);
    EXPECT_EQ(rw->userData.buffer, shared.userData.buffer);
    EXPECT_STREQ("blue", shared.domainTag);
    EXPECT_STREQ("peer", shared.participantName.name);
    EXPECT_STREQ("tester", shared.participantName.role_name);
    EXPECT_EQ(2, shared.managerKeys.count);
    EXPECT_EQ(9u, shared.managerKeys.key[1]);
    EXPECT_EQ(5u, shared.lastSequenceNumber.low);
    EXPECT_EQ(7410u, shared.metatrafficUnicastLocators.locator[0].port);
    EXPECT_EQ(nullptr, shared.identityToken.class_id);

    /* copying: only into the caller's own buffers */
    PRESRemoteParticipantProperty copied;
    PRESRemoteParticipantProperty_initialize(&copied);
    PRESPair transports[4];
    copied.transportInfo = {4, 0, transports};
    DDS_Octet userData[16];
    copied.userData = {16, 0, userData};
    char name[256] = "stale";
    char role[256] = "stale";
    copied.participantName = {name, role};
    PRESParticipant_copyRoToImmutableRemoteParticipantProperty(participant, &copied, ro, QEL_FALSE);
    PRESParticipant_copyRwToMutableRemoteParticipantProperty(&copied, rw, QEL_FALSE);
    EXPECT_EQ(transports, copied.transportInfo.buffer);
    EXPECT_EQ(65507, copied.transportInfo.buffer[0].second);
    EXPECT_EQ(userData, copied.userData.buffer);
    EXPECT_EQ(8, copied.userData.length);
    EXPECT_EQ(8, userData[7]);
    EXPECT_STREQ("peer", name);
    EXPECT_STREQ("tester", role);
    EXPECT_EQ(nullptr, copied.property.entries); /* no property buffers given: nothing copied */

    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
}

TEST_F(RemoteParticipantFixture, ReannouncementReturnsBuffersOfWhatDisappeared)
{
    Announcement announced;
    ASSERT_TRUE(assertRecord(kRemotePeer, announced.property));
    EXPECT_EQ(5, buffersInUse()); /* transports, user data, properties, two names */

    Announcement bare;
    bare.property.transportInfo.length = 0;
    bare.property.userData.length = 0;
    bare.property.property.length = 0;
    bare.property.domainTag = nullptr;
    bare.property.participantName = {nullptr, nullptr};
    ASSERT_TRUE(assertRecord(kRemotePeer, bare.property));
    EXPECT_EQ(1, buffersInUse()); /* the read-only area keeps the transports of the first announcement */

    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(readRW(kRemotePeer, &rw));
    EXPECT_EQ(nullptr, rw.participantName.name);
    EXPECT_EQ(nullptr, rw.participantName.role_name);
    EXPECT_EQ(nullptr, rw.userData.buffer);
    EXPECT_EQ(nullptr, rw.property.entries);
    EXPECT_EQ(nullptr, rw.domainTag);

    /* removing the record gives back everything it holds */
    REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &kRemotePeer));
    ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, nullptr));
    REDACursor_finish(cursor);
    QELBool empty = QEL_FALSE;
    REDADatabase_cleanup(database, &empty, worker); /* removed records are finalized by the clean-up */
    EXPECT_EQ(0, buffersInUse());
}

TEST_F(RemoteParticipantFixture, TransportInformationFitsThePoolBufferOrIsLeftOut)
{
    Announcement announced;
    PRESRemoteParticipantRO ro;
    memset(&ro, 0, sizeof(ro));

    /* an empty list gives a held buffer back */
    PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(participant, &ro, &announced.property);
    ASSERT_NE(nullptr, ro.transportInfo.buffer);
    announced.property.transportInfo.length = 0;
    PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(participant, &ro, &announced.property);
    EXPECT_EQ(nullptr, ro.transportInfo.buffer);
    EXPECT_EQ(0, inUse(participant->transportInfoPool));

    /* a list longer than the pool's buffer holds: the sequence stays empty, the rest is filled */
    for (int32_t i = 0; i < 16; ++i) {
        announced.transports[i] = {i, 1000 + i};
    }
    announced.property.transportInfo.length = 13; /* the limit is 12 */
    {
        ParticipantLogCapture log;
        PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(participant, &ro, &announced.property);
        EXPECT_TRUE(log.contains("!copy sequence for remoteParticipant"));
    }
    EXPECT_EQ(nullptr, ro.transportInfo.buffer);
    EXPECT_EQ(0, ro.transportInfo.maximum);
    EXPECT_EQ(0, inUse(participant->transportInfoPool));
    EXPECT_EQ(0x0101, ro.vendorId);
    EXPECT_EQ(9u, ro.managerKeys.key[1]);
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, ro.reachabilityLeaseDuration.sec);

    announced.property.transportInfo.length = 12;
    PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(participant, &ro, &announced.property);
    ASSERT_NE(nullptr, ro.transportInfo.buffer);
    EXPECT_EQ(1011, ro.transportInfo.buffer[11].second);
    PRESParticipant_finalizeRemoteParticipantRO(participant, &ro);
    EXPECT_EQ(0, inUse(participant->transportInfoPool));
}

TEST(RemoteParticipantRecordCompare, ReadOnlyAreasCompareOnlyImmutableAnnouncedData)
{
    PRESPair transports[2] = {{1, 65507}, {2, 8192}};
    PRESPair otherTransports[2] = {{1, 65507}, {2, 9000}};
    PRESRemoteParticipantRO base;
    memset(&base, 0, sizeof(base));
    base.protocolVersion = 0x0203;
    base.managerKeys.count = 1;
    base.managerKeys.key[0] = 5;
    base.leaseDuration = {100, 0u};
    base.transportInfo = {2, 2, transports};

    struct Case {
        const char *what;
        void (*change)(PRESRemoteParticipantRO *ro, PRESPair *other);
        bool equal;
    };
    static const Case kCases[] = {
        {"shared-memory flag", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->shmemIncompatible = 1; }, true},
        {"vendor builtin set", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->vendorBuiltinEndpointMask = 3; },
         true},
        {"signature nonce", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->signatureNonce = 77; }, true},
        {"identity token",
         [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->identityTokenSample = (DDS_DataHolder_t *)ro; }, true},
        {"security words without valid bit",
         [](PRESRemoteParticipantRO *ro, PRESPair *) {
             ro->securityInfo = {0x1234, 0x7FFFFFFF};
         },
         true},
        {"manager key count beyond the first's",
         [](PRESRemoteParticipantRO *ro, PRESPair *) {
             ro->managerKeys.count = 2;
             ro->managerKeys.key[1] = 6;
         },
         true},
        {"security word with valid bit",
         [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->securityInfo.bitmask = 0x80000000u; }, false},
        {"plug-in security word with valid bit",
         [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->securityInfo.pluginBitmask = 0x80000001u; }, false},
        {"lease fraction", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->leaseDuration.frac = 1; }, false},
        {"manager key", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->managerKeys.key[0] = 4; }, false},
        {"transport entry", [](PRESRemoteParticipantRO *ro, PRESPair *other) { ro->transportInfo.buffer = other; },
         false},
        {"transport count", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->transportInfo.length = 1; }, false},
        {"domain id", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->domainId = 3; }, false},
        {"reachability lease", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->reachabilityLeaseDuration.sec = 9; },
         false},
        {"service kind", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->serviceKind = 1; }, false},
        {"product version", [](PRESRemoteParticipantRO *ro, PRESPair *) { ro->productVersion.minor = 2; }, false},
    };
    for (const Case &c : kCases) {
        PRESRemoteParticipantRO changed = base;
        c.change(&changed, otherTransports);
        const int forward = PRESParticipant_compareRemoteParticipantRO(&base, &changed);
        const int backward = PRESParticipant_compareRemoteParticipantRO(&changed, &base);
        if (c.equal) {
            EXPECT_EQ(0, forward) << c.what;
        } else {
            EXPECT_NE(0, forward) << c.what;
            EXPECT_NE(0, backward) << c.what;
        }
    }
}

TEST_F(RemoteParticipantFixture, LeaseExpiresAtTheStampPlusTheLease)
{
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    struct Case {
        QELNtpTime stamp;
        QELNtpTime lease;
        bool nullLease;
        bool expired;
    };
    /* the clock reads 1000 s */
    const Case cases[] = {
        {{1000, 0u}, {0, 0u}, false, true},                    /* a 0-second lease has expired at its stamp */
        {{1000, 1u}, {0, 0u}, false, false},                   /* ... but not before */
        {{990, 0u}, {10, 0u}, false, true},                    /* deadline reached exactly */
        {{990, 0u}, {10, 1u}, false, false},                   /* one fraction short of it */
        {{989, 0x80000000u}, {10, 0x80000000u}, false, true},  /* the fraction carries into the seconds */
        {{0, 0u}, infinite, false, false},                     /* infinite lease */
        {infinite, {1, 0u}, false, false},                     /* infinite stamp */
        {{1000, 0u}, {0x7FFFFFF0, 0u}, false, false},          /* a deadline beyond the last second never comes */
        {{1000, 1u}, {0x7FFFFC17, 0xFFFFFFFFu}, false, false}, /* ... also when the fraction carries past it */
        {{0, 0u}, {0, 0u}, true, false},                       /* no lease */
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expired ? QEL_TRUE : QEL_FALSE, PRESParticipant_isRemoteParticipantLeaseExpired(
                                                        participant, &c.stamp, c.nullLease ? nullptr : &c.lease))
            << c.stamp.sec << "+" << c.lease.sec;
    }
}

TEST_F(RemoteParticipantFixture, LivelinessStampsTheChosenPair)
{
    PRESRemoteParticipantRW rw;
    memset(&rw, 0, sizeof(rw));
    clock.set(50, 7);
    PRESParticipant_touchRemoteParticipantLiveliness(participant, &rw, QEL_FALSE, QEL_FALSE);
    EXPECT_EQ(50, rw.autoLivelinessTs.sec);
    EXPECT_EQ(0, rw.manualLivelinessTs.sec);
    clock.set(60, 8);
    PRESParticipant_touchRemoteParticipantLiveliness(participant, &rw, QEL_TRUE, QEL_TRUE);
    EXPECT_EQ(60, rw.secureAutoLivelinessTs.sec);
    EXPECT_EQ(8u, rw.secureManualLivelinessTs.frac);
    EXPECT_EQ(50, rw.autoLivelinessTs.sec);
    EXPECT_EQ(0, rw.manualLivelinessTs.sec);
}

TEST(RemoteParticipantRecordPrint, PrintsKeyAndTimeStampsExactly)
{
    RemoteParticipantDebugCapture capture;
    PRESParticipant_printRemoteParticipantKey(&kRemotePeer, "key", 0);
    PRESRemoteParticipantRW rw;
    memset(&rw, 0, sizeof(rw));
    rw.manualLivelinessTs = {0x12, 0xAB};
    rw.autoLivelinessTs = {0x34, 0xCD};
    rw.secureManualLivelinessTs = {0x56, 0xEF};
    rw.secureAutoLivelinessTs = {0x78, 0x01};
    PRESParticipant_printRemoteParticipantRW(&rw, nullptr, 0);
    const std::string &out = capture.output();
    EXPECT_NE(std::string::npos, out.find("key: hostId = a0b0c0d appId = 1020304 instanceId = 1\n")) << out;
    EXPECT_NE(std::string::npos, out.find("lastSn")) << out;
    EXPECT_NE(std::string::npos, out.find("manualLivelinessTs = (0X00000012, 000000AB)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("autoLivelinessTs = (0X00000034x, 000000CD)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("secureManualLivelinessTs = (0X00000056, 000000EF)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("secureAutoLivelinessTs = (0X00000078x, 00000001)\n")) << out;
}

TEST_F(RemoteParticipantFixture, ReadWriteAreasCompareBookkeepingAndMutableData)
{
    PRESRemoteParticipantRW a;
    memset(&a, 0, sizeof(a));
    PRESRemoteParticipantRW b = a;
    EXPECT_EQ(0, PRESParticipant_compareRemoteParticipantRW(&a, &b));
    b.unregistered = 1;
    EXPECT_LT(PRESParticipant_compareRemoteParticipantRW(&a, &b), 0);
    b = a;
    b.secureAutoLivelinessTs.frac = 1;
    EXPECT_LT(PRESParticipant_compareRemoteParticipantRW(&a, &b), 0);
    b = a;
    b.lastSequenceNumber.high = -1;
    EXPECT_GT(PRESParticipant_compareRemoteParticipantRW(&a, &b), 0);
    b = a;
    DDS_Octet octet = 1;
    b.userData = {1, 1, &octet};
    EXPECT_NE(0, PRESParticipant_compareRemoteParticipantRW(&a, &b));
}

TEST_F(RemoteParticipantFixture, DiscoveryInfoComesFromBothAreas)
{
    PRESRemoteParticipantRO ro;
    memset(&ro, 0, sizeof(ro));
    ro.signatureNonce = 0xBEEF;
    PRESRemoteParticipantRW rw;
    memset(&rw, 0, sizeof(rw));
    rw.discoveryEpoch[0] = 1;
    rw.discoveryEpoch[1] = 2;
    rw.keyHash.value[15] = 0xC1;
    rw.keyHash.length = 16;
    PRESRemoteParticipantDiscoveryInfo info;
    PRESParticipant_getRemoteParticipantDiscoveryInfo(&rw, &ro, &info);
    EXPECT_EQ(0xBEEFu, info.signatureNonce);
    EXPECT_EQ(2u, info.discoveryEpoch[1]);
    EXPECT_EQ(0xC1, info.keyHash.value[15]);
    EXPECT_EQ(16, info.keyHash.length);
}

TEST_F(RemoteParticipantFixture, LivelinessAndSharedMemoryReadersFindTheRecord)
{
    Announcement announced;
    clock.set(1234, 5);
    ASSERT_TRUE(assertRecord(kRemotePeer, announced.property));
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &kRemotePeer));
        ((PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor))->shmemIncompatible = 1;
        PRESRemoteParticipantRW *rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        rw->manualLivelinessTs = {11, 0u};
        rw->secureManualLivelinessTs = {22, 0u};
        rw->secureAutoLivelinessTs = {33, 0u};
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    QELNtpTime manual = {};
    QELNtpTime automatic = {};
    ASSERT_TRUE(PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(participant, &manual, &automatic, &kRemotePeer,
                                                                        QEL_FALSE, worker));
    EXPECT_EQ(11, manual.sec);
    EXPECT_EQ(1234, automatic.sec);
    EXPECT_EQ(5u, automatic.frac);
    ASSERT_TRUE(PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(participant, &manual, &automatic, &kRemotePeer,
                                                                        QEL_TRUE, worker));
    EXPECT_EQ(22, manual.sec);
    EXPECT_EQ(33, automatic.sec);

    int32_t flag = 0;
    ASSERT_TRUE(PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(participant, &flag, &kRemotePeer,
                                                                                       worker));
    EXPECT_EQ(1, flag);

    const MIGRtpsGuidPrefix unknown = {1, 2, 3};
    ParticipantLogCapture log;
    EXPECT_FALSE(
        PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(participant, &flag, &unknown, worker));
    EXPECT_TRUE(log.contains("!goto key remoteParticipant"));
}
