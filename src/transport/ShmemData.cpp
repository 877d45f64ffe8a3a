#include <string.h>

#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "osapi/Process.h"
#include "osapi/Thread.h"
#include "reda/Worker.h"
#include "transport/ShmemI.h"
#include "transport/TransportLog.h"

/* The shared-memory data path: writers attach to a port's segment, copy in and signal; the reader lends slots. */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_SHMEM);

static const char *HUVA_Transport_Shmem_workerName(REDAWorker *worker)
{
    const char *name = worker != nullptr ? REDAWorker_getName(worker) : nullptr;
    return name != nullptr ? name : "";
}

static void HUVA_Transport_Shmem_detachWriter(HUVA_Transport_Shmem_SendResource *resource)
{
    QELOsapiSharedMemorySegment_detach(&resource->segment);
    QELOsapiSharedMemorySemMutex_detach(&resource->semaphore, QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE);
    QELOsapiSharedMemorySemMutex_detach(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    memset(&resource->segment, 0, sizeof(resource->segment));
    memset(&resource->semaphore, 0, sizeof(resource->semaphore));
    memset(&resource->mutex, 0, sizeof(resource->mutex));
    resource->header = nullptr;
    resource->attached = 0;
}

static QELBool HUVA_Transport_Shmem_attach_writer(HUVA_Transport_Shmem *self, HUVA_Transport_Shmem_SendResource *resource,
                                                  int32_t port)
{
    uint32_t status = 0;
    uint32_t mutexKey = HUVA_Transport_Shmem_mutexKey(&self->property, port);
    if (!QELOsapiSharedMemorySemMutex_attach(&resource->mutex, &status, mutexKey, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX)) {
        if (status != QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "mutex", mutexKey);
        }
        return QEL_FALSE;
    }
    if (!QELOsapiSharedMemorySemMutex_take(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        QELOsapiSharedMemorySemMutex_detach(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
        return QEL_FALSE;
    }
    bool ok = false;
    uint32_t segmentKey = HUVA_Transport_Shmem_segmentKey(&self->property, port);
    uint32_t semaphoreKey = HUVA_Transport_Shmem_semaphoreKey(&self->property, port);
    if (!QELOsapiSharedMemorySegment_attach(&resource->segment, &status, segmentKey)) {
        if (status != QEL_OSAPI_SHARED_MEMORY_KEY_DOES_NOT_EXIST) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "segment", segmentKey);
        }
        QELOsapiSharedMemorySemMutex_give(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
        QELOsapiSharedMemorySemMutex_detach(&resource->mutex, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
        return QEL_FALSE;
    }
    /*
     * A segment its receiver gave up lives on while other writers still map it: written to, it would take messages
     * that nobody reads. No receiver is there until a new owner takes the port.
     */
    if (!QELOsapiSharedMemorySegment_isOwned(segmentKey)) {
        QELOsapiSharedMemorySemMutex_give(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
        HUVA_Transport_Shmem_detachWriter(resource);
        return QEL_FALSE;
    }
    HUVA_Transport_Shmem_SegmentHeader *header = (HUVA_Transport_Shmem_SegmentHeader *)resource->segment.address;
    size_t userSize = resource->segment.mappedSize > QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE
                          ? resource->segment.mappedSize - QEL_OSAPI_SHARED_MEMORY_HEADER_SIZE
                          : 0;
    do {
        if (header == nullptr || userSize < sizeof(*header)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_s, "segment address");
            break;
        }
        /* The header's own sizes must stay within the mapping before anything is read through them. */
        if (!HUVA_Transport_Shmem_is_segment_compatible(0, header, self->protocolMajorVersion) ||
            header->queueOffset != sizeof(*header) || header->totalSize > userSize) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INCOMPATIBLE_PROTOCOL);
            break;
        }
        if (!REDAConcurrentQueue_attach(&resource->queue, (char *)header + header->queueOffset) ||
            !HUVA_Transport_Shmem_queueFitsSegment(header, &resource->queue)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_s, "unable to attach");
            break;
        }
        if (resource->queue._desc._messageSizeMax < self->property.parent.message_size_max) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_MESSAGE_SIZE_dd,
                    resource->queue._desc._messageSizeMax, self->property.parent.message_size_max);
            break;
        }
        resource->header = header;
        resource->epoch = __atomic_load_n(&header->epoch, __ATOMIC_SEQ_CST);
        if (!QELOsapiSharedMemorySemMutex_attach(&resource->semaphore, &status, semaphoreKey,
                                                 QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SHMEM_INIT_RESOURCE_sx, "semaphore", semaphoreKey);
            break;
        }
        ok = true;
    } while (false);
    QELOsapiSharedMemorySemMutex_give(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
    if (!ok) {
        HUVA_Transport_Shmem_detachWriter(resource);
        return QEL_FALSE;
    }
    resource->port = port;
    resource->attached = 1;
    return QEL_TRUE;
}

QELBool HUVA_Transport_Shmem_decrease_send_resource_send_count(HUVA_Transport_Shmem *self,
                                                               HUVA_Transport_Shmem_SendResource *resource)
{
    if (QELOsapiSemaphore_take(self->sendMutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) return QEL_FALSE;
    --resource->sendCount;
    return QELOsapiSemaphore_give(self->sendMutex) == QEL_OSAPI_SEMAPHORE_STATUS_OK ? QEL_TRUE : QEL_FALSE;
}

QELBool HUVA_Transport_Shmem_create_sendresource_srEA(HUVA_Transport_Plugin *plugin,
                                                      HUVA_Transport_SendResource_t *sendResourceOut,
                                                      const uint8_t *destination, int32_t port, int32_t)
{
    HUVA_Transport_Shmem *self = (HUVA_Transport_Shmem *)plugin;
    *sendResourceOut = nullptr;
    if (HUVA_Transport_Address_isMulticast(destination)) return QEL_FALSE;
    HUVA_Transport_Shmem_SendResource *resource = nullptr;
    if (QELOsapiHeap_allocateStructure(&resource, struct HUVA_Transport_Shmem_SendResource) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MALLOC_FAILURE_l,
                (unsigned long)sizeof(HUVA_Transport_Shmem_SendResource));
        return QEL_FALSE;
    }
    resource->port = port;
    QELOsapiSemaphore_take(self->sendMutex, nullptr);
    HUVA_Transport_Shmem_attach_writer(self, resource, port); /* a receiver not there yet is retried by send */
    QELOsapiSemaphore_give(self->sendMutex);
    *sendResourceOut = resource;
    return QEL_TRUE;
}

void HUVA_Transport_Shmem_destroy_sendresource_srEA(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *sendResource)
{
    HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)*sendResource;
    if (resource == nullptr) return;
    if (resource->attached) HUVA_Transport_Shmem_detachWriter(resource);
    QELOsapiHeap_freeStructure(resource);
}

QELBool HUVA_Transport_Shmem_share_sendresource_srEA(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *sendResource,
                                                     const uint8_t *destination, int32_t port, int32_t)
{
    HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)*sendResource;
    if (resource == nullptr || HUVA_Transport_Address_isMulticast(destination)) return QEL_FALSE;
    return resource->port == port ? QEL_TRUE : QEL_FALSE;
}

QELBool HUVA_Transport_Shmem_send(HUVA_Transport_Plugin *plugin, const HUVA_Transport_SendResource_t *sendResource,
                                  const uint8_t *, int32_t, int32_t, const HUVA_Transport_Buffer *buffers,
                                  int32_t bufferCount, REDAWorker *worker)
{
    HUVA_Transport_Shmem *self = (HUVA_Transport_Shmem *)plugin;
    HUVA_Transport_Shmem_SendResource *resource = (HUVA_Transport_Shmem_SendResource *)*sendResource;
    if (resource == nullptr || bufferCount < 0 || (bufferCount > 0 && buffers == nullptr)) return QEL_FALSE;
    if (self->udpPlugin != nullptr &&
        !self->udpPlugin->send(self->udpPlugin, &self->udpSendResource, self->property.udp_debugging_address,
                               (int32_t)self->property.udp_debugging_port, 0, buffers, bufferCount, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "send to UDP debugging address");
    }
    QELOsapiSemaphore_take(self->sendMutex, nullptr);
    if (!resource->attached ||
        __atomic_load_n(&resource->header->epoch, __ATOMIC_SEQ_CST) != resource->epoch) {
        if (resource->attached) {
            if (resource->sendCount > 0) {
                QELOsapiSemaphore_give(self->sendMutex);
                return QEL_FALSE;
            }
            HUVA_Transport_Shmem_detachWriter(resource);
        }
        if (!HUVA_Transport_Shmem_attach_writer(self, resource, resource->port)) {
            QELOsapiSemaphore_give(self->sendMutex);
            return QEL_FALSE;
        }
    }
    ++resource->sendCount;
    QELOsapiSemaphore_give(self->sendMutex);

    int64_t total = 0;
    for (int32_t i = 0; i < bufferCount; ++i) {
        if (buffers[i].length < 0) total = -1;
        if (total >= 0) total += buffers[i].length;
    }
    QELBool result = QEL_FALSE;
    if (total > 0 && total <= resource->queue._desc._messageSizeMax) {
        uint32_t status = 0;
        int32_t slot = -1;
        void *address = nullptr;
        QELBool reserved = QEL_FALSE;
        const uint32_t writerWord = QELOsapiProcess_getId();
        if (QELOsapiSharedMemorySemMutex_take(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX)) {
            reserved = REDAConcurrentQueue_startWriteEA(&resource->queue, &slot, &address, (int32_t)total, writerWord);
            QELOsapiSharedMemorySemMutex_give(&resource->mutex, &status, QEL_OSAPI_SHARED_MEMORY_KIND_MUTEX);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        }
        if (reserved) {
            /*
             * A reader gives up the slot of a writer that stalls past the allowed duration (a process stopped
             * mid-message): one whose slot is no longer its own neither copies nor commits, and reports the message
             * as not sent.
             */
            if (REDAConcurrentQueue_isReservedBy(&resource->queue, slot, (int32_t)total, writerWord)) {
                char *out = (char *)address;
                for (int32_t i = 0; i < bufferCount; ++i) {
                    memcpy(out, buffers[i].pointer, (size_t)buffers[i].length);
                    out += buffers[i].length;
                }
                result = REDAConcurrentQueue_finishWriteEA(&resource->queue, slot, (int32_t)total, writerWord);
            }
            if (!result) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_FAILURE_s, "send: the slot was given up meanwhile");
            }
        } else {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_SHMEM_QUEUE_FULL_xdd, (unsigned)resource->port,
                    self->property.received_message_count_max, self->property.receive_buffer_size);
        }
        if ((self->property.parent.properties_bitmap & HUVA_TRANSPORT_PROPERTY_BIT_POLLED) == 0) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_SIGNALLING_sX, HUVA_Transport_Shmem_workerName(worker),
                    (unsigned)resource->port);
            if (!QELOsapiSharedMemorySemMutex_give(&resource->semaphore, &status,
                                                   QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
                result = QEL_FALSE;
            }
        }
    }
    if (!HUVA_Transport_Shmem_decrease_send_resource_send_count(self, resource)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "decrease send resource count");
        result = QEL_FALSE;
    }
    return result;
}

/* Milliseconds between two times, the fraction converted as the millisecond clocks count. */
static int64_t HUVA_Transport_Shmem_elapsedMillisec(const QELNtpTime *from, const QELNtpTime *to)
{
    int64_t seconds = (int64_t)to->sec - from->sec;
    uint32_t fraction = to->frac - from->frac;
    if (to->frac < from->frac) --seconds;
    uint32_t ms = (fraction - fraction / 128 - fraction / 64 + 0x200000u) >> 22;
    return seconds * 1000 + ms;
}

int32_t HUVA_Transport_Shmem_receive_rEA(HUVA_Transport_Plugin *plugin, HUVA_Transport_Message *message,
                                         const HUVA_Transport_Buffer *, const HUVA_Transport_RecvResource_t *recvResource,
                                         REDAWorker *worker)
{
    HUVA_Transport_Shmem *self = (HUVA_Transport_Shmem *)plugin;
    HUVA_Transport_Shmem_RecvResource *resource = (HUVA_Transport_Shmem_RecvResource *)*recvResource;
    message->buffer.length = 0;
    message->buffer.pointer = nullptr;
    message->loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
    if (resource == nullptr) return 0;
    bool polled = (self->property.parent.properties_bitmap & HUVA_TRANSPORT_PROPERTY_BIT_POLLED) != 0;
    const char *dataStart = (const char *)resource->queue.data;
    const char *dataEnd = dataStart + resource->queue.dataSize;
    REDAConcurrentQueueState remembered;
    QELNtpTime rememberedTime = {0, 0};
    bool watching = false;
    for (;;) {
        int32_t slot = -1;
        void *address = nullptr;
        int32_t length = REDAConcurrentQueue_startReadEA(&resource->queue, &slot, &address, 0);
        if (length > 0) {
            /* Lend only what lies inside the queue's data area. */
            if ((const char *)address < dataStart || (const char *)address + length > dataEnd) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SHMEM_BAD_SLOT_d, length);
                REDAConcurrentQueue_finishReadEA(&resource->queue, slot);
                continue;
            }
            message->buffer.pointer = (char *)address;
            message->buffer.length = length;
            message->loanToken = slot;
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_SHMEM_RECEIVED_sd,
                    HUVA_Transport_Shmem_workerName(worker), length);
            return 1;
        }
        REDAConcurrentQueueState state;
        REDAConcurrentQueue_getState(&resource->queue, &state);
        /*
         * A slot still being reserved is not forced, nor watched: its writer is about to finish and signal, or died
         * before finishing, and then the next writer gives the slot back and signals after its own message.
         */
        bool pending = state.writeInProgress != 0 && !state.reservationUnderWay;
        if (pending) {
            if (HUVA_Transport_Shmem_isWriterGone(&state)) {
                HUVA_Transport_Shmem_forceCommit(&state, &resource->queue);
                watching = false;
                continue;
            }
            QELNtpTime now = {0, 0};
            bool haveTime = self->clock != nullptr && self->clock->getTime(self->clock, &now);
            if (!watching || !REDAConcurrentQueue_isSameState(&resource->queue, &remembered, &state)) {
                remembered = state;
                rememberedTime = now;
                watching = true;
            } else if (haveTime && HUVA_Transport_Shmem_elapsedMillisec(&rememberedTime, &now) >
                                       (int64_t)self->property.maxAllowedWriterDurationMillisec) {
                HUVA_Transport_Shmem_forceCommit(&state, &resource->queue);
                watching = false;
                continue;
            }
        } else {
            watching = false;
        }
        if (__atomic_load_n(&resource->unblockRequested, __ATOMIC_ACQUIRE) != 0 || polled) return 1;
        if (pending && self->clock != nullptr) {
            /*
             * A writer is mid-message: its give after the commit wakes this wait at once. The wait ends no later
             * than the moment the watch above would force the slot, so that a writer that died or stalls
             * mid-message is still found, without waking at a fixed pace meanwhile.
             */
            QELNtpTime now = {0, 0};
            int64_t elapsed = self->clock->getTime(self->clock, &now)
                                  ? HUVA_Transport_Shmem_elapsedMillisec(&rememberedTime, &now)
                                  : 0;
            int64_t remaining = (int64_t)self->property.maxAllowedWriterDurationMillisec - elapsed;
            uint32_t status = 0;
            if (!QELOsapiSharedMemorySemMutex_takeWithin(&resource->semaphore, &status,
                                                         QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE,
                                                         (remaining > 0 ? remaining + 1 : 1) * 1000) &&
                status != QEL_OSAPI_SHARED_MEMORY_TIMED_OUT) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
                return 0;
            }
            continue;
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_BLOCKING_sX, HUVA_Transport_Shmem_workerName(worker),
                (unsigned)resource->port);
        uint32_t status = 0;
        if (!QELOsapiSharedMemorySemMutex_take(&resource->semaphore, &status,
                                               QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
            return 0;
        }
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, HUVA_TRANSPORT_LOG_WOKE_UP_s, HUVA_Transport_Shmem_workerName(worker));
    }
}

void HUVA_Transport_Shmem_release_buffer_rEA(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *recvResource,
                                             HUVA_Transport_Message *message, REDAWorker *)
{
    HUVA_Transport_Shmem_RecvResource *resource = (HUVA_Transport_Shmem_RecvResource *)*recvResource;
    if (resource == nullptr || message == nullptr || message->loanToken == HUVA_TRANSPORT_LOAN_TOKEN_NONE) return;
    REDAConcurrentQueue_finishReadEA(&resource->queue, message->loanToken);
    message->loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
}

QELBool HUVA_Transport_Shmem_unblock_receive_rrEA(HUVA_Transport_Plugin *, const HUVA_Transport_RecvResource_t *recvResource,
                                                  REDAWorker *worker)
{
    HUVA_Transport_Shmem_RecvResource *resource = (HUVA_Transport_Shmem_RecvResource *)*recvResource;
    if (resource == nullptr) return QEL_FALSE;
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_SIGNALLING_sX, HUVA_Transport_Shmem_workerName(worker),
            (unsigned)resource->port);
    __atomic_store_n(&resource->unblockRequested, 1, __ATOMIC_RELEASE);
    uint32_t status = 0;
    return QELOsapiSharedMemorySemMutex_give(&resource->semaphore, &status,
                                             QEL_OSAPI_SHARED_MEMORY_KIND_BINARY_SEMAPHORE);
}
