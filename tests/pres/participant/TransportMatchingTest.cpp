#include <string>

#include "ParticipantFixture.h"
#include "commend/Commend.h"
#include "dds/qos/FakeTransportConfigurator.h"
#include "pres/participant/RemoteParticipant.h"

namespace {

const MIGRtpsGuid kMatchingRemote = {{0xA, 0xB, 0xC}, 0x1C1};

/*
 * A participant record with just what the check reads: its transports, its
 * properties and the facade's configurator of fake transports (UDPv4, and
 * shared memory with 32 host bits whose one interface ends in 9).
 */
class TransportMatchingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&participant, 0, sizeof(participant));
        memset(&facade, 0, sizeof(facade));
        facade.configurator = transports.base;
        participant.facade = &facade;
        participant.guid.prefix = {1, 2, 3};
        participant.property.transportInfo = {2, 2, local};
        localProperties.attach(&participant.property.qos.property);
        PRESRemoteParticipantProperty_initialize(&remote);
        remote.transportInfo = {4, 0, remoteInfo};
        remoteProperties.attach(&remote.property);
        transports.add("udpv4", 1, 32, {5});
    }
    void installShmem() { transports.add("shmem", 0x1000000, 32, {9}); }
    int32_t check()
    {
        int32_t flag = -1;
        PRESParticipant_checkTransportInfoMatching(&participant, &remote, &kMatchingRemote, &flag, fakeWorker());
        return flag;
    }
    /* A shared-memory locator with the host's merged address: network from the registration, host bits 9. */
    QELNetioLocator shmemLocator(uint8_t last)
    {
        QELNetioLocator locator;
        memset(&locator, 0, sizeof(locator));
        locator.kind = 0x1000000;
        locator.address[0] = 0; /* the fake network address starts with the class id's low octet */
        locator.address[15] = last;
        return locator;
    }

    FakeTransportConfigurator transports;
    COMMENDFacade facade;
    PRESParticipant participant;
    PRESTransportInfo local[2] = {{1, 65507}, {0x1000000, 65536}};
    PRESPair remoteInfo[4];
    PRESRemoteParticipantProperty remote;
    TestPropertyPolicyArea localProperties;
    TestPropertyPolicyArea remoteProperties;
};

} // namespace

TEST_F(TransportMatchingTest, NoRemoteTransportInformationIsNeverIncompatible)
{
    /* not even without a local shared-memory transport */
    ParticipantLogCapture log;
    EXPECT_EQ(0, check());
    EXPECT_EQ("", log.output());
    remote.transportInfo.length = 1;
    remoteInfo[0] = {1, 65507};
    EXPECT_EQ(1, check()); /* now there is something to compare, and no shared memory here */
}

TEST_F(TransportMatchingTest, SharedMemoryClassIdMismatchOnlyForOldOrCompatibleKindsPeers)
{
    installShmem();
    remote.transportInfo.length = 1;
    remoteInfo[0] = {2, 65536};
    remote.vendorId = 0x0101;
    struct Case {
        uint8_t major;
        uint8_t minor;
        const char *kinds510;
        int32_t flag;
    };
    const Case cases[] = {
        {5, 1, nullptr, 1}, /* old remote */
        {6, 0, nullptr, 0}, /* a different transport, nothing more */
        {6, 0, "true", 1},  /* announces the 5.1.0 kinds */
        {5, 1, "false", 1},
    };
    for (const Case &c : cases) {
        remote.productVersion = {c.major, c.minor, 0, 0};
        remote.property.length = 0;
        remote.property.stringUsed = 0;
        if (c.kinds510 != nullptr) {
            PRESPropertyQosPolicy_addStringProperty(&remote.property, "dds.transport.use_510_compatible_locator_kinds",
                                                    c.kinds510);
        }
        ParticipantLogCapture log;
        EXPECT_EQ(c.flag, check()) << (int)c.major << "." << (int)c.minor;
        EXPECT_EQ(c.flag == 1, log.contains("Warning: discovered remote participant 'key: a,b,c' using the 'shmem' "
                                            "transport with class ID 2.\nThis class ID does not match the class ID "
                                            "16777216 of the same transport in the local participant 'key: 1,2,3'"))
            << log.output();
        EXPECT_EQ(c.flag == 1, log.contains("See README.md (Transports) for additional info.\n"));
    }
}

TEST_F(TransportMatchingTest, DifferentMessageSizesWarnWithTheSmallerLimit)
{
    installShmem();
    remote.transportInfo.length = 1;
    remoteInfo[0] = {1, 8192};
    char name[] = "a participant with a name longer than 33";
    remote.participantName.name = name;
    ParticipantLogCapture log;
    check();
    EXPECT_TRUE(log.contains("Warning: the message_size_max, 8192, for udpv4, of the remote participant (key: a, b, "
                             "c), does not match the message_size_max, 65507, of the local participant (key: "
                             "1,2,3). Will lose RTPS packets with size > 8192\n"))
        << log.output();

    /* shared memory of another size: no shared memory with that peer */
    remoteInfo[0] = {0x1000000, 1024};
    remote.participantName.name = nullptr;
    log.clear();
    EXPECT_EQ(1, check());
    EXPECT_TRUE(log.contains("for shared memory of the remote participant (key: a,b,c)")) << log.output();
}

TEST_F(TransportMatchingTest, HostMatchingLooksForThisHostsSharedMemoryAddress)
{
    installShmem();
    PRESPropertyQosPolicy_addStringProperty(&participant.property.qos.property,
                                            "dds.transport.use_530_shmem_locator_matching", "true");
    remote.transportInfo.length = 1;
    remoteInfo[0] = {0x1000000, 65536};
    remote.metatrafficUnicastLocators.count = 1;
    remote.metatrafficUnicastLocators.locator[0] = shmemLocator(8);
    EXPECT_EQ(1, check());
    remote.defaultUnicastLocators.count = 1;
    remote.defaultUnicastLocators.locator[0] = shmemLocator(9);
    EXPECT_EQ(0, check());
}

TEST(TransportMatchingSameHost, UnicastAddressesAreComparedForUdpKindsOnly)
{
    PRESLocatorQosPolicy local = {};
    PRESLocatorQosPolicy remote = {};
    local.count = remote.count = 1;
    local.locator[0].kind = remote.locator[0].kind = 0x1000000;
    local.locator[0].address[15] = remote.locator[0].address[15] = 7;
    EXPECT_FALSE(PRESParticipant_sharesUnicastAddress(&local, &remote, 2));
    local.locator[0].kind = remote.locator[0].kind = 2;
    EXPECT_TRUE(PRESParticipant_sharesUnicastAddress(&local, &remote, 2));
    EXPECT_FALSE(PRESParticipant_sharesUnicastAddress(&local, &remote, 5));
    local.locator[0].kind = remote.locator[0].kind = 1;
    remote.locator[0].address[15] = 8;
    EXPECT_FALSE(PRESParticipant_sharesUnicastAddress(&local, &remote, 2));
}

TEST(TransportMatchingSecurity, WordsAreComparedOnlyWhenBothAreValid)
{
    PRESParticipant participant;
    memset(&participant, 0, sizeof(participant));
    DISCBuiltinSecurityInfo remote = {0x1234, 0x5678};
    EXPECT_TRUE(PRESParticipant_checkSecurityInfoMatching(&participant, &remote, &kMatchingRemote)); /* no security */
    PRESSecurityPlugin plugin = {};
    participant.security.plugin = &plugin;
    participant.security.participantSecurityAttributesMask = 0x80000001u;
    participant.security.pluginParticipantAttributes = 0x9;
    EXPECT_TRUE(PRESParticipant_checkSecurityInfoMatching(&participant, &remote, &kMatchingRemote));
    remote.bitmask = 0x80000002u;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_checkSecurityInfoMatching(&participant, &remote, &kMatchingRemote));
    EXPECT_TRUE(log.contains("incompatible participant security info (local: 80000001-00000009) (remote: "
                             "80000002-00005678)"));
    participant.securityInfoValidationDisabled = 1;
    EXPECT_TRUE(PRESParticipant_checkSecurityInfoMatching(&participant, &remote, &kMatchingRemote));
}

TEST(TransportMatchingSecurity, EachWordIsComparedWhenBothSidesMarkItValid)
{
    PRESParticipant participant;
    memset(&participant, 0, sizeof(participant));
    PRESSecurityPlugin plugin = {};
    participant.security.plugin = &plugin;
    participant.security.participantSecurityAttributesMask = 0x80000001u;
    participant.security.pluginParticipantAttributes = 0x80000009u;
    const struct {
        DISCBuiltinSecurityInfo remote;
        bool match;
    } cases[] = {
        {{0x80000001u, 0x80000009u}, true}, {{0x80000001u, 0x8000000Au}, false}, {{0x80000001u, 0x0000000Au}, true},
        {{0x00000002u, 0x80000009u}, true}, {{0x00000002u, 0x8000000Au}, false}, {{0x80000003u, 0x80000009u}, false},
    };
    for (const auto &c : cases) {
        ParticipantLogCapture log;
        EXPECT_EQ(c.match, PRESParticipant_checkSecurityInfoMatching(&participant, &c.remote, &kMatchingRemote) != 0)
            << std::hex << c.remote.bitmask << " " << c.remote.pluginBitmask;
        EXPECT_EQ(!c.match, log.contains("incompatible participant security info")) << std::hex << c.remote.bitmask;
    }
}
