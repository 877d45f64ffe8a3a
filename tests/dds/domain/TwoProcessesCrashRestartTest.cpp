/*
 * A participant of ours in another process, SIGKILLed in the middle of a reliable stream of keyed samples and started
 * again with the same participant index (so on the ports and shared-memory segments the dead one left, maybe with a
 * message half written), over shared memory only, over UDPv4 loopback only and over both; participant leases of five
 * seconds.
 *
 * Writer killed: the reader of this process sees its match go, its instances become NOT_ALIVE_NO_WRITERS and the
 * writer's liveliness lost once the dead participant's lease ran out; the restarted writer's transient-local history
 * and its later samples reach the reader, each once, and nothing of the first life comes twice or torn. Samples
 * larger than a datagram and than a shared-memory message go in fragments, so that the kill lands inside one.
 *
 * Writer killed and restarted at once: the dead participant's lease runs out after its successor matched; the
 * successor stays matched and alive for longer than a lease, kept up by its participant's announcements alone.
 *
 * Reader killed: this process's reliable keep-all writer of four samples at most is blocked on the reader, whose
 * process is stopped; once the dead reader's participant lease ran out the blocked write returns, the writer's match goes
 * and it writes on without blocking; the restarted reader matches again and takes what is written next.
 *
 * Reader stopped a while: the reliable writer writes more than the stopped reader's queue or buffer holds; once it
 * reads again it takes every sample once, each key's in order.
 *
 * The shared-memory objects either side made in the test's domain are gone from /dev/shm once both ended cleanly.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/TransportBuiltin.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/SelfProcess.h"
#include "support/SharedMemoryOfDomain.h"
#include "support/TestDomain.h"

namespace two_processes_crash_restart_test {

namespace {

const char *const kRoleVariable = "QEL_DDS_CRASH_RESTART_PEER";
const char *const kTopic = "CrashRestartKeyedOctets";
const char *const kType = "DDS::KeyedOctets";
const double kBound = 20;
/* What the dead participant's lease, five seconds, is given to run out and be noticed. */
const double kLeaseBound = 20;
const int kKeys = 4;
/* The survivor's participant index and the killed side's, in both its lives. */
const DDS_Long kSurvivorIndex = 0;
const DDS_Long kPeerIndex = 1;
/* A life's sample n carries the number life * kLifeStep + n. */
const uint32_t kLifeStep = 1000000u;
/* The restarted writer's samples: written before it matched (its transient-local history), then after. */
const uint32_t kHistorySamples = 10;
const uint32_t kLaterSamples = 10;
/* The writer of the reader-killed case keeps four samples at most. */
const DDS_Long kBlockingDepth = 4;
/* Reports besides the sample numbers. */
const uint32_t kReady = 0xFFFFFF00u;
const uint32_t kCreateFailed = 0xFFFFFF01u;
const uint32_t kMatched = 0xFFFFFF02u;
const uint32_t kHistoryWritten = 0xFFFFFF03u;
const uint32_t kDone = 0xFFFFFF04u;
const uint32_t kWriteFailed = 0xFFFFFF05u;
const uint32_t kTornSample = 0xFFFFFF06u;
/* The instance states a sample is taken with. */
const DDS_Long kInstanceAlive = 1;
const DDS_Long kInstanceNoWriters = 4;

std::string keyOf(uint32_t number)
{
    return "k" + std::to_string(number % kKeys);
}

/* What the parent hands the peer process. */
struct PeerRole {
    char kind[16]; /* "writer" or "reader" */
    unsigned transports;
    int domain;
    int life;
    int length;
    int reportFd;
    int goFd; /* a peer that is to end cleanly does so once the parent closes it */
};

std::string roleText(const PeerRole &r)
{
    char text[160];
    snprintf(text, sizeof(text), "%s %u %d %d %d %d %d", r.kind, r.transports, r.domain, r.life, r.length, r.reportFd,
             r.goFd);
    return text;
}

bool parseRole(const char *text, PeerRole *r)
{
    memset(r, 0, sizeof(*r));
    return sscanf(text, "%15s %u %d %d %d %d %d", r->kind, &r->transports, &r->domain, &r->life, &r->length,
                  &r->reportFd, &r->goFd) == 7;
}

void report(int fd, uint32_t value)
{
    if (write(fd, &value, sizeof(value)) != (ssize_t)sizeof(value)) {
        /* the parent is gone or stopped listening: nothing to do */
    }
}

/* Reports already in the pipe, without waiting. */
void drainReports(int fd, std::vector<uint32_t> *into)
{
    uint32_t value = 0;
    while (SelfProcess_readReport(fd, &value, 0.001))
        into->push_back(value);
}

/*
 * The participant QoS of either side: discovery over the transports given, the peers by index on each, a lease of
 * five seconds (a restarted side's whole life fits in it on a loaded host) checked every 200 ms, announcements
 * early and often.
 */
DDS_DomainParticipant *createParticipant(unsigned transports, int domain, DDS_Long index)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    qos.transport_builtin.mask = transports;
    std::string peers;
    if (transports & DDS_TRANSPORTBUILTIN_UDPv4)
        peers = "builtin.udpv4://127.0.0.1";
    if (transports & DDS_TRANSPORTBUILTIN_SHMEM)
        peers += std::string(peers.empty() ? "" : ",") + "builtin.shmem://";
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, peers.c_str(), ',');
    qos.wire_protocol.participant_id = index;
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.keyed_octets.max_size", "262144",
                                             DDS_BOOLEAN_FALSE);
    qos.discovery_config.participant_liveliness_lease_duration = {5, 0};
    qos.discovery_config.participant_liveliness_assert_period = {1, 0};
    /* Leases are checked once a minute by default, whatever their length. */
    qos.discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
    qos.discovery_config.min_initial_participant_announcement_period = {0, 10000000u};
    qos.discovery_config.max_initial_participant_announcement_period = {0, 50000000u};
    DDS_DomainParticipant *made = KeyedOctets_createParticipant(factory, domain, &qos, kType);
    return made;
}

struct Side;
void deleteSide(Side *side);

/*
 * A participant of the test and the groups and topic it made. A case that failed part way deletes it all the same:
 * the next case takes the same participant index.
 */
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_Topic *topic = nullptr;

    ~Side() { deleteSide(this); }
};

void deleteSide(Side *side)
{
    if (side->participant == nullptr)
        return;
    LoopbackParticipant_deleteWith(DDS_DomainParticipantFactory_get_instance(), side->participant, side->publisher,
                                   side->subscriber, side->topic);
    side->participant = nullptr;
    side->publisher = nullptr;
    side->subscriber = nullptr;
    side->topic = nullptr;
}

/* Writes a life's sample number on its key, length octets long; the write's result. */
DDS_ReturnCode_t writeNumber(DDS_DataWriter *writer, uint32_t number, int length)
{
    return KeyedOctets_write(writer, keyOf(number), number, nullptr, length);
}

/* What a reader of this process (or the peer's) heard: its matches and the writers alive. */
struct ReaderHeard {
    std::atomic<int> matched{0};
    std::atomic<int> alive{0};
    /* The most writers matched at once. */
    std::atomic<int> mostMatched{0};
};

void onReaderMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    ReaderHeard *heard = static_cast<ReaderHeard *>(data);
    heard->matched = status->current_count;
    if (status->current_count > heard->mostMatched)
        heard->mostMatched = status->current_count;
}

void onLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    static_cast<ReaderHeard *>(data)->alive = status->alive_count;
}

/* A reliable keep-all reader answering heartbeats at once; durable when told. */
DDS_DataReader *makeReader(Side *side, ReaderHeard *heard, bool durable)
{
    side->subscriber =
        DDS_DomainParticipant_create_subscriber(side->participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    side->topic =
        DDS_DomainParticipant_create_topic(side->participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    if (side->subscriber == nullptr || side->topic == nullptr)
        return nullptr;
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
    qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
    DDS_DataReaderListener listener = {};
    listener.listener_data = heard;
    listener.on_subscription_matched = onReaderMatched;
    listener.on_liveliness_changed = onLivelinessChanged;
    DDS_DataReader *made =
        DDS_Subscriber_create_datareader(side->subscriber, &side->topic->description, &qos, &listener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

/*
 * A reliable keep-all writer with quick heartbeats that never gives a silent reader up: transient local when told,
 * keeping maxSamples at most (or any), a write blocking up to a minute; asynchronous for samples of length larger
 * than a datagram, which go in fragments.
 */
DDS_DataWriter *makeWriter(Side *side, MatchedCounts *matched, bool durable, int length, DDS_Long maxSamples = -1)
{
    side->publisher = DDS_DomainParticipant_create_publisher(side->participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    side->topic =
        DDS_DomainParticipant_create_topic(side->participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    if (side->publisher == nullptr || side->topic == nullptr)
        return nullptr;
    return KeyedOctets_makeReliableWriter(side->publisher, side->topic, matched, [&](DDS_DataWriterQos &qos) {
        qos.durability.kind = durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
        qos.reliability.max_blocking_time = {60, 0};
        if (length > 60000)
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        if (maxSamples > 0) {
            qos.resource_limits.max_samples = maxSamples;
            qos.resource_limits.max_samples_per_instance = maxSamples;
            qos.resource_limits.initial_samples = maxSamples;
            qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = maxSamples;
        }
    });
}

/* Everything a reader took: each number's count, per key the numbers in order, the last instance state per key. */
struct Taken {
    std::map<uint32_t, int> count;
    std::map<std::string, std::vector<uint32_t>> byKey;
    std::map<std::string, DDS_Long> lastState;
    std::map<std::string, std::string> keyOfHandle;
    std::vector<std::string> broken;
};

void takeAll(DDS_DataReader *reader, int length, Taken *taken)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            const std::string handle = KeyedOctets_handleText(info.instance_handle);
            if (sample == nullptr) {
                const auto known = taken->keyOfHandle.find(handle);
                taken->lastState[known != taken->keyOfHandle.end() ? known->second : "(unknown instance)"] =
                    info.instance_state;
                return;
            }
            const std::string key = sample->key != nullptr ? sample->key : "(no key)";
            taken->keyOfHandle[handle] = key;
            taken->lastState[key] = info.instance_state;
            if (!KeyedOctets_intact(sample, length) || key != keyOf(KeyedOctets_numberOf(sample))) {
                taken->broken.push_back(key + ": " + std::to_string(sample->length) + " octets");
                return;
            }
            const uint32_t number = KeyedOctets_numberOf(sample);
            ++taken->count[number];
            taken->byKey[key].push_back(number);
        });
}

/* The numbers taken more than once, and those a key took out of order. */
std::string duplicatesAndDisorder(const Taken &taken)
{
    std::string found;
    for (const auto &each : taken.count) {
        if (each.second != 1)
            found += " " + std::to_string(each.first) + " taken " + std::to_string(each.second) + " times;";
    }
    for (const auto &each : taken.byKey) {
        for (size_t i = 1; i < each.second.size(); ++i) {
            if (each.second[i] <= each.second[i - 1])
                found += " " + each.first + " took " + std::to_string(each.second[i]) + " after " +
                         std::to_string(each.second[i - 1]) + ";";
        }
    }
    return found;
}

/* The restarted writer's samples not taken yet, as text. */
std::string secondLifeMissing(const Taken &taken)
{
    std::string missing;
    for (uint32_t n = 1; n <= kHistorySamples + kLaterSamples; ++n) {
        if (taken.count.count(2 * kLifeStep + n) == 0)
            missing += " " + std::to_string(n);
    }
    return missing;
}

/* The peer process of one life, its report pipe and its go pipe. */
struct Peer {
    pid_t pid = -1;
    int reports = -1;
    int go = -1;
    std::vector<uint32_t> heard;

    bool start(PeerRole role)
    {
        int results[2], goPipe[2];
        /* Only the peer's own ends cross the exec: it must see the parent close its end. */
        if (pipe2(results, O_CLOEXEC) != 0 || pipe2(goPipe, O_CLOEXEC) != 0)
            return false;
        fcntl(results[1], F_SETFD, 0);
        fcntl(goPipe[0], F_SETFD, 0);
        role.reportFd = results[1];
        role.goFd = goPipe[0];
        pid = SelfProcess_start("test_dds_domain", "TwoProcessesCrashRestartPeer.RunsAsTold", kRoleVariable,
                                roleText(role));
        close(results[1]);
        close(goPipe[0]);
        reports = results[0];
        go = goPipe[1];
        return pid > 0;
    }
    /*
     * Waits for the report, keeping the others heard before it; false when it did not come in time (and what the
     * peer was doing then is written out).
     */
    bool await(uint32_t wanted, double seconds = kBound)
    {
        const double until = TestClock_seconds() + seconds;
        uint32_t value = 0;
        while (SelfProcess_readReport(reports, &value, until - TestClock_seconds())) {
            heard.push_back(value);
            if (value == wanted)
                return true;
            if (value == kCreateFailed)
                return false;
        }
        if (TestClock_seconds() >= until && pid > 0)
            SelfProcess_describeStuck(pid);
        return false;
    }
    bool said(uint32_t value) const
    {
        for (uint32_t each : heard) {
            if (each == value)
                return true;
        }
        return false;
    }
    void drain() { drainReports(reports, &heard); }
    /* SIGKILL, and the reports it made before. */
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        drain();
    }
    /* Tells the peer to end and waits for it; its exit status, -1 when it had to be killed. */
    int end()
    {
        if (go >= 0)
            close(go);
        go = -1;
        int status = -1;
        if (pid > 0) {
            const double until = TestClock_seconds() + kBound;
            pid_t ended = 0;
            while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && TestClock_seconds() < until)
                usleep(10000);
            if (ended == 0) {
                ::kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                status = -1;
            } else {
                status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        pid = -1;
        drain();
        return status;
    }
    void release()
    {
        if (pid > 0)
            kill();
        if (go >= 0)
            close(go);
        if (reports >= 0)
            close(reports);
        go = reports = -1;
    }
    ~Peer() { release(); }
};

struct TransportCase {
    const char *name;
    unsigned transports;
    int length;
};

const TransportCase kCases[] = {
    {"SharedMemory", DDS_TRANSPORTBUILTIN_SHMEM, 8},
    {"Udpv4", DDS_TRANSPORTBUILTIN_UDPv4, 8},
    {"Both", DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM, 8},
    /* Larger than a shared-memory message and than a datagram: every sample goes in fragments. */
    {"SharedMemoryFragments", DDS_TRANSPORTBUILTIN_SHMEM, 150000},
    {"Udpv4Fragments", DDS_TRANSPORTBUILTIN_UDPv4, 150000},
    {"BothFragments", DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM, 150000},
};

class TwoProcessesCrashRestart : public ::testing::TestWithParam<TransportCase> {
protected:
    void SetUp() override
    {
        /* The cases take turns in one domain, the peer processes told to use it. */
        domain_ = TestDomain_for("TwoProcessesCrashRestart");
        ASSERT_GE(domain_, 0) << "no test domain left";
        const std::vector<std::string> before = SharedMemory_ofDomain(domain_);
        leftBefore_.insert(before.begin(), before.end());
    }
    /* The domain's shared-memory objects that were not there before the test: what its processes left behind. */
    std::vector<std::string> leftBehind() const
    {
        std::vector<std::string> left;
        for (const std::string &each : SharedMemory_ofDomain(domain_)) {
            if (leftBefore_.count(each) == 0)
                left.push_back(each);
        }
        return left;
    }
    PeerRole role(const char *kind, int life) const
    {
        PeerRole r;
        memset(&r, 0, sizeof(r));
        snprintf(r.kind, sizeof(r.kind), "%s", kind);
        r.transports = GetParam().transports;
        r.domain = domain_;
        r.life = life;
        r.length = GetParam().length;
        return r;
    }
    int domain_ = -1;
    /* Another program's, killed on this domain earlier. */
    std::set<std::string> leftBefore_;
};

TEST_P(TwoProcessesCrashRestart, WriterKilledGoesWithItsLeaseAndItsRestartIsTakenOnce)
{
    const TransportCase &c = GetParam();
    /* Before the side: its listener's data outlives it, which a failed case deletes on leaving. */
    ReaderHeard heard;
    Side side;
    side.participant = createParticipant(c.transports, domain_, kSurvivorIndex);
    ASSERT_NE(side.participant, nullptr);
    DDS_DataReader *reader = makeReader(&side, &heard, true);
    ASSERT_NE(reader, nullptr);
    Taken taken;

    /* The first life writes on until it is killed, once the reader took a few of its samples. */
    Peer first;
    ASSERT_TRUE(first.start(role("writer", 1)));
    ASSERT_TRUE(first.await(kReady)) << "the first writer was not created";
    EXPECT_TRUE(KeyedOctets_eventually([&] { return heard.matched == 1 && heard.alive == 1; }))
        << "matched " << heard.matched << ", alive " << heard.alive;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        takeAll(reader, c.length, &taken);
        return taken.count.size() >= 10;
    })) << "took "
        << taken.count.size();
    first.kill();
    const double killed = TestClock_seconds();
    EXPECT_FALSE(first.said(kWriteFailed));

    /* Gone with its lease: the match, the liveliness, every instance it wrote. */
    const std::set<std::string> keys = [&] {
        std::set<std::string> k;
        for (const auto &each : taken.byKey)
            k.insert(each.first);
        return k;
    }();
    auto allNoWriters = [&] {
        for (const std::string &key : keys) {
            if (taken.lastState[key] != kInstanceNoWriters)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] {
            takeAll(reader, c.length, &taken);
            return heard.matched == 0 && heard.alive == 0 && allNoWriters();
        },
        kLeaseBound))
        << "after " << TestClock_seconds() - killed << " s: matched " << heard.matched << ", alive " << heard.alive
        << ", every instance without writers " << allNoWriters();

    /* The second life: a participant made again on what the first left, its history, then its later samples. */
    Peer second;
    ASSERT_TRUE(second.start(role("writer", 2)));
    ASSERT_TRUE(second.await(kReady)) << "the restarted writer's participant was not created";
    EXPECT_TRUE(second.await(kHistoryWritten));
    EXPECT_TRUE(second.await(kDone)) << "the restarted writer did not match the reader";
    auto secondLifeTaken = [&] { return secondLifeMissing(taken).empty(); };
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        takeAll(reader, c.length, &taken);
        return secondLifeTaken();
    })) << "the restarted writer's samples did not all arrive:"
        << secondLifeMissing(taken);
    EXPECT_EQ(heard.matched, 1);
    EXPECT_EQ(heard.alive, 1);
    /* A moment for anything of the first life to come again. */
    KeyedOctets_pause(0.3);
    takeAll(reader, c.length, &taken);
    EXPECT_EQ(second.end(), 0) << "the restarted writer did not end cleanly";
    EXPECT_FALSE(second.said(kWriteFailed));

    EXPECT_EQ(duplicatesAndDisorder(taken), "");
    EXPECT_TRUE(taken.broken.empty()) << taken.broken.size() << " torn samples, the first " << taken.broken.front();
    for (const auto &each : taken.count) {
        const uint32_t life = each.first / kLifeStep, n = each.first % kLifeStep;
        EXPECT_TRUE(life == 1 || (life == 2 && n >= 1 && n <= kHistorySamples + kLaterSamples))
            << "a sample never written: " << each.first;
    }
    for (int k = 0; k < kKeys; ++k)
        EXPECT_EQ(taken.lastState["k" + std::to_string(k)], kInstanceAlive) << k;
    EXPECT_EQ(taken.lastState.count("(unknown instance)"), 0u);

    deleteSide(&side);
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

TEST_P(TwoProcessesCrashRestart, WriterRestartedBeforeItsLeaseRanOutKeepsItsInstancesAlive)
{
    /*
     * Restarted at once, as a supervisor does: the dead participant's lease runs out after its successor matched,
     * whose own lease its announcements keep up (its writer asserts no liveliness of its own).
     */
    const TransportCase &c = GetParam();
    /* Before the side: its listener's data outlives it, which a failed case deletes on leaving. */
    ReaderHeard heard;
    Side side;
    side.participant = createParticipant(c.transports, domain_, kSurvivorIndex);
    ASSERT_NE(side.participant, nullptr);
    DDS_DataReader *reader = makeReader(&side, &heard, true);
    ASSERT_NE(reader, nullptr);
    Taken taken;
    Peer first;
    ASSERT_TRUE(first.start(role("writer", 1)));
    ASSERT_TRUE(first.await(kReady)) << "the first writer was not created";
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        takeAll(reader, c.length, &taken);
        return taken.byKey.size() == (size_t)kKeys;
    })) << "took "
        << taken.count.size();
    first.kill();

    Peer second;
    ASSERT_TRUE(second.start(role("writer", 2)));
    ASSERT_TRUE(second.await(kReady)) << "the restarted writer's participant was not created";
    EXPECT_TRUE(second.await(kDone)) << "the restarted writer did not match the reader";
    auto secondLifeTaken = [&] { return secondLifeMissing(taken).empty(); };
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        takeAll(reader, c.length, &taken);
        return secondLifeTaken();
    })) << "the restarted writer's samples did not all arrive:"
        << secondLifeMissing(taken);
    EXPECT_EQ(heard.mostMatched, 2) << "the dead writer went before its successor matched";
    /* The dead one goes; its successor stays matched and alive, and so do the instances it writes. */
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] {
            takeAll(reader, c.length, &taken);
            return heard.matched == 1 && heard.alive == 1;
        },
        kLeaseBound))
        << "matched " << heard.matched << ", alive " << heard.alive;
    /* For longer than a lease: the successor's own lease is kept up. */
    bool stayed = true;
    for (const double until = TestClock_seconds() + 6; stayed && TestClock_seconds() < until;) {
        takeAll(reader, c.length, &taken);
        stayed = heard.matched == 1 && heard.alive == 1;
        usleep(5000);
    }
    EXPECT_TRUE(stayed) << "matched " << heard.matched << ", alive " << heard.alive;
    takeAll(reader, c.length, &taken);
    for (int k = 0; k < kKeys; ++k)
        EXPECT_EQ(taken.lastState["k" + std::to_string(k)], kInstanceAlive) << k;
    EXPECT_EQ(second.end(), 0) << "the restarted writer did not end cleanly";
    EXPECT_EQ(duplicatesAndDisorder(taken), "");
    EXPECT_TRUE(taken.broken.empty()) << taken.broken.size() << " torn samples, the first " << taken.broken.front();

    deleteSide(&side);
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

TEST_P(TwoProcessesCrashRestart, ReaderKilledUnblocksTheWriterWithItsLease)
{
    const TransportCase &c = GetParam();
    MatchedCounts matched;
    Side side;
    side.participant = createParticipant(c.transports, domain_, kSurvivorIndex);
    ASSERT_NE(side.participant, nullptr);
    DDS_DataWriter *writer = makeWriter(&side, &matched, false, c.length, kBlockingDepth);
    ASSERT_NE(writer, nullptr);

    /* The first reader's process is stopped once matched: nothing acknowledges, the writer fills its history. */
    Peer first;
    ASSERT_TRUE(first.start(role("reader", 1)));
    ASSERT_TRUE(first.await(kReady)) << "the first reader was not created";
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 1; }));
    /* Taken, so acknowledged: the reader is one the writer waits for. */
    for (uint32_t n = 1; n <= kBlockingDepth; ++n)
        ASSERT_EQ(writeNumber(writer, n, c.length), DDS_RETCODE_OK) << n;
    ASSERT_TRUE(first.await(kBlockingDepth)) << "the first reader did not take the first samples";
    ASSERT_EQ(kill(first.pid, SIGSTOP), 0);
    std::atomic<uint32_t> returned{0};
    std::atomic<int> failed{0};
    std::atomic<bool> stop{false};
    std::thread writing([&] {
        for (uint32_t n = 1; !stop; ++n) {
            if (writeNumber(writer, kLifeStep + n, c.length) != DDS_RETCODE_OK)
                ++failed;
            returned = n;
        }
    });
    /* Blocked: no write returned for a second. */
    bool blocked = false;
    for (const double until = TestClock_seconds() + kBound; !blocked && TestClock_seconds() < until;) {
        const uint32_t before = returned;
        KeyedOctets_pause(1);
        blocked = returned == before;
    }
    EXPECT_TRUE(blocked) << "the writer never blocked: " << returned << " written, " << failed << " failed";
    const uint32_t beforeKill = returned;
    first.kill();
    const double killed = TestClock_seconds();
    EXPECT_TRUE(KeyedOctets_eventually([&] { return returned > beforeKill && matched.writer == 0; }, kLeaseBound))
        << "after " << TestClock_seconds() - killed << " s: " << returned - beforeKill << " writes returned, matched "
        << matched.writer;
    /* Nothing holds the samples now: the writer goes on. */
    const uint32_t afterExpiry = returned;
    EXPECT_TRUE(KeyedOctets_eventually([&] { return returned >= afterExpiry + 4 * kBlockingDepth; }, 5))
        << "the writer blocked again with no reader: " << returned - afterExpiry << " written";
    stop = true;
    writing.join();
    EXPECT_EQ(failed, 0) << "writes that failed (a blocked write timed out)";

    /* The restarted reader matches again and takes what is written next. */
    Peer second;
    ASSERT_TRUE(second.start(role("reader", 2)));
    ASSERT_TRUE(second.await(kReady)) << "the restarted reader's participant was not created";
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 1; }));
    for (uint32_t n = 1; n <= kLaterSamples; ++n)
        EXPECT_EQ(writeNumber(writer, 2 * kLifeStep + n, c.length), DDS_RETCODE_OK) << n;
    EXPECT_TRUE(second.await(2 * kLifeStep + kLaterSamples)) << "the restarted reader did not take the last sample";
    EXPECT_EQ(second.end(), 0) << "the restarted reader did not end cleanly";
    /* Reported key by key: their order across keys is not kept. */
    std::vector<uint32_t> took;
    for (uint32_t each : second.heard) {
        if (each / kLifeStep == 2 && each < kReady)
            took.push_back(each);
    }
    std::sort(took.begin(), took.end());
    std::vector<uint32_t> expected;
    for (uint32_t n = 1; n <= kLaterSamples; ++n)
        expected.push_back(2 * kLifeStep + n);
    EXPECT_EQ(took, expected);
    EXPECT_FALSE(second.said(kTornSample));

    deleteSide(&side);
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

/*
 * A reader whose process stops reading for a while (stopped, shorter than a lease) while a reliable writer writes
 * more than the reader's shared-memory queue or receive buffer holds: what the full queue dropped is repaired once the
 * reader reads again, so it takes every sample once and each key's in order.
 */
TEST_P(TwoProcessesCrashRestart, ReaderStoppedAWhileTakesEverySampleOnceResumed)
{
    const TransportCase &c = GetParam();
    MatchedCounts matched;
    Side side;
    side.participant = createParticipant(c.transports, domain_, kSurvivorIndex);
    ASSERT_NE(side.participant, nullptr);
    DDS_DataWriter *writer = makeWriter(&side, &matched, false, c.length);
    ASSERT_NE(writer, nullptr);
    Peer reader;
    ASSERT_TRUE(reader.start(role("reader", 1)));
    ASSERT_TRUE(reader.await(kReady)) << "the reader was not created";
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 1; }));
    ASSERT_EQ(writeNumber(writer, 1, c.length), DDS_RETCODE_OK);
    ASSERT_TRUE(reader.await(1)) << "the reader did not take the first sample";

    ASSERT_EQ(kill(reader.pid, SIGSTOP), 0);
    /* Several times what a queue of 64 messages, or 1 MiB, holds. */
    const uint32_t count = c.length > 60000 ? 40 : 300;
    for (uint32_t n = 1; n <= count; ++n)
        ASSERT_EQ(writeNumber(writer, kLifeStep + n, c.length), DDS_RETCODE_OK) << n;
    /* The writer's repairs and heartbeats meet the full queue too. */
    KeyedOctets_pause(1);
    ASSERT_EQ(kill(reader.pid, SIGCONT), 0);
    EXPECT_TRUE(reader.await(kLifeStep + count)) << "the reader did not take the last sample";
    const double until = TestClock_seconds() + kBound;
    std::set<uint32_t> distinct;
    auto tookAll = [&] {
        reader.drain();
        distinct.clear();
        for (uint32_t each : reader.heard) {
            if (each / kLifeStep == 1 && each < kReady)
                distinct.insert(each);
        }
        return distinct.size() == count;
    };
    while (!tookAll() && TestClock_seconds() < until)
        KeyedOctets_pause(0.05);
    EXPECT_EQ(distinct.size(), count) << "samples missing";
    EXPECT_EQ(matched.writer, 1);
    EXPECT_EQ(reader.end(), 0) << "the reader did not end cleanly";
    /* Each once, and in order per key (the reader reports each key's in the order it took them). */
    std::map<std::string, uint32_t> lastOfKey;
    std::string faults;
    for (uint32_t each : reader.heard) {
        if (each / kLifeStep != 1 || each >= kReady)
            continue;
        uint32_t &last = lastOfKey[keyOf(each)];
        if (each <= last)
            faults += " " + std::to_string(each % kLifeStep) + " after " + std::to_string(last % kLifeStep) + ";";
        last = each;
    }
    EXPECT_EQ(faults, "");
    EXPECT_FALSE(reader.said(kTornSample));

    deleteSide(&side);
    EXPECT_EQ(leftBehind(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Transports, TwoProcessesCrashRestart, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TransportCase> &info) { return info.param.name; });

/* Whether the parent closed the go pipe, waiting the seconds given at most. */
bool toldToEnd(int fd, double seconds)
{
    pollfd ready = {fd, POLLIN, 0};
    return poll(&ready, 1, (int)(seconds * 1000)) > 0;
}

/* The writer's lives: the first writes until killed; the second writes its history, matches, writes more, ends. */
/* The peer's listeners' records: its writer or reader is deleted after its run returned. */
MatchedCounts g_peerMatched;
ReaderHeard g_peerHeard;

int runWriter(const PeerRole &role, Side *side)
{
    MatchedCounts &matched = g_peerMatched;
    DDS_DataWriter *writer = makeWriter(side, &matched, true, role.length);
    if (writer == nullptr)
        return 1;
    report(role.reportFd, kReady);
    const uint32_t base = (uint32_t)role.life * kLifeStep;
    if (role.life == 1) {
        /* Slow enough that the history stays small, fast enough that the kill lands inside a write. */
        for (uint32_t n = 1;; ++n) {
            if (writeNumber(writer, base + n, role.length) != DDS_RETCODE_OK)
                report(role.reportFd, kWriteFailed);
            report(role.reportFd, base + n);
            usleep(role.length > 1000 ? 5000 : 1000);
        }
    }
    for (uint32_t n = 1; n <= kHistorySamples; ++n) {
        if (writeNumber(writer, base + n, role.length) != DDS_RETCODE_OK)
            report(role.reportFd, kWriteFailed);
    }
    report(role.reportFd, kHistoryWritten);
    if (!KeyedOctets_eventually([&] { return matched.writer == 1; }))
        return 1;
    report(role.reportFd, kMatched);
    for (uint32_t n = kHistorySamples + 1; n <= kHistorySamples + kLaterSamples; ++n) {
        if (writeNumber(writer, base + n, role.length) != DDS_RETCODE_OK)
            report(role.reportFd, kWriteFailed);
    }
    report(role.reportFd, kDone);
    /* The reader's acknowledgements come while the parent takes; it closes the go pipe once it took them all. */
    toldToEnd(role.goFd, 60);
    return 0;
}

/* Either life of the reader: it takes and reports what it took, until told to end (the first is killed). */
int runReader(const PeerRole &role, Side *side)
{
    DDS_DataReader *reader = makeReader(side, &g_peerHeard, false);
    if (reader == nullptr)
        return 1;
    report(role.reportFd, kReady);
    Taken taken;
    while (!toldToEnd(role.goFd, 0.005)) {
        const size_t before = taken.count.size() + taken.broken.size();
        takeAll(reader, role.length, &taken);
        if (taken.count.size() + taken.broken.size() == before)
            continue;
        for (size_t i = 0; i < taken.broken.size(); ++i)
            report(role.reportFd, kTornSample);
        taken.broken.clear();
        for (auto &each : taken.byKey) {
            for (uint32_t number : each.second)
                report(role.reportFd, number);
            each.second.clear();
        }
    }
    return 0;
}

} // namespace

TEST(TwoProcessesCrashRestartPeer, RunsAsTold)
{
    const char *text = getenv(kRoleVariable);
    if (text == nullptr) {
        GTEST_SKIP() << "run by the crash-and-restart tests only";
    }
    PeerRole role;
    ASSERT_TRUE(parseRole(text, &role)) << text;
    Side side;
    side.participant = createParticipant(role.transports, role.domain, kPeerIndex);
    if (side.participant == nullptr) {
        report(role.reportFd, kCreateFailed);
        FAIL() << "the " << role.kind << "'s participant of life " << role.life << " was not created";
    }
    const int status = strcmp(role.kind, "reader") != 0 ? runWriter(role, &side) : runReader(role, &side);
    EXPECT_EQ(status, 0);
    deleteSide(&side);
}

} // namespace two_processes_crash_restart_test
