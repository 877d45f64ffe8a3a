#include "dds/domain/TrustForwarderI.h"

#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/domain/TrustPluginsChannel.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/GenericMessage.h"
#include "dds/qos/ParticipantPolicyLog.h"
#include "log/CommonMessages.h"
#include "pres/participant/Participant.h"
#include "reda/Buffer.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/*
 * Authentication of a remote participant: validating its identity (and
 * asking it to authenticate), then the handshake messages both ways. Every
 * handshake message carries exactly one token, the one the plug-in reads or
 * fills.
 */

namespace {

MIGRtpsGuid trustFwdRemoteParticipantGuid(const uint32_t *prefix)
{
    const MIGRtpsGuid guid = {{prefix[0], prefix[1], prefix[2]}, DDS_TRUST_FORWARDER_PARTICIPANT_OBJECT_ID};
    return guid;
}

DDS_DataHolder_t *trustFwdFirstToken(const void *message)
{
    if (message == nullptr) {
        return nullptr;
    }
    DDS_DataHolderSeq *tokens = &((DDS_ParticipantGenericMessage *)message)->message_data;
    return DDS_DataHolderSeq_get_length(tokens) > 0 ? DDS_DataHolderSeq_get_reference(tokens, 0) : nullptr;
}

bool trustFwdIsEmptyToken(const DDS_DataHolder_t *token)
{
    return (token->class_id == nullptr || token->class_id[0] == '\0') &&
           DDS_PropertySeq_get_length(const_cast<DDS_PropertySeq *>(&token->properties)) == 0 &&
           DDS_BinaryPropertySeq_get_length(const_cast<DDS_BinaryPropertySeq *>(&token->binary_properties)) == 0;
}

/* The local participant's serialized data as the suite takes it: lent, not copied. */
struct TrustFwdLentOctets {
    DDS_OctetSeq sequence = {};
    explicit TrustFwdLentOctets(const void *data)
    {
        const REDABuffer *buffer = (const REDABuffer *)data;
        if (buffer != nullptr && buffer->pointer != nullptr && buffer->length > 0) {
            DDS_OctetSeq_loan_contiguous(&sequence, (DDS_Octet *)buffer->pointer, buffer->length, buffer->length);
        }
    }
    ~TrustFwdLentOctets()
    {
        if (DDS_OctetSeq_get_maximum(&sequence) > 0) {
            DDS_OctetSeq_unloan(&sequence);
        }
    }
};

/* Steps shared by the reply and the processing of a handshake: both tokens; null (logged) when one is missing. */
bool trustFwdHandshakeTokens(PRESParticipant *participant, const char *function, void *messageOut,
                             const void *messageIn, const MIGRtpsGuid *remote, DDS_DataHolder_t **tokenOut,
                             DDS_DataHolder_t **tokenIn)
{
    *tokenIn = trustFwdFirstToken(messageIn);
    if (*tokenIn == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_GET_FAILURE_s, "handshakeMessageIn token");
        return false;
    }
    if (!DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
            participant, (DDS_ParticipantGenericMessage *)messageOut, remote, DDS_GENERIC_MESSAGE_KIND_AUTH)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_ANY_FAILURE_s, "assert sample for handshakeMessage");
        return false;
    }
    *tokenOut = trustFwdFirstToken(messageOut);
    if (*tokenOut == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_GET_FAILURE_s, "handshakeMessageOut token");
        return false;
    }
    return true;
}

/* Begins the handshake with the outgoing message's token (validation answered "pending handshake request"). */
DDS_Long trustFwdBeginHandshakeRequest(PRESParticipant *participant, TrustPluginSuite *suite,
                                       PRESSecurityHandle *handshakeHandle, void *handshakeSample,
                                       const MIGRtpsGuid *remote, PRESSecurityHandle localIdentityHandle,
                                       PRESSecurityHandle remoteIdentityHandle, const void *localParticipantData)
{
    const char *function = "DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState";
    if (!DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
            participant, (DDS_ParticipantGenericMessage *)handshakeSample, remote, DDS_GENERIC_MESSAGE_KIND_AUTH)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_ANY_FAILURE_s, "assert sample for handshakeMessage");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    DDS_DataHolder_t *token = trustFwdFirstToken(handshakeSample);
    if (token == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_GET_FAILURE_s, "handshake token");
        return DDS_TRUST_VALIDATION_FAILED;
    }
    TrustFwdLentOctets data(localParticipantData);
    DDS_SecurityException ex = {};
    DDS_Long result = suite->authentication.begin_handshake_request(
        &suite->authentication, handshakeHandle, token, localIdentityHandle, remoteIdentityHandle, &data.sequence, &ex);
    const char *problem = nullptr;
    switch (result) {
    case DDS_TRUST_VALIDATION_OK:
    case DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE:
    case DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE:
        if (*handshakeHandle == nullptr) {
            problem = "begin_handshake_request returned null handshake_handle";
        }
        break;
    case DDS_TRUST_VALIDATION_FAILED:
        problem = "begin_handshake_request returned VALIDATION_FAILED";
        break;
    case DDS_TRUST_VALIDATION_PENDING_RETRY:
        problem = "begin_handshake_request returned PENDING_RETRY, which is not supported";
        break;
    case DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST:
        problem = "begin_handshake_request returned PENDING_HANDSHAKE_REQUEST, which should not happen in any "
                  "plugin implementation";
        break;
    default:
        problem = "begin_handshake_request returned unknown validation result";
        break;
    }
    if (problem != nullptr) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, function, problem);
        result = DDS_TRUST_VALIDATION_FAILED;
    }
    return result;
}

} // namespace

DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
    PRESParticipant *participant, DDS_ParticipantGenericMessage *sample,
    const MIGRtpsGuid *trustFwdRemoteParticipantGuid, DDS_Long kind)
{
    if (sample == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_GUID_from_presentation_guidI(trustFwdRemoteParticipantGuid, &sample->destination_participant_key);
    if (!DDS_DataHolderSeq_ensure_length(&sample->message_data, 1, 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_MAXIMUM_FAILURE_sd, "DataHolder", 1);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TrustForwarder_localGuid(participant, DDS_TRUST_FORWARDER_STATELESS_WRITER_OBJECT_ID,
                                 &sample->message_identity.source_guid);
    sample->message_class_id = const_cast<char *>(DDS_ParticipantGenericMessage_class_of_kindI(kind));
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(
    DDS_ParticipantGenericMessage *sample, PRESParticipant *participant,
    const MIGRtpsGuid *trustFwdRemoteParticipantGuid)
{
    DDS_GUID_from_presentation_guidI(trustFwdRemoteParticipantGuid, &sample->destination_participant_key);
    DDS_TrustForwarder_localGuid(participant, DDS_TRUST_FORWARDER_VOLATILE_SECURE_WRITER_OBJECT_ID,
                                 &sample->message_identity.source_guid);
    return DDS_BOOLEAN_TRUE;
}

int32_t DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, PRESSecurityHandle *identityHandle, PRESSecurityHandle *handshakeHandle,
    void *handshakeSample, void *authRequestSample, const void *remoteIdentityToken, const uint32_t *remoteGuidPrefix,
    const void *vendorAndVersion, PRESSecurityHandle localIdentityHandle, const void *localParticipantData,
    const void *receivedAuthRequest)
{
    DDS_DomainParticipant *owner = (DDS_DomainParticipant *)PRESEntity_getUserObject(participant);
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    DDS_DomainParticipantTrustPluginsChannel *channel =
        owner == nullptr ? nullptr : DDS_DomainParticipant_getTrustPluginsChannel(owner);
    DDS_ParticipantGenericMessage **authRequest = (DDS_ParticipantGenericMessage **)authRequestSample;
    if (suite == nullptr || channel == nullptr) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    const MIGRtpsGuid remote = trustFwdRemoteParticipantGuid(remoteGuidPrefix);
    DDS_GUID_t remoteNetworkOrder = {};
    DDS_GUID_from_presentation_guidI(&remote, &remoteNetworkOrder);
    /* Peers of our own vendor at 5.0 to 5.3 know only the old form of the authentication request. */
    const DDS_Octet *version = (const DDS_Octet *)vendorAndVersion;
    const PRESProductVersion product = {version[2], version[3], version[4], version[5]};
    DDS_TrustedParticipantInfo info = {};
    DDS_TrustedParticipantInfo_fromPresentationQosPolicy(&info, (uint16_t)((version[0] << 8) | version[1]), &product);
    const bool legacy = info.vendor_id[0] == 1 && info.vendor_id[1] == 1 && info.product_version[0] == 5 &&
                        info.product_version[1] <= 3;
    const DDS_Long kind = legacy ? DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST_LEGACY : DDS_GENERIC_MESSAGE_KIND_AUTH_REQUEST;

    DDS_ParticipantGenericMessage *sample = DDS_DomainParticipantTrustPluginsChannel_getSample(channel, kind);
    *authRequest = sample;
    if (sample == nullptr || !DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
                                 participant, sample, &remote, kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "assert sample for auth request message");
        if (sample != nullptr) {
            DDS_DomainParticipantTrustPluginsChannel_returnSample(channel, kind, sample);
            *authRequest = nullptr;
        }
        return DDS_TRUST_VALIDATION_FAILED;
    }
    DDS_DataHolder_t *localToken = trustFwdFirstToken(sample);
    if (localToken == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "auth request handshake token");
        DDS_DomainParticipantTrustPluginsChannel_returnSample(channel, kind, sample);
        *authRequest = nullptr;
        return DDS_TRUST_VALIDATION_FAILED;
    }

    DDS_Long result = DDS_TRUST_VALIDATION_FAILED;
    const DDS_DataHolder_t *remoteToken = nullptr;
    do {
        if (receivedAuthRequest != nullptr) {
            remoteToken = trustFwdFirstToken(receivedAuthRequest);
            if (remoteToken == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "remote auth request handshake token");
                break;
            }
        }
        if (DDS_String_replace(&localToken->class_id, legacy ? "com.qel.sec.use_530_auth_request" : "") == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, legacy ? "class-id (5.3.0)" : "class-id");
            break;
        }
        DDS_SecurityException ex = {};
        result = suite->authentication.validate_remote_identity(
            &suite->authentication, identityHandle, localToken, remoteToken, localIdentityHandle,
            (const DDS_DataHolder_t *)remoteIdentityToken, &remoteNetworkOrder, &ex);
        if (result == DDS_TRUST_VALIDATION_FAILED) {
            DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                           "validate_remote_identity returned VALIDATION_FAILED");
            break;
        }
        if (*identityHandle == nullptr) {
            DDS_DomainParticipantTrustPlugins_logException(
                ex.message, __func__, "validate_remote_identity returned null remote_identity_handle");
            result = DDS_TRUST_VALIDATION_FAILED;
            break;
        }
        if (suite->authentication.set_remote_participant_info != nullptr) {
            DDS_SecurityException infoEx = {};
            if (!suite->authentication.set_remote_participant_info(&suite->authentication, *identityHandle, &info,
                                                                   &infoEx)) {
                /* A peer whose version the plug-in refuses is not authenticated on the strength of the rest. */
                DDS_DomainParticipantTrustPlugins_logException(infoEx.message, __func__, "set_remote_participant_info");
                result = DDS_TRUST_VALIDATION_FAILED;
                break;
            }
        }
        switch (result) {
        case DDS_TRUST_VALIDATION_OK:
        case DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE:
        case DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE:
            break;
        case DDS_TRUST_VALIDATION_PENDING_RETRY:
            DDS_DomainParticipantTrustPlugins_logException(
                ex.message, __func__, "validate_remote_identity returned PENDING_RETRY, which is not supported");
            result = DDS_TRUST_VALIDATION_FAILED;
            break;
        case DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST:
            result = trustFwdBeginHandshakeRequest(participant, suite, handshakeHandle, handshakeSample, &remote,
                                                   localIdentityHandle, *identityHandle, localParticipantData);
            break;
        default:
            DDS_DomainParticipantTrustPlugins_logException(
                ex.message, __func__, "validate_remote_identity returned unknown validation result");
            result = DDS_TRUST_VALIDATION_FAILED;
            break;
        }
    } while (false);

    /* The plug-in left nothing to ask the peer: no authentication request goes out. */
    if (trustFwdIsEmptyToken(localToken)) {
        DDS_DomainParticipantTrustPluginsChannel_returnSample(channel, kind, sample);
        *authRequest = nullptr;
    }
    return result;
}

int32_t DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(
    PRESParticipant *participant, PRESSecurityHandle *handshakeHandle, void *handshakeMessageOut,
    const void *handshakeMessageIn, PRESSecurityHandle initiatorIdentityHandle,
    PRESSecurityHandle replierIdentityHandle, const uint32_t *remoteGuidPrefix, const void *localParticipantData)
{
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    if (suite == nullptr) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    const MIGRtpsGuid remote = trustFwdRemoteParticipantGuid(remoteGuidPrefix);
    DDS_DataHolder_t *tokenOut = nullptr;
    DDS_DataHolder_t *tokenIn = nullptr;
    if (!trustFwdHandshakeTokens(participant, __func__, handshakeMessageOut, handshakeMessageIn, &remote, &tokenOut,
                                 &tokenIn)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    TrustFwdLentOctets data(localParticipantData);
    DDS_SecurityException ex = {};
    DDS_Long result = suite->authentication.begin_handshake_reply(&suite->authentication, handshakeHandle, tokenOut,
                                                                  tokenIn, initiatorIdentityHandle,
                                                                  replierIdentityHandle, &data.sequence, &ex);
    if (result == DDS_TRUST_VALIDATION_FAILED) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                       "begin_handshake_reply returned VALIDATION_FAILED");
    } else if (*handshakeHandle == nullptr) {
        DDS_DomainParticipantTrustPlugins_logException(ex.message, __func__,
                                                       "begin_handshake_reply returned null handshake_handle");
        result = DDS_TRUST_VALIDATION_FAILED;
    }
    return result;
}

int32_t DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(PRESParticipant *participant,
                                                                  void *handshakeMessageOut,
                                                                  const void *handshakeMessageIn,
                                                                  PRESSecurityHandle handshakeHandle,
                                                                  const uint32_t *remoteGuidPrefix)
{
    TrustPluginSuite *suite = DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(participant);
    if (suite == nullptr) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    const MIGRtpsGuid remote = trustFwdRemoteParticipantGuid(remoteGuidPrefix);
    DDS_DataHolder_t *tokenOut = nullptr;
    DDS_DataHolder_t *tokenIn = nullptr;
    if (!trustFwdHandshakeTokens(participant, __func__, handshakeMessageOut, handshakeMessageIn, &remote, &tokenOut,
                                 &tokenIn)) {
        return DDS_TRUST_VALIDATION_FAILED;
    }
    DDS_SecurityException ex = {};
    const DDS_Long result =
        suite->authentication.process_handshake(&suite->authentication, tokenOut, tokenIn, handshakeHandle, &ex);
    if (result == DDS_TRUST_VALIDATION_FAILED) {
        DDS_DomainParticipantTrustPlugins_logRemoteException(ex.message, __func__,
                                                             "process_handshake returned VALIDATION_FAILED");
    }
    return result;
}
