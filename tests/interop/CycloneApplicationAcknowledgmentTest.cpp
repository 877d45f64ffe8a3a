/*
 * Our writer waits for application acknowledgments; a Cyclone reader only acknowledges by protocol. Its protocol
 * acknowledgments must free the writer's history of eight samples, so that a stream many times that length goes
 * through with no write refused, and nothing may be freed before it arrived: the reader takes every sample once, in
 * order, on a clean path and on one that loses datagrams both ways.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "InteropApplicationAcks";
const char *const kReturnTopic = "InteropApplicationAcksReturn";
const uint32_t kProbeBase = 1000000;
const int kHistorySamples = 8;
const int kStreamed = 64;

struct AckCase {
    const char *name;
    uint32_t dropPpm; /* of our datagrams, and per mille of the peer's */
};

int streamToCyclone(int domain, const AckCase &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, c.dropPpm, &udpProperty, &lossy);
    Endpoint setup;
    setup.applicationAcks = true;
    setup.maxSamples = kHistorySamples;
    setup.maxSamplesPerInstance = kHistorySamples;
    setup.maxBlockingMs = 20000;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, setup) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint{}) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (!peer.start(arguments, c.dropPpm != 0 ? lossyCycloneConfiguration((int)(c.dropPpm / 1000))
                                              : std::string(kCycloneConfiguration))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    int failedWrites = 0;
    for (int i = 0; i < kStreamed; ++i) {
        if (!write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, 8))
            ++failedWrites;
        peer.poll(0);
    }
    report.put("our_failed_writes", std::to_string(failedWrites));
    std::vector<Took> took = awaitPeerTook(&peer, 0, kStreamed + 1, 60);
    std::vector<Took> streamed;
    for (const Took &each : took) {
        if (each.number < kProbeBase)
            streamed.push_back(each);
    }
    report.put("cyclone_took", oncePerNumberInOrder(streamed, "ours-", kStreamed));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneApplicationAcknowledgment : public ::testing::TestWithParam<AckCase> {};

TEST_P(CycloneApplicationAcknowledgment, AProtocolOnlyReaderFreesTheWriterAndMissesNothing)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const AckCase c = GetParam();
    const std::string text = runExchange("CycloneApplicationAcknowledgment",
                                         [c](int domain, Report report) { return streamToCyclone(domain, c, report); });
    const std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"cyclone_took_probe", "1"},
        {"our_failed_writes", "0"},
        {"cyclone_took", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    expectReported(text, expected, c.dropPpm != 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, CycloneApplicationAcknowledgment,
                         ::testing::Values(AckCase{"Clean", 0}, AckCase{"Lossy", 100000}),
                         [](const ::testing::TestParamInfo<AckCase> &info) { return std::string(info.param.name); });

} // namespace
