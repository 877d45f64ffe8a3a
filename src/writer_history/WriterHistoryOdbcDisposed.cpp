#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

/* The key hash the iterator stands on, in stored form: the row image's or the cache entry's. */
const unsigned char *WriterHistoryOdbcDisposed_current(const WriterHistoryOdbcDisposeInstanceIterator *iterator)
{
    WriterHistoryOdbc *history = iterator->history;
    return iterator->position < 0 ? reinterpret_cast<const unsigned char *>(&history->odbcInstance->parent.handle)
                                  : history->disposedInstanceCache.items[iterator->position - 1];
}

} // namespace

QELBool WriterHistoryOdbcPlugin_beginDisposedInstanceIteration(WriterHistoryOdbc *history,
                                                               WriterHistoryOdbcDisposeInstanceIterator *iterator)
{
    iterator->history = history;
    if (WriterHistoryOdbcDisposedCache_isComplete(&history->disposedInstanceCache)) {
        iterator->position = 0;
        return QEL_TRUE;
    }
    iterator->position = -1;
    return WriterHistoryOdbc_executePrepared(history, history->findDisposedInstancesStmt,
                                             "WriterHistoryOdbcPlugin_beginDisposedInstanceIteration",
                                             "find disposed instances");
}

QELBool WriterHistoryOdbcDisposeInstanceIterator_advance(WriterHistoryOdbcDisposeInstanceIterator *iterator,
                                                         unsigned char *keyHash, QELBool *hasNext)
{
    const char *method = "WriterHistoryOdbcDisposeInstanceIterator_advance";
    WriterHistoryOdbc *history = iterator->history;
    *hasNext = QEL_FALSE;
    if (iterator->position < 0) {
        DLDRIVEROdbcHandle statement = history->findDisposedInstancesStmt;
        const DLDRIVEROdbcReturn fetched = history->connection->driver.SQLFetch(statement);
        if (!WriterHistoryOdbc_checkStatement(history, fetched, statement, QEL_TRUE, method,
                                              "fetch next disposed instance")) {
            history->connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE);
            return QEL_FALSE;
        }
        if (fetched == DLDRIVER_ODBC_NO_DATA) {
            return QEL_TRUE;
        }
    } else {
        if (iterator->position >= history->disposedInstanceCache.count) {
            return QEL_TRUE;
        }
        ++iterator->position;
    }
    const unsigned char *current = WriterHistoryOdbcDisposed_current(iterator);
    memcpy(keyHash, current, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    memcpy(history->instanceKeyHashParameter, current, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    *hasNext = QEL_TRUE;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcDisposeInstanceIterator_purgeInstance(WriterHistoryOdbcDisposeInstanceIterator *iterator)
{
    WriterHistoryOdbc *history = iterator->history;
    HUVA_WriterHistory_InstanceHandle row;
    HUVA_WriterHistory_InstanceHandle keyHash;
    memset(&row, 0, sizeof(row));
    memcpy(&row, WriterHistoryOdbcDisposed_current(iterator), WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    WriterHistoryOdbc_keyHashFromRow(&keyHash, &row);
    if (WriterHistoryOdbcPlugin_purgeInstance(&history->plugin->parent, history, &keyHash) !=
        HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcDisposeInstanceIterator_purgeInstance", "purge instance");
        return QEL_FALSE;
    }
    if (iterator->position > 0) {
        /* The purge moved the cache's last entry into the slot just visited: visit that slot again. */
        --iterator->position;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcDisposeInstanceIterator_endIteration(WriterHistoryOdbcDisposeInstanceIterator *iterator)
{
    if (iterator->position >= 0) {
        return QEL_TRUE;
    }
    WriterHistoryOdbc *history = iterator->history;
    DLDRIVEROdbcHandle statement = history->findDisposedInstancesStmt;
    return WriterHistoryOdbc_checkStatement(
        history, history->connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE), statement, QEL_FALSE,
        "WriterHistoryOdbcDisposeInstanceIterator_endIteration", "close disposed-instance cursor");
}

QELBool WriterHistoryOdbcPlugin_restoreDisposedInstanceCache(WriterHistoryOdbc *history)
{
    const char *method = "WriterHistoryOdbcPlugin_restoreDisposedInstanceCache";
    WriterHistoryOdbcDisposedCache *cache = &history->disposedInstanceCache;
    /* Unknown first, so that the iteration reads the table. */
    WriterHistoryOdbcDisposedCache_invalidate(cache);
    WriterHistoryOdbcDisposeInstanceIterator iterator;
    if (!WriterHistoryOdbcPlugin_beginDisposedInstanceIteration(history, &iterator)) {
        WRITERHISTORY_ODBC_FAIL(method, "begin iteration");
        return QEL_FALSE;
    }
    WriterHistoryOdbcDisposedCache_reset(cache, 0);
    QELBool ok = QEL_TRUE;
    for (;;) {
        unsigned char keyHash[WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE];
        QELBool hasNext = QEL_FALSE;
        if (!WriterHistoryOdbcDisposeInstanceIterator_advance(&iterator, keyHash, &hasNext)) {
            WRITERHISTORY_ODBC_FAIL(method, "advance iterator");
            /* Half a cache must not pass for a complete one. */
            WriterHistoryOdbcDisposedCache_invalidate(cache);
            return QEL_FALSE;
        }
        if (!hasNext) {
            break;
        }
        if (!WriterHistoryOdbcDisposedCache_add(cache, keyHash)) {
            WRITERHISTORY_ODBC_FAIL(method, "instance to cache");
            WriterHistoryOdbcDisposedCache_invalidate(cache);
            ok = QEL_FALSE;
            break;
        }
    }
    if (!WriterHistoryOdbcDisposeInstanceIterator_endIteration(&iterator)) {
        WRITERHISTORY_ODBC_FAIL(method, "end iteration");
        ok = QEL_FALSE;
    }
    return ok;
}

QELBool WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInMemory(WriterHistoryOdbc *history, int32_t *kept)
{
    *kept = 0;
    REDAInlineListNode *node = REDAInlineList_getLast(&history->disposedInstances);
    while (node != nullptr) {
        /* The purge unlinks the node: step back first. */
        REDAInlineListNode *previous = node->prev == &history->disposedInstances.sentinel ? nullptr : node->prev;
        auto *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(reinterpret_cast<char *>(node) -
                                                                       offsetof(WriterHistoryOdbcInstance, stateNode));
        if (instance->nonReclaimableSampleCount > 0) {
            ++*kept;
        } else {
            const HUVA_WriterHistory_InstanceHandle keyHash = instance->parent.handle;
            if (WriterHistoryOdbcPlugin_purgeInstance(&history->plugin->parent, history, &keyHash) !=
                HUVA_WRITER_HISTORY_RETCODE_OK) {
                WRITERHISTORY_ODBC_FAIL("WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInMemory",
                                        "purge instance");
                return QEL_FALSE;
            }
        }
        node = previous;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInDB(WriterHistoryOdbc *history, int32_t *kept)
{
    const char *method = "WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInDB";
    *kept = 0;
    WriterHistoryOdbcDisposeInstanceIterator iterator;
    if (!WriterHistoryOdbcPlugin_beginDisposedInstanceIteration(history, &iterator)) {
        WRITERHISTORY_ODBC_FAIL(method, "beginDisposedInstanceIteration");
        return QEL_FALSE;
    }
    QELBool ranToEnd = QEL_FALSE;
    for (;;) {
        unsigned char keyHash[WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE];
        QELBool hasNext = QEL_FALSE;
        if (!WriterHistoryOdbcDisposeInstanceIterator_advance(&iterator, keyHash, &hasNext)) {
            WRITERHISTORY_ODBC_FAIL(method, "advance iterator");
            break;
        }
        if (!hasNext) {
            ranToEnd = QEL_TRUE;
            break;
        }
        if (!WriterHistoryOdbc_fetchOne(history, history->countInstanceNonReclaimableSamplesStmt, nullptr, method,
                                        "count instance nonreclaimable samples",
                                        "fetch count instance nonreclaimable samples")) {
            break;
        }
        if (history->odbcInstance->nonReclaimableSampleCount != 0) {
            ++*kept;
        } else if (!WriterHistoryOdbcDisposeInstanceIterator_purgeInstance(&iterator)) {
            WRITERHISTORY_ODBC_FAIL(method, "purge instance");
            break;
        }
    }
    if (!WriterHistoryOdbcDisposeInstanceIterator_endIteration(&iterator)) {
        WRITERHISTORY_ODBC_FAIL(method, "end iteration");
        return QEL_FALSE;
    }
    return ranToEnd;
}

QELBool WriterHistoryOdbc_isAutopurgeAtOnce(const WriterHistoryOdbc *history)
{
    const QELNtpTime &delay = history->property.autopurgeDisposedInstancesDelay;
    return delay.sec == 0 && delay.frac == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstances(int32_t *kept, WriterHistoryOdbc *history)
{
    int32_t count = 0;
    /*
     * A keyless topic's one instance is never purged for being disposed. An
     * open iteration would refuse every purge and fail the writer for good:
     * the instances wait for the next purge point instead.
     */
    const QELBool ok =
        history->property.keyless || history->instanceIterationActive || history->sampleIterationActive ? QEL_TRUE
        : history->inMemoryState ? WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInMemory(history, &count)
                                 : WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInDB(history, &count);
    if (kept != nullptr) {
        *kept = count;
    }
    return ok;
}

int32_t WriterHistoryOdbcPlugin_setAutopurgeInstanceOnDisposeDelay(HUVA_WriterHistory_Plugin *,
                                                                   HUVA_WriterHistory_Handle handle,
                                                                   const QELNtpTime *delay)
{
    const char *method = "WriterHistoryOdbcPlugin_setAutopurgeInstanceOnDisposeDelay";
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(handle);
    const QELBool zero = delay->sec == 0 && delay->frac == 0 ? QEL_TRUE : QEL_FALSE;
    if (!zero && !WriterHistoryTime_isInfinite(delay) && delay->sec != QEL_NTP_TIME_SEC_MAX) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_MESSAGE_s,
                               "The ODBC writer-history plugin only supports an autopurge_disposed_instances_delay "
                               "value of zero or infinite");
        return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
    }
    history->property.autopurgeDisposedInstancesDelay = *delay;
    WriterHistoryOdbcDisposedCache *cache = &history->disposedInstanceCache;
    if (!zero) {
        WriterHistoryOdbcDisposedCache_finalize(cache);
        WriterHistoryOdbcDisposedCache_reset(cache, -1);
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (history->inMemoryState || history->property.keyless || WriterHistoryOdbcDisposedCache_isAllocated(cache)) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (!WriterHistoryOdbcDisposedCache_initialize(cache, history->disposedInstanceCacheMax)) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "disposed instance cache");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (!WriterHistoryOdbcPlugin_restoreDisposedInstanceCache(history)) {
        WRITERHISTORY_ODBC_FAIL(method, "restore disposed instance cache");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
