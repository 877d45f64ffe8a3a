/*
 * Thousands of instances between our participant and a Cyclone DDS
 * participant (tests/interop/CycloneOctetsPeer.c) over loopback, both ways:
 * each writer writes one sample of each of its keys, then disposes every one
 * of them. Most keys serialize to more than a key hash's 16 bytes, so each
 * side finds the other's instances by a hash of their serialized keys. Every
 * sample lands in an instance of its own, and every disposal reaches the
 * instance it names, once.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropManyInstances";
const char *const kReturnTopic = "InteropManyInstancesBack";
/* Probes are numbered from here, above every sample of the exchange. */
const uint32_t kProbeBase = 1000000;
const int kDisposed = 2;

struct Case {
    const char *name;
    int instances; /* of each side */
    int depth;     /* of both readers, keep last; 0: keep all */
};

/* Our key of the instance numbered n: longer than a key hash. */
std::string ourKey(int n)
{
    return "ours-instance-with-a-long-key-" + std::to_string(n);
}

/* What our reader took: the distinct keys of the samples with data (probes left out) and the instances disposed. */
struct OurView {
    std::set<std::string> keys;
    int samples = 0;
    std::set<std::string> disposed;
    int disposals = 0;
};

void takeInto(DDS_DataReader *reader, OurView *view)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            uint32_t number = 0;
            if (sample != nullptr) {
                if (followsPattern(sample->value, sample->length, &number) && number < kProbeBase) {
                    view->keys.insert(sample->key != nullptr ? sample->key : "-");
                    ++view->samples;
                }
                return;
            }
            if (info.instance_state == kDisposed) {
                view->disposed.insert(keyOfTaken(reader, sample, info));
                ++view->disposals;
            }
        });
}

/* The peer's distinct keys taken with data, their count, and the distinct instances it saw disposed, their count. */
void peerView(const interop::PeerProcess &peer, OurView *view)
{
    *view = OurView();
    for (const Took &each : peerTook(peer)) {
        if (each.number < kProbeBase) {
            view->keys.insert(each.key);
            ++view->samples;
        }
    }
    for (const std::string &line : peer.lines) {
        const std::string lead = "instance ";
        const size_t space = line.find(' ', lead.size());
        if (line.compare(0, lead.size(), lead) == 0 && space != std::string::npos &&
            line.compare(space + 1, std::string::npos, "disposed") == 0) {
            view->disposed.insert(line.substr(lead.size(), space - lead.size()));
            ++view->disposals;
        }
    }
}

std::string counted(const std::set<std::string> &distinct, int total)
{
    return std::to_string(distinct.size()) + "/" + std::to_string(total);
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint writerSetup;
    Endpoint readerSetup;
    readerSetup.depth = c.depth;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, writerSetup, kReturnTopic, readerSetup, report, &writer, &reader))
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (c.depth > 0)
        arguments.push_back("reader.depth=" + std::to_string(c.depth));
    interop::PeerProcess peer;
    if (!peer.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);

    /* Every key once each way; the disposals only once the other side holds every sample. */
    const std::string n = std::to_string(c.instances);
    peer.send("burst " + n + " 64 0 0 " + n);
    bool written = true;
    for (int i = 0; i < c.instances; ++i)
        written = write(writer, ourKey(i), (uint32_t)i, 64) && written;
    report.put("our_writes", written);
    OurView ours, theirs;
    awaitServingPeer(
        &peer,
        [&] {
            takeInto(reader, &ours);
            peerView(peer, &theirs);
            return ours.samples >= c.instances && theirs.samples >= c.instances;
        },
        60, 10);
    report.put("we_took", counted(ours.keys, ours.samples));
    report.put("cyclone_took", counted(theirs.keys, theirs.samples));

    std::string disposals;
    for (int i = 0; i < c.instances; ++i)
        disposals += (i == 0 ? "" : "\n") + std::string("dispose ") + std::to_string(i);
    peer.send(disposals);
    bool disposed = true;
    for (int i = 0; i < c.instances; ++i)
        disposed = dispose(writer, ourKey(i)) && disposed;
    report.put("our_disposals", disposed);
    awaitServingPeer(
        &peer,
        [&] {
            takeInto(reader, &ours);
            peerView(peer, &theirs);
            return ours.disposals >= c.instances && theirs.disposals >= c.instances;
        },
        60, 10);
    /* Whatever else would come, a disposal given twice, comes with the last ones. */
    lingerServingPeer(&peer, 0.3);
    takeInto(reader, &ours);
    peerView(peer, &theirs);
    int cycloneDisposed = 0;
    for (const std::string &line : peer.lines)
        cycloneDisposed += line.compare(0, 9, "disposed ") == 0 && line.back() == '1';
    report.put("cyclone_disposals", std::to_string(cycloneDisposed));
    report.put("we_saw_disposed", counted(ours.disposed, ours.disposals));
    report.put("cyclone_saw_disposed", counted(theirs.disposed, theirs.disposals));
    report.put("late_samples",
               std::to_string(ours.samples - c.instances) + " " + std::to_string(theirs.samples - c.instances));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneManyInstances : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneManyInstances, EveryInstanceIsWrittenAndDisposedOnceBothWays)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string all = std::to_string(c.instances) + "/" + std::to_string(c.instances);
    const std::string text =
        runExchange("CycloneManyInstances", [c](int domain, Report report) { return exchange(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclone_took_probe", "1"},
                       {"our_writes", "1"},
                       {"we_took", all},
                       {"cyclone_took", all},
                       {"our_disposals", "1"},
                       {"cyclone_disposals", std::to_string(c.instances)},
                       {"we_saw_disposed", all},
                       {"cyclone_saw_disposed", all},
                       {"late_samples", "0 0"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneManyInstances,
                         ::testing::Values(Case{"KeepAll", 3000, 0}, Case{"KeepLastOne", 3000, 1}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
