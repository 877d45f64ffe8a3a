#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"

/*
 * Least form of an operation that destroying readers calls and whose own unit is not built yet: linking gives a
 * match no remote writer queues, so none has anything to give back.
 */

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
