#include "pres/psservice/PsServiceMatch.h"

/* Temporary bodies of operations other units build; each goes when its real one lands. */

/* No crypto plug-in registers a match yet: there is nothing to take back. */
QELBool PRESPsService_removeMatchSecurity(PRESPsService *, const MIGRtpsGuid *, const MIGRtpsGuid *,
                                          PRESPsServiceMatchRW *, int32_t, REDAWorker *)
{
    return QEL_TRUE;
}
