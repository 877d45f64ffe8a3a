/*
 * Our participant and a Cyclone DDS participant in this process, over loopback, each with a hundred topics with a
 * writer and a reader, user data on every endpoint, and participant user data above Cyclone's message size (its
 * participant announcement, and ours, still go whole in a datagram: Cyclone reassembles no fragmented participant
 * announcement; its endpoint announcements come in fragments). Each side holds every endpoint of the other with its
 * user data octet for octet, every pair matches, and tshark, when there is one, finds nothing malformed on the
 * domain's ports and reads our announcements with the user data we set.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/cyclone/CycloneDiscoveryPeer.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "reda/Cursor.h"
#include "support/Eventually.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"

namespace {

const char *const kType = "Final::KeyedOctets";
const char *const kTopicPrefix = "CycloneManyEndpoints";
const int kTopics = 100;
/* Above Cyclone's 14720-octet messages, below a datagram. */
const int kCycloneParticipantUserData = 20000;
const int kOurParticipantUserData = 30000;
const int kEndpointUserData = 2000;
const int kUserDataLimit = 100000;
const uint32_t kCycloneParticipantSeed = 1000, kOurParticipantSeed = 2000;
const uint32_t kCycloneWriterSeed = 10000, kCycloneReaderSeed = 20000;
const uint32_t kOurWriterSeed = 30000, kOurReaderSeed = 40000;
const double kBound = 60;

/* The peer's pattern (CycloneDiscoveryPeer.h). */
std::vector<DDS_Octet> patternOctets(uint32_t seed, int length)
{
    std::vector<DDS_Octet> octets((size_t)length);
    for (int j = 0; j < length; ++j) {
        octets[(size_t)j] =
            j < 4 ? (DDS_Octet)(seed >> (8 * j)) : (DDS_Octet)(seed * 31u + (uint32_t)j * 7u + (uint32_t)j / 251u);
    }
    return octets;
}

bool seedOf(const PRESSequenceOctet &held, int length, uint32_t *seed)
{
    if (held.length != length || held.buffer == nullptr || length < 4) {
        return false;
    }
    *seed = (uint32_t)held.buffer[0] | (uint32_t)held.buffer[1] << 8 | (uint32_t)held.buffer[2] << 16 |
            (uint32_t)held.buffer[3] << 24;
    return memcmp(held.buffer, patternOctets(*seed, length).data(), (size_t)length) == 0;
}

/* The seeds of the remote endpoints of that prefix whose user data follow the pattern; the others counted. */
std::set<uint32_t> remoteSeeds(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix, bool writers,
                               int *others)
{
    std::set<uint32_t> seeds;
    *others = 0;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(
        participant->service.service,
        writers ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr) {
        *others = -1;
        return seeds;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const MIGRtpsGuid *guid = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        if (!MIGRtpsGuidPrefix_equals(&guid->prefix, &prefix) || (guid->objectId & 0xC0u) == 0xC0u) {
            continue;
        }
        const PRESSequenceOctet *held = nullptr;
        if (writers) {
            auto *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            held = rw != nullptr ? &rw->userData : nullptr;
        } else {
            auto *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            held = rw != nullptr ? &rw->userData : nullptr;
        }
        uint32_t seed = 0;
        if (held != nullptr && seedOf(*held, kEndpointUserData, &seed)) {
            seeds.insert(seed);
        } else {
            ++*others;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return seeds;
}

/* Whether the remote participant's user data is length octets of the pattern of seed. */
bool remoteParticipantUserData(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix, uint32_t seed,
                               int length)
{
    std::vector<DDS_Octet> held;
    return interop::remoteParticipantUserData(participant, prefix, kUserDataLimit, &held) &&
           held == patternOctets(seed, length);
}

using interop::entityGuid;

struct Counts {
    std::atomic<int> current{0};
};

void onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    static_cast<Counts *>(data)->current = status->current_count;
}

void onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    static_cast<Counts *>(data)->current = status->current_count;
}

/* Our participant over loopback, its user data the pattern of kOurParticipantSeed; null on failure. */
DDS_DomainParticipant *makeOurParticipant(DDS_DomainParticipantFactory *factory, int domain)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo",
                                             DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.ignore_loopback_interface",
                                             "0", DDS_BOOLEAN_FALSE);
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    qos.resource_limits.participant_user_data_max_length = kUserDataLimit;
    qos.resource_limits.writer_user_data_max_length = kUserDataLimit;
    qos.resource_limits.reader_user_data_max_length = kUserDataLimit;
    const std::vector<DDS_Octet> ours = patternOctets(kOurParticipantSeed, kOurParticipantUserData);
    DDS_DomainParticipant *participant =
        DDS_OctetSeq_from_array(&qos.user_data.value, ours.data(), (DDS_Long)ours.size())
            ? DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0)
            : nullptr;
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant != nullptr && DDS_KeyedOctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK) {
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
        return nullptr;
    }
    return participant;
}

/* A writer and a reliable reader of each topic "<prefix><i>", with the user data of our seeds, counting matches. */
void makeOurEndpoints(DDS_DomainParticipant *participant, const char *prefix, int count, DDS_Publisher **publisher,
                      DDS_Subscriber **subscriber, std::vector<DDS_Topic *> *topics, std::vector<Counts> &writerCounts,
                      std::vector<Counts> &readerCounts)
{
    *publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    *subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(*publisher, nullptr);
    ASSERT_NE(*subscriber, nullptr);
    topics->assign((size_t)count, nullptr);
    for (int i = 0; i < count; ++i) {
        const size_t k = (size_t)i;
        (*topics)[k] = DDS_DomainParticipant_create_topic(participant, (prefix + std::to_string(i)).c_str(), kType,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE((*topics)[k], nullptr);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        const std::vector<DDS_Octet> writerData = patternOctets(kOurWriterSeed + (uint32_t)i, kEndpointUserData);
        ASSERT_TRUE(
            DDS_OctetSeq_from_array(&writerQos.user_data.value, writerData.data(), (DDS_Long)writerData.size()));
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &writerCounts[k];
        writerListener.on_publication_matched = onPublicationMatched;
        ASSERT_NE(DDS_Publisher_create_datawriter(*publisher, (*topics)[k], &writerQos, &writerListener,
                                                  DDS_PUBLICATION_MATCHED_STATUS),
                  nullptr);
        DDS_DataWriterQos_finalize(&writerQos);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        const std::vector<DDS_Octet> readerData = patternOctets(kOurReaderSeed + (uint32_t)i, kEndpointUserData);
        ASSERT_TRUE(
            DDS_OctetSeq_from_array(&readerQos.user_data.value, readerData.data(), (DDS_Long)readerData.size()));
        DDS_DataReaderListener readerListener = {};
        readerListener.listener_data = &readerCounts[k];
        readerListener.on_subscription_matched = onSubscriptionMatched;
        ASSERT_NE(DDS_Subscriber_create_datareader(*subscriber, &(*topics)[k]->description, &readerQos, &readerListener,
                                                   DDS_SUBSCRIPTION_MATCHED_STATUS),
                  nullptr);
        DDS_DataReaderQos_finalize(&readerQos);
    }
}

bool eventually(const std::function<bool()> &condition, double bound)
{
    return Test_eventually(condition, bound, 0.02, [] { cycloneDiscoveryPeer_poll(); });
}

std::string prefixText(const MIGRtpsGuidPrefix &prefix)
{
    char text[32];
    snprintf(text, sizeof(text), "%08x%08x%08x", prefix.hostId, prefix.appId, prefix.instanceId);
    return text;
}

std::string hexOf(const std::vector<DDS_Octet> &octets)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (DDS_Octet octet : octets) {
        text += digits[octet >> 4];
        text += digits[octet & 15];
    }
    return text;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

/*
 * No malformed frame to the domain's ports, and our publications and subscriptions as tshark decodes them: every
 * topic, and the user data we set on its endpoint. Cyclone's come in fragments of its message size, which tshark
 * does not reassemble; our side holds their user data intact.
 */
void expectAnnouncementsDecoded(const std::string &file, int domain, const MIGRtpsGuidPrefix &ours)
{
    const int base = 7400 + 250 * domain;
    const std::string ports =
        "udp.dstport >= " + std::to_string(base) + " && udp.dstport < " + std::to_string(base + 250);
    EXPECT_EQ(interop::tshark("-r " + file + " -Y '(" + ports + ") && " + interop::kMalformedFramesFilter +
                              "' -T fields -e frame.number"),
              "");
    const struct {
        const char *name;
        MIGRtpsGuidPrefix prefix;
        const char *writerId;
        uint32_t seed;
    } announcers[] = {
        {"our publications", ours, "0x000003c2", kOurWriterSeed},
        {"our subscriptions", ours, "0x000004c2", kOurReaderSeed},
    };
    for (const auto &announcer : announcers) {
        SCOPED_TRACE(announcer.name);
        /* One line a frame: its topic names, then its user data (each carries its seed in its first octets). */
        const std::string lines = interop::tshark("-r " + file + " -Y '(" + ports +
                                                  ") && rtps.guidPrefix.src == " + prefixText(announcer.prefix) +
                                                  " && rtps.sm.wrEntityId == " + announcer.writerId +
                                                  "' -T fields -E separator=/t -E occurrence=a -E aggregator=, -e "
                                                  "rtps.param.topicName -e rtps.param.userData");
        std::set<std::string> names;
        std::set<uint32_t> intact;
        int broken = 0;
        for (const std::string &line : split(lines, '\n')) {
            const std::vector<std::string> fields = split(line, '\t');
            for (const std::string &name : split(fields.empty() ? std::string() : fields[0], ',')) {
                names.insert(name);
            }
            for (const std::string &each : split(fields.size() < 2 ? std::string() : fields[1], ',')) {
                std::string hex;
                for (char c : each) {
                    if (c != ':') {
                        hex += c;
                    }
                }
                const uint32_t seed =
                    hex.size() >= 8
                        ? (uint32_t)strtoul(
                              (hex.substr(6, 2) + hex.substr(4, 2) + hex.substr(2, 2) + hex.substr(0, 2)).c_str(),
                              nullptr, 16)
                        : 0;
                if (seed - announcer.seed < (uint32_t)kTopics && hex == hexOf(patternOctets(seed, kEndpointUserData))) {
                    intact.insert(seed - announcer.seed);
                } else {
                    ++broken;
                }
            }
        }
        int decoded = 0;
        for (int i = 0; i < kTopics; ++i) {
            decoded += names.count(kTopicPrefix + std::to_string(i)) != 0 && intact.count((uint32_t)i) != 0 ? 1 : 0;
        }
        EXPECT_EQ(broken, 0);
        EXPECT_EQ(decoded, kTopics);
    }
}

TEST(ManyEndpointsCyclone, EveryEndpointIsSeenWithItsUserDataAndMatches)
{
    const int domain = TestDomain_for("ManyEndpointsCyclone");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = makeOurParticipant(factory, domain);
    ASSERT_NE(participant, nullptr);
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_Topic *> topics;
    std::vector<Counts> writerCounts((size_t)kTopics), readerCounts((size_t)kTopics);
    ASSERT_NO_FATAL_FAILURE(makeOurEndpoints(participant, kTopicPrefix, kTopics, &publisher, &subscriber, &topics,
                                             writerCounts, readerCounts));

    /* The whole loopback is captured, other runs' traffic with it; the reading keeps this domain's ports. */
    interop::Capture capture;
    const std::string captureFile = "/tmp/qel-many-endpoints-cyclone-" + std::to_string(getpid()) + ".pcapng";
    const bool capturing = interop::run("command -v tshark") && capture.start("lo", captureFile);
    const double begin = TestClock_seconds();
    ASSERT_TRUE(cycloneDiscoveryPeer_start(domain, CYCLONE_DISCOVERY_PEER_LOOPBACK_CONFIGURATION,
                                           kCycloneParticipantSeed, kCycloneParticipantUserData, kTopicPrefix, kTopics,
                                           kEndpointUserData, kCycloneWriterSeed, kCycloneReaderSeed));
    unsigned char cyclonePrefixOctets[12];
    cycloneDiscoveryPeer_guidPrefix(cyclonePrefixOctets);
    MIGRtpsGuidPrefix cyclonePrefix;
    cyclonePrefix.hostId = ntohl(*(const uint32_t *)&cyclonePrefixOctets[0]);
    cyclonePrefix.appId = ntohl(*(const uint32_t *)&cyclonePrefixOctets[4]);
    cyclonePrefix.instanceId = ntohl(*(const uint32_t *)&cyclonePrefixOctets[8]);
    const MIGRtpsGuidPrefix ourPrefix = entityGuid(DDS_DomainParticipant_as_entityI(participant)).prefix;
    unsigned char ourPrefixOctets[12];
    const uint32_t ourWords[3] = {htonl(ourPrefix.hostId), htonl(ourPrefix.appId), htonl(ourPrefix.instanceId)};
    memcpy(ourPrefixOctets, ourWords, sizeof(ourPrefixOctets));

    /* Each writer and reader, ours and Cyclone's, matches its own participant's peer on the topic and the other's. */
    const auto allMatched = [&] {
        for (int i = 0; i < kTopics; ++i) {
            int writer = 0, reader = 0;
            cycloneDiscoveryPeer_matched(i, &writer, &reader);
            if (writer != 2 || reader != 2 || writerCounts[(size_t)i].current != 2 ||
                readerCounts[(size_t)i].current != 2) {
                return false;
            }
        }
        return true;
    };
    int cycloneOthers[2] = {0, 0};
    const auto cycloneSawOurs = [&] {
        return cycloneDiscoveryPeer_participantSeen(ourPrefixOctets, kOurParticipantSeed, kOurParticipantUserData) &&
               cycloneDiscoveryPeer_endpointsSeen(ourPrefixOctets, 1, kOurWriterSeed, kTopics, kEndpointUserData,
                                                  &cycloneOthers[0]) == kTopics &&
               cycloneDiscoveryPeer_endpointsSeen(ourPrefixOctets, 0, kOurReaderSeed, kTopics, kEndpointUserData,
                                                  &cycloneOthers[1]) == kTopics;
    };
    int ourOthers[2] = {0, 0};
    std::set<uint32_t> writerSeeds, readerSeeds;
    const auto weSawCyclones = [&] {
        writerSeeds = remoteSeeds(participant, cyclonePrefix, true, &ourOthers[0]);
        readerSeeds = remoteSeeds(participant, cyclonePrefix, false, &ourOthers[1]);
        return remoteParticipantUserData(participant, cyclonePrefix, kCycloneParticipantSeed,
                                         kCycloneParticipantUserData) &&
               writerSeeds.size() == (size_t)kTopics && readerSeeds.size() == (size_t)kTopics;
    };
    EXPECT_TRUE(eventually([&] { return allMatched() && cycloneSawOurs() && weSawCyclones(); }, kBound));
    printf("%d topics' endpoints on each side seen and matched after %.2f s\n", kTopics, TestClock_seconds() - begin);
    EXPECT_TRUE(cycloneDiscoveryPeer_participantSeen(ourPrefixOctets, kOurParticipantSeed, kOurParticipantUserData));
    EXPECT_TRUE(
        remoteParticipantUserData(participant, cyclonePrefix, kCycloneParticipantSeed, kCycloneParticipantUserData));
    EXPECT_EQ(cycloneDiscoveryPeer_endpointsSeen(ourPrefixOctets, 1, kOurWriterSeed, kTopics, kEndpointUserData,
                                                 &cycloneOthers[0]),
              kTopics);
    EXPECT_EQ(cycloneDiscoveryPeer_endpointsSeen(ourPrefixOctets, 0, kOurReaderSeed, kTopics, kEndpointUserData,
                                                 &cycloneOthers[1]),
              kTopics);
    EXPECT_EQ(cycloneOthers[0], 0);
    EXPECT_EQ(cycloneOthers[1], 0);
    EXPECT_EQ(writerSeeds.size(), (size_t)kTopics);
    EXPECT_EQ(readerSeeds.size(), (size_t)kTopics);
    EXPECT_EQ(writerSeeds.empty() ? 0u : *writerSeeds.begin(), kCycloneWriterSeed);
    EXPECT_EQ(readerSeeds.empty() ? 0u : *readerSeeds.begin(), kCycloneReaderSeed);
    EXPECT_EQ(ourOthers[0], 0);
    EXPECT_EQ(ourOthers[1], 0);
    for (int i = 0; i < kTopics; ++i) {
        int writer = 0, reader = 0;
        cycloneDiscoveryPeer_matched(i, &writer, &reader);
        if (writer != 2 || reader != 2 || writerCounts[(size_t)i].current != 2 ||
            readerCounts[(size_t)i].current != 2) {
            ADD_FAILURE() << "topic " << i << ": Cyclone's writer " << writer << ", reader " << reader << "; ours "
                          << writerCounts[(size_t)i].current << ", " << readerCounts[(size_t)i].current;
            break;
        }
    }

    if (capturing) {
        capture.stop();
        expectAnnouncementsDecoded(captureFile, domain, ourPrefix);
    }
    if (!::testing::Test::HasFailure()) {
        unlink(captureFile.c_str());
    }
    cycloneDiscoveryPeer_stop();
    LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
    for (DDS_Topic *topic : topics) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

/* The records of one of the service's tables whose key begins with a user endpoint's GUID of the prefix. */
int userRecordsOf(DDS_DomainParticipant *participant, int32_t table, const MIGRtpsGuidPrefix &prefix)
{
    REDACursor *cursor = PRESPsService_startLockedCursorI(participant->service.service, table, 0,
                                                          DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (cursor == nullptr) {
        return -1;
    }
    int count = 0;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const MIGRtpsGuid *guid = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        count += MIGRtpsGuidPrefix_equals(&guid->prefix, &prefix) && (guid->objectId & 0xC0u) == 0 ? 1 : 0;
    }
    REDACursor_finish(cursor);
    return count;
}

/*
 * Cyclone deletes its writer and reader of each topic and makes them again, over and over, each made right after the
 * last was deleted: our participant ends up holding exactly the ones that live, each matched once with ours.
 */
TEST(ManyEndpointsCyclone, EndpointsMadeAgainAndAgainLeaveOnlyTheLiveOnes)
{
    const int domain = TestDomain_for("ManyEndpointsCyclone");
    ASSERT_GE(domain, 0) << "no test domain left";
    const char *const prefix = "CycloneRemade";
    const int kRemadeTopics = 4;
    const int kRounds = 25;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = makeOurParticipant(factory, domain);
    ASSERT_NE(participant, nullptr);
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_Topic *> topics;
    std::vector<Counts> writerCounts((size_t)kRemadeTopics), readerCounts((size_t)kRemadeTopics);
    ASSERT_NO_FATAL_FAILURE(makeOurEndpoints(participant, prefix, kRemadeTopics, &publisher, &subscriber, &topics,
                                             writerCounts, readerCounts));
    ASSERT_TRUE(cycloneDiscoveryPeer_start(domain, CYCLONE_DISCOVERY_PEER_LOOPBACK_CONFIGURATION,
                                           kCycloneParticipantSeed, 64, prefix, kRemadeTopics, kEndpointUserData,
                                           kCycloneWriterSeed, kCycloneReaderSeed));
    unsigned char octets[12];
    cycloneDiscoveryPeer_guidPrefix(octets);
    MIGRtpsGuidPrefix cyclonePrefix;
    cyclonePrefix.hostId = ntohl(*(const uint32_t *)&octets[0]);
    cyclonePrefix.appId = ntohl(*(const uint32_t *)&octets[4]);
    cyclonePrefix.instanceId = ntohl(*(const uint32_t *)&octets[8]);
    const auto allMatched = [&] {
        for (int i = 0; i < kRemadeTopics; ++i) {
            int writer = 0, reader = 0;
            cycloneDiscoveryPeer_matched(i, &writer, &reader);
            if (writer != 2 || reader != 2 || writerCounts[(size_t)i].current != 2 ||
                readerCounts[(size_t)i].current != 2) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(eventually(allMatched, kBound));

    for (int i = 0; i < kRemadeTopics; ++i) {
        ASSERT_TRUE(cycloneDiscoveryPeer_remake(i, kRounds, kEndpointUserData, kCycloneWriterSeed, kCycloneReaderSeed));
    }
    int others[2] = {0, 0};
    const auto exactlyTheLive = [&] {
        return allMatched() &&
               remoteSeeds(participant, cyclonePrefix, true, &others[0]).size() == (size_t)kRemadeTopics &&
               remoteSeeds(participant, cyclonePrefix, false, &others[1]).size() == (size_t)kRemadeTopics &&
               others[0] == 0 && others[1] == 0 &&
               userRecordsOf(participant, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, cyclonePrefix) == kRemadeTopics &&
               userRecordsOf(participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, cyclonePrefix) == kRemadeTopics &&
               userRecordsOf(participant, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, cyclonePrefix) == kRemadeTopics &&
               userRecordsOf(participant, PRES_PS_SERVICE_TABLE_READER_MATCHING, cyclonePrefix) == kRemadeTopics;
    };
    EXPECT_TRUE(eventually(exactlyTheLive, kBound))
        << "remote writers " << userRecordsOf(participant, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, cyclonePrefix)
        << ", readers " << userRecordsOf(participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, cyclonePrefix)
        << "; beyond the pattern " << others[0] << ", " << others[1] << "; writer matches "
        << userRecordsOf(participant, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, cyclonePrefix) << ", reader matches "
        << userRecordsOf(participant, PRES_PS_SERVICE_TABLE_READER_MATCHING, cyclonePrefix) << "; ours matched "
        << writerCounts[0].current << "/" << readerCounts[0].current;

    cycloneDiscoveryPeer_stop();
    LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
    for (DDS_Topic *topic : topics) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

} // namespace
