/*
 * A durable writer's database history coming back over rows that anything
 * may have changed: a disk fault, another program or a user's hand. A keyed
 * history on SQLite (through the system's ODBC driver manager) writes a few
 * samples, some instances disposed or unregistered, a finished and an
 * unfinished coherent change, and with acknowledgements a durable
 * subscription's state; the input then damages the stored rows, and the
 * history is made again over them. The restore must refuse what it cannot use
 * and never crash, read out of bounds, hang or leak; a history it gives back
 * is driven a little (instances and samples found, a reader's samples taken,
 * a write, acknowledgements) and destroyed.
 *
 * Input: one byte of configuration, then damages until the input ends.
 *   configuration: bit 0 in-memory state, bit 1 application acknowledgement and
 *     a durable subscription, bits 2-3 the restoring writer's limits (as
 *     written, keep last 1, 3 samples at most, 1 sample per instance at most),
 *     bit 4 disposed instances purged at once.
 *   damage: a byte (table in bits 0-1: WH, WI, WS, DS; what in bits 2-4), the
 *     row (by rowid order) and the column, each modulo their counts, then the
 *     value: 0 a 64-bit integer (8 bytes little-endian), 1 an 8-bit signed one,
 *     2 a boundary number (a byte picks it), 3 NULL, 4 a blob and 5 a text (a
 *     length byte, then as many bytes as there are), 6 deletes the row, 7 copies
 *     the row with the column given the value that follows (a byte of what,
 *     0-5, then its value) as a new row.
 * Every value is bound as a parameter; only names read from the schema go into
 * the SQL text.
 */

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "osapi/SystemClock.h"
#include "pres/common/PropertyQosPolicy.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"
#include "writer_history/TestSampleAllocator.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

namespace {

const char *const RestoreFuzz_g_dsn = "QelFuzzRestore";
const char *const RestoreFuzz_g_sqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
const int RestoreFuzz_g_templateCount = 4;
const MIGRtpsGuid RestoreFuzz_g_writerGuid = {{0x0A0B0C0Du, 0x01020304u, 2}, 0x000001C2u};
const MIGRtpsGuid RestoreFuzz_g_readerGuid = {{0x0F, 0x0E, 0x0D}, 0x107};
const unsigned char RestoreFuzz_g_cryptoTokens[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const QELNtpTime RestoreFuzz_g_now = {100, 0};

/* The input, read from the front; past its end every read gives zeros. */
struct RestoreFuzzInput {
    const uint8_t *data;
    size_t size;
    size_t at;
};

bool RestoreFuzzInput_more(const RestoreFuzzInput *input)
{
    return input->at < input->size;
}

uint8_t RestoreFuzzInput_byte(RestoreFuzzInput *input)
{
    return input->at < input->size ? input->data[input->at++] : 0;
}

/* Up to length bytes, as many as are left. */
std::string RestoreFuzzInput_bytes(RestoreFuzzInput *input, size_t length)
{
    size_t available = input->size - input->at;
    size_t taken = length < available ? length : available;
    std::string bytes(reinterpret_cast<const char *>(input->data + input->at), taken);
    input->at += taken;
    return bytes;
}

/* The process's one set-up: the ODBC configuration, the plug-in and its thread, and the databases as written. */
struct RestoreFuzzEnvironment {
    char directory[PATH_MAX];
    std::string database;
    REDAWorkerFactory *factory;
    REDAWorker *worker;
    REDAExclusiveArea *area;
    QELClock *clock;
    WriterHistoryOdbcPlugin *plugin;
    HUVA_WriterHistory_Callbacks callbacks;
    QELEncapsulationInfo encapsulation;
    HUVA_WriterHistory_BufferProperty sampleSizes[1];
    HUVA_WriterHistory_BufferProperty keySizes[1];
    unsigned char cryptoTokens[sizeof(RestoreFuzz_g_cryptoTokens)];
    /* Each written database's bytes, made at its first use. */
    std::vector<unsigned char> templates[RestoreFuzz_g_templateCount];
};

void RestoreFuzzEnvironment_removeDatabase(const RestoreFuzzEnvironment *environment)
{
    for (const char *ending : {"", "-wal", "-shm", "-journal"}) {
        unlink((environment->database + ending).c_str());
    }
}

void RestoreFuzzEnvironment_cleanup(void);

RestoreFuzzEnvironment *RestoreFuzzEnvironment_get(void)
{
    static RestoreFuzzEnvironment *environment = nullptr;
    if (environment != nullptr) {
        return environment;
    }
    environment = new RestoreFuzzEnvironment();
    /* A memory file system where there is one: every input writes a database afresh. */
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
    snprintf(environment->directory, sizeof(environment->directory), "%s/qel-fuzz-odbc-XXXXXX",
             base != nullptr && *base ? base : "/tmp");
    if (mkdtemp(environment->directory) == nullptr) {
        fprintf(stderr, "fuzz: cannot make a scratch directory: %s\n", strerror(errno));
        abort();
    }
    const std::string directory = environment->directory;
    environment->database = directory + "/history.db";
    mkdir((directory + "/odbcsys").c_str(), 0755);
    const std::string ini = std::string("[") + RestoreFuzz_g_dsn + "]\nDriver=" + RestoreFuzz_g_sqliteDriver +
                            "\nDatabase=" + environment->database +
                            "\nJournalMode=WAL\nSyncPragma=OFF\nTimeout=2000\n\n";
    FILE *file = fopen((directory + "/odbc.ini").c_str(), "w");
    if (file == nullptr) {
        abort();
    }
    fputs(ini.c_str(), file);
    fclose(file);
    setenv("ODBCSYSINI", (directory + "/odbcsys").c_str(), 1);
    setenv("ODBCINI", (directory + "/odbc.ini").c_str(), 1);
    /* Kept loaded: what the driver manager and the driver keep of the configuration stays reachable. */
    for (const char *library : {"libodbc.so.2", "libodbcinst.so.2", RestoreFuzz_g_sqliteDriver}) {
        if (dlopen(library, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
            fprintf(stderr, "fuzz: cannot load %s: %s\n", library, dlerror());
            abort();
        }
    }
    atexit(RestoreFuzzEnvironment_cleanup);
    environment->factory = REDAWorkerFactory_new(8);
    environment->worker = REDAWorkerFactory_createWorker(environment->factory, "writer");
    environment->area = REDAWorkerFactory_createExclusiveArea(environment->factory, 10);
    environment->clock = QELSystemClock_init();
    HUVA_WriterHistory_Plugin *table = nullptr;
    if (HUVA_WriterHistory_OdbcPlugin_create(&table) != 0) {
        abort();
    }
    environment->plugin = reinterpret_cast<WriterHistoryOdbcPlugin *>(table);
    WriterHistoryOdbcPluginInitializeArg arg = {};
    arg.clock = environment->clock;
    arg.workerFactory = environment->factory;
    arg.worker = environment->worker;
    arg.threadProperty = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
    if (table->initialize(table, nullptr, &arg) != 0) {
        abort();
    }
    memset(&environment->callbacks, 0, sizeof(environment->callbacks));
    TestSampleAllocator_install(&environment->callbacks);
    environment->encapsulation = {1, 0};
    environment->sampleSizes[0] = {64, 8};
    environment->keySizes[0] = {16, 4};
    memcpy(environment->cryptoTokens, RestoreFuzz_g_cryptoTokens, sizeof(environment->cryptoTokens));
    return environment;
}

void RestoreFuzzEnvironment_cleanup(void)
{
    RestoreFuzzEnvironment *environment = RestoreFuzzEnvironment_get();
    RestoreFuzzEnvironment_removeDatabase(environment);
    const std::string directory = environment->directory;
    unlink((directory + "/odbc.ini").c_str());
    /* The driver manager makes an empty one of its own there. */
    unlink((directory + "/odbcsys/odbcinst.ini").c_str());
    rmdir((directory + "/odbcsys").c_str());
    rmdir(directory.c_str());
}

/* What the configuration byte chooses. */
struct RestoreFuzzConfiguration {
    bool inMemoryState;
    bool acknowledged;
    int limits;
    bool purgeDisposed;
};

RestoreFuzzConfiguration RestoreFuzzConfiguration_fromByte(uint8_t byte)
{
    return {(byte & 1) != 0, (byte & 2) != 0, (byte >> 2) & 3, (byte & 16) != 0};
}

int RestoreFuzzConfiguration_template(const RestoreFuzzConfiguration *configuration)
{
    return (configuration->inMemoryState ? 1 : 0) | (configuration->acknowledged ? 2 : 0);
}

/* A new sample's 64 octets carry the number it was written with. */
int32_t RestoreFuzz_initializeSample(const HUVA_WriterHistory_Callbacks *, HUVA_WriterHistory_Sample *sample,
                                     HUVA_WriterHistory_Instance *, int32_t isNew, int32_t,
                                     const HUVA_WriterHistory_OriginalWriterInfo *,
                                     const HUVA_WriterHistory_OriginalWriterInfo *, int32_t,
                                     const HUVA_WriterHistory_RelatedIdentity *, const void *data)
{
    HUVA_WriterHistory_SerializedData &payload = sample->serializedData[0];
    if (isNew && data != nullptr && payload.buffer != nullptr && payload.length >= 64) {
        memset(payload.buffer, 0, 64);
        memcpy(payload.buffer, data, sizeof(uint32_t));
        payload.length = 64;
    }
    return 0;
}

/* The writer's property; the limits apply when the history is made again. */
HUVA_WriterHistory_Property RestoreFuzz_property(RestoreFuzzEnvironment *environment,
                                                 const RestoreFuzzConfiguration *configuration, bool restoring)
{
    const QELNtpTime infinite = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    HUVA_WriterHistory_Property property;
    memset(&property, 0, sizeof(property));
    property.maxSamples = 100;
    property.initialSamples = 10;
    property.maxInstances = 10;
    property.initialInstances = 1;
    property.maxSamplesPerInstance = -1;
    property.historyKind = 1;
    property.historyDepth = 1;
    property.sampleInfoSize = 16;
    property.sampleInfoAlignment = 4;
    property.encapsulationCount = 1;
    property.encapsulations = &environment->encapsulation;
    property.serializedSampleMaxSizes = environment->sampleSizes;
    property.serializedKeyMaxSizes = environment->keySizes;
    property.initialSn = {-1, 0xFFFFFFFFu};
    property.deadlinePeriod = infinite;
    property.lifespan = infinite;
    property.sourceTimestampTolerance = infinite;
    property.autopurgeDisposedInstancesDelay = infinite;
    property.autopurgeUnregisteredInstancesDelay = infinite;
    property.cryptoTokens = environment->cryptoTokens;
    property.cryptoTokensLength = (int32_t)sizeof(environment->cryptoTokens);
    property.durable = 1;
    if (configuration->acknowledged) {
        property.ackKind = 1;
        property.durableSubscriptionsEnabled = 1;
        property.maxRemoteReaders = 10;
        property.maxAppAckRemoteReaders = 10;
        property.initialVirtualWriters = 1;
        property.maxVirtualWriters = 10;
    }
    if (restoring) {
        switch (configuration->limits) {
        case 1:
            property.historyKind = 0;
            break;
        case 2:
            property.maxSamples = 3;
            break;
        case 3:
            property.maxSamplesPerInstance = 1;
            break;
        default:
            break;
        }
        if (configuration->purgeDisposed) {
            property.autopurgeDisposedInstancesDelay = {0, 0};
        }
    }
    return property;
}

int32_t RestoreFuzz_createHistory(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration,
                                  bool restoring, WriterHistoryOdbc **history)
{
    const HUVA_WriterHistory_Property property = RestoreFuzz_property(environment, configuration, restoring);
    HUVA_WriterHistory_Callbacks callbacks = environment->callbacks;
    callbacks.initializeSample = RestoreFuzz_initializeSample;
    const HUVA_WriterHistory_Attribute attributes[] = {
        {"dsn", RestoreFuzz_g_dsn},
        {"in_memory_state", configuration->inMemoryState ? "1" : "0"},
        {"restore", restoring ? "1" : "0"},
    };
    HUVA_WriterHistory_AttributeSeq sequence;
    sequence.maximum = (int32_t)(sizeof(attributes) / sizeof(attributes[0]));
    sequence.length = sequence.maximum;
    sequence.elements = const_cast<HUVA_WriterHistory_Attribute *>(attributes);
    HUVA_WriterHistory_Plugin *plugin = &environment->plugin->parent;
    HUVA_WriterHistory_Handle handle = nullptr;
    const int32_t result = plugin->create_history(plugin, &handle, &property, &callbacks, nullptr,
                                                  &RestoreFuzz_g_writerGuid, sequence.length > 0 ? &sequence : nullptr,
                                                  environment->clock, nullptr, environment->area);
    *history = static_cast<WriterHistoryOdbc *>(handle);
    return result;
}

HUVA_WriterHistory_InstanceHandle RestoreFuzz_key(int octet)
{
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    memset(handle.keyHash, octet, sizeof(handle.keyHash));
    handle.length = 16;
    return handle;
}

/* Adds a sample of the key's instance; the add's loan is given straight back. */
int32_t RestoreFuzz_add(RestoreFuzzEnvironment *environment, WriterHistoryOdbc *history, int32_t kind, int octet,
                        uint32_t marker)
{
    HUVA_WriterHistory_Plugin *plugin = &environment->plugin->parent;
    HUVA_WriterHistory_InstanceHandle handle = RestoreFuzz_key(octet);
    int32_t added = 0;
    HUVA_WriterHistory_Sample *sample = nullptr;
    QELNtpTime now = RestoreFuzz_g_now;
    QELNtpTime sourceTimestamp = {100, marker};
    const int32_t result =
        plugin->add_sample(plugin, &added, &sample, nullptr, nullptr, nullptr, history, kind, &handle, &sourceTimestamp,
                           0, &marker, nullptr, nullptr, nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr);
    if (sample != nullptr) {
        int32_t removed = 0;
        plugin->return_sample_loan(plugin, &removed, history, sample, &now);
    }
    return result;
}

/* The reader of the durable subscription acknowledges every number below the given one. */
void RestoreFuzz_acknowledge(RestoreFuzzEnvironment *environment, WriterHistoryOdbc *history, const MIGRtpsGuid *reader,
                             REDASequenceNumber below)
{
    HUVA_WriterHistory_Plugin *plugin = &environment->plugin->parent;
    int32_t reclaimed = 0;
    QELNtpTime now = RestoreFuzz_g_now;
    plugin->change_first_non_reclaimable_sn(plugin, &reclaimed, nullptr, history, 0, reader, reader != nullptr ? 1 : 0,
                                            &below, &now);
}

void RestoreFuzz_setSubscription(RestoreFuzzEnvironment *environment, WriterHistoryOdbc *history)
{
    HUVA_WriterHistory_Plugin *plugin = &environment->plugin->parent;
    int32_t reclaimed = 0;
    const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 1}};
    plugin->set_durable_subscriptions(plugin, &reclaimed, history, audit, 1);
    plugin->assert_remote_reader(plugin, &reclaimed, history, nullptr, &RestoreFuzz_g_readerGuid, "audit", 0, 0, 1);
}

/* Writes the database one configuration restores from, and keeps its bytes. */
void RestoreFuzz_makeTemplate(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration)
{
    RestoreFuzzEnvironment_removeDatabase(environment);
    WriterHistoryOdbc *history = nullptr;
    if (RestoreFuzz_createHistory(environment, configuration, false, &history) != 0) {
        fprintf(stderr, "fuzz: cannot make the writer's history\n");
        abort();
    }
    HUVA_WriterHistory_Plugin *plugin = &environment->plugin->parent;
    if (configuration->acknowledged) {
        RestoreFuzz_setSubscription(environment, history);
    }
    uint32_t marker = 0;
    const int keys[] = {1, 2, 3, 1};
    for (int key : keys) {
        RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_WRITE, key, ++marker);
    }
    plugin->begin_coherent_changes(plugin, history);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_WRITE, 4, ++marker);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_WRITE, 2, ++marker);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 0, ++marker);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_DISPOSE, 2, ++marker);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_UNREGISTER, 3, ++marker);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_WRITE, 4, ++marker);
    if (configuration->acknowledged) {
        RestoreFuzz_acknowledge(environment, history, &RestoreFuzz_g_readerGuid, {0, 6});
    }
    RestoreFuzz_acknowledge(environment, history, nullptr, {0, 3});
    /* Left unfinished: the restore drops it. */
    plugin->begin_coherent_changes(plugin, history);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_WRITE, 1, ++marker);
    WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
    if (plugin->destroy_history(plugin, history) != 0) {
        abort();
    }
    /* Read through SQLite: what the write-ahead log still holds comes with the bytes. */
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(environment->database.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        abort();
    }
    sqlite3_int64 size = 0;
    unsigned char *bytes = sqlite3_serialize(database, "main", &size, 0);
    if (bytes == nullptr) {
        abort();
    }
    environment->templates[RestoreFuzzConfiguration_template(configuration)].assign(bytes, bytes + size);
    sqlite3_free(bytes);
    sqlite3_close(database);
}

/* Lays the written database of the configuration down afresh. */
void RestoreFuzz_layDatabase(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration)
{
    std::vector<unsigned char> &bytes = environment->templates[RestoreFuzzConfiguration_template(configuration)];
    if (bytes.empty()) {
        RestoreFuzz_makeTemplate(environment, configuration);
    }
    RestoreFuzzEnvironment_removeDatabase(environment);
    int fd = open(environment->database.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size() || close(fd) != 0) {
        abort();
    }
}

/* A value the input chooses, bound to a statement's parameter. */
void RestoreFuzz_bindValue(sqlite3_stmt *statement, int index, int what, RestoreFuzzInput *input)
{
    static const int64_t boundaries[] = {0,
                                         1,
                                         -1,
                                         2,
                                         4,
                                         16,
                                         17,
                                         255,
                                         256,
                                         INT32_MAX,
                                         INT32_MIN,
                                         (int64_t)UINT32_MAX,
                                         (int64_t)1 << 32,
                                         ((int64_t)1 << 32) - 1,
                                         ((int64_t)1 << 32) + 1,
                                         INT64_MAX,
                                         INT64_MIN,
                                         INT64_MAX - 1,
                                         -((int64_t)1 << 32),
                                         ((int64_t)1 << 31) * 3};
    switch (what) {
    case 0: {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value |= (uint64_t)RestoreFuzzInput_byte(input) << (8 * i);
        }
        sqlite3_bind_int64(statement, index, (sqlite3_int64)value);
        break;
    }
    case 1:
        sqlite3_bind_int64(statement, index, (int8_t)RestoreFuzzInput_byte(input));
        break;
    case 2:
        sqlite3_bind_int64(statement, index,
                           boundaries[RestoreFuzzInput_byte(input) % (sizeof(boundaries) / sizeof(boundaries[0]))]);
        break;
    case 4:
    case 5: {
        const std::string bytes = RestoreFuzzInput_bytes(input, RestoreFuzzInput_byte(input));
        if (what == 4) {
            sqlite3_bind_blob(statement, index, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(statement, index, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
        }
        break;
    }
    default:
        sqlite3_bind_null(statement, index);
        break;
    }
}

bool RestoreFuzz_run(sqlite3 *database, const std::string &sql, int what, RestoreFuzzInput *input, int64_t rowid)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    int index = 1;
    if (what >= 0) {
        RestoreFuzz_bindValue(statement, index++, what, input);
    }
    if (rowid >= 0) {
        sqlite3_bind_int64(statement, index, rowid);
    }
    const int stepped = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return stepped == SQLITE_DONE;
}

std::vector<int64_t> RestoreFuzz_rowids(sqlite3 *database, const std::string &table)
{
    std::vector<int64_t> rowids;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(database, ("SELECT rowid FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &statement,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rowids.push_back(sqlite3_column_int64(statement, 0));
        }
    }
    sqlite3_finalize(statement);
    return rowids;
}

std::vector<std::string> RestoreFuzz_columns(sqlite3 *database, const std::string &table)
{
    std::vector<std::string> columns;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(database, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &statement, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            columns.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
        }
    }
    sqlite3_finalize(statement);
    return columns;
}

/* Applies the input's damages to the laid database. */
void RestoreFuzz_damage(RestoreFuzzEnvironment *environment, RestoreFuzzInput *input)
{
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(environment->database.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        abort();
    }
    char suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1] = {};
    WriterHistoryOdbcPlugin_guidToTableSuffix(&RestoreFuzz_g_writerGuid, suffix);
    const std::string tables[] = {"WH", std::string("WI") + suffix, std::string("WS") + suffix,
                                  std::string("DS") + suffix};
    std::vector<std::string> columns[4];
    for (int i = 0; i < 4; ++i) {
        columns[i] = RestoreFuzz_columns(database, tables[i]);
    }
    while (RestoreFuzzInput_more(input)) {
        const uint8_t operation = RestoreFuzzInput_byte(input);
        const int tableIndex = operation & 3;
        const int what = (operation >> 2) & 7;
        const uint8_t rowByte = RestoreFuzzInput_byte(input);
        const uint8_t columnByte = RestoreFuzzInput_byte(input);
        const std::string &table = tables[tableIndex];
        const std::vector<int64_t> rowids = RestoreFuzz_rowids(database, table);
        if (rowids.empty() || columns[tableIndex].empty()) {
            continue;
        }
        const int64_t rowid = rowids[rowByte % rowids.size()];
        const std::string &column = columns[tableIndex][columnByte % columns[tableIndex].size()];
        const std::string quoted = "\"" + table + "\"";
        if (what == 6) {
            RestoreFuzz_run(database, "DELETE FROM " + quoted + " WHERE rowid = ?", -1, input, rowid);
        } else if (what == 7) {
            const int copiedWhat = RestoreFuzzInput_byte(input) % 6;
            RestoreFuzz_run(database, "DROP TABLE IF EXISTS temp.copied", -1, input, -1);
            if (RestoreFuzz_run(database, "CREATE TEMP TABLE copied AS SELECT * FROM " + quoted + " WHERE rowid = ?",
                                -1, input, rowid)) {
                RestoreFuzz_run(database, "UPDATE temp.copied SET \"" + column + "\" = ?", copiedWhat, input, -1);
                RestoreFuzz_run(database, "INSERT OR IGNORE INTO " + quoted + " SELECT * FROM temp.copied", -1, input,
                                -1);
            }
        } else {
            RestoreFuzz_run(database, "UPDATE " + quoted + " SET \"" + column + "\" = ? WHERE rowid = ?", what, input,
                            rowid);
        }
    }
    RestoreFuzz_run(database, "DROP TABLE IF EXISTS temp.copied", -1, input, -1);
    sqlite3_close(database);
}

/* What a restored history is asked: its numbers, instances, every sample a late joiner and the reader get, a write. */
void RestoreFuzz_drive(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration,
                       WriterHistoryOdbc *history)
{
    HUVA_WriterHistory_Plugin *plugin = &environment->plugin->parent;
    QELNtpTime now = RestoreFuzz_g_now;
    const int32_t writerSession = -1;
    REDASequenceNumber first = {};
    REDASequenceNumber next = {};
    REDASequenceNumber last = {};
    plugin->get_first_available_sn(plugin, &first, &next, history, 1, nullptr);
    plugin->get_last_available_sn(plugin, &last, history, 1, nullptr);
    plugin->get_next_sn(plugin, &next, history, 1, nullptr);
    HUVA_WriterHistory_CryptoTokens *tokens = nullptr;
    if (plugin->get_crypto_tokens != nullptr && plugin->get_crypto_tokens(plugin, &tokens, history) == 0 &&
        plugin->return_crypto_tokens != nullptr) {
        plugin->return_crypto_tokens(plugin, history);
    }
    for (int octet = 1; octet <= 5; ++octet) {
        HUVA_WriterHistory_InstanceHandle handle = RestoreFuzz_key(octet);
        HUVA_WriterHistory_Instance *instance = nullptr;
        if (plugin->find_instance(plugin, &instance, history, &handle, 0) == 0 && instance != nullptr) {
            int32_t dropped = 0;
            plugin->return_instance_loan(plugin, &dropped, history, instance);
        }
    }
    int32_t counts = 0;
    plugin->get_non_reclaimable_samples_count(plugin, &counts, history, 1, &writerSession);
    if (configuration->acknowledged) {
        RestoreFuzz_setSubscription(environment, history);
    }
    /* A late joiner, then the subscription's reader, each following the next number every find reports. */
    for (const MIGRtpsGuid *reader : {(const MIGRtpsGuid *)nullptr, &RestoreFuzz_g_readerGuid}) {
        if (reader != nullptr && !configuration->acknowledged) {
            break;
        }
        REDASequenceNumber sn = {};
        REDASequenceNumber ignored = {};
        if (plugin->get_first_available_sn(plugin, &sn, &ignored, history, 1, nullptr) != 0) {
            break;
        }
        for (int step = 0; step < 32 && REDASequenceNumber_compare(&sn, &history->nextSn) < 0; ++step) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber requested = sn;
            const int32_t result = plugin->find_sample(plugin, &sample, nullptr, nullptr, nullptr, &requested, history,
                                                       0, nullptr, reader, &now);
            if (result == 0 && sample != nullptr) {
                /* The payload is read whole: a short buffer shows here. */
                volatile unsigned char sum = 0;
                const HUVA_WriterHistory_SerializedData &payload = sample->serializedData[0];
                for (int32_t i = 0; payload.buffer != nullptr && i < payload.length; ++i) {
                    sum = (unsigned char)(sum + (unsigned char)payload.buffer[i]);
                }
                int32_t removed = 0;
                plugin->return_sample_loan(plugin, &removed, history, sample, &now);
            } else if (result != HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION) {
                break;
            }
            if (REDASequenceNumber_compare(&requested, &sn) <= 0) {
                REDASequenceNumber_plusplus(&requested);
            }
            sn = requested;
        }
    }
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_WRITE, 1, 100);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_WRITE, 5, 101);
    RestoreFuzz_add(environment, history, HUVA_WRITER_HISTORY_KIND_DISPOSE, 4, 102);
    if (configuration->acknowledged) {
        RestoreFuzz_acknowledge(environment, history, &RestoreFuzz_g_readerGuid, history->nextSn);
    }
    RestoreFuzz_acknowledge(environment, history, nullptr, history->nextSn);
    if (history->connection != nullptr) {
        WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    RestoreFuzzEnvironment *environment = RestoreFuzzEnvironment_get();
    RestoreFuzzInput input = {data, size, 0};
    const RestoreFuzzConfiguration configuration = RestoreFuzzConfiguration_fromByte(RestoreFuzzInput_byte(&input));
    RestoreFuzz_layDatabase(environment, &configuration);
    RestoreFuzz_damage(environment, &input);
    WriterHistoryOdbc *history = nullptr;
    if (RestoreFuzz_createHistory(environment, &configuration, true, &history) == 0 && history != nullptr) {
        RestoreFuzz_drive(environment, &configuration, history);
        HUVA_WriterHistory_Plugin *plugin = &environment->plugin->parent;
        if (plugin->destroy_history(plugin, history) != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
