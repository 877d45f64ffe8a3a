#include <string.h>

#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* Registration, purge, replacement, automatic purge, deadlines, loans and iteration of instances. */

static WriterHistoryMemory *WriterHistoryMemoryPlugin_history(HUVA_WriterHistory_Handle handle)
{
    return (WriterHistoryMemory *)handle;
}

int32_t WriterHistoryMemoryPlugin_checkOrder(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance,
                                             QELNtpTime *timestamp)
{
    const HUVA_WriterHistory_Property *p = &history->property;
    if (!p->orderBySourceTimestamp) {
        return WRITERHISTORY_RESULT_OK;
    }
    const bool instanceScope = !p->orderScopeTopic && !p->keyless && instance != nullptr;
    const QELNtpTime reference = instanceScope ? instance->base.lastSourceTimestamp : history->lastSourceTimestamp;
    if (WriterHistoryTime_compare(timestamp, &reference) >= 0) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (p->sourceTimestampTolerance.sec != QEL_NTP_TIME_SEC_MAX) {
        const QELNtpTime lowest = WriterHistoryTime_subtract(&reference, &p->sourceTimestampTolerance);
        if (WriterHistoryTime_compare(timestamp, &lowest) < 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_OUT_OF_ORDER);
            return HUVA_WRITER_HISTORY_RETCODE_TIMESTAMP_ORDER;
        }
    }
    *timestamp = reference;
    return WRITERHISTORY_RESULT_OK;
}

void WriterHistoryMemoryPlugin_storeLastSourceTimestamp(WriterHistoryMemory *history,
                                                        WriterHistoryMemoryInstance *instance,
                                                        const QELNtpTime *timestamp)
{
    const HUVA_WriterHistory_Property *p = &history->property;
    /* Kept by the instance in every order, for the disposals of a writer that goes. */
    if (instance != nullptr) {
        instance->base.lastSourceTimestamp = *timestamp;
    }
    if (!(p->orderBySourceTimestamp && !p->orderScopeTopic && !p->keyless && instance != nullptr)) {
        history->lastSourceTimestamp = *timestamp;
    }
}

int32_t WriterHistoryMemoryPlugin_ackInstance(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance)
{
    /* A keyless history's single instance lists no entries of its own: they are the history's. */
    const REDAInlineList *list = history->property.keyless ? &history->entryList : &instance->entries;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list);
         node != nullptr && instance->nonReclaimableSampleCount > 0; node = node->next) {
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        if (entry->instance != instance || WriterHistoryMemoryEntry_isReclaimable(entry)) {
            continue;
        }
        for (REDAInlineListNode *infoNode = REDAInlineList_getFirst(&entry->sessionSampleInfos); infoNode != nullptr;
             infoNode = infoNode->next) {
            WriterHistoryMemorySessionSampleInfo *info =
                WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(infoNode);
            if (info->sample != nullptr) {
                WriterHistoryMemoryPlugin_acknowledgeSessionSample(history, info->sample);
                WriterHistoryMemoryPlugin_markSessionSampleDone(history, info->sample);
            }
        }
    }
    if (instance->nonReclaimableSampleCount > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "ack instance");
        return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_purgeInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                                const HUVA_WriterHistory_InstanceHandle *instanceHandle)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryInstance *instance = nullptr;
    int32_t result = WriterHistoryMemoryPlugin_findInstanceEntry(&instance, history, instanceHandle);
    if (result != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "find instance entry");
        return result;
    }
    if (instance->nonReclaimableSampleCount > 0) {
        result = WriterHistoryMemoryPlugin_ackInstance(history, instance);
        if (result != WRITERHISTORY_RESULT_OK) {
            return result;
        }
    }
    REDAInlineListNode *node = nullptr;
    while ((node = REDAInlineList_getFirst(&instance->entries)) != nullptr) {
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        QELBool removed = QEL_FALSE;
        if (history->removeEntryFnc(table, &removed, history, entry, QEL_FALSE, QEL_TRUE) != 0 || !removed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    if (history->property.keyless) {
        /* The single instance's entries are only in the history's list. */
        REDAInlineListNode *entryNode = REDAInlineList_getFirst(&history->entryList);
        while (entryNode != nullptr) {
            REDAInlineListNode *next = entryNode->next;
            WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(entryNode);
            if (entry->instance == instance) {
                QELBool removed = QEL_FALSE;
                if (history->removeEntryFnc(table, &removed, history, entry, QEL_FALSE, QEL_TRUE) != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual sample");
                    return WRITERHISTORY_RESULT_ERROR;
                }
            }
            entryNode = next;
        }
    }
    result = WriterHistoryMemoryPlugin_removeInstanceEntry(history, instance);
    if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_MEMORY_RESULT_LOANED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove instance entry");
        return result;
    }
    return WRITERHISTORY_RESULT_OK;
}

static WriterHistoryMemoryInstance *WriterHistoryMemoryPlugin_firstFullyAcked(const REDAInlineList *list)
{
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr; node = node->next) {
        WriterHistoryMemoryInstance *instance = WriterHistoryMemoryListNode_record<WriterHistoryMemoryInstance>(node);
        if (instance->nonReclaimableSampleCount == 0 && instance->loanCount == 0) {
            return instance;
        }
    }
    return nullptr;
}

int32_t WriterHistoryMemoryPlugin_getInstanceToReplace(WriterHistoryMemory *history, WriterHistoryMemoryInstance **out)
{
    *out = nullptr;
    const int32_t k = history->property.instanceReplacement;
    const bool aliveEmpty = REDAInlineList_getSize(&history->aliveInstanceList) == 0;
    const bool disposedEmpty = REDAInlineList_getSize(&history->disposedInstanceList) == 0;
    if (k == 0 || (k == 2 && disposedEmpty) || (aliveEmpty && (k == 1 || disposedEmpty))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_NO_INSTANCES);
        return WRITERHISTORY_MEMORY_RESULT_NO_CANDIDATE;
    }
    const REDAInlineList *firstList =
        (k == 1 || k == 3 || k == 5) ? &history->aliveInstanceList : &history->disposedInstanceList;
    const REDAInlineList *secondList = (k == 3 || k == 5) ? &history->disposedInstanceList
                                       : (k == 4)         ? &history->aliveInstanceList
                                                          : nullptr;
    WriterHistoryMemoryInstance *first = WriterHistoryMemoryPlugin_firstFullyAcked(firstList);
    WriterHistoryMemoryInstance *second =
        secondList != nullptr ? WriterHistoryMemoryPlugin_firstFullyAcked(secondList) : nullptr;
    if (k == 5 && first != nullptr && second != nullptr) {
        *out = WriterHistoryTime_compare(&first->writeTime, &second->disposeTime) < 0 ? first : second;
    } else {
        *out = first != nullptr ? first : second;
    }
    if (*out == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_NO_FULLY_ACKED_INSTANCES);
        return WRITERHISTORY_MEMORY_RESULT_NONE_FULLY_ACKED;
    }
    return WRITERHISTORY_RESULT_OK;
}

static QELNtpTime WriterHistoryMemoryPlugin_purgeThreshold(WriterHistoryMemory *history, const QELNtpTime *now,
                                                           const QELNtpTime *delay, QELBool applyDelay)
{
    /* A zero delay purges whatever the instance's times say: a source timestamp may run ahead of any clock. */
    if (!applyDelay || (delay->sec == 0 && delay->frac == 0)) {
        return WriterHistoryTime_infinite();
    }
    QELNtpTime current = {0, 0};
    if (history->property.autopurgeBySourceTimestamp && history->sourceTimestampClock != nullptr) {
        history->sourceTimestampClock->getTime(history->sourceTimestampClock, &current);
    } else {
        current = WriterHistoryMemoryPlugin_now(history, now);
    }
    return WriterHistoryTime_subtract(&current, delay);
}

static int32_t WriterHistoryMemoryPlugin_replaceAndPurge(HUVA_WriterHistory_Plugin *table, WriterHistoryMemory *history,
                                                         WriterHistoryMemoryInstance *instance)
{
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    if (callbacks->onReplaceInstance != nullptr && callbacks->onReplaceInstance(callbacks, &instance->base) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "on replace instance");
        return WRITERHISTORY_RESULT_ERROR;
    }
    const HUVA_WriterHistory_InstanceHandle handle = instance->base.handle;
    if (WriterHistoryMemoryPlugin_purgeInstance(table, history, &handle) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "purge instance");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_dropEmptyAndFullyAckedUnregisteredInstance(
    const QELNtpTime *now, WriterHistoryMemory *history, HUVA_WriterHistory_Plugin *table, QELBool *dropped,
    WriterHistoryMemoryInstance *particular, QELBool applyDelay, QELBool dropAll)
{
    *dropped = QEL_FALSE;
    const HUVA_WriterHistory_Property *p = &history->property;
    const QELNtpTime threshold =
        applyDelay &&
                !(p->autopurgeUnregisteredInstancesDelay.sec == 0 && p->autopurgeUnregisteredInstancesDelay.frac == 0)
            ? WriterHistoryMemoryPlugin_purgeThreshold(history, now, &p->autopurgeUnregisteredInstancesDelay, QEL_TRUE)
            : WriterHistoryTime_infinite();
    if (particular == nullptr && p->replaceEmptyInstances) {
        REDAInlineList *lists[] = {&history->emptyUnregisteredInstanceList, &history->emptyDisposedInstanceList,
                                   &history->emptyAliveInstanceList};
        for (REDAInlineList *list : lists) {
            REDAInlineListNode *node = REDAInlineList_getFirst(list);
            if (node != nullptr &&
                WriterHistoryMemoryListNode_record<WriterHistoryMemoryInstance>(node) == history->roomInstance) {
                node = node->next;
            }
            if (node == nullptr) {
                continue;
            }
            WriterHistoryMemoryInstance *instance =
                WriterHistoryMemoryListNode_record<WriterHistoryMemoryInstance>(node);
            const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
            if (callbacks->onReplaceInstance != nullptr &&
                callbacks->onReplaceInstance(callbacks, &instance->base) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "on replace instance");
                return WRITERHISTORY_RESULT_ERROR;
            }
            const int32_t removal = WriterHistoryMemoryPlugin_removeInstanceEntry(history, instance);
            if (removal != WRITERHISTORY_RESULT_OK && removal != WRITERHISTORY_MEMORY_RESULT_LOANED) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove instance");
                return WRITERHISTORY_RESULT_ERROR;
            }
            *dropped = QEL_TRUE;
            break;
        }
        if (*dropped && !dropAll) {
            return WRITERHISTORY_RESULT_OK;
        }
    }
    const bool listEmpty = REDAInlineList_getSize(&history->unregisteredInstanceList) == 0;
    if (!listEmpty) {
        if (particular == nullptr) {
            REDAInlineListNode *node = REDAInlineList_getFirst(&history->unregisteredInstanceList);
            while (node != nullptr) {
                REDAInlineListNode *next = node->next;
                WriterHistoryMemoryInstance *instance =
                    WriterHistoryMemoryListNode_record<WriterHistoryMemoryInstance>(node);
                const QELNtpTime *time =
                    p->autopurgeBySourceTimestamp ? &instance->unregisterSourceTimestamp : &instance->unregisterTime;
                if (WriterHistoryTime_compare(time, &threshold) > 0) {
                    break;
                }
                if (instance->nonReclaimableSampleCount == 0 && !instance->removed &&
                    instance != history->roomInstance) {
                    if (WriterHistoryMemoryPlugin_replaceAndPurge(table, history, instance) != 0) {
                        return WRITERHISTORY_RESULT_ERROR;
                    }
                    *dropped = QEL_TRUE;
                    if (!dropAll) {
                        break;
                    }
                    next = REDAInlineList_getFirst(&history->unregisteredInstanceList);
                }
                node = next;
            }
        } else {
            WriterHistoryMemoryInstance *found = nullptr;
            const QELNtpTime *time =
                p->autopurgeBySourceTimestamp ? &particular->unregisterSourceTimestamp : &particular->unregisterTime;
            if (WriterHistoryMemoryPlugin_findInstanceEntry(&found, history, &particular->base.handle) == 0 &&
                found == particular && !particular->base.registered && particular->nonReclaimableSampleCount == 0 &&
                WriterHistoryTime_compare(time, &threshold) <= 0) {
                if (WriterHistoryMemoryPlugin_replaceAndPurge(table, history, particular) != 0) {
                    return WRITERHISTORY_RESULT_ERROR;
                }
                *dropped = QEL_TRUE;
            }
        }
    }
    if (*dropped) {
        return WRITERHISTORY_RESULT_OK;
    }
    const bool quiet = applyDelay || p->instanceReplacement != 0;
    if (!listEmpty) {
        if (!quiet) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_NO_FULLY_ACKED_INSTANCES);
        }
        return WRITERHISTORY_MEMORY_RESULT_NONE_QUALIFIES;
    }
    if (!quiet) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_NO_INSTANCES);
    }
    return WRITERHISTORY_MEMORY_RESULT_NO_UNREGISTERED;
}

int32_t WriterHistoryMemoryPlugin_dropFullyAckedDisposedInstances(const QELNtpTime *now, WriterHistoryMemory *history,
                                                                  HUVA_WriterHistory_Plugin *table, QELBool *dropped)
{
    *dropped = QEL_FALSE;
    const HUVA_WriterHistory_Property *p = &history->property;
    const QELNtpTime threshold =
        WriterHistoryMemoryPlugin_purgeThreshold(history, now, &p->autopurgeDisposedInstancesDelay, QEL_TRUE);
    const bool listEmpty = REDAInlineList_getSize(&history->disposedInstanceList) == 0;
    REDAInlineListNode *node = REDAInlineList_getFirst(&history->disposedInstanceList);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        WriterHistoryMemoryInstance *instance = WriterHistoryMemoryListNode_record<WriterHistoryMemoryInstance>(node);
        const QELNtpTime *time =
            p->autopurgeBySourceTimestamp ? &instance->disposeSourceTimestamp : &instance->disposeTime;
        if (WriterHistoryTime_compare(time, &threshold) > 0) {
            break;
        }
        if (instance->nonReclaimableSampleCount == 0 && !instance->removed && instance != history->roomInstance) {
            if (WriterHistoryMemoryPlugin_replaceAndPurge(table, history, instance) != 0) {
                return WRITERHISTORY_RESULT_ERROR;
            }
            *dropped = QEL_TRUE;
            next = REDAInlineList_getFirst(&history->disposedInstanceList);
        }
        node = next;
    }
    if (*dropped) {
        return WRITERHISTORY_RESULT_OK;
    }
    return listEmpty ? WRITERHISTORY_MEMORY_RESULT_NO_UNREGISTERED : WRITERHISTORY_MEMORY_RESULT_NONE_QUALIFIES;
}

void WriterHistoryMemoryPlugin_applyFiniteAutopurgeDelay(HUVA_WriterHistory_Plugin *table, QELBool *dropped,
                                                         WriterHistoryMemory *history, const QELNtpTime *now,
                                                         QELBool zeroDelay)
{
    if (dropped != nullptr) {
        *dropped = QEL_FALSE;
    }
    const HUVA_WriterHistory_Property *p = &history->property;
    struct {
        const QELNtpTime *delay;
        REDAInlineList *list;
        bool unregistered;
    } const kinds[] = {{&p->autopurgeUnregisteredInstancesDelay, &history->unregisteredInstanceList, true},
                       {&p->autopurgeDisposedInstancesDelay, &history->disposedInstanceList, false}};
    for (const auto &kind : kinds) {
        const bool infinite = kind.delay->sec == QEL_NTP_TIME_SEC_MAX;
        const bool zero = kind.delay->sec == 0 && kind.delay->frac == 0;
        if (infinite || (zero && !zeroDelay) || REDAInlineList_getSize(kind.list) == 0) {
            continue;
        }
        QELBool droppedOne = QEL_FALSE;
        const int32_t result =
            kind.unregistered
                ? WriterHistoryMemoryPlugin_dropEmptyAndFullyAckedUnregisteredInstance(now, history, table, &droppedOne,
                                                                                       nullptr, QEL_TRUE, QEL_TRUE)
                : WriterHistoryMemoryPlugin_dropFullyAckedDisposedInstances(now, history, table, &droppedOne);
        if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_MEMORY_RESULT_NONE_QUALIFIES &&
            result != WRITERHISTORY_MEMORY_RESULT_NO_UNREGISTERED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "auto purge instance");
        }
        if (droppedOne && dropped != nullptr) {
            *dropped = QEL_TRUE;
        }
    }
}
