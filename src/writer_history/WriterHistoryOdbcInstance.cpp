#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryTime.h"

namespace {

WriterHistoryOdbc *WriterHistoryOdbcInstance_history(HUVA_WriterHistory_Handle handle)
{
    return static_cast<WriterHistoryOdbc *>(handle);
}

/* Fails an operation: the step logged, the history refused from now on. */
int32_t WriterHistoryOdbcInstance_fail(WriterHistoryOdbc *history, const char *method, const char *step)
{
    WRITERHISTORY_ODBC_FAIL(method, step);
    history->error = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

void WriterHistoryOdbcInstance_unlink(REDAInlineListNode *node)
{
    if (node->list != nullptr) {
        REDAInlineList_removeNodeEA(node);
    }
}

void WriterHistoryOdbcInstance_moveToFront(REDAInlineList *list, REDAInlineListNode *node)
{
    WriterHistoryOdbcInstance_unlink(node);
    REDAInlineList_addNodeToFrontEA(list, node);
}

QELBool WriterHistoryOdbcInstance_execute(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, const char *method,
                                          const char *step)
{
    return WriterHistoryOdbc_executePrepared(history, statement, method, step);
}

/* The key hash in the stored form in the key-hash parameter. */
void WriterHistoryOdbcInstance_setKeyHashParameter(WriterHistoryOdbc *history,
                                                   const HUVA_WriterHistory_InstanceHandle *keyHash)
{
    HUVA_WriterHistory_InstanceHandle row;
    WriterHistoryOdbc_keyHashToRow(&row, keyHash);
    memcpy(history->instanceKeyHashParameter, &row, WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
    history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
}

QELBool WriterHistoryOdbcInstance_sameKey(const HUVA_WriterHistory_InstanceHandle *left,
                                          const HUVA_WriterHistory_InstanceHandle *right)
{
    return left->length == right->length && memcmp(left->keyHash, right->keyHash, sizeof(left->keyHash)) == 0
               ? QEL_TRUE
               : QEL_FALSE;
}

/*
 * The source-timestamp check of register and unregister: 0 accepted (the
 * history's last timestamp moved), 8 too old. reference is the instance's
 * own timestamp with instance scope in a keyed history, else the history's.
 */
int32_t WriterHistoryOdbcInstance_checkTimestamp(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                                 const QELNtpTime *sourceTimestamp, QELBool *withinTolerance,
                                                 const char *method)
{
    *withinTolerance = QEL_FALSE;
    const HUVA_WriterHistory_Property &property = history->property;
    if (property.orderBySourceTimestamp != 1) {
        history->lastSourceTimestamp = *sourceTimestamp;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    const QELBool instanceScope = property.orderScopeTopic == 0 && !property.keyless ? QEL_TRUE : QEL_FALSE;
    const QELNtpTime *reference = instanceScope
                                      ? (instance != nullptr ? &instance->parent.lastSourceTimestamp : sourceTimestamp)
                                      : &history->lastSourceTimestamp;
    if (WriterHistoryTime_compare(sourceTimestamp, reference) >= 0) {
        history->lastSourceTimestamp = *sourceTimestamp;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (WriterHistoryTime_isInfinite(&property.sourceTimestampTolerance)) {
        history->lastSourceTimestamp = *sourceTimestamp;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    QELNtpTime oldest = WriterHistoryTime_subtract(reference, &property.sourceTimestampTolerance);
    if (WriterHistoryTime_compare(sourceTimestamp, &oldest) >= 0) {
        *withinTolerance = QEL_TRUE;
        if (instance != nullptr) {
            history->lastSourceTimestamp = instance->parent.lastSourceTimestamp;
        }
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_OUT_OF_ORDER);
    return HUVA_WRITER_HISTORY_RETCODE_TIMESTAMP_ORDER;
}

/* Takes the instance out of memory again after a failed creation. */
void WriterHistoryOdbcInstance_forget(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                      const char *method)
{
    if (history->property.keyless) {
        return;
    }
    if (!WriterHistoryOdbcCache_removeNode(&history->instanceCache, &instance->parent.handle)) {
        WRITERHISTORY_ODBC_FAIL(method, "remove instance from cache");
    }
}

/* Gives back the loan of the instance an iteration handed out last. */
QELBool WriterHistoryOdbcInstance_returnIterationLoan(HUVA_WriterHistory_Plugin *plugin, WriterHistoryOdbc *history)
{
    WriterHistoryOdbcInstance *previous = history->iterationInstance;
    if (previous == nullptr) {
        return QEL_TRUE;
    }
    history->iterationInstance = nullptr;
    return WriterHistoryOdbcPlugin_returnInstanceLoan(plugin, nullptr, history, &previous->parent) ==
                   HUVA_WRITER_HISTORY_RETCODE_OK
               ? QEL_TRUE
               : QEL_FALSE;
}

} // namespace

QELBool WriterHistoryOdbcPlugin_instanceCacheOnRemove(void *record, void *owner)
{
    const char *method = "WriterHistoryOdbcPlugin_instanceCacheOnRemove";
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(owner);
    WriterHistoryOdbcInstance *instance = static_cast<WriterHistoryOdbcInstance *>(record);
    if (instance->cachedSampleCount > 0) {
        if (!WriterHistoryOdbcCache_resetIteration(&history->sampleCache)) {
            WRITERHISTORY_ODBC_FAIL(method, "reset sample cache iteration");
            return QEL_FALSE;
        }
        void *next = nullptr;
        WriterHistoryOdbcCache_nextNode(&next, &history->sampleCache);
        while (next != nullptr && instance->cachedSampleCount > 0) {
            WriterHistoryOdbcSample *sample = static_cast<WriterHistoryOdbcSample *>(next);
            /* Step on before the removal: the iterator must not stand on a node that goes. */
            WriterHistoryOdbcCache_nextNode(&next, &history->sampleCache);
            if (reinterpret_cast<WriterHistoryOdbcInstance *>(sample->parent.instance) == instance &&
                !WriterHistoryOdbcCache_removeNode(&history->sampleCache, &sample->parent.sn)) {
                WRITERHISTORY_ODBC_FAIL(method, "remove instance from cache");
                return QEL_FALSE;
            }
        }
        if (instance->cachedSampleCount > 0) {
            WRITERHISTORY_ODBC_FAIL(method, "remove samples from cache");
            return QEL_FALSE;
        }
    }
    /* A history being destroyed has let its row image and statements go; its rows are current already. */
    if (WriterHistoryTime_isInfinite(&history->property.deadlinePeriod) && history->property.durable &&
        instance->sampleCount > 0 && history->odbcInstance != nullptr && history->updateInstanceAutoStmt != nullptr) {
        if (!WriterHistoryOdbcPlugin_copyInstanceToOdbc(history, instance)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy instance");
        } else {
            WriterHistoryOdbcInstance_execute(history, history->updateInstanceAutoStmt, method, "update instance");
        }
    }
    while (REDAInlineList_getFirst(&instance->sampleInfos) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(&instance->sampleInfos));
    }
    if (history->driverListener.finalizeInstance != nullptr &&
        history->driverListener.finalizeInstance(&history->driverListener, &instance->parent) != 0) {
        WRITERHISTORY_ODBC_FAIL(method, "finalize instance");
        return QEL_FALSE;
    }
    WriterHistoryOdbcInstance_unlink(&instance->stateNode);
    WriterHistoryOdbcInstance_unlink(&instance->emptyNode);
    if (!WriterHistoryOdbcPlugin_freeInstance(history, instance)) {
        WRITERHISTORY_ODBC_FAIL(method, "free instance");
    }
    return QEL_TRUE;
}

int32_t WriterHistoryOdbcPlugin_instanceCacheAdd(WriterHistoryOdbcInstance **out, WriterHistoryOdbc *history,
                                                 QELBool fromKey, const void *keySample,
                                                 const HUVA_WriterHistory_InstanceHandle *keyHash, QELBool countSamples)
{
    const char *method = "WriterHistoryOdbcPlugin_instanceCacheAdd";
    *out = nullptr;
    if (!fromKey && countSamples) {
        memcpy(history->instanceKeyHashParameter, &history->odbcInstance->parent.handle,
               WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE);
        history->instanceKeyHashParameterIndicator = WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE;
        if (!WriterHistoryOdbc_fetchOne(history, history->countInstanceSamplesStmt, nullptr, method,
                                        "execute count instance samples statement", "fetch instance samples count")) {
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    WriterHistoryOdbcInstance *instance = nullptr;
    if (!WriterHistoryOdbcPlugin_allocateInstance(&instance, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "allocate instance");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    REDAInlineList_init(&instance->sampleInfos);
    if (fromKey) {
        instance->parent.handle = *keyHash;
    } else if (!WriterHistoryOdbcPlugin_copyInstanceFromOdbc(history, instance)) {
        WriterHistoryOdbcPlugin_freeInstance(history, instance);
        WRITERHISTORY_ODBC_FAIL(method, "copy instance");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    } else {
        instance->inDatabase = QEL_TRUE;
    }
    if (history->driverListener.initializeInstance != nullptr) {
        int32_t result =
            history->driverListener.initializeInstance(&history->driverListener, &instance->parent, fromKey, keySample);
        if (result != 0) {
            WriterHistoryOdbcPlugin_freeInstance(history, instance);
            return result;
        }
    }
    if (!WriterHistoryOdbcCache_addNode(&history->instanceCache, instance)) {
        WriterHistoryOdbcPlugin_freeInstance(history, instance);
        WRITERHISTORY_ODBC_FAIL(method, "add node to cache");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    *out = instance;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_instancePresent(WriterHistoryOdbcInstance **out, WriterHistoryOdbc *history,
                                                const HUVA_WriterHistory_InstanceHandle *keyHash)
{
    const char *method = "WriterHistoryOdbcPlugin_instancePresent";
    void *cached = nullptr;
    if (WriterHistoryOdbcCache_findNode(&cached, &history->instanceCache, keyHash)) {
        if (out != nullptr) {
            *out = static_cast<WriterHistoryOdbcInstance *>(cached);
        }
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    WriterHistoryOdbcInstance_setKeyHashParameter(history, keyHash);
    QELBool found = QEL_FALSE;
    if (!WriterHistoryOdbc_fetchOne(history, history->findInstanceStmt, &found, method,
                                    "execute select instance statement", "fetch instance")) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (!found) {
        return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    }
    if (out == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    int32_t result = WriterHistoryOdbcPlugin_instanceCacheAdd(out, history, QEL_FALSE, nullptr, nullptr, QEL_TRUE);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "add instance to cache");
    }
    return result;
}

int32_t WriterHistoryOdbcPlugin_addInstance(WriterHistoryOdbcInstance **out, WriterHistoryOdbc *history,
                                            const HUVA_WriterHistory_InstanceHandle *keyHash, const void *keySample,
                                            const QELNtpTime *referenceTimestamp)
{
    const char *method = "WriterHistoryOdbcPlugin_addInstance";
    const HUVA_WriterHistory_Property &property = history->property;
    *out = nullptr;
    if (property.maxInstances != -1 && history->instanceCount >= property.maxInstances) {
        int32_t result = WriterHistoryOdbcPlugin_createResources(history, QEL_TRUE, QEL_FALSE, QEL_TRUE, QEL_TRUE);
        if (result == HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL) {
            return result;
        }
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            if (history->registeredInstanceCount >= property.maxInstances) {
                WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
                return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
            }
            if (history->unstoredSampleCount > 0) {
                WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_RESOURCE_CONTENTION);
                return HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION;
            }
            WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_WARNING, method, WRITERHISTORY_LOG_HISTORY_FULL);
            return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
        }
    }
    WriterHistoryOdbcInstance *instance = nullptr;
    if (property.keyless) {
        instance = history->odbcInstance;
        instance->parent.handle = *keyHash;
        if (history->driverListener.initializeInstance != nullptr) {
            int32_t result =
                history->driverListener.initializeInstance(&history->driverListener, &instance->parent, 1, keySample);
            if (result != 0) {
                return result;
            }
        }
    } else if (WriterHistoryOdbcPlugin_instanceCacheAdd(&instance, history, QEL_TRUE, keySample, keyHash, QEL_FALSE) !=
               HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "add instance to cache");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    instance->parent.registered = 1;
    /* Alive from now: its row must not make it the oldest alive instance, the first to be replaced. */
    instance->aliveTime = *referenceTimestamp;
    if (property.orderBySourceTimestamp == 1 && property.orderScopeTopic == 0 && !property.keyless) {
        instance->parent.lastSourceTimestamp = *referenceTimestamp;
    }
    instance->nonReclaimableSampleCount = 0;
    if (history->inMemoryState) {
        WriterHistoryOdbcInstance_moveToFront(&history->aliveInstances, &instance->stateNode);
        WriterHistoryOdbcInstance_moveToFront(&history->emptyAliveInstances, &instance->emptyNode);
    }
    if (WriterHistoryTime_isInfinite(&property.deadlinePeriod)) {
        instance->nextDeadline = history->now;
    } else if (WriterHistoryTime_isInfinite(&history->now)) {
        instance->nextDeadline = WriterHistoryTime_infinite();
    } else {
        instance->nextDeadline = WriterHistoryTime_add(&history->now, &property.deadlinePeriod);
    }
    if (!property.keyless) {
        if (!WriterHistoryOdbcPlugin_copyInstanceToOdbc(history, instance)) {
            WRITERHISTORY_ODBC_FAIL(method, "copy instance");
            WriterHistoryOdbcInstance_forget(history, instance, method);
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        /* Beside the replaced instance's deletes, if any: on SQLite their lock refuses the other connection. */
        DLDRIVEROdbcHandle insert =
            history->replacementPending ? history->insertInstanceManualStmt : history->insertInstanceStmt;
        if (!WriterHistoryOdbcInstance_execute(history, insert, method, "insert instance")) {
            WriterHistoryOdbcInstance_forget(history, instance, method);
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        instance->inDatabase = QEL_TRUE;
    }
    ++history->instanceCount;
    ++history->registeredInstanceCount;
    *out = instance;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

QELBool WriterHistoryOdbcPlugin_checkRemoveInstance(QELBool *removed, WriterHistoryOdbc *history,
                                                    WriterHistoryOdbcInstance *instance, QELBool callOnReplaceInstance)
{
    const char *method = "WriterHistoryOdbcPlugin_checkRemoveInstance";
    if (removed != nullptr) {
        *removed = QEL_FALSE;
    }
    if (instance->inDatabase && !instance->parent.registered &&
        instance->sampleCount == instance->unstoredSampleCount) {
        WriterHistoryOdbcInstance_setKeyHashParameter(history, &instance->parent.handle);
        if (!WriterHistoryOdbcInstance_execute(history, history->deleteInstanceStmt, method, "delete instance")) {
            return QEL_FALSE;
        }
        instance->inDatabase = QEL_FALSE;
        if (instance->parent.disposed && WriterHistoryOdbcDisposedCache_isAllocated(&history->disposedInstanceCache)) {
            HUVA_WriterHistory_InstanceHandle row;
            WriterHistoryOdbc_keyHashToRow(&row, &instance->parent.handle);
            WriterHistoryOdbcDisposedCache_remove(&history->disposedInstanceCache,
                                                  reinterpret_cast<const unsigned char *>(&row));
        }
    }
    if (instance->inDatabase || instance->loanCount > 0 || instance->sampleCount > 0) {
        return QEL_TRUE;
    }
    if (!history->property.keyless) {
        if (callOnReplaceInstance && history->driverListener.onReplaceInstance != nullptr &&
            history->driverListener.onReplaceInstance(&history->driverListener, &instance->parent) != 0) {
            WRITERHISTORY_ODBC_FAIL(method, "on replace instance");
            return QEL_FALSE;
        }
        if (!WriterHistoryOdbcCache_removeNode(&history->instanceCache, &instance->parent.handle)) {
            WRITERHISTORY_ODBC_FAIL(method, "remove instance from cache");
            return QEL_TRUE;
        }
    }
    if (removed != nullptr) {
        *removed = QEL_TRUE;
    }
    --history->instanceCount;
    return QEL_TRUE;
}

QELBool WriterHistoryOdbc_settleReplacement(WriterHistoryOdbc *history, QELBool keep, const char *method)
{
    if (!history->replacementPending) {
        return QEL_TRUE;
    }
    history->replacementPending = QEL_FALSE;
    if (!keep) {
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_TRUE;
    }
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        WriterHistoryOdbcPlugin_rollbackTx(history->connection);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

namespace {

/* A registration that replaced an instance commits the replacement with the new instance's row. */
int32_t WriterHistoryOdbcInstance_addRegistered(WriterHistoryOdbc *history,
                                                const HUVA_WriterHistory_InstanceHandle *keyHash, const void *keySample,
                                                const QELNtpTime *referenceTimestamp, const char *method)
{
    WriterHistoryOdbcInstance *instance = nullptr;
    int32_t result = WriterHistoryOdbcPlugin_addInstance(&instance, history, keyHash, keySample, referenceTimestamp);
    if (!WriterHistoryOdbc_settleReplacement(history, result == HUVA_WRITER_HISTORY_RETCODE_OK, method)) {
        history->error = QEL_TRUE;
        result = HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return result;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_registerInstance(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                                 const HUVA_WriterHistory_InstanceHandle *keyHash,
                                                 const void *keySample, const QELNtpTime *sourceTimestamp,
                                                 const QELNtpTime *now)
{
    const char *method = "WriterHistoryOdbcPlugin_registerInstance";
    WriterHistoryOdbc *history = WriterHistoryOdbcInstance_history(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    const HUVA_WriterHistory_Property &property = history->property;
    if (property.keyless && history->instanceCount != 0) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (now != nullptr) {
        history->now = *now;
    } else if (history->clock == nullptr || !history->clock->getTime(history->clock, &history->now)) {
        return WriterHistoryOdbcInstance_fail(history, method, "get time");
    }
    history->nowValue = WriterHistoryTime_toInt64(&history->now);
    WriterHistoryOdbcInstance *instance = nullptr;
    QELBool lookedUp = QEL_FALSE;
    int32_t present = HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    QELBool withinTolerance = QEL_FALSE;
    if (sourceTimestamp != nullptr) {
        if (property.orderBySourceTimestamp == 1 && property.orderScopeTopic == 0 && !property.keyless) {
            present = WriterHistoryOdbcPlugin_instancePresent(&instance, history, keyHash);
            if (present != HUVA_WRITER_HISTORY_RETCODE_OK &&
                present != HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
                return WriterHistoryOdbcInstance_fail(history, method, "find instance");
            }
            lookedUp = QEL_TRUE;
        }
        int32_t order =
            WriterHistoryOdbcInstance_checkTimestamp(history, instance, sourceTimestamp, &withinTolerance, method);
        if (order != HUVA_WRITER_HISTORY_RETCODE_OK) {
            return order;
        }
    }
    if (property.keyless) {
        return WriterHistoryOdbcInstance_addRegistered(history, keyHash, keySample, &history->lastSourceTimestamp,
                                                       method);
    }
    if (!lookedUp) {
        present = WriterHistoryOdbcPlugin_instancePresent(&instance, history, keyHash);
    }
    if (present == HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
        return WriterHistoryOdbcInstance_addRegistered(
            history, keyHash, keySample, sourceTimestamp != nullptr ? sourceTimestamp : &history->lastSourceTimestamp,
            method);
    }
    if (present != HUVA_WRITER_HISTORY_RETCODE_OK) {
        return WriterHistoryOdbcInstance_fail(history, method, "find instance");
    }
    const QELBool changed = instance->parent.registered ? QEL_FALSE : QEL_TRUE;
    const QELNtpTime formerAliveTime = instance->aliveTime;
    const QELNtpTime formerTimestamp = instance->parent.lastSourceTimestamp;
    if (changed) {
        instance->parent.registered = 1;
        ++history->registeredInstanceCount;
        instance->aliveTime = sourceTimestamp != nullptr ? *sourceTimestamp : history->lastSourceTimestamp;
        /* A timestamp taken inside the tolerance is older than the instance's newest: that one stays the reference. */
        if (property.orderBySourceTimestamp == 1 && property.orderScopeTopic == 0 && sourceTimestamp != nullptr &&
            !withinTolerance) {
            instance->parent.lastSourceTimestamp = *sourceTimestamp;
        }
    }
    QELBool stored = QEL_TRUE;
    if (instance->inDatabase && changed) {
        stored = WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(history, instance) &&
                 WriterHistoryOdbcInstance_execute(history, history->updateInstanceAutoStmt, method, "update instance");
    } else if (!instance->inDatabase) {
        stored = WriterHistoryOdbcPlugin_copyInstanceToOdbc(history, instance) &&
                 WriterHistoryOdbcInstance_execute(history, history->insertInstanceStmt, method, "insert instance");
        if (stored) {
            instance->inDatabase = QEL_TRUE;
        }
    }
    if (!stored) {
        if (changed) {
            instance->parent.registered = 0;
            --history->registeredInstanceCount;
            instance->aliveTime = formerAliveTime;
            instance->parent.lastSourceTimestamp = formerTimestamp;
        }
        return WriterHistoryOdbcInstance_fail(history, method, "copy to ODBC instance");
    }
    if (changed && history->inMemoryState) {
        WriterHistoryOdbcInstance_moveToFront(&history->aliveInstances, &instance->stateNode);
        /*
         * Left without samples while unregistered, it is now an empty instance of its new state: filed as still
         * unregistered, it would be replaced before every empty disposed or alive one.
         */
        if (instance->emptyNode.list == &history->emptyUnregisteredInstances) {
            REDAInlineList_removeNodeEA(&instance->emptyNode);
            WriterHistoryOdbc_noteEmptyInstance(history, instance);
        }
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_unregisterInstance(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                                   const HUVA_WriterHistory_InstanceHandle *keyHash,
                                                   const QELNtpTime *sourceTimestamp, const QELNtpTime *)
{
    const char *method = "WriterHistoryOdbcPlugin_unregisterInstance";
    WriterHistoryOdbc *history = WriterHistoryOdbcInstance_history(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    const HUVA_WriterHistory_Property &property = history->property;
    WriterHistoryOdbcInstance *instance = nullptr;
    int32_t present = property.keyless
                          ? (history->instanceCount != 0 &&
                                     WriterHistoryOdbcInstance_sameKey(keyHash, &history->odbcInstance->parent.handle)
                                 ? HUVA_WRITER_HISTORY_RETCODE_OK
                                 : HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND)
                          : WriterHistoryOdbcPlugin_instancePresent(&instance, history, keyHash);
    if (property.keyless && present == HUVA_WRITER_HISTORY_RETCODE_OK) {
        instance = history->odbcInstance;
    }
    if (present == 1 || present == HUVA_WRITER_HISTORY_RETCODE_ERROR) {
        history->error = QEL_TRUE;
        return present;
    }
    if (present != HUVA_WRITER_HISTORY_RETCODE_OK) {
        return present;
    }
    if (sourceTimestamp != nullptr) {
        QELBool withinTolerance = QEL_FALSE;
        int32_t order =
            WriterHistoryOdbcInstance_checkTimestamp(history, instance, sourceTimestamp, &withinTolerance, method);
        if (order != HUVA_WRITER_HISTORY_RETCODE_OK) {
            return order;
        }
        if (!withinTolerance && property.orderBySourceTimestamp == 1 && property.orderScopeTopic == 0 &&
            !property.keyless) {
            instance->parent.lastSourceTimestamp = *sourceTimestamp;
        }
    }
    if (!instance->parent.registered) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    instance->parent.registered = 0;
    --history->registeredInstanceCount;
    QELBool removed = QEL_FALSE;
    QELBool ok = WriterHistoryOdbcPlugin_checkRemoveInstance(&removed, history, instance, QEL_FALSE);
    if (!ok) {
        WRITERHISTORY_ODBC_FAIL(method, "check instance removal");
    } else if (removed) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    } else if (instance->inDatabase) {
        ok = WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(history, instance) &&
             WriterHistoryOdbcInstance_execute(history, history->updateInstanceAutoStmt, method, "update instance");
    }
    if (!ok) {
        instance->parent.registered = 1;
        ++history->registeredInstanceCount;
        return WriterHistoryOdbcInstance_fail(history, method, "copy instance for update");
    }
    if (history->inMemoryState) {
        WriterHistoryOdbcInstance_moveToFront(&history->unregisteredInstances, &instance->stateNode);
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_findInstance(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Instance **out,
                                             HUVA_WriterHistory_Handle handle,
                                             const HUVA_WriterHistory_InstanceHandle *keyHash, int32_t noLoan)
{
    const char *method = "WriterHistoryOdbcPlugin_findInstance";
    WriterHistoryOdbc *history = WriterHistoryOdbcInstance_history(handle);
    *out = nullptr;
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryOdbcInstance *instance = nullptr;
    if (history->property.keyless) {
        if (history->instanceCount == 0 ||
            !WriterHistoryOdbcInstance_sameKey(keyHash, &history->odbcInstance->parent.handle)) {
            return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
        }
        instance = history->odbcInstance;
    } else {
        int32_t present = WriterHistoryOdbcPlugin_instancePresent(&instance, history, keyHash);
        if (present != HUVA_WRITER_HISTORY_RETCODE_OK) {
            if (present == 1 || present == HUVA_WRITER_HISTORY_RETCODE_ERROR) {
                history->error = QEL_TRUE;
            }
            return present;
        }
    }
    if (!noLoan) {
        ++instance->loanCount;
    }
    *out = &instance->parent;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_returnInstanceLoan(HUVA_WriterHistory_Plugin *, int32_t *removed,
                                                   HUVA_WriterHistory_Handle handle,
                                                   HUVA_WriterHistory_Instance *record)
{
    const char *method = "WriterHistoryOdbcPlugin_returnInstanceLoan";
    WriterHistoryOdbc *history = WriterHistoryOdbcInstance_history(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryOdbcInstance *instance = reinterpret_cast<WriterHistoryOdbcInstance *>(record);
    if (removed != nullptr) {
        *removed = 0;
    }
    --instance->loanCount;
    if (!history->property.keyless && instance->loanCount == 0) {
        QELBool gone = QEL_FALSE;
        if (!WriterHistoryOdbcPlugin_checkRemoveInstance(&gone, history, instance, QEL_FALSE)) {
            return WriterHistoryOdbcInstance_fail(history, method, "check removal for instance");
        }
        if (removed != nullptr) {
            *removed = gone;
        }
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_beginInstanceIteration(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle handle,
                                                       const HUVA_WriterHistory_InstanceHandle *first,
                                                       void *closeOpenCursor)
{
    const char *method = "WriterHistoryOdbcPlugin_beginInstanceIteration";
    WriterHistoryOdbc *history = WriterHistoryOdbcInstance_history(handle);
    if (!WriterHistoryOdbc_enter(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    DLDRIVEROdbc &driver = history->connection->driver;
    if (!history->property.keyless && history->instanceIterationActive && closeOpenCursor != nullptr &&
        !WriterHistoryOdbc_checkStatement(history,
                                          driver.SQLFreeStmt(history->selectInstanceIterationStmt, DLDRIVER_ODBC_CLOSE),
                                          history->selectInstanceIterationStmt, QEL_FALSE, method, "close cursor")) {
        return WriterHistoryOdbcInstance_fail(history, method, "close cursor");
    }
    history->instanceIterationActive = QEL_TRUE;
    history->iterationInstance = nullptr;
    if (history->property.keyless) {
        history->iterationDone =
            history->instanceCount == 0 || (first != nullptr && !WriterHistoryOdbcInstance_sameKey(
                                                                    first, &history->odbcInstance->parent.handle))
                ? QEL_TRUE
                : QEL_FALSE;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (first != nullptr) {
        WriterHistoryOdbcInstance_setKeyHashParameter(history, first);
    } else {
        memset(history->instanceKeyHashParameter, 0, sizeof(history->instanceKeyHashParameter));
    }
    if (!WriterHistoryOdbcInstance_execute(history, history->selectInstanceIterationStmt, method, "select instances")) {
        history->instanceIterationActive = QEL_FALSE;
        return WriterHistoryOdbcInstance_fail(history, method, "select instances");
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_nextInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Instance **out,
                                             HUVA_WriterHistory_Handle handle)
{
    const char *method = "WriterHistoryOdbcPlugin_nextInstance";
    WriterHistoryOdbc *history = WriterHistoryOdbcInstance_history(handle);
    *out = nullptr;
    if (!WriterHistoryOdbcInstance_returnIterationLoan(plugin, history)) {
        return WriterHistoryOdbcInstance_fail(history, method, "return instance loan");
    }
    if (history->property.keyless) {
        if (!history->iterationDone) {
            ++history->odbcInstance->loanCount;
            history->iterationInstance = history->odbcInstance;
            history->iterationDone = QEL_TRUE;
            *out = &history->odbcInstance->parent;
        }
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    DLDRIVEROdbcHandle statement = history->selectInstanceIterationStmt;
    DLDRIVEROdbcReturn fetched = history->connection->driver.SQLFetch(statement);
    if (!WriterHistoryOdbc_checkStatement(history, fetched, statement, QEL_TRUE, method, "fetch instance")) {
        history->connection->driver.SQLFreeStmt(statement, DLDRIVER_ODBC_CLOSE);
        return WriterHistoryOdbcInstance_fail(history, method, "fetch instance");
    }
    if (fetched == DLDRIVER_ODBC_NO_DATA) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    HUVA_WriterHistory_InstanceHandle keyHash;
    WriterHistoryOdbc_keyHashFromRow(&keyHash, &history->odbcInstance->parent.handle);
    void *cached = nullptr;
    WriterHistoryOdbcInstance *instance = nullptr;
    if (WriterHistoryOdbcCache_findNode(&cached, &history->instanceCache, &keyHash)) {
        instance = static_cast<WriterHistoryOdbcInstance *>(cached);
    } else if (WriterHistoryOdbcPlugin_instanceCacheAdd(&instance, history, QEL_FALSE, nullptr, nullptr, QEL_TRUE) !=
               HUVA_WRITER_HISTORY_RETCODE_OK) {
        return WriterHistoryOdbcInstance_fail(history, method, "add instance to cache");
    }
    ++instance->loanCount;
    history->iterationInstance = instance;
    *out = &instance->parent;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_endInstanceIteration(HUVA_WriterHistory_Plugin *plugin,
                                                     HUVA_WriterHistory_Handle handle)
{
    const char *method = "WriterHistoryOdbcPlugin_endInstanceIteration";
    WriterHistoryOdbc *history = WriterHistoryOdbcInstance_history(handle);
    if (!WriterHistoryOdbcInstance_returnIterationLoan(plugin, history)) {
        return WriterHistoryOdbcInstance_fail(history, method, "return instance loan");
    }
    if (!history->property.keyless &&
        !WriterHistoryOdbc_checkStatement(
            history, history->connection->driver.SQLFreeStmt(history->selectInstanceIterationStmt, DLDRIVER_ODBC_CLOSE),
            history->selectInstanceIterationStmt, QEL_FALSE, method, "close cursor")) {
        return WriterHistoryOdbcInstance_fail(history, method, "close cursor");
    }
    history->instanceIterationActive = QEL_FALSE;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
