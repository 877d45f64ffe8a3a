#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* The TopicQuery dispatch of received requests is not built yet: a request is refused. */
QELBool PRESPsService_dispatchReceivedTopicQuerySample(PRESPsService *, int32_t *status, const char *, int32_t, int32_t,
                                                       const void *, const void *, REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    return QEL_FALSE;
}
