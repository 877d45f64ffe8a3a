#include <string.h>

#include "osapi/Clock.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueNotification.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Virtual-sample events carry no wait kind; their data stops before it. */
const int32_t kAvailabilityEventIdentity = (int32_t)sizeof(REDAWeakReference);

QELNtpTime psAvailabilityNow(PRESPsService *self)
{
    QELNtpTime now = {0, 0};
    QELClock *clock = self->internalClock;
    if (clock != nullptr) {
        clock->getTime(clock, &now);
    }
    return now;
}

bool psAvailabilityIsAfter(const QELNtpTime *left, const QELNtpTime *right)
{
    return QELEvent_compareTime(left, right) > 0;
}

/* Posts the event of record at deadline with the data; false (logged) when refused. */
bool psAvailabilityPost(PRESPsService *self, int32_t record, const QELNtpTime *deadline,
                        const PRESReaderQueueListenerData &data, int32_t waitKind, bool withKind)
{
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    alignas(8) unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    PRESPsServiceAvailabilityEventData event;
    memset(&event, 0, sizeof(event));
    if (data.ownerReference != nullptr) {
        event.owner = *data.ownerReference;
    }
    event.groupScope = (int32_t)data.groupScope;
    event.keyed = (int32_t)data.keyed;
    event.waitKind = withKind ? waitKind : 0;
    static_assert(sizeof(event) <= sizeof(storage), "the event data fits the event");
    memcpy(storage, &event, sizeof(event));
    const QELNtpTime zero = {0, 0};
    if (generator == nullptr ||
        !generator->postEvent(generator, deadline, &zero, &self->eventListeners[record].listener, storage,
                              kAvailabilityEventIdentity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return false;
    }
    return true;
}

/* Arms the wait of a virtual writer when it is the first waiting one of its kind. */
int psAvailabilityArmWriter(void **context, PRESReaderQueueVirtualWriter *writer, bool endpoint)
{
    PRESReaderQueueListenerData data;
    memcpy(&data, context, sizeof(data));
    if (endpoint ? writer->endpointAvailable : writer->dataAvailable) {
        return 1;
    }
    PRESReaderQueueVirtualWriterList *list = writer->list;
    PRESReaderQueueVirtualWriter *first = endpoint
                                              ? PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(list)
                                              : PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(list);
    if (first != writer) {
        return 1; /* the first writer's event covers it */
    }
    PRESPsService *self = data.service;
    const QELNtpTime now = psAvailabilityNow(self);
    const QELNtpTime *wait = endpoint ? PRESReaderQueueVirtualWriterList_getEndpointAvailabilityWaitTime(list)
                                      : PRESReaderQueueVirtualWriterList_getDataAvailabilityWaitTime(list);
    const QELNtpTime deadline = PRESPsService_addTimeI(&now, wait);
    if (!psAvailabilityPost(
            self,
            endpoint ? PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY
                     : PRES_PS_SERVICE_EVENT_VIRTUAL_WRITER_DATA_AVAILABILITY,
            &deadline, data,
            endpoint ? PRES_PS_SERVICE_AVAILABILITY_WAIT_ENDPOINT : PRES_PS_SERVICE_AVAILABILITY_WAIT_DATA, true)) {
        return 0;
    }
    if (endpoint) {
        writer->endpointAvailabilityWaitStart = now;
    } else {
        writer->dataAvailabilityWaitStart = now;
    }
    return 1;
}

/* The record that holds the event's virtual writer list, opened; close() lets it go. */
struct PsAvailabilityOwner {
    REDACursor *cursor = nullptr;
    bool held = false;
    PRESReaderQueueVirtualWriterList *list = nullptr;
    PRESPsReader *reader = nullptr; /* reader scope only */
    bool keyed = false;
    void close()
    {
        if (held) {
            REDACursor_finishReadWriteArea(cursor);
            held = false;
        }
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
            cursor = nullptr;
        }
    }
};

/* Finds the event's virtual writer list; false (logged) when the owner or its list is gone. */
bool psAvailabilityOpen(PRESPsService *self, const PRESPsServiceAvailabilityEventData &event,
                        PsAvailabilityOwner *owner, REDAWorker *worker)
{
    const int32_t table = event.groupScope ? PRES_PS_SERVICE_TABLE_READER_GROUP : PRES_PS_SERVICE_TABLE_READER;
    const char *name = PRESPsService_g_tableNames[table];
    owner->cursor = PRESPsService_startCursorI(self, table,
                                               event.groupScope ? PRES_PS_SERVICE_READ_PATH_GROUP_CURSOR
                                                                : PRES_PS_SERVICE_READ_PATH_EVENT_READER_CURSOR,
                                               worker);
    if (owner->cursor == nullptr) {
        return false;
    }
    if (!REDACursor_gotoWeakReference(owner->cursor, nullptr, &event.owner)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
        return false;
    }
    void *area = REDACursor_modifyReadWriteArea(owner->cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
        return false;
    }
    owner->held = true;
    if (event.groupScope) {
        PRESPsReaderGroup *group = (PRESPsReaderGroup *)area;
        if (group->groupEntity.state != 1) {
            return false;
        }
        if (group->virtualWriterList == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, "reader queue");
            return false;
        }
        owner->list = (PRESReaderQueueVirtualWriterList *)group->virtualWriterList;
        owner->keyed = event.keyed == 1;
        return true;
    }
    PRESPsReader *reader = (PRESPsReader *)area;
    if (reader->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, name);
        return false;
    }
    owner->reader = reader;
    owner->keyed = !PRESPsService_isKeylessReaderI(reader);
    if (owner->keyed ? reader->enabled.collator == nullptr : reader->enabled.queue == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, "reader queue");
        return false;
    }
    owner->list = owner->keyed ? PRESCstReaderCollator_getVirtualWriterList(reader->enabled.collator)
                               : PRESPsReaderQueue_getVirtualWriterList(reader->enabled.queue);
    if (owner->list == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, "virtual writer queue");
        return false;
    }
    return true;
}

/* Commits what the writer holds and notifies every queue the commit reached. */
void psAvailabilityCommit(PRESPsService *self, const PsAvailabilityOwner &owner, PRESReaderQueueVirtualWriter *writer,
                          const QELNtpTime *timestamp, const QELNtpTime *now, REDAWorker *worker)
{
    PRESReaderQueueVirtualWriterList *list = writer->list;
    uint32_t readStateMask = 0;
    uint32_t changes[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS] = {};
    QELBool available = QEL_FALSE;
    PRESReaderQueueNotification *own = nullptr;
    int32_t lostCount = 0;
    int32_t lostReason = 0;
    int32_t rejectedCount = 0;
    int32_t rejectedReason = 0;
    PRESCstReaderCollatorKeyHash instance;
    memset(&instance, 0, sizeof(instance));
    instance.length = 16;
    if (owner.keyed) {
        /* Under GROUP scope no queue commits for itself: each reached queue's record goes to the list. */
        PRESCstReaderCollator *collator = owner.reader != nullptr ? owner.reader->enabled.collator : nullptr;
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        QELBool stopped = QEL_FALSE;
        available = PRESCstReaderCollator_commitVirtualWriterSamples(collator, writer, &stopped, &counts, timestamp,
                                                                     now, &readStateMask, changes);
        own = collator != nullptr ? &collator->notification : nullptr;
        lostCount = counts.lostCount;
        lostReason = counts.lostReason;
        rejectedCount = counts.rejectedCount;
        rejectedReason = counts.rejectedReason;
        instance = counts.rejectedInstance;
        if (collator != nullptr) {
            readStateMask = collator->readStateMask;
        }
    } else {
        PRESPsReaderQueue *queue = owner.reader != nullptr ? owner.reader->enabled.queue : nullptr;
        PRESPsReaderQueueCommitResult result;
        memset(&result, 0, sizeof(result));
        PRESReaderQueueQueryConditionChanges queryChanges;
        memset(&queryChanges, 0, sizeof(queryChanges));
        available = PRESPsReaderQueue_commitVirtualWriterSamples(queue, writer, &result, timestamp, now, &readStateMask,
                                                                 &queryChanges);
        own = queue != nullptr ? &queue->notification : nullptr;
        lostCount = result.lostCount;
        lostReason = result.lostReason;
        rejectedCount = result.rejectedCount;
        rejectedReason = result.rejectedReason;
        memcpy(changes, &queryChanges, sizeof(changes));
    }
    if (own != nullptr) {
        PRESReaderQueueNotification_assertInList(own, &list->notificationList);
        PRESReaderQueueNotification_add(own, available, lostCount, lostReason, rejectedCount, rejectedReason,
                                        instance.value, instance.length, readStateMask, changes);
    }
    PRESPsService_notifyReaderQueueChanges(self, &list->notificationList, now, timestamp, QEL_TRUE, QEL_FALSE, worker);
}

bool psAvailabilityReadEvent(const void *data, PRESPsServiceAvailabilityEventData *event)
{
    memcpy(event, data, sizeof(*event));
    return true;
}

} // namespace

int PRESPsService_readerQueueListenerOnLostRequiredMatchedEndpointGroups(PRESReaderQueueAvailabilityListener *,
                                                                         void **context,
                                                                         PRESReaderQueueVirtualWriter *virtualWriter)
{
    return psAvailabilityArmWriter(context, virtualWriter, true);
}

int PRESPsService_readerQueueListenerOnDiscoveredRequiredMatchedEndpointGroups(
    PRESReaderQueueAvailabilityListener *, void **context, PRESReaderQueueVirtualWriter *virtualWriter)
{
    return psAvailabilityArmWriter(context, virtualWriter, false);
}

int PRESPsService_readerQueueListenerOnNewVirtualSample(PRESReaderQueueAvailabilityListener *, void **context,
                                                        PRESReaderQueueVirtualWriter *virtualWriter,
                                                        PRESReaderQueueVirtualSample *virtualSample)
{
    PRESReaderQueueListenerData data;
    memcpy(&data, context, sizeof(data));
    if (virtualSample->available) {
        return 1;
    }
    PRESReaderQueueVirtualWriterList *list = virtualWriter->list;
    if (PRESReaderQueueVirtualWriterList_getFirstWaitingVirtualSample(list) != virtualSample) {
        return 1;
    }
    PRESPsService *self = data.service;
    const QELNtpTime now = psAvailabilityNow(self);
    const QELNtpTime deadline =
        PRESPsService_addTimeI(&now, PRESReaderQueueVirtualWriterList_getDataAvailabilityWaitTime(list));
    if (!psAvailabilityPost(self, PRES_PS_SERVICE_EVENT_VIRTUAL_SAMPLE_AVAILABILITY, &deadline, data, 0, false)) {
        return 0;
    }
    virtualSample->dataAvailabilityWaitStart = now;
    return 1;
}

int32_t PRESPsService_onVirtualWriterAvailabilityTimeoutListener(const QELEventListener *listener, QELNtpTime *nextTime,
                                                                 QELNtpTime *nextSnooze, const QELNtpTime *now,
                                                                 const QELNtpTime *, const QELNtpTime *, void *data,
                                                                 REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    PRESPsServiceAvailabilityEventData event;
    psAvailabilityReadEvent(data, &event);
    PsAvailabilityOwner owner;
    if (!psAvailabilityOpen(self, event, &owner, worker)) {
        owner.close();
        return 0;
    }
    const bool endpoint = event.waitKind == PRES_PS_SERVICE_AVAILABILITY_WAIT_ENDPOINT;
    PRESReaderQueueVirtualWriterList *list = owner.list;
    const QELNtpTime *wait = endpoint ? PRESReaderQueueVirtualWriterList_getEndpointAvailabilityWaitTime(list)
                                      : PRESReaderQueueVirtualWriterList_getDataAvailabilityWaitTime(list);
    PRESReaderQueueVirtualWriter *writer = endpoint
                                               ? PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(list)
                                               : PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(list);
    if (writer == nullptr) {
        owner.close();
        return 0;
    }
    QELNtpTime deadline = PRESPsService_addTimeI(
        endpoint ? &writer->endpointAvailabilityWaitStart : &writer->dataAvailabilityWaitStart, wait);
    if (!psAvailabilityIsAfter(&deadline, now)) {
        if (endpoint) {
            writer->endpointAvailable = QEL_TRUE;
            writer->dataAvailable = QEL_TRUE;
            PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(list, writer);
        } else {
            writer->dataAvailable = QEL_TRUE;
            PRESReaderQueueVirtualWriterList_removeDataWaitingWriter(list, writer);
        }
        REDACursor_clearReadWriteAreaOwner(owner.cursor);
        QELNtpTime timestamp = {0, 0};
        PRESPsService_getSampleTimestampI(self, &timestamp, now);
        psAvailabilityCommit(self, owner, writer, &timestamp, now, worker);
        /* One writer expires per firing: a next one already due fires again at once. */
        writer = endpoint ? PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(list)
                          : PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(list);
        if (writer == nullptr) {
            owner.close();
            return 0;
        }
        deadline = PRESPsService_addTimeI(
            endpoint ? &writer->endpointAvailabilityWaitStart : &writer->dataAvailabilityWaitStart, wait);
    }
    *nextTime = deadline;
    *nextSnooze = QELNtpTime{0, 0};
    owner.close();
    return 1;
}

int32_t PRESPsService_onDataAvailabilityTimeoutListener(const QELEventListener *listener, QELNtpTime *nextTime,
                                                        QELNtpTime *nextSnooze, const QELNtpTime *now,
                                                        const QELNtpTime *, const QELNtpTime *, void *data,
                                                        REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    PRESPsServiceAvailabilityEventData event;
    psAvailabilityReadEvent(data, &event);
    PsAvailabilityOwner owner;
    if (!psAvailabilityOpen(self, event, &owner, worker)) {
        owner.close();
        return 0;
    }
    PRESReaderQueueVirtualWriterList *list = owner.list;
    REDACursor_clearReadWriteAreaOwner(owner.cursor);
    QELNtpTime timestamp = {0, 0};
    PRESPsService_getSampleTimestampI(self, &timestamp, now);
    const QELNtpTime *wait = PRESReaderQueueVirtualWriterList_getDataAvailabilityWaitTime(list);
    PRESReaderQueueVirtualSample *sample = nullptr;
    while ((sample = PRESReaderQueueVirtualWriterList_getFirstWaitingVirtualSample(list)) != nullptr) {
        const QELNtpTime deadline = PRESPsService_addTimeI(&sample->dataAvailabilityWaitStart, wait);
        if (QELEvent_compareTime(now, &deadline) < 0) {
            *nextTime = deadline;
            *nextSnooze = QELNtpTime{0, 0};
            owner.close();
            return 1;
        }
        sample->available = QEL_TRUE;
        PRESReaderQueueVirtualWriterList_removeWaitingVirtualSample(list, sample);
        PRESReaderQueueVirtualWriter *writer = sample->virtualWriter;
        if (writer != nullptr && writer->endpointAvailable && writer->dataAvailable) {
            psAvailabilityCommit(self, owner, writer, &timestamp, now, worker);
        }
    }
    owner.close();
    return 0;
}

const PRESReaderQueueAvailabilityListener PRESPsService_g_readerQueueListener = {
    PRESPsService_readerQueueListenerOnLostRequiredMatchedEndpointGroups,
    PRESPsService_readerQueueListenerOnDiscoveredRequiredMatchedEndpointGroups,
    PRESPsService_readerQueueListenerOnNewVirtualSample, PRESPsService_readerQueueListenerOnSendAppAck};
