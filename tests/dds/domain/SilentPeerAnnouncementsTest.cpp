/*
 * A participant told of a peer that never answers: its announcements reach the peer's port, quickly at first and
 * then at the participant's assert period, for as long as the participant lives, never at the quick rate on.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "LoopbackParticipant.h"
#include "dds/domain/ParticipantDiscoveryPart.h"
#include "dds/domain/ParticipantParts.h"
#include "support/TestDomain.h"

namespace {

/* A UDP socket on a loopback port that reads and answers nothing; it counts the participant announcements it gets. */
struct SilentPeer {
    int socket = -1;
    bool open(uint32_t port)
    {
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons((uint16_t)port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return socket >= 0 && bind(socket, (const sockaddr *)&at, sizeof(at)) == 0;
    }
    ~SilentPeer()
    {
        if (socket >= 0) {
            close(socket);
        }
    }
    /* The announcements (datagrams of the participant announcer) that arrive within the time given. */
    int countAnnouncements(std::chrono::milliseconds during)
    {
        const auto end = std::chrono::steady_clock::now() + during;
        int count = 0;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                return count;
            }
            pollfd ready = {socket, POLLIN, 0};
            if (poll(&ready, 1, (int)left) <= 0) {
                continue;
            }
            std::vector<char> bytes(65536);
            const ssize_t got = recv(socket, bytes.data(), bytes.size(), 0);
            if (got > 20 &&
                std::string(bytes.data(), (size_t)got).find(std::string("\x00\x01\x00\xc2", 4)) != std::string::npos) {
                ++count;
            }
        }
    }
};

TEST(SilentPeerAnnouncementsTest, QuickAnnouncementsEndAndThePeriodicOnesGoOn)
{
    const uint32_t port = TestDomain_port("SilentPeerAnnouncementsTest", 200);
    const int domain = TestDomain_for("SilentPeerAnnouncementsTest");
    ASSERT_GE(domain, 0) << "no test domain left";
    SilentPeer peer;
    ASSERT_TRUE(peer.open(port));
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const std::string descriptor = "rtps@builtin.udpv4://127.0.0.1:" + std::to_string(port);
    DDS_DomainParticipant *participant =
        LoopbackParticipant_createDiscovering(factory, domain, {}, [&](DDS_DomainParticipantQos *qos) {
            DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, descriptor.c_str(), ',');
            qos->discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
            qos->discovery_config.initial_participant_announcements = 5;
            qos->discovery_config.min_initial_participant_announcement_period = {0, 100000000u};
            qos->discovery_config.max_initial_participant_announcement_period = {0, 100000000u};
            qos->discovery_config.participant_liveliness_assert_period = {2, 0u};
            qos->discovery_config.participant_liveliness_lease_duration = {10, 0u};
        });
    ASSERT_NE(participant, nullptr);
    /* The quick ones: the first announcement and five more a tenth of a second apart. */
    const int quick = peer.countAnnouncements(std::chrono::milliseconds(1500));
    EXPECT_GE(quick, 2);
    EXPECT_LE(quick, 7);
    /* Then one each assert period (2 s): about three in 6.5 s, far from the 65 of the quick rate. */
    const int periodic = peer.countAnnouncements(std::chrono::milliseconds(6500));
    EXPECT_GE(periodic, 1);
    EXPECT_LE(periodic, 6);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

/* A peer added to a running participant is announced to at once, quickly a few times, not at the next period only. */
TEST(SilentPeerAnnouncementsTest, APeerAddedLaterIsAnnouncedToAtOnce)
{
    const uint32_t port = TestDomain_port("SilentPeerAnnouncementsTest", 201);
    const int domain = TestDomain_for("SilentPeerAnnouncementsTest");
    ASSERT_GE(domain, 0) << "no test domain left";
    SilentPeer peer;
    ASSERT_TRUE(peer.open(port));
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant =
        LoopbackParticipant_createDiscovering(factory, domain, {}, [&](DDS_DomainParticipantQos *qos) {
            DDS_StringSeq_set_length(&qos->discovery.initial_peers, 0);
            qos->discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
            qos->discovery_config.initial_participant_announcements = 5;
            qos->discovery_config.min_initial_participant_announcement_period = {0, 100000000u};
            qos->discovery_config.max_initial_participant_announcement_period = {0, 100000000u};
        });
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(peer.countAnnouncements(std::chrono::milliseconds(700)), 0);
    const std::string descriptor = "rtps@builtin.udpv4://127.0.0.1:" + std::to_string(port);
    DDS_Long locators = 0;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    ASSERT_EQ(DDS_DomainParticipantDiscovery_add_peer(&participant->discovery, &locators, descriptor.c_str(),
                                                      &participant->presentation.wellKnownPorts,
                                                      participant->presentation.presentationParticipant,
                                                      participant->configurator.netio_configurator, worker),
              DDS_RETCODE_OK);
    EXPECT_EQ(locators, 1);
    /* The assert period is 30 s: only the quick announcements of a new destination can come this soon. */
    const int quick = peer.countAnnouncements(std::chrono::milliseconds(1500));
    EXPECT_GE(quick, 2);
    EXPECT_LE(quick, 7);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

} // namespace
