#ifndef QEL_DDS_DOMAIN_TRUSTPLUGINSI_H
#define QEL_DDS_DOMAIN_TRUSTPLUGINSI_H

#include "dds/domain/TrustPluginSuite.h"
#include "dds/infrastructure/Types.h"

/*
 * The participant's trust plug-ins: loading and checking the suite, the
 * local participant's and local endpoints' security state, the attributes'
 * two forms and the release of tokens. Suite failures are logged through
 * DDS_DomainParticipantTrustPlugins_logException with the texts the
 * operations name; no log line ever prints a token or a secret.
 */
struct DDS_DomainParticipantQos;
struct DDS_DomainParticipantFactoryParticipantSharedRecord;
struct DDS_DomainParticipantRemoteEndpointConfigListener;
struct DDS_DomainParticipantResourceLimitsQosPolicy;
struct DDS_DataReaderQos;
struct DDS_DataWriterQos;
struct DDS_ParticipantGenericMessage;
struct DDS_PartitionQosPolicy;
struct DDS_TopicQos;
struct MIGRtpsGuid;
struct PRESEndpointSecurityAttributes;
struct PRESProductVersion;
struct PRESSecurityPluginInterface;

/*
 * Loads the library named by the prefix in "com.qel.serv.load_plugin" (its
 * ".library" and ".create_function" keys) and lets its create function fill
 * the suite, which must pass the checks. OK or ERROR (logged); a suite that
 * fails the checks stays in the part for finalize.
 */
DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_initialize(DDS_DomainParticipantTrustPlugins *self,
                                                              const DDS_DomainParticipantQos *qos);
/* Gives back the pools, the permissions credential token and the suite; a zeroed or partly built part is fine. */
void DDS_DomainParticipantTrustPlugins_finalize(DDS_DomainParticipantTrustPlugins *self);

/*
 * Whether every mandatory operation is set: each missing one is logged by
 * name, and each plug-in missing any is named invalid. The optional
 * operations are not looked at.
 */
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkValidity(TrustPluginSuite *suite);
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkLoggingValidity(DDS_TrustLoggingPlugin *plugin);
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAuthenticationValidity(DDS_TrustAuthenticationPlugin *plugin);
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkAccessControlValidity(DDS_TrustAccessControlPlugin *plugin);
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkInterceptorValidity(DDS_TrustInterceptorPlugin *plugin);

/*
 * The participant, publication and subscription pools into which remote
 * discovery data is converted before access control judges it; the first
 * failure stops (logged), leaving the earlier pools for finalize.
 */
DDS_Boolean
DDS_DomainParticipantTrustPlugins_initializePools(DDS_DomainParticipantTrustPlugins *self,
                                                  const DDS_DomainParticipantResourceLimitsQosPolicy *limits);
DDS_Boolean
DDS_DomainParticipantTrustPlugins_initializeParticipantPool(DDS_DomainParticipantTrustPlugins *self,
                                                            const DDS_DomainParticipantResourceLimitsQosPolicy *limits);
DDS_Boolean
DDS_DomainParticipantTrustPlugins_initializePublicationPool(DDS_DomainParticipantTrustPlugins *self,
                                                            const DDS_DomainParticipantResourceLimitsQosPolicy *limits);
DDS_Boolean DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool(
    DDS_DomainParticipantTrustPlugins *self, const DDS_DomainParticipantResourceLimitsQosPolicy *limits);
/* Subscription, publication, then participant pool: each that exists is finalized, freed and cleared. */
void DDS_DomainParticipantTrustPlugins_finalizePoolsI(DDS_DomainParticipantTrustPlugins *self);

/*
 * Releases what a token holds, wiping every text and octet first (the
 * pools and the heap do not), and leaves the record all zero.
 */
void DDS_DomainParticipantTrustPlugins_wipeTokenI(DDS_DataHolder_t *token);
/* Overwrites the contents of every token of the sequence without releasing anything. */
void DDS_DomainParticipantTrustPlugins_wipeTokensI(DDS_DataHolderSeq *tokens);

struct DDS_TrustLocalParticipantTokens {
    DDS_DataHolder_t identity_token;
    DDS_DataHolder_t permissions_token;
};

/* Protection overheads in bytes. */
struct DDS_TrustLocalParticipantOverheads {
    DDS_Long submessage;
    DDS_Long rtps_message;
};

/*
 * Asks the suite who the local participant is (identity, adjusted GUID,
 * permissions, attributes, crypto registration) and what protection costs,
 * then creates the permission-checking pools. On failure, what was obtained
 * is released in reverse order (logged) and the result is false; the
 * permissions credential token stays in the part for finalize. security:
 * its handles and participant attributes are filled, its table is left as
 * it is. guid: the candidate in, the adjusted one out (host word order).
 */
DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalParticipantSecurityState(
    DDS_DomainParticipantTrustPlugins *self, PRESSecurityPluginInterface *security,
    DDS_TrustLocalParticipantTokens *tokens, DDS_TrustLocalParticipantOverheads *overheads, MIGRtpsGuid *guid,
    DDS_Long domainId, const DDS_DomainParticipantQos *qos);

/*
 * Gives back what the local participant's security state holds, in reverse
 * order of obtaining it: the two tokens (null: not obtained), then the crypto,
 * permissions and identity handles that are set, which are cleared. Refusals
 * are logged under function's name and change nothing.
 */
void DDS_DomainParticipantTrustPlugins_releaseLocalParticipantSecurityStateI(DDS_DomainParticipantTrustPlugins *self,
                                                                             PRESSecurityPluginInterface *security,
                                                                             DDS_DataHolder_t *permissionsToken,
                                                                             DDS_DataHolder_t *identityToken,
                                                                             const char *function);

/*
 * A protection overhead: the named property when it is a number not below 0,
 * else the largest answer of the getters the interceptor supplies, else base
 * plus the MAC overhead; rounded up to 4. Above 1000000: -1 (logged).
 */
DDS_Long DDS_DomainParticipantTrustPlugins_getOverhead(const char *propertyName, const DDS_DomainParticipantQos *qos,
                                                       DDS_Long baseOverhead, DDS_Long macOverhead,
                                                       DDS_TrustInterceptorPlugin *interceptor, DDS_Long getterCount,
                                                       const DDS_TrustInterceptorPlugin_OverheadFunction *getters);

/* The name the access-control plug-in knows a topic by; any other name passes unchanged. */
const char *DDS_DomainParticipantTrustPlugins_mapTopicName(const char *topicName);

DDS_Boolean DDS_DomainParticipantTrustPlugins_getTopicSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                    DDS_TopicTrustAttributes *attributes,
                                                                    DDS_TrustHandle permissions, const char *topicName);
/* kind 2: a writer, any other: a reader. On failure nothing stays with the plug-in. */
DDS_Boolean DDS_DomainParticipantTrustPlugins_getEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                       DDS_EndpointTrustAttributes *attributes,
                                                                       DDS_TrustHandle permissions,
                                                                       const char *topicName, DDS_Long kind);
/* kind 1: a reader, any other: a writer. */
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnEndpointSecAttributes(DDS_DomainParticipantTrustPlugins *self,
                                                                          DDS_EndpointTrustAttributes *attributes,
                                                                          DDS_Long kind, DDS_SecurityException *ex);

/*
 * A local endpoint's security state: whether it may be created and its
 * attributes in the presentation form (which shares the plug-in's property
 * buffer until the attributes are returned). Without a suite, true and zeros.
 */
DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataReaderSecurityState(
    DDS_DomainParticipantTrustPlugins *self, PRESEndpointSecurityAttributes *attributes,
    const PRESSecurityPluginInterface *security, DDS_Long domainId, const char *topicName,
    const DDS_PartitionQosPolicy *partition, const DDS_DataReaderQos *qos, DDS_UnsignedLong objectId);
DDS_Boolean DDS_DomainParticipantTrustPlugins_getLocalDataWriterSecurityState(
    DDS_DomainParticipantTrustPlugins *self, PRESEndpointSecurityAttributes *attributes,
    const PRESSecurityPluginInterface *security, DDS_Long domainId, const char *topicName,
    const DDS_PartitionQosPolicy *partition, const DDS_DataWriterQos *qos);

/*
 * Whether the local permissions allow creating the topic. Without a suite,
 * true. Only a topic protected for both reading and writing is asked about
 * (under its own name); its attributes are asked under the mapped name.
 */
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkCreateTopic(DDS_DomainParticipantTrustPlugins *self,
                                                               const PRESSecurityPluginInterface *security,
                                                               DDS_Long domainId, const char *topicName,
                                                               const DDS_TopicQos *qos);

/* The same for a participant's own endpoints, with its trust plug-ins part and domain id. */
DDS_Boolean DDS_DomainParticipant_get_local_datareader_security_stateI(
    DDS_DomainParticipant *participant, PRESEndpointSecurityAttributes *attributes,
    const PRESSecurityPluginInterface *security, const char *topicName, const DDS_PartitionQosPolicy *partition,
    const DDS_DataReaderQos *qos, DDS_UnsignedLong objectId);
DDS_Boolean DDS_DomainParticipant_get_local_datawriter_security_stateI(
    DDS_DomainParticipant *participant, PRESEndpointSecurityAttributes *attributes,
    const PRESSecurityPluginInterface *security, const char *topicName, const DDS_PartitionQosPolicy *partition,
    const DDS_DataWriterQos *qos, DDS_UnsignedLong objectId);
/*
 * Gives a participant's endpoint attributes back to access control (kind 1:
 * a reader, any other: a writer); on success the presentation form's
 * property record is freed, on failure (logged) it is kept.
 */
DDS_Boolean DDS_DomainParticipant_returnEndpointSecAttributes(DDS_DomainParticipant *participant,
                                                              PRESEndpointSecurityAttributes *attributes,
                                                              DDS_Long kind);

/* The two forms of endpoint attributes; toSecAttributes false only when the property record cannot be had. */
DDS_Boolean DDS_EndpointTrustAttributes_toSecAttributes(PRESEndpointSecurityAttributes *out,
                                                        const DDS_EndpointTrustAttributes *in);
DDS_Boolean DDS_EndpointTrustAttributes_fromSecAttributes(DDS_EndpointTrustAttributes *out,
                                                          const PRESEndpointSecurityAttributes *in);
/* Frees the presentation form's property record and zeroes it; nothing for a null record. */
void DDS_EndpointTrustAttributes_finalizeSecAttributes(PRESEndpointSecurityAttributes *attributes);

/* A remote participant's vendor (first octet in the high byte) and product version as the plug-ins take them. */
void DDS_TrustedParticipantInfo_fromPresentationQosPolicy(DDS_TrustedParticipantInfo *info, uint16_t vendorId,
                                                          const PRESProductVersion *productVersion);

/*
 * The identity remote endpoints are configured under: the first three words
 * of the factory's participant shared record (zeros without one), then the
 * participant's GUID.
 */
void DDS_DomainParticipant_set_service_identityI(DDS_DomainParticipantRemoteEndpointConfigListener *self,
                                                 const DDS_DomainParticipantFactoryParticipantSharedRecord *shared,
                                                 const MIGRtpsGuid *guid);

/*
 * Token release of generic-message samples: a handshake message's tokens go
 * back to authentication (false with more than one, all returned anyway),
 * crypto tokens to the interceptor.
 */
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnHandshakeMessage(DDS_DomainParticipantTrustPlugins *self,
                                                                     DDS_ParticipantGenericMessage *sample);
DDS_Boolean DDS_DomainParticipantTrustPlugins_returnInterceptorState(DDS_DomainParticipantTrustPlugins *self,
                                                                     DDS_ParticipantGenericMessage *sample);

#endif
