#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "osapi/Heap.h"
#include "osapi/Socket.h"
#include "reda/Worker.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"

/* The UDP data path: send a gather list, receive into the caller's buffer, wake a blocked receive. */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UDP);

/* The largest gather list handed to the system in one call. */
#define HUVA_TRANSPORT_UDP_GATHER_MAX 1024

/* Statistics slots: {bytes sent, bytes received, messages sent, messages received}, odd ports then even ones. */
#define HUVA_TRANSPORT_UDP_STAT_BYTES_SENT 0
#define HUVA_TRANSPORT_UDP_STAT_BYTES_RECEIVED 1
#define HUVA_TRANSPORT_UDP_STAT_MESSAGES_SENT 2
#define HUVA_TRANSPORT_UDP_STAT_MESSAGES_RECEIVED 3

static void HUVA_Transport_UDP_count(HUVA_Transport_UDP *self, int32_t port, int kind, uint64_t bytes)
{
    int base = (port & 1) != 0 ? 0 : 4;
    __atomic_fetch_add(&self->statistics[base + kind], bytes, __ATOMIC_RELAXED);
    __atomic_fetch_add(&self->statistics[base + kind + 2], 1, __ATOMIC_RELAXED);
}

static const char *HUVA_Transport_UDP_workerName(REDAWorker *worker)
{
    const char *name = worker != nullptr ? REDAWorker_getName(worker) : nullptr;
    return name != nullptr ? name : "";
}

/* A sent datagram's line, under the send operation's name whichever way it left. */
static const char *const HUVA_TRANSPORT_UDP_SEND_NAME = "HUVA_Transport_UDP_send";

static void HUVA_Transport_UDP_logSent(HUVA_Transport_UDP *self, const uint8_t *destinationAddress,
                                       int32_t destinationPort, int32_t messageLength, REDAWorker *worker)
{
    if (self->family == HUVA_TRANSPORT_FAMILY_IPV4) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_UDP_SEND_NAME, HUVA_TRANSPORT_LOG_SENT_sdXd,
                      HUVA_Transport_UDP_workerName(worker), messageLength,
                      HUVA_Transport_Address_getIPv4(destinationAddress), destinationPort);
    } else {
        uint32_t words[4];
        memcpy(words, destinationAddress, 16);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_UDP_SEND_NAME, HUVA_TRANSPORT_LOG_SENT6_sdXXXXd,
                      HUVA_Transport_UDP_workerName(worker), messageLength, ntohl(words[0]), ntohl(words[1]),
                      ntohl(words[2]), ntohl(words[3]), destinationPort);
    }
}

QELBool HUVA_Transport_UDP_isDestinationPort(int32_t port)
{
    return port >= 0 && port <= 0xFFFF ? QEL_TRUE : QEL_FALSE;
}

uint32_t HUVA_Transport_UDP_makeSocketAddress(HUVA_Transport_UDP *self, void *socketAddressOut, const uint8_t *address,
                                              int32_t port)
{
    if (self->family == HUVA_TRANSPORT_FAMILY_IPV6) {
        struct sockaddr_in6 *a = (struct sockaddr_in6 *)socketAddressOut;
        memset(a, 0, sizeof(*a));
        a->sin6_family = AF_INET6;
        a->sin6_port = htons((uint16_t)port);
        memcpy(&a->sin6_addr, address, 16);
        return sizeof(*a);
    }
    struct sockaddr_in *a = (struct sockaddr_in *)socketAddressOut;
    memset(a, 0, sizeof(*a));
    a->sin_family = AF_INET;
    a->sin_port = htons((uint16_t)port);
    memcpy(&a->sin_addr, address + 12, 4);
    return sizeof(*a);
}

QELBool HUVA_Transport_UDP_mapDestination(HUVA_Transport_UDP *self, uint8_t *mappedOut, const uint8_t *destination)
{
    if (self->family != HUVA_TRANSPORT_FAMILY_IPV4 && self->family != HUVA_TRANSPORT_FAMILY_IPV6) return QEL_FALSE;
    /* The interface set may be replaced by an update: read it under the shared lock. */
    pthread_rwlock_rdlock(&self->socketArrayLock);
    QELBool mapped = QEL_TRUE;
    static const uint8_t zero[16] = {0};
    if (!HUVA_Transport_UDP_isLocalAddressUnlocked(&self->parent, destination)) {
        memcpy(mappedOut, destination, 16);
    } else if (self->ignoreLoopback) {
        mapped = QEL_FALSE;
    } else if (self->loopbackInterface != nullptr && memcmp(self->loopbackInterface->address, zero, 16) != 0) {
        memcpy(mappedOut, self->loopbackInterface->address, 16);
    } else {
        memset(mappedOut, 0, 16);
        if (self->family == HUVA_TRANSPORT_FAMILY_IPV4) mappedOut[12] = 127;
        mappedOut[15] = 1;
    }
    pthread_rwlock_unlock(&self->socketArrayLock);
    return mapped;
}

/*
 * Whether an earlier socket of the per-interface array already sends through the interface of entry i. An interface
 * is listed once per address (an IPv6 one has its link-local address besides the others; an IPv4 one may carry a
 * second address), each entry with a socket bound to the same interface index: one socket of each index is enough,
 * else each group datagram leaves the interface once per address. An entry without an index is its own.
 */
static bool HUVA_Transport_UDP_isInterfaceServedEarlier(const int *sockets,
                                                        const HUVA_Transport_IP_Interface_t *interfaces, int32_t i)
{
    if (interfaces[i].index == 0)
        return false;
    for (int32_t j = 0; j < i; ++j) {
        if (sockets[j] != -1 && interfaces[j].index == interfaces[i].index)
            return true;
    }
    return false;
}

/*
 * Sends the whole gather list through every socket that is not -1 (with interfaces, the sockets' interfaces
 * position by position for a group, one socket of each interface). The result is the message length when
 * every socket took it whole, else -1 (one failing interface fails the send, whichever it was).
 */
static int32_t HUVA_Transport_UDP_sendToMultipleSockets(const int *sockets, int32_t socketCount,
                                                        const struct iovec *parts, int32_t partCount,
                                                        const void *socketAddress, uint32_t addressLength,
                                                        int32_t messageLength,
                                                        const HUVA_Transport_IP_Interface_t *interfaces = nullptr)
{
    if (sockets == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "no sockets to send");
        return -1;
    }
    int32_t result = -1;
    bool failed = false;
    for (int32_t i = 0; i < socketCount; ++i) {
        if (sockets[i] == -1) continue;
        if (interfaces != nullptr && HUVA_Transport_UDP_isInterfaceServedEarlier(sockets, interfaces, i))
            continue;
        int sent = QELOsapiSocket_sendGather(sockets[i], parts, partCount, (const struct sockaddr *)socketAddress,
                                             (socklen_t)addressLength);
        if (sent != messageLength) {
            HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_WARNING, "sendmsg", sent < 0 ? errno : EMSGSIZE);
            failed = true;
        }
        result = sent;
    }
    return failed ? -1 : result;
}

QELBool HUVA_Transport_UDP_send(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *sendResource,
                                const uint8_t *destinationAddress, int32_t destinationPort, int32_t,
                                const HUVA_Transport_Buffer *buffers, int32_t bufferCount, REDAWorker *worker)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    HUVA_Transport_UDP_SendResource_t *resource =
        sendResource != nullptr ? (HUVA_Transport_UDP_SendResource_t *)*sendResource : nullptr;
    if (resource == nullptr || bufferCount < 0 || bufferCount > HUVA_TRANSPORT_UDP_GATHER_MAX ||
        (bufferCount > 0 && buffers == nullptr) || !HUVA_Transport_UDP_isDestinationPort(destinationPort)) {
        return QEL_FALSE;
    }
    struct iovec parts[HUVA_TRANSPORT_UDP_GATHER_MAX];
    int64_t length = 0;
    for (int32_t i = 0; i < bufferCount; ++i) {
        if (buffers[i].length < 0) return QEL_FALSE;
        parts[i].iov_base = buffers[i].pointer;
        parts[i].iov_len = (size_t)buffers[i].length;
        length += buffers[i].length;
    }
    if (length > 0x7FFFFFFF) return QEL_FALSE;
    int32_t messageLength = (int32_t)length;
    struct sockaddr_in6 socketAddress;
    int32_t sent;
    if (HUVA_Transport_Address_isMulticast(destinationAddress)) {
        uint32_t addressLength =
            HUVA_Transport_UDP_makeSocketAddress(self, &socketAddress, destinationAddress, destinationPort);
        /*
         * The per-interface arrays may be replaced by an interface update: use them under the shared lock. An
         * update replaces the arrays before the interface set, so the count may still be the old one: never read
         * past the array (its entries beyond the interfaces are -1).
         */
        pthread_rwlock_rdlock(&self->socketArrayLock);
        const bool own = resource->multicastSockets != nullptr;
        const int *sockets = own ? resource->multicastSockets : self->_multisocket;
        int32_t socketCount = own ? resource->multicastSocketsCapacity : self->_multisocketCapacity;
        if (socketCount > self->interfaceCount)
            socketCount = self->interfaceCount;
        sent = HUVA_Transport_UDP_sendToMultipleSockets(sockets, socketCount, parts, bufferCount, &socketAddress,
                                                        addressLength, messageLength, self->interfaces);
        pthread_rwlock_unlock(&self->socketArrayLock);
    } else {
        uint8_t mapped[16];
        if (!HUVA_Transport_UDP_mapDestination(self, mapped, destinationAddress)) {
            return QEL_TRUE; /* one of our own addresses while loopback is ignored: nothing to send */
        }
        uint32_t addressLength = HUVA_Transport_UDP_makeSocketAddress(self, &socketAddress, mapped, destinationPort);
        int socket = resource->socket != -1 ? resource->socket : self->unicastSocket;
        sent = HUVA_Transport_UDP_sendToMultipleSockets(&socket, 1, parts, bufferCount, &socketAddress, addressLength,
                                                        messageLength);
    }
    HUVA_Transport_UDP_count(self, destinationPort, HUVA_TRANSPORT_UDP_STAT_BYTES_SENT,
                             sent > 0 ? (uint64_t)sent : 0);
    if (sent != messageLength) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "send message size count");
        return QEL_FALSE;
    }
    HUVA_Transport_UDP_logSent(self, destinationAddress, destinationPort, messageLength, worker);
    return QEL_TRUE;
}

/* The datagrams gathered for one socket, sent together; each destination's outcome set as send would set it. */
struct HUVA_Transport_UDP_SendBatch {
    int socket;
    int32_t count;
    int32_t messageLength;
    HUVA_Transport_SendDestination *destinations[QEL_OSAPI_SOCKET_BATCH_MAX];
    QELOsapiSocketDatagram datagrams[QEL_OSAPI_SOCKET_BATCH_MAX];
};

static void HUVA_Transport_UDP_flushSendBatch(HUVA_Transport_UDP *self, HUVA_Transport_UDP_SendBatch *batch,
                                              REDAWorker *worker)
{
    int32_t from = 0;
    while (from < batch->count) {
        int sent = QELOsapiSocket_sendMessages(batch->socket, &batch->datagrams[from], batch->count - from);
        int error = errno;
        int32_t whole = sent > 0 ? sent : 0;
        /* Those the system took; then the one it refused, if any, and the rest go in the next round. */
        int32_t settled = whole < batch->count - from ? whole + 1 : whole;
        for (int32_t i = from; i < from + settled; ++i) {
            HUVA_Transport_SendDestination *destination = batch->destinations[i];
            int32_t length = i < from + whole ? batch->datagrams[i].length : -1;
            if (length != batch->messageLength) {
                HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_WARNING, "sendmsg", length < 0 ? error : EMSGSIZE);
            }
            HUVA_Transport_UDP_count(self, destination->port, HUVA_TRANSPORT_UDP_STAT_BYTES_SENT,
                                     length > 0 ? (uint64_t)length : 0);
            if (length != batch->messageLength) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_UDP_SEND_NAME, QEL_LOG_ANY_s,
                              "send message size count");
                destination->sent = QEL_FALSE;
                continue;
            }
            HUVA_Transport_UDP_logSent(self, destination->address, destination->port, length, worker);
            destination->sent = QEL_TRUE;
        }
        from += settled;
    }
    batch->count = 0;
}

void HUVA_Transport_UDP_sendMany(HUVA_Transport_Plugin *plugin, HUVA_Transport_SendDestination *destinations,
                                 int32_t destinationCount, int32_t transportPriority,
                                 const HUVA_Transport_Buffer *buffers, int32_t bufferCount, REDAWorker *worker)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    for (int32_t i = 0; i < destinationCount; ++i)
        destinations[i].sent = QEL_FALSE;
    if (bufferCount < 0 || bufferCount > HUVA_TRANSPORT_UDP_GATHER_MAX || (bufferCount > 0 && buffers == nullptr)) {
        return;
    }
    struct iovec parts[HUVA_TRANSPORT_UDP_GATHER_MAX];
    int64_t length = 0;
    for (int32_t i = 0; i < bufferCount; ++i) {
        if (buffers[i].length < 0)
            return;
        parts[i].iov_base = buffers[i].pointer;
        parts[i].iov_len = (size_t)buffers[i].length;
        length += buffers[i].length;
    }
    if (length > 0x7FFFFFFF)
        return;
    HUVA_Transport_UDP_SendBatch batch;
    batch.socket = -1;
    batch.count = 0;
    batch.messageLength = (int32_t)length;
    for (int32_t i = 0; i < destinationCount; ++i) {
        HUVA_Transport_SendDestination *destination = &destinations[i];
        HUVA_Transport_UDP_SendResource_t *resource = (HUVA_Transport_UDP_SendResource_t *)destination->resource;
        if (resource == nullptr || !HUVA_Transport_UDP_isDestinationPort(destination->port))
            continue;
        /* A group goes out through every interface's socket: the single send knows how. */
        if (HUVA_Transport_Address_isMulticast(destination->address)) {
            destination->sent =
                HUVA_Transport_UDP_send(plugin, &destination->resource, destination->address, destination->port,
                                        transportPriority, buffers, bufferCount, worker);
            continue;
        }
        uint8_t mapped[16];
        if (!HUVA_Transport_UDP_mapDestination(self, mapped, destination->address)) {
            destination->sent = QEL_TRUE; /* one of our own addresses while loopback is ignored: nothing to send */
            continue;
        }
        int socket = resource->socket != -1 ? resource->socket : self->unicastSocket;
        if (batch.count > 0 && (socket != batch.socket || batch.count == QEL_OSAPI_SOCKET_BATCH_MAX)) {
            HUVA_Transport_UDP_flushSendBatch(self, &batch, worker);
        }
        batch.socket = socket;
        QELOsapiSocketDatagram *datagram = &batch.datagrams[batch.count];
        datagram->parts = parts;
        datagram->partCount = bufferCount;
        datagram->addressLength =
            (socklen_t)HUVA_Transport_UDP_makeSocketAddress(self, &datagram->address, mapped, destination->port);
        batch.destinations[batch.count++] = destination;
    }
    if (batch.count > 0)
        HUVA_Transport_UDP_flushSendBatch(self, &batch, worker);
}

static void HUVA_Transport_UDP_logOutUnknownMessageReceived(HUVA_Transport_UDP *self,
                                                            HUVA_Transport_UDP_RecvResource_t *resource)
{
    char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    uint8_t address[16];
    unsigned port;
    if (self->family == HUVA_TRANSPORT_FAMILY_IPV6) {
        const struct sockaddr_in6 *source = (const struct sockaddr_in6 *)resource->sourceAddress;
        memcpy(address, &source->sin6_addr, 16);
        port = ntohs(source->sin6_port);
    } else {
        const struct sockaddr_in *source = (const struct sockaddr_in *)resource->sourceAddress;
        memset(address, 0, 12);
        memcpy(address + 12, &source->sin_addr, 4);
        port = ntohs(source->sin_port);
    }
    HUVA_Transport_Address_to_string_with_protocol_family_format(address, text, sizeof(text), self->family);
    QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_UNKNOWN_MESSAGE_ssusu, __func__, "got unknown message",
            (unsigned)(resource->socket & 0xFFFF), text, port);
}

/* Consumes the resource's pending wake-ups; true when there was one or the flag was set. */
static bool HUVA_Transport_UDP_consumeUnblock(HUVA_Transport_UDP_RecvResource_t *resource)
{
    uint64_t value = 0;
    bool woken = read(resource->wakeHandle, &value, sizeof(value)) == (ssize_t)sizeof(value);
    bool requested = __atomic_exchange_n(&resource->unblockRequested, 0, __ATOMIC_ACQ_REL) != 0;
    return woken || requested;
}

void HUVA_Transport_UDP_ReceiveBatch_delete(HUVA_Transport_UDP_ReceiveBatch *batch)
{
    if (batch == nullptr)
        return;
    if (batch->slots != nullptr)
        QELOsapiHeap_freeBufferNotAligned(batch->slots);
    QELOsapiHeap_freeStructure(batch);
}

/*
 * The resource's batch, ready for a new read into a caller's buffer of size
 * octets: made at the first receive, remade when the caller's buffer changed
 * size. Null when the heap has no room: the receive then reads one datagram
 * per call.
 */
static HUVA_Transport_UDP_ReceiveBatch *HUVA_Transport_UDP_readyBatch(HUVA_Transport_UDP_RecvResource_t *resource,
                                                                      int32_t size)
{
    HUVA_Transport_UDP_ReceiveBatch *batch = resource->batch;
    if (batch != nullptr && batch->slotSize == size)
        return batch;
    HUVA_Transport_UDP_ReceiveBatch_delete(batch);
    resource->batch = nullptr;
    if (size < 1 || size > INT32_MAX / HUVA_TRANSPORT_UDP_RECEIVE_BATCH)
        return nullptr;
    if (QELOsapiHeap_allocateStructure(&batch, struct HUVA_Transport_UDP_ReceiveBatch) == nullptr)
        return nullptr;
    memset(batch, 0, sizeof(*batch));
    if (QELOsapiHeap_allocateBufferNotAligned(&batch->slots, (int64_t)size * (HUVA_TRANSPORT_UDP_RECEIVE_BATCH - 1)) ==
        nullptr) {
        QELOsapiHeap_freeStructure(batch);
        return nullptr;
    }
    batch->slotSize = size;
    for (int32_t i = 1; i < HUVA_TRANSPORT_UDP_RECEIVE_BATCH; ++i) {
        batch->parts[i].iov_base = batch->slots + (int64_t)size * (i - 1);
        batch->parts[i].iov_len = (size_t)size;
    }
    for (int32_t i = 0; i < HUVA_TRANSPORT_UDP_RECEIVE_BATCH; ++i) {
        batch->datagrams[i].parts = &batch->parts[i];
        batch->datagrams[i].partCount = 1;
    }
    resource->batch = batch;
    return batch;
}

/*
 * How many datagrams a read that waits asks for. Where datagrams come one at a time (a request and its answer), the
 * system's try for a second one after the first costs about a tenth of the read: after a few waiting reads that
 * found one datagram, a waiting read asks for one. Every sixteenth still asks for a full batch, so that a burst is
 * noticed within sixteen datagrams; until then the burst is read one per call, and nothing is lost or reordered.
 */
static int32_t HUVA_Transport_UDP_waitWidth(const HUVA_Transport_UDP_ReceiveBatch *batch)
{
    const uint64_t narrowAfter = 4;
    const uint64_t probeEvery = 16;
    if (batch->singleWaits < narrowAfter || batch->singleWaits % probeEvery == 0)
        return HUVA_TRANSPORT_UDP_RECEIVE_BATCH;
    return 1;
}

/*
 * The next datagram for the caller's buffer: one kept from the last read
 * (copied in), else as many as are queued read in one call, the first
 * straight into the caller's buffer. Its length, or -1 with errno (EAGAIN when
 * nothing is queued). A polled caller (pollsWhenEmpty false) has no poll to
 * wait in: it is always read for.
 */
static int HUVA_Transport_UDP_nextDatagram(HUVA_Transport_UDP_RecvResource_t *resource,
                                           const HUVA_Transport_Buffer *receiveBuffer, QELBool *truncatedOut,
                                           bool mayWaitInSocket, bool pollsWhenEmpty)
{
    HUVA_Transport_UDP_ReceiveBatch *batch = resource->batch;
    if (batch != nullptr && batch->next < batch->count) {
        const QELOsapiSocketDatagram *kept = &batch->datagrams[batch->next++];
        memcpy(resource->sourceAddress, &kept->address, HUVA_TRANSPORT_UDP_SOURCE_ADDRESS_SIZE);
        /* A datagram that fits no longer (the caller's buffer shrank) is cut, as the system would cut it. */
        bool fits = kept->length <= receiveBuffer->length;
        *truncatedOut = (kept->truncated || !fits) ? QEL_TRUE : QEL_FALSE;
        int32_t length = fits ? kept->length : receiveBuffer->length;
        memcpy(receiveBuffer->pointer, kept->parts[0].iov_base, (size_t)length);
        return length;
    }
    /*
     * A read that just emptied the socket is not repeated without waiting: it would only say EAGAIN, one system
     * call more per wake-up when datagrams come one at a time. Where it may, the next read waits in the socket
     * itself (one call per wake-up, as a blocking read costs); else the caller's poll waits.
     */
    bool wait = false;
    if (batch != nullptr) {
        batch->count = batch->next = 0;
        if (batch->drained) {
            batch->drained = false;
            if (mayWaitInSocket) {
                wait = true;
            } else if (pollsWhenEmpty) {
                errno = EAGAIN;
                return -1;
            }
        }
    }
    batch = HUVA_Transport_UDP_readyBatch(resource, receiveBuffer->length);
    if (batch == nullptr) {
        socklen_t addressLength = HUVA_TRANSPORT_UDP_SOURCE_ADDRESS_SIZE;
        return QELOsapiSocket_recvMessageNoWait(resource->socket, receiveBuffer->pointer, receiveBuffer->length,
                                                (struct sockaddr *)resource->sourceAddress, &addressLength,
                                                truncatedOut);
    }
    batch->parts[0].iov_base = receiveBuffer->pointer;
    batch->parts[0].iov_len = (size_t)receiveBuffer->length;
    int read;
    if (wait) {
        const int32_t width = HUVA_Transport_UDP_waitWidth(batch);
        /* Paired with the unblock's fence: either it sees this thread waiting, or this thread sees its request. */
        __atomic_store_n(&resource->inBlockingRead, 1, __ATOMIC_RELAXED);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        if (__atomic_load_n(&resource->unblockRequested, __ATOMIC_RELAXED) != 0) {
            __atomic_store_n(&resource->inBlockingRead, 0, __ATOMIC_RELEASE);
            errno = EAGAIN;
            return -1;
        }
        read = QELOsapiSocket_recvMessagesWaitForFirst(resource->socket, batch->datagrams, width);
        int error = errno;
        __atomic_store_n(&resource->inBlockingRead, 0, __ATOMIC_RELEASE);
        errno = error;
        if (read == 1)
            ++batch->singleWaits;
        else if (read > 1)
            batch->singleWaits = 0;
    } else {
        read = QELOsapiSocket_recvMessagesNoWait(resource->socket, batch->datagrams, HUVA_TRANSPORT_UDP_RECEIVE_BATCH);
    }
    if (read < 1)
        return -1;
    batch->count = read;
    batch->next = 1;
    /* Also after a read that asked for one, which cannot tell whether more wait: the next read returns at once if so. */
    batch->drained = read < HUVA_TRANSPORT_UDP_RECEIVE_BATCH;
    memcpy(resource->sourceAddress, &batch->datagrams[0].address, HUVA_TRANSPORT_UDP_SOURCE_ADDRESS_SIZE);
    *truncatedOut = batch->datagrams[0].truncated;
    return batch->datagrams[0].length;
}

int32_t HUVA_Transport_UDP_receive_rEA(HUVA_Transport_Plugin *plugin, HUVA_Transport_Message *messageOut,
                                       const HUVA_Transport_Buffer *receiveBuffer,
                                       const HUVA_Transport_RecvResource_t *recvResource, REDAWorker *worker)
{
    HUVA_Transport_UDP *self = (HUVA_Transport_UDP *)plugin;
    HUVA_Transport_UDP_RecvResource_t *resource = (HUVA_Transport_UDP_RecvResource_t *)*recvResource;
    bool polled = (self->property.parent.properties_bitmap & HUVA_TRANSPORT_PROPERTY_BIT_POLLED) != 0;
    messageOut->loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
    /*
     * A unicast socket of a thread that may block is waited on directly while datagrams keep coming; its
     * wake-up datagram reaches it over the loopback. A multicast socket may share its port with other
     * processes, which could take that datagram, so it always waits in the poll. The receive timeout bounds
     * a wait whose wake-up datagram was lost: the next wait is then in the poll, which sees the wake handle.
     */
    bool mayWaitInSocket = false;
    if (!polled && resource != nullptr && resource->isMulticast == 0 && resource->socket >= 0 &&
        self->unicastSocket >= 0) {
        if (resource->blockingReads == 0) {
            resource->blockingReads =
                QELOsapiSocket_setReceiveTimeout(resource->socket, HUVA_TRANSPORT_UDP_SOCKET_WAIT_MILLISECONDS) == 0
                    ? 1
                    : -1;
        }
        mayWaitInSocket = resource->blockingReads > 0;
    }
    for (;;) {
        if (resource == nullptr || resource->socket < 0) {
            messageOut->buffer.length = -1;
            messageOut->buffer.pointer = nullptr;
            return 1;
        }
        /* A wake-up goes first: a receive thread under a steady stream still stops when asked. */
        if (__atomic_load_n(&resource->unblockRequested, __ATOMIC_ACQUIRE) != 0) {
            HUVA_Transport_UDP_consumeUnblock(resource);
            messageOut->buffer.length = 0;
            messageOut->buffer.pointer = nullptr;
            return -1;
        }
        /*
         * A datagram already queued is read at once, whatever the socket's mode, with those queued behind it in
         * the same system call; only an empty socket waits for the next datagram or a wake-up.
         */
        QELBool truncated = QEL_FALSE;
        int received = HUVA_Transport_UDP_nextDatagram(resource, receiveBuffer, &truncated, mayWaitInSocket, !polled);
        if (received < 0) {
            int error = errno;
            messageOut->buffer.length = 0;
            messageOut->buffer.pointer = nullptr;
            if (error != EAGAIN && error != EWOULDBLOCK) {
                HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "recvfrom", error);
                return 0;
            }
            if (polled)
                return 1;
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_BLOCKING_sX, HUVA_Transport_UDP_workerName(worker),
                    (unsigned)resource->port);
            struct pollfd watched[2] = {{resource->socket, POLLIN, 0}, {resource->wakeHandle, POLLIN, 0}};
            int ready = poll(watched, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if ((ready > 0 && (watched[1].revents & POLLIN) != 0) ||
                __atomic_load_n(&resource->unblockRequested, __ATOMIC_ACQUIRE) != 0) {
                HUVA_Transport_UDP_consumeUnblock(resource);
                return -1;
            }
            continue;
        }
        if (truncated) {
            /* Part of the datagram is lost: pass none of it on. */
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_TRUNCATED_sd, __func__, receiveBuffer->length);
            continue;
        }
        if (received <= HUVA_TRANSPORT_UDP_PING_SIZE) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_WOKE_UP_s, HUVA_Transport_UDP_workerName(worker));
            if (received == HUVA_TRANSPORT_UDP_UNBLOCK_MESSAGE_SIZE) {
                if (memcmp(receiveBuffer->pointer, self->unblockMessage, HUVA_TRANSPORT_UDP_UNBLOCK_MESSAGE_SIZE) ==
                    0) {
                    /* The request the datagram carried is served by this return, not by the next call too. */
                    HUVA_Transport_UDP_consumeUnblock(resource);
                    messageOut->buffer.length = 0;
                    messageOut->buffer.pointer = nullptr;
                    return -1;
                }
                continue; /* another plug-in's wake-up, reaching us through a shared group */
            }
            if (received == HUVA_TRANSPORT_UDP_PING_SIZE &&
                memcmp(receiveBuffer->pointer, HUVA_Transport_UDP_g_pingMessage, HUVA_TRANSPORT_UDP_PING_SIZE) == 0) {
                continue;
            }
            HUVA_Transport_UDP_logOutUnknownMessageReceived(self, resource);
            continue;
        }
        messageOut->buffer.pointer = receiveBuffer->pointer;
        messageOut->buffer.length = received;
        HUVA_Transport_UDP_count(self, resource->port, HUVA_TRANSPORT_UDP_STAT_BYTES_RECEIVED, (uint64_t)received);
        if (self->family == HUVA_TRANSPORT_FAMILY_IPV4) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_RECEIVED_sdXd, HUVA_Transport_UDP_workerName(worker),
                    received, ntohl(((struct sockaddr_in *)resource->sourceAddress)->sin_addr.s_addr), resource->port);
        } else {
            uint32_t words[4];
            memcpy(words, &((struct sockaddr_in6 *)resource->sourceAddress)->sin6_addr, 16);
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_RECEIVED6_sdXXXXd, HUVA_Transport_UDP_workerName(worker),
                    received, ntohl(words[0]), ntohl(words[1]), ntohl(words[2]), ntohl(words[3]), resource->port);
        }
        return 1;
    }
}

QELBool HUVA_Transport_UDP_unblock_socket(HUVA_Transport_UDP_RecvResource_t *resource)
{
    __atomic_store_n(&resource->unblockRequested, 1, __ATOMIC_RELEASE);
    uint64_t one = 1;
    if (write(resource->wakeHandle, &one, sizeof(one)) != (ssize_t)sizeof(one) && errno != EAGAIN) {
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "write", errno);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool HUVA_Transport_UDP_send_unblock_message(REDAWorker *worker, HUVA_Transport_UDP *self,
                                                HUVA_Transport_UDP_RecvResource_t *resource, QELBool check)
{
    if (worker != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_SIGNALLING_sX, HUVA_Transport_UDP_workerName(worker),
                (unsigned)resource->port);
    }
    struct sockaddr_in6 socketAddress;
    if (resource->isMulticast) {
        uint32_t length = HUVA_Transport_UDP_makeSocketAddress(self, &socketAddress, resource->multicastAddress,
                                                               resource->port);
        int sent = QELOsapiSocket_sendTo(self->unicastSocket, self->unblockMessage, HUVA_TRANSPORT_UDP_UNBLOCK_MESSAGE_SIZE,
                                         (const struct sockaddr *)&socketAddress, length);
        if (check && sent != HUVA_TRANSPORT_UDP_UNBLOCK_MESSAGE_SIZE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "unblock multicast receive resource message failed");
            return QEL_FALSE;
        }
    }
    uint8_t loopback[16];
    memset(loopback, 0, sizeof(loopback));
    if (self->family == HUVA_TRANSPORT_FAMILY_IPV4) loopback[12] = 127;
    loopback[15] = 1;
    uint32_t length = HUVA_Transport_UDP_makeSocketAddress(self, &socketAddress, loopback, resource->port);
    int sent = QELOsapiSocket_sendTo(self->unicastSocket, self->unblockMessage, HUVA_TRANSPORT_UDP_UNBLOCK_MESSAGE_SIZE,
                                     (const struct sockaddr *)&socketAddress, length);
    if (check && sent != HUVA_TRANSPORT_UDP_UNBLOCK_MESSAGE_SIZE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "unblock unicast receive resource message failed");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool HUVA_Transport_UDP_unblock_receive_rrEA(HUVA_Transport_Plugin *plugin,
                                                const HUVA_Transport_RecvResource_t *recvResource, REDAWorker *worker)
{
    HUVA_Transport_UDP_RecvResource_t *resource = (HUVA_Transport_UDP_RecvResource_t *)*recvResource;
    if (resource == nullptr) return QEL_FALSE;
    if (worker != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_SIGNALLING_sX, HUVA_Transport_UDP_workerName(worker),
                (unsigned)resource->port);
    }
    /*
     * The wake handle wakes a thread waiting in the poll; one waiting in the socket itself needs the wake-up
     * datagram, which goes over the loopback only.
     */
    QELBool woken = HUVA_Transport_UDP_unblock_socket(resource);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (__atomic_load_n(&resource->inBlockingRead, __ATOMIC_RELAXED) != 0)
        HUVA_Transport_UDP_send_unblock_message(nullptr, (HUVA_Transport_UDP *)plugin, resource, QEL_FALSE);
    return woken;
}
