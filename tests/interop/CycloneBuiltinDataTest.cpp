/*
 * What discovery plug-ins an application registers with our participant learn of a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) through the builtin participant sample: its key, Cyclone's vendor id, the
 * protocol, the domain and the lease its configuration sets; and, by the same key, its leaving, both when it is
 * killed (its lease, 1 s here, runs out; ours checks at most every 200 ms) and when a second one quits. And the
 * other way, what Cyclone's publication and subscription discovery show of a writer and a reader of ours: the GUID
 * as key, the type, every policy each was made with, and the writer's new strength once that is changed (Cyclone
 * takes a changed deadline or partition of a remote writer in without showing it there: CycloneQosChangeTest.cpp
 * reads those from the capture). A sample of Cyclone's writer names, as its publication, the GUID Cyclone's
 * publication discovery gives that writer.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "interop/CycloneOctetsSupport.h"
#include "support/DiscoveryPluginRecords.h"
#include "support/QosChange.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopics[] = {"InteropBuiltinData", "InteropBuiltinDataBack"};
const int kCycloneLeaseMs = 1000;

/* The first participant discovered with Cyclone's vendor id whose key is not among those given, once one came. */
bool awaitCyclone(RecordingParticipantPlugin *participants, const std::vector<DDS_BuiltinTopicKey_t> &known,
                  SeenParticipant *found)
{
    const double until = now() + 30;
    while (now() < until) {
        for (const SeenParticipant &each : participants->snapshot(&RecordingParticipantPlugin::remoteDiscovered)) {
            bool old = false;
            for (const DDS_BuiltinTopicKey_t &key : known)
                old = old || PluginRecord_sameKey(key, each.key);
            if (!old && each.vendor[0] == 0x01 && each.vendor[1] == 0x10) {
                *found = each;
                return true;
            }
        }
        usleep(20000);
    }
    return false;
}

/* How the endpoint plug-in heard the participant of that key leave within the deadline: "deleted", "unregistered". */
std::string awaitGone(RecordingEndpointPlugin *endpoints, const DDS_BuiltinTopicKey_t &key, double seconds)
{
    const double until = now() + seconds;
    while (now() < until) {
        if (endpoints->holds(&RecordingEndpointPlugin::remoteDeleted, key))
            return "deleted";
        if (endpoints->holds(&RecordingEndpointPlugin::remoteUnregistered, key))
            return "unregistered";
        usleep(20000);
    }
    return "not heard";
}

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, [](DDS_DomainParticipantQos *qos) {
        qos->discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
    });
    RecordingParticipantPlugin participants;
    RecordingEndpointPlugin endpoints;
    const bool registered =
        local.participant != nullptr &&
        HUVA_Discovery_Support_register_participant_plugin(local.participant, &participants.base) == DDS_RETCODE_OK &&
        HUVA_Discovery_Support_register_endpoint_plugin(local.participant, &endpoints.base) == DDS_RETCODE_OK;
    report.put("registered", registered);
    if (!registered)
        return 1;
    std::string configuration = kCycloneConfiguration;
    configuration.insert(configuration.find("</Discovery>"),
                         "<LeaseDuration>" + std::to_string(kCycloneLeaseMs) + "ms</LeaseDuration>");
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopics[0], kTopics[1]};

    interop::PeerProcess first;
    if (!first.start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    SeenParticipant cyclone = {};
    const bool found = awaitCyclone(&participants, {}, &cyclone);
    report.put("discovered", found);
    if (found) {
        report.put("lease_ms", std::to_string((int64_t)cyclone.lease.sec * 1000 + cyclone.lease.nanosec / 1000000));
        report.put("protocol_major", std::to_string(cyclone.protocolMajor));
        report.put("same_domain", cyclone.domainId == domain);
        report.put("metatraffic_locators", cyclone.metatrafficUnicastLocators >= 1);
        report.put("participant_key", (cyclone.key.value[3] & 0xFFu) == 0xC1u);
        double until = now() + 30;
        while (!endpoints.holds(&RecordingEndpointPlugin::remoteEnabled, cyclone.key) && now() < until)
            usleep(20000);
        report.put("enabled", endpoints.holds(&RecordingEndpointPlugin::remoteEnabled, cyclone.key));
    }
    kill(first.pid, SIGKILL);
    int status = 0;
    waitpid(first.pid, &status, 0);
    close(first.input);
    close(first.output);
    report.put("gone_after_kill", found ? awaitGone(&endpoints, cyclone.key, 30) : std::string("-"));

    interop::PeerProcess second;
    if (!second.start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    SeenParticipant again = {};
    const bool foundAgain = awaitCyclone(&participants, {cyclone.key}, &again);
    report.put("second_discovered", foundAgain);
    report.put("cyclone_left", second.stop(10));
    report.put("gone_after_quit", foundAgain ? awaitGone(&endpoints, again.key, 30) : std::string("-"));
    report.put("deleted", local.deleteAll());
    return 0;
}

TEST(CycloneBuiltinData, ACyclonePeersSampleAndItsLeavingReachTheApplicationsPlugins)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneBuiltinData", exchange);
    expectReported(text,
                   {
                       {"registered", "1"},
                       {"discovered", "1"},
                       {"lease_ms", std::to_string(kCycloneLeaseMs)},
                       {"protocol_major", "2"},
                       {"same_domain", "1"},
                       {"metatraffic_locators", "1"},
                       {"participant_key", "1"},
                       {"enabled", "1"},
                       {"gone_after_kill", "unregistered"},
                       {"second_discovered", "1"},
                       {"cyclone_left", "1"},
                       {"gone_after_quit", "deleted"},
                       {"deleted", "1"},
                   },
                   false);
}

const char *const kOurWriterTopic = "InteropBuiltinDataOurs";

/* An instance handle, or a GUID in the key-hash form, as 32 hex digits. */
std::string hexOf(const DDS_InstanceHandle_t &handle)
{
    std::string text;
    for (int i = 0; i < 16; ++i) {
        char digits[3];
        snprintf(digits, sizeof(digits), "%02x", handle.value[i]);
        text += digits;
    }
    return text;
}

/*
 * Cyclone's line of the publication (or subscription) on the topic after the given count of them, ourKey replaced by
 * "OURS", or "" within the deadline.
 */
std::string awaitCyclonesView(interop::PeerProcess *peer, size_t after, const std::string &ourKey, size_t *count,
                              const char *topic = kOurWriterTopic, const char *kind = "publication")
{
    const std::string prefix = std::string(kind) + "-qos " + topic + " ";
    const double until = now() + 30;
    do {
        std::vector<std::string> lines;
        for (const std::string &line : peer->lines) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        }
        if (lines.size() > after) {
            *count = lines.size();
            std::string line = lines.back();
            const size_t key = line.find(" key " + ourKey + " ");
            if (key != std::string::npos)
                line.replace(key + 5, ourKey.size(), "OURS");
            return line;
        }
    } while (now() < until && peer->poll(20));
    return "";
}

int ourWriterAsCycloneSeesIt(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    DDS_DomainParticipant_get_default_topic_qos_w_topic_name(local.participant, &topicQos, kOurWriterTopic);
    DDS_OctetSeq_from_array(&topicQos.topic_data.value, (const DDS_Octet *)"topic data", 10);
    DDS_Topic *topic =
        local.participant != nullptr
            ? DDS_DomainParticipant_create_topic(local.participant, kOurWriterTopic, kType, &topicQos, nullptr, 0)
            : nullptr;
    DDS_TopicQos_finalize(&topicQos);
    if (topic != nullptr)
        local.topics.emplace_back(kOurWriterTopic, topic);
    DDS_Publisher *publisher = topic != nullptr ? local.publisherIn("red,green") : nullptr;
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.deadline.period = {1, 500000000u};
    qos.lifespan.duration = {60, 0u};
    qos.latency_budget.duration = {0, 20000000u};
    qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    qos.liveliness.lease_duration = {4, 0u};
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.ownership_strength.value = 9;
    qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    qos.publication_name.name = DDS_String_dup("our writer");
    DDS_DataWriter *writer =
        publisher != nullptr ? DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0) : nullptr;
    DDS_DataWriterQos_finalize(&qos);
    DDS_Subscriber *subscriber = writer != nullptr ? local.subscriberIn("blue") : nullptr;
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    readerQos.deadline.period = {2, 0u};
    readerQos.latency_budget.duration = {0, 30000000u};
    readerQos.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
    readerQos.liveliness.lease_duration = {5, 0u};
    readerQos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    readerQos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    readerQos.time_based_filter.minimum_separation = {0, 250000000u};
    readerQos.subscription_name.name = DDS_String_dup("our reader");
    DDS_DataReader *reader = subscriber != nullptr ? DDS_Subscriber_create_datareader(subscriber, &topic->description,
                                                                                      &readerQos, nullptr, 0)
                                                   : nullptr;
    DDS_DataReaderQos_finalize(&readerQos);
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    const std::string ourKey = hexOf(DDS_Entity_get_instance_handle(&writer->entity));
    const std::string ourReaderKey = hexOf(DDS_Entity_get_instance_handle(&reader->entity));
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopics[0], kTopics[1], "publications"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    size_t seen = 0;
    report.put("announced", awaitCyclonesView(&peer, 0, ourKey, &seen));
    size_t readerSeen = 0;
    report.put("reader_announced",
               awaitCyclonesView(&peer, 0, ourReaderKey, &readerSeen, kOurWriterTopic, "subscription"));

    const int32_t changed = QosChange_writer(local.participant, writer, [](PRESPsWriterQos &core) {
        core.ownership_strength = 3;
        return QosChangeDo::Set;
    });
    report.put("writer_changed", changed == PRES_PS_SERVICE_RETCODE_OK);
    report.put("after_writer_change", awaitCyclonesView(&peer, seen, ourKey, &seen));
    report.put("cyclone_left", peer.stop(10));
    report.put("deleted", local.deleteAll());
    return 0;
}

TEST(CycloneBuiltinData, CyclonesPublicationAndSubscriptionOfOursCarryTheirKeysAndPolicies)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneBuiltinDataOurs", ourWriterAsCycloneSeesIt);
    const std::string policies = std::string("publication-qos ") + kOurWriterTopic +
                                 " key OURS type Final::KeyedOctets reliability 1 durability 1 deadline 1500 "
                                 "lifespan 60000 latency 20 liveliness 2 4000 ownership 1 strength ";
    const std::string rest = " order 1 partition red,green topic_data topic data name our writer separation 0";
    expectReported(text,
                   {
                       {"made", "1"},
                       {"announced", policies + "9" + rest},
                       {"reader_announced",
                        std::string("subscription-qos ") + kOurWriterTopic +
                            " key OURS type Final::KeyedOctets reliability 1 durability 1 deadline 2000 lifespan inf "
                            "latency 30 liveliness 1 5000 ownership 1 strength 0 order 1 partition blue topic_data "
                            "topic data name our reader separation 250"},
                       {"writer_changed", "1"},
                       {"after_writer_change", policies + "3" + rest},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

int cyclonesWriterNamedInOurSamples(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kTopics[1], Endpoint()) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kTopics[0], kTopics[1], "publications"},
                               local, report))
        return 1;
    size_t seen = 0;
    const std::string line = awaitCyclonesView(&peer, 0, "", &seen, kTopics[1]);
    const size_t at = line.find(" key ");
    const std::string cyclonesKey = at != std::string::npos ? line.substr(at + 5, 32) : "";
    report.put("cyclones_key", cyclonesKey.size() == 32);
    peer.send("burst 1 64");
    std::vector<std::string> handles;
    const double until = now() + 20;
    while (handles.empty() && now() < until && peer.poll(10)) {
        LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, true,
                                                  [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                                                      if (sample != nullptr)
                                                          handles.push_back(hexOf(info.publication_handle));
                                                  });
    }
    report.put("took", handles.size() == 1);
    report.put("publication_handle", !handles.empty() && handles[0] == cyclonesKey ? std::string("cyclones key")
                                     : handles.empty()                             ? std::string("-")
                                                       : handles[0] + " not " + cyclonesKey);
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneBuiltinData, ACyclonesSampleNamesItsWriterByTheKeyCycloneGivesIt)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneBuiltinDataHandle", cyclonesWriterNamedInOurSamples);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclones_key", "1"},
                       {"took", "1"},
                       {"publication_handle", "cyclones key"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

} // namespace
