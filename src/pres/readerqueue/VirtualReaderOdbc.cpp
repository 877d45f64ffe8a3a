#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

QELBool PRESReaderQueueVirtualReader_initializeOdbc(PRESReaderQueueVirtualReader *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
    return QEL_FALSE;
}

void PRESReaderQueueVirtualReader_finalizeOdbc(PRESReaderQueueVirtualReader *self)
{
    self->databaseConnection = nullptr;
}

QELBool PRESReaderQueueVirtualReader_restore(PRESReaderQueueVirtualReader *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool PRESReaderQueueVirtualReader_persistVirtualWriter(PRESReaderQueueVirtualReader *,
                                                          PRESReaderQueueVirtualWriter *, QELBool)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
    return QEL_FALSE;
}
