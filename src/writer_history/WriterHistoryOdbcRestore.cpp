#include <string.h>

#include "osapi/Heap.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

const int WriterHistoryOdbcRestore_g_keepIfPossible = 4;
const int WriterHistoryOdbcRestore_g_endOfCoherentSet = HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET;
/* An unset set_first_sn as stored: {-1, 0xFFFFFFFF}. */
const int64_t WriterHistoryOdbcRestore_g_unsetSn = -1;

/* One result column of a statement run on the general statement. */
struct WriterHistoryOdbcRestoreColumn {
    int16_t cType;
    void *buffer;
    DLDRIVEROdbcLen size;
    DLDRIVEROdbcLen *indicator;
    const char *bindFailure;
};

/* One input parameter of such a statement. */
struct WriterHistoryOdbcRestoreParameter {
    int16_t cType;
    int16_t sqlType;
    DLDRIVEROdbcULen columnSize;
    void *buffer;
    DLDRIVEROdbcLen bufferLength;
    DLDRIVEROdbcLen *indicator;
    const char *bindFailure;
};

QELBool WriterHistoryOdbcRestore_isSet(const REDASequenceNumber *sn)
{
    return sn->high == -1 && sn->low == 0xFFFFFFFFu ? QEL_FALSE : QEL_TRUE;
}

/*
 * Adds that share a commit return before it: a writer killed meanwhile took up to a volume less one of them along,
 * and may have sent them. Their numbers lie past the stored ones and must not name other samples after a restart.
 */
int64_t WriterHistoryOdbcRestore_uncommittedNumbers(const WriterHistoryOdbc *history)
{
    const WriterHistoryOdbcDatabaseConnection *connection = history->connection;
    return !connection->autocommitMode && connection->checkpointVolume > 1 ? connection->checkpointVolume - 1 : 0;
}

QELBool WriterHistoryOdbcRestore_closeCursor(WriterHistoryOdbc *history, const char *method)
{
    DLDRIVEROdbcHandle statement = history->hStmt;
    return WriterHistoryOdbc_checkStatement(history,
                                            history->connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE),
                                            statement, QEL_FALSE, method, "close cursor");
}

/*
 * Runs a text on the general statement with the given parameters and result
 * columns (the earlier bindings dropped first). With columns the first row is
 * fetched into them and *found tells whether one came (null: one must come);
 * the cursor is left open when keepOpen is set, else closed.
 */
QELBool WriterHistoryOdbcRestore_run(WriterHistoryOdbc *history, const char *sql,
                                     const WriterHistoryOdbcRestoreParameter *parameters, int parameterCount,
                                     const WriterHistoryOdbcRestoreColumn *columns, int columnCount, QELBool *found,
                                     QELBool keepOpen, const char *method, const char *executeAction,
                                     const char *fetchAction)
{
    DLDRIVEROdbc &driver = history->connection->driver;
    DLDRIVEROdbcHandle statement = history->hStmt;
    if (!WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(statement, WRITERHISTORY_ODBC_UNBIND), statement,
                                          QEL_FALSE, method, "unbind columns") ||
        !WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(statement, WRITERHISTORY_ODBC_RESET_PARAMS),
                                          statement, QEL_FALSE, method, "unbind parameters")) {
        WRITERHISTORY_ODBC_FAIL(method, "unbind columns");
        return QEL_FALSE;
    }
    for (int i = 0; i < parameterCount; ++i) {
        const WriterHistoryOdbcRestoreParameter &parameter = parameters[i];
        if (!WriterHistoryOdbc_bindParameter(history, statement, (uint16_t)(i + 1), parameter.cType, parameter.sqlType,
                                             parameter.columnSize, parameter.buffer, parameter.bufferLength,
                                             parameter.indicator, parameter.bindFailure, method)) {
            return QEL_FALSE;
        }
    }
    for (int i = 0; i < columnCount; ++i) {
        const WriterHistoryOdbcRestoreColumn &column = columns[i];
        if (!WriterHistoryOdbc_bindColumn(history, statement, (uint16_t)(i + 1), column.cType, column.buffer,
                                          column.size, column.indicator, column.bindFailure, method)) {
            return QEL_FALSE;
        }
    }
    DLDRIVEROdbcReturn executed =
        driver.SQLExecDirect(statement, reinterpret_cast<unsigned char *>(const_cast<char *>(sql)), DLDRIVER_ODBC_NTS);
    /* An UPDATE that touches no row answers "no data": nothing was wrong. */
    if (!WriterHistoryOdbc_checkStatement(history, executed, statement, columnCount == 0 ? QEL_TRUE : QEL_FALSE, method,
                                          executeAction)) {
        WRITERHISTORY_ODBC_FAIL(method, executeAction);
        WriterHistoryOdbcRestore_closeCursor(history, method);
        return QEL_FALSE;
    }
    if (columnCount == 0) {
        return WriterHistoryOdbcRestore_closeCursor(history, method);
    }
    DLDRIVEROdbcReturn fetched = driver.SQLFetch(statement);
    QELBool ok = WriterHistoryOdbc_checkStatement(history, fetched, statement, found != nullptr ? QEL_TRUE : QEL_FALSE,
                                                  method, fetchAction);
    if (!ok) {
        WRITERHISTORY_ODBC_FAIL(method, fetchAction);
    } else if (found != nullptr) {
        *found = fetched == DLDRIVER_ODBC_NO_DATA ? QEL_FALSE : QEL_TRUE;
    }
    if ((!ok || !keepOpen) && !WriterHistoryOdbcRestore_closeCursor(history, method)) {
        WRITERHISTORY_ODBC_FAIL(method, "close cursor");
        ok = QEL_FALSE;
    }
    return ok;
}

/* The next row of a cursor left open by run; the cursor is closed at its end or on failure. */
QELBool WriterHistoryOdbcRestore_fetchNext(WriterHistoryOdbc *history, QELBool *found, const char *method,
                                           const char *fetchAction)
{
    DLDRIVEROdbcReturn fetched = history->connection->driver.SQLFetch(history->hStmt);
    if (!WriterHistoryOdbc_checkStatement(history, fetched, history->hStmt, QEL_TRUE, method, fetchAction)) {
        WRITERHISTORY_ODBC_FAIL(method, fetchAction);
        WriterHistoryOdbcRestore_closeCursor(history, method);
        return QEL_FALSE;
    }
    *found = fetched == DLDRIVER_ODBC_NO_DATA ? QEL_FALSE : QEL_TRUE;
    return *found || WriterHistoryOdbcRestore_closeCursor(history, method);
}

/* Deletes the stored sample targetSn names and commits the deletion on its own. */
QELBool WriterHistoryOdbcRestore_deleteSample(WriterHistoryOdbc *history, const char *method, const char *action)
{
    DLDRIVEROdbcLen rows = 0;
    if (!WriterHistoryOdbc_runCounted(history, history->deleteSampleStmt, &rows, method, action)) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    /*
     * A stored number that is no integer (a text, a fraction) was read as one that names no row: the callers ask
     * for the row again after every deletion, and would be handed the same one forever.
     */
    if (rows < 1) {
        WRITERHISTORY_ODBC_FAIL(method, "stored sample number names no stored sample");
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    if (!WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    --history->sampleCount;
    return QEL_TRUE;
}

/*
 * Deletes the oldest rows the statement finds (its first column the sn), one
 * at a time, until excess is 0 or it finds none. The statement is run again
 * after every deletion: no cursor stays open across a commit.
 */
QELBool WriterHistoryOdbcRestore_deleteOldest(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, int32_t *excess,
                                              const char *method, const char *selectAction, const char *fetchAction,
                                              const char *deleteAction)
{
    while (*excess > 0) {
        QELBool found = QEL_FALSE;
        if (!WriterHistoryOdbc_fetchOne(history, statement, &found, method, selectAction, fetchAction)) {
            return QEL_FALSE;
        }
        if (!found) {
            return QEL_TRUE;
        }
        history->targetSn = history->snColumn;
        if (!WriterHistoryOdbcRestore_deleteSample(history, method, deleteAction)) {
            return QEL_FALSE;
        }
        --*excess;
    }
    return QEL_TRUE;
}

void WriterHistoryOdbcRestore_warn(const char *method, const char *text)
{
    WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_MESSAGE_s, text);
}

/* A 32-bit count column (the drivers give COUNT(*) as any integer type; the C type decides). */
WriterHistoryOdbcRestoreColumn WriterHistoryOdbcRestore_intColumn(int32_t *buffer, const char *bindFailure)
{
    return {WRITERHISTORY_ODBC_C_LONG, buffer, (DLDRIVEROdbcLen)sizeof(*buffer), nullptr, bindFailure};
}

WriterHistoryOdbcRestoreColumn WriterHistoryOdbcRestore_bigintColumn(int64_t *buffer, const char *bindFailure)
{
    return {WRITERHISTORY_ODBC_C_SBIGINT, buffer, (DLDRIVEROdbcLen)sizeof(*buffer), nullptr, bindFailure};
}

/* The first stored sample's number and time, newest first; the walk of unfinished coherent changes. */
QELBool WriterHistoryOdbcRestore_dropUnfinishedCoherentChange(WriterHistoryOdbc *history, QELBool *anyLeft,
                                                              int64_t *lastStoredSn, const char *method)
{
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT sn, kind, set_first_sn FROM WS%s ORDER BY sn DESC",
                                     history->tableSuffix)) {
        return QEL_FALSE;
    }
    int64_t sn = 0;
    int32_t kind = 0;
    int64_t setFirstSn = 0;
    const WriterHistoryOdbcRestoreColumn columns[] = {
        WriterHistoryOdbcRestore_bigintColumn(&sn, "bind sn column"),
        WriterHistoryOdbcRestore_intColumn(&kind, "bind kind column"),
        WriterHistoryOdbcRestore_bigintColumn(&setFirstSn, "bind setFirstSn column"),
    };
    QELBool dropped = QEL_FALSE;
    for (;;) {
        QELBool found = QEL_FALSE;
        if (!WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, columns, 3, &found, QEL_FALSE, method,
                                          "select last samples", "select last samples")) {
            return QEL_FALSE;
        }
        if (!found) {
            *anyLeft = QEL_FALSE;
            return QEL_TRUE;
        }
        if (kind == WriterHistoryOdbcRestore_g_endOfCoherentSet || setFirstSn == WriterHistoryOdbcRestore_g_unsetSn) {
            *anyLeft = QEL_TRUE;
            *lastStoredSn = sn;
            return QEL_TRUE;
        }
        /*
         * Where the numbers go on goes into the writer row first, committed with the deletion: a restart after this
         * one must not hand out the dropped numbers again, even when nothing is left to show they were used, nor
         * the newer ones the row already kept (rows gone before the kill), which the newest dropped one lies below.
         */
        if (!dropped) {
            if (!WriterHistoryOdbc_updateWriterRow(history, method)) {
                WriterHistoryOdbcPlugin_rollbackTx(history->connection);
                return QEL_FALSE;
            }
            dropped = QEL_TRUE;
        }
        history->targetSn = sn;
        if (!WriterHistoryOdbcRestore_deleteSample(history, method,
                                                   "delete last sample (unfinished coherent change)")) {
            return QEL_FALSE;
        }
    }
}

/* The highest stored end of a coherent set, if any. */
QELBool WriterHistoryOdbcRestore_findCoherentSetEnd(WriterHistoryOdbc *history, const char *method)
{
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT sn  FROM WS%s WHERE kind=%d",
                                     history->tableSuffix, WriterHistoryOdbcRestore_g_endOfCoherentSet)) {
        return QEL_FALSE;
    }
    int64_t sn = 0;
    const WriterHistoryOdbcRestoreColumn column = WriterHistoryOdbcRestore_bigintColumn(&sn, "bind sn column");
    QELBool found = QEL_FALSE;
    history->coherentSetEndSn.high = -1;
    history->coherentSetEndSn.low = 0xFFFFFFFFu;
    if (!WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, &column, 1, &found, QEL_TRUE, method,
                                      "select end coherency sn", "fetch end coherency sn")) {
        return QEL_FALSE;
    }
    /* The rows come in no order: the newest end is the one that closes the last set. */
    const QELBool any = found;
    int64_t newest = sn;
    int32_t ends = 0;
    while (found) {
        ++ends;
        newest = sn > newest ? sn : newest;
        if (!WriterHistoryOdbcRestore_fetchNext(history, &found, method, "fetch end coherency sn")) {
            return QEL_FALSE;
        }
    }
    if (!any) {
        return QEL_TRUE;
    }
    history->coherentSetEndSn = WriterHistoryOdbc_snFromDatabase(newest);
    history->uncachedSetEnds = ends > 1 ? QEL_TRUE : QEL_FALSE;
    history->targetSn = newest;
    QELBool fetched = QEL_FALSE;
    if (!WriterHistoryOdbc_fetchOne(history, history->findSampleStmt, &fetched, method, "select end coherency sn",
                                    "fetch end coherency sample")) {
        return QEL_FALSE;
    }
    if (!fetched || !WriterHistoryOdbcPlugin_copySampleBigints(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "fetch end coherency sample");
        return QEL_FALSE;
    }
    if (WriterHistoryOdbcPlugin_sampleCacheAdd(&history->coherentSetEndSample, history, QEL_FALSE, 0, nullptr, nullptr,
                                               0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, QEL_FALSE, 0, 0,
                                               nullptr) != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "add sample to cache");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcRestore_pruneToLimits(WriterHistoryOdbc *history, const char *method)
{
    const HUVA_WriterHistory_Property &property = history->property;
    QELBool keyed = property.keyless ? QEL_FALSE : QEL_TRUE;
    struct Rule {
        QELBool applies;
        int32_t limit;
        QELBool keepIfPossibleFirst;
        QELBool perInstance;
        const char *failure;
    };
    const Rule rules[] = {
        {property.historyKind == 0, property.historyDepth, QEL_FALSE, keyed,
         "prune instance samples to fit history depth"},
        {property.maxSamplesPerInstance != -1, property.maxSamplesPerInstance, QEL_TRUE, keyed,
         "prune instance samples to fit maximum number of samples per instance"},
        {property.maxSamples != -1, property.maxSamples, QEL_TRUE, QEL_FALSE, "prune samples"},
    };
    for (const Rule &rule : rules) {
        if (!rule.applies) {
            continue;
        }
        const WriterHistoryOdbcRestorePruneLimit limit = {rule.limit, rule.keepIfPossibleFirst};
        QELBool pruned = rule.perInstance
                             ? WriterHistoryOdbcRestore_pruneInstanceSamples(&limit, history)
                             : WriterHistoryOdbcRestore_pruneSamples(history, rule.limit, rule.keepIfPossibleFirst);
        if (!pruned) {
            WRITERHISTORY_ODBC_FAIL(method, rule.failure);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* The virtual writers of the stored samples, when they are kept in the database. */
QELBool WriterHistoryOdbcRestore_virtualWriters(WriterHistoryOdbc *history, const char *method)
{
    char sql[1024];
    int64_t minSn = 0;
    int64_t maxSn = 0;
    const WriterHistoryOdbcRestoreColumn bounds[] = {
        WriterHistoryOdbcRestore_bigintColumn(&minSn, "bind MIN(sn) column"),
        WriterHistoryOdbcRestore_bigintColumn(&maxSn, "bind MAX(sn) column"),
    };
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT MIN(sn), MAX(sn) FROM WS%s ",
                                     history->tableSuffix) ||
        !WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, bounds, 2, nullptr, QEL_FALSE, method,
                                      "select virtual writer info", "fetch sn")) {
        return QEL_FALSE;
    }
    REDASequenceNumber first = WriterHistoryOdbc_snFromDatabase(minSn);
    REDASequenceNumber last = WriterHistoryOdbc_snFromDatabase(maxSn);
    int32_t reason = 0;
    QELBool existed = QEL_FALSE;
    if (WriterHistoryVirtualWriterList_assertVirtualWriter(
            history->virtualWriterList, &reason, &existed, &history->writerGuid, (uint32_t)history->sampleCount, 0,
            first.low, first.high, last.low, last.high, first.low, first.high, last.low, last.high) == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "virtual writer");
        return QEL_FALSE;
    }
    MIGRtpsGuid guid;
    DLDRIVEROdbcLen guidIndicator = 0;
    int32_t count = 0;
    int64_t minVirtualSn = 0;
    int64_t maxVirtualSn = 0;
    const WriterHistoryOdbcRestoreColumn columns[] = {
        {WRITERHISTORY_ODBC_C_BINARY, &guid, (DLDRIVEROdbcLen)sizeof(guid), &guidIndicator, "bind virtual_guid column"},
        WriterHistoryOdbcRestore_intColumn(&count, "bind COUNT(*) column"),
        WriterHistoryOdbcRestore_bigintColumn(&minVirtualSn, "bind MIN(virtual_sn) column"),
        WriterHistoryOdbcRestore_bigintColumn(&maxVirtualSn, "bind MAX(virtual_sn) column"),
        WriterHistoryOdbcRestore_bigintColumn(&minSn, "bind MIN(sn) column"),
        WriterHistoryOdbcRestore_bigintColumn(&maxSn, "bind MAX(sn) column"),
    };
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT virtual_guid, COUNT(*), MIN(virtual_sn), MAX(virtual_sn), MIN(sn), "
                                     "MAX(sn) FROM WS%s GROUP BY virtual_guid ",
                                     history->tableSuffix) ||
        !WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, columns, 6, &found, QEL_TRUE, method,
                                      "select virtual writer info", "fetch sn")) {
        return QEL_FALSE;
    }
    while (found) {
        if (guidIndicator == (DLDRIVEROdbcLen)sizeof(guid)) {
            WriterHistoryOdbcPlugin_guidFromNetworkOrder(&guid);
            REDASequenceNumber firstVirtual = WriterHistoryOdbc_snFromDatabase(minVirtualSn);
            REDASequenceNumber lastVirtual = WriterHistoryOdbc_snFromDatabase(maxVirtualSn);
            first = WriterHistoryOdbc_snFromDatabase(minSn);
            last = WriterHistoryOdbc_snFromDatabase(maxSn);
            if (WriterHistoryVirtualWriterList_assertVirtualWriter(
                    history->virtualWriterList, &reason, &existed, &guid, (uint32_t)count, 0, firstVirtual.low,
                    firstVirtual.high, lastVirtual.low, lastVirtual.high, first.low, first.high, last.low,
                    last.high) == nullptr) {
                WRITERHISTORY_ODBC_FAIL(method, "virtual writer");
                WriterHistoryOdbcRestore_closeCursor(history, method);
                return QEL_FALSE;
            }
        }
        if (!WriterHistoryOdbcRestore_fetchNext(history, &found, method, "fetch sn")) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Whether any stored sample is the writer's own: the remote reader manager then tracks its own virtual writer. */
QELBool WriterHistoryOdbcRestore_ownSamples(WriterHistoryOdbc *history, const char *method)
{
    char sql[1024];
    const char *format = history->connection->dbmsKind == DLDRIVER_ODBC_DBMS_TIMESTEN
                             ? "SELECT FIRST 1 sn FROM WS%s WHERE virtual_guid = ?"
                             : "SELECT sn FROM WS%s WHERE virtual_guid = ? LIMIT 1";
    unsigned char guid[WRITERHISTORY_ODBC_GUID_DATABASE_SIZE];
    WriterHistoryOdbcPlugin_guidToNetworkOrder(guid, &history->writerGuid);
    DLDRIVEROdbcLen guidLength = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
    int64_t sn = 0;
    const WriterHistoryOdbcRestoreParameter parameter = {
        WRITERHISTORY_ODBC_C_BINARY,           WRITERHISTORY_ODBC_SQL_BINARY,
        WRITERHISTORY_ODBC_GUID_DATABASE_SIZE, guid,
        WRITERHISTORY_ODBC_GUID_DATABASE_SIZE, &guidLength,
        "bind virtual_guid parameter"};
    const WriterHistoryOdbcRestoreColumn column = WriterHistoryOdbcRestore_bigintColumn(&sn, "bind sn column");
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, format, history->tableSuffix) ||
        !WriterHistoryOdbcRestore_run(history, sql, &parameter, 1, &column, 1, &found, QEL_FALSE, method,
                                      "select virtual writer info", "fetch sn")) {
        return QEL_FALSE;
    }
    if (found) {
        history->remoteReaderManager->skipOwnVirtualWriter = 0;
    }
    return QEL_TRUE;
}

REDAInlineList *WriterHistoryOdbcRestore_stateList(WriterHistoryOdbc *history,
                                                   const WriterHistoryOdbcInstance *instance)
{
    return !instance->parent.registered ? &history->unregisteredInstances
           : instance->parent.disposed  ? &history->disposedInstances
                                        : &history->aliveInstances;
}

/* Counts a restored sample's info in its instance, which moves to the front of its state list. */
void WriterHistoryOdbcRestore_attachInfo(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                         WriterHistoryOdbcSampleInfo *info)
{
    ++instance->sampleCount;
    REDAInlineList_addNodeToBackEA(&instance->sampleInfos, &info->instanceNode);
    info->instance = instance;
    if (instance->emptyNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&instance->emptyNode);
    }
    if (instance->stateNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&instance->stateNode);
    }
    REDAInlineList_addNodeToFrontEA(WriterHistoryOdbcRestore_stateList(history, instance), &instance->stateNode);
}

/* The instance a restored sample belongs to: the keyless one, or the instance of its stored key hash. */
WriterHistoryOdbcInstance *WriterHistoryOdbcRestore_sampleInstance(WriterHistoryOdbc *history,
                                                                   const unsigned char *storedKeyHash,
                                                                   const char *method)
{
    if (history->property.keyless) {
        return history->odbcInstance;
    }
    HUVA_WriterHistory_InstanceHandle row;
    HUVA_WriterHistory_InstanceHandle keyHash;
    memset(&row, 0, sizeof(row));
    memcpy(&row, storedKeyHash, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    WriterHistoryOdbc_keyHashFromRow(&keyHash, &row);
    keyHash.kind = 0;
    WriterHistoryOdbcInstance *instance = nullptr;
    if (WriterHistoryOdbcPlugin_instancePresent(&instance, history, &keyHash) != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "instance");
        return nullptr;
    }
    return instance;
}

/* Every stored instance in the cache, with no sample counted yet. */
QELBool WriterHistoryOdbcRestore_loadInstances(WriterHistoryOdbc *history, const char *method)
{
    DLDRIVEROdbc &driver = history->connection->driver;
    DLDRIVEROdbcHandle statement = history->getInstancesStmt;
    if (!WriterHistoryOdbc_executePrepared(history, statement, method, "execute select instances statement")) {
        return QEL_FALSE;
    }
    for (;;) {
        DLDRIVEROdbcReturn fetched = driver.SQLFetch(statement);
        if (!WriterHistoryOdbc_checkStatement(history, fetched, statement, QEL_TRUE, method, "fetch instance")) {
            WRITERHISTORY_ODBC_FAIL(method, "fetch instance");
            driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE);
            return QEL_FALSE;
        }
        if (fetched == DLDRIVER_ODBC_NO_DATA) {
            break;
        }
        WriterHistoryOdbcInstance *instance = nullptr;
        if (WriterHistoryOdbcPlugin_instanceCacheAdd(&instance, history, QEL_FALSE, nullptr, nullptr, QEL_FALSE) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            WRITERHISTORY_ODBC_FAIL(method, "add instance to cache");
            driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE);
            return QEL_FALSE;
        }
        instance->sampleCount = 0;
        /*
         * An instance no restored sample comes to must still be found for replacement: at the oldest end of its
         * state list, and empty.
         */
        REDAInlineList_addNodeToBackEA(WriterHistoryOdbcRestore_stateList(history, instance), &instance->stateNode);
        WriterHistoryOdbc_noteEmptyInstance(history, instance);
    }
    return WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE), statement,
                                            QEL_FALSE, method, "close cursor");
}

/* The in-memory state: one info per stored sample, oldest first, linked to its instance. */
QELBool WriterHistoryOdbcRestore_sampleInfos(WriterHistoryOdbc *history, const char *method)
{
    const QELBool keyed = history->property.keyless ? QEL_FALSE : QEL_TRUE;
    if (keyed && !WriterHistoryOdbcRestore_loadInstances(history, method)) {
        return QEL_FALSE;
    }
    char sql[1024];
    int64_t sn = 0;
    int64_t virtualSn = 0;
    MIGRtpsGuid virtualGuid;
    DLDRIVEROdbcLen virtualGuidIndicator = 0;
    unsigned char keyHash[WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE] = {};
    DLDRIVEROdbcLen keyHashIndicator = 0;
    int32_t kind = 0;
    int64_t sourceTimestamp = 0;
    int64_t writerTimestamp = 0;
    WriterHistoryOdbcRestoreColumn columns[7];
    int count = 0;
    columns[count++] = WriterHistoryOdbcRestore_bigintColumn(&sn, "bind sn column");
    columns[count++] = WriterHistoryOdbcRestore_bigintColumn(&virtualSn, "bind virtualSn column");
    columns[count++] = {WRITERHISTORY_ODBC_C_BINARY, &virtualGuid, (DLDRIVEROdbcLen)sizeof(virtualGuid),
                        &virtualGuidIndicator, "bind virtual_guid column"};
    if (keyed) {
        columns[count++] = {WRITERHISTORY_ODBC_C_BINARY, keyHash, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
                            &keyHashIndicator, "bind instance_key_hash column"};
    }
    columns[count++] = WriterHistoryOdbcRestore_intColumn(&kind, "bind kind column");
    columns[count++] = WriterHistoryOdbcRestore_bigintColumn(&sourceTimestamp, "bind source_timestamp column");
    columns[count++] = WriterHistoryOdbcRestore_bigintColumn(&writerTimestamp, "bind writer_timestamp column");
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT sn, virtual_sn,virtual_guid,%skind,source_timestamp,writer_timestamp FROM "
                                     "WS%s ORDER BY sn ASC",
                                     keyed ? "instance_key_hash, " : "", history->tableSuffix) ||
        !WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, columns, count, &found, QEL_TRUE, method,
                                      "select samples", "fetch sn")) {
        return QEL_FALSE;
    }
    while (found) {
        WriterHistoryOdbcSampleInfo *info =
            kind == WriterHistoryOdbcRestore_g_endOfCoherentSet
                ? WriterHistoryOdbc_takeEndInfo(history)
                : static_cast<WriterHistoryOdbcSampleInfo *>(REDAFastBufferPool_getBuffer(history->sampleInfoPool, -1));
        if (info == nullptr) {
            WRITERHISTORY_ODBC_FAIL(method, "instance sample info");
            WriterHistoryOdbcRestore_closeCursor(history, method);
            return QEL_FALSE;
        }
        memset(static_cast<void *>(info), 0, sizeof(*info));
        info->sn = WriterHistoryOdbc_snFromDatabase(sn);
        info->kind = kind;
        info->writerTimestamp = WriterHistoryTime_fromInt64(writerTimestamp);
        REDAInlineList_addNodeToBackEA(&history->sampleInfoList, &info->historyNode);
        if (virtualGuidIndicator == (DLDRIVEROdbcLen)sizeof(virtualGuid)) {
            WriterHistoryOdbcPlugin_guidFromNetworkOrder(&virtualGuid);
        } else {
            virtualGuid = history->writerGuid;
        }
        if (history->virtualWriterList != nullptr) {
            WriterHistoryVirtualSample *virtualSample = nullptr;
            if (!WriterHistoryVirtualWriterList_addVirtualSample(history->virtualWriterList, &virtualSample, &info->sn,
                                                                 &info->sn, &history->writerGuid, QEL_TRUE, QEL_TRUE,
                                                                 info)) {
                WRITERHISTORY_ODBC_FAIL(method, "virtual sample");
            }
            info->virtualSamples[0] = virtualSample;
            if (memcmp(&virtualGuid, &history->writerGuid, sizeof(virtualGuid)) != 0) {
                REDASequenceNumber original = WriterHistoryOdbc_snFromDatabase(virtualSn);
                virtualSample = nullptr;
                if (!WriterHistoryVirtualWriterList_addVirtualSample(history->virtualWriterList, &virtualSample,
                                                                     &info->sn, &original, &virtualGuid, QEL_TRUE,
                                                                     QEL_TRUE, info)) {
                    WRITERHISTORY_ODBC_FAIL(method, "virtual sample");
                }
                info->virtualSamples[1] = virtualSample;
            } else if (history->remoteReaderManager != nullptr) {
                history->remoteReaderManager->skipOwnVirtualWriter = 0;
            }
        }
        if (kind != WriterHistoryOdbcRestore_g_endOfCoherentSet) {
            /*
             * The column is bound once for every row: a hash stored short, or not at all, leaves the previous row's
             * bytes in place, and the sample would join that row's instance.
             */
            if (keyed && keyHashIndicator != (DLDRIVEROdbcLen)WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE) {
                WRITERHISTORY_ODBC_FAIL(method, "instance_key_hash of a stored sample is no key hash");
                WriterHistoryOdbcRestore_closeCursor(history, method);
                return QEL_FALSE;
            }
            /* Every stored instance is in the cache already: finding one runs no statement. */
            WriterHistoryOdbcInstance *instance = WriterHistoryOdbcRestore_sampleInstance(history, keyHash, method);
            if (instance == nullptr) {
                WriterHistoryOdbcRestore_closeCursor(history, method);
                return QEL_FALSE;
            }
            WriterHistoryOdbcRestore_attachInfo(history, instance, info);
        }
        if (!WriterHistoryOdbcRestore_fetchNext(history, &found, method, "fetch sn")) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

QELBool WriterHistoryOdbcRestore_restoreCryptoTokens(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcRestore_restoreCryptoTokens";
    char sql[1024];
    int32_t length = 0;
    DLDRIVEROdbcLen lengthIndicator = 0;
    int32_t storedLength = 0;
    DLDRIVEROdbcLen storedLengthIndicator = 0;
    const WriterHistoryOdbcRestoreColumn lengthColumns[] = {
        {WRITERHISTORY_ODBC_C_LONG, &length, (DLDRIVEROdbcLen)sizeof(length), &lengthIndicator,
         "bind crypto_tokens_length column"},
        {WRITERHISTORY_ODBC_C_LONG, &storedLength, (DLDRIVEROdbcLen)sizeof(storedLength), &storedLengthIndicator,
         "bind crypto_tokens length column"},
    };
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                     "SELECT crypto_tokens_length, LENGTH(crypto_tokens) FROM WH WHERE id='%s'",
                                     history->tableSuffix) ||
        !WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, lengthColumns, 2, nullptr, QEL_FALSE, method,
                                      "select crypto tokens length", "fetch crypto_tokens_length")) {
        return QEL_FALSE;
    }
    if (lengthIndicator == DLDRIVER_ODBC_NULL_DATA || length <= 0) {
        return QEL_TRUE;
    }
    /*
     * A length the stored tokens do not have was damaged: trusted, it would size the buffer (up to 2 GiB) and
     * hand the writer tokens cut short or padded with whatever the heap held.
     */
    if (storedLengthIndicator == DLDRIVER_ODBC_NULL_DATA || storedLength != length) {
        WRITERHISTORY_ODBC_FAIL(method, "crypto_tokens_length is not the length of the stored crypto tokens");
        return QEL_FALSE;
    }
    if (history->property.cryptoTokens != nullptr) {
        WriterHistoryOdbc_wipe(history->property.cryptoTokens, (size_t)history->property.cryptoTokensLength);
        QELOsapiHeap_freeBufferNotAligned(history->property.cryptoTokens);
        history->property.cryptoTokens = nullptr;
    }
    history->property.cryptoTokensLength = 0;
    QELOsapiHeap_allocateBufferNotAligned(&history->property.cryptoTokens, length);
    if (history->property.cryptoTokens == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_NO_HEAP_STRUCTURE_d, length);
        return QEL_FALSE;
    }
    history->property.cryptoTokensLength = length;
    DLDRIVEROdbcLen tokensIndicator = 0;
    const WriterHistoryOdbcRestoreColumn tokensColumn = {WRITERHISTORY_ODBC_C_BINARY, history->property.cryptoTokens,
                                                         (DLDRIVEROdbcLen)length, &tokensIndicator,
                                                         "bind crypto_tokens column"};
    if (!WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT crypto_tokens FROM WH WHERE id='%s'",
                                     history->tableSuffix) ||
        !WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, &tokensColumn, 1, nullptr, QEL_FALSE, method,
                                      "select crypto tokens", "fetch crypto_tokens")) {
        return QEL_FALSE;
    }
    if (tokensIndicator != (DLDRIVEROdbcLen)length) {
        WRITERHISTORY_ODBC_FAIL(method, "crypto_tokens_length is not the length of the stored crypto tokens");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcRestore_restoreInstances(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcRestore_restoreInstances";
    const HUVA_WriterHistory_Property &property = history->property;
    char sql[1024];
    int32_t storedKind = 0;
    int32_t storedScope = 0;
    const WriterHistoryOdbcRestoreColumn order[] = {
        WriterHistoryOdbcRestore_intColumn(&storedKind, "bind destOrderKind column"),
        WriterHistoryOdbcRestore_intColumn(&storedScope, "bind destOrderScope column"),
    };
    QELBool ok =
        WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                    "SELECT source_dst_order_kind,source_dst_order_scope FROM WH WHERE id='%s'",
                                    history->tableSuffix) &&
        WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, order, 2, nullptr, QEL_FALSE, method,
                                     "source destination order with instance scope check",
                                     "fetch destination order qos");
    if (ok && storedKind == 1 && storedScope == 0 && property.orderBySourceTimestamp == 1 &&
        property.orderScopeTopic == 1) {
        WRITERHISTORY_ODBC_FAIL(method, "Inconsistent Destination Order QoS policy. Attempt to restore persisted data "
                                        "using source timestamp kind and instance scope destination order with source "
                                        "timestamp kind and topic scope destination order.");
        ok = QEL_FALSE;
    }
    const WriterHistoryOdbcRestoreColumn count =
        WriterHistoryOdbcRestore_intColumn(&history->instanceCount, "bind instanceCount column");
    ok = ok &&
         WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT COUNT(*) FROM WI%s",
                                     history->tableSuffix) &&
         WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, &count, 1, nullptr, QEL_FALSE, method,
                                      "count number of instances", "fetch number of instances");
    /* The registered ones count against the instance limit and are lowered by every unregistration. */
    const WriterHistoryOdbcRestoreColumn registeredCount =
        WriterHistoryOdbcRestore_intColumn(&history->registeredInstanceCount, "bind registered instance count column");
    ok = ok &&
         WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT COUNT(*) FROM WI%s WHERE registered=1",
                                     history->tableSuffix) &&
         WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, &registeredCount, 1, nullptr, QEL_FALSE, method,
                                      "count registered instances", "fetch number of registered instances");
    if (ok && property.maxInstances != -1 && history->instanceCount > property.maxInstances) {
        WRITERHISTORY_ODBC_FAIL(method, "more instances present than allowed by maxInstances on restore");
        ok = QEL_FALSE;
    }
    if (ok && !WriterHistoryTime_isInfinite(&property.deadlinePeriod)) {
        QELNtpTime now = {0, 0};
        QELNtpTime nextDeadline = WriterHistoryTime_infinite();
        if (history->clock != nullptr && history->clock->getTime(history->clock, &now) &&
            !WriterHistoryTime_isInfinite(&now)) {
            nextDeadline = WriterHistoryTime_add(&now, &property.deadlinePeriod);
        }
        int64_t nextDeadlineParameter = WriterHistoryTime_toInt64(&nextDeadline);
        const WriterHistoryOdbcRestoreParameter parameter = {
            WRITERHISTORY_ODBC_C_SBIGINT,  WRITERHISTORY_ODBC_SQL_BIGINT, 0, &nextDeadlineParameter, 0, nullptr,
            "bind next_deadline parameter"};
        ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "UPDATE WI%s SET next_deadline = ?",
                                         history->tableSuffix) &&
             WriterHistoryOdbcRestore_run(history, sql, &parameter, 1, nullptr, 0, nullptr, QEL_FALSE, method,
                                          "select last instance sample", nullptr);
    }
    ok = ok &&
         WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "UPDATE WI%s SET dispose = 0, alive = 0",
                                     history->tableSuffix) &&
         WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, nullptr, 0, nullptr, QEL_FALSE, method,
                                      "select last instance sample", nullptr);
    if (!ok) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
    }
    return ok;
}

QELBool WriterHistoryOdbcRestore_restoreSamples(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcRestore_restoreSamples";
    char sql[1024];
    const REDASequenceNumber &firstSn = history->property.initialSn;
    const WriterHistoryOdbcRestoreColumn count =
        WriterHistoryOdbcRestore_intColumn(&history->sampleCount, "bind sampleCount column");
    QELBool ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT COUNT(*) FROM WS%s",
                                             history->tableSuffix) &&
                 WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, &count, 1, nullptr, QEL_FALSE, method,
                                              "count number of samples", "fetch number of samples");
    history->coherentSetEndSn.high = -1;
    history->coherentSetEndSn.low = 0xFFFFFFFFu;
    if (ok && history->sampleCount > 0) {
        int64_t sn = 0;
        int64_t sourceTimestamp = 0;
        const WriterHistoryOdbcRestoreColumn last[] = {
            WriterHistoryOdbcRestore_bigintColumn(&sn, "bind sn column"),
            WriterHistoryOdbcRestore_bigintColumn(&sourceTimestamp, "bind source_timestamp column"),
        };
        ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                         "UPDATE WS%s SET sample_state=%d, is_appack=1 WHERE sample_state!=%d or "
                                         "is_appack=0",
                                         history->tableSuffix, WriterHistoryOdbcRestore_g_keepIfPossible,
                                         WriterHistoryOdbcRestore_g_keepIfPossible) &&
             WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, nullptr, 0, nullptr, QEL_FALSE, method,
                                          "reset samplestate", nullptr) &&
             WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                         "SELECT sn,source_timestamp FROM WS%s ORDER BY sn DESC",
                                         history->tableSuffix) &&
             WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, last, 2, nullptr, QEL_FALSE, method,
                                          "select last sn and timestamp", "fetch last sn and timestamp");
        /*
         * The newest rows may be gone (purged, acknowledged, an unfinished change dropped) while older ones stay:
         * their numbers were handed out all the same, and the writer row keeps the newest of them.
         */
        int64_t writerRowSn = 0;
        QELBool writerRowFound = QEL_FALSE;
        const WriterHistoryOdbcRestoreColumn writerRow =
            WriterHistoryOdbcRestore_bigintColumn(&writerRowSn, "bind last_available_sn column");
        ok = ok &&
             WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                         "SELECT last_available_sn FROM WH WHERE id='%s'", history->tableSuffix) &&
             WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, &writerRow, 1, &writerRowFound, QEL_FALSE, method,
                                          "select the last available sn", "fetch the last available sn");
        if (!writerRowFound) {
            writerRowSn = sn;
        }
        if (ok) {
            history->lastSourceTimestamp = WriterHistoryTime_fromInt64(sourceTimestamp);
            const REDASequenceNumber lastHandedOut = WriterHistoryOdbc_snFromDatabase(
                (writerRowSn > sn ? writerRowSn : sn) + WriterHistoryOdbcRestore_uncommittedNumbers(history));
            /*
             * A first number at or below one handed out would give two samples
             * one number: the earlier ones win, as with an empty table.
             */
            if (WriterHistoryOdbcRestore_isSet(&firstSn) && REDASequenceNumber_compare(&firstSn, &lastHandedOut) > 0) {
                history->nextSn = firstSn;
            } else {
                history->nextSn = lastHandedOut;
                REDASequenceNumber_plusplus(&history->nextSn);
                if (WriterHistoryOdbcRestore_isSet(&firstSn)) {
                    WriterHistoryOdbcRestore_warn(method,
                                                  "initial_virtual_sequence_number QoS setting cannot be set. Samples "
                                                  "having greater or equal sequence number have been restored.");
                }
            }
            history->firstAvailableSn.high = -1;
            history->firstAvailableSn.low = 0xFFFFFFFFu;
            history->nonReclaimableCount = -1;
            history->protocolUnackedCount = -1;
            history->checkStateConsistency = QEL_TRUE;
        }
        QELBool anyLeft = QEL_FALSE;
        ok = ok && WriterHistoryOdbcRestore_dropUnfinishedCoherentChange(history, &anyLeft, &sn, method);
        if (ok) {
            if (anyLeft) {
                history->lastSn = WriterHistoryOdbc_snFromDatabase(sn);
            } else {
                history->lastSn = history->nextSn;
                REDASequenceNumber_minusminus(&history->lastSn);
            }
        }
        ok = ok && WriterHistoryOdbcRestore_pruneToLimits(history, method) &&
             WriterHistoryOdbcRestore_findCoherentSetEnd(history, method);
    } else if (ok) {
        int64_t lastAvailableSn = 0;
        int64_t lastSourceTimestamp = 0;
        const WriterHistoryOdbcRestoreColumn row[] = {
            WriterHistoryOdbcRestore_bigintColumn(&lastAvailableSn, "bind last_available_sn column"),
            WriterHistoryOdbcRestore_bigintColumn(&lastSourceTimestamp, "bind last_source_timestamp column"),
        };
        ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method,
                                         "SELECT last_available_sn,last_source_timestamp FROM WH WHERE id='%s'",
                                         history->tableSuffix) &&
             WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, row, 2, nullptr, QEL_FALSE, method,
                                          "select the last available sn", "fetch the last available sn");
        if (ok) {
            history->lastSn = WriterHistoryOdbc_snFromDatabase(lastAvailableSn);
            history->lastSourceTimestamp = WriterHistoryTime_fromInt64(lastSourceTimestamp);
            const REDASequenceNumber lastHandedOut = WriterHistoryOdbc_snFromDatabase(
                lastAvailableSn + WriterHistoryOdbcRestore_uncommittedNumbers(history));
            if (WriterHistoryOdbcRestore_isSet(&firstSn) && REDASequenceNumber_compare(&firstSn, &lastHandedOut) > 0) {
                history->nextSn = firstSn;
            } else {
                history->nextSn = lastHandedOut;
                REDASequenceNumber_plusplus(&history->nextSn);
                if (WriterHistoryOdbcRestore_isSet(&firstSn)) {
                    WriterHistoryOdbcRestore_warn(method,
                                                  "initial_virtual_sequence_number QoS setting cannot be set. Samples "
                                                  "having greater or equal sequence number have been restored.");
                }
            }
            history->firstAvailableSn = history->nextSn;
        }
    }
    /*
     * The numbers passed over are the writer row's from now on, committed: killed again before its next commit, the
     * writer must not go back to them either.
     */
    if (ok && WriterHistoryOdbcRestore_uncommittedNumbers(history) > 0) {
        ok = WriterHistoryOdbc_updateWriterRow(history, method) &&
             WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
    }
    if (ok && history->inMemoryState) {
        ok = WriterHistoryOdbcRestore_sampleInfos(history, method);
    } else if (ok && history->property.keyless && history->sampleCount > 0) {
        /*
         * Every row but a coherent set's end is the one instance's, and no sample info counts it in: keep last and
         * the limit per instance go by this count.
         */
        const WriterHistoryOdbcRestoreColumn instanceCount =
            WriterHistoryOdbcRestore_intColumn(&history->odbcInstance->sampleCount, "bind sampleCount column");
        ok = WriterHistoryOdbc_formatSql(sql, sizeof(sql), history, method, "SELECT COUNT(*) FROM WS%s WHERE kind<>%d",
                                         history->tableSuffix, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET) &&
             WriterHistoryOdbcRestore_run(history, sql, nullptr, 0, &instanceCount, 1, nullptr, QEL_FALSE, method,
                                          "count instance samples", "fetch instance samples count");
    }
    if (ok && !history->inMemoryState && history->sampleCount > 0) {
        ok = (history->virtualWriterList == nullptr || WriterHistoryOdbcRestore_virtualWriters(history, method)) &&
             (history->remoteReaderManager == nullptr || WriterHistoryOdbcRestore_ownSamples(history, method));
    }
    if (!ok) {
        history->coherentSetEndSn.high = -1;
        history->coherentSetEndSn.low = 0xFFFFFFFFu;
        if (history->coherentSetEndSample != nullptr) {
            WriterHistoryOdbcCache_removeNode(&history->sampleCache, &history->coherentSetEndSample->parent.sn);
            history->coherentSetEndSample = nullptr;
        }
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    history->firstNonReclaimableSn = history->nextSn;
    history->firstKeepDurationSn = history->nextSn;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcRestore_pruneInstanceSamples(const WriterHistoryOdbcRestorePruneLimit *limit,
                                                      WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcRestore_pruneInstanceSamples";
    if (limit->limit < 0) {
        return QEL_TRUE;
    }
    char sql[1024];
    if (!WriterHistoryOdbc_formatSql(
            sql, sizeof(sql), history, method,
            "SELECT instance_key_hash,COUNT(*) FROM WS%s GROUP BY instance_key_hash HAVING COUNT(*) > ?",
            history->tableSuffix)) {
        return QEL_FALSE;
    }
    int32_t maxInstanceSamples = limit->limit;
    int32_t instanceSamples = 0;
    const WriterHistoryOdbcRestoreParameter parameter = {WRITERHISTORY_ODBC_C_LONG,
                                                         WRITERHISTORY_ODBC_SQL_INTEGER,
                                                         0,
                                                         &maxInstanceSamples,
                                                         0,
                                                         nullptr,
                                                         "bind max_instance_samples parameter"};
    const WriterHistoryOdbcRestoreColumn columns[] = {
        {WRITERHISTORY_ODBC_C_BINARY, history->instanceKeyHashParameter, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE,
         &history->instanceKeyHashParameterIndicator, "bind instance_key_hash_1 column"},
        WriterHistoryOdbcRestore_intColumn(&instanceSamples, "bind num_instance_samples column"),
    };
    QELBool warned = QEL_FALSE;
    /*
     * One instance over the limit at a time, asked again after each: the
     * deletions commit while no cursor of this query is open.
     */
    for (;;) {
        QELBool found = QEL_FALSE;
        if (!WriterHistoryOdbcRestore_run(history, sql, &parameter, 1, columns, 2, &found, QEL_FALSE, method,
                                          "count number of instances", "fetch instance key with too many samples")) {
            WriterHistoryOdbcPlugin_rollbackTx(history->connection);
            return QEL_FALSE;
        }
        if (!found) {
            return QEL_TRUE;
        }
        history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
        int32_t excess = instanceSamples - limit->limit;
        if (limit->keepIfPossibleFirst &&
            !WriterHistoryOdbcRestore_deleteOldest(history, history->findOldestKeepIfPossibleInstanceSampleStmt,
                                                   &excess, method, "select oldest KEEP_IF_POSSIBLE instance samples",
                                                   "fetch KEEP_IF_POSSIBLE sample", "delete sample")) {
            return QEL_FALSE;
        }
        if (excess > 0 && !warned) {
            WriterHistoryOdbcRestore_warn(method,
                                          "pruning samples to fit history depth and maximum number of samples per "
                                          "instance");
            warned = QEL_TRUE;
        }
        if (!WriterHistoryOdbcRestore_deleteOldest(history, history->findOldestInstanceSampleStmt, &excess, method,
                                                   "select oldest instance samples", "fetch sample", "delete sample")) {
            return QEL_FALSE;
        }
        if (excess > 0) {
            /* The rows counted are gone already: another deletion would not end. */
            WRITERHISTORY_ODBC_FAIL(method, "fetch sample");
            return QEL_FALSE;
        }
    }
}

QELBool WriterHistoryOdbcRestore_pruneSamples(WriterHistoryOdbc *history, int32_t limit, QELBool keepIfPossibleFirst)
{
    const char *method = "WriterHistoryOdbcRestore_pruneSamples";
    if (limit < 0) {
        return QEL_TRUE;
    }
    int32_t excess = history->sampleCount - limit;
    if (keepIfPossibleFirst &&
        !WriterHistoryOdbcRestore_deleteOldest(history, history->findOldestKeepIfPossibleSampleStmt, &excess, method,
                                               "select oldest samples", "fetch sample", "delete sample")) {
        return QEL_FALSE;
    }
    if (excess <= 0) {
        return QEL_TRUE;
    }
    WriterHistoryOdbcRestore_warn(method, "pruning samples to fit maximum number of samples");
    /* The select starts at targetSn, which each deletion leaves at the number it deleted. */
    history->targetSn = 0;
    return WriterHistoryOdbcRestore_deleteOldest(history, history->selectSampleStmt, &excess, method,
                                                 "select oldest samples", "fetch sample", "delete sample");
}
