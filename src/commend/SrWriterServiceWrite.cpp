#include "commend/SrWriterServiceI.h"

using namespace commendsrw;

QELBool COMMENDSrWriterService_write(COMMENDWriterService *service, REDASequenceNumber *firstUnackedSnOut,
                                     const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                     const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample, int32_t,
                                     void *jobTokens, const void *readerLists, REDAWorker *worker)
{
    COMMENDSrWriterService *self = serviceOf(service);
    const QELNtpTime now = COMMENDServiceSupport_now(self->facade);
    return COMMENDSrWriterService_writeAt(service, firstUnackedSnOut, writer, firstSn, firstVirtualSn, sample, &now,
                                          jobTokens, readerLists, worker);
}

QELBool COMMENDSrWriterService_writeAt(COMMENDWriterService *, REDASequenceNumber *, const REDAWeakReference *,
                                       const REDASequenceNumber *, const REDASequenceNumber *, MIGGeneratorSample *,
                                       const QELNtpTime *, void *, const void *, REDAWorker *)
{
    return 0;
}

QELBool COMMENDSrWriterService_firstLastSequenceNumberChanged(COMMENDWriterService *, const REDAWeakReference *,
                                                              const REDASequenceNumber *, const REDASequenceNumber *,
                                                              const REDASequenceNumber *, const REDASequenceNumber *,
                                                              REDAWorker *)
{
    return 0;
}

QELBool COMMENDSrWriterService_canSampleBeSent(int32_t, const COMMENDSrLocalWriterRO *, const COMMENDSrLocalWriterRW *,
                                               const MIGGeneratorSample *, QELBool *,
                                               const COMMENDSrWriterServiceLocatorRW *)
{
    return 0;
}

QELBool COMMENDSrWriterService_updateWriteStatistics(COMMENDSrWriterService *, COMMENDSrLocalWriterRW *, int32_t,
                                                     REDACursor *, int32_t, const REDAWeakReference *, REDACursor *,
                                                     int32_t, const REDAWeakReference *, QELBool)
{
    return 0;
}
