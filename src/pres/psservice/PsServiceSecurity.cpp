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
