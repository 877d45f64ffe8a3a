#include "commend/SrWriterServiceI.h"

int32_t COMMENDSrWriterService_onSendDataEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                               QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                               const QELNtpTime *snooze, void *eventData, REDAWorker *worker)
{
    (void)listener, (void)newTime, (void)newSnooze, (void)now, (void)time, (void)snooze, (void)eventData, (void)worker;
    return 0;
}

QELBool COMMENDSrWriterService_sendSyncRepairData(
    COMMENDSrWriterService *self, QELBool multicastRepair, QELBool responsePending,
    const REDASequenceNumber *maxSnToRepair, MIGRtpsBitmap *nackBitmap, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    const REDAWeakReference *multicastDestinations, const QELNtpTime *now, REDAWorker *worker,
    const REDASequenceNumber *firstNackedSn, const REDASequenceNumber *maxVirtualSn)
{
    (void)self, (void)multicastRepair, (void)responsePending, (void)maxSnToRepair, (void)nackBitmap, (void)writerRO,
        (void)writerRW, (void)readerKey, (void)readerRO, (void)readerRW, (void)multicastDestinations, (void)now,
        (void)worker, (void)firstNackedSn, (void)maxVirtualSn;
    return QEL_FALSE;
}

QELBool COMMENDSrWriterService_getLocatorSerializedData(const COMMENDSrWriterServiceLocatorRW *locatorRW,
                                                        MIGGeneratorSample *sample,
                                                        const COMMENDSrLocalWriterRO *writerRO,
                                                        const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker)
{
    (void)locatorRW, (void)sample, (void)writerRO, (void)writerRW, (void)worker;
    return QEL_FALSE;
}

void COMMENDSrWriterService_returnLocatorsSerializedData(MIGGeneratorSample *sample,
                                                         const COMMENDSrLocalWriterRO *writerRO,
                                                         const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker)
{
    (void)sample, (void)writerRO, (void)writerRW, (void)worker;
}
