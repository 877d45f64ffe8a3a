/*
 * Our reliable writer whose multi-channel policy spreads its samples over two channels by their first octet, with
 * Cyclone DDS's plain reader (tests/interop/CycloneOctetsPeer.c) over loopback. Cyclone knows the writer by the GUID
 * it announced alone and answers for nothing else: it takes every sample once, in order per instance, and the
 * writer's cache empties of unacknowledged samples, however the samples are spread.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "InteropMultiChannel";
const char *const kReturnTopic = "InteropMultiChannelBack";
const int kSamples = 20;

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint split;
    /* The sample numbers below 256 are their first octet. */
    split.channels = {"value[0] < 10", "value[0] >= 10"};
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, split) : nullptr;
    report.put("made", writer != nullptr);
    if (writer == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    double until = now() + 30;
    while (!(local.writerEvents.matched == 1 && peer.printed("matched subscription 1")) && now() < until &&
           peer.poll(20)) {
    }
    report.put("matched", local.writerEvents.matched == 1);
    bool written = true;
    for (int i = 0; i < kSamples; ++i)
        written = write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, 64) && written;
    report.put("our_writes", written);
    until = now() + 20;
    while (peerTook(peer).size() < (size_t)kSamples && now() < until && peer.poll(20)) {
    }
    report.put("cyclone_took_all", oncePerNumberInOrder(peerTook(peer), "ours-", kSamples));
    until = now() + 20;
    while (local.writerEvents.emptied == 0 && now() < until && peer.poll(20)) {
    }
    report.put("unacknowledged_at_end", std::to_string(local.writerEvents.unacknowledged.load()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneMultiChannel, CyclonesPlainReaderTakesEverySampleOnceAndAcknowledgesThem)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneMultiChannel", exchange);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"our_writes", "1"},
                       {"cyclone_took_all", "1"},
                       {"unacknowledged_at_end", "0"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

} // namespace
