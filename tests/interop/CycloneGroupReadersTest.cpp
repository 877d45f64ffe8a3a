/*
 * A Cyclone DDS reader that takes data over multicast (its default group, 239.255.0.1, at the user port every
 * participant of domain 0 shares) and two readers of ours that name the same group, one in each of two participants,
 * all matched with one reliable writer of ours, in a network namespace of their own (a veth end with the multicast
 * route). Cyclone drops some of the datagrams it sends, so the readers' acknowledgements and requests go missing
 * apart while the writer's samples, heartbeats and repairs to the group reach all three at once. Every reader takes
 * every sample once and in order; one of ours then leaves, and the others take the next samples as whole. Then the
 * other way: a reliable Cyclone writer's samples reach a reader of ours in each participant on the group, each once
 * and in order.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dds/domain/Subscriber.h"
#include "interop/CycloneOctetsSupport.h"

namespace cyclone_group_readers_test {
namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "CycloneGroupReaders";
const char *const kBackTopic = "CycloneGroupReadersBack";
const char *const kGroup = "239.255.0.1";
const uint32_t kSamples = 200;
const uint32_t kProbeBase = 100000;
const char *const kCyclone = "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"qelm0\"/>"
                             "</Interfaces></General><Internal><Test><XmitLossiness>50</XmitLossiness></Test>"
                             "</Internal></Domain></CycloneDDS>";

/* Ours on the veth end, meeting others through the discovery group. */
void onTheVeth(DDS_DomainParticipantQos *qos)
{
    DDS_PropertyQosPolicyHelper_assert_property(&qos->property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                "10.79.0.1", DDS_BOOLEAN_FALSE);
    DDS_StringSeq_set_length(&qos->discovery.initial_peers, 0);
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, "builtin.udpv4://239.255.0.1", ',');
    DDS_StringSeq_from_delimited_string(&qos->discovery.multicast_receive_addresses, "builtin.udpv4://239.255.0.1",
                                        ',');
}

/* Whether the samples numbered from .. to - 1 are there once each, whole and in order per key, probes left out. */
bool tookRange(const std::vector<Took> &took, uint32_t from, uint32_t to)
{
    std::vector<Took> range;
    std::vector<uint32_t> numbers;
    for (const Took &each : took) {
        if (each.number < kProbeBase)
            range.push_back(each);
    }
    for (uint32_t n = from; n < to; ++n)
        numbers.push_back(n);
    return takenOnceInOrder(range, "m-", numbers, [](uint32_t number) { return (int)(number % 3); });
}

int exchange(const Report &report)
{
    for (const char *command : {"link add qelm0 type veth peer name qelm1", "link set qelm1 up", "link set qelm0 up",
                                "addr add 10.79.0.1/24 dev qelm0", "route add 224.0.0.0/4 dev qelm0"}) {
        if (!interop::run(std::string("ip ") + command)) {
            report.put("failed", std::string("ip ") + command);
            return 1;
        }
    }
    /* Alone in this network: any domain will do. */
    const int domain = 0;
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> noLossy;
    Entities writing, readingA, readingB;
    for (Entities *side : {&writing, &readingA, &readingB}) {
        side->participant = makeParticipant(domain, 0, &udpProperty, &noLossy, nullptr, onTheVeth);
        if (side->participant == nullptr) {
            report.put("made", false);
            return 1;
        }
    }
    Endpoint onTheGroup;
    onTheGroup.group = kGroup;
    DDS_DataWriter *writer = writing.writer(kTopic, Endpoint());
    DDS_DataReader *ours[2] = {readingA.reader(kTopic, onTheGroup), readingB.reader(kTopic, onTheGroup)};
    report.put("made", writer != nullptr && ours[0] != nullptr && ours[1] != nullptr);
    if (writer == nullptr || ours[0] == nullptr || ours[1] == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kBackTopic}, kCyclone)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const auto matched = [&](int count) {
        return writing.writerEvents.matched == count && readingB.readerEvents.matched == 1 &&
               (count == 2 || readingA.readerEvents.matched == 1) && peer.printed("matched subscription 1");
    };
    double until = now() + 30;
    while (!matched(3) && now() < until && peer.poll(20)) {
    }
    report.put("matched", matched(3));
    /* A volatile Cyclone reader starts after what the first heartbeat it hears announces: probe until it takes. */
    bool probed = false;
    for (uint32_t probe = kProbeBase; !probed && now() < until + 30; ++probe) {
        write(writer, "probe", probe, 8);
        const double next = now() + 0.1;
        while (now() < next && peer.poll(10)) {
        }
        for (const Took &each : peerTook(peer))
            probed = probed || each.number >= kProbeBase;
    }
    report.put("cyclone_took_probe", probed);

    std::vector<Took> took[2];
    /* Writes from .. to - 1 and takes until every reader present holds them, then a little longer. */
    const auto round = [&](uint32_t from, uint32_t to) {
        int failedWrites = 0;
        for (uint32_t i = from; i < to; ++i) {
            if (!write(writer, "m-" + std::to_string(i % 3), i, 100))
                ++failedWrites;
        }
        report.put("failed_writes", std::to_string(failedWrites));
        const auto done = [&] {
            size_t cycloneTook = 0;
            for (const Took &each : peerTook(peer))
                cycloneTook += each.number < kProbeBase;
            bool all = cycloneTook >= to;
            for (int r = 0; r < 2; ++r) {
                if (ours[r] != nullptr) {
                    takeAll(ours[r], &took[r]);
                    all = all && tookRange(took[r], 0, to);
                }
            }
            return all;
        };
        const double bound = now() + 60;
        while (!done() && now() < bound && peer.poll(10)) {
        }
        const double linger = now() + 0.5;
        while (now() < linger && peer.poll(10)) {
            for (int r = 0; r < 2; ++r) {
                if (ours[r] != nullptr)
                    takeAll(ours[r], &took[r]);
            }
        }
        const std::string suffix = "_" + std::to_string(to);
        std::vector<Took> cyclone;
        for (const Took &each : peerTook(peer)) {
            if (each.number < kProbeBase)
                cyclone.push_back(each);
        }
        report.put("cyclone" + suffix, tookRange(cyclone, 0, to));
        report.put("cyclone_count" + suffix, std::to_string(cyclone.size()));
        for (int r = 0; r < 2; ++r) {
            if (ours[r] != nullptr) {
                report.put(std::string(r == 0 ? "a" : "b") + suffix, tookRange(took[r], 0, to));
                report.put(std::string(r == 0 ? "a" : "b") + "_count" + suffix, std::to_string(took[r].size()));
            }
        }
    };
    round(0, kSamples);

    /* Our reader in the first participant leaves the group. */
    report.put("a_left", DDS_Subscriber_delete_datareader(readingA.defaultSubscriber, ours[0]) == DDS_RETCODE_OK);
    ours[0] = nullptr;
    until = now() + 30;
    while (!matched(2) && now() < until && peer.poll(20)) {
    }
    report.put("matched_after", matched(2));
    round(kSamples, 2 * kSamples);

    /* The other way: Cyclone's reliable writer and a reader of ours in each participant on the group. */
    EndpointEvents backEvents[2];
    DDS_DataReader *back[2] = {readingA.reader(kBackTopic, onTheGroup, &backEvents[0]),
                               readingB.reader(kBackTopic, onTheGroup, &backEvents[1])};
    const auto backMatched = [&] {
        return back[0] != nullptr && back[1] != nullptr && backEvents[0].matched == 1 && backEvents[1].matched == 1 &&
               peer.printed("matched publication 2");
    };
    until = now() + 30;
    while (!backMatched() && now() < until && peer.poll(20)) {
    }
    report.put("back_matched", backMatched());
    peer.send("burst " + std::to_string(kSamples) + " 100");
    std::vector<Took> backTook[2];
    std::vector<uint32_t> numbers;
    for (uint32_t n = 0; n < kSamples; ++n)
        numbers.push_back(n);
    const auto backDone = [&] {
        for (int r = 0; r < 2; ++r) {
            if (back[r] != nullptr)
                takeAll(back[r], &backTook[r]);
        }
        return backTook[0].size() >= kSamples && backTook[1].size() >= kSamples;
    };
    until = now() + 60;
    while (!backDone() && now() < until && peer.poll(10)) {
    }
    const double linger = now() + 0.5;
    while (now() < linger && peer.poll(10))
        backDone();
    for (int r = 0; r < 2; ++r) {
        const auto keyOf = [](uint32_t number) { return (int)(number % 3); };
        report.put(std::string("back_") + (r == 0 ? "a" : "b"),
                   takenOnceInOrder(backTook[r], "cyclone-", numbers, keyOf));
        report.put(std::string("back_count_") + (r == 0 ? "a" : "b"), std::to_string(backTook[r].size()));
    }

    for (const std::string &line : peer.lines) {
        if (line == "write failed")
            report.put("peer", line);
    }
    report.put("cyclone_left", peer.stop(10));
    bool deleted = true;
    for (Entities *side : {&readingB, &readingA, &writing})
        deleted = side->deleteAll() && deleted;
    report.put("deleted", deleted);
    return 0;
}

TEST(CycloneGroupReaders, CycloneAndOurReadersOfOneGroupTakeEverySampleOnce)
{
    std::string text;
    if (!interop::ranInOwnNetwork(180, exchange, &text))
        return;
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"cyclone_took_probe", "1"},
                    {"cyclone_200", "1"},
                    {"a_200", "1"},
                    {"b_200", "1"},
                    {"a_left", "1"},
                    {"matched_after", "1"},
                    {"cyclone_400", "1"},
                    {"b_400", "1"},
                    {"back_matched", "1"},
                    {"back_a", "1"},
                    {"back_b", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    for (const auto &each : values) {
        if (each.first == "failed_writes")
            EXPECT_EQ(each.second, "0") << text;
    }
    EXPECT_EQ(values.count("a_400"), 0u) << text;
}

} // namespace
} // namespace cyclone_group_readers_test
