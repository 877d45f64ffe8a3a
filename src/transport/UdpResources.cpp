#include <errno.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "osapi/Heap.h"
#include "osapi/Socket.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"

/* The UDP plug-in's send and receive resources: made, shared and given back. */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UDP);

static void HUVA_Transport_UDP_freeRecvResource(HUVA_Transport_UDP *self, HUVA_Transport_UDP_RecvResource_t *resource)
{
    if (resource->socket >= 0 && !self->_socketFactory->destroy_socket(self->_socketFactory, resource->socket)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "socket");
    }
    if (resource->wakeHandle >= 0) close(resource->wakeHandle);
    if (resource->sourceAddress != nullptr) QELOsapiHeap_freeBufferAligned(resource->sourceAddress);
    HUVA_Transport_UDP_ReceiveBatch_delete(resource->batch);
    if (resource->sharedGroups != nullptr)
        QELOsapiHeap_freeArray(resource->sharedGroups);
    QELOsapiHeap_freeStructure(resource);
}

QELBool HUVA_Transport_UDP_create_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                    HUVA_Transport_RecvResource_t *recvResourceOut, int32_t *portInOut,
                                                    const uint8_t *multicastAddress, int32_t)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    *recvResourceOut = nullptr;
    bool multicast = multicastAddress != nullptr && HUVA_Transport_Address_isMulticast(multicastAddress);
    if (multicast ? !self->property.multicast_enabled : !self->property.unicast_enabled) return QEL_FALSE;
    HUVA_Transport_UDP_RecvResource_t *resource = nullptr;
    if (QELOsapiHeap_allocateStructure(&resource, struct HUVA_Transport_UDP_RecvResource_t) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_NO_SPACE_STRUCTURE_d,
                (int)sizeof(HUVA_Transport_UDP_RecvResource_t));
        return QEL_FALSE;
    }
    resource->socket = -1;
    resource->inBlockingRead = 0;
    resource->blockingReads = 0;
    resource->wakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (resource->wakeHandle < 0) {
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "eventfd", errno);
        HUVA_Transport_UDP_freeRecvResource(self, resource);
        return QEL_FALSE;
    }
    if (QELOsapiHeap_allocateBufferAligned(&resource->sourceAddress, HUVA_TRANSPORT_UDP_SOURCE_ADDRESS_SIZE, 4) ==
        nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                "no space on heap for structure of size 28 bytes aligned at 4 bytes");
        HUVA_Transport_UDP_freeRecvResource(self, resource);
        return QEL_FALSE;
    }
    int32_t port = *portInOut;
    /*
     * A multicast socket joins on the current interfaces, and an interface change re-joins the resources of the
     * list only: the socket and the list entry come under one hold of the mutex, so that no interface change falls
     * in between and leaves the resource off an interface it brought.
     */
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        HUVA_Transport_UDP_freeRecvResource(self, resource);
        return QEL_FALSE;
    }
    resource->socket =
        self->_socketFactory->create_receive_socket(self->_socketFactory, &port, self, multicast ? multicastAddress : nullptr);
    if (resource->socket >= 0) {
        resource->port = port;
        if (multicast) {
            resource->isMulticast = 1;
            memcpy(resource->multicastAddress, multicastAddress, 16);
            HUVA_Transport_UDP_List_add(&self->multicastReceiveResources, &resource->node);
        }
    }
    QELOsapiSemaphore_give(self->mutex);
    if (resource->socket < 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_CREATION_FAILURE_s, "socket");
        HUVA_Transport_UDP_freeRecvResource(self, resource);
        return QEL_FALSE;
    }
    if (multicast) {
        char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
        HUVA_Transport_Address_to_string_with_protocol_family_format(multicastAddress, text, sizeof(text), self->family);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_CREATED_RECV_RESOURCE_MC_sd, text, port);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_CREATED_RECV_RESOURCE_d, port);
    }
    *portInOut = port;
    *recvResourceOut = resource;
    return QEL_TRUE;
}

void HUVA_Transport_UDP_destroy_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                  const HUVA_Transport_RecvResource_t *recvResource)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    HUVA_Transport_UDP_RecvResource_t *resource = (HUVA_Transport_UDP_RecvResource_t *)*recvResource;
    if (resource == nullptr) return;
    if (resource->isMulticast) {
        QELOsapiSemaphore_take(self->mutex, nullptr);
        HUVA_Transport_UDP_List_remove(&self->multicastReceiveResources, &resource->node);
        QELOsapiSemaphore_give(self->mutex);
        char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
        HUVA_Transport_Address_to_string_with_protocol_family_format(resource->multicastAddress, text, sizeof(text),
                                                                     self->family);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_DELETED_RECV_RESOURCE_MC_sd, text, resource->port);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_DELETED_RECV_RESOURCE_d, resource->port);
    }
    HUVA_Transport_UDP_freeRecvResource(self, resource);
}

static QELBool HUVA_Transport_UDP_joinOnInterfaces(HUVA_Transport_UDP *self, HUVA_Transport_UDP_RecvResource_t *resource,
                                                   const uint8_t *multicastAddress);

/* Remembers a group joined on the resource besides its own, once; under the plug-in mutex. */
static void HUVA_Transport_UDP_rememberSharedGroup(HUVA_Transport_UDP_RecvResource_t *resource, const uint8_t *group)
{
    if (memcmp(resource->multicastAddress, group, 16) == 0)
        return;
    for (int32_t i = 0; i < resource->sharedGroupCount; ++i) {
        if (memcmp(resource->sharedGroups[i], group, 16) == 0)
            return;
    }
    HUVA_Transport_Address_t *grown = resource->sharedGroups;
    if (QELOsapiHeap_reallocateArray(&grown, resource->sharedGroupCount + 1, HUVA_Transport_Address_t) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_NO_SPACE_ARRAY_dd, resource->sharedGroupCount + 1,
                (int)sizeof(HUVA_Transport_Address_t));
        return;
    }
    memcpy(grown[resource->sharedGroupCount++], group, 16);
    resource->sharedGroups = grown;
}

QELBool HUVA_Transport_UDP_share_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                   const HUVA_Transport_RecvResource_t *recvResource, int32_t port,
                                                   const uint8_t *multicastAddress, int32_t)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    HUVA_Transport_UDP_RecvResource_t *resource = (HUVA_Transport_UDP_RecvResource_t *)*recvResource;
    if (resource == nullptr || resource->port != port || resource->socket < 0) return QEL_FALSE;
    if (multicastAddress == nullptr || !HUVA_Transport_Address_isMulticast(multicastAddress)) {
        return QEL_TRUE;
    }
    if (!resource->isMulticast) return QEL_FALSE;
    /* A thread blocked in receive needs no wake-up to let a group be joined on its socket here. */
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    QELBool result = HUVA_Transport_UDP_joinOnInterfaces(self, resource, multicastAddress);
    if (result)
        HUVA_Transport_UDP_rememberSharedGroup(resource, multicastAddress);
    QELOsapiSemaphore_give(self->mutex);
    return result;
}

static QELBool HUVA_Transport_UDP_joinOnInterfaces(HUVA_Transport_UDP *self, HUVA_Transport_UDP_RecvResource_t *resource,
                                                   const uint8_t *multicastAddress)
{
    bool any = false;
    for (int32_t i = 0; i < self->interfaceCount; ++i) {
        const HUVA_Transport_IP_Interface_t *entry = &self->interfaces[i];
        if ((entry->flags & HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST) == 0) continue;
        any = true;
        if (!HUVA_Transport_UDP_setOption(self, entry, QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP, resource->socket,
                                          multicastAddress)) {
            int error = errno;
            if (error == EADDRNOTAVAIL || error == EADDRINUSE) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s,
                        "Multicast address may have already been added to interface.");
                HUVA_Transport_Address_print(multicastAddress, "multicast_address_in", 0);
                HUVA_Transport_IP_Interface_print(entry, "interface", self->family);
                continue;
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "ADD_MEMBERSHIP", (unsigned)error);
            return QEL_FALSE;
        }
    }
    if (!any) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "No interface found enabled for multicast.");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool HUVA_Transport_UDP_unshare_recvresource_rrEA(HUVA_Transport_Plugin *,
                                                     const HUVA_Transport_RecvResource_t *recvResource, int32_t port,
                                                     const uint8_t *multicastAddress, int32_t)
{
    HUVA_Transport_UDP_RecvResource_t *resource = (HUVA_Transport_UDP_RecvResource_t *)*recvResource;
    if (resource == nullptr || resource->port != port) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "recv_port does not match");
        return QEL_FALSE;
    }
    if (multicastAddress == nullptr || !HUVA_Transport_Address_isMulticast(multicastAddress)) return QEL_TRUE;
    if (resource->isMulticast) return QEL_TRUE;
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "does not support multicast");
    return QEL_FALSE;
}

static void HUVA_Transport_UDP_freeSendResource(HUVA_Transport_UDP *self, HUVA_Transport_UDP_SendResource_t *resource)
{
    if (resource->socket >= 0 && !self->_socketFactory->destroy_socket(self->_socketFactory, resource->socket)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "unicast socket");
    }
    if (resource->multicastSockets != nullptr) {
        for (int32_t i = 0; i < resource->multicastSocketsCapacity; ++i) {
            if (resource->multicastSockets[i] >= 0 &&
                !self->_socketFactory->destroy_socket(self->_socketFactory, resource->multicastSockets[i])) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "multicast socket");
            }
        }
        HUVA_Transport_UDP_freeIntArray(self, resource->multicastSocketsCapacity, resource->multicastSockets);
    }
    QELOsapiHeap_freeStructure(resource);
}

static bool HUVA_Transport_UDP_refusesMapped(HUVA_Transport_UDP *self, const uint8_t *destination)
{
    return self->family == HUVA_TRANSPORT_FAMILY_IPV6 && !self->property.enable_v4mapped &&
           HUVA_Transport_Address_isIPv4Mapped(destination);
}

/* Sends the ping to a new unicast destination; a local destination while loopback is ignored gets none. */
static void HUVA_Transport_UDP_sendPing(HUVA_Transport_UDP *self, HUVA_Transport_UDP_SendResource_t *resource,
                                        const uint8_t *destination, int32_t port)
{
    uint8_t mapped[16];
    if (!HUVA_Transport_UDP_mapDestination(self, mapped, destination)) return;
    struct sockaddr_in6 socketAddress;
    uint32_t length = HUVA_Transport_UDP_makeSocketAddress(self, &socketAddress, mapped, port);
    int socket = resource->socket >= 0 ? resource->socket : self->unicastSocket;
    if (QELOsapiSocket_sendTo(socket, HUVA_Transport_UDP_g_pingMessage, HUVA_TRANSPORT_UDP_PING_SIZE,
                              (const struct sockaddr *)&socketAddress, length) < 1) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "send ping failed");
    }
}

QELBool HUVA_Transport_UDP_create_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                    HUVA_Transport_SendResource_t *sendResourceOut,
                                                    const uint8_t *destinationAddress, int32_t destinationPort,
                                                    int32_t transportPriority)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    *sendResourceOut = nullptr;
    if (!HUVA_Transport_UDP_isDestinationPort(destinationPort))
        return QEL_FALSE;
    if (HUVA_Transport_UDP_refusesMapped(self, destinationAddress)) return QEL_FALSE;
    bool multicast = HUVA_Transport_Address_isMulticast(destinationAddress);
    if (multicast ? !self->property.multicast_enabled : !self->property.unicast_enabled) return QEL_FALSE;
    HUVA_Transport_UDP_SendResource_t *resource = nullptr;
    if (QELOsapiHeap_allocateStructure(&resource, struct HUVA_Transport_UDP_SendResource_t) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_NO_SPACE_STRUCTURE_d,
                (int)sizeof(HUVA_Transport_UDP_SendResource_t));
        return QEL_FALSE;
    }
    resource->socket = -1;
    if (transportPriority != 0) {
        int32_t tos = self->property.transport_priority_mask != 0
                          ? HUVA_Transport_UDP_mapTransportPriority(&self->property, transportPriority)
                          : 0;
        if (multicast) {
            if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
                HUVA_Transport_UDP_freeSendResource(self, resource);
                return QEL_FALSE;
            }
            bool ok = true;
            if (!HUVA_Transport_UDP_allocateIntArray(self, self->interfaceCount, &resource->multicastSockets,
                                                     &resource->multicastSocketsCapacity)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "allocateIntArray failed");
                ok = false;
            } else {
                for (int32_t i = 0; i < resource->multicastSocketsCapacity; ++i) resource->multicastSockets[i] = -1;
                bool any = false;
                for (int32_t i = 0; i < self->interfaceCount && ok; ++i) {
                    HUVA_Transport_IP_Interface_t *entry = &self->interfaces[i];
                    uint32_t wanted = HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST | HUVA_TRANSPORT_INTERFACE_FLAG_UP;
                    if ((entry->flags & wanted) != wanted) continue;
                    any = true;
                    int socket = self->_socketFactory->create_send_socket(self->_socketFactory, nullptr, self,
                                                                          entry->address, &entry->index);
                    if (socket < 0) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "multicast socket");
                        HUVA_Transport_IP_Interface_print(entry, "interface", self->family);
                        ok = false;
                        break;
                    }
                    resource->multicastSockets[i] = socket;
                    if (self->property.transport_priority_mask != 0 &&
                        !HUVA_Transport_UDP_setTransportPriority(self, socket, tos)) {
                        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "set priority failed");
                    }
                }
                if (ok && !any) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "No interface found enabled for multicast.");
                    ok = false;
                }
            }
            if (ok) HUVA_Transport_UDP_List_add(&self->prioritySendResources, &resource->node);
            QELOsapiSemaphore_give(self->mutex);
            if (!ok) {
                HUVA_Transport_UDP_freeSendResource(self, resource);
                return QEL_FALSE;
            }
        } else {
            resource->socket = self->_socketFactory->create_send_socket(self->_socketFactory, &resource->boundPort,
                                                                        self, nullptr, nullptr);
            if (resource->socket < 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "socket");
                HUVA_Transport_UDP_freeSendResource(self, resource);
                return QEL_FALSE;
            }
            if (self->property.transport_priority_mask != 0 &&
                !HUVA_Transport_UDP_setTransportPriority(self, resource->socket, tos)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "set priority failed");
            }
        }
    }
    resource->transportPriority = transportPriority;
    if (!multicast) {
        uint8_t mapped[16];
        bool local = HUVA_Transport_UDP_isLocalAddress(plugin, destinationAddress) && self->ignoreLoopback;
        if (!local) {
            if (!HUVA_Transport_UDP_mapDestination(self, mapped, destinationAddress)) {
                HUVA_Transport_UDP_freeSendResource(self, resource);
                return QEL_FALSE;
            }
            if (self->property.send_ping) HUVA_Transport_UDP_sendPing(self, resource, destinationAddress, destinationPort);
        }
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_CREATED_SEND_RESOURCE_Xd,
            HUVA_Transport_Address_getIPv4(destinationAddress), destinationPort);
    *sendResourceOut = resource;
    return QEL_TRUE;
}

void HUVA_Transport_UDP_destroy_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                  const HUVA_Transport_SendResource_t *sendResource)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    HUVA_Transport_UDP_SendResource_t *resource = (HUVA_Transport_UDP_SendResource_t *)*sendResource;
    if (resource == nullptr) return;
    if (resource->multicastSockets != nullptr) {
        QELOsapiSemaphore_take(self->mutex, nullptr);
        HUVA_Transport_UDP_List_remove(&self->prioritySendResources, &resource->node);
        QELOsapiSemaphore_give(self->mutex);
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_DELETED_SEND_RESOURCE);
    HUVA_Transport_UDP_freeSendResource(self, resource);
}

QELBool HUVA_Transport_UDP_share_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                   const HUVA_Transport_SendResource_t *sendResource,
                                                   const uint8_t *destinationAddress, int32_t destinationPort,
                                                   int32_t transportPriority)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    HUVA_Transport_UDP_SendResource_t *resource = (HUVA_Transport_UDP_SendResource_t *)*sendResource;
    if (resource == nullptr || resource->transportPriority != transportPriority) return QEL_FALSE;
    if (!HUVA_Transport_UDP_isDestinationPort(destinationPort))
        return QEL_FALSE;
    if (HUVA_Transport_UDP_refusesMapped(self, destinationAddress)) return QEL_FALSE;
    if (HUVA_Transport_Address_isMulticast(destinationAddress)) {
        return (self->property.multicast_enabled &&
                (resource->transportPriority == 0 || resource->multicastSockets != nullptr))
                   ? QEL_TRUE
                   : QEL_FALSE;
    }
    if (!self->property.unicast_enabled || (transportPriority != 0 && resource->socket < 0)) return QEL_FALSE;
    if (self->property.send_ping) HUVA_Transport_UDP_sendPing(self, resource, destinationAddress, destinationPort);
    return QEL_TRUE;
}

QELBool HUVA_Transport_UDP_unshare_sendresource_srEA(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *,
                                                     const uint8_t *, int32_t, int32_t)
{
    return QEL_TRUE;
}
