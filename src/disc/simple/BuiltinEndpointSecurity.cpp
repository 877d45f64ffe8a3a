#include "disc/simple/PluginManagerI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

const uint32_t kKeyProtectionBit = 0x20u;

} // namespace

QELBool DISCPlugin_getBuiltinEndpointSecurityI(PRESParticipant *participant, uint32_t objectId, const char *topicName,
                                               const char *what, const char *displayedTopic, const char *role,
                                               PRESEndpointSecurityInfo *info, const char *method)
{
    const MIGRtpsGuid guid = {participant->guid.prefix, objectId};
    PRESEndpointSecurityAttributes attributes;
    if (!PRESParticipant_getEndpointSecAttributes(participant, &attributes, &guid, topicName)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_GET_FAILURE_s, what);
        return QEL_FALSE;
    }
    if ((attributes.securityAttributes & kKeyProtectionBit) != 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DISC_LOG_KEY_PROTECTION_CLEARED_ss, displayedTopic, role);
        attributes.securityAttributes &= ~kKeyProtectionBit;
    }
    info->securityAttributes = attributes.securityAttributes;
    info->pluginSecurityAttributes = attributes.pluginSecurityAttributes;
    /* Only the two words travel with the endpoint; the plug-ins' own data goes back at once. */
    PRESParticipant_returnEndpointSecAttributes(participant, &attributes, &guid);
    return QEL_TRUE;
}
