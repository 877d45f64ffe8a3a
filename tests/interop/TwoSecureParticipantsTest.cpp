/*
 * Two secure participants of ours, each in a process of its own, with the
 * test security suite (tests/support/MockTrustSuite.cpp) making and checking
 * crypto tokens, over UDPv4 loopback in a network namespace of their own;
 * tshark captures the namespace's traffic.
 *
 * Both protect whole RTPS messages; B has a payload-protected writer, A a
 * payload-protected reader of the same topic. The handshake, the participant tokens and the endpoint tokens
 * travel between the processes; once the match counts, B writes three
 * samples, which A takes. Each reports what its suite was asked to do.
 * Then A is deleted, and B must see it leave by what A says on its way out:
 * the participants' leases (100 s) outlast the run.
 *
 * A host without a namespace of its own or without tshark skips the tests.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "commend/CommendLogI.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/MockTrustSuiteProbe.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "disc/DISCLog.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "log/Log.h"
#include "pres/common/PRESLog.h"

namespace two_secure_participants_test {
namespace {

using interop::CapturedRun;
using interop::entityGuid;
using interop::guidFromText;
using interop::guidText;
using interop::holdsRemoteEndpoint;
using interop::holdsRemoteParticipant;
using interop::now;
using interop::readLine;
using interop::Report;
using interop::runTwoInNamespace;
using interop::writeLine;

using interop::kSkip;
const double kBound = 30;
const DDS_Long kDomain = 0;
const char kPrefix[] = "com.qel.serv.secure";
const char kTopic[] = "SecureInterop";
const char *const kSamples[] = {"one", "two", "three"};
/* Longer than the run: a participant that goes within it went by its own word. */
const DDS_Long kLeaseSeconds = 100;

/* What B holds of A beside A's reader: the builtin endpoints the participant's removal takes with it. */
const struct {
    const char *name;
    uint32_t objectId;
    bool writer;
} kBuiltinEndpoints[] = {
    {"participant_announcer", 0x000100C2u, true},          {"secure_participant_announcer", 0xFF0101C2u, true},
    {"secure_participant_detector", 0xFF0101C7u, false},   {"secure_publications_announcer", 0xFF0003C2u, true},
    {"secure_subscriptions_detector", 0xFF0004C7u, false},
};

/* How often name appears among the suite's calls, which it joins with ','. */
int countOf(const std::string &calls, const std::string &name)
{
    const std::string all = "," + calls + ",";
    int n = 0;
    for (size_t at = all.find("," + name + ","); at != std::string::npos; at = all.find("," + name + ",", at + 1)) {
        ++n;
    }
    return n;
}

/* A secure participant on loopback whose suite protects the payload of the topic's endpoints and makes tokens. */
DDS_DomainParticipant *createParticipant()
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    QELLog_setPrintFunction(
        [](const char *line) -> int { return line != nullptr && write(2, line, strlen(line)) < 0 ? -1 : 0; });
    /* QEL_INTEROP_VERBOSITY (a verbosity mask, 31 for all) opens the communication modules' logs wider. */
    if (const char *verbosity = getenv("QEL_INTEROP_VERBOSITY")) {
        const uint32_t mask = (uint32_t)strtoul(verbosity, nullptr, 0);
        for (void (*setMasks)(uint32_t, uint32_t) :
             {DDSLog_setMasks, PRESLog_setMasks, DISCLog_setMasks, COMMENDLog_setMasks}) {
            setMasks(0xFFFFFFFFu, mask);
        }
    }
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    qos.discovery_config.participant_liveliness_lease_duration = {kLeaseSeconds, 0};
    const auto add = [&qos](const std::string &name, const std::string &value) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
    };
    add("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    add("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    add("com.qel.serv.load_plugin", kPrefix);
    add(std::string(kPrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH);
    add(std::string(kPrefix) + ".create_function", QEL_TRUST_MOCK_SUITE_CREATE);
    add(std::string(kPrefix) + ".mock.rtps_protected", "1");
    add(std::string(kPrefix) + ".mock.payload_topics", kTopic);
    add(std::string(kPrefix) + ".mock.tokens", "1");
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant != nullptr && DDS_OctetsTypeSupport_register_type(participant, "DDS::Octets") != DDS_RETCODE_OK) {
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
        return nullptr;
    }
    return participant;
}

DDS_Topic *createTopic(DDS_DomainParticipant *participant)
{
    return DDS_DomainParticipant_create_topic(participant, kTopic, "DDS::Octets", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
}

std::string callsOf(DDS_DomainParticipant *participant)
{
    MockSuiteProbe probe;
    TrustPluginSuite *suite = DDS_DomainParticipant_getTrustPlugins(participant)->suite;
    return probe.calls != nullptr && suite != nullptr ? probe.calls(suite) : std::string();
}

/* What the suite of a participant was asked, by operation: "name count" lines. */
void reportCalls(const Report &report, const char *side, DDS_DomainParticipant *participant)
{
    const std::string calls = callsOf(participant);
    for (const char *name :
         {"register_matched_remote_participant", "create_local_participant_interceptor_state",
          "set_remote_participant_interceptor_state", "register_local_datawriter", "register_local_datareader",
          "register_matched_remote_datareader", "register_matched_remote_datawriter",
          "set_remote_datareader_interceptor_state", "set_remote_datawriter_interceptor_state",
          "transform_outgoing_rtps_message", "transform_incoming_rtps_message", "transform_outgoing_serialized_data",
          "transform_incoming_serialized_data"}) {
        report.put(std::string(side) + "_" + name, std::to_string(countOf(calls, name)));
    }
}

/* Whether the participant and its entities went without a failure. */
bool deleteAll(DDS_DomainParticipant *participant, DDS_Publisher *publisher, DDS_Subscriber *subscriber,
               DDS_Topic *topic)
{
    bool ok = true;
    if (publisher != nullptr) {
        ok = DDS_Publisher_delete_contained_entities(publisher) == DDS_RETCODE_OK && ok;
        ok = DDS_DomainParticipant_delete_publisher(participant, publisher) == DDS_RETCODE_OK && ok;
    }
    if (subscriber != nullptr) {
        ok = DDS_Subscriber_delete_contained_entities(subscriber) == DDS_RETCODE_OK && ok;
        ok = DDS_DomainParticipant_delete_subscriber(participant, subscriber) == DDS_RETCODE_OK && ok;
    }
    if (topic != nullptr) {
        ok = DDS_DomainParticipant_delete_topic(participant, topic) == DDS_RETCODE_OK && ok;
    }
    return DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant) ==
               DDS_RETCODE_OK &&
           ok;
}

std::atomic<int> g_matched{0};

void onMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    g_matched = status->current_count;
}

/* A: the reader, until it took the three samples; then it leaves when B says so. */
int runA(const Report &report, int toB, int fromB)
{
    DDS_DomainParticipant *participant = createParticipant();
    DDS_Topic *topic = participant != nullptr ? createTopic(participant) : nullptr;
    DDS_Subscriber *subscriber =
        topic != nullptr ? DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataReader *reader = subscriber != nullptr
                                 ? DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, nullptr, 0)
                                 : nullptr;
    DDS_DataReaderQos_finalize(&qos);
    if (reader == nullptr) {
        report.put("failed", std::string("A's reader was not created"));
        return 1;
    }
    const std::string readerGuid = guidText(entityGuid(&reader->entity));
    report.put("a_reader", readerGuid);
    writeLine(toB, readerGuid);
    std::vector<std::string> took;
    const double until = now() + 2 * kBound;
    while (took.size() < 3 && now() < until) {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long n = 0;
        if (DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &n, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_Octets), -1,
                DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < n; ++i) {
                const DDS_Octets *sample = static_cast<const DDS_Octets *>(received[i]);
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data && sample != nullptr) {
                    took.emplace_back(reinterpret_cast<const char *>(sample->value), (size_t)sample->length);
                }
            }
            DDS_DataReader_return_loan_untypedI(reader, received, n, &infos);
        }
        if (n == 0) {
            usleep(10000);
        }
    }
    for (const std::string &each : took) {
        report.put("a_took", each);
    }
    reportCalls(report, "a", participant);
    report.put("a_heard_leave", readLine(fromB, 2 * kBound) == "leave");
    report.put("a_deleted", deleteAll(participant, nullptr, subscriber, topic));
    writeLine(toB, "left");
    return 0;
}

/* What B holds of A: its participant, its reader and its builtin endpoints, by name. */
std::vector<std::pair<std::string, bool>> heldOfA(DDS_DomainParticipant *participant, const MIGRtpsGuid &reader)
{
    std::vector<std::pair<std::string, bool>> held = {
        {"participant", holdsRemoteParticipant(participant, reader.prefix)},
        {"reader", holdsRemoteEndpoint(participant, reader, false)},
    };
    for (const auto &each : kBuiltinEndpoints) {
        held.emplace_back(each.name, holdsRemoteEndpoint(participant, {reader.prefix, each.objectId}, each.writer));
    }
    return held;
}

/*
 * B: the writer; it writes once its match counts, then tells A to leave and watches A go, within a bound well
 * below A's lease.
 */
int runB(const Report &report, int toA, int fromA)
{
    DDS_DomainParticipant *participant = createParticipant();
    DDS_Topic *topic = participant != nullptr ? createTopic(participant) : nullptr;
    DDS_Publisher *publisher =
        topic != nullptr ? DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0)
                         : nullptr;
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataWriterListener listener = {};
    listener.on_publication_matched = onMatched;
    DDS_DataWriter *writer = publisher != nullptr ? DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener,
                                                                                    DDS_PUBLICATION_MATCHED_STATUS)
                                                  : nullptr;
    DDS_DataWriterQos_finalize(&qos);
    if (writer == nullptr) {
        report.put("failed", std::string("B's writer was not created"));
        return 1;
    }
    double until = now() + kBound;
    while (g_matched < 1 && now() < until) {
        usleep(10000);
    }
    report.put("b_matched", std::to_string(g_matched.load()));
    for (const char *text : kSamples) {
        std::vector<unsigned char> bytes(text, text + strlen(text));
        DDS_Octets sample = {(DDS_Long)bytes.size(), bytes.data()};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        if (DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) != DDS_RETCODE_OK) {
            report.put("failed", std::string("B could not write ") + text);
        }
        DDS_WriteParams_t_finalize(&params);
    }
    const MIGRtpsGuid reader = guidFromText(readLine(fromA, 2 * kBound));
    for (const auto &each : heldOfA(participant, reader)) {
        report.put("b_held_a_" + each.first, each.second);
    }
    writeLine(toA, "leave");
    report.put("b_heard_left", readLine(fromA, 3 * kBound) == "left");
    const auto anyHeld = [&] {
        for (const auto &each : heldOfA(participant, reader)) {
            if (each.second)
                return true;
        }
        return g_matched != 0;
    };
    until = now() + kBound;
    while (anyHeld() && now() < until) {
        usleep(50000);
    }
    for (const auto &each : heldOfA(participant, reader)) {
        report.put("b_removed_a_" + each.first, !each.second);
    }
    report.put("b_matched_after_a_left", std::to_string(g_matched.load()));
    reportCalls(report, "b", participant);
    report.put("b_deleted", deleteAll(participant, publisher, nullptr, topic));
    return 0;
}

int inNamespace(const std::string &captureFile, const Report &report)
{
    return runTwoInNamespace(
        captureFile, report, kSkip, 150,
        [](const Report &lines, int toB, int fromB) { return runA(lines, toB, fromB); },
        [](const Report &lines, pid_t, int toA, int fromA) { return runB(lines, toA, fromA); });
}

CapturedRun g_run;

class TwoSecureParticipantsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_run.start("/tmp/qel-secure-XXXXXX", 200, inNamespace, kSkip); }
    static void TearDownTestSuite() { g_run.finish(); }
    void SetUp() override
    {
        if (g_run.skipped != nullptr)
            GTEST_SKIP() << g_run.skipped;
        ASSERT_EQ(g_run.exitStatus, 0) << g_run.all;
    }
    void TearDown() override { g_run.failed = g_run.failed || HasFailure(); }
};

/* The match counts only once the tokens are set on both sides, and then the samples reach A in order. */
TEST_F(TwoSecureParticipantsTest, TheProtectedWritersSamplesReachTheProtectedReader)
{
    EXPECT_EQ(g_run.value("failed"), "") << g_run.all;
    EXPECT_EQ(g_run.value("b_matched"), "1") << g_run.all;
    EXPECT_EQ(g_run.values("a_took"), (std::vector<std::string>{"one", "two", "three"})) << g_run.all;
    EXPECT_EQ(g_run.value("a_deleted"), "1") << g_run.all;
    EXPECT_EQ(g_run.value("b_deleted"), "1") << g_run.all;
}

/* Each side registered the peer, sent its participant tokens and set the peer's; then the same per endpoint. */
TEST_F(TwoSecureParticipantsTest, EachSideSetsThePeersParticipantAndEndpointTokens)
{
    const struct {
        const char *name;
        const char *count;
    } expected[] = {
        {"a_register_matched_remote_participant", "1"},
        {"b_register_matched_remote_participant", "1"},
        {"a_create_local_participant_interceptor_state", "1"},
        {"b_create_local_participant_interceptor_state", "1"},
        {"a_set_remote_participant_interceptor_state", "1"},
        {"b_set_remote_participant_interceptor_state", "1"},
        {"a_register_local_datareader", "1"},
        {"b_register_local_datawriter", "1"},
        {"a_register_matched_remote_datawriter", "1"},
        {"b_register_matched_remote_datareader", "1"},
        {"a_set_remote_datawriter_interceptor_state", "1"},
        {"b_set_remote_datareader_interceptor_state", "1"},
    };
    for (const auto &each : expected) {
        EXPECT_EQ(g_run.value(each.name), each.count) << each.name << "\n" << g_run.all;
    }
}

/* The token messages are on the wire, as DATA of the volatile secure writer naming their class. */
TEST_F(TwoSecureParticipantsTest, TheTokenMessagesTravelOnTheVolatileSecureChannel)
{
    for (const char *kind : {"dds.sec.participant_crypto_tokens", "dds.sec.datawriter_crypto_tokens",
                             "dds.sec.datareader_crypto_tokens"}) {
        const std::string frames = g_run.fields(
            std::string("rtps.sm.wrEntityId == 0xff0202c3 && frame contains \"") + kind + "\"", "frame.number");
        EXPECT_NE(frames, "") << kind;
    }
}

/*
 * Between the two processes the samples are protected twice over: each payload by the writer's history and every
 * message but the discovery announcements and the handshake and key channels as a whole. No frame holds a sample's
 * octets, the protected messages are on the wire, and each side's suite was asked to transform both ways.
 */
TEST_F(TwoSecureParticipantsTest, SamplesLeaveProtectedAndArriveDecoded)
{
    for (const char *sample : kSamples) {
        EXPECT_EQ(g_run.fields(std::string("udp && frame contains \"") + sample + "\"", "frame.number"), "") << sample;
    }
    EXPECT_NE(g_run.fields("rtps.sm.id == 0x33", "frame.number"), "");
    for (const char *name : {"b_transform_outgoing_serialized_data", "a_transform_incoming_serialized_data",
                             "a_transform_outgoing_rtps_message", "b_transform_outgoing_rtps_message",
                             "a_transform_incoming_rtps_message", "b_transform_incoming_rtps_message"}) {
        EXPECT_NE(g_run.value(name), "0") << name << "\n" << g_run.all;
        EXPECT_NE(g_run.value(name), "") << name << "\n" << g_run.all;
    }
}

/*
 * A deleted participant disposes itself on its plain announcer and, authenticated, on its secure one. The peer
 * removes it with its endpoints and builtin endpoints, its writer no longer matches, all before A's lease could
 * run out.
 */
TEST_F(TwoSecureParticipantsTest, ADeletedParticipantLeavesItsAuthenticatedPeer)
{
    EXPECT_EQ(g_run.value("a_heard_leave"), "1") << g_run.all;
    EXPECT_EQ(g_run.value("b_heard_left"), "1") << g_run.all;
    std::vector<std::string> names = {"participant", "reader"};
    for (const auto &each : kBuiltinEndpoints) {
        names.emplace_back(each.name);
    }
    for (const std::string &name : names) {
        EXPECT_EQ(g_run.value("b_held_a_" + name), "1") << name << "\n" << g_run.all;
        EXPECT_EQ(g_run.value("b_removed_a_" + name), "1") << name << "\n" << g_run.all;
    }
    EXPECT_EQ(g_run.value("b_matched_after_a_left"), "0") << g_run.all;
    /* The plain disposal went out too, unsigned: refused from an authenticated participant, it cannot be what counted. */
    std::string prefix;
    for (size_t i = 0; i < 24 && g_run.value("a_reader").size() == 32; i += 2) {
        prefix += (i == 0 ? "" : ":") + g_run.value("a_reader").substr(i, 2);
    }
    EXPECT_NE(g_run.fields("rtps.guidPrefix.src == " + prefix +
                               " && rtps.sm.wrEntityId == 0x000100c2 && rtps.param.status_info == 0x00000001",
                           "frame.number"),
              "")
        << prefix;
}

} // namespace
} // namespace two_secure_participants_test
