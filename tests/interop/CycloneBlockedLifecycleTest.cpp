/*
 * Samples and disposals of three keys, interleaved, from a reliable keep-all
 * writer whose resource limits make it block, to a keep-all reader with small
 * limits that takes only now and then, between our participant and a Cyclone
 * DDS participant (tests/interop/CycloneOctetsPeer.c) over loopback, both
 * ways. Every write and disposal succeeds once the reader makes room, each
 * sample arrives once and in order within its key, and each tells by its
 * disposed generation count how many disposals of its key came before it (a
 * disposal's sample without data is dropped when a newer sample revives the
 * instance before the reader took it, so the counts are what tells).
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropBlockedLifecycle";
const char *const kReturnTopic = "InteropBlockedLifecycleBack";
/* Probes are numbered from here, above every sample of the exchange. */
const uint32_t kProbeBase = 1000000;
const int kKeys = 3;
/* Each key's steps, the keys taking turns: write or dispose. */
const char kSteps[] = "WWDWWDWWDW";
const int kStepCount = (int)sizeof(kSteps) - 1;

struct Case {
    const char *name;
    bool ours; /* our writer to Cyclone's reader, else Cyclone's writer to ours */
    int size;  /* octets of each sample */
};

/* A key's step at a turn: what the writer does, and of a write the sample's number (n % kKeys is its key). */
struct Step {
    int key;
    char what;
    uint32_t number;
};

std::vector<Step> script()
{
    std::vector<Step> steps;
    for (int turn = 0; turn < kStepCount; ++turn) {
        for (int key = 0; key < kKeys; ++key) {
            steps.push_back({key, kSteps[turn], (uint32_t)(turn * kKeys + key)});
        }
    }
    return steps;
}

/* Each key's samples as the script leads it, "<key>: <number>/<disposals before it> ...", the keys in turn. */
std::string expectedLives()
{
    std::map<int, std::string> lives;
    std::map<int, int> disposals;
    for (const Step &step : script()) {
        if (step.what == 'D')
            ++disposals[step.key];
        else
            lives[step.key] += " " + std::to_string(step.number) + "/" + std::to_string(disposals[step.key]);
    }
    std::string text;
    for (const auto &each : lives)
        text += (text.empty() ? "" : "; ") + std::to_string(each.first) + ":" + each.second;
    return text;
}

std::string keyName(bool ours, int key)
{
    return (ours ? "ours-" : "cyclone-") + std::to_string(key);
}

/* Lives of the lines seen, keyed by the key's name, as expectedLives writes them. */
std::string livesOf(bool ours, const std::map<std::string, std::string> &byName)
{
    std::string text;
    for (int key = 0; key < kKeys; ++key) {
        const auto found = byName.find(keyName(ours, key));
        text += (text.empty() ? "" : "; ") + std::to_string(key) + ":" +
                (found != byName.end() ? found->second : std::string());
    }
    return text;
}

/* What Cyclone's reader took of our keys ("took <key> <number> <length> ok|bad gen <disposed> <no writers>"). */
std::map<std::string, std::string> peerLives(const interop::PeerProcess &peer)
{
    std::map<std::string, std::string> byName;
    for (const std::string &line : peer.lines) {
        std::istringstream in(line);
        std::string word, key, number, length, verdict, gen, disposed;
        if (in >> word >> key >> number >> length >> verdict >> gen >> disposed && word == "took" && key != "probe")
            byName[key] += " " + (verdict == "ok" ? number : std::string("torn")) + "/" + disposed;
    }
    return byName;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint writerSetup;
    writerSetup.asynchronous = c.size > 1000;
    Endpoint readerSetup;
    if (c.ours) {
        writerSetup.maxSamples = 2;
        writerSetup.maxSamplesPerInstance = 2;
    } else {
        readerSetup.maxSamples = 3;
        readerSetup.maxSamplesPerInstance = 3;
    }
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, writerSetup, kReturnTopic, readerSetup, report, &writer, &reader))
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (c.ours) {
        arguments.insert(arguments.end(), {"hold", "generations", "reader.max-samples=3", "reader.max-per-instance=3"});
    } else {
        arguments.insert(arguments.end(), {"writer.max-samples=2", "writer.max-per-instance=2"});
    }
    interop::PeerProcess peer;
    if (!peer.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    if (c.ours) {
        /* A holding reader takes probes only when told. */
        std::atomic<bool> probing{true};
        std::thread asker([&] {
            while (probing)
                usleep(50000), peer.send("take");
        });
        matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
        probing = false;
        asker.join();
    } else {
        const double until = now() + 30;
        while (!(local.readerEvents.matched == 1 && peer.printed("matched publication 1")) && now() < until &&
               peer.poll(20)) {
        }
        report.put("matched", local.readerEvents.matched == 1 && peer.printed("matched publication 1"));
        report.put("cyclone_took_probe", true);
    }

    const std::vector<Step> steps = script();
    std::atomic<int> failed{0};
    std::atomic<bool> done{false};
    std::thread leader;
    if (c.ours) {
        leader = std::thread([&] {
            for (const Step &step : steps) {
                const bool ok = step.what == 'W' ? write(writer, keyName(true, step.key), step.number, c.size)
                                                 : dispose(writer, keyName(true, step.key));
                failed += ok ? 0 : 1;
            }
            done = true;
        });
    } else {
        for (const Step &step : steps) {
            peer.send(step.what == 'W' ? "burst 1 " + std::to_string(c.size) + " 0 " + std::to_string(step.number) +
                                             " " + std::to_string(kKeys)
                                       : "dispose " + std::to_string(step.key));
        }
    }
    /* The reader takes now and then: a blocked writer goes on only as it does. */
    const std::string expected = expectedLives();
    std::map<std::string, std::string> ours;
    std::string seen;
    for (const double until = now() + 60; now() < until;) {
        lingerServingPeer(&peer, 0.05);
        if (c.ours) {
            peer.send("take");
            seen = livesOf(true, peerLives(peer));
        } else {
            LoanedSamples_readOrTake<DDS_KeyedOctets>(
                reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                    uint32_t number = 0;
                    if (sample != nullptr)
                        ours[keyOfTaken(reader, sample, info)] +=
                            (followsPattern(sample->value, sample->length, &number) ? " " + std::to_string(number)
                                                                                    : std::string(" torn")) +
                            "/" + std::to_string(info.disposed_generation_count);
                });
            seen = livesOf(false, ours);
        }
        if (seen == expected)
            break;
    }
    if (leader.joinable())
        leader.join();
    /* Whatever else would come comes with the last ones. */
    lingerServingPeer(&peer, 0.3);
    if (c.ours) {
        peer.send("take");
        lingerServingPeer(&peer, 0.1);
        seen = livesOf(true, peerLives(peer));
    }
    int peerFailed = 0;
    for (const std::string &line : peer.lines)
        peerFailed += line == "write failed" || (line.compare(0, 9, "disposed ") == 0 && line.back() == '0');
    report.put("failed", std::to_string(failed + peerFailed));
    report.put("lives", seen);
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneBlockedLifecycle : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneBlockedLifecycle, TheReaderSeesEachKeysLifeInOrder)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneBlockedLifecycle", [c](int domain, Report report) { return exchange(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclone_took_probe", "1"},
                       {"failed", "0"},
                       {"lives", expectedLives()},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneBlockedLifecycle,
                         ::testing::Values(Case{"OursToCyclone", true, 64}, Case{"CycloneToOurs", false, 64},
                                           Case{"OursToCycloneFragmented", true, 5000},
                                           Case{"CycloneToOursFragmented", false, 5000}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
