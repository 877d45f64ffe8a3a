#include "commend/SrWriterServiceI.h"

int32_t COMMENDSrWriterService_onSendLateJoinerHeartbeatEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *,
                                                              const QELNtpTime *, const QELNtpTime *,
                                                              const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

QELBool COMMENDSrWriterService_assertLiveliness(COMMENDWriterService *, const REDAWeakReference *, REDAWorker *)
{
    return 0;
}
