#ifndef QEL_REDA_CONCURRENTQUEUE_H
#define QEL_REDA_CONCURRENTQUEUE_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * A queue of variable-size messages laid out inside one block of memory that
 * several processes map. Writers (serialised by the caller) reserve, fill
 * and commit; one reader takes committed messages in order and releases
 * them in any order. Each side keeps a backup of its fields so that a
 * process dying mid-update leaves a state the next user restores.
 */
#define REDA_CONCURRENT_QUEUE_HEADER_SIZE 0x30
#define REDA_CONCURRENT_QUEUE_STATE_OFFSET 0x30
#define REDA_CONCURRENT_QUEUE_BACKUP_OFFSET 0x68
#define REDA_CONCURRENT_QUEUE_ENTRIES_OFFSET 0xA0
#define REDA_CONCURRENT_QUEUE_FIXED_SIZE 168 /* header, both state blocks and the one spare entry */
#define REDA_CONCURRENT_QUEUE_ENTRY_SIZE 8
#define REDA_CONCURRENT_QUEUE_MAJOR_VERSION 2
#define REDA_CONCURRENT_QUEUE_COMPATIBLE_MAJOR_VERSION 1

struct REDAConcurrentQueueDescription {
    int32_t _capacity;
    int32_t _messageSizeMax;
    int32_t _messageCountMax;
};

/* The handle of one attached process. */
struct REDAConcurrentQueue {
    REDAConcurrentQueueDescription _desc;
    unsigned char *memory;
    QELBool swapped; /* the byte-order word is not 0 */
    uint32_t *state;
    uint32_t *backup;
    uint32_t *entries;
    unsigned char *data;
    int32_t dataSize;
    int32_t majorVersion;
};

/* A snapshot for progress checks. */
struct REDAConcurrentQueueState {
    uint32_t bytesWritten;
    uint32_t bytesReleased;
    QELBool readReady;       /* the entry at the read slot holds a committed message */
    QELBool writeInProgress; /* the entry at the read slot is reserved, not committed */
    /*
     * The read slot is the one a writer is still reserving: the writers' flag is up and their backup would give the
     * slot back. Forced then, the slot is released behind a write slot the next writer's restore takes back to it.
     */
    QELBool reservationUnderWay;
    int32_t readSize;
    int32_t readSlot; /* -1 when the read slot equals the write slot */
    uint32_t readUserWord;
    QELBool releasePending; /* a message was read and not released */
    int32_t releaseSize;
    int32_t releaseSlot; /* -1 when none is pending */
    uint32_t releaseUserWord;
};

int32_t REDAConcurrentQueue_getRequiredSize(int32_t messageSizeMax, int32_t messageCountMax, int32_t additionalBytes);
QELBool REDAConcurrentQueue_create(REDAConcurrentQueue *q, int32_t messageCountMax, int32_t messageSizeMax,
                                   void *memAddress, int32_t memAddressNumBytes);
QELBool REDAConcurrentQueue_attach(REDAConcurrentQueue *q, void *memAddress);

QELBool REDAConcurrentQueue_startWriteEA(REDAConcurrentQueue *q, int32_t *slot, void **address, int32_t messageSize,
                                         uint32_t writerWord);
/* The writer's last step once the message is copied in: the entry shows the size, the user word 0. */
void REDAConcurrentQueue_commitWriteEA(REDAConcurrentQueue *q, int32_t slot, int32_t messageSize);
/*
 * Whether the slot is still reserved with that size and writer word. A reader gives up the slot of a writer that
 * stalls too long, and the slot may hold another writer's message by the time the stalled one goes on.
 */
QELBool REDAConcurrentQueue_isReservedBy(const REDAConcurrentQueue *q, int32_t slot, int32_t messageSize,
                                         uint32_t writerWord);
/*
 * The commit of a writer whose slot may have been given up meanwhile: only while the slot still bears its word. False,
 * and nothing changed, for a slot given up.
 */
QELBool REDAConcurrentQueue_finishWriteEA(REDAConcurrentQueue *q, int32_t slot, int32_t messageSize,
                                          uint32_t writerWord);
int32_t REDAConcurrentQueue_startReadEA(REDAConcurrentQueue *q, int32_t *slot, void **address, uint32_t readerWord);
void REDAConcurrentQueue_finishReadEA(REDAConcurrentQueue *q, int32_t slot);

void REDAConcurrentQueue_getState(REDAConcurrentQueue *q, REDAConcurrentQueueState *state);
QELBool REDAConcurrentQueue_isSameState(const REDAConcurrentQueue *q, const REDAConcurrentQueueState *earlier,
                                        const REDAConcurrentQueueState *later);
void REDAConcurrentQueue_drain(REDAConcurrentQueue *q, uint32_t readerWord);

#endif
