#ifndef QEL_DDS_DOMAIN_TRUSTPLUGINSUITE_H
#define QEL_DDS_DOMAIN_TRUSTPLUGINSUITE_H

#include <stddef.h>
#include <stdint.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DataHolder.h"
#include "dds/qos/Property.h"

/*
 * The security plug-in suite: the record a loaded library's create function
 * fills, and what its operations exchange with this system. The layout is a
 * contract with libraries built elsewhere: members are never reordered, and
 * new operations only ever go at the end of their plug-in.
 *
 * Conventions of every operation: the plug-in that holds it comes first (the
 * suite itself for the logging plug-in's operations and the suite's own
 * delete_function); the last argument is an exception record that the caller
 * zeroes before each call; handles are opaque values of the suite, 0 meaning
 * none; booleans are true for success; register operations and the two
 * permission validations return a handle, 0 for failure.
 *
 * Tokens: what a plug-in puts into a token (texts, sequence buffers) stays
 * the plug-in's until it is handed back through the matching return
 * operation, which releases exactly that and clears its references; storage
 * the caller put there (copies of received tokens) stays the caller's, who
 * wipes and releases what remains afterwards.
 */

struct DDS_DataReaderQos;
struct DDS_DataWriterQos;
struct DDS_DomainParticipant;
struct DDS_DomainParticipantQos;
struct DDS_ParticipantBuiltinTopicData;
struct DDS_PartitionQosPolicy;
struct DDS_PropertyQosPolicy;
struct DDS_PublicationBuiltinTopicData;
struct DDS_SubscriptionBuiltinTopicData;
struct DDS_TopicBuiltinTopicData;
struct DDS_TopicQos;
struct REDABuffer;

/* A suite handle: opaque, pointer-wide, 0 for none. */
typedef void *DDS_TrustHandle;

/* What a failed suite operation tells; set to all zeros before every call. */
struct DDS_SecurityException {
    const char *message; /* absent when the plug-in gave none */
    DDS_Long code;
    DDS_Long minor_code;
};

/* Results of validate_local_identity, validate_remote_identity and the three handshake operations. */
#define DDS_TRUST_VALIDATION_OK 0
#define DDS_TRUST_VALIDATION_FAILED 1
#define DDS_TRUST_VALIDATION_PENDING_RETRY 2
#define DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_REQUEST 3
#define DDS_TRUST_VALIDATION_PENDING_HANDSHAKE_MESSAGE 4
#define DDS_TRUST_VALIDATION_OK_FINAL_MESSAGE 5

/* The local participant's attributes as the access-control plug-in gives them. */
struct DDS_ParticipantTrustAttributes {
    DDS_Boolean allow_unauthenticated_participants;
    DDS_Boolean is_access_protected;
    DDS_Boolean is_rtps_protected;
    DDS_Boolean is_discovery_protected;
    DDS_Boolean is_liveliness_protected;
    DDS_UnsignedLong plugin_participant_attributes;
    DDS_PropertySeq ac_endpoint_properties;
};

/* An endpoint's attributes; the first four members are those of a topic. */
struct DDS_EndpointTrustAttributes {
    DDS_Boolean is_read_protected;
    DDS_Boolean is_write_protected;
    DDS_Boolean is_discovery_protected;
    DDS_Boolean is_liveliness_protected;
    DDS_Boolean is_submessage_protected;
    DDS_Boolean is_payload_protected;
    DDS_Boolean is_key_protected;
    DDS_UnsignedLong plugin_endpoint_attributes;
    DDS_PropertySeq ac_endpoint_properties;
};

struct DDS_TopicTrustAttributes {
    DDS_Boolean is_read_protected;
    DDS_Boolean is_write_protected;
    DDS_Boolean is_discovery_protected;
    DDS_Boolean is_liveliness_protected;
};

/* A remote participant's vendor and product version: major, minor, release, revision. */
struct DDS_TrustedParticipantInfo {
    DDS_Octet vendor_id[2];
    DDS_Octet product_version[4];
};

struct TrustPluginSuite;
struct DDS_TrustInterceptorPlugin;
struct DDS_TrustAuthenticationPlugin;
struct DDS_TrustAccessControlPlugin;

/* Logging: its operations take the suite, of which this plug-in is the first part. */
struct DDS_TrustLoggingPlugin {
    void *unread[2];
    DDS_Boolean (*log)(TrustPluginSuite *suite, DDS_Long level, const char *category, const char *function,
                       const char *message, DDS_SecurityException *ex);
    void *unread_after_log;
    DDS_Boolean (*set_domain_participant)(TrustPluginSuite *suite, DDS_DomainParticipant *participant,
                                          DDS_SecurityException *ex);
    void (*delete_function)(TrustPluginSuite *suite);
};

/* Size getters of the optional overhead operations; their argument is 0 when asked for the largest overhead. */
typedef DDS_UnsignedLong (*DDS_TrustInterceptorPlugin_OverheadFunction)(DDS_TrustInterceptorPlugin *self,
                                                                        DDS_Long value, DDS_SecurityException *ex);

/* The cryptography plug-in, which protects messages, submessages and payloads. */
struct DDS_TrustInterceptorPlugin {
    void *unread[2];
    DDS_TrustHandle (*register_local_participant)(DDS_TrustInterceptorPlugin *self, DDS_TrustHandle identity,
                                                  DDS_TrustHandle permissions, const DDS_PropertyQosPolicy *properties,
                                                  const DDS_ParticipantTrustAttributes *attributes,
                                                  DDS_SecurityException *ex);
    DDS_TrustHandle (*register_matched_remote_participant)(DDS_TrustInterceptorPlugin *self,
                                                           DDS_TrustHandle localParticipantCrypto,
                                                           DDS_TrustHandle remoteIdentity,
                                                           DDS_TrustHandle remotePermissions,
                                                           DDS_TrustHandle sharedSecret, DDS_SecurityException *ex);
    DDS_TrustHandle (*register_local_datawriter)(DDS_TrustInterceptorPlugin *self, DDS_TrustHandle participantCrypto,
                                                 const DDS_PropertySeq *properties,
                                                 const DDS_EndpointTrustAttributes *attributes,
                                                 DDS_SecurityException *ex);
    DDS_TrustHandle (*register_matched_remote_datareader)(DDS_TrustInterceptorPlugin *self,
                                                          DDS_TrustHandle localWriterCrypto,
                                                          DDS_TrustHandle remoteParticipantCrypto,
                                                          DDS_TrustHandle sharedSecret, DDS_SecurityException *ex);
    DDS_TrustHandle (*register_local_datareader)(DDS_TrustInterceptorPlugin *self, DDS_TrustHandle participantCrypto,
                                                 const DDS_PropertySeq *properties,
                                                 const DDS_EndpointTrustAttributes *attributes,
                                                 DDS_SecurityException *ex);
    DDS_TrustHandle (*register_matched_remote_datawriter)(DDS_TrustInterceptorPlugin *self,
                                                          DDS_TrustHandle localReaderCrypto,
                                                          DDS_TrustHandle remoteParticipantCrypto,
                                                          DDS_TrustHandle sharedSecret, DDS_SecurityException *ex);
    DDS_Boolean (*unregister_participant)(DDS_TrustInterceptorPlugin *self, DDS_TrustHandle participantCrypto,
                                          DDS_SecurityException *ex);
    DDS_Boolean (*unregister_datawriter)(DDS_TrustInterceptorPlugin *self, DDS_TrustHandle writerCrypto,
                                         DDS_SecurityException *ex);
    DDS_Boolean (*unregister_datareader)(DDS_TrustInterceptorPlugin *self, DDS_TrustHandle readerCrypto,
                                         DDS_SecurityException *ex);
    DDS_Boolean (*create_local_participant_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                              DDS_DataHolderSeq *tokens,
                                                              DDS_TrustHandle localParticipantCrypto,
                                                              DDS_TrustHandle remoteParticipantCrypto,
                                                              DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_participant_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                            DDS_TrustHandle localParticipantCrypto,
                                                            DDS_TrustHandle remoteParticipantCrypto,
                                                            const DDS_DataHolderSeq *tokens, DDS_SecurityException *ex);
    DDS_Boolean (*create_local_datawriter_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                             DDS_DataHolderSeq *tokens,
                                                             DDS_TrustHandle localWriterCrypto,
                                                             DDS_TrustHandle remoteReaderCrypto,
                                                             DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_datawriter_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                           DDS_TrustHandle localReaderCrypto,
                                                           DDS_TrustHandle remoteWriterCrypto,
                                                           const DDS_DataHolderSeq *tokens, DDS_SecurityException *ex);
    DDS_Boolean (*create_local_datareader_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                             DDS_DataHolderSeq *tokens,
                                                             DDS_TrustHandle localReaderCrypto,
                                                             DDS_TrustHandle remoteWriterCrypto,
                                                             DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_datareader_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                           DDS_TrustHandle localWriterCrypto,
                                                           DDS_TrustHandle remoteReaderCrypto,
                                                           const DDS_DataHolderSeq *tokens, DDS_SecurityException *ex);
    DDS_Boolean (*set_local_datawriter_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                          DDS_TrustHandle localWriterCrypto,
                                                          const DDS_DataHolderSeq *tokens, DDS_SecurityException *ex);
    DDS_Boolean (*return_interceptor_state)(DDS_TrustInterceptorPlugin *self, DDS_DataHolderSeq *tokens,
                                            DDS_SecurityException *ex);
    /* Key material of a writer whose history outlives the process: out (null asks only for the size), tokens, key. */
    DDS_Boolean (*transform_outgoing_local_datawriter_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                                         REDABuffer *out,
                                                                         const DDS_DataHolderSeq *tokens,
                                                                         const char *keyMaterialKey,
                                                                         DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_local_datawriter_interceptor_state)(DDS_TrustInterceptorPlugin *self,
                                                                         const REDABuffer *in,
                                                                         DDS_DataHolderSeq *tokens,
                                                                         const char *keyMaterialKey,
                                                                         DDS_SecurityException *ex);
    DDS_Boolean (*transform_outgoing_serialized_data)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                      const REDABuffer *in, DDS_Long value,
                                                      DDS_TrustHandle writerCrypto, DDS_SecurityException *ex);
    /* Outgoing submessages and messages: out, the input gather list and its count, the sender's handle, receivers. */
    DDS_Boolean (*transform_outgoing_datawriter_submessage)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                            const REDABuffer *in, DDS_Long inCount,
                                                            DDS_TrustHandle writerCrypto, const void *receivers,
                                                            DDS_SecurityException *ex);
    DDS_Boolean (*transform_outgoing_datareader_submessage)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                            const REDABuffer *in, DDS_Long inCount,
                                                            DDS_TrustHandle readerCrypto, const void *receivers,
                                                            DDS_SecurityException *ex);
    DDS_Boolean (*transform_outgoing_rtps_message)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                   const REDABuffer *in, DDS_Long inCount,
                                                   DDS_TrustHandle participantCrypto, const void *receivers,
                                                   DDS_SecurityException *ex);
    /* category: the plug-in's numbering (2 and 3 are the ones this system knows). */
    DDS_Boolean (*preprocess_interceptor_submsg)(DDS_TrustInterceptorPlugin *self, DDS_Long *category,
                                                 DDS_TrustHandle *firstHandle, DDS_TrustHandle *secondHandle,
                                                 const REDABuffer *in, DDS_TrustHandle receivingCrypto,
                                                 DDS_TrustHandle sendingCrypto, DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_rtps_message)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                   const REDABuffer *in, DDS_TrustHandle receivingCrypto,
                                                   DDS_TrustHandle sendingCrypto, DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_datawriter_submessage)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                            const REDABuffer *in, DDS_TrustHandle firstHandle,
                                                            DDS_TrustHandle secondHandle, DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_datareader_submessage)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                            const REDABuffer *in, DDS_TrustHandle firstHandle,
                                                            DDS_TrustHandle secondHandle, DDS_SecurityException *ex);
    DDS_Boolean (*transform_incoming_serialized_data)(DDS_TrustInterceptorPlugin *self, REDABuffer *out,
                                                      const REDABuffer *in, DDS_TrustHandle receivingCrypto,
                                                      DDS_TrustHandle sendingCrypto, DDS_SecurityException *ex);
    DDS_UnsignedLong (*get_transformed_outgoing_serialized_sample_size)(DDS_TrustInterceptorPlugin *self,
                                                                        DDS_UnsignedLong length,
                                                                        DDS_SecurityException *ex);
    /* Optional: the largest protection overheads of a submessage (two) and of a whole message. */
    DDS_TrustInterceptorPlugin_OverheadFunction get_datawriter_submessage_overhead;
    DDS_TrustInterceptorPlugin_OverheadFunction get_datareader_submessage_overhead;
    DDS_TrustInterceptorPlugin_OverheadFunction get_rtps_message_overhead;
};

struct DDS_TrustAuthenticationPlugin {
    void *unread[2];
    DDS_Long (*validate_local_identity)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *identity,
                                        DDS_GUID_t *adjustedParticipantKey, DDS_Long domainId,
                                        const DDS_DomainParticipantQos *qos, const DDS_GUID_t *candidateParticipantKey,
                                        DDS_SecurityException *ex);
    DDS_Boolean (*get_identity_token)(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *identityToken,
                                      DDS_TrustHandle identity, DDS_SecurityException *ex);
    DDS_Boolean (*set_permissions_credential_and_token)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle identity,
                                                        const DDS_DataHolder_t *permissionsCredentialToken,
                                                        const DDS_DataHolder_t *permissionsToken,
                                                        DDS_SecurityException *ex);
    /* remoteParticipantGuid: in network byte order. */
    DDS_Long (*validate_remote_identity)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *remoteIdentity,
                                         DDS_DataHolder_t *localAuthRequestToken,
                                         const DDS_DataHolder_t *remoteAuthRequestToken, DDS_TrustHandle localIdentity,
                                         const DDS_DataHolder_t *remoteIdentityToken,
                                         const DDS_GUID_t *remoteParticipantGuid, DDS_SecurityException *ex);
    DDS_Long (*begin_handshake_request)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *handshake,
                                        DDS_DataHolder_t *handshakeMessageOut, DDS_TrustHandle initiatorIdentity,
                                        DDS_TrustHandle replierIdentity,
                                        const DDS_OctetSeq *serializedLocalParticipantData, DDS_SecurityException *ex);
    DDS_Long (*begin_handshake_reply)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *handshake,
                                      DDS_DataHolder_t *handshakeMessageOut, const DDS_DataHolder_t *handshakeMessageIn,
                                      DDS_TrustHandle initiatorIdentity, DDS_TrustHandle replierIdentity,
                                      const DDS_OctetSeq *serializedLocalParticipantData, DDS_SecurityException *ex);
    DDS_Long (*process_handshake)(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *handshakeMessageOut,
                                  const DDS_DataHolder_t *handshakeMessageIn, DDS_TrustHandle handshake,
                                  DDS_SecurityException *ex);
    DDS_Boolean (*return_handshake_message_token)(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *token,
                                                  DDS_SecurityException *ex);
    DDS_Boolean (*get_authenticated_peer_credential_token)(DDS_TrustAuthenticationPlugin *self,
                                                           DDS_DataHolder_t *credentialToken, DDS_TrustHandle handshake,
                                                           DDS_SecurityException *ex);
    DDS_Boolean (*get_shared_secret)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle *sharedSecret,
                                     DDS_TrustHandle handshake, DDS_TrustHandle localIdentity,
                                     DDS_TrustHandle remoteIdentity, DDS_SecurityException *ex);
    DDS_Boolean (*return_sharedsecret_handle)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle sharedSecret,
                                              DDS_SecurityException *ex);
    DDS_Boolean (*return_authenticated_peer_credential_token)(DDS_TrustAuthenticationPlugin *self,
                                                              DDS_DataHolder_t *credentialToken,
                                                              DDS_SecurityException *ex);
    DDS_Boolean (*return_identity_token)(DDS_TrustAuthenticationPlugin *self, DDS_DataHolder_t *identityToken,
                                         DDS_SecurityException *ex);
    DDS_Boolean (*return_handshake_handle)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle handshake,
                                           DDS_SecurityException *ex);
    DDS_Boolean (*return_identity_handle)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle identity,
                                          DDS_SecurityException *ex);
    /* Optional from here on: a suite without them still works. */
    DDS_Boolean (*set_local_participant_trusted_state)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle identity,
                                                       const void *trustedState, DDS_SecurityException *ex);
    DDS_Boolean (*verify_remote_participant_trusted_state)(DDS_TrustAuthenticationPlugin *self,
                                                           DDS_TrustHandle identity, DDS_TrustHandle handshake,
                                                           const void *trustedState, DDS_SecurityException *ex);
    DDS_Long (*get_max_private_signature_size)(DDS_TrustAuthenticationPlugin *self, DDS_SecurityException *ex);
    /* signature: capacity in, signed length out. */
    DDS_Boolean (*private_sign)(DDS_TrustAuthenticationPlugin *self, REDABuffer *signature, const REDABuffer *data,
                                DDS_SecurityException *ex);
    DDS_Boolean (*verify_private_signature)(DDS_TrustAuthenticationPlugin *self, const REDABuffer *signedData,
                                            const REDABuffer *signature, DDS_TrustHandle identity,
                                            DDS_SecurityException *ex);
    DDS_Boolean (*set_remote_participant_info)(DDS_TrustAuthenticationPlugin *self, DDS_TrustHandle remoteIdentity,
                                               const DDS_TrustedParticipantInfo *info, DDS_SecurityException *ex);
};

struct DDS_TrustAccessControlPlugin {
    void *unread[2];
    DDS_TrustHandle (*validate_local_permissions)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle identity,
                                                  DDS_Long domainId, const DDS_DomainParticipantQos *qos,
                                                  DDS_SecurityException *ex);
    DDS_Boolean (*return_permissions_handle)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                             DDS_SecurityException *ex);
    DDS_Boolean (*check_create_participant)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                            DDS_Long domainId, const DDS_DomainParticipantQos *qos,
                                            DDS_SecurityException *ex);
    DDS_Boolean (*get_permissions_token)(DDS_TrustAccessControlPlugin *self, DDS_DataHolder_t *permissionsToken,
                                         DDS_TrustHandle permissions, DDS_SecurityException *ex);
    DDS_Boolean (*get_permissions_credential_token)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_DataHolder_t *permissionsCredentialToken,
                                                    DDS_TrustHandle permissions, DDS_SecurityException *ex);
    DDS_Boolean (*return_permissions_token)(DDS_TrustAccessControlPlugin *self, DDS_DataHolder_t *permissionsToken,
                                            DDS_SecurityException *ex);
    DDS_Boolean (*return_permissions_credential_token)(DDS_TrustAccessControlPlugin *self,
                                                       DDS_DataHolder_t *permissionsCredentialToken,
                                                       DDS_SecurityException *ex);
    DDS_TrustHandle (*validate_remote_permissions)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle localPermissions,
                                                   DDS_TrustHandle remoteIdentity,
                                                   const DDS_DataHolder_t *remotePermissionsToken,
                                                   const DDS_DataHolder_t *remoteCredentialToken,
                                                   DDS_SecurityException *ex);
    DDS_Boolean (*check_remote_participant)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle remotePermissions,
                                            DDS_Long domainId, const DDS_ParticipantBuiltinTopicData *participant,
                                            DDS_SecurityException *ex);
    DDS_Boolean (*check_create_datawriter)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                           DDS_Long domainId, const char *topicName, const DDS_DataWriterQos *qos,
                                           const DDS_PartitionQosPolicy *partition, DDS_SecurityException *ex);
    DDS_Boolean (*check_create_datareader)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                           DDS_Long domainId, const char *topicName, const DDS_DataReaderQos *qos,
                                           const DDS_PartitionQosPolicy *partition, DDS_SecurityException *ex);
    DDS_Boolean (*check_create_topic)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                      DDS_Long domainId, const char *topicName, const DDS_TopicQos *qos,
                                      DDS_SecurityException *ex);
    DDS_Boolean (*check_remote_datawriter)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle remotePermissions,
                                           DDS_Long domainId, const DDS_PublicationBuiltinTopicData *publication,
                                           DDS_SecurityException *ex);
    DDS_Boolean (*check_remote_datareader)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle remotePermissions,
                                           DDS_Long domainId, const DDS_SubscriptionBuiltinTopicData *subscription,
                                           DDS_Boolean *relayOnly, DDS_SecurityException *ex);
    DDS_Boolean (*check_remote_topic)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle remotePermissions,
                                      DDS_Long domainId, const DDS_TopicBuiltinTopicData *topic,
                                      DDS_SecurityException *ex);
    DDS_Boolean (*check_local_datawriter_match)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle writerPermissions,
                                                DDS_TrustHandle readerPermissions,
                                                const DDS_PublicationBuiltinTopicData *publication,
                                                const DDS_SubscriptionBuiltinTopicData *subscription,
                                                DDS_SecurityException *ex);
    DDS_Boolean (*check_local_datareader_match)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle readerPermissions,
                                                DDS_TrustHandle writerPermissions,
                                                const DDS_SubscriptionBuiltinTopicData *subscription,
                                                const DDS_PublicationBuiltinTopicData *publication,
                                                DDS_SecurityException *ex);
    DDS_Boolean (*get_participant_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                  DDS_ParticipantTrustAttributes *attributes,
                                                  DDS_TrustHandle permissions, DDS_Long domainId,
                                                  DDS_SecurityException *ex);
    DDS_Boolean (*get_topic_sec_attributes)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                            const char *topicName, DDS_TopicTrustAttributes *attributes,
                                            DDS_SecurityException *ex);
    DDS_Boolean (*get_datawriter_sec_attributes)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                                 const char *topicName, DDS_EndpointTrustAttributes *attributes,
                                                 DDS_SecurityException *ex);
    DDS_Boolean (*get_datareader_sec_attributes)(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions,
                                                 const char *topicName, DDS_EndpointTrustAttributes *attributes,
                                                 DDS_SecurityException *ex);
    DDS_Boolean (*return_participant_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                     DDS_ParticipantTrustAttributes *attributes,
                                                     DDS_SecurityException *ex);
    DDS_Boolean (*return_datawriter_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_EndpointTrustAttributes *attributes, DDS_SecurityException *ex);
    DDS_Boolean (*return_datareader_sec_attributes)(DDS_TrustAccessControlPlugin *self,
                                                    DDS_EndpointTrustAttributes *attributes, DDS_SecurityException *ex);
};

/*
 * What the library's create function fills: the four plug-ins, then the
 * suite's own delete_function. The plug-ins are held in place, so the
 * logging plug-in is the suite's first part.
 */
struct TrustPluginSuite {
    DDS_TrustLoggingPlugin logging;
    DDS_TrustInterceptorPlugin interceptor;
    DDS_TrustAuthenticationPlugin authentication;
    DDS_TrustAccessControlPlugin access_control;
    void (*delete_function)(TrustPluginSuite *suite);
};

/*
 * The library's create function, named by the prefix's ".create_function" key:
 * stores the new suite through suite (left absent on failure); properties are
 * the prefix's own keys without the prefix and its point, then every "dds.sec."
 * property under its full name.
 */
typedef void (*TrustPluginSuite_CreateFunction)(TrustPluginSuite **suite, const DDS_PropertyQosPolicy *properties);

/* Operation counts; the layout checks below keep the order a contract. */
#define DDS_TRUST_LOGGING_OPERATION_COUNT 4
#define DDS_TRUST_INTERCEPTOR_OPERATION_COUNT 32
#define DDS_TRUST_AUTHENTICATION_OPERATION_COUNT 21
#define DDS_TRUST_ACCESS_CONTROL_OPERATION_COUNT 24

static_assert(sizeof(DDS_TrustLoggingPlugin) == (2 + DDS_TRUST_LOGGING_OPERATION_COUNT) * sizeof(void *),
              "logging plug-in layout");
static_assert(sizeof(DDS_TrustInterceptorPlugin) == (2 + DDS_TRUST_INTERCEPTOR_OPERATION_COUNT) * sizeof(void *),
              "interceptor plug-in layout");
static_assert(sizeof(DDS_TrustAuthenticationPlugin) == (2 + DDS_TRUST_AUTHENTICATION_OPERATION_COUNT) * sizeof(void *),
              "authentication plug-in layout");
static_assert(sizeof(DDS_TrustAccessControlPlugin) == (2 + DDS_TRUST_ACCESS_CONTROL_OPERATION_COUNT) * sizeof(void *),
              "access control plug-in layout");
static_assert(offsetof(TrustPluginSuite, logging) == 0, "the logging plug-in is the suite's first part");
static_assert(offsetof(TrustPluginSuite, delete_function) ==
                  (8 + DDS_TRUST_LOGGING_OPERATION_COUNT + DDS_TRUST_INTERCEPTOR_OPERATION_COUNT +
                   DDS_TRUST_AUTHENTICATION_OPERATION_COUNT + DDS_TRUST_ACCESS_CONTROL_OPERATION_COUNT) *
                      sizeof(void *),
              "the suite's delete_function follows the four plug-ins");

struct DDS_ParticipantBuiltinTopicDataPool;
struct DDS_PublicationBuiltinTopicDataPool;
struct DDS_SubscriptionBuiltinTopicDataPool;

/*
 * A participant's trust plug-ins: the loaded suite and what this system keeps
 * for it. All zero when security is off.
 */
struct DDS_DomainParticipantTrustPlugins {
    TrustPluginSuite *suite;
    /* Filled by the access-control plug-in; handed back to it at finalize. */
    DDS_DataHolder_t permissions_credential_token;
    /* Where remote discovery data is converted before access control judges it. */
    DDS_ParticipantBuiltinTopicDataPool *participant_pool;
    DDS_PublicationBuiltinTopicDataPool *publication_pool;
    DDS_SubscriptionBuiltinTopicDataPool *subscription_pool;
};

struct DDS_DomainParticipantTrustPluginsChannel;

/* The participant's trust plug-ins part; a null participant is logged and gives null. */
DDS_DomainParticipantTrustPlugins *DDS_DomainParticipant_getTrustPlugins(DDS_DomainParticipant *self);
/* The participant's trust plug-ins channel; a null participant is logged and gives null. */
DDS_DomainParticipantTrustPluginsChannel *DDS_DomainParticipant_getTrustPluginsChannel(DDS_DomainParticipant *self);

/*
 * The log line of a failed suite operation, with the calling operation's name
 * (function): "!%s\n" with the plug-in's message when it gave one, else
 * "!security function %s\n" with suiteOperation. The first logs as an error,
 * the second at remote-status verbosity, for failures a peer's data can cause.
 */
void DDS_DomainParticipantTrustPlugins_logException(const char *message, const char *function,
                                                    const char *suiteOperation);
void DDS_DomainParticipantTrustPlugins_logRemoteException(const char *message, const char *function,
                                                          const char *suiteOperation);

#endif
