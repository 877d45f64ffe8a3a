#include <string.h>

#include "event/EventLog.h"
#include "event/Generator.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_GENERATOR);

QELEventGeneratorEvent *QELEventGenerator_createEvent(REDAFastBufferPool *pool, const QELNtpTime *time,
                                                      const QELNtpTime *snooze, const QELEventListener *listener,
                                                      const void *storage)
{
    QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)REDAFastBufferPool_getBuffer(pool, -1);
    if (event == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "event");
        return nullptr;
    }
    memset(event, 0, sizeof(*event));
    QELEventGenerator_setEventTime(event, time, snooze);
    event->listener = listener;
    QELEventGenerator_setEventStorage(event, storage);
    event->active = 1;
    return event;
}

QELEventGeneratorEvent *QELEventGenerator_findEvent(const REDAInlineList *list, const QELEventListener *listener,
                                                    const void *storage, int32_t compareSize)
{
    if (compareSize > QEL_EVENT_LISTENER_STORAGE_SIZE) {
        compareSize = QEL_EVENT_LISTENER_STORAGE_SIZE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
        if (event->listener != listener) {
            continue;
        }
        if (compareSize <= 0 || storage == nullptr || memcmp(event->storage, storage, (size_t)compareSize) == 0) {
            return event;
        }
    }
    return nullptr;
}

void QELEventGenerator_setEventTime(QELEventGeneratorEvent *event, const QELNtpTime *time, const QELNtpTime *snooze)
{
    event->time = *time;
    event->snooze = *snooze;
    event->latestTime = QELEvent_addTime(time, snooze);
}

void QELEventGenerator_setEventStorage(QELEventGeneratorEvent *event, const void *storage)
{
    if (storage != nullptr) {
        memcpy(event->storage, storage, QEL_EVENT_LISTENER_STORAGE_SIZE);
    } else {
        memset(event->storage, 0, QEL_EVENT_LISTENER_STORAGE_SIZE);
    }
}

QELEventGeneratorEvent *QELEventGenerator_placeEvent(REDAInlineList *waitingList, const REDAInlineList *firingList,
                                                     REDAFastBufferPool *pool, const QELNtpTime *time,
                                                     const QELNtpTime *snooze, const QELEventListener *listener,
                                                     const void *storage, QELBool lookUp, int32_t compareSize,
                                                     QELBool onlyEarlier)
{
    if (lookUp) {
        QELEventGeneratorEvent *event = QELEventGenerator_findEvent(waitingList, listener, storage, compareSize);
        if (event != nullptr) {
            QELEventGenerator_setEventStorage(event, storage);
            if (!onlyEarlier || QELEvent_compareTime(time, &event->time) < 0) {
                QELEventGenerator_setEventTime(event, time, snooze);
            }
            return event;
        }
        /* The firing instance cannot be stopped; it is only kept from re-arming. */
        QELEventGeneratorEvent *firing = QELEventGenerator_findEvent(firingList, listener, storage, compareSize);
        if (firing != nullptr) {
            QELEvent_store(&firing->active, 0);
        }
    }
    QELEventGeneratorEvent *event = QELEventGenerator_createEvent(pool, time, snooze, listener, storage);
    if (event != nullptr) {
        REDAInlineList_addNodeToFrontEA(waitingList, &event->node);
    }
    return event;
}

void QELEventGenerator_returnEvent(REDAFastBufferPool *pool, QELEventGeneratorEvent *event)
{
    if (event != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, event);
    }
}

REDAFastBufferPool *QELEventGenerator_newEventPool(const REDAFastBufferPoolGrowthProperty *growth)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = *growth;
    /* Pointer alignment: the records hold pointers. */
    return REDAFastBufferPool_new((int32_t)sizeof(QELEventGeneratorEvent), (int32_t)alignof(QELEventGeneratorEvent),
                                  &property);
}

void QELEventGenerator_deleteEventPool(REDAFastBufferPool *pool, REDAInlineList *waitingList,
                                       REDAInlineList *firingList)
{
    if (pool == nullptr) {
        return;
    }
    REDAInlineList *lists[] = {waitingList, firingList};
    for (REDAInlineList *list : lists) {
        REDAInlineListNode *node;
        while ((node = REDAInlineList_getFirst(list)) != nullptr) {
            REDAInlineList_removeNodeEA(node);
            QELEventGenerator_returnEvent(pool, (QELEventGeneratorEvent *)node);
        }
    }
    REDAFastBufferPool_delete(pool);
}
