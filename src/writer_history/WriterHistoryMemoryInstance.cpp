#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* Instances: the index, the state lists, creation under the instance limit, removal. */

QELNtpTime WriterHistoryMemoryPlugin_now(const WriterHistoryMemory *history, const QELNtpTime *given)
{
    if (given != nullptr) {
        return *given;
    }
    QELNtpTime now = {0, 0};
    if (history->clock != nullptr && history->clock->getTime != nullptr) {
        history->clock->getTime(history->clock, &now);
    }
    return now;
}

int32_t WriterHistoryMemoryPlugin_findInstanceEntry(WriterHistoryMemoryInstance **out, WriterHistoryMemory *history,
                                                    const HUVA_WriterHistory_InstanceHandle *handle)
{
    *out = nullptr;
    if (history->property.keyless) {
        *out = history->singleInstance;
        return *out != nullptr ? WRITERHISTORY_RESULT_OK : HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    }
    if (handle == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    }
    REDASkiplistNode *node = REDAHashedSkiplist_findNode(history->keyedList, handle);
    if (node == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND;
    }
    *out = (WriterHistoryMemoryInstance *)node->userData;
    return WRITERHISTORY_RESULT_OK;
}

void WriterHistoryMemoryPlugin_moveInstanceToList(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance,
                                                  REDAInlineList *target)
{
    REDAInlineList_removeNodeEA(&instance->stateNode.node);
    const HUVA_WriterHistory_Property *p = &history->property;
    const bool ordered = (target == &history->disposedInstanceList || target == &history->unregisteredInstanceList) &&
                         p->autopurgeBySourceTimestamp &&
                         !((p->orderBySourceTimestamp && p->orderScopeTopic) || p->keyless);
    if (!ordered) {
        REDAInlineList_addNodeToBackEA(target, &instance->stateNode.node);
        return;
    }
    const bool disposed = target == &history->disposedInstanceList;
    const QELNtpTime *own = disposed ? &instance->disposeSourceTimestamp : &instance->unregisterSourceTimestamp;
    REDAInlineListNode *node = REDAInlineList_getLast(target);
    while (node != nullptr && node != &target->sentinel) {
        const WriterHistoryMemoryInstance *other =
            WriterHistoryMemoryListNode_record<WriterHistoryMemoryInstance>(node);
        const QELNtpTime *time = disposed ? &other->disposeSourceTimestamp : &other->unregisterSourceTimestamp;
        if (WriterHistoryTime_compare(time, own) <= 0) {
            break;
        }
        node = node->prev;
    }
    if (node == nullptr || node == &target->sentinel) {
        REDAInlineList_addNodeToFrontEA(target, &instance->stateNode.node);
        return;
    }
    /* Insert after node. */
    REDAInlineListNode *inserted = &instance->stateNode.node;
    inserted->list = target;
    inserted->prev = node;
    inserted->next = node->next;
    if (node->next != nullptr) {
        node->next->prev = inserted;
    } else {
        target->tail = inserted;
    }
    node->next = inserted;
    ++target->size;
}

void WriterHistoryMemoryPlugin_fileEmptyInstance(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance)
{
    REDAInlineList *list = instance->base.disposed     ? &history->emptyDisposedInstanceList
                           : instance->base.registered ? &history->emptyAliveInstanceList
                                                       : &history->emptyUnregisteredInstanceList;
    REDAInlineList_removeNodeEA(&instance->emptyNode.node);
    REDAInlineList_addNodeToBackEA(list, &instance->emptyNode.node);
}

/* Gives back everything an instance holds and the record itself. */
void WriterHistoryMemoryPlugin_releaseInstance(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance)
{
    REDAInlineList_removeNodeEA(&instance->stateNode.node);
    REDAInlineList_removeNodeEA(&instance->emptyNode.node);
    if (instance->base.sessionIds != nullptr && instance->base.sessionIds != &instance->inlineSessionId) {
        REDAFastBufferPool_returnBuffer(history->sessionIdArrayPool, instance->base.sessionIds);
    }
    instance->base.sessionIds = nullptr;
    if (instance->base.keyData != nullptr) {
        for (int32_t i = 0; i < history->keyedDataPoolCount; ++i) {
            REDABuffer *key = &instance->base.keyData[i];
            if (key->pointer == nullptr) {
                continue;
            }
            char *buffer = key->pointer - 4;
            uint32_t header = 0;
            memcpy(&header, buffer, sizeof(header));
            if (header != 0 && history->keyedDataPoolArray[i] != nullptr) {
                REDAFastBufferPool_returnBuffer(history->keyedDataPoolArray[i], buffer);
            } else {
                QELOsapiHeap_freeBufferAligned(buffer);
            }
            key->pointer = nullptr;
            key->length = 0;
        }
        if (instance->base.keyData != &instance->base.inlineKeyData) {
            REDAFastBufferPool_returnBuffer(history->keyDataArrayPool, instance->base.keyData);
        }
        instance->base.keyData = nullptr;
    }
    REDAFastBufferPool_returnBuffer(history->keyedEntryPool, instance);
}

void WriterHistoryMemoryPlugin_releaseRemovedLoanedInstances(WriterHistoryMemory *history)
{
    REDAInlineList *lists[] = {&history->disposedInstanceList,     &history->aliveInstanceList,
                               &history->unregisteredInstanceList, &history->emptyDisposedInstanceList,
                               &history->emptyAliveInstanceList,   &history->emptyUnregisteredInstanceList};
    for (REDAInlineList *list : lists) {
        REDAInlineListNode *node = REDAInlineList_getFirst(list);
        while (node != nullptr) {
            REDAInlineListNode *next = node->next;
            WriterHistoryMemoryInstance *instance =
                WriterHistoryMemoryListNode_record<WriterHistoryMemoryInstance>(node);
            if (instance->removed) {
                WriterHistoryMemoryPlugin_releaseInstance(history, instance);
                next = REDAInlineList_getFirst(list);
            }
            node = next;
        }
    }
}

/* An instance iteration standing on or pending at the instance moves to the one after it. */
static void WriterHistoryMemoryPlugin_stepIterationPast(WriterHistoryMemory *history,
                                                        WriterHistoryMemoryInstance *instance)
{
    REDASkiplistNode *current = history->instanceIterationNode;
    REDASkiplistNode *pending = history->instanceIterationPendingNode;
    REDASkiplistNode *own = nullptr;
    if (current != nullptr && current->userData == instance) {
        own = current;
    } else if (pending != nullptr && pending->userData == instance) {
        own = pending;
    } else {
        return;
    }
    REDASkiplistNode *successor = REDASkiplistNode_getNext(own);
    if (successor == nullptr) {
        successor = own;
        REDAHashedSkiplist_getNextNode(history->keyedList, &successor);
    }
    if (own == current) {
        history->instanceIterationNode = nullptr;
        if (instance->loanCount > 0) {
            --instance->loanCount;
        }
    }
    history->instanceIterationPendingNode = successor;
    if (successor == nullptr) {
        history->instanceIterationActive = QEL_FALSE;
    }
}

int32_t WriterHistoryMemoryPlugin_removeInstanceEntry(WriterHistoryMemory *history,
                                                      WriterHistoryMemoryInstance *instance)
{
    if (!instance->removed && history->property.keyless) {
        --history->instanceCount;
        history->singleInstance = nullptr;
        instance->removed = 1;
    } else if (!instance->removed && history->keyedList != nullptr) {
        WriterHistoryMemoryPlugin_stepIterationPast(history, instance);
        REDASkiplistNode *node = REDAHashedSkiplist_removeNodeEA(history->keyedList, &instance->base.handle);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
            return 1;
        }
        REDAHashedSkiplist_deleteNode(history->keyedList, node);
        --history->instanceCount;
        if (history->singleInstance == instance) {
            history->singleInstance = nullptr;
        }
        instance->removed = 1;
    }
    if (instance->loanCount > 0) {
        /* Released when its last loan comes back. */
        return WRITERHISTORY_MEMORY_RESULT_LOANED;
    }
    int32_t result = WRITERHISTORY_RESULT_OK;
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    if (callbacks->finalizeInstance != nullptr) {
        result = callbacks->finalizeInstance(callbacks, &instance->base);
        if (result != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "finalize instance");
        }
    }
    WriterHistoryMemoryPlugin_releaseInstance(history, instance);
    return result;
}

/* The key data buffer of one encapsulation: its first word says pool (1) or heap (0). */
static bool WriterHistoryMemoryPlugin_takeKeyBuffer(WriterHistoryMemory *history, int32_t i, uint32_t needed,
                                                    REDABuffer *key)
{
    REDAFastBufferPool *pool = history->keyedDataPoolArray[i];
    char *buffer = nullptr;
    uint32_t header = 1;
    int32_t capacity = 0;
    if ((uint32_t)REDAFastBufferPool_getBufferSize(pool) < needed) {
        const HUVA_WriterHistory_BufferProperty *max = &history->property.serializedKeyMaxSizes[i];
        QELOsapiHeap_allocateBufferAligned(&buffer, needed, max->alignment < 4 ? 4 : max->alignment);
        header = 0;
        capacity = (int32_t)needed - 4;
    } else {
        buffer = (char *)REDAFastBufferPool_getBuffer(pool, -1);
        capacity = REDAFastBufferPool_getBufferSize(pool) - 4;
    }
    if (buffer == nullptr) {
        return false;
    }
    memcpy(buffer, &header, sizeof(header));
    key->pointer = buffer + 4;
    key->length = capacity;
    return true;
}

int32_t WriterHistoryMemoryPlugin_addInstance(HUVA_WriterHistory_Plugin *table, WriterHistoryMemoryInstance **out,
                                              WriterHistoryMemory *history,
                                              const HUVA_WriterHistory_InstanceHandle *handle, const void *keySample,
                                              const REDABuffer *serializedKeys, const QELNtpTime *now)
{
    *out = nullptr;
    const HUVA_WriterHistory_Property *p = &history->property;
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    if (p->maxInstances >= 0 && history->instanceCount >= p->maxInstances) {
        QELBool dropped = QEL_FALSE;
        int32_t result = WriterHistoryMemoryPlugin_dropEmptyAndFullyAckedUnregisteredInstance(
            nullptr, history, table, &dropped, nullptr, QEL_FALSE, QEL_FALSE);
        if (!dropped && p->instanceReplacement != 0) {
            WriterHistoryMemoryInstance *victim = nullptr;
            const int32_t replace = WriterHistoryMemoryPlugin_getInstanceToReplace(history, &victim);
            if (replace == WRITERHISTORY_RESULT_OK) {
                HUVA_WriterHistory_Instance copy = victim->base;
                if (callbacks->onReplaceInstance != nullptr && callbacks->onReplaceInstance(callbacks, &copy) != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "on replace instance");
                    return WRITERHISTORY_RESULT_ERROR;
                }
                const HUVA_WriterHistory_InstanceHandle victimHandle = victim->base.handle;
                const int32_t purged = WriterHistoryMemoryPlugin_purgeInstance(table, history, &victimHandle);
                if (purged != WRITERHISTORY_RESULT_OK && purged != WRITERHISTORY_MEMORY_RESULT_LOANED) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "purge instance");
                    return WRITERHISTORY_RESULT_ERROR;
                }
                dropped = QEL_TRUE;
            } else if (replace == WRITERHISTORY_MEMORY_RESULT_NONE_FULLY_ACKED) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
                return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
                return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
            }
        } else if (!dropped) {
            if (result == WRITERHISTORY_MEMORY_RESULT_NONE_QUALIFIES) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_HISTORY_FULL);
                return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
            }
            if (result == WRITERHISTORY_MEMORY_RESULT_NO_UNREGISTERED) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_OUT_OF_RESOURCES);
                return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "dropFullyAckedUnregisteredInstance");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }

    /* 2. */
    WriterHistoryMemoryInstance *instance =
        (WriterHistoryMemoryInstance *)REDAFastBufferPool_getBuffer(history->keyedEntryPool, -1);
    if (instance == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "entry");
        return WRITERHISTORY_RESULT_ERROR;
    }
    memset(instance, 0, sizeof(*instance));
    instance->stateNode.userData = instance;
    instance->emptyNode.userData = instance;
    if (history->sessionManager->sessionCount == 1) {
        instance->base.sessionIds = &instance->inlineSessionId;
    } else {
        instance->base.sessionIds = (int32_t *)REDAFastBufferPool_getBuffer(history->sessionIdArrayPool, -1);
        if (instance->base.sessionIds == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "session id array");
            REDAFastBufferPool_returnBuffer(history->keyedEntryPool, instance);
            return WRITERHISTORY_RESULT_ERROR;
        }
    }

    /* 3. */
    if (handle != nullptr) {
        instance->base.handle = *handle;
    } else {
        instance->base.handle.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    }
    instance->base.registered = 1;
    const QELNtpTime current = WriterHistoryMemoryPlugin_now(history, now);
    WriterHistoryMemoryPlugin_moveInstanceToList(history, instance, &history->aliveInstanceList);
    instance->writeTime = current;
    if (p->replaceEmptyInstances) {
        REDAInlineList_addNodeToBackEA(&history->emptyAliveInstanceList, &instance->emptyNode.node);
    }

    /* 4.-5. Key data. */
    bool hasKeyPools = false;
    for (int32_t i = 0; i < history->keyedDataPoolCount; ++i) {
        hasKeyPools = hasKeyPools || history->keyedDataPoolArray[i] != nullptr;
    }
    if ((keySample != nullptr || serializedKeys != nullptr) && hasKeyPools) {
        if (p->encapsulationCount == 1) {
            instance->base.keyData = &instance->base.inlineKeyData;
        } else {
            instance->base.keyData = (REDABuffer *)REDAFastBufferPool_getBuffer(history->keyDataArrayPool, -1);
            if (instance->base.keyData == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "initialize instance");
                WriterHistoryMemoryPlugin_releaseInstance(history, instance);
                return WRITERHISTORY_RESULT_ERROR;
            }
            memset(instance->base.keyData, 0, sizeof(REDABuffer) * (size_t)p->encapsulationCount);
        }
        for (int32_t i = 0; i < p->encapsulationCount; ++i) {
            if (history->keyedDataPoolArray[i] == nullptr) {
                continue;
            }
            uint32_t needed = 0;
            if (history->keyDataTruncated) {
                if (serializedKeys != nullptr) {
                    needed = 4u + (uint32_t)serializedKeys[i].length;
                } else if (callbacks->getMaxSerializedKeySize != nullptr) {
                    uint32_t size = 0;
                    callbacks->getMaxSerializedKeySize(callbacks, &size, keySample);
                    needed = 4u + size;
                }
            }
            if (!WriterHistoryMemoryPlugin_takeKeyBuffer(history, i, needed, &instance->base.keyData[i])) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "initialize instance");
                WriterHistoryMemoryPlugin_releaseInstance(history, instance);
                return WRITERHISTORY_RESULT_ERROR;
            }
        }
        if (keySample != nullptr) {
            if (callbacks->initializeInstance != nullptr) {
                const int32_t result = callbacks->initializeInstance(callbacks, &instance->base, 1, keySample);
                if (result != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "initialize instance");
                    WriterHistoryMemoryPlugin_releaseInstance(history, instance);
                    return result;
                }
            }
        } else {
            for (int32_t i = 0; i < p->encapsulationCount; ++i) {
                REDABuffer *key = &instance->base.keyData[i];
                if (key->pointer == nullptr) {
                    continue;
                }
                const int32_t length = serializedKeys[i].length;
                if (length > key->length || length < 0) {
                    /* Never written past the buffer. */
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "initialize instance");
                    WriterHistoryMemoryPlugin_releaseInstance(history, instance);
                    return WRITERHISTORY_RESULT_ERROR;
                }
                memcpy(key->pointer, serializedKeys[i].pointer, (size_t)length);
                key->length = length;
            }
        }
    } else if (keySample != nullptr && callbacks->initializeInstance != nullptr) {
        const int32_t result = callbacks->initializeInstance(callbacks, &instance->base, 1, keySample);
        if (result != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "initialize instance");
            WriterHistoryMemoryPlugin_releaseInstance(history, instance);
            return result;
        }
    }

    /* 6. */
    instance->deadlineCheckTime = current;
    if (!p->keyless) {
        QELBool existed = QEL_FALSE;
        REDASkiplistNode *node = REDAHashedSkiplist_assertNodeEA(history->keyedList, &existed, instance, 0);
        if (node == nullptr || existed) {
            if (node == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "assert node");
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
            }
            if (callbacks->finalizeInstance != nullptr) {
                callbacks->finalizeInstance(callbacks, &instance->base);
            }
            WriterHistoryMemoryPlugin_releaseInstance(history, instance);
            return 1;
        }
    } else {
        history->singleInstance = instance;
    }
    ++history->instanceCount;
    *out = instance;
    return WRITERHISTORY_RESULT_OK;
}
