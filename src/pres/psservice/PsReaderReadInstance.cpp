#include <string.h>

#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/CollatorQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

bool psInstanceGuidIsZero(const MIGRtpsGuid *guid)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(guid, &zero, sizeof(zero)) == 0;
}

PRESCstReaderCollatorKeyHash psInstanceKeyHashOf(const PRESReaderQueueSampleInfoHandle *handle)
{
    PRESCstReaderCollatorKeyHash keyHash = {};
    memcpy(keyHash.value, handle->value, sizeof(keyHash.value));
    keyHash.length = handle->length < 0 || handle->length > 16 ? 16u : (uint32_t)handle->length;
    return keyHash;
}

/* Handles in instance order: the shorter first, then byte by byte. */
int psInstanceCompareHandles(const PRESReaderQueueSampleInfoHandle &left, const PRESReaderQueueSampleInfoHandle &right)
{
    if (left.length != right.length) {
        return left.length < right.length ? -1 : 1;
    }
    const int32_t length = left.length < 0 || left.length > 16 ? 16 : left.length;
    return memcmp(left.value, right.value, (size_t)length);
}

/*
 * The smallest instance of the collator above previous, if smaller than *best (found tells whether best is set). The
 * nil handle comes before every instance: its sixteen zero octets are also the key hash of a real instance (a key
 * that is its own hash and all zero), which a walk started from nil must not pass over.
 */
void psSmallestAbove(PRESCstReaderCollator *collator, const PRESReaderQueueSampleInfoHandle &previous,
                     PRESReaderQueueSampleInfoHandle *best, bool *found)
{
    if (collator == nullptr) {
        return;
    }
    PRESCstReaderCollator_beginInstanceIteration(collator);
    for (PRESCstReaderCollatorInstanceEntry *instance = PRESCstReaderCollator_getNextInstance(collator);
         instance != nullptr; instance = PRESCstReaderCollator_getNextInstance(collator)) {
        const PRESCstReaderCollatorKeyedEntry *keyed = instance->keyedEntry;
        if (keyed == nullptr) {
            continue;
        }
        PRESReaderQueueSampleInfoHandle candidate = {};
        memcpy(candidate.value, keyed->keyHash.value, sizeof(candidate.value));
        candidate.length = (int32_t)keyed->keyHash.length;
        candidate.isValid = 1;
        if ((previous.isValid == 0 || psInstanceCompareHandles(candidate, previous) > 0) &&
            (!*found || psInstanceCompareHandles(candidate, *best) < 0)) {
            *best = candidate;
            *found = true;
        }
    }
    PRESCstReaderCollator_endInstanceIteration(collator);
}

/* Which queues of a by-instance read are visited, and whether the instance was found in one of them. */
struct PsInstanceWalk {
    const MIGRtpsGuid *topicQueryGuid; /* null every queue, zero the own queue, else that TopicQuery's */
    uint32_t selection;
    bool found;
};

/*
 * One queue of a by-instance read: visited when the walk and selection allow, else only asked whether it knows the
 * instance. An unknown instance is passed over; 0 ends the walk on another failure.
 */
bool psVisitForInstance(PRESPsReaderGather &gather, PsInstanceWalk &walk, PRESPsReaderQueue *queue,
                        PRESCstReaderCollator *collator, bool selected, const PRESReaderQueueSampleInfoHandle *handle)
{
    if (!selected) {
        if (collator != nullptr) {
            const PRESCstReaderCollatorKeyHash keyHash = psInstanceKeyHashOf(handle);
            walk.found = walk.found || PRESCstReaderCollator_isInstanceRegistered(collator, &keyHash);
        }
        return true;
    }
    if (PRESPsReaderGather_isFull(&gather)) {
        /*
         * Nothing more is read once the gather is full (from the start, for a caller that asks for no sample), but a
         * held instance must not be reported unknown for want of room: the collator still says whether it holds it,
         * by the lookup its read would have made.
         */
        if (collator != nullptr) {
            const PRESCstReaderCollatorKeyHash keyHash = psInstanceKeyHashOf(handle);
            const PRESCstReaderCollatorKeyedEntry *keyedEntry =
                PRESCstReaderCollator_findKeyedEntry(collator, &keyHash);
            walk.found = walk.found || (keyedEntry != nullptr && keyedEntry->instanceEntry != nullptr);
        } else {
            walk.found = true;
        }
        return true;
    }
    int32_t instanceStatus = PRES_PS_SERVICE_RETCODE_OK;
    if (PRESPsReaderGather_visit(&gather, queue, collator, handle, collator != nullptr ? &instanceStatus : nullptr)) {
        walk.found = true;
        return true;
    }
    return collator != nullptr && instanceStatus == PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE;
}

/* The by-instance walk over the reader's queues; false on a failure other than an unknown instance. */
bool psWalkInstance(PRESPsReaderGather &gather, PsInstanceWalk &walk, const PRESReaderQueueSampleInfoHandle *handle)
{
    PRESPsReader *area = gather.reader;
    const bool own = (walk.selection & PRES_PS_READER_QUEUE_SELECTION_OWN) != 0 &&
                     (walk.topicQueryGuid == nullptr || psInstanceGuidIsZero(walk.topicQueryGuid));
    if (!psVisitForInstance(gather, walk, area->enabled.queue, area->enabled.collator, own, handle)) {
        return false;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&area->topicQueryQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESPsReaderTopicQueryQueue *entry = (PRESPsReaderTopicQueryQueue *)node;
        const bool selected = (walk.selection & PRES_PS_READER_QUEUE_SELECTION_TOPIC_QUERIES) != 0 &&
                              (walk.topicQueryGuid == nullptr || (!psInstanceGuidIsZero(walk.topicQueryGuid) &&
                                                                  memcmp(&entry->topicQueryGuid, walk.topicQueryGuid,
                                                                         sizeof(entry->topicQueryGuid)) == 0));
        if (!psVisitForInstance(gather, walk, entry->queue, entry->collator, selected, handle)) {
            return false;
        }
    }
    return true;
}

bool psInstanceHasTopicQuery(const PRESPsReader *area, const MIGRtpsGuid *guid)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&area->topicQueryQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (memcmp(&((const PRESPsReaderTopicQueryQueue *)node)->topicQueryGuid, guid, sizeof(*guid)) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int32_t PRESPsReader_instanceHandleKindI(const PRESPsReader *)
{
    return 1;
}

QELBool PRESPsReader_readOrTakeInstanceI(PRESLocalEndpoint *reader, int32_t *queueFailReason, int32_t *failReason,
                                         void ***samples, int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                         int32_t *infoCount, int32_t maximum,
                                         const PRESReaderQueueSampleInfoHandle *instance,
                                         const MIGRtpsGuid *topicQueryGuid, int32_t sampleStates, int32_t viewStates,
                                         int32_t instanceStates, QELBool take, int32_t queueSelection,
                                         int32_t queryIndex, PRESReaderQueueSampleCopy *copy, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t &reason = failReason != nullptr ? *failReason : ignored;
    reason = PRES_PS_SERVICE_RETCODE_ERROR;
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    if (topicQueryGuid != nullptr && !psInstanceGuidIsZero(topicQueryGuid) &&
        !psInstanceHasTopicQuery(area, topicQueryGuid)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "no such topic query");
        reason = PRES_PS_SERVICE_RETCODE_ALREADY_DELETED;
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const bool topicQueries = area->topicQueryCount > 0;
    *samples = nullptr;
    *infos = nullptr;
    if (topicQueries && !PRESPsReader_getSampleArraysI(area, samples, infos)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "data/info array");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    PRESPsReaderGather gather;
    PRESPsReaderGather_initialize(&gather, area, samples, sampleCount, infos, infoCount, queueFailReason, maximum,
                                  sampleStates, viewStates, instanceStates, take, queryIndex, worker);
    PRESPsReaderGather_copyInto(&gather, copy);
    PsInstanceWalk walk = {topicQueryGuid, (uint32_t)queueSelection, false};
    bool ok = psWalkInstance(gather, walk, instance);
    if (ok && !walk.found) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "collator no such instance");
        reason = PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE;
        ok = false;
    } else if (ok) {
        PRESPsReader_afterReadI(area, gather.readStateMask, gather.queryChanges, worker);
        reason = PRES_PS_SERVICE_RETCODE_OK;
    }
    return PRESPsReader_endReadI(reader, area, cursor, ok, topicQueries, samples, sampleCount, infos, infoCount,
                                 worker);
}

QELBool PRESPsReader_readInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, int32_t *failReason,
                                  void ***samples, int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                  int32_t *infoCount, int32_t maximum, const PRESReaderQueueSampleInfoHandle *instance,
                                  const MIGRtpsGuid *topicQueryGuid, int32_t sampleStates, int32_t viewStates,
                                  int32_t instanceStates, REDAWorker *worker)
{
    return PRESPsReader_readOrTakeInstanceI(reader, queueFailReason, failReason, samples, sampleCount, infos, infoCount,
                                            maximum, instance, topicQueryGuid, sampleStates, viewStates, instanceStates,
                                            QEL_FALSE, PRES_PS_READER_QUEUE_SELECTION_ALL, -1, nullptr, worker);
}

QELBool PRESPsReader_takeInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, int32_t *failReason,
                                  void ***samples, int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                  int32_t *infoCount, int32_t maximum, const PRESReaderQueueSampleInfoHandle *instance,
                                  const MIGRtpsGuid *topicQueryGuid, int32_t sampleStates, int32_t viewStates,
                                  int32_t instanceStates, REDAWorker *worker)
{
    return PRESPsReader_readOrTakeInstanceI(reader, queueFailReason, failReason, samples, sampleCount, infos, infoCount,
                                            maximum, instance, topicQueryGuid, sampleStates, viewStates, instanceStates,
                                            QEL_TRUE, PRES_PS_READER_QUEUE_SELECTION_ALL, -1, nullptr, worker);
}

QELBool PRESPsReader_readOrTakeNextInstanceI(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                             int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos,
                                             int32_t *infoCount, int32_t maximum,
                                             const PRESReaderQueueSampleInfoHandle *previous, int32_t sampleStates,
                                             int32_t viewStates, int32_t instanceStates, QELBool take,
                                             int32_t queueSelection, int32_t queryIndex,
                                             PRESReaderQueueSampleCopy *copy, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    const bool topicQueries = area->topicQueryCount > 0;
    *samples = nullptr;
    *infos = nullptr;
    if (topicQueries && !PRESPsReader_getSampleArraysI(area, samples, infos)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "data/info array");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    PRESPsReaderGather gather;
    PRESPsReaderGather_initialize(&gather, area, samples, sampleCount, infos, infoCount, queueFailReason, maximum,
                                  sampleStates, viewStates, instanceStates, take, queryIndex, worker);
    PRESPsReaderGather_copyInto(&gather, copy);
    const bool keyed = area->enabled.collator != nullptr;
    PRESReaderQueueSampleInfoHandle handle = *previous;
    bool ok = true;
    /*
     * A keyless reader has one instance, with the smallest valid handle: only nil comes before it. Handed a valid
     * handle, the walk has passed it, and must end rather than start again.
     */
    PRESReaderQueueSampleInfoHandle keyless = {};
    PRESPsReaderQueue_getInstanceHandle(&keyless);
    const bool passed = !keyed && handle.isValid != 0 && psInstanceCompareHandles(keyless, handle) <= 0;
    while (!passed) {
        if (keyed) {
            PRESReaderQueueSampleInfoHandle next = {};
            bool found = false;
            psSmallestAbove(area->enabled.collator, handle, &next, &found);
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&area->topicQueryQueues); node != nullptr;
                 node = REDAInlineListNode_getNext(node)) {
                psSmallestAbove(((PRESPsReaderTopicQueryQueue *)node)->collator, handle, &next, &found);
            }
            if (!found) {
                break;
            }
            handle = next;
        }
        PsInstanceWalk walk = {nullptr, (uint32_t)queueSelection, false};
        ok = psWalkInstance(gather, walk, &handle);
        /* A copy that failed ends the walk: the instances after it would be read past the sample it left. */
        if (!ok || !keyed || *infoCount > 0 || (copy != nullptr && copy->failed)) {
            break;
        }
    }
    if (ok) {
        PRESPsReader_afterReadI(area, gather.readStateMask, gather.queryChanges, worker);
    }
    return PRESPsReader_endReadI(reader, area, cursor, ok, topicQueries, samples, sampleCount, infos, infoCount,
                                 worker);
}

QELBool PRESPsReader_readNextInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                      int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                      int32_t maximum, const PRESReaderQueueSampleInfoHandle *previous,
                                      int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                      REDAWorker *worker)
{
    return PRESPsReader_readOrTakeNextInstanceI(reader, queueFailReason, samples, sampleCount, infos, infoCount,
                                                maximum, previous, sampleStates, viewStates, instanceStates, QEL_FALSE,
                                                PRES_PS_READER_QUEUE_SELECTION_ALL, -1, nullptr, worker);
}

QELBool PRESPsReader_takeNextInstance(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                      int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                      int32_t maximum, const PRESReaderQueueSampleInfoHandle *previous,
                                      int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                      REDAWorker *worker)
{
    return PRESPsReader_readOrTakeNextInstanceI(reader, queueFailReason, samples, sampleCount, infos, infoCount,
                                                maximum, previous, sampleStates, viewStates, instanceStates, QEL_TRUE,
                                                PRES_PS_READER_QUEUE_SELECTION_ALL, -1, nullptr, worker);
}
