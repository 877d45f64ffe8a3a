#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

bool PRESPsService_isLocallyAssertedI(const PRESPsEndpointHead *head)
{
    return (head->protocolFlags & 0x1u) != 0 && head->notifyConfigListener != 0;
}

void PRESPsService_assertLocalEndpointAsRemoteI(PRESPsService *self, int32_t *failReason, const MIGRtpsGuid *guid,
                                                const PRESPsServiceEndpointAnnouncement *announcement,
                                                QELBool linkByEvent, REDAWorker *worker)
{
    int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
    if (!PRESPsService_assertRemoteEndpoint(self, &reason, guid, &announcement->description, linkByEvent, worker) &&
        reason != PRES_PS_SERVICE_RETCODE_IGNORED) {
        /* The participant chose to ignore its own endpoint: nothing went wrong. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, "remote endpoint");
    }
    if (failReason != nullptr) {
        *failReason = reason;
    }
}
