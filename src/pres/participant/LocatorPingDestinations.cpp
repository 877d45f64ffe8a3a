#include <initializer_list>

#include "commend/Commend.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The channel's destination list: every locator of every known remote
 * participant and endpoint. A change posts the update event, which gives
 * the writer the list; several changes in a row leave one effective update.
 */

namespace {

/* Posts the update event now under a new update epoch; the caller holds the group area. */
bool postLocatorPingUpdate(PRESLocatorPingChannel *self)
{
    /* Every locator change moves the epoch on for as long as the channel runs: it wraps, as the event compares it. */
    self->updateEpoch = (int32_t)((uint32_t)self->updateEpoch + 1u);
    QELNtpTime now = {0, 0u};
    if (self->facade != nullptr && self->facade->clock != nullptr) {
        self->facade->clock->getTime(self->facade->clock, &now);
    }
    const QELNtpTime noSnooze = {0, 0u};
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &self->updateEpoch, sizeof(self->updateEpoch));
    QELEventGenerator *generator = self->facade == nullptr ? nullptr : self->facade->eventGenerator;
    if (generator == nullptr ||
        !generator->postEvent(generator, &now, &noSnooze, &self->updateListener.listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ADD_s, "event");
        return false;
    }
    return true;
}

bool changeLocatorPingDestinations(PRESLocatorPingChannel *self, const QELNetioLocator *locators, int32_t count,
                                   bool add, REDAWorker *worker)
{
    if (count <= 0) {
        return true;
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return false;
    }
    QELBool changed = QEL_FALSE;
    bool ok =
        add ? QELNetioDestinationList_assert(&self->destinationList, locators, count, &changed, worker)
            : QELNetioDestinationList_remove(&self->destinationList, locators, count, QEL_FALSE, &changed, worker);
    if (ok && changed && self->enabled) {
        ok = postLocatorPingUpdate(self);
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return false;
    }
    return ok;
}

} // namespace

QELBool PRESLocatorPingChannel_addDestinations(PRESLocatorPingChannel *self, const QELNetioLocator *locators,
                                               int32_t count, REDAWorker *worker)
{
    return changeLocatorPingDestinations(self, locators, count, true, worker) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESLocatorPingChannel_removeDestinations(PRESLocatorPingChannel *self, const QELNetioLocator *locators,
                                                  int32_t count, REDAWorker *worker)
{
    return changeLocatorPingDestinations(self, locators, count, false, worker) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESLocatorPingChannel_removeRemoteParticipant(PRESLocatorPingChannel *self, const MIGRtpsGuid *remoteGuid,
                                                       const void *metatrafficMulticast, const void *metatrafficUnicast,
                                                       const void *defaultMulticast, const void *defaultUnicast,
                                                       REDAWorker *worker)
{
    for (const void *list : {metatrafficMulticast, metatrafficUnicast, defaultMulticast, defaultUnicast}) {
        if (list == nullptr) {
            continue;
        }
        const PRESLocatorQosPolicy *locators = (const PRESLocatorQosPolicy *)list;
        if (!PRESLocatorPingChannel_removeDestinations(self, locators->locator, locators->count, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to remove destination locator");
            return QEL_FALSE;
        }
    }
    if (!PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(self->participant, remoteGuid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to remove locator ping record");
    }
    return QEL_TRUE;
}
