#include "osapi/Socket.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "log/CommonMessages.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

#define QEL_OSAPI_SOCKET_ERROR_TEXT_SIZE 128

/* The C library headers do not all carry it; the kernel's value. */
#ifdef IPV6_MULTICAST_ALL
#define QEL_OSAPI_SOCKET_IPV6_MULTICAST_ALL IPV6_MULTICAST_ALL
#else
#define QEL_OSAPI_SOCKET_IPV6_MULTICAST_ALL 29
#endif
#define QEL_OSAPI_SOCKET_HOST_NAME_SIZE 64

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_NETWORK);

static const QELLogMessage QEL_OSAPI_LOG_HOST_LOOKUP_FAILURE_sXss = {0x2023000u, "%s error %#X (%s) for host %s\n"};

struct QELOsapiSocketKindRow {
    int32_t kind;
    int family;
    int type;
};

/* The overlapped kinds are plain sockets here: every socket can wait and be woken the same way. */
static const QELOsapiSocketKindRow QELOsapiSocket_g_kinds[] = {
    {QEL_OSAPI_SOCKET_KIND_UDPV4, AF_INET, SOCK_DGRAM},
    {QEL_OSAPI_SOCKET_KIND_TCPV4, AF_INET, SOCK_STREAM},
    {QEL_OSAPI_SOCKET_KIND_UDPV4_OVERLAPPED, AF_INET, SOCK_DGRAM},
    {QEL_OSAPI_SOCKET_KIND_TCPV4_OVERLAPPED, AF_INET, SOCK_STREAM},
    {QEL_OSAPI_SOCKET_KIND_UDPV6, AF_INET6, SOCK_DGRAM},
    {QEL_OSAPI_SOCKET_KIND_TCPV6, AF_INET6, SOCK_STREAM},
};

struct QELOsapiSocketOptionRow {
    uint32_t option;
    int level;
    int name;
};

/* The system's (level, option) per portable bit; a bit missing from a table is not supported. */
static const QELOsapiSocketOptionRow QELOsapiSocket_g_optionsV4[] = {
    {QEL_OSAPI_SOCKET_OPTION_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {QEL_OSAPI_SOCKET_OPTION_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {QEL_OSAPI_SOCKET_OPTION_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {QEL_OSAPI_SOCKET_OPTION_DROP_MEMBERSHIP, IPPROTO_IP, IP_DROP_MEMBERSHIP},
    {QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP, IPPROTO_IP, IP_ADD_MEMBERSHIP},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL, IPPROTO_IP, IP_MULTICAST_TTL},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_IF, IPPROTO_IP, IP_MULTICAST_IF},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_LOOP, IPPROTO_IP, IP_MULTICAST_LOOP},
    {QEL_OSAPI_SOCKET_OPTION_NODELAY, IPPROTO_TCP, TCP_NODELAY},
    {QEL_OSAPI_SOCKET_OPTION_BROADCAST, SOL_SOCKET, SO_BROADCAST},
    {QEL_OSAPI_SOCKET_OPTION_LINGER, SOL_SOCKET, SO_LINGER},
    {QEL_OSAPI_SOCKET_OPTION_TOS, IPPROTO_IP, IP_TOS},
    {QEL_OSAPI_SOCKET_OPTION_NO_CHECKSUM, SOL_SOCKET, SO_NO_CHECK},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_ALL, IPPROTO_IP, IP_MULTICAST_ALL},
};

static const QELOsapiSocketOptionRow QELOsapiSocket_g_optionsV6[] = {
    {QEL_OSAPI_SOCKET_OPTION_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {QEL_OSAPI_SOCKET_OPTION_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {QEL_OSAPI_SOCKET_OPTION_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {QEL_OSAPI_SOCKET_OPTION_DROP_MEMBERSHIP, IPPROTO_IPV6, IPV6_LEAVE_GROUP},
    {QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP, IPPROTO_IPV6, IPV6_JOIN_GROUP},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL, IPPROTO_IPV6, IPV6_MULTICAST_HOPS},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_IF, IPPROTO_IPV6, IPV6_MULTICAST_IF},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_LOOP, IPPROTO_IPV6, IPV6_MULTICAST_LOOP},
    {QEL_OSAPI_SOCKET_OPTION_NODELAY, IPPROTO_TCP, TCP_NODELAY},
    {QEL_OSAPI_SOCKET_OPTION_BROADCAST, SOL_SOCKET, SO_BROADCAST},
    {QEL_OSAPI_SOCKET_OPTION_LINGER, SOL_SOCKET, SO_LINGER},
    /* The IPv6 form of the type of service is the traffic class. */
    {QEL_OSAPI_SOCKET_OPTION_TOS, IPPROTO_IPV6, IPV6_TCLASS},
    {QEL_OSAPI_SOCKET_OPTION_IPV6_ONLY, IPPROTO_IPV6, IPV6_V6ONLY},
    {QEL_OSAPI_SOCKET_OPTION_NO_CHECKSUM, SOL_SOCKET, SO_NO_CHECK},
    {QEL_OSAPI_SOCKET_OPTION_MULTICAST_ALL, IPPROTO_IPV6, QEL_OSAPI_SOCKET_IPV6_MULTICAST_ALL},
};

#define QEL_OSAPI_SOCKET_COUNT(ARRAY) (sizeof(ARRAY) / sizeof((ARRAY)[0]))

static bool QELOsapiSocket_g_started = false;

static void QELOsapiSocket_logOsFailure(uint32_t level, const char *function, int error)
{
    char text[QEL_OSAPI_SOCKET_ERROR_TEXT_SIZE];
    QEL_LOG(level, QEL_LOG_OS_FAILURE_sXs, function, (unsigned int)error,
            QELOsapiUtility_getErrorString(text, sizeof(text), error));
}

QELBool QELOsapiSocketModule_init(void)
{
    /* Every participant's transports start the module, also several at once. */
    __atomic_store_n(&QELOsapiSocket_g_started, true, __ATOMIC_RELAXED);
    return QEL_TRUE;
}

QELOsapiSocket_Fd QELOsapiSocket_create(int32_t kind)
{
    for (size_t i = 0; i < QEL_OSAPI_SOCKET_COUNT(QELOsapiSocket_g_kinds); ++i) {
        const QELOsapiSocketKindRow *row = &QELOsapiSocket_g_kinds[i];
        if (row->kind == kind) {
            /* Not inherited by programs this process may start. */
            return socket(row->family, row->type | SOCK_CLOEXEC, 0);
        }
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
    return QEL_OSAPI_SOCKET_INVALID;
}

int QELOsapiSocket_addressFamilyFromKind(int32_t kind)
{
    switch (kind) {
    case QEL_OSAPI_SOCKET_TRANSPORT_KIND_UDPV4:
        return AF_INET;
    case QEL_OSAPI_SOCKET_TRANSPORT_KIND_UDPV6:
        return AF_INET6;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "family not supported");
        return 0;
    }
}

int QELOsapiSocket_setBlocking(QELOsapiSocket_Fd socket, int32_t blocking)
{
    if (blocking != 0 && blocking != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return -1;
    }
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return -1;
    }
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0 ? 0 : -1;
}

static const QELOsapiSocketOptionRow *QELOsapiSocket_findOption(const char *method, uint32_t option, bool ipv6)
{
    const QELOsapiSocketOptionRow *rows = ipv6 ? QELOsapiSocket_g_optionsV6 : QELOsapiSocket_g_optionsV4;
    size_t count = ipv6 ? QEL_OSAPI_SOCKET_COUNT(QELOsapiSocket_g_optionsV6)
                        : QEL_OSAPI_SOCKET_COUNT(QELOsapiSocket_g_optionsV4);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].option == option) {
            return &rows[i];
        }
    }
    QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_NETWORK, QEL_LOG_LEVEL_ERROR, method,
                       QEL_LOG_PRECONDITION);
    return nullptr;
}

static int QELOsapiSocket_getOptionOf(const char *method, QELOsapiSocket_Fd socket, uint32_t option, void *value,
                                      socklen_t *length, bool ipv6)
{
    const QELOsapiSocketOptionRow *row = QELOsapiSocket_findOption(method, option, ipv6);
    if (row == nullptr) {
        return -1;
    }
    errno = 0;
    return getsockopt(socket, row->level, row->name, value, length);
}

int QELOsapiSocket_getOption(QELOsapiSocket_Fd socket, uint32_t option, void *value, socklen_t *length)
{
    return QELOsapiSocket_getOptionOf("QELOsapiSocket_getOption", socket, option, value, length, false);
}

int QELOsapiSocket6_getOption(QELOsapiSocket_Fd socket, uint32_t option, void *value, socklen_t *length)
{
    return QELOsapiSocket_getOptionOf("QELOsapiSocket6_getOption", socket, option, value, length, true);
}

int QELOsapiSocket46_setOption(QELOsapiSocket_Fd socket, uint32_t option, const void *value, socklen_t length,
                               int32_t familySelector)
{
    if (option == QEL_OSAPI_SOCKET_OPTION_BLOCKING) {
        if (value == nullptr || length < (socklen_t)sizeof(int)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
            return -1;
        }
        int blocking;
        memcpy(&blocking, value, sizeof(blocking));
        return QELOsapiSocket_setBlocking(socket, blocking) == 0 ? 0 : -1;
    }
    const QELOsapiSocketOptionRow *row =
        QELOsapiSocket_findOption(__func__, option, familySelector == QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6);
    if (row == nullptr) {
        return -1;
    }
    errno = 0;
    return setsockopt(socket, row->level, row->name, value, length) == 0 ? 0 : -1;
}

int QELOsapiSocket_setOption(QELOsapiSocket_Fd socket, uint32_t option, const void *value, socklen_t length)
{
    return QELOsapiSocket46_setOption(socket, option, value, length, QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV4);
}

/* Binds and reads back the port the socket got; 0 on failure. */
static int QELOsapiSocket_bindAndGetPort(QELOsapiSocket_Fd socket, struct sockaddr *address, socklen_t length)
{
    if (bind(socket, address, length) != 0) {
        int error = errno;
        if (error != EADDRINUSE) {
            QELOsapiSocket_logOsFailure(QEL_LOG_LEVEL_ERROR, "bind", error);
        }
        return 0;
    }
    socklen_t boundLength = length;
    if (getsockname(socket, address, &boundLength) != 0) {
        QELOsapiSocket_logOsFailure(QEL_LOG_LEVEL_ERROR, "getsockname", errno);
        return 0;
    }
    in_port_t port = address->sa_family == AF_INET6 ? ((struct sockaddr_in6 *)address)->sin6_port
                                                    : ((struct sockaddr_in *)address)->sin_port;
    return (int)ntohs(port);
}

int QELOsapiSocket_bindWithIP(QELOsapiSocket_Fd socket, struct sockaddr_in *address, uint32_t ipHostOrder,
                              int32_t port)
{
    if (address == nullptr || port < 0 || port > 0xFFFF) {
        return 0;
    }
    memset(address, 0, sizeof(*address));
    address->sin_family = AF_INET;
    address->sin_port = htons((uint16_t)port);
    address->sin_addr.s_addr = htonl(ipHostOrder);
    return QELOsapiSocket_bindAndGetPort(socket, (struct sockaddr *)address, sizeof(*address));
}

int QELOsapiSocket6_bindWithIP(QELOsapiSocket_Fd socket, struct sockaddr_in6 *address, const uint8_t ip[16],
                               int32_t port)
{
    if (address == nullptr || ip == nullptr || port < 0 || port > 0xFFFF) {
        return 0;
    }
    memset(address, 0, sizeof(*address));
    address->sin6_family = AF_INET6;
    address->sin6_port = htons((uint16_t)port);
    memcpy(&address->sin6_addr, ip, 16);
    return QELOsapiSocket_bindAndGetPort(socket, (struct sockaddr *)address, sizeof(*address));
}

int QELOsapiSocket_sendTo(QELOsapiSocket_Fd socket, const void *buffer, int32_t length,
                          const struct sockaddr *destination, socklen_t addressLength)
{
    if (buffer == nullptr || length < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return 0;
    }
    ssize_t sent;
    /* A signal that came while the send waited for room sent nothing: the datagram still goes. */
    do {
        sent = sendto(socket, buffer, (size_t)length, MSG_NOSIGNAL, destination, addressLength);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 || sent < (ssize_t)length) {
        QELOsapiSocket_logOsFailure(QEL_LOG_LEVEL_WARNING, "sendto", sent < 0 ? errno : EMSGSIZE);
        return sent < 0 ? 0 : (int)sent;
    }
    return (int)sent;
}

int QELOsapiSocket_recvFrom(QELOsapiSocket_Fd socket, void *buffer, int32_t length, struct sockaddr *source,
                            socklen_t *addressLength)
{
    if (buffer == nullptr || length < 0) {
        return -1;
    }
    const socklen_t room = addressLength != nullptr ? *addressLength : 0;
    QELOsapiSocketReceiveRetry retry;
    QELOsapiSocketReceiveRetry_start(&retry, 0);
    ssize_t received;
    do {
        if (addressLength != nullptr)
            *addressLength = room;
        received = recvfrom(socket, buffer, (size_t)length, retry.flags, source, addressLength);
    } while (QELOsapiSocketReceiveRetry_again(&retry, socket, (long)received));
    return received < 0 ? -1 : (int)received;
}

/*
 * After an interruption: 1, receive again as before (the socket waits for ever); 0, receive again without waiting,
 * something came within the socket's receive timeout; -1, that timeout has gone by since started (errno EAGAIN).
 */
static int QELOsapiSocket_resumeInterruptedReceive(QELOsapiSocket_Fd socket, const struct timespec *started)
{
    struct timeval timeout = {0, 0};
    socklen_t size = sizeof(timeout);
    if (getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, &size) != 0 ||
        (timeout.tv_sec == 0 && timeout.tv_usec == 0)) {
        return 1;
    }
    const int64_t deadline = ((int64_t)started->tv_sec + (int64_t)timeout.tv_sec) * 1000000000LL +
                             (int64_t)started->tv_nsec + (int64_t)timeout.tv_usec * 1000LL;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t remaining = deadline - ((int64_t)now.tv_sec * 1000000000LL + (int64_t)now.tv_nsec);
        if (remaining <= 0) {
            errno = EAGAIN;
            return -1;
        }
        const int64_t milliseconds = (remaining + 999999) / 1000000;
        struct pollfd watched = {socket, POLLIN, 0};
        const int ready = poll(&watched, 1, milliseconds > INT_MAX ? INT_MAX : (int)milliseconds);
        if (ready > 0) {
            return 0;
        }
        if (ready < 0 && errno != EINTR) {
            return -1;
        }
    }
}

void QELOsapiSocketReceiveRetry_start(QELOsapiSocketReceiveRetry *self, int flags)
{
    self->flags = flags;
    self->asked = flags;
    self->started = {0, 0};
    if ((flags & MSG_DONTWAIT) == 0)
        clock_gettime(CLOCK_MONOTONIC, &self->started);
}

QELBool QELOsapiSocketReceiveRetry_again(QELOsapiSocketReceiveRetry *self, QELOsapiSocket_Fd socket, long received)
{
    if (received >= 0)
        return QEL_FALSE;
    if ((self->asked & MSG_DONTWAIT) != 0)
        return errno == EINTR ? QEL_TRUE : QEL_FALSE;
    /* After a poll that found something, another thread may have taken it first: wait for the rest again. */
    const bool polled = self->flags != self->asked;
    if (errno != EINTR && (!polled || (errno != EAGAIN && errno != EWOULDBLOCK)))
        return QEL_FALSE;
    const int resume = QELOsapiSocket_resumeInterruptedReceive(socket, &self->started);
    if (resume < 0)
        return QEL_FALSE;
    self->flags = resume == 0 ? self->asked | MSG_DONTWAIT : self->asked;
    return QEL_TRUE;
}

int QELOsapiSocket_getHostByName(struct in_addr *address, const char *hostName)
{
    if (!QELOsapiSocketModule_init()) {
        QELOsapiSocket_logOsFailure(QEL_LOG_LEVEL_ERROR, "QELOsapiSocketModule_init", errno);
        return -1;
    }
    if (address == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return -1;
    }
    char localName[QEL_OSAPI_SOCKET_HOST_NAME_SIZE];
    if (hostName == nullptr) {
        if (gethostname(localName, sizeof(localName)) != 0) {
            int error = errno;
            char text[QEL_OSAPI_SOCKET_ERROR_TEXT_SIZE];
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HOST_LOOKUP_FAILURE_sXss, "gethostname", (unsigned int)error,
                    QELOsapiUtility_getErrorString(text, sizeof(text), error), "");
            return -1;
        }
        localName[sizeof(localName) - 1] = '\0';
        hostName = localName;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    struct addrinfo *answer = nullptr;
    int error = getaddrinfo(hostName, nullptr, &hints, &answer);
    if (error != 0 || answer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HOST_LOOKUP_FAILURE_sXss, "getaddrinfo", (unsigned int)error,
                gai_strerror(error), hostName);
        if (answer != nullptr) {
            freeaddrinfo(answer);
        }
        return -1;
    }
    *address = ((struct sockaddr_in *)answer->ai_addr)->sin_addr;
    freeaddrinfo(answer);
    return 0;
}

int QELOsapiSocket_multicastAdd(QELOsapiSocket_Fd socket, const struct sockaddr *groupAddress,
                                uint32_t interfaceIndex)
{
    if (groupAddress == nullptr || groupAddress->sa_family != AF_INET6) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "bad address family");
        return -1;
    }
    struct ipv6_mreq request;
    memcpy(&request.ipv6mr_multiaddr, &((const struct sockaddr_in6 *)groupAddress)->sin6_addr, 16);
    request.ipv6mr_interface = interfaceIndex;
    return QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP, &request, sizeof(request),
                                      QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6);
}
