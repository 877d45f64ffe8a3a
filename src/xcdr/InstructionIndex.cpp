#include <stdlib.h>

#include "osapi/Heap.h"
#include "xcdr/Program.h"
#include "xcdr/XCdrLog.h"

QELXCdrInstructionIndex *QELXCdrInstructionIndex_allocate(QELXCdrProgram *program, uint32_t capacity)
{
    QELXCdrInstructionIndex *index = nullptr;
    QELOsapiHeap_allocateStructure(&index, QELXCdrInstructionIndex);
    if (index == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_STRUCTURE,
                        QELXCdrLog_long((int32_t)sizeof(QELXCdrInstructionIndex)));
        return nullptr;
    }
    index->program = program;
    index->count = 0;
    index->entries = nullptr;
    index->defaultPosition = -1;
    if (capacity > 0) {
        QELOsapiHeap_allocateArray(&index->entries, capacity, QELXCdrInstructionIndexEntry);
        if (index->entries == nullptr) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_NO_SPACE_ARRAY,
                            QELXCdrLog_long((int32_t)capacity),
                            QELXCdrLog_long((int32_t)sizeof(QELXCdrInstructionIndexEntry)));
            QELOsapiHeap_freeStructure(index);
            return nullptr;
        }
    }
    return index;
}

void QELXCdrInstructionIndex_delete(QELXCdrInstructionIndex *index)
{
    if (index == nullptr) return;
    if (index->entries != nullptr) QELOsapiHeap_freeArray(index->entries);
    QELOsapiHeap_freeStructure(index);
}

namespace {

int compareUnsigned(const void *a, const void *b)
{
    uint32_t x = ((const QELXCdrInstructionIndexEntry *)a)->key;
    uint32_t y = ((const QELXCdrInstructionIndexEntry *)b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int compareSigned(const void *a, const void *b)
{
    int32_t x = (int32_t)((const QELXCdrInstructionIndexEntry *)a)->key;
    int32_t y = (int32_t)((const QELXCdrInstructionIndexEntry *)b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

template <typename Less>
int32_t bisect(const QELXCdrInstructionIndex *index, Less less, uint32_t key)
{
    if (index == nullptr || index->entries == nullptr) return -1;
    uint32_t low = 0, high = index->count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        uint32_t k = index->entries[middle].key;
        if (k == key) return (int32_t)index->entries[middle].position;
        if (less(k, key)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return -1;
}

} // namespace

void QELXCdrInstructionIndex_sort(QELXCdrInstructionIndex *index, QELBool signedKeys)
{
    if (index->count > 1) {
        qsort(index->entries, index->count, sizeof(QELXCdrInstructionIndexEntry),
              signedKeys ? compareSigned : compareUnsigned);
    }
}

int32_t QELXCdrInstructionIndex_findByMemberId(const QELXCdrInstructionIndex *index, uint32_t memberId)
{
    return bisect(index, [](uint32_t a, uint32_t b) { return a < b; }, memberId);
}

int32_t QELXCdrInstructionIndex_findByLabel(const QELXCdrInstructionIndex *index, int32_t label)
{
    return bisect(index, [](uint32_t a, uint32_t b) { return (int32_t)a < (int32_t)b; }, (uint32_t)label);
}
