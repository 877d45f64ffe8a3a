#include "dds/domain/TrustForwarderI.h"

/* What the suite handed out goes back to the plug-in that made it. */

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(PRESParticipant *participant, void *handle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "return_identity_handle", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->authentication.return_identity_handle(
                                                  &suite->authentication, handle, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnIdentityToken(PRESParticipant *participant, void *token)
{
    return DDS_TrustForwarder_callBoolean(
        participant, __func__, "return_identity_token", false, [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            return suite->authentication.return_identity_token(&suite->authentication, (DDS_DataHolder_t *)token, ex);
        });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsHandle(PRESParticipant *participant, void *handle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "return_permissions_handle", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->access_control.return_permissions_handle(
                                                  &suite->access_control, handle, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsToken(PRESParticipant *participant, void *token)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "return_permissions_token", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->access_control.return_permissions_token(
                                                  &suite->access_control, (DDS_DataHolder_t *)token, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant(PRESParticipant *participant, void *handle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "unregister_participant", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.unregister_participant(&suite->interceptor,
                                                                                               handle, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnHandshakeHandle(PRESParticipant *participant, void *handle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "return_handshake_handle", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->authentication.return_handshake_handle(
                                                  &suite->authentication, handle, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle(PRESParticipant *participant, void *handle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "return_sharedsecret_handle", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->authentication.return_sharedsecret_handle(
                                                  &suite->authentication, handle, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardUnregisterDataReader(PRESParticipant *participant, void *handle)
{
    return DDS_TrustForwarder_callBoolean(
        participant, __func__, "unregister_datareader", false, [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            return suite->interceptor.unregister_datareader(&suite->interceptor, handle, ex);
        });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(PRESParticipant *participant, void *handle)
{
    return DDS_TrustForwarder_callBoolean(
        participant, __func__, "unregister_datawriter", false, [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            return suite->interceptor.unregister_datawriter(&suite->interceptor, handle, ex);
        });
}
