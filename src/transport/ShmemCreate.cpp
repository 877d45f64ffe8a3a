#include <string.h>

#include "osapi/Heap.h"
#include "osapi/MonotonicClock.h"
#include "osapi/Process.h"
#include "transport/ShmemI.h"
#include "transport/TransportLog.h"

/* The shared-memory plug-in: property, creation, receive resources (the segments it owns) and reachability. */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_SHMEM);

/* Defined with the data path. */
QELBool HUVA_Transport_Shmem_send(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *, const uint8_t *,
                                  int32_t, int32_t, const HUVA_Transport_Buffer *, int32_t, REDAWorker *);
int32_t HUVA_Transport_Shmem_receive_rEA(HUVA_Transport_Plugin *, HUVA_Transport_Message *,
                                         const HUVA_Transport_Buffer *, const HUVA_Transport_RecvResource_t *,
                                         REDAWorker *);
void HUVA_Transport_Shmem_release_buffer_rEA(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *,
                                             HUVA_Transport_Message *, REDAWorker *);
QELBool HUVA_Transport_Shmem_unblock_receive_rrEA(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *,
                                                  REDAWorker *);
QELBool HUVA_Transport_Shmem_create_sendresource_srEA(HUVA_Transport_Plugin *, HUVA_Transport_SendResource_t *,
                                                      const uint8_t *, int32_t, int32_t);
void HUVA_Transport_Shmem_destroy_sendresource_srEA(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *);
QELBool HUVA_Transport_Shmem_share_sendresource_srEA(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *,
                                                     const uint8_t *, int32_t, int32_t);

void HUVA_Transport_Shmem_Property_getDefault(HUVA_Transport_Shmem_Property_t *p)
{
    memset(p, 0, sizeof(*p));
    p->parent.classid = HUVA_TRANSPORT_CLASSID_SHMEM;
    p->parent.address_bit_count = -96;
    p->parent.properties_bitmap = HUVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED;
    p->parent.gather_send_buffer_count_max = 1024;
    p->parent.message_size_max = 65536;
    p->received_message_count_max = 64;
    p->receive_buffer_size = 1048576;
    p->udp_debugging_address[12] = 239;
    p->udp_debugging_address[13] = 255;
    p->udp_debugging_address[14] = 1;
    p->udp_debugging_address[15] = 2;
    p->udp_debugging_port = 7399;
    p->segmentKeyOffset = 0x400000;
    p->segmentKeyFactor = 1;
    p->semaphoreKeyOffset = 0x800000;
    p->semaphoreKeyFactor = 1;
    p->mutexKeyOffset = 0xb00000;
    p->mutexKeyFactor = 1;
    p->maxAllowedWriterDurationMillisec = 1000;
}

QELBool HUVA_Transport_Shmem_Property_verify(const HUVA_Transport_Shmem_Property_t *p)
{
    QELBool ok = HUVA_Transport_Property_verify(&p->parent);
    if (p->parent.classid != HUVA_TRANSPORT_CLASSID_SHMEM && p->parent.classid != HUVA_TRANSPORT_CLASSID_SHMEM_510) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "classid is incorrect");
        ok = QEL_FALSE;
    }
    if (p->parent.address_bit_count != -96) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "address_bit_count is incorrect");
        ok = QEL_FALSE;
    }
    if (p->received_message_count_max < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "received_message_count_max < 1");
        ok = QEL_FALSE;
    }
    if (p->receive_buffer_size < p->parent.message_size_max) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "receive_buffer_size < message_size_max");
        ok = QEL_FALSE;
    }
    /*
     * No port could ever be opened over a segment larger than its 32-bit size holds: every receive port would fail
     * to open, one port number after the other, without naming the limits that cause it.
     */
    if (ok && HUVA_Transport_Shmem_queueSize(p) < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                "received_message_count_max and receive_buffer_size make a segment too large");
        ok = QEL_FALSE;
    }
    return ok;
}

uint32_t HUVA_Transport_Shmem_segmentKey(const HUVA_Transport_Shmem_Property_t *p, int32_t port)
{
    return (uint32_t)port * (uint32_t)p->segmentKeyFactor + (uint32_t)p->segmentKeyOffset;
}

uint32_t HUVA_Transport_Shmem_semaphoreKey(const HUVA_Transport_Shmem_Property_t *p, int32_t port)
{
    return (uint32_t)port * (uint32_t)p->semaphoreKeyFactor + (uint32_t)p->semaphoreKeyOffset;
}

uint32_t HUVA_Transport_Shmem_mutexKey(const HUVA_Transport_Shmem_Property_t *p, int32_t port)
{
    return (uint32_t)port * (uint32_t)p->mutexKeyFactor + (uint32_t)p->mutexKeyOffset;
}

int32_t HUVA_Transport_Shmem_queueSize(const HUVA_Transport_Shmem_Property_t *p)
{
    int64_t overhead = ((int64_t)p->received_message_count_max * 15 + p->parent.message_size_max + 182) & ~(int64_t)7;
    int64_t size = (int64_t)p->receive_buffer_size + overhead;
    return size > 0x7FFFFFFF - 64 ? -1 : (int32_t)size;
}

QELBool HUVA_Transport_Shmem_is_segment_compatible(int32_t neededSize, const HUVA_Transport_Shmem_SegmentHeader *header,
                                                   int32_t protocolMajorVersion)
{
    if (header->magic != HUVA_TRANSPORT_SHMEM_MAGIC) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SHMEM_BAD_MAGIC);
        return QEL_FALSE;
    }
    if (header->majorVersion != protocolMajorVersion) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_VERSION_dddd, protocolMajorVersion, 0,
                header->majorVersion, header->minorVersion);
        return QEL_FALSE;
    }
    if ((int64_t)header->totalSize < (int64_t)neededSize) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SHMEM_SIZE_dd, (int)header->totalSize, neededSize);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The header of a mapped segment when its fixed fields fit the mapping; null otherwise. */
static HUVA_Transport_Shmem_SegmentHeader *HUVA_Transport_Shmem_headerOf(const QELOsapiSharedMemorySegment *segment)
{
    if (segment->address == nullptr || segment->mappedSize < QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE +
                                                                  sizeof(HUVA_Transport_Shmem_SegmentHeader)) {
        return nullptr;
    }
    return (HUVA_Transport_Shmem_SegmentHeader *)segment->address;
}

/* Whether the header's sizes lie within what this process mapped. */
static bool HUVA_Transport_Shmem_headerFitsMapping(const QELOsapiSharedMemorySegment *segment,
                                                   const HUVA_Transport_Shmem_SegmentHeader *header)
{
    size_t userSize = segment->mappedSize - QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE;
    return header->queueOffset == sizeof(HUVA_Transport_Shmem_SegmentHeader) && header->totalSize <= userSize &&
           header->totalSize > sizeof(HUVA_Transport_Shmem_SegmentHeader);
}

bool HUVA_Transport_Shmem_queueFitsSegment(const HUVA_Transport_Shmem_SegmentHeader *header,
                                           const REDAConcurrentQueue *queue)
{
    const uintptr_t dataStart = (uintptr_t)queue->data - (uintptr_t)header;
    return queue->dataSize >= 0 && dataStart <= header->totalSize &&
           (uintptr_t)queue->dataSize <= header->totalSize - dataStart;
}

bool HUVA_Transport_Shmem_isWriterGone(const REDAConcurrentQueueState *state)
{
    return state->readUserWord != 0 && !QELOsapiProcess_exists(state->readUserWord);
}

void HUVA_Transport_Shmem_forceCommit(const REDAConcurrentQueueState *state, REDAConcurrentQueue *queue)
{
    if (state->readSlot < 0) return;
    REDAConcurrentQueue_commitWriteEA(queue, state->readSlot, state->readSize);
    int32_t slot = -1;
    void *address = nullptr;
    if (REDAConcurrentQueue_startReadEA(queue, &slot, &address, 0) > 0) REDAConcurrentQueue_finishReadEA(queue, slot);
}

void HUVA_Transport_Shmem_drainQueue(HUVA_Transport_Shmem_RecvResource *resource)
{
    /* Each round either ends or forces one slot: bounded by the slot count. */
    for (int32_t round = 0; round <= resource->queue._desc._messageCountMax + 1; ++round) {
        REDAConcurrentQueue_drain(&resource->queue, 0);
        REDAConcurrentQueueState state;
        REDAConcurrentQueue_getState(&resource->queue, &state);
        if (!state.writeInProgress || state.reservationUnderWay || !HUVA_Transport_Shmem_isWriterGone(&state))
            return;
        HUVA_Transport_Shmem_forceCommit(&state, &resource->queue);
    }
}

static QELBool HUVA_Transport_Shmem_create_recvresource_rrEA(HUVA_Transport_Plugin *plugin,
                                                             HUVA_Transport_RecvResource_t *recvResourceOut,
                                                             int32_t *portInOut, const uint8_t *multicastAddress,
                                                             int32_t)
{
    HUVA_Transport_Shmem *self = (HUVA_Transport_Shmem *)plugin;
    *recvResourceOut = nullptr;
    if (multicastAddress != nullptr) return QEL_FALSE;
    int32_t port = *portInOut;
    if (port == 0) port = ++self->portCounter;
    HUVA_Transport_Shmem_RecvResource *resource = nullptr;
    if (QELOsapiHeap_allocateStructure(&resource, struct HUVA_Transport_Shmem_RecvResource) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MALLOC_FAILURE_l,
                (unsigned long)sizeof(HUVA_Transport_Shmem_RecvResource));
        return QEL_FALSE;
    }
    resource->port = port;
    uint32_t status = 0;
    uint32_t mutexKey = HUVA_Transport_Shmem_mutexKey(&self->property, port);
    if (!QELOsapiSharedMemorySemMutex_createOrAttach(&resource->mutex, &status, mutexKey,
                                                     QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "mutex", mutexKey);
        /*
         * A mutex the system would not make (shared memory read-only, full, or no descriptor left) fails every
         * port alike, as a segment it would not make does: the plug-in is broken, so that its owner goes on without
         * it rather than trying every port in vain. A key in use is this port's alone.
         */
        if (status == QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR)
            self->broken = 1;
        QELOsapiHeap_freeStructure(resource);
        return QEL_FALSE;
    }
    bool createdMutex = status == QEL_OSAPI_SHARED_MEMORY_CREATED;
    if (!QELOsapiSharedMemorySemMutex_take(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        if (createdMutex) {
            QELOsapiSharedMemorySemMutex_delete(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
        } else {
            QELOsapiSharedMemorySemMutex_detach(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
        }
        QELOsapiHeap_freeStructure(resource);
        return QEL_FALSE;
    }
    bool quiet = false;
    bool haveSegment = false;
    int32_t queueSize = HUVA_Transport_Shmem_queueSize(&self->property);
    int32_t totalSize = queueSize + (int32_t)sizeof(HUVA_Transport_Shmem_SegmentHeader);
    uint32_t segmentKey = HUVA_Transport_Shmem_segmentKey(&self->property, port);
    uint32_t semaphoreKey = HUVA_Transport_Shmem_semaphoreKey(&self->property, port);
    do {
        if (self->property.disabled) {
            self->broken = 1;
            quiet = true;
            break;
        }
        if (queueSize < 0) break;
        if (!QELOsapiSharedMemorySegment_createOrAttach(&resource->segment, &status, segmentKey, (uint32_t)totalSize)) {
            if (status == QEL_OSAPI_SHARED_MEMORY_KEY_IN_USE) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_PORT_IN_USE_X, (unsigned)port);
                quiet = true;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "segment", segmentKey);
                self->broken = 1;
            }
            break;
        }
        haveSegment = true;
        resource->header = HUVA_Transport_Shmem_headerOf(&resource->segment);
        if (resource->header == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_s, "segment address");
            break;
        }
        HUVA_Transport_Shmem_SegmentHeader *header = resource->header;
        if (status != QEL_OSAPI_SHARED_MEMORY_CREATED) {
            /*
             * Left by an owner that is gone: reuse it when it is ours in every respect, its queue's limits
             * included. A queue of a smaller largest message opens, but refuses every sender of this owner's limits.
             */
            bool reusable = HUVA_Transport_Shmem_headerFitsMapping(&resource->segment, header) &&
                            HUVA_Transport_Shmem_is_segment_compatible(totalSize, header, self->protocolMajorVersion) &&
                            REDAConcurrentQueue_attach(&resource->queue, (char *)header + header->queueOffset) &&
                            HUVA_Transport_Shmem_queueFitsSegment(header, &resource->queue) &&
                            resource->queue._desc._messageSizeMax >= self->property.parent.message_size_max &&
                            resource->queue._desc._messageCountMax >= self->property.received_message_count_max;
            if (!reusable) {
                __atomic_fetch_add(&header->epoch, 1u, __ATOMIC_SEQ_CST);
                break;
            }
            HUVA_Transport_Shmem_drainQueue(resource);
            /*
             * The port is this owner's now, and is reached by the identity it announces: the dead owner's may differ
             * (its host id changed between the two lives).
             */
            memcpy(header->networkAddress, self->property.networkAddress, 16);
        } else {
            header->magic = HUVA_TRANSPORT_SHMEM_MAGIC;
            header->majorVersion = (uint16_t)self->protocolMajorVersion;
            header->minorVersion = HUVA_TRANSPORT_SHMEM_PROTOCOL_MINOR;
            header->queueOffset = sizeof(HUVA_Transport_Shmem_SegmentHeader);
            header->epoch = 0;
            header->totalSize = (uint32_t)totalSize;
            memcpy(header->networkAddress, self->property.networkAddress, 16);
            int32_t count = self->protocolMajorVersion == 1 ? -self->property.received_message_count_max
                                                            : self->property.received_message_count_max;
            if (!REDAConcurrentQueue_create(&resource->queue, count, self->property.parent.message_size_max,
                                            (char *)header + header->queueOffset, queueSize)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_PORT_sx, "concurrent queue init",
                        (unsigned)port);
                break;
            }
        }
        if (!QELOsapiSharedMemorySemMutex_createOrAttach(&resource->semaphore, &status, semaphoreKey,
                                                         QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "semaphore", semaphoreKey);
            if (status == QEL_OSAPI_SHARED_MEMORY_SYSTEM_ERROR)
                self->broken = 1;
            break;
        }
        *portInOut = port;
        *recvResourceOut = resource;
        if (!QELOsapiSharedMemorySemMutex_give(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        }
        return QEL_TRUE;
    } while (false);

    if (haveSegment) QELOsapiSharedMemorySegment_delete(&resource->segment);
    if (!quiet)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_PORT_sx, "recvResource", (unsigned)port);
    QELOsapiSharedMemorySemMutex_give(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    if (createdMutex) {
        QELOsapiSharedMemorySemMutex_delete(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    } else {
        QELOsapiSharedMemorySemMutex_detach(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    }
    QELOsapiHeap_freeStructure(resource);
    return QEL_FALSE;
}

static void HUVA_Transport_Shmem_destroy_recvresource_rrEA(HUVA_Transport_Plugin *,
                                                           const HUVA_Transport_RecvResource_t *recvResource)
{
    HUVA_Transport_Shmem_RecvResource *resource = (HUVA_Transport_Shmem_RecvResource *)*recvResource;
    if (resource == nullptr) return;
    uint32_t status = 0;
    bool taken = QELOsapiSharedMemorySemMutex_take(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    if (!taken)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
    if (resource->header != nullptr) __atomic_fetch_add(&resource->header->epoch, 1u, __ATOMIC_SEQ_CST);
    QELOsapiSharedMemorySegment_delete(&resource->segment);
    QELOsapiSharedMemorySemMutex_delete(&resource->semaphore, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE);
    if (taken) QELOsapiSharedMemorySemMutex_give(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    QELOsapiSharedMemorySemMutex_delete(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    QELOsapiHeap_freeStructure(resource);
}

static QELBool HUVA_Transport_Shmem_share_recvresource_rrEA(HUVA_Transport_Plugin *,
                                                            const HUVA_Transport_RecvResource_t *recvResource,
                                                            int32_t port, const uint8_t *multicastAddress, int32_t)
{
    HUVA_Transport_Shmem_RecvResource *resource = (HUVA_Transport_Shmem_RecvResource *)*recvResource;
    return (resource != nullptr && multicastAddress == nullptr && resource->port == port) ? QEL_TRUE : QEL_FALSE;
}

static QELBool HUVA_Transport_Shmem_unshare(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *, int32_t,
                                            const uint8_t *, int32_t)
{
    return QEL_TRUE;
}

static QELBool HUVA_Transport_Shmem_unshareSend(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *,
                                                const uint8_t *, int32_t, int32_t)
{
    return QEL_TRUE;
}

static const char *HUVA_Transport_Shmem_get_class_name(HUVA_Transport_Plugin *)
{
    return "shmem";
}

static QELBool HUVA_Transport_Shmem_string_to_address(HUVA_Transport_Plugin *, uint8_t *, const char *)
{
    return QEL_FALSE;
}

static QELBool HUVA_Transport_Shmem_get_receive_interfaces(HUVA_Transport_Plugin *plugin, int32_t *moreOut,
                                                           int32_t *countOut, HUVA_Transport_Interface *entries,
                                                           int32_t capacity)
{
    HUVA_Transport_Shmem *self = (HUVA_Transport_Shmem *)plugin;
    *countOut = 0;
    if (capacity < 1) {
        *moreOut = 1;
        return QEL_TRUE;
    }
    entries[0].transportClassId = HUVA_TRANSPORT_CLASSID_SHMEM;
    memcpy(entries[0].address, self->property.networkAddress, 16);
    *countOut = 1;
    *moreOut = 0;
    return QEL_TRUE;
}

static QELBool HUVA_Transport_Shmem_register_listener(HUVA_Transport_Plugin *, const HUVA_Transport_Listener *)
{
    return QEL_TRUE;
}

static QELBool HUVA_Transport_Shmem_acceptAll(void *, HUVA_Transport_UDP *, int32_t *multicastOut,
                                              const HUVA_Transport_IP_Interface_t *, const char *)
{
    if (multicastOut != nullptr) *multicastOut = 1;
    return QEL_TRUE;
}

static void HUVA_Transport_Shmem_delete(HUVA_Transport_Plugin *plugin, REDAWorker *worker)
{
    HUVA_Transport_Shmem *self = (HUVA_Transport_Shmem *)plugin;
    if (self == nullptr) return;
    if (self->udpPlugin != nullptr) {
        if (self->udpSendResource != nullptr) {
            self->udpPlugin->destroy_sendresource_srEA(self->udpPlugin, &self->udpSendResource);
        }
        self->udpPlugin->delete_plugin(self->udpPlugin, worker);
    }
    if (self->clock != nullptr && self->givenClock == nullptr) QELMonotonicClock_delete(self->clock);
    if (self->sendMutex != nullptr) QELOsapiSemaphore_delete(self->sendMutex);
    HUVA_Transport_Property_finalizeLists(&self->property.parent);
    QELOsapiHeap_freeStructure(self);
}

HUVA_Transport_Plugin *HUVA_Transport_Shmem_newI(const HUVA_Transport_Shmem_Property_t *property, QELClock *clock)
{
    HUVA_Transport_Shmem *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct HUVA_Transport_Shmem) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MALLOC_FAILURE_l, (unsigned long)sizeof(HUVA_Transport_Shmem));
        return nullptr;
    }
    HUVA_Transport_Shmem_Property_t defaults;
    if (property == nullptr) {
        HUVA_Transport_Shmem_Property_getDefault(&defaults);
        property = &defaults;
    }
    self->property = *property;
    self->parent.delete_plugin = HUVA_Transport_Shmem_delete;
    if (!HUVA_Transport_Property_copy(&self->property.parent, &property->parent)) {
        HUVA_Transport_Shmem_delete(&self->parent, nullptr);
        return nullptr;
    }
    self->parent.property = &self->property.parent;
    self->protocolMajorVersion = HUVA_TRANSPORT_SHMEM_PROTOCOL_MAJOR;
    if ((self->property.udp_debugging_port & HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT) != 0) {
        self->property.udp_debugging_port &= ~HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT;
        self->protocolMajorVersion = 1;
    }
    if (!HUVA_Transport_Shmem_Property_verify(&self->property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Invalid transport properties.");
        HUVA_Transport_Shmem_delete(&self->parent, nullptr);
        return nullptr;
    }
    self->sendMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->sendMutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "sendMutex");
        HUVA_Transport_Shmem_delete(&self->parent, nullptr);
        return nullptr;
    }
    if (self->property.enable_udp_debugging) {
        self->udpFilter = HUVA_Transport_Shmem_acceptAll;
        self->udpPlugin = HUVA_Transport_UDPv4_newI(nullptr, nullptr, &self->udpFilter, clock);
        if (self->udpPlugin == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "udpv4Xport");
            HUVA_Transport_Shmem_delete(&self->parent, nullptr);
            return nullptr;
        }
        if (!self->udpPlugin->create_sendresource_srEA(self->udpPlugin, &self->udpSendResource,
                                                       self->property.udp_debugging_address,
                                                       (int32_t)self->property.udp_debugging_port, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "UDP debugging send resource");
            HUVA_Transport_Shmem_delete(&self->parent, nullptr);
            return nullptr;
        }
    }
    self->parent.send = HUVA_Transport_Shmem_send;
    self->parent.receive_rEA = HUVA_Transport_Shmem_receive_rEA;
    self->parent.release_buffer_rEA = HUVA_Transport_Shmem_release_buffer_rEA;
    self->parent.unblock_receive_rrEA = HUVA_Transport_Shmem_unblock_receive_rrEA;
    self->parent.create_recvresource_rrEA = HUVA_Transport_Shmem_create_recvresource_rrEA;
    self->parent.destroy_recvresource_rrEA = HUVA_Transport_Shmem_destroy_recvresource_rrEA;
    self->parent.share_recvresource_rrEA = HUVA_Transport_Shmem_share_recvresource_rrEA;
    self->parent.unshare_recvresource_rrEA = HUVA_Transport_Shmem_unshare;
    self->parent.create_sendresource_srEA = HUVA_Transport_Shmem_create_sendresource_srEA;
    self->parent.destroy_sendresource_srEA = HUVA_Transport_Shmem_destroy_sendresource_srEA;
    self->parent.share_sendresource_srEA = HUVA_Transport_Shmem_share_sendresource_srEA;
    self->parent.unshare_sendresource_srEA = HUVA_Transport_Shmem_unshareSend;
    self->parent.get_class_name = HUVA_Transport_Shmem_get_class_name;
    self->parent.string_to_address = HUVA_Transport_Shmem_string_to_address;
    self->parent.get_receive_interfaces = HUVA_Transport_Shmem_get_receive_interfaces;
    self->parent.register_listener = HUVA_Transport_Shmem_register_listener;
    self->parent.delete_plugin = HUVA_Transport_Shmem_delete;
    self->givenClock = clock;
    self->clock = clock != nullptr ? clock : QELMonotonicClock_new();
    if (self->clock == nullptr)
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SHMEM_NO_CLOCK);
    return &self->parent;
}

QELBool HUVA_Transport_Shmem_isValid(HUVA_Transport_Plugin *plugin)
{
    return ((HUVA_Transport_Shmem *)plugin)->broken ? QEL_FALSE : QEL_TRUE;
}

QELBool HUVA_Transport_Shmem_check_locator_reachability(HUVA_Transport_Plugin *plugin, QELBool *reachableOut,
                                                        const uint8_t *address, int32_t port)
{
    HUVA_Transport_Shmem *self = (HUVA_Transport_Shmem *)plugin;
    *reachableOut = QEL_FALSE;
    QELOsapiSharedMemorySemMutex mutex;
    memset(&mutex, 0, sizeof(mutex));
    uint32_t status = 0;
    uint32_t mutexKey = HUVA_Transport_Shmem_mutexKey(&self->property, port);
    if (!QELOsapiSharedMemorySemMutex_attach(&mutex, &status, mutexKey, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX)) {
        if (status == QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST) return QEL_TRUE;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "mutex", mutexKey);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    bool taken = QELOsapiSharedMemorySemMutex_take(&mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    QELOsapiSharedMemorySegment segment;
    memset(&segment, 0, sizeof(segment));
    uint32_t segmentKey = HUVA_Transport_Shmem_segmentKey(&self->property, port);
    if (QELOsapiSharedMemorySegment_attach(&segment, &status, segmentKey)) {
        const HUVA_Transport_Shmem_SegmentHeader *header = HUVA_Transport_Shmem_headerOf(&segment);
        if (header == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_s, "segment address");
            ok = QEL_FALSE;
        } else if (HUVA_Transport_Shmem_is_segment_compatible(0, header, self->protocolMajorVersion)) {
            /* Judged by this plug-in's own version: the one its writers attach with, and refuse any other. */
            int32_t bits = self->property.parent.address_bit_count;
            int32_t octets = (bits < 0 ? -bits : bits) / 8;
            if (octets > 16) octets = 16;
            *reachableOut = memcmp(header->networkAddress, address, (size_t)octets) == 0 ? QEL_TRUE : QEL_FALSE;
        }
        QELOsapiSharedMemorySegment_detach(&segment);
    } else if (status != QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "segment", segmentKey);
        ok = QEL_FALSE;
    }
    if (taken) QELOsapiSharedMemorySemMutex_give(&mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    QELOsapiSharedMemorySemMutex_detach(&mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    return ok;
}
