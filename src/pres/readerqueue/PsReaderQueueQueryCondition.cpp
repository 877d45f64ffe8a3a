#include <string.h>

#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueSerializedFilterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

const uint32_t kPsQueryKindJava = 0x4A415641u;

bool PsQuery_serializedKind(const PRESPsReaderQueue *self)
{
    const uint32_t kind = self->typePlugin->kind;
    return kind == PRES_TYPEPLUGIN_KIND_SERIALIZED || kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ||
           kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA1 || kind == kPsQueryKindJava || self->filterOnSerializedOnly;
}

/* One more accepted sample in that state; the change set hears of a state the slot had no sample in. */
void PsQuery_count(PRESPsReaderQueue *self, int32_t slot, int32_t sampleState,
                   PRESReaderQueueQueryConditionChanges *changes)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
    int32_t &count = sampleState == PRES_PS_READER_QUEUE_SAMPLE_STATE_READ ? s.readCount : s.notReadCount;
    if (count++ == 0 && changes != nullptr) {
        changes->changedMask |= 1u << slot;
        changes->stateMasks[slot] = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                                          self->instanceState, self->kind);
    }
}

/* The filter on the sample's serialized form; -1 when it could not be serialized. */
int PsQuery_evaluateSerialized(PRESPsReaderQueue *self, PRESPsReaderQueueQueryConditionContentFilterEntry &s,
                               PRESReaderQueueSample *sample, PRESPsReaderQueueSerializationBuffer *shared,
                               const PRESFilterSampleInfo *origin)
{
    PRESTypePlugin *plugin = self->typePlugin;
    const bool serializedData = plugin->kind == PRES_TYPEPLUGIN_KIND_SERIALIZED;
    unsigned char *buffer = nullptr;
    int32_t length = 0;
    if (shared != nullptr && !serializedData) {
        buffer = shared->buffer;
        length = shared->length;
    } else {
        int32_t wanted = -1;
        if (!serializedData && plugin->get_serialized_sample_size != nullptr) {
            wanted = static_cast<int32_t>(
                plugin->get_serialized_sample_size(self->typePluginEndpointData, QEL_TRUE, 1, 0, sample->data));
        }
        buffer =
            static_cast<unsigned char *>(PRESPsReaderQueue_getSerializationBuffer(wanted, sample->data, self, &length));
    }
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_QUERY_CONDITION_MEMORY);
        return -1;
    }
    const bool own = buffer == self->serializedSampleBuffer || serializedData || (shared != nullptr && !serializedData);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    int result = 0;
    bool readable = true;
    if (serializedData) {
        /*
         * The kept payload is read as its header says: byte order, encoding version, alignment from its end. One
         * whose header names no encoding we read (kept while no condition asked) does not pass; the others are
         * still judged.
         */
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(buffer), length);
        if (!QELCdrStream_readEncapsulationHeader(&stream)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize encapsulation");
            readable = false;
        }
    } else {
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(buffer), length);
        if (!PRESReaderQueue_serializeForFilter(__func__, plugin, self->typePluginEndpointData,
                                                self->property.dataRepresentationMask, sample->data, &stream)) {
            result = -1;
        }
    }
    if (result == 0 && readable && s.evaluateSerialized != nullptr &&
        s.evaluateSerialized(s.filterContext, s.filterData, s.filterParameters, &stream, origin)) {
        result = 1;
    }
    if (!own) {
        QELOsapiHeap_freeBufferAligned(buffer);
    }
    return result;
}

} // namespace

void PRESPsReaderQueue_setQueryCondition(PRESPsReaderQueue *self, int32_t slot, void *filterContext,
                                         void *filterParameters, PRESPsReaderQueueQueryEvaluateFunction evaluate,
                                         PRESPsReaderQueueQueryEvaluateSerializedFunction evaluateSerialized,
                                         void *filterData, void *filterWord, QELBool evaluateOnSerialized,
                                         PRESReaderQueueQueryConditionChanges *changes)
{
    /*
     * A slot installed again (its condition's parameters changed) first lets go of the old filter's member nodes:
     * left on the samples, they would outlive the slot's list and be counted on top of the new filter's.
     */
    PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
    uint32_t before = 0;
    if ((self->installedQueryConditionMask & (1u << slot)) != 0) {
        before = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                       self->instanceState, self->kind);
        PRESPsReaderQueue_removeQueryCondition(self, slot);
    }
    s.filterContext = filterContext;
    s.filterParameters = filterParameters;
    s.evaluate = evaluate;
    s.evaluateSerialized = evaluateSerialized;
    s.filterData = filterData;
    s.filterWord = filterWord;
    s.evaluateOnSerialized = evaluateOnSerialized;
    s.readCount = 0;
    s.notReadCount = 0;
    memset(&s.members, 0, sizeof(s.members));
    self->installedQueryConditionMask |= 1u << slot;
    if (changes != nullptr) {
        PRESPsReaderQueue_initializeQueryConditionInventory(self, slot, changes);
        /* The inventory only hears of states rising from none: states the old filter's samples held may have gone. */
        const uint32_t after = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                                     self->instanceState, self->kind);
        if (after != before) {
            changes->changedMask |= 1u << slot;
            changes->stateMasks[slot] = after;
        }
    }
}

void PRESPsReaderQueue_removeQueryCondition(PRESPsReaderQueue *self, int32_t slot)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
    s.filterParameters = nullptr;
    s.evaluate = nullptr;
    s.evaluateSerialized = nullptr;
    self->installedQueryConditionMask &= ~(1u << slot);
    s.readCount = 0;
    s.notReadCount = 0;
    PRESPsReaderQueue_clearQueryFilterQueue(self, slot);
}

namespace {

/*
 * The buffer the slot's serialized evaluations share: the queue's own when
 * large enough, else one the caller frees (allocated set). False when it
 * was needed and could not be had.
 */
bool PsQuery_borrowBuffer(PRESPsReaderQueue *self, QELBool evaluateOnSerialized,
                          PRESPsReaderQueueSerializationBuffer *shared, bool *allocated)
{
    shared->length = 0;
    shared->buffer = nullptr;
    *allocated = false;
    if (!PsQuery_serializedKind(self) || !evaluateOnSerialized || self->serializedSampleBufferSize >= 0 ||
        self->typePlugin->kind == PRES_TYPEPLUGIN_KIND_SERIALIZED) {
        return true;
    }
    if (self->serializedSampleBuffer != nullptr && self->serializedSampleBufferSize >= self->serializedSampleMaxSize) {
        shared->buffer = self->serializedSampleBuffer;
    } else {
        QELOsapiHeap_allocateBufferAligned(&shared->buffer, self->serializedSampleMaxSize, 4);
        if (shared->buffer == nullptr) {
            return false;
        }
        *allocated = true;
    }
    shared->length = self->serializedSampleMaxSize;
    return true;
}

} // namespace

void PRESPsReaderQueue_initializeQueryConditionInventory(PRESPsReaderQueue *self, int32_t slot,
                                                         PRESReaderQueueQueryConditionChanges *changes)
{
    changes->stateMasks[slot] = 0;
    PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
    PRESPsReaderQueueSerializationBuffer shared;
    bool allocated = false;
    if (!PsQuery_borrowBuffer(self, s.evaluateOnSerialized, &shared, &allocated)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "buffer");
        return;
    }
    REDASequenceNumber_plusplus(&self->queryConditionEpoch);
    for (PRESPsReaderQueueEntry *entry = self->entryListHead; entry != nullptr; entry = entry->queueNext) {
        if (!PRESPsReaderQueue_evaluateEntryForQueryCondition(changes, shared.buffer != nullptr ? &shared : nullptr,
                                                              slot, self, entry)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "evaluate sample for query condition");
            break;
        }
        entry->queryConditionEpoch = self->queryConditionEpoch;
    }
    if (self->notAliveSample.present) {
        PsQuery_count(self, slot, self->notAliveSample.sampleState, changes);
    }
    if (allocated) {
        QELOsapiHeap_freeBufferAligned(shared.buffer);
    }
}

void PRESPsReaderQueue_evaluateAdmittedEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                             PRESReaderQueueQueryConditionChanges *changes)
{
    if (self->installedQueryConditionMask == 0) {
        return;
    }
    QELBool anySerialized = QEL_FALSE;
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) != 0 &&
            self->queryConditionFilterInfo[slot].evaluateOnSerialized) {
            anySerialized = QEL_TRUE;
        }
    }
    PRESPsReaderQueueSerializationBuffer shared;
    bool allocated = false;
    if (!PsQuery_borrowBuffer(self, anySerialized, &shared, &allocated)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_QUERY_CONDITION_MEMORY);
        return;
    }
    PRESReaderQueueQueryConditionChanges ignored;
    if (changes == nullptr) {
        memset(&ignored, 0, sizeof(ignored));
        changes = &ignored;
    }
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) == 0) {
            continue;
        }
        if (!PRESPsReaderQueue_evaluateEntryForQueryCondition(changes, shared.buffer != nullptr ? &shared : nullptr,
                                                              slot, self, entry)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "evaluate sample for query condition");
            break;
        }
    }
    entry->queryConditionEpoch = self->queryConditionEpoch;
    if (allocated) {
        QELOsapiHeap_freeBufferAligned(shared.buffer);
    }
}

QELBool PRESPsReaderQueue_evaluateEntryForQueryCondition(PRESReaderQueueQueryConditionChanges *changes,
                                                         PRESPsReaderQueueSerializationBuffer *buffer, int32_t slot,
                                                         PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
    const uint32_t bit = 1u << slot;
    if (REDASequenceNumber_compare(&entry->queryConditionEpoch, &self->queryConditionEpoch) != 0) {
        const bool serialized = s.evaluateOnSerialized && PsQuery_serializedKind(self);
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
            if (!sample->hasData) {
                continue;
            }
            sample->queryConditionMask &= ~bit;
            PRESFilterSampleInfo origin;
            PRESPsReaderQueue_fillSampleOriginI(&origin, sample);
            if (serialized) {
                const int passed = PsQuery_evaluateSerialized(self, s, sample, buffer, &origin);
                if (passed < 0) {
                    return QEL_FALSE;
                }
                if (passed > 0) {
                    sample->queryConditionMask |= bit;
                }
            } else if (s.evaluate != nullptr &&
                       s.evaluate(s.filterContext, s.filterData, s.filterParameters, sample->data, &origin)) {
                sample->queryConditionMask |= bit;
            }
        }
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
        if (!sample->hasData || (sample->queryConditionMask & bit) == 0) {
            continue;
        }
        PsQuery_count(self, slot, sample->sampleState, changes);
        if (!PRESPsReaderQueue_addSampleToQueryFilterQueueFnc(self, sample, slot)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
