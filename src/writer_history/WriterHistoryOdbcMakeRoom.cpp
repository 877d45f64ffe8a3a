#include <stddef.h>
#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

namespace {

/* The cached instance of the key hash the row image holds (stored form); null when not cached. */
WriterHistoryOdbcInstance *WriterHistoryOdbcMakeRoom_rowInstance(WriterHistoryOdbc *history)
{
    if (history->property.keyless) {
        return history->odbcInstance;
    }
    HUVA_WriterHistory_InstanceHandle row;
    HUVA_WriterHistory_InstanceHandle keyHash;
    memset(&row, 0, sizeof(row));
    memcpy(&row, &history->odbcSample->parent.keyHash, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    WriterHistoryOdbc_keyHashFromRow(&keyHash, &row);
    void *cached = nullptr;
    return WriterHistoryOdbcCache_findNode(&cached, &history->instanceCache, &keyHash)
               ? static_cast<WriterHistoryOdbcInstance *>(cached)
               : nullptr;
}

/* The in-memory info of a stored number, oldest first; null when it has none. */
WriterHistoryOdbcSampleInfo *WriterHistoryOdbcMakeRoom_info(WriterHistoryOdbc *history, const REDASequenceNumber *sn)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&history->sampleInfoList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(node);
        const int order = REDASequenceNumber_compare(&info->sn, sn);
        if (order == 0) {
            return info;
        }
        if (order > 0) {
            break;
        }
    }
    return nullptr;
}

/*
 * Removes the oldest reclaimable samples from reclaimCursorSn on until one
 * is freed; the cursor never goes back over numbers found empty or freed.
 */
int32_t WriterHistoryOdbcMakeRoom_removeOldest(WriterHistoryOdbc *history, QELBool *freed, const char *method)
{
    DLDRIVEROdbc &driver = history->connection->driver;
    if (!history->inMemoryState &&
        REDASequenceNumber_compare(&history->reclaimCursorSn, &history->firstAvailableSn) < 0 &&
        !(history->firstAvailableSn.high == -1 && history->firstAvailableSn.low == 0xFFFFFFFFu)) {
        /* Nothing is stored below the first available number. */
        history->reclaimCursorSn = history->firstAvailableSn;
    }
    REDASequenceNumber sn = history->reclaimCursorSn;
    while (!*freed && REDASequenceNumber_compare(&sn, &history->nextSn) < 0) {
        history->targetSn = WriterHistoryOdbc_snToDatabase(&sn);
        if (!WriterHistoryOdbc_checkStatement(history, driver.SQLExecute(history->findSampleStmt),
                                              history->findSampleStmt, QEL_FALSE, method, "find sample")) {
            return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        }
        const DLDRIVEROdbcReturn fetched = driver.SQLFetch(history->findSampleStmt);
        const QELBool fetchOk = WriterHistoryOdbc_checkStatement(history, fetched, history->findSampleStmt, QEL_TRUE,
                                                                 method, "fetch find sample");
        if (!WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(history->findSampleStmt, DLDRIVER_ODBC_CLOSE),
                                              history->findSampleStmt, QEL_FALSE, method, "close cursor") ||
            !fetchOk) {
            return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        }
        if (fetched == DLDRIVER_ODBC_NO_DATA) {
            /*
             * On at the next stored number: the gap may be as wide as the numbers go (a first number the QoS set
             * after the stored ones, a number stored far ahead), far too wide to ask for one number at a time.
             */
            QELBool found = QEL_FALSE;
            if (!WriterHistoryOdbc_fetchOne(history, history->selectSampleStmt, &found, method, "select next sample",
                                            "fetch next sample")) {
                return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
            }
            /* A damaged row gives the next number: stepping one at a time to it would never end. */
            const REDASequenceNumber stored =
                WriterHistoryOdbc_storedSnFrom(found, history->snColumn, &sn, &history->nextSn);
            REDASequenceNumber_plusplus(&sn);
            if (REDASequenceNumber_compare(&stored, &sn) > 0) {
                sn = stored;
            }
            history->reclaimCursorSn = sn;
            continue;
        }
        if (!WriterHistoryOdbcPlugin_copySampleBigints(history)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy sample bigints");
            return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        }
        if (WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, history->odbcSample, QEL_FALSE)) {
            break;
        }
        WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSample(history, &sn);
        if (sample != nullptr) {
            QELBool removed = QEL_FALSE;
            if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_TRUE, QEL_TRUE)) {
                WRITERHISTORY_ODBC_FAIL(method, "check sample removal");
                return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
            }
            if (removed) {
                *freed = QEL_TRUE;
                REDASequenceNumber next = sn;
                REDASequenceNumber_plusplus(&next);
                history->reclaimCursorSn = next;
            }
        } else {
            WriterHistoryOdbcInstance *instance = WriterHistoryOdbcMakeRoom_rowInstance(history);
            WriterHistoryOdbcSampleInfo *info =
                history->inMemoryState ? WriterHistoryOdbcMakeRoom_info(history, &sn) : nullptr;
            if (!WriterHistoryOdbcPlugin_deleteDatabaseSample(instance, info, history, &sn)) {
                return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
            }
            *freed = QEL_TRUE;
            if (history->inMemoryState) {
                auto *first =
                    reinterpret_cast<WriterHistoryOdbcSampleInfo *>(REDAInlineList_getFirst(&history->sampleInfoList));
                history->firstAvailableSn = first != nullptr ? first->sn : history->nextSn;
            }
            if (!WriterHistoryOdbc_checkInstanceGone(history, instance, nullptr, method, "check sample instance")) {
                return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
            }
            REDASequenceNumber next = sn;
            REDASequenceNumber_plusplus(&next);
            history->reclaimCursorSn = next;
        }
        REDASequenceNumber_plusplus(&sn);
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

/*
 * The keep duration as of the clock's time; the operation's own time, which
 * the caller goes on with, is kept. 1 samples were released, 0 none, -1 failure.
 */
int32_t WriterHistoryOdbcMakeRoom_applyKeepDuration(WriterHistoryOdbc *history, const char *method)
{
    const QELNtpTime operationNow = history->now;
    const int64_t operationNowValue = history->nowValue;
    int32_t released = 0;
    QELNtpTime now;
    int32_t result = HUVA_WRITER_HISTORY_RETCODE_ERROR;
    if (history->clock != nullptr && history->clock->getTime(history->clock, &now)) {
        history->now = now;
        history->nowValue = WriterHistoryTime_toInt64(&now);
        result = history->inMemoryState
                     ? WriterHistoryOdbcPlugin_updateSampleKeepDurationWithInMemoryState(nullptr, &released, history,
                                                                                         nullptr, &now)
                     : WriterHistoryOdbcPlugin_updateSampleKeepDuration(nullptr, &now, history, &released, nullptr);
    }
    history->now = operationNow;
    history->nowValue = operationNowValue;
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "prune sample keep duration");
        return -1;
    }
    return released ? 1 : 0;
}

/*
 * Room for an instance: one without samples goes first; else, when the
 * writer allows it, the instance the replacement kind picks, told to the
 * driver before it goes.
 */
int32_t WriterHistoryOdbcMakeRoom_freeInstance(WriterHistoryOdbc *history, QELBool *freed, QELBool replacementAllowed,
                                               QELBool keepInstance, const char *method)
{
    if (!WriterHistoryOdbcPlugin_deleteUnusedInstances(history, freed, keepInstance)) {
        WRITERHISTORY_ODBC_FAIL(method, "delete unused instances");
        return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
    }
    if (*freed || !replacementAllowed || history->property.instanceReplacement == 0) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    HUVA_WriterHistory_InstanceHandle keyHash;
    const int32_t found = WriterHistoryOdbcPlugin_getInstanceToReplace(&keyHash, history);
    if (found == HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_HISTORY_FULL);
        return found;
    }
    if (found == HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
        return found;
    }
    if (found != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_GET_s, "instance to replace");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryOdbcInstance *instance = nullptr;
    if (WriterHistoryOdbcPlugin_instancePresent(&instance, history, &keyHash) != HUVA_WRITER_HISTORY_RETCODE_OK ||
        instance == nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, "instance to replace");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (history->driverListener.onReplaceInstance != nullptr &&
        history->driverListener.onReplaceInstance(&history->driverListener, &instance->parent) != 0) {
        WRITERHISTORY_ODBC_FAIL(method, "on replace instance");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    history->replacingInstance = QEL_TRUE;
    const int32_t purged = WriterHistoryOdbcPlugin_purgeInstance(&history->plugin->parent, history, &keyHash);
    history->replacingInstance = QEL_FALSE;
    if (purged != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "purge instance");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    *freed = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

/* Removes the samples past their lifespan, the database's way or the in-memory state's. */
bool WriterHistoryOdbcMakeRoom_pruneLifespan(WriterHistoryOdbc *history, QELBool *freedInstance, QELBool *freedSample,
                                             const char *method, const char *failure)
{
    const QELBool pruned =
        history->inMemoryState
            ? WriterHistoryOdbcPlugin_pruneLifespanWithInMemoryState(history, freedInstance, freedSample)
            : WriterHistoryOdbcPlugin_pruneLifespan(history, freedInstance, freedSample);
    if (!pruned) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, failure);
    }
    return pruned != 0;
}

/* The instance's count includes the sample being added: it fits once the count is at most the maximum. */
bool WriterHistoryOdbcMakeRoom_instanceFits(const WriterHistoryOdbc *history, const WriterHistoryOdbcInstance *instance)
{
    return history->property.maxSamplesPerInstance == -1 ||
           instance->sampleCount <= history->property.maxSamplesPerInstance;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_createResources(WriterHistoryOdbc *history, QELBool needInstance, QELBool needSample,
                                                QELBool replacementAllowed, QELBool keepInstance)
{
    const char *method = "WriterHistoryOdbcPlugin_createResources";
    QELBool freedSample = QEL_FALSE;
    QELBool freedInstance = QEL_FALSE;
    if (!WriterHistoryOdbcMakeRoom_pruneLifespan(history, &freedInstance, &freedSample, method, "prune lifespan")) {
        return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
    }
    if ((!needSample || freedSample) && (!needInstance || freedInstance)) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (history->keepDurationEnabled) {
        const int32_t released = WriterHistoryOdbcMakeRoom_applyKeepDuration(history, method);
        if (released < 0) {
            return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        }
        /* A durable history only marks rows reclaimable: room is made only when the count went down. */
        if (released && needSample && !needInstance && history->property.maxSamples != -1 &&
            history->sampleCount < history->property.maxSamples) {
            return HUVA_WRITER_HISTORY_RETCODE_OK;
        }
    }
    if (needInstance && !history->property.keyless) {
        const int32_t replaced =
            WriterHistoryOdbcMakeRoom_freeInstance(history, &freedInstance, replacementAllowed, keepInstance, method);
        if (replaced != HUVA_WRITER_HISTORY_RETCODE_OK) {
            return replaced;
        }
        if (freedInstance && (!needSample || freedSample)) {
            return HUVA_WRITER_HISTORY_RETCODE_OK;
        }
        /*
         * An unregistered instance goes with its last sample: free the oldest reclaimable ones until one does. With
         * every instance registered none can, and nothing is freed for nothing.
         */
        if (replacementAllowed && history->property.instanceReplacement == 0 &&
            history->registeredInstanceCount < history->instanceCount) {
            const int32_t instancesBefore = history->instanceCount;
            QELBool removed = QEL_TRUE;
            while (removed && history->instanceCount == instancesBefore) {
                removed = QEL_FALSE;
                const int32_t result = WriterHistoryOdbcMakeRoom_removeOldest(history, &removed, method);
                if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
                    return result;
                }
            }
            if (history->instanceCount < instancesBefore && !needSample) {
                return HUVA_WRITER_HISTORY_RETCODE_OK;
            }
        }
    }
    freedSample = QEL_FALSE;
    if (needSample) {
        const int32_t result = WriterHistoryOdbcMakeRoom_removeOldest(history, &freedSample, method);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            return result;
        }
        if (freedSample) {
            return HUVA_WRITER_HISTORY_RETCODE_OK;
        }
    }
    if (needInstance && replacementAllowed && history->property.instanceReplacement == 0) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_NO_INSTANCES);
    }
    return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
}

QELBool WriterHistoryOdbcPlugin_createInstanceResources(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance)
{
    const char *method = "WriterHistoryOdbcPlugin_createInstanceResources";
    /* Samples past their lifespan or keep duration go before any the instance still holds for its readers. */
    QELBool freedSample = QEL_FALSE;
    QELBool freedInstance = QEL_FALSE;
    if (!WriterHistoryOdbcMakeRoom_pruneLifespan(history, &freedInstance, &freedSample, method,
                                                 "prune instance lifespan")) {
        return QEL_FALSE;
    }
    if (freedSample && WriterHistoryOdbcMakeRoom_instanceFits(history, instance)) {
        return QEL_TRUE;
    }
    if (history->keepDurationEnabled) {
        const int32_t released = WriterHistoryOdbcMakeRoom_applyKeepDuration(history, method);
        if (released < 0) {
            return QEL_FALSE;
        }
        if (released && WriterHistoryOdbcMakeRoom_instanceFits(history, instance)) {
            return QEL_TRUE;
        }
    }
    if (history->inMemoryState) {
        REDAInlineListNode *node = REDAInlineList_getFirst(&instance->sampleInfos);
        while (node != nullptr) {
            REDAInlineListNode *nextNode = REDAInlineListNode_getNext(node);
            auto *info = reinterpret_cast<WriterHistoryOdbcSampleInfo *>(
                reinterpret_cast<char *>(node) - offsetof(WriterHistoryOdbcSampleInfo, instanceNode));
            const REDASequenceNumber sn = info->sn;
            if (WriterHistoryOdbcPlugin_isSnNonReclaimable(history, &sn)) {
                return QEL_FALSE;
            }
            WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSample(history, &sn);
            if (sample == nullptr) {
                if (!WriterHistoryOdbcPlugin_deleteDatabaseSample(instance, info, history, &sn)) {
                    WRITERHISTORY_ODBC_FAIL(method, "delete database sample");
                    return QEL_FALSE;
                }
                return QEL_TRUE;
            }
            QELBool removed = QEL_FALSE;
            if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_FALSE, QEL_FALSE)) {
                WRITERHISTORY_ODBC_FAIL(method, "remove sample");
                return QEL_FALSE;
            }
            if (removed) {
                WriterHistoryOdbc_releaseSampleInfo(history, info);
                if (REDASequenceNumber_compare(&history->firstAvailableSn, &sn) == 0 &&
                    !WriterHistoryOdbc_advanceFirstAvailableSn(history)) {
                    WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s,
                                           "advance first available sn");
                }
                return WriterHistoryOdbc_checkInstanceGone(history, instance, nullptr, method, "remove instance");
            }
            node = nextNode;
        }
        return QEL_FALSE;
    }
    DLDRIVEROdbc &driver = history->connection->driver;
    DLDRIVEROdbcHandle statement = history->findOldestKeepIfPossibleInstanceSampleStmt;
    HUVA_WriterHistory_InstanceHandle row;
    WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
    memcpy(history->instanceKeyHashParameter, &row, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
    if (!WriterHistoryOdbc_checkStatement(history, driver.SQLExecute(statement), statement, QEL_FALSE, method,
                                          "find oldest keepIfPossible instance sample")) {
        return QEL_FALSE;
    }
    QELBool removedOne = QEL_FALSE;
    for (;;) {
        const DLDRIVEROdbcReturn fetched = driver.SQLFetch(statement);
        if (fetched == DLDRIVER_ODBC_NO_DATA ||
            !WriterHistoryOdbc_checkStatement(history, fetched, statement, QEL_FALSE, method,
                                              "fetch oldest keepIfPossible instance sample")) {
            break;
        }
        const REDASequenceNumber sn = WriterHistoryOdbc_snFromDatabase(history->snColumn);
        WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSample(history, &sn);
        if (sample != nullptr) {
            QELBool removed = QEL_FALSE;
            if (!WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_TRUE, QEL_TRUE)) {
                WRITERHISTORY_ODBC_FAIL(method, "remove sample");
                break;
            }
            if (!removed) {
                continue;
            }
        } else if (!WriterHistoryOdbcPlugin_deleteDatabaseSample(instance, nullptr, history, &sn)) {
            WRITERHISTORY_ODBC_FAIL(method, "delete database sample");
            break;
        }
        removedOne = QEL_TRUE;
        break;
    }
    const QELBool closed = WriterHistoryOdbc_checkStatement(history, driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE),
                                                            statement, QEL_FALSE, method, "close cursor");
    return removedOne && closed ? QEL_TRUE : QEL_FALSE;
}
