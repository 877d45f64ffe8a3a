#include <poll.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/InterfaceTracker.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_NETWORK);

#define QEL_OSAPI_FLAGS_UP_RUNNING (QEL_OSAPI_INTERFACE_FLAG_UP | QEL_OSAPI_INTERFACE_FLAG_RUNNING)

static void QELOsapiInterfaceTracker_takeIdentity(QELOsapiSocket_InterfaceDescription *a,
                                                  const QELOsapiSocket_InterfaceDescription *b, bool withFlags)
{
    if (withFlags) {
        a->flags = b->flags;
    }
    a->index = b->index;
    a->name = b->name;
}

/* Folds B, whose address equals A's, into A. */
static void QELOsapiInterfaceTracker_fold(QELOsapiSocket_InterfaceDescription *a,
                                          const QELOsapiSocket_InterfaceDescription *b)
{
    bool aUp = (a->flags & QEL_OSAPI_INTERFACE_FLAG_UP) != 0;
    bool bUp = (b->flags & QEL_OSAPI_INTERFACE_FLAG_UP) != 0;
    bool aRunning = (a->flags & QEL_OSAPI_INTERFACE_FLAG_RUNNING) != 0;
    if (a->flags == b->flags) {
        if (b->index < a->index) {
            QELOsapiInterfaceTracker_takeIdentity(a, b, false);
        }
    } else if ((a->flags & QEL_OSAPI_FLAGS_UP_RUNNING) == (b->flags & QEL_OSAPI_FLAGS_UP_RUNNING)) {
        a->flags |= b->flags;
        if ((b->flags & QEL_OSAPI_INTERFACE_FLAG_MULTICAST) && b->index < a->index) {
            QELOsapiInterfaceTracker_takeIdentity(a, b, false);
        }
    } else if (!aUp) {
        if (bUp) {
            QELOsapiInterfaceTracker_takeIdentity(a, b, true);
        } else {
            a->flags &= b->flags;
            QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_NETWORK, QEL_LOG_LEVEL_WARNING,
                               "QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe", QEL_LOG_ANY_s,
                               "Found network interface running but not up.");
        }
    } else if (!aRunning) {
        if (bUp) {
            QELOsapiInterfaceTracker_takeIdentity(a, b, true);
        }
    }
}

void QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe(QELOsapiSocket_InterfaceDescription *descriptions,
                                                             int32_t *count)
{
    for (int32_t i = 0; i < *count; ++i) {
        QELOsapiSocket_InterfaceDescription *a = &descriptions[i];
        if (a->address == nullptr || a->address->sa_family == AF_INET6) {
            continue;
        }
        int32_t j = i + 1;
        while (j < *count) {
            QELOsapiSocket_InterfaceDescription *b = &descriptions[j];
            if (b->address == nullptr || QELOsapiSocketAddress_compare(a->address, b->address) != 0) {
                ++j;
                continue;
            }
            QELOsapiInterfaceTracker_fold(a, b);
            /* The last entry takes B's place, and that place is examined again. */
            descriptions[j] = descriptions[*count - 1];
            --*count;
        }
    }
}

static bool QELOsapiInterfaceTracker_sameInterface(const QELOsapiSocket_InterfaceDescription *a,
                                                   const QELOsapiSocket_InterfaceDescription *b)
{
    return a->index == b->index && QELOsapiSocketAddress_compare(a->address, b->address) == 0;
}

/* Reads the system's interfaces into the new list. */
static QELBool QELOsapiInterfaceTracker_listInterfacesUnsafe(QELOsapiInterfaceTracker *self)
{
    QELOsapiInterfaceList *fresh = &self->newList;
    int32_t count = fresh->capacity;
    if (!QELOsapiInterfaces_getInterfaces(&fresh->adapterBuffer, &fresh->adapterSize, &fresh->descriptions, &count,
                                          self->familyKind, self->wantedFlags, QEL_FALSE, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "get interfaces failed");
        return QEL_FALSE;
    }
    fresh->count = count;
    if (count > fresh->capacity) {
        fresh->capacity = count;
    }
    if (count > fresh->metadataCount) {
        QELOsapiQueryInterfaceMetadata *metadata = nullptr;
        if (QELOsapiHeap_allocateArray(&metadata, count, struct QELOsapiQueryInterfaceMetadata) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocate array failed");
            return QEL_FALSE;
        }
        QELOsapiHeap_freeArray(fresh->metadata);
        fresh->metadata = metadata;
        fresh->metadataCount = count;
    }
    QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe(fresh->descriptions, &fresh->count);
    return QEL_TRUE;
}

/* Compares the new list with the current one and, when they differ, makes it the current one. */
static QELBool QELOsapiInterfaceTracker_takeListUnsafe(QELOsapiInterfaceTracker *self)
{
    QELOsapiInterfaceList *fresh = &self->newList;
    QELOsapiInterfaceList *current = &self->current;
    for (int32_t i = 0; i < current->count; ++i) {
        current->metadata[i].removed = 1;
    }
    for (int32_t i = 0; i < fresh->count; ++i) {
        fresh->metadata[i].removed = 0;
        fresh->metadata[i].added = 1;
        fresh->metadata[i].changed = 0;
    }
    bool flagsDiffer = false;
    for (int32_t i = 0; i < fresh->count; ++i) {
        bool matched = false;
        for (int32_t j = 0; j < current->count; ++j) {
            if (!QELOsapiInterfaceTracker_sameInterface(&fresh->descriptions[i], &current->descriptions[j])) {
                continue;
            }
            if (matched || !current->metadata[j].removed) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Network interface found multiple times");
            }
            matched = true;
            fresh->metadata[i].added = 0;
            current->metadata[j].removed = 0;
            if (fresh->descriptions[i].flags != current->descriptions[j].flags) {
                fresh->metadata[i].changed = 1;
                flagsDiffer = true;
            }
        }
    }
    bool changed = fresh->count != current->count || flagsDiffer;
    for (int32_t j = 0; !changed && j < current->count; ++j) {
        if (current->metadata[j].removed) {
            changed = true;
        }
    }
    if (!changed) {
        return QEL_FALSE;
    }
    QELOsapiInterfaceList recycled = self->previous;
    self->previous = self->current;
    self->current = self->newList;
    self->newList = recycled;
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_FAILURE_s, "interface change detected");
    return QEL_TRUE;
}

QELBool QELOsapiInterfaceTracker_updateInterfacesUnsafe(QELOsapiInterfaceTracker *self)
{
    return QELOsapiInterfaceTracker_listInterfacesUnsafe(self) && QELOsapiInterfaceTracker_takeListUnsafe(self);
}

/* Whether a routing notification is waiting to be read (an overrun's error counts as one). */
static bool QELOsapiInterfaceTracker_notificationWaiting(const QELOsapiInterfaceTracker *self)
{
    struct pollfd handle = {self->notificationHandle, POLLIN, 0};
    return self->notificationHandle >= 0 && poll(&handle, 1, 0) > 0 && (handle.revents & (POLLIN | POLLERR));
}

QELBool QELOsapiInterfaceTracker_updateSettledInterfaces(QELOsapiInterfaceTracker *self, QELBool *torn)
{
    if (QELOsapiSemaphore_take(self->loanMutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    QELBool changed = QEL_FALSE;
    if (QELOsapiInterfaceTracker_listInterfacesUnsafe(self)) {
        /*
         * The C library reads the addresses in pieces and does not say when the system changed in between: such a
         * listing can miss addresses that stay, which would be told removed and then added again. Every change
         * sends a notification before its call returns, so one waiting now may have torn the listing.
         */
        const bool mayBeTorn = torn != nullptr && QELOsapiInterfaceTracker_notificationWaiting(self);
        if (torn != nullptr) {
            *torn = mayBeTorn ? QEL_TRUE : QEL_FALSE;
        }
        changed = mayBeTorn ? QEL_FALSE : QELOsapiInterfaceTracker_takeListUnsafe(self);
    }
    if (QELOsapiSemaphore_give(self->loanMutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return changed;
}

QELBool QELOsapiInterfaceTracker_updateInterfaces(QELOsapiInterfaceTracker *self)
{
    return QELOsapiInterfaceTracker_updateSettledInterfaces(self, nullptr);
}

void QELOsapiInterfaceTracker_notify(QELOsapiInterfaceTracker *self)
{
    QELOsapiInterfaceTrackerCallback callback = self->listener.callback;
    if (callback == nullptr) {
        return;
    }
    QELOsapiInterfaceTrackerEvent event;
    for (int32_t i = 0; i < self->previous.count; ++i) {
        if (self->previous.metadata[i].removed) {
            event.kind = QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED;
            event.interfaceDescription = &self->previous.descriptions[i];
            callback(self->listener.userData, self, &event);
        }
    }
    for (int32_t i = 0; i < self->current.count; ++i) {
        event.interfaceDescription = &self->current.descriptions[i];
        if (self->current.metadata[i].added) {
            event.kind = QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED;
            callback(self->listener.userData, self, &event);
        } else if (self->current.metadata[i].changed) {
            event.kind = QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED;
            callback(self->listener.userData, self, &event);
        }
    }
}

QELBool QELOsapiInterfaceTracker_takeInterfaces(QELOsapiInterfaceTracker *self,
                                                QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count)
{
    if (self == nullptr || descriptions == nullptr || count == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (QELOsapiSemaphore_take(self->loanMutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    *descriptions = self->current.descriptions;
    *count = self->current.count;
    return QEL_TRUE;
}

QELBool QELOsapiInterfaceTracker_returnInterfaces(QELOsapiInterfaceTracker *self)
{
    if (self == nullptr || QELOsapiSemaphore_give(self->loanMutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
