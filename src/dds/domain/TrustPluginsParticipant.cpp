#include <string.h>

#include "dds/domain/DomainParticipantLifecycleI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TrustForwarders.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/qos/DomainParticipantQos.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/participant/Participant.h"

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
    MIGRtpsGuid guid = build->guid;
    if (!DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
            &build->trustPlugins, &build->security, &build->tokens, &build->overheads, &guid, domainId, qos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "local participant security state");
        return DDS_BOOLEAN_FALSE;
    }
    /* The presentation participant reaches the suite only through the forwarders. */
    build->security.plugin = DDS_DomainParticipantTrustPlugins_getForwarderTable();
    build->guid = guid;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipant_startTrustPluginsI(DDS_DomainParticipantBuild *build,
                                                     const DDS_DomainParticipantQos *qos)
{
    TrustPluginSuite *suite = build->trustPlugins.suite;
    if (suite == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DomainParticipant *self = build->participant;
    DDS_SecurityException ex = {};
    (void)suite->logging.set_domain_participant(suite, self, &ex);
    if (ex.message != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, ex.message);
        return DDS_BOOLEAN_FALSE;
    }
    ex = DDS_SecurityException{};
    if (!suite->authentication.set_permissions_credential_and_token(
            &suite->authentication, build->security.localIdentityHandle,
            &build->trustPlugins.permissions_credential_token,
            PRESParticipant_getPermissionsToken(build->presentation->presentationParticipant), &ex)) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "set_permissions_token returned false");
        return DDS_BOOLEAN_FALSE;
    }
    PRESParticipant *presentationParticipant = build->presentation->presentationParticipant;
    if (DDS_DomainParticipantTrustPluginsChannel_initialize(
            &build->trustPluginsChannel, qos, self->service.serviceClassId, presentationParticipant,
            PRESParticipant_getFacade(presentationParticipant), self->concurrency.tableEA, self->concurrency.tableEA,
            build->worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "builtin trust plugins support");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* A token the presentation participant has not taken. */
static DDS_DataHolder_t *DDS_DomainParticipant_heldTokenI(DDS_DataHolder_t *token)
{
    const bool held =
        token->class_id != nullptr || token->properties.length != 0 || token->binary_properties.length != 0;
    return held ? token : nullptr;
}

void DDS_DomainParticipant_releaseTrustStateI(DDS_DomainParticipantBuild *build)
{
    if (build->trustPlugins.suite == nullptr || build->security.plugin == nullptr) {
        return;
    }
    DDS_DomainParticipantTrustPlugins_releaseLocalParticipantSecurityStateI(
        &build->trustPlugins, &build->security, DDS_DomainParticipant_heldTokenI(&build->tokens.permissions_token),
        DDS_DomainParticipant_heldTokenI(&build->tokens.identity_token), __func__);
    memset(&build->security, 0, sizeof(build->security));
}
