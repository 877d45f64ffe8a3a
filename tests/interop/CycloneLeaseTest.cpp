/*
 * A Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) that is killed
 * rather than deleted says nothing on its way out: our participant learns of
 * it only when its lease (1 s here) runs out, which it checks at most every
 * 200 ms here (a minute by default). Then our writer and reader no
 * longer match its endpoints, and each instance its writer wrote is left
 * without writers in our reader. A new Cyclone participant on the same topics
 * matches again, both ways: its samples bring those instances back to life,
 * new to our reader, each counting the loss of its writers once, and it takes
 * what our writer writes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "pres/readerqueue/GroupSampleList.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropLease";
const char *const kReturnTopic = "InteropLeaseBack";
const int kInstances = 3;

/* The peer's configuration with a participant lease of one second. */
std::string shortLeaseConfiguration()
{
    std::string configuration = kCycloneConfiguration;
    configuration.insert(configuration.find("</Discovery>"), "<LeaseDuration>1s</LeaseDuration>");
    return configuration;
}

/* Each instance our reader met, by the key its samples carried. */
std::vector<std::pair<DDS_InstanceHandle_t, std::string>> g_keys;

std::string keyOf(const DDS_InstanceHandle_t &handle)
{
    for (const auto &each : g_keys) {
        if (DDS_InstanceHandle_equalsI(&each.first, &handle))
            return each.second;
    }
    return "?";
}

/*
 * What our reader holds that it has not read yet, read and kept (an instance our reader took to the last and
 * without writers would be forgotten): "<key> <number>|- <instance state> <view state> <no-writers generations>".
 */
void readNew(DDS_DataReader *reader, std::vector<std::string> *read)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, false,
        [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            std::string text;
            if (sample != nullptr) {
                const std::string key = sample->key != nullptr ? sample->key : "-";
                if (keyOf(info.instance_handle) == "?")
                    g_keys.emplace_back(info.instance_handle, key);
                uint32_t number = 0;
                text = key + " " +
                       (followsPattern(sample->value, sample->length, &number) ? std::to_string(number) : "bad");
            } else {
                text = keyOf(info.instance_handle) + " -";
            }
            text += info.instance_state == 1 ? " alive" : info.instance_state == 2 ? " disposed" : " no_writers";
            text += info.view_state == 1 ? " new" : " not_new";
            read->push_back(text + " " + std::to_string(info.no_writers_generation_count));
        },
        PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ);
}

/* The listing sorted, ';' between. */
std::string sorted(std::vector<std::string> listing)
{
    std::sort(listing.begin(), listing.end());
    std::string text;
    for (const std::string &each : listing)
        text += (text.empty() ? "" : ";") + each;
    return text;
}

/* Waits until our endpoints and the peer's match, then until the peer takes a probe of our writer. */
bool matchBothWays(Entities *local, DDS_DataWriter *writer, interop::PeerProcess *peer, uint32_t probeBase,
                   const Report &report, const std::string &name)
{
    matchAndProbe(local, writer, peer, probeBase, now() + 30, report);
    bool probed = false;
    for (const Took &each : peerTook(*peer))
        probed = probed || each.number >= probeBase;
    report.put(name, local->matched(1) && probed);
    return probed;
}

/* The peer ends without a word: no disposal of its participant, no unregistration. */
void killPeer(interop::PeerProcess *peer)
{
    kill(peer->pid, SIGKILL);
    int status = 0;
    waitpid(peer->pid, &status, 0);
    close(peer->input);
    close(peer->output);
}

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    /* Remote leases are checked at least this often: by default a minute, longer than the test. */
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, [](DDS_DomainParticipantQos *qos) {
        qos->discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
    });
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, Endpoint()) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint()) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    const std::string configuration = shortLeaseConfiguration();
    interop::PeerProcess first;
    if (!first.start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchBothWays(&local, writer, &first, 1000, report, "first_matched");
    first.send("burst " + std::to_string(kInstances) + " 64");
    std::vector<std::string> read;
    double until = now() + 20;
    while (read.size() < (size_t)kInstances && now() < until && first.poll(10))
        readNew(reader, &read);
    report.put("first_samples", sorted(read));
    /* Two leases of the living peer: it keeps its lease up. */
    until = now() + 2;
    while (now() < until && first.poll(20)) {
    }
    report.put("first_kept_alive", local.matched(1));

    killPeer(&first);
    read.clear();
    until = now() + 20;
    while (!(local.matched(0) && read.size() >= (size_t)kInstances) && now() < until) {
        readNew(reader, &read);
        usleep(20000);
    }
    report.put("after_kill_matched", std::to_string(local.writerEvents.matched.load()) + " " +
                                         std::to_string(local.readerEvents.matched.load()));
    report.put("after_kill_samples", sorted(read));

    interop::PeerProcess second;
    if (!second.start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchBothWays(&local, writer, &second, 2000, report, "second_matched");
    second.send("burst " + std::to_string(kInstances) + " 64 0 " + std::to_string(kInstances));
    read.clear();
    until = now() + 20;
    while (read.size() < (size_t)kInstances && now() < until && second.poll(10))
        readNew(reader, &read);
    until = now() + 0.3;
    while (now() < until && second.poll(10))
        readNew(reader, &read);
    report.put("second_samples", sorted(read));
    finish(&second, &local, &lossy, report);
    return 0;
}

TEST(CycloneLease, AKilledParticipantsEndpointsGoWithItsLeaseAndANewOneMatchesAgain)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneLease", exchange);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"first_matched", "1"},
                       {"first_samples", "cyclone-0 0 alive new 0;cyclone-1 1 alive new 0;cyclone-2 2 alive new 0"},
                       {"first_kept_alive", "1"},
                       {"after_kill_matched", "0 0"},
                       {"after_kill_samples", "cyclone-0 - no_writers not_new 0;cyclone-1 - no_writers not_new 0;"
                                              "cyclone-2 - no_writers not_new 0"},
                       {"second_matched", "1"},
                       {"second_samples", "cyclone-0 3 alive new 1;cyclone-1 4 alive new 1;cyclone-2 5 alive new 1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

} // namespace
