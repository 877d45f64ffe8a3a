#ifndef QEL_OSAPI_SOCKET_H
#define QEL_OSAPI_SOCKET_H

#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>
#include <time.h>

#include "osapi/Types.h"

/*
 * A thin layer over BSD sockets for the UDP transports and host identity:
 * sockets of the kinds below, options named by portable bits and translated
 * per address family, binding, datagrams and name resolution.
 */
typedef int QELOsapiSocket_Fd;
#define QEL_OSAPI_SOCKET_INVALID (-1)

/* Kinds of QELOsapiSocket_create. */
#define QEL_OSAPI_SOCKET_KIND_UDPV4 0
#define QEL_OSAPI_SOCKET_KIND_TCPV4 1
#define QEL_OSAPI_SOCKET_KIND_UDPV4_OVERLAPPED 2
#define QEL_OSAPI_SOCKET_KIND_TCPV4_OVERLAPPED 3
#define QEL_OSAPI_SOCKET_KIND_UDPV6 16
#define QEL_OSAPI_SOCKET_KIND_TCPV6 17

/* Transport kinds of QELOsapiSocket_addressFamilyFromKind. */
#define QEL_OSAPI_SOCKET_TRANSPORT_KIND_UDPV4 1
#define QEL_OSAPI_SOCKET_TRANSPORT_KIND_UDPV6 2

/* Family selectors of QELOsapiSocket46_setOption. */
#define QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV4 1
#define QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6 2

/* Portable option bits. */
#define QEL_OSAPI_SOCKET_OPTION_REUSEADDR 0x1u
#define QEL_OSAPI_SOCKET_OPTION_SNDBUF 0x2u
#define QEL_OSAPI_SOCKET_OPTION_RCVBUF 0x4u
#define QEL_OSAPI_SOCKET_OPTION_DROP_MEMBERSHIP 0x8u
#define QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP 0x10u
#define QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL 0x20u
#define QEL_OSAPI_SOCKET_OPTION_MULTICAST_IF 0x40u
#define QEL_OSAPI_SOCKET_OPTION_MULTICAST_LOOP 0x80u
#define QEL_OSAPI_SOCKET_OPTION_BLOCKING 0x100u
#define QEL_OSAPI_SOCKET_OPTION_NODELAY 0x200u
#define QEL_OSAPI_SOCKET_OPTION_BROADCAST 0x400u
#define QEL_OSAPI_SOCKET_OPTION_LINGER 0x800u
#define QEL_OSAPI_SOCKET_OPTION_TOS 0x1000u
#define QEL_OSAPI_SOCKET_OPTION_IPV6_ONLY 0x2000u
#define QEL_OSAPI_SOCKET_OPTION_NO_CHECKSUM 0x4000u
#define QEL_OSAPI_SOCKET_OPTION_EXCLUSIVEADDRUSE 0x8000u
/* Whether a socket bound to the wildcard gets every group joined on the host (Linux default 1). */
#define QEL_OSAPI_SOCKET_OPTION_MULTICAST_ALL 0x10000u

/* True once sockets can be used; nothing has to be started on this system. */
QELBool QELOsapiSocketModule_init(void);

QELOsapiSocket_Fd QELOsapiSocket_create(int32_t kind);
/* AF_INET or AF_INET6 for a transport kind, 0 for any other. */
int QELOsapiSocket_addressFamilyFromKind(int32_t kind);
/* 1 blocking, 0 non-blocking; 0 or -1. */
int QELOsapiSocket_setBlocking(QELOsapiSocket_Fd socket, int32_t blocking);

int QELOsapiSocket_getOption(QELOsapiSocket_Fd socket, uint32_t option, void *value, socklen_t *length);
int QELOsapiSocket6_getOption(QELOsapiSocket_Fd socket, uint32_t option, void *value, socklen_t *length);
int QELOsapiSocket46_setOption(QELOsapiSocket_Fd socket, uint32_t option, const void *value, socklen_t length,
                               int32_t familySelector);
int QELOsapiSocket_setOption(QELOsapiSocket_Fd socket, uint32_t option, const void *value, socklen_t length);

/* The bound port in host order (the system's choice for port 0), or 0. */
int QELOsapiSocket_bindWithIP(QELOsapiSocket_Fd socket, struct sockaddr_in *address, uint32_t ipHostOrder,
                              int32_t port);
int QELOsapiSocket6_bindWithIP(QELOsapiSocket_Fd socket, struct sockaddr_in6 *address, const uint8_t ip[16],
                               int32_t port);

int QELOsapiSocket_sendTo(QELOsapiSocket_Fd socket, const void *buffer, int32_t length,
                          const struct sockaddr *destination, socklen_t addressLength);
int QELOsapiSocket_recvFrom(QELOsapiSocket_Fd socket, void *buffer, int32_t length, struct sockaddr *source,
                            socklen_t *addressLength);

struct iovec;

/*
 * Sends the buffers as one datagram, in order (a gather list); the bytes
 * sent, or -1 with errno left for the caller.
 */
int QELOsapiSocket_sendGather(QELOsapiSocket_Fd socket, const struct iovec *buffers, int32_t bufferCount,
                              const struct sockaddr *destination, socklen_t addressLength);
/*
 * Receives one datagram; its length, or -1 with errno left for the caller.
 * *truncatedOut is set when the datagram did not fit the buffer.
 */
int QELOsapiSocket_recvMessage(QELOsapiSocket_Fd socket, void *buffer, int32_t length, struct sockaddr *source,
                               socklen_t *addressLength, QELBool *truncatedOut);
/* The same without waiting, whatever the socket's own mode: -1 with EAGAIN when nothing is queued. */
int QELOsapiSocket_recvMessageNoWait(QELOsapiSocket_Fd socket, void *buffer, int32_t length, struct sockaddr *source,
                                     socklen_t *addressLength, QELBool *truncatedOut);

/* One datagram of a batch: where it lands or where it goes, and what arrived. */
struct QELOsapiSocketDatagram {
    struct iovec *parts; /* a receive uses parts[0] only */
    int32_t partCount;
    int32_t length;    /* received: the datagram's length; sent: the bytes the system took */
    QELBool truncated; /* received: the datagram did not fit parts[0] */
    socklen_t addressLength;
    struct sockaddr_in6 address; /* the source received, or the destination; room for either family */
};

/* The most datagrams one batched call passes to the system. */
#define QEL_OSAPI_SOCKET_BATCH_MAX 64

/*
 * Receives up to count queued datagrams in one system call, without waiting:
 * how many arrived (their records filled in order), or -1 with errno left for
 * the caller (EAGAIN when nothing is queued).
 */
int QELOsapiSocket_recvMessagesNoWait(QELOsapiSocket_Fd socket, QELOsapiSocketDatagram *datagrams, int32_t count);
/*
 * As QELOsapiSocket_recvMessagesNoWait, but waits for the first datagram (on a
 * blocking socket, up to its receive timeout: then -1 with EAGAIN); those
 * queued behind it come in the same call.
 */
int QELOsapiSocket_recvMessagesWaitForFirst(QELOsapiSocket_Fd socket, QELOsapiSocketDatagram *datagrams, int32_t count);
/* The longest a blocking receive waits (0: for ever): 0, or -1 with errno. */
int QELOsapiSocket_setReceiveTimeout(QELOsapiSocket_Fd socket, int32_t milliseconds);
/*
 * A receive's calls through the signals that interrupt it. The system starts a socket's whole receive timeout again
 * on each call, so under signals more frequent than the timeout a receive that should time out would wait for ever:
 * the rest of the timeout is waited here instead. Start it with the receive's flags, then call the receive with
 * `flags` for as long as `again` says so.
 */
struct QELOsapiSocketReceiveRetry {
    int flags;               /* the flags of the next call: the receive's, with MSG_DONTWAIT once something came */
    int asked;               /* the receive's own flags */
    struct timespec started; /* monotonic; when the receive began (a receive that waits only) */
};
void QELOsapiSocketReceiveRetry_start(QELOsapiSocketReceiveRetry *self, int flags);
/*
 * After a call that returned `received` (errno set when below 0): whether to call again. No after a result, an error
 * other than an interruption, or once the socket's receive timeout has gone by since the start (errno EAGAIN, as
 * the system gives it).
 */
QELBool QELOsapiSocketReceiveRetry_again(QELOsapiSocketReceiveRetry *self, QELOsapiSocket_Fd socket, long received);
/*
 * Sends the datagrams in order, as few system calls as the system allows: how
 * many left whole before the first failure (count when all did), or -1 with
 * errno when the first one failed. Each record's length says what was sent.
 */
int QELOsapiSocket_sendMessages(QELOsapiSocket_Fd socket, QELOsapiSocketDatagram *datagrams, int32_t count);

/* The first IPv4 address of the host (the local host for a null name); 0 or -1. */
int QELOsapiSocket_getHostByName(struct in_addr *address, const char *hostName);

/* Joins an IPv6 group on an interface; the option call's result or -1. */
int QELOsapiSocket_multicastAdd(QELOsapiSocket_Fd socket, const struct sockaddr *groupAddress,
                                uint32_t interfaceIndex);

#endif
