#include <stdio.h>
#include <string.h>

#include "reda/ConcurrentQueueI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_CONCURRENT_QUEUE);

static const char *const REDA_CQ_ALIGNMENT_TEXT =
    "!((((QEL_UINT32)(memAddress)) % (QEL_UINT32) (sizeof(struct REDAConcurrentQueueStructToDetermineAlignment))) "
    "== 0)";

int64_t REDAConcurrentQueue_overhead(int64_t messageSizeMax, int64_t messageCountMax)
{
    return (15 * messageCountMax + messageSizeMax + 182) & ~(int64_t)7;
}

int32_t REDAConcurrentQueue_getRequiredSize(int32_t messageSizeMax, int32_t messageCountMax, int32_t additionalBytes)
{
    const int64_t size = (int64_t)additionalBytes + REDAConcurrentQueue_overhead(messageSizeMax, messageCountMax);
    return (size > INT32_MAX) ? INT32_MAX : (int32_t)size;
}

static QELBool REDAConcurrentQueue_isAligned(const void *memAddress)
{
    return ((uintptr_t)memAddress % sizeof(uint32_t)) == 0;
}

QELBool REDAConcurrentQueue_create(REDAConcurrentQueue *q, int32_t messageCountMax, int32_t messageSizeMax,
                                   void *memAddress, int32_t memAddressNumBytes)
{
    if (q == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "q == ((void *)0)");
        return QEL_FALSE;
    }
    if (memAddress == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "memAddress == ((void *)0)");
        return QEL_FALSE;
    }
    if (messageSizeMax <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "messageSizeMax <= 0");
        return QEL_FALSE;
    }
    const QELBool compatible = (messageCountMax < 0);
    const int64_t count = compatible ? -(int64_t)messageCountMax : messageCountMax;
    if (count <= 0 || count > INT32_MAX / 16) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "messageCountMax <= 0");
        return QEL_FALSE;
    }
    const int64_t overhead = REDAConcurrentQueue_overhead(messageSizeMax, count);
    if ((int64_t)memAddressNumBytes <= overhead) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "memAddressNumBytes <= concurrentQueueOverhead");
        return QEL_FALSE;
    }
    if (!REDAConcurrentQueue_isAligned(memAddress)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, REDA_CQ_ALIGNMENT_TEXT);
        return QEL_FALSE;
    }
    unsigned char *memory = (unsigned char *)memAddress;
    memset(memory, 0, REDA_CONCURRENT_QUEUE_ENTRIES_OFFSET); /* header and both state blocks */
    uint32_t *header = (uint32_t *)memory;
    const uint32_t words[] = {
        0,
        0,
        (uint32_t)(memAddressNumBytes - REDA_CONCURRENT_QUEUE_FIXED_SIZE - REDA_CONCURRENT_QUEUE_ENTRY_SIZE * count),
        REDA_CONCURRENT_QUEUE_STATE_OFFSET,
        REDA_CONCURRENT_QUEUE_BACKUP_OFFSET,
        REDA_CONCURRENT_QUEUE_ENTRIES_OFFSET,
        (uint32_t)(REDA_CONCURRENT_QUEUE_FIXED_SIZE + REDA_CONCURRENT_QUEUE_ENTRY_SIZE * count),
        (uint32_t)sizeof(int32_t),
        (uint32_t)(memAddressNumBytes - overhead),
        (uint32_t)messageSizeMax,
        (uint32_t)count,
        0,
    };
    memcpy(header, words, sizeof(words));
    memory[0] = 'C';
    memory[1] = 'Q';
    memory[2] = compatible ? REDA_CONCURRENT_QUEUE_COMPATIBLE_MAJOR_VERSION : REDA_CONCURRENT_QUEUE_MAJOR_VERSION;
    memory[3] = 0;
    return REDAConcurrentQueue_attach(q, memAddress);
}

QELBool REDAConcurrentQueue_attach(REDAConcurrentQueue *q, void *memAddress)
{
    if (q == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "q == ((void *)0)");
        return QEL_FALSE;
    }
    if (memAddress == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "memAddress == ((void *)0)");
        return QEL_FALSE;
    }
    if (!REDAConcurrentQueue_isAligned(memAddress)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, REDA_CQ_ALIGNMENT_TEXT);
        return QEL_FALSE;
    }
    unsigned char *memory = (unsigned char *)memAddress;
    if (memory[0] == 'D' && memory[1] == 'Q') {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "attach. Queue has been unlinked.\n");
        return QEL_FALSE;
    }
    if (memory[0] != 'C' || memory[1] != 'Q') {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "attach. Invalid signature detected.\n");
        return QEL_FALSE;
    }
    if (memory[2] != REDA_CONCURRENT_QUEUE_MAJOR_VERSION && memory[2] != REDA_CONCURRENT_QUEUE_COMPATIBLE_MAJOR_VERSION) {
        char text[96];
        snprintf(text, sizeof(text), "attach. Incompatible major version. Expected %d or %d, found %d.\n",
                 REDA_CONCURRENT_QUEUE_MAJOR_VERSION, REDA_CONCURRENT_QUEUE_COMPATIBLE_MAJOR_VERSION, (int)memory[2]);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, text);
        return QEL_FALSE;
    }
    REDAConcurrentQueue handle = {};
    uint32_t *header = (uint32_t *)memory;
    handle.memory = memory;
    handle.swapped = (header[REDA_CQ_HEADER_BYTE_ORDER] != 0) ? QEL_TRUE : QEL_FALSE;
    const uint32_t storedIntegerSize = header[REDA_CQ_HEADER_INTEGER_SIZE];
    const uint32_t integerSize = REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_INTEGER_SIZE]);
    if (integerSize != sizeof(int32_t)) {
        char text[128];
        snprintf(text, sizeof(text),
                 "attach. Incompatible integer representation. Queue uses %d bytes attaching program uses %d bytes\n",
                 (int)storedIntegerSize, (int)integerSize);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, text);
        return QEL_FALSE;
    }
    const int64_t capacity = (int32_t)REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_CAPACITY]);
    const int64_t sizeMax = (int32_t)REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_MESSAGE_SIZE_MAX]);
    const int64_t count = (int32_t)REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_MESSAGE_COUNT_MAX]);
    const int64_t dataSize = (int32_t)REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_DATA_SIZE]);
    /*
     * The header comes from another process: every offset and size must be
     * the one its own counts imply before any address is made from it.
     */
    const QELBool consistent =
        count > 0 && count <= INT32_MAX / 16 && sizeMax > 0 && capacity > 0 &&
        REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_STATE_OFFSET]) == REDA_CONCURRENT_QUEUE_STATE_OFFSET &&
        REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_BACKUP_OFFSET]) == REDA_CONCURRENT_QUEUE_BACKUP_OFFSET &&
        REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_ENTRIES_OFFSET]) ==
            REDA_CONCURRENT_QUEUE_ENTRIES_OFFSET &&
        REDAConcurrentQueue_load(&handle, &header[REDA_CQ_HEADER_DATA_OFFSET]) ==
            (uint32_t)(REDA_CONCURRENT_QUEUE_FIXED_SIZE + REDA_CONCURRENT_QUEUE_ENTRY_SIZE * count) &&
        dataSize == capacity + REDAConcurrentQueue_overhead(sizeMax, count) - REDA_CONCURRENT_QUEUE_FIXED_SIZE -
                        REDA_CONCURRENT_QUEUE_ENTRY_SIZE * count &&
        sizeMax <= dataSize;
    if (!consistent) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "attach. Inconsistent queue header.\n");
        return QEL_FALSE;
    }
    handle._desc._capacity = (int32_t)capacity;
    handle._desc._messageSizeMax = (int32_t)sizeMax;
    handle._desc._messageCountMax = (int32_t)count;
    handle.dataSize = (int32_t)dataSize;
    handle.majorVersion = memory[2];
    handle.state = (uint32_t *)(memory + REDA_CONCURRENT_QUEUE_STATE_OFFSET);
    handle.backup = (uint32_t *)(memory + REDA_CONCURRENT_QUEUE_BACKUP_OFFSET);
    handle.entries = (uint32_t *)(memory + REDA_CONCURRENT_QUEUE_ENTRIES_OFFSET);
    handle.data = memory + REDA_CONCURRENT_QUEUE_FIXED_SIZE + REDA_CONCURRENT_QUEUE_ENTRY_SIZE * count;
    *q = handle;
    return QEL_TRUE;
}
