#include <stddef.h>
#include <string.h>

#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The walk's cursor of "pres psWriter": listener code it calls keeps the application's. */
/* Not 6: a listener told of lost liveliness may list its publisher's writers, which starts that one. */
const int32_t kLivelinessWriterCursor = PRES_PS_WRITER_CALLBACK_CURSOR_FIRST;

struct LivelinessWords {
    PRESLivelinessQosPolicy liveliness;
    int32_t state;
};

/* False when the words cannot be copied (logged): the writer is passed over. */
bool copyLivelinessWords(REDACursor *cursor, LivelinessWords &words, const char *table)
{
    memset(&words, 0, sizeof(words));
    if (!REDACursor_copyReadWriteArea(cursor, nullptr, &words.liveliness, (int32_t)sizeof(words.liveliness),
                                      (int32_t)offsetof(PRESPsWriter, qos.liveliness), QEL_FALSE) ||
        !REDACursor_copyReadWriteArea(cursor, nullptr, &words.state, (int32_t)sizeof(words.state),
                                      (int32_t)offsetof(PRESPsWriter, endpointEntity.state), QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, table);
        return false;
    }
    return true;
}

/*
 * One writer's check: true when its lease ran out since it last asserted (kind 1: or the participant did). The
 * check time marks where the running lease began, so an assertion older than it cannot lose liveliness twice.
 */
bool checkWriter(PRESPsWriter *writer, int32_t kind, const QELNtpTime &participantUpdate, const QELNtpTime &now,
                 QELNtpTime *candidate)
{
    const QELNtpTime lease = writer->qos.liveliness.lease_duration;
    const QELNtpTime half = PRESPsService_halfTimeI(lease);
    const bool byParticipant = kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT;
    const QELNtpTime asserted = PRESPsService_getWriterLivelinessAssertionI(writer, kind, participantUpdate);
    QELNtpTime &checkTime = writer->livelinessCheckTime;
    if (PRESPsService_isBeforeI(asserted, checkTime)) {
        checkTime = now;
        *candidate = PRESPsService_addTimeI(now, byParticipant ? half : lease);
        return false;
    }
    const QELNtpTime end = PRESPsService_addTimeI(asserted, lease);
    if (!PRESPsService_isBeforeI(now, end)) {
        checkTime = now;
        *candidate = PRESPsService_addTimeI(now, byParticipant ? half : lease);
        return true;
    }
    if (byParticipant) {
        const QELNtpTime middle = PRESPsService_addTimeI(asserted, half);
        *candidate = PRESPsService_isBeforeI(now, middle) ? middle : end;
    } else {
        *candidate = end;
    }
    return false;
}

void reportLost(PRESPsService *self, PRESPsWriter *writer, REDACursor *cursor, REDAWorker *worker)
{
    REDACursor_clearReadWriteAreaOwner(cursor);
    PRESPsLivelinessLostStatus &status = writer->statuses.livelinessLost;
    ++status.totalCount;
    ++status.totalCountChange;
    ++writer->changes.livelinessLost;
    (void)PRESPsService_deliverWriterStatusI(self, writer, PRES_PS_STATUS_LIVELINESS_LOST, worker);
}

/* Walks the enabled writers of the kind with a finite lease; the earliest next check goes out. */
void walkWriters(PRESPsService *self, int32_t kind, const QELNtpTime &participantUpdate, const QELNtpTime &now,
                 QELNtpTime *next, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    REDACursor *cursor =
        PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, kLivelinessWriterCursor, worker);
    if (cursor == nullptr) {
        return;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        LivelinessWords words;
        if (!copyLivelinessWords(cursor, words, table) || words.liveliness.kind != kind ||
            PRESPsService_isInfiniteTimeI(words.liveliness.lease_duration) || words.state != 1) {
            continue;
        }
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
            break;
        }
        QELNtpTime candidate = QEL_NTP_TIME_INFINITE_INITIALIZER;
        if (checkWriter(writer, kind, participantUpdate, now, &candidate)) {
            reportLost(self, writer, cursor, worker);
        }
        if (PRESPsService_isBeforeI(candidate, *next)) {
            *next = candidate;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
}

} // namespace

int32_t PRESPsService_onWriterLivelinessEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                              const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (!self->enabled) {
        return 0;
    }
    PRESPsServiceWriterLivelinessEventData data;
    memcpy(&data, storage, sizeof(data));
    QELNtpTime next = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (data.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, PRES_PS_SERVICE_LOG_CHECK_LIVELINESS_EVENT_s, "MANUAL_BY_PARTICIPANT writers");
        QELNtpTime refreshed = QEL_NTP_TIME_ZERO_INITIALIZER;
        (void)PRESParticipant_refreshIfUpdated(self->participant, &refreshed, worker);
        if (!PRESPsService_enterTableEAI(self, worker)) {
            return 0;
        }
        const QELNtpTime minimumLease = self->minLeaseDurations[PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE];
        if (!PRESPsService_leaveTableEAI(self, worker)) {
            return 0;
        }
        QELNtpTime update = QEL_NTP_TIME_ZERO_INITIALIZER;
        if (!PRESParticipant_getLastLivelinessUpdate(self->participant, &update, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getLastLivelinessUpdate");
            return 0;
        }
        const QELNtpTime end = PRESPsService_addTimeI(update, minimumLease);
        if (PRESPsService_isBeforeI(*now, end)) {
            /* The participant asserts for all of them: no writer can have lost its lease yet. */
            const QELNtpTime middle = PRESPsService_addTimeI(update, PRESPsService_halfTimeI(minimumLease));
            next = PRESPsService_isBeforeI(*now, middle) ? middle : end;
        } else {
            walkWriters(self, data.kind, update, *now, &next, worker);
        }
    } else if (data.kind == PRES_PS_LIVELINESS_MANUAL_BY_TOPIC) {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, PRES_PS_SERVICE_LOG_CHECK_LIVELINESS_EVENT_s, "MANUAL_BY_TOPIC writers");
        const QELNtpTime none = QEL_NTP_TIME_ZERO_INITIALIZER;
        walkWriters(self, data.kind, none, *now, &next, worker);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return 0;
    }
    const int32_t slot = data.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT
                             ? PRES_PS_SERVICE_EPOCH_PARTICIPANT_WRITERS
                             : PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS;
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return 0;
    }
    const uint32_t epoch = self->changeEpochs[slot];
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        return 0;
    }
    if (data.epoch != epoch) {
        /* A newer search posted a newer event. */
        return 0;
    }
    *newTime = next;
    *newSnooze = *snooze;
    return 1;
}
