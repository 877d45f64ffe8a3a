/*
 * Two of our participants, a reliable writer's and a reliable reader's, each on an interface of its own in a
 * network namespace of the test's own, while one side's interface changes under them: its address replaced, the
 * interface taken down and brought up again with another address, the interface deleted and made again with a new
 * address (a new index). The changed side announces its new address, the other side keeps or regains the match,
 * and every sample written before, during and after the change arrives once and in order.
 *
 * Both sides' interfaces are veth ends whose peers are ports of one bridge, so each can vanish alone and multicast
 * discovery reaches the other side. The namespace is made by a child that executes this program again to run the
 * scenario, so that no thread starts after a multi-threaded fork.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "ParticipantStandIns.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/ParticipantProperty.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportBuiltin.h"
#include "support/AnnouncedLocators.h"
#include "support/MatchedCounts.h"

namespace participant_interface_change_test {
namespace {

const int kSkip = 77;
const char kScenarioVariable[] = "QEL_TEST_INTERFACE_CHANGE_SCENARIO";
/* The namespace is the test's alone: a fixed domain meets no other test. */
const DDS_Long kDomain = 3;
const uint32_t kBefore = 5;
const uint32_t kAfter = 5;
/*
 * How long the changed side may take to announce what its interfaces hold after a change. Each address that comes or
 * goes is told to both participants, each one updating its locators in turn: a burst of 200 takes both a few seconds
 * on a quiet machine, and under the sanitizers on a loaded one, at up to 200 ms an update, more than half a minute.
 */
const double kFollowBound = 60;

struct Scenario {
    const char *name;
    /* Which side's interface changes: 0 the writer's, 1 the reader's. */
    int changedSide;
    /*
     * `ip` commands that make the change; the side's interface is qelc<side>0 with 10.81.0.<side + 1>. A step
     * "=" waits until the side announces no unicast locator (it has no interface it may use), a step "~<count>"
     * until it announces that many; each writes a sample meanwhile. "@add" and "@del" are a burst's batches.
     */
    std::vector<std::string> change;
    /* The address the changed side has afterwards. */
    const char *newAddress;
    /* The changed side's interface is only made by the change: the two match afterwards. */
    bool interfaceComesLater;
    /* UDPv6 alone, on fd00:81::<side + 1>, instead of UDPv4 alone. */
    bool v6;
};

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> all = {
        {"WriterAddressReplaced",
         0,
         {"addr del 10.81.0.1/24 dev qelc00", "addr add 10.81.0.11/24 dev qelc00"},
         "10.81.0.11",
         false,
         false},
        {"ReaderAddressReplaced",
         1,
         {"addr del 10.81.0.2/24 dev qelc10", "addr add 10.81.0.12/24 dev qelc10"},
         "10.81.0.12",
         false,
         false},
        {"WriterDownAndUpWithAnotherAddress",
         0,
         {"link set qelc00 down", "addr flush dev qelc00", "addr add 10.81.0.21/24 dev qelc00", "link set qelc00 up"},
         "10.81.0.21",
         false,
         false},
        {"ReaderDownAndUpWithAnotherAddress",
         1,
         {"link set qelc10 down", "addr flush dev qelc10", "addr add 10.81.0.22/24 dev qelc10", "link set qelc10 up"},
         "10.81.0.22",
         false,
         false},
        {"WriterInterfaceMadeAgain",
         0,
         {"link del qelc00", "=", "link add qelc00 type veth peer name qelc01", "link set qelc01 master qelcbr",
          "link set qelc01 up", "addr add 10.81.0.31/24 dev qelc00", "link set qelc00 up"},
         "10.81.0.31",
         false,
         false},
        {"ReaderInterfaceMadeAgain",
         1,
         {"link del qelc10", "=", "link add qelc10 type veth peer name qelc11", "link set qelc11 master qelcbr",
          "link set qelc11 up", "addr add 10.81.0.32/24 dev qelc10", "link set qelc10 up"},
         "10.81.0.32",
         false,
         false},
        /* The bridge's port of the side taken down: the side's interface stays up, without a carrier. */
        /* Many changes at once: the side's interface takes 200 more addresses in one batch, then loses them. */
        {"WriterAddressBurst", 0, {"-batch @add", "~16", "-batch @del"}, "10.81.0.1", false, false},
        {"ReaderAddressBurst", 1, {"-batch @add", "~16", "-batch @del"}, "10.81.0.2", false, false},
        {"WriterCarrierLostAndBack", 0, {"link set qelc01 down", "=", "link set qelc01 up"}, "10.81.0.1", false, false},
        {"ReaderCarrierLostAndBack", 1, {"link set qelc11 down", "=", "link set qelc11 up"}, "10.81.0.2", false, false},
        {"WriterInterfaceComesLater",
         0,
         {"link add qelc00 type veth peer name qelc01", "link set qelc01 master qelcbr", "link set qelc01 up",
          "addr add 10.81.0.41/24 dev qelc00", "link set qelc00 up"},
         "10.81.0.41",
         true,
         false},
        {"ReaderInterfaceComesLater",
         1,
         {"link add qelc10 type veth peer name qelc11", "link set qelc11 master qelcbr", "link set qelc11 up",
          "addr add 10.81.0.42/24 dev qelc10", "link set qelc10 up"},
         "10.81.0.42",
         true,
         false},
        {"V6WriterAddressReplaced",
         0,
         {"-6 addr del fd00:81::1/64 dev qelc00", "-6 addr add fd00:81::11/64 dev qelc00 nodad"},
         "fd00:81::11",
         false,
         true},
        {"V6ReaderAddressReplaced",
         1,
         {"-6 addr del fd00:81::2/64 dev qelc10", "-6 addr add fd00:81::12/64 dev qelc10 nodad"},
         "fd00:81::12",
         false,
         true},
        {"V6ReaderInterfaceMadeAgain",
         1,
         {"link del qelc10", "=", "link add qelc10 type veth peer name qelc11", "link set qelc10 addrgenmode none",
          "link set qelc11 master qelcbr", "link set qelc11 up", "-6 addr add fd00:81::32/64 dev qelc10 nodad",
          "link set qelc10 up"},
         "fd00:81::32",
         false,
         true},
    };
    return all;
}

bool ip(const std::string &arguments)
{
    return system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

/*
 * A bridge, and for each side a veth pair whose other end is a port of it. Both sides' addresses are the
 * namespace's own, so a datagram from the other side comes from a local address: the kernel must accept it.
 */
bool makeNetwork(int withheldSide, bool v6)
{
    if (system("sysctl -q -w net.ipv4.conf.all.accept_local=1 net.ipv4.conf.all.rp_filter=0 >/dev/null 2>&1") != 0) {
        return false;
    }
    if (!ip("link add qelcbr type bridge mcast_snooping 0") || !ip("link set qelcbr up")) {
        return false;
    }
    for (int side = 0; side < 2; ++side) {
        if (side == withheldSide) {
            continue;
        }
        const std::string end = "qelc" + std::to_string(side) + "0";
        const std::string port = "qelc" + std::to_string(side) + "1";
        /* An IPv6 end has the one address given it, at once: no link-local address, no duplicate detection. */
        const std::string address =
            v6 ? "-6 addr add fd00:81::" + std::to_string(side + 1) + "/64 dev " + end + " nodad"
               : "addr add 10.81.0." + std::to_string(side + 1) + "/24 dev " + end;
        if (!ip("link add " + end + " type veth peer name " + port) ||
            (v6 && !ip("link set " + end + " addrgenmode none")) || !ip("link set " + port + " master qelcbr") ||
            !ip("link set " + port + " up") || !ip(address) || !ip("link set " + end + " up")) {
            return false;
        }
    }
    return true;
}

/* Where this process keeps the batch of a burst ("add" or "del"): parallel runs of the test each have their own. */
std::string burstBatchPath(const char *verb)
{
    return "/tmp/qelc-burst-" + std::to_string(getpid()) + "-" + verb;
}

/* The batches of the burst scenarios: 200 addresses more on the side's interface, and the same taken away. */
bool writeBurstBatches(int side)
{
    for (const char *verb : {"add", "del"}) {
        FILE *batch = fopen(burstBatchPath(verb).c_str(), "w");
        if (batch == nullptr) {
            return false;
        }
        for (int i = 1; i <= 200; ++i) {
            fprintf(batch, "addr %s 10.81.%d.%d/32 dev qelc%d0\n", verb, 1 + side, i, side);
        }
        fclose(batch);
    }
    return true;
}

/* UDPv4 (or UDPv6) on the side's interface alone, discovering by the default group (an IPv6 one of the same). */
DDS_DomainParticipant *createParticipant(DDS_DomainParticipantFactory *factory, int side, bool v6)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = v6 ? DDS_TRANSPORTBUILTIN_UDPv6 : DDS_TRANSPORTBUILTIN_UDPv4;
    /* A participant without an interface yet cannot choose its index by the ports it could open. */
    qos.wire_protocol.participant_id = side;
    const std::string interfaceName = "qelc" + std::to_string(side) + "0";
    DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                             v6 ? "dds.transport.UDPv6.builtin.parent.allow_interfaces"
                                                : "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                             interfaceName.c_str(), DDS_BOOLEAN_FALSE);
    const char *group = v6 ? "builtin.udpv6://ff02::ffff:239.255.0.1" : "builtin.udpv4://239.255.0.1";
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, group, ',');
    if (v6) {
        DDS_StringSeq_from_delimited_string(&qos.discovery.multicast_receive_addresses, group, ',');
    }
    return KeyedOctets_createParticipant(factory, kDomain, &qos, "KeyedOctets");
}

} // namespace

/*
 * Runs the child test of the name in a fresh network namespace, executing this program again there, with the
 * scenario's name in its variable; a namespace that cannot be made skips the calling test.
 */
void runInNamespace(const char *childTest, const char *scenario)
{
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        /* A step that hangs ends the child: beyond the bounds of a scenario's waits (kFollowBound twice). */
        alarm(240);
        if (unshare(CLONE_NEWNET) != 0 || !ip("link set lo up")) {
            _exit(kSkip);
        }
        setenv(kScenarioVariable, scenario, 1);
        const std::string filter = std::string("--gtest_filter=ParticipantInterfaceChangeChild.") + childTest;
        execl("/proc/self/exe", "test_dds_domain", filter.c_str(), (char *)nullptr);
        _exit(6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " (a step hung)";
    if (WEXITSTATUS(status) == kSkip) {
        GTEST_SKIP() << "no network namespace or interface pair of our own here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's own output above says what failed";
}

TEST(ParticipantInterfaceChangeTest, EachScenarioKeepsTheReliableStreamWhole)
{
    if (geteuid() != 0 || system("ip -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no network namespace of our own here (needs root and iproute2)";
    }
    for (const Scenario &scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        runInNamespace("Scenario", scenario.name);
        if (IsSkipped()) {
            return;
        }
    }
}

/*
 * A participant deleted while its interface takes and loses addresses in bursts, its transports' tracker calling
 * it back meanwhile: the deletion returns, and the other participant sees it go.
 */
TEST(ParticipantInterfaceChangeTest, AParticipantIsDeletedDuringABurstOfChanges)
{
    if (geteuid() != 0 || system("ip -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no network namespace of our own here (needs root and iproute2)";
    }
    runInNamespace("DeletedDuringABurst", "-");
}

/* Two participants of the test's domain with a topic each, a publisher on the first, a subscriber on the second. */
struct ChangingPair {
    DDS_DomainParticipant *participants[2] = {nullptr, nullptr};
    DDS_Topic *topics[2] = {nullptr, nullptr};
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
};

void makeChangingPair(DDS_DomainParticipantFactory *factory, bool v6, ChangingPair *pair)
{
    for (int side = 0; side < 2; ++side) {
        pair->participants[side] = createParticipant(factory, side, v6);
        ASSERT_NE(pair->participants[side], nullptr);
    }
    for (int side = 0; side < 2; ++side) {
        pair->topics[side] = DDS_DomainParticipant_create_topic(pair->participants[side], "Changing", "KeyedOctets",
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(pair->topics[side], nullptr);
    }
    pair->publisher =
        DDS_DomainParticipant_create_publisher(pair->participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    pair->subscriber =
        DDS_DomainParticipant_create_subscriber(pair->participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(pair->publisher, nullptr);
    ASSERT_NE(pair->subscriber, nullptr);
}

/* Runs only as the executed child of the test above, inside its namespace. */
TEST(ParticipantInterfaceChangeChild, Scenario)
{
    const char *name = getenv(kScenarioVariable);
    if (name == nullptr) {
        GTEST_SKIP() << "runs inside a network namespace of its own only";
    }
    const Scenario *scenario = nullptr;
    for (const Scenario &each : scenarios()) {
        if (strcmp(each.name, name) == 0) {
            scenario = &each;
        }
    }
    ASSERT_NE(scenario, nullptr);
    if (!makeNetwork(scenario->interfaceComesLater ? scenario->changedSide : -1, scenario->v6) ||
        !writeBurstBatches(scenario->changedSide)) {
        fflush(nullptr);
        _exit(kSkip);
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ChangingPair pair;
    makeChangingPair(factory, scenario->v6, &pair);
    ASSERT_FALSE(HasFatalFailure());
    DDS_DomainParticipant *const *participants = pair.participants;
    DDS_Topic *const *topics = pair.topics;
    DDS_Publisher *publisher = pair.publisher;
    DDS_Subscriber *subscriber = pair.subscriber;
    /* A reader on the participant's unicast locators, and one that the writer reaches through a group. */
    MatchedCounts matched;
    MatchedCounts groupMatched;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &matched);
    DDS_DataReader *readers[2] = {
        KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched),
        KeyedOctets_makeReader(subscriber, &topics[1]->description, &groupMatched, [scenario](DDS_DataReaderQos &qos) {
            ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1));
            DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0)->receive_address =
                DDS_String_dup(scenario->v6 ? "ff02::ffff:239.255.0.2" : "239.255.0.2");
        })};
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(readers[0], nullptr);
    ASSERT_NE(readers[1], nullptr);
    std::vector<KeyedOctetsHeld> took[2];
    const auto takenAtLeast = [&](size_t count) {
        for (int r = 0; r < 2; ++r) {
            KeyedOctets_readOrTake(readers[r], true, &took[r]);
        }
        return took[0].size() >= count && took[1].size() >= count;
    };
    /* Written while the path holds; with the interface still to come, once the two have met over it. */
    const auto writeFirstSamples = [&] {
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return matched.reader == 1 && groupMatched.reader == 1 && matched.writer == 2;
        })) << "no match";
        for (uint32_t n = 0; n < kBefore; ++n) {
            ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK);
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] { return takenAtLeast(kBefore); }))
            << "only " << took[0].size() << " and " << took[1].size() << " of the first samples came";
    };
    if (!scenario->interfaceComesLater) {
        writeFirstSamples();
        if (HasFatalFailure()) {
            return;
        }
    }
    /* What the process holds with the stream running: a change that leaves the same interfaces leaves the same. */
    const int descriptorsBefore = ParticipantStandIns_entryCount("/proc/self/fd");
    const int udpSocketsBefore = ParticipantStandIns_udpSocketCount();
    const int threadsBefore = ParticipantStandIns_entryCount("/proc/self/task");
    uint32_t next = kBefore;
    for (const std::string &command : scenario->change) {
        if (command[0] == '~') {
            const DDS_Long wanted = atoi(command.c_str() + 1);
            ASSERT_TRUE(KeyedOctets_eventually(
                [&] { return AnnouncedLocators_count(participants[scenario->changedSide]) == wanted; }, kFollowBound))
                << "the changed side announces " << AnnouncedLocators_count(participants[scenario->changedSide])
                << " locators";
            ASSERT_EQ(KeyedOctets_write(writer, "k", next++), DDS_RETCODE_OK);
            continue;
        }
        if (command[0] != '=') {
            /* "@add" and "@del" name this process's batches of a burst. */
            const size_t at = command.find('@');
            const std::string arguments =
                at == std::string::npos ? command : command.substr(0, at) + burstBatchPath(command.c_str() + at + 1);
            ASSERT_TRUE(ip(arguments)) << arguments;
            continue;
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return AnnouncedLocators_holdOnly(participants[scenario->changedSide], "");
        })) << "the changed side still announces unicast locators in between";
        ASSERT_EQ(KeyedOctets_write(writer, "k", next++), DDS_RETCODE_OK);
    }
    if (scenario->interfaceComesLater) {
        writeFirstSamples();
        if (HasFatalFailure()) {
            return;
        }
    }
    /* Written at once: they wait in the writer's history until the path is back. */
    for (const uint32_t last = next + kAfter; next < last; ++next) {
        ASSERT_EQ(KeyedOctets_write(writer, "k", next), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] { return AnnouncedLocators_holdOnly(participants[scenario->changedSide], scenario->newAddress); },
        kFollowBound))
        << "the changed side does not announce " << scenario->newAddress << " alone";
    EXPECT_TRUE(KeyedOctets_eventually([&] { return takenAtLeast(next); }))
        << "after the change only " << took[0].size() << " and " << took[1].size() << " samples came in all";
    KeyedOctets_pause(0.2);
    takenAtLeast(0);
    std::vector<uint32_t> expected;
    for (uint32_t n = 0; n < next; ++n) {
        expected.push_back(n);
    }
    EXPECT_EQ(KeyedOctets_numbersByKey(took[0])["k"], expected) << "the unicast reader";
    EXPECT_EQ(KeyedOctets_numbersByKey(took[1])["k"], expected) << "the group's reader";
    if (!scenario->interfaceComesLater) {
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return ParticipantStandIns_entryCount("/proc/self/fd") == descriptorsBefore &&
                   ParticipantStandIns_udpSocketCount() == udpSocketsBefore &&
                   ParticipantStandIns_entryCount("/proc/self/task") == threadsBefore;
        })) << "descriptors "
            << descriptorsBefore << " then " << ParticipantStandIns_entryCount("/proc/self/fd") << ", UDP sockets "
            << udpSocketsBefore << " then " << ParticipantStandIns_udpSocketCount() << ", threads " << threadsBefore
            << " then " << ParticipantStandIns_entryCount("/proc/self/task");
    }
    EXPECT_TRUE(matched.writer == 2 && matched.reader == 1 && groupMatched.reader == 1)
        << "writer " << matched.writer << ", readers " << matched.reader << " and " << groupMatched.reader;

    for (const char *verb : {"add", "del"}) {
        unlink(burstBatchPath(verb).c_str());
    }
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[1], subscriber), DDS_RETCODE_OK);
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[side], topics[side]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[side]), DDS_RETCODE_OK);
    }
}

/* Runs only as the executed child of the deletion test above, inside its namespace. */
TEST(ParticipantInterfaceChangeChild, DeletedDuringABurst)
{
    if (getenv(kScenarioVariable) == nullptr) {
        GTEST_SKIP() << "runs inside a network namespace of its own only";
    }
    if (!makeNetwork(-1, false) || !writeBurstBatches(0)) {
        fflush(nullptr);
        _exit(kSkip);
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ChangingPair pair;
    makeChangingPair(factory, false, &pair);
    ASSERT_FALSE(HasFatalFailure());
    DDS_DomainParticipant *const *participants = pair.participants;
    DDS_Topic *const *topics = pair.topics;
    DDS_Publisher *publisher = pair.publisher;
    DDS_Subscriber *subscriber = pair.subscriber;
    MatchedCounts matched;
    ASSERT_NE(KeyedOctets_makeReliableWriter(publisher, topics[0], &matched), nullptr);
    ASSERT_NE(KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched), nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); })) << "no match";

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread changes([&] {
        while (!stop) {
            ip("-batch " + burstBatchPath("add"));
            ip("-batch " + burstBatchPath("del"));
            rounds++;
        }
    });
    /* Deleted once the first burst is on its way. */
    KeyedOctets_eventually([&] { return AnnouncedLocators_count(participants[0]) > 1 || rounds > 0; });
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[0], topics[0]), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[0]), DDS_RETCODE_OK);
    stop = true;
    changes.join();
    EXPECT_GT(rounds.load(), 0);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 0; })) << "the reader still matches";
    for (const char *verb : {"add", "del"}) {
        unlink(burstBatchPath(verb).c_str());
    }
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[1], subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[1], topics[1]), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[1]), DDS_RETCODE_OK);
}

} // namespace participant_interface_change_test
