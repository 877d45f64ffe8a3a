#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"

/*
 * Least forms of operations that destroying endpoints calls and whose own units are not built yet: no crypto
 * plug-in registers a match, and linking gives a match no remote writer queues, so none has anything to give back.
 */

QELBool PRESPsService_removeMatchSecurity(PRESPsService *, const MIGRtpsGuid *, const MIGRtpsGuid *,
                                          PRESPsServiceMatchRW *, int32_t, REDAWorker *)
{
    return QEL_TRUE;
}

void PRESPsService_returnMatchingRemoteWriterQueues(uint32_t *, uint32_t *, QELBool *anyChanged,
                                                    PRESPsServiceMatchRW *match, const QELNtpTime *, const QELNtpTime *,
                                                    QELBool, QELBool)
{
    if (anyChanged != nullptr) {
        *anyChanged = QEL_FALSE;
    }
    match->keylessQueueState = nullptr;
    match->collatorQueueState = nullptr;
}
