/*
 * Readers of content-filtered topics among the endpoints of our participant
 * and a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) over
 * loopback. Our filtered reader of Cyclone's writer takes only the samples its
 * expression and parameters let through; our writer, filtering for our own
 * filtered reader, still gives Cyclone's plain reader every sample.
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

/* Ours to Cyclone (and our own filtered reader) on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropFilter";
const char *const kReturnTopic = "InteropFilterBack";
const int kSamples = 9;
const char *const kExpression = "key = %0 OR key = %1";

int keyOf(uint32_t number)
{
    return (int)(number % 3);
}

/* The numbers of the instances 1 and 2: what either filter lets through. */
std::vector<uint32_t> passing()
{
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < (uint32_t)kSamples; ++i) {
        if (keyOf(i) != 0)
            numbers.push_back(i);
    }
    return numbers;
}

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    /* Durable on both sides: each reader is given what was written before it matched, no probe needed. */
    Endpoint durable;
    durable.durable = true;
    EndpointEvents ownFilteredEvents;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, durable) : nullptr;
    DDS_DataReader *ownFiltered =
        writer != nullptr ? local.reader(kTopic, durable, &ownFilteredEvents, kExpression, {"'ours-1'", "'ours-2'"})
                          : nullptr;
    DDS_DataReader *filtered = ownFiltered != nullptr ? local.reader(kReturnTopic, durable, nullptr, kExpression,
                                                                     {"'cyclone-1'", "'cyclone-2'"})
                                                      : nullptr;
    report.put("made", writer != nullptr && ownFiltered != nullptr && filtered != nullptr);
    if (filtered == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "durable"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    /* Our writer with our filtered reader and Cyclone's reader; our filtered reader with Cyclone's writer. */
    const auto allMatched = [&]() {
        return local.writerEvents.matched == 2 && ownFilteredEvents.matched == 1 && local.readerEvents.matched == 1 &&
               peer.printed("matched publication 1") && peer.printed("matched subscription 1");
    };
    double until = now() + 30;
    while (!allMatched() && now() < until && peer.poll(20)) {
    }
    report.put("matched", allMatched());

    bool written = true;
    for (int i = 0; i < kSamples; ++i)
        written = write(writer, "ours-" + std::to_string(keyOf((uint32_t)i)), (uint32_t)i, 64) && written;
    report.put("our_writes", written);
    peer.send("burst " + std::to_string(kSamples) + " 64");
    const std::vector<uint32_t> through = passing();
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < (uint32_t)kSamples; ++i)
        all.push_back(i);
    Taken taken;
    /* Cyclone's reader is the last to fill: it takes every sample. */
    collect(filtered, &peer, through.size(), 20, &taken);
    until = now() + 20;
    while (peerTook(peer).size() < all.size() && now() < until && peer.poll(20)) {
    }
    taken.theirs = peerTook(peer);
    std::vector<Took> own;
    until = now() + 5;
    while (own.size() < through.size() && now() < until) {
        takeAll(ownFiltered, &own);
        usleep(10000);
    }
    takeAll(ownFiltered, &own);
    report.put("we_took", std::to_string(taken.ours.size()));
    report.put("we_took_filtered", takenOnceInOrder(taken.ours, "cyclone-", through, keyOf));
    report.put("our_own_reader_took", std::to_string(own.size()));
    report.put("our_own_reader_took_filtered", takenOnceInOrder(own, "ours-", through, keyOf));
    report.put("cyclone_took", std::to_string(taken.theirs.size()));
    report.put("cyclone_took_all", takenOnceInOrder(taken.theirs, "ours-", all, keyOf));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneFilter, FilteredReadersTakeWhatTheirFilterPassesAndCyclonesPlainReaderAll)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneFilter", exchange);
    const std::string through = std::to_string(passing().size());
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"our_writes", "1"},
                       {"we_took", through},
                       {"we_took_filtered", "1"},
                       {"our_own_reader_took", through},
                       {"our_own_reader_took_filtered", "1"},
                       {"cyclone_took", std::to_string(kSamples)},
                       {"cyclone_took_all", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

/*
 * Cyclone's disposals carry the serialized key alone. Our readers of content-filtered topics on a key member and
 * on the sequence after it take the samples of Cyclone's instances their filter passes; Cyclone then disposes
 * instance 1, which each of them holds: each takes that disposal, for that instance, and counts no rejected sample.
 * The filters reading the sequence must not read it from the key-only payload.
 */
const char *const kDisposalTopic = "InteropFilteredDisposal";
const char *const kDisposalBack = "InteropFilteredDisposalBack";
const struct {
    const char *expression;
    size_t passing; /* of Cyclone's samples 0 (cyclone-0), 1 (cyclone-1) and 2 (cyclone-2) */
} kDisposalFilters[] = {
    {"key = 'cyclone-1'", 1},
    {"value[0] = 1", 1},
    {"value[5] >= 0", 3},
};
const int kDisposalFilterCount = 3;

int disposalExchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint durable;
    durable.durable = true;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kDisposalTopic, durable) : nullptr;
    EndpointEvents events[kDisposalFilterCount];
    DDS_DataReader *readers[kDisposalFilterCount] = {};
    bool made = writer != nullptr;
    for (int r = 0; r < kDisposalFilterCount && made; ++r) {
        readers[r] = local.reader(kDisposalBack, durable, &events[r], kDisposalFilters[r].expression);
        made = readers[r] != nullptr;
    }
    report.put("made", made);
    if (!made)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kDisposalTopic, kDisposalBack, "durable"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const auto allMatched = [&]() {
        for (const EndpointEvents &each : events)
            if (each.matched != 1)
                return false;
        return peer.printed("matched publication " + std::to_string(kDisposalFilterCount));
    };
    double until = now() + 30;
    while (!allMatched() && now() < until && peer.poll(20)) {
    }
    report.put("matched", allMatched());
    peer.send("burst 3 64");
    std::vector<Took> took[kDisposalFilterCount];
    until = now() + 20;
    const auto holdAtLeast = [&](const std::function<size_t(int)> &count) {
        for (int r = 0; r < kDisposalFilterCount; ++r)
            if (took[r].size() < count(r))
                return false;
        return true;
    };
    while (!holdAtLeast([](int r) { return kDisposalFilters[r].passing; }) && now() < until) {
        for (int r = 0; r < kDisposalFilterCount; ++r)
            takeAll(readers[r], &took[r], true);
        peer.poll(10);
    }
    DDS_InstanceHandle_t instance[kDisposalFilterCount];
    bool passed = true;
    for (int r = 0; r < kDisposalFilterCount; ++r) {
        instance[r] = DDS_HANDLE_NIL;
        passed = passed && took[r].size() == kDisposalFilters[r].passing;
        for (const Took &each : took[r]) {
            passed = passed && each.valid && each.whole && (kDisposalFilters[r].passing == 3 || each.number == 1);
            if (each.key == "cyclone-1")
                instance[r] = each.instance;
        }
        took[r].clear();
    }
    report.put("took_passing", passed);
    peer.send("dispose 1");
    until = now() + 20;
    while (!holdAtLeast([](int) { return 1; }) && now() < until) {
        for (int r = 0; r < kDisposalFilterCount; ++r)
            takeAll(readers[r], &took[r], true);
        peer.poll(10);
    }
    report.put("peer_disposed", peer.printed("disposed 1 1"));
    for (int r = 0; r < kDisposalFilterCount; ++r) {
        int disposals = 0;
        for (const Took &each : took[r]) {
            if (!each.valid && each.instanceState == 2 && DDS_InstanceHandle_equalsI(&each.instance, &instance[r]))
                ++disposals;
        }
        report.put(std::string("disposals_") + std::to_string(r), std::to_string(disposals));
        report.put(std::string("rejected_") + std::to_string(r), std::to_string(events[r].rejected.load()));
    }
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneFilter, AKeyOnlyDisposalReachesEveryFilteredReaderHoldingTheInstance)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneFilteredDisposal", disposalExchange);
    std::map<std::string, std::string> expected = {
        {"made", "1"},          {"matched", "1"},      {"took_passing", "1"},
        {"peer_disposed", "1"}, {"cyclone_left", "1"}, {"deleted", "1"},
    };
    for (int r = 0; r < kDisposalFilterCount; ++r) {
        expected[std::string("disposals_") + std::to_string(r)] = "1";
        expected[std::string("rejected_") + std::to_string(r)] = "0";
    }
    expectReported(text, expected, false);
}

/*
 * Cyclone's writer does not filter for our readers: a keep-last reader at its samples limit gets every sample, the
 * ones its filter fails among the ones it passes. Of Cyclone's samples 0 to 7 of one instance it keeps the last three
 * its filter passes, counting none rejected or lost; a failing sample must not push out one it holds. Small samples
 * come whole, large ones in Cyclone's fragments. A plain reader beside it, taking every sample, tells when the last
 * (failing) one came.
 */
const char *const kKeepLastTopic = "InteropFilteredKeepLast";
const char *const kKeepLastBack = "InteropFilteredKeepLastBack";
const char *const kKeepLastExpression = "value[0] <> 1 AND value[0] <> 5 AND value[0] <> 7";
const uint32_t kKeepLastSamples = 8;

int keepLastExchange(int domain, int size, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint limited;
    limited.depth = 3;
    limited.maxSamples = 3;
    EndpointEvents witnessEvents;
    DDS_DataReader *reader =
        local.participant != nullptr ? local.reader(kKeepLastBack, limited, nullptr, kKeepLastExpression) : nullptr;
    DDS_DataReader *witness = reader != nullptr ? local.reader(kKeepLastBack, Endpoint(), &witnessEvents) : nullptr;
    report.put("made", witness != nullptr);
    if (witness == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kKeepLastTopic, kKeepLastBack}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const auto allMatched = [&]() {
        return local.readerEvents.matched == 1 && witnessEvents.matched == 1 && peer.printed("matched publication 2");
    };
    double until = now() + 30;
    while (!allMatched() && now() < until && peer.poll(20)) {
    }
    report.put("matched", allMatched());
    peer.send("burst " + std::to_string(kKeepLastSamples) + " " + std::to_string(size) + " 0 0 1");
    std::vector<Took> witnessed;
    until = now() + 20;
    while (witnessed.size() < kKeepLastSamples && now() < until && peer.poll(10))
        takeAll(witness, &witnessed);
    report.put("witnessed", std::to_string(witnessed.size()));
    /* Both readers have the sample from one message: the filtered one is given it just before or after. */
    until = now() + 0.3;
    while (now() < until && peer.poll(10)) {
    }
    std::vector<Took> took;
    takeAll(reader, &took);
    std::string numbers;
    for (const Took &each : took)
        numbers += (numbers.empty() ? "" : ",") + std::to_string(each.number) + (each.whole ? "" : "?");
    report.put("kept", numbers);
    report.put("rejected", std::to_string(local.readerEvents.rejected.load()));
    report.put("lost", std::to_string(local.readerEvents.lost.load()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneFilter, AFullKeepLastFilteredReaderKeepsTheLastSamplesItsFilterPasses)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    for (const int size : {64, 6000}) {
        SCOPED_TRACE(testing::Message() << size << " octets");
        const std::string text = runExchange("CycloneFilteredKeepLast", [size](int domain, Report report) {
            return keepLastExchange(domain, size, report);
        });
        expectReported(text,
                       {
                           {"made", "1"},
                           {"matched", "1"},
                           {"witnessed", std::to_string(kKeepLastSamples)},
                           {"kept", "3,4,6"},
                           {"rejected", "0"},
                           {"lost", "0"},
                           {"cyclone_left", "1"},
                           {"deleted", "1"},
                       },
                       false);
    }
}

} // namespace
