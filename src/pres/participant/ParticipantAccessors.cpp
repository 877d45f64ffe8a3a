#include <string.h>

#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

/* A boolean of the participant's property list; absent or unreadable is false. */
QELBool participantFlag(const PRESParticipant *self, const char *name)
{
    QELBool value = QEL_FALSE;
    if (!PRESPropertyQosPolicy_getBooleanValue(&self->property.qos.property, &value, name)) {
        return QEL_FALSE;
    }
    return value;
}

} // namespace

QELBool PRESParticipant_isEnabled(const PRESParticipant *self)
{
    return self->state == PRES_PARTICIPANT_STATE_ENABLED;
}

QELBool PRESParticipant_isSecurityEnabled(const PRESParticipant *self)
{
    return self->property.securityEnabled != 0;
}

int32_t PRESParticipant_getStatelessDiscoveryReaderFlag(const PRESParticipant *self)
{
    return self->statelessDiscoveryReader;
}

QELBool PRESParticipant_isSignatureValidationDisabled(const PRESParticipant *self)
{
    return participantFlag(self, "dds.participant.discovery_config.disable_signature_validation");
}

QELBool PRESParticipant_isSecureDiscoveryDisabled(const PRESParticipant *self)
{
    return !PRESParticipant_isSecurityEnabled(self) ||
           participantFlag(self, "dds.participant.discovery_config.disable_secure_participant_discovery");
}

QELBool PRESParticipant_isReceivedDiscoveryProtectionDisabled(const PRESParticipant *self)
{
    return participantFlag(self, "dds.participant.discovery_config.disable_received_discovery_protection");
}

QELBool PRESParticipant_isUnauthenticatedParticipantAllowed(const PRESParticipant *self)
{
    return !PRESParticipant_isSecurityEnabled(self) || self->security.allowUnauthenticatedParticipants;
}

int32_t PRESParticipant_getRandomNumber(const PRESParticipant *self)
{
    return self->randomNumber;
}

COMMENDFacade *PRESParticipant_getFacade(const PRESParticipant *self)
{
    return self->facade;
}

void PRESParticipant_getSecurityPlugins(const PRESParticipant *self, PRESSecurityPluginInterface *out)
{
    *out = self->security;
}

const DDS_DataHolder_t *PRESParticipant_getIdentityToken(const PRESParticipant *self)
{
    return &self->property.identityToken;
}

const DDS_DataHolder_t *PRESParticipant_getPermissionsToken(const PRESParticipant *self)
{
    return &self->property.permissionsToken;
}

QELBool PRESParticipant_setInterParticipantChannel(PRESParticipant *self, PRESParticipantLivelinessChannel *channel)
{
    self->interParticipantChannel = channel;
    return QEL_TRUE;
}

QELBool PRESParticipant_setLocatorPingChannel(PRESParticipant *self, void *channel)
{
    self->locatorPingChannel = channel;
    return QEL_TRUE;
}

QELBool PRESParticipant_setSecurityChannel(PRESParticipant *self, void *channel)
{
    /* The event thread may already look for it: it sees the channel whole or not at all. */
    __atomic_store_n(&self->securityChannel, channel, __ATOMIC_RELEASE);
    return QEL_TRUE;
}

void PRESParticipant_getGuid(const PRESParticipant *self, MIGRtpsGuid *guid)
{
    *guid = self->guid;
}

uint32_t PRESCommon_getThirdField(const void *record)
{
    uint32_t word;
    memcpy(&word, (const char *)record + 2 * sizeof(uint32_t), sizeof(word));
    return word;
}

uint32_t PRESCommon_getFourthField(const void *record)
{
    uint32_t word;
    memcpy(&word, (const char *)record + 3 * sizeof(uint32_t), sizeof(word));
    return word;
}

QELBool PRESParticipant_setLocalParticipantConfigListener(PRESParticipant *self,
                                                          const PRESParticipantConfigListener *listener,
                                                          REDAWorker *worker)
{
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    self->configListener = listener;
    PRESParticipant_leaveTableEAI(self, worker); /* set either way */
    return QEL_TRUE;
}
