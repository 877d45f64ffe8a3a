/*
 * Durable reader state rows written per second: each new virtual writer of a
 * reader with a database connection inserts its row through ODBC into a SQLite
 * file (WAL journal, one statement per transaction). Beside it, in the same
 * run, the same rows (16-octet GUID, 16-octet key hash, 64-bit number, empty
 * interval column) inserted through sqlite3's own library with a prepared
 * statement into a table of the same shape: the ratio of the two rates is the
 * result. The sqlite3 side runs with synchronous=NORMAL: at FULL each of its
 * commits waits for an fsync, which the ODBC side's rate shows it does not.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string.h>

#include <chrono>
#include <string>

#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/VirtualWriterList.h"
#include "support/OdbcTestDatabase.h"

namespace {

const int kRowsPerRound = 16;

MIGRtpsGuid VirtualReaderStateRowsBench_guid(uint32_t host, uint32_t object)
{
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix.hostId = host;
    guid.objectId = object;
    return guid;
}

void BM_StateRowsOdbcBesideSqlite3(benchmark::State &state)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    PRESOdbcDatabaseConnectionGroup *group = PRESOdbcDatabaseConnectionGroup_new();
    PRESOdbcDatabaseConnection *connection =
        group == nullptr ? nullptr
                         : PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(group, OdbcTestDatabase::sqliteDsn,
                                                                                    nullptr, nullptr, nullptr, nullptr);
    PRESReaderQueueVirtualWriterListProperty property;
    PRESReaderQueueVirtualWriterListProperty_initialize(&property);
    property.virtualWriterAllocation.initial = 1024;
    PRESReaderQueueVirtualWriterList *list = PRESReaderQueueVirtualWriterList_new(&property, nullptr, nullptr);
    PRESReaderQueueVirtualReaderProperty readerProperty = PRES_READER_QUEUE_VIRTUAL_READER_PROPERTY_DEFAULT;
    readerProperty.restore = QEL_FALSE;
    MIGRtpsGuid readerGuid = VirtualReaderStateRowsBench_guid(0x0102A0B0u, 0x1C7u);
    PRESReaderQueueVirtualReader *reader =
        connection != nullptr && list != nullptr
            ? PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &readerGuid, &readerProperty, connection)
            : nullptr;

    std::string file = database.folder() + "/bench_sqlite3.db";
    unlink(file.c_str());
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    bool sqliteReady = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                       sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                       sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
                       sqlite3_exec(db,
                                    "CREATE TABLE RS (virtual_guid BINARY(16), instance_key_hash BINARY(16), "
                                    "last_sequence_number BIGINT, sequence_number_intervals VARBINARY(16), "
                                    "PRIMARY KEY(virtual_guid, instance_key_hash))",
                                    nullptr, nullptr, nullptr) == SQLITE_OK &&
                       sqlite3_prepare_v2(db, "INSERT INTO RS VALUES (?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    if (reader == nullptr || !sqliteReady) {
        state.SkipWithError(reader == nullptr ? "no durable virtual reader on SQLite" : "sqlite3 set-up failed");
    } else {
        uint32_t next = 1;
        int64_t ours = 0;
        int64_t theirs = 0;
        double oursSeconds = 0;
        double theirsSeconds = 0;
        bool failed = false;
        const unsigned char zeros[16] = {0};
        for (auto _ : state) {
            uint32_t first = next;
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRowsPerRound; ++i) {
                MIGRtpsGuid guid = VirtualReaderStateRowsBench_guid(0xF00Du, next++);
                if (PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, reader, nullptr, &guid, QEL_TRUE) ==
                    nullptr) {
                    failed = true;
                }
            }
            auto middle = std::chrono::steady_clock::now();
            for (int i = 0; i < kRowsPerRound; ++i) {
                MIGRtpsGuid guid = VirtualReaderStateRowsBench_guid(0xF00Du, first + (uint32_t)i);
                sqlite3_bind_blob(insert, 1, &guid, (int)sizeof(guid), SQLITE_TRANSIENT);
                sqlite3_bind_blob(insert, 2, zeros, (int)sizeof(zeros), SQLITE_STATIC);
                sqlite3_bind_int64(insert, 3, 0);
                sqlite3_bind_zeroblob(insert, 4, 0);
                if (sqlite3_step(insert) != SQLITE_DONE) {
                    failed = true;
                }
                sqlite3_reset(insert);
            }
            auto end = std::chrono::steady_clock::now();
            oursSeconds += std::chrono::duration<double>(middle - start).count();
            theirsSeconds += std::chrono::duration<double>(end - middle).count();
            ours += kRowsPerRound;
            theirs += kRowsPerRound;
        }
        if (failed) {
            state.SkipWithError("a row was refused");
        }
        double oursRate = oursSeconds > 0 ? (double)ours / oursSeconds : 0;
        double theirsRate = theirsSeconds > 0 ? (double)theirs / theirsSeconds : 0;
        state.counters["odbc_rows_per_s"] = oursRate;
        state.counters["sqlite3_rows_per_s"] = theirsRate;
        state.counters["ratio_to_sqlite3"] = theirsRate > 0 ? oursRate / theirsRate : 0;
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    PRESReaderQueueVirtualWriterList_delete(list);
    PRESOdbcDatabaseConnectionGroup_delete(group);
}
BENCHMARK(BM_StateRowsOdbcBesideSqlite3)->Iterations(64);

} // namespace

BENCHMARK_MAIN();
