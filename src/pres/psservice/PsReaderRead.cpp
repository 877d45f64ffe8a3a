#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/CollatorQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *psGatherFailure(bool keyless, bool take, bool instance)
{
    if (keyless) {
        return instance ? (take ? "queue takeInstance" : "queue readInstance") : (take ? "queue take" : "queue read");
    }
    return instance ? (take ? "collator takeInstance" : "collator readInstance")
                    : (take ? "collator take" : "collator read");
}

} // namespace

void PRESPsReaderGather_initialize(PRESPsReaderGather *self, PRESPsReader *reader, void ***samples,
                                   int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                   int32_t *queueFailReason, int32_t maximum, int32_t sampleStates, int32_t viewStates,
                                   int32_t instanceStates, QELBool take, int32_t queryIndex, REDAWorker *worker)
{
    *self = PRESPsReaderGather{};
    self->reader = reader;
    self->worker = worker;
    self->samples = samples;
    self->sampleCount = sampleCount;
    self->infos = infos;
    self->infoCount = infoCount;
    self->queueFailReason = queueFailReason;
    self->maximum = maximum == -1 ? reader->qos.reader_resource_limits.max_samples_per_read : maximum;
    self->sampleStates = (uint32_t)sampleStates;
    self->viewStates = (uint32_t)viewStates;
    self->instanceStates = (uint32_t)instanceStates;
    self->take = take;
    self->queryIndex = queryIndex;
    /* A gather that visits no queue (no instance above the given one) leaves the reader's states as they are. */
    self->readStateMask = PRESPsReader_getQueueReadStateMaskI(reader->enabled.queue, reader->enabled.collator);
    *sampleCount = 0;
    *infoCount = 0;
}

void PRESPsReaderGather_copyInto(PRESPsReaderGather *self, PRESReaderQueueSampleCopy *copy)
{
    self->copy = copy;
    if (copy != nullptr) {
        const PRESTypePlugin *plugin = self->reader->head.typePlugin;
        copy->copy = plugin != nullptr ? plugin->copy_sample : nullptr;
        copy->endpointData = self->reader->head.typePluginEndpointData;
        copy->failed = QEL_FALSE;
    }
}

bool PRESPsReaderGather_isFull(const PRESPsReaderGather *self)
{
    return *self->infoCount >= self->maximum || (self->copy != nullptr && self->copy->failed);
}

QELBool PRESPsReaderGather_visit(PRESPsReaderGather *self, PRESPsReaderQueue *queue, PRESCstReaderCollator *collator,
                                 const PRESReaderQueueSampleInfoHandle *instance, int32_t *instanceStatus)
{
    uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
    uint32_t mask = PRESPsReader_getQueueReadStateMaskI(queue, collator); /* kept by a queue that reports none */
    QELBool ok = QEL_FALSE;
    PRESReaderQueueHeader *header = collator != nullptr ? &collator->queueHeader
                                    : queue != nullptr  ? &queue->queueHeader
                                                        : nullptr;
    if (header != nullptr) {
        header->sampleCopy = self->copy;
    }
    if (collator != nullptr) {
        ok = PRESCstReaderCollator_readOrTake(collator, self->worker, self->samples, self->sampleCount, self->infos,
                                              self->infoCount, self->queueFailReason, instanceStatus, self->maximum,
                                              instance, self->sampleStates, self->viewStates, self->instanceStates,
                                              self->queryIndex, nullptr, self->take, &mask, changes);
    } else if (queue != nullptr) {
        PRESReaderQueueQueryConditionChanges *queueChanges = (PRESReaderQueueQueryConditionChanges *)changes;
        if (instance == nullptr) {
            ok = (self->take ? PRESPsReaderQueue_take : PRESPsReaderQueue_read)(
                queue, self->worker, self->samples, self->sampleCount, self->infos, self->infoCount,
                self->queueFailReason, self->maximum, self->sampleStates, self->viewStates, self->instanceStates,
                self->queryIndex, &mask, queueChanges);
        } else {
            ok = (self->take ? PRESPsReaderQueue_takeInstance : PRESPsReaderQueue_readInstance)(
                queue, self->worker, self->samples, self->sampleCount, self->infos, self->infoCount,
                self->queueFailReason, self->maximum, instance, self->sampleStates, self->viewStates,
                self->instanceStates, self->queryIndex, &mask, queueChanges);
        }
    }
    if (header != nullptr) {
        header->sampleCopy = nullptr;
    }
    if (ok) {
        self->readStateMask = mask;
        PRESPsReader_mergeQueryChangesI(self->queryChanges, changes);
    } else if (instanceStatus == nullptr || *instanceStatus != PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                psGatherFailure(collator == nullptr, self->take != 0, instance != nullptr));
    }
    return ok;
}

QELBool PRESPsReader_readOrTakeI(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples,
                                 int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                 int32_t maximum, int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                 QELBool take, int32_t queueSelection, int32_t queryIndex,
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
    const uint32_t selection = (uint32_t)queueSelection;
    QELBool ok = QEL_TRUE;
    if ((selection & PRES_PS_READER_QUEUE_SELECTION_OWN) != 0) {
        ok = PRESPsReaderGather_visit(&gather, area->enabled.queue, area->enabled.collator, nullptr, nullptr);
    }
    if ((selection & PRES_PS_READER_QUEUE_SELECTION_TOPIC_QUERIES) != 0) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&area->topicQueryQueues);
             ok && node != nullptr && !PRESPsReaderGather_isFull(&gather); node = REDAInlineListNode_getNext(node)) {
            PRESPsReaderTopicQueryQueue *entry = (PRESPsReaderTopicQueryQueue *)node;
            ok = PRESPsReaderGather_visit(&gather, entry->queue, entry->collator, nullptr, nullptr);
        }
    }
    if (ok) {
        PRESPsReader_afterReadI(area, gather.readStateMask, gather.queryChanges, worker);
    }
    return PRESPsReader_endReadI(reader, area, cursor, ok != QEL_FALSE, topicQueries, samples, sampleCount, infos,
                                 infoCount, worker);
}

QELBool PRESPsReader_endReadI(PRESLocalEndpoint *reader, PRESPsReader *area, REDACursor *cursor, bool ok,
                              bool topicQueries, void ***samples, int32_t *sampleCount,
                              PRESReaderQueueSampleInfo ***infos, int32_t *infoCount, REDAWorker *worker)
{
    if (topicQueries && !ok && *infoCount > 0) {
        /*
         * A queue that fails undoes only its own part: the samples the queues before it lent are in the arrays, and
         * no caller is told of them. Left so, they would stay lent for good (and taken ones lost).
         */
        REDACursor_finish(cursor);
        PRESPsReader_finish(reader, *samples, *sampleCount, *infos, *infoCount, QEL_FALSE, worker);
        *samples = nullptr;
        *infos = nullptr;
        *sampleCount = 0;
        *infoCount = 0;
        return QEL_FALSE;
    }
    if (topicQueries && (!ok || *sampleCount == 0)) {
        PRESPsReader_returnSampleArraysI(area, samples, infos);
        *sampleCount = 0;
        *infoCount = 0;
    }
    REDACursor_finish(cursor);
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsReader_read(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples, int32_t *sampleCount,
                          PRESReaderQueueSampleInfo ***infos, int32_t *infoCount, int32_t maximum, int32_t sampleStates,
                          int32_t viewStates, int32_t instanceStates, REDAWorker *worker)
{
    return PRESPsReader_readOrTakeI(reader, queueFailReason, samples, sampleCount, infos, infoCount, maximum,
                                    sampleStates, viewStates, instanceStates, QEL_FALSE,
                                    PRES_PS_READER_QUEUE_SELECTION_ALL, -1, nullptr, worker);
}

QELBool PRESPsReader_take(PRESLocalEndpoint *reader, int32_t *queueFailReason, void ***samples, int32_t *sampleCount,
                          PRESReaderQueueSampleInfo ***infos, int32_t *infoCount, int32_t maximum, int32_t sampleStates,
                          int32_t viewStates, int32_t instanceStates, REDAWorker *worker)
{
    return PRESPsReader_readOrTakeI(reader, queueFailReason, samples, sampleCount, infos, infoCount, maximum,
                                    sampleStates, viewStates, instanceStates, QEL_TRUE,
                                    PRES_PS_READER_QUEUE_SELECTION_ALL, -1, nullptr, worker);
}
