#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/CollatorQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* What the queue reported of one insertion. */
struct PsAddOutcome {
    QELBool dataAvailable;
    QELBool lost;
    int32_t lostReason;
    QELBool rejected;
    int32_t rejectedReason;
    PRESCstReaderCollatorKeyHash rejectedInstance;
    uint32_t readStateMask;
    uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT];
};

/* Counts the statuses the insertion raised; returns their bits. */
uint32_t psRecordStatuses(PRESPsReader *area, const PsAddOutcome &o)
{
    uint32_t mask = 0;
    if (o.dataAvailable) {
        area->endpointEntity.dataAvailable = 1;
        if (area->endpointEntity.group != nullptr) {
            __atomic_store_n(&area->endpointEntity.group->dataOnReaders, 1, __ATOMIC_RELAXED);
        }
        mask |= 0x80u;
    }
    if (o.rejected) {
        PRESPsSampleRejectedStatus &rejected = area->statuses.sampleRejected;
        ++rejected.totalCount;
        ++rejected.totalCountChange;
        ++area->changes.sampleRejected;
        rejected.lastReason = o.rejectedReason;
        PRESReaderQueueSampleInfoHandle &handle = rejected.lastInstanceHandle;
        memcpy(handle.value, o.rejectedInstance.value, sizeof(handle.value));
        handle.length = (int32_t)o.rejectedInstance.length;
        handle.isValid = PRESPsReader_instanceHandleKindI(area);
        mask |= 0x8u;
    }
    if (o.lost) {
        PRESPsSampleLostStatus &lost = area->statuses.sampleLost;
        ++lost.totalCount;
        ++lost.totalCountChange;
        ++area->changes.sampleLost;
        lost.lastReason = o.lostReason;
        mask |= 0x2u;
    }
    return mask;
}

} // namespace

QELBool PRESPsReader_addSample(PRESLocalEndpoint *reader, PRESPsReaderQueueCopySampleFunction copy, const void *sample,
                               const PRESCstReaderCollatorKeyHash *keyHash, const MIGRtpsGuid *sourceGuid,
                               const QELNtpTime *sourceTimestamp, int32_t kind, void *copyParameter, REDAWorker *worker)
{
    PRESPsService *service = (PRESPsService *)reader->service;
    const MIGRtpsGuid networkGuid = {{__builtin_bswap32(sourceGuid->prefix.hostId),
                                      __builtin_bswap32(sourceGuid->prefix.appId),
                                      __builtin_bswap32(sourceGuid->prefix.instanceId)},
                                     __builtin_bswap32(sourceGuid->objectId)};
    if (service->participant != nullptr &&
        PRESParticipant_isEndpointIgnored(service->participant, &networkGuid, worker)) {
        return QEL_TRUE;
    }
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    if (area->enabled.collator == nullptr && kind == PRES_PS_READER_ADD_SAMPLE_DISPOSE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    QELNtpTime now = {0, 0};
    if (service->internalClock != nullptr) {
        service->internalClock->getTime(service->internalClock, &now);
    }
    PsAddOutcome o = {};
    o.rejectedInstance.length = 16;
    o.readStateMask = PRESPsReader_getQueueReadStateMaskI(area->enabled.queue, area->enabled.collator);
    QELBool ok = QEL_FALSE;
    if (area->enabled.collator != nullptr) {
        ok = PRESCstReaderCollator_addSample(area->enabled.collator, &o.dataAvailable, &o.lost, &o.lostReason,
                                             &o.rejected, &o.rejectedReason, &o.rejectedInstance, copy, sample,
                                             copyParameter, sourceGuid, keyHash, sourceTimestamp, kind, &now, &now,
                                             &o.readStateMask, o.changes, worker);
    } else if (area->enabled.queue != nullptr) {
        ok = PRESPsReaderQueue_addSample(area->enabled.queue, &o.dataAvailable, &o.rejected, &o.rejectedReason, copy,
                                         sample, copyParameter, sourceGuid, sourceTimestamp,
                                         kind == PRES_PS_READER_ADD_SAMPLE_UNREGISTER, &now, &now, &o.readStateMask,
                                         (PRESReaderQueueQueryConditionChanges *)o.changes);
    }
    PRESPsReader_applyQueueStateChangesI(area, o.readStateMask, o.changes, QEL_TRUE, worker);
    REDACursor_clearReadWriteAreaOwner(cursor);
    const uint32_t statuses = psRecordStatuses(area, o);
    if (statuses != 0) {
        PRESPsService_onNotifyPsReader(worker, area, service, statuses);
    }
    PRESPsReader_triggerPendingReadConditions(area, worker);
    PRESPsReader_triggerPendingIndexConditions(area, worker);
    REDACursor_finish(cursor);
    return ok;
}
