#include <string.h>

#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESCstReaderCollatorSample *PRESCstReaderCollatorDrop_sampleOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorSample *>(node);
}

/* An entry left without samples goes as in pruning, and is returned unless on loan. */
void PRESCstReaderCollatorDrop_emptyEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                          uint32_t *changes)
{
    PRESCstReaderCollator_unlinkPolledEntry(self, entry, changes);
    if (entry->loanCount > 0) {
        return;
    }
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    if (instance != nullptr) {
        PRESCstReaderCollator_removeInstanceIfUnused(self, instance);
    }
    PRESCstReaderCollator_returnCollatorEntry(self, entry);
}

/*
 * Drops an entry's samples with data while fewer than wanted are dropped and
 * the test lets them; a sample without data ends the entry when stopAtNoData.
 * A sample on loan is passed over: it frees no room until the loan ends, and
 * the reader would lose it and still have no room for the incoming sample.
 */
template <typename Eligible>
void PRESCstReaderCollatorDrop_fromEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry, int32_t wanted,
                                         int32_t *dropped, uint32_t *changes, QELBool stopAtNoData, Eligible eligible)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples);
    while (node != nullptr && *dropped < wanted) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorDrop_sampleOf(node);
        if (!sample->hasData) {
            if (stopAtNoData) {
                break;
            }
        } else if (sample->loanCount == 0 && eligible(entry)) {
            *dropped += PRESCstReaderCollator_dropPolledSample(self, entry, sample, changes);
        }
        node = next;
    }
    if (REDAInlineList_getSize(&entry->samples) == 0) {
        PRESCstReaderCollatorDrop_emptyEntry(self, entry, changes);
    }
}

PRESCstReaderCollatorEntry *PRESCstReaderCollatorDrop_oldestCounted(PRESCstReaderCollatorInstanceEntry *instance)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->entries); node != nullptr; node = node->next) {
        PRESCstReaderCollatorEntry *entry = reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
        if (entry->countedAsSample && REDAInlineList_getSize(&entry->samples) > 0) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace

QELBool PRESCstReaderCollator_dropCollatorEntries(PRESCstReaderCollator *self, uint32_t *readStateMask,
                                                  uint32_t *queryConditionChanges, int32_t *droppedCount,
                                                  const PRESCstReaderCollatorKeyHash *keyHash, int32_t wanted,
                                                  QELBool batch)
{
    int32_t dropped = 0;
    PRESCstReaderCollatorInstanceEntry *incoming = nullptr;
    if (keyHash != nullptr && keyHash->length != 0) {
        PRESCstReaderCollatorKeyHash lookUp = *keyHash;
        lookUp.kind = PRESCstReaderCollator_keyHashKind(
            self, (self->property.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2) != 0);
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &lookUp);
        incoming = keyedEntry != nullptr ? keyedEntry->instanceEntry : nullptr;
    }
    QELBool done = QEL_FALSE;
    PRESCstReaderCollatorEntry *oldest = incoming != nullptr && incoming->historyCount >= 1
                                             ? PRESCstReaderCollatorDrop_oldestCounted(incoming)
                                             : nullptr;
    if (oldest != nullptr) {
        /* An oldest entry from a batch holds several samples: only its first ones go, each counted. */
        if (batch || REDAInlineList_getSize(&oldest->samples) > 1) {
            PRESCstReaderCollatorDrop_fromEntry(self, oldest, wanted, &dropped, queryConditionChanges, QEL_FALSE,
                                                [](const PRESCstReaderCollatorEntry *) { return true; });
            done = QEL_TRUE;
        } else if (oldest->loanCount == 0) {
            oldest->firstSample.isRemoved = QEL_TRUE;
            PRESCstReaderCollator_leaveIndexes(self, &oldest->firstSample);
            PRESCstReaderCollator_unlinkPolledEntry(self, oldest, queryConditionChanges);
            --incoming->entryCount;
            --incoming->sampleCount;
            --self->remoteWriterSampleCount;
            PRESCstReaderCollator_removeInstanceIfUnused(self, incoming);
            PRESCstReaderCollator_returnCollatorEntry(self, oldest);
            dropped = 1;
            done = QEL_TRUE;
        }
        /* An oldest entry on loan stays, as in the walks below. */
    }
    if (!done) {
        /* Instances that keep more than one sample give first; the incoming one may give its last. */
        PRESCstReaderCollatorEntry *entry = self->entryListHead;
        while (entry != nullptr && dropped < wanted) {
            PRESCstReaderCollatorEntry *next = entry->nextPolled;
            PRESCstReaderCollatorDrop_fromEntry(
                self, entry, wanted, &dropped, queryConditionChanges, QEL_FALSE,
                [incoming](const PRESCstReaderCollatorEntry *candidate) {
                    const PRESCstReaderCollatorInstanceEntry *owner = candidate->instanceEntry;
                    return owner != nullptr &&
                           (owner->historyCount > 1 || (owner->historyCount == 1 && owner == incoming));
                });
            entry = next;
        }
        entry = self->entryListHead;
        while (entry != nullptr && dropped < wanted) {
            PRESCstReaderCollatorEntry *next = entry->nextPolled;
            PRESCstReaderCollatorDrop_fromEntry(self, entry, wanted, &dropped, queryConditionChanges, QEL_TRUE,
                                                [](const PRESCstReaderCollatorEntry *) { return true; });
            entry = next;
        }
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    if (droppedCount != nullptr) {
        *droppedCount = dropped;
    }
    return dropped == wanted ? QEL_TRUE : QEL_FALSE;
}

int32_t PRESCstReaderCollator_dropPolledSample(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                               PRESCstReaderCollatorSample *sample, uint32_t *changes)
{
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    PRESCstReaderCollator_removeSampleFromReadConditionCount(self, entry, sample);
    PRESCstReaderCollator_leaveQueryConditions(self, entry, sample, changes);
    PRESCstReaderCollator_leaveIndexes(self, sample);
    sample->isRemoved = QEL_TRUE;
    REDAInlineList_removeNodeEA(&sample->node);
    --self->entrySampleCount;
    if (instance != nullptr) {
        --instance->historyCount;
    }
    if (sample->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_READ && entry->readSampleCount > 0) {
        --entry->readSampleCount;
    }
    if (sample->loanCount > 0) {
        return 0;
    }
    PRESCstReaderCollator_returnQueueSample(self, entry, sample);
    if (entry->countedAsSample) {
        --self->cachedSampleCount;
        self->currentSampleCount = self->cachedSampleCount;
        --self->remoteWriterSampleCount;
    }
    if (instance != nullptr) {
        --instance->entryCount;
        if (entry->countedAsSample) {
            --instance->sampleCount;
        }
    }
    return 1;
}
