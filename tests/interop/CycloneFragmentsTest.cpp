/*
 * Samples larger than a datagram between our participant and a Cyclone DDS
 * participant (tests/interop/CycloneOctetsPeer.c) over loopback, both ways,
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
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/TestDomain.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second: our own reader would match our writer on one. */
const char *const kTopic = "InteropFragments";
const char *const kReturnTopic = "InteropFragmentsBack";
/* Probes are numbered from here, above every sample of the exchange. */
const uint32_t kProbeBase = 1000000;
/* Cyclone's datagrams, its retransmissions' included, within 1400 octets, in fragments of 1000 or 700. */
const char *const kCycloneLimits1400By1000 = "<MaxMessageSize>1400B</MaxMessageSize>"
                                             "<MaxRexmitMessageSize>1400B</MaxRexmitMessageSize>"
                                             "<FragmentSize>1000B</FragmentSize>";
const char *const kCycloneLimits1400By700 = "<MaxMessageSize>1400B</MaxMessageSize>"
                                            "<MaxRexmitMessageSize>1400B</MaxRexmitMessageSize>"
                                            "<FragmentSize>700B</FragmentSize>";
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
    /*
     * Only the chosen fragment of sample 5 is lost, once each way (best effort sends it once): that sample is taken
     * by neither side, and every other one is.
     */
    bool chosenLossOnly;
    /* Our UDPv4 message_size_max, 0 for the default; Cyclone's limits, placed in its General element, or none. */
    int ourMessageSizeMax = 0;
    const char *cycloneLimits = nullptr;
    /* Our receiver_pool.buffer_size, 0 for the automatic size (our largest message_size_max). */
    int ourReceiveBufferSize = 0;
    /* Our reader's reassembly buffers sized per sample: each taken once half of its sample has come. */
    bool perSampleBuffers = false;
};

/*
 * Sample 5's first octets, either side's: its number, then 5 * 31 + 4 * 7 and 5 * 31 + 5 * 7. Two equal octets in a
 * row stand only in a number, so no other datagram holds them.
 */
const char kRepairedStart[6] = {5, 0, 0, 0, (char)0xb7, (char)0xbe};

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    /*
     * The first fragment of sample 5, where its octets begin, is lost twice each way whatever the chances say: ours
     * as it leaves, Cyclone's as it comes in.
     */
    Entities local;
    local.participant = makeParticipant(
        domain, c.dropPpm, &udpProperty, &lossy,
        [&c](LossyTransport *transport) {
            transport->dropMatching = std::string(kRepairedStart, sizeof(kRepairedStart));
            transport->dropMatchesLeft = 2;
            transport->receiveDropMatching = transport->dropMatching;
            transport->receiveDropMatchesLeft = 2;
            if (c.chosenLossOnly) {
                transport->dropPpm = 0;
                transport->duplicatePpm = 0;
                transport->holdPpm = 0;
            }
        },
        [&c](DDS_DomainParticipantQos *qos) {
            if (c.ourMessageSizeMax > 0) {
                DDS_PropertyQosPolicyHelper_add_property(
                    &qos->property, "dds.transport.UDPv4.builtin.parent.message_size_max",
                    std::to_string(c.ourMessageSizeMax).c_str(), DDS_BOOLEAN_FALSE);
            }
            if (c.ourReceiveBufferSize > 0)
                qos->receiver_pool.buffer_size = c.ourReceiveBufferSize;
        });
    Endpoint setup;
    setup.reliable = c.reliable;
    setup.asynchronous = c.reliable;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    Endpoint readerSetup = setup;
    readerSetup.perSampleFragmentBuffers = c.perSampleBuffers;
    if (!makeWriterAndReader(&local, kTopic, setup, kReturnTopic, readerSetup, report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (!c.reliable)
        arguments.push_back("best-effort");
    std::string configuration = kCycloneConfiguration;
    if (c.cycloneLimits != nullptr)
        configuration.insert(configuration.find("</General>"), c.cycloneLimits);
    if (!peer.start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);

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

    std::vector<uint32_t> numbers;
    for (int i = 0; i < kSamples; ++i) {
        if (!c.chosenLossOnly || i != 5)
            numbers.push_back((uint32_t)i);
    }
    const size_t expected = numbers.size();
    std::vector<Took> ours;
    std::vector<Took> theirs;
    const double until = now() + 60;
    /* What has no repair is waited for no longer than the last sample takes to follow the others. */
    double settled = 0;
    for (;;) {
        takeAll(reader, &ours);
        peer.poll(10);
        theirs.clear();
        for (const Took &each : peerTook(peer)) {
            if (each.number < kProbeBase)
                theirs.push_back(each);
        }
        if ((ours.size() >= expected && theirs.size() >= expected) || now() > until) {
            /* A second more where a sample may be missing: one taken late, or torn, would show. */
            if (!c.chosenLossOnly || now() > until || (settled != 0 && now() > settled))
                break;
            if (settled == 0)
                settled = now() + 1;
        }
    }
    const auto byKey = [](uint32_t number) { return (int)(number % 3); };
    report.put("we_took", std::to_string(ours.size()));
    report.put("we_took_in_order", takenOnceInOrder(ours, "cyclone-", numbers, byKey));
    report.put("cyclone_took", std::to_string(theirs.size()));
    report.put("cyclone_took_in_order", takenOnceInOrder(theirs, "ours-", numbers, byKey));
    bool sizes = theirs.size() == expected;
    for (size_t i = 0; sizes && i < theirs.size(); ++i)
        sizes = theirs[i].length == c.ourSizes[theirs[i].number % 2];
    for (size_t i = 0; sizes && i < ours.size(); ++i)
        sizes = ours[i].length == c.cycloneSize;
    report.put("sizes", sizes);
    if (lossy != nullptr) {
        /* Final once every sample arrived. */
        report.put("repaired_fragment_lost", std::to_string(2 - lossy->dropMatchesLeft.load()));
        report.put("received_fragment_lost", std::to_string(2 - lossy->receiveDropMatchesLeft.load()));
    }
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneFragments : public ::testing::TestWithParam<Case> {};

/*
 * Twelve samples each way, each several fragments on the wire: every one arrives once, whole, under its
 * key and in order within it, and nothing either side wrote failed; with datagrams lost, each side asks the other
 * again for the fragments it missed and gets them. Best effort, a sample whose fragment was lost is taken by
 * neither side, neither torn nor late, and the samples after it are.
 */
TEST_P(CycloneFragments, LargeKeyedSamplesGoBothWaysInFragments)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneFragments", [c](int domain, Report report) { return exchange(domain, c, report); });
    const int taken = c.chosenLossOnly ? kSamples - 1 : kSamples;
    const std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"cyclone_took_probe", "1"},
        {"our_failed_writes", "0"},
        {"we_took", std::to_string(taken)},
        {"we_took_in_order", "1"},
        {"cyclone_took", std::to_string(taken)},
        {"cyclone_took_in_order", "1"},
        {"sizes", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    expectReported(text, expected, c.dropPpm != 0);
    if (c.dropPpm != 0) {
        const std::multimap<std::string, std::string> values = interop::readReport(text);
        /* Reliable: each sent three times at least, lost twice, then taken whole by the other side. Best effort:
         * sent once, lost. */
        const char *const lost = c.chosenLossOnly ? "1" : "2";
        EXPECT_EQ(interop::reportValue(values, "repaired_fragment_lost"), lost) << text;
        EXPECT_EQ(interop::reportValue(values, "received_fragment_lost"), lost) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneFragments,
    ::testing::Values(
        Case{"Reliable", true, 0, {70000, 200003}, 150001, 0, false},
        Case{"ReliableLossy", true, 50000, {70000, 200003}, 150001, 0, false},
        Case{"BestEffort", false, 0, {70000, 120000}, 100001, 20, false},
        Case{"BestEffortLostFragment", false, 1, {70000, 120000}, 100001, 20, true},
        /*
                                            * Message size limits that differ: ours an odd 1401 (fragments of 889)
                                            * with Cyclone's datagrams kept within it in fragments of 1000; ours the
                                            * datagram's largest with Cyclone's at 1400 in fragments of 700, so that
                                            * every sample of ours that one datagram carries needs several of its.
                                            */
        Case{"ReliableOurs1401", true, 0, {70000, 200003}, 150001, 0, false, 1401, kCycloneLimits1400By1000},
        Case{"BestEffortOurs1401", false, 0, {70000, 120000}, 100001, 20, false, 1401, kCycloneLimits1400By1000},
        Case{"ReliableCyclone1400", true, 0, {40000, 65000}, 150001, 0, false, 0, kCycloneLimits1400By700},
        /*
                                            * Ours at 1401 with Cyclone's datagrams as large as its defaults make them:
                                            * our receive buffers, made as large as a datagram, take them whole.
                                            */
        Case{"ReliableOurs1401ReceivingCycloneDefaults",
             true,
             0,
             {70000, 200003},
             150001,
             0,
             false,
             1401,
             nullptr,
             65536},
        Case{"ReliableLossyPerSampleBuffers", true, 50000, {70000, 200003}, 150001, 0, false, 0, nullptr, 0, true},
        Case{"BestEffortPerSampleBuffers", false, 0, {70000, 120000}, 100001, 20, false, 0, nullptr, 0, true}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
