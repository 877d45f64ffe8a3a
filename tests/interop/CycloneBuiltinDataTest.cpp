/*
 * What discovery plug-ins an application registers with our participant learn of a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) through the builtin participant sample: its key, Cyclone's vendor id, the
 * protocol, the domain and the lease its configuration sets; and, by the same key, its leaving, both when it is
 * killed (its lease, 1 s here, runs out; ours checks at most every 200 ms) and when a second one quits.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/DiscoveryPluginRecords.h"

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

} // namespace
