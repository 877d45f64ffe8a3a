/*
 * Locator reachability and shared memory between our participants in two
 * processes, over UDPv4 loopback in a network namespace of their own (and
 * shared memory on the host), with tshark capturing the namespace's traffic.
 *
 * B: one participant with a finite reachability lease; it pings every
 * locator of the participants it knows. A: three participants that all
 * discover B: one deciding shared-memory reachability by B's locators, one
 * by host ("dds.transport.use_530_shmem_locator_matching"), one without the
 * shared-memory transport. A reads what its presentation holds of B: the
 * shared-memory compatibility flag and the locator-ping records, whose last
 * ping time only B's pings move.
 *
 * The namespace lives in a forked child, which forks A and B; both write what
 * they see to one pipe, one "name value" line each. A host without a
 * namespace of its own or without tshark skips the tests.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportBuiltin.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/Participant.h"

namespace two_participants_reachability_test {
namespace {

using interop::Capture;
using interop::CapturedRun;
using interop::now;
using interop::PingRecord;
using interop::pingRecords;
using interop::readLine;
using interop::Report;
using interop::run;
using interop::runReportingChild;
using interop::runTwoInNamespace;
using interop::tshark;
using interop::writeLine;

using interop::kSkip;
const double kBound = 30;
/* A domain of its own: the shared-memory segments are the host's, not the namespace's. */
const DDS_Long kDomain = 153;
/* Pings every quarter second, checked as often; a record unpinged for 2 s expires. */
const DDS_Duration_t kLease = {2, 0};
const DDS_Duration_t kPeriod = {0, 250000000};

std::string prefixText(const MIGRtpsGuidPrefix &prefix)
{
    char text[25];
    snprintf(text, sizeof(text), "%08x%08x%08x", prefix.hostId, prefix.appId, prefix.instanceId);
    return text;
}

MIGRtpsGuidPrefix prefixOf(DDS_DomainParticipant *participant)
{
    return participant->presentation.presentationParticipant->guid.prefix;
}

/* Unicast over loopback with 127.0.0.1 as the peer; the transports and properties given. */
DDS_DomainParticipant *createParticipant(uint32_t transports, const char *shmemMatching)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = transports;
    const auto add = [&qos](const char *name, const char *value) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE);
    };
    add("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    add("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    if (shmemMatching != nullptr) {
        add("dds.transport.use_530_shmem_locator_matching", shmemMatching);
    }
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
    qos.discovery_config.locator_reachability_lease_duration = kLease;
    qos.discovery_config.locator_reachability_assert_period = kPeriod;
    qos.discovery_config.locator_reachability_change_detection_period = kPeriod;
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

double seconds(const QELNtpTime &time)
{
    return (double)time.sec + (double)time.frac / 4294967296.0;
}

double presentationNow(DDS_DomainParticipant *participant)
{
    QELClock *clock = participant->presentation.presentationParticipant->clock;
    QELNtpTime time = {0, 0u};
    clock->getTime(clock, &time);
    return seconds(time);
}

/* The shared-memory compatibility flag of the remote participant, or -1 while it is unknown. */
int32_t shmemFlag(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &remote)
{
    int32_t flag = -1;
    if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(
            participant->presentation.presentationParticipant, &flag, &remote,
            DDS_DomainParticipant_get_worker_per_threadI(participant)))
        return -1;
    return flag;
}

bool parsePrefix(const std::string &text, MIGRtpsGuidPrefix *prefix)
{
    unsigned host = 0, app = 0, instance = 0;
    if (text.size() != 24 || sscanf(text.c_str(), "%8x%8x%8x", &host, &app, &instance) != 3)
        return false;
    *prefix = {host, app, instance};
    return true;
}

const struct {
    const char *name;
    uint32_t transports;
    const char *shmemMatching;
} kReceivers[] = {
    {"locator", DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM, nullptr},
    {"host", DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM, "true"},
    {"udp_only", DDS_TRANSPORTBUILTIN_UDPv4, nullptr},
};

/* A: its three participants discover B, then report what they hold of it. */
int runA(const Report &report, int toB, int fromB)
{
    std::vector<DDS_DomainParticipant *> participants;
    for (const auto &each : kReceivers) {
        DDS_DomainParticipant *participant = createParticipant(each.transports, each.shmemMatching);
        if (participant == nullptr) {
            report.put("failed", std::string("A's participant ") + each.name + " was not created");
            return 1;
        }
        participants.push_back(participant);
    }
    writeLine(toB, "ready");
    MIGRtpsGuidPrefix b = {};
    if (!parsePrefix(readLine(fromB, kBound), &b)) {
        report.put("failed", std::string("B's prefix did not come"));
        return 1;
    }
    for (size_t i = 0; i < participants.size(); ++i) {
        const std::string name = kReceivers[i].name;
        double started = now();
        while (shmemFlag(participants[i], b) < 0 && now() < started + kBound) {
            usleep(50000);
        }
        report.put("a_shmem_flag_" + name, std::to_string(shmemFlag(participants[i], b)));
        started = now();
        while (pingRecords(participants[i], b).empty() && now() < started + kBound) {
            usleep(50000);
        }
        report.put("a_ping_records_" + name, std::to_string(pingRecords(participants[i], b).size()));
    }
    /* Past two leases: only pings that keep coming keep the records' last ping recent. */
    DDS_DomainParticipant *locator = participants[0];
    const double first = presentationNow(locator);
    usleep(5000000);
    /* The records before the time: a ping between the two readings would otherwise seem to come from the future. */
    const std::vector<PingRecord> records = pingRecords(locator, b);
    const double last = presentationNow(locator);
    int fresh = 0;
    int reachable = 0;
    for (const PingRecord &each : records) {
        if (each.state == PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE)
            ++reachable;
        const double at = seconds(each.lastPing);
        if (at > first + 2.5 && at <= last && last - at < seconds({kLease.sec, 0u}))
            ++fresh;
        report.put("a_ping_record", std::to_string(each.port) + " " + std::to_string(each.state) + " " +
                                        std::to_string(last - at) + " lease " + std::to_string(seconds(each.lease)));
    }
    report.put("a_ping_records_after", std::to_string(records.size()));
    report.put("a_ping_records_reachable", std::to_string(reachable));
    report.put("a_ping_records_fresh", std::to_string(fresh));
    writeLine(toB, "done");
    bool deleted = true;
    for (DDS_DomainParticipant *each : participants) {
        deleted = DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), each) ==
                      DDS_RETCODE_OK &&
                  deleted;
    }
    report.put("a_deleted", deleted);
    return 0;
}

/* B: pings what it knows until A is done. */
int runB(const Report &report, int toA, int fromA)
{
    if (readLine(fromA, kBound) != "ready") {
        report.put("failed", std::string("A did not get ready"));
        return 1;
    }
    DDS_DomainParticipant *participant =
        createParticipant(DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM, nullptr);
    if (participant == nullptr) {
        report.put("failed", std::string("B's participant was not created"));
        return 1;
    }
    report.put("b_prefix", prefixText(prefixOf(participant)));
    writeLine(toA, prefixText(prefixOf(participant)));
    report.put("b_heard_done", readLine(fromA, 3 * kBound) == "done");
    report.put("b_deleted", DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                                            participant) == DDS_RETCODE_OK);
    return 0;
}

int inNamespace(const std::string &captureFile, const Report &report)
{
    return runTwoInNamespace(captureFile, report, kSkip, 150, runA,
                             [](const Report &lines, pid_t, int toA, int fromA) { return runB(lines, toA, fromA); });
}

CapturedRun g_run;

class TwoParticipantsReachabilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_run.start("/tmp/qel-reach-XXXXXX", 200, inNamespace, kSkip); }
    static void TearDownTestSuite() { g_run.finish(); }
    void SetUp() override
    {
        if (g_run.skipped != nullptr)
            GTEST_SKIP() << g_run.skipped;
        ASSERT_EQ(g_run.exitStatus, 0) << g_run.all;
    }
    void TearDown() override { g_run.failed = g_run.failed || HasFailure(); }

    static std::string value(const std::string &name) { return g_run.value(name); }
    static std::vector<std::string> values(const std::string &name) { return g_run.values(name); }
    static std::string fields(const std::string &filter, const std::string &field)
    {
        return g_run.fields(filter, field);
    }
};

/*
 * B's pings reach A's presentation under B's prefix: each record A made when it discovered B was pinged within the
 * lease B announces, long after A first looked, and stays reachable.
 */
TEST_F(TwoParticipantsReachabilityTest, PingsKeepTheSendersRecordsReachable)
{
    EXPECT_EQ(value("failed"), "") << g_run.all;
    const std::string records = value("a_ping_records_after");
    ASSERT_NE(records, "") << g_run.all;
    EXPECT_GT(atoi(records.c_str()), 0) << g_run.all;
    EXPECT_EQ(value("a_ping_records_fresh"), records) << g_run.all;
    EXPECT_EQ(value("a_ping_records_reachable"), records) << g_run.all;
    for (const std::string &record : values("a_ping_record")) {
        EXPECT_NE(record.find(" lease " + std::to_string(seconds({kLease.sec, kLease.nanosec}))), std::string::npos)
            << record;
    }
    EXPECT_EQ(value("a_deleted"), "1") << g_run.all;
    EXPECT_EQ(value("b_deleted"), "1") << g_run.all;
}

/*
 * Shared memory on one host: compatible (flag 0) whether A decides by B's locators or by host; a participant
 * without the shared-memory transport is not.
 */
TEST_F(TwoParticipantsReachabilityTest, SharedMemoryIsUsableByLocatorAndByHostMatching)
{
    const std::map<std::string, std::string> expected = {
        {"a_shmem_flag_locator", "0"},
        {"a_shmem_flag_host", "0"},
        {"a_shmem_flag_udp_only", "1"},
    };
    for (const auto &each : expected) {
        EXPECT_EQ(value(each.first), each.second) << each.first << "\n" << g_run.all;
    }
}

/* The pings are on the wire as DATA of the ping writer, and the analyzer finds nothing malformed anywhere. */
TEST_F(TwoParticipantsReachabilityTest, TheAnalyzerReadsThePings)
{
    /* Our transport's ping is 16 octets, no RTPS header a dissector accepts: it is left out of the check. */
    EXPECT_EQ(fields(interop::kMalformedFramesFilter, "frame.number"), "");
    const std::string prefix = value("b_prefix");
    ASSERT_EQ(prefix.size(), 24u) << g_run.all;
    std::string octets;
    for (size_t i = 0; i < prefix.size(); i += 2) {
        octets += (i == 0 ? "" : ":") + prefix.substr(i, 2);
    }
    const std::string pings = fields(
        "rtps.sm.id == 0x15 && rtps.sm.wrEntityId == 0x00020182 && rtps.guidPrefix == " + octets, "frame.number");
    EXPECT_NE(pings, "") << g_run.all;
}

} // namespace
} // namespace two_participants_reachability_test
