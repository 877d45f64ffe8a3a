#include <string.h>

#include "commend/Commend.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Counting happens at once under the topic's record; the listener runs later
 * on the protocol engine's event thread, so the matching code that found the
 * inconsistency never calls user code with its areas held.
 */

namespace {

const char kInconsistentTopicTable[] = "localTopic";

/* The listener that reports a topic's inconsistency, or null when only the condition takes it. */
const PRESTopicListener *applicableListener(const PRESParticipant *self, const PRESParticipantLocalTopicRW *area)
{
    if ((area->listenerMask & PRES_STATUS_INCONSISTENT_TOPIC) != 0) {
        return area->listener;
    }
    if ((area->handle.objectId & 0xFFu) != 0x3Fu && self->listener != nullptr &&
        (self->listenerMask & PRES_STATUS_INCONSISTENT_TOPIC) != 0) {
        return (const PRESTopicListener *)self->listener;
    }
    return nullptr;
}

PRESParticipant *handlerParticipant(const QELEventListener *listener)
{
    return ((const PRESParticipantEventHandler *)listener)->participant;
}

} // namespace

QELBool PRESParticipant_incrementInconsistentTopicCount(PRESParticipant *self, const REDAWeakReference *topic,
                                                        REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool counted = QEL_FALSE;
    if (REDACursor_gotoWeakReference(cursor, nullptr, topic)) {
        PRESParticipantLocalTopicRW *area =
            (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kInconsistentTopicTable);
        } else {
            if (area->handle.state == PRES_TOPIC_STATE_ENABLED) {
                ++area->inconsistentTopicStatus.totalCount;
                ++area->inconsistentTopicStatus.totalCountChange;
                PRESParticipant_invokeInconsistentTopicListener(self, area, topic, worker);
                counted = QEL_TRUE;
            }
            REDACursor_finishReadWriteArea(cursor);
        }
    }
    REDACursor_finish(cursor);
    return counted;
}

QELBool PRESParticipant_invokeInconsistentTopicListener(PRESParticipant *self, PRESParticipantLocalTopicRW *area,
                                                        const REDAWeakReference *topic, REDAWorker *worker)
{
    if (applicableListener(self, area) == nullptr) {
        PRESStatusCondition_raise_statuses(&area->handle.statusCondition, PRES_STATUS_INCONSISTENT_TOPIC, QEL_FALSE,
                                           worker);
        return QEL_TRUE;
    }
    QELEventGenerator *generator = self->facade == nullptr ? nullptr : self->facade->eventGenerator;
    const QELNtpTime zero = {0, 0u};
    /* The generator keeps a whole storage block: the reference goes in a zero-filled one. */
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, topic, sizeof(*topic));
    if (generator == nullptr ||
        !generator->postEvent(generator, &zero, &zero, &self->invokeInconsistentTopicHandler.listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ADD_s, "event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

uint32_t PRESTopic_getStatusChanges(PRESTopic *self, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self->participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return 0;
    }
    PRESParticipantLocalTopicRW area;
    uint32_t changes = 0;
    if (REDACursor_gotoWeakReference(cursor, nullptr, &self->self) &&
        REDACursor_copyReadWriteArea(cursor, nullptr, &area, (int32_t)sizeof(area), 0, QEL_FALSE) &&
        area.handle.state == PRES_TOPIC_STATE_ENABLED && area.inconsistentTopicStatus.totalCountChange != 0) {
        changes = PRES_STATUS_INCONSISTENT_TOPIC;
    }
    REDACursor_finish(cursor);
    return changes;
}

void PRESParticipant_deliverInconsistentTopicStatus(PRESParticipant *self, PRESParticipantLocalTopicRW *area,
                                                    REDAWorker *worker)
{
    const PRESInconsistentTopicStatus status = area->inconsistentTopicStatus;
    const PRESTopicListener *listener = applicableListener(self, area);
    if (listener != nullptr) {
        area->inconsistentTopicStatus.totalCountChange = 0;
        if (listener->onInconsistentTopic != nullptr) {
            listener->onInconsistentTopic(listener, &area->handle, &status, worker);
        }
    }
    PRESStatusCondition_raise_statuses(&area->handle.statusCondition, PRES_STATUS_INCONSISTENT_TOPIC,
                                       listener != nullptr, worker);
}

int32_t PRESParticipant_onInvokeInconsistentTopicListenerEvent(const QELEventListener *listener, QELNtpTime *,
                                                               QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                               const QELNtpTime *, void *storage, REDAWorker *worker)
{
    PRESParticipant *self = handlerParticipant(listener);
    if (self->state != PRES_PARTICIPANT_STATE_ENABLED) {
        return 0;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC_2, worker);
    if (cursor == nullptr) {
        return 0;
    }
    REDAWeakReference topic;
    memcpy(&topic, storage, sizeof(topic));
    if (REDACursor_gotoWeakReference(cursor, nullptr, &topic)) {
        PRESParticipantLocalTopicRW *area =
            (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kInconsistentTopicTable);
        } else if (area->handle.state == PRES_TOPIC_STATE_ENABLED &&
                   area->inconsistentTopicStatus.totalCountChange != 0) {
            /* the record's area stays held until the cursor finishes; only the claim goes */
            REDACursor_clearReadWriteAreaOwner(cursor);
            PRESParticipant_deliverInconsistentTopicStatus(self, area, worker);
        } else {
            REDACursor_finishReadWriteArea(cursor);
        }
    }
    REDACursor_finish(cursor);
    return 0;
}

int32_t PRESParticipant_notifyInconsistentTopicListenerEvent(const QELEventListener *listener, QELNtpTime *,
                                                             QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                             const QELNtpTime *, void *, REDAWorker *worker)
{
    PRESParticipant *self = handlerParticipant(listener);
    if (self->state != PRES_PARTICIPANT_STATE_ENABLED) {
        return 0;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return 0;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        PRESParticipantLocalTopicRW *area =
            (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kInconsistentTopicTable);
            continue;
        }
        if (area->inconsistentTopicStatus.totalCountChange != 0) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            PRESParticipant_deliverInconsistentTopicStatus(self, area, worker);
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return 0;
}
