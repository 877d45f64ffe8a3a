#ifndef QEL_TRANSPORT_SHMEMI_H
#define QEL_TRANSPORT_SHMEMI_H

#include "osapi/SharedMemory.h"
#include "osapi/Semaphore.h"
#include "reda/ConcurrentQueue.h"
#include "transport/Shmem.h"
#include "transport/Udp.h"

struct HUVA_Transport_Shmem {
    HUVA_Transport_Plugin parent;
    HUVA_Transport_Shmem_Property_t property;
    QELClock *givenClock;
    QELClock *clock;
    QELOsapiSemaphore *sendMutex;
    int32_t portCounter;
    HUVA_Transport_InterfaceFilter udpFilter;
    HUVA_Transport_Plugin *udpPlugin;
    HUVA_Transport_SendResource_t udpSendResource;
    int32_t protocolMajorVersion;
    int32_t broken;
};

struct HUVA_Transport_Shmem_RecvResource {
    int32_t port;
    QELOsapiSharedMemorySemMutex mutex;
    QELOsapiSharedMemorySemMutex semaphore;
    QELOsapiSharedMemorySegment segment;
    HUVA_Transport_Shmem_SegmentHeader *header;
    REDAConcurrentQueue queue;
    volatile int32_t unblockRequested;
};

struct HUVA_Transport_Shmem_SendResource {
    int32_t port;
    QELOsapiSharedMemorySemMutex mutex;
    QELOsapiSharedMemorySemMutex semaphore;
    QELOsapiSharedMemorySegment segment;
    HUVA_Transport_Shmem_SegmentHeader *header;
    REDAConcurrentQueue queue;
    uint32_t epoch;
    int32_t attached;
    int32_t sendCount;
};

QELBool HUVA_Transport_Shmem_is_segment_compatible(int32_t neededSize, const HUVA_Transport_Shmem_SegmentHeader *header,
                                                   int32_t protocolMajorVersion);
QELBool HUVA_Transport_Shmem_decrease_send_resource_send_count(HUVA_Transport_Shmem *self,
                                                               HUVA_Transport_Shmem_SendResource *resource);
/*
 * Whether the pending slot of a snapshot was left by a writer that is gone. A writer clears its word just before it
 * stores the length: a cleared word is a commit under way, not a dead writer (forced then, the slot would be read
 * and released, and the length stored after it would mark it read again behind the release slot, stopping the
 * queue for good). A writer that dies right there is found by the receive's watch of a slot that stays pending.
 */
bool HUVA_Transport_Shmem_isWriterGone(const REDAConcurrentQueueState *state);
void HUVA_Transport_Shmem_forceCommit(const REDAConcurrentQueueState *state, REDAConcurrentQueue *queue);
void HUVA_Transport_Shmem_drainQueue(HUVA_Transport_Shmem_RecvResource *resource);
/*
 * Whether an attached queue's data area, as its own header gives it, ends within the segment, whose size the caller
 * has checked against the mapping: the queue header is another process's word, and the queue's bounds checks only
 * know its own sizes.
 */
bool HUVA_Transport_Shmem_queueFitsSegment(const HUVA_Transport_Shmem_SegmentHeader *header,
                                           const REDAConcurrentQueue *queue);
/* The area the queue needs and the whole segment's size. */
int32_t HUVA_Transport_Shmem_queueSize(const HUVA_Transport_Shmem_Property_t *property);

#endif
