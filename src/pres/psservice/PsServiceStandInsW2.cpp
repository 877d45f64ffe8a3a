#include "pres/psservice/PsWriterListenersI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* Temporary bodies of operations other units build; each goes when its real one lands. */

void PRESPsService_checkReliableQueueStatus(PRESPsService *, PRESPsWriter *, int32_t, int32_t, int32_t, int32_t,
                                            REDAWorker *)
{}

int32_t PRESPsService_onWriterCallReliableQueueStatusEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *,
                                                           const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                           void *, REDAWorker *)
{
    return 0;
}

void PRESPsService_updatePublicationMatchedStatus(PRESPsService *, PRESPsWriter *, const MIGRtpsGuid *, QELBool,
                                                  int32_t, REDAWorker *)
{}

QELBool PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(PRESPsService *, const MIGRtpsGuid *, REDACursor *,
                                                             PRESPsWriter *, int32_t, uint32_t, uint32_t, REDAWorker *)
{
    return QEL_TRUE;
}
