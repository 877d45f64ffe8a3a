#include <stddef.h>
#include <string.h>

#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The walks' own cursors: the last registration of each table, so listener code below keeps the others. */
const int32_t kMinimumWriterCursor = 6;
const int32_t kMinimumReaderCursor = 5;

bool sameTime(const QELNtpTime &a, const QELNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

bool postFindMin(PRESPsService *self, int32_t type, int32_t kind, QELBool protectedFlag)
{
    PRESPsServiceFindMinEventData data;
    memset(&data, 0, sizeof(data));
    data.type = type;
    data.kind = kind;
    data.protectedFlag = protectedFlag ? 1 : 0;
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    return PRESPsService_postWriterEventI(self, PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS, &zero, &zero, &data,
                                          (int32_t)sizeof(data), 0);
}

bool postReaderLiveliness(PRESPsService *self, uint32_t epoch, const QELNtpTime &time)
{
    PRESPsServiceReaderLivelinessEventData data = {epoch};
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    return PRESPsService_postWriterEventI(self, PRES_PS_SERVICE_EVENT_READER_LIVELINESS, &time, &zero, &data,
                                          (int32_t)sizeof(data), 0);
}

/* A consistent copy of part of the area the walk stands on; false logged "!copy in table %s\n". */
bool copyWords(REDACursor *cursor, void *destination, size_t length, size_t offset, const char *table)
{
    if (!REDACursor_copyReadWriteArea(cursor, nullptr, destination, (int32_t)length, (int32_t)offset, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, table);
        return false;
    }
    return true;
}

/* Readers: the smallest lease restarts the reader liveliness event at its new period. */
bool findMinReaderLease(PRESPsService *self, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, kMinimumReaderCursor, worker);
    if (cursor == nullptr) {
        return false;
    }
    QELNtpTime smallest = QEL_NTP_TIME_INFINITE_INITIALIZER;
    bool ok = true;
    REDACursor_gotoTop(cursor);
    while (ok && REDACursor_gotoNext(cursor)) {
        PRESLivelinessQosPolicy liveliness;
        memset(&liveliness, 0, sizeof(liveliness));
        ok = copyWords(cursor, &liveliness, sizeof(liveliness), offsetof(PRESPsReader, qos.liveliness), table);
        if (ok && PRESPsService_isBeforeI(liveliness.lease_duration, smallest)) {
            smallest = liveliness.lease_duration;
        }
    }
    REDACursor_finish(cursor);
    if (!ok) {
        return false;
    }
    ++self->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
    self->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE] = smallest;
    const QELNtpTime period = PRESPsService_getReaderCheckPeriodI(self, smallest);
    self->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD] = period;
    if (!PRESPsService_isInfiniteTimeI(period)) {
        const QELNtpTime now = PRESPsService_nowI(self);
        (void)postReaderLiveliness(self, self->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS],
                                   PRESPsService_addTimeI(now, period));
    }
    return true;
}

/* The liveliness words of one writer the walk reads without its area. */
struct WriterLivelinessWords {
    PRESLivelinessQosPolicy liveliness;
    int32_t state;
};

bool copyWriterWords(REDACursor *cursor, WriterLivelinessWords &words, const char *table)
{
    memset(&words, 0, sizeof(words));
    if (!copyWords(cursor, &words.liveliness, sizeof(words.liveliness), offsetof(PRESPsWriter, qos.liveliness),
                   table)) {
        return false;
    }
    return copyWords(cursor, &words.state, sizeof(words.state), offsetof(PRESPsWriter, endpointEntity.state), table);
}

/*
 * The next time a MANUAL writer must be looked at: at the end of its lease after the latest assertion (the later
 * of the participant's and its own for kind 1, its own for kind 2), or a lease (half a lease for kind 1) after now
 * when it asserted since the last check. A lease already over makes the check due now.
 */
bool nextManualCheck(PRESPsWriter *writer, int32_t kind, const QELNtpTime &participantUpdate, const QELNtpTime &now,
                     QELNtpTime *candidate)
{
    const QELNtpTime lease = writer->qos.liveliness.lease_duration;
    const QELNtpTime half = PRESPsService_halfTimeI(lease);
    const QELNtpTime asserted = PRESPsService_getWriterLivelinessAssertionI(writer, kind, participantUpdate);
    if (!PRESPsService_isBeforeI(asserted, writer->livelinessCheckTime)) {
        const QELNtpTime end = PRESPsService_addTimeI(asserted, lease);
        if (PRESPsService_isBeforeI(end, now)) {
            *candidate = now;
            return true;
        }
        if (kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
            const QELNtpTime middle = PRESPsService_addTimeI(asserted, half);
            *candidate = PRESPsService_isBeforeI(now, middle) ? middle : end;
        } else {
            *candidate = end;
        }
        return false;
    }
    writer->livelinessCheckTime = now;
    *candidate = PRESPsService_addTimeI(now, kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT ? half : lease);
    return false;
}

bool findMinWriters(PRESPsService *self, int32_t kind, QELBool protectedFlag, REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    QELNtpTime participantUpdate = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT &&
        !PRESParticipant_getLastLivelinessUpdate(self->participant, &participantUpdate, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getLastLivelinessUpdate");
        return false;
    }
    const QELNtpTime now = PRESPsService_nowI(self);
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, kMinimumWriterCursor, worker);
    if (cursor == nullptr) {
        return false;
    }
    QELNtpTime smallestPeriod = QEL_NTP_TIME_INFINITE_INITIALIZER;
    QELNtpTime smallestLease = QEL_NTP_TIME_INFINITE_INITIALIZER;
    QELNtpTime next = QEL_NTP_TIME_INFINITE_INITIALIZER;
    bool ok = true;
    bool dueNow = false;
    REDACursor_gotoTop(cursor);
    /*
     * A writer already overdue makes the check due now, but the walk goes on: the smallest lease it stores lets the
     * participant's check skip the writers, so a lease left out would have a shorter one run out unreported.
     */
    while (REDACursor_gotoNext(cursor)) {
        WriterLivelinessWords words;
        if (!copyWriterWords(cursor, words, table)) {
            ok = false;
            break;
        }
        if (words.liveliness.kind != kind || PRESPsService_isInfiniteTimeI(words.liveliness.lease_duration) ||
            words.state != 1) {
            continue;
        }
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
            ok = false;
            break;
        }
        if (kind == PRES_PS_LIVELINESS_AUTOMATIC) {
            if (PRESPsService_isLivelinessProtectedI(writer->qos.endpointKindFlags) == (protectedFlag ? 1 : 0) &&
                PRESPsService_isBeforeI(writer->assertPeriod, smallestPeriod)) {
                smallestPeriod = writer->assertPeriod;
            }
        } else {
            if (PRESPsService_isBeforeI(writer->qos.liveliness.lease_duration, smallestLease)) {
                smallestLease = writer->qos.liveliness.lease_duration;
            }
            QELNtpTime candidate = QEL_NTP_TIME_INFINITE_INITIALIZER;
            dueNow = nextManualCheck(writer, kind, participantUpdate, now, &candidate) || dueNow;
            if (dueNow) {
                next = now;
            } else if (PRESPsService_isBeforeI(candidate, next)) {
                next = candidate;
            }
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    if (!ok) {
        return false;
    }
    if (kind == PRES_PS_LIVELINESS_AUTOMATIC) {
        self->minLeaseDurations[protectedFlag ? PRES_PS_SERVICE_MIN_ASSERT_PERIOD_PROTECTED
                                              : PRES_PS_SERVICE_MIN_ASSERT_PERIOD] = smallestPeriod;
        if (self->participant != nullptr &&
            !PRESParticipant_setLivelinessUpdateRate(self->participant, &self->table, &smallestPeriod,
                                                     protectedFlag ? QEL_TRUE : QEL_FALSE, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "setLivelinessUpdateRate");
            return false;
        }
        return true;
    }
    uint32_t epoch = 0;
    if (kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
        epoch = ++self->changeEpochs[PRES_PS_SERVICE_EPOCH_PARTICIPANT_WRITERS];
        self->minLeaseDurations[PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE] = smallestLease;
    } else {
        epoch = ++self->changeEpochs[PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS];
    }
    if (!PRESPsService_isInfiniteTimeI(next)) {
        PRESPsServiceWriterLivelinessEventData data = {epoch, kind};
        const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
        (void)PRESPsService_postWriterEventI(self, PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, &next, &zero, &data,
                                             (int32_t)sizeof(data), 0);
    }
    return true;
}

} // namespace

QELNtpTime PRESPsService_getLivelinessDetectionPeriodI(const PRESPsService *self)
{
    const QELNtpTime &period = self->livelinessLossDetectionPeriod;
    if (period.sec < 0 || (period.sec == 0 && period.frac == 0)) {
        /* A zero period would have the reader event fire without pause. */
        return QELNtpTime{60, 0};
    }
    return period;
}

QELNtpTime PRESPsService_getWriterLivelinessAssertionI(const PRESPsWriter *writer, int32_t kind,
                                                       const QELNtpTime &participantUpdate)
{
    const QELNtpTime &own = writer->write.lastWriteTime;
    if (kind != PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
        return own;
    }
    return PRESPsService_isBeforeI(own, participantUpdate) ? participantUpdate : own;
}

QELNtpTime PRESPsService_getReaderCheckPeriodI(const PRESPsService *self, const QELNtpTime &minReaderLease)
{
    const QELNtpTime detection = PRESPsService_getLivelinessDetectionPeriodI(self);
    /*
     * A reader's lease of zero or less would make the check due again the moment it ran: the event thread would do
     * nothing else. The writers such a reader matches are still looked at every detection period.
     */
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (!PRESPsService_isBeforeI(zero, minReaderLease)) {
        return detection;
    }
    return PRESPsService_isBeforeI(minReaderLease, detection) ? minReaderLease : detection;
}

QELBool PRESPsService_updateWriterMinAssertPeriodOrLeaseDuration(PRESPsService *self, const QELNtpTime *oldAssertPeriod,
                                                                 const QELNtpTime *newAssertPeriod,
                                                                 const QELNtpTime *oldLeaseDuration,
                                                                 const QELNtpTime *newLeaseDuration, int32_t kind,
                                                                 QELBool protectedFlag, REDAWorker *worker)
{
    bool search = false;
    if (kind == PRES_PS_LIVELINESS_AUTOMATIC) {
        if (sameTime(*oldAssertPeriod, *newAssertPeriod)) {
            return QEL_TRUE;
        }
        if (!PRESPsService_enterTableEAI(self, worker)) {
            return QEL_FALSE;
        }
        const QELNtpTime minimum = self->minLeaseDurations[protectedFlag ? PRES_PS_SERVICE_MIN_ASSERT_PERIOD_PROTECTED
                                                                         : PRES_PS_SERVICE_MIN_ASSERT_PERIOD];
        if (!PRESPsService_leaveTableEAI(self, worker)) {
            return QEL_FALSE;
        }
        /* The writer that set the minimum moved: only a new walk tells the next smallest. */
        search = PRESPsService_isBeforeI(*newAssertPeriod, minimum) ||
                 (sameTime(*oldAssertPeriod, minimum) && !PRESPsService_isInfiniteTimeI(minimum));
    } else if (kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT || kind == PRES_PS_LIVELINESS_MANUAL_BY_TOPIC) {
        search = !sameTime(*oldLeaseDuration, *newLeaseDuration);
    }
    if (search && !postFindMin(self, PRES_PS_SERVICE_FIND_MIN_WRITERS, kind, protectedFlag)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_updateReaderMinLeaseDuration(PRESPsService *self, const QELNtpTime *oldLeaseDuration,
                                                   const QELNtpTime *newLeaseDuration, int32_t kind,
                                                   QELBool protectedFlag, REDAWorker *worker)
{
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELNtpTime &minimum = self->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE];
    QELNtpTime &period = self->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD];
    const QELNtpTime detection = PRESPsService_getLivelinessDetectionPeriodI(self);
    bool changed = false;
    bool search = false;
    if (PRESPsService_isBeforeI(*newLeaseDuration, minimum)) {
        ++self->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
        minimum = *newLeaseDuration;
        period = PRESPsService_getReaderCheckPeriodI(self, minimum);
        changed = true;
    } else if (sameTime(*oldLeaseDuration, minimum) && !PRESPsService_isInfiniteTimeI(minimum) &&
               !sameTime(*oldLeaseDuration, *newLeaseDuration)) {
        search = true;
    }
    if (PRESPsService_isBeforeI(detection, period)) {
        period = detection;
        changed = true;
    }
    const uint32_t epoch = self->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
    const QELNtpTime checkPeriod = period;
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    if (changed && !PRESPsService_isInfiniteTimeI(checkPeriod) &&
        !postReaderLiveliness(self, epoch, PRESPsService_addTimeI(PRESPsService_nowI(self), checkPeriod))) {
        return QEL_FALSE;
    }
    if (search && !postFindMin(self, PRES_PS_SERVICE_FIND_MIN_READERS, kind, protectedFlag)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_findMinLeaseDuration(PRESPsService *self, int32_t type, int32_t kind, QELBool protectedFlag,
                                           REDAWorker *worker)
{
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    bool ok = true;
    if (type == PRES_PS_SERVICE_FIND_MIN_READERS) {
        ok = findMinReaderLease(self, worker);
    } else if (type == PRES_PS_SERVICE_FIND_MIN_WRITERS) {
        ok = findMinWriters(self, kind, protectedFlag, worker);
    }
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

int32_t PRESPsService_onFindMinAssertPeriodOrLeaseDurationListener(const QELEventListener *listener, QELNtpTime *,
                                                                   QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                                   const QELNtpTime *, void *storage,
                                                                   REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (!self->enabled) {
        return 0;
    }
    PRESPsServiceFindMinEventData data;
    memcpy(&data, storage, sizeof(data));
    if (!PRESPsService_findMinLeaseDuration(self, data.type, data.kind, data.protectedFlag ? QEL_TRUE : QEL_FALSE,
                                            worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "PRESPsService_findMinAssertPeriodOrLeaseDurationEvent");
    }
    return 0;
}

void PRESPsService_installTimerListeners(PRESPsService *self)
{
    self->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_DEADLINE].listener.onEvent = PRESPsService_onWriterDeadlineEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_READER_DEADLINE].listener.onEvent = PRESPsService_onReaderDeadlineEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS].listener.onEvent =
        PRESPsService_onWriterLivelinessEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_READER_LIVELINESS].listener.onEvent =
        PRESPsService_onReaderLivelinessEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS].listener.onEvent =
        PRESPsService_onFindMinAssertPeriodOrLeaseDurationListener;
}
