/*
 * Participants and endpoints made and deleted again and again, creations that fail part way, and a second
 * participant discovered and deleted, with the builtin transports of each case: after each cycle the process holds
 * the descriptors, threads, UDP sockets and shared-memory objects (of the test's domain) it held before, and the
 * long-lived participant the records of its tables. Five cycles by default; QEL_RESOURCE_CYCLES_LONG runs fifty.
 * Creations made while the process is short of descriptors, threads or free participant indices, or /dev/shm is
 * unusable, either fail and leave nothing, or make entities that work.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/qos/TransportBuiltin.h"
#include "pres/participant/Participant.h"
#include "support/AnnouncedLocators.h"
#include "support/HeldMemory.h"
#include "support/OdbcTestDatabase.h"
#include "support/Sanitizers.h"
#include "support/SelfProcess.h"
#include "support/SharedMemoryOfDomain.h"
#include "support/TestDomain.h"
#include "support/ThreadNames.h"

namespace {

const char *const kCyclesType = "DDS::KeyedOctets";

int ResourceCycles_count()
{
    return getenv("QEL_RESOURCE_CYCLES_LONG") != nullptr ? 50 : 5;
}

/*
 * The heap is held in the long run only: the pools (the announcers' first) grow by a chunk now and then over the
 * first fifteen cycles or so, as what is in flight at one moment happens to need more.
 */
const int kResourceCyclesHeapWarmUp = 16;

bool ResourceCycles_heapHeld()
{
    return kHeldMemoryHeapCounted && ResourceCycles_count() > 3 * kResourceCyclesHeapWarmUp;
}

/* From span to span of the rounds measured, the least heap grows by no more than a few records at most. */
void ResourceCycles_expectHeapSteady(const std::vector<HeldMemoryRound> &rounds)
{
    std::string grown;
    long heapGrowth = 0;
    HeldMemory_growth(rounds, rounds.size() / 3, &grown, &heapGrowth);
    EXPECT_EQ(grown, "");
    EXPECT_LE(heapGrowth, 4096) << "heap at the end of each cycle: " << HeldMemory_heapTrace(rounds);
}

/* What the process holds now. */
struct ResourceCyclesHeld {
    int descriptors;
    int threads;
    int udpSockets;
    size_t sharedObjects;
    std::string sharedNames;
    /* What each descriptor names, to tell which one changed when the counts differ. */
    std::map<int, std::string> targets;
    /* The names of the threads, to tell which one came or went when the counts differ. */
    std::string threadNames;
};

/* The names the process's threads go by, sorted. */
std::string ResourceCycles_threadNames()
{
    std::string joined;
    for (const std::string &name : ThreadNames_ofProcess())
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

std::map<int, std::string> ResourceCycles_targets()
{
    std::map<int, std::string> targets;
    DIR *entries = opendir("/proc/self/fd");
    if (entries == nullptr)
        return targets;
    while (dirent *entry = readdir(entries)) {
        const int fd = atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == dirfd(entries))
            continue;
        char path[300];
        char target[256];
        snprintf(path, sizeof(path), "/proc/self/fd/%s", entry->d_name);
        const ssize_t length = readlink(path, target, sizeof(target) - 1);
        targets[fd] = length > 0 ? std::string(target, (size_t)length) : "?";
    }
    closedir(entries);
    return targets;
}

/* The descriptors that came, went or now name something else. */
std::string ResourceCycles_targetChanges(const std::map<int, std::string> &before,
                                         const std::map<int, std::string> &now)
{
    std::string changes;
    for (const auto &each : before) {
        const auto found = now.find(each.first);
        if (found == now.end())
            changes += " " + std::to_string(each.first) + ": " + each.second + " closed;";
        else if (found->second != each.second)
            changes += " " + std::to_string(each.first) + ": " + each.second + " now " + found->second + ";";
    }
    for (const auto &each : now) {
        if (before.count(each.first) == 0)
            changes += " " + std::to_string(each.first) + ": " + each.second + " opened;";
    }
    return changes;
}

std::string ResourceCycles_text(const ResourceCyclesHeld &held)
{
    return "descriptors " + std::to_string(held.descriptors) + ", threads " + std::to_string(held.threads) + " (" +
           held.threadNames + "), UDP sockets " + std::to_string(held.udpSockets) + ", shared objects " +
           std::to_string(held.sharedObjects) + " (" + held.sharedNames + ")";
}

ResourceCyclesHeld ResourceCycles_held(int domain)
{
    ResourceCyclesHeld held;
    held.threads = ParticipantStandIns_entryCount("/proc/self/task");
    held.threadNames = ResourceCycles_threadNames();
    held.descriptors = ParticipantStandIns_entryCount("/proc/self/fd");
    held.udpSockets = ParticipantStandIns_udpSocketCount();
    const std::vector<std::string> names = SharedMemory_ofDomain(domain);
    held.sharedObjects = names.size();
    for (const std::string &name : names)
        held.sharedNames += (held.sharedNames.empty() ? "" : " ") + name;
    held.targets = ResourceCycles_targets();
    return held;
}

bool ResourceCycles_same(const ResourceCyclesHeld &a, const ResourceCyclesHeld &b)
{
    return a.descriptors == b.descriptors && a.threads == b.threads && a.udpSockets == b.udpSockets &&
           a.sharedObjects == b.sharedObjects;
}

/*
 * What the process holds once it is back at before, or after ten seconds: a thread told to stop may still be leaving,
 * and a writer to a shared-memory port whose receiver went lets it go at its next send, the next announcement.
 */
void ResourceCycles_expectBack(int domain, const ResourceCyclesHeld &before)
{
    ResourceCyclesHeld held = ResourceCycles_held(domain);
    for (int waited = 0; !ResourceCycles_same(held, before) && waited < 1000; ++waited) {
        usleep(10000);
        held = ResourceCycles_held(domain);
    }
    EXPECT_TRUE(ResourceCycles_same(held, before))
        << "before: " << ResourceCycles_text(before) << "\nnow: " << ResourceCycles_text(held)
        << "\ndescriptors changed:" << ResourceCycles_targetChanges(before.targets, held.targets);
}

/* The builtin transports and discovery of one case. */
struct ResourceCyclesCase {
    const char *name;
    uint32_t transports;
    const char *peers;
    /* The default multicast receive address kept, and the UDP transports' multicast on. */
    bool multicast;
};

const ResourceCyclesCase kResourceCyclesCases[] = {
    {"UDPv4 and shared memory", DDS_TRANSPORTBUILTIN_MASK_DEFAULT, "builtin.udpv4://127.0.0.1", false},
    {"UDPv4, UDPv6 and shared memory with multicast", DDS_TRANSPORTBUILTIN_MASK_DEFAULT | DDS_TRANSPORTBUILTIN_UDPv6,
     "builtin.udpv4://127.0.0.1,builtin.udpv6://::1", true},
    {"peers of several indices over each transport", DDS_TRANSPORTBUILTIN_MASK_DEFAULT,
     "4@builtin.udpv4://127.0.0.1,[1-3]@builtin.udpv4://localhost,builtin.shmem://,239.255.0.1", false},
};

DDS_DomainParticipant *ResourceCycles_makeParticipant(DDS_DomainParticipantFactory *factory, int domain,
                                                      const ResourceCyclesCase &c, bool shortLease = false)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = c.transports;
    const auto add = [&qos](const char *name, const char *value) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE);
    };
    add("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    add("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    add("dds.transport.UDPv6.builtin.parent.allow_interfaces", "lo");
    add("dds.transport.UDPv6.builtin.ignore_loopback_interface", "0");
    if (!c.multicast) {
        add("dds.transport.UDPv6.builtin.multicast_enabled", "0");
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    }
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, c.peers, ',');
    qos.database.cleanup_period = {0, 10000000u};
    /* The announcers keep the disposed instance of every endpoint deleted unless told to purge it. */
    qos.discovery_config.publication_writer_data_lifecycle.autopurge_disposed_instances_delay = {0, 0u};
    qos.discovery_config.subscription_writer_data_lifecycle.autopurge_disposed_instances_delay = {0, 0u};
    if (shortLease) {
        /* Held to a lease of a second by others, and checking theirs every 200 ms. */
        qos.discovery_config.participant_liveliness_lease_duration = {1, 0u};
        qos.discovery_config.participant_liveliness_assert_period = {0, 250000000u};
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
    }
    return KeyedOctets_createParticipant(factory, domain, &qos, kCyclesType);
}

class ParticipantResourceCycles : public ::testing::TestWithParam<ResourceCyclesCase> {
protected:
    void SetUp() override
    {
        if (QEL_TEST_THREAD_SANITIZER)
            GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
        domain = TestDomain_for("ParticipantResourceCycles");
        ASSERT_GE(domain, 0) << "no test domain left";
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    int domain = -1;
};

/* A participant alone, made and deleted. */
TEST_P(ParticipantResourceCycles, AParticipantMadeAndDeleted)
{
    const ResourceCyclesCase &c = GetParam();
    ResourceCyclesHeld before{};
    for (int cycle = 0; cycle <= ResourceCycles_count(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        DDS_DomainParticipant *participant = ResourceCycles_makeParticipant(factory, domain, c);
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        if (cycle == 0) {
            ParticipantStandIns_quietThreadCount();
            before = ResourceCycles_held(domain);
        } else {
            ResourceCycles_expectBack(domain, before);
        }
        if (HasFailure())
            return;
    }
}

/*
 * A long-lived participant while a second one, with a writer and a reader matching the first's, is made, matched and
 * deleted: the first holds no more of it (descriptors, remote tables) once the deletion reached it. The heap is not
 * held here (SteadyMemory holds it over UDPv4): a pool of the first grows by a chunk at a cycle as late as the
 * fortieth, as what is in flight at one moment happens to need more.
 */
TEST_P(ParticipantResourceCycles, ASecondParticipantDiscoveredAndDeleted)
{
    const ResourceCyclesCase &c = GetParam();
    DDS_DomainParticipant *ours = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(ours, nullptr);
    DDS_Topic *ourTopic =
        DDS_DomainParticipant_create_topic(ours, "ResourceCycles", kCyclesType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *ourPublisher = DDS_DomainParticipant_create_publisher(ours, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *ourSubscriber =
        DDS_DomainParticipant_create_subscriber(ours, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    MatchedCounts our;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(ourPublisher, ourTopic, &our);
    DDS_DataReader *reader = KeyedOctets_makeReader(ourSubscriber, &ourTopic->description, &our);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(ours);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(ours);
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld before = ResourceCycles_held(domain);
    HeldMemoryTableCounts tablesBefore;
    for (int cycle = 0; cycle <= ResourceCycles_count(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        DDS_DomainParticipant *peer = ResourceCycles_makeParticipant(factory, domain, c);
        ASSERT_NE(peer, nullptr);
        DDS_Topic *peerTopic =
            DDS_DomainParticipant_create_topic(peer, "ResourceCycles", kCyclesType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *peerPublisher =
            DDS_DomainParticipant_create_publisher(peer, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *peerSubscriber =
            DDS_DomainParticipant_create_subscriber(peer, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        MatchedCounts theirs;
        DDS_DataWriter *theirWriter = KeyedOctets_makeReliableWriter(peerPublisher, peerTopic, &theirs);
        DDS_DataReader *theirReader = KeyedOctets_makeReader(peerSubscriber, &peerTopic->description, &theirs);
        ASSERT_NE(theirWriter, nullptr);
        ASSERT_NE(theirReader, nullptr);
        /* Each side's writer matches both readers, its own participant's and the other's. */
        ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(2) && theirs.both(2); }));
        ASSERT_EQ(KeyedOctets_write(theirWriter, "k", (uint32_t)cycle), DDS_RETCODE_OK);
        EXPECT_GE(KeyedOctets_takeUntil(reader, 1).size(), 1u);
        LoopbackParticipant_deleteWith(factory, peer, peerPublisher, peerSubscriber, peerTopic);
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return our.both(1) && HeldMemory_tableCounts(presentation->database, worker)["remoteParticipant"] == 0;
        }));
        std::vector<KeyedOctetsHeld> rest;
        KeyedOctets_readOrTake(reader, true, &rest);
        KeyedOctets_pause(0.3);
        if (cycle == 0) {
            tablesBefore = HeldMemory_tableCounts(presentation->database, worker);
        } else {
            ResourceCycles_expectBack(domain, before);
            const HeldMemoryTableCounts tables = HeldMemory_tableCounts(presentation->database, worker);
            for (const auto &table : tables) {
                const auto was = tablesBefore.find(table.first);
                EXPECT_LE(table.second, was == tablesBefore.end() ? 0 : was->second) << table.first;
            }
        }
        if (HasFailure())
            break;
    }
    LoopbackParticipant_deleteWith(factory, ours, ourPublisher, ourSubscriber, ourTopic);
}

/*
 * A participant creation that fails part way, with the default transports. A builtin transport that cannot be made
 * is left out, the participant made with the others.
 */
struct ResourceCyclesFailure {
    const char *name;
    bool made;
    /* Another participant holds index 0, which this one asks for: its ports are taken. */
    bool indexTaken;
    DDS_Long autoIdKind;
    const char *property;
    const char *value;
};

const ResourceCyclesFailure kResourceCyclesFailures[] = {
    {"a port already in use", false, true, 0, nullptr, nullptr},
    {"an inconsistent QoS", false, false, 5, nullptr, nullptr},
    {"a shared-memory transport it cannot make", true, false, 0, "dds.transport.shmem.builtin.receive_buffer_size",
     "1"},
    {"a presentation participant it cannot make", false, false, 0,
     "dds.domain_participant.max_announced_locator_list_size", "17"},
};

/* Each failing creation, again and again, leaves what the process held before it. */
TEST(ParticipantResourceCyclesFailures, ACreationThatFailsPartWayLeavesNothing)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    ResourceCyclesCase transports = kResourceCyclesCases[0];
    for (const ResourceCyclesFailure &f : kResourceCyclesFailures) {
        SCOPED_TRACE(f.name);
        DDS_DomainParticipant *holder = nullptr;
        if (f.indexTaken) {
            DDS_DomainParticipantQos qos;
            DDS_DomainParticipantQos_initialize(&qos);
            DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
            qos.wire_protocol.participant_id = 0;
            holder = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(holder, nullptr);
        }
        ParticipantStandIns_quietThreadCount();
        const ResourceCyclesHeld before = ResourceCycles_held(domain);
        const int32_t countBefore = factory->participantCount;
        for (int cycle = 0; cycle < ResourceCycles_count(); ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            DDS_DomainParticipantQos qos;
            DDS_DomainParticipantQos_initialize(&qos);
            DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
            qos.transport_builtin.mask = transports.transports;
            if (f.indexTaken)
                qos.wire_protocol.participant_id = 0;
            qos.wire_protocol.rtps_auto_id_kind = (DDS_RtpsAutoIdKind)f.autoIdKind;
            if (f.property != nullptr)
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, f.property, f.value, DDS_BOOLEAN_FALSE);
            DDS_DomainParticipant *made =
                DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
            DDS_DomainParticipantQos_finalize(&qos);
            EXPECT_EQ(made != nullptr, f.made);
            if (made != nullptr)
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK);
            EXPECT_EQ(factory->participantCount, countBefore);
            ResourceCycles_expectBack(domain, before);
            if (HasFailure())
                break;
        }
        if (holder != nullptr)
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, holder), DDS_RETCODE_OK);
        if (HasFailure())
            break;
    }
}

/*
 * The process held to a few free descriptors: the soft limit lowered and every descriptor under it but `spare` taken
 * by copies of /dev/null, until ResourceCycles_releaseDescriptors gives them back.
 */
struct ResourceCyclesDescriptorFill {
    rlimit saved;
    std::vector<int> fillers;
};

bool ResourceCycles_fillDescriptors(ResourceCyclesDescriptorFill *fill, int spare)
{
    if (getrlimit(RLIMIT_NOFILE, &fill->saved) != 0)
        return false;
    rlimit lowered = fill->saved;
    lowered.rlim_cur = 1024;
    if (lowered.rlim_cur > fill->saved.rlim_cur || setrlimit(RLIMIT_NOFILE, &lowered) != 0)
        return false;
    for (;;) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        fill->fillers.push_back(fd);
    }
    for (int each = 0; each < spare && !fill->fillers.empty(); ++each) {
        close(fill->fillers.back());
        fill->fillers.pop_back();
    }
    return true;
}

void ResourceCycles_releaseDescriptors(ResourceCyclesDescriptorFill *fill)
{
    for (int fd : fill->fillers)
        close(fd);
    fill->fillers.clear();
    setrlimit(RLIMIT_NOFILE, &fill->saved);
}

/*
 * The participant's tables hold the records they held before, once a deletion's records have gone (some go at the
 * next clean-up of its database, later on a loaded machine).
 */
void ResourceCycles_expectTablesBack(PRESParticipant *presentation, REDAWorker *worker,
                                     const HeldMemoryTableCounts &before)
{
    HeldMemoryTableCounts now;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        now = HeldMemory_tableCounts(presentation->database, worker);
        return now == before;
    })) << HeldMemory_tableChanges(before, now);
}

/* One side of an exchange: a reliable writer and a reader of one topic, of one participant. */
struct ResourceCyclesSide {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    MatchedCounts matched;
};

bool ResourceCycles_makeSide(ResourceCyclesSide *side, DDS_DomainParticipant *participant)
{
    side->participant = participant;
    side->topic = DDS_DomainParticipant_create_topic(participant, "ResourceCycles", kCyclesType, &DDS_TOPIC_QOS_DEFAULT,
                                                     nullptr, 0);
    side->publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    side->subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    if (side->topic == nullptr || side->publisher == nullptr || side->subscriber == nullptr)
        return false;
    side->writer = KeyedOctets_makeReliableWriter(side->publisher, side->topic, &side->matched);
    side->reader = KeyedOctets_makeReader(side->subscriber, &side->topic->description, &side->matched);
    return side->writer != nullptr && side->reader != nullptr;
}

/*
 * The participant discovers a second one made now and exchanges a sample with it each way, as any participant does;
 * the second one is deleted again, the endpoints made on the participant too.
 */
void ResourceCycles_expectExchange(DDS_DomainParticipantFactory *factory, int domain, const ResourceCyclesCase &c,
                                   DDS_DomainParticipant *participant)
{
    ResourceCyclesSide ours;
    ResourceCyclesSide theirs;
    DDS_DomainParticipant *peer = ResourceCycles_makeParticipant(factory, domain, c);
    EXPECT_NE(peer, nullptr);
    if (peer != nullptr && ResourceCycles_makeSide(&ours, participant) && ResourceCycles_makeSide(&theirs, peer)) {
        /* Each side's writer matches both readers, its own participant's and the other's. */
        EXPECT_TRUE(KeyedOctets_eventually([&] { return ours.matched.both(2) && theirs.matched.both(2); }))
            << "ours matched " << ours.matched.writer << " and " << ours.matched.reader << ", theirs "
            << theirs.matched.writer << " and " << theirs.matched.reader;
        EXPECT_EQ(KeyedOctets_write(ours.writer, "ours", 1), DDS_RETCODE_OK);
        EXPECT_EQ(KeyedOctets_write(theirs.writer, "theirs", 2), DDS_RETCODE_OK);
        /* Each reader takes its own participant's sample and the other's. */
        EXPECT_EQ(KeyedOctets_takeUntil(ours.reader, 2).size(), 2u);
        EXPECT_EQ(KeyedOctets_takeUntil(theirs.reader, 2).size(), 2u);
    } else {
        ADD_FAILURE() << "the endpoints of the exchange could not be made";
    }
    if (peer != nullptr)
        LoopbackParticipant_deleteWith(factory, peer, theirs.publisher, theirs.subscriber, theirs.topic);
    LoopbackParticipant_deleteGroups(participant, ours.publisher, ours.subscriber);
    if (ours.topic != nullptr)
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, ours.topic), DDS_RETCODE_OK);
}

/*
 * A participant made while the process has only a few descriptors free, from none to more than a participant takes:
 * a creation that cannot have the descriptors it needs fails and leaves none of them, nor a thread or shared-memory
 * object; one that succeeds (perhaps without a transport it could not make) discovers and is discovered, and once
 * deleted leaves nothing either. A participant made once the descriptors are back has both transports again.
 */
TEST(ParticipantResourceCyclesFailures, ACreationShortOfDescriptorsLeavesNothing)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    const ResourceCyclesCase &c = kResourceCyclesCases[0];
    DDS_DomainParticipant *whole = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, whole), DDS_RETCODE_OK);
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld before = ResourceCycles_held(domain);
    whole = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(whole, nullptr);
    /* Three more once its first announcement opened the shared-memory port it sends to. */
    const int taken = ResourceCycles_held(domain).descriptors - before.descriptors;
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, whole), DDS_RETCODE_OK);
    ResourceCycles_expectBack(domain, before);
    for (int spare = 0; spare <= taken + 5; ++spare) {
        SCOPED_TRACE("descriptors free " + std::to_string(spare) + " of the " + std::to_string(taken) +
                     " a participant takes");
        ResourceCyclesDescriptorFill fill;
        ASSERT_TRUE(ResourceCycles_fillDescriptors(&fill, spare));
        DDS_DomainParticipant *made = ResourceCycles_makeParticipant(factory, domain, c);
        ResourceCycles_releaseDescriptors(&fill);
        if (made != nullptr) {
            ResourceCycles_expectExchange(factory, domain, c, made);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK);
        }
        ResourceCycles_expectBack(domain, before);
        if (HasFailure())
            break;
    }
    whole = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(AnnouncedLocators_count(whole), 2);
    ResourceCycles_expectExchange(factory, domain, c, whole);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, whole), DDS_RETCODE_OK);
    ResourceCycles_expectBack(domain, before);
}

/* Which port of every participant index other sockets take: the discovery one or the user-data one. */
struct ResourceCyclesTakenPorts {
    const char *name;
    int offset;
};

const ResourceCyclesTakenPorts kResourceCyclesTakenPorts[] = {
    {"every index's discovery port taken", 10},
    {"every index's user-data port taken", 11},
};

/* The last participant index a domain's ports leave room for. */
const int kResourceCyclesLastIndex = 119;

/*
 * Every participant index of the domain has a port that another socket took: the automatic choice of an index runs
 * out, the creation fails and leaves nothing behind. Once two indices' ports are free again, a participant is made on
 * the first of them and exchanges samples with another one, made on the second.
 */
TEST(ParticipantResourceCyclesFailures, EveryParticipantIndexTaken)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    const ResourceCyclesCase &c = kResourceCyclesCases[0];
    for (const ResourceCyclesTakenPorts &t : kResourceCyclesTakenPorts) {
        SCOPED_TRACE(t.name);
        std::vector<int> sockets;
        for (int index = 0; index <= kResourceCyclesLastIndex; ++index) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons((uint16_t)(7400 + 250 * domain + t.offset + 2 * index));
            ASSERT_EQ(bind(fd, (const sockaddr *)&address, sizeof(address)), 0) << "index " << index;
            sockets.push_back(fd);
        }
        ParticipantStandIns_quietThreadCount();
        const ResourceCyclesHeld before = ResourceCycles_held(domain);
        const int32_t countBefore = factory->participantCount;
        EXPECT_EQ(ResourceCycles_makeParticipant(factory, domain, c), nullptr);
        EXPECT_EQ(factory->participantCount, countBefore);
        ResourceCycles_expectBack(domain, before);
        /* Within the indices the initial peers name, so that the two find each other. */
        const int firstFree = 2;
        close(sockets[firstFree]);
        close(sockets[firstFree + 1]);
        sockets[firstFree] = sockets[firstFree + 1] = -1;
        DDS_DomainParticipant *made = ResourceCycles_makeParticipant(factory, domain, c);
        EXPECT_NE(made, nullptr);
        if (made != nullptr) {
            EXPECT_EQ(made->participantIndex, firstFree);
            ResourceCycles_expectExchange(factory, domain, c, made);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK);
        }
        for (int fd : sockets)
            if (fd >= 0)
                close(fd);
        if (HasFailure())
            break;
    }
}

/* A writer and a reader of one kind; "" for a reader of the content-filtered topic. */
struct ResourceCyclesEndpoint {
    const char *name;
    DDS_ReliabilityQosPolicyKind reliability;
    DDS_HistoryQosPolicyKind history;
    DDS_DurabilityQosPolicyKind durability;
    bool asynchronous;
    /* A database-backed writer history on the SQLite file of the test database. */
    bool database;
    bool filtered;
};

const ResourceCyclesEndpoint kResourceCyclesEndpoints[] = {
    {"reliable", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS, DDS_VOLATILE_DURABILITY_QOS, false, false,
     false},
    {"best effort", DDS_BEST_EFFORT_RELIABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS, DDS_VOLATILE_DURABILITY_QOS, false,
     false, false},
    {"keep all, transient local", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_ALL_HISTORY_QOS,
     DDS_TRANSIENT_LOCAL_DURABILITY_QOS, false, false, false},
    {"asynchronous", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS, DDS_VOLATILE_DURABILITY_QOS, true, false,
     false},
    {"database history", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_ALL_HISTORY_QOS, DDS_TRANSIENT_LOCAL_DURABILITY_QOS,
     false, true, false},
    {"content-filtered reader", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS, DDS_VOLATILE_DURABILITY_QOS,
     false, false, true},
};

/*
 * One participant of the default transports makes a publisher, a subscriber, a topic and a content-filtered topic,
 * a writer and a reader of each kind, writes a sample on each writer and takes it, and deletes them all, cycle after
 * cycle: nothing of a cycle is left, not a descriptor, a thread, a record of its tables or (beyond a slack) the heap.
 */
TEST(ParticipantResourceCyclesEndpoints, EndpointsOfEveryKindMadeAndDeleted)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    DDS_DomainParticipant *participant = ResourceCycles_makeParticipant(factory, domain, kResourceCyclesCases[0]);
    ASSERT_NE(participant, nullptr);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    ResourceCyclesHeld before{};
    HeldMemoryTableCounts tablesBefore;
    std::vector<HeldMemoryRound> rounds;
    const bool heapHeld = ResourceCycles_heapHeld();
    const int cycles = ResourceCycles_count() + 1;
    rounds.reserve((size_t)cycles);
    long ownBytes = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "ResourceCycles", kCyclesType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, "ResourceCyclesFiltered", topic, "key <> 'none'", &parameters, "DDSSQL");
        ASSERT_NE(filtered, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        std::vector<DDS_DataWriter *> writers;
        std::vector<DDS_DataReader *> readers;
        /* The first reader's, a reliable one that every reliable writer matches; the others' */
        MatchedCounts firstMatched, matched;
        MatchedCounts writerMatched[sizeof(kResourceCyclesEndpoints) / sizeof(kResourceCyclesEndpoints[0])];
        std::vector<const ResourceCyclesEndpoint *> made;
        size_t reliableWriters = 0;
        for (const ResourceCyclesEndpoint &e : kResourceCyclesEndpoints) {
            reliableWriters += e.reliability == DDS_RELIABLE_RELIABILITY_QOS ? 1 : 0;
            made.push_back(&e);
            SCOPED_TRACE(e.name);
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "ResourceCycles"),
                      DDS_RETCODE_OK);
            qos.reliability.kind = e.reliability;
            qos.history.kind = e.history;
            qos.durability.kind = e.durability;
            if (e.asynchronous)
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            if (e.database) {
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.plugin_name",
                                                         "dds.data_writer.history.odbc_plugin.builtin",
                                                         DDS_BOOLEAN_FALSE);
                DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                         "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                                         OdbcTestDatabase::sqliteDsn, DDS_BOOLEAN_FALSE);
            }
            DDS_DataWriterListener listener = {};
            listener.listener_data = &writerMatched[writers.size()];
            listener.on_publication_matched = MatchedCounts_onPublicationMatched;
            DDS_DataWriter *writer =
                DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
            DDS_DataWriterQos_finalize(&qos);
            ASSERT_NE(writer, nullptr);
            writers.push_back(writer);
            DDS_DataReader *reader =
                KeyedOctets_makeReader(subscriber, e.filtered ? &filtered->description : &topic->description,
                                       readers.empty() ? &firstMatched : &matched, [&](DDS_DataReaderQos &q) {
                                           q.reliability.kind = e.reliability;
                                           q.durability.kind = e.durability;
                                       });
            ASSERT_NE(reader, nullptr);
            readers.push_back(reader);
        }
        /* Each writer has seen the readers whose reliability and durability it offers: they get what it writes now. */
        std::vector<int> writerMatches(made.size(), 0);
        for (size_t w = 0; w < made.size(); ++w)
            for (const ResourceCyclesEndpoint *r : made)
                writerMatches[w] += made[w]->reliability >= r->reliability && made[w]->durability >= r->durability;
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            for (size_t w = 0; w < writers.size(); ++w)
                if (writerMatched[w].writer != writerMatches[w])
                    return false;
            return firstMatched.reader == (int)reliableWriters;
        }));
        for (size_t w = 0; w < writers.size(); ++w)
            ASSERT_EQ(KeyedOctets_write(writers[w], "k" + std::to_string(w), (uint32_t)cycle), DDS_RETCODE_OK);
        EXPECT_GE(KeyedOctets_takeUntil(readers[0], reliableWriters).size(), reliableWriters);
        LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
        EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
        KeyedOctets_pause(0.1);
        if (cycle == 0) {
            ParticipantStandIns_quietThreadCount();
            before = ResourceCycles_held(domain);
            tablesBefore = HeldMemory_tableCounts(presentation->database, worker);
        } else {
            ResourceCycles_expectBack(domain, before);
            EXPECT_EQ(HeldMemory_tableCounts(presentation->database, worker), tablesBefore);
            if (heapHeld && cycle > kResourceCyclesHeapWarmUp)
                HeldMemory_measure(&rounds, &ownBytes, presentation->database, worker);
        }
        if (HasFailure())
            break;
    }
    if (!HasFailure() && heapHeld)
        ResourceCycles_expectHeapSteady(rounds);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

/*
 * A writer whose enabling fails, again and again (its database history names a data source there is none of):
 * nothing of an attempt is left, not a connection's descriptor, a thread or a record.
 */
TEST(ParticipantResourceCyclesEndpoints, AWriterWhoseEnablingFailsLeavesNothing)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    OdbcTestDatabase::instance();
    DDS_DomainParticipant *participant = ResourceCycles_makeParticipant(factory, domain, kResourceCyclesCases[0]);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "ResourceCycles", kCyclesType,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(publisher, nullptr);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld before = ResourceCycles_held(domain);
    const HeldMemoryTableCounts tablesBefore = HeldMemory_tableCounts(presentation->database, worker);
    for (int cycle = 0; cycle < ResourceCycles_count(); ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "ResourceCycles"),
                  DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.plugin_name",
                                                 "dds.data_writer.history.odbc_plugin.builtin", DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                                 "QelNoSuchDataSource", DDS_BOOLEAN_FALSE);
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0), nullptr);
        DDS_DataWriterQos_finalize(&qos);
        ResourceCycles_expectBack(domain, before);
        EXPECT_EQ(HeldMemory_tableCounts(presentation->database, worker), tablesBefore);
        if (HasFailure())
            break;
    }
    LoopbackParticipant_deleteWith(factory, participant, publisher, nullptr, topic);
}

/* An endpoint that takes descriptors of its own when it is made. */
struct ResourceCyclesShortEndpoint {
    const char *name;
    /* A writer of this QoS written to a reader of the participant's, or (null) a reader of the other. */
    void (*adjustWriter)(DDS_DataWriterQos *qos);
    void (*adjustReader)(DDS_DataReaderQos *qos, int domain);
};

const ResourceCyclesShortEndpoint kResourceCyclesShortEndpoints[] = {
    {"a writer of a database history",
     [](DDS_DataWriterQos *qos) {
         qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
         qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
         DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.data_writer.history.plugin_name",
                                                  "dds.data_writer.history.odbc_plugin.builtin", DDS_BOOLEAN_FALSE);
         DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                                  OdbcTestDatabase::sqliteDsn, DDS_BOOLEAN_FALSE);
     },
     nullptr},
    {"an asynchronous writer",
     [](DDS_DataWriterQos *qos) { qos->publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS; }, nullptr},
    {"a reader with a unicast port of its own", nullptr,
     [](DDS_DataReaderQos *qos, int domain) {
         /* A port of the domain no participant index takes. */
         DDS_TransportUnicastSettingsSeq_ensure_length(&qos->unicast.value, 1, 1);
         DDS_TransportUnicastSettingsSeq_get_reference(&qos->unicast.value, 0)->receive_port = 7400 + 250 * domain + 5;
     }},
};

/*
 * A writer or reader that needs descriptors of its own (a database connection, a receive port), made while the
 * process has only a few free, from none to more than it takes: a creation that fails leaves none of them, nor a
 * thread or a record; one that succeeds delivers what is written.
 */
TEST(ParticipantResourceCyclesEndpoints, AnEndpointShortOfDescriptorsLeavesNothing)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    DDS_DomainParticipant *participant = ResourceCycles_makeParticipant(factory, domain, kResourceCyclesCases[0]);
    ASSERT_NE(participant, nullptr);
    ResourceCyclesSide side;
    ASSERT_TRUE(ResourceCycles_makeSide(&side, participant));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return side.matched.both(1); }));
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    uint32_t number = 0;
    for (const ResourceCyclesShortEndpoint &e : kResourceCyclesShortEndpoints) {
        SCOPED_TRACE(e.name);
        const auto make = [&](MatchedCounts *matched) -> void * {
            if (e.adjustWriter != nullptr) {
                DDS_DataWriterQos qos;
                DDS_DataWriterQos_initialize(&qos);
                DDS_Publisher_get_default_datawriter_qos_w_topic_name(side.publisher, &qos, "ResourceCycles");
                qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                e.adjustWriter(&qos);
                DDS_DataWriterListener listener = {};
                listener.listener_data = matched;
                listener.on_publication_matched = MatchedCounts_onPublicationMatched;
                DDS_DataWriter *writer = DDS_Publisher_create_datawriter(side.publisher, side.topic, &qos, &listener,
                                                                         DDS_PUBLICATION_MATCHED_STATUS);
                DDS_DataWriterQos_finalize(&qos);
                return writer;
            }
            DDS_DataReader *reader = KeyedOctets_makeReader(side.subscriber, &side.topic->description, matched,
                                                            [&](DDS_DataReaderQos &q) { e.adjustReader(&q, domain); });
            return reader;
        };
        const auto remove = [&](void *made) {
            if (e.adjustWriter != nullptr)
                EXPECT_EQ(DDS_Publisher_delete_datawriter(side.publisher, (DDS_DataWriter *)made), DDS_RETCODE_OK);
            else
                EXPECT_EQ(DDS_Subscriber_delete_datareader(side.subscriber, (DDS_DataReader *)made), DDS_RETCODE_OK);
        };
        /*
         * What one made with every descriptor it wants takes. The receive threads a port of its own brings stay
         * with the participant once the port goes, to serve the next: the count before is taken after the first.
         */
        MatchedCounts wholeMatched;
        void *whole = make(&wholeMatched);
        ASSERT_NE(whole, nullptr);
        remove(whole);
        ParticipantStandIns_quietThreadCount();
        const ResourceCyclesHeld before = ResourceCycles_held(domain);
        const HeldMemoryTableCounts tablesBefore = HeldMemory_tableCounts(presentation->database, worker);
        whole = make(&wholeMatched);
        ASSERT_NE(whole, nullptr);
        const int taken = ResourceCycles_held(domain).descriptors - before.descriptors;
        remove(whole);
        ResourceCycles_expectBack(domain, before);
        for (int spare = 0; spare <= taken + 2; ++spare) {
            SCOPED_TRACE("descriptors free " + std::to_string(spare) + " of the " + std::to_string(taken) +
                         " it takes");
            MatchedCounts matched;
            ResourceCyclesDescriptorFill fill;
            ASSERT_TRUE(ResourceCycles_fillDescriptors(&fill, spare));
            void *made = make(&matched);
            ResourceCycles_releaseDescriptors(&fill);
            if (made != nullptr) {
                /* It matches the other side's endpoint, and a sample written reaches the reader. */
                const bool writer = e.adjustWriter != nullptr;
                EXPECT_TRUE(KeyedOctets_eventually([&] {
                    return (writer ? matched.writer : matched.reader) == 1 &&
                           (writer ? side.matched.reader : side.matched.writer) == 2;
                }));
                ++number;
                EXPECT_EQ(KeyedOctets_write(writer ? (DDS_DataWriter *)made : side.writer, "short", number),
                          DDS_RETCODE_OK);
                EXPECT_GE(KeyedOctets_takeUntil(writer ? side.reader : (DDS_DataReader *)made, 1).size(), 1u);
                std::vector<KeyedOctetsHeld> rest;
                KeyedOctets_readOrTake(side.reader, true, &rest);
                remove(made);
                EXPECT_TRUE(KeyedOctets_eventually([&] { return side.matched.both(1); }));
            }
            ResourceCycles_expectBack(domain, before);
            ResourceCycles_expectTablesBack(presentation, worker, tablesBefore);
            if (HasFailure())
                break;
        }
        if (HasFailure())
            break;
    }
    LoopbackParticipant_deleteWith(factory, participant, side.publisher, side.subscriber, side.topic);
}

/* Runs the named child test of this program with the variable set: it ends within five minutes and passes. */
void ResourceCycles_expectChildPasses(const char *filter, const char *variable, const std::string &value)
{
    const pid_t child = SelfProcess_start("test_dds_domain", filter, variable, value);
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(SelfProcess_awaitExit(child, 300, &status)) << "the child did not end within five minutes";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are in its output";
}

/* What the child of the thread-limit test runs: the environment variable gives its domain. */
const char *const kResourceCyclesThreadsVariable = "QEL_RESOURCE_CYCLES_THREADS_DOMAIN";

/*
 * The child's user, one per test domain: one no other process runs as (another run of this test has another domain),
 * so that the threads it may start are the child's own and the limit on them counts only those.
 */
const uid_t kResourceCyclesThreadsUserBase = 54144;

/* The threads the process may start from now on: the limit on its user's set to what it runs now and `more`. */
bool ResourceCycles_limitThreads(int more)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NPROC, &limit) != 0)
        return false;
    const int running = ParticipantStandIns_entryCount("/proc/self/task");
    if (running < 0)
        return false;
    limit.rlim_cur = more < 0 ? limit.rlim_max : (rlim_t)(running + more);
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

/*
 * A participant, and an asynchronous writer, made while the process may start only a few threads more, from none to
 * as many as it takes: a creation that cannot start a thread fails and leaves none of what it made behind; one that
 * succeeds runs all of its threads and exchanges samples. Run in a child process, under a user of its own, so that
 * the limit neither binds this program nor counts others' threads.
 */
TEST(ParticipantResourceCyclesThreads, ACreationShortOfThreadsLeavesNothing)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    if (geteuid() != 0)
        GTEST_SKIP() << "the child needs to change its user";
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    ResourceCycles_expectChildPasses("ParticipantResourceCyclesThreads.Child", kResourceCyclesThreadsVariable,
                                     std::to_string(domain));
}

/* The child: the creations, each with a few threads more allowed than the one before. */
TEST(ParticipantResourceCyclesThreads, Child)
{
    const char *domainText = getenv(kResourceCyclesThreadsVariable);
    if (domainText == nullptr)
        GTEST_SKIP() << "run by the thread-limit test only";
    const int domain = atoi(domainText);
    const uid_t user = kResourceCyclesThreadsUserBase + (uid_t)domain;
    ASSERT_EQ(setresgid(user, user, user), 0);
    ASSERT_EQ(setresuid(user, user, user), 0);
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const ResourceCyclesCase &c = kResourceCyclesCases[0];
    DDS_DomainParticipant *whole = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, whole), DDS_RETCODE_OK);
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld before = ResourceCycles_held(domain);
    whole = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(whole, nullptr);
    const int taken = ParticipantStandIns_entryCount("/proc/self/task") - before.threads;
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, whole), DDS_RETCODE_OK);
    ResourceCycles_expectBack(domain, before);
    for (int more = 0; more <= taken + 1; ++more) {
        SCOPED_TRACE("threads allowed " + std::to_string(more) + " of the " + std::to_string(taken) +
                     " a participant runs");
        ASSERT_TRUE(ResourceCycles_limitThreads(more));
        DDS_DomainParticipant *made = ResourceCycles_makeParticipant(factory, domain, c);
        const int running = ParticipantStandIns_entryCount("/proc/self/task");
        ASSERT_TRUE(ResourceCycles_limitThreads(-1));
        if (more > taken)
            EXPECT_NE(made, nullptr) << "made with every thread it runs allowed";
        if (made != nullptr) {
            EXPECT_EQ(running - before.threads, taken) << ResourceCycles_threadNames();
            ResourceCycles_expectExchange(factory, domain, c, made);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK);
        }
        ResourceCycles_expectBack(domain, before);
        if (HasFailure())
            break;
    }
    /* The asynchronous writer's publishing thread. */
    DDS_DomainParticipant *participant = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(participant, nullptr);
    ResourceCyclesSide side;
    ASSERT_TRUE(ResourceCycles_makeSide(&side, participant));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return side.matched.both(1); }));
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld withSide = ResourceCycles_held(domain);
    const HeldMemoryTableCounts tablesBefore = HeldMemory_tableCounts(presentation->database, worker);
    for (int more = 0; more <= 2; ++more) {
        SCOPED_TRACE("threads allowed " + std::to_string(more) + " for an asynchronous writer");
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos_w_topic_name(side.publisher, &qos, "ResourceCycles");
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        MatchedCounts matched;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &matched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        ASSERT_TRUE(ResourceCycles_limitThreads(more));
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(side.publisher, side.topic, &qos, &listener,
                                                                 DDS_PUBLICATION_MATCHED_STATUS);
        const int running = ParticipantStandIns_entryCount("/proc/self/task");
        ASSERT_TRUE(ResourceCycles_limitThreads(-1));
        DDS_DataWriterQos_finalize(&qos);
        if (more > 1)
            EXPECT_NE(writer, nullptr) << "made with its thread allowed";
        if (writer != nullptr) {
            EXPECT_GT(running, withSide.threads) << "the writer publishes from a thread of its own";
            EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 1; }));
            EXPECT_EQ(KeyedOctets_write(writer, "asynchronous", 1), DDS_RETCODE_OK);
            EXPECT_GE(KeyedOctets_takeUntil(side.reader, 1).size(), 1u);
            EXPECT_EQ(DDS_Publisher_delete_datawriter(side.publisher, writer), DDS_RETCODE_OK);
        }
        ResourceCycles_expectBack(domain, withSide);
        ResourceCycles_expectTablesBack(presentation, worker, tablesBefore);
        if (HasFailure())
            break;
    }
    LoopbackParticipant_deleteWith(factory, participant, side.publisher, side.subscriber, side.topic);
}

/* What the child of the shared-memory test runs: the environment variable gives its domain and its case. */
const char *const kResourceCyclesSharedMemoryVariable = "QEL_RESOURCE_CYCLES_SHARED_MEMORY";

/* The shared memory the child's participants find: a file system of their own over /dev/shm. */
struct ResourceCyclesSharedMemoryCase {
    const char *name;
    unsigned long flags;
    const char *options;
};

const ResourceCyclesSharedMemoryCase kResourceCyclesSharedMemoryCases[] = {
    {"a few KiB of shared memory left", 0, "size=8k"},
    {"shared memory that cannot be written", MS_RDONLY, "size=1m"},
};

/*
 * Participants made where /dev/shm is full or cannot be written, in a child process with a mount namespace of its
 * own: each is made without the shared-memory transport, announces only its UDP locator, exchanges samples with
 * another one and leaves nothing behind. Once /dev/shm is the host's again, a participant has both transports.
 */
TEST(ParticipantResourceCyclesSharedMemory, AParticipantWithoutUsableSharedMemoryRunsOverUdp)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    if (geteuid() != 0)
        GTEST_SKIP() << "the child needs to mount a file system";
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    for (size_t each = 0; each < sizeof(kResourceCyclesSharedMemoryCases) / sizeof(kResourceCyclesSharedMemoryCases[0]);
         ++each) {
        SCOPED_TRACE(kResourceCyclesSharedMemoryCases[each].name);
        ResourceCycles_expectChildPasses("ParticipantResourceCyclesSharedMemory.Child",
                                         kResourceCyclesSharedMemoryVariable,
                                         std::to_string(domain) + "," + std::to_string(each));
        if (HasFatalFailure())
            return;
    }
}

/* The child: participants with /dev/shm of its case, then with the host's again. */
TEST(ParticipantResourceCyclesSharedMemory, Child)
{
    const char *text = getenv(kResourceCyclesSharedMemoryVariable);
    if (text == nullptr)
        GTEST_SKIP() << "run by the shared-memory test only";
    int domain = -1;
    size_t each = 0;
    ASSERT_EQ(sscanf(text, "%d,%zu", &domain, &each), 2);
    const ResourceCyclesSharedMemoryCase &s = kResourceCyclesSharedMemoryCases[each];
    ASSERT_EQ(unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(mount("tmpfs", "/dev/shm", "tmpfs", s.flags, s.options), 0) << strerror(errno);
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const ResourceCyclesCase &c = kResourceCyclesCases[0];
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld before = ResourceCycles_held(domain);
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        DDS_DomainParticipant *made = ResourceCycles_makeParticipant(factory, domain, c);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(AnnouncedLocators_count(made), 1);
        ResourceCycles_expectExchange(factory, domain, c, made);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK);
        ResourceCycles_expectBack(domain, before);
    }
    ASSERT_EQ(umount("/dev/shm"), 0) << strerror(errno);
    DDS_DomainParticipant *made = ResourceCycles_makeParticipant(factory, domain, c);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(AnnouncedLocators_count(made), 2);
    ResourceCycles_expectExchange(factory, domain, c, made);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, made), DDS_RETCODE_OK);
}

/* What the killed peer's process runs: the environment variable gives its domain. */
const char *const kResourceCyclesPeerVariable = "QEL_RESOURCE_CYCLES_PEER_DOMAIN";

/*
 * A participant in another process, with a writer and a reader matching ours, killed once matched: it says nothing
 * on its way out, and goes from ours with its lease. Once gone, ours holds what it held before.
 */
TEST(ParticipantResourceCyclesLease, ARemoteParticipantKilledWhileMatchedGoesWithItsLease)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *ours = ResourceCycles_makeParticipant(factory, domain, kResourceCyclesCases[0], true);
    ASSERT_NE(ours, nullptr);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(ours, "ResourceCycles", kCyclesType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(ours, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(ours, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    MatchedCounts our;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &our);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &our);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return our.both(1); }));
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(ours);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(ours);
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld before = ResourceCycles_held(domain);
    const HeldMemoryTableCounts tablesBefore = HeldMemory_tableCounts(presentation->database, worker);
    const int cycles = getenv("QEL_RESOURCE_CYCLES_LONG") != nullptr ? 10 : 2;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const pid_t peer = SelfProcess_start("test_dds_domain", "ParticipantResourceCyclesLease.Peer",
                                             kResourceCyclesPeerVariable, std::to_string(domain));
        ASSERT_GT(peer, 0);
        const bool matched = KeyedOctets_eventually([&] { return our.both(2); });
        std::vector<KeyedOctetsHeld> taken;
        const bool heard = matched && KeyedOctets_eventually([&] {
                               KeyedOctets_readOrTake(reader, true, &taken);
                               return !taken.empty();
                           });
        kill(peer, SIGKILL);
        waitpid(peer, nullptr, 0);
        ASSERT_TRUE(matched);
        EXPECT_TRUE(heard);
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return our.both(1) && HeldMemory_tableCounts(presentation->database, worker)["remoteParticipant"] == 0;
        }));
        KeyedOctets_readOrTake(reader, true, &taken);
        KeyedOctets_pause(0.3);
        ResourceCycles_expectBack(domain, before);
        EXPECT_EQ(HeldMemory_tableCounts(presentation->database, worker), tablesBefore);
        if (HasFailure())
            break;
    }
    LoopbackParticipant_deleteWith(factory, ours, publisher, subscriber, topic);
}

/*
 * A participant in another process comes while ours has no descriptor free, so that ours cannot open what it needs
 * to reach it (its shared-memory ports): once the descriptors are back, the two match and a sample of the other's
 * arrives.
 */
TEST(ParticipantResourceCyclesLease, ARemoteParticipantMetWhileShortOfDescriptorsIsReachedOnceTheyAreBack)
{
    if (QEL_TEST_THREAD_SANITIZER)
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const int domain = TestDomain_for("ParticipantResourceCycles");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *ours = ResourceCycles_makeParticipant(factory, domain, kResourceCyclesCases[0], true);
    ASSERT_NE(ours, nullptr);
    ResourceCyclesSide side;
    ASSERT_TRUE(ResourceCycles_makeSide(&side, ours));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return side.matched.both(1); }));
    ParticipantStandIns_quietThreadCount();
    const ResourceCyclesHeld before = ResourceCycles_held(domain);
    ResourceCyclesDescriptorFill fill;
    ASSERT_TRUE(ResourceCycles_fillDescriptors(&fill, 0));
    const pid_t peer = SelfProcess_start("test_dds_domain", "ParticipantResourceCyclesLease.Peer",
                                         kResourceCyclesPeerVariable, std::to_string(domain));
    /* Its announcements and data come in meanwhile. */
    KeyedOctets_pause(3);
    ResourceCycles_releaseDescriptors(&fill);
    ASSERT_GT(peer, 0);
    const bool matched = KeyedOctets_eventually([&] { return side.matched.both(2); });
    std::vector<KeyedOctetsHeld> taken;
    const bool heard = matched && KeyedOctets_eventually([&] {
                           KeyedOctets_readOrTake(side.reader, true, &taken);
                           for (const KeyedOctetsHeld &each : taken)
                               if (each.key == "peer")
                                   return true;
                           return false;
                       });
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
    EXPECT_TRUE(matched) << "ours matched " << side.matched.writer << " and " << side.matched.reader;
    EXPECT_TRUE(heard);
    /*
     * Gone with its lease, the killed peer leaves nothing with ours. Its shared-memory objects that ours never opened
     * stay in /dev/shm, as any killed process's do, until a participant takes its index again: they are removed here,
     * so that later tests do not count them.
     */
    EXPECT_TRUE(KeyedOctets_eventually([&] { return side.matched.both(1); }));
    KeyedOctets_readOrTake(side.reader, true, &taken);
    KeyedOctets_pause(0.5);
    for (const std::string &name : SharedMemory_ofDomain(domain))
        if (before.sharedNames.find(name) == std::string::npos)
            shm_unlink(("/" + name).c_str());
    ResourceCycles_expectBack(domain, before);
    LoopbackParticipant_deleteWith(factory, ours, side.publisher, side.subscriber, side.topic);
}

/* The killed peer: a participant with a writer and a reader, writing once a second until it is killed. */
TEST(ParticipantResourceCyclesLease, Peer)
{
    const char *domain = getenv(kResourceCyclesPeerVariable);
    if (domain == nullptr)
        GTEST_SKIP() << "run by the lease test only";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant =
        ResourceCycles_makeParticipant(factory, atoi(domain), kResourceCyclesCases[0], true);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "ResourceCycles", kCyclesType,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    MatchedCounts theirs;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &theirs);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &theirs);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    for (uint32_t n = 0; n < 60; ++n) {
        if (theirs.writer == 2)
            KeyedOctets_write(writer, "peer", n);
        std::vector<KeyedOctetsHeld> rest;
        KeyedOctets_readOrTake(reader, true, &rest);
        KeyedOctets_pause(0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ParticipantResourceCycles, ::testing::ValuesIn(kResourceCyclesCases),
                         [](const ::testing::TestParamInfo<ResourceCyclesCase> &info) {
                             std::string name;
                             for (const char *at = info.param.name; *at != '\0'; ++at)
                                 name += isalnum((unsigned char)*at) ? *at : '_';
                             return name;
                         });

} // namespace
