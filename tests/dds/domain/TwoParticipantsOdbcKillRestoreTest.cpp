/*
 * A durable DataWriter whose history lives in a database, as an application
 * makes one: transient local, reliable, keep all, its properties choosing the
 * database history, in a process of its own with a participant whose GUID
 * prefix and writer object id are fixed. The process is SIGKILLed at a seeded
 * point of its stream of keyed samples and started again over the same
 * tables. A reader on a participant of this process, joining after the
 * restart, must take every sample whose write returned before the kill, once,
 * in order within its key, with its own payload and sequence number (at most
 * the one write in flight besides), then the samples the restarted writer
 * writes, before and after the reader matched; an instance disposed before the
 * kill is still disposed. A reader matched before the kill, kept through it or
 * made again with its state in a database, takes each of them once too.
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
#include <map>
#include <random>
#include <string>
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
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/OdbcTestDatabase.h"
#include "support/SelfProcess.h"
#include "support/TestDomain.h"

namespace two_participants_odbc_kill_restore_test {

namespace {

const char *const kRoleVariable = "QEL_DDS_ODBC_DURABLE_DATA_WRITER";
const char *const kTopic = "OdbcDurableKeyedOctets";
const char *const kType = "DDS::KeyedOctets";
const double kBound = 30;
/* Room for a loaded host to match a restarted writer again: well below the 30 s announcement period. */
const double kRematchBound = 10;
/* The writer's participant: its GUID prefix is the same in both lives; the instance word is the seed's. */
const DDS_UnsignedLong kHostId = 0x0D0D0A01u;
const DDS_UnsignedLong kAppId = 0x0D0D0A02u;
const DDS_UnsignedLong kObjectId = 0x51;

/*
 * The first life's operations, numbered from 1, each one sequence number: three samples of the key "gone", its
 * disposal, then samples on k0, k1 and k2 in turn. The kill comes after the disposal.
 */
const uint32_t kGoneWrites = 3;
const uint32_t kDisposal = kGoneWrites + 1;
const uint32_t kOperations = 400;
/* The restarted writer's samples: two before the reader exists, two once it matched. */
const uint32_t kRestartFirst = kOperations + 1;
const uint32_t kRestartLast = kOperations + 4;
/* What the restarted writer reports once it restored and wrote its first two samples. */
const uint32_t kRestoredMark = 0xFFFFFFF0u;
/* The instance states a sample is taken with. */
const DDS_Long kInstanceAlive = 1;
const DDS_Long kInstanceDisposed = 2;

std::string keyOf(uint32_t n)
{
    return n <= kDisposal ? "gone" : "k" + std::to_string(n % 3);
}

/*
 * Sample n's octets, 8 to 64 of them, as many as follow from n: n little endian in the first four, then a pattern of
 * n and its key. A sample stored or read back cut, padded or mixed up with another one shows.
 */
std::vector<unsigned char> octetsOf(uint32_t n)
{
    std::vector<unsigned char> bytes((size_t)(8 + (n * 7) % 57));
    const std::string key = keyOf(n);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)(n * 37u + (uint32_t)i * 11u + (unsigned char)key.back());
    for (int i = 0; i < 4; ++i)
        bytes[(size_t)i] = (unsigned char)(n >> (8 * i));
    return bytes;
}

void quickDiscovery(DDS_DomainParticipantQos *qos)
{
    qos->discovery_config.min_initial_participant_announcement_period = {0, 10000000u};
    qos->discovery_config.max_initial_participant_announcement_period = {0, 50000000u};
}

/* What the parent hands the writer process. */
struct WriterRole {
    char dsn[64];
    char inMemoryState[8];
    int domain;
    unsigned seed;
    int restore;
    int reportFd;
    int goFd;             /* the restarted writer ends when the parent closes it */
    int checkpointVolume; /* adds per commit; 0 reads as 1 */
    int checkpointPeriod; /* milliseconds between commits, 0 none */
};

std::string roleText(const WriterRole &r)
{
    char text[256];
    snprintf(text, sizeof(text), "%s %s %d %u %d %d %d %d %d", r.dsn, r.inMemoryState, r.domain, r.seed, r.restore,
             r.reportFd, r.goFd, r.checkpointVolume > 1 ? r.checkpointVolume : 1, r.checkpointPeriod);
    return text;
}

bool parseRole(const char *text, WriterRole *r)
{
    memset(r, 0, sizeof(*r));
    return sscanf(text, "%63s %7s %d %u %d %d %d %d %d", r->dsn, r->inMemoryState, &r->domain, &r->seed, &r->restore,
                  &r->reportFd, &r->goFd, &r->checkpointVolume, &r->checkpointPeriod) == 9;
}

/* Everything the reader took: per key the numbers in the order taken, with their sequence numbers. */
struct Taken {
    std::map<std::string, std::vector<uint32_t>> numbers;
    std::map<uint32_t, int64_t> sns;
    std::map<std::string, std::string> keyOfHandle;
    /* The instance state each key was last taken with, and whether a disposal without data came for it. */
    std::map<std::string, DDS_Long> lastState;
    std::map<std::string, int> disposals;
    std::vector<std::string> broken;
    bool sawLast = false;
};

void takeOnce(DDS_DataReader *reader, Taken *taken)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, true, [taken](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            const std::string handle = KeyedOctets_handleText(info.instance_handle);
            if (sample == nullptr) {
                const auto known = taken->keyOfHandle.find(handle);
                const std::string key = known != taken->keyOfHandle.end() ? known->second : "(unknown instance)";
                taken->lastState[key] = info.instance_state;
                if (info.instance_state == kInstanceDisposed)
                    ++taken->disposals[key];
                return;
            }
            const std::string key = sample->key != nullptr ? sample->key : "(no key)";
            taken->keyOfHandle[handle] = key;
            taken->lastState[key] = info.instance_state;
            if (sample->length < 4 || sample->value == nullptr) {
                taken->broken.push_back(key + ": " + std::to_string(sample->length) + " octets");
                return;
            }
            const uint32_t number = KeyedOctets_numberOf(sample);
            const std::vector<unsigned char> octets(sample->value, sample->value + sample->length);
            if (key != keyOf(number) || octets != octetsOf(number))
                taken->broken.push_back(key + ": number " + std::to_string(number));
            taken->numbers[key].push_back(number);
            taken->sns[number] = REDASequenceNumber_toInt64(&info.publication_sequence_number);
            if (number == kRestartLast)
                taken->sawLast = true;
        });
}

struct KillCase {
    const char *name;
    bool postgres;
    const char *inMemoryState;
};

class TwoParticipantsOdbcKillRestore : public ::testing::TestWithParam<KillCase> {
protected:
    void TearDown() override
    {
        endWriter();
        deleteReaderSide();
    }

    /* Starts this program again as the writer process of the role. */
    void startWriter(const WriterRole &role)
    {
        writer_ = SelfProcess_start("test_dds_domain", "OdbcDurableDataWriterProcess.WritesAsTold", kRoleVariable,
                                    roleText(role));
    }
    /* Starts the writer of the role again over the same tables, to restore; waits until it restored and wrote. */
    void restartWriter(WriterRole role)
    {
        int results[2], go[2];
        /* Only the writer's own ends cross the exec: it must see the parent close its end. */
        ASSERT_EQ(0, pipe2(results, O_CLOEXEC));
        ASSERT_EQ(0, pipe2(go, O_CLOEXEC));
        fcntl(results[1], F_SETFD, 0);
        fcntl(go[0], F_SETFD, 0);
        role.restore = 1;
        role.reportFd = results[1];
        role.goFd = go[0];
        startWriter(role);
        close(results[1]);
        close(go[0]);
        goFd_ = go[1];
        ASSERT_GT(writer_, 0);
        uint32_t mark = 0;
        const bool restored = SelfProcess_readReport(results[0], &mark, kBound) && mark == kRestoredMark;
        close(results[0]);
        if (!restored) {
            const int failed = endWriter();
            FAIL() << "the restarted writer did not restore and write: status " << failed;
        }
    }
    /* Ends a writer process still running, killed or, when told so, by closing its go pipe; its status. */
    int endWriter(bool kill = true)
    {
        if (goFd_ >= 0)
            close(goFd_);
        goFd_ = -1;
        int status = 0;
        if (writer_ > 0) {
            if (kill)
                ::kill(writer_, SIGKILL);
            waitpid(writer_, &status, 0);
        }
        writer_ = -1;
        return status;
    }

    /*
     * This process's participant with a transient-local, reliable, keep-all reader of the topic; with a data source,
     * the reader keeps its state there under a fixed virtual GUID, as a reader made again after a restart does.
     */
    void makeReaderSide(int domain, const char *stateDsn = nullptr)
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos participantQos;
        LoopbackParticipant_initializeDiscoveringQos(factory_, &participantQos);
        quickDiscovery(&participantQos);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain, &participantQos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&participantQos);
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant_, kType), DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
        ASSERT_NO_FATAL_FAILURE(makeReader(stateDsn));
    }
    void makeReader(const char *stateDsn)
    {
        reader_ = KeyedOctets_makeReader(
            subscriber_, &topic_->description, &readerMatched_, [stateDsn](DDS_DataReaderQos &qos) {
                qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                if (stateDsn != nullptr) {
                    for (int b = 0; b < 16; ++b)
                        qos.protocol.virtual_guid.value[b] = (DDS_Octet)(0x70 + b);
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.state.odbc.dsn", stateDsn,
                                                             DDS_BOOLEAN_FALSE);
                }
            });
        ASSERT_NE(reader_, nullptr);
    }
    void deleteReaderSide()
    {
        if (participant_ == nullptr)
            return;
        if (subscriber_ != nullptr) {
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber_), DDS_RETCODE_OK);
        }
        if (topic_ != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        participant_ = nullptr;
        topic_ = nullptr;
        subscriber_ = nullptr;
        reader_ = nullptr;
    }

    void killAndRestore(unsigned seed);
    void killBesideAReader(unsigned seed, bool readerMadeAgain, int checkpointVolume, int checkpointPeriod);

    pid_t writer_ = -1;
    int goFd_ = -1; /* the parent's end of the restarted writer's go pipe */
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
    MatchedCounts readerMatched_;
};

void TwoParticipantsOdbcKillRestore::killAndRestore(unsigned seed)
{
    const KillCase &c = GetParam();
    OdbcTestDatabase &databases = OdbcTestDatabase::instance();
    if (c.postgres) {
        ASSERT_TRUE(databases.postgresAvailable()) << databases.postgresProblem();
        databases.resetPostgres();
    } else {
        databases.resetSqlite(OdbcTestDatabase::sqliteDsn);
    }
    WriterRole role;
    memset(&role, 0, sizeof(role));
    snprintf(role.dsn, sizeof(role.dsn), "%s",
             c.postgres ? OdbcTestDatabase::postgresDsn : OdbcTestDatabase::sqliteDsn);
    snprintf(role.inMemoryState, sizeof(role.inMemoryState), "%s", c.inMemoryState);
    role.domain = TestDomain_for("TwoParticipantsOdbcKillRestore");
    ASSERT_GE(role.domain, 0) << "no test domain left";
    role.seed = seed;
    role.goFd = -1;

    /* The first life: every returned operation is reported; killed at the seeded point, after the disposal. */
    std::mt19937 random(seed);
    const uint32_t killAfter = kDisposal + 1 + random() % (kOperations - kDisposal - 1);
    int reports[2];
    ASSERT_EQ(0, pipe2(reports, O_CLOEXEC));
    fcntl(reports[1], F_SETFD, 0);
    role.reportFd = reports[1];
    startWriter(role);
    ASSERT_GT(writer_, 0);
    close(reports[1]);
    uint32_t reported = 0, n = 0;
    while (reported < killAfter && SelfProcess_readReport(reports[0], &n, kBound)) {
        reported = n;
    }
    if (reported < killAfter)
        SelfProcess_describeStuck(writer_);
    const int status = endWriter();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
    /* Reports still in the pipe are operations that returned before the kill. */
    while (read(reports[0], &n, sizeof(n)) == (ssize_t)sizeof(n)) {
        reported = n;
    }
    close(reports[0]);
    ASSERT_GE(reported, killAfter);

    /* The writer starts again over the same tables and writes two samples; then the reader joins. */
    ASSERT_NO_FATAL_FAILURE(restartWriter(role));
    ASSERT_NO_FATAL_FAILURE(makeReaderSide(role.domain));

    /* The restarted writer's last sample has the highest sequence number: everything before it came first. */
    Taken taken;
    const double until = TestClock_seconds() + kBound;
    while (!taken.sawLast && TestClock_seconds() < until) {
        const size_t before = taken.sns.size();
        takeOnce(reader_, &taken);
        if (taken.sns.size() == before)
            usleep(10000);
    }
    takeOnce(reader_, &taken);
    const int restartStatus = endWriter(false);
    EXPECT_TRUE(WIFEXITED(restartStatus) && WEXITSTATUS(restartStatus) == 0)
        << "the restarted writer failed: " << restartStatus;
    EXPECT_TRUE(taken.sawLast) << "the restarted writer's last sample did not arrive";

    /* Per key: every returned write, the one in flight if it was stored, then the restarted writer's samples. */
    const uint32_t inFlight = reported + 1;
    const bool inFlightStored = inFlight <= kOperations && taken.sns.count(inFlight) != 0;
    std::map<std::string, std::vector<uint32_t>> expected;
    for (uint32_t op = 1; op <= reported + (inFlightStored ? 1 : 0); ++op) {
        if (op != kDisposal)
            expected[keyOf(op)].push_back(op);
    }
    for (uint32_t op = kRestartFirst; op <= kRestartLast; ++op)
        expected[keyOf(op)].push_back(op);
    EXPECT_EQ(expected, taken.numbers) << "returned " << reported << " operations before the kill";
    EXPECT_TRUE(taken.broken.empty()) << taken.broken.front();

    /* The first life's samples keep their numbers; the restarted writer's follow the last one stored. */
    const uint32_t lastStored = reported + (inFlightStored ? 1 : 0);
    for (const auto &each : taken.sns) {
        if (each.first <= kOperations) {
            EXPECT_EQ((int64_t)each.first, each.second) << "sample " << each.first;
        } else {
            EXPECT_EQ((int64_t)(lastStored + 1 + (each.first - kRestartFirst)), each.second) << "sample " << each.first;
        }
    }

    /* The instance disposed before the kill is still disposed; the others are alive. */
    EXPECT_EQ(kInstanceDisposed, taken.lastState["gone"]);
    for (const char *key : {"k0", "k1", "k2"})
        EXPECT_EQ(kInstanceAlive, taken.lastState[key]) << key;
    EXPECT_EQ(0u, taken.lastState.count("(unknown instance)")) << "a change of an instance never taken with data";
    deleteReaderSide();
}

/*
 * The reader is there from the start and takes while the first life writes. Killed at the seeded point, the writer
 * starts again over its tables before its participant's lease runs out. With readerMadeAgain the reader is deleted
 * while the writer is dead and made again under its virtual GUID, its state kept in a data source of its own. Either
 * way the reader, over its lives, takes every write returned before the kill once, in order within its key, with its
 * own sequence number, then the restarted writer's samples: nothing the restored history serves again comes twice.
 * A writer that commits by a volume or a period may lose its writes not yet committed, which the reader may have
 * taken or not; the restarted writer's numbers go on past all of them.
 */
void TwoParticipantsOdbcKillRestore::killBesideAReader(unsigned seed, bool readerMadeAgain, int checkpointVolume,
                                                       int checkpointPeriod)
{
    const KillCase &c = GetParam();
    OdbcTestDatabase &databases = OdbcTestDatabase::instance();
    if (c.postgres) {
        ASSERT_TRUE(databases.postgresAvailable()) << databases.postgresProblem();
        databases.resetPostgres();
    } else {
        databases.resetSqlite(OdbcTestDatabase::sqliteDsn);
    }
    databases.resetSqlite(OdbcTestDatabase::sqliteOtherDsn);
    const char *stateDsn = readerMadeAgain ? OdbcTestDatabase::sqliteOtherDsn : nullptr;
    WriterRole role;
    memset(&role, 0, sizeof(role));
    snprintf(role.dsn, sizeof(role.dsn), "%s",
             c.postgres ? OdbcTestDatabase::postgresDsn : OdbcTestDatabase::sqliteDsn);
    snprintf(role.inMemoryState, sizeof(role.inMemoryState), "%s", c.inMemoryState);
    role.domain = TestDomain_for("TwoParticipantsOdbcKillRestore");
    ASSERT_GE(role.domain, 0) << "no test domain left";
    role.seed = seed;
    role.goFd = -1;
    role.checkpointVolume = checkpointVolume;
    role.checkpointPeriod = checkpointPeriod;
    ASSERT_NO_FATAL_FAILURE(makeReaderSide(role.domain, stateDsn));

    std::mt19937 random(seed);
    const uint32_t killAfter = kDisposal + 1 + random() % (kOperations - kDisposal - 1);
    int reports[2];
    ASSERT_EQ(0, pipe2(reports, O_CLOEXEC));
    fcntl(reports[1], F_SETFD, 0);
    role.reportFd = reports[1];
    startWriter(role);
    ASSERT_GT(writer_, 0);
    close(reports[1]);
    Taken taken;
    uint32_t reported = 0, n = 0;
    while (reported < killAfter && SelfProcess_readReport(reports[0], &n, kBound)) {
        reported = n;
        takeOnce(reader_, &taken);
    }
    if (reported < killAfter)
        SelfProcess_describeStuck(writer_);
    const int status = endWriter();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
    while (read(reports[0], &n, sizeof(n)) == (ssize_t)sizeof(n)) {
        reported = n;
    }
    close(reports[0]);
    ASSERT_GE(reported, killAfter);
    takeOnce(reader_, &taken);
    if (readerMadeAgain) {
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader_), DDS_RETCODE_OK);
        reader_ = nullptr;
        ASSERT_NO_FATAL_FAILURE(makeReader(stateDsn));
    }

    ASSERT_NO_FATAL_FAILURE(restartWriter(role));
    /*
     * Restarted under its GUID well before its lease (100 s) ran out here, the writer's participant is known as a new
     * life and answered at once: the restarted writer, which writes its last samples once matched, and the reader
     * find each other again in about a second, not at this participant's next periodic announcement (30 s).
     */
    const double restarted = TestClock_seconds();
    const double until = restarted + kRematchBound;
    while (!taken.sawLast && TestClock_seconds() < until) {
        const size_t before = taken.sns.size();
        takeOnce(reader_, &taken);
        if (taken.sns.size() == before)
            usleep(10000);
    }
    EXPECT_TRUE(taken.sawLast) << "not matched again " << TestClock_seconds() - restarted
                               << " s after the writer restarted";
    /* Whatever would still come twice comes within a while after the last. */
    usleep(300000);
    takeOnce(reader_, &taken);
    const int restartStatus = endWriter(false);
    EXPECT_TRUE(WIFEXITED(restartStatus) && WEXITSTATUS(restartStatus) == 0)
        << "the restarted writer failed: " << restartStatus;
    EXPECT_TRUE(taken.sawLast) << "the restarted writer's last sample did not arrive";

    /*
     * Per key, in order and once: every write returned before the kill, but those of a volume not yet committed,
     * which the reader may have taken or not (as the one in flight), then the restarted writer's samples.
     */
    const uint32_t mustHave = checkpointPeriod != 0 ? 0 : reported - (uint32_t)(checkpointVolume - 1);
    for (const auto &each : taken.numbers) {
        const std::vector<uint32_t> &numbers = each.second;
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()) &&
                    std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end())
            << each.first << " taken twice or out of order";
        for (uint32_t number : numbers)
            EXPECT_TRUE(number <= reported + 1 || number >= kRestartFirst) << each.first << ": " << number;
    }
    for (uint32_t op = 1; op <= kRestartLast; ++op) {
        if (op == kDisposal || (op > mustHave && op < kRestartFirst))
            continue;
        const std::vector<uint32_t> &numbers = taken.numbers[keyOf(op)];
        EXPECT_NE(numbers.end(), std::find(numbers.begin(), numbers.end(), op))
            << "write " << op << " never taken; returned " << reported << " operations before the kill";
    }
    EXPECT_TRUE(taken.broken.empty()) << taken.broken.front();
    /* The first life's samples keep their numbers; the restarted writer's follow every number handed out. */
    int64_t restartSn = 0;
    for (const auto &each : taken.sns) {
        if (each.first <= kOperations) {
            EXPECT_EQ((int64_t)each.first, each.second) << "sample " << each.first;
        } else if (each.first == kRestartFirst) {
            restartSn = each.second;
            EXPECT_GT(each.second, (int64_t)reported) << "the restarted writer's first sample";
        } else {
            EXPECT_EQ(restartSn + (int64_t)(each.first - kRestartFirst), each.second) << "sample " << each.first;
        }
    }
    deleteReaderSide();
}

} // namespace

TEST_P(TwoParticipantsOdbcKillRestore, AReaderThroughTheKillTakesEveryReturnedWriteOnce)
{
    /*
     * Committed by four, or by a period that never comes here, a restart skips the numbers the writes not committed
     * may have used: the reader is told of the gap and takes what follows.
     */
    const struct {
        bool readerMadeAgain;
        int checkpointVolume;
        int checkpointPeriod;
        unsigned seed;
    } runs[] = {{false, 1, 0, 4}, {false, 1, 0, 5}, {true, 1, 0, 4},       {true, 1, 0, 5},
                {false, 4, 0, 6}, {true, 4, 0, 7},  {false, 1, 3600000, 8}};
    for (const auto &run : runs) {
        SCOPED_TRACE(std::string(run.readerMadeAgain ? "reader made again" : "reader kept") + ", commit every " +
                     std::to_string(run.checkpointVolume) + " adds and " + std::to_string(run.checkpointPeriod) +
                     " ms, seed " + std::to_string(run.seed));
        killBesideAReader(run.seed, run.readerMadeAgain, run.checkpointVolume, run.checkpointPeriod);
        if (HasFatalFailure())
            return;
    }
}

TEST_P(TwoParticipantsOdbcKillRestore, LateJoinerTakesEveryReturnedWriteOnceInOrder)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        killAndRestore(seed);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, TwoParticipantsOdbcKillRestore,
                         ::testing::Values(KillCase{"SqliteInMemoryState", false, "1"},
                                           KillCase{"SqliteDatabaseState", false, "0"},
                                           KillCase{"PostgresInMemoryState", true, "1"}),
                         [](const ::testing::TestParamInfo<KillCase> &info) { return info.param.name; });

namespace {

MatchedCounts g_writerMatched;

/* The writer process's participant, topic and durable writer over the database history of the role. */
DDS_DataWriter *makeDurableWriter(const WriterRole &role)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos participantQos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &participantQos);
    quickDiscovery(&participantQos);
    participantQos.wire_protocol.rtps_host_id = kHostId;
    participantQos.wire_protocol.rtps_app_id = kAppId;
    participantQos.wire_protocol.rtps_instance_id = role.seed;
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, role.domain, &participantQos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&participantQos);
    if (participant == nullptr || DDS_KeyedOctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK)
        return nullptr;
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    if (topic == nullptr || publisher == nullptr)
        return nullptr;
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.protocol.rtps_object_id = kObjectId;
    qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
    qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    const std::string volume = std::to_string(role.checkpointVolume);
    const std::string period = std::to_string(role.checkpointPeriod);
    const std::pair<const char *, const char *> properties[] = {
        {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
        {"dds.data_writer.history.odbc_plugin.builtin.dsn", role.dsn},
        {"dds.data_writer.history.odbc_plugin.builtin.in_memory_state", role.inMemoryState},
        {"dds.data_writer.history.odbc_plugin.builtin.restore", "1"},
        {"dds.data_writer.history.odbc_plugin.builtin.checkpoint_volume", volume.c_str()},
        {"dds.data_writer.history.odbc_plugin.builtin.checkpoint_period", period.c_str()},
    };
    for (const auto &property : properties)
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second, DDS_BOOLEAN_FALSE);
    DDS_DataWriterListener listener = {};
    listener.listener_data = &g_writerMatched;
    listener.on_publication_matched = MatchedCounts_onPublicationMatched;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

bool writeSample(DDS_DataWriter *writer, uint32_t n)
{
    std::string key = keyOf(n);
    std::vector<unsigned char> octets = octetsOf(n);
    DDS_KeyedOctets sample = {&key[0], (DDS_Long)octets.size(), octets.data()};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const bool ok = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) == DDS_RETCODE_OK;
    DDS_WriteParams_t_finalize(&params);
    return ok;
}

/* The first life's operation n: a write, or the disposal of "gone". */
bool perform(DDS_DataWriter *writer, uint32_t n)
{
    if (n != kDisposal)
        return writeSample(writer, n);
    DDS_KeyedOctets sample = {const_cast<char *>("gone"), 0, nullptr};
    return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &DDS_HANDLE_NIL, nullptr) ==
           DDS_RETCODE_OK;
}

} // namespace

TEST(OdbcDurableDataWriterProcess, WritesAsTold)
{
    const char *text = getenv(kRoleVariable);
    if (text == nullptr) {
        GTEST_SKIP() << "run by the kill-and-restore test only";
    }
    WriterRole role;
    ASSERT_TRUE(parseRole(text, &role)) << text;
    DDS_DataWriter *writer = makeDurableWriter(role);
    if (writer == nullptr) {
        /* What the layers logged, then the step: the parent shows the test's output. */
        fflush(stdout);
        fprintf(stderr, "the %s writer could not be created\n", role.restore ? "restarted" : "first");
        _exit(3);
    }
    if (!role.restore) {
        for (uint32_t n = 1; n <= kOperations; ++n) {
            if (!perform(writer, n)) {
                fflush(stdout);
                fprintf(stderr, "the first writer failed operation %u\n", n);
                _exit(4);
            }
            if (write(role.reportFd, &n, sizeof(n)) != (ssize_t)sizeof(n))
                _exit(5);
        }
        /* The parent kills before the last operation: waiting here is never reached in a passing run. */
        pause();
        _exit(6);
    }
    for (uint32_t n = kRestartFirst; n < kRestartFirst + 2; ++n) {
        if (!writeSample(writer, n)) {
            fflush(stdout);
            fprintf(stderr, "the restarted writer failed to write sample %u\n", n);
            _exit(4);
        }
    }
    if (write(role.reportFd, &kRestoredMark, sizeof(kRestoredMark)) != (ssize_t)sizeof(kRestoredMark))
        _exit(5);
    close(role.reportFd);
    const double until = TestClock_seconds() + kBound;
    while (g_writerMatched.writer != 1 && TestClock_seconds() < until)
        usleep(10000);
    if (g_writerMatched.writer != 1) {
        fprintf(stderr, "the restarted writer did not match the reader\n");
        _exit(7);
    }
    for (uint32_t n = kRestartFirst + 2; n <= kRestartLast; ++n) {
        if (!writeSample(writer, n)) {
            fflush(stdout);
            fprintf(stderr, "the restarted writer failed to write sample %u\n", n);
            _exit(4);
        }
    }
    /* Serves the reader's repairs until the parent has taken everything. */
    char ignored = 0;
    while (read(role.goFd, &ignored, 1) > 0) {
    }
    /* Ends as the killed one did: a later life finds the tables as this one left them. */
    fflush(stdout);
    _exit(0);
}

} // namespace two_participants_odbc_kill_restore_test
