#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include "osapi/Socket.h"

/* Datagrams as gather lists out and with truncation noticed in. */

int QELOsapiSocket_sendGather(QELOsapiSocket_Fd socket, const struct iovec *buffers, int32_t bufferCount,
                              const struct sockaddr *destination, socklen_t addressLength)
{
    if (buffers == nullptr || bufferCount < 0) {
        errno = EINVAL;
        return -1;
    }
    struct msghdr message;
    memset(&message, 0, sizeof(message));
    message.msg_name = (void *)destination;
    message.msg_namelen = addressLength;
    message.msg_iov = (struct iovec *)buffers;
    message.msg_iovlen = (size_t)bufferCount;
    ssize_t sent;
    do {
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return (int)sent;
}

static int QELOsapiSocket_recvMessageFlags(QELOsapiSocket_Fd socket, void *buffer, int32_t length,
                                           struct sockaddr *source, socklen_t *addressLength, QELBool *truncatedOut,
                                           int flags)
{
    if (truncatedOut != nullptr) *truncatedOut = QEL_FALSE;
    if (buffer == nullptr || length < 0) {
        errno = EINVAL;
        return -1;
    }
    struct iovec part = {buffer, (size_t)length};
    struct msghdr message;
    memset(&message, 0, sizeof(message));
    message.msg_name = source;
    message.msg_namelen = addressLength != nullptr ? *addressLength : 0;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    QELOsapiSocketReceiveRetry retry;
    QELOsapiSocketReceiveRetry_start(&retry, flags);
    ssize_t received;
    do {
        message.msg_namelen = addressLength != nullptr ? *addressLength : 0;
        received = recvmsg(socket, &message, retry.flags);
    } while (QELOsapiSocketReceiveRetry_again(&retry, socket, (long)received));
    if (received >= 0) {
        if (addressLength != nullptr) *addressLength = message.msg_namelen;
        if (truncatedOut != nullptr && (message.msg_flags & MSG_TRUNC) != 0) *truncatedOut = QEL_TRUE;
    }
    return (int)received;
}

int QELOsapiSocket_recvMessage(QELOsapiSocket_Fd socket, void *buffer, int32_t length, struct sockaddr *source,
                               socklen_t *addressLength, QELBool *truncatedOut)
{
    return QELOsapiSocket_recvMessageFlags(socket, buffer, length, source, addressLength, truncatedOut, 0);
}

int QELOsapiSocket_recvMessageNoWait(QELOsapiSocket_Fd socket, void *buffer, int32_t length, struct sockaddr *source,
                                     socklen_t *addressLength, QELBool *truncatedOut)
{
    return QELOsapiSocket_recvMessageFlags(socket, buffer, length, source, addressLength, truncatedOut, MSG_DONTWAIT);
}
