#include <stddef.h>

#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* A mandatory operation: where it sits in its plug-in and the name it is reported by. */
struct DDS_TrustMandatoryOperation {
    size_t offset;
    const char *name;
};

#define DDS_TRUST_MANDATORY(PLUGIN, MEMBER) \
    {                                       \
        offsetof(PLUGIN, MEMBER), #MEMBER   \
    }

const DDS_TrustMandatoryOperation DDS_TRUST_LOGGING_MANDATORY[] = {
    DDS_TRUST_MANDATORY(DDS_TrustLoggingPlugin, log),
    DDS_TRUST_MANDATORY(DDS_TrustLoggingPlugin, set_domain_participant),
    DDS_TRUST_MANDATORY(DDS_TrustLoggingPlugin, delete_function),
};

const DDS_TrustMandatoryOperation DDS_TRUST_AUTHENTICATION_MANDATORY[] = {
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, validate_local_identity),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, get_identity_token),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, set_permissions_credential_and_token),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, validate_remote_identity),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, begin_handshake_request),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, begin_handshake_reply),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, process_handshake),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, return_handshake_message_token),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, get_authenticated_peer_credential_token),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, get_shared_secret),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, return_sharedsecret_handle),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, return_authenticated_peer_credential_token),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, return_identity_token),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, return_handshake_handle),
    DDS_TRUST_MANDATORY(DDS_TrustAuthenticationPlugin, return_identity_handle),
};

/* Every operation: get_topic_sec_attributes is called without a test, so a suite must have it too. */
const DDS_TrustMandatoryOperation DDS_TRUST_ACCESS_CONTROL_MANDATORY[] = {
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, validate_local_permissions),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, return_permissions_handle),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_create_participant),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, get_permissions_token),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, get_permissions_credential_token),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, return_permissions_token),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, return_permissions_credential_token),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, validate_remote_permissions),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_remote_participant),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_create_datawriter),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_create_datareader),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_create_topic),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_remote_datawriter),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_remote_datareader),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_remote_topic),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_local_datawriter_match),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, check_local_datareader_match),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, get_participant_sec_attributes),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, get_topic_sec_attributes),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, get_datawriter_sec_attributes),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, get_datareader_sec_attributes),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, return_participant_sec_attributes),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, return_datawriter_sec_attributes),
    DDS_TRUST_MANDATORY(DDS_TrustAccessControlPlugin, return_datareader_sec_attributes),
};

/* Every operation but the three optional overhead getters. */
const DDS_TrustMandatoryOperation DDS_TRUST_INTERCEPTOR_MANDATORY[] = {
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, register_local_participant),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, register_matched_remote_participant),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, register_local_datawriter),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, register_matched_remote_datareader),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, register_local_datareader),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, register_matched_remote_datawriter),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, unregister_participant),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, unregister_datawriter),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, unregister_datareader),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, create_local_participant_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, set_remote_participant_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, create_local_datawriter_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, set_remote_datawriter_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, create_local_datareader_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, set_remote_datareader_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, set_local_datawriter_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, return_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_outgoing_local_datawriter_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_incoming_local_datawriter_interceptor_state),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_outgoing_serialized_data),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_outgoing_datawriter_submessage),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_outgoing_datareader_submessage),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_outgoing_rtps_message),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, preprocess_interceptor_submsg),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_incoming_rtps_message),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_incoming_datawriter_submessage),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_incoming_datareader_submessage),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, transform_incoming_serialized_data),
    DDS_TRUST_MANDATORY(DDS_TrustInterceptorPlugin, get_transformed_outgoing_serialized_sample_size),
};

#undef DDS_TRUST_MANDATORY

/* Reports every missing operation, not only the first; then the plug-in as invalid when any was. */
template <size_t N>
DDS_Boolean checkOperations(const void *plugin, const DDS_TrustMandatoryOperation (&operations)[N],
                            const char *pluginName, const char *function)
{
    DDS_Boolean valid = DDS_BOOLEAN_TRUE;
    for (const DDS_TrustMandatoryOperation &operation : operations) {
        void (*const *slot)(void) =
            reinterpret_cast<void (*const *)(void)>(static_cast<const char *>(plugin) + operation.offset);
        if (*slot == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, DDS_TRUST_LOG_FUNCTION_POINTER_NULL_s, operation.name);
            valid = DDS_BOOLEAN_FALSE;
        }
    }
    if (!valid) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_INVALID_s, pluginName);
    }
    return valid;
}

} // namespace

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkLoggingValidity(DDS_TrustLoggingPlugin *plugin)
{
    return checkOperations(plugin, DDS_TRUST_LOGGING_MANDATORY, "logging plugin", __func__);
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(DDS_TrustAuthenticationPlugin *plugin)
{
    return checkOperations(plugin, DDS_TRUST_AUTHENTICATION_MANDATORY, "authentication plugin", __func__);
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(DDS_TrustAccessControlPlugin *plugin)
{
    return checkOperations(plugin, DDS_TRUST_ACCESS_CONTROL_MANDATORY, "access control plugin", __func__);
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(DDS_TrustInterceptorPlugin *plugin)
{
    return checkOperations(plugin, DDS_TRUST_INTERCEPTOR_MANDATORY, "interceptor plugin", __func__);
}

DDS_Boolean DDS_DomainParticipantTrustPlugins_checkValidity(TrustPluginSuite *suite)
{
    DDS_Boolean valid = DDS_BOOLEAN_TRUE;
    if (suite->delete_function == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TRUST_LOG_FUNCTION_POINTER_NULL_s, "TrustPluginSuite delete_function");
        valid = DDS_BOOLEAN_FALSE;
    }
    /* Every plug-in is checked, so that one run names everything the suite lacks. */
    valid = DDS_DomainParticipantTrustPlugins_checkLoggingValidity(&suite->logging) && valid;
    valid = DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(&suite->authentication) && valid;
    valid = DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(&suite->access_control) && valid;
    valid = DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(&suite->interceptor) && valid;
    return valid ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
