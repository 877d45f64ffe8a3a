#include "disc/simple/PresentationStandIns.h"
#include "disc/DISCLog.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

QELBool standInGetRemoteParticipantProperty(PRESParticipant *, void *, const MIGRtpsGuid *, REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

} // namespace

DISCPresentationStandIns DISCPresentation_g_standIns = {standInGetRemoteParticipantProperty};
