#include <string.h>

#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueNotification.h"
#include "reda/Cursor.h"
#include "writer_history/PRESWriterHistoryDriver.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* A reader deadline event opens the reader on the cursor the read path keeps for event threads. */
const int32_t kDeadlineReaderCursor = 7;
/* The timeout reason of a batch flush: the history stayed full. */
const int32_t kDeadlineFlushTimeout = 0x20d100a;

/* What one deadline check of an endpoint found: missed instances, the last of them, the next deadline. */
struct DeadlineCheck {
    int32_t missed;
    PRESPsInstanceHandle last;
    QELNtpTime next;
};

void deadlineCheckInit(DeadlineCheck &check)
{
    memset(&check, 0, sizeof(check));
    check.last.length = 16;
    check.next = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
}

/*
 * A keyed reader checks each of its instances; the next deadline is the earliest over them. A keyless reader has one
 * deadline, checked only while it has a matched writer when `requireWriter` is set (an event: a reader nobody writes
 * to misses nothing).
 */
void deadlineCheckReader(PRESPsReader *reader, const QELNtpTime &now, bool requireWriter, DeadlineCheck &check)
{
    if (reader->enabled.collator != nullptr) {
        PRESCstReaderCollator *collator = reader->enabled.collator;
        PRESCstReaderCollator_beginInstanceIteration(collator);
        for (PRESCstReaderCollatorInstanceEntry *instance = PRESCstReaderCollator_getNextInstance(collator);
             instance != nullptr; instance = PRESCstReaderCollator_getNextInstance(collator)) {
            QELNtpTime next = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
            if (PRESCstReaderCollator_checkInstanceDeadline(collator, &next, &now, instance)) {
                ++check.missed;
                PRESCstReaderCollatorKeyHash key;
                memset(&key, 0, sizeof(key));
                PRESCstReaderCollator_getDeadlineMissedInstanceInfo(collator, &key, instance);
                memcpy(check.last.value, key.value, sizeof(check.last.value));
                check.last.length = (int32_t)key.length;
                check.last.isValid = PRESPsReader_instanceHandleKindI(reader);
            }
            check.next = PRESPsService_minTimeI(check.next, next);
        }
        PRESCstReaderCollator_endInstanceIteration(collator);
    } else if (reader->enabled.queue != nullptr && (!requireWriter || reader->subscriptionMatched.currentCount > 0)) {
        QELNtpTime next = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        if (PRESPsReaderQueue_checkDeadline(reader->enabled.queue, &next, &now)) {
            ++check.missed;
            /* The instance that missed it, named as its samples name it. */
            PRESPsReaderQueue_getInstanceHandle(&check.last);
        }
        check.next = next;
    }
}

/*
 * Every alive instance counts a miss at each period its writer stays silent, for as long as the process runs: a short
 * deadline over many instances reaches the largest count within hours, so the counts stop there instead of wrapping
 * to a negative one.
 */
void deadlineCount(PRESPsDeadlineMissedStatus &status, int32_t &changes, int32_t missed)
{
    status.totalCount = PRESReaderQueueNotification_sumCounts(status.totalCount, missed);
    status.totalCountChange = PRESReaderQueueNotification_sumCounts(status.totalCountChange, missed);
    changes = PRESReaderQueueNotification_sumCounts(changes, missed);
}

void deadlineReportReader(PRESPsService *self, PRESPsReader *reader, const DeadlineCheck &check, REDAWorker *worker)
{
    PRESPsDeadlineMissedStatus &status = reader->statuses.requestedDeadlineMissed;
    deadlineCount(status, reader->changes.requestedDeadlineMissed, check.missed);
    status.lastInstanceHandle = check.last;
    (void)PRESPsService_deliverReaderStatusI(self, reader, PRES_PS_STATUS_REQUESTED_DEADLINE_MISSED, worker);
}

void deadlineReportWriter(PRESPsService *self, PRESPsWriter *writer, const DeadlineCheck &check, REDAWorker *worker)
{
    PRESPsDeadlineMissedStatus &status = writer->statuses.offeredDeadlineMissed;
    deadlineCount(status, writer->changes.offeredDeadlineMissed, check.missed);
    status.lastInstanceHandle = check.last;
    (void)PRESPsService_deliverWriterStatusI(self, writer, PRES_PS_STATUS_OFFERED_DEADLINE_MISSED, worker);
}

/* The history's check: missed count, the last missed instance and the next deadline in one call. */
bool deadlineCheckWriter(PRESPsWriter *writer, const QELNtpTime &now, DeadlineCheck &check)
{
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    int32_t missed = 0;
    if (writer->historyDriver == nullptr ||
        !PRESWriterHistoryDriver_checkDeadline(writer->historyDriver, &missed, &handle, &check.next, &now)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "check deadline");
        return false;
    }
    check.missed = missed;
    if (missed > 0) {
        memcpy(check.last.value, handle.keyHash, sizeof(check.last.value));
        check.last.length = (int32_t)handle.length;
        check.last.isValid = PRESPsWriter_instanceHandleKindI(writer);
    }
    return true;
}

bool deadlinePost(PRESPsService *self, int32_t record, const REDAWeakReference &endpoint, uint32_t epoch,
                  const QELNtpTime &time)
{
    PRESPsServiceDeadlineEventData data;
    memset(&data, 0, sizeof(data));
    data.endpoint = endpoint;
    data.epoch = epoch;
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    return PRESPsService_postWriterEventI(self, record, &time, &zero, &data, (int32_t)sizeof(data), 0);
}

/* The reader's record on the event cursor, locked against a concurrent removal; null logged at local level. */
PRESPsReader *deadlineOpenReader(PRESPsService *self, const REDAWeakReference &reference, REDACursor **cursor,
                                 REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    *cursor = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_READER, kDeadlineReaderCursor, worker);
    if (*cursor == nullptr) {
        return nullptr;
    }
    PRESPsReader *reader = nullptr;
    if (!REDACursor_gotoWeakReference(*cursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
    } else if ((reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(*cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
    }
    if (reader == nullptr) {
        REDACursor_finish(*cursor);
        *cursor = nullptr;
    }
    return reader;
}

/*
 * The next check: what the queues or the history gave, else a period from now. A time not after now (a keyless queue
 * that never received a sample gives its period after time zero) would have the event fire again without pause.
 */
QELNtpTime deadlineNext(const DeadlineCheck &check, const QELNtpTime &now, const QELNtpTime &period)
{
    if (PRESPsService_isInfiniteTimeI(check.next) || !PRESPsService_isBeforeI(now, check.next)) {
        return PRESPsService_addTimeI(now, period);
    }
    return check.next;
}

void deadlineLogCheck(const char *side, const MIGRtpsGuid &guid)
{
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, PRES_PS_SERVICE_LOG_CHECK_DEADLINE_EVENT_sxxxx, side, guid.prefix.hostId,
            guid.prefix.appId, guid.prefix.instanceId, guid.objectId);
}

} // namespace

QELBool PRESPsService_updateDeadline(PRESPsService *self, void *endpoint, int32_t kind, REDAWorker *worker)
{
    const bool reader = kind == 1;
    if (!reader && kind != 2) {
        return QEL_TRUE;
    }
    PRESPsEndpointHead *head = (PRESPsEndpointHead *)endpoint;
    uint32_t &epoch = reader ? ((PRESPsReader *)endpoint)->deadlineEpoch : ((PRESPsWriter *)endpoint)->deadlineEpoch;
    const QELNtpTime period = head->deadlinePeriod;
    if (PRESPsService_isInfiniteTimeI(period)) {
        ++epoch;
        return QEL_TRUE;
    }
    const QELNtpTime now = PRESPsService_nowI(self);
    DeadlineCheck check;
    deadlineCheckInit(check);
    if (reader) {
        PRESPsReader *area = (PRESPsReader *)endpoint;
        if (area->enabled.collator != nullptr) {
            PRESCstReaderCollator_setDeadlinePeriod(area->enabled.collator, &period);
        } else if (area->enabled.queue != nullptr) {
            PRESPsReaderQueue_setDeadlinePeriod(area->enabled.queue, &period);
        }
        deadlineCheckReader(area, now, false, check);
    } else {
        PRESPsWriter *area = (PRESPsWriter *)endpoint;
        if (area->historyDriver == nullptr) {
            /* Not enabled yet: no sample to miss a deadline with; enabling starts the check. */
            ++epoch;
            return QEL_TRUE;
        }
        PRESWriterHistoryDriver_setDeadlinePeriod(area->historyDriver, &period);
        if (!deadlineCheckWriter(area, now, check)) {
            return QEL_FALSE;
        }
    }
    ++epoch;
    check.next = deadlineNext(check, now, period);
    if (!PRESPsService_isInfiniteTimeI(check.next) &&
        !deadlinePost(self, reader ? PRES_PS_SERVICE_EVENT_READER_DEADLINE : PRES_PS_SERVICE_EVENT_WRITER_DEADLINE,
                      head->entity->self, epoch, check.next)) {
        return QEL_FALSE;
    }
    if (check.missed > 0) {
        if (reader) {
            deadlineReportReader(self, (PRESPsReader *)endpoint, check, worker);
        } else {
            deadlineReportWriter(self, (PRESPsWriter *)endpoint, check, worker);
        }
    }
    return QEL_TRUE;
}

int32_t PRESPsService_onWriterDeadlineEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                            QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                            const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (!self->enabled) {
        return 0;
    }
    PRESPsServiceDeadlineEventData data;
    memcpy(&data, storage, sizeof(data));
    REDACursor *cursor = nullptr;
    /* Not cursor 0: the listener told of the missed deadline may write, which restarts that one. */
    PRESPsWriter *writer = PRESPsWriter_openByWeakReferenceI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &data.endpoint,
                                                             QEL_LOG_LEVEL_LOCAL, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    if (writer->endpointEntity.state != 1) {
        REDACursor_finish(cursor);
        return 0;
    }
    const QELNtpTime period = writer->head.deadlinePeriod;
    if (data.epoch != writer->deadlineEpoch || PRESPsService_isInfiniteTimeI(period)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_TEXT_s, "event epoch");
        REDACursor_finish(cursor);
        return 0;
    }
    deadlineLogCheck("writer", writer->endpointEntity.guid);
    if (writer->effectiveBatch.enable && writer->effectiveBatch.threadSafeWrite) {
        /* Samples waiting in an open batch count as written: they go out before the check. */
        int32_t reason = 0;
        if (!PRESPsWriter_flushBatchWithCursor(&reason, self, writer, cursor, QEL_FALSE, QEL_FALSE, now, worker)) {
            REDACursor_finish(cursor);
            if (reason != kDeadlineFlushTimeout) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "flush batch");
                return 0;
            }
            /*
             * A full history keeps the batch waiting: this check is skipped, not the ones after it, which nothing
             * else would post again.
             */
            *newTime = PRESPsService_addTimeI(*now, period);
            *newSnooze = *snooze;
            return 1;
        }
    }
    DeadlineCheck check;
    deadlineCheckInit(check);
    if (!deadlineCheckWriter(writer, *now, check)) {
        REDACursor_finish(cursor);
        return 0;
    }
    if (check.missed > 0) {
        REDACursor_clearReadWriteAreaOwner(cursor);
        deadlineReportWriter(self, writer, check, worker);
    }
    REDACursor_finish(cursor);
    *newTime = deadlineNext(check, *now, period);
    *newSnooze = *snooze;
    return 1;
}

int32_t PRESPsService_onReaderDeadlineEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                            QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                            const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (!self->enabled) {
        return 0;
    }
    PRESPsServiceDeadlineEventData data;
    memcpy(&data, storage, sizeof(data));
    REDACursor *cursor = nullptr;
    PRESPsReader *reader = deadlineOpenReader(self, data.endpoint, &cursor, worker);
    if (reader == nullptr) {
        return 0;
    }
    if (reader->endpointEntity.state != 1) {
        REDACursor_finish(cursor);
        return 0;
    }
    const QELNtpTime period = reader->head.deadlinePeriod;
    if (data.epoch != reader->deadlineEpoch || PRESPsService_isInfiniteTimeI(period)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_TEXT_s, "event epoch");
        REDACursor_finish(cursor);
        return 0;
    }
    deadlineLogCheck("reader", reader->endpointEntity.guid);
    DeadlineCheck check;
    deadlineCheckInit(check);
    deadlineCheckReader(reader, *now, true, check);
    if (check.missed > 0) {
        REDACursor_clearReadWriteAreaOwner(cursor);
        deadlineReportReader(self, reader, check, worker);
    }
    REDACursor_finish(cursor);
    *newTime = deadlineNext(check, *now, period);
    *newSnooze = *snooze;
    return 1;
}
