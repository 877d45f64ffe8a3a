#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include "osapi/Socket.h"

/* Several datagrams per system call, both ways: the receive thread and the sender pay one call for a burst. */

static int QELOsapiSocket_recvMessages(QELOsapiSocket_Fd socket, QELOsapiSocketDatagram *datagrams, int32_t count,
                                       int flags)
{
    if (datagrams == nullptr || count < 1) {
        errno = EINVAL;
        return -1;
    }
    if (count > QEL_OSAPI_SOCKET_BATCH_MAX)
        count = QEL_OSAPI_SOCKET_BATCH_MAX;
    for (int32_t i = 0; i < count; ++i) {
        if (datagrams[i].parts == nullptr || datagrams[i].partCount < 1) {
            errno = EINVAL;
            return -1;
        }
    }
    if (count == 1) {
        /* One datagram: the plain call, which costs less than the batched one asked for one. */
        QELOsapiSocketDatagram *one = &datagrams[0];
        void *buffer = one->parts[0].iov_base;
        const int32_t room = one->parts[0].iov_len > INT32_MAX ? INT32_MAX : (int32_t)one->parts[0].iov_len;
        struct sockaddr *source = (struct sockaddr *)&one->address;
        socklen_t addressLength = sizeof(one->address);
        QELBool truncated = QEL_FALSE;
        const int length =
            (flags & MSG_DONTWAIT) != 0
                ? QELOsapiSocket_recvMessageNoWait(socket, buffer, room, source, &addressLength, &truncated)
                : QELOsapiSocket_recvMessage(socket, buffer, room, source, &addressLength, &truncated);
        if (length < 0)
            return -1;
        one->length = length;
        one->truncated = truncated;
        one->addressLength = addressLength;
        return 1;
    }
    struct mmsghdr headers[QEL_OSAPI_SOCKET_BATCH_MAX];
    memset(headers, 0, sizeof(struct mmsghdr) * (size_t)count);
    for (int32_t i = 0; i < count; ++i) {
        headers[i].msg_hdr.msg_name = &datagrams[i].address;
        headers[i].msg_hdr.msg_namelen = sizeof(datagrams[i].address);
        headers[i].msg_hdr.msg_iov = datagrams[i].parts;
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    QELOsapiSocketReceiveRetry retry;
    QELOsapiSocketReceiveRetry_start(&retry, flags);
    int received;
    do {
        received = recvmmsg(socket, headers, (unsigned)count, retry.flags, nullptr);
    } while (QELOsapiSocketReceiveRetry_again(&retry, socket, received));
    for (int32_t i = 0; i < received; ++i) {
        datagrams[i].length = (int32_t)headers[i].msg_len;
        datagrams[i].truncated = (headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 ? QEL_TRUE : QEL_FALSE;
        datagrams[i].addressLength = headers[i].msg_hdr.msg_namelen;
    }
    return received;
}

int QELOsapiSocket_recvMessagesNoWait(QELOsapiSocket_Fd socket, QELOsapiSocketDatagram *datagrams, int32_t count)
{
    return QELOsapiSocket_recvMessages(socket, datagrams, count, MSG_DONTWAIT);
}

int QELOsapiSocket_recvMessagesWaitForFirst(QELOsapiSocket_Fd socket, QELOsapiSocketDatagram *datagrams, int32_t count)
{
    return QELOsapiSocket_recvMessages(socket, datagrams, count, MSG_WAITFORONE);
}

int QELOsapiSocket_setReceiveTimeout(QELOsapiSocket_Fd socket, int32_t milliseconds)
{
    struct timeval timeout;
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}

int QELOsapiSocket_sendMessages(QELOsapiSocket_Fd socket, QELOsapiSocketDatagram *datagrams, int32_t count)
{
    if (datagrams == nullptr || count < 0) {
        errno = EINVAL;
        return -1;
    }
    struct mmsghdr headers[QEL_OSAPI_SOCKET_BATCH_MAX];
    int32_t done = 0;
    while (done < count) {
        int32_t chunk = count - done > QEL_OSAPI_SOCKET_BATCH_MAX ? QEL_OSAPI_SOCKET_BATCH_MAX : count - done;
        memset(headers, 0, sizeof(struct mmsghdr) * (size_t)chunk);
        for (int32_t i = 0; i < chunk; ++i) {
            QELOsapiSocketDatagram *datagram = &datagrams[done + i];
            if (datagram->partCount < 0 || (datagram->partCount > 0 && datagram->parts == nullptr)) {
                errno = EINVAL;
                return done > 0 ? done : -1;
            }
            datagram->length = -1;
            headers[i].msg_hdr.msg_name = &datagram->address;
            headers[i].msg_hdr.msg_namelen = datagram->addressLength;
            headers[i].msg_hdr.msg_iov = datagram->parts;
            headers[i].msg_hdr.msg_iovlen = (size_t)datagram->partCount;
        }
        int sent;
        do {
            sent = sendmmsg(socket, headers, (unsigned)chunk, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        /* Fewer than asked: the next round starts at the refused one, and fails on it with errno. */
        if (sent <= 0)
            return done > 0 ? done : -1;
        for (int32_t i = 0; i < sent; ++i)
            datagrams[done + i].length = (int32_t)headers[i].msg_len;
        done += sent;
    }
    return done;
}
