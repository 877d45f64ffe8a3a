/*
 * Source timestamps between our participant and a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) over
 * loopback: each side's writer stamps samples with times given to the nanosecond, and the other side's reader must
 * give each sample the very time its writer was given, across the whole second (its first and last nanoseconds, the
 * half second, values between).
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/LoanedSamples.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropSourceTimestamp";
const char *const kReturnTopic = "InteropSourceTimestampBack";

/* The nanoseconds of the stamps, one sample each. */
const DDS_UnsignedLong kNanoseconds[] = {0u,         1u,         2u,         232u,       233u,       123456789u,
                                         499999999u, 500000000u, 536870911u, 536870912u, 999999998u, 999999999u};
const size_t kStamps = sizeof(kNanoseconds) / sizeof(kNanoseconds[0]);

/* Sample numbers: below the probes of matchAndProbe. */
const uint32_t kProbeBase = 1000;

std::string stampText(long long sec, long long nanosec)
{
    return std::to_string(sec) + " " + std::to_string(nanosec);
}

/* The source time of each sample the peer took with data, by number: " at <s> <ns>" of its "took" line. */
std::map<uint32_t, std::string> peerStamps(const interop::PeerProcess &peer)
{
    std::map<uint32_t, std::string> stamps;
    for (const std::string &line : peer.lines) {
        std::istringstream in(line);
        std::string word, key, verdict, at;
        uint32_t number = 0;
        int length = 0;
        long long sec = 0, nanosec = 0;
        if (in >> word >> key >> number >> length >> verdict >> at >> sec >> nanosec && word == "took" && at == "at" &&
            number < kProbeBase)
            stamps[number] = stampText(sec, nanosec);
    }
    return stamps;
}

int exchangeStamps(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, Endpoint(), kReturnTopic, Endpoint(), report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "stamps"}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    const long long base = (long long)time(nullptr);
    report.put("base", std::to_string(base));
    bool written = true;
    for (uint32_t i = 0; i < kStamps; ++i) {
        written =
            writeStamped(writer, "ours-" + std::to_string(i % 3), i, {(DDS_Long)base, kNanoseconds[i]}) && written;
        peer.send("stamped-at " + std::to_string(i) + " " + std::to_string(base) + " " +
                  std::to_string(kNanoseconds[i]));
    }
    report.put("our_writes", written);
    std::map<uint32_t, std::string> ours;
    const double until = now() + 10;
    while ((ours.size() < kStamps || peerStamps(peer).size() < kStamps) && now() < until && peer.poll(10)) {
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                uint32_t number = 0;
                if (sample == nullptr || !followsPattern(sample->value, sample->length, &number) ||
                    number >= kProbeBase)
                    return;
                ours[number] = stampText(info.source_timestamp.sec, info.source_timestamp.nanosec);
            });
    }
    const std::map<uint32_t, std::string> theirs = peerStamps(peer);
    for (uint32_t i = 0; i < kStamps; ++i) {
        report.put("cyclone_to_ours_" + std::to_string(i), ours.count(i) != 0 ? ours[i] : std::string("-"));
        report.put("ours_to_cyclone_" + std::to_string(i), theirs.count(i) != 0 ? theirs.at(i) : std::string("-"));
    }
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneSourceTimestamp, EachSideReadsTheOthersStampsToTheNanosecond)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneSourceTimestamp", exchangeStamps);
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    std::map<std::string, std::string> expected = {
        {"made", "1"},       {"matched", "1"},      {"cyclone_took_probe", "1"},
        {"our_writes", "1"}, {"cyclone_left", "1"}, {"deleted", "1"}};
    const std::string base = values.count("base") ? interop::reportValue(values, "base") : "(no base)";
    for (uint32_t i = 0; i < kStamps; ++i) {
        for (const char *side : {"cyclone_to_ours_", "ours_to_cyclone_"})
            expected[side + std::to_string(i)] = base + " " + std::to_string(kNanoseconds[i]);
    }
    expectReported(text, expected, false);
}

} // namespace
