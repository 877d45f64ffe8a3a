#include "pres/psservice/PsServiceI.h"

/*
 * Until the reader listener lands: queue notifications are dropped from their list.
 */

QELBool PRESPsService_notifyReaderQueueChanges(PRESPsService *, REDAInlineList *list, const QELNtpTime *,
                                               const QELNtpTime *, QELBool, QELBool, REDAWorker *)
{
    while (REDAInlineList_getFirst(list) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(list));
    }
    return QEL_TRUE;
}
