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

/* In the order the statuses of one reader are delivered; data available (0x80) follows them by its own rule. */
const PsStatusRow kReaderStatuses[] = {
    {PRES_PS_STATUS_REQUESTED_DEADLINE_MISSED,
     0,
     offsetof(PRESPsReaderStatuses, requestedDeadlineMissed),
     sizeof(PRESPsDeadlineMissedStatus),
     1,
     {PS_STATUS_FIELD(PRESPsDeadlineMissedStatus, totalCountChange)},
     1,
     {PS_STATUS_FIELD(PRESPsDeadlineMissedStatus, totalCountChange)}},
    {PRES_PS_STATUS_REQUESTED_INCOMPATIBLE_QOS,
     1,
     offsetof(PRESPsReaderStatuses, requestedIncompatibleQos),
     sizeof(PRESPsIncompatibleQosStatus),
     1,
     {PS_STATUS_FIELD(PRESPsIncompatibleQosStatus, totalCountChange)},
     1,
     {PS_STATUS_FIELD(PRESPsIncompatibleQosStatus, totalCountChange)}},
    {PRES_PS_STATUS_SAMPLE_REJECTED,
     2,
     offsetof(PRESPsReaderStatuses, sampleRejected),
     sizeof(PRESPsSampleRejectedStatus),
     1,
     {PS_STATUS_FIELD(PRESPsSampleRejectedStatus, totalCountChange)},
     1,
     {PS_STATUS_FIELD(PRESPsSampleRejectedStatus, totalCountChange)}},
    {PRES_PS_STATUS_LIVELINESS_CHANGED,
     3,
     offsetof(PRESPsReaderStatuses, livelinessChanged),
     sizeof(PRESPsActivityStatus),
     2,
     {PS_STATUS_FIELD(PRESPsActivityStatus, becameActiveChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, becameInactiveChange)},
     4,
     {PS_STATUS_FIELD(PRESPsActivityStatus, activeCountChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, inactiveCountChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, becameActiveChange),
      PS_STATUS_FIELD(PRESPsActivityStatus, becameInactiveChange)}},
    {PRES_PS_STATUS_SAMPLE_LOST,
     4,
     offsetof(PRESPsReaderStatuses, sampleLost),
     sizeof(PRESPsSampleLostStatus),
     1,
     {PS_STATUS_FIELD(PRESPsSampleLostStatus, totalCountChange)},
     1,
     {PS_STATUS_FIELD(PRESPsSampleLostStatus, totalCountChange)}},
    {PRES_PS_STATUS_SUBSCRIPTION_MATCHED,
     5,
     offsetof(PRESPsReaderStatuses, subscriptionMatched),
     sizeof(PRESPsMatchedStatus),
     2,
     {PS_STATUS_FIELD(PRESPsMatchedStatus, totalCountChange), PS_STATUS_FIELD(PRESPsMatchedStatus, currentCountChange)},
     2,
     {PS_STATUS_FIELD(PRESPsMatchedStatus, totalCountChange),
      PS_STATUS_FIELD(PRESPsMatchedStatus, currentCountChange)}},
};

int32_t &psStatusWord(void *record, size_t offset)
{
    return *(int32_t *)((char *)record + offset);
}

bool psStatusIsDue(const void *statuses, const PsStatusRow &row)
{
    const char *record = (const char *)statuses + row.record;
    for (int32_t i = 0; i < row.dueCount; ++i) {
        if (psStatusWord((void *)record, row.due[i]) != 0) {
            return true;
        }
    }
    return false;
}

template <size_t N>
const PsStatusRow *psStatusRow(const PsStatusRow (&rows)[N], uint32_t bit)
{
    for (const PsStatusRow &row : rows) {
        if (row.bit == bit) {
            return &row;
        }
    }
    return nullptr;
}

/*
 * What the levels of the rule see for one endpoint: its head's listener and group listener copies, and the
 * service's listener part for the endpoint's kind (null when the service level is skipped).
 */
struct PsStatusLevels {
    const PRESPsEndpointHead *head;
    const void *service;
    uint32_t serviceMask;
    PRESLocalEndpoint *endpoint;
    bool reader;
};

PsStatusLevels psStatusWriterLevels(const PRESPsService *self, PRESPsWriter *writer)
{
    const void *service = self->serviceListener == nullptr
                              ? nullptr
                              : (const char *)self->serviceListener + PRES_PS_SERVICE_LISTENER_READER_PART_SIZE;
    return {&writer->head, service, self->serviceListenerMask, &writer->endpointEntity.head, false};
}

PsStatusLevels psStatusReaderLevels(const PRESPsService *self, PRESPsReader *reader)
{
    /* Stateless readers never reach the service's listener. */
    const uint32_t kind = reader->endpointEntity.guid.objectId & 0xFFu;
    const bool stateless = kind == 0x3Cu || kind == 0x3Du;
    return {&reader->head, stateless ? nullptr : self->serviceListener, self->serviceListenerMask,
            &reader->endpointEntity.head, true};
}

/* Calls operation op of a listener table with the record; an empty slot is passed over. */
void psStatusCall(const PsStatusLevels &levels, const void *listener, int32_t op, const void *record,
                  REDAWorker *worker)
{
    void *slot = nullptr;
    memcpy(&slot, (const char *)listener + (size_t)op * sizeof(void *), sizeof(slot));
    if (slot == nullptr) {
        return;
    }
    if (!levels.reader) {
        PRESPsWriterListenerStatusOperation operation = nullptr;
        memcpy(&operation, &slot, sizeof(operation));
        operation((const PRESPsWriterListener *)listener, levels.endpoint, record, worker);
    } else if (op == PRES_PS_READER_LISTENER_DATA_AVAILABLE) {
        PRESPsReaderNotifyOperation operation = nullptr;
        memcpy(&operation, &slot, sizeof(operation));
        operation(listener, levels.endpoint, worker);
    } else {
        PRESPsReaderStatusOperation operation = nullptr;
        memcpy(&operation, &slot, sizeof(operation));
        operation(listener, levels.endpoint, record, worker);
    }
}

/*
 * The levels of the rule: endpoint, group, service. A level whose mask has the bit decides: its listener handles
 * the status, or, missing, nobody does. The service is asked only when neither mask has the bit. Requested
 * incompatible QoS first refuses on a missing listener at either level, then asks them in order.
 */
bool psStatusCallLevels(const PsStatusLevels &levels, uint32_t bit, int32_t op, const void *record, REDAWorker *worker)
{
    const PRESPsEndpointHead &head = *levels.head;
    const bool endpointAsks = (head.listenerMask & bit) != 0;
    const bool groupAsks = (head.groupListenerMask & bit) != 0;
    if (bit == PRES_PS_STATUS_REQUESTED_INCOMPATIBLE_QOS && levels.reader) {
        if ((endpointAsks && head.listener == nullptr) || (groupAsks && head.groupListener == nullptr)) {
            return false;
        }
    }
    if (endpointAsks) {
        if (head.listener == nullptr) {
            return false;
        }
        psStatusCall(levels, head.listener, op, record, worker);
        return true;
    }
    if (groupAsks) {
        if (head.groupListener == nullptr) {
            return false;
        }
        psStatusCall(levels, head.groupListener, op, record, worker);
        return true;
    }
    if (levels.service != nullptr && (levels.serviceMask & bit) != 0) {
        psStatusCall(levels, levels.service, op, record, worker);
        return true;
    }
    return false;
}

/* The rule for one counted status: copy, clear, deliver, raise, restore when unhandled. */
bool psStatusDeliver(const PsStatusLevels &levels, void *statuses, const PsStatusRow &row,
                     PRESStatusCondition *condition, REDAWorker *worker)
{
    char *record = (char *)statuses + row.record;
    /* Larger than any status record: the copy the listener receives. */
    alignas(8) unsigned char copy[sizeof(PRESPsWriterStatuses)];
    memcpy(copy, record, row.size);
    for (int32_t i = 0; i < row.clearedCount; ++i) {
        psStatusWord(record, row.cleared[i]) = 0;
    }
    const bool handled = psStatusCallLevels(levels, row.bit, row.operation, copy, worker);
    PRESStatusCondition_raise_statuses(condition, row.bit, handled ? QEL_TRUE : QEL_FALSE, worker);
    if (!handled) {
        /* Still visible to a later listener, to the status-change query and to the condition. */
        for (int32_t i = 0; i < row.clearedCount; ++i) {
            psStatusWord(record, row.cleared[i]) = psStatusWord(copy, row.cleared[i]);
        }
    }
    return handled;
}

/* The service's listener part a subscriber's data on readers may reach, or null. */
void psStatusCallNotify(const void *listener, int32_t op, PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    void *slot = nullptr;
    memcpy(&slot, (const char *)listener + (size_t)op * sizeof(void *), sizeof(slot));
    if (slot != nullptr) {
        PRESPsReaderNotifyOperation operation = nullptr;
        memcpy(&operation, &slot, sizeof(operation));
        operation(listener, endpoint, worker);
    }
}

/*
 * The change word the status-change queries read for a status counted in the endpoint's statuses, and the change
 * count it takes when a listener took the status (what a listener called meanwhile raised again, else 0); null for
 * the statuses whose word follows the matching's own records.
 */
struct PsStatusMirror {
    int32_t *word;
    int32_t change;
};

PsStatusMirror psStatusWriterMirror(PRESPsWriter *writer, uint32_t bit)
{
    switch (bit) {
    case PRES_PS_STATUS_OFFERED_DEADLINE_MISSED:
        return {&writer->changes.offeredDeadlineMissed, writer->statuses.offeredDeadlineMissed.totalCountChange};
    case PRES_PS_STATUS_LIVELINESS_LOST:
        return {&writer->changes.livelinessLost, writer->statuses.livelinessLost.totalCountChange};
    default:
        return {nullptr, 0};
    }
}

PsStatusMirror psStatusReaderMirror(PRESPsReader *reader, uint32_t bit)
{
    switch (bit) {
    case PRES_PS_STATUS_REQUESTED_DEADLINE_MISSED:
        return {&reader->changes.requestedDeadlineMissed, reader->statuses.requestedDeadlineMissed.totalCountChange};
    case PRES_PS_STATUS_SAMPLE_REJECTED:
        return {&reader->changes.sampleRejected, reader->statuses.sampleRejected.totalCountChange};
    case PRES_PS_STATUS_SAMPLE_LOST:
        return {&reader->changes.sampleLost, reader->statuses.sampleLost.totalCountChange};
    default:
        return {nullptr, 0};
    }
}

void psStatusFollow(const PsStatusMirror &mirror)
{
    if (mirror.word != nullptr) {
        *mirror.word = mirror.change;
    }
}

} // namespace

uint32_t PRESPsService_getWriterPendingStatusesI(const PRESPsWriter *writer)
{
    /* The matching keeps its statuses in its own records: what is pending there is pending too. */
    uint32_t mask = PRESPsService_getWriterMatchPendingStatusesI(writer);
    for (const PsStatusRow &row : kWriterStatuses) {
        if (psStatusIsDue(&writer->statuses, row)) {
            mask |= row.bit;
        }
    }
    return mask;
}

QELBool PRESPsService_deliverWriterStatusI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit, REDAWorker *worker)
{
    const PsStatusRow *row = psStatusRow(kWriterStatuses, bit);
    if (row == nullptr) {
        return QEL_FALSE;
    }
    const bool handled = psStatusDeliver(psStatusWriterLevels(self, writer), &writer->statuses, *row,
                                         &writer->endpointEntity.statusCondition, worker);
    /* A change a listener took is no longer among the status changes; one nobody took stays there as counted. */
    if (handled) {
        psStatusFollow(psStatusWriterMirror(writer, bit));
    }
    return handled ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_deliverWriterNotificationI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit, int32_t op,
                                                 const void *record, REDAWorker *worker)
{
    return psStatusCallLevels(psStatusWriterLevels(self, writer), bit, op, record, worker) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_onNotifyPsWriter(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *self, uint32_t mask)
{
    for (const PsStatusRow &row : kWriterStatuses) {
        if ((mask & row.bit) != 0 && psStatusIsDue(&writer->statuses, row)) {
            PRESPsService_deliverWriterStatusI(self, writer, row.bit, worker);
        }
        if ((mask & row.bit & PRESPsService_getWriterMatchPendingStatusesI(writer)) != 0) {
            PRESPsService_deliverWriterMatchStatusI(self, writer, row.bit, worker);
        }
    }
    return QEL_TRUE;
}

uint32_t PRESPsService_getReaderPendingStatusesI(const PRESPsReader *reader)
{
    uint32_t mask = PRESPsService_getReaderMatchPendingStatusesI(reader);
    for (const PsStatusRow &row : kReaderStatuses) {
        if (psStatusIsDue(&reader->statuses, row)) {
            mask |= row.bit;
        }
    }
    if (reader->endpointEntity.dataAvailable != 0) {
        mask |= PRES_PS_STATUS_DATA_AVAILABLE;
    }
    return mask;
}

QELBool PRESPsService_deliverReaderStatusI(PRESPsService *self, PRESPsReader *reader, uint32_t bit, REDAWorker *worker)
{
    if (bit == PRES_PS_STATUS_DATA_AVAILABLE) {
        return PRESPsService_deliverDataAvailableI(self, reader, worker);
    }
    const PsStatusRow *row = psStatusRow(kReaderStatuses, bit);
    if (row == nullptr) {
        return QEL_FALSE;
    }
    const bool handled = psStatusDeliver(psStatusReaderLevels(self, reader), &reader->statuses, *row,
                                         &reader->endpointEntity.statusCondition, worker);
    if (handled) {
        psStatusFollow(psStatusReaderMirror(reader, bit));
    }
    return handled ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_deliverDataAvailableI(PRESPsService *self, PRESPsReader *reader, REDAWorker *worker)
{
    PRESPsEndpointEntity &entity = reader->endpointEntity;
    if (entity.dataAvailable == 0) {
        return QEL_FALSE;
    }
    PRESPsGroupEntity *subscriber = entity.group;
    const PRESPsEndpointHead &head = reader->head;
    const bool subscriberMayUseService = subscriber != nullptr && (subscriber->objectId & 0xFFu) != 0x3Eu;
    bool handled = false;
    bool decided = false;
    const bool groupAsks = (head.groupListenerMask & PRES_PS_STATUS_DATA_ON_READERS) != 0;
    const bool serviceAsks = (self->serviceListenerMask & PRES_PS_STATUS_DATA_ON_READERS) != 0;
    /* The QoS is looked at only when a listener asks for data on readers: it lies far from the head. */
    if ((groupAsks || serviceAsks) && subscriber != nullptr && reader->qos.builtinMarker == 0) {
        PRESLocalEndpoint *group = (PRESLocalEndpoint *)&subscriber->head;
        if (groupAsks && head.groupListener == nullptr) {
            decided = true;
        } else if (groupAsks) {
            psStatusCallNotify(head.groupListener, PRES_PS_READER_LISTENER_DATA_ON_READERS, group, worker);
            handled = decided = true;
        } else if (serviceAsks && subscriberMayUseService && self->serviceListener == nullptr) {
            decided = true;
        } else if (serviceAsks && subscriberMayUseService) {
            psStatusCallNotify(self->serviceListener, PRES_PS_READER_LISTENER_DATA_ON_READERS, group, worker);
            handled = decided = true;
        }
        if (handled) {
            /* The readers' own flags stay: a later notification still finds their data. */
            __atomic_store_n(&subscriber->dataOnReaders, 0, __ATOMIC_RELAXED);
        }
    }
    if (!decided && psStatusCallLevels(psStatusReaderLevels(self, reader), PRES_PS_STATUS_DATA_AVAILABLE,
                                       PRES_PS_READER_LISTENER_DATA_AVAILABLE, nullptr, worker)) {
        handled = true;
        entity.dataAvailable = 0;
        if (subscriber != nullptr) {
            __atomic_store_n(&subscriber->dataOnReaders, 0, __ATOMIC_RELAXED);
        }
    }
    if (!handled) {
        entity.dataAvailable = 1;
        if (subscriber != nullptr) {
            __atomic_store_n(&subscriber->dataOnReaders, 1, __ATOMIC_RELAXED);
        }
    }
    /*
     * The reader's condition follows its data rather than who was called: data on readers told the subscriber, not
     * the reader, and unless that listener read it the data is still the reader's to read.
     */
    PRESStatusCondition_raise_statuses(&entity.statusCondition, PRES_PS_STATUS_DATA_AVAILABLE,
                                       entity.dataAvailable == 0 ? QEL_TRUE : QEL_FALSE, worker);
    if (subscriber != nullptr) {
        PRESStatusCondition_raise_statuses(&subscriber->statusCondition, PRES_PS_STATUS_DATA_ON_READERS,
                                           handled ? QEL_TRUE : QEL_FALSE, worker);
    }
    return handled ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_onNotifyPsReader(REDAWorker *worker, PRESPsReader *reader, PRESPsService *self, uint32_t mask)
{
    for (const PsStatusRow &row : kReaderStatuses) {
        if ((mask & row.bit) != 0 && psStatusIsDue(&reader->statuses, row)) {
            PRESPsService_deliverReaderStatusI(self, reader, row.bit, worker);
        }
        if ((mask & row.bit & PRESPsService_getReaderMatchPendingStatusesI(reader)) != 0) {
            PRESPsService_deliverReaderMatchStatusI(self, reader, row.bit, worker);
        }
    }
    if ((mask & PRES_PS_STATUS_DATA_AVAILABLE) != 0 && reader->endpointEntity.dataAvailable != 0) {
        PRESPsService_deliverDataAvailableI(self, reader, worker);
    }
    return QEL_TRUE;
}

namespace {

/* Delivers within mask for every enabled endpoint of the group: the table's key range {group, 0} upward. */
template <typename Endpoint>
void psStatusWalkGroup(PRESPsService *self, int32_t table, uint32_t groupObjectId, uint32_t mask,
                       QELBool (*notify)(REDAWorker *, Endpoint *, PRESPsService *, uint32_t), REDAWorker *worker)
{
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 4, worker);
    if (cursor == nullptr) {
        return;
    }
    const uint32_t first[2] = {groupObjectId, 0};
    bool more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first);
    while (more) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
            break;
        }
        if (key[0] != groupObjectId) {
            break;
        }
        Endpoint *endpoint = (Endpoint *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (endpoint == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
            break;
        }
        REDACursor_clearReadWriteAreaOwner(cursor);
        if (endpoint->head.entity != nullptr && endpoint->head.entity->state == 1) {
            notify(worker, endpoint, self, mask);
        }
        REDACursor_finishReadWriteArea(cursor);
        more = REDACursor_gotoNext(cursor);
    }
    REDACursor_finish(cursor);
}

/* The event after an endpoint's listener changed: {its reference, the mask}. */
template <typename Endpoint>
void psStatusOnEndpointEvent(const QELEventListener *listener, void *storage, int32_t table,
                             QELBool (*notify)(REDAWorker *, Endpoint *, PRESPsService *, uint32_t), REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return;
    }
    REDAWeakReference reference;
    memcpy(&reference, storage, sizeof(reference));
    uint32_t mask = 0;
    memcpy(&mask, (const char *)storage + sizeof(reference), sizeof(mask));
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 1, worker);
    if (cursor == nullptr) {
        return;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
    } else {
        Endpoint *endpoint = (Endpoint *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (endpoint == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
        } else if (endpoint->head.entity != nullptr && endpoint->head.entity->state == 1) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            notify(worker, endpoint, self, mask);
        }
    }
    REDACursor_finish(cursor);
}

} // namespace

QELBool PRESPsService_onNotifyPsWriterGroup(PRESPsWriterGroup *group, PRESPsService *self, uint32_t mask,
                                            REDAWorker *worker)
{
    psStatusWalkGroup<PRESPsWriter>(self, PRES_PS_SERVICE_TABLE_WRITER, group->groupEntity.objectId, mask,
                                    PRESPsService_onNotifyPsWriter, worker);
    return QEL_TRUE;
}

QELBool PRESPsService_onNotifyPsReaderGroup(PRESPsReaderGroup *group, PRESPsService *self, uint32_t mask,
                                            REDAWorker *worker)
{
    psStatusWalkGroup<PRESPsReader>(self, PRES_PS_SERVICE_TABLE_READER, group->groupEntity.objectId, mask,
                                    PRESPsService_onNotifyPsReader, worker);
    return QEL_TRUE;
}

int32_t PRESPsService_onNotifyPsWriterEndPointListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                       const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                       void *storage, REDAWorker *worker)
{
    psStatusOnEndpointEvent<PRESPsWriter>(listener, storage, PRES_PS_SERVICE_TABLE_WRITER,
                                          PRESPsService_onNotifyPsWriter, worker);
    return 0;
}

int32_t PRESPsService_onNotifyPsReaderEndPointListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                       const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                       void *storage, REDAWorker *worker)
{
    psStatusOnEndpointEvent<PRESPsReader>(listener, storage, PRES_PS_SERVICE_TABLE_READER,
                                          PRESPsService_onNotifyPsReader, worker);
    return 0;
}

namespace {

/* Every group of one group table, in table order; a group whose area cannot be had is passed over. */
template <typename Group>
void psStatusWalkAllGroups(PRESPsService *self, int32_t table, uint32_t mask,
                           QELBool (*notify)(Group *, PRESPsService *, uint32_t, REDAWorker *), REDAWorker *worker)
{
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        Group *group = (Group *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
            continue;
        }
        if (group->groupEntity.state == 1) {
            /* The listeners called may reach their group: they must find its record without an owner. */
            REDACursor_clearReadWriteAreaOwner(cursor);
            notify(group, self, mask, worker);
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
}

} // namespace

int32_t PRESPsService_onNotifyPsParticipantListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                    const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                    void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return 0;
    }
    /* {three unused words, the new service mask} */
    uint32_t mask = 0;
    memcpy(&mask, (const char *)storage + 3 * sizeof(uint32_t), sizeof(mask));
    psStatusWalkAllGroups<PRESPsWriterGroup>(self, PRES_PS_SERVICE_TABLE_WRITER_GROUP, mask,
                                             PRESPsService_onNotifyPsWriterGroup, worker);
    psStatusWalkAllGroups<PRESPsReaderGroup>(self, PRES_PS_SERVICE_TABLE_READER_GROUP, mask,
                                             PRESPsService_onNotifyPsReaderGroup, worker);
    return 0;
}

QELBool PRESPsService_notifyPsReaders(PRESPsService *self, const REDAWeakReference *subscriber, REDAWorker *worker)
{
    const char *groupTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER_GROUP];
    const char *readerTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    REDACursor *groups = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER_GROUP, 0, worker);
    if (groups == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(groups, nullptr, subscriber)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, groupTable);
        REDACursor_finish(groups);
        return QEL_TRUE;
    }
    PRESPsReaderGroup *group = (PRESPsReaderGroup *)REDACursor_modifyReadWriteArea(groups, nullptr);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, groupTable);
        REDACursor_finish(groups);
        return QEL_FALSE;
    }
    if (group->groupEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, groupTable);
        REDACursor_finish(groups);
        return QEL_TRUE;
    }
    PRESPsGroupEntity *entity = &group->groupEntity;
    REDAExclusiveArea *area = entity->exclusiveArea;
    /*
     * Read while the cursor holds the record: once it is finished the group may
     * be removed and its record cleared by the clean-up thread. The group's
     * own fields are touched below only for a live reader of it, which keeps
     * the group from being deleted.
     */
    const uint32_t groupObjectId = entity->objectId;
    if (area != nullptr && !REDAWorker_enterExclusiveArea(worker, nullptr, area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TAKE_SEMAPHORE);
        REDACursor_finish(groups);
        return QEL_FALSE;
    }
    REDACursor_finish(groups);
    QELBool ok = QEL_TRUE;
    REDACursor *readers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, 4, worker);
    if (readers == nullptr) {
        ok = QEL_FALSE;
    } else {
        const uint32_t first[2] = {groupObjectId, 0};
        bool more = REDACursor_gotoKeyLargerOrEqual(readers, nullptr, first);
        while (more) {
            const uint32_t *key = (const uint32_t *)REDACursor_getKey(readers);
            if (key == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, readerTable);
                ok = QEL_FALSE;
                break;
            }
            if (key[0] != groupObjectId) {
                break;
            }
            PRESPsReader *reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(readers, nullptr);
            if (reader == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, readerTable);
                ok = QEL_FALSE;
                break;
            }
            REDACursor_clearReadWriteAreaOwner(readers);
            PRESPsEndpointEntity *readerEntity = reader->head.entity;
            if (readerEntity != nullptr && readerEntity->state == 1) {
                if (readerEntity->dataAvailable != 0 &&
                    psStatusCallLevels(psStatusReaderLevels(self, reader), PRES_PS_STATUS_DATA_AVAILABLE,
                                       PRES_PS_READER_LISTENER_DATA_AVAILABLE, nullptr, worker)) {
                    readerEntity->dataAvailable = 0;
                    __atomic_store_n(&entity->dataOnReaders, 0, __ATOMIC_RELAXED);
                }
                /*
                 * Only what a listener took leaves the conditions: data no listener was told of is still there to
                 * read, and a wait set watching the reader (or its subscriber) must go on seeing it.
                 */
                if (readerEntity->dataAvailable == 0) {
                    PRESStatusCondition_reset_statuses(&readerEntity->statusCondition, PRES_PS_STATUS_DATA_AVAILABLE,
                                                       worker);
                }
                if (__atomic_load_n(&entity->dataOnReaders, __ATOMIC_RELAXED) == 0) {
                    PRESStatusCondition_reset_statuses(&entity->statusCondition, PRES_PS_STATUS_DATA_ON_READERS,
                                                       worker);
                }
            }
            REDACursor_finishReadWriteArea(readers);
            more = REDACursor_gotoNext(readers);
        }
        REDACursor_finish(readers);
    }
    if (area != nullptr && !REDAWorker_leaveExclusiveArea(worker, nullptr, area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
        ok = QEL_FALSE;
    }
    return ok;
}

int32_t PRESPsService_onNotifyPsReadersListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return 0;
    }
    REDAWeakReference subscriber;
    memcpy(&subscriber, storage, sizeof(subscriber));
    if (!PRESPsService_notifyPsReaders(self, &subscriber, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "PRESPsService_notifyPsReaders");
    }
    return 0;
}

namespace {

/* The event after a group's listener changed: {the group's reference, the new group mask}. */
template <typename Group>
void psStatusOnGroupEvent(const QELEventListener *listener, void *storage, int32_t table,
                          QELBool (*notify)(Group *, PRESPsService *, uint32_t, REDAWorker *), REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (self == nullptr || !self->enabled) {
        return;
    }
    REDAWeakReference reference;
    memcpy(&reference, storage, sizeof(reference));
    uint32_t mask = 0;
    memcpy(&mask, (const char *)storage + sizeof(reference), sizeof(mask));
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
    } else {
        Group *group = (Group *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
        } else if (group->groupEntity.state == 1) {
            REDACursor_clearReadWriteAreaOwner(cursor); /* as the walk over every group does */
            notify(group, self, mask, worker);
        }
    }
    REDACursor_finish(cursor);
}

} // namespace

int32_t PRESPsService_onNotifyPsWriterGroupListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                    const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                    void *storage, REDAWorker *worker)
{
    psStatusOnGroupEvent<PRESPsWriterGroup>(listener, storage, PRES_PS_SERVICE_TABLE_WRITER_GROUP,
                                            PRESPsService_onNotifyPsWriterGroup, worker);
    return 0;
}

int32_t PRESPsService_onNotifyPsReaderGroupListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                    const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                    void *storage, REDAWorker *worker)
{
    psStatusOnGroupEvent<PRESPsReaderGroup>(listener, storage, PRES_PS_SERVICE_TABLE_READER_GROUP,
                                            PRESPsService_onNotifyPsReaderGroup, worker);
    return 0;
}
