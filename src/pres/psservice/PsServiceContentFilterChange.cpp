#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Cursor handles of their own, as for a topic's change. */
constexpr int32_t kPsFilterReaderCursor = 4;
constexpr int32_t kPsFilterGroupCursor = 1;

QELBool psFilterQueueEvaluate(void *filterData, QELCdrStream *stream, const void *origin)
{
    const PRESContentFilterPolicy *policy = &((const PRESPsReaderContentFilter *)filterData)->policy;
    return policy->evaluateOnSerialized == nullptr ||
                   policy->evaluateOnSerialized(policy->filterObject, policy->compiledFilter, stream, origin)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool psFilterCollatorEvaluate(void *filterData, void *, void *, QELCdrStream *stream,
                                 const PRESCstReaderCollatorEntry *origin)
{
    return psFilterQueueEvaluate(filterData, stream, origin);
}

/* Judges a deserialized sample, for the queue and the collator alike. */
QELBool psFilterSampleEvaluate(void *filterData, const void *sample, const void *origin)
{
    const PRESContentFilterPolicy *policy = &((const PRESPsReaderContentFilter *)filterData)->policy;
    return policy->evaluate == nullptr || policy->evaluate(policy->filterObject, policy->compiledFilter, sample,
                                                           (const PRESFilterSampleInfo *)origin)
               ? QEL_TRUE
               : QEL_FALSE;
}

/*
 * The queue's and the collator's views of the reader's policy: both evaluate the serialized sample through it when
 * the policy reads serialized samples, and the deserialized one otherwise.
 */
void psFilterViews(PRESPsReaderContentFilter *filter)
{
    const bool serialized = filter->policy.evaluateOnSerialized != nullptr;
    filter->queue.filterData = filter;
    filter->queue.signature = (const uint32_t *)filter->signature;
    filter->queue.evaluatesSerialized = serialized ? QEL_TRUE : QEL_FALSE;
    filter->queue.evaluate = psFilterQueueEvaluate;
    filter->queue.evaluateSample = filter->policy.evaluate != nullptr ? psFilterSampleEvaluate : nullptr;
    filter->collator.filterData = filter;
    filter->collator.setup = nullptr;
    filter->collator.signature = (const uint32_t *)filter->signature;
    filter->collator.evaluateSerialized = serialized ? psFilterCollatorEvaluate : nullptr;
    filter->collator.compileData = nullptr;
    filter->collator.parameter = nullptr;
    filter->collator.evaluate = filter->policy.evaluate != nullptr ? psFilterSampleEvaluate : nullptr;
}

/* The reader's filter record, made on first use; null (logged) when it cannot be had. */
PRESPsReaderContentFilter *psFilterRecord(PRESPsService *self, PRESPsReader *reader)
{
    PRESPsReaderContentFilter *filter = (PRESPsReaderContentFilter *)reader->contentFilterPolicy;
    if (filter != nullptr) {
        return filter;
    }
    if (QELOsapiHeap_allocateStructure(&filter, PRESPsReaderContentFilter) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, "pres psReader");
        return nullptr;
    }
    memset(filter, 0, sizeof(*filter));
    REDAFastBufferPool *pool = self->pools[PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY];
    filter->property.buffer = pool != nullptr ? (char *)REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
    if (filter->property.buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, "content filtered property data");
        QELOsapiHeap_freeStructure(filter);
        return nullptr;
    }
    filter->property.capacity = REDAFastBufferPool_getBufferSize(pool);
    filter->propertyPool = pool;
    reader->contentFilterPolicy = filter;
    return filter;
}

struct PsFilterOutcome {
    bool announce;
    bool matching;
    bool localAssert;
    MIGRtpsGuid guid;
    REDAWeakReference own;
    REDAWeakReference typeObject;
};

/* The enabled reader's announcement with the filter it now has; false (logged) when it cannot be built. */
bool psFilterAnnounce(PRESPsService *self, REDACursor *readers, REDACursor *groups, PRESPsReader *reader,
                      const PRESPsServiceEndpointRO *ro, PRESPsServiceEndpointAnnouncement *announcement,
                      PsFilterOutcome *outcome, REDAWorker *worker)
{
    const uint32_t *key = (const uint32_t *)REDACursor_getKey(readers);
    if (key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, "pres psReader");
        return false;
    }
    const PRESPsEndpointEntity &entity = reader->endpointEntity;
    if (entity.group == nullptr || !REDACursor_gotoWeakReference(groups, nullptr, &entity.group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, "pres psReaderGroup");
        return false;
    }
    const PRESPsReaderGroup *group = (const PRESPsReaderGroup *)REDACursor_modifyReadWriteArea(groups, nullptr);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "pres psReaderGroup");
        return false;
    }
    announcement->groupData = group->property.groupData;
    REDACursor_finishReadWriteArea(groups);
    /* The type description is looked up once the reader's area is let go: its table ranks above that area. */
    if (!PRESPsService_fillAnnouncedEndpointI(self, false, ro, &reader->head, key[0], announcement, worker, false)) {
        return false;
    }
    announcement->groupData = group->property.groupData;
    announcement->partition.maximum = PRES_PS_SERVICE_ANNOUNCED_PARTITION_SIZE;
    announcement->partition.buffer = announcement->partitionBuffer;
    if (PRESPsQosTable_holdsPartition(&reader->head.partition) &&
        !PRESPsQosTable_copyPartitionString(self, &announcement->partition, &reader->head.partition, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy partition");
        return false;
    }
    const PRESPsReaderContentFilter *filter = (const PRESPsReaderContentFilter *)reader->contentFilterPolicy;
    announcement->contentFilterProperty = filter != nullptr ? &filter->property : nullptr;
    announcement->propertyChangeEpoch = reader->propertyChangeEpoch;
    outcome->announce = reader->enabled.isolated == 0;
    outcome->matching = (reader->head.protocolFlags & 0x1u) != 0;
    outcome->localAssert = PRESPsService_isLocallyAssertedI(&reader->head);
    outcome->guid = entity.guid;
    outcome->own = entity.self;
    outcome->typeObject = reader->head.typeObject;
    return true;
}

} // namespace

void PRESPsService_finalizeReaderContentFilterI(PRESPsReader *reader)
{
    PRESPsReaderContentFilter *filter = (PRESPsReaderContentFilter *)reader->contentFilterPolicy;
    if (filter == nullptr) {
        return;
    }
    if (filter->property.buffer != nullptr && filter->propertyPool != nullptr) {
        REDAFastBufferPool_returnBuffer(filter->propertyPool, filter->property.buffer);
    }
    QELOsapiHeap_freeStructure(filter);
    reader->contentFilterPolicy = nullptr;
}

QELBool PRESPsService_notifyOfContentFilterPolicyChange(PRESService *service, void *readerEndpoint, int32_t,
                                                        const PRESContentFilterPolicy *policy,
                                                        const PRESContentFilterProperty *property, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)readerEndpoint;
    if (entity == nullptr || policy == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    REDACursor *readers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, kPsFilterReaderCursor, worker);
    REDACursor *groups = readers != nullptr ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER_GROUP,
                                                                         kPsFilterGroupCursor, worker)
                                            : nullptr;
    PRESPsServiceEndpointAnnouncement *announcement = nullptr;
    PsFilterOutcome outcome;
    memset(&outcome, 0, sizeof(outcome));
    bool ok = false;
    PRESPsReader *reader = nullptr;
    const PRESPsServiceEndpointRO *ro = nullptr;
    if (groups == nullptr) {
        /* logged where the cursor could not be had */
    } else if (!REDACursor_gotoWeakReference(readers, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, "pres psReader");
    } else if ((ro = (const PRESPsServiceEndpointRO *)REDACursor_getReadOnlyArea(readers)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, "pres psReader");
    } else if ((reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(readers, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, "pres psReader");
    } else if (reader->endpointEntity.state == 2 || reader->endpointEntity.state == 3) {
        ok = true;
    } else {
        PRESPsReaderContentFilter *filter = psFilterRecord(self, reader);
        if (filter == nullptr) {
            /* logged */
        } else if (property->totalLength > filter->property.capacity) {
            /*
             * Checked before anything is installed: a reader never filters with one expression while it announces
             * another.
             */
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s,
                    "content filtered property data. Inconsistent contentfilter_property_max_length");
        } else if (!PRESContentFilterProperty_copy(&filter->property, property)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s, "content filtered property data");
        } else {
            filter->policy = *policy;
            memcpy(filter->signature, policy->signature, sizeof(filter->signature));
            psFilterViews(filter);
            if (reader->enabled.queue != nullptr) {
                PRESPsReaderQueue_setContentFilter(reader->enabled.queue, &filter->queue);
            } else if (reader->enabled.collator != nullptr) {
                PRESCstReaderCollator_setContentFilter(reader->enabled.collator, &filter->collator);
            }
            ok = true;
            if (reader->endpointEntity.state == 1) {
                if (QELOsapiHeap_allocateStructure(&announcement, PRESPsServiceEndpointAnnouncement) == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d,
                            (int)sizeof(PRESPsServiceEndpointAnnouncement));
                    ok = false;
                } else {
                    memset(announcement, 0, sizeof(*announcement));
                    ok = psFilterAnnounce(self, readers, groups, reader, ro, announcement, &outcome, worker);
                }
            }
        }
    }
    if (reader != nullptr) {
        REDACursor_finishReadWriteArea(readers);
    }
    if (ok && outcome.announce) {
        PRESPsService_fillAnnouncedTypeObjectI(self, &outcome.typeObject, announcement, worker);
        if (outcome.matching) {
            const QELNtpTime due = QEL_NTP_TIME_ZERO_INITIALIZER;
            PRESPsService_postModifyLocalEndpointEventI(self, &outcome.own, outcome.guid.objectId, &due);
        }
        const PRESPsServiceLocalEndpointConfigListener *config =
            (const PRESPsServiceLocalEndpointConfigListener *)self->localEndpointConfigListener;
        const bool told = config != nullptr && config->onAfterLocalEndpointPropertyChanged != nullptr;
        if (told || outcome.localAssert) {
            PRESPsService_describeAnnouncedEndpointI(false, announcement);
        }
        if (told) {
            config->onAfterLocalEndpointPropertyChanged(config, &outcome.guid, announcement, worker);
        }
        if (outcome.localAssert) {
            PRESPsService_assertLocalEndpointAsRemoteI(self, nullptr, &outcome.guid, announcement, QEL_TRUE, worker);
        }
    }
    if (announcement != nullptr) {
        QELOsapiHeap_freeStructure(announcement);
    }
    if (groups != nullptr) {
        REDACursor_finish(groups);
    }
    if (readers != nullptr) {
        REDACursor_finish(readers);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}
