#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

/*
 * Matching operations whose owners land beside this unit. Until then a new remote endpoint links with nothing and
 * no secure match is pending.
 */

QELBool PRESPsService_linkToLocalWriter(PRESPsService *, const REDAWeakReference *, REDAWorker *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_linkToLocalReader(PRESPsService *, const PRESPsServiceLinkEventData *, REDAWorker *)
{
    return QEL_TRUE;
}

void PRESPsService_removeRemoteEndpointPendingMatches(PRESPsService *, const MIGRtpsGuid *, int32_t *failReason,
                                                      REDAWorker *)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
}
