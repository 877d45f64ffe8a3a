#include "dds/domain/TrustForwarderI.h"

#include <string.h>

#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/domain/BuiltinParticipantTransform.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/TrustPluginsChannel.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/GenericMessage.h"
#include "disc/simple/PluginManagerI.h"
#include "log/CommonMessages.h"
#include "pres/participant/Participant.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/*
 * A remote participant whose handshake is done: its permissions, the shared
 * secret, its registration with the interceptor and the participant crypto
 * tokens to send it. What a step obtained stays in the caller's handles even
 * when a later step fails; the caller returns them.
 */

namespace {

enum class TrustFwdStep { Permissions, SharedSecret, Register, Tokens, End };

} // namespace

QELBool DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, PRESSecurityHandle *permissionsHandle, PRESSecurityHandle *sharedSecretHandle,
    PRESSecurityHandle *remoteCryptoHandle, void *tokenSample, PRESSecurityHandle handshakeHandle,
    PRESSecurityHandle identityHandle, const void *remoteProperty, const void *localHandlesAndFlags,
    const uint32_t *remoteGuidPrefix)
{
    DDS_DomainParticipant *owner = (DDS_DomainParticipant *)PRESEntity_getUserObject(participant);
    DDS_DomainParticipantTrustPlugins *part = owner == nullptr ? nullptr : DDS_DomainParticipant_getTrustPlugins(owner);
    if (part == nullptr || part->suite == nullptr) {
        return QEL_FALSE;
    }
    TrustPluginSuite *suite = part->suite;
    const PRESRemoteParticipantProperty *property = (const PRESRemoteParticipantProperty *)remoteProperty;
    const PRESSecurityPluginInterface *local = (const PRESSecurityPluginInterface *)localHandlesAndFlags;
    DDS_ParticipantGenericMessage **tokensOut = (DDS_ParticipantGenericMessage **)tokenSample;
    const bool accessProtected = local->accessProtected != 0;

    bool result = false;
    DDS_DataHolder_t credential = {};
    bool haveCredential = false;
    DDS_ParticipantBuiltinTopicData sample = {};
    bool converted = false;
    DDS_ParticipantGenericMessage *tokens = nullptr;
    DDS_DomainParticipantTrustPluginsChannel *channel = DDS_DomainParticipant_getTrustPluginsChannel(owner);

    TrustFwdStep step = TrustFwdStep::Permissions;
    DDS_SecurityException ex = {};
    haveCredential = suite->authentication.get_authenticated_peer_credential_token(&suite->authentication, &credential,
                                                                                   handshakeHandle, &ex) != 0;
    if (!haveCredential) {
        if (accessProtected) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "get_authenticated_peer_credential_token");
            return QEL_FALSE;
        }
        step = TrustFwdStep::SharedSecret;
    }

    if (step == TrustFwdStep::Permissions) {
        step = TrustFwdStep::SharedSecret;
        if (*permissionsHandle == nullptr) {
            ex = {};
            *permissionsHandle = suite->access_control.validate_remote_permissions(
                &suite->access_control, local->localPermissionsHandle, identityHandle, &property->permissionsToken,
                &credential, &ex);
            if (*permissionsHandle == nullptr && accessProtected) {
                DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "validate_remote_permissions");
                step = TrustFwdStep::End;
            }
        }
        if (step != TrustFwdStep::End && *permissionsHandle != nullptr && accessProtected) {
            DISCBuiltinTopicParticipantParameterData parameters;
            DISCBuiltinTopicParticipantParameterData_fromRemoteParticipantPropertyI(property, &parameters);
            DISCBuiltinTopicParticipantData discovery = {};
            discovery.key = {{remoteGuidPrefix[0], remoteGuidPrefix[1], remoteGuidPrefix[2]},
                             DDS_TRUST_FORWARDER_PARTICIPANT_OBJECT_ID};
            discovery.parameters = &parameters;
            converted = true;
            if (!DDS_ParticipantBuiltinTopicDataTransform(&sample, &discovery, part->participant_pool)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                        "transform disc to dds ParticipantBuiltinTopicData");
                step = TrustFwdStep::End;
            } else {
                ex = {};
                if (!suite->access_control.check_remote_participant(&suite->access_control, *permissionsHandle,
                                                                    DDS_DomainParticipant_get_domain_id(owner), &sample,
                                                                    &ex)) {
                    DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "check_remote_participant");
                    step = TrustFwdStep::End;
                }
            }
        }
    }

    if (step == TrustFwdStep::SharedSecret) {
        step = TrustFwdStep::Register;
        if (*sharedSecretHandle == nullptr) {
            ex = {};
            const bool got =
                suite->authentication.get_shared_secret(&suite->authentication, sharedSecretHandle, handshakeHandle,
                                                        local->localIdentityHandle, identityHandle, &ex) != 0;
            if (!got || *sharedSecretHandle == nullptr) {
                if (!local->allowUnauthenticatedParticipants) {
                    DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__, "get_shared_secret");
                    step = TrustFwdStep::End;
                } else if (*sharedSecretHandle == nullptr) {
                    /* Allowed without a secret: nothing to register, perhaps tokens for an earlier registration. */
                    result = true;
                    step = *remoteCryptoHandle == nullptr ? TrustFwdStep::End : TrustFwdStep::Tokens;
                }
            }
        }
    }

    if (step == TrustFwdStep::Register) {
        step = TrustFwdStep::Tokens;
        if (*remoteCryptoHandle == nullptr) {
            ex = {};
            *remoteCryptoHandle = suite->interceptor.register_matched_remote_participant(
                &suite->interceptor, local->localCryptoHandle, identityHandle, *permissionsHandle, *sharedSecretHandle,
                &ex);
            if (*remoteCryptoHandle == nullptr) {
                DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                               "register_matched_remote_participant");
                step = TrustFwdStep::End;
            }
        }
    }

    if (step == TrustFwdStep::Tokens) {
        if ((local->participantSecurityAttributesMask & PRES_PARTICIPANT_SECURITY_RTPS_PROTECTED) == 0) {
            result = true;
        } else {
            const MIGRtpsGuid remote = {{remoteGuidPrefix[0], remoteGuidPrefix[1], remoteGuidPrefix[2]},
                                        DDS_TRUST_FORWARDER_PARTICIPANT_OBJECT_ID};
            tokens = channel == nullptr ? nullptr
                                        : DDS_DomainParticipantTrustPluginsChannel_getSample(
                                              channel, DDS_GENERIC_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS);
            if (tokens == nullptr || !DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(
                                         tokens, participant, &remote)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "populate interceptorState sample");
            } else {
                tokens->message_class_id = const_cast<char *>(
                    DDS_ParticipantGenericMessage_class_of_kindI(DDS_GENERIC_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS));
                ex = {};
                if (!suite->interceptor.create_local_participant_interceptor_state(
                        &suite->interceptor, &tokens->message_data, local->localCryptoHandle, *remoteCryptoHandle,
                        &ex)) {
                    DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                                   "create_local_participant_interceptor_state");
                } else {
                    result = true;
                    if (DDS_DataHolderSeq_get_length(&tokens->message_data) > 0) {
                        *tokensOut = tokens;
                        tokens = nullptr;
                    }
                }
            }
        }
    }

    if (converted) {
        DDS_ParticipantBuiltinTopicDataPlugin_returnSampleBuffersI(&sample, part->participant_pool);
    }
    if (haveCredential) {
        ex = {};
        if (!suite->authentication.return_authenticated_peer_credential_token(&suite->authentication, &credential,
                                                                              &ex)) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "return_authenticated_peer_credential_token");
            result = false;
        }
    }
    if (tokens != nullptr) {
        DDS_DomainParticipantTrustPluginsChannel_returnSample(
            channel, DDS_GENERIC_MESSAGE_KIND_PARTICIPANT_CRYPTO_TOKENS, tokens);
    }
    return result ? QEL_TRUE : QEL_FALSE;
}
