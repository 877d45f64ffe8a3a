/*
 * The shared-memory queue as the receiving process meets it: another process
 * wrote the segment, so its state, backup, entries and data (and, with bit 5
 * of the first byte, its header too) are the input's. The first byte also
 * picks the slot count, the layout version and the byte order; the second the
 * message size bound, the third the spare capacity, the fourth how many
 * operation bytes follow (read, release, state, drain, write). The segment is
 * an exact-size heap block: a message handed out, or any word touched, must
 * lie inside it, and every message the reader gets must lie in the data area.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "reda/ConcurrentQueueI.h"

namespace {

volatile uint32_t g_sink;

const size_t MAX_OPERATIONS = 48;

void swapWords(unsigned char *memory, size_t from, size_t to)
{
    for (size_t at = from; at + 4 <= to; at += 4) {
        uint32_t word;
        memcpy(&word, memory + at, 4);
        word = __builtin_bswap32(word);
        memcpy(memory + at, &word, 4);
    }
}

/* Reads every byte of a message the queue handed out, and checks that it lies in the data area. */
void touch(const REDAConcurrentQueue *q, const unsigned char *end, const void *address, int32_t length)
{
    const unsigned char *first = static_cast<const unsigned char *>(address);
    if (length < 0 || length > q->_desc._messageSizeMax || first < q->data || first + length > q->data + q->dataSize ||
        first + length > end) {
        __builtin_trap();
    }
    for (int32_t i = 0; i < length; ++i) {
        g_sink = g_sink + first[i];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    if (size < 4) {
        return 0;
    }
    const uint8_t mode = data[0];
    const int32_t count = 1 + (mode & 7);
    const bool compatible = (mode & 8) != 0;
    const bool swapped = (mode & 16) != 0;
    const bool ownHeader = (mode & 32) != 0;
    const int32_t sizeMax = 8 + 4 * (data[1] & 63);
    const int32_t extra = 8 + 8 * data[2]; /* the queue needs more than its overhead */
    const size_t operationCount = data[3] % (MAX_OPERATIONS + 1);
    size_t at = 4;
    const size_t operationsAt = at;
    at += operationCount < size - at ? operationCount : size - at;

    const int32_t required = REDAConcurrentQueue_getRequiredSize(sizeMax, count, extra);
    std::vector<uint32_t> words((size_t)required / 4);
    unsigned char *memory = reinterpret_cast<unsigned char *>(words.data());
    const unsigned char *end = memory + words.size() * 4;
    REDAConcurrentQueue created;
    if (!REDAConcurrentQueue_create(&created, compatible ? -count : count, sizeMax, memory, required)) {
        __builtin_trap();
    }
    if (swapped) {
        swapWords(memory, 4, REDA_CONCURRENT_QUEUE_HEADER_SIZE);
        memory[4] = 1; /* the byte-order word: not 0 */
    }
    /* What the other process left: from the state (or the header's second word) on, as far as the input goes. */
    const size_t from = ownHeader ? 8 : REDA_CONCURRENT_QUEUE_STATE_OFFSET;
    const size_t copied = size - at < words.size() * 4 - from ? size - at : words.size() * 4 - from;
    memcpy(memory + from, data + at, copied);

    REDAConcurrentQueue q;
    if (!REDAConcurrentQueue_attach(&q, memory)) {
        return 0;
    }
    int32_t lastSlot = -1;
    for (size_t i = 0; i < operationCount && operationsAt + i < size; ++i) {
        const uint8_t operation = data[operationsAt + i];
        switch (operation & 7) {
        case 0:
        case 1: {
            int32_t slot = -1;
            void *address = nullptr;
            const int32_t length = REDAConcurrentQueue_startReadEA(&q, &slot, &address, operation);
            if (length != 0) {
                if (!REDAConcurrentQueue_isSlot(&q, (uint32_t)slot)) {
                    __builtin_trap();
                }
                touch(&q, end, address, length);
                lastSlot = slot;
            }
            break;
        }
        case 2:
            /* A release of the last slot read, or of a slot the input names. */
            REDAConcurrentQueue_finishReadEA(&q, (operation & 8) != 0 ? (int32_t)(operation >> 4) : lastSlot);
            break;
        case 3:
        case 4: {
            REDAConcurrentQueueState state;
            REDAConcurrentQueue_getState(&q, &state);
            if (state.readSize < 0 || state.releaseSize < 0) {
                __builtin_trap();
            }
            if (operation & 8) {
                REDAConcurrentQueue_drain(&q, operation);
            }
            break;
        }
        default: {
            /* The writer's side on the same segment: what it reserves must lie inside the data area too. */
            int32_t slot = -1;
            void *address = nullptr;
            const int32_t length = 1 + (int32_t)(operation >> 3) * 4;
            if (REDAConcurrentQueue_startWriteEA(&q, &slot, &address, length, 7)) {
                touch(&q, end, address, length);
                memset(address, operation, (size_t)length);
                REDAConcurrentQueue_commitWriteEA(&q, slot, length);
            }
            break;
        }
        }
    }
    return 0;
}
