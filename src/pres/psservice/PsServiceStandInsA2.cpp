#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceModifyMatch.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* Temporary bodies of operations other units build; each goes when its real one lands. */

QELBool PRESPsService_modifyLocalReaderInRrwTable(PRESPsService *, const PRESPsServiceLinkEventData *,
                                                  const QELNtpTime *, REDAWorker *)
{
    return QEL_TRUE;
}
