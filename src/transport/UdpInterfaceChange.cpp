#include <errno.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Socket.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"

/*
 * Following interface changes: re-query and re-select the interfaces, close
 * what belonged to vanished ones, move the per-interface socket arrays to the
 * new positions, open sockets and memberships on new multicast interfaces,
 * and tell the listener.
 */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UDP);

#define HUVA_TRANSPORT_UDP_CHANGE_DROP 0
#define HUVA_TRANSPORT_UDP_CHANGE_ADD 1
#define HUVA_TRANSPORT_UDP_CHANGE_BOTH 2

/* One group's membership of a resource on one interface; true when the group is joined there afterwards. */
static bool HUVA_Transport_UDP_updateMembership(int kind, HUVA_Transport_UDP *self,
                                                const HUVA_Transport_IP_Interface_t *entry,
                                                HUVA_Transport_UDP_RecvResource_t *resource, const uint8_t *group)
{
    if (kind != HUVA_TRANSPORT_UDP_CHANGE_ADD &&
        !HUVA_Transport_UDP_setOption(self, entry, QEL_OSAPI_SOCKET_OPTION_DROP_MEMBERSHIP, resource->socket, group)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "DROP_MEMBERSHIP", (unsigned)errno);
    }
    if (kind == HUVA_TRANSPORT_UDP_CHANGE_DROP)
        return false;
    if (HUVA_Transport_UDP_setOption(self, entry, QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP, resource->socket, group)) {
        return true;
    }
    if (!HUVA_Transport_UDP_setOption(self, entry, QEL_OSAPI_SOCKET_OPTION_DROP_MEMBERSHIP, resource->socket, group)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX,
                "DROP_MEMBERSHIP (upon ADD_MEMBERSHIP failure)", (unsigned)errno);
    }
    if (!HUVA_Transport_UDP_setOption(self, entry, QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP, resource->socket, group)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "ADD_MEMBERSHIP", (unsigned)errno);
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "Multicast address may have already been added to interface.");
        return false;
    }
    return true;
}

/* Every group of every multicast receive resource, its own and those shared into it, on one interface. */
static void HUVA_Transport_UDP_updateMulticastReceiveSockets(int kind, HUVA_Transport_UDP *self,
                                                             const HUVA_Transport_IP_Interface_t *entry)
{
    for (HUVA_Transport_UDP_ListNode *node = self->multicastReceiveResources.sentinel.next;
         node != &self->multicastReceiveResources.sentinel; node = node->next) {
        HUVA_Transport_UDP_RecvResource_t *resource = (HUVA_Transport_UDP_RecvResource_t *)node;
        bool joined = HUVA_Transport_UDP_updateMembership(kind, self, entry, resource, resource->multicastAddress);
        for (int32_t i = 0; i < resource->sharedGroupCount; ++i) {
            if (HUVA_Transport_UDP_updateMembership(kind, self, entry, resource, resource->sharedGroups[i])) {
                joined = true;
            }
        }
        if (joined)
            HUVA_Transport_UDP_send_unblock_message(nullptr, self, resource, QEL_FALSE);
    }
}

/*
 * Per-interface send sockets of the resources that own them: kind 0 closes
 * the socket at the position, kind 1 replaces it, kind 2 opens one where
 * there is none. Every resource of the list has a priority and sends only
 * through its own sockets, so a new interface gets one in each, with the
 * type of service only while priorities are mapped (as at the resource's
 * creation). Entries change under the exclusive lock that sends take shared;
 * closed sockets go after it.
 */
void HUVA_Transport_UDP_updateMulticastSendSockets(HUVA_Transport_UDP *self,
                                                   const HUVA_Transport_IP_Interface_t *interfaceEntry, int32_t position,
                                                   int kind)
{
    for (HUVA_Transport_UDP_ListNode *node = self->prioritySendResources.sentinel.next;
         node != &self->prioritySendResources.sentinel; node = node->next) {
        HUVA_Transport_UDP_SendResource_t *resource = (HUVA_Transport_UDP_SendResource_t *)node;
        if (position < 0 || position >= resource->multicastSocketsCapacity) continue;
        int old = -1;
        int opened = -1;
        bool open = kind == HUVA_TRANSPORT_UDP_CHANGE_ADD ||
                    (kind == HUVA_TRANSPORT_UDP_CHANGE_BOTH && resource->transportPriority != 0);
        if (open) {
            if (interfaceEntry == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "interface is null");
                continue;
            }
            int32_t index = interfaceEntry->index;
            opened = self->_socketFactory->create_send_socket(self->_socketFactory, nullptr, self, interfaceEntry->address,
                                                              &index);
            if (opened < 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "multicast socket");
                HUVA_Transport_IP_Interface_print(interfaceEntry, "interface address", self->family);
            } else if (self->property.transport_priority_mask != 0 &&
                       !HUVA_Transport_UDP_setTransportPriority(
                           self, opened,
                           HUVA_Transport_UDP_mapTransportPriority(&self->property, resource->transportPriority))) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "set priority failed");
            }
        }
        pthread_rwlock_wrlock(&self->socketArrayLock);
        if (kind != HUVA_TRANSPORT_UDP_CHANGE_BOTH) {
            old = resource->multicastSockets[position];
            resource->multicastSockets[position] = -1;
        }
        if (opened >= 0) {
            if (resource->multicastSockets[position] != -1) old = resource->multicastSockets[position];
            resource->multicastSockets[position] = opened;
        }
        pthread_rwlock_unlock(&self->socketArrayLock);
        if (old >= 0) self->_socketFactory->destroy_socket(self->_socketFactory, old);
    }
}

/* A new array of the new count, filled with -1, receiving each old entry at its mapped position. */
static int *HUVA_Transport_UDP_remapArray(HUVA_Transport_UDP *self, const int *oldArray, int32_t oldCount,
                                          const int *positionMap, int32_t newCount, int32_t *capacityOut)
{
    int *array = nullptr;
    int32_t capacity = 0;
    if (!HUVA_Transport_UDP_allocateIntArray(self, newCount, &array, &capacity)) return nullptr;
    for (int32_t i = 0; i < capacity; ++i) array[i] = -1;
    for (int32_t i = 0; oldArray != nullptr && i < oldCount; ++i) {
        if (positionMap[i] < 0) continue;
        if (positionMap[i] >= newCount) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "incorrect interface mapping");
            continue;
        }
        array[positionMap[i]] = oldArray[i];
    }
    *capacityOut = capacity;
    return array;
}

QELBool HUVA_Transport_UDP_remapMultisocketArray(int32_t newCount, HUVA_Transport_UDP *self, int **arrayInOut,
                                                 const int *positionMap, int32_t oldCount, int32_t oldCapacity,
                                                 int32_t *capacityOut)
{
    if (*arrayInOut == nullptr && newCount == 0) return QEL_TRUE;
    int32_t capacity = 0;
    int *array = HUVA_Transport_UDP_remapArray(self, *arrayInOut, oldCount, positionMap, newCount, &capacity);
    if (array == nullptr) return QEL_FALSE;
    pthread_rwlock_wrlock(&self->socketArrayLock);
    int *old = *arrayInOut;
    *arrayInOut = array;
    *capacityOut = capacity;
    pthread_rwlock_unlock(&self->socketArrayLock);
    if (old != nullptr) HUVA_Transport_UDP_freeIntArray(self, oldCapacity, old);
    return QEL_TRUE;
}

QELBool HUVA_Transport_UDP_reMapMulticastSendResources(HUVA_Transport_UDP *self, const int *positionMap,
                                                       int32_t oldCount, int32_t newCount)
{
    QELBool ok = QEL_TRUE;
    for (HUVA_Transport_UDP_ListNode *node = self->prioritySendResources.sentinel.next;
         node != &self->prioritySendResources.sentinel; node = node->next) {
        HUVA_Transport_UDP_SendResource_t *resource = (HUVA_Transport_UDP_SendResource_t *)node;
        if (!HUVA_Transport_UDP_remapMultisocketArray(newCount, self, &resource->multicastSockets, positionMap, oldCount,
                                                      resource->multicastSocketsCapacity,
                                                      &resource->multicastSocketsCapacity)) {
            ok = QEL_FALSE;
        }
    }
    return ok;
}

QELBool HUVA_Transport_UDP_updateInterfaces(HUVA_Transport_UDP *self)
{
    uint32_t mask = HUVA_TRANSPORT_INTERFACE_FLAG_UP;
    if (self->property.ignore_nonrunning_interfaces) mask |= HUVA_TRANSPORT_INTERFACE_FLAG_RUNNING;
    int32_t newCount = 0;
    HUVA_Transport_IP_Interface_t *newLoopback = nullptr;
    if (!HUVA_Transport_IP_query_interfaces(self, self->interfaceTracker, &self->spareInterfaces, &newCount,
                                            &self->spareInterfacesCapacity, mask, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "query interfaces failed");
        return QEL_FALSE;
    }
    if (!HUVA_Transport_IP_selectValidInterfaces(self, self->spareInterfaces, &newLoopback, &newCount,
                                                 self->ignoreLoopback, self->interfaceFilter)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "select interfaces failed");
        return QEL_FALSE;
    }
    HUVA_Transport_IP_Interface_t *newInterfaces = self->spareInterfaces;
    int32_t oldCount = self->interfaceCount;
    int *positionMap = nullptr;
    int32_t positionCapacity = 0;
    if (!HUVA_Transport_UDP_allocateIntArray(self, oldCount, &positionMap, &positionCapacity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "allocateIntArray failed");
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < positionCapacity; ++i) positionMap[i] = -1;
    for (int32_t i = 0; i < oldCount; ++i) {
        const HUVA_Transport_IP_Interface_t *old = &self->interfaces[i];
        for (int32_t j = 0; j < newCount && positionMap[i] < 0; ++j) {
            /* Sockets and memberships are bound to the interface index: a new index is a new interface. */
            if (!HUVA_Transport_IP_interfacesAreEqual(old, &newInterfaces[j], self->family) ||
                old->flags != newInterfaces[j].flags || old->index != newInterfaces[j].index) {
                continue;
            }
            /*
             * IPv6 interfaces are equal by index, and an interface with several addresses is listed once per
             * address: each new position takes one old one, else the sockets of the others would be lost open.
             */
            bool taken = false;
            for (int32_t k = 0; k < i && !taken; ++k)
                taken = positionMap[k] == j;
            if (!taken)
                positionMap[i] = j;
        }
        if (positionMap[i] >= 0 || (old->flags & HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST) == 0) continue;
        /* Vanished, or its flags or index changed: its per-interface sockets and memberships go. */
        HUVA_Transport_UDP_updateMulticastSendSockets(self, old, i, HUVA_TRANSPORT_UDP_CHANGE_DROP);
        /*
         * Memberships are held by the interface index, not by one of its addresses: while the interface stays for
         * multicast under another address, dropping them would leave its groups unheard.
         */
        bool stillJoined = false;
        for (int32_t j = 0; j < newCount && !stillJoined; ++j) {
            stillJoined = newInterfaces[j].index == old->index &&
                          (newInterfaces[j].flags & HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST) != 0;
        }
        if (!stillJoined)
            HUVA_Transport_UDP_updateMulticastReceiveSockets(HUVA_TRANSPORT_UDP_CHANGE_DROP, self, old);
        if (self->_multisocket != nullptr && i < self->_multisocketCapacity && self->_multisocket[i] >= 0) {
            pthread_rwlock_wrlock(&self->socketArrayLock);
            int socket = self->_multisocket[i];
            self->_multisocket[i] = -1;
            pthread_rwlock_unlock(&self->socketArrayLock);
            self->_socketFactory->destroy_socket(self->_socketFactory, socket);
        }
    }
    bool ok = true;
    if (!HUVA_Transport_UDP_reMapMulticastSendResources(self, positionMap, oldCount, newCount)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "interface mapping failed for send resources ");
        ok = false;
    }
    if (ok && self->property.multicast_enabled &&
        !HUVA_Transport_UDP_remapMultisocketArray(newCount, self, &self->_multisocket, positionMap, oldCount,
                                                  self->_multisocketCapacity, &self->_multisocketCapacity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "interface mapping failed for me->_multisocket");
        ok = false;
    }
    /*
     * An interface (address or index) not known before, with multicast:
     * sockets and memberships on it. One whose flags or index changed was dropped
     * above, so it counts as new here and gets them back.
     */
    for (int32_t j = 0; ok && j < newCount; ++j) {
        HUVA_Transport_IP_Interface_t *entry = &newInterfaces[j];
        if ((entry->flags & HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST) == 0) continue;
        bool known = false;
        for (int32_t i = 0; i < oldCount && !known; ++i) known = positionMap[i] == j;
        if (known) continue;
        HUVA_Transport_UDP_updateMulticastSendSockets(self, entry, j, HUVA_TRANSPORT_UDP_CHANGE_BOTH);
        HUVA_Transport_UDP_updateMulticastReceiveSockets(HUVA_TRANSPORT_UDP_CHANGE_ADD, self, entry);
        if (self->_multisocket != nullptr && j < self->_multisocketCapacity && self->_multisocket[j] == -1 &&
            (entry->flags & HUVA_TRANSPORT_INTERFACE_FLAG_UP) != 0) {
            int socket = self->_socketFactory->create_send_socket(self->_socketFactory, nullptr, self, entry->address,
                                                                  &entry->index);
            if (socket < 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "multicast socket");
                HUVA_Transport_IP_Interface_print(entry, "interface", self->family);
            } else {
                pthread_rwlock_wrlock(&self->socketArrayLock);
                self->_multisocket[j] = socket;
                pthread_rwlock_unlock(&self->socketArrayLock);
            }
        }
    }
    if (ok) {
        pthread_rwlock_wrlock(&self->socketArrayLock);
        self->spareInterfaces = self->interfaces;
        int32_t spareCapacity = self->interfacesCapacity;
        self->interfaces = newInterfaces;
        self->interfacesCapacity = self->spareInterfacesCapacity;
        self->spareInterfacesCapacity = spareCapacity;
        self->interfaceCount = newCount;
        self->loopbackInterface = newLoopback;
        pthread_rwlock_unlock(&self->socketArrayLock);
    }
    HUVA_Transport_UDP_freeIntArray(self, positionCapacity, positionMap);
    return ok ? QEL_TRUE : QEL_FALSE;
}

void HUVA_Transport_UDP_OnInterfaceChangeCallback(void *plugin, QELOsapiInterfaceTracker *,
                                                  const QELOsapiInterfaceTrackerEvent *event)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    HUVA_Transport_IP_Interface_t changed;
    memset(&changed, 0, sizeof(changed));
    changed.transportClassId = self->property.parent.classid;
    const QELOsapiSocket_InterfaceDescription *d = event != nullptr ? event->interfaceDescription : nullptr;
    if (d != nullptr) {
        if (d->address != nullptr) {
            HUVA_Transport_SocketUtil_Address_to_transportAddress(d->address, changed.address, self->family);
        }
        changed.index = (int32_t)d->index;
        if (d->name != nullptr) snprintf(changed.name, sizeof(changed.name), "%s", d->name);
    }
    const char *kind = "<UNKNOWN>";
    if (event != nullptr) {
        kind = event->kind == QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED ? "DELETED"
               : event->kind == QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED ? "NEW"
               : event->kind == QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED ? "CHANGED"
                                                                          : "<UNKNOWN>";
    }
    char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    HUVA_Transport_Address_to_string_with_protocol_family_format(changed.address, text, sizeof(text), self->family);
    if (changed.name[0] != '\0') {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_DETECTED_EVENT_sss, text, changed.name, kind);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_DETECTED_EVENT_ss, text, kind);
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return;
    }
    if (!HUVA_Transport_UDP_updateInterfaces(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "interface update failed");
    }
    for (int32_t i = 0; i < self->interfaceCount; ++i) {
        if (HUVA_Transport_IP_interfacesAreEqual(&self->interfaces[i], &changed, self->family)) {
            changed.upAndRunning = 1;
            break;
        }
    }
    HUVA_Transport_Listener listener = self->listener;
    QELOsapiSemaphore_give(self->mutex);
    if (listener.onInterfaceChange != nullptr) listener.onInterfaceChange(listener.listenerData, &self->parent, &changed);
}
