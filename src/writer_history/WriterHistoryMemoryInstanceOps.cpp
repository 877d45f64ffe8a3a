#include <string.h>

#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryMemoryOps.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* The instance operations of the plug-in table. */

static WriterHistoryMemory *WriterHistoryMemoryPlugin_history(HUVA_WriterHistory_Handle handle)
{
    return (WriterHistoryMemory *)handle;
}

int32_t WriterHistoryMemoryPlugin_findInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Instance **out,
                                               HUVA_WriterHistory_Handle handle,
                                               const HUVA_WriterHistory_InstanceHandle *instanceHandle, int32_t noLoan)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryInstance *instance = nullptr;
    *out = nullptr;
    const int32_t result = WriterHistoryMemoryPlugin_findInstanceEntry(&instance, history, instanceHandle);
    if (result == HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
        return result;
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "find instance entry");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (!noLoan) {
        ++instance->loanCount;
    }
    *out = &instance->base;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_registerInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                                   const HUVA_WriterHistory_InstanceHandle *instanceHandle,
                                                   const void *keySample, const QELNtpTime *sourceTimestamp,
                                                   const QELNtpTime *now)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryInstance *instance = nullptr;
    int32_t result = WriterHistoryMemoryPlugin_findInstanceEntry(&instance, history, instanceHandle);
    if (result != WRITERHISTORY_RESULT_OK && result != HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "find instance entry");
        return WRITERHISTORY_RESULT_ERROR;
    }
    QELNtpTime timestamp = sourceTimestamp != nullptr ? *sourceTimestamp : history->lastSourceTimestamp;
    if (!history->property.batchingEnabled) {
        result = WriterHistoryMemoryPlugin_checkOrder(history, instance, &timestamp);
        if (result != WRITERHISTORY_RESULT_OK) {
            return result;
        }
    }
    if (instance == nullptr) {
        result =
            WriterHistoryMemoryPlugin_addInstance(table, &instance, history, instanceHandle, keySample, nullptr, now);
        if (result == HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
            return result;
        }
        if (result == HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
            return result;
        }
        if (result != WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "add instance");
            return WRITERHISTORY_RESULT_ERROR;
        }
        const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
        if (callbacks->evaluateSample != nullptr) {
            const int32_t usable = history->sessionManager->sessionCount - (history->topicQuerySessionIndex != -1);
            for (int32_t j = 0; j < usable; ++j) {
                if (history->nonCacheableSessionIdsMap[j]) {
                    continue;
                }
                int32_t accepted = 0;
                if (callbacks->evaluateSample(callbacks, &accepted, j, keySample, &instance->base) != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "evaluate_sample");
                    return WRITERHISTORY_RESULT_ERROR;
                }
                if (accepted) {
                    if (instance->base.sessionIdCount >= history->sessionManager->sessionCount) {
                        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
                        return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
                    }
                    instance->base.sessionIds[instance->base.sessionIdCount++] = j;
                }
            }
        }
    }
    instance->base.registered = 1;
    WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->aliveInstanceList);
    if (instance->emptyNode.node.list == &history->emptyUnregisteredInstanceList) {
        /* Registered again while empty: replaced as the registered instance it now is, not before disposed ones. */
        WriterHistoryMemoryPlugin_fileEmptyInstance(history, instance);
    }
    WriterHistoryMemoryPlugin_storeLastSourceTimestamp(history, instance, &timestamp);
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_unregisterInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                                     const HUVA_WriterHistory_InstanceHandle *instanceHandle,
                                                     const QELNtpTime *sourceTimestamp, const QELNtpTime *now)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryInstance *instance = nullptr;
    int32_t result = WriterHistoryMemoryPlugin_findInstanceEntry(&instance, history, instanceHandle);
    if (result == HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_INSTANCE_NOT_FOUND);
        return result;
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "find instance entry");
        return WRITERHISTORY_RESULT_ERROR;
    }
    QELNtpTime timestamp = sourceTimestamp != nullptr ? *sourceTimestamp : history->lastSourceTimestamp;
    result = WriterHistoryMemoryPlugin_checkOrder(history, instance, &timestamp);
    if (result != WRITERHISTORY_RESULT_OK) {
        return result;
    }
    instance->base.registered = 0;
    instance->unregisterTime = WriterHistoryMemoryPlugin_now(history, now);
    instance->unregisterSourceTimestamp = timestamp;
    WriterHistoryMemoryPlugin_storeLastSourceTimestamp(history, instance, &timestamp);
    if (instance->sampleCount > 0) {
        WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->unregisteredInstanceList);
        return WRITERHISTORY_RESULT_OK;
    }
    result = WriterHistoryMemoryPlugin_removeInstanceEntry(history, instance);
    if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_MEMORY_RESULT_LOANED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove instance");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}

/* A loan given back; a removed instance is released with its last loan. */
static void WriterHistoryMemoryPlugin_giveBackLoan(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance)
{
    if (instance->loanCount > 0) {
        --instance->loanCount;
    }
    if (instance->loanCount == 0 && instance->removed) {
        WriterHistoryMemoryPlugin_removeInstanceEntry(history, instance);
    }
}

int32_t WriterHistoryPlugin_returnInstanceLoan(HUVA_WriterHistory_Plugin *table, int32_t *dropped,
                                               HUVA_WriterHistory_Handle handle, HUVA_WriterHistory_Instance *base)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryInstance *instance = (WriterHistoryMemoryInstance *)base;
    if (dropped != nullptr) {
        *dropped = 0;
    }
    const bool last = instance->loanCount == 1;
    if (instance->removed) {
        WriterHistoryMemoryPlugin_giveBackLoan(history, instance);
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistoryMemoryPlugin_giveBackLoan(history, instance);
    if (last && !history->property.keyless) {
        QELBool droppedOne = QEL_FALSE;
        const int32_t result = WriterHistoryMemoryPlugin_dropEmptyAndFullyAckedUnregisteredInstance(
            nullptr, history, table, &droppedOne, instance, QEL_FALSE, QEL_FALSE);
        if (result == WRITERHISTORY_RESULT_OK) {
            if (dropped != nullptr) {
                *dropped = droppedOne ? 1 : 0;
            }
        } else if (result != WRITERHISTORY_MEMORY_RESULT_NONE_QUALIFIES &&
                   result != WRITERHISTORY_MEMORY_RESULT_NO_UNREGISTERED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "drop fully ack unregistered instance");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_setDeadline(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                              const QELNtpTime *period, const QELNtpTime *now)
{
    (void)table;
    (void)now;
    WriterHistoryMemoryPlugin_history(handle)->property.deadlinePeriod = *period;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_setAutopurgeInstanceOnUnregisterDelay(HUVA_WriterHistory_Plugin *table,
                                                                        HUVA_WriterHistory_Handle handle,
                                                                        const QELNtpTime *delay)
{
    (void)table;
    WriterHistoryMemoryPlugin_history(handle)->property.autopurgeUnregisteredInstancesDelay = *delay;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_setAutopurgeInstanceOnDisposeDelay(HUVA_WriterHistory_Plugin *table,
                                                                     HUVA_WriterHistory_Handle handle,
                                                                     const QELNtpTime *delay)
{
    (void)table;
    WriterHistoryMemoryPlugin_history(handle)->property.autopurgeDisposedInstancesDelay = *delay;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_checkDeadline(HUVA_WriterHistory_Plugin *table, int32_t *missedCount,
                                                HUVA_WriterHistory_InstanceHandle *missedHandle,
                                                QELNtpTime *nextDeadline, HUVA_WriterHistory_Handle handle,
                                                const QELNtpTime *nowArgument)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    *missedCount = 0;
    if (missedHandle != nullptr) {
        memset(missedHandle, 0, sizeof(*missedHandle));
        missedHandle->length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    }
    *nextDeadline = WriterHistoryTime_infinite();
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    const QELNtpTime *period = &history->property.deadlinePeriod;
    auto check = [&](WriterHistoryMemoryInstance *instance) {
        if (!instance->base.registered || WriterHistoryTime_isInfinite(period) || instance->base.disposed) {
            return;
        }
        const QELNtpTime *base = WriterHistoryTime_compare(&instance->lastUpdateTime, &instance->deadlineCheckTime) >= 0
                                     ? &instance->lastUpdateTime
                                     : &instance->deadlineCheckTime;
        QELNtpTime deadline = WriterHistoryTime_add(base, period);
        if (WriterHistoryTime_compare(&deadline, &now) <= 0) {
            ++*missedCount;
            instance->deadlineCheckTime = now;
            deadline = WriterHistoryTime_add(&now, period);
            if (missedHandle != nullptr) {
                *missedHandle = instance->base.handle;
            }
        }
        if (WriterHistoryTime_compare(&deadline, nextDeadline) < 0) {
            *nextDeadline = deadline;
        }
    };
    if (history->property.keyless) {
        if (history->singleInstance != nullptr) {
            check(history->singleInstance);
        }
        return WRITERHISTORY_RESULT_OK;
    }
    for (REDASkiplistNode *node = REDAHashedSkiplist_getFirstNode(history->keyedList); node != nullptr;) {
        check((WriterHistoryMemoryInstance *)node->userData);
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        if (next == nullptr) {
            next = node;
            REDAHashedSkiplist_getNextNode(history->keyedList, &next);
        }
        node = next;
    }
    return WRITERHISTORY_RESULT_OK;
}

/* Instance iteration: the instance under the position carries a loan. */
static void WriterHistoryMemoryPlugin_releaseIterationLoan(WriterHistoryMemory *history)
{
    if (history->instanceIterationNode != nullptr) {
        WriterHistoryMemoryPlugin_giveBackLoan(history,
                                               (WriterHistoryMemoryInstance *)history->instanceIterationNode->userData);
    }
}

int32_t WriterHistoryMemoryPlugin_beginInstanceIteration(HUVA_WriterHistory_Plugin *table,
                                                         HUVA_WriterHistory_Handle handle,
                                                         const HUVA_WriterHistory_InstanceHandle *instanceHandle,
                                                         void *reserved)
{
    (void)table;
    (void)reserved;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryPlugin_releaseIterationLoan(history);
    history->instanceIterationNode = nullptr;
    history->instanceIterationPendingNode = nullptr;
    history->instanceIterationActive = QEL_TRUE;
    if (instanceHandle == nullptr || history->keyedList == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    REDASkiplistNode *node = REDAHashedSkiplist_findNode(history->keyedList, instanceHandle);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_INSTANCE_NOT_FOUND);
        return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    }
    history->instanceIterationPendingNode = node;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_nextInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Instance **out,
                                               HUVA_WriterHistory_Handle handle)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    *out = nullptr;
    REDASkiplistNode *current = history->instanceIterationNode;
    REDASkiplistNode *next = nullptr;
    if (history->instanceIterationPendingNode != nullptr) {
        next = history->instanceIterationPendingNode;
        history->instanceIterationPendingNode = nullptr;
    } else if (current == nullptr) {
        next = history->instanceIterationActive ? REDAHashedSkiplist_getFirstNode(history->keyedList) : nullptr;
    } else {
        next = REDASkiplistNode_getNext(current);
        if (next == nullptr) {
            next = current;
            REDAHashedSkiplist_getNextNode(history->keyedList, &next);
        }
    }
    WriterHistoryMemoryPlugin_releaseIterationLoan(history);
    history->instanceIterationNode = next;
    history->instanceIterationActive = next != nullptr;
    if (next != nullptr) {
        WriterHistoryMemoryInstance *instance = (WriterHistoryMemoryInstance *)next->userData;
        ++instance->loanCount;
        *out = &instance->base;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_endInstanceIteration(HUVA_WriterHistory_Plugin *table,
                                                       HUVA_WriterHistory_Handle handle)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryPlugin_releaseIterationLoan(history);
    history->instanceIterationNode = nullptr;
    history->instanceIterationPendingNode = nullptr;
    history->instanceIterationActive = QEL_FALSE;
    return WRITERHISTORY_RESULT_OK;
}
