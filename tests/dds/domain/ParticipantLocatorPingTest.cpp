#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportBuiltin.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "reda/Worker.h"
#include "support/TestDomain.h"

namespace {

/* A one-second reachability lease, the locators pinged and checked every 200 ms. */
void LocatorPing_everyFifthOfASecond(DDS_DomainParticipantQos *qos)
{
    qos->discovery_config.locator_reachability_lease_duration = {1, 0};
    qos->discovery_config.locator_reachability_assert_period = {0, 200000000};
    qos->discovery_config.locator_reachability_change_detection_period = {0, 200000000};
}

/*
 * A loopback participant with the real builtin channels: a finite
 * reachability lease makes it build, enable and install the locator-ping
 * channel (its reader and writer endpoints in the service).
 */
DDS_DomainParticipant *createWithLease(DDS_DomainParticipantFactory *factory, const DDS_Duration_t &lease,
                                       bool discovery)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    if (!discovery) {
        qos.discovery_config.builtin_discovery_plugins = 0;
    }
    qos.discovery_config.locator_reachability_lease_duration = lease;
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo",
                                             DDS_BOOLEAN_FALSE);
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
        factory, TestDomain_for("ParticipantLocatorPingTest"), &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

TEST(ParticipantLocatorPingTest, AFiniteReachabilityLeaseEnablesTheParticipantWithItsPingChannel)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    const struct {
        DDS_Duration_t lease;
        bool discovery;
        bool pings;
    } cases[] = {
        {{2, 0}, true, true},
        {{2, 0}, false, true},
        {DDS_DURATION_INFINITE, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "lease " << c.lease.sec << " discovery " << c.discovery);
        DDS_DomainParticipant *participant = createWithLease(factory, c.lease, c.discovery);
        ASSERT_NE(participant, nullptr);
        PRESLocatorPingChannel *channel = participant->locatorPing.channel;
        PRESParticipant *presentation = participant->presentation.presentationParticipant;
        ASSERT_NE(presentation, nullptr);
        if (c.pings) {
            ASSERT_NE(channel, nullptr);
            EXPECT_TRUE(channel->enabled);
            EXPECT_EQ(presentation->locatorPingChannel, (void *)channel);
            ASSERT_NE(channel->reader, nullptr);
            EXPECT_NE(channel->reader->reader, nullptr);
            ASSERT_NE(channel->writer, nullptr);
            EXPECT_NE(channel->writer->writer, nullptr);
            /* ping reader and writer announced beside the participant's other builtin endpoints */
            EXPECT_EQ(presentation->property.vendorBuiltinEndpointMask & 0xCu, 0xCu);
        } else {
            EXPECT_EQ(channel, nullptr);
            EXPECT_EQ(presentation->locatorPingChannel, nullptr);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

/* The loss probabilities a participant's service keeps for the unicast locators of a remote reader or writer. */
std::vector<float> remoteUnicastLosses(DDS_DomainParticipant *participant, const MIGRtpsGuid &guid, bool reader)
{
    PRESPsServiceLocatorList multicast = {};
    PRESPsServiceUnicastLocatorList unicast = {};
    int32_t status = 0;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESPsService *service = participant->service.service;
    const QELBool found =
        reader ? PRESPsService_getRemoteReaderLocators(service, &status, &multicast, &unicast, &guid, worker)
               : PRESPsService_getRemoteWriterLocators(service, &status, &unicast, &guid, worker);
    std::vector<float> losses;
    for (int32_t i = 0; found && i < unicast.count; ++i) {
        losses.push_back(unicast.entries[i].lossProbability);
    }
    return losses;
}

bool allUnreachable(const std::vector<float> &losses)
{
    for (float loss : losses) {
        if (loss < PRES_PS_SERVICE_LOCATOR_UNREACHABLE) {
            return false;
        }
    }
    return !losses.empty();
}

/*
 * A peer whose pings stop reaching us is told that it reaches none of our locators. That report goes to the
 * peer's reader, but our own service-request reader is matched with our writer as well: the report is about the
 * peer, and must not mark our own locators unreachable for our own endpoints. Our writer keeps reaching our
 * reader, while the peer takes our locators for unreachable.
 */
TEST(ParticipantLocatorPingTest, AReportToAPeerThatStoppedPingingLeavesOurOwnEndpointsReachable)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    const int domain = TestDomain_for("ParticipantLocatorPingPeers");
    ASSERT_GE(domain, 0) << "no test domain left";
    const LoopbackQosAdjust pinging = LocatorPing_everyFifthOfASecond;
    DDS_DomainParticipant *ours = LoopbackParticipant_createDiscovering(factory, domain, {}, pinging);
    DDS_DomainParticipant *peer = LoopbackParticipant_createDiscovering(factory, domain, {}, pinging);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(ours, "PingOctets"), DDS_RETCODE_OK);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(ours, "PingTopic", "PingOctets", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(ours, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(ours, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    MatchedCounts matched;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &matched);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &matched);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
    const MIGRtpsGuidPrefix ourPrefix = ours->presentation.presentationParticipant->guid.prefix;
    /* Our liveliness writer as the peer knows it: its locators follow what we report to the peer. */
    const MIGRtpsGuid ourWriterAtPeer = {ourPrefix, 0x000200C2u};
    ASSERT_TRUE(KeyedOctets_eventually([&] { return !remoteUnicastLosses(peer, ourWriterAtPeer, false).empty(); }));
    EXPECT_FALSE(allUnreachable(remoteUnicastLosses(peer, ourWriterAtPeer, false)));

    /* The peer's pings (and its checks) stop: what it queued is stale and nothing follows. */
    PRESLocatorPingChannel *peerChannel = peer->locatorPing.channel;
    ASSERT_NE(peerChannel, nullptr);
    REDAWorker *peerWorker = DDS_DomainParticipant_get_worker_per_threadI(peer);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(peerWorker, nullptr, peerChannel->groupExclusiveArea));
    ++peerChannel->epoch;
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(peerWorker, nullptr, peerChannel->groupExclusiveArea));
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        return allUnreachable(remoteUnicastLosses(peer, ourWriterAtPeer, false));
    })) << "the peer was never told that it reaches none of our locators";

    const MIGRtpsGuid ourReader = reinterpret_cast<PRESPsEndpointEntity *>(reader->presentation_reader)->guid;
    EXPECT_FALSE(allUnreachable(remoteUnicastLosses(ours, ourReader, true)));
    for (uint32_t number = 0; number < 3; ++number) {
        EXPECT_EQ(KeyedOctets_write(writer, "k", number), DDS_RETCODE_OK);
    }
    EXPECT_EQ(KeyedOctets_takeUntil(reader, 3).size(), 3u) << "our writer no longer reaches our own reader";

    LoopbackParticipant_deleteWith(factory, ours, publisher, subscriber, topic);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, peer), DDS_RETCODE_OK);
}

/* The ping records a participant holds, as {locator kind, state}. */
std::vector<std::pair<int32_t, int32_t>> pingRecordStates(DDS_DomainParticipant *participant)
{
    std::vector<std::pair<int32_t, int32_t>> records;
    PRESParticipant *presentation = participant->presentation.presentationParticipant;
    PRESLocatorParticipantIterator iterator;
    if (!PRESLocatorParticipantTable_getIterator(presentation, &iterator,
                                                 DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        return records;
    }
    while (PRESLocatorParticipantTable_getNextLocatorPing(presentation, &iterator)) {
        records.push_back({iterator.key->locator.kind, iterator.rw->state});
    }
    PRESLocatorParticipantTable_finishIterator(presentation, &iterator);
    return records;
}

/*
 * Two participants on UDPv4, on shared memory or on both ping each other's locators of every transport they share:
 * each keeps its record of every locator the other reaches, reachable lease after lease.
 */
TEST(ParticipantLocatorPingTest, PingsKeepEveryLocatorOfEachTransportReachable)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    const int domain = TestDomain_for("ParticipantLocatorPingPeers");
    ASSERT_GE(domain, 0) << "no test domain left";
    const int32_t kUdpv4 = 1;
    const int32_t kShmem = 0x01000000;
    const struct {
        const char *name;
        DDS_UnsignedLong mask;
        const char *peers;
        std::vector<int32_t> kinds;
    } cases[] = {
        {"UDPv4", DDS_TRANSPORTBUILTIN_UDPv4, "builtin.udpv4://127.0.0.1", {kUdpv4}},
        {"shared memory", DDS_TRANSPORTBUILTIN_SHMEM, "builtin.shmem://", {kShmem}},
        {"both",
         DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM,
         "builtin.udpv4://127.0.0.1,builtin.shmem://",
         {kUdpv4, kShmem}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LoopbackQosAdjust pinging = [&c](DDS_DomainParticipantQos *qos) {
            qos->transport_builtin.mask = c.mask;
            DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, c.peers, ',');
            qos->discovery_config.locator_reachability_lease_duration = {1, 0};
            qos->discovery_config.locator_reachability_assert_period = {0, 200000000};
            qos->discovery_config.locator_reachability_change_detection_period = {0, 200000000};
        };
        DDS_DomainParticipant *participants[] = {LoopbackParticipant_createDiscovering(factory, domain, {}, pinging),
                                                 LoopbackParticipant_createDiscovering(factory, domain, {}, pinging)};
        ASSERT_NE(participants[0], nullptr);
        ASSERT_NE(participants[1], nullptr);
        /* The metatraffic and the default unicast locator of each transport, reachable. */
        const auto allReachable = [&c](DDS_DomainParticipant *participant) {
            const std::vector<std::pair<int32_t, int32_t>> records = pingRecordStates(participant);
            for (int32_t kind : c.kinds) {
                int reachable = 0;
                for (const auto &record : records) {
                    reachable += record.first == kind && record.second == PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE;
                }
                if (reachable < 2) {
                    return false;
                }
            }
            return records.size() == 2 * c.kinds.size();
        };
        for (DDS_DomainParticipant *participant : participants) {
            EXPECT_TRUE(KeyedOctets_eventually([&] { return allReachable(participant); }));
        }
        KeyedOctets_pause(2.5); /* past two leases: only pings keep the records reachable */
        for (DDS_DomainParticipant *participant : participants) {
            EXPECT_TRUE(allReachable(participant));
        }
        for (DDS_DomainParticipant *participant : participants) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
    }
}

/*
 * Two participants that have pinged and checked each other lease after lease still take each other's new endpoints:
 * a writer and a reader made on each side then match those of the other and a sample goes each way. Pings within
 * the lease keep each side's locators reachable for the other, discovery traffic included.
 */
TEST(ParticipantLocatorPingTest, EndpointsMadeAfterManyChecksMatchAndExchangeBothWays)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    const int domain = TestDomain_for("ParticipantLocatorPingPeers");
    ASSERT_GE(domain, 0) << "no test domain left";
    const LoopbackQosAdjust pinging = LocatorPing_everyFifthOfASecond;
    DDS_DomainParticipant *participants[] = {LoopbackParticipant_createDiscovering(factory, domain, {}, pinging),
                                             LoopbackParticipant_createDiscovering(factory, domain, {}, pinging)};
    ASSERT_NE(participants[0], nullptr);
    ASSERT_NE(participants[1], nullptr);
    KeyedOctets_pause(2.5); /* past two leases and many checks, each side's reports sent */

    const char *keys[] = {"ours", "peer"};
    DDS_Topic *topics[2] = {};
    DDS_Publisher *publishers[2] = {};
    DDS_Subscriber *subscribers[2] = {};
    DDS_DataWriter *writers[2] = {};
    DDS_DataReader *readers[2] = {};
    MatchedCounts matched[2];
    for (int i = 0; i < 2; ++i) {
        DDS_DomainParticipant *participant = participants[i];
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, "PingOctets"), DDS_RETCODE_OK);
        topics[i] = DDS_DomainParticipant_create_topic(participant, "PingLateTopic", "PingOctets",
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        publishers[i] = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscribers[i] = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topics[i], nullptr);
        writers[i] = KeyedOctets_makeReliableWriter(publishers[i], topics[i], &matched[i]);
        readers[i] = KeyedOctets_makeReader(subscribers[i], &topics[i]->description, &matched[i]);
        ASSERT_NE(writers[i], nullptr);
        ASSERT_NE(readers[i], nullptr);
    }
    /* each writer and reader with its own participant's and the other's */
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched[i].both(2); }))
            << keys[i] << ": writer matched " << matched[i].writer << ", reader matched " << matched[i].reader;
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(KeyedOctets_write(writers[i], keys[i], (uint32_t)i), DDS_RETCODE_OK);
    }
    for (int i = 0; i < 2; ++i) {
        const std::map<std::string, std::vector<uint32_t>> took =
            KeyedOctets_numbersByKey(KeyedOctets_takeUntil(readers[i], 2));
        EXPECT_EQ(took, (std::map<std::string, std::vector<uint32_t>>{{"ours", {0u}}, {"peer", {1u}}})) << keys[i];
    }
    for (int i = 0; i < 2; ++i) {
        LoopbackParticipant_deleteWith(factory, participants[i], publishers[i], subscribers[i], topics[i]);
    }
}

} // namespace
