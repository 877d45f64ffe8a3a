#include <stddef.h>
#include <string.h>

#include "event/Generator.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESCstReaderCollatorInstanceWriter *PRESCstReaderCollatorInstanceWriter_ofNode(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorInstanceWriter *>(reinterpret_cast<char *>(node) -
                                                                   offsetof(PRESCstReaderCollatorInstanceWriter, node));
}

void PRESCstReaderCollatorInstanceWriter_own(PRESCstReaderCollatorInstanceEntry *instance,
                                             const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    instance->ownerGuid = queue->writerGuid;
    instance->ownerVirtualGuid = queue->virtualGuid;
    instance->ownerStrength = queue->ownershipStrength;
}

QELBool PRESCstReaderCollatorInstanceWriter_isInfinite(const QELNtpTime &time)
{
    return time.sec == QEL_NTP_TIME_SEC_MAX && time.frac == QEL_NTP_TIME_FRAC_MAX;
}

} // namespace

PRESCstReaderCollatorInstanceWriter *
PRESCstReaderCollator_findInstanceWriter(const PRESCstReaderCollatorInstanceEntry *instance,
                                         const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->writers); node != nullptr; node = node->next) {
        PRESCstReaderCollatorInstanceWriter *writer = PRESCstReaderCollatorInstanceWriter_ofNode(node);
        if (writer->remoteWriterQueue == queue) {
            return writer;
        }
    }
    return nullptr;
}

int32_t PRESCstReaderCollator_getLimitedInstanceWriterCount(const PRESCstReaderCollatorInstanceEntry *instance)
{
    int32_t count = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->writers); node != nullptr; node = node->next) {
        if (!PRESCstReaderCollatorInstanceWriter_ofNode(node)->remoteWriterQueue->exemptFromLimits) {
            ++count;
        }
    }
    return count;
}

QELBool PRESCstReaderCollator_assertRemoteWriterInstance(PRESCstReaderCollatorInstanceEntry *instance,
                                                         PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue)
{
    PRESCstReaderCollatorInstanceWriter *existing =
        PRESCstReaderCollator_findInstanceWriter(instance, remoteWriterQueue);
    if (existing != nullptr) {
        existing->lostOwnership = QEL_FALSE;
        return QEL_TRUE;
    }
    const int32_t limit = self->property.remoteWriterPerInstanceAllocation.maximal;
    if (!remoteWriterQueue->exemptFromLimits && limit >= 0 &&
        PRESCstReaderCollator_getLimitedInstanceWriterCount(instance) >= limit) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "remoteWritersPerInstance");
        return QEL_FALSE;
    }
    PRESCstReaderCollatorInstanceWriter *writer = static_cast<PRESCstReaderCollatorInstanceWriter *>(
        REDAFastBufferPool_getBuffer(self->remoteWriterPerInstancePool, -1));
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "remote writer");
        return QEL_FALSE;
    }
    memset(writer, 0, sizeof(*writer));
    writer->remoteWriterQueue = remoteWriterQueue;
    REDAInlineList_addNodeToBackEA(&instance->writers, &writer->node);
    /*
     * A writer that lost its liveliness may still have samples committed from its queue: it joins the instance
     * without being alive in it, and counts once it is active again.
     */
    if (remoteWriterQueue->alive) {
        ++instance->aliveWriterCount;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->writers); node != nullptr; node = node->next) {
        const QELNtpTime &other = PRESCstReaderCollatorInstanceWriter_ofNode(node)->remoteWriterQueue->lifespan;
        if (other.sec != remoteWriterQueue->lifespan.sec || other.frac != remoteWriterQueue->lifespan.frac) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s,
                    "inconsistent lifespan between writers of the same instance");
            break;
        }
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_compareOwnership(const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                               const PRESCstReaderCollatorInstanceEntry *instance)
{
    if (writer->ownershipStrength != instance->ownerStrength) {
        return writer->ownershipStrength > instance->ownerStrength;
    }
    return MIGRtpsGuid_isZero(&instance->ownerGuid) ||
           PRESCstReaderCollator_compareGuid(&writer->writerGuid, &instance->ownerGuid) <= 0;
}

void PRESCstReaderCollator_electInstanceOwner(PRESCstReaderCollatorInstanceEntry *instance, QELBool excludeCurrentOwner)
{
    MIGRtpsGuid excluded;
    memset(&excluded, 0, sizeof(excluded));
    if (excludeCurrentOwner) {
        excluded = instance->ownerGuid;
    }
    memset(&instance->ownerGuid, 0, sizeof(instance->ownerGuid));
    memset(&instance->ownerVirtualGuid, 0, sizeof(instance->ownerVirtualGuid));
    instance->ownerStrength = PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->writers); node != nullptr; node = node->next) {
        PRESCstReaderCollatorInstanceWriter *writer = PRESCstReaderCollatorInstanceWriter_ofNode(node);
        const PRESCstReaderCollatorRemoteWriterQueue *queue = writer->remoteWriterQueue;
        if (excludeCurrentOwner && !MIGRtpsGuid_isZero(&excluded) &&
            MIGRtpsGuid_equals(&queue->writerGuid, &excluded)) {
            writer->lostOwnership = QEL_TRUE;
        } else if (queue->alive && !writer->lostOwnership && PRESCstReaderCollator_compareOwnership(queue, instance)) {
            PRESCstReaderCollatorInstanceWriter_own(instance, queue);
        }
    }
}

void PRESCstReaderCollator_updateOwnership(PRESCstReaderCollator *self,
                                           PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue, QELBool lost)
{
    for (PRESCstReaderCollatorInstanceEntry *instance = self->registeredHead; instance != nullptr;
         instance = instance->nextRegistered) {
        PRESCstReaderCollatorInstanceWriter *writer =
            PRESCstReaderCollator_findInstanceWriter(instance, remoteWriterQueue);
        if (writer == nullptr || writer->lostOwnership) {
            continue;
        }
        const QELBool owns = MIGRtpsGuid_equals(&instance->ownerGuid, &remoteWriterQueue->writerGuid);
        if (!lost) {
            if (owns || PRESCstReaderCollator_compareOwnership(remoteWriterQueue, instance)) {
                PRESCstReaderCollatorInstanceWriter_own(instance, remoteWriterQueue);
            }
        } else if (owns) {
            PRESCstReaderCollator_electInstanceOwner(instance, QEL_FALSE);
        }
    }
}

void PRESCstReaderCollator_setDeadlinePeriod(PRESCstReaderCollator *self, const QELNtpTime *period)
{
    self->property.deadline = *period;
    self->hasDeadline = period->sec != QEL_NTP_TIME_SEC_MAX;
}

QELBool PRESCstReaderCollator_checkInstanceDeadline(PRESCstReaderCollator *self, QELNtpTime *nextDeadline,
                                                    const QELNtpTime *now, PRESCstReaderCollatorInstanceEntry *instance)
{
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const QELNtpTime &period = self->property.deadline;
    if (PRESCstReaderCollatorInstanceWriter_isInfinite(period) ||
        instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
        *nextDeadline = infinite;
        return QEL_FALSE;
    }
    *nextDeadline = QELEvent_addTimeSaturated(&instance->lastSampleTime, &period);
    if (now->sec < nextDeadline->sec || (now->sec == nextDeadline->sec && now->frac < nextDeadline->frac)) {
        return QEL_FALSE;
    }
    instance->lastSampleTime = *now;
    *nextDeadline = QELEvent_addTimeSaturated(now, &period);
    if (self->property.ownershipKind == 1) {
        PRESCstReaderCollator_electInstanceOwner(instance, QEL_TRUE);
    }
    return QEL_TRUE;
}

void PRESCstReaderCollator_getDeadlineMissedInstanceInfo(const PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorKeyHash *keyHash,
                                                         const PRESCstReaderCollatorInstanceEntry *instance)
{
    PRESCstReaderCollator_copyPrimaryKeyHash(self, keyHash, instance->keyedEntry);
}

void PRESCstReaderCollator_beginInstanceIteration(PRESCstReaderCollator *self)
{
    self->instanceCursorBucket = 0;
    self->instanceCursor = self->instanceList->buckets[0]->head;
}

PRESCstReaderCollatorInstanceEntry *PRESCstReaderCollator_getNextInstance(PRESCstReaderCollator *self)
{
    const REDAHashedSkiplist *list = self->instanceList;
    while (self->instanceCursor != nullptr) {
        REDASkiplistNode *next = REDASkiplistNode_getNext(self->instanceCursor);
        while (next == nullptr && self->instanceCursorBucket + 1 < list->bucketCount) {
            ++self->instanceCursorBucket;
            next = REDASkiplist_getFirstNode(list->buckets[self->instanceCursorBucket]);
        }
        self->instanceCursor = next;
        if (next != nullptr) {
            PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_keyedEntryOfNode(next, QEL_FALSE);
            if (keyedEntry->instanceEntry != nullptr) {
                return keyedEntry->instanceEntry;
            }
        }
    }
    return nullptr;
}

void PRESCstReaderCollator_endInstanceIteration(PRESCstReaderCollator *self)
{
    self->instanceCursor = nullptr;
    self->instanceCursorBucket = 0;
}

int PRESCstReaderCollator_compareInstanceVirtualWriter(const void *left, const void *right)
{
    const PRESCstReaderCollatorInstanceVirtualWriterEntry *a =
        static_cast<const PRESCstReaderCollatorInstanceVirtualWriterEntry *>(left);
    const PRESCstReaderCollatorInstanceVirtualWriterEntry *b =
        static_cast<const PRESCstReaderCollatorInstanceVirtualWriterEntry *>(right);
    return PRESCstReaderCollator_compareGuid(&a->virtualWriter->virtualGuid, &b->virtualWriter->virtualGuid);
}

PRESCstReaderCollatorInstanceVirtualWriterEntry *
PRESCstReaderCollator_getInstanceVirtualWriterEntry(PRESCstReaderCollator *self, int32_t *reason,
                                                    PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                                    PRESReaderQueueVirtualWriter *virtualWriter)
{
    memcpy(virtualWriter->instanceKeyHash, keyedEntry->keyHash.value, sizeof(virtualWriter->instanceKeyHash));
    virtualWriter->instanceKeyHashLength = keyedEntry->keyHash.length;
    if (keyedEntry->virtualWriters.magic == 0 &&
        !REDASkiplist_init(&keyedEntry->virtualWriters, &self->instanceVirtualWriterListDescription,
                           PRESCstReaderCollator_compareInstanceVirtualWriter, nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "node");
        *reason = PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_RESOURCES;
        return nullptr;
    }
    PRESCstReaderCollatorInstanceVirtualWriterEntry key;
    memset(&key, 0, sizeof(key));
    key.virtualWriter = virtualWriter;
    REDASkiplistNode *found = REDASkiplist_findNode(&keyedEntry->virtualWriters, &key);
    if (found != nullptr) {
        return static_cast<PRESCstReaderCollatorInstanceVirtualWriterEntry *>(found->userData);
    }
    const int32_t limit = self->property.virtualWriterPerInstanceAllocation.maximal;
    if (limit >= 0 && keyedEntry->virtualWriters.nodeCount >= limit) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "virtual writers per instance");
        *reason = PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_LIMIT;
        return nullptr;
    }
    PRESCstReaderCollatorInstanceVirtualWriterEntry *entry =
        static_cast<PRESCstReaderCollatorInstanceVirtualWriterEntry *>(
            REDAFastBufferPool_getBuffer(self->virtualWriterPerInstancePool, -1));
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "instance virtual writer entry");
        *reason = PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_RESOURCES;
        return nullptr;
    }
    memset(entry, 0, sizeof(*entry));
    entry->virtualWriter = virtualWriter;
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&keyedEntry->virtualWriters, &existed, entry, 0, 0) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "node");
        REDAFastBufferPool_returnBuffer(self->virtualWriterPerInstancePool, entry);
        *reason = PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_RESOURCES;
        return nullptr;
    }
    PRESReaderQueueVirtualReader *reader = static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader);
    if (reader != nullptr && PRESReaderQueueVirtualReader_isOdbcEnabled(reader)) {
        /* The writer's own numbers stand for this instance while the row is read or written. */
        REDASequenceNumber committed = virtualWriter->lastCommittedVirtualSn;
        REDASequenceNumber durable = virtualWriter->durableVirtualSn;
        memset(&virtualWriter->lastCommittedVirtualSn, 0, sizeof(virtualWriter->lastCommittedVirtualSn));
        memset(&virtualWriter->durableVirtualSn, 0, sizeof(virtualWriter->durableVirtualSn));
        QELBool restored = QEL_FALSE;
        if (!PRESReaderQueueVirtualReader_restoreVirtualWriter(reader, virtualWriter, &restored)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "restore virtual writer state");
        } else if (!restored) {
            if (!PRESReaderQueueVirtualReader_persistVirtualWriter(reader, virtualWriter, QEL_FALSE)) {
                QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(reader), PRES_RQ_LOG_TEXT_s,
                        "error persisting virtual wirter state");
            }
        } else {
            entry->lastCommittedVirtualSn = virtualWriter->lastCommittedVirtualSn;
            entry->durableVirtualSn = virtualWriter->durableVirtualSn;
        }
        virtualWriter->lastCommittedVirtualSn = committed;
        virtualWriter->durableVirtualSn = durable;
    }
    return entry;
}
