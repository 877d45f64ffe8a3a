#ifndef QEL_OSAPI_INTERFACETRACKER_H
#define QEL_OSAPI_INTERFACETRACKER_H

#include <stdint.h>

#include "osapi/Interfaces.h"
#include "osapi/Types.h"

/*
 * Keeps the current and previous interface lists of one family, re-reads
 * them when the system reports a change (routing notifications) or
 * periodically, and tells a listener which interfaces were removed, added
 * or changed.
 */
struct QELOsapiSemaphore;
struct QELOsapiJoinableThread;

#define QEL_OSAPI_INTERFACE_TRACKER_MODE_AUTO 0
#define QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL 1
#define QEL_OSAPI_INTERFACE_TRACKER_MODE_NOTIFY 2

#define QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED 0
#define QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED 1
#define QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED 2

#define QEL_OSAPI_INTERFACE_TRACKER_THREAD_NAME_SIZE 64

struct QELOsapiQueryInterfaceMetadata {
    int32_t removed;
    int32_t added;
    int32_t changed;
};

struct QELOsapiInterfaceTrackerProperty {
    int32_t familyKind; /* QEL_OSAPI_INTERFACE_FAMILY_* */
    int32_t mode;
    uint32_t wantedFlags;
    int32_t pollingPeriodMs;
    char threadName[QEL_OSAPI_INTERFACE_TRACKER_THREAD_NAME_SIZE];
};

struct QELOsapiInterfaceTracker;

struct QELOsapiInterfaceTrackerEvent {
    int32_t kind;
    const QELOsapiSocket_InterfaceDescription *interfaceDescription;
};

typedef void (*QELOsapiInterfaceTrackerCallback)(void *userData, QELOsapiInterfaceTracker *tracker,
                                                 const QELOsapiInterfaceTrackerEvent *event);

struct QELOsapiInterfaceTrackerListener {
    void *userData;
    QELOsapiInterfaceTrackerCallback callback;
};

/* A list: the adapter buffer and the descriptions that point into it, with their metadata. */
struct QELOsapiInterfaceList {
    void *adapterBuffer;
    int32_t adapterSize;
    QELOsapiSocket_InterfaceDescription *descriptions;
    int32_t count;
    int32_t capacity; /* descriptions the array holds */
    QELOsapiQueryInterfaceMetadata *metadata;
    int32_t metadataCount;
};

struct QELOsapiInterfaceTracker {
    QELOsapiInterfaceTrackerListener listener;
    QELOsapiJoinableThread *notificationThread;
    int wakeHandle;        /* wakes the notification thread; -1 when none */
    int32_t stop;          /* tells the notification thread to end */
    int notificationHandle; /* the routing-notification socket; -1 when none */
    int32_t familyKind;
    uint32_t wantedFlags;
    int socket; /* a datagram socket of the family, held while the tracker lives */
    QELOsapiInterfaceList newList;
    QELOsapiInterfaceList current;
    QELOsapiInterfaceList previous;
    QELOsapiJoinableThread *pollingThread;
    QELOsapiSemaphore *pollingSemaphore;
    int32_t pollingPeriodMs;
    QELOsapiSemaphore *loanMutex;
};

QELOsapiInterfaceTracker *QELOsapiInterfaceTracker_new(const QELOsapiInterfaceTrackerListener *listener,
                                                       const QELOsapiInterfaceTrackerProperty *property);
void QELOsapiInterfaceTracker_delete(QELOsapiInterfaceTracker *self);

QELBool QELOsapiInterfaceTracker_initialize(QELOsapiInterfaceTracker *self,
                                            const QELOsapiInterfaceTrackerListener *listener,
                                            const QELOsapiInterfaceTrackerProperty *property);
void QELOsapiInterfaceTracker_finalize(QELOsapiInterfaceTracker *self);

/* The current list under the loan mutex, until returnInterfaces. */
QELBool QELOsapiInterfaceTracker_takeInterfaces(QELOsapiInterfaceTracker *self,
                                                QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count);
QELBool QELOsapiInterfaceTracker_returnInterfaces(QELOsapiInterfaceTracker *self);

/* Re-reads the interfaces; true when they changed. */
QELBool QELOsapiInterfaceTracker_updateInterfaces(QELOsapiInterfaceTracker *self);
QELBool QELOsapiInterfaceTracker_updateInterfacesUnsafe(QELOsapiInterfaceTracker *self);
/*
 * As updateInterfaces, but with torn given, a listing read while a routing notification came in is left untaken
 * and *torn set: it may miss addresses that stay. Without torn, it is updateInterfaces.
 */
QELBool QELOsapiInterfaceTracker_updateSettledInterfaces(QELOsapiInterfaceTracker *self, QELBool *torn);
/* Folds entries with equal non-IPv6 addresses into one. */
void QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe(QELOsapiSocket_InterfaceDescription *descriptions,
                                                             int32_t *count);
/* Tells the listener about the last change: removals from the previous list, then additions and changes. */
void QELOsapiInterfaceTracker_notify(QELOsapiInterfaceTracker *self);

#endif
