#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commend/FacadeFixture.h"
#include "commend/HistorySampleView.h"
#include "commend/SrReaderService.h"
#include "commend/SrWriterService.h"
#include "pres/common/PRESLog.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/TypePlugin.h"
#include "support/OdbcTestDatabase.h"
#include "support/SelfProcess.h"
#include "support/TestDomain.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

namespace history_writer_odbc_kill_restore_test {

/*
 * A durable writer process (the writer-history driver over the database
 * history, our reliable writer, keep all, every sample committed as it is
 * added) is SIGKILLed at a seeded point of its 5000 writes and started
 * again over the same tables. Our reliable reader, joining late over UDPv4
 * loopback, must then receive every sample whose write had returned before
 * the kill, once and in order with its own payload, at most the one write
 * in flight besides, and the one the restarted writer adds after them.
 */
namespace {

const char *const kRoleVariable = "QEL_COMMEND_ODBC_DURABLE_WRITER";
const uint32_t kReaderId = 0x207;
const uint32_t kWriterId = 0x202;
const MIGRtpsGuidPrefix kReaderPrefix = {0x0A, 0x0B, 0x0C};
const MIGRtpsGuidPrefix kWriterPrefix = {0xC1, 0xC2, 0xC3};
const uint32_t kSamples = 5000;
const int32_t kPayloadWords = 16; /* 64 octets */

/* The sample's 64 octets: its index, then words that follow from it, so that a torn or foreign row shows. */
int32_t payloadWord(uint32_t index, int32_t word)
{
    return word == 0 ? (int32_t)index : (int32_t)(index * 2654435761u + (uint32_t)word * 40503u);
}

/* A type of one instance (key 1) whose sample is the index it carries. */
struct IndexType {
    static int32_t GetKeyKind() { return PRES_TYPEPLUGIN_USER_KEY; }
    static QELBool Serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool header,
                             QELCdrEncapsulationId id, QELBool withSample, void *)
    {
        if (header && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
            return QEL_FALSE;
        }
        if (withSample && sample != nullptr) {
            const uint32_t index = *static_cast<const uint32_t *>(sample);
            for (int32_t w = 0; w < kPayloadWords; ++w) {
                if (!QELCdrStream_serializeLong(stream, payloadWord(index, w))) {
                    return QEL_FALSE;
                }
            }
        }
        return QEL_TRUE;
    }
    static QELBool SerializeKey(PRESTypePluginEndpointData, const void *, QELCdrStream *stream, QELBool header,
                                QELCdrEncapsulationId id, QELBool, void *)
    {
        if (header && !QELCdrStream_writeEncapsulationHeader(stream, id)) {
            return QEL_FALSE;
        }
        return QELCdrStream_serializeLong(stream, 1);
    }
    static QELBool ToKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash, const void *, QELCdrEncapsulationId)
    {
        memset(keyHash, 0, sizeof(*keyHash));
        keyHash->value[3] = 1;
        keyHash->length = 16;
        return QEL_TRUE;
    }
    static uint32_t Size(PRESTypePluginEndpointData, QELBool header, QELCdrEncapsulationId, uint32_t)
    {
        return (header ? 4u : 0u) + 4u * kPayloadWords;
    }
    static uint32_t KeySize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t) { return 8; }
    static PRESTypePlugin make()
    {
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        plugin.get_key_kind = GetKeyKind;
        plugin.serialize = Serialize;
        plugin.serialize_key = SerializeKey;
        plugin.instance_to_keyhash = ToKeyHash;
        plugin.get_serialized_sample_max_size = Size;
        plugin.get_serialized_sample_min_size = Size;
        plugin.get_serialized_key_max_size = KeySize;
        plugin.kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
        return plugin;
    }
};

/* What the parent hands the writer process. */
struct WriterRole {
    char dsn[64];
    char inMemoryState[8];
    char checkpointVolume[8];
    int restore;
    int reportFd;
    int goFd; /* the restarted writer ends when the parent closes it */
    unsigned writerPort;
    unsigned readerPort;
    unsigned readerId;
};

std::string roleText(const WriterRole &r)
{
    char text[256];
    snprintf(text, sizeof(text), "%s %s %s %d %d %d %u %u %u", r.dsn, r.inMemoryState, r.checkpointVolume, r.restore,
             r.reportFd, r.goFd, r.writerPort, r.readerPort, r.readerId);
    return text;
}

bool parseRole(const char *text, WriterRole *r)
{
    memset(r, 0, sizeof(*r));
    return sscanf(text, "%63s %7s %7s %d %d %d %u %u %u", r->dsn, r->inMemoryState, r->checkpointVolume, &r->restore,
                  &r->reportFd, &r->goFd, &r->writerPort, &r->readerPort, &r->readerId) == 9;
}

/* What the restarted writer reports once it restored, wrote one more sample and matched the reader. */
struct RestartReport {
    int64_t restoredLast;
    int64_t added;
};

void largeBuffers(HUVA_Transport_UDP_Property_t *property)
{
    property->recv_socket_buffer_size = 4 * 1024 * 1024;
    property->send_socket_buffer_size = 4 * 1024 * 1024;
}

/* ------------------------------------------------------------ the reader */

struct Reception {
    std::mutex mutex;
    std::vector<int64_t> sns;
    std::vector<uint32_t> indexes;
    uint64_t torn = 0;
    uint64_t lost = 0;
};

Reception *g_reception = nullptr;

uint32_t readLittle32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    std::lock_guard<std::mutex> hold(g_reception->mutex);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(sample->data.pointer);
    uint32_t index = 0;
    bool whole = bytes != nullptr && sample->data.length == 4 + 4 * kPayloadWords && bytes[1] == 0x01;
    if (whole) {
        index = readLittle32(bytes + 4);
        for (int32_t w = 0; w < kPayloadWords; ++w) {
            whole = whole && (int32_t)readLittle32(bytes + 4 + 4 * w) == payloadWord(index, w);
        }
    }
    g_reception->torn += whole ? 0 : 1;
    g_reception->sns.push_back(REDASequenceNumber_toInt64(&sample->writerSn));
    g_reception->indexes.push_back(index);
    return QEL_TRUE;
}
void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *, uint32_t count,
                const void *, REDAWorker *)
{
    std::lock_guard<std::mutex> hold(g_reception->mutex);
    g_reception->lost += count;
}
void onCommitData(COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *, const void *,
                  REDAWorker *)
{}
int32_t onGetFreeCount(COMMENDReaderSampleListener *, const void *, REDAWorker *)
{
    return 1000000;
}
void onActivity(COMMENDReaderActivityListener *, const void *, REDAWorker *) {}
QELBool onStateRequest(COMMENDReaderActivityListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const void *,
                       REDAWorker *)
{
    return QEL_FALSE; /* answer at once */
}
void onFirstHeartbeat(COMMENDReaderActivityListener *, const void *, const REDASequenceNumber *, REDAWorker *) {}

/* The suffix of the writer's tables. */
std::string tableSuffix(const MIGRtpsGuid &guid)
{
    char suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1] = {0};
    WriterHistoryOdbcPlugin_guidToTableSuffix(&guid, suffix);
    return suffix;
}

struct KillCase {
    const char *name;
    bool postgres;
    const char *inMemoryState;
    const char *checkpointVolume;
    uint32_t mayLose; /* returned writes an open volume may take with it */
};

class HistoryWriterOdbcKillRestore : public FacadeFixture, public ::testing::WithParamInterface<KillCase> {
protected:
    void configureUdp(HUVA_Transport_UDP_Property_t *property) override { largeBuffers(property); }

    /* Starts this program again as the writer process of the role. */
    pid_t startWriter(const WriterRole &role)
    {
        return SelfProcess_start("test_commend", "OdbcDurableWriterProcess.WritesAsTold", kRoleVariable,
                                 roleText(role));
    }
    void killAndRestore();
};

/* One suite per database, and one instantiation per case below: each case runs as its own test entry, beside the
 * others, since a case mostly waits on its database's round trips. */
class HistoryWriterOdbcKillRestoreSqlite : public HistoryWriterOdbcKillRestore {};
class HistoryWriterOdbcKillRestorePostgres : public HistoryWriterOdbcKillRestore {};

} // namespace

void HistoryWriterOdbcKillRestore::killAndRestore()
{
    const KillCase &c = GetParam();
    OdbcTestDatabase &databases = OdbcTestDatabase::instance();
    if (c.postgres) {
        ASSERT_TRUE(databases.postgresAvailable()) << databases.postgresProblem();
    }
    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    COMMENDActiveFacade *facade = COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr,
                                                          &property, configurator, nullptr, nullptr, nullptr, worker);
    ASSERT_NE(nullptr, facade);
    REDAExclusiveArea *recordArea = REDADatabase_createExclusiveArea(database, 20, worker);
    COMMENDSrReaderService *service = COMMENDSrReaderService_new(database, &facade->base, nullptr, tableArea, worker);
    ASSERT_NE(nullptr, service);
    COMMENDReaderSampleListener sample;
    memset(&sample, 0, sizeof(sample));
    sample.onNewData = onNewData;
    sample.onLostData = onLostData;
    sample.onCommitData = onCommitData;
    sample.onGetFreeCount = onGetFreeCount;
    COMMENDReaderActivityListener activity;
    memset(&activity, 0, sizeof(activity));
    activity.onRemoteWriterActive = onActivity;
    activity.onRemoteWriterInactive = onActivity;
    activity.onStateRequest = onStateRequest;
    activity.onFirstHeartbeat = onFirstHeartbeat;
    const MIGRtpsGuid writerGuid = {kWriterPrefix, kWriterId};

    /*
     * The seeds run in a lambda so that a failed assertion in one still ends the facade below: its threads must stop
     * before the fixture deletes the transport they send on. The reception outlives every reader of the seeds.
     */
    Reception reception;
    g_reception = &reception;
    [&] {
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            if (c.postgres) {
                databases.resetPostgres();
            } else {
                databases.resetSqlite(OdbcTestDatabase::sqliteDsn);
            }
            WriterRole role;
            memset(&role, 0, sizeof(role));
            snprintf(role.dsn, sizeof(role.dsn), "%s",
                     c.postgres ? OdbcTestDatabase::postgresDsn : OdbcTestDatabase::sqliteDsn);
            snprintf(role.inMemoryState, sizeof(role.inMemoryState), "%s", c.inMemoryState);
            snprintf(role.checkpointVolume, sizeof(role.checkpointVolume), "%s", c.checkpointVolume);
            role.goFd = -1;
            /* The killed writer's port is bound again by its second life: none but ours in between. */
            role.writerPort = TestDomain_port("HistoryWriterOdbcKillRestore", 200 + (int)seed);
            ASSERT_NE(0u, role.writerPort);

            /* The first life: every returned write is reported; killed at the seeded point. */
            std::mt19937 random(seed);
            const uint32_t killAfter = 1 + random() % (kSamples - 1);
            int reports[2];
            ASSERT_EQ(0, pipe2(reports, O_CLOEXEC));
            fcntl(reports[1], F_SETFD, 0);
            role.reportFd = reports[1];
            const pid_t first = startWriter(role);
            ASSERT_GT(first, 0);
            close(reports[1]);
            uint32_t reported = 0, n = 0;
            while (reported < killAfter && read(reports[0], &n, sizeof(n)) == (ssize_t)sizeof(n)) {
                reported = n;
            }
            kill(first, SIGKILL);
            int status = 0;
            ASSERT_EQ(first, waitpid(first, &status, 0));
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
            /* Reports still in the pipe are writes that returned before the kill. */
            while (read(reports[0], &n, sizeof(n)) == (ssize_t)sizeof(n)) {
                reported = n;
            }
            close(reports[0]);
            ASSERT_GE(reported, killAfter);

            /* A reader joins; the writer starts again over the same tables. */
            {
                std::lock_guard<std::mutex> hold(reception.mutex);
                reception.sns.clear();
                reception.indexes.clear();
                reception.torn = 0;
                reception.lost = 0;
            }
            const uint32_t readerId = kReaderId + (seed << 8);
            COMMENDSrReaderServiceReliableReaderProperty readerProperty;
            memset(&readerProperty, 0, sizeof(readerProperty));
            const uint32_t readerPort = freeUdpPort(udp);
            ASSERT_NE(0u, readerPort);
            readerProperty.base.unicastLocators[0] = loopbackLocator(readerPort).locator;
            readerProperty.base.unicastLocatorCount = 1;
            readerProperty.nackPeriod = QELNtpTime{0, 0x19999999u}; /* 100 ms */
            readerProperty.receiveWindowSize = 256;
            readerProperty.initialBitmapCount = 4;
            /* One NACK per round of repairs: heartbeats that overtake the repairs are not answered again. */
            readerProperty.heartbeatSuppressionDuration = QELNtpTime{0, 0x07AE147Au}; /* 30 ms */
            REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
            ASSERT_TRUE(service->base.createReader(&service->base, &reader, readerId, nullptr, &sample, &activity,
                                                   nullptr, &readerProperty, recordArea, worker));
            COMMENDSrReaderServiceRemoteWriterProperty writerProperty;
            memset(&writerProperty, 0, sizeof(writerProperty));
            writerProperty.windowLimit = -1;
            writerProperty.nackBitsLimit = -1;
            writerProperty.unicastLocators[0] = loopbackLocator(role.writerPort).locator;
            writerProperty.unicastLocatorCount = 1;
            writerProperty.lastAvailableSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
            writerProperty.lastReceivedSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
            const unsigned char key[16] = {2};
            const unsigned char reference[16] = {8};
            ASSERT_TRUE(service->base.assertRemoteWriter(&service->base, readerId, &writerGuid, key, reference,
                                                         &writerProperty, worker));

            int results[2], go[2];
            /* Only the writer's own ends cross the exec: it must see the parent close its end. */
            ASSERT_EQ(0, pipe2(results, O_CLOEXEC));
            ASSERT_EQ(0, pipe2(go, O_CLOEXEC));
            fcntl(results[1], F_SETFD, 0);
            fcntl(go[0], F_SETFD, 0);
            role.restore = 1;
            role.reportFd = results[1];
            role.goFd = go[0];
            role.readerPort = readerPort;
            role.readerId = readerId;
            const pid_t second = startWriter(role);
            ASSERT_GT(second, 0);
            close(results[1]);
            close(go[0]);
            RestartReport report = {-1, -1};
            const bool gotReport = read(results[0], &report, sizeof(report)) == (ssize_t)sizeof(report);
            close(results[0]);
            const int64_t last = report.restoredLast;
            const bool received = gotReport && eventually([&reception, last] {
                                      std::lock_guard<std::mutex> hold(reception.mutex);
                                      return (int64_t)reception.sns.size() >= last + 1;
                                  });
            close(go[1]);
            ASSERT_EQ(second, waitpid(second, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the restarted writer failed: " << status;
            ASSERT_TRUE(gotReport) << "the restarted writer reported nothing";

            /* Every returned write is there but an open volume's; at most the one in flight besides. */
            EXPECT_GE(last + c.mayLose, (int64_t)reported);
            EXPECT_LE(last, (int64_t)reported + 1);
            /* Numbers an open volume may have handed out before the kill are never handed out again. */
            const int64_t skipped = (int64_t)atoi(c.checkpointVolume) - 1;
            EXPECT_EQ(last + 1 + skipped, report.added)
                << "the restarted writer goes on past every number the killed one may have used";
            EXPECT_TRUE(received) << "the reader did not receive every stored sample";
            /*
         * Acknowledged by the writes, every row of a durable history whose state lives in the database stays,
         * reclaimable (state 4); with the state in memory the rows keep what they were stored with, and the
         * restarted writer, ended as abruptly as the killed one, leaves an open volume uncommitted.
         */
            if (strcmp(c.inMemoryState, "0") == 0 && strcmp(c.checkpointVolume, "1") == 0) {
                const std::string states =
                    "SELECT count(*), min(sample_state), max(sample_state) FROM WS" + tableSuffix(writerGuid);
                EXPECT_EQ(std::to_string(last + 1) + "|4|4\n",
                          c.postgres ? databases.psql(states) : databases.sqlite(OdbcTestDatabase::sqliteDsn, states));
            }
            {
                std::lock_guard<std::mutex> hold(reception.mutex);
                std::vector<int64_t> expectedSns;
                std::vector<uint32_t> expectedIndexes;
                for (int64_t sn = 1; sn <= last; ++sn) {
                    expectedSns.push_back(sn);
                    expectedIndexes.push_back((uint32_t)sn);
                }
                expectedSns.push_back(report.added);
                expectedIndexes.push_back((uint32_t)(last + 1));
                EXPECT_EQ(expectedSns, reception.sns) << "each sample once, in order";
                EXPECT_EQ(expectedIndexes, reception.indexes) << "each sample with its own payload";
                EXPECT_EQ(0u, reception.torn) << "a sample arrived with a payload not its own";
                EXPECT_EQ(0u, reception.lost);
            }
            ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, readerId, &writerGuid, worker));
            ASSERT_TRUE(service->base.destroyReader(&service->base, readerId, worker));
        }
    }();
    /* The facade's threads stop before the service goes: its periodic events use the service's cursors. */
    ASSERT_TRUE(service->base.shutdown(&service->base, worker));
    ASSERT_TRUE(COMMENDActiveFacade_preShutdownWakeup(facade, worker));
    ASSERT_TRUE(COMMENDActiveFacade_shutdown(facade, worker));
    ASSERT_TRUE(service->base.deleteService(&service->base, worker));
    COMMENDActiveFacade_delete(facade, worker);
    REDADatabase_releaseExclusiveArea(database, recordArea, worker);
    g_reception = nullptr;
}

TEST_P(HistoryWriterOdbcKillRestoreSqlite, LateJoinerGetsEveryReturnedWriteOnceInOrder)
{
    killAndRestore();
}
TEST_P(HistoryWriterOdbcKillRestorePostgres, LateJoinerGetsEveryReturnedWriteOnceInOrder)
{
    killAndRestore();
}

const auto kKillCaseName = [](const ::testing::TestParamInfo<KillCase> &info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(InDatabase, HistoryWriterOdbcKillRestoreSqlite,
                         ::testing::Values(KillCase{"InDatabase", false, "0", "1", 0}), kKillCaseName);
INSTANTIATE_TEST_SUITE_P(InMemory, HistoryWriterOdbcKillRestoreSqlite,
                         ::testing::Values(KillCase{"InMemory", false, "1", "1", 0}), kKillCaseName);
INSTANTIATE_TEST_SUITE_P(InDatabaseVolumeOfTen, HistoryWriterOdbcKillRestoreSqlite,
                         ::testing::Values(KillCase{"InDatabaseVolumeOfTen", false, "0", "10", 9}), kKillCaseName);
INSTANTIATE_TEST_SUITE_P(InDatabase, HistoryWriterOdbcKillRestorePostgres,
                         ::testing::Values(KillCase{"InDatabase", true, "0", "1", 0}), kKillCaseName);
INSTANTIATE_TEST_SUITE_P(InMemory, HistoryWriterOdbcKillRestorePostgres,
                         ::testing::Values(KillCase{"InMemory", true, "1", "1", 0}), kKillCaseName);

namespace {

/*
 * The writer process: the driver over the database history joined to our
 * reliable writer as the publication writer will join them. The first life
 * writes and reports each returned write until it is killed; a restarted one
 * restores, writes one more sample, matches the parent's reader and waits
 * until the reader acknowledged everything.
 */
class OdbcDurableWriterProcess : public FacadeFixture {
protected:
    void configureUdp(HUVA_Transport_UDP_Property_t *property) override { largeBuffers(property); }

    static OdbcDurableWriterProcess *of(void *parameter) { return static_cast<OdbcDurableWriterProcess *>(parameter); }

    /* The first stored number after the requested one comes from the history's find; none left: the requested. */
    static QELBool onDataRequest(COMMENDWriterSampleListener *self, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                                 REDASequenceNumber *firstSn, REDASequenceNumber *next, REDASequenceNumber *,
                                 REDASequenceNumber *, const QELNtpTime *, const void *, REDASequenceNumber *requested,
                                 int32_t, void *, const QELNtpTime *, const void *, REDAWorker *)
    {
        OdbcDurableWriterProcess *w = of(self->parameter);
        *sampleOut = nullptr;
        *foundOut = QEL_FALSE;
        HUVA_WriterHistory_Sample *stored = nullptr;
        QELBool found = QEL_FALSE;
        REDASequenceNumber wanted = *requested;
        PRESFilterStatus status;
        memset(&status, 0, sizeof(status));
        const QELNtpTime now = w->now();
        if (!PRESWriterHistoryDriver_requestData(w->driver, &stored, &found, nullptr, firstSn, requested, &wanted,
                                                 nullptr, &now, PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX, &status,
                                                 nullptr, 0, nullptr)) {
            return QEL_FALSE;
        }
        *next = REDASequenceNumber_compare(&wanted, requested) > 0 &&
                        REDASequenceNumber_toInt64(&wanted) <= w->lastWritten.load()
                    ? wanted
                    : *requested;
        if (!found || stored == nullptr) {
            return QEL_TRUE;
        }
        HistorySampleView *view = new HistorySampleView();
        HistorySampleView_set(view, stored);
        *sampleOut = &view->sample;
        *foundOut = QEL_TRUE;
        return QEL_TRUE;
    }
    static void onDataLoanFinish(COMMENDWriterSampleListener *self, MIGGeneratorSample *sample, const void *,
                                 REDAWorker *worker)
    {
        OdbcDurableWriterProcess *w = of(self->parameter);
        HistorySampleView *view = reinterpret_cast<HistorySampleView *>(sample);
        const QELNtpTime now = w->now();
        PRESWriterHistoryDriver_finish(w->driver, view->historySample, &now, worker);
        delete view;
    }
    static QELBool onFirstUnackedSnChange(COMMENDWriterSampleListener *self, const REDASequenceNumber *, const void *,
                                          const void *, int32_t perReader, const REDASequenceNumber *firstUnackedSn,
                                          REDAWorker *worker)
    {
        OdbcDurableWriterProcess *w = of(self->parameter);
        if (perReader) {
            return QEL_TRUE;
        }
        const QELNtpTime now = w->now();
        const QELBool changed = PRESWriterHistoryDriver_changeFirstUnackedSn(w->driver, nullptr, firstUnackedSn, 0,
                                                                             nullptr, 0, &now, worker);
        return changed;
    }

    QELNtpTime now()
    {
        QELNtpTime t = {0, 0};
        clock->getTime(clock, &t);
        return t;
    }

    /*
     * Adds the sample of the index to the history and hands it to the writer; its number, or -1. Inside the writer's
     * area, as the presentation layer writes: the event thread's heartbeats and acknowledgements change the history
     * there too.
     */
    int64_t publish(uint32_t index)
    {
        if (!REDAWorker_enterExclusiveArea(worker, nullptr, writerArea)) {
            return -1;
        }
        const int64_t sn = publishInArea(index);
        REDAWorker_leaveExclusiveArea(worker, nullptr, writerArea);
        return sn;
    }

    int64_t publishInArea(uint32_t index)
    {
        HUVA_WriterHistory_InstanceHandle unset;
        memset(&unset, 0, sizeof(unset));
        unset.length = 16;
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[2] = {};
        int32_t indexes[2] = {};
        REDASequenceNumber firsts[2] = {}, seconds[2] = {};
        const QELNtpTime at = now();
        PRESWriterHistoryDriverWriteParams params;
        memset(&params, 0, sizeof(params));
        params.sessionSampleCount = &count;
        params.sessionSamples = samples;
        params.sessionIndexes = indexes;
        params.firstAvailableSns = firsts;
        params.secondSns = seconds;
        params.handle = &unset;
        params.sourceTimestamp = &at;
        params.endianness = 1;
        params.userSample = &index;
        params.now = &at;
        HUVA_WriterHistory_VirtualWriterInfo info;
        int32_t reason = 0;
        if (!PRESWriterHistoryDriver_addWrite(driver, &reason, &info, &params, worker) || count != 1) {
            return -1;
        }
        const int64_t sn = REDASequenceNumber_toInt64(&samples[0]->sn);
        lastWritten.store(sn);
        HistorySampleView view;
        HistorySampleView_set(&view, samples[0]);
        REDASequenceNumber firstUnackedOut = {0, 0};
        const QELBool sent = COMMENDSrWriterService_write(&writerService->base, &firstUnackedOut, &srWriter, &firsts[0],
                                                          nullptr, &view.sample, 0, nullptr, nullptr, worker);
        /* What the writer acknowledged by the write (everything, with no reader matched) becomes reclaimable. */
        const QELBool acknowledged = firstUnackedOut.high == 0 && firstUnackedOut.low == 0
                                         ? QEL_TRUE
                                         : PRESWriterHistoryDriver_changeFirstUnackedSn(
                                               driver, nullptr, &firstUnackedOut, 0, nullptr, 0, &at, worker);
        const int32_t finished = PRESWriterHistoryDriver_finish(driver, samples[0], &at, worker);
        return sent && acknowledged && finished == 0 ? sn : -1;
    }

    /* Starts the writer of the role: nullptr, or the step that failed. */
    const char *start(const WriterRole &role)
    {
        COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
        property.base.hostId = kWriterPrefix.hostId;
        property.base.appId = kWriterPrefix.appId;
        property.base.instanceId = kWriterPrefix.instanceId;
        facade = COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr, &property,
                                         configurator, nullptr, nullptr, nullptr, worker);
        if (facade == nullptr) {
            return "the facade";
        }
        COMMENDSrWriterServiceProperty serviceProperty = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
        writerService = COMMENDSrWriterService_new(database, &facade->base, &serviceProperty, tableArea, worker);
        writerArea = REDADatabase_createExclusiveArea(database, 20, worker);
        if (writerService == nullptr || writerArea == nullptr || HUVA_WriterHistory_OdbcPlugin_create(&table) != 0) {
            return "the writer service";
        }
        WriterHistoryOdbcPluginInitializeArg arg = {};
        arg.clock = clock;
        arg.workerFactory = factory;
        arg.worker = worker;
        arg.threadProperty = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
        if (table->initialize(table, nullptr, &arg) != 0) {
            return "the database history's plug-in";
        }

        /* Transient local, keep all, unlimited; the database history of the role. */
        PRESWriterHistoryDriverProperty_initialize(&historyProperty);
        historyProperty.topicName = (char *)"Durable";
        historyProperty.typeName = (char *)"Index";
        historyProperty.reliabilityKind = 2;
        historyProperty.historyKind = 1;
        historyProperty.keepVirtualWriters = 1;
        historyProperty.durable = 1;
        const char *names[] = {"dsn", "in_memory_state", "checkpoint_volume", "checkpoint_period", "restore"};
        const char *values[] = {role.dsn, role.inMemoryState, role.checkpointVolume, "0", role.restore ? "1" : "0"};
        for (int i = 0; i < 5; ++i) {
            entries[i].name = (char *)names[i];
            entries[i].value = (char *)values[i];
            entries[i].propagate = QEL_FALSE;
        }
        PRESPropertyQosPolicy properties;
        memset(&properties, 0, sizeof(properties));
        properties.maximum = 5;
        properties.length = 5;
        properties.entries = entries;
        const MIGRtpsGuid guid = {kWriterPrefix, kWriterId};
        REDASequenceNumber firstNonReclaimable = {0, 0};
        driver =
            PRESWriterHistoryDriver_new(&firstAvailable, &lastAvailable, &firstNonReclaimable, &historyProperty, &guid,
                                        &guid, nullptr, nullptr, 0, nullptr, &properties, &type, nullptr, "", table, 1,
                                        &sessionIndex, clock, clock, 0, nullptr, nullptr, nullptr, writerArea, nullptr);
        if (driver == nullptr) {
            return "the history driver";
        }
        lastWritten.store(REDASequenceNumber_toInt64(&lastAvailable));

        sampleListener.onDataRequest = onDataRequest;
        sampleListener.onDataLoanFinish = onDataLoanFinish;
        sampleListener.onFirstUnackedSnChange = &onFirstUnackedSnChange;
        sampleListener.parameter = this;
        activityListener.parameter = this;
        COMMENDSrWriterServiceWriterProperty writerProperty;
        COMMENDSrWriterServiceWriterProperty_default(&writerProperty);
        writerProperty.base.encapsulations = &encapsulation;
        writerProperty.base.encapsulationCount = 1;
        writerProperty.base.transportEncapsulations = &transportEncapsulation;
        writerProperty.base.transportEncapsulationCount = 1;
        writerProperty.unicastLocators[0] = loopbackLocator(role.writerPort).locator;
        writerProperty.unicastLocatorCount = 1;
        writerProperty.heartbeatPeriod = QELNtpTime{0, 0x0CCCCCCCu};           /* 50 ms */
        writerProperty.fastHeartbeatPeriod = QELNtpTime{0, 0x028F5C28u};       /* 10 ms */
        writerProperty.lateJoinerHeartbeatPeriod = QELNtpTime{0, 0x028F5C28u}; /* 10 ms */
        writerProperty.maxHeartbeatRetries = -1;
        writerProperty.maxBytesPerNackResponse = 64 * 1024;
        /* A repair in flight is not sent again for the NACKs that crossed it. */
        writerProperty.nackSuppressionDuration = QELNtpTime{0, 0x07AE147Au}; /* 30 ms */
        const COMMENDWriterPresentationKey key = {{7, 7, 7, 7, 7}};
        const bool created = COMMENDSrWriterService_createWriter(
                                 &writerService->base, &srWriter, kWriterId, &sampleListener, &activityListener,
                                 nullptr, &key, &writerProperty, &firstAvailable, &lastAvailable, &firstAvailable,
                                 &lastAvailable, &firstAvailable, writerArea, worker) != 0;
        return created ? nullptr : "the reliable writer";
    }

    bool matchReader(const WriterRole &role)
    {
        memset(&readerLocator, 0, sizeof(readerLocator));
        readerLocator.locator = loopbackLocator(role.readerPort).locator;
        readerLocator.locator.encapsulationCount = 1;
        readerLocator.locator.encapsulations[0] = 1;
        REDAInlineList_init(&readerLocators);
        REDAInlineList_addNodeToBackEA(&readerLocators, &readerLocator.node);
        COMMENDSrWriterServiceRemoteReaderProperty property;
        memset(&property, 0, sizeof(property));
        property.unicastLocators = &readerLocators;
        property.filterIndex = COMMEND_FILTER_INDEX_NONE;
        property.historyStartMode = 1; /* a late joiner: everything stored */
        const uint32_t guid[4] = {kReaderPrefix.hostId, kReaderPrefix.appId, kReaderPrefix.instanceId, role.readerId};
        const uint32_t info[5] = {0, 0, 0, 0, 0};
        int32_t existed = -1;
        REDAWeakReference remote = REDA_WEAK_REFERENCE_INITIALIZER;
        return COMMENDSrWriterService_assertRemoteReader(&writerService->base, &remote, &existed, &srWriter, nullptr,
                                                         guid, nullptr, 0, info, &property, worker) != 0;
    }

    void finish()
    {
        if (writerService != nullptr) {
            COMMENDSrWriterService_shutdown(&writerService->base, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            COMMENDSrWriterService_delete(&writerService->base, worker);
        }
        if (driver != nullptr) {
            PRESWriterHistoryDriver_delete(driver);
        }
        if (table != nullptr) {
            table->destroy(table);
        }
        if (writerArea != nullptr) {
            REDADatabase_releaseExclusiveArea(database, writerArea, worker);
        }
        if (facade != nullptr) {
            EXPECT_TRUE(endFacade(facade));
        }
    }

    COMMENDActiveFacade *facade = nullptr;
    COMMENDSrWriterService *writerService = nullptr;
    REDAExclusiveArea *writerArea = nullptr;
    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type = IndexType::make();
    PRESWriterHistoryDriverProperty historyProperty;
    PRESWriterHistoryDriver *driver = nullptr;
    PRESProperty entries[5];
    REDASequenceNumber firstAvailable = {0, 0}, lastAvailable = {0, 0};
    int32_t sessionIndex = 0;
    COMMENDWriterSampleListener sampleListener = {};
    COMMENDWriterActivityListener activityListener = {};
    QELEncapsulationInfo encapsulation = {1};
    COMMENDTransportEncapsulationInfo transportEncapsulation = {1, 1, {1, 0, 0, 0, 0, 0, 0, 0}};
    COMMENDSrWriterServiceLocatorNode readerLocator;
    REDAInlineList readerLocators;
    REDAWeakReference srWriter = REDA_WEAK_REFERENCE_INITIALIZER;
    std::atomic<int64_t> lastWritten{0};
};

} // namespace

TEST_F(OdbcDurableWriterProcess, WritesAsTold)
{
    const char *text = getenv(kRoleVariable);
    if (text == nullptr) {
        GTEST_SKIP() << "run by the kill-and-restore test only";
    }
    WriterRole role;
    ASSERT_TRUE(parseRole(text, &role)) << text;
    WriterHistoryLog_setMasks(0xFFFFFFFFu, QEL_LOG_LEVEL_ERROR);
    PRESLog_setMasks(0xFFFFFFFFu, QEL_LOG_LEVEL_ERROR);
    const char *failed = start(role);
    if (failed != nullptr) {
        /* What the history and the engine logged, then the step: the parent shows the test's output. */
        fflush(stdout);
        fprintf(stderr, "the %s writer could not create %s\n", role.restore ? "restarted" : "first", failed);
        finish();
        fflush(stdout);
        _exit(3);
    }
    if (!role.restore) {
        for (uint32_t index = 1; index <= kSamples; ++index) {
            if (publish(index) != (int64_t)index) {
                fflush(stdout);
                fprintf(stderr, "the first writer failed to write sample %u\n", index);
                _exit(4);
            }
            if (write(role.reportFd, &index, sizeof(index)) != (ssize_t)sizeof(index)) {
                _exit(5);
            }
        }
        /* The parent kills before the last write: waiting here is never reached in a passing run. */
        pause();
        _exit(6);
    }
    RestartReport report = {REDASequenceNumber_toInt64(&lastAvailable), -1};
    report.added = publish((uint32_t)(report.restoredLast + 1));
    EXPECT_TRUE(matchReader(role));
    EXPECT_EQ((ssize_t)sizeof(report), write(role.reportFd, &report, sizeof(report)));
    close(role.reportFd);
    /* Serves the reader's repairs until the parent has seen everything arrive. */
    char ignored = 0;
    while (read(role.goFd, &ignored, 1) > 0) {
    }
    /* Ends as the killed one did: the next life finds the tables as this one left them. */
    fflush(stdout);
    _exit(HasFailure() ? 7 : 0);
}

} // namespace history_writer_odbc_kill_restore_test
