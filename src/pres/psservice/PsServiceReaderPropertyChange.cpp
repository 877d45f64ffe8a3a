#include <string.h>

#include "commend/SrReaderService.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

bool psReaderTimeDiffers(const QELNtpTime &left, const QELNtpTime &right)
{
    return left.sec != right.sec || left.frac != right.frac;
}

/*
 * The queue's minimum separation, then its lifecycle delays (which prune what they make due now); the states and
 * query-condition masks the queue reports come back in readState and changes (word 0 the indexes, 1 + i a mask).
 */
void psReaderQueueSettings(PRESPsReader *reader, const QELNtpTime &now, uint32_t *readState, uint32_t *changes)
{
    const PRESReaderDataLifecycleQosPolicy &lifecycle = reader->qos.reader_data_lifecycle;
    PRESPsReaderEnableState &state = reader->enabled;
    if (state.queue != nullptr) {
        PRESPsReaderQueue_setMinimumSeparation(state.queue, &reader->qos.time_based_filter.minimum_separation);
        const QELNtpTime delays[3] = {lifecycle.autopurge_nowriter_samples_delay,
                                      lifecycle.autopurge_disposed_samples_delay,
                                      lifecycle.autopurge_disposed_instances_delay};
        PRESReaderQueueQueryConditionChanges queueChanges;
        memset(&queueChanges, 0, sizeof(queueChanges));
        PRESPsReaderQueue_setReaderDataLifecycle(state.queue, delays, &now, readState, &queueChanges);
        changes[0] = queueChanges.changedMask;
        memcpy(&changes[1], queueChanges.stateMasks, sizeof(queueChanges.stateMasks));
    } else if (state.collator != nullptr) {
        PRESCstReaderCollator_setMinimumSeparation(state.collator, &reader->qos.time_based_filter.minimum_separation);
        PRESCstReaderCollatorDataLifecycle delays = {lifecycle.autopurge_nowriter_samples_delay,
                                                     lifecycle.autopurge_disposed_samples_delay,
                                                     lifecycle.autopurge_disposed_instances_delay};
        PRESCstReaderCollator_setReaderDataLifecycle(state.collator, &delays, &now, readState, changes);
    }
}

/* The read state and the conditions after the queue's new settings; query indexes lowest first. */
void psReaderConditions(PRESPsReader *reader, uint32_t readState, uint32_t *changes, REDAWorker *worker)
{
    const bool topicQueries = reader->topicQueryCount > 0;
    reader->readState.current = topicQueries ? PRESPsReader_getReadStateMask(reader) : readState;
    if (reader->readConditionCount > 0) {
        PRESPsReader_updateReadConditionTriggers(reader, worker);
    }
    if (topicQueries) {
        PRESPsReader_getQueryConditionStateMasks(reader, changes);
    }
    uint32_t pending = changes[0];
    while (pending != 0) {
        const int32_t index = __builtin_ctz(pending);
        pending &= pending - 1;
        reader->queryStates[index].current = changes[1 + index];
        PRESPsReader_updateQueryConditionTriggers(reader, index, worker);
    }
    if (reader->hasIndexConditions) {
        PRESPsReader_updateIndexConditionTriggers(reader, worker);
    }
}

/* The protocol readers take the reader's new property: reliable ones (and a delegate), else best-effort or anonymous. */
bool psReaderProtocol(PRESPsService *self, PRESPsReader *reader, REDAWorker *worker)
{
    COMMENDSrReaderServiceReliableReaderProperty property;
    if (!PRESPsService_fillReaderProtocolPropertyI(self, reader, &property, worker)) {
        return false;
    }
    const uint32_t objectId = reader->endpointEntity.guid.objectId;
    const bool matching = (reader->head.protocolFlags & 0x1u) != 0;
    if (matching && reader->head.reliable) {
        if (self->srr == nullptr || !self->srr->setReaderProperty(self->srr, objectId, &property, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srr->modifyReader");
            return false;
        }
        const int32_t durability = reader->qos.durability.kind;
        if ((durability == 2 || durability == 3) && reader->qos.service.kind != 1 &&
            PRESPsService_readerDelegatesReliabilityI(self, reader) &&
            (self->ber == nullptr || !self->ber->setReaderProperty(self->ber, objectId, &property.base, worker))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "ber(srr)->modifyReader");
            return false;
        }
        return true;
    }
    const bool anonymous = (reader->head.protocolFlags & 0x2u) != 0;
    COMMENDReaderService *protocol = anonymous ? self->anonr : self->ber;
    if (protocol == nullptr || !protocol->setReaderProperty(protocol, objectId, &property.base, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                anonymous ? "anonr->modifyReader" : "ber->modifyReader");
        return false;
    }
    return true;
}

} // namespace

bool PRESPsService_propagateReaderChangeI(PRESPsServiceEndpointChange *c,
                                          PRESPsServiceEndpointAnnouncement *announcement)
{
    PRESPsService *self = c->service;
    PRESPsReader *reader = (PRESPsReader *)c->head;
    c->isolated = reader->enabled.isolated != 0;
    /* As a writer's: the modify event's pass reschedules the deadline check at the new period. */
    if (psReaderTimeDiffers(c->savedDeadline, reader->qos.deadline)) {
        reader->deadlineReschedule = 1;
    }
    QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELClock *clock = self->facade != nullptr ? self->facade->clock : self->internalClock;
    if (clock != nullptr) {
        clock->getTime(clock, &now);
    }
    uint32_t readState = 0;
    uint32_t changes[1 + PRES_READER_QUEUE_MAX_QUERY_CONDITIONS] = {};
    psReaderQueueSettings(reader, now, &readState, changes);
    psReaderConditions(reader, readState, changes, c->worker);
    if (c->isolated) {
        return true;
    }
    return psReaderProtocol(self, reader, c->worker) && PRESPsService_fillEndpointAnnouncementI(c, announcement);
}

void PRESPsService_finishReaderChangeI(PRESPsService *service, const PRESPsServiceLivelinessChange *change,
                                       uint32_t flags, REDAWorker *worker)
{
    const PRESLivelinessQosPolicy *liveliness = change->liveliness;
    if (!PRESPsService_updateReaderMinLeaseDuration(service, change->oldLeaseDuration, &liveliness->lease_duration,
                                                    liveliness->kind, PRESPsService_isLivelinessProtectedI(flags),
                                                    worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateReaderMinLeaseDuration");
    }
    const PRESPsServiceMatchingLayer *matching = PRESPsServiceMatchingLayer_get();
    if (matching != nullptr && matching->updateReaderMinLeaseDuration != nullptr &&
        !matching->updateReaderMinLeaseDuration(service, liveliness, flags, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateReaderMinLeaseDuration");
    }
}
