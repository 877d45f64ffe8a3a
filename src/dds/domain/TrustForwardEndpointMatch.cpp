#include "dds/domain/TrustForwarderI.h"

/*
 * A local endpoint and a remote one that matched: the pair's permissions and
 * the remote endpoint's registration with the interceptor. The kind is the
 * remote endpoint's; every value but a writer's is taken as a reader.
 */

PRESSecurityHandle DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
    PRESParticipant *participant, PRESSecurityHandle localCryptoHandle, PRESSecurityHandle remoteCryptoHandle,
    PRESSecurityHandle sharedSecretHandle, int32_t remoteKind)
{
    return DDS_TrustForwarder_callHandle(
        participant, __func__, "register matched remote endpoint",
        [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            DDS_TrustInterceptorPlugin *plugin = &suite->interceptor;
            return remoteKind == PRES_SECURITY_ENDPOINT_WRITER
                       ? plugin->register_matched_remote_datawriter(plugin, localCryptoHandle, remoteCryptoHandle,
                                                                    sharedSecretHandle, ex)
                       : plugin->register_matched_remote_datareader(plugin, localCryptoHandle, remoteCryptoHandle,
                                                                    sharedSecretHandle, ex);
        });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardCheckMatchPermissions(PRESParticipant *participant,
                                                                       PRESSecurityHandle localPermissionsHandle,
                                                                       PRESSecurityHandle remotePermissionsHandle,
                                                                       int32_t remoteKind)
{
    return DDS_TrustForwarder_callBoolean(
        participant, __func__, "check local endpoint match permissions", false,
        [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            DDS_TrustAccessControlPlugin *plugin = &suite->access_control;
            return remoteKind == PRES_SECURITY_ENDPOINT_WRITER
                       ? plugin->check_local_datareader_match(plugin, localPermissionsHandle, remotePermissionsHandle,
                                                              nullptr, nullptr, ex)
                       : plugin->check_local_datawriter_match(plugin, localPermissionsHandle, remotePermissionsHandle,
                                                              nullptr, nullptr, ex);
        });
}
