/* The C library's interface flags come first, so that the kernel headers leave them alone. */
#include <net/if.h>

#include <errno.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/InterfaceTracker.h"
#include "osapi/JoinableThread.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"
#include "osapi/Socket.h"

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_NETWORK);

static const QELLogMessage QEL_OSAPI_LOG_TRACKER_NOTIFICATION_sd = {0x2023002u, "%s: %d\n"};

#define QEL_OSAPI_TRACKER_THREAD_PRIORITY (-3)
#define QEL_OSAPI_TRACKER_THREAD_OPTIONS 0x12
/* The notification thread looks at its stop flag at least this often. */
#define QEL_OSAPI_TRACKER_NOTIFICATION_WAIT_MS (1000 * 1000)
#define QEL_OSAPI_TRACKER_NETLINK_BUFFER_SIZE 8192
/* How long torn listings may put off following a change. */
#define QEL_OSAPI_TRACKER_TORN_LISTING_PATIENCE_MS 5000

/* The routing notifications that tell of interface and address changes; -1 when the system offers none. */
static int QELOsapiInterfaceTracker_openNotifications(void)
{
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        return -1;
    }
    struct sockaddr_nl address;
    memset(&address, 0, sizeof(address));
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, (struct sockaddr *)&address, sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct QELOsapiInterfaceTrackerTypeName {
    unsigned short type;
    const char *name;
};

/* Names of the interface types a notification may tell of. */
static const QELOsapiInterfaceTrackerTypeName QELOsapiInterfaceTracker_g_typeNames[] = {
    {ARPHRD_VOID, "other"},
    {ARPHRD_ETHER, "ethernet"},
    {ARPHRD_IEEE802_TR, "token ring"},
    {ARPHRD_PPP, "PPP"},
    {ARPHRD_LOOPBACK, "software loopback"},
    {ARPHRD_ATM, "ATM"},
    {ARPHRD_IEEE80211, "802.11 wireless"},
    {ARPHRD_TUNNEL, "Tunnel Escapulation"},
    {ARPHRD_TUNNEL6, "Tunnel Escapulation"},
    {ARPHRD_SIT, "Tunnel Escapulation"},
    {ARPHRD_IEEE1394, "IEEE 1394 (Firewire)"},
};

static void QELOsapiInterfaceTracker_logLine(const char *text)
{
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_s, text);
}

/* What one notification says about the interface it concerns, at the local level. */
static void QELOsapiInterfaceTracker_logNotification(const struct nlmsghdr *header)
{
    switch (header->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        QELOsapiInterfaceTracker_logLine("Parameter Notification");
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifinfomsg))) {
            return;
        }
        const struct ifinfomsg *link = (const struct ifinfomsg *)NLMSG_DATA(header);
        QELOsapiInterfaceTracker_logLine("Connected: ");
        QELOsapiInterfaceTracker_logLine((link->ifi_flags & IFF_RUNNING) ? "yes" : "no");
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_OSAPI_LOG_TRACKER_NOTIFICATION_sd, "Interface LUID", link->ifi_index);
        const char *typeName = nullptr;
        for (const QELOsapiInterfaceTrackerTypeName &row : QELOsapiInterfaceTracker_g_typeNames) {
            if (row.type == link->ifi_type) {
                typeName = row.name;
                break;
            }
        }
        if (typeName != nullptr) {
            QELOsapiInterfaceTracker_logLine("Interface LUID IfType: ");
            QELOsapiInterfaceTracker_logLine(typeName);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_OSAPI_LOG_TRACKER_NOTIFICATION_sd, "Unknown Type", (int)link->ifi_type);
        }
        return;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
        QELOsapiInterfaceTracker_logLine(header->nlmsg_type == RTM_NEWADDR ? "Add Instance Notification"
                                                                           : "Delete Instance Notification");
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifaddrmsg))) {
            return;
        }
        const struct ifaddrmsg *address = (const struct ifaddrmsg *)NLMSG_DATA(header);
        QELOsapiInterfaceTracker_logLine("Family: ");
        QELOsapiInterfaceTracker_logLine(address->ifa_family == AF_INET    ? "IPv4 \n"
                                         : address->ifa_family == AF_INET6 ? "IPv6 \n"
                                                                           : "unknown family \n");
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_OSAPI_LOG_TRACKER_NOTIFICATION_sd, "Interface LUID", (int)address->ifa_index);
        return;
    }
    default:
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_OSAPI_LOG_TRACKER_NOTIFICATION_sd, "Unknown Notification Type",
                (int)header->nlmsg_type);
        return;
    }
}

/* Logs each pending notification; gives true when there was any. */
static bool QELOsapiInterfaceTracker_drainNotifications(int fd)
{
    bool any = false;
    char buffer[QEL_OSAPI_TRACKER_NETLINK_BUFFER_SIZE] __attribute__((aligned(NLMSG_ALIGNTO)));
    for (;;) {
        ssize_t length = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (length <= 0) {
            /* An overrun lost notifications: a change happened all the same. */
            return any || (length < 0 && errno == ENOBUFS);
        }
        any = true;
        /* Wider than the header's 32-bit length, so the netlink macros compare the two without a sign change. */
        ssize_t remaining = length;
        for (struct nlmsghdr *header = (struct nlmsghdr *)buffer; NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            QELOsapiInterfaceTracker_logNotification(header);
        }
    }
}

static int64_t QELOsapiInterfaceTracker_nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void *QELOsapiInterfaceTracker_notificationLoop(void *parameter)
{
    QELOsapiInterfaceTracker *self = (QELOsapiInterfaceTracker *)parameter;
    /* A change told by a notification and not yet followed, and since when the listings read for it were torn. */
    bool owed = false;
    int64_t tornSinceMs = -1;
    while (!__atomic_load_n(&self->stop, __ATOMIC_ACQUIRE)) {
        struct pollfd handles[2] = {{self->wakeHandle, POLLIN, 0}, {self->notificationHandle, POLLIN, 0}};
        int ready = poll(handles, 2, owed ? 0 : QEL_OSAPI_TRACKER_NOTIFICATION_WAIT_MS);
        if (ready < 0 || (ready == 0 && !owed)) {
            continue;
        }
        if (handles[0].revents & POLLIN) {
            uint64_t wakes = 0;
            (void)!read(self->wakeHandle, &wakes, sizeof(wakes));
        }
        if (__atomic_load_n(&self->stop, __ATOMIC_ACQUIRE)) {
            break;
        }
        /*
         * An overrun can leave only its error pending, with nothing queued: the poll reports it alone, and at once
         * again until a read takes it, so it is drained like a notification (a lost one means a change all the
         * same) instead of being polled for ever.
         */
        if ((handles[1].revents & (POLLIN | POLLERR)) &&
            QELOsapiInterfaceTracker_drainNotifications(self->notificationHandle)) {
            owed = true;
        }
        if (!owed) {
            continue;
        }
        /*
         * A torn listing waits for the next, which the waiting notification brings at once; only a system that
         * never stops changing has one taken as it is, after a while, so that the list still follows it.
         */
        const bool waitForSettled = tornSinceMs < 0 || QELOsapiInterfaceTracker_nowMs() - tornSinceMs <
                                                           QEL_OSAPI_TRACKER_TORN_LISTING_PATIENCE_MS;
        QELBool torn = QEL_FALSE;
        QELBool changed = QELOsapiInterfaceTracker_updateSettledInterfaces(self, waitForSettled ? &torn : nullptr);
        if (torn) {
            if (tornSinceMs < 0) {
                tornSinceMs = QELOsapiInterfaceTracker_nowMs();
            }
            continue;
        }
        owed = false;
        tornSinceMs = -1;
        if (changed) {
            QELOsapiInterfaceTracker_notify(self);
        }
    }
    return nullptr;
}

static void *QELOsapiInterfaceTracker_pollingLoop(void *parameter)
{
    QELOsapiInterfaceTracker *self = (QELOsapiInterfaceTracker *)parameter;
    /* The millisecond unit of the fraction is the core's 4294912, as the other millisecond clocks count. */
    QELNtpTime period = {self->pollingPeriodMs / 1000,
                         (uint32_t)(self->pollingPeriodMs % 1000) * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
    for (;;) {
        if (QELOsapiInterfaceTracker_updateInterfaces(self)) {
            QELOsapiInterfaceTracker_notify(self);
        }
        if (QELOsapiSemaphore_take(self->pollingSemaphore, &period) == QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            break;
        }
    }
    return nullptr;
}

static void QELOsapiInterfaceTracker_freeList(QELOsapiInterfaceList *list)
{
    QELOsapiInterfaces_free(list->adapterBuffer, list->descriptions);
    QELOsapiHeap_freeArray(list->metadata);
    memset(list, 0, sizeof(*list));
}

void QELOsapiInterfaceTracker_finalize(QELOsapiInterfaceTracker *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->pollingThread != nullptr) {
        if (QELOsapiSemaphore_give(self->pollingSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        }
        QELOsapiJoinableThread_delete(self->pollingThread);
        self->pollingThread = nullptr;
    }
    QELOsapiSemaphore_delete(self->pollingSemaphore);
    self->pollingSemaphore = nullptr;
    if (self->notificationThread != nullptr) {
        __atomic_store_n(&self->stop, 1, __ATOMIC_RELEASE);
        uint64_t one = 1;
        if (write(self->wakeHandle, &one, sizeof(one)) != (ssize_t)sizeof(one)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        }
        QELOsapiJoinableThread_delete(self->notificationThread);
        self->notificationThread = nullptr;
    }
    if (self->notificationHandle >= 0) {
        close(self->notificationHandle);
        self->notificationHandle = -1;
    }
    if (self->wakeHandle >= 0) {
        close(self->wakeHandle);
        self->wakeHandle = -1;
    }
    if (self->socket >= 0) {
        close(self->socket);
        self->socket = -1;
    }
    if (self->loanMutex != nullptr) {
        if (QELOsapiSemaphore_take(self->loanMutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        }
    }
    QELOsapiInterfaceTracker_freeList(&self->newList);
    QELOsapiInterfaceTracker_freeList(&self->current);
    QELOsapiInterfaceTracker_freeList(&self->previous);
    if (self->loanMutex != nullptr) {
        QELOsapiSemaphore_give(self->loanMutex);
        QELOsapiSemaphore_delete(self->loanMutex);
        self->loanMutex = nullptr;
    }
}

QELBool QELOsapiInterfaceTracker_initialize(QELOsapiInterfaceTracker *self,
                                            const QELOsapiInterfaceTrackerListener *listener,
                                            const QELOsapiInterfaceTrackerProperty *property)
{
    if (self == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    memset(self, 0, sizeof(*self));
    self->wakeHandle = -1;
    self->notificationHandle = -1;
    self->socket = -1;
    int notifications = property->mode == QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL
                            ? -1
                            : QELOsapiInterfaceTracker_openNotifications();
    if (property->mode == QEL_OSAPI_INTERFACE_TRACKER_MODE_NOTIFY && notifications < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "OS does not support asynchronous detection!");
        return QEL_FALSE;
    }
    self->notificationHandle = notifications;
    self->loanMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->loanMutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "interfaceDataLoanMutex mutex");
        QELOsapiInterfaceTracker_finalize(self);
        return QEL_FALSE;
    }
    self->familyKind = property->familyKind;
    self->wantedFlags = property->wantedFlags;
    self->socket = QELOsapiSocket_create(property->familyKind == QEL_OSAPI_INTERFACE_FAMILY_IPV6
                                             ? QEL_OSAPI_SOCKET_KIND_UDPV6
                                             : QEL_OSAPI_SOCKET_KIND_UDPV4);
    if (self->socket < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Socket creation error!");
        QELOsapiInterfaceTracker_finalize(self);
        return QEL_FALSE;
    }
    QELOsapiInterfaceTracker_updateInterfaces(self);
    char name[QEL_OSAPI_INTERFACE_TRACKER_THREAD_NAME_SIZE];
    memcpy(name, property->threadName, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    if (self->notificationHandle < 0) {
        self->pollingSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
        if (self->pollingSemaphore == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "wait semaphore");
            QELOsapiInterfaceTracker_finalize(self);
            return QEL_FALSE;
        }
        self->pollingPeriodMs = property->pollingPeriodMs > 0 ? property->pollingPeriodMs : 1;
        self->listener = listener != nullptr ? *listener : QELOsapiInterfaceTrackerListener{nullptr, nullptr};
        self->pollingThread =
            QELOsapiJoinableThread_new(name, QEL_OSAPI_TRACKER_THREAD_PRIORITY, QEL_OSAPI_TRACKER_THREAD_OPTIONS, 0,
                                       nullptr, QELOsapiInterfaceTracker_pollingLoop, self);
        if (self->pollingThread == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "polling thread");
            QELOsapiInterfaceTracker_finalize(self);
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    self->wakeHandle = eventfd(0, EFD_CLOEXEC);
    if (self->wakeHandle < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "waitSemaphore failed");
        QELOsapiInterfaceTracker_finalize(self);
        return QEL_FALSE;
    }
    self->listener = listener != nullptr ? *listener : QELOsapiInterfaceTrackerListener{nullptr, nullptr};
    self->notificationThread =
        QELOsapiJoinableThread_new(name, QEL_OSAPI_TRACKER_THREAD_PRIORITY, QEL_OSAPI_TRACKER_THREAD_OPTIONS, 0,
                                   nullptr, QELOsapiInterfaceTracker_notificationLoop, self);
    if (self->notificationThread == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "notification thread");
        QELOsapiInterfaceTracker_finalize(self);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELOsapiInterfaceTracker *QELOsapiInterfaceTracker_new(const QELOsapiInterfaceTrackerListener *listener,
                                                       const QELOsapiInterfaceTrackerProperty *property)
{
    QELOsapiInterfaceTracker *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELOsapiInterfaceTracker) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MALLOC_FAILURE_l, (unsigned long)sizeof(QELOsapiInterfaceTracker));
        return nullptr;
    }
    if (!QELOsapiInterfaceTracker_initialize(self, listener, property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "init failure");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void QELOsapiInterfaceTracker_delete(QELOsapiInterfaceTracker *self)
{
    if (self == nullptr) {
        return;
    }
    QELOsapiInterfaceTracker_finalize(self);
    QELOsapiHeap_freeStructure(self);
}
