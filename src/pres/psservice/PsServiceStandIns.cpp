#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

QELBool psStandInRefuse(int32_t *status)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    return QEL_FALSE;
}

} // namespace

QELBool PRESPsService_dispatchBuiltinChannelSample(PRESService *, int32_t *status, const char *, int32_t, int32_t,
                                                   const void *, const void *, REDAWorker *)
{
    return psStandInRefuse(status);
}
