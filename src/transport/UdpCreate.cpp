#include <errno.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Process.h"
#include "osapi/Socket.h"
#include "osapi/Utility.h"
#include "reda/String.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"

/* The UDP plug-in object: creation, deletion and the configurator-side operations. */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UDP);

const uint8_t HUVA_Transport_UDP_g_pingMessage[HUVA_TRANSPORT_UDP_PING_SIZE] = {
    'R', 'T', 'P', 'S', 2, 1, 1, 1, 'H', 'U', 'V', 'A', 'P', 'I', 'N', 'G'};

static QELBool HUVA_Transport_UDPv4_defaultFilter(void *, HUVA_Transport_UDP *plugin, int32_t *multicastOut,
                                                  const HUVA_Transport_IP_Interface_t *entry, const char *name)
{
    return HUVA_Transport_IP_isAddressAllowed(multicastOut, entry, name, &plugin->property.parent,
                                              HUVA_TRANSPORT_FAMILY_IPV4);
}

static QELBool HUVA_Transport_UDPv6_defaultFilter(void *, HUVA_Transport_UDP *plugin, int32_t *multicastOut,
                                                  const HUVA_Transport_IP_Interface_t *entry, const char *name)
{
    return HUVA_Transport_IP_isAddressAllowed(multicastOut, entry, name, &plugin->property.parent,
                                              HUVA_TRANSPORT_FAMILY_IPV6);
}

const char *HUVA_Transport_IP_get_class_name(HUVA_Transport_Plugin *plugin)
{
    if (plugin != nullptr && plugin->property != nullptr) {
        switch (plugin->property->classid) {
        case 1:
            return "udpv4";
        case 2:
        case 5:
            return "udpv6";
        case 8:
            return "tcpv4_lan";
        case 9:
            return "tcpv4_wan";
        case 10:
            return "tlsv4_lan";
        case 11:
            return "tlsv4_wan";
        default:
            break;
        }
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "family parameter not valid");
    return nullptr;
}

static QELBool HUVA_Transport_UDP_string_to_address(HUVA_Transport_Plugin *plugin, uint8_t *addressOut,
                                                    const char *text)
{
    return HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(addressOut, text,
                                                                       ((HUVA_Transport_UDP *)plugin)->family);
}

static QELBool HUVA_Transport_UDP_get_receive_interfaces(HUVA_Transport_Plugin *plugin, int32_t *moreOut,
                                                         int32_t *countOut, HUVA_Transport_Interface *entries,
                                                         int32_t capacity)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    static const uint8_t zero[16] = {0};
    *moreOut = 0;
    *countOut = 0;
    if (memcmp(self->publicAddress, zero, 16) != 0) {
        if (capacity < 1) {
            *moreOut = 1;
            return QEL_TRUE;
        }
        entries[0].transportClassId = self->property.parent.classid;
        memcpy(entries[0].address, self->publicAddress, 16);
        *countOut = 1;
        return QEL_TRUE;
    }
    int32_t count = 0;
    /* The interface tracker swaps the interface set under this lock and frees the old one. */
    pthread_rwlock_rdlock(&self->socketArrayLock);
    for (int32_t i = 0; i < self->interfaceCount; ++i) {
        if (count >= capacity) {
            *moreOut = 1;
            break;
        }
        entries[count].transportClassId = HUVA_TRANSPORT_CLASSID_UDPv4;
        memcpy(entries[count].address, self->interfaces[i].address, 16);
        ++count;
    }
    pthread_rwlock_unlock(&self->socketArrayLock);
    *countOut = count;
    return QEL_TRUE;
}

static QELBool HUVA_Transport_UDP_register_listener(HUVA_Transport_Plugin *plugin,
                                                    const HUVA_Transport_Listener *listener)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    if (listener != nullptr) {
        self->listener = *listener;
    } else {
        self->listener.listenerData = nullptr;
        self->listener.onInterfaceChange = nullptr;
    }
    QELOsapiSemaphore_give(self->mutex);
    return QEL_TRUE;
}

static void HUVA_Transport_UDP_delete(HUVA_Transport_Plugin *plugin, REDAWorker *)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    if (self == nullptr) return;
    /* The tracker goes first: no interface callback runs during or after the deletion. */
    if (self->interfaceTracker != nullptr) {
        QELOsapiInterfaceTracker_delete(self->interfaceTracker);
        self->interfaceTracker = nullptr;
    }
    if (self->interfaces != nullptr) QELOsapiHeap_freeArray(self->interfaces);
    if (self->_socketFactory != nullptr) {
        if (self->unicastSocket >= 0) self->_socketFactory->destroy_socket(self->_socketFactory, self->unicastSocket);
        if (self->_multisocket != nullptr) {
            for (int32_t i = 0; i < self->_multisocketCapacity; ++i) {
                if (self->_multisocket[i] >= 0) {
                    self->_socketFactory->destroy_socket(self->_socketFactory, self->_multisocket[i]);
                }
            }
        }
    }
    if (self->_multisocket != nullptr) {
        HUVA_Transport_UDP_freeIntArray(self, self->_multisocketCapacity, self->_multisocket);
    }
    if (self->mutex != nullptr) QELOsapiSemaphore_delete(self->mutex);
    if (self->spareIntArray != nullptr) QELOsapiHeap_freeArray(self->spareIntArray);
    if (self->spareInterfaces != nullptr) QELOsapiHeap_freeArray(self->spareInterfaces);
    if (self->property.public_address != nullptr) QELOsapiHeap_freeString(self->property.public_address);
    HUVA_Transport_Property_finalizeLists(&self->property.parent);
    if (self->socketArrayLockInitialized) pthread_rwlock_destroy(&self->socketArrayLock);
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}

HUVA_Transport_Plugin *HUVA_Transport_UDP_newI(const HUVA_Transport_UDP_Property_t *property,
                                               HUVA_Transport_UDP_SocketFactory *socketFactory,
                                               HUVA_Transport_InterfaceFilter *interfaceFilter, QELClock *clock)
{
    HUVA_Transport_UDP *self = nullptr;
    if (property == nullptr) return nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct HUVA_Transport_UDP) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MALLOC_FAILURE_l, (unsigned long)sizeof(HUVA_Transport_UDP));
        return nullptr;
    }
    self->unicastSocket = -1;
    self->parent.delete_plugin = HUVA_Transport_UDP_delete;
    HUVA_Transport_UDP_List_init(&self->multicastReceiveResources);
    HUVA_Transport_UDP_List_init(&self->prioritySendResources);
    if (pthread_rwlock_init(&self->socketArrayLock, nullptr) == 0) self->socketArrayLockInitialized = 1;

    switch (property->parent.classid) {
    case HUVA_TRANSPORT_CLASSID_UDPv4:
        self->family = HUVA_TRANSPORT_FAMILY_IPV4;
        break;
    case HUVA_TRANSPORT_CLASSID_UDPv6:
    case HUVA_TRANSPORT_CLASSID_UDPv6_510:
        self->family = HUVA_TRANSPORT_FAMILY_IPV6;
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "family parameter not valid");
        goto failed;
    }
    self->property = *property;
    self->property.public_address = nullptr;
    if (!HUVA_Transport_Property_copy(&self->property.parent, &property->parent)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "property copy failed");
        goto failed;
    }
    if (property->public_address != nullptr) {
        self->property.public_address = REDAString_duplicate(property->public_address);
        if (self->property.public_address == nullptr ||
            !HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(self->publicAddress,
                                                                         property->public_address, self->family)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_RESOLVE_PUBLIC_s, property->public_address);
            goto failed;
        }
    }
    self->ignoreLoopback = (property->ignore_loopback_interface != 0 && property->ignore_loopback_interface != -1);
    /* No run-time lookup of a cancel function: receives are woken through their wake handle. */
    self->parent.property = &self->property.parent;
    if (!self->socketArrayLockInitialized || !HUVA_Transport_UDP_Property_verify(&self->property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Invalid transport properties.");
        goto failed;
    }
    if (self->property.parent.message_size_max > 65535 - self->property.protocol_overhead_max) {
        int32_t reduced = 65535 - self->property.protocol_overhead_max;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_REDUCING_SIZE_sddd, __func__,
                self->property.parent.message_size_max, reduced, self->property.protocol_overhead_max);
        self->property.parent.message_size_max = reduced;
    }
    if (interfaceFilter != nullptr) {
        self->interfaceFilter = interfaceFilter;
    } else {
        self->defaultFilter = self->family == HUVA_TRANSPORT_FAMILY_IPV4 ? HUVA_Transport_UDPv4_defaultFilter
                                                                         : HUVA_Transport_UDPv6_defaultFilter;
        self->interfaceFilter = &self->defaultFilter;
    }
    if (socketFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "null socket factory");
        goto failed;
    }
    if (socketFactory->create_send_socket == nullptr || socketFactory->create_receive_socket == nullptr ||
        socketFactory->destroy_socket == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s,
                "!HUVA_Transport_UDP_SocketFactory_is_valid(me->_socketFactory)");
        goto failed;
    }
    self->_socketFactory = socketFactory;
    if (!QELOsapiSocketModule_init()) {
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "QELOsapiSocketModule_init", errno);
        goto failed;
    }
    self->parent.send = HUVA_Transport_UDP_send;
    self->parent.receive_rEA = HUVA_Transport_UDP_receive_rEA;
    self->parent.release_buffer_rEA = nullptr;
    self->parent.unblock_receive_rrEA = HUVA_Transport_UDP_unblock_receive_rrEA;
    self->parent.create_recvresource_rrEA = HUVA_Transport_UDP_create_recvresource_rrEA;
    self->parent.destroy_recvresource_rrEA = HUVA_Transport_UDP_destroy_recvresource_rrEA;
    self->parent.share_recvresource_rrEA = HUVA_Transport_UDP_share_recvresource_rrEA;
    self->parent.unshare_recvresource_rrEA = HUVA_Transport_UDP_unshare_recvresource_rrEA;
    self->parent.create_sendresource_srEA = HUVA_Transport_UDP_create_sendresource_srEA;
    self->parent.destroy_sendresource_srEA = HUVA_Transport_UDP_destroy_sendresource_srEA;
    self->parent.share_sendresource_srEA = HUVA_Transport_UDP_share_sendresource_srEA;
    self->parent.unshare_sendresource_srEA = HUVA_Transport_UDP_unshare_sendresource_srEA;
    self->parent.get_class_name = HUVA_Transport_IP_get_class_name;
    self->parent.string_to_address = HUVA_Transport_UDP_string_to_address;
    self->parent.get_receive_interfaces = HUVA_Transport_UDP_get_receive_interfaces;
    self->parent.register_listener = HUVA_Transport_UDP_register_listener;
    self->parent.delete_plugin = HUVA_Transport_UDP_delete;

    self->clock = clock;
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "synchronization mutex");
        goto failed;
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        goto failed;
    }
    {
        QELBool initialized = HUVA_Transport_UDP_initialize_interfaces(self);
        if (initialized && self->interfaceCount > 0) memcpy(&self->unblockMessage[0], self->interfaces[0].address + 12, 4);
        QELOsapiSemaphore_give(self->mutex);
        if (!initialized) goto failed;
    }
    self->unblockMessage[1] = QELOsapiProcess_getId();
    /* A random token where a pointer would not fit: only this plug-in recognises its own message. */
    self->unblockMessage[2] = (uint32_t)QELOsapiUtility_randomInRange(1, 0x7FFFFFFF) ^ (uint32_t)(uintptr_t)self;
    return &self->parent;

failed:
    HUVA_Transport_UDP_delete(&self->parent, nullptr);
    return nullptr;
}

static HUVA_Transport_Plugin *HUVA_Transport_UDP_newFamily(const HUVA_Transport_UDP_Property_t *property,
                                                           HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                           HUVA_Transport_InterfaceFilter *interfaceFilter,
                                                           QELClock *clock, bool v6)
{
    HUVA_Transport_UDP_Property_t defaults;
    if (property == nullptr) {
        if (v6) {
            HUVA_Transport_UDPv6_Property_getDefault(&defaults);
        } else {
            HUVA_Transport_UDPv4_Property_getDefault(&defaults);
        }
        property = &defaults;
    }
    int32_t classid = property->parent.classid;
    bool supported = v6 ? (classid == HUVA_TRANSPORT_CLASSID_UDPv6 || classid == HUVA_TRANSPORT_CLASSID_UDPv6_510)
                        : classid == HUVA_TRANSPORT_CLASSID_UDPv4;
    if (!supported) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "class id not supported");
        return nullptr;
    }
    if (socketFactory == nullptr) {
        socketFactory = v6 ? HUVA_Transport_UDPv6_getSocketFactory() : HUVA_Transport_UDPv4_getSocketFactory();
    }
    return HUVA_Transport_UDP_newI(property, socketFactory, interfaceFilter, clock);
}

HUVA_Transport_Plugin *HUVA_Transport_UDPv4_newI(const HUVA_Transport_UDP_Property_t *property,
                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                 HUVA_Transport_InterfaceFilter *interfaceFilter, QELClock *clock)
{
    return HUVA_Transport_UDP_newFamily(property, socketFactory, interfaceFilter, clock, false);
}

HUVA_Transport_Plugin *HUVA_Transport_UDPv6_newI(const HUVA_Transport_UDP_Property_t *property,
                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                 HUVA_Transport_InterfaceFilter *interfaceFilter, QELClock *clock)
{
    return HUVA_Transport_UDP_newFamily(property, socketFactory, interfaceFilter, clock, true);
}

QELBool HUVA_Transport_UDP_isLocalAddressUnlocked(HUVA_Transport_Plugin *plugin, const uint8_t *address)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    static const uint8_t zero[16] = {0};
    bool hasPublic = memcmp(self->publicAddress, zero, 16) != 0;
    if (self->family == HUVA_TRANSPORT_FAMILY_IPV4) {
        if (HUVA_Transport_Address_isIPv4Loopback(address)) return QEL_TRUE;
        if (hasPublic && memcmp(self->publicAddress + 12, address + 12, 4) == 0) return QEL_TRUE;
        for (int32_t i = 0; i < self->interfaceCount; ++i) {
            if (memcmp(self->interfaces[i].address + 12, address + 12, 4) == 0) return QEL_TRUE;
        }
        return QEL_FALSE;
    }
    if (HUVA_Transport_Address_isIPv6Loopback(address)) return QEL_TRUE;
    if (hasPublic && memcmp(self->publicAddress, address, 16) == 0) return QEL_TRUE;
    for (int32_t i = 0; i < self->interfaceCount; ++i) {
        if (memcmp(self->interfaces[i].address, address, 16) == 0) return QEL_TRUE;
    }
    return QEL_FALSE;
}

QELBool HUVA_Transport_UDP_isLocalAddress(HUVA_Transport_Plugin *plugin, const uint8_t *address)
{
    /*
     * Callers find the plug-in by its class, which an application's own plug-in (a wrapper, say) may share: only
     * this implementation's record can be read as one.
     */
    if (plugin == nullptr || plugin->delete_plugin != HUVA_Transport_UDP_delete) {
        return QEL_FALSE;
    }
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    pthread_rwlock_rdlock(&self->socketArrayLock);
    QELBool local = HUVA_Transport_UDP_isLocalAddressUnlocked(plugin, address);
    pthread_rwlock_unlock(&self->socketArrayLock);
    return local;
}

int32_t HUVA_Transport_Plugin_getPropertyField(HUVA_Transport_Plugin *plugin)
{
    /* Found by its class, as above: another plug-in of the class keeps its loopback interface (0). */
    if (plugin == nullptr || plugin->delete_plugin != HUVA_Transport_UDP_delete) {
        return 0;
    }
    return ((HUVA_Transport_UDP *)plugin)->property.ignore_loopback_interface;
}
