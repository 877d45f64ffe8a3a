#include "reda/String.h"

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "reda/REDALog.h"

void REDAThresholdString_initialize(REDAThresholdString *self)
{
    self->capacity = REDA_THRESHOLD_STRING_INLINE_CAPACITY;
    self->inlineBuffer[0] = '\0';
    self->heapBuffer = nullptr;
    self->buffer = self->inlineBuffer;
}

void REDAThresholdString_finalize(REDAThresholdString *self)
{
    if (self->heapBuffer != nullptr) {
        QELOsapiHeap_freeString(self->heapBuffer);
        self->heapBuffer = nullptr;
    }
    self->capacity = REDA_THRESHOLD_STRING_INLINE_CAPACITY;
    self->buffer = self->inlineBuffer;
    self->inlineBuffer[0] = '\0';
}

QELBool REDAThresholdString_copyInto(REDAThresholdString *self, const char *text, int32_t n)
{
    if (n < 0 || n == INT32_MAX) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s,
                   "n < 0 || n == 2147483647");
        return QEL_FALSE;
    }
    if (self->capacity < n + 1) {
        /* Once on the heap the text stays there: later short copies reuse the heap buffer. */
        if (QELOsapiHeap_reallocateString(&self->heapBuffer, n) == nullptr) {
            QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR,
                       QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, n);
            return QEL_FALSE;
        }
        self->buffer = self->heapBuffer;
        self->capacity = n + 1;
    }
    if (QELOsapiUtility_strncpy(self->buffer, (size_t)(self->capacity - 1), text, (size_t)n) == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "copy string");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
