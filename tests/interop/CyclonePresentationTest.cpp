/*
 * A Cyclone DDS writer (tests/interop/CycloneOctetsPeer.c) whose publisher offers coherent and ordered access of
 * topic scope writes bursts over three instances to a reader of ours, with and without Cyclone losing datagrams,
 * while our reader takes what it holds. A reader whose subscriber asks for ordered access of topic scope takes the
 * samples in the order they were written, across the instances; one of instance scope keeps only each instance's
 * order. Samples in no coherent set are never held back by coherent access: every sample is taken, once and whole.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace cyclone_presentation_test {
namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "InteropPresentation";
const char *const kReturnTopic = "InteropPresentationBack";
const int kSamples = 300;
const int kBursts = 10;

struct Case {
    const char *name;
    DDS_PresentationQosPolicyAccessScopeKind scope; /* our subscriber's, with ordered and coherent access */
    int lossPerMille;                               /* of Cyclone's sends */
};

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint presented;
    presented.accessScope = (int32_t)c.scope;
    presented.coherentAccess = true;
    presented.orderedAccess = true;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, presented) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer,
                               {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "writer.scope=topic",
                                "writer.coherent", "writer.ordered"},
                               local, report, lossyCycloneConfiguration(c.lossPerMille)))
        return 1;
    const int each = kSamples / kBursts;
    for (int burst = 0; burst < kBursts; ++burst)
        peer.send("burst " + std::to_string(each) + " 64 1 " + std::to_string(burst * each) + " 3");

    std::vector<Took> took;
    const double until = now() + 60;
    while ((int)took.size() < kSamples && now() < until) {
        takeAll(reader, &took);
        peer.poll(5);
    }
    const double linger = now() + 0.3;
    while (now() < linger) {
        takeAll(reader, &took);
        peer.poll(5);
    }
    report.put("took", std::to_string(took.size()));
    report.put("once_whole_in_order_per_key", takenOnceInOrder(
                                                  took, "cyclone-",
                                                  [] {
                                                      std::vector<uint32_t> numbers;
                                                      for (uint32_t n = 0; n < (uint32_t)kSamples; ++n)
                                                          numbers.push_back(n);
                                                      return numbers;
                                                  }(),
                                                  [](uint32_t number) { return (int)(number % 3); }));
    /* The first sample taken after a later one written, if any. */
    std::string across = "in order";
    for (size_t i = 1; i < took.size() && across == "in order"; ++i) {
        if (took[i].number < took[i - 1].number)
            across = std::to_string(took[i].number) + " after " + std::to_string(took[i - 1].number);
    }
    report.put("across_instances", across);
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CyclonePresentation : public ::testing::TestWithParam<Case> {};

TEST_P(CyclonePresentation, AnOrderedTopicReaderTakesTheWritersOrderAcrossInstances)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CyclonePresentation", [c](int domain, Report report) { return exchange(domain, c, report); });
    std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"took", std::to_string(kSamples)},
        {"once_whole_in_order_per_key", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    if (c.scope == DDS_TOPIC_PRESENTATION_QOS)
        expected["across_instances"] = "in order";
    expectReported(text, expected, false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CyclonePresentation,
                         ::testing::Values(Case{"Topic", DDS_TOPIC_PRESENTATION_QOS, 0},
                                           Case{"TopicCycloneLoses", DDS_TOPIC_PRESENTATION_QOS, 200},
                                           Case{"InstanceCycloneLoses", DDS_INSTANCE_PRESENTATION_QOS, 200}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace cyclone_presentation_test
