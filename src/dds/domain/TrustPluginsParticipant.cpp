#include "dds/domain/DomainParticipantLifecycleI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/qos/DomainParticipantQos.h"
#include "pres/common/SecurityPlugin.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Boolean DDS_DomainParticipant_createTrustPluginsI(DDS_DomainParticipantBuild *build, DDS_Long domainId,
                                                      const DDS_DomainParticipantQos *qos)
{
    if (!DDS_DomainParticipantQos_has_load_plugin_propertyI(qos)) {
        return DDS_BOOLEAN_TRUE;
    }
    /* A suite loaded here and failing later is deleted by the unwinding, which finalizes the part. */
    if (DDS_DomainParticipantTrustPlugins_initialize(&build->trustPlugins, qos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "builtin trust plugins support");
        return DDS_BOOLEAN_FALSE;
    }
    PRESSecurityPluginInterface security = {};
    DDS_TrustLocalParticipantTokens tokens = {};
    DDS_TrustLocalParticipantOverheads overheads = {};
    MIGRtpsGuid guid = build->guid;
    if (!DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(&build->trustPlugins, &security, &tokens,
                                                                            &overheads, &guid, domainId, qos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "local participant security state");
        return DDS_BOOLEAN_FALSE;
    }
    /*
     * Stand-in until the presentation participant takes the security record
     * with its forwarder table: a participant asking for security is refused
     * rather than left unprotected, and gives back what the suite handed out.
     */
    DDS_DomainParticipantTrustPlugins_releaseLocalParticipantSecurityStateI(
        &build->trustPlugins, &security, &tokens.permissions_token, &tokens.identity_token, __func__);
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "builtin trust plugins support");
    return DDS_BOOLEAN_FALSE;
}
