/*
 * Which endpoints of our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) match over loopback, both ways, and what
 * each side says of those that do not: a writer offering less than a reader
 * requests (reliability, durability, deadline, ownership, presentation) matches nothing on
 * either side, and both the writer and the reader report the policy as
 * incompatible; different partitions match nothing, and only Cyclone's side
 * reports them, as the partition policy (for ours a partition mismatch is no
 * incompatible QoS); a partition pattern matches the names it covers. A
 * deadline and a lease offered exactly as long as requested match, though
 * each side puts the same milliseconds on the wire a little differently.
 * Partitions of ours against Cyclone's, each side by its own rules: a name of
 * Cyclone's that holds a ',' is one name, which ours cannot hold, so ours
 * matches nothing with its endpoint rather than taking it for two names.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/qos/QosPolicyId.h"
#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second; each also with "Probe" after the name. */
const char *const kTopic = "InteropQos";
const char *const kReturnTopic = "InteropQosBack";

/* Every writer, ours and Cyclone's, is set up as writer; every reader as reader. */
struct Case {
    const char *name;
    Endpoint writer;
    Endpoint reader;
    bool match;
    int policy;        /* reported as incompatible by our writer and reader; 0: nothing reported */
    int cyclonePolicy; /* the same of Cyclone's */
    /*
     * When set, the one partition name of both Cyclone endpoints instead of ours ("" for its default partition);
     * each side then decides by its own rules, and Cyclone's endpoints match exactly when cycloneMatch says.
     */
    const char *peerPartition = nullptr;
    bool cycloneMatch = false;
    /* When set, the type name of our two topics instead of Cyclone's: each of them then counts an inconsistency. */
    const char *ourType = nullptr;
};

/* The inconsistencies one topic of ours heard, as its listener was told last. */
struct InconsistentHeard {
    std::atomic<int> total{0};
};

/* The endpoint as Cyclone's side sets it up. */
Endpoint peerEndpoint(const Case &c, const Endpoint &ours)
{
    Endpoint made = ours;
    if (c.peerPartition != nullptr)
        made.partition = c.peerPartition[0] != '\0' ? c.peerPartition : nullptr;
    return made;
}

bool cycloneMatches(const Case &c)
{
    return c.peerPartition != nullptr ? c.cycloneMatch : c.match;
}

Endpoint endpoint(bool reliable, bool durable, int32_t deadlineMs = 0, bool exclusive = false,
                  const char *partition = nullptr)
{
    Endpoint made;
    made.reliable = reliable;
    made.durable = durable;
    made.deadlineMs = deadlineMs;
    made.exclusive = exclusive;
    made.partition = partition;
    return made;
}

/* The endpoint with a liveliness kind and lease. */
Endpoint livelyEndpoint(int32_t deadlineMs, DDS_LivelinessQosPolicyKind liveliness, int32_t leaseMs)
{
    Endpoint made = endpoint(true, false, deadlineMs);
    made.liveliness = liveliness;
    made.leaseMs = leaseMs;
    return made;
}

/* The peer's options that set up its endpoint as setup says, each after prefix ("writer." or "reader."). */
void addPeerOptions(const Endpoint &setup, const std::string &prefix, std::vector<std::string> *arguments)
{
    if (!setup.reliable)
        arguments->push_back(prefix + "best-effort");
    if (setup.durable)
        arguments->push_back(prefix + "durable");
    if (setup.deadlineMs > 0)
        arguments->push_back(prefix + "deadline=" + std::to_string(setup.deadlineMs));
    if (setup.exclusive)
        arguments->push_back(prefix + "exclusive");
    if (setup.partition != nullptr)
        arguments->push_back(prefix + "partition=" + setup.partition);
    if (setup.liveliness != DDS_AUTOMATIC_LIVELINESS_QOS)
        arguments->push_back(prefix + "liveliness=" +
                             (setup.liveliness == DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS ? "topic" : "participant"));
    if (setup.leaseMs > 0)
        arguments->push_back(prefix + "lease=" + std::to_string(setup.leaseMs));
    const char *const scopes[] = {"instance", "topic", "group"};
    if (setup.accessScope >= 0 && setup.accessScope < 3)
        arguments->push_back(prefix + "scope=" + scopes[setup.accessScope]);
    if (setup.coherentAccess)
        arguments->push_back(prefix + "coherent");
    if (setup.orderedAccess)
        arguments->push_back(prefix + "ordered");
}

/* The last policy the peer's lines give for "incompatible <side>", 0 when none did. */
int peerIncompatible(const interop::PeerProcess &peer, const char *side)
{
    int policy = 0;
    for (const std::string &line : peer.lines) {
        char word[32] = "";
        unsigned total = 0, last = 0;
        if (sscanf(line.c_str(), "incompatible %31s %u %u", word, &total, &last) == 3 && side == std::string(word))
            policy = (int)last;
    }
    return policy;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    InconsistentHeard inconsistent[2];
    if (local.participant != nullptr && c.ourType != nullptr) {
        /* Made before the endpoints, which then take them by name. */
        const char *const names[2] = {kTopic, kReturnTopic};
        if (DDS_KeyedOctetsTypeSupport_register_type(local.participant, c.ourType) != DDS_RETCODE_OK) {
            report.put("made", false);
            return 1;
        }
        for (int t = 0; t < 2; ++t) {
            const DDS_TopicListener listener = {&inconsistent[t],
                                                [](void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *s) {
                                                    static_cast<InconsistentHeard *>(data)->total = s->total_count;
                                                }};
            DDS_Topic *made =
                DDS_DomainParticipant_create_topic(local.participant, names[t], c.ourType, &DDS_TOPIC_QOS_DEFAULT,
                                                   &listener, DDS_INCONSISTENT_TOPIC_STATUS);
            if (made != nullptr)
                local.topics.emplace_back(names[t], made);
        }
    }
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, c.writer) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, c.reader) : nullptr;
    /* Made and announced after the endpoints above: once they match, what each side thinks of those is known. */
    EndpointEvents probeEvents[2];
    const Endpoint plain;
    DDS_DataWriter *probeWriter =
        writer != nullptr ? local.writer((std::string(kTopic) + "Probe").c_str(), plain, &probeEvents[0]) : nullptr;
    DDS_DataReader *probeReader =
        reader != nullptr ? local.reader((std::string(kReturnTopic) + "Probe").c_str(), plain, &probeEvents[1])
                          : nullptr;
    report.put("made", writer != nullptr && reader != nullptr && probeWriter != nullptr && probeReader != nullptr);
    if (probeWriter == nullptr || probeReader == nullptr)
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "probes"};
    addPeerOptions(peerEndpoint(c, c.writer), "writer.", &arguments);
    addPeerOptions(peerEndpoint(c, c.reader), "reader.", &arguments);
    interop::PeerProcess peer;
    if (!peer.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const auto probesMatched = [&]() {
        return probeEvents[0].matched == 1 && probeEvents[1].matched == 1 && peer.printed("probes matched");
    };
    const auto endpointsMatched = [&]() {
        return (!c.match || local.matched(1)) && (!cycloneMatches(c) || (peer.printed("matched publication 1") &&
                                                                         peer.printed("matched subscription 1")));
    };
    const auto allIncompatible = [&]() {
        return (c.ourType == nullptr || (inconsistent[0].total > 0 && inconsistent[1].total > 0)) &&
               (c.policy == 0 || (local.writerEvents.incompatible > 0 && local.readerEvents.incompatible > 0)) &&
               peerIncompatible(peer, "offered") == c.cyclonePolicy &&
               peerIncompatible(peer, "requested") == c.cyclonePolicy;
    };
    double until = now() + 30;
    while (!probesMatched() && now() < until && peer.poll(20)) {
    }
    report.put("probes_matched", probesMatched());
    /* What follows a match or a refusal, for whatever either side still had to evaluate; then a little longer. */
    until = now() + 5;
    while (!(c.match || cycloneMatches(c) ? endpointsMatched() : allIncompatible()) && now() < until && peer.poll(20)) {
    }
    until = now() + 0.3;
    while (now() < until && peer.poll(20)) {
    }
    report.put("our_writer_matched", std::to_string(local.writerEvents.matched.load()));
    report.put("our_reader_matched", std::to_string(local.readerEvents.matched.load()));
    report.put("cyclone_writer_matched", peer.printed("matched publication 1"));
    report.put("cyclone_reader_matched", peer.printed("matched subscription 1"));
    report.put("our_writer_incompatible",
               std::to_string(local.writerEvents.incompatible > 0 ? local.writerEvents.lastPolicy.load() : 0));
    report.put("our_reader_incompatible",
               std::to_string(local.readerEvents.incompatible > 0 ? local.readerEvents.lastPolicy.load() : 0));
    /* Whether our writer's topic and our reader's topic each counted an inconsistency. */
    report.put("our_inconsistent",
               std::to_string(inconsistent[0].total > 0 ? 1 : 0) + std::to_string(inconsistent[1].total > 0 ? 1 : 0));
    report.put("cyclone_writer_incompatible", std::to_string(peerIncompatible(peer, "offered")));
    report.put("cyclone_reader_incompatible", std::to_string(peerIncompatible(peer, "requested")));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneQosMatch : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneQosMatch, BothSidesMatchOrRefuseAndSayWhy)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneQosMatch", [c](int domain, Report report) { return exchange(domain, c, report); });
    const std::string matched = c.match ? "1" : "0";
    const std::string cycloneMatched = cycloneMatches(c) ? "1" : "0";
    const std::string policy = std::to_string(c.policy);
    const std::string cyclonePolicy = std::to_string(c.cyclonePolicy);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"probes_matched", "1"},
                       {"our_writer_matched", matched},
                       {"our_reader_matched", matched},
                       {"cyclone_writer_matched", cycloneMatched},
                       {"cyclone_reader_matched", cycloneMatched},
                       {"our_writer_incompatible", policy},
                       {"our_reader_incompatible", policy},
                       {"cyclone_writer_incompatible", cyclonePolicy},
                       {"cyclone_reader_incompatible", cyclonePolicy},
                       {"our_inconsistent", c.ourType != nullptr ? "11" : "00"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneQosMatch,
    ::testing::Values(
        /* A writer may offer more than a reader asks: reliable for best effort, durable for volatile, a shorter
           deadline for a longer one. */
        Case{"OffersMoreThanAsked", endpoint(true, true, 100), endpoint(false, false, 200), true, 0, 0},
        Case{"BestEffortToReliable", endpoint(false, false), endpoint(true, false), false,
             DDS_RELIABILITY_QOS_POLICY_ID, DDS_RELIABILITY_QOS_POLICY_ID},
        Case{"VolatileToDurable", endpoint(true, false), endpoint(true, true), false, DDS_DURABILITY_QOS_POLICY_ID,
             DDS_DURABILITY_QOS_POLICY_ID},
        Case{"LongerDeadline", endpoint(true, false, 200), endpoint(true, false, 100), false,
             DDS_DEADLINE_QOS_POLICY_ID, DDS_DEADLINE_QOS_POLICY_ID},
        Case{"ExclusiveToShared", endpoint(true, false, 0, true), endpoint(true, false), false,
             DDS_OWNERSHIP_QOS_POLICY_ID, DDS_OWNERSHIP_QOS_POLICY_ID},
        Case{"OtherPartition", endpoint(true, false, 0, false, "alpha"), endpoint(true, false, 0, false, "beta"), false,
             0, DDS_PARTITION_QOS_POLICY_ID},
        Case{"PartitionPattern", endpoint(true, false, 0, false, "al*"), endpoint(true, false, 0, false, "alpha"), true,
             0, 0},
        /* 300 ms and 800 ms are no whole number of the wire's fractions of a second. */
        Case{"DeadlineAndLeaseAsAsked", livelyEndpoint(300, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, 800),
             livelyEndpoint(300, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, 800), true, 0, 0},
        Case{"LongerLease", livelyEndpoint(0, DDS_AUTOMATIC_LIVELINESS_QOS, 801),
             livelyEndpoint(0, DDS_AUTOMATIC_LIVELINESS_QOS, 800), false, DDS_LIVELINESS_QOS_POLICY_ID,
             DDS_LIVELINESS_QOS_POLICY_ID},
        Case{"WeakerLivelinessKind", livelyEndpoint(0, DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, 800),
             livelyEndpoint(0, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, 800), false, DDS_LIVELINESS_QOS_POLICY_ID,
             DDS_LIVELINESS_QOS_POLICY_ID}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

/* The endpoint of a publisher or subscriber with that presentation. */
Endpoint presentedEndpoint(DDS_PresentationQosPolicyAccessScopeKind scope, bool coherent, bool ordered)
{
    Endpoint made = endpoint(true, false);
    made.accessScope = (int32_t)scope;
    made.coherentAccess = coherent;
    made.orderedAccess = ordered;
    return made;
}

/*
 * A writer's group offers a presentation: its access scope at least the reader's, and coherent and ordered access
 * each where the reader asks for it. Both sides refuse a writer that offers less, as the presentation policy.
 */
INSTANTIATE_TEST_SUITE_P(
    Presentation, CycloneQosMatch,
    ::testing::Values(Case{"AsAsked", presentedEndpoint(DDS_TOPIC_PRESENTATION_QOS, true, true),
                           presentedEndpoint(DDS_TOPIC_PRESENTATION_QOS, true, true), true, 0, 0},
                      Case{"GroupForInstance", presentedEndpoint(DDS_GROUP_PRESENTATION_QOS, true, true),
                           presentedEndpoint(DDS_INSTANCE_PRESENTATION_QOS, false, false), true, 0, 0},
                      Case{"NarrowerScope", presentedEndpoint(DDS_INSTANCE_PRESENTATION_QOS, true, true),
                           presentedEndpoint(DDS_TOPIC_PRESENTATION_QOS, false, false), false,
                           DDS_PRESENTATION_QOS_POLICY_ID, DDS_PRESENTATION_QOS_POLICY_ID},
                      Case{"CoherentNotOffered", presentedEndpoint(DDS_GROUP_PRESENTATION_QOS, false, true),
                           presentedEndpoint(DDS_TOPIC_PRESENTATION_QOS, true, false), false,
                           DDS_PRESENTATION_QOS_POLICY_ID, DDS_PRESENTATION_QOS_POLICY_ID},
                      Case{"OrderedNotOffered", presentedEndpoint(DDS_GROUP_PRESENTATION_QOS, true, false),
                           presentedEndpoint(DDS_GROUP_PRESENTATION_QOS, true, true), false,
                           DDS_PRESENTATION_QOS_POLICY_ID, DDS_PRESENTATION_QOS_POLICY_ID}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

/*
 * One topic name, two type names: ours and Cyclone's endpoints match nothing of each other, and each of our two
 * topics counts the inconsistency. Cyclone announces no type description our side reads, so the names decide.
 */
Case renamedType(const char *name, const char *ourType, int cyclonePolicy)
{
    Case made{name, endpoint(true, false), endpoint(true, false), false, 0, cyclonePolicy};
    made.ourType = ourType;
    return made;
}

INSTANTIATE_TEST_SUITE_P(TypeNames, CycloneQosMatch,
                         ::testing::Values(renamedType("OtherModule", "Renamed::KeyedOctets", 0),
                                           renamedType("NoModule", "KeyedOctets", 0),
                                           renamedType("OtherCase", "final::KeyedOctets", 0)),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

/* A name as long as one may be within our side's default limit of all partition characters. */
const std::string kLongPartition(200, 'p');

Case partitionCase(const char *name, const char *ours, const char *cyclone, bool match, bool cycloneMatch)
{
    Case made{name, endpoint(true, false, 0, false, ours),         endpoint(true, false, 0, false, ours), match,
              0,    cycloneMatch ? 0 : DDS_PARTITION_QOS_POLICY_ID};
    made.peerPartition = cyclone;
    made.cycloneMatch = cycloneMatch;
    return made;
}

/*
 * Our side's names (a list, split at ',') against Cyclone's one name, which may hold a ','. Where the two sides'
 * rules differ, each keeps its own: ours takes '[...]' classes as patterns, and a list of patterns only is also in
 * the default partition; Cyclone knows only '*' and '?' and keeps a pattern out of the default partition unless
 * it matches the empty name.
 */
INSTANTIATE_TEST_SUITE_P(
    Partitions, CycloneQosMatch,
    ::testing::Values(partitionCase("CommaInsideCyclonesName", "a", "a,b", false, false),
                      partitionCase("CommaInsideCyclonesNameAgainstAPattern", "a*", "a,b", false, true),
                      partitionCase("OneOfOurs", "x,b", "b", true, true),
                      partitionCase("QuestionMark", "?B", "AB", true, true),
                      partitionCase("OurStarAndCyclonesDefault", "*", "", true, true),
                      partitionCase("CyclonesStarAndOurDefault", nullptr, "*", true, true),
                      partitionCase("OurEmptyNameAndCyclonesDefault", ",x", "", true, true),
                      partitionCase("OurPrefixAndCyclonesDefault", "A*", "", true, false),
                      partitionCase("Bracket", "[ab]C", "aC", true, false),
                      partitionCase("CaseMatters", "abc", "ABC", false, false),
                      partitionCase("QuoteEndsCyclonesName", "q", "q'", false, false),
                      partitionCase("QuoteBeginsOurName", "'q", "q", false, false),
                      partitionCase("Long", kLongPartition.c_str(), kLongPartition.c_str(), true, true)),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
