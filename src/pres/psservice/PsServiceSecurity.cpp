#include <string.h>

#include "commend/Commend.h"
#include "mig/Generator.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_dispatchSecurityOperation(MIGMessageEncoder *self, REDABuffer *out, const REDABuffer *in,
                                                int32_t inCount, uint32_t objectId, MIGInterceptorHandle handle,
                                                const REDAInlineList *receivers, REDAWorker *)
{
    PRESPsService *service = ((PRESPsServiceSecurityEncoder *)self)->service;
    PRESSecurityPluginInterface plugins;
    PRESParticipant_getSecurityPlugins(service->participant, &plugins);
    if (!PRESSecurityPluginInterface_isEnabled(&plugins)) {
        /* Only a participant with security installs protection; without plug-ins nothing can be encoded. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const PRESSecurityPlugin *table = plugins.plugin;
    switch (PRESPsService_getEndpointKindI(objectId)) {
    case PRES_PS_SERVICE_GROUP_KIND_WRITER:
        return table->encodeDataWriterSubmessage(service->participant, out, in, inCount, handle, receivers);
    case PRES_PS_SERVICE_GROUP_KIND_READER:
        return table->encodeDataReaderSubmessage(service->participant, out, in, inCount, handle, receivers);
    default:
        return table->encodeRtpsMessage(service->participant, out, in, inCount, plugins.localCryptoHandle, receivers);
    }
}

void PRESPsService_getProtectionOverheadsI(const PRESPsService *self, int32_t *submessage, int32_t *message)
{
    const PRESParticipantProperty &property = self->participant->property;
    *submessage = property.submessageProtectionOverheadSet && property.submessageProtectionOverhead > 0
                      ? property.submessageProtectionOverhead
                      : 0;
    *message = property.messageProtectionOverheadSet && property.messageProtectionOverhead > 0
                   ? property.messageProtectionOverhead
                   : 0;
}

void PRESPsService_installSecurityEncodersI(PRESPsService *self, QELBool install)
{
    PRESSecurityPluginInterface plugins;
    memset(&plugins, 0, sizeof(plugins));
    if (install) {
        PRESParticipant_getSecurityPlugins(self->participant, &plugins);
        const MIGRtpsGuidPrefix &prefix = self->participant->guid.prefix;
        self->payloadSecurity.participant = self->participant;
        self->payloadSecurity.plugin = plugins.plugin;
        self->payloadSecurity.guidPrefix[0] = prefix.hostId;
        self->payloadSecurity.guidPrefix[1] = prefix.appId;
        self->payloadSecurity.guidPrefix[2] = prefix.instanceId;
    }
    MIGGenerator *generator = self->facade != nullptr ? self->facade->generator : nullptr;
    if (generator == nullptr) {
        return;
    }
    MIGGeneratorProperty property = MIG_GENERATOR_PROPERTY_DEFAULT;
    MIGGenerator_getProperty(generator, &property);
    if (install) {
        property.messageEncoder = &self->securityEncoder.base;
        property.submessageProtectionBuffers = 1;
        property.messageProtectionBuffers =
            (plugins.participantSecurityAttributesMask & PRES_PARTICIPANT_SECURITY_RTPS_PROTECTED) != 0 ? 1 : 0;
        PRESPsService_getProtectionOverheadsI(self, &property.submessageProtectionOverhead,
                                              &property.messageProtectionOverhead);
    } else if (property.messageEncoder == &self->securityEncoder.base) {
        /* The generator outlives the service: it must not call into a deleted one. */
        property.messageEncoder = nullptr;
    } else {
        return;
    }
    MIGGenerator_setProperty(generator, &property);
}

void PRESPsService_getSecureDestinationSettingsI(const PRESPsService *self, const PRESPsEndpointEntity *entity,
                                                 QELBool wholeMessages, MIGSecureDestination *out)
{
    memset(out, 0, sizeof(*out));
    out->resetReceiversAtBegin = 1;
    PRESSecurityPluginInterface plugins;
    PRESParticipant_getSecurityPlugins(self->participant, &plugins);
    if (!PRESSecurityPluginInterface_isEnabled(&plugins) || entity == nullptr) {
        return;
    }
    out->submessageProtection = (entity->security.attributes & PRES_PS_ENDPOINT_SECURITY_SUBMESSAGE_PROTECTED) != 0;
    out->messageProtection =
        wholeMessages && (plugins.participantSecurityAttributesMask & PRES_PARTICIPANT_SECURITY_RTPS_PROTECTED) != 0;
    out->localHandle = entity->security.handle;
}

QELBool PRESPsService_remoteProtectsSubmessagesI(const PRESPsService *self, uint32_t remoteEndpointAttributes)
{
    return (remoteEndpointAttributes & PRES_PS_ENDPOINT_SECURITY_SUBMESSAGE_PROTECTED) != 0 &&
                   PRESParticipant_isSecurityEnabled(self->participant)
               ? QEL_TRUE
               : QEL_FALSE;
}

PRESWriterHistoryDriverSecurityParticipant *PRESPsService_getPayloadSecurityI(PRESPsService *self,
                                                                              const PRESPsEndpointEntity *entity)
{
    if (self->payloadSecurity.plugin == nullptr || entity == nullptr || entity->security.handle == nullptr ||
        (entity->security.attributes & PRES_PS_ENDPOINT_SECURITY_PAYLOAD_PROTECTED) == 0) {
        return nullptr;
    }
    return &self->payloadSecurity;
}
