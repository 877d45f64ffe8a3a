#ifndef QEL_REDA_CONCURRENTQUEUEI_H
#define QEL_REDA_CONCURRENTQUEUEI_H

#include "log/CommonMessages.h"
#include "reda/ConcurrentQueue.h"
#include "reda/REDALog.h"

/* Word indexes in a state block. */
enum {
    REDA_CQ_WRITER_UPDATING = 0,
    REDA_CQ_READER_UPDATING = 1,
    REDA_CQ_BYTES_WRITTEN = 2,
    REDA_CQ_BYTES_RELEASED = 3,
    REDA_CQ_RELEASE_OFFSET = 4,
    REDA_CQ_READ_OFFSET = 5,
    REDA_CQ_WRITE_OFFSET = 6,
    REDA_CQ_RELEASE_SLOT = 7,
    REDA_CQ_READ_SLOT = 8,
    REDA_CQ_WRITE_SLOT = 9,
    REDA_CQ_RESERVED = 10,
    REDA_CQ_RELEASING_SLOT = 11,
    REDA_CQ_RELEASING_LENGTH = 12,
    REDA_CQ_RELEASING_USER_WORD = 13,
};

/* Word indexes in the header. */
enum {
    REDA_CQ_HEADER_BYTE_ORDER = 1,
    REDA_CQ_HEADER_DATA_SIZE = 2,
    REDA_CQ_HEADER_STATE_OFFSET = 3,
    REDA_CQ_HEADER_BACKUP_OFFSET = 4,
    REDA_CQ_HEADER_ENTRIES_OFFSET = 5,
    REDA_CQ_HEADER_DATA_OFFSET = 6,
    REDA_CQ_HEADER_INTEGER_SIZE = 7,
    REDA_CQ_HEADER_CAPACITY = 8,
    REDA_CQ_HEADER_MESSAGE_SIZE_MAX = 9,
    REDA_CQ_HEADER_MESSAGE_COUNT_MAX = 10,
};

inline uint32_t REDAConcurrentQueue_swap(uint32_t value)
{
    return __builtin_bswap32(value);
}

/* Shared words are read and written whole, in order, as the other process sees them. */
inline uint32_t REDAConcurrentQueue_load(const REDAConcurrentQueue *q, const uint32_t *word)
{
    const uint32_t value = __atomic_load_n(word, __ATOMIC_SEQ_CST);
    return q->swapped ? REDAConcurrentQueue_swap(value) : value;
}

inline void REDAConcurrentQueue_store(const REDAConcurrentQueue *q, uint32_t *word, uint32_t value)
{
    __atomic_store_n(word, q->swapped ? REDAConcurrentQueue_swap(value) : value, __ATOMIC_SEQ_CST);
}

inline int32_t REDAConcurrentQueue_nextSlot(const REDAConcurrentQueue *q, uint32_t slot)
{
    return (slot == (uint32_t)q->_desc._messageCountMax) ? 0 : (int32_t)slot + 1;
}

inline uint32_t *REDAConcurrentQueue_entry(const REDAConcurrentQueue *q, uint32_t slot)
{
    return q->entries + 2u * slot;
}

int64_t REDAConcurrentQueue_overhead(int64_t messageSizeMax, int64_t messageCountMax);
/* Where a message of that size starts, given the next free offset; -1 when the area cannot hold it. */
int64_t REDAConcurrentQueue_wrap(const REDAConcurrentQueue *q, uint32_t offset, int32_t size);
/* Repairs the side's fields after a process stopped in mid-update. */
void REDAConcurrentQueue_restoreWriter(REDAConcurrentQueue *q);
void REDAConcurrentQueue_restoreReader(REDAConcurrentQueue *q);
/* A length read from the segment that no message can have. */
inline QELBool REDAConcurrentQueue_isBadLength(const REDAConcurrentQueue *q, int32_t length)
{
    return length == 0 || length < -q->_desc._messageSizeMax || length > q->_desc._messageSizeMax;
}

/* The size a length word gives a slot, reserved (negative) or committed; 0 for a length no message can have. */
inline int32_t REDAConcurrentQueue_sizeOf(const REDAConcurrentQueue *q, int32_t length)
{
    if (REDAConcurrentQueue_isBadLength(q, length)) {
        return 0;
    }
    return length < 0 ? -length : length;
}

/* A slot number read from the segment names one of the entries. */
inline QELBool REDAConcurrentQueue_isSlot(const REDAConcurrentQueue *q, uint32_t slot)
{
    return slot <= (uint32_t)q->_desc._messageCountMax;
}

#endif
