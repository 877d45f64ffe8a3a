#include "dds/domain/TrustForwarderI.h"

#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/infrastructure/Guid.h"
#include "dds/qos/GenericMessage.h"

/*
 * Crypto tokens: the tokens a peer sent for its participant or endpoints,
 * the tokens our endpoints send, and a local writer's own key material.
 * A tokens message is a generic-message sample; the suite sees its tokens.
 */

namespace {

bool trustFwdIsWriterKind(uint32_t objectId)
{
    const uint32_t kind = objectId & 0x3Fu;
    return kind == 0x02u || kind == 0x03u;
}

} // namespace

QELBool DDS_DomainParticipantTrustPlugins_forwardSetRemoteParticipantInterceptorState(
    PRESParticipant *participant, PRESSecurityHandle localCryptoHandle, PRESSecurityHandle remoteCryptoHandle,
    const void *tokenMessage)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "set remote participant interceptor state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.set_remote_participant_interceptor_state(
                                                  &suite->interceptor, localCryptoHandle, remoteCryptoHandle,
                                                  DDS_TrustForwarder_tokensOf(tokenMessage), ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataWriterInterceptorState(
    PRESParticipant *participant, PRESSecurityHandle localReaderCryptoHandle,
    PRESSecurityHandle remoteWriterCryptoHandle, const void *tokenMessage)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "set remote datawriter interceptor state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.set_remote_datawriter_interceptor_state(
                                                  &suite->interceptor, localReaderCryptoHandle,
                                                  remoteWriterCryptoHandle, DDS_TrustForwarder_tokensOf(tokenMessage),
                                                  ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataReaderInterceptorState(
    PRESParticipant *participant, PRESSecurityHandle localWriterCryptoHandle,
    PRESSecurityHandle remoteReaderCryptoHandle, const void *tokenMessage)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "set remote datareader interceptor state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.set_remote_datareader_interceptor_state(
                                                  &suite->interceptor, localWriterCryptoHandle,
                                                  remoteReaderCryptoHandle, DDS_TrustForwarder_tokensOf(tokenMessage),
                                                  ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardAssertLocalEndpointInterceptorState(
    PRESParticipant *participant, void *tokenMessage, PRESSecurityHandle localCryptoHandle,
    PRESSecurityHandle remoteCryptoHandle, const MIGRtpsGuid *localGuid, const MIGRtpsGuid *remoteGuid)
{
    DDS_ParticipantGenericMessage *message = (DDS_ParticipantGenericMessage *)tokenMessage;
    const bool writer = trustFwdIsWriterKind(localGuid->objectId);
    const MIGRtpsGuid remoteParticipant = {remoteGuid->prefix, DDS_TRUST_FORWARDER_PARTICIPANT_OBJECT_ID};
    DDS_GUID_from_presentation_guidI(&remoteParticipant, &message->destination_participant_key);
    DDS_TrustForwarder_localGuid(participant, DDS_TRUST_FORWARDER_VOLATILE_SECURE_WRITER_OBJECT_ID,
                                 &message->message_identity.source_guid);
    DDS_GUID_from_presentation_guidI(localGuid, &message->source_endpoint_key);
    DDS_GUID_from_presentation_guidI(remoteGuid, &message->destination_endpoint_key);
    message->message_class_id = const_cast<char *>(
        DDS_ParticipantGenericMessage_class_of_kindI(writer ? DDS_GENERIC_MESSAGE_KIND_DATAWRITER_CRYPTO_TOKENS
                                                            : DDS_GENERIC_MESSAGE_KIND_DATAREADER_CRYPTO_TOKENS));
    /* Tokens made for this pair once are sent again as they are. */
    if (DDS_DataHolderSeq_get_length(&message->message_data) > 0) {
        return QEL_TRUE;
    }
    return DDS_TrustForwarder_callBoolean(
        participant, __func__,
        writer ? "create_local_datawriter_interceptor_state" : "create_local_datareader_interceptor_state", false,
        [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            DDS_TrustInterceptorPlugin *plugin = &suite->interceptor;
            return writer ? plugin->create_local_datawriter_interceptor_state(plugin, &message->message_data,
                                                                              localCryptoHandle, remoteCryptoHandle, ex)
                          : plugin->create_local_datareader_interceptor_state(
                                plugin, &message->message_data, localCryptoHandle, remoteCryptoHandle, ex);
        });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardSetLocalDataWriterInterceptorState(PRESParticipant *participant,
                                                                                    PRESSecurityHandle writerHandle,
                                                                                    const void *tokenMessage)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "set local datawriter interceptor state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.set_local_datawriter_interceptor_state(
                                                  &suite->interceptor, writerHandle,
                                                  DDS_TrustForwarder_tokensOf(tokenMessage), ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingLocalDataWriterInterceptorState(
    PRESParticipant *participant, REDABuffer *out, const void *tokenMessage, const char *keyMaterialKey)
{
    return DDS_TrustForwarder_callBoolean(
        participant, __func__, "transform outgoing local datawriter interceptor state", false,
        [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            return suite->interceptor.transform_outgoing_local_datawriter_interceptor_state(
                &suite->interceptor, out, DDS_TrustForwarder_tokensOf(tokenMessage), keyMaterialKey, ex);
        });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingLocalDataWriterInterceptorState(
    PRESParticipant *participant, const REDABuffer *in, void *tokenMessage, const char *keyMaterialKey)
{
    return DDS_TrustForwarder_callBoolean(
        participant, __func__, "transform incoming local datawriter interceptor state", false,
        [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
            return suite->interceptor.transform_incoming_local_datawriter_interceptor_state(
                &suite->interceptor, in, DDS_TrustForwarder_tokensOf(tokenMessage), keyMaterialKey, ex);
        });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardCreateLocalDataWriterInterceptorState(PRESParticipant *participant,
                                                                                       void *tokenMessage,
                                                                                       PRESSecurityHandle writerHandle)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "create_local_datawriter_interceptor_state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.create_local_datawriter_interceptor_state(
                                                  &suite->interceptor, DDS_TrustForwarder_tokensOf(tokenMessage),
                                                  writerHandle, nullptr, ex);
                                          });
}

QELBool DDS_DomainParticipantTrustPlugins_forwardReturnLocalDataWriterInterceptorState(PRESParticipant *participant,
                                                                                       void *tokenMessage)
{
    return DDS_TrustForwarder_callBoolean(participant, __func__, "return_interceptor_state", false,
                                          [&](TrustPluginSuite *suite, DDS_SecurityException *ex) {
                                              return suite->interceptor.return_interceptor_state(
                                                  &suite->interceptor, DDS_TrustForwarder_tokensOf(tokenMessage), ex);
                                          });
}
