/*
 * Our reader's time-based filter applied to a Cyclone DDS writer's samples
 * (tests/interop/CycloneOctetsPeer.c) over loopback. Cyclone writes two
 * instances in turn, each far more often than the minimum separation our
 * reader asks for: the reader keeps, of each instance, its first sample and
 * then only samples the separation after the last one it kept. Each instance
 * counts apart: the second instance's first sample, just after the first's,
 * is kept too.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Cyclone to ours; the peer's reader, on the first, hears nothing. */
const char *const kTopic = "InteropTimeFilter";
const char *const kReturnTopic = "InteropTimeFilterBack";
const int32_t kSeparationMs = 200;
/* Cyclone's samples: number n under the key cyclone-<n % 2>, one every kEveryMs, 30 of each instance. */
const int kCount = 60;
const int kEveryMs = 20;
/* Reception times are taken apart from the filter's own clock reading: a few milliseconds either way. */
const double kToleranceSeconds = 0.02;

struct Kept {
    uint32_t number = 0;
    double received = 0; /* seconds */
};

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint filtered;
    filtered.minimumSeparationMs = kSeparationMs;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, filtered) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, local, report))
        return 1;
    peer.send("burst " + std::to_string(kCount) + " 64 " + std::to_string(kEveryMs) + " 0 2");
    std::map<std::string, std::vector<Kept>> kept;
    bool whole = true;
    const auto takeKept = [&] {
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                if (sample == nullptr)
                    return;
                Kept each;
                whole = followsPattern(sample->value, sample->length, &each.number) && whole;
                each.received = info.reception_timestamp.sec + info.reception_timestamp.nanosec / 1e9;
                kept[sample->key != nullptr ? sample->key : "-"].push_back(each);
            });
    };
    /* Until Cyclone wrote the last, then a little longer for what it sent last. */
    const std::string wrote = "wrote " + std::to_string(kCount);
    for (const double until = now() + 30; !peer.printed(wrote) && now() < until && peer.poll(10);)
        takeKept();
    for (const double until = now() + 0.5; now() < until && peer.poll(10);)
        takeKept();
    std::string keys, firsts;
    bool thinned = true, separated = true;
    for (const auto &instance : kept) {
        keys += (keys.empty() ? "" : ",") + instance.first;
        firsts += (firsts.empty() ? "" : ",") + std::to_string(instance.second.front().number);
        /* Some kept after the first, far fewer than written. */
        thinned = thinned && instance.second.size() >= 2 && instance.second.size() <= (size_t)kCount / 4;
        for (size_t i = 1; i < instance.second.size(); ++i)
            separated = separated && instance.second[i].received - instance.second[i - 1].received >=
                                         kSeparationMs / 1000.0 - kToleranceSeconds;
    }
    report.put("wrote_all", peer.printed(wrote));
    report.put("whole", whole);
    report.put("instances", keys);
    report.put("first_kept", firsts);
    report.put("thinned", thinned);
    report.put("separated", separated);
    finish(&peer, &local, &lossy, report);
    return 0;
}

/* The numbers of the samples our reader holds (read, or taken when take), sorted, comma-separated. */
std::string heldNumbers(DDS_DataReader *reader, bool take)
{
    std::vector<uint32_t> numbers;
    LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, take, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
        uint32_t number = 0;
        if (sample != nullptr && followsPattern(sample->value, sample->length, &number))
            numbers.push_back(number);
    });
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    for (uint32_t number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

/*
 * Our reader holds as many samples as its samples limit allows, the first of each of Cyclone's two instances, and
 * Cyclone goes on writing them far more often than the separation: the filter drops the rest, none is rejected for
 * the limit. Once the reader has taken and the separation has passed, Cyclone's next samples are what it gets, not
 * samples of the burst sent again.
 */
int fullReader(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint full;
    full.minimumSeparationMs = 1000;
    full.maxSamples = 2;
    full.promptAcks = true;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, full) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, local, report))
        return 1;
    const auto burst = [&](int count, int first) {
        peer.send("burst " + std::to_string(count) + " 64 0 " + std::to_string(first) + " 2");
        const std::string wrote = "wrote " + std::to_string(first + count);
        for (const double until = now() + 30; !peer.printed(wrote) && now() < until && peer.poll(10);) {
        }
        /* What Cyclone sent last, and resent on our readers' answers, comes meanwhile. */
        for (const double until = now() + 0.5; now() < until && peer.poll(10);) {
        }
        return peer.printed(wrote);
    };
    report.put("wrote_burst", burst(kCount, 0));
    report.put("held", heldNumbers(reader, false));
    report.put("we_rejected", local.readerEvents.rejected > 0);
    report.put("took", heldNumbers(reader, true));
    for (const double until = now() + 1.3; now() < until && peer.poll(10);) {
    }
    report.put("wrote_next", burst(2, 100));
    report.put("next", heldNumbers(reader, true));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneTimeFilter, OurReaderKeepsEachInstanceOnlyAtTheMinimumSeparation)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneTimeFilter", exchange);
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"wrote_all", "1"},
                    {"whole", "1"},
                    {"instances", "cyclone-0,cyclone-1"},
                    {"first_kept", "0,1"},
                    {"thinned", "1"},
                    {"separated", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

TEST(CycloneTimeFilter, OurReaderAtItsSamplesLimitDropsWhatItsFilterDropsAndGetsCyclonesNextSamples)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneTimeFilterFull", fullReader);
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"wrote_burst", "1"},
                    {"held", "0,1"},
                    {"we_rejected", "0"},
                    {"took", "0,1"},
                    {"wrote_next", "1"},
                    {"next", "100,101"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

} // namespace
