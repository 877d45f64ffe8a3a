/*
 * A Cyclone DDS writer (tests/interop/CycloneOctetsPeer.c) of many instances,
 * faster than our keep-last reader takes: it writes rounds over 200 keys
 * without pause, and our reader, which keeps the last few samples of each
 * instance, is read only once the writer is done. Each instance keeps its own
 * last samples, in order and whole: nothing of one key evicts another's.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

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
const char *const kTopic = "InteropKeepLast";
const char *const kReturnTopic = "InteropKeepLastBack";
const int kKeys = 200;

struct Case {
    const char *name;
    int32_t depth; /* our reader's */
    int rounds;    /* samples of each key the peer writes */
    int size;      /* octets of each */
};

/* Numbers n of the burst are under the key n % kKeys; the last depth of key k are those of the last rounds. */
std::vector<uint32_t> expectedOfKey(const Case &c, int key)
{
    std::vector<uint32_t> numbers;
    for (int round = c.rounds - c.depth; round < c.rounds; ++round)
        numbers.push_back((uint32_t)(round * kKeys + key));
    return numbers;
}

/* "<keys as expected> <first key that is not: what it kept>". */
std::string verdict(const Case &c, const std::vector<Took> &took)
{
    std::map<std::string, std::vector<uint32_t>> byKey;
    bool whole = true;
    for (const Took &each : took) {
        byKey[each.key].push_back(each.number);
        whole = whole && each.whole;
    }
    int right = 0;
    std::string firstWrong;
    for (int key = 0; key < kKeys; ++key) {
        const std::string name = "cyclone-" + std::to_string(key);
        const std::vector<uint32_t> &kept = byKey[name];
        if (kept == expectedOfKey(c, key)) {
            ++right;
        } else if (firstWrong.empty()) {
            firstWrong = name + ":";
            for (uint32_t number : kept)
                firstWrong += " " + std::to_string(number);
        }
    }
    return std::to_string(right) + (whole ? "" : " torn") + (firstWrong.empty() ? "" : " " + firstWrong);
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint keepLast;
    keepLast.depth = c.depth;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, keepLast) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, local, report))
        return 1;
    const int count = c.rounds * kKeys;
    peer.send("burst " + std::to_string(count) + " " + std::to_string(c.size) + " 0 0 " + std::to_string(kKeys));
    double until = now() + 30;
    while (!peer.printed("wrote " + std::to_string(count)) && now() < until && peer.poll(20)) {
    }
    report.put("cyclone_wrote", peer.printed("wrote " + std::to_string(count)));
    /* Read, not taken, until the last sample of every key is there; then everything is taken at once. */
    until = now() + 20;
    for (;;) {
        std::vector<Took> held;
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, false, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
                uint32_t number = 0;
                if (sample != nullptr && followsPattern(sample->value, sample->length, &number) &&
                    number >= (uint32_t)((c.rounds - 1) * kKeys)) {
                    Took each;
                    each.number = number;
                    held.push_back(each);
                }
            });
        if (held.size() >= (size_t)kKeys || now() > until)
            break;
        peer.poll(20);
    }
    std::vector<Took> took;
    takeAll(reader, &took);
    report.put("we_took", std::to_string(took.size()));
    report.put("kept", verdict(c, took));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneKeepLast : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneKeepLast, EachInstanceKeepsItsOwnLastSamples)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneKeepLast", [c](int domain, Report report) { return exchange(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclone_wrote", "1"},
                       {"we_took", std::to_string(kKeys * c.depth)},
                       {"kept", std::to_string(kKeys)},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneKeepLast,
                         ::testing::Values(Case{"LastOne", 1, 4, 64}, Case{"LastThree", 3, 5, 64},
                                           /* Samples of several fragments each. */
                                           Case{"LastTwoFragmented", 2, 3, 3000}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
