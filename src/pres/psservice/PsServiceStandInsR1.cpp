#include "pres/psservice/PsServiceI.h"

/*
 * Until status delivery and the reader listener land: a reader's statuses only reach its status condition (as when
 * no listener takes them), and queue notifications are dropped from their list.
 */

QELBool PRESPsService_onNotifyPsReader(REDAWorker *worker, PRESPsReader *reader, PRESPsService *, uint32_t mask)
{
    PRESStatusCondition_raise_statuses(&reader->endpointEntity.statusCondition, mask, QEL_FALSE, worker);
    return QEL_TRUE;
}
