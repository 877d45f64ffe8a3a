/*
 * More than two participants of one process in one domain, and participants that must stay apart: every writer
 * matches every reader of its topic exactly once, with the handles of exactly those readers, and every reader takes
 * every sample once; a participant that leaves takes exactly its endpoints with it, and one made again at once in
 * its place is matched anew. Participant indices are handed out and refused as the ports allow, and participants of
 * another domain that reach our ports are not discovered.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/qos/WireProtocol.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "support/SelfProcess.h"

namespace several_participants_test {
namespace {

const char *const kTopic = "SeveralOctets";
const char *const kType = "DDS::KeyedOctets";
const int kSamples = 10;

/* The endpoints an endpoint is matched with, by handle, as its listener hears of them. */
struct MatchedHandles {
    std::mutex mutex;
    std::set<std::string> current;
    /* Handles heard matched more than once without an unmatch in between. */
    std::vector<std::string> twice;
    int totalCount = 0;
    int currentCount = 0;

    void heard(const DDS_InstanceHandle_t &handle, DDS_Long total, DDS_Long current, DDS_Long currentChange)
    {
        std::lock_guard<std::mutex> hold(mutex);
        const std::string text = KeyedOctets_handleText(handle);
        if (currentChange > 0 && !this->current.insert(text).second) {
            twice.push_back(text);
        } else if (currentChange < 0) {
            this->current.erase(text);
        }
        totalCount = total;
        currentCount = current;
    }
    std::set<std::string> handles()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return current;
    }
    int count()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return currentCount;
    }
};

void MatchedHandles_onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    static_cast<MatchedHandles *>(data)->heard(status->last_subscription_handle, status->total_count,
                                               status->current_count, status->current_count_change);
}

void MatchedHandles_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    static_cast<MatchedHandles *>(data)->heard(status->last_publication_handle, status->total_count,
                                               status->current_count, status->current_count_change);
}

/* The handle a remote endpoint is known by: its GUID's 16 octets, in network order. */
std::string handleOf(DDS_Entity *entity)
{
    const MIGRtpsGuid guid = interop::entityGuid(entity);
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    const uint32_t words[4] = {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId};
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b) {
            handle.value[4 * w + b] = (DDS_Octet)(words[w] >> (24 - 8 * b));
        }
    }
    return KeyedOctets_handleText(handle);
}

/* A discovering loopback participant with a reliable writer and a reliable reader of the topic. */
struct Member {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    MatchedHandles writerMatched;
    MatchedHandles readerMatched;
    std::string writerHandle;
    std::string readerHandle;
    MIGRtpsGuidPrefix prefix = {};

    /* With enabled false the participant and what it holds are left disabled, to be enabled later. */
    bool make(DDS_DomainParticipantFactory *factory, DDS_Long domain, const LoopbackQosAdjust &adjust = {},
              bool enabled = true)
    {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        if (adjust) {
            adjust(&qos);
        }
        if (enabled) {
            participant = KeyedOctets_createParticipant(factory, domain, &qos, kType);
        } else {
            DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
            participant = DDS_DomainParticipantFactory_create_participant_disabledI(
                factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
            DDS_DomainParticipantQos_finalize(&qos);
            if (participant != nullptr &&
                DDS_KeyedOctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK) {
                DDS_DomainParticipantFactory_delete_participant(factory, participant);
                participant = nullptr;
            }
        }
        if (participant == nullptr) {
            return false;
        }
        prefix = interop::entityGuid(DDS_DomainParticipant_as_entityI(participant)).prefix;
        topic = DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr || publisher == nullptr || subscriber == nullptr) {
            return false;
        }
        writer = KeyedOctets_makeReliableWriterTelling(publisher, topic, MatchedHandles_onPublicationMatched,
                                                       &writerMatched);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        readerQos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        readerQos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        DDS_DataReaderListener listener = {};
        listener.listener_data = &readerMatched;
        listener.on_subscription_matched = MatchedHandles_onSubscriptionMatched;
        reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &readerQos, &listener,
                                                  DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&readerQos);
        if (writer == nullptr || reader == nullptr) {
            return false;
        }
        writerHandle = handleOf(&writer->entity);
        readerHandle = handleOf(&reader->entity);
        return true;
    }
    void remove(DDS_DomainParticipantFactory *factory)
    {
        if (participant != nullptr) {
            LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
        }
        participant = nullptr;
    }
};

std::set<std::string> writerHandlesOf(const std::vector<Member *> &members)
{
    std::set<std::string> handles;
    for (Member *each : members) {
        handles.insert(each->writerHandle);
    }
    return handles;
}

std::set<std::string> readerHandlesOf(const std::vector<Member *> &members)
{
    std::set<std::string> handles;
    for (Member *each : members) {
        handles.insert(each->readerHandle);
    }
    return handles;
}

/*
 * What is amiss with the members' matches: each writer matched with exactly the members' readers and each reader with
 * their writers, none of them twice; empty when nothing is.
 */
std::string matchesAmiss(const std::vector<Member *> &members)
{
    const std::set<std::string> writers = writerHandlesOf(members);
    const std::set<std::string> readers = readerHandlesOf(members);
    const int count = (int)members.size();
    std::string amiss;
    for (size_t i = 0; i < members.size(); ++i) {
        Member *each = members[i];
        const std::string which = " member " + std::to_string(i);
        if (each->writerMatched.count() != count || each->writerMatched.handles() != readers) {
            amiss += which + "'s writer matched " + std::to_string(each->writerMatched.count());
        }
        if (each->readerMatched.count() != count || each->readerMatched.handles() != writers) {
            amiss += which + "'s reader matched " + std::to_string(each->readerMatched.count());
        }
        std::lock_guard<std::mutex> holdWriter(each->writerMatched.mutex);
        std::lock_guard<std::mutex> holdReader(each->readerMatched.mutex);
        if (!each->writerMatched.twice.empty() || !each->readerMatched.twice.empty()) {
            amiss += which + " matched one twice";
        }
    }
    return amiss;
}

/* Waits until the members match exactly, and a second longer: a late or second match shows. */
std::string matchesAmissAtLast(const std::vector<Member *> &members)
{
    KeyedOctets_eventually([&] { return matchesAmiss(members).empty(); });
    KeyedOctets_pause(1.0);
    return matchesAmiss(members);
}

void expectMatchedExactly(const std::vector<Member *> &members)
{
    EXPECT_EQ(matchesAmissAtLast(members), "");
}

/*
 * Each member writes kSamples on a key of its own (round given); what is amiss with what every reader took, each
 * sample once: empty when nothing is.
 */
std::string samplesAmiss(const std::vector<Member *> &members, const std::string &round)
{
    std::string amiss;
    for (size_t i = 0; i < members.size(); ++i) {
        for (uint32_t n = 1; n <= (uint32_t)kSamples; ++n) {
            if (KeyedOctets_write(members[i]->writer, round + std::to_string(i), n) != DDS_RETCODE_OK) {
                amiss += " write " + std::to_string(i) + " failed";
            }
        }
    }
    std::vector<uint32_t> all;
    for (uint32_t n = 1; n <= (uint32_t)kSamples; ++n) {
        all.push_back(n);
    }
    const size_t expected = members.size() * kSamples;
    for (size_t r = 0; r < members.size(); ++r) {
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(members[r]->reader, expected);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(members[r]->reader, true, &took);
        std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
        if (byKey.size() != members.size()) {
            amiss += " reader " + std::to_string(r) + " took " + std::to_string(byKey.size()) + " keys";
        }
        for (size_t w = 0; w < members.size(); ++w) {
            const std::vector<uint32_t> &numbers = byKey[round + std::to_string(w)];
            if (numbers != all) {
                amiss += " reader " + std::to_string(r) + " took " + std::to_string(numbers.size()) + " of writer " +
                         std::to_string(w);
            }
        }
    }
    return amiss;
}

void expectEverySampleOnce(const std::vector<Member *> &members, const std::string &round)
{
    EXPECT_EQ(samplesAmiss(members, round), "");
}

/* The builtin transports the members of a case discover and exchange over, and the peers that go with them. */
struct TransportCase {
    const char *name;
    DDS_Long mask;
    const char *peers;
};

const TransportCase kTransportCases[] = {
    {"UDPv4", DDS_TRANSPORTBUILTIN_UDPv4, "builtin.udpv4://127.0.0.1"},
    {"SharedMemory", DDS_TRANSPORTBUILTIN_SHMEM, "builtin.shmem://"},
    {"Both", DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM, "builtin.udpv4://127.0.0.1,builtin.shmem://"},
};

/* The case's transports and peers, and whatever else more is given. */
LoopbackQosAdjust onTransports(const TransportCase &c, const LoopbackQosAdjust &more = {})
{
    return [c, more](DDS_DomainParticipantQos *qos) {
        qos->transport_builtin.mask = c.mask;
        DDS_StringSeq_set_length(&qos->discovery.initial_peers, 0);
        DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, c.peers, ',');
        if (more) {
            more(qos);
        }
    };
}

class SeveralParticipants : public ::testing::TestWithParam<TransportCase> {
protected:
    LoopbackQosAdjust transports() const { return onTransports(GetParam()); }
};

TEST_P(SeveralParticipants, EveryEndpointMatchesEachOtherOnceAndALeavingParticipantTakesOnlyItsOwn)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipants");
    ASSERT_GE(domain, 0) << "no test domain left";
    const int kMembers = 5;
    Member members[kMembers];
    std::vector<Member *> all;
    std::set<DDS_Long> indices;
    for (Member &each : members) {
        ASSERT_TRUE(each.make(factory, domain, transports()));
        all.push_back(&each);
        indices.insert(each.participant->participantIndex);
    }
    EXPECT_EQ(indices, (std::set<DDS_Long>{0, 1, 2, 3, 4})) << "each its own index, the lowest free ones";
    expectMatchedExactly(all);
    expectEverySampleOnce(all, "first");

    /* The middle one leaves: the others drop exactly its writer and reader and keep each other. */
    const MIGRtpsGuidPrefix gone = members[2].prefix;
    members[2].remove(factory);
    std::vector<Member *> staying = {&members[0], &members[1], &members[3], &members[4]};
    expectMatchedExactly(staying);
    for (Member *each : staying) {
        EXPECT_TRUE(KeyedOctets_eventually([&] { return !interop::holdsRemoteParticipant(each->participant, gone); }));
    }
    expectEverySampleOnce(staying, "second");

    /* One made again at once takes the freed index and is matched with everyone anew. */
    Member again;
    ASSERT_TRUE(again.make(factory, domain, transports()));
    EXPECT_EQ(again.participant->participantIndex, 2);
    staying.push_back(&again);
    expectMatchedExactly(staying);
    expectEverySampleOnce(staying, "third");

    for (Member *each : staying) {
        each->remove(factory);
    }
}

/*
 * Participants leaving in either order of their making, one at a time: after each leaves, the others are matched
 * exactly with each other and exchange; one made after some left takes the lowest free index and joins them.
 */
TEST_P(SeveralParticipants, ParticipantsLeavingInEitherOrderLeaveTheOthersExactlyMatched)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipants");
    ASSERT_GE(domain, 0) << "no test domain left";
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {3, 2, 1}};
    for (const std::vector<int> &order : orders) {
        Member members[4];
        for (Member &each : members) {
            ASSERT_TRUE(each.make(factory, domain, transports()));
        }
        std::vector<Member *> staying = {&members[0], &members[1], &members[2], &members[3]};
        expectMatchedExactly(staying);
        for (size_t step = 0; step < order.size(); ++step) {
            Member *leaving = &members[order[step]];
            leaving->remove(factory);
            staying.erase(std::find(staying.begin(), staying.end(), leaving));
            EXPECT_EQ(matchesAmissAtLast(staying), "") << "after member " << order[step] << " left";
            EXPECT_EQ(samplesAmiss(staying, "step" + std::to_string(step)), "")
                << "after member " << order[step] << " left";
        }
        Member late;
        ASSERT_TRUE(late.make(factory, domain, transports()));
        EXPECT_EQ(late.participant->participantIndex, order[0] == 0 ? 0 : 1);
        staying.push_back(&late);
        expectMatchedExactly(staying);
        expectEverySampleOnce(staying, "late");
        for (Member *each : staying) {
            each->remove(factory);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, SeveralParticipants, ::testing::ValuesIn(kTransportCases),
                         [](const ::testing::TestParamInfo<TransportCase> &info) { return info.param.name; });

TEST(SeveralParticipantsChurn, ParticipantsDeletedWhileBeingDiscoveredLeaveNothingBehind)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipantsChurn");
    ASSERT_GE(domain, 0) << "no test domain left";
    Member first;
    Member second;
    ASSERT_TRUE(first.make(factory, domain));
    ASSERT_TRUE(second.make(factory, domain));
    std::vector<Member *> steady = {&first, &second};
    expectMatchedExactly(steady);

    /* Each made and deleted again while the others are still in the middle of discovering it. */
    std::vector<MIGRtpsGuidPrefix> gone;
    for (int round = 0; round < 6; ++round) {
        Member passing;
        ASSERT_TRUE(passing.make(factory, domain));
        gone.push_back(passing.prefix);
        if (round % 2 == 1) {
            KeyedOctets_pause(0.01 * round);
        }
        passing.remove(factory);
    }
    Member last;
    ASSERT_TRUE(last.make(factory, domain));
    steady.push_back(&last);
    expectMatchedExactly(steady);
    for (Member *each : {&first, &second}) {
        for (size_t g = 0; g < gone.size(); ++g) {
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                return !interop::holdsRemoteParticipant(each->participant, gone[g]);
            })) << "participant deleted in round "
                << g << " still held";
        }
    }
    expectEverySampleOnce(steady, "after");
    for (Member *each : steady) {
        each->remove(factory);
    }
}

/*
 * Participants made disabled, each with its writer and reader made before it is enabled (their locators need the
 * participant's index, reserved then), and enabled in the reverse order: each keeps an index of its own, and all
 * match each other once.
 */
TEST(SeveralParticipantsEnabledLater, IndicesReservedBeforeEnablingStayApartAndAllMatch)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipantsEnabledLater");
    ASSERT_GE(domain, 0) << "no test domain left";
    Member members[4];
    std::vector<Member *> all;
    for (Member &each : members) {
        ASSERT_TRUE(each.make(factory, domain, {}, false));
        all.push_back(&each);
    }
    /* One made enabled meanwhile takes an index none of them holds. */
    Member meanwhile;
    ASSERT_TRUE(meanwhile.make(factory, domain));
    all.push_back(&meanwhile);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(members[i].participant->participantIndex, i) << "reserved by its writer's making";
    }
    EXPECT_EQ(meanwhile.participant->participantIndex, 4);
    for (int i = 3; i >= 0; --i) {
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(members[i].participant)), DDS_RETCODE_OK);
    }
    std::set<DDS_Long> indices;
    for (Member *each : all) {
        indices.insert(each->participant->participantIndex);
    }
    EXPECT_EQ(indices, (std::set<DDS_Long>{0, 1, 2, 3, 4}));
    expectMatchedExactly(all);
    expectEverySampleOnce(all, "later");
    for (Member *each : all) {
        each->remove(factory);
    }
}

/* A participant deleted before it was ever enabled gives back the index its writer's making reserved. */
TEST(SeveralParticipantsEnabledLater, OneDeletedBeforeEnablingGivesItsIndexBack)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipantsEnabledLater");
    ASSERT_GE(domain, 0) << "no test domain left";
    Member first;
    ASSERT_TRUE(first.make(factory, domain));
    for (int round = 0; round < 3; ++round) {
        Member never;
        ASSERT_TRUE(never.make(factory, domain, {}, false));
        EXPECT_EQ(never.participant->participantIndex, 1) << "round " << round;
        never.remove(factory);
    }
    Member second;
    ASSERT_TRUE(second.make(factory, domain));
    EXPECT_EQ(second.participant->participantIndex, 1);
    expectMatchedExactly({&first, &second});
    second.remove(factory);
    first.remove(factory);
}

/*
 * Ports that leave room for three participant indices in the ports of the reserved domain (its own block of 250):
 * a domain gain of 16 gives indices 0 to 2.
 */
void setNarrowPorts(DDS_DomainParticipantQos *qos, DDS_Long domain)
{
    DDS_RtpsWellKnownPorts_t &ports = qos->wire_protocol.rtps_well_known_ports;
    ports.domain_id_gain = 16;
    ports.port_base = 7400 + 250 * domain - 16 * domain;
}

DDS_DomainParticipant *makeIndexed(DDS_DomainParticipantFactory *factory, DDS_Long domain, DDS_Long index)
{
    return LoopbackParticipant_createDiscovering(factory, domain, {}, [&](DDS_DomainParticipantQos *qos) {
        setNarrowPorts(qos, domain);
        qos->wire_protocol.participant_id = index;
    });
}

TEST(SeveralParticipantIndices, RunningOutOfIndicesOrTakingOneInUseFailsCleanly)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipantIndices");
    ASSERT_GE(domain, 0) << "no test domain left";
    std::vector<DDS_DomainParticipant *> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(makeIndexed(factory, domain, -1));
        ASSERT_NE(made.back(), nullptr) << "participant " << i;
        EXPECT_EQ(made.back()->participantIndex, i);
    }
    /* No index left, and a given one in use: refused, and nothing of them stays to hold a port. */
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(makeIndexed(factory, domain, -1), nullptr) << "a fourth automatic index";
        EXPECT_EQ(makeIndexed(factory, domain, 1), nullptr) << "index 1 in use";
    }
    /* An index freed is taken again, automatically or given. */
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made[1]), DDS_RETCODE_OK);
    made[1] = makeIndexed(factory, domain, 1);
    ASSERT_NE(made[1], nullptr);
    EXPECT_EQ(made[1]->participantIndex, 1);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made[0]), DDS_RETCODE_OK);
    made[0] = makeIndexed(factory, domain, -1);
    ASSERT_NE(made[0], nullptr);
    EXPECT_EQ(made[0]->participantIndex, 0);
    for (DDS_DomainParticipant *each : made) {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, each), DDS_RETCODE_OK);
    }
}

/*
 * A given index whose ports run past its domain's block, into the next domain's discovery ports, is refused: the
 * participant would keep every participant of the next domain that listens for discovery by multicast from being
 * made. Consistent as a QoS (below domain_id_gain / participant_id_gain), it is above the highest index an automatic
 * one may take; the highest is still given.
 */
TEST(SeveralParticipantIndices, AGivenIndexWhosePortsRunIntoTheNextDomainIsRefused)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipantIndicesNextDomain");
    ASSERT_GE(domain, 0) << "no test domain left";
    /* With a domain gain of 16, index 3 holds ports 16 and 17 above its domain's first: the next domain's first two. */
    DDS_DomainParticipant *beyond = makeIndexed(factory, domain, 3);
    EXPECT_EQ(beyond, nullptr);
    DDS_DomainParticipant *next =
        LoopbackParticipant_createDiscovering(factory, domain + 1, {}, [&](DDS_DomainParticipantQos *qos) {
            setNarrowPorts(qos, domain);
            DDS_StringSeq_from_delimited_string(&qos->discovery.multicast_receive_addresses,
                                                "builtin.udpv4://239.255.0.1", ',');
        });
    EXPECT_NE(next, nullptr) << "the next domain's participant that listens for discovery by multicast";
    DDS_DomainParticipant *highest = makeIndexed(factory, domain, 2);
    EXPECT_NE(highest, nullptr);
    for (DDS_DomainParticipant *each : {beyond, next, highest}) {
        if (each != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, each), DDS_RETCODE_OK);
        }
    }
}

/* The peers given instead of the loopback participant's own. */
LoopbackQosAdjust withPeers(const std::string &peers, DDS_Long index = -1)
{
    return [peers, index](DDS_DomainParticipantQos *qos) {
        DDS_StringSeq_set_length(&qos->discovery.initial_peers, 0);
        DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, peers.c_str(), ',');
        qos->wire_protocol.participant_id = index;
    };
}

/* The metatraffic unicast port of a participant index in a domain, with the default ports. */
int metatrafficPort(DDS_Long domain, DDS_Long index)
{
    return 7400 + 250 * domain + 2 * index + 10;
}

/*
 * A peer given as a range of participant indices reaches every index in it: the participant at index 100 hears of
 * the one that names indices 0 to 119, though it names no one there itself, and they match.
 */
TEST(SeveralParticipantPeers, APeerRangeReachesAParticipantAtAHighIndex)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipantPeers");
    ASSERT_GE(domain, 0) << "no test domain left";
    Member wide;
    Member high;
    ASSERT_TRUE(wide.make(factory, domain, withPeers("[0-119]@builtin.udpv4://127.0.0.1")));
    /* Its only peer an index no one holds. */
    ASSERT_TRUE(high.make(factory, domain, withPeers("[5]@builtin.udpv4://127.0.0.1", 100)));
    EXPECT_EQ(wide.participant->participantIndex, 0);
    EXPECT_EQ(high.participant->participantIndex, 100);
    expectMatchedExactly({&wide, &high});
    expectEverySampleOnce({&wide, &high}, "ranged");
    high.remove(factory);
    wide.remove(factory);
}

/*
 * Participants of two domains that announce themselves to each other's ports never discover each other, while a
 * participant of the same domain that reaches one the same way is discovered.
 */
TEST(SeveralDomains, ParticipantsOfAnotherDomainThatReachOurPortsAreNotDiscovered)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long first = TestDomain_for("SeveralDomainsFirst");
    const DDS_Long second = TestDomain_for("SeveralDomainsSecond");
    ASSERT_GE(first, 0) << "no test domain left";
    ASSERT_GE(second, 0) << "no test domain left";
    const auto peerAt = [](DDS_Long domain, DDS_Long index) {
        return "rtps@udpv4://127.0.0.1:" + std::to_string(metatrafficPort(domain, index));
    };
    Member here;
    Member there;
    Member near;
    ASSERT_TRUE(here.make(factory, first, withPeers(peerAt(second, 0))));
    ASSERT_TRUE(there.make(factory, second, withPeers(peerAt(first, 0))));
    ASSERT_TRUE(near.make(factory, first, withPeers(peerAt(first, 0))));
    ASSERT_EQ(here.participant->participantIndex, 0);
    ASSERT_EQ(there.participant->participantIndex, 0);
    /* The one of the same domain is found; by then the other domain's announcements came many times. */
    expectMatchedExactly({&here, &near});
    KeyedOctets_pause(2.0);
    EXPECT_FALSE(interop::holdsRemoteParticipant(here.participant, there.prefix));
    EXPECT_FALSE(interop::holdsRemoteParticipant(near.participant, there.prefix));
    EXPECT_FALSE(interop::holdsRemoteParticipant(there.participant, here.prefix));
    EXPECT_FALSE(interop::holdsRemoteParticipant(there.participant, near.prefix));
    expectMatchedExactly({&there});
    for (Member *each : {&near, &there, &here}) {
        each->remove(factory);
    }
}

/* The participant's transport on the interface given, its peers, and whether it listens on the discovery group. */
LoopbackQosAdjust onInterface(const char *interfaceAddress, const std::string &peers, bool multicast)
{
    return [=](DDS_DomainParticipantQos *qos) {
        DDS_PropertyQosPolicyHelper_assert_property(
            &qos->property, "dds.transport.UDPv4.builtin.parent.allow_interfaces", interfaceAddress, DDS_BOOLEAN_FALSE);
        DDS_StringSeq_set_length(&qos->discovery.initial_peers, 0);
        DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, peers.c_str(), ',');
        if (multicast) {
            DDS_StringSeq_from_delimited_string(&qos->discovery.multicast_receive_addresses,
                                                "builtin.udpv4://239.255.0.1", ',');
        }
    };
}

/*
 * In a network of its own, with a multicast-capable pair of interfaces: two participants that announce themselves by
 * multicast only (so they can only find each other that way) and one by unicast only over loopback, which hears no
 * multicast. All three match each other once and exchange; one of the multicast ones leaves, and the others keep
 * each other.
 */
int mixedDiscovery(const interop::Report &report)
{
    for (const char *command :
         {"ip link add qeli0 type veth peer name qeli1", "ip link set qeli1 up", "ip link set qeli0 up",
          "ip addr add 10.79.0.1/24 dev qeli0", "ip route add 224.0.0.0/4 dev qeli0"}) {
        if (!interop::run(command)) {
            report.put("failed", std::string(command));
            return 1;
        }
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    /* Alone in this network: any domain will do. */
    const DDS_Long domain = 0;
    Member multicastOnly;
    Member alsoMulticast;
    Member unicastOnly;
    const bool made =
        multicastOnly.make(factory, domain, onInterface("10.79.0.1", "builtin.udpv4://239.255.0.1", true)) &&
        alsoMulticast.make(factory, domain, onInterface("10.79.0.1", "builtin.udpv4://239.255.0.1", true)) &&
        unicastOnly.make(factory, domain, onInterface("lo", "builtin.udpv4://127.0.0.1", false));
    report.put("made", made);
    if (!made) {
        return 1;
    }
    report.put("matched", matchesAmissAtLast({&multicastOnly, &alsoMulticast, &unicastOnly}));
    report.put("samples", samplesAmiss({&multicastOnly, &alsoMulticast, &unicastOnly}, "mixed"));
    multicastOnly.remove(factory);
    report.put("matched_after", matchesAmissAtLast({&alsoMulticast, &unicastOnly}));
    report.put("samples_after", samplesAmiss({&alsoMulticast, &unicastOnly}, "after"));
    alsoMulticast.remove(factory);
    unicastOnly.remove(factory);
    return 0;
}

TEST(SeveralParticipantsMixedDiscovery, MulticastAndUnicastOnlyParticipantsFindEachOther)
{
    std::string text;
    int status = -1;
    bool skipped = false;
    ASSERT_TRUE(interop::runReportingChildInOwnNetwork(120, mixedDiscovery, &text, &status, &skipped));
    if (skipped) {
        GTEST_SKIP() << "no network namespace of our own here (needs CAP_SYS_ADMIN and iproute2)";
    }
    EXPECT_EQ(status, 0) << text;
    const std::multimap<std::string, std::string> report = interop::readReport(text);
    for (const char *name : {"matched", "samples", "matched_after", "samples_after"}) {
        EXPECT_EQ(report.count(name), 1u) << name << "\n" << text;
        EXPECT_EQ(interop::reportValue(report, name), "") << name << "\n" << text;
    }
}

const char *const kPeerVariable = "QEL_DDS_SEVERAL_PARTICIPANTS_PEER";
const uint32_t kPeerFailed = 0xFFFFFFFFu;

/* A lease of three seconds, checked every 200 ms: a killed participant is gone within seconds. */
void setShortLease(DDS_DomainParticipantQos *qos)
{
    qos->discovery_config.participant_liveliness_lease_duration = {3, 0};
    qos->discovery_config.participant_liveliness_assert_period = {0, 500000000u};
    qos->discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
}

/*
 * A member in a process of its own (SeveralParticipantsPeer.RunsAsTold): it reports its participant index, its
 * writer's and its reader's handles, then the number of every sample its reader takes.
 */
struct PeerMember {
    pid_t pid = -1;
    int reports = -1;
    DDS_Long index = -1;
    std::string writerHandle;
    std::string readerHandle;
    std::multiset<uint32_t> took;

    bool readWord(uint32_t *word)
    {
        return SelfProcess_readReport(reports, word, kKeyedOctetsBound) && *word != kPeerFailed;
    }
    bool readHandle(std::string *handle)
    {
        DDS_InstanceHandle_t value = DDS_HANDLE_NIL;
        for (int w = 0; w < 4; ++w) {
            uint32_t word = 0;
            if (!readWord(&word)) {
                return false;
            }
            for (int b = 0; b < 4; ++b) {
                value.value[4 * w + b] = (DDS_Octet)(word >> (24 - 8 * b));
            }
        }
        *handle = KeyedOctets_handleText(value);
        return true;
    }
    bool start(DDS_Long domain, size_t transportCase)
    {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return false;
        }
        fcntl(pipeEnds[1], F_SETFD, 0);
        pid = SelfProcess_start("test_dds_domain", "SeveralParticipantsPeer.RunsAsTold", kPeerVariable,
                                std::to_string(domain) + " " + std::to_string(pipeEnds[1]) + " " +
                                    std::to_string(transportCase));
        close(pipeEnds[1]);
        reports = pipeEnds[0];
        uint32_t word = 0;
        if (pid <= 0 || !readWord(&word) || !readHandle(&writerHandle) || !readHandle(&readerHandle)) {
            stop();
            return false;
        }
        index = (DDS_Long)word;
        return true;
    }
    /* Waits until its reader took every number given. */
    bool tookAll(const std::set<uint32_t> &numbers)
    {
        const double until = TestClock_seconds() + kKeyedOctetsBound;
        uint32_t word = 0;
        const auto all = [&] {
            for (uint32_t each : numbers) {
                if (took.count(each) == 0) {
                    return false;
                }
            }
            return true;
        };
        while (!all() && SelfProcess_readReport(reports, &word, until - TestClock_seconds())) {
            took.insert(word);
        }
        return all();
    }
    /* SIGKILL: its participant says nothing on its way out. */
    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        if (reports >= 0) {
            close(reports);
        }
        reports = -1;
    }
};

/*
 * Three members here and one in a process of its own: all match; the other process is killed and at once started
 * again, and its new participant takes the same index and so the same ports. The three match the new one's writer
 * and reader; the dead one's lease runs out, and with it go exactly its writer and reader, not the ports the new one
 * now holds: the new one keeps taking what the three write.
 */
class SeveralParticipantsAcrossProcesses : public ::testing::TestWithParam<size_t> {};

TEST_P(SeveralParticipantsAcrossProcesses, AKilledParticipantGoesWithItsLeaseAndItsSuccessorOnItsPortsStays)
{
    const TransportCase &transports = kTransportCases[GetParam()];
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("SeveralParticipantsAcrossProcesses");
    ASSERT_GE(domain, 0) << "no test domain left";
    Member members[3];
    std::vector<Member *> here;
    for (Member &each : members) {
        ASSERT_TRUE(each.make(factory, domain, onTransports(transports, setShortLease)));
        here.push_back(&each);
    }
    const auto matchedWith = [&](const std::vector<PeerMember *> &peers) {
        std::set<std::string> readers = readerHandlesOf(here);
        std::set<std::string> writers = writerHandlesOf(here);
        for (PeerMember *peer : peers) {
            readers.insert(peer->readerHandle);
            writers.insert(peer->writerHandle);
        }
        for (Member *each : here) {
            if (each->writerMatched.handles() != readers || each->readerMatched.handles() != writers) {
                return false;
            }
        }
        return true;
    };
    const auto writeRound = [&](uint32_t round) {
        std::set<uint32_t> numbers;
        for (size_t i = 0; i < here.size(); ++i) {
            for (uint32_t n = 0; n < (uint32_t)kSamples; ++n) {
                const uint32_t number = round * 1000u + (uint32_t)i * 100u + n;
                EXPECT_EQ(KeyedOctets_write(here[i]->writer, "across" + std::to_string(i), number), DDS_RETCODE_OK);
                numbers.insert(number);
            }
        }
        return numbers;
    };

    PeerMember first;
    ASSERT_TRUE(first.start(domain, GetParam())) << "the first peer process reported no participant";
    EXPECT_EQ(first.index, 3);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matchedWith({&first}); }))
        << "the three and the first peer process did not all match";
    EXPECT_TRUE(first.tookAll(writeRound(1))) << "the first peer took " << first.took.size();

    first.stop();
    PeerMember second;
    ASSERT_TRUE(second.start(domain, GetParam())) << "the second peer process reported no participant";
    EXPECT_EQ(second.index, 3) << "the dead one's index, its ports free again";
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matchedWith({&second}); }))
        << "the dead peer's endpoints did not go, or the new one's did not come";
    /* Well past the dead one's lease: the new one stays matched and takes what the three write. */
    KeyedOctets_pause(1.0);
    EXPECT_TRUE(matchedWith({&second}));
    const MIGRtpsGuidPrefix dead = interop::guidFromText(first.writerHandle).prefix;
    const MIGRtpsGuidPrefix successor = interop::guidFromText(second.writerHandle).prefix;
    for (Member *each : here) {
        EXPECT_FALSE(interop::holdsRemoteParticipant(each->participant, dead));
        EXPECT_TRUE(interop::holdsRemoteParticipant(each->participant, successor));
    }
    EXPECT_TRUE(second.tookAll(writeRound(2))) << "the second peer took " << second.took.size();
    /* The three's own readers took the rounds too, and the peers' writers wrote nothing. */
    for (Member *each : here) {
        std::vector<KeyedOctetsHeld> rounds = KeyedOctets_takeUntil(each->reader, 2 * here.size() * kSamples);
        EXPECT_EQ(rounds.size(), 2 * here.size() * kSamples);
    }
    expectEverySampleOnce(here, "after the kill");
    second.stop();
    for (Member *each : here) {
        each->remove(factory);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, SeveralParticipantsAcrossProcesses, ::testing::Values(0u, 1u, 2u),
                         [](const ::testing::TestParamInfo<size_t> &info) { return kTransportCases[info.param].name; });

/* The peer process of the test above. */
TEST(SeveralParticipantsPeer, RunsAsTold)
{
    const char *text = getenv(kPeerVariable);
    if (text == nullptr) {
        GTEST_SKIP() << "run by the test across processes only";
    }
    int domain = -1;
    int fd = -1;
    size_t transportCase = 0;
    ASSERT_EQ(sscanf(text, "%d %d %zu", &domain, &fd, &transportCase), 3) << text;
    ASSERT_LT(transportCase, sizeof(kTransportCases) / sizeof(kTransportCases[0]));
    Member member;
    const bool made = member.make(DDS_DomainParticipantFactory_get_instance(), domain,
                                  onTransports(kTransportCases[transportCase], setShortLease));
    std::vector<uint32_t> words = {made ? (uint32_t)member.participant->participantIndex : kPeerFailed};
    for (const std::string &handle : {member.writerHandle, member.readerHandle}) {
        for (int w = 0; w < 4; ++w) {
            words.push_back(made ? (uint32_t)strtoul(handle.substr(8 * w, 8).c_str(), nullptr, 16) : kPeerFailed);
        }
    }
    for (uint32_t word : words) {
        ASSERT_EQ(write(fd, &word, sizeof(word)), (ssize_t)sizeof(word));
    }
    ASSERT_TRUE(made);
    /* Killed by the parent; one whose parent died ends here. */
    const double until = TestClock_seconds() + 120;
    while (TestClock_seconds() < until) {
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_readOrTake(member.reader, true, &took);
        for (const KeyedOctetsHeld &each : took) {
            if (!each.key.empty() && write(fd, &each.number, sizeof(each.number)) != (ssize_t)sizeof(each.number)) {
                return;
            }
        }
        usleep(5000);
    }
}

} // namespace
} // namespace several_participants_test
