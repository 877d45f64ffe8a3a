/*
 * Our reliable writer with room for 64 samples and watermarks 8 and 32 writes a burst to a Cyclone DDS reader
 * (tests/interop/CycloneOctetsPeer.c) over loopback while both sides lose datagrams: its cache fills faster than
 * the acknowledgements free it. Its listener is told the crossings as they happen: the high watermark on the way up,
 * the low one on the way down, full whenever it held 64, and at the end a cache emptied of unacknowledged samples
 * whose peak lay between the high watermark and the history's limit. (Each watermark counts its own crossings: the
 * count may fall back below the low one without having reached the high one, and rise again.)
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe (tests/interop/CycloneOctetsSupport.h).
 * A host without the Cyclone peer skips the test.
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

const char *const kTopic = "InteropWriterCache";
const char *const kReturnTopic = "InteropWriterCacheBack";
const uint32_t kProbeBase = 1000000;
const int kSamples = 1000;
const int kLimit = 64;
const int kLow = 8;
const int kHigh = 32;

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 100000, &udpProperty, &lossy);
    Endpoint limited;
    limited.maxSamples = kLimit;
    limited.lowWatermark = kLow;
    limited.highWatermark = kHigh;
    Endpoint reliable;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, limited, kReturnTopic, reliable, report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, lossyCycloneConfiguration(100))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    const double started = now();

    int failedWrites = 0;
    for (int i = 0; i < kSamples; ++i) {
        if (!write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, 64))
            ++failedWrites;
        if (i % 64 == 0)
            peer.poll(0);
    }
    report.put("our_failed_writes", std::to_string(failedWrites));
    const auto tookAll = [&] {
        size_t took = 0;
        for (const Took &each : peerTook(peer))
            took += each.number < kProbeBase ? 1 : 0;
        return took >= (size_t)kSamples;
    };
    double until = now() + 60;
    while (!tookAll() && now() < until && peer.poll(20)) {
    }
    report.put("cyclone_took_all", tookAll());
    report.put("seconds_to_take", std::to_string(now() - started));
    EndpointEvents &events = local.writerEvents;
    until = now() + 20;
    while (events.unacknowledged != 0 && now() < until && peer.poll(20)) {
    }
    const int high = events.highWatermarks;
    const int low = events.lowWatermarks;
    const int peak = events.unacknowledgedPeak;
    report.put("unacknowledged_at_end", std::to_string(events.unacknowledged.load()));
    report.put("emptied", events.emptied > 0);
    report.put("high_crossed", high > 0);
    report.put("low_crossed", low > 0);
    /* The cache is full exactly when it holds as many unacknowledged samples as the history has room for. */
    report.put("full_when_at_the_limit", (peak == kLimit) == (events.filled > 0));
    report.put("peak_between_high_and_limit", peak >= kHigh && peak <= kLimit);
    report.put("counts", std::to_string(high) + " " + std::to_string(low) + " " + std::to_string(peak) + " " +
                             std::to_string(events.filled.load()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneWriterCache, ABurstToACycloneReaderReportsEachWatermarkCrossingAndEndsEmpty)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneWriterCache", exchange);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclone_took_probe", "1"},
                       {"our_failed_writes", "0"},
                       {"cyclone_took_all", "1"},
                       {"unacknowledged_at_end", "0"},
                       {"emptied", "1"},
                       {"high_crossed", "1"},
                       {"low_crossed", "1"},
                       {"full_when_at_the_limit", "1"},
                       {"peak_between_high_and_limit", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   true);
}

} // namespace
