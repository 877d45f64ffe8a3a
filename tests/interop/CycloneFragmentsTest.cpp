/*
 * Samples larger than a datagram between our participant and a Cyclone DDS
 * participant (tests/interop/CycloneFragmentsPeer.c) over loopback, both ways,
 * reliable or best effort: ours leave as DATA_FRAG in fragments as large as a
 * datagram allows (a reliable writer's from the asynchronous publisher's
 * thread); Cyclone's come in its own small fragments, several to a datagram,
 * and our reader puts them together. The
 * type is the predefined keyed octets, registered under the name of its final
 * IDL twin (the same bytes under XCDR1).
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe
 * and ends with _exit, within an alarm: a hang fails the test instead of
 * holding the program. A host without the Cyclone peer skips the test.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commend/LossyTransport.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "interop/InteropSupport.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"
#include "transport/UdpTestSupport.h"

namespace {

using interop::now;
using interop::Report;
using interop::runReportingChild;

const char *const kType = "Final::KeyedOctets";
/* Ours to Cyclone on the first, Cyclone to ours on the second: our own reader would match our writer on one. */
const char *const kTopic = "InteropFragments";
const char *const kReturnTopic = "InteropFragmentsBack";
const char *const kCycloneConfiguration =
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
    "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>";
/* Probes are numbered from here, above every sample of the exchange. */
const uint32_t kProbeBase = 1000000;
const int kSamples = 12;
/*
 * How each side is set up, and what it writes: ours alternate between two sizes, of two and four of our fragments
 * when reliable; Cyclone's take about a hundred of its own each. Best-effort samples are paced, so that no socket's
 * buffer overflows, and stay within two of our fragments.
 */
struct Case {
    const char *name;
    bool reliable;
    uint32_t dropPpm; /* of our sends (half as many are sent twice, half as many held back); chosen ones lost too */
    int ourSizes[2];
    int cycloneSize;
    int pauseMs;
};

/*
 * Sample 5's first octets, either side's: its number, then 5 * 31 + 4 * 7 and 5 * 31 + 5 * 7. Two equal octets in a
 * row stand only in a number, so no other datagram holds them.
 */
const char kRepairedStart[6] = {5, 0, 0, 0, (char)0xb7, (char)0xbe};

/* The peer's and the test's pattern: the number in the first four octets, then octet j = number * 31 + j * 7. */
std::vector<unsigned char> payloadOf(uint32_t number, int size)
{
    std::vector<unsigned char> octets((size_t)size);
    for (int at = 0; at < size; ++at)
        octets[(size_t)at] = at < 4 ? (unsigned char)(number >> (8 * at)) : (unsigned char)(number * 31u + at * 7u);
    return octets;
}

bool followsPattern(const unsigned char *octets, int length, uint32_t *number)
{
    if (length < 4)
        return false;
    *number = (uint32_t)octets[0] | (uint32_t)octets[1] << 8 | (uint32_t)octets[2] << 16 | (uint32_t)octets[3] << 24;
    const std::vector<unsigned char> expected = payloadOf(*number, length);
    return memcmp(octets, expected.data(), (size_t)length) == 0;
}

/* One "took <key> <number> <length> ok|bad" line of the peer. */
struct Took {
    std::string key;
    uint32_t number = 0;
    int length = 0;
    bool whole = false;
};

std::vector<Took> peerTook(const interop::PeerProcess &peer)
{
    std::vector<Took> took;
    for (const std::string &line : peer.lines) {
        std::istringstream in(line);
        std::string word, verdict;
        Took each;
        if (in >> word >> each.key >> each.number >> each.length >> verdict && word == "took") {
            each.whole = verdict == "ok";
            took.push_back(each);
        }
    }
    return took;
}

MatchedCounts g_matched;
/* What the child made, deleted in turn at its end. */
DDS_Publisher *g_publisher = nullptr;
DDS_Subscriber *g_subscriber = nullptr;
DDS_Topic *g_topics[2] = {nullptr, nullptr};

/*
 * Our participant on UDPv4 loopback. With a drop rate, its only transport is that UDPv4 behind the lossy test
 * wrapper, which also sends some datagrams twice or late and drops chosen ones it receives: then each side asks
 * the other again for the fragments it missed.
 */
DDS_DomainParticipant *makeParticipant(int domain, uint32_t dropPpm, UdpLoopbackProperty *udpProperty,
                                       std::unique_ptr<LossyTransport> *lossy)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = dropPpm == 0 ? 1 : 0;
    const std::pair<const char *, const char *> properties[] = {
        {"dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo"},
        {"dds.transport.UDPv4.builtin.ignore_loopback_interface", "0"},
        {"dds.builtin_type.keyed_octets.max_size", "262144"},
    };
    for (const auto &property : properties)
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second, DDS_BOOLEAN_FALSE);
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers,
                                        dropPpm == 0 ? "builtin.udpv4://127.0.0.1" : "lossy://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
        factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == nullptr)
        return nullptr;
    if (dropPpm != 0) {
        HUVA_Transport_Plugin *udp = newLoopbackUdp(*udpProperty, false);
        if (udp == nullptr)
            return nullptr;
        lossy->reset(new LossyTransport(udp, 7u));
        /* Set before the transport is installed: its send threads read them unlocked. */
        (*lossy)->dropPpm = dropPpm;
        (*lossy)->duplicatePpm = dropPpm / 2;
        (*lossy)->holdPpm = dropPpm / 2;
        /*
         * The first fragment of sample 5, where its octets begin, is lost twice each way whatever the chances say:
         * ours as it leaves, Cyclone's as it comes in.
         */
        (*lossy)->dropMatching = std::string(kRepairedStart, sizeof(kRepairedStart));
        (*lossy)->dropMatchesLeft = 2;
        (*lossy)->receiveDropMatching = (*lossy)->dropMatching;
        (*lossy)->receiveDropMatchesLeft = 2;
        DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_initialize(&aliases);
        DDS_StringSeq_from_delimited_string(&aliases, "lossy", ',');
        const uint8_t networkAddress[16] = {};
        const HUVA_Transport_Handle handle =
            HUVA_Transport_Support_register_transport(participant, &(*lossy)->base, &aliases, networkAddress);
        DDS_StringSeq_finalize(&aliases);
        if (handle.participant == nullptr)
            return nullptr;
    }
    if (DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)) != DDS_RETCODE_OK ||
        DDS_KeyedOctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK)
        return nullptr;
    return participant;
}

DDS_DataWriter *makeWriter(DDS_DomainParticipant *participant, bool reliable)
{
    DDS_Topic *topic = g_topics[0] =
        DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher = g_publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    if (topic == nullptr || publisher == nullptr)
        return nullptr;
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    /* A reliable writer sends a sample larger than its fragment size only from its publishing thread. */
    if (reliable)
        qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
    qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    DDS_DataWriterListener listener = {};
    listener.listener_data = &g_matched;
    listener.on_publication_matched = MatchedCounts_onPublicationMatched;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

DDS_DataReader *makeReader(DDS_DomainParticipant *participant, bool reliable)
{
    DDS_Topic *topic = g_topics[1] =
        DDS_DomainParticipant_create_topic(participant, kReturnTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = g_subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    if (topic == nullptr || subscriber == nullptr)
        return nullptr;
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    DDS_DataReaderListener listener = {};
    listener.listener_data = &g_matched;
    listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                              DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

bool write(DDS_DataWriter *writer, const std::string &key, uint32_t number, int size)
{
    std::vector<unsigned char> octets = payloadOf(number, size);
    DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), (DDS_Long)octets.size(), octets.data()};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const bool ok = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) == DDS_RETCODE_OK;
    DDS_WriteParams_t_finalize(&params);
    return ok;
}

/* What our reader holds now, taken: each sample's key, number, length and whether its octets follow the pattern. */
void takeAll(DDS_DataReader *reader, std::vector<Took> *took)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    if (DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK)
        return;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(received[i]);
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data || sample == nullptr)
            continue;
        Took each;
        each.key = sample->key != nullptr ? sample->key : "-";
        each.length = sample->length;
        each.whole = followsPattern(sample->value, sample->length, &each.number);
        took->push_back(each);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
}

/*
 * Whether the samples are numbers 0 .. count - 1, once each and whole, each under the key of its number, and in
 * order within each key (a take may hand over several instances' samples instance by instance).
 */
bool oncePerNumberInOrder(const std::vector<Took> &took, const char *keyPrefix, int count)
{
    if ((int)took.size() != count)
        return false;
    std::vector<bool> seen((size_t)count, false);
    std::map<std::string, uint32_t> lastOfKey;
    for (const Took &each : took) {
        if (!each.whole || each.number >= (uint32_t)count || seen[each.number] ||
            each.key != keyPrefix + std::to_string(each.number % 3))
            return false;
        seen[each.number] = true;
        const auto last = lastOfKey.find(each.key);
        if (last != lastOfKey.end() && last->second > each.number)
            return false;
        lastOfKey[each.key] = each.number;
    }
    return true;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    DDS_DomainParticipant *participant = makeParticipant(domain, c.dropPpm, &udpProperty, &lossy);
    DDS_DataWriter *writer = participant != nullptr ? makeWriter(participant, c.reliable) : nullptr;
    DDS_DataReader *reader = participant != nullptr ? makeReader(participant, c.reliable) : nullptr;
    report.put("made", participant != nullptr && writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    std::vector<std::string> arguments = {QEL_FRAGMENTS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (!c.reliable)
        arguments.push_back("best-effort");
    if (!peer.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    double until = now() + 30;
    while (!(g_matched.both(1) && peer.printed("matched publication 1") && peer.printed("matched subscription 1")) &&
           now() < until && peer.poll(20)) {
    }
    report.put("matched",
               g_matched.both(1) && peer.printed("matched publication 1") && peer.printed("matched subscription 1"));

    /* A volatile Cyclone reader starts after what the first heartbeat it hears announces: probe until it takes one. */
    bool probed = false;
    for (uint32_t probe = kProbeBase; !probed && now() < until; ++probe) {
        write(writer, "probe", probe, 8);
        const double next = now() + 0.1;
        while (now() < next && peer.poll(10)) {
        }
        for (const Took &each : peerTook(peer))
            probed = probed || each.number >= kProbeBase;
    }
    report.put("cyclone_took_probe", probed);

    peer.send("burst " + std::to_string(kSamples) + " " + std::to_string(c.cycloneSize) + " " +
              std::to_string(c.pauseMs));
    int failedWrites = 0;
    for (int i = 0; i < kSamples; ++i) {
        if (!write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, c.ourSizes[i % 2]))
            ++failedWrites;
        if (c.pauseMs > 0)
            usleep((useconds_t)c.pauseMs * 1000u);
    }
    report.put("our_failed_writes", std::to_string(failedWrites));

    std::vector<Took> ours;
    std::vector<Took> theirs;
    until = now() + 60;
    for (;;) {
        takeAll(reader, &ours);
        peer.poll(10);
        theirs.clear();
        for (const Took &each : peerTook(peer)) {
            if (each.number < kProbeBase)
                theirs.push_back(each);
        }
        if ((ours.size() >= (size_t)kSamples && theirs.size() >= (size_t)kSamples) || now() > until)
            break;
    }
    report.put("we_took", std::to_string(ours.size()));
    report.put("we_took_in_order", oncePerNumberInOrder(ours, "cyclone-", kSamples));
    report.put("cyclone_took", std::to_string(theirs.size()));
    report.put("cyclone_took_in_order", oncePerNumberInOrder(theirs, "ours-", kSamples));
    bool sizes = theirs.size() == (size_t)kSamples;
    for (size_t i = 0; sizes && i < theirs.size(); ++i)
        sizes = theirs[i].length == c.ourSizes[theirs[i].number % 2];
    for (size_t i = 0; sizes && i < ours.size(); ++i)
        sizes = ours[i].length == c.cycloneSize;
    report.put("sizes", sizes);
    for (const std::string &line : peer.lines) {
        if (line == "write failed")
            report.put("peer", line);
    }
    report.put("cyclone_left", peer.stop(10));
    bool deleted = DDS_Publisher_delete_contained_entities(g_publisher) == DDS_RETCODE_OK &&
                   DDS_DomainParticipant_delete_publisher(participant, g_publisher) == DDS_RETCODE_OK &&
                   DDS_Subscriber_delete_contained_entities(g_subscriber) == DDS_RETCODE_OK &&
                   DDS_DomainParticipant_delete_subscriber(participant, g_subscriber) == DDS_RETCODE_OK;
    for (DDS_Topic *topic : g_topics)
        deleted = deleted && DDS_DomainParticipant_delete_topic(participant, topic) == DDS_RETCODE_OK;
    report.put("deleted", deleted && DDS_DomainParticipantFactory_delete_participant(
                                         DDS_DomainParticipantFactory_get_instance(), participant) == DDS_RETCODE_OK);
    if (lossy != nullptr) {
        report.put("our_drops", std::to_string(lossy->drops.load()));
        report.put("repaired_fragment_lost", std::to_string(2 - lossy->dropMatchesLeft.load()));
        report.put("received_fragment_lost", std::to_string(2 - lossy->receiveDropMatchesLeft.load()));
        /* After the participant: the application owns the transport it registered. */
        lossy->base.delete_plugin(&lossy->base, nullptr);
    }
    return 0;
}

class CycloneFragments : public ::testing::TestWithParam<Case> {};

/*
 * Twelve samples each way, each several fragments on the wire: every one arrives once, whole, under its
 * key and in order within it, and nothing either side wrote failed; with datagrams lost, each side asks the other
 * again for the fragments it missed and gets them.
 */
TEST_P(CycloneFragments, LargeKeyedSamplesGoBothWaysInFragments)
{
    if (access(QEL_FRAGMENTS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const int domain = TestDomain_for("CycloneFragments");
    ASSERT_GE(domain, 0) << "no test domain left";
    const Case c = GetParam();
    std::string text;
    int status = -1;
    ASSERT_TRUE(runReportingChild(
        150, [domain, c](Report report) { return exchange(domain, c, report); }, &text, &status));
    EXPECT_EQ(status, 0) << text;
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    const std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"cyclone_took_probe", "1"},
        {"our_failed_writes", "0"},
        {"we_took", std::to_string(kSamples)},
        {"we_took_in_order", "1"},
        {"cyclone_took", std::to_string(kSamples)},
        {"cyclone_took_in_order", "1"},
        {"sizes", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    for (const auto &each : expected)
        EXPECT_EQ(values.count(each.first) ? interop::reportValue(values, each.first) : "(not reported)", each.second)
            << each.first << "\n"
            << text;
    EXPECT_EQ(values.count("peer"), 0u) << text;
    if (c.dropPpm != 0) {
        ASSERT_EQ(values.count("our_drops"), 1u) << text;
        EXPECT_GT(atoi(interop::reportValue(values, "our_drops").c_str()), 0) << text;
        /* Each sent three times at least: lost twice, then taken whole by the other side. */
        EXPECT_EQ(interop::reportValue(values, "repaired_fragment_lost"), "2") << text;
        EXPECT_EQ(interop::reportValue(values, "received_fragment_lost"), "2") << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneFragments,
                         ::testing::Values(Case{"Reliable", true, 0, {70000, 200003}, 150001, 0},
                                           Case{"ReliableLossy", true, 50000, {70000, 200003}, 150001, 0},
                                           Case{"BestEffort", false, 0, {70000, 120000}, 100001, 20}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
