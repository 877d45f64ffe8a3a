#include "disc/simple/PresentationStandIns.h"
#include "disc/DISCLog.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

const int32_t kStandInStatus = 0x20d1001;

QELBool standInGetRemoteParticipantProperty(PRESParticipant *, void *, const MIGRtpsGuid *, REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool standInAssertRemoteParticipant(PRESParticipant *, int32_t *status, DISCBuiltinTopicParticipantParameterData *,
                                       DISCBuiltinMulticastLocators *, PRESLocatorQosPolicy *, const void *,
                                       const void *, const DISCBuiltinTopicParticipantData *, REDAWorker *)
{
    *status = kStandInStatus;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool standInForgetRemoteParticipant(PRESParticipant *, int32_t *status, const MIGRtpsGuid *, REDAWorker *)
{
    *status = kStandInStatus;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool standInVerifySignature(PRESParticipant *, const MIGRtpsGuidPrefix *, const void *, int32_t, const void *,
                               REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

} // namespace

DISCPresentationStandIns DISCPresentation_g_standIns = {standInGetRemoteParticipantProperty,
                                                        standInAssertRemoteParticipant, standInForgetRemoteParticipant,
                                                        standInForgetRemoteParticipant, standInVerifySignature};
