/*
 * What a writer's deletion does to its instances in the other side's reader,
 * between our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) over loopback, both ways. Our writer
 * that disposes its unregistered instances disposes each of them as it goes
 * (the disposal carrying the serialized key, by which Cyclone finds an
 * instance: with the key hash only, Cyclone's reader does not find it and
 * the instance is left without writers); one that does not leaves them
 * without writers. Cyclone's writer
 * disposes nothing as it goes, whatever its setting: its instances are left
 * without writers. Each instance's change comes once, as a sample without data
 * of that instance.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/Publisher.h"
#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropInstances";
const char *const kReturnTopic = "InteropInstancesBack";
const int kInstances = 3;
const int kDisposed = 2;
const int kNoWriters = 4;

struct Case {
    const char *name;
    bool autodispose;        /* both writers' setting */
    bool keyWithDispose;     /* our writer's disposals carry the serialized key */
    const char *cycloneSees; /* the state of each of our instances in Cyclone's reader */
    const char *weSee;       /* the same of Cyclone's in ours */
};

/* peerChanges of ours: "key:state" of every change without data our reader saw, sorted, each instance named by the
   key its samples carried. */
std::string ourChanges(const std::vector<Took> &took)
{
    std::multiset<std::string> changes;
    for (const Took &change : took) {
        if (change.valid)
            continue;
        std::string key = "?";
        for (const Took &sample : took) {
            if (sample.valid && DDS_InstanceHandle_equalsI(&sample.instance, &change.instance))
                key = sample.key;
        }
        changes.insert(key + ":" +
                       (change.instanceState == kDisposed    ? "disposed"
                        : change.instanceState == kNoWriters ? "no_writers"
                                                             : "alive"));
    }
    std::string text;
    for (const std::string &each : changes)
        text += (text.empty() ? "" : " ") + each;
    return text;
}

/* Each instance of the keys named prefix-0 .. prefix-2 in that state, as the listings above give them. */
std::string expectedChanges(const std::string &prefix, const char *state)
{
    std::string text;
    for (int i = 0; i < kInstances; ++i)
        text += (text.empty() ? "" : " ") + prefix + std::to_string(i) + ":" + state;
    return text;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    /* Durable on both sides: each reader is given what was written before it matched, no probe needed. */
    Endpoint durable;
    durable.durable = true;
    durable.depth = 2;
    durable.autodispose = c.autodispose;
    durable.keyWithDispose = c.keyWithDispose;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, durable) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, durable) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "durable"};
    if (!c.autodispose)
        arguments.push_back("writer.keep-instances");
    interop::PeerProcess peer;
    if (!peer.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    bool written = true;
    for (int i = 0; i < kInstances; ++i)
        written = write(writer, "ours-" + std::to_string(i), (uint32_t)i, 64) && written;
    peer.send("burst " + std::to_string(kInstances) + " 64");
    Taken taken;
    double until = now() + 30;
    while (!(taken.ours.size() >= (size_t)kInstances && taken.theirs.size() >= (size_t)kInstances) && now() < until &&
           peer.poll(10)) {
        takeAll(reader, &taken.ours, true);
        taken.theirs = peerTook(peer);
    }
    report.put("our_writes", written);
    report.put("we_took", std::to_string(taken.ours.size()));
    report.put("cyclone_took", std::to_string(taken.theirs.size()));

    /* Both writers go; each reader hears of every instance of the other side's once. */
    report.put("our_writer_deleted",
               DDS_Publisher_delete_datawriter(local.publishers.front(), writer) == DDS_RETCODE_OK);
    peer.send("delete-writer");
    const std::string cycloneExpected = expectedChanges("ours-", c.cycloneSees);
    const std::string ourExpected = expectedChanges("cyclone-", c.weSee);
    until = now() + 20;
    double linger = 0;
    while (now() < until && (linger == 0 || now() < linger) && peer.poll(10)) {
        takeAll(reader, &taken.ours, true);
        if (linger == 0 && peerChanges(peer) == cycloneExpected && ourChanges(taken.ours) == ourExpected)
            linger = now() + 0.3;
    }
    report.put("cyclone_writer_deleted", peer.printed("writer deleted 1"));
    report.put("cyclone_saw", peerChanges(peer));
    report.put("we_saw", ourChanges(taken.ours));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneInstances : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneInstances, AWritersDeletionReachesEachOfItsInstancesOnTheOtherSide)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneInstances", [c](int domain, Report report) { return exchange(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"our_writes", "1"},
                       {"we_took", std::to_string(kInstances)},
                       {"cyclone_took", std::to_string(kInstances)},
                       {"our_writer_deleted", "1"},
                       {"cyclone_writer_deleted", "1"},
                       {"cyclone_saw", expectedChanges("ours-", c.cycloneSees)},
                       {"we_saw", expectedChanges("cyclone-", c.weSee)},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneInstances,
                         ::testing::Values(Case{"Autodispose", true, true, "disposed", "no_writers"},
                                           Case{"AutodisposeByKeyHash", true, false, "no_writers", "no_writers"},
                                           Case{"KeepInstances", false, true, "no_writers", "no_writers"}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
