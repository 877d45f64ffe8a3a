#include "dds/domain/TrustForwarderI.h"

#include "reda/Buffer.h"

/*
 * The logging plug-in's log and the optional operations of authentication.
 * A suite without an optional operation keeps the answer a suite that does
 * not care would give: trusted, no signature size, an empty signature, valid.
 */

QELBool DDS_DomainParticipantTrustPlugins_forwardLog(PRESParticipant *participant, int32_t level, const char *category,
                                                     const char *function, const char *text)
{
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    if (suite == nullptr) {
        return QEL_FALSE;
    }
    DDS_SecurityException ex = {};
    if (suite->logging.log(suite, level, category, function, text, &ex)) {
        return QEL_TRUE;
    }
    /* A failing log with nothing to say stays silent: logging it would be logging about logging. */
    if (ex.message != nullptr) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "log");
    }
    return QEL_FALSE;
}

QELBool DDS_DomainParticipantTrustPlugins_forwardSetLocalParticipantTrustedState(PRESParticipant *participant,
                                                                                 PRESSecurityHandle identityHandle,
                                                                                 const void *trustedState)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "set_local_participant_trusted_state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) -> DDS_Boolean {
                                              DDS_TrustAuthenticationPlugin *plugin = &suite->authentication;
                                              if (plugin->set_local_participant_trusted_state == nullptr) {
                                                  return DDS_BOOLEAN_TRUE;
                                              }
                                              return plugin->set_local_participant_trusted_state(plugin, identityHandle,
                                                                                                 trustedState, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardVerifyRemoteParticipantTrustedState(PRESParticipant *participant,
                                                                                     PRESSecurityHandle identityHandle,
                                                                                     PRESSecurityHandle handshakeHandle,
                                                                                     const void *trustedState)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "verify_remote_participant_trusted_state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) -> DDS_Boolean {
                                              DDS_TrustAuthenticationPlugin *plugin = &suite->authentication;
                                              if (plugin->verify_remote_participant_trusted_state == nullptr) {
                                                  return DDS_BOOLEAN_TRUE;
                                              }
                                              return plugin->verify_remote_participant_trusted_state(
                                                  plugin, identityHandle, handshakeHandle, trustedState, ex);
                                          });
}

int32_t DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(PRESParticipant *participant)
{
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    if (suite == nullptr || suite->authentication.get_max_private_signature_size == nullptr) {
        return 0;
    }
    DDS_SecurityException ex = {};
    const DDS_Long size = suite->authentication.get_max_private_signature_size(&suite->authentication, &ex);
    if (size < 0) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "get_max_private_signature_size");
    }
    return size;
}

QELBool DDS_DomainParticipantTrustPlugins_forwardPrivateSign(PRESParticipant *participant, REDABuffer *signature,
                                                             const REDABuffer *data)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "private_sign", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) -> DDS_Boolean {
                                              DDS_TrustAuthenticationPlugin *plugin = &suite->authentication;
                                              if (plugin->private_sign == nullptr) {
                                                  signature->length = 0;
                                                  return DDS_BOOLEAN_TRUE;
                                              }
                                              return plugin->private_sign(plugin, signature, data, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardVerifyPrivateSignature(PRESParticipant *participant,
                                                                        const REDABuffer *signedData,
                                                                        const REDABuffer *signature,
                                                                        PRESSecurityHandle identityHandle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "verify_private_signature", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) -> DDS_Boolean {
                                              DDS_TrustAuthenticationPlugin *plugin = &suite->authentication;
                                              if (plugin->verify_private_signature == nullptr) {
                                                  return DDS_BOOLEAN_TRUE;
                                              }
                                              return plugin->verify_private_signature(plugin, signedData, signature,
                                                                                      identityHandle, ex);
                                          });
}
