#include "reda/ConcurrentQueueI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_CONCURRENT_QUEUE);

int64_t REDAConcurrentQueue_wrap(const REDAConcurrentQueue *q, uint32_t offset, int32_t size)
{
    int64_t start = offset;
    if (q->majorVersion == REDA_CONCURRENT_QUEUE_COMPATIBLE_MAJOR_VERSION) {
        if (start + size >= (int64_t)q->_desc._messageSizeMax + q->_desc._capacity) {
            start = 0;
        }
    } else if (((start + size + 7) & ~(int64_t)7) > q->dataSize) {
        start = 0;
    }
    /* Offsets come from the shared segment: the message must lie inside the data area. */
    if ((start & 7) != 0 || size < 0 || start + size > q->dataSize) {
        return -1;
    }
    return start;
}

void REDAConcurrentQueue_restoreWriter(REDAConcurrentQueue *q)
{
    if (REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITER_UPDATING]) != 1) {
        return;
    }
    static const int WRITER_FIELDS[] = {REDA_CQ_BYTES_WRITTEN, REDA_CQ_WRITE_OFFSET, REDA_CQ_WRITE_SLOT};
    for (int field : WRITER_FIELDS) {
        REDAConcurrentQueue_store(q, &q->state[field], REDAConcurrentQueue_load(q, &q->backup[field]));
    }
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_WRITER_UPDATING], 0);
}

/* How far the reader has given space back. */
struct REDAConcurrentQueueReleaseProgress {
    uint32_t slot;
    uint32_t bytes;
    uint32_t offset;
};

static REDAConcurrentQueueReleaseProgress REDAConcurrentQueue_releaseProgressIn(const REDAConcurrentQueue *q,
                                                                                const uint32_t *block)
{
    return {REDAConcurrentQueue_load(q, &block[REDA_CQ_RELEASE_SLOT]),
            REDAConcurrentQueue_load(q, &block[REDA_CQ_BYTES_RELEASED]),
            REDAConcurrentQueue_load(q, &block[REDA_CQ_RELEASE_OFFSET])};
}

/*
 * A reader that stops in mid-step is put back to where the step began, so while its flag is up the space its step
 * gives back is not yet the writers': they go by the backup, which holds the fields as the step found them. The flag
 * is read after the fields: a step that had already moved them had raised it.
 */
static REDAConcurrentQueueReleaseProgress REDAConcurrentQueue_loadReleaseProgress(const REDAConcurrentQueue *q)
{
    const REDAConcurrentQueueReleaseProgress progress = REDAConcurrentQueue_releaseProgressIn(q, q->state);
    if (REDAConcurrentQueue_load(q, &q->state[REDA_CQ_READER_UPDATING]) == 1) {
        return REDAConcurrentQueue_releaseProgressIn(q, q->backup);
    }
    return progress;
}

/*
 * The byte and slot counts alone let the older layout, which keeps no slack for the rounding of each message and
 * the tail a wrap skips, place a message over one not yet released: the new message must end before the oldest
 * unreleased one begins.
 */
static QELBool REDAConcurrentQueue_clearOfUnreleased(const REDAConcurrentQueue *q, uint32_t writeSlot,
                                                     uint32_t releaseSlot, uint32_t releaseOffset, int64_t offset,
                                                     int32_t messageSize)
{
    if (writeSlot == releaseSlot) {
        return QEL_TRUE; /* nothing unreleased */
    }
    const int32_t oldestLength = REDAConcurrentQueue_sizeOf(
        q, (int32_t)REDAConcurrentQueue_load(q, &REDAConcurrentQueue_entry(q, releaseSlot)[0]));
    if (oldestLength == 0) {
        return QEL_TRUE; /* a slot a dead writer left: the reader forces it, with a size only it works out */
    }
    const int64_t oldest = REDAConcurrentQueue_wrap(q, releaseOffset, oldestLength);
    if (oldest < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid release offset in queue state");
        return QEL_FALSE;
    }
    const int64_t write = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITE_OFFSET]);
    if (offset == write) {
        return write > oldest || write + messageSize <= oldest ? QEL_TRUE : QEL_FALSE;
    }
    /* Wrapped to the start: what is unreleased must all lie after the new message. */
    return write > oldest && messageSize <= oldest ? QEL_TRUE : QEL_FALSE;
}

QELBool REDAConcurrentQueue_startWriteEA(REDAConcurrentQueue *q, int32_t *slot, void **address, int32_t messageSize,
                                         uint32_t writerWord)
{
    if (messageSize > q->_desc._messageSizeMax) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "msgSize > q->_desc._messageSizeMax");
        return QEL_FALSE;
    }
    /* A committed length of 0 reads as "no message": such a message would be lost. */
    if (messageSize <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "msgSize <= 0");
        return QEL_FALSE;
    }
    REDAConcurrentQueue_restoreWriter(q);
    const uint32_t writeSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITE_SLOT]);
    const REDAConcurrentQueueReleaseProgress released = REDAConcurrentQueue_loadReleaseProgress(q);
    const uint32_t releaseSlot = released.slot;
    if (!REDAConcurrentQueue_isSlot(q, writeSlot) || !REDAConcurrentQueue_isSlot(q, releaseSlot)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid slot in queue state");
        return QEL_FALSE;
    }
    const int32_t next = REDAConcurrentQueue_nextSlot(q, writeSlot);
    uint32_t used = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_BYTES_WRITTEN]) - released.bytes;
    if (used > (uint32_t)q->_desc._capacity) {
        used = ~used;
    }
    if ((uint32_t)next == releaseSlot || (int64_t)messageSize > (int64_t)q->_desc._capacity - (int64_t)used) {
        return QEL_FALSE;
    }
    const int64_t offset = REDAConcurrentQueue_wrap(q, REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITE_OFFSET]),
                                                    messageSize);
    if (offset < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid write offset in queue state");
        return QEL_FALSE;
    }
    if (!REDAConcurrentQueue_clearOfUnreleased(q, writeSlot, releaseSlot, released.offset, offset, messageSize)) {
        return QEL_FALSE;
    }
    static const int WRITER_FIELDS[] = {REDA_CQ_BYTES_WRITTEN, REDA_CQ_WRITE_OFFSET, REDA_CQ_WRITE_SLOT};
    for (int field : WRITER_FIELDS) {
        REDAConcurrentQueue_store(q, &q->backup[field], REDAConcurrentQueue_load(q, &q->state[field]));
    }
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_WRITER_UPDATING], 1);
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_BYTES_WRITTEN],
                              REDAConcurrentQueue_load(q, &q->state[REDA_CQ_BYTES_WRITTEN]) + (uint32_t)messageSize);
    uint32_t *entry = REDAConcurrentQueue_entry(q, writeSlot);
    REDAConcurrentQueue_store(q, &entry[1], writerWord);
    REDAConcurrentQueue_store(q, &entry[0], (uint32_t)(-messageSize));
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_WRITE_OFFSET], (uint32_t)((offset + messageSize + 7) & ~(int64_t)7));
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_WRITE_SLOT], (uint32_t)next);
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_WRITER_UPDATING], 0);
    *slot = (int32_t)writeSlot;
    *address = q->data + offset;
    return QEL_TRUE;
}

void REDAConcurrentQueue_commitWriteEA(REDAConcurrentQueue *q, int32_t slot, int32_t messageSize)
{
    if (!REDAConcurrentQueue_isSlot(q, (uint32_t)slot)) {
        return;
    }
    uint32_t *entry = REDAConcurrentQueue_entry(q, (uint32_t)slot);
    REDAConcurrentQueue_store(q, &entry[1], 0);
    REDAConcurrentQueue_store(q, &entry[0], (uint32_t)messageSize); /* last: the reader takes it from here */
}

QELBool REDAConcurrentQueue_isReservedBy(const REDAConcurrentQueue *q, int32_t slot, int32_t messageSize,
                                         uint32_t writerWord)
{
    if (!REDAConcurrentQueue_isSlot(q, (uint32_t)slot) || writerWord == 0) {
        return QEL_FALSE;
    }
    const uint32_t *entry = REDAConcurrentQueue_entry(q, (uint32_t)slot);
    return REDAConcurrentQueue_load(q, &entry[1]) == writerWord &&
                   (int32_t)REDAConcurrentQueue_load(q, &entry[0]) == -messageSize
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool REDAConcurrentQueue_finishWriteEA(REDAConcurrentQueue *q, int32_t slot, int32_t messageSize,
                                          uint32_t writerWord)
{
    if (!REDAConcurrentQueue_isReservedBy(q, slot, messageSize, writerWord)) {
        return QEL_FALSE;
    }
    /*
     * The word is taken back in one step, so that a slot given up and taken by another writer since (whose word it
     * then bears, or 0 once committed or released) is never committed with this message's size: read with it, the
     * reader would lend the wrong bytes and lose its place in the data for good.
     */
    uint32_t *entry = REDAConcurrentQueue_entry(q, (uint32_t)slot);
    uint32_t expected = q->swapped ? REDAConcurrentQueue_swap(writerWord) : writerWord;
    if (!__atomic_compare_exchange_n(&entry[1], &expected, 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        return QEL_FALSE;
    }
    REDAConcurrentQueue_store(q, &entry[0], (uint32_t)messageSize); /* last: the reader takes it from here */
    return QEL_TRUE;
}
