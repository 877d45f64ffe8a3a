#include <string.h>

#include "reda/ConcurrentQueueI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_CONCURRENT_QUEUE);

static const int REDA_CQ_READER_FIELDS[] = {
    REDA_CQ_BYTES_RELEASED, REDA_CQ_RELEASE_OFFSET,   REDA_CQ_READ_OFFSET,
    REDA_CQ_RELEASE_SLOT,   REDA_CQ_READ_SLOT,        REDA_CQ_RESERVED,
    REDA_CQ_RELEASING_SLOT, REDA_CQ_RELEASING_LENGTH, REDA_CQ_RELEASING_USER_WORD};

/*
 * A restore puts back every reader field, so each step saves them all: a field the step leaves alone must come back
 * as it is now, not as an earlier step saved it (a read slot put back behind a released entry stops the reader).
 */
static void REDAConcurrentQueue_backupReader(REDAConcurrentQueue *q)
{
    for (int field : REDA_CQ_READER_FIELDS) {
        REDAConcurrentQueue_store(q, &q->backup[field], REDAConcurrentQueue_load(q, &q->state[field]));
    }
}

void REDAConcurrentQueue_restoreReader(REDAConcurrentQueue *q)
{
    if (REDAConcurrentQueue_load(q, &q->state[REDA_CQ_READER_UPDATING]) != 1) {
        return;
    }
    for (int field : REDA_CQ_READER_FIELDS) {
        REDAConcurrentQueue_store(q, &q->state[field], REDAConcurrentQueue_load(q, &q->backup[field]));
    }
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READER_UPDATING], 0);
}

static int32_t REDAConcurrentQueue_entryLength(const REDAConcurrentQueue *q, uint32_t slot)
{
    return (int32_t)REDAConcurrentQueue_load(q, &REDAConcurrentQueue_entry(q, slot)[0]);
}

/*
 * The size a slot whose length word no message can have was reserved with:
 * the bytes the writers counted less those of every other slot still held,
 * when that gives a size a message can have; else the largest message. A
 * forced slot is committed with it so that it can be read and released.
 */
static int32_t REDAConcurrentQueue_reservedSizeOf(const REDAConcurrentQueue *q, uint32_t slot, uint32_t writeSlot)
{
    int64_t held = (int64_t)(uint32_t)(REDAConcurrentQueue_load(q, &q->state[REDA_CQ_BYTES_WRITTEN]) -
                                       REDAConcurrentQueue_load(q, &q->state[REDA_CQ_BYTES_RELEASED]));
    uint32_t other = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_RELEASE_SLOT]);
    for (int32_t step = 0;
         step <= q->_desc._messageCountMax && REDAConcurrentQueue_isSlot(q, other) && other != writeSlot; ++step) {
        if (other != slot) {
            const int32_t size = REDAConcurrentQueue_sizeOf(q, REDAConcurrentQueue_entryLength(q, other));
            if (size == 0) {
                return q->_desc._messageSizeMax;
            }
            held -= size;
        }
        other = (uint32_t)REDAConcurrentQueue_nextSlot(q, other);
    }
    return (held > 0 && held <= q->_desc._messageSizeMax) ? (int32_t)held : q->_desc._messageSizeMax;
}

int32_t REDAConcurrentQueue_startReadEA(REDAConcurrentQueue *q, int32_t *slot, void **address, uint32_t readerWord)
{
    REDAConcurrentQueue_restoreReader(q);
    const uint32_t readSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_READ_SLOT]);
    const uint32_t writeSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITE_SLOT]);
    if (!REDAConcurrentQueue_isSlot(q, readSlot) || !REDAConcurrentQueue_isSlot(q, writeSlot)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid slot in queue state");
        return 0;
    }
    if (readSlot == writeSlot) {
        return 0;
    }
    const int32_t length = REDAConcurrentQueue_entryLength(q, readSlot);
    if (length < 0) {
        return 0; /* reserved, not committed yet */
    }
    if (REDAConcurrentQueue_isBadLength(q, length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid message length in queue entry");
        return 0;
    }
    const int64_t offset =
        REDAConcurrentQueue_wrap(q, REDAConcurrentQueue_load(q, &q->state[REDA_CQ_READ_OFFSET]), length);
    if (offset < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid read offset in queue state");
        return 0;
    }
    REDAConcurrentQueue_backupReader(q);
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READER_UPDATING], 1);
    REDAConcurrentQueue_store(q, &REDAConcurrentQueue_entry(q, readSlot)[1], readerWord);
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READ_OFFSET], (uint32_t)((offset + length + 7) & ~(int64_t)7));
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READ_SLOT], (uint32_t)REDAConcurrentQueue_nextSlot(q, readSlot));
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READER_UPDATING], 0);
    *slot = (int32_t)readSlot;
    *address = q->data + offset;
    return length;
}

void REDAConcurrentQueue_finishReadEA(REDAConcurrentQueue *q, int32_t slot)
{
    REDAConcurrentQueue_restoreReader(q);
    if (!REDAConcurrentQueue_isSlot(q, (uint32_t)slot)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid slot to release");
        return;
    }
    uint32_t *entry = REDAConcurrentQueue_entry(q, (uint32_t)slot);
    const int32_t length = (int32_t)REDAConcurrentQueue_load(q, &entry[0]);
    if (REDAConcurrentQueue_isBadLength(q, length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid message length in queue entry");
        return;
    }
    REDAConcurrentQueue_backupReader(q);
    REDAConcurrentQueue_store(q, &q->backup[REDA_CQ_RELEASING_SLOT], (uint32_t)slot);
    REDAConcurrentQueue_store(q, &q->backup[REDA_CQ_RELEASING_LENGTH], (uint32_t)length);
    REDAConcurrentQueue_store(q, &q->backup[REDA_CQ_RELEASING_USER_WORD], REDAConcurrentQueue_load(q, &entry[1]));
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READER_UPDATING], 1);
    REDAConcurrentQueue_store(q, &entry[0], (uint32_t)(length > 0 ? -length : length));
    REDAConcurrentQueue_store(q, &entry[1], 0);

    const uint32_t readSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_READ_SLOT]);
    uint32_t releaseSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_RELEASE_SLOT]);
    if (!REDAConcurrentQueue_isSlot(q, readSlot)) {
        /* The walk below stops at the read slot: one no entry has would never be reached. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid slot in queue state");
        REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READER_UPDATING], 0);
        return;
    }
    while (REDAConcurrentQueue_isSlot(q, releaseSlot) && releaseSlot != readSlot) {
        const int32_t released = REDAConcurrentQueue_entryLength(q, releaseSlot);
        if (released > 0) {
            break; /* read and not released yet: space comes back in order */
        }
        if (REDAConcurrentQueue_isBadLength(q, released)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid message length in queue entry");
            break;
        }
        const int32_t size = -released;
        const int64_t offset =
            REDAConcurrentQueue_wrap(q, REDAConcurrentQueue_load(q, &q->state[REDA_CQ_RELEASE_OFFSET]), size);
        if (offset < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "invalid release offset in queue state");
            break;
        }
        REDAConcurrentQueue_store(q, &q->state[REDA_CQ_RELEASE_OFFSET], (uint32_t)((offset + size + 7) & ~(int64_t)7));
        REDAConcurrentQueue_store(q, &q->state[REDA_CQ_BYTES_RELEASED],
                                  REDAConcurrentQueue_load(q, &q->state[REDA_CQ_BYTES_RELEASED]) + (uint32_t)size);
        releaseSlot = (uint32_t)REDAConcurrentQueue_nextSlot(q, releaseSlot);
        REDAConcurrentQueue_store(q, &q->state[REDA_CQ_RELEASE_SLOT], releaseSlot);
    }
    REDAConcurrentQueue_store(q, &q->state[REDA_CQ_READER_UPDATING], 0);
}

void REDAConcurrentQueue_getState(REDAConcurrentQueue *q, REDAConcurrentQueueState *state)
{
    REDAConcurrentQueue_restoreReader(q);
    memset(state, 0, sizeof(*state));
    /*
     * The writers' flag is read before the slots and again after the entry: a writer that died in mid-reservation
     * left it up until the restore that takes its write slot back, and one that raised it meanwhile is seen too.
     */
    const bool writerUpdating = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITER_UPDATING]) == 1;
    state->bytesWritten = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_BYTES_WRITTEN]);
    state->bytesReleased = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_BYTES_RELEASED]);
    const uint32_t readSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_READ_SLOT]);
    const uint32_t writeSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITE_SLOT]);
    const uint32_t releaseSlot = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_RELEASE_SLOT]);
    state->readSlot = -1;
    state->releaseSlot = -1;
    if (REDAConcurrentQueue_isSlot(q, readSlot) && REDAConcurrentQueue_isSlot(q, writeSlot) && readSlot != writeSlot) {
        const int32_t length = REDAConcurrentQueue_entryLength(q, readSlot);
        state->readReady = (length > 0) ? QEL_TRUE : QEL_FALSE;
        state->writeInProgress = (length < 0) ? QEL_TRUE : QEL_FALSE;
        const bool stillUpdating = REDAConcurrentQueue_load(q, &q->state[REDA_CQ_WRITER_UPDATING]) == 1;
        state->reservationUnderWay = (state->writeInProgress && (writerUpdating || stillUpdating) &&
                                      REDAConcurrentQueue_load(q, &q->backup[REDA_CQ_WRITE_SLOT]) == readSlot)
                                         ? QEL_TRUE
                                         : QEL_FALSE;
        state->readSize = REDAConcurrentQueue_sizeOf(q, length);
        if (state->writeInProgress && state->readSize == 0) {
            state->readSize = REDAConcurrentQueue_reservedSizeOf(q, readSlot, writeSlot);
        }
        state->readSlot = (int32_t)readSlot;
        state->readUserWord = REDAConcurrentQueue_load(q, &REDAConcurrentQueue_entry(q, readSlot)[1]);
    }
    if (REDAConcurrentQueue_isSlot(q, releaseSlot) && REDAConcurrentQueue_isSlot(q, readSlot) &&
        releaseSlot != readSlot) {
        const int32_t length = REDAConcurrentQueue_entryLength(q, releaseSlot);
        state->releasePending = QEL_TRUE;
        state->releaseSize = REDAConcurrentQueue_sizeOf(q, length);
        state->releaseSlot = (int32_t)releaseSlot;
        state->releaseUserWord = REDAConcurrentQueue_load(q, &REDAConcurrentQueue_entry(q, releaseSlot)[1]);
    }
}

QELBool REDAConcurrentQueue_isSameState(const REDAConcurrentQueue *, const REDAConcurrentQueueState *earlier,
                                        const REDAConcurrentQueueState *later)
{
    return later->writeInProgress && earlier->bytesReleased == later->bytesReleased &&
           earlier->readSlot == later->readSlot;
}

void REDAConcurrentQueue_drain(REDAConcurrentQueue *q, uint32_t readerWord)
{
    REDAConcurrentQueue_restoreReader(q);
    /* Bounded by the slot count: corrupted state cannot keep the loop going. */
    for (int64_t round = 0; round <= 2 * (int64_t)q->_desc._messageCountMax + 2; ++round) {
        REDAConcurrentQueueState state;
        REDAConcurrentQueue_getState(q, &state);
        int32_t pending = q->_desc._messageCountMax + 1;
        while (state.releasePending && pending-- > 0) {
            REDAConcurrentQueue_finishReadEA(q, state.releaseSlot);
            REDAConcurrentQueue_getState(q, &state);
        }
        if (!state.readReady) {
            return;
        }
        int32_t slot = -1;
        void *address = nullptr;
        if (REDAConcurrentQueue_startReadEA(q, &slot, &address, readerWord) == 0) {
            return;
        }
        REDAConcurrentQueue_finishReadEA(q, slot);
    }
}
