#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "osapi/Heap.h"

const DDS_ElementAllocationParams_t DDS_g_element_allocation_params_default = DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT;
const DDS_ElementDeallocationParams_t DDS_g_element_deallocation_params_default =
    DDS_ELEMENT_DEALLOCATION_PARAMS_DEFAULT;

void *DDS_Sequence_allocateBufferI(DDS_UnsignedLong count, size_t elementSize, const char *methodName)
{
    uint64_t bytes = (uint64_t)count * (uint64_t)elementSize;
    /* A product beyond the heap's range is refused here rather than wrapped. */
    if (bytes > QEL_OSAPI_HEAP_MAX_SIZE) {
        DDSSequence_logError(methodName, QEL_LOG_MALLOC_FAILURE_l, (unsigned long)bytes);
        return nullptr;
    }
    unsigned char *buffer = nullptr;
    QELOsapiHeap_reallocateTyped(&buffer, (uint32_t)bytes, -1, QEL_FALSE, QEL_FALSE, "QELOsapiHeap_allocateArray",
                                 QEL_OSAPI_HEAP_TAG_ARRAY, "T");
    if (buffer == nullptr) {
        DDSSequence_logError(methodName, QEL_LOG_MALLOC_FAILURE_l, (unsigned long)bytes);
    }
    return buffer;
}

void DDS_Sequence_freeBufferI(void *buffer)
{
    QELOsapiHeap_freeArray(buffer);
}

void DDS_Sequence_initializeI(void *sequence)
{
    /* Every member has the same record layout; only the element pointers differ in type. */
    static const DDS_OctetSeq initial = DDS_SEQUENCE_INITIALIZER;
    memcpy(sequence, &initial, sizeof(initial));
}
