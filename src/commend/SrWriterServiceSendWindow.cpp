#include "commend/SrWriterServiceI.h"

QELBool COMMENDSrWriterService_resizeWindowBasedOnNacks(COMMENDSrLocalWriterRW *)
{
    return 0;
}

QELBool COMMENDSrWriterService_resizeWindowBasedOnRepairRatio(COMMENDSrLocalWriterRW *, const QELNtpTime *)
{
    return 0;
}

int32_t COMMENDSrWriterService_onAckDelayUpdateEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *,
                                                     const QELNtpTime *, const QELNtpTime *, const QELNtpTime *, void *,
                                                     REDAWorker *)
{
    return 0;
}
