
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

/*
 * Least forms of the matching operations whose own units are not built yet: no crypto plug-in (a secure match is
 * ready at once, no match waits for tokens), no TopicQuery dispatch, no
 * deadlines.
 */

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_assertMatchSecurity(PRESPsService *, const PRESPsEndpointSecurity *, QELBool,
                                          const PRESPsServiceMatchKey *, int32_t, PRESPsServiceMatchRW *, REDAWorker *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(PRESPsService *, REDACursor *, PRESPsWriter *, int32_t,
                                                             const MIGRtpsGuid *, uint32_t, uint32_t, REDAWorker *)
{
    return QEL_TRUE;
}

QELBool PRESPsService_updateDeadline(PRESPsService *, void *, int32_t, REDAWorker *)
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
