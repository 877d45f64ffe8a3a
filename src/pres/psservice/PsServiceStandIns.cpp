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

QELBool PRESPsService_notifyOfContentFilterPolicyChange(PRESService *, void *, int32_t, const PRESContentFilterPolicy *,
                                                        const PRESContentFilterProperty *, REDAWorker *)
{
    return psStandInRefuse(nullptr);
}

QELBool PRESPsService_notifyOfTopicDataChangeWithStrings(PRESPsService *, const REDAWeakReference *,
                                                         const PRESSequenceOctet *, const char *, const char *,
                                                         REDAWorker *)
{
    return psStandInRefuse(nullptr);
}

QELBool PRESPsService_setLocalEndpointProperty(PRESService *, int32_t *status, PRESLocalEndpoint *, const void *,
                                               REDAWorker *)
{
    return psStandInRefuse(status);
}

QELBool PRESPsService_setGroupProperty(PRESService *, int32_t *status, PRESGroup *, const void *, REDAWorker *)
{
    return psStandInRefuse(status);
}

QELBool PRESPsService_getGroupProperty(PRESService *, void *, PRESGroup *, REDAWorker *)
{
    return psStandInRefuse(nullptr);
}

QELBool PRESPsService_setGroupListener(PRESService *, int32_t *status, PRESGroup *, const void *, uint32_t,
                                       REDAWorker *)
{
    return psStandInRefuse(status);
}

const void *PRESPsService_getGroupListener(PRESService *, PRESGroup *, REDAWorker *)
{
    psStandInRefuse(nullptr);
    return nullptr;
}
