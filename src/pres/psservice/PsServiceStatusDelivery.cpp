#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsServiceStatusDelivery.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/*
 * One writer status: its bit, the listener operation receiving it, its record in the writer's statuses, the
 * change counters whose non-zero value makes it due and those its delivery clears (offsets in the record).
 */
struct PsStatusRow {
    uint32_t bit;
    int32_t operation;
    size_t record;
    size_t size;
    int32_t dueCount;
    size_t due[4];
    int32_t clearedCount;
    size_t cleared[4];
};

#define PS_STATUS_FIELD(type, field) offsetof(type, field)

/* In the order the statuses of one writer are delivered. */
const PsStatusRow kWriterStatuses[] = {
    {PRES_PS_STATUS_OFFERED_DEADLINE_MISSED,
     0,
     offsetof(PRESPsWriterStatuses, offeredDeadlineMissed),
     sizeof(PRESPsDeadlineMissedStatus),
     1,
     {PS_STATUS_FIELD(PRESPsDeadlineMissedStatus, totalCountChange)},
     1,
     {PS_STATUS_FIELD(PRESPsDeadlineMissedStatus, totalCountChange)}},
    {PRES_PS_STATUS_OFFERED_INCOMPATIBLE_QOS,
     1,
     offsetof(PRESPsWriterStatuses, offeredIncompatibleQos),
     sizeof(PRESPsIncompatibleQosStatus),
     1,
     {PS_STATUS_FIELD(PRESPsIncompatibleQosStatus, totalCountChange)},
     1,
     {PS_STATUS_FIELD(PRESPsIncompatibleQosStatus, totalCountChange)}},
    {PRES_PS_STATUS_LIVELINESS_LOST,
     2,
     offsetof(PRESPsWriterStatuses, livelinessLost),
     sizeof(PRESPsLivelinessLostStatus),
     1,
     {PS_STATUS_FIELD(PRESPsLivelinessLostStatus, totalCountChange)},
     1,
     {PS_STATUS_FIELD(PRESPsLivelinessLostStatus, totalCountChange)}},
    {PRES_PS_STATUS_RELIABLE_READER_ACTIVITY_CHANGED,
     3,
     offsetof(PRESPsWriterStatuses, reliableReaderActivityChanged),
     sizeof(PRESPsActivityStatus),
     2,
     {PS_STATUS_FIELD(PRESPsActivityStatus, becameActiveChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, becameInactiveChange)},
     4,
     {PS_STATUS_FIELD(PRESPsActivityStatus, activeCountChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, inactiveCountChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, becameActiveChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, becameInactiveChange)}},
    {PRES_PS_STATUS_PUBLICATION_MATCHED,
     4,
     offsetof(PRESPsWriterStatuses, publicationMatched),
     sizeof(PRESPsMatchedStatus),
     2,
     {PS_STATUS_FIELD(PRESPsMatchedStatus, totalCountChange), PS_STATUS_FIELD(PRESPsMatchedStatus, currentCountChange)},
     2,
     {PS_STATUS_FIELD(PRESPsMatchedStatus, totalCountChange),
      PS_STATUS_FIELD(PRESPsMatchedStatus, currentCountChange)}},
    {PRES_PS_STATUS_RELIABLE_WRITER_CACHE_CHANGED,
     5,
     offsetof(PRESPsWriterStatuses, reliableWriterCacheChanged),
     sizeof(PRESPsReliableWriterCacheChangedStatus),
     4,
     {offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 0 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange),
      offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 1 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange),
      offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 2 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange),
      offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 3 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange)},
     4,
     {offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 0 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange),
      offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 1 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange),
      offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 2 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange),
      offsetof(PRESPsReliableWriterCacheChangedStatus, events) + 3 * sizeof(PRESPsCacheEventCount) +
          offsetof(PRESPsCacheEventCount, totalCountChange)}},
    {PRES_PS_STATUS_SERVICE_REQUEST_ACCEPTED,
     12,
     offsetof(PRESPsWriterStatuses, serviceRequestAccepted),
     sizeof(PRESPsServiceRequestAcceptedStatus),
     2,
     {PS_STATUS_FIELD(PRESPsServiceRequestAcceptedStatus, totalCountChange),
      PS_STATUS_FIELD(PRESPsServiceRequestAcceptedStatus, currentCountChange)},
     2,
     {PS_STATUS_FIELD(PRESPsServiceRequestAcceptedStatus, totalCountChange),
      PS_STATUS_FIELD(PRESPsServiceRequestAcceptedStatus, currentCountChange)}},
};

int32_t &psStatusWord(void *record, size_t offset)
{
    return *(int32_t *)((char *)record + offset);
}

bool psStatusIsDue(const PRESPsWriter *writer, const PsStatusRow &row)
{
    const char *record = (const char *)&writer->statuses + row.record;
    for (int32_t i = 0; i < row.dueCount; ++i) {
        if (psStatusWord((void *)record, row.due[i]) != 0) {
            return true;
        }
    }
    return false;
}

const PsStatusRow *psStatusRow(uint32_t bit)
{
    for (const PsStatusRow &row : kWriterStatuses) {
        if (row.bit == bit) {
            return &row;
        }
    }
    return nullptr;
}

/* The writer half of the service listener, which follows the reader half in the record. */
const PRESPsWriterListener *psStatusServiceWriterListener(const PRESPsService *self)
{
    return self->serviceListener == nullptr ? nullptr
                                            : (const PRESPsWriterListener *)((const char *)self->serviceListener +
                                                                             PRES_PS_SERVICE_LISTENER_READER_PART_SIZE);
}

/* Calls operation op of the listener table with the record; an empty slot is passed over. */
void psStatusCall(const PRESPsWriterListener *listener, int32_t op, PRESPsWriter *writer, const void *record,
                  REDAWorker *worker)
{
    PRESPsWriterListenerStatusOperation operation = nullptr;
    memcpy(&operation, (const char *)listener + (size_t)op * sizeof(void *), sizeof(operation));
    if (operation != nullptr) {
        operation(listener, &writer->endpointEntity.head, record, worker);
    }
}

/*
 * The levels of the rule: endpoint, group, service. A level whose mask has the bit decides: its listener handles
 * the status, or, missing, nobody does. The service is asked only when neither mask has the bit.
 */
bool psStatusCallLevels(PRESPsService *self, PRESPsWriter *writer, uint32_t bit, int32_t op, const void *record,
                        REDAWorker *worker)
{
    const PRESPsEndpointHead &head = writer->head;
    if ((head.listenerMask & bit) != 0) {
        if (head.listener == nullptr) {
            return false;
        }
        psStatusCall((const PRESPsWriterListener *)head.listener, op, writer, record, worker);
        return true;
    }
    if ((head.groupListenerMask & bit) != 0) {
        if (head.groupListener == nullptr) {
            return false;
        }
        psStatusCall((const PRESPsWriterListener *)head.groupListener, op, writer, record, worker);
        return true;
    }
    const PRESPsWriterListener *service = psStatusServiceWriterListener(self);
    if (service != nullptr && (self->serviceListenerMask & bit) != 0) {
        psStatusCall(service, op, writer, record, worker);
        return true;
    }
    return false;
}

} // namespace

uint32_t PRESPsService_getWriterPendingStatusesI(const PRESPsWriter *writer)
{
    uint32_t mask = 0;
    for (const PsStatusRow &row : kWriterStatuses) {
        if (psStatusIsDue(writer, row)) {
            mask |= row.bit;
        }
    }
    return mask;
}

QELBool PRESPsService_deliverWriterStatusI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit, REDAWorker *worker)
{
    const PsStatusRow *row = psStatusRow(bit);
    if (row == nullptr) {
        return QEL_FALSE;
    }
    char *record = (char *)&writer->statuses + row->record;
    /* The largest writer status record: the copy the listener receives. */
    alignas(8) unsigned char copy[sizeof(PRESPsWriterStatuses)];
    memcpy(copy, record, row->size);
    for (int32_t i = 0; i < row->clearedCount; ++i) {
        psStatusWord(record, row->cleared[i]) = 0;
    }
    const bool handled = psStatusCallLevels(self, writer, bit, row->operation, copy, worker);
    PRESStatusCondition_raise_statuses(&writer->endpointEntity.statusCondition, bit, handled ? QEL_TRUE : QEL_FALSE,
                                       worker);
    if (!handled) {
        /* Still visible to a later listener, to the status-change query and to the condition. */
        for (int32_t i = 0; i < row->clearedCount; ++i) {
            psStatusWord(record, row->cleared[i]) = psStatusWord(copy, row->cleared[i]);
        }
    }
    return handled ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_deliverWriterNotificationI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit, int32_t op,
                                                 const void *record, REDAWorker *worker)
{
    return psStatusCallLevels(self, writer, bit, op, record, worker) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_onNotifyPsWriter(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *self, uint32_t mask)
{
    for (const PsStatusRow &row : kWriterStatuses) {
        if ((mask & row.bit) != 0 && psStatusIsDue(writer, row)) {
            PRESPsService_deliverWriterStatusI(self, writer, row.bit, worker);
        }
    }
    return QEL_TRUE;
}

QELBool PRESPsService_onNotifyPsWriterGroup(PRESPsWriterGroup *group, PRESPsService *self, uint32_t mask,
                                            REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 4, worker);
    if (cursor == nullptr) {
        return QEL_TRUE;
    }
    /* The group's writers are the key range {group, 0} upward while the first word is the group's. */
    const uint32_t first[2] = {group->groupEntity.objectId, 0};
    bool more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first);
    while (more) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
            break;
        }
        if (key[0] != group->groupEntity.objectId) {
            break;
        }
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
            break;
        }
        REDACursor_clearReadWriteAreaOwner(cursor);
        if (writer->head.entity != nullptr && writer->head.entity->state == 1) {
            PRESPsService_onNotifyPsWriter(worker, writer, self, mask);
        }
        REDACursor_finishReadWriteArea(cursor);
        more = REDACursor_gotoNext(cursor);
    }
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

int32_t PRESPsService_onNotifyPsWriterEndPointListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                       const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                       void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return 0;
    }
    /* {the writer's reference, the statuses to deliver} */
    REDAWeakReference reference;
    memcpy(&reference, storage, sizeof(reference));
    uint32_t mask = 0;
    memcpy(&mask, (const char *)storage + sizeof(reference), sizeof(mask));
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 1, worker);
    if (cursor == nullptr) {
        return 0;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
    } else {
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        } else if (writer->head.entity != nullptr && writer->head.entity->state == 1) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            PRESPsService_onNotifyPsWriter(worker, writer, self, mask);
        }
    }
    REDACursor_finish(cursor);
    return 0;
}
