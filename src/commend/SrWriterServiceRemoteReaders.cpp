#include "commend/SrWriterServiceI.h"

QELBool COMMENDSrWriterService_assertRemoteReader(COMMENDWriterService *service, REDAWeakReference *outReaderWR,
                                                  int32_t *outExisted, const REDAWeakReference *writerWR, void *spare,
                                                  const void *readerGuid, const void *virtualGuid,
                                                  QELBool hasVirtualGuid, const void *readerInfo, const void *property,
                                                  REDAWorker *worker)
{
    (void)service, (void)outReaderWR, (void)outExisted, (void)writerWR, (void)spare, (void)readerGuid,
        (void)virtualGuid, (void)hasVirtualGuid, (void)readerInfo, (void)property, (void)worker;
    return QEL_FALSE;
}

QELBool COMMENDSrWriterService_removeRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId,
                                                  const void *readerGuid, REDAWorker *worker)
{
    (void)service, (void)writerObjectId, (void)readerGuid, (void)worker;
    return QEL_FALSE;
}

QELBool COMMENDSrWriterService_invalidateRemoteFilterPolicy(COMMENDWriterService *service, uint32_t writerObjectId,
                                                            const void *readerGuid, REDAWorker *worker)
{
    (void)service, (void)writerObjectId, (void)readerGuid, (void)worker;
    return QEL_FALSE;
}
