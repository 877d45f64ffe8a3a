#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

void PRESCstReaderCollatorReadCondition_countIn(PRESCstReaderCollator *self, int32_t index)
{
    if (self->readStateCounts[index]++ == 0) {
        self->readStateMask |= 1u << index;
    }
}

void PRESCstReaderCollatorReadCondition_countOut(PRESCstReaderCollator *self, int32_t index)
{
    if (self->readStateCounts[index] > 0 && --self->readStateCounts[index] == 0) {
        self->readStateMask &= ~(1u << index);
    }
}

/* The instance's contribution of one kind of sample leaves its class. */
void PRESCstReaderCollatorReadCondition_leave(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                              int32_t sampleState)
{
    int32_t *count =
        sampleState == PRES_READER_QUEUE_SAMPLE_STATE_READ ? &instance->readEntryCount : &instance->notReadEntryCount;
    if (*count > 0 && --*count == 0) {
        PRESCstReaderCollatorReadCondition_countOut(
            self,
            PRESCstReaderCollator_getReadStateClass(self, sampleState, instance->viewState, instance->instanceState));
    }
}

int32_t PRESCstReaderCollatorReadCondition_unread(const PRESCstReaderCollatorEntry *entry)
{
    return REDAInlineList_getSize(&entry->samples) - entry->readSampleCount;
}

} // namespace

int32_t PRESCstReaderCollator_getReadStateClass(const PRESCstReaderCollator *self, int32_t sampleState,
                                                int32_t viewState, int32_t instanceState)
{
    int32_t index = (sampleState == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ ? 1 : 0) + (viewState * 2 - 2) +
                    (instanceState & 6) * 2;
    return self->kind == 2 ? index + 12 : index;
}

void PRESCstReaderCollator_incrementReadConditionNotReadCount(PRESCstReaderCollator *self,
                                                              PRESCstReaderCollatorEntry *entry)
{
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    if (instance == nullptr || REDAInlineList_getSize(&entry->samples) == 0) {
        return;
    }
    if (instance->notReadEntryCount++ == 0) {
        PRESCstReaderCollatorReadCondition_countIn(
            self, PRESCstReaderCollator_getReadStateClass(self, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ,
                                                          instance->viewState, instance->instanceState));
    }
}

void PRESCstReaderCollator_decrementReadConditionCounts(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry)
{
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    if (instance == nullptr) {
        return;
    }
    if (PRESCstReaderCollatorReadCondition_unread(entry) > 0) {
        PRESCstReaderCollatorReadCondition_leave(self, instance, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ);
    }
    if (entry->readSampleCount > 0) {
        PRESCstReaderCollatorReadCondition_leave(self, instance, PRES_READER_QUEUE_SAMPLE_STATE_READ);
    }
}

void PRESCstReaderCollator_removeSampleFromReadConditionCount(PRESCstReaderCollator *self,
                                                              PRESCstReaderCollatorEntry *entry,
                                                              const PRESCstReaderCollatorSample *sample)
{
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    if (instance == nullptr) {
        return;
    }
    if (sample->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_READ
            ? entry->readSampleCount == 1
            : PRESCstReaderCollatorReadCondition_unread(entry) == 1) {
        PRESCstReaderCollatorReadCondition_leave(self, instance, sample->sampleState);
    }
}

void PRESCstReaderCollator_xferInstanceStateInReadConditionCount(PRESCstReaderCollator *self,
                                                                 PRESCstReaderCollatorInstanceEntry *instance,
                                                                 int32_t viewState, int32_t instanceState,
                                                                 uint32_t *queryConditionChanges,
                                                                 const char *transition)
{
    if (instance->viewState == 0 || instance->instanceState == 0 || viewState == 0 || instanceState == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_ss, "Illegal state change requested ", transition);
    } else {
        const int32_t states[] = {PRES_READER_QUEUE_SAMPLE_STATE_READ, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ};
        const int32_t counts[] = {instance->readEntryCount, instance->notReadEntryCount};
        for (int i = 0; i < 2; ++i) {
            if (counts[i] > 0) {
                PRESCstReaderCollatorReadCondition_countOut(
                    self, PRESCstReaderCollator_getReadStateClass(self, states[i], instance->viewState,
                                                                  instance->instanceState));
                PRESCstReaderCollatorReadCondition_countIn(
                    self, PRESCstReaderCollator_getReadStateClass(self, states[i], viewState, instanceState));
            }
        }
    }
    PRESCstReaderCollator_xferInstanceStateInQueryConditionCounts(self, instance, viewState, instanceState,
                                                                  queryConditionChanges, transition);
    PRESCstReaderCollatorKeyedEntry *keyedEntry = instance->keyedEntry;
    const bool wasDisposed = instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED;
    const bool isDisposed = instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED;
    if (keyedEntry != nullptr && isDisposed && !wasDisposed) {
        REDAInlineList_removeNodeEA(&keyedEntry->node);
        REDAInlineList_addNodeToBackEA(&self->disposedInstances, &keyedEntry->node);
    } else if (keyedEntry != nullptr && wasDisposed && !isDisposed &&
               keyedEntry->node.list == &self->disposedInstances) {
        REDAInlineList_removeNodeEA(&keyedEntry->node);
    }
    instance->viewState = viewState;
    instance->instanceState = instanceState;
}

uint32_t PRESCstReaderCollator_getReadStateMask(const PRESCstReaderCollator *self)
{
    return self->readStateMask;
}

void PRESCstReaderCollator_markSampleRead(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry)
{
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    const bool firstRead = entry->readSampleCount++ == 0;
    if (instance == nullptr) {
        return;
    }
    if (firstRead && instance->readEntryCount++ == 0) {
        PRESCstReaderCollatorReadCondition_countIn(
            self, PRESCstReaderCollator_getReadStateClass(self, PRES_READER_QUEUE_SAMPLE_STATE_READ,
                                                          instance->viewState, instance->instanceState));
    }
    if (PRESCstReaderCollatorReadCondition_unread(entry) == 0) {
        PRESCstReaderCollatorReadCondition_leave(self, instance, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ);
    }
}

void PRESCstReaderCollator_unmarkSampleRead(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry)
{
    if (entry->readSampleCount > 0 && --entry->readSampleCount == 0 && entry->instanceEntry != nullptr) {
        PRESCstReaderCollatorReadCondition_leave(self, entry->instanceEntry, PRES_READER_QUEUE_SAMPLE_STATE_READ);
    }
}
