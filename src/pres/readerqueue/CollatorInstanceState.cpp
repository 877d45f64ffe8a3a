#include <string.h>

#include "mig/Rtps.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* Pruning may remove the instance it was restricted to: whether it is still registered under its key. */
QELBool PRESCstReaderCollatorInstanceState_isKept(const PRESCstReaderCollator *self,
                                                  const PRESCstReaderCollatorStoredKeyHash &key,
                                                  const PRESCstReaderCollatorInstanceEntry *instance)
{
    PRESCstReaderCollatorKeyedEntry *keyedEntry =
        PRESCstReaderCollator_keyedEntryOfNode(REDAHashedSkiplist_findNode(self->instanceList, &key), QEL_FALSE);
    return keyedEntry != nullptr && keyedEntry->instanceEntry == instance ? QEL_TRUE : QEL_FALSE;
}

/* Prunes the instance's entries after it changed to its current state; false when that removed the instance. */
QELBool PRESCstReaderCollatorInstanceState_purge(PRESCstReaderCollator *self,
                                                 PRESCstReaderCollatorInstanceEntry *instance,
                                                 const QELNtpTime *changeTime, const QELNtpTime *delay,
                                                 uint32_t *readStateMask, uint32_t *changes)
{
    const PRESCstReaderCollatorStoredKeyHash key = instance->keyedEntry->keyHash;
    uint32_t filter[4];
    PRESCstReaderCollator_keyHashFilter(filter, key);
    PRESCstReaderCollator_pruneAndUpdate(self, changeTime, 0, QEL_TRUE, filter, instance->instanceState, delay,
                                         QEL_FALSE, readStateMask, changes);
    return PRESCstReaderCollatorInstanceState_isKept(self, key, instance);
}

void PRESCstReaderCollatorInstanceState_forgetAdmission(PRESCstReaderCollatorInstanceEntry *instance)
{
    memset(&instance->lastAcceptedTime, 0, sizeof(instance->lastAcceptedTime));
}

/* A key record that never made it into the instance list goes back with everything registered on it. */
void PRESCstReaderCollatorInstanceState_undo(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry)
{
    PRESCstReaderCollator_dropInstanceEntry(self, keyedEntry);
    PRESCstReaderCollator_releaseKeyedEntry(self, keyedEntry, QEL_TRUE);
}

/* The first key record that the limits allow: a new one, or the oldest kept with minimum state. */
PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollatorInstanceState_takeKeyRecord(PRESCstReaderCollator *self)
{
    const int32_t total = PRESCstReaderCollatorProperty_getMaxTotalInstances(&self->property);
    if (total < 0 || self->instanceList->nodeCount < total || self->replacementInstance != nullptr) {
        void *keyedEntry = REDAFastBufferPool_getBuffer(self->instanceKeyPool, -1);
        if (keyedEntry == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
        }
        return static_cast<PRESCstReaderCollatorKeyedEntry *>(keyedEntry);
    }
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, PRES_RQ_LOG_EXCEEDED_MAX_s, "total instances");
    REDAInlineListNode *oldest = REDAInlineList_getFirst(&self->minimalStateInstances);
    if (oldest == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "unexpected error");
        return nullptr;
    }
    PRESCstReaderCollatorKeyedEntry *keyedEntry = reinterpret_cast<PRESCstReaderCollatorKeyedEntry *>(oldest);
    const PRESCstReaderCollatorStoredKeyHash key = keyedEntry->keyHash;
    const PRESCstReaderCollatorStoredKeyHash secondary = keyedEntry->secondaryKeyHash;
    if (!PRESCstReaderCollator_removeInstanceEntry(self, &key, &secondary, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "InstanceEntry");
        return nullptr;
    }
    return keyedEntry;
}

/* Destination order by source timestamp restores the instance's last stamp, or stores it for a new key. */
void PRESCstReaderCollatorInstanceState_restore(PRESCstReaderCollator *self,
                                                PRESCstReaderCollatorKeyedEntry *keyedEntry)
{
    PRESReaderQueueVirtualReader *reader = PRESCstReaderCollator_instanceStateReader(self);
    if (reader == nullptr) {
        return;
    }
    PRESReaderQueueVirtualReaderInstanceEntry stored;
    PRESCstReaderCollator_instanceStateRecord(&stored, keyedEntry);
    QELBool found = QEL_FALSE;
    if (!PRESReaderQueueVirtualReader_restoreInstanceEntry(reader, &stored, &found)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "restore instance state");
        return;
    }
    if (found) {
        keyedEntry->lastSourceTimestamp = stored.sourceTimestamp;
        return;
    }
    stored.sourceTimestamp = keyedEntry->lastSourceTimestamp;
    if (!PRESReaderQueueVirtualReader_persistInstanceEntry(reader, &stored, QEL_FALSE)) {
        QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(reader), PRES_RQ_LOG_FAILURE_s,
                "persist instance state");
    }
}

QELBool PRESCstReaderCollatorInstanceState_hasKeyHash(const PRESCstReaderCollatorKeyHash &keyHash)
{
    return keyHash.kind != PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE && keyHash.length != 0 ? QEL_TRUE : QEL_FALSE;
}

/* Files the key record under the entry's secondary key hash; a refusal only costs the second way in. */
void PRESCstReaderCollatorInstanceState_addSecondary(PRESCstReaderCollator *self,
                                                     PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                                     const PRESCstReaderCollatorKeyHash *secondaryKey)
{
    if (self->secondaryInstanceList == nullptr || secondaryKey == nullptr || secondaryKey->length == 0) {
        return;
    }
    PRESCstReaderCollator_storeKeyHash(&keyedEntry->secondaryKeyHash, secondaryKey);
    QELBool existed = QEL_FALSE;
    if (REDAHashedSkiplist_assertNodeEA(self->secondaryInstanceList, &existed, &keyedEntry->secondaryKeyHash, 0) ==
            nullptr ||
        existed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "secondary node");
        memset(&keyedEntry->secondaryKeyHash, 0, sizeof(keyedEntry->secondaryKeyHash));
    }
}

/*
 * A reader of both representations files an instance first heard in XCDR2 under its XCDR key hash too: an XCDR
 * writer that never wrote the instance may dispose or unregister it by that key hash alone, and must find it.
 */
void PRESCstReaderCollatorInstanceState_addXcdrKeyHash(PRESCstReaderCollator *self,
                                                       PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                                       const void *userSample)
{
    if (self->secondaryInstanceList == nullptr || keyedEntry->secondaryKeyHash.length != 0 || userSample == nullptr ||
        self->typePlugin->instance_to_keyhash == nullptr) {
        return;
    }
    MIGRtpsKeyHash wire;
    memset(&wire, 0, sizeof(wire));
    if (!self->typePlugin->instance_to_keyhash(self->typePluginEndpointData, &wire, userSample,
                                               QEL_CDR_ENCAPSULATION_ID_CDR_BE)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_FAILURE_s, "instance to keyhash");
        return;
    }
    PRESCstReaderCollatorKeyHash xcdr;
    memset(&xcdr, 0, sizeof(xcdr));
    xcdr.length = wire.length > 16 ? 16 : wire.length;
    memcpy(xcdr.value, wire.value, xcdr.length);
    xcdr.kind = PRESCstReaderCollator_keyHashKind(self, QEL_FALSE);
    PRESCstReaderCollatorInstanceState_addSecondary(self, keyedEntry, &xcdr);
}

} // namespace

PRESReaderQueueVirtualReader *PRESCstReaderCollator_instanceStateReader(const PRESCstReaderCollator *self)
{
    PRESReaderQueueVirtualReader *reader = static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader);
    if (self->property.destinationOrder.kind != PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE ||
        self->virtualWriterList == nullptr || reader == nullptr ||
        !PRESReaderQueueVirtualReader_isOdbcEnabled(reader)) {
        return nullptr;
    }
    return reader;
}

void PRESCstReaderCollator_instanceStateRecord(PRESReaderQueueVirtualReaderInstanceEntry *stored,
                                               const PRESCstReaderCollatorKeyedEntry *keyedEntry)
{
    memset(stored, 0, sizeof(*stored));
    memcpy(stored->keyHash, keyedEntry->keyHash.value, sizeof(stored->keyHash));
    stored->keyHashLength = keyedEntry->keyHash.length;
    stored->sourceTimestamp = keyedEntry->lastSourceTimestamp;
}

void PRESCstReaderCollator_keyHashFilter(uint32_t *filter, const PRESCstReaderCollatorStoredKeyHash &key)
{
    for (int i = 0; i < 4; ++i) {
        const unsigned char *octets = key.value + 4 * i;
        filter[i] = ((uint32_t)octets[0] << 24) | ((uint32_t)octets[1] << 16) | ((uint32_t)octets[2] << 8) |
                    (uint32_t)octets[3];
    }
}

void PRESCstReaderCollator_handOverOwnership(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                             const PRESCstReaderCollatorRemoteWriterQueue *writer)
{
    if (self->property.ownershipKind != 1 /* exclusive */ ||
        !MIGRtpsGuid_equals(&instance->ownerGuid, &writer->writerGuid)) {
        return;
    }
    if (self->hasDeadline) {
        PRESCstReaderCollator_electInstanceOwner(instance, QEL_FALSE);
        return;
    }
    memset(&instance->ownerGuid, 0, sizeof(instance->ownerGuid));
    memset(&instance->ownerVirtualGuid, 0, sizeof(instance->ownerVirtualGuid));
    instance->ownerStrength = PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH;
}

namespace {

/* The key record and registration of a new instance; an instance chosen for replacement stays chosen. */
PRESCstReaderCollatorKeyedEntry *
PRESCstReaderCollatorInstanceState_add(const PRESCstReaderCollatorKeyHash *keyHash, PRESCstReaderCollator *self,
                                       const PRESCstReaderCollatorKeyHash *secondaryKey, QELBool hasData,
                                       const void *userSample, const QELNtpTime *now)
{
    const int32_t limit = self->property.instanceAllocation.maximal;
    if (limit >= 0 && self->registeredInstanceCount >= limit) {
        PRESCstReaderCollator_pruneAndUpdate(self, now, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, nullptr, nullptr);
        if (self->registeredInstanceCount >= limit) {
            self->replacementInstance = PRESCstReaderCollator_getReplaceableAliveInstance(self);
            if (self->replacementInstance == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "total registered instances");
                return nullptr;
            }
        }
    }
    PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollatorInstanceState_takeKeyRecord(self);
    if (keyedEntry == nullptr) {
        return nullptr;
    }
    memset(keyedEntry, 0, sizeof(*keyedEntry));
    PRESCstReaderCollator_storeKeyHash(&keyedEntry->keyHash, keyHash);
    if (!REDASkiplist_init(&keyedEntry->virtualWriters, &self->instanceVirtualWriterListDescription,
                           PRESCstReaderCollator_compareInstanceVirtualWriter, nullptr, 0, 0)) {
        REDAFastBufferPool_returnBuffer(self->instanceKeyPool, keyedEntry);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_INIT_s, "entry skiplist");
        return nullptr;
    }
    if (PRESCstReaderCollator_addRegisteredInstanceEntry(self, keyedEntry, hasData, now, userSample) == nullptr) {
        REDASkiplist_finalize(&keyedEntry->virtualWriters);
        REDAFastBufferPool_returnBuffer(self->instanceKeyPool, keyedEntry);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "registered instance");
        return nullptr;
    }
    QELBool existed = QEL_FALSE;
    if (REDAHashedSkiplist_assertNodeEA(self->instanceList, &existed, &keyedEntry->keyHash, 0) == nullptr) {
        PRESCstReaderCollatorInstanceState_undo(self, keyedEntry);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "node");
        return nullptr;
    }
    if (existed) {
        PRESCstReaderCollatorInstanceState_undo(self, keyedEntry);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ALREADY_CREATED_s, "node");
        return nullptr;
    }
    PRESCstReaderCollatorInstanceState_addSecondary(self, keyedEntry, secondaryKey);
    PRESCstReaderCollatorInstanceState_restore(self, keyedEntry);
    return keyedEntry;
}

} // namespace

PRESCstReaderCollatorKeyedEntry *
PRESCstReaderCollator_addInstanceEntry(const PRESCstReaderCollatorKeyHash *keyHash, PRESCstReaderCollator *self,
                                       const PRESCstReaderCollatorKeyHash *secondaryKey, QELBool hasData,
                                       const void *userSample, const QELNtpTime *now)
{
    PRESCstReaderCollatorKeyedEntry *keyedEntry =
        PRESCstReaderCollatorInstanceState_add(keyHash, self, secondaryKey, hasData, userSample, now);
    /*
     * The alive instance chosen to make room goes once the new one is registered, and the choice with it either
     * way: the limit holds again for the next instance. Its key stays with minimum state while the key records
     * allow it.
     */
    PRESCstReaderCollatorKeyedEntry *replaced = self->replacementInstance;
    self->replacementInstance = nullptr;
    if (keyedEntry != nullptr && replaced != nullptr) {
        const int32_t total = PRESCstReaderCollatorProperty_getMaxTotalInstances(&self->property);
        const QELBool full = total >= 0 && self->instanceList->nodeCount > total;
        if (!PRESCstReaderCollator_removeInstance(self, replaced, full)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "instance");
        }
    }
    return keyedEntry;
}

PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_assertInstance(
    PRESCstReaderCollatorKeyedEntry *known, const QELNtpTime *now, PRESCstReaderCollator *self, QELBool *existed,
    QELBool *registered, PRESCstReaderCollatorEntry *entry, const MIGRtpsGuid *anonymousWriterGuid, QELBool doRegister)
{
    if (existed != nullptr) {
        *existed = QEL_FALSE;
    }
    if (registered != nullptr) {
        *registered = QEL_FALSE;
    }
    const QELBool hasData = entry->hasData || entry->hasKey ? QEL_TRUE : QEL_FALSE;
    /* A batch entry's samples come from the pool: its first listed sample carries the key, not the embedded one. */
    const PRESCstReaderCollatorSample *first =
        reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineList_getFirst(&entry->samples));
    const void *userSample = hasData && first != nullptr ? first->userSample : nullptr;
    const QELBool hasSecondary = PRESCstReaderCollatorInstanceState_hasKeyHash(entry->secondaryKeyHash);
    PRESCstReaderCollatorKeyedEntry *keyedEntry = known;
    if (keyedEntry == nullptr) {
        if (PRESCstReaderCollatorInstanceState_hasKeyHash(entry->keyHash)) {
            keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &entry->keyHash);
        } else {
            keyedEntry = hasSecondary ? PRESCstReaderCollator_findKeyedEntry(self, &entry->secondaryKeyHash) : nullptr;
            if (keyedEntry == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_FAILURE_s, "keyhash not available, dropping the sample...");
                return nullptr;
            }
            if (keyedEntry->keyHash.length != 0) {
                PRESCstReaderCollator_copyPrimaryKeyHash(self, &entry->keyHash, keyedEntry);
            }
        }
    }
    if (keyedEntry == nullptr) {
        keyedEntry = PRESCstReaderCollator_addInstanceEntry(
            &entry->keyHash, self, hasSecondary ? &entry->secondaryKeyHash : nullptr, hasData, userSample, now);
        if (keyedEntry == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ADD_s, "instance entry");
            return nullptr;
        }
    } else {
        if (existed != nullptr) {
            *existed = QEL_TRUE;
        }
        if (hasSecondary && keyedEntry->secondaryKeyHash.length == 0) {
            PRESCstReaderCollatorInstanceState_addSecondary(self, keyedEntry, &entry->secondaryKeyHash);
        }
        if (doRegister) {
            if (keyedEntry->instanceEntry == nullptr) {
                if (PRESCstReaderCollator_addRegisteredInstanceEntry(self, keyedEntry, hasData, now, userSample) ==
                    nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ADD_s, "instance entry");
                    return nullptr;
                }
            } else if (registered != nullptr) {
                *registered = QEL_TRUE;
            }
        }
    }
    PRESCstReaderCollatorInstanceState_addXcdrKeyHash(self, keyedEntry, userSample);
    if (keyedEntry->instanceEntry != nullptr) {
        /* A new sample is its owner's to judge again: the instance no longer goes when the earlier ones come back. */
        keyedEntry->instanceEntry->endOnceReturned = QEL_FALSE;
    }
    if (!doRegister) {
        return keyedEntry;
    }
    PRESCstReaderCollatorInstanceEntry *instance = keyedEntry->instanceEntry;
    if (instance->serializedKey == nullptr && hasData) {
        switch (self->keyKind) {
        case PRES_CST_READER_COLLATOR_KEY_KIND_NONE:
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
            return nullptr;
        case PRES_CST_READER_COLLATOR_KEY_KIND_HASH:
            instance->serializedKey = keyedEntry->keyHash.value;
            instance->serializedKeyLength = 0;
            break;
        default:
            if (self->serializedKeyPool != nullptr && !PRESCstReaderCollator_serializeKey(self, instance, userSample)) {
                return nullptr;
            }
            break;
        }
    }
    if (anonymousWriterGuid != nullptr) {
        instance->registeringWriterGuid = *anonymousWriterGuid;
    }
    return keyedEntry;
}

QELBool PRESCstReaderCollator_removeRemoteWriterInstance(PRESCstReaderCollatorInstanceEntry *instance,
                                                         PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                         const QELNtpTime *sourceTimestamp, const QELNtpTime *now,
                                                         const QELNtpTime *changeTime, uint32_t *readStateMask,
                                                         uint32_t *queryConditionChanges, const void *signature)
{
    PRESCstReaderCollatorInstanceWriter *node = PRESCstReaderCollator_findInstanceWriter(instance, writer);
    if (node == nullptr) {
        return QEL_FALSE;
    }
    REDAInlineList_removeNodeEA(&node->node);
    REDAFastBufferPool_returnBuffer(self->remoteWriterPerInstancePool, node);
    QELBool changed = QEL_FALSE;
    if (writer->alive && instance->aliveWriterCount > 0 && --instance->aliveWriterCount == 0 &&
        (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE ||
         (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED &&
          self->property.propagateUnregisterOfDisposedInstances))) {
        if (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED) {
            PRESCstReaderCollator_removeNotAliveSample(self, instance, queryConditionChanges);
            instance->disposedGenerationCount = PRESReaderQueue_nextGeneration(instance->disposedGenerationCount);
        } else {
            instance->stateChangeTime = *changeTime;
        }
        PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
            self, instance, instance->viewState, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS,
            queryConditionChanges, "removeRemoteWriterInstance ALIVE->NO_WRITERS");
        PRESCstReaderCollator_updateIndexManager(instance, self);
        PRESCstReaderCollator_addNotAliveSample(self, instance, queryConditionChanges, sourceTimestamp, now, changeTime,
                                                &writer->writerGuid, &writer->virtualGuid, nullptr, signature);
        changed = QEL_TRUE;
        if (!PRESCstReaderCollatorInstanceState_purge(self, instance, changeTime,
                                                      &self->property.autopurgeNoWriterSamplesDelay, readStateMask,
                                                      queryConditionChanges)) {
            return changed;
        }
        PRESCstReaderCollatorInstanceState_forgetAdmission(instance);
    }
    PRESCstReaderCollator_handOverOwnership(self, instance, writer);
    PRESCstReaderCollator_removeInstanceIfUnused(self, instance);
    return changed;
}

void PRESCstReaderCollator_handleDisposeUnregisterActions(PRESCstReaderCollator *self, uint32_t *queryConditionChanges,
                                                          PRESCstReaderCollatorInstanceEntry *instance,
                                                          PRESCstReaderCollatorEntry *entry, const QELNtpTime *now,
                                                          const QELNtpTime *changeTime,
                                                          PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                          uint32_t *readStateMask)
{
    const PRESCstReaderCollatorSample &first = entry->firstSample;
    const QELNtpTime *sourceTimestamp = first.hasSourceTimestamp ? &first.sourceTimestamp : nullptr;
    const int32_t change = entry->instanceStateChange;
    const QELBool unregisters = writer != nullptr && change == 3 ? QEL_TRUE : QEL_FALSE;
    if (change == 1) {
        if (writer != nullptr) {
            PRESCstReaderCollator_removeRemoteWriterInstance(instance, self, writer, sourceTimestamp, now, changeTime,
                                                             readStateMask, queryConditionChanges, entry->signature);
        }
        return;
    }
    if ((change & 2) == 0) {
        return;
    }
    const QELBool propagate = self->property.propagateDisposeOfUnregisteredInstances;
    if ((instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE || propagate) &&
        instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED) {
        if (propagate && instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS) {
            PRESCstReaderCollator_removeNotAliveSample(self, instance, queryConditionChanges);
            instance->noWritersGenerationCount = PRESReaderQueue_nextGeneration(instance->noWritersGenerationCount);
            if (instance->viewState != PRES_CST_READER_COLLATOR_VIEW_STATE_NEW) {
                PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
                    self, instance, PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, instance->instanceState,
                    queryConditionChanges, "handleDisposeUnregisterActions NO_WRITERS->NEW");
            }
        }
        PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
            self, instance, instance->viewState, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED,
            queryConditionChanges, "handleDisposeUnregisterActions ->DISPOSED");
        instance->stateChangeTime = *changeTime;
        PRESCstReaderCollator_updateIndexManager(instance, self);
        PRESCstReaderCollator_addNotAliveSample(self, instance, queryConditionChanges, sourceTimestamp, now, changeTime,
                                                writer != nullptr ? &writer->writerGuid : nullptr,
                                                writer != nullptr ? &writer->virtualGuid : nullptr, entry,
                                                entry->signature);
        const PRESCstReaderCollatorStoredKeyHash key = instance->keyedEntry->keyHash;
        if (unregisters) {
            PRESCstReaderCollator_removeRemoteWriterInstance(instance, self, writer, sourceTimestamp, now, changeTime,
                                                             readStateMask, queryConditionChanges, entry->signature);
            if (!PRESCstReaderCollatorInstanceState_isKept(self, key, instance)) {
                return;
            }
        }
        if (PRESCstReaderCollatorInstanceState_purge(self, instance, changeTime,
                                                     &self->property.autopurgeDisposedSamplesDelay, readStateMask,
                                                     queryConditionChanges)) {
            PRESCstReaderCollatorInstanceState_forgetAdmission(instance);
        }
    } else if (unregisters) {
        PRESCstReaderCollator_removeRemoteWriterInstance(instance, self, writer, sourceTimestamp, now, changeTime,
                                                         readStateMask, queryConditionChanges, entry->signature);
    }
}
