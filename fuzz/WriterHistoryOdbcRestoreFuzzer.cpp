/*
 * A durable writer's database history coming back over rows that anything
 * may have changed: a disk fault, another program or a user's hand. A keyed
 * history (through the system's ODBC driver manager) writes a few samples,
 * some instances disposed or unregistered, a finished and an unfinished
 * coherent change, and with acknowledgements a durable subscription's state;
 * the input then damages the stored rows, and the history is made again over
 * them. The restore must refuse what it cannot use and never crash, read out
 * of bounds, hang or leak; a history it gives back is driven a little
 * (instances and samples found, a reader's samples taken, a write,
 * acknowledgements) and destroyed.
 *
 * Two targets from this one source, which differ only in the database and so
 * in what a damage can store:
 *   writer_history_odbc_restore on SQLite, whose columns keep any value of any
 *     type; sqlite3 itself damages the rows of a database file laid afresh.
 *   writer_history_odbc_restore_pg (RESTORE_FUZZ_POSTGRES) on a PostgreSQL
 *     server of the process's own (the tests' server; every input is skipped
 *     when it cannot run), whose typed columns keep only values of their type:
 *     the damage stores those, out of range, through libpq into tables copied
 *     afresh from the written ones.
 *
 * Input: one byte of configuration, then damages until the input ends.
 *   configuration: bit 0 in-memory state, bit 1 application acknowledgement and
 *     a durable subscription, bits 2-3 the restoring writer's limits (as
 *     written, keep last 1, 3 samples at most, 1 sample per instance at most),
 *     bit 4 disposed instances purged at once.
 *   damage: a byte (table in bits 0-1: WH, WI, WS, DS; what in bits 2-4), the
 *     row (by rowid, or on PostgreSQL ctid, order) and the column, each modulo
 *     their counts, then the value, 6 deleting the row and 7 copying it with
 *     the column given the value that follows (a byte of what, 0-5, then its
 *     value) as a new row. The values on SQLite: 0 a 64-bit integer (8 bytes
 *     little-endian), 1 an 8-bit signed one, 2 a boundary number (a byte picks
 *     it), 3 NULL, 4 a blob and 5 a text (a length byte, then as many bytes as
 *     there are). On PostgreSQL, by the column's type (integer columns of 16,
 *     32 or 64 bits; bytea; text):
 *       0 integer: the column's width of 8 little-endian bytes; bytea, text: a
 *         length byte, then as many bytes as there are (a text's bytes past
 *         0x7F as two-octet characters);
 *       1 integer: an 8-bit signed one; bytea, text: the value with the bytes
 *         (or characters) from a position byte replaced by a length byte's;
 *       2 integer: a boundary number (a byte picks it), held to the column's
 *         range; bytea, text: a boundary length (a byte picks it) of a fill
 *         byte (a text's of one-, two-, three- or four-octet characters);
 *       3 NULL; 4 the column's value in another row (a row byte);
 *       5 integer: the value plus an 8-bit signed number; bytea, text: the
 *         value shortened by, or lengthened by as many fill bytes as, an 8-bit
 *         signed number.
 * Every value is bound as a parameter; only names read from the schema go into
 * the SQL text.
 */

#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#if RESTORE_FUZZ_POSTGRES
#include <libpq-fe.h>

#include "support/OdbcTestDatabase.h"
#else
#include <sqlite3.h>
#endif

#include "FuzzSupport.h"
#include "osapi/SystemClock.h"
#include "pres/common/PropertyQosPolicy.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"
#include "writer_history/TestSampleAllocator.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

namespace {

#if RESTORE_FUZZ_POSTGRES
const char *const RestoreFuzz_g_dsn = OdbcTestDatabase::postgresDsn;
#else
const char *const RestoreFuzz_g_dsn = "QelFuzzRestore";
const char *const RestoreFuzz_g_sqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
#endif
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

#if RESTORE_FUZZ_POSTGRES
/* A column as the damage sees it: its name, its type (an integer's, bytea or text) and an integer's width. */
struct RestoreFuzzColumn {
    std::string name;
    std::string type;
    int bits;
};
#endif

/* The process's one set-up: the ODBC configuration, the plug-in and its thread, and the databases as written. */
struct RestoreFuzzEnvironment {
#if RESTORE_FUZZ_POSTGRES
    /* Null when the server cannot run: every input is skipped. */
    PGconn *connection;
    /* Per configuration, the columns of WH, WI, WS and DS, read once: the schema's catalog is slow to ask. */
    std::vector<RestoreFuzzColumn> columns[RestoreFuzz_g_templateCount][4];
    /* Per configuration, the written tables kept (bit 0 once they are, bits 1-3 WI, WS and DS when the writer made them). */
    unsigned writtenTables[RestoreFuzz_g_templateCount];
#else
    char directory[PATH_MAX];
    std::string database;
    /* Each written database's bytes, made at its first use. */
    std::vector<unsigned char> templates[RestoreFuzz_g_templateCount];
#endif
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
};

RestoreFuzzEnvironment *RestoreFuzzEnvironment_get(void);

#if RESTORE_FUZZ_POSTGRES
void RestoreFuzz_ignoreNotice(void *, const char *) {}

/* The tests' server, started for this process, and a connection of the damage's own; false when it cannot run. */
bool RestoreFuzzEnvironment_configureDatabase(RestoreFuzzEnvironment *environment)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    if (!database.postgresAvailable()) {
        fprintf(stderr, "fuzz: no PostgreSQL server, every input is skipped: %s\n", database.postgresProblem().c_str());
        return false;
    }
    const std::string parameters =
        "host=127.0.0.1 port=" + std::to_string(database.postgresPort()) + " dbname=postgres user=postgres";
    environment->connection = PQconnectdb(parameters.c_str());
    if (PQstatus(environment->connection) != CONNECTION_OK) {
        fprintf(stderr, "fuzz: cannot connect to the PostgreSQL server: %s\n", PQerrorMessage(environment->connection));
        abort();
    }
    /* A damage the server refuses is no news. */
    PQsetNoticeProcessor(environment->connection, RestoreFuzz_ignoreNotice, nullptr);
    return true;
}
#else
void RestoreFuzzEnvironment_removeDatabase(const RestoreFuzzEnvironment *environment)
{
    for (const char *ending : {"", "-wal", "-shm", "-journal"}) {
        unlink((environment->database + ending).c_str());
    }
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

/* A SQLite file of its own in a scratch directory, and the DSN of it. */
bool RestoreFuzzEnvironment_configureDatabase(RestoreFuzzEnvironment *environment)
{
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
    return true;
}
#endif

RestoreFuzzEnvironment *RestoreFuzzEnvironment_get(void)
{
    static RestoreFuzzEnvironment *environment = nullptr;
    if (environment != nullptr) {
        return environment;
    }
    environment = new RestoreFuzzEnvironment();
    if (!RestoreFuzzEnvironment_configureDatabase(environment)) {
        return environment;
    }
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

/* Writes the history one configuration restores from. */
void RestoreFuzz_writeHistory(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration)
{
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
}

#if !RESTORE_FUZZ_POSTGRES
/* Writes the database one configuration restores from, and keeps its bytes. */
void RestoreFuzz_makeTemplate(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration)
{
    RestoreFuzzEnvironment_removeDatabase(environment);
    RestoreFuzz_writeHistory(environment, configuration);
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
void RestoreFuzz_damage(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *, RestoreFuzzInput *input)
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
#else
/* The writer's tables as the server folds their names: WH, then WI, WS and DS of the suffix. */
void RestoreFuzz_tables(std::string tables[4])
{
    char suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1] = {};
    WriterHistoryOdbcPlugin_guidToTableSuffix(&RestoreFuzz_g_writerGuid, suffix);
    std::string folded = suffix;
    for (char &c : folded) {
        c = (char)tolower((unsigned char)c);
    }
    tables[0] = "wh";
    tables[1] = "wi" + folded;
    tables[2] = "ws" + folded;
    tables[3] = "ds" + folded;
}

/* The parameters of one statement, each of a type of its own (OID), in text or binary format. */
struct RestoreFuzzParameters {
    std::vector<std::string> values;
    std::vector<bool> nulls;
    std::vector<Oid> types;
    std::vector<int> formats;
};

const Oid RestoreFuzz_g_int8Oid = 20;
const Oid RestoreFuzz_g_int4Oid = 23;
const Oid RestoreFuzz_g_textOid = 25;
const Oid RestoreFuzz_g_byteaOid = 17;
const Oid RestoreFuzz_g_tidOid = 27;

/* Adds a parameter; its placeholder. */
std::string RestoreFuzzParameters_add(RestoreFuzzParameters *parameters, Oid type, const std::string &value,
                                      bool null = false)
{
    parameters->values.push_back(value);
    parameters->nulls.push_back(null);
    parameters->types.push_back(type);
    parameters->formats.push_back(type == RestoreFuzz_g_byteaOid ? 1 : 0);
    return "$" + std::to_string(parameters->values.size());
}

PGresult *RestoreFuzz_execute(PGconn *connection, const std::string &sql, const RestoreFuzzParameters &parameters)
{
    const size_t count = parameters.values.size();
    std::vector<const char *> values(count);
    std::vector<int> lengths(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = parameters.nulls[i] ? nullptr : parameters.values[i].data();
        lengths[i] = (int)parameters.values[i].size();
    }
    return PQexecParams(connection, sql.c_str(), (int)count, parameters.types.data(), values.data(), lengths.data(),
                        parameters.formats.data(), 0);
}

/* Runs a statement; whether the server did it (a refused damage is no failure of the target). */
bool RestoreFuzz_run(PGconn *connection, const std::string &sql,
                     const RestoreFuzzParameters &parameters = RestoreFuzzParameters())
{
    PGresult *result = RestoreFuzz_execute(connection, sql, parameters);
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

/* The first column of every row a query gives, as text. */
std::vector<std::string> RestoreFuzz_query(PGconn *connection, const std::string &sql,
                                           const RestoreFuzzParameters &parameters = RestoreFuzzParameters())
{
    std::vector<std::string> rows;
    PGresult *result = RestoreFuzz_execute(connection, sql, parameters);
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(result); ++i) {
            rows.emplace_back(PQgetvalue(result, i, 0));
        }
    }
    PQclear(result);
    return rows;
}

void RestoreFuzz_mustRun(PGconn *connection, const std::string &sql,
                         const RestoreFuzzParameters &parameters = RestoreFuzzParameters())
{
    PGresult *result = RestoreFuzz_execute(connection, sql, parameters);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        fprintf(stderr, "fuzz: %s: %s\n", sql.c_str(), PQresultErrorMessage(result));
        abort();
    }
    PQclear(result);
}

/* The name the written tables of a configuration are kept under. */
std::string RestoreFuzz_writtenTable(int written, const std::string &table)
{
    return "fuzz_written" + std::to_string(written) + "_" + table.substr(0, 2);
}

/* Writes the tables one configuration restores from, and keeps them under names of their own. */
void RestoreFuzz_makeTemplate(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration)
{
    RestoreFuzz_writeHistory(environment, configuration);
    PGconn *connection = environment->connection;
    const int written = RestoreFuzzConfiguration_template(configuration);
    std::string tables[4];
    RestoreFuzz_tables(tables);
    for (int i = 1; i < 4; ++i) {
        const std::string kept = RestoreFuzz_writtenTable(written, tables[i]);
        RestoreFuzzParameters name;
        RestoreFuzzParameters_add(&name, RestoreFuzz_g_textOid, tables[i]);
        RestoreFuzz_mustRun(connection, "DROP TABLE IF EXISTS " + kept);
        /* A table the writer did not need is not laid down either. */
        if (RestoreFuzz_query(connection, "SELECT to_regclass($1) IS NOT NULL", name) ==
            std::vector<std::string>{"t"}) {
            environment->writtenTables[written] |= 1u << i;
            RestoreFuzz_mustRun(connection, "ALTER TABLE " + tables[i] + " RENAME TO " + kept);
        }
    }
    const std::string kept = RestoreFuzz_writtenTable(written, tables[0]);
    RestoreFuzzParameters id;
    RestoreFuzzParameters_add(&id, RestoreFuzz_g_textOid, tables[1].substr(2));
    RestoreFuzz_mustRun(connection, "DROP TABLE IF EXISTS " + kept);
    RestoreFuzz_mustRun(connection, "CREATE TABLE " + kept + " AS SELECT * FROM wh WHERE lower(id) = $1", id);
    environment->writtenTables[written] |= 1u;
}

/* Lays the written tables of the configuration down afresh under the writer's names. */
void RestoreFuzz_layDatabase(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration)
{
    const int written = RestoreFuzzConfiguration_template(configuration);
    if (environment->writtenTables[written] == 0) {
        RestoreFuzz_makeTemplate(environment, configuration);
    }
    std::string tables[4];
    RestoreFuzz_tables(tables);
    std::string sql = "BEGIN;DROP TABLE IF EXISTS " + tables[1] + "," + tables[2] + "," + tables[3] + ";";
    for (int i = 1; i < 4; ++i) {
        if ((environment->writtenTables[written] & (1u << i)) == 0) {
            continue;
        }
        const std::string kept = RestoreFuzz_writtenTable(written, tables[i]);
        sql += "CREATE TABLE " + tables[i] + " (LIKE " + kept + " INCLUDING ALL);INSERT INTO " + tables[i] +
               " SELECT * FROM " + kept + ";";
    }
    const std::string kept = RestoreFuzz_writtenTable(written, tables[0]);
    /* Every row: a damage may have left copies under other ids, and the rows are picked by their place. */
    sql += "DELETE FROM wh;INSERT INTO wh SELECT * FROM " + kept + ";COMMIT;";
    PGresult *result = PQexec(environment->connection, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        fprintf(stderr, "fuzz: cannot lay the written tables: %s\n", PQresultErrorMessage(result));
        abort();
    }
    PQclear(result);
}

const int RestoreFuzz_g_bytes = -1;
const int RestoreFuzz_g_text = -2;

std::vector<RestoreFuzzColumn> RestoreFuzz_columns(PGconn *connection, const std::string &table)
{
    std::vector<RestoreFuzzColumn> columns;
    RestoreFuzzParameters name;
    RestoreFuzzParameters_add(&name, RestoreFuzz_g_textOid, table);
    PGresult *result = RestoreFuzz_execute(connection,
                                           "SELECT column_name, data_type FROM information_schema.columns WHERE "
                                           "table_schema = 'public' AND table_name = $1 ORDER BY ordinal_position",
                                           name);
    for (int i = 0; PQresultStatus(result) == PGRES_TUPLES_OK && i < PQntuples(result); ++i) {
        const std::string type = PQgetvalue(result, i, 1);
        const int bits = type == "smallint"  ? 16
                         : type == "integer" ? 32
                         : type == "bigint"  ? 64
                         : type == "bytea"   ? RestoreFuzz_g_bytes
                                             : RestoreFuzz_g_text;
        columns.push_back({PQgetvalue(result, i, 0),
                           bits > 0                      ? type
                           : bits == RestoreFuzz_g_bytes ? "bytea"
                                                         : "text",
                           bits});
    }
    PQclear(result);
    return columns;
}

/* Every row's ctid, in ctid order. */
std::vector<std::string> RestoreFuzz_rowids(PGconn *connection, const std::string &table)
{
    return RestoreFuzz_query(connection, "SELECT ctid FROM " + table + " ORDER BY ctid");
}

/* A text of the input's bytes the server takes: bytes past 0x7F become two-octet characters, a zero a space. */
std::string RestoreFuzz_text(const std::string &bytes)
{
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte >= 0x80) {
            text += (char)(0xC0 | (byte >> 6));
            text += (char)(0x80 | (byte & 0x3F));
        } else {
            text += byte == 0 ? ' ' : (char)byte;
        }
    }
    return text;
}

/* The expression of the value the input chooses for the column of a row of the table, its parameters added. */
std::string RestoreFuzz_value(const RestoreFuzzColumn &column, int what, RestoreFuzzInput *input,
                              const std::string &table, const std::vector<std::string> &rowids,
                              RestoreFuzzParameters *parameters)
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
                                         INT16_MAX,
                                         INT16_MIN,
                                         UINT16_MAX,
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
    static const int32_t lengths[] = {0,  1,  2,  4,  8,  12,  15,  16,  17,   24,
                                      27, 28, 29, 32, 64, 255, 256, 257, 4096, 1 << 20};
    static const char *const characters[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    const bool integer = column.bits > 0;
    const Oid valueType = integer                              ? RestoreFuzz_g_int8Oid
                          : column.bits == RestoreFuzz_g_bytes ? RestoreFuzz_g_byteaOid
                                                               : RestoreFuzz_g_textOid;
    const std::string cast = "::" + column.type;
    const std::string quoted = "\"" + column.name + "\"";
    /* A length byte, then as many bytes as there are, as the column takes them. */
    auto counted = [&]() {
        const std::string bytes = RestoreFuzzInput_bytes(input, RestoreFuzzInput_byte(input));
        return valueType == RestoreFuzz_g_textOid ? RestoreFuzz_text(bytes) : bytes;
    };
    /* count fill bytes, or characters of a text. */
    auto fill = [&](size_t count) {
        const uint8_t byte = RestoreFuzzInput_byte(input);
        if (valueType != RestoreFuzz_g_textOid) {
            return std::string(count, (char)byte);
        }
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += characters[byte % 4];
        }
        return text;
    };
    switch (what) {
    case 0: {
        if (!integer) {
            return RestoreFuzzParameters_add(parameters, valueType, counted()) + cast;
        }
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value |= (uint64_t)RestoreFuzzInput_byte(input) << (8 * i);
        }
        const int64_t held = column.bits == 16 ? (int16_t)value : column.bits == 32 ? (int32_t)value : (int64_t)value;
        return RestoreFuzzParameters_add(parameters, valueType, std::to_string(held)) + cast;
    }
    case 1: {
        if (integer) {
            return RestoreFuzzParameters_add(parameters, valueType,
                                             std::to_string((int8_t)RestoreFuzzInput_byte(input))) +
                   cast;
        }
        const std::string from = RestoreFuzzParameters_add(parameters, RestoreFuzz_g_int4Oid,
                                                           std::to_string(RestoreFuzzInput_byte(input) + 1));
        return "overlay(" + quoted + " placing " + RestoreFuzzParameters_add(parameters, valueType, counted()) + cast +
               " from " + from + "::integer)";
    }
    case 2: {
        const uint8_t pick = RestoreFuzzInput_byte(input);
        if (!integer) {
            return RestoreFuzzParameters_add(parameters, valueType,
                                             fill(lengths[pick % (sizeof(lengths) / sizeof(lengths[0]))])) +
                   cast;
        }
        const int64_t low = column.bits == 16 ? INT16_MIN : column.bits == 32 ? INT32_MIN : INT64_MIN;
        const int64_t high = column.bits == 16 ? INT16_MAX : column.bits == 32 ? INT32_MAX : INT64_MAX;
        int64_t value = boundaries[pick % (sizeof(boundaries) / sizeof(boundaries[0]))];
        value = value < low ? low : value > high ? high : value;
        return RestoreFuzzParameters_add(parameters, valueType, std::to_string(value)) + cast;
    }
    case 4: {
        const std::string &row = rowids[RestoreFuzzInput_byte(input) % rowids.size()];
        return "(SELECT " + quoted + " FROM " + table +
               " WHERE ctid = " + RestoreFuzzParameters_add(parameters, RestoreFuzz_g_tidOid, row) + ")";
    }
    case 5: {
        const int8_t delta = (int8_t)RestoreFuzzInput_byte(input);
        if (integer) {
            return "(" + quoted + " + " + RestoreFuzzParameters_add(parameters, valueType, std::to_string(delta)) +
                   "::bigint)" + cast;
        }
        if (delta < 0) {
            return "substring(" + quoted + " from 1 for greatest(length(" + quoted + ") + " +
                   RestoreFuzzParameters_add(parameters, RestoreFuzz_g_int4Oid, std::to_string(delta)) +
                   "::integer, 0))";
        }
        return "(" + quoted + " || " + RestoreFuzzParameters_add(parameters, valueType, fill((size_t)delta)) + cast +
               ")";
    }
    default:
        return RestoreFuzzParameters_add(parameters, valueType, std::string(), true) + cast;
    }
}

/* Applies the input's damages to the laid tables of the configuration. */
void RestoreFuzz_damage(RestoreFuzzEnvironment *environment, const RestoreFuzzConfiguration *configuration,
                        RestoreFuzzInput *input)
{
    PGconn *connection = environment->connection;
    std::string tables[4];
    RestoreFuzz_tables(tables);
    std::vector<RestoreFuzzColumn> *columns = environment->columns[RestoreFuzzConfiguration_template(configuration)];
    if (columns[0].empty()) {
        for (int i = 0; i < 4; ++i) {
            columns[i] = RestoreFuzz_columns(connection, tables[i]);
        }
    }
    while (RestoreFuzzInput_more(input)) {
        const uint8_t operation = RestoreFuzzInput_byte(input);
        const int tableIndex = operation & 3;
        const int what = (operation >> 2) & 7;
        const uint8_t rowByte = RestoreFuzzInput_byte(input);
        const uint8_t columnByte = RestoreFuzzInput_byte(input);
        const std::string &table = tables[tableIndex];
        const std::vector<std::string> rowids = RestoreFuzz_rowids(connection, table);
        if (rowids.empty() || columns[tableIndex].empty()) {
            continue;
        }
        const std::string &rowid = rowids[rowByte % rowids.size()];
        const RestoreFuzzColumn &column = columns[tableIndex][columnByte % columns[tableIndex].size()];
        RestoreFuzzParameters parameters;
        if (what == 6) {
            RestoreFuzzParameters_add(&parameters, RestoreFuzz_g_tidOid, rowid);
            RestoreFuzz_run(connection, "DELETE FROM " + table + " WHERE ctid = $1", parameters);
        } else if (what == 7) {
            const int copiedWhat = RestoreFuzzInput_byte(input) % 6;
            RestoreFuzzParameters_add(&parameters, RestoreFuzz_g_tidOid, rowid);
            if (RestoreFuzz_run(connection,
                                "CREATE TEMP TABLE fuzz_copied AS SELECT * FROM " + table + " WHERE ctid = $1",
                                parameters)) {
                RestoreFuzzParameters value;
                const std::string expression = RestoreFuzz_value(column, copiedWhat, input, table, rowids, &value);
                RestoreFuzz_run(connection, "UPDATE fuzz_copied SET \"" + column.name + "\" = " + expression, value);
                RestoreFuzz_run(connection,
                                "INSERT INTO " + table + " SELECT * FROM fuzz_copied ON CONFLICT DO NOTHING");
                RestoreFuzz_run(connection, "DROP TABLE fuzz_copied");
            }
        } else {
            const std::string expression = RestoreFuzz_value(column, what, input, table, rowids, &parameters);
            const std::string where = RestoreFuzzParameters_add(&parameters, RestoreFuzz_g_tidOid, rowid);
            RestoreFuzz_run(connection,
                            "UPDATE " + table + " SET \"" + column.name + "\" = " + expression +
                                " WHERE ctid = " + where,
                            parameters);
        }
    }
}
#endif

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
    if (environment->plugin == nullptr) {
        return 0;
    }
    RestoreFuzzInput input = {data, size, 0};
    const RestoreFuzzConfiguration configuration = RestoreFuzzConfiguration_fromByte(RestoreFuzzInput_byte(&input));
    RestoreFuzz_layDatabase(environment, &configuration);
    RestoreFuzz_damage(environment, &configuration, &input);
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
