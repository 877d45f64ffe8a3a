#ifndef QEL_PRES_PARTICIPANT_SECURITYPLUGIN_H
#define QEL_PRES_PARTICIPANT_SECURITYPLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "osapi/Types.h"

/*
 * The security plug-in suite as the presentation layer reaches it: a table of
 * 45 forwarding operations that the domain participant layer installs, each
 * taking the participant first. Nonzero is success unless said otherwise.
 * Handles, tokens and samples are the suite's own and opaque here. A null
 * table means no security.
 */
struct PRESParticipant;
struct PRESPropertyQosPolicy;
struct REDABuffer;
struct MIGRtpsGuid;

typedef void *PRESSecurityHandle;

/* Validation results of the authentication operations (6, 22, 23). */
#define PRES_SECURITY_VALIDATION_OK 0
#define PRES_SECURITY_VALIDATION_FAILED 1
#define PRES_SECURITY_VALIDATION_PENDING_HANDSHAKE_MESSAGE 4
#define PRES_SECURITY_VALIDATION_OK_FINAL_MESSAGE 5

/* Levels of the log operation (5). */
#define PRES_SECURITY_LOG_LEVEL_ERROR 3
#define PRES_SECURITY_LOG_LEVEL_WARNING 4

/* Endpoint kinds of getEndpointAttributes and registerMatchedRemoteEndpoint. */
#define PRES_SECURITY_ENDPOINT_READER 1
#define PRES_SECURITY_ENDPOINT_WRITER 2

/* Releases something the suite handed out (slots 0-4, 7, 9, 18, 19). */
typedef QELBool (*PRESSecurityPlugin_ReturnFunction)(PRESParticipant *participant, void *item);

/*
 * The slot order is the contract with the domain participant layer's forwarders: slots 0-44 in their order, then
 * the two key-material operations of a writer whose history outlives the process that only this layer asks for.
 */
struct PRESSecurityPlugin {
    /* 0 */ PRESSecurityPlugin_ReturnFunction returnIdentityHandle;
    /* 1 */ PRESSecurityPlugin_ReturnFunction returnIdentityToken;
    /* 2 */ PRESSecurityPlugin_ReturnFunction returnPermissionsHandle;
    /* 3 */ PRESSecurityPlugin_ReturnFunction returnPermissionsToken;
    /* 4 */ PRESSecurityPlugin_ReturnFunction unregisterParticipant;
    /* 5 */ QELBool (*log)(PRESParticipant *participant, int32_t level, const char *category, const char *function,
                           const char *text);
    /*
     * 6: fills the identity and handshake handles; authRequestSample is the address of a sample pointer that gets
     * the auth-request sample to send (null when none), handshakeSample is filled when a handshake begins.
     * vendorAndVersion: the peer's vendor id (two octets) and product version (four octets).
     */
    int32_t (*getPreAuthenticatedRemoteParticipantSecurityState)(
        PRESParticipant *participant, PRESSecurityHandle *identityHandle, PRESSecurityHandle *handshakeHandle,
        void *handshakeSample, void *authRequestSample, const void *remoteIdentityToken,
        const uint32_t *remoteGuidPrefix, const void *vendorAndVersion, PRESSecurityHandle localIdentityHandle,
        const void *localParticipantData, const void *receivedAuthRequest);
    /* 7 */ PRESSecurityPlugin_ReturnFunction returnHandshakeHandle;
    /*
     * 8: zero means unauthorized; fills the permissions, shared-secret and crypto handles and stores the crypto-token
     * sample to send at the address tokenSample. remoteProperty: the peer's PRESRemoteParticipantProperty;
     * localHandlesAndFlags: the participant's PRESSecurityPluginInterface; remoteGuidPrefix: three words.
     */
    QELBool (*getAuthenticatedRemoteParticipantSecurityState)(
        PRESParticipant *participant, PRESSecurityHandle *permissionsHandle, PRESSecurityHandle *sharedSecretHandle,
        PRESSecurityHandle *remoteCryptoHandle, void *tokenSample, PRESSecurityHandle handshakeHandle,
        PRESSecurityHandle identityHandle, const void *remoteProperty, const void *localHandlesAndFlags,
        const uint32_t *remoteGuidPrefix);
    /* 9 */ PRESSecurityPlugin_ReturnFunction returnSharedSecretHandle;
    /* 10, 11: zero means refused. */
    QELBool (*setLocalParticipantTrustedState)(PRESParticipant *participant, PRESSecurityHandle identityHandle,
                                               const void *trustedState);
    QELBool (*verifyRemoteParticipantTrustedState)(PRESParticipant *participant, PRESSecurityHandle identityHandle,
                                                   PRESSecurityHandle handshakeHandle, const void *trustedState);
    /* 12: the largest signature sign can make, in bytes. */
    int32_t (*getMaxPrivateSignatureSize)(PRESParticipant *participant);
    /* 13: signs data into signature (length: capacity in, signed length out). */
    QELBool (*sign)(PRESParticipant *participant, REDABuffer *signature, const REDABuffer *data);
    /* 14: zero means invalid. */
    QELBool (*verifyPrivateSignature)(PRESParticipant *participant, const REDABuffer *signedData,
                                      const REDABuffer *signature, PRESSecurityHandle identityHandle);
    /* 15, 16: zero means failure. */
    QELBool (*getTopicAttributes)(PRESParticipant *participant, void *attributes,
                                  PRESSecurityHandle localPermissionsHandle, const char *topicName);
    QELBool (*getEndpointAttributes)(PRESParticipant *participant, void *attributes,
                                     PRESSecurityHandle localPermissionsHandle, const char *topicName,
                                     int32_t endpointKind);
    /* 17: gives back what 16 filled; the kind says which (PRES_SECURITY_ENDPOINT_READER or not). */
    QELBool (*returnEndpointAttributes)(PRESParticipant *participant, void *attributes, int32_t endpointKind);
    /* 18, 19 */ PRESSecurityPlugin_ReturnFunction unregisterDataReader;
    PRESSecurityPlugin_ReturnFunction unregisterDataWriter;
    /* 20, 21: zero means denied. */
    QELBool (*checkRemoteDataReader)(PRESParticipant *participant, PRESSecurityHandle remotePermissionsHandle,
                                     const void *endpointGuid, const void *endpointData, QELBool topicKnown);
    QELBool (*checkRemoteDataWriter)(PRESParticipant *participant, PRESSecurityHandle remotePermissionsHandle,
                                     const void *endpointGuid, const void *endpointData, QELBool topicKnown);
    /* 22, 23: validation results; 22 fills the handshake handle. */
    int32_t (*beginHandshakeReply)(PRESParticipant *participant, PRESSecurityHandle *handshakeHandle, void *replySample,
                                   const void *receivedMessage, PRESSecurityHandle remoteIdentityHandle,
                                   PRESSecurityHandle localIdentityHandle, const uint32_t *remoteGuidPrefix,
                                   const void *localParticipantData);
    int32_t (*processHandshake)(PRESParticipant *participant, void *replySample, const void *receivedMessage,
                                PRESSecurityHandle handshakeHandle, const uint32_t *remoteGuidPrefix);
    /* 24, 25: a local endpoint's crypto handle, null on failure. */
    PRESSecurityHandle (*registerLocalDataReader)(PRESParticipant *participant,
                                                  PRESSecurityHandle participantCryptoHandle,
                                                  const PRESPropertyQosPolicy *properties, const void *attributes);
    PRESSecurityHandle (*registerLocalDataWriter)(PRESParticipant *participant,
                                                  PRESSecurityHandle participantCryptoHandle,
                                                  const PRESPropertyQosPolicy *properties, const void *attributes);
    /* 26: the endpoint crypto handle, null on failure; 27: zero means refused. */
    PRESSecurityHandle (*registerMatchedRemoteEndpoint)(PRESParticipant *participant,
                                                        PRESSecurityHandle localCryptoHandle,
                                                        PRESSecurityHandle remoteCryptoHandle,
                                                        PRESSecurityHandle sharedSecretHandle, int32_t remoteKind);
    QELBool (*checkMatchPermissions)(PRESParticipant *participant, PRESSecurityHandle localPermissionsHandle,
                                     PRESSecurityHandle remotePermissionsHandle, int32_t remoteKind);
    /* 28-30: apply a received tokens message (a generic-message sample of the security channel); zero: failed. */
    QELBool (*setRemoteParticipantInterceptorState)(PRESParticipant *participant, PRESSecurityHandle localCryptoHandle,
                                                    PRESSecurityHandle remoteCryptoHandle, const void *tokenMessage);
    QELBool (*setRemoteDataWriterInterceptorState)(PRESParticipant *participant,
                                                   PRESSecurityHandle localReaderCryptoHandle,
                                                   PRESSecurityHandle remoteWriterCryptoHandle,
                                                   const void *tokenMessage);
    QELBool (*setRemoteDataReaderInterceptorState)(PRESParticipant *participant,
                                                   PRESSecurityHandle localWriterCryptoHandle,
                                                   PRESSecurityHandle remoteReaderCryptoHandle,
                                                   const void *tokenMessage);
    /* 31: addresses tokenMessage from the local endpoint to the remote one and fills its tokens when it has none. */
    QELBool (*assertLocalEndpointInterceptorState)(PRESParticipant *participant, void *tokenMessage,
                                                   PRESSecurityHandle localCryptoHandle,
                                                   PRESSecurityHandle remoteCryptoHandle, const MIGRtpsGuid *localGuid,
                                                   const MIGRtpsGuid *remoteGuid);
    /*
     * 32-34: outgoing transforms of a writer's or reader's submessage and of a whole message (out, the input gather
     * list and its count, the endpoint's or participant's crypto handle, the receivers); zero means not sent.
     */
    QELBool (*encodeDataWriterSubmessage)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in,
                                          int32_t inCount, PRESSecurityHandle cryptoHandle, const void *receivers);
    QELBool (*encodeDataReaderSubmessage)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in,
                                          int32_t inCount, PRESSecurityHandle cryptoHandle, const void *receivers);
    QELBool (*encodeRtpsMessage)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, int32_t inCount,
                                 PRESSecurityHandle cryptoHandle, const void *receivers);
    /* 35-38: incoming transforms; zero means drop. */
    QELBool (*decodeRtpsMessage)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in,
                                 PRESSecurityHandle receivingCryptoHandle, PRESSecurityHandle sendingCryptoHandle);
    QELBool (*preprocessSecureSubmessage)(PRESParticipant *participant, int32_t *category,
                                          PRESSecurityHandle *firstHandle, PRESSecurityHandle *secondHandle,
                                          const REDABuffer *in, PRESSecurityHandle receivingCryptoHandle,
                                          PRESSecurityHandle sendingCryptoHandle);
    QELBool (*decodeDataWriterSubmessage)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in,
                                          PRESSecurityHandle firstHandle, PRESSecurityHandle secondHandle);
    QELBool (*decodeDataReaderSubmessage)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in,
                                          PRESSecurityHandle firstHandle, PRESSecurityHandle secondHandle);
    /* 39: the largest encoded size of a serialized payload of the given length. */
    uint32_t (*getTransformedSerializedSize)(PRESParticipant *participant, uint32_t length);
    /* 40: transform of outgoing serialized data (out, in, 1, crypto handle). */
    QELBool (*encodeSerializedData)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in, int32_t one,
                                    PRESSecurityHandle cryptoHandle);
    /* 41: transform of incoming serialized data (out, in, crypto handle, crypto handle). */
    QELBool (*decodeSerializedData)(PRESParticipant *participant, REDABuffer *out, const REDABuffer *in,
                                    PRESSecurityHandle receivingCryptoHandle, PRESSecurityHandle sendingCryptoHandle);
    /* 42-44: key material of a writer whose history outlives the process; tokenSequence is a tokens message. */
    QELBool (*setLocalDataWriterCryptoTokens)(PRESParticipant *participant, PRESSecurityHandle writerCryptoHandle,
                                              const void *tokenSequence);
    /* A null out buffer asks only for the size (out->length). */
    QELBool (*encodeLocalDataWriterCryptoTokens)(PRESParticipant *participant, REDABuffer *out,
                                                 const void *tokenSequence, const char *keyMaterialKey);
    QELBool (*decodeLocalDataWriterCryptoTokens)(PRESParticipant *participant, const REDABuffer *in,
                                                 void *tokenSequence, const char *keyMaterialKey);
    /* After the numbered slots: make a writer's key material, and give it back. */
    QELBool (*createLocalDataWriterCryptoTokens)(PRESParticipant *participant, void *tokenSequence,
                                                 PRESSecurityHandle writerCryptoHandle);
    QELBool (*returnLocalDataWriterCryptoTokens)(PRESParticipant *participant, void *tokenSequence);
};

/* The numbered slots; the table holds two more after them. */
#define PRES_SECURITY_PLUGIN_SLOT_COUNT 45

/*
 * The participant's nine-word security interface: the table, then the local
 * participant's handles, flags and attribute masks. All zero without security.
 */
struct PRESSecurityPluginInterface {
    const PRESSecurityPlugin *plugin;
    PRESSecurityHandle localCryptoHandle;
    PRESSecurityHandle localIdentityHandle;
    PRESSecurityHandle localPermissionsHandle;
    QELBool allowUnauthenticatedParticipants;
    QELBool accessProtected;
    QELBool nonSecureDiscoveryMutable;
    uint32_t participantSecurityAttributesMask;
    uint32_t pluginParticipantAttributes;
};

/* participantSecurityAttributesMask: whole RTPS messages are protected. */
#define PRES_PARTICIPANT_SECURITY_RTPS_PROTECTED 0x1u

/* True when the interface names a table: security is in use. */
inline QELBool PRESSecurityPluginInterface_isEnabled(const PRESSecurityPluginInterface *self)
{
    return (self != nullptr && self->plugin != nullptr) ? QEL_TRUE : QEL_FALSE;
}

/* Slot numbers are part of the contract with the domain participant layer's forwarders. */
#define PRES_SECURITY_PLUGIN_SLOT_OFFSET(n) ((n) * sizeof(void (*)(void)))
static_assert(sizeof(PRESSecurityPlugin) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(PRES_SECURITY_PLUGIN_SLOT_COUNT + 2),
              "45 numbered slots and two more");
static_assert(offsetof(PRESSecurityPlugin, log) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(5), "slot 5");
static_assert(offsetof(PRESSecurityPlugin, getPreAuthenticatedRemoteParticipantSecurityState) ==
                  PRES_SECURITY_PLUGIN_SLOT_OFFSET(6),
              "slot 6");
static_assert(offsetof(PRESSecurityPlugin, getMaxPrivateSignatureSize) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(12),
              "slot 12");
static_assert(offsetof(PRESSecurityPlugin, sign) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(13), "slot 13");
static_assert(offsetof(PRESSecurityPlugin, verifyPrivateSignature) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(14), "slot 14");
static_assert(offsetof(PRESSecurityPlugin, returnEndpointAttributes) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(17),
              "slot 17");
static_assert(offsetof(PRESSecurityPlugin, checkRemoteDataReader) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(20), "slot 20");
static_assert(offsetof(PRESSecurityPlugin, registerLocalDataReader) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(24), "slot 24");
static_assert(offsetof(PRESSecurityPlugin, registerMatchedRemoteEndpoint) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(26),
              "slot 26");
static_assert(offsetof(PRESSecurityPlugin, assertLocalEndpointInterceptorState) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(31),
              "slot 31");
static_assert(offsetof(PRESSecurityPlugin, encodeRtpsMessage) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(34), "slot 34");
static_assert(offsetof(PRESSecurityPlugin, decodeRtpsMessage) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(35), "slot 35");
static_assert(offsetof(PRESSecurityPlugin, decodeDataWriterSubmessage) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(37),
              "slot 37");
static_assert(offsetof(PRESSecurityPlugin, getTransformedSerializedSize) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(39),
              "slot 39");
static_assert(offsetof(PRESSecurityPlugin, encodeSerializedData) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(40), "slot 40");
static_assert(offsetof(PRESSecurityPlugin, setLocalDataWriterCryptoTokens) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(42),
              "slot 42");
static_assert(offsetof(PRESSecurityPlugin, decodeLocalDataWriterCryptoTokens) == PRES_SECURITY_PLUGIN_SLOT_OFFSET(44),
              "slot 44");

#endif
