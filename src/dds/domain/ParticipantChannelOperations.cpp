#include "dds/domain/ParticipantChannels.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/LocatorPingChannel.h"

DDS_ParticipantChannelOperations DDS_ParticipantChannel_g_operations = {
    PRESInterParticipant_new,        PRESInterParticipant_enable,   PRESInterParticipant_shutdown,
    PRESInterParticipant_delete,     PRESLocatorPingChannel_new,    PRESLocatorPingChannel_enable,
    PRESLocatorPingChannel_shutdown, PRESLocatorPingChannel_delete,
};
