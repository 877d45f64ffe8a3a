#include "pres/readerqueue/ReaderQueueSampleCopy.h"

#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

QELBool PRESReaderQueueSampleCopy_apply(PRESReaderQueueSampleCopy *self, int32_t index, const void *sample)
{
    if (self->copy == nullptr ||
        !self->copy(self->endpointData, self->destination + (intptr_t)index * self->elementSize, sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "copy sample");
        self->failed = QEL_TRUE;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
