/*
 * The database writer history's add_sample with its loan returned, per
 * second, on SQLite (WAL file) and PostgreSQL, committed per sample
 * (autocommit) and per 100 samples (checkpoint_volume 100). Beside it, in the
 * same run, the same rows (a 64-bit number and 64 payload octets) inserted
 * through sqlite3's and libpq's own libraries with a prepared statement, one
 * transaction per row and per 100 rows: the ratios of the rates are the
 * result. Last, the time a history takes to restore 100 000 stored samples.
 */
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string.h>

#include <string>

#include "osapi/SystemClock.h"
#include "pres/common/PropertyQosPolicy.h"
#include "support/OdbcTestDatabase.h"
#include "writer_history/TestSampleAllocator.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

namespace {

enum { kSqlite = 0, kPostgres = 1 };

const char *WriterHistoryOdbcBench_dsn(int database)
{
    OdbcTestDatabase &test = OdbcTestDatabase::instance();
    if (database == kPostgres) {
        test.resetPostgres();
        return OdbcTestDatabase::postgresDsn;
    }
    test.resetSqlite(OdbcTestDatabase::sqliteDsn);
    return OdbcTestDatabase::sqliteDsn;
}

/* A keyless writer of 64-octet samples, keep all, no limits, in a plug-in without event thread. */
struct WriterHistoryOdbcBenchHistory {
    HUVA_WriterHistory_Plugin *plugin = nullptr;
    HUVA_WriterHistory_Handle handle = nullptr;
    QELClock *clock = nullptr;
    QELEncapsulationInfo encapsulation = {1, 0};
    HUVA_WriterHistory_BufferProperty sampleSizes[1] = {{64, 8}};
    HUVA_WriterHistory_BufferProperty keySizes[1] = {{0, 1}};
    HUVA_WriterHistory_Property property;
    HUVA_WriterHistory_Callbacks callbacks;
    MIGRtpsGuid guid = {{0x0A0B0C0Du, 0x01020304u, 2}, 0x000001C2u};

    WriterHistoryOdbcBenchHistory()
    {
        clock = QELSystemClock_init();
        HUVA_WriterHistory_OdbcPlugin_create(&plugin);
        plugin->initialize(plugin, nullptr, nullptr);
        memset(&property, 0, sizeof(property));
        memset(&callbacks, 0, sizeof(callbacks));
        TestSampleAllocator_install(&callbacks);
        const QELNtpTime infinite = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property.maxSamples = -1;
        property.maxInstances = 1;
        property.initialSamples = 32;
        property.initialInstances = 1;
        property.maxSamplesPerInstance = -1;
        property.historyKind = 1;
        property.keyless = 1;
        property.durable = 1;
        property.sampleInfoSize = 16;
        property.sampleInfoAlignment = 4;
        property.encapsulationCount = 1;
        property.encapsulations = &encapsulation;
        property.serializedSampleMaxSizes = sampleSizes;
        property.serializedKeyMaxSizes = keySizes;
        property.initialSn = {-1, 0xFFFFFFFFu};
        property.deadlinePeriod = infinite;
        property.sourceTimestampTolerance = infinite;
        property.autopurgeDisposedInstancesDelay = infinite;
        property.lifespan = infinite;
    }
    ~WriterHistoryOdbcBenchHistory()
    {
        close();
        plugin->destroy(plugin);
        QELSystemClock_finalize(clock);
    }
    bool open(const char *dsn, const char *volume, const char *restore)
    {
        const HUVA_WriterHistory_Attribute elements[] = {{"dsn", dsn},
                                                         {"checkpoint_volume", volume},
                                                         {"checkpoint_period", "0"},
                                                         {"restore", restore},
                                                         {"in_memory_state", "0"}};
        const HUVA_WriterHistory_AttributeSeq attributes = {5, 5, const_cast<HUVA_WriterHistory_Attribute *>(elements)};
        return plugin->create_history(plugin, &handle, &property, &callbacks, nullptr, &guid, &attributes, clock,
                                      nullptr, nullptr) == 0;
    }
    void close()
    {
        if (handle != nullptr) {
            plugin->destroy_history(plugin, handle);
            handle = nullptr;
        }
    }
    bool add()
    {
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        const QELNtpTime now = {100, 0};
        unsigned char payload[64] = {};
        HUVA_WriterHistory_InstanceHandle key;
        memset(&key, 0, sizeof(key));
        key.length = 16;
        if (plugin->add_sample(plugin, &added, &sample, nullptr, nullptr, nullptr, handle,
                               HUVA_WRITER_HISTORY_KIND_WRITE, &key, nullptr, 0, payload, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr) != 0) {
            return false;
        }
        int32_t removed = 0;
        return sample == nullptr || plugin->return_sample_loan(plugin, &removed, handle, sample, &now) == 0;
    }
};

void BM_AddSampleOdbc(benchmark::State &state)
{
    const int database = (int)state.range(0);
    if (database == kPostgres && !OdbcTestDatabase::instance().postgresAvailable()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    WriterHistoryOdbcBenchHistory history;
    if (!history.open(WriterHistoryOdbcBench_dsn(database), std::to_string(state.range(1)).c_str(), "0")) {
        state.SkipWithError("create_history failed");
        return;
    }
    for (auto _ : state) {
        if (!history.add()) {
            state.SkipWithError("add_sample failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(database == kPostgres ? "PostgreSQL" : "SQLite") + ", checkpoint_volume " +
                   std::to_string(state.range(1)));
}

void BM_InsertSqlite3(benchmark::State &state)
{
    const int perTransaction = (int)state.range(0);
    OdbcTestDatabase &test = OdbcTestDatabase::instance();
    test.resetSqlite(OdbcTestDatabase::sqliteDsn);
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_open(test.sqliteFile(OdbcTestDatabase::sqliteDsn).c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (sn BIGINT PRIMARY KEY, payload BLOB)", nullptr,
                     nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite3 setup failed");
        sqlite3_close(db);
        return;
    }
    const unsigned char payload[64] = {};
    int64_t sn = 0;
    int open = 0;
    for (auto _ : state) {
        if (open == 0) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
        sqlite3_bind_int64(insert, 1, ++sn);
        sqlite3_bind_blob(insert, 2, payload, sizeof(payload), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if (++open == perTransaction) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            open = 0;
        }
    }
    if (open != 0) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("sqlite3, rows per transaction " + std::to_string(perTransaction));
}

void BM_InsertLibpq(benchmark::State &state)
{
    const int perTransaction = (int)state.range(0);
    OdbcTestDatabase &test = OdbcTestDatabase::instance();
    if (!test.postgresAvailable()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    test.resetPostgres();
    const std::string conninfo =
        "host=127.0.0.1 user=postgres dbname=postgres port=" + std::to_string(test.postgresPort());
    PGconn *connection = PQconnectdb(conninfo.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        state.SkipWithError("libpq connect failed");
        PQfinish(connection);
        return;
    }
    PQclear(PQexec(connection, "CREATE TABLE t (sn BIGINT PRIMARY KEY, payload BYTEA)"));
    PQclear(PQprepare(connection, "insert", "INSERT INTO t VALUES ($1::bigint, $2::bytea)", 2, nullptr));
    const char payload[64] = {};
    int64_t sn = 0;
    int open = 0;
    for (auto _ : state) {
        if (open == 0) {
            PQclear(PQexec(connection, "BEGIN"));
        }
        const std::string number = std::to_string(++sn);
        const char *values[2] = {number.c_str(), payload};
        const int lengths[2] = {0, (int)sizeof(payload)};
        const int formats[2] = {0, 1};
        PQclear(PQexecPrepared(connection, "insert", 2, values, lengths, formats, 0));
        if (++open == perTransaction) {
            PQclear(PQexec(connection, "COMMIT"));
            open = 0;
        }
    }
    if (open != 0) {
        PQclear(PQexec(connection, "COMMIT"));
    }
    PQfinish(connection);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("libpq, rows per transaction " + std::to_string(perTransaction));
}

/* A history over 100 000 stored samples made again with "restore" 1. */
void BM_Restore100000(benchmark::State &state)
{
    const int database = (int)state.range(0);
    if (database == kPostgres && !OdbcTestDatabase::instance().postgresAvailable()) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    WriterHistoryOdbcBenchHistory history;
    const char *dsn = WriterHistoryOdbcBench_dsn(database);
    if (!history.open(dsn, "1000", "0")) {
        state.SkipWithError("create_history failed");
        return;
    }
    for (int i = 0; i < 100000; ++i) {
        if (!history.add()) {
            state.SkipWithError("add_sample failed");
            return;
        }
    }
    history.close();
    for (auto _ : state) {
        if (!history.open(dsn, "1000", "1")) {
            state.SkipWithError("restore failed");
            break;
        }
        state.PauseTiming();
        history.close();
        state.ResumeTiming();
    }
    state.SetLabel(database == kPostgres ? "PostgreSQL" : "SQLite");
}

} // namespace

BENCHMARK(BM_AddSampleOdbc)
    ->Args({kSqlite, 1})
    ->Args({kSqlite, 100})
    ->Args({kPostgres, 1})
    ->Args({kPostgres, 100})
    ->Iterations(2000);
BENCHMARK(BM_InsertSqlite3)->Arg(1)->Arg(100)->Iterations(2000);
BENCHMARK(BM_InsertLibpq)->Arg(1)->Arg(100)->Iterations(2000);
BENCHMARK(BM_Restore100000)->Arg(kSqlite)->Arg(kPostgres)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
