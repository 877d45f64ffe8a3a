/*
 * Readers of ours that a reliable writer of ours reaches through one multicast group, in a network namespace of
 * their own (a veth end with the group's route): two reliable readers and a best-effort one in one participant, a
 * reliable one of the same participant on its unicast locators only, and a reliable one in a third participant on
 * the group. Every participant's transport loses, repeats and holds back datagrams, so samples, heartbeats, GAPs and
 * repairs to the group and acknowledgements from each reader go missing apart. Every reliable reader takes every
 * sample once and in order (of a keep-last writer, nothing twice and the last of each key); the best-effort one
 * nothing twice and nothing out of order. Group readers then leave while the others stay: one of the first
 * participant, then the third's only one, whose place a new reader takes, then the third participant as a whole;
 * the rest take the next samples as whole.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dds/domain/Subscriber.h"
#include "interop/CycloneOctetsSupport.h"
#include "support/Eventually.h"
#include "support/Sanitizers.h"

namespace two_participants_group_readers_test {
namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "GroupReaders";
const char *const kGroup = "239.255.0.5";
const char *const kAddress = "10.79.0.1";
const uint32_t kSamples = 300;

/* One reader of ours, what it took and its listener's counts. */
struct GroupReader {
    const char *name;
    int participant; /* 1 or 2: which reading participant holds it */
    bool reliable;
    const char *group;
    uint32_t first; /* the first number it is to take: a later reader takes only what is written once it matched */
    DDS_DataReader *reader = nullptr;
    EndpointEvents events;
    std::vector<Took> took;
};

/*
 * Whether what a reader took is within first .. count - 1, nothing twice, whole, under the key of its number and in
 * order within each key; with all, every number of the range, with lastOnly the last of each key at least.
 */
bool takenOnceInOrderFrom(const std::vector<Took> &took, uint32_t first, uint32_t count, bool all, bool lastOnly)
{
    std::set<uint32_t> seen;
    std::map<std::string, uint32_t> lastOfKey;
    for (const Took &each : took) {
        if (!each.whole || each.number < first || each.number >= count || !seen.insert(each.number).second ||
            each.key != "m-" + std::to_string(each.number % 3))
            return false;
        const auto last = lastOfKey.find(each.key);
        if (last != lastOfKey.end() && last->second > each.number)
            return false;
        lastOfKey[each.key] = each.number;
    }
    if (all && lastOnly)
        return seen.count(count - 1) + seen.count(count - 2) + seen.count(count - 3) == 3;
    return !all || seen.size() == count - first;
}

void onTheVeth(DDS_DomainParticipantQos *qos)
{
    DDS_StringSeq_set_length(&qos->discovery.initial_peers, 0);
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, (std::string("lossy://") + kAddress).c_str(),
                                        ',');
}

/*
 * The exchange's end: the entities of the first `left` sides (those not deleted already) deleted, the last made
 * first ("deleted" reported), then every side's lossy transport; gives the datagrams they dropped.
 */
template <size_t N>
uint64_t deleteSides(Entities (&sides)[N], size_t left, std::unique_ptr<LossyTransport> (&lossy)[N],
                     const Report &report)
{
    bool deleted = true;
    for (size_t side = left; side-- > 0;)
        deleted = sides[side].deleteAll() && deleted;
    report.put("deleted", deleted);
    uint64_t drops = 0;
    for (std::unique_ptr<LossyTransport> &each : lossy) {
        if (each == nullptr)
            continue;
        drops += each->drops.load();
        each->base.delete_plugin(&each->base, nullptr);
        each.reset();
    }
    return drops;
}

/* How the writer reaches the group's readers beyond its samples. */
struct WriterCase {
    const char *name;
    int32_t repairThreshold; /* 0: the default */
    bool groupHeartbeats;
    /* Keep last of that depth, else keep all: a sample replaced before a reader got it is a GAP to the group. */
    int32_t depth;
};

/* A veth end with kAddress and the multicast route, in the namespace the test runs in. */
bool makeNetwork(const Report &report)
{
    for (const char *command : {"link add qelm0 type veth peer name qelm1", "link set qelm1 up", "link set qelm0 up",
                                "addr add 10.79.0.1/24 dev qelm0", "route add 224.0.0.0/4 dev qelm0"}) {
        if (!interop::run(std::string("ip ") + command)) {
            report.put("failed", std::string("ip ") + command);
            return false;
        }
    }
    return true;
}

int exchange(const WriterCase &writerCase, const Report &report)
{
    if (!makeNetwork(report))
        return 1;
    /* Alone in this network: any domain will do. */
    const int domain = 0;
    UdpLoopbackProperty udpProperties[3] = {UdpLoopbackProperty(false), UdpLoopbackProperty(false),
                                            UdpLoopbackProperty(false)};
    std::unique_ptr<LossyTransport> lossy[3];
    Entities sides[3];
    for (int side = 0; side < 3; ++side) {
        strcpy(udpProperties[side].pattern, kAddress);
        sides[side].participant =
            makeParticipant(domain, 50000, &udpProperties[side], &lossy[side], nullptr, onTheVeth);
        if (sides[side].participant == nullptr) {
            report.put("made", false);
            return 1;
        }
    }
    const uint32_t kLater = 2 * kSamples;
    GroupReader readers[] = {
        {"a", 1, true, kGroup, 0, nullptr, {}, {}},
        {"b", 1, true, kGroup, 0, nullptr, {}, {}},
        {"best_effort", 1, false, kGroup, 0, nullptr, {}, {}},
        {"u", 1, true, nullptr, 0, nullptr, {}, {}},
        {"c", 2, true, kGroup, 0, nullptr, {}, {}},
        {"later", 2, true, kGroup, kLater, nullptr, {}, {}},
    };
    Endpoint writerSetup;
    writerSetup.groupRepairThreshold = writerCase.repairThreshold;
    writerSetup.groupHeartbeats = writerCase.groupHeartbeats;
    writerSetup.depth = writerCase.depth;
    DDS_DataWriter *writer = sides[0].writer(kTopic, writerSetup);
    const auto makeReader = [&](GroupReader *each) {
        Endpoint setup;
        setup.reliable = each->reliable;
        setup.group = each->group;
        each->reader = sides[each->participant].reader(kTopic, setup, &each->events);
        return each->reader != nullptr;
    };
    bool made = writer != nullptr;
    for (GroupReader &each : readers) {
        if (each.first == 0)
            made = makeReader(&each) && made;
    }
    report.put("made", made);
    if (!made)
        return 1;
    /* The writer matches the readers there are, each of them the writer. */
    const auto allMatched = [&] {
        int present = 0;
        bool all = true;
        for (GroupReader &each : readers) {
            present += each.reader != nullptr;
            all = all && (each.reader == nullptr || each.events.matched == 1);
        }
        return all && sides[0].writerEvents.matched == present;
    };
    const auto awaitMatched = [&](const char *name) {
        const double until = now() + 30;
        while (!allMatched() && now() < until)
            usleep(10000);
        report.put(name, allMatched());
    };
    awaitMatched("matched");

    /* Writes from .. to - 1 and takes until every reliable reader holds them all, then a little longer. */
    const auto round = [&](uint32_t from, uint32_t to) {
        int failedWrites = 0;
        for (uint32_t i = from; i < to; ++i) {
            if (!write(writer, "m-" + std::to_string(i % 3), i, 100))
                ++failedWrites;
        }
        report.put("failed_writes", std::to_string(failedWrites));
        const double bound = now() + 60;
        double linger = 0;
        for (;;) {
            bool done = true;
            for (GroupReader &each : readers) {
                if (each.reader == nullptr)
                    continue;
                takeAll(each.reader, &each.took);
                done = done && (!each.reliable ||
                                (writerCase.depth == 0 ? each.took.size() >= (size_t)(to - each.first)
                                                       : takenOnceInOrderFrom(each.took, each.first, to, true, true)));
            }
            const double at = now();
            if (linger == 0 && done)
                linger = at + 0.5;
            if ((linger != 0 && at > linger) || at > bound)
                break;
            usleep(5000);
        }
        for (GroupReader &each : readers) {
            if (each.reader == nullptr)
                continue;
            const std::string name = std::string(each.name) + "_" + std::to_string(to);
            report.put(name, takenOnceInOrderFrom(each.took, each.first, to, each.reliable, writerCase.depth > 0));
            report.put(name + "_count", std::to_string(each.took.size()));
            /* What the status of a reliable reader of a keep-all writer, there from the start, counts lost: nothing. */
            if (each.reliable && each.first == 0 && writerCase.depth == 0)
                report.put("lost", std::to_string(each.events.lost.load()));
        }
    };
    round(0, kSamples);

    /* Reader b leaves the group; the others of its participant stay. */
    const auto leave = [&](GroupReader *each, const char *name) {
        report.put(name, DDS_Subscriber_delete_datareader(sides[each->participant].defaultSubscriber, each->reader) ==
                             DDS_RETCODE_OK);
        each->reader = nullptr;
    };
    leave(&readers[1], "b_left");
    awaitMatched("matched_after_b");
    round(kSamples, kLater);

    /* The only group reader of the third participant leaves, and another takes its place. */
    leave(&readers[4], "c_left");
    awaitMatched("matched_after_c");
    report.put("later_made", makeReader(&readers[5]));
    awaitMatched("matched_later");
    round(kLater, kLater + kSamples);

    /* The third participant goes as a whole, its group reader with it. */
    report.put("third_deleted", sides[2].deleteAll());
    readers[5].reader = nullptr;
    awaitMatched("matched_after_third");
    round(kLater + kSamples, kLater + 2 * kSamples);

    const uint64_t drops = deleteSides(sides, 2, lossy, report);
    report.put("drops", std::to_string(drops));
    return 0;
}

class TwoParticipantsGroupReaders : public ::testing::TestWithParam<WriterCase> {};

TEST_P(TwoParticipantsGroupReaders, EveryReliableReaderOfTheGroupTakesEverySampleOnceThroughLossAndLeavers)
{
    std::string text;
    const WriterCase writerCase = GetParam();
    if (!interop::ranInOwnNetwork(
            240, [writerCase](const Report &report) { return exchange(writerCase, report); }, &text))
        return;
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    interop::expectReportedOnes(values, text,
                                {"made",
                                 "matched",
                                 "a_300",
                                 "b_300",
                                 "best_effort_300",
                                 "u_300",
                                 "c_300",
                                 "b_left",
                                 "matched_after_b",
                                 "a_600",
                                 "best_effort_600",
                                 "u_600",
                                 "c_600",
                                 "c_left",
                                 "matched_after_c",
                                 "later_made",
                                 "matched_later",
                                 "a_900",
                                 "best_effort_900",
                                 "u_900",
                                 "later_900",
                                 "third_deleted",
                                 "matched_after_third",
                                 "a_1200",
                                 "best_effort_1200",
                                 "u_1200",
                                 "deleted"});
    for (const auto &each : values) {
        if (each.first == "failed_writes" || each.first == "lost")
            EXPECT_EQ(each.second, "0") << each.first << "\n" << text;
    }
    for (const char *name : {"b_600", "b_900", "c_900", "later_300", "later_600", "later_1200"})
        EXPECT_EQ(values.count(name), 0u) << name << "\n" << text;
    ASSERT_EQ(values.count("drops"), 1u) << text;
    EXPECT_GT(atoi(interop::reportValue(values, "drops").c_str()), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Writers, TwoParticipantsGroupReaders,
                         ::testing::Values(WriterCase{"Defaults", 0, false, 0},
                                           WriterCase{"RepairsAndHeartbeatsToTheGroup", 1, true, 0},
                                           WriterCase{"RepairsToTheGroupOnceTwoAsk", 2, true, 0},
                                           WriterCase{"KeepLastGapsToTheGroup", 1, true, 1},
                                           WriterCase{"KeepLastDefaults", 0, false, 1}),
                         [](const ::testing::TestParamInfo<WriterCase> &info) { return info.param.name; });

/*
 * A reliable writer that heartbeats its readers' groups, with a group reader and a unicast-only one: once the group's
 * only reader left, nothing more goes to the group, and the unicast reader takes everything once.
 */
int groupLeft(const Report &report)
{
    if (!makeNetwork(report))
        return 1;
    UdpLoopbackProperty udpProperties[2] = {UdpLoopbackProperty(false), UdpLoopbackProperty(false)};
    std::unique_ptr<LossyTransport> lossy[2];
    Entities sides[2];
    for (int side = 0; side < 2; ++side) {
        strcpy(udpProperties[side].pattern, kAddress);
        sides[side].participant = makeParticipant(0, 1, &udpProperties[side], &lossy[side], nothingLost, onTheVeth);
        if (sides[side].participant == nullptr) {
            report.put("made", false);
            return 1;
        }
    }
    Endpoint writerSetup;
    writerSetup.groupHeartbeats = true;
    DDS_DataWriter *writer = sides[0].writer(kTopic, writerSetup);
    Endpoint onTheGroup;
    onTheGroup.group = kGroup;
    EndpointEvents groupEvents;
    DDS_DataReader *groupReader = sides[1].reader(kTopic, onTheGroup, &groupEvents);
    DDS_DataReader *unicastReader = sides[1].reader(kTopic, Endpoint());
    report.put("made", writer != nullptr && groupReader != nullptr && unicastReader != nullptr);
    if (writer == nullptr || groupReader == nullptr || unicastReader == nullptr)
        return 1;
    const auto awaitUntil = [](const std::function<bool()> &done) { return Test_eventually(done, 30, 0.01); };
    report.put("matched", awaitUntil([&] {
                   return sides[0].writerEvents.matched == 2 && sides[1].readerEvents.matched == 1 &&
                          groupEvents.matched == 1;
               }));
    std::vector<Took> took[2];
    const auto writeAndTake = [&](uint32_t from, uint32_t to, bool both) {
        for (uint32_t i = from; i < to; ++i) {
            write(writer, "m-" + std::to_string(i % 3), i, 100);
            usleep(2000);
        }
        return awaitUntil([&] {
            takeAll(unicastReader, &took[0]);
            if (both)
                takeAll(groupReader, &took[1]);
            return took[0].size() >= to && (!both || took[1].size() >= to);
        });
    };
    report.put("both_took", writeAndTake(0, 20, true) && oncePerNumberInOrder(took[1], "m-", 20));
    report.put("left", DDS_Subscriber_delete_datareader(sides[1].defaultSubscriber, groupReader) == DDS_RETCODE_OK);
    report.put("matched_after", awaitUntil([&] { return sides[0].writerEvents.matched == 1; }));
    /* What was on its way to the group when the reader left is not counted. */
    usleep(300000);
    lossy[0]->keepMatching = "RTPS";
    report.put("unicast_took", writeAndTake(20, 40, false) && oncePerNumberInOrder(took[0], "m-", 40));
    /* Some of the writer's periodic heartbeats. */
    usleep(300000);
    uint8_t group[HUVA_TRANSPORT_ADDRESS_LENGTH] = {0};
    lossy[0]->base.string_to_address(&lossy[0]->base, group, kGroup);
    int toGroup = 0;
    int all = 0;
    for (const LossyTransport::Kept &each : lossy[0]->keptSends()) {
        toGroup += memcmp(each.address, group, sizeof(group)) == 0;
        ++all;
    }
    report.put("sent", std::to_string(all > 0));
    report.put("sent_to_group", std::to_string(toGroup));
    deleteSides(sides, sizeof(sides) / sizeof(sides[0]), lossy, report);
    return 0;
}

TEST(TwoParticipantsGroupLeft, NothingGoesToTheGroupOnceItsLastReaderLeft)
{
    std::string text;
    if (!interop::ranInOwnNetwork(120, groupLeft, &text))
        return;
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    interop::expectReportedOnes(
        values, text, {"made", "matched", "both_took", "left", "matched_after", "unicast_took", "sent", "deleted"});
    EXPECT_EQ(values.count("sent_to_group") ? interop::reportValue(values, "sent_to_group") : "(not reported)", "0")
        << text;
}

/*
 * Late joiners: a volatile reader made beside a reader that took everything, while the writer writes on. It hears the
 * writer's heartbeats and samples before the writer knows it: through a group the first reader names too (the writer
 * heartbeating its readers' group), or through the unicast locator of the participant both readers share. The writer
 * misses the late reader's first announcements, so that goes on for a while: what was written before the writer knew
 * the late reader is none of its business, and it is to count none of it lost.
 */
struct LateCase {
    const char *name;
    const char *group; /* both readers', null: none (unicast) */
    bool beside;       /* the late reader in the first reader's participant, else in a third one */
    bool lateReliable; /* else best-effort */
    int32_t depth;     /* the writer's keep last depth, 0: keep all */
};

int lateJoiners(const LateCase &c, const Report &report)
{
    if (!makeNetwork(report))
        return 1;
    UdpLoopbackProperty udpProperties[3] = {UdpLoopbackProperty(false), UdpLoopbackProperty(false),
                                            UdpLoopbackProperty(false)};
    std::unique_ptr<LossyTransport> lossy[3];
    Entities sides[3];
    for (int side = 0; side < 3; ++side) {
        strcpy(udpProperties[side].pattern, kAddress);
        sides[side].participant = makeParticipant(0, 1, &udpProperties[side], &lossy[side], nothingLost, onTheVeth);
        if (sides[side].participant == nullptr) {
            report.put("made", false);
            return 1;
        }
    }
    Endpoint writerSetup;
    writerSetup.groupHeartbeats = c.group != nullptr;
    writerSetup.depth = c.depth;
    DDS_DataWriter *writer = sides[0].writer(kTopic, writerSetup);
    Endpoint firstSetup;
    firstSetup.group = c.group;
    DDS_DataReader *first = sides[1].reader(kTopic, firstSetup);
    report.put("made", writer != nullptr && first != nullptr);
    if (writer == nullptr || first == nullptr)
        return 1;
    const auto awaitUntil = [](const std::function<bool()> &done) { return Test_eventually(done, 30, 0.002); };
    report.put("matched",
               awaitUntil([&] { return sides[0].writerEvents.matched == 1 && sides[1].readerEvents.matched == 1; }));
    std::vector<Took> firstTook;
    /* Everything written so far, or of a keep-last writer the last of each key at least. */
    const auto firstHolds = [&](uint32_t count) {
        takeAll(first, &firstTook);
        return takenOnceInOrderFrom(firstTook, 0, count, true, c.depth > 0);
    };
    Entities &lateSide = sides[c.beside ? 1 : 2];
    Endpoint lateSetup = firstSetup;
    lateSetup.reliable = c.lateReliable;
    uint32_t next = 0;
    bool joined = true;
    for (int joiner = 0; joiner < 3 && joined; ++joiner) {
        const uint32_t from = next;
        for (; next < from + 100; ++next)
            write(writer, "m-" + std::to_string(next % 3), next, 100);
        joined = awaitUntil([&] { return firstHolds(next); });
        /* The late reader's announcements, which name the topic, do not reach the writer's participant at first. */
        lossy[0]->receiveDropMatching = kTopic;
        lossy[0]->receiveDropMatchesLeft = 2;
        const int64_t droppedBefore = interop::udpReceiveBufferDrops();
        EndpointEvents events;
        DDS_DataReader *late = lateSide.reader(kTopic, lateSetup, &events);
        joined = joined && late != nullptr && awaitUntil([&] { return events.matched == 1; });
        /* Samples, with heartbeats, go on until the writer knows the late reader too. */
        for (const double until = now() + 30; joined && sides[0].writerEvents.matched != 2 && now() < until; ++next) {
            write(writer, "m-" + std::to_string(next % 3), next, 100);
            usleep(2000);
        }
        joined = joined && sides[0].writerEvents.matched == 2 && awaitUntil([&] { return firstHolds(next); });
        /* More of the writer's heartbeats, then a few samples the late reader is owed. */
        usleep(300000);
        const uint32_t owedFrom = next;
        for (; next < owedFrom + 10; ++next)
            write(writer, "m-" + std::to_string(next % 3), next, 100);
        /* A reliable reader takes each of them once, in order; a best-effort one may miss some. */
        std::vector<Took> lateTook;
        std::vector<Took> owed;
        const bool tookOwed = awaitUntil([&] {
            takeAllFrom(late, owedFrom, &lateTook, &owed);
            return c.lateReliable ? owed.size() >= next - owedFrom : !owed.empty();
        });
        report.put("late_took_owed", tookOwed && takenOnceInOrderFrom(owed, owedFrom, next, c.lateReliable, false));
        usleep(300000);
        /*
         * A best-effort reader gets no repair of what the kernel dropped for its socket's full receive buffer (a slow
         * receiving process, under ThreadSanitizer above all): only a loss beyond those drops is the reader's fault.
         */
        const int64_t droppedAfter = interop::udpReceiveBufferDrops();
        const int64_t dropped =
            c.lateReliable || droppedBefore < 0 || droppedAfter < 0 ? 0 : droppedAfter - droppedBefore;
        const int64_t lost = (int64_t)events.lost.load();
        report.put("joiner_lost", std::to_string(lost > dropped ? lost - dropped : 0));
        report.put("joiner_lost_to_full_socket", std::to_string(lost > dropped ? dropped : lost));
        joined = joined && DDS_Subscriber_delete_datareader(lateSide.defaultSubscriber, late) == DDS_RETCODE_OK &&
                 awaitUntil([&] { return sides[0].writerEvents.matched == 1; });
    }
    report.put("joined", joined);
    report.put("first_took", awaitUntil([&] { return firstHolds(next); }));
    deleteSides(sides, sizeof(sides) / sizeof(sides[0]), lossy, report);
    return 0;
}

class TwoParticipantsGroupLateJoiners : public ::testing::TestWithParam<LateCase> {};

TEST_P(TwoParticipantsGroupLateJoiners, AVolatileReaderThatHearsTheWriterFirstCountsNothingWrittenBeforeItLost)
{
    std::string text;
    const LateCase c = GetParam();
    if (!interop::ranInOwnNetwork(
            180, [c](const Report &report) { return lateJoiners(c, report); }, &text))
        return;
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    interop::expectReportedOnes(values, text, {"made", "matched", "joined", "first_took", "deleted"});
    EXPECT_EQ(values.count("joiner_lost"), 3u) << text;
    EXPECT_EQ(values.count("late_took_owed"), 3u) << text;
    for (const auto &each : values) {
        if (each.first == "joiner_lost")
            EXPECT_EQ(each.second, "0") << text;
        if (each.first == "late_took_owed")
            EXPECT_EQ(each.second, "1") << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Joiners, TwoParticipantsGroupLateJoiners,
                         ::testing::Values(LateCase{"OnTheGroup", kGroup, false, true, 0},
                                           LateCase{"OnTheGroupOfAKeepLastWriter", kGroup, false, true, 1},
                                           LateCase{"BesideAReaderOfTheGroup", kGroup, true, true, 0},
                                           LateCase{"BesideAUnicastReader", nullptr, true, true, 0},
                                           LateCase{"BesideAUnicastReaderOfAKeepLastWriter", nullptr, true, true, 1}),
                         [](const ::testing::TestParamInfo<LateCase> &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(BestEffortJoiners, TwoParticipantsGroupLateJoiners,
                         ::testing::Values(LateCase{"BestEffortOnTheGroup", kGroup, false, false, 0},
                                           LateCase{"BestEffortBesideAUnicastReader", nullptr, true, false, 0}),
                         [](const ::testing::TestParamInfo<LateCase> &info) { return info.param.name; });

/*
 * A reliable writer with a reliable and a best-effort reader behind one destination (the group both name, or the
 * unicast locator of their participant), nothing lost: each sample is to leave for that destination once.
 */
struct OnceCase {
    const char *name;
    const char *group; /* both readers', null: none */
};

int sendsOnce(const OnceCase &c, const Report &report)
{
    if (!makeNetwork(report))
        return 1;
    UdpLoopbackProperty udpProperties[2] = {UdpLoopbackProperty(false), UdpLoopbackProperty(false)};
    std::unique_ptr<LossyTransport> lossy[2];
    Entities sides[2];
    for (int side = 0; side < 2; ++side) {
        strcpy(udpProperties[side].pattern, kAddress);
        sides[side].participant = makeParticipant(0, 1, &udpProperties[side], &lossy[side], nothingLost, onTheVeth);
        if (sides[side].participant == nullptr) {
            report.put("made", false);
            return 1;
        }
    }
    Endpoint writerSetup;
    /* A repair goes to the reader that asked alone: what goes to the group is what each write sent. */
    writerSetup.groupRepairThreshold = 1000;
    DDS_DataWriter *writer = sides[0].writer(kTopic, writerSetup);
    Endpoint reliable;
    reliable.group = c.group;
    Endpoint bestEffort = reliable;
    bestEffort.reliable = false;
    EndpointEvents bestEffortEvents;
    DDS_DataReader *readers[2] = {sides[1].reader(kTopic, reliable),
                                  sides[1].reader(kTopic, bestEffort, &bestEffortEvents)};
    report.put("made", writer != nullptr && readers[0] != nullptr && readers[1] != nullptr);
    if (writer == nullptr || readers[0] == nullptr || readers[1] == nullptr)
        return 1;
    const auto matched = [&] {
        return sides[0].writerEvents.matched == 2 && sides[1].readerEvents.matched == 1 &&
               bestEffortEvents.matched == 1;
    };
    const double until = now() + 30;
    while (!matched() && now() < until)
        usleep(10000);
    report.put("matched", matched());
    lossy[0]->keepMatching = "m-";
    const uint32_t kWrites = 50;
    for (uint32_t i = 0; i < kWrites; ++i) {
        write(writer, "m-" + std::to_string(i % 3), i, 100);
        /* Paced: no receive queue overflows, nothing is repaired. */
        usleep(2000);
    }
    std::vector<Took> took[2];
    const double bound = now() + 30;
    while ((took[0].size() < kWrites || took[1].size() < kWrites) && now() < bound) {
        for (int r = 0; r < 2; ++r)
            takeAll(readers[r], &took[r]);
        usleep(5000);
    }
    report.put("reliable_took", oncePerNumberInOrder(took[0], "m-", (int)kWrites));
    report.put("best_effort_took", oncePerNumberInOrder(took[1], "m-", (int)kWrites));
    uint8_t destination[HUVA_TRANSPORT_ADDRESS_LENGTH] = {0};
    int32_t unicastPort = 0;
    if (c.group != nullptr) {
        lossy[0]->base.string_to_address(&lossy[0]->base, destination, c.group);
    }
    int sent = 0;
    for (const LossyTransport::Kept &each : lossy[0]->keptSends()) {
        if (c.group == nullptr) {
            /* The reading participant's unicast port: the one destination the writer has besides its own. */
            if (unicastPort == 0)
                unicastPort = each.port;
            sent += each.port == unicastPort;
        } else {
            sent += memcmp(each.address, destination, sizeof(destination)) == 0;
        }
    }
    report.put("sent", std::to_string(sent));
    deleteSides(sides, sizeof(sides) / sizeof(sides[0]), lossy, report);
    return 0;
}

class TwoParticipantsGroupSends : public ::testing::TestWithParam<OnceCase> {};

/*
 * Disabled: a reliable writer sends to its reliable readers and to its best-effort ones through a protocol writer
 * each, and each sends to every destination of its own readers, so a destination that serves both kinds gets every
 * sample twice (the readers drop the second copy as a duplicate).
 */
TEST_P(TwoParticipantsGroupSends, DISABLED_ASampleLeavesOnceForADestinationOfAReliableAndABestEffortReader)
{
    std::string text;
    const OnceCase c = GetParam();
    if (!interop::ranInOwnNetwork(
            120, [c](const Report &report) { return sendsOnce(c, report); }, &text))
        return;
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    interop::expectReportedOnes(values, text, {"made", "matched", "reliable_took", "best_effort_took", "deleted"});
    EXPECT_EQ(values.count("sent") ? interop::reportValue(values, "sent") : "(not reported)", "50") << text;
}

INSTANTIATE_TEST_SUITE_P(Destinations, TwoParticipantsGroupSends,
                         ::testing::Values(OnceCase{"Group", kGroup}, OnceCase{"Unicast", nullptr}),
                         [](const ::testing::TestParamInfo<OnceCase> &info) { return info.param.name; });

} // namespace
} // namespace two_participants_group_readers_test
