#include "pres/psservice/PsWriterListenersI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* Temporary bodies of operations other units build; each goes when its real one lands. */

QELBool PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(PRESPsService *, const MIGRtpsGuid *, REDACursor *,
                                                             PRESPsWriter *, int32_t, uint32_t, uint32_t, REDAWorker *)
{
    return QEL_TRUE;
}
