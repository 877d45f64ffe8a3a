#ifndef QEL_DDS_DOMAIN_TRUSTFORWARDERS_H
#define QEL_DDS_DOMAIN_TRUSTFORWARDERS_H

#include "dds/domain/TrustPluginSuite.h"
#include "pres/common/SecurityPlugin.h"

/*
 * The presentation participant's way to the security plug-in suite: a
 * constant table whose operations find the DDS participant behind the
 * presentation one, convert what the suite takes in another form (GUIDs in
 * network byte order, discovery data into builtin topic samples, attribute
 * forms, generic-message samples), call the suite with a zeroed exception and
 * log what failed. They keep no state and take no lock.
 */
struct DDS_ParticipantGenericMessage;
struct MIGRtpsGuid;

/* The table participant creation puts first in the presentation participant's security record. */
const PRESSecurityPlugin *DDS_DomainParticipantTrustPlugins_getForwarderTable(void);

/* The suite behind a presentation participant; null when its participant has none. */
TrustPluginSuite *DDS_DomainParticipantTrustPlugins_getSuiteOfPresentationI(PRESParticipant *participant);

/*
 * Addresses a handshake-channel message to the remote participant (GUID in
 * host word order): one token in message_data, source_guid the local
 * participant with entity 0x000201C3, the kind's class id. False (logged)
 * when the token cannot be had.
 */
DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateHandshakeMessageSample(
    PRESParticipant *participant, DDS_ParticipantGenericMessage *sample, const MIGRtpsGuid *remoteParticipantGuid,
    DDS_Long kind);
/* Addresses a crypto-tokens message to the remote participant: source_guid with entity 0xFF0202C3; always true. */
DDS_Boolean DDS_DomainParticipantTrustPluginsForwarderHelper_populateInterceptorStateSample(
    DDS_ParticipantGenericMessage *sample, PRESParticipant *participant, const MIGRtpsGuid *remoteParticipantGuid);

/* The forwarders, in slot order; their arguments are those of the table's slots. */
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnIdentityHandle(PRESParticipant *participant, void *handle);
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnIdentityToken(PRESParticipant *participant, void *token);
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsHandle(PRESParticipant *participant, void *handle);
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnPermissionsToken(PRESParticipant *participant, void *token);
QELBool DDS_DomainParticipantTrustPlugins_forwardUnregisterParticipant(PRESParticipant *participant, void *handle);
QELBool DDS_DomainParticipantTrustPlugins_forwardLog(PRESParticipant *participant, int32_t level, const char *category,
                                                     const char *function, const char *text);
int32_t DDS_DomainParticipantTrustPlugins_forwardGetPreAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, PRESSecurityHandle *identityHandle, PRESSecurityHandle *handshakeHandle,
    void *handshakeSample, void *authRequestSample, const void *remoteIdentityToken, const uint32_t *remoteGuidPrefix,
    const void *vendorAndVersion, PRESSecurityHandle localIdentityHandle, const void *localParticipantData,
    const void *receivedAuthRequest);
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnHandshakeHandle(PRESParticipant *participant, void *handle);
QELBool DDS_DomainParticipantTrustPlugins_forwardGetAuthenticatedRemoteParticipantSecurityState(
    PRESParticipant *participant, PRESSecurityHandle *permissionsHandle, PRESSecurityHandle *sharedSecretHandle,
    PRESSecurityHandle *remoteCryptoHandle, void *tokenSample, PRESSecurityHandle handshakeHandle,
    PRESSecurityHandle identityHandle, const void *remoteProperty, const void *localHandlesAndFlags,
    const uint32_t *remoteGuidPrefix);
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnSharedSecretHandle(PRESParticipant *participant, void *handle);
QELBool DDS_DomainParticipantTrustPlugins_forwardSetLocalParticipantTrustedState(PRESParticipant *participant,
                                                                                 PRESSecurityHandle identityHandle,
                                                                                 const void *trustedState);
QELBool DDS_DomainParticipantTrustPlugins_forwardVerifyRemoteParticipantTrustedState(PRESParticipant *participant,
                                                                                     PRESSecurityHandle identityHandle,
                                                                                     PRESSecurityHandle handshakeHandle,
                                                                                     const void *trustedState);
int32_t DDS_DomainParticipantTrustPlugins_forwardGetMaxPrivateSignatureSize(PRESParticipant *participant);
QELBool DDS_DomainParticipantTrustPlugins_forwardPrivateSign(PRESParticipant *participant, REDABuffer *signature,
                                                             const REDABuffer *data);
QELBool DDS_DomainParticipantTrustPlugins_forwardVerifyPrivateSignature(PRESParticipant *participant,
                                                                        const REDABuffer *signedData,
                                                                        const REDABuffer *signature,
                                                                        PRESSecurityHandle identityHandle);
QELBool DDS_DomainParticipantTrustPlugins_forwardGetTopicAttributes(PRESParticipant *participant, void *attributes,
                                                                    PRESSecurityHandle permissionsHandle,
                                                                    const char *topicName);
QELBool DDS_DomainParticipantTrustPlugins_forwardGetEndpointAttributes(PRESParticipant *participant, void *attributes,
                                                                       PRESSecurityHandle permissionsHandle,
                                                                       const char *topicName, int32_t endpointKind);
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnEndpointAttributes(PRESParticipant *participant,
                                                                          void *attributes, int32_t endpointKind);
QELBool DDS_DomainParticipantTrustPlugins_forwardUnregisterDataReader(PRESParticipant *participant, void *handle);
QELBool DDS_DomainParticipantTrustPlugins_forwardUnregisterDataWriter(PRESParticipant *participant, void *handle);
QELBool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataReader(PRESParticipant *participant,
                                                                       PRESSecurityHandle remotePermissionsHandle,
                                                                       const void *notRead, const void *endpointData,
                                                                       QELBool skipTopicCheck);
QELBool DDS_DomainParticipantTrustPlugins_forwardCheckRemoteDataWriter(PRESParticipant *participant,
                                                                       PRESSecurityHandle remotePermissionsHandle,
                                                                       const void *notRead, const void *endpointData,
                                                                       QELBool skipTopicCheck);
int32_t DDS_DomainParticipantTrustPlugins_forwardBeginHandshakeReply(
    PRESParticipant *participant, PRESSecurityHandle *handshakeHandle, void *handshakeMessageOut,
    const void *handshakeMessageIn, PRESSecurityHandle initiatorIdentityHandle,
    PRESSecurityHandle replierIdentityHandle, const uint32_t *remoteGuidPrefix, const void *localParticipantData);
int32_t DDS_DomainParticipantTrustPlugins_forwardProcessHandshake(PRESParticipant *participant,
                                                                  void *handshakeMessageOut,
                                                                  const void *handshakeMessageIn,
                                                                  PRESSecurityHandle handshakeHandle,
                                                                  const uint32_t *remoteGuidPrefix);
PRESSecurityHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataReader(
    PRESParticipant *participant, PRESSecurityHandle participantCryptoHandle, const PRESPropertyQosPolicy *properties,
    const void *attributes);
PRESSecurityHandle DDS_DomainParticipantTrustPlugins_forwardRegisterLocalDataWriter(
    PRESParticipant *participant, PRESSecurityHandle participantCryptoHandle, const PRESPropertyQosPolicy *properties,
    const void *attributes);
PRESSecurityHandle DDS_DomainParticipantTrustPlugins_forwardRegisterMatchedRemoteEndpoint(
    PRESParticipant *participant, PRESSecurityHandle localCryptoHandle, PRESSecurityHandle remoteCryptoHandle,
    PRESSecurityHandle sharedSecretHandle, int32_t remoteKind);
QELBool DDS_DomainParticipantTrustPlugins_forwardCheckMatchPermissions(PRESParticipant *participant,
                                                                       PRESSecurityHandle localPermissionsHandle,
                                                                       PRESSecurityHandle remotePermissionsHandle,
                                                                       int32_t remoteKind);
QELBool DDS_DomainParticipantTrustPlugins_forwardSetRemoteParticipantInterceptorState(
    PRESParticipant *participant, PRESSecurityHandle localCryptoHandle, PRESSecurityHandle remoteCryptoHandle,
    const void *tokenMessage);
QELBool DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataWriterInterceptorState(
    PRESParticipant *participant, PRESSecurityHandle localReaderCryptoHandle,
    PRESSecurityHandle remoteWriterCryptoHandle, const void *tokenMessage);
QELBool DDS_DomainParticipantTrustPlugins_forwardSetRemoteDataReaderInterceptorState(
    PRESParticipant *participant, PRESSecurityHandle localWriterCryptoHandle,
    PRESSecurityHandle remoteReaderCryptoHandle, const void *tokenMessage);
QELBool DDS_DomainParticipantTrustPlugins_forwardAssertLocalEndpointInterceptorState(
    PRESParticipant *participant, void *tokenMessage, PRESSecurityHandle localCryptoHandle,
    PRESSecurityHandle remoteCryptoHandle, const MIGRtpsGuid *localGuid, const MIGRtpsGuid *remoteGuid);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataWriterSubmessage(
    PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, int32_t inCount,
    PRESSecurityHandle cryptoHandle, const void *receivers);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingDataReaderSubmessage(
    PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, int32_t inCount,
    PRESSecurityHandle cryptoHandle, const void *receivers);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingRtpsMessage(PRESParticipant *participant,
                                                                              REDABuffer *out, const REDABuffer *in,
                                                                              int32_t inCount,
                                                                              PRESSecurityHandle cryptoHandle,
                                                                              const void *receivers);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingRtpsMessage(PRESParticipant *participant,
                                                                              REDABuffer *out, const REDABuffer *in,
                                                                              PRESSecurityHandle receivingCryptoHandle,
                                                                              PRESSecurityHandle sendingCryptoHandle);
QELBool DDS_DomainParticipantTrustPlugins_forwardPreprocessInterceptorSubmsg(
    PRESParticipant *participant, int32_t *category, PRESSecurityHandle *firstHandle, PRESSecurityHandle *secondHandle,
    const REDABuffer *in, PRESSecurityHandle receivingCryptoHandle, PRESSecurityHandle sendingCryptoHandle);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataWriterSubmessage(PRESParticipant *participant,
                                                                                       REDABuffer *out,
                                                                                       const REDABuffer *in,
                                                                                       PRESSecurityHandle firstHandle,
                                                                                       PRESSecurityHandle secondHandle);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingDataReaderSubmessage(PRESParticipant *participant,
                                                                                       REDABuffer *out,
                                                                                       const REDABuffer *in,
                                                                                       PRESSecurityHandle firstHandle,
                                                                                       PRESSecurityHandle secondHandle);
uint32_t
DDS_DomainParticipantTrustPlugins_forwardGetTransformedOutgoingSerializedSampleSize(PRESParticipant *participant,
                                                                                    uint32_t length);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingSerializedData(PRESParticipant *participant,
                                                                                 REDABuffer *out, const REDABuffer *in,
                                                                                 int32_t value,
                                                                                 PRESSecurityHandle cryptoHandle);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingSerializedData(
    PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, PRESSecurityHandle receivingCryptoHandle,
    PRESSecurityHandle sendingCryptoHandle);
QELBool DDS_DomainParticipantTrustPlugins_forwardSetLocalDataWriterInterceptorState(PRESParticipant *participant,
                                                                                    PRESSecurityHandle writerHandle,
                                                                                    const void *tokenMessage);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformOutgoingLocalDataWriterInterceptorState(
    PRESParticipant *participant, REDABuffer *out, const void *tokenMessage, const char *keyMaterialKey);
QELBool DDS_DomainParticipantTrustPlugins_forwardTransformIncomingLocalDataWriterInterceptorState(
    PRESParticipant *participant, const REDABuffer *in, void *tokenMessage, const char *keyMaterialKey);
/* After slot 44: a local writer's key material made (with no remote reader) and given back. */
QELBool DDS_DomainParticipantTrustPlugins_forwardCreateLocalDataWriterInterceptorState(PRESParticipant *participant,
                                                                                       void *tokenMessage,
                                                                                       PRESSecurityHandle writerHandle);
QELBool DDS_DomainParticipantTrustPlugins_forwardReturnLocalDataWriterInterceptorState(PRESParticipant *participant,
                                                                                       void *tokenMessage);

#endif
