#include "dds/domain/ParticipantChannels.h"
#include "dds/domain/ParticipantLogI.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/LocatorPingChannel.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static PRESInterParticipant *DDS_ParticipantChannel_refuseInterParticipantNew(PRESParticipant *, COMMENDFacade *,
                                                                              REDAExclusiveArea *, REDAExclusiveArea *,
                                                                              const PRESInterParticipantProperty *,
                                                                              REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
    return nullptr;
}

static QELBool DDS_ParticipantChannel_refuseInterParticipant(PRESInterParticipant *channel, REDAWorker *)
{
    if (channel == nullptr) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
    return QEL_FALSE;
}

static PRESLocatorPingChannel *DDS_ParticipantChannel_refuseLocatorPingNew(PRESParticipant *, COMMENDFacade *,
                                                                           REDAExclusiveArea *, REDAExclusiveArea *,
                                                                           const PRESLocatorPingChannelProperty *,
                                                                           REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
    return nullptr;
}

static QELBool DDS_ParticipantChannel_refuseLocatorPing(PRESLocatorPingChannel *channel, REDAWorker *)
{
    if (channel == nullptr) {
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
    return QEL_FALSE;
}

DDS_ParticipantChannelOperations DDS_ParticipantChannel_g_operations = {
    DDS_ParticipantChannel_refuseInterParticipantNew,
    DDS_ParticipantChannel_refuseInterParticipant,
    PRESInterParticipant_shutdown,
    DDS_ParticipantChannel_refuseInterParticipant,
    DDS_ParticipantChannel_refuseLocatorPingNew,
    DDS_ParticipantChannel_refuseLocatorPing,
    PRESLocatorPingChannel_shutdown,
    DDS_ParticipantChannel_refuseLocatorPing,
};
