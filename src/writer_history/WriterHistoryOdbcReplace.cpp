#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

WriterHistoryOdbcInstance *WriterHistoryOdbcReplace_fromStateNode(REDAInlineListNode *node)
{
    return node == nullptr ? nullptr
                           : reinterpret_cast<WriterHistoryOdbcInstance *>(
                                 reinterpret_cast<char *>(node) - offsetof(WriterHistoryOdbcInstance, stateNode));
}

WriterHistoryOdbcInstance *WriterHistoryOdbcReplace_fromEmptyNode(REDAInlineListNode *node)
{
    return node == nullptr ? nullptr
                           : reinterpret_cast<WriterHistoryOdbcInstance *>(
                                 reinterpret_cast<char *>(node) - offsetof(WriterHistoryOdbcInstance, emptyNode));
}

/* The row image's key hash in memory form, and its cached instance (null when not cached). */
WriterHistoryOdbcInstance *WriterHistoryOdbcReplace_rowInstance(WriterHistoryOdbc *history,
                                                                HUVA_WriterHistory_InstanceHandle *keyHash)
{
    HUVA_WriterHistory_InstanceHandle row;
    memset(&row, 0, sizeof(row));
    memcpy(&row, &history->odbcInstance->parent.handle, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    WriterHistoryOdbc_keyHashFromRow(keyHash, &row);
    void *cached = nullptr;
    return WriterHistoryOdbcCache_findNode(&cached, &history->instanceCache, keyHash)
               ? static_cast<WriterHistoryOdbcInstance *>(cached)
               : nullptr;
}

/* The row image's key hash as the parameter of the per-instance statements. */
void WriterHistoryOdbcReplace_rowKeyToParameter(WriterHistoryOdbc *history)
{
    memcpy(history->instanceKeyHashParameter, &history->odbcInstance->parent.handle,
           WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
}

/* The driver hears of an instance that is not in memory through a record holding only its key hash. */
QELBool WriterHistoryOdbcReplace_tellDriver(WriterHistoryOdbc *history, HUVA_WriterHistory_Instance *instance,
                                            const HUVA_WriterHistory_InstanceHandle *keyHash)
{
    if (history->driverListener.onReplaceInstance == nullptr) {
        return QEL_TRUE;
    }
    HUVA_WriterHistory_Instance uncached;
    if (instance == nullptr) {
        memset(&uncached, 0, sizeof(uncached));
        uncached.handle = *keyHash;
        instance = &uncached;
    }
    return history->driverListener.onReplaceInstance(&history->driverListener, instance) == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcReplace_closeCursor(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                             const char *method)
{
    return WriterHistoryOdbc_checkStatement(history,
                                            history->connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE),
                                            statement, QEL_FALSE, method, "close cursor");
}

/* The row's instance has no samples in the table; false when the count failed. */
QELBool WriterHistoryOdbcReplace_isRowEmpty(WriterHistoryOdbc *history, QELBool *empty, const char *method)
{
    WriterHistoryOdbcReplace_rowKeyToParameter(history);
    if (!WriterHistoryOdbc_fetchOne(history, history->countInstanceSamplesStmt, nullptr, method,
                                    "count instance samples", "fetch instance sample count")) {
        return QEL_FALSE;
    }
    *empty = history->odbcInstance->sampleCount == 0 ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

/* Moves the walk's cursor to the next row whose instance has no samples; found 0 at the end. */
QELBool WriterHistoryOdbcReplace_nextEmptyRow(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, QELBool *found,
                                              const char *fetchAction, const char *method)
{
    *found = QEL_FALSE;
    for (;;) {
        const DLDRIVEROdbcReturn fetched = history->connection->driver.SQLFetch(statement);
        if (fetched == DLDRIVER_ODBC_NO_DATA) {
            return QEL_TRUE;
        }
        if (!WriterHistoryOdbc_checkStatement(history, fetched, statement, QEL_FALSE, method, fetchAction) ||
            !WriterHistoryOdbcReplace_isRowEmpty(history, found, method)) {
            return QEL_FALSE;
        }
        if (*found) {
            return QEL_TRUE;
        }
    }
}

/* Drops a row whose instance is not in memory: the driver first, then the row. */
QELBool WriterHistoryOdbcReplace_dropUncachedRow(WriterHistoryOdbc *history,
                                                 const HUVA_WriterHistory_InstanceHandle *keyHash, QELBool registered,
                                                 const char *method)
{
    if (!WriterHistoryOdbcReplace_tellDriver(history, nullptr, keyHash)) {
        WRITERHISTORY_ODBC_FAIL(method, "on replace instance");
        return QEL_FALSE;
    }
    /*
     * An add making room for its instance deletes in its own transaction, as a purge in an add does: a writer stopped
     * before the new row is stored keeps the row it would have replaced. What was pending goes first, unless it is
     * an earlier replacement of the same add.
     */
    const QELBool inAdd = history->replacingInstance;
    if (inAdd && !history->replacementPending) {
        if (!WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
            return QEL_FALSE;
        }
        history->replacementPending = QEL_TRUE;
    }
    WriterHistoryOdbcReplace_rowKeyToParameter(history);
    if (!WriterHistoryOdbc_executePrepared(history,
                                           inAdd ? history->deleteInstanceManualStmt : history->deleteInstanceStmt,
                                           method, "delete instance")) {
        return QEL_FALSE;
    }
    /* Only an entry actually held may leave the disposed cache: its total must not miss a disposed row. */
    const unsigned char *stored = reinterpret_cast<const unsigned char *>(&history->odbcInstance->parent.handle);
    if (WriterHistoryOdbcDisposedCache_find(&history->disposedInstanceCache, stored) >= 0) {
        WriterHistoryOdbcDisposedCache_remove(&history->disposedInstanceCache, stored);
    }
    --history->instanceCount;
    /* The restore counted it among the registered ones, as a registration does: a registered row leaves that count. */
    if (registered) {
        --history->registeredInstanceCount;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcReplace_deleteUnusedInMemory(WriterHistoryOdbc *history, QELBool *removed, const char *method)
{
    const REDAInlineList *lists[] = {&history->emptyUnregisteredInstances, &history->emptyDisposedInstances,
                                     &history->emptyAliveInstances};
    WriterHistoryOdbcInstance *candidate = nullptr;
    for (const REDAInlineList *list : lists) {
        candidate = WriterHistoryOdbcReplace_fromEmptyNode(REDAInlineList_getLast(list));
        if (candidate != nullptr) {
            break;
        }
    }
    if (candidate == nullptr) {
        return QEL_TRUE;
    }
    const HUVA_WriterHistory_InstanceHandle keyHash = candidate->parent.handle;
    if (!WriterHistoryOdbcReplace_tellDriver(history, &candidate->parent, &keyHash)) {
        WRITERHISTORY_ODBC_FAIL(method, "on replace instance");
        return QEL_FALSE;
    }
    if (WriterHistoryOdbcPlugin_purgeInstance(&history->plugin->parent, history, &keyHash) !=
        HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "purge instance");
        return QEL_FALSE;
    }
    *removed = QEL_TRUE;
    return QEL_TRUE;
}

/* The cached instance of an unregistered row goes with its row once nothing holds it in memory. */
QELBool WriterHistoryOdbcReplace_dropUnregistered(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                                  const HUVA_WriterHistory_InstanceHandle *, QELBool *removed,
                                                  const char *method)
{
    WriterHistoryOdbcReplace_rowKeyToParameter(history);
    if (!WriterHistoryOdbc_executePrepared(history, history->deleteInstanceStmt, method, "delete instance")) {
        return QEL_FALSE;
    }
    /* The row is gone: the record must not claim it, or checkRemoveInstance would keep the instance for it. */
    instance->inDatabase = QEL_FALSE;
    if (instance->parent.disposed) {
        WriterHistoryOdbcDisposedCache_remove(
            &history->disposedInstanceCache,
            reinterpret_cast<const unsigned char *>(&history->odbcInstance->parent.handle));
    }
    if (!WriterHistoryOdbcPlugin_checkRemoveInstance(removed, history, instance, QEL_TRUE)) {
        WRITERHISTORY_ODBC_FAIL(method, "check remove instance");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The cached instance of an alive or disposed row is purged with its samples, the driver told first. */
QELBool WriterHistoryOdbcReplace_dropEmpty(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                           const HUVA_WriterHistory_InstanceHandle *keyHash, QELBool *removed,
                                           const char *method)
{
    if (!WriterHistoryOdbcReplace_tellDriver(history, &instance->parent, keyHash)) {
        WRITERHISTORY_ODBC_FAIL(method, "on replace instance");
        return QEL_FALSE;
    }
    if (WriterHistoryOdbcPlugin_purgeInstance(&history->plugin->parent, history, keyHash) !=
        HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_HISTORY_FULL);
        return QEL_FALSE;
    }
    *removed = QEL_TRUE;
    return QEL_TRUE;
}

typedef QELBool (*WriterHistoryOdbcReplaceDropFunction)(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                                        const HUVA_WriterHistory_InstanceHandle *keyHash,
                                                        QELBool *removed, const char *method);

/* Drops the instances of the statement's rows that have no samples; stopAtFirst ends the walk at the first gone. */
QELBool WriterHistoryOdbcReplace_dropEmptyRows(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                               const char *selectAction, const char *fetchAction, QELBool stopAtFirst,
                                               WriterHistoryOdbcReplaceDropFunction dropCached, QELBool *removed,
                                               const char *method)
{
    if (!WriterHistoryOdbc_executePrepared(history, statement, method, selectAction)) {
        return QEL_FALSE;
    }
    /* The instance an add is making room for has no row of its new sample yet, and goes on with its own row. */
    const WriterHistoryOdbcInstance *roomInstance = WriterHistoryOdbc_roomInstance(history);
    QELBool ok = QEL_TRUE;
    while (ok && !(stopAtFirst && *removed)) {
        QELBool found = QEL_FALSE;
        if (!WriterHistoryOdbcReplace_nextEmptyRow(history, statement, &found, fetchAction, method)) {
            ok = QEL_FALSE;
            break;
        }
        if (!found) {
            break;
        }
        HUVA_WriterHistory_InstanceHandle keyHash;
        WriterHistoryOdbcInstance *instance = WriterHistoryOdbcReplace_rowInstance(history, &keyHash);
        if (instance != nullptr && instance == roomInstance) {
            continue;
        }
        if (instance != nullptr) {
            ok = dropCached(history, instance, &keyHash, removed, method);
        } else if (WriterHistoryOdbcReplace_dropUncachedRow(history, &keyHash,
                                                            statement == history->selectAliveOrDisposedInstanceStmt &&
                                                                    history->aliveOrDisposedRowRegistered != 0
                                                                ? QEL_TRUE
                                                                : QEL_FALSE,
                                                            method)) {
            *removed = QEL_TRUE;
        } else {
            ok = QEL_FALSE;
        }
    }
    return WriterHistoryOdbcReplace_closeCursor(history, statement, method) && ok;
}

/* A search's pick: the instance's key hash and the time it entered its state. */
struct WriterHistoryOdbcReplaceCandidate {
    QELBool found;
    HUVA_WriterHistory_InstanceHandle keyHash;
    QELNtpTime time;
};

/* The instance that entered the list longest ago with every sample reclaimable. */
void WriterHistoryOdbcReplace_searchList(WriterHistoryOdbcReplaceCandidate *candidate, const REDAInlineList *list,
                                         QELBool alive)
{
    candidate->found = QEL_FALSE;
    for (REDAInlineListNode *node = REDAInlineList_getLast(list); node != nullptr;
         node = node->prev == &list->sentinel ? nullptr : node->prev) {
        WriterHistoryOdbcInstance *instance = WriterHistoryOdbcReplace_fromStateNode(node);
        if (instance->nonReclaimableSampleCount == 0) {
            candidate->found = QEL_TRUE;
            candidate->keyHash = instance->parent.handle;
            candidate->time = alive ? instance->aliveTime : instance->disposeTime;
            return;
        }
    }
}

/*
 * The oldest row of the statement whose samples are all reclaimable. 0 with
 * the candidate (or none), 2 after a failure; rows says whether any came.
 */
int32_t WriterHistoryOdbcReplace_searchTable(WriterHistoryOdbcReplaceCandidate *candidate, QELBool *rows,
                                             WriterHistoryOdbc *history, QELBool alive, int pass, const char *method)
{
    DLDRIVEROdbc &driver = history->connection->driver;
    DLDRIVEROdbcHandle statement =
        alive ? history->findOldestAliveInstanceStmt : history->findOldestDisposedInstanceStmt;
    candidate->found = QEL_FALSE;
    if (!WriterHistoryOdbc_checkStatement(history, driver.SQLExecute(statement), statement, QEL_FALSE, method,
                                          pass == 1 ? "find oldest instance, pass 1"
                                                    : "find oldest instance, pass 2")) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    QELBool ok = QEL_TRUE;
    for (;;) {
        const DLDRIVEROdbcReturn fetched = driver.SQLFetch(statement);
        if (fetched == DLDRIVER_ODBC_NO_DATA) {
            break;
        }
        if (!WriterHistoryOdbc_checkStatement(history, fetched, statement, QEL_FALSE, method,
                                              pass == 1 ? "fetch oldest instance, pass 1"
                                                        : "fetch oldest instance, pass 2")) {
            ok = QEL_FALSE;
            break;
        }
        *rows = QEL_TRUE;
        WriterHistoryOdbcReplace_rowKeyToParameter(history);
        if (!WriterHistoryOdbc_fetchOne(history, history->countInstanceNonReclaimableSamplesStmt, nullptr, method,
                                        "count instance nonreclaimable samples",
                                        "fetch count instance nonreclaimable samples")) {
            ok = QEL_FALSE;
            break;
        }
        if (history->odbcInstance->nonReclaimableSampleCount == 0) {
            HUVA_WriterHistory_InstanceHandle row;
            memset(&row, 0, sizeof(row));
            memcpy(&row, &history->odbcInstance->parent.handle, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
            WriterHistoryOdbc_keyHashFromRow(&candidate->keyHash, &row);
            candidate->time = WriterHistoryTime_fromInt64(alive ? history->aliveBuffer : history->disposeBuffer);
            candidate->found = QEL_TRUE;
            break;
        }
    }
    if (!WriterHistoryOdbcReplace_closeCursor(history, statement, method)) {
        ok = QEL_FALSE;
    }
    return ok ? HUVA_WRITER_HISTORY_RETCODE_OK : HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

} // namespace

QELBool WriterHistoryOdbcPlugin_deleteUnusedInstances(WriterHistoryOdbc *history, QELBool *removed,
                                                      QELBool replaceEmpty)
{
    const char *method = "WriterHistoryOdbcPlugin_deleteUnusedInstances";
    *removed = QEL_FALSE;
    const QELBool emptyGo = replaceEmpty && history->property.replaceEmptyInstances ? QEL_TRUE : QEL_FALSE;
    /*
     * An empty instance is replaced by the instance being added: its rows go in the add's transaction, committed with
     * the new row, not before it.
     */
    const QELBool wasReplacing = history->replacingInstance;
    if (history->inMemoryState) {
        if (!emptyGo) {
            return QEL_TRUE;
        }
        history->replacingInstance = QEL_TRUE;
        const QELBool purged = WriterHistoryOdbcReplace_deleteUnusedInMemory(history, removed, method);
        history->replacingInstance = wasReplacing;
        return purged;
    }
    /* Unregistered rows first, up to the first that goes; then, when allowed, every empty alive or disposed one. */
    if (!WriterHistoryOdbcReplace_dropEmptyRows(history, history->selectUnregisteredInstanceStmt,
                                                "select unregistered instances", "fetch unregistered instance",
                                                QEL_TRUE, WriterHistoryOdbcReplace_dropUnregistered, removed, method)) {
        return QEL_FALSE;
    }
    if (*removed || !emptyGo) {
        return QEL_TRUE;
    }
    history->replacingInstance = QEL_TRUE;
    const QELBool dropped = WriterHistoryOdbcReplace_dropEmptyRows(
        history, history->selectAliveOrDisposedInstanceStmt, "select alive or disposed instances",
        "fetch alive or disposed instance", QEL_FALSE, WriterHistoryOdbcReplace_dropEmpty, removed, method);
    history->replacingInstance = wasReplacing;
    return dropped;
}

int32_t WriterHistoryOdbcPlugin_getInstanceToReplace(HUVA_WriterHistory_InstanceHandle *keyHash,
                                                     WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_getInstanceToReplace";
    memset(keyHash, 0, sizeof(*keyHash));
    keyHash->length = 16;
    const int32_t kind = history->property.instanceReplacement;
    /* Which state each search looks in (alive 1, disposed 0), and whether the second always runs. */
    const QELBool firstAlive = kind == 1 || kind == 3 || kind == 5 ? QEL_TRUE : QEL_FALSE;
    const QELBool hasSecond = kind >= 3 ? QEL_TRUE : QEL_FALSE;
    const QELBool secondAlways = kind == 5 ? QEL_TRUE : QEL_FALSE;
    WriterHistoryOdbcReplaceCandidate first;
    WriterHistoryOdbcReplaceCandidate second;
    first.found = QEL_FALSE;
    second.found = QEL_FALSE;
    QELBool rows = QEL_FALSE;
    if (history->inMemoryState) {
        const QELBool noAlive = REDAInlineList_getFirst(&history->aliveInstances) == nullptr ? QEL_TRUE : QEL_FALSE;
        const QELBool noDisposed =
            REDAInlineList_getFirst(&history->disposedInstances) == nullptr ? QEL_TRUE : QEL_FALSE;
        rows = !((kind == 2 && noDisposed) || (kind == 1 && noAlive) || (noAlive && noDisposed));
        if (rows) {
            WriterHistoryOdbcReplace_searchList(
                &first, firstAlive ? &history->aliveInstances : &history->disposedInstances, firstAlive);
            if (hasSecond && (secondAlways || !first.found)) {
                WriterHistoryOdbcReplace_searchList(
                    &second, firstAlive ? &history->disposedInstances : &history->aliveInstances, !firstAlive);
            }
        }
    } else {
        if (WriterHistoryOdbcReplace_searchTable(&first, &rows, history, firstAlive, 1, method) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        if (hasSecond && (secondAlways || !first.found) &&
            WriterHistoryOdbcReplace_searchTable(&second, &rows, history, !firstAlive, 2, method) !=
                HUVA_WRITER_HISTORY_RETCODE_OK) {
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    if (!rows) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_NO_INSTANCES);
        return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
    }
    if (!first.found && !second.found) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_NO_FULLY_ACKED_INSTANCES);
        return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
    }
    /* Of two, the one that entered its state first; a tie goes to the second search's (the disposed one for kind 5). */
    const QELBool takeFirst = first.found && (!second.found || WriterHistoryTime_compare(&first.time, &second.time) < 0)
                                  ? QEL_TRUE
                                  : QEL_FALSE;
    *keyHash = takeFirst ? first.keyHash : second.keyHash;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
