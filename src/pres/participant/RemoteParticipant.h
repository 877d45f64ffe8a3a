#ifndef QEL_PRES_PARTICIPANT_REMOTEPARTICIPANT_H
#define QEL_PRES_PARTICIPANT_REMOTEPARTICIPANT_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "cdr/KeyHash.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/DataHolder.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/NetioLocator.h"
#include "disc/ParticipantData.h"
#include "event/Generator.h"
#include "mig/Generator.h"
#include "osapi/NtpTime.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/common/Sequence.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/WeakReference.h"

/*
 * A remote participant as discovery reports it and as the participant keeps
 * it: the announced data, then the "remoteParticipant" record split into what
 * may not change while the record lives (read-only area) and what may,
 * together with the local bookkeeping of the peer (read-write area).
 */
struct PRESParticipant;
struct REDAWorker;

/* The announced data of one remote participant, as discovery decoded it. */
struct PRESRemoteParticipantProperty {
    uint16_t protocolVersion; /* major in the high octet */
    uint16_t vendorId;        /* first vendor octet high */
    DISCBuiltinManagerKeys managerKeys;
    QELNtpTime leaseDuration;
    PRESProductVersion productVersion;
    int32_t pluginPromiscuityKind;
    uint32_t builtinEndpointMask;
    uint32_t builtinEndpointQosMask; /* bit 31: announced */
    int32_t domainId;                /* -1: not announced */
    const char *domainTag;
    PRESPairSequence transportInfo; /* {transport class id, message_size_max} */
    QELNtpTime reachabilityLeaseDuration;
    uint32_t vendorBuiltinEndpointMask;
    DDS_DataHolder_t identityToken;
    DDS_DataHolder_t permissionsToken;
    DISCBuiltinSecurityInfo securityInfo; /* bit 31 of each word: valid */
    int32_t serviceKind;
    PRESLocatorQosPolicy metatrafficUnicastLocators;
    DISCBuiltinMulticastLocators metatrafficMulticastLocators;
    PRESLocatorQosPolicy defaultUnicastLocators;
    DISCBuiltinMulticastLocators defaultMulticastLocators;
    PRESSequenceOctet userData;
    uint32_t hostEpoch; /* for discovery; not kept in the record */
    PRESPropertyQosPolicy property;
    PRESEntityNameQosPolicy participantName;
    REDASequenceNumber lastSequenceNumber;
};

/* Fills the initial values: version 2.3, lease 100 s, unknown product, promiscuity 1, domain -1, infinite reach. */
void PRESRemoteParticipantProperty_initialize(PRESRemoteParticipantProperty *self);
/* A peer announced an identity token when it has a class id, properties or binary properties. */
QELBool PRESRemoteParticipantProperty_hasIdentityToken(const PRESRemoteParticipantProperty *self);

/* An interceptor-handle node of a remote participant: the list node with its crypto handle, and a state word. */
struct PRESRemoteParticipantInterceptorHandleNode {
    MIGInterceptorHandleNode base;
    int32_t state; /* 0: never registered; destroying it only marks it 1 */
};

/* Where authentication of one peer stands, its handles and the messages waiting for it. */
struct PRESRemoteParticipantSecurityState {
    PRESRemoteParticipantInterceptorHandleNode *interceptorNode;
    PRESSecurityHandle permissionsHandle;
    PRESSecurityHandle sharedSecretHandle;
    PRESSecurityHandle identityHandle;
    int32_t state;
    void *authRequestSample;
    void *handshakeSample;
    PRESSecurityHandle handshakeHandle;
    void *cryptoTokenSample; /* participant crypto tokens waiting to be sent */
    int32_t validationResult;
    int32_t handshakeResend;
    REDAWeakReference self;
};

/* The released state: all zero but the validation result (1) and the empty reference. */
extern const PRESRemoteParticipantSecurityState PRESRemoteParticipantSecurityState_g_released;

/* The "remoteParticipant" record's read-only area. */
struct PRESRemoteParticipantRO {
    uint16_t protocolVersion;
    uint16_t vendorId;
    DISCBuiltinManagerKeys managerKeys;
    QELNtpTime leaseDuration;
    PRESProductVersion productVersion;
    int32_t pluginPromiscuityKind;
    uint32_t builtinEndpointMask;
    uint32_t builtinEndpointQosMask;
    int32_t domainId;
    PRESPairSequence transportInfo; /* buffer from the participant's transport-information pool */
    int32_t shmemIncompatible;      /* 1: shared memory cannot reach the peer */
    QELNtpTime reachabilityLeaseDuration;
    uint32_t vendorBuiltinEndpointMask;
    uint32_t signatureNonce;
    DDS_DataHolder_t *identityTokenSample; /* a security-channel sample, or null */
    int32_t serviceKind;
    DISCBuiltinSecurityInfo securityInfo;
};

/* The "remoteParticipant" record's read-write area. */
struct PRESRemoteParticipantRW {
    REDASequenceNumber lastSequenceNumber;
    int32_t unregistered;
    QELNtpTime manualLivelinessTs;
    QELNtpTime autoLivelinessTs;
    PRESSequenceOctet userData; /* buffer from the participant's user-data pool */
    PRESRemoteParticipantSecurityState security;
    PRESRemoteParticipantSecurityState pendingSecurity; /* during a re-authentication */
    QELNtpTime secureManualLivelinessTs;
    QELNtpTime secureAutoLivelinessTs;
    uint32_t discoveryEpoch[2]; /* low word, then high word */
    MIGRtpsKeyHash keyHash;
    REDAInlineList sampleHashes;
    const char *domainTag;                   /* inside property, or null */
    PRESEntityNameQosPolicy participantName; /* 256-octet buffers from the name pool, or null */
    PRESPropertyQosPolicy property;          /* one buffer of the property-list pool */
    PRESLocatorQosPolicy metatrafficUnicastLocators;
    PRESLocatorQosPolicy defaultUnicastLocators;
    DISCBuiltinMulticastLocators metatrafficMulticastLocators;
    DISCBuiltinMulticastLocators defaultMulticastLocators;
};

/* What the security operations trust of a peer: its newest discovery epoch, signature nonce and key hash. */
struct PRESRemoteParticipantDiscoveryInfo {
    uint32_t discoveryEpoch[2];
    uint32_t signatureNonce;
    MIGRtpsKeyHash keyHash;
};

/* ---- Records (none takes a lock: the caller holds the record through a cursor) ---- */

void PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(PRESParticipant *self, PRESRemoteParticipantRO *ro,
                                                                const PRESRemoteParticipantProperty *property);
void PRESParticipant_copyMutableRemoteParticipantPropertyToRW(PRESParticipant *self, PRESRemoteParticipantRW *rw,
                                                              const PRESRemoteParticipantProperty *property);
/*
 * Sharing: the property borrows the record's buffers; else it gets copies where it brought buffers, and false when
 * one of them could not hold its copy (the other copies are still made).
 */
QELBool PRESParticipant_copyRoToImmutableRemoteParticipantProperty(PRESParticipant *self,
                                                                   PRESRemoteParticipantProperty *property,
                                                                   const PRESRemoteParticipantRO *ro, QELBool share);
QELBool PRESParticipant_copyRwToMutableRemoteParticipantProperty(PRESRemoteParticipantProperty *property,
                                                                 const PRESRemoteParticipantRW *rw, QELBool share);
void PRESParticipant_getRemoteParticipantDiscoveryInfo(const PRESRemoteParticipantRW *rw,
                                                       const PRESRemoteParticipantRO *ro,
                                                       PRESRemoteParticipantDiscoveryInfo *info);
/* Immutable data only: the shared-memory flag, vendor builtin set, nonce and identity token do not count. */
int PRESParticipant_compareRemoteParticipantRO(const void *left, const void *right);
int PRESParticipant_compareRemoteParticipantRW(const void *left, const void *right);
void PRESParticipant_printRemoteParticipantKey(const void *key, const char *name, int indent);
void PRESParticipant_printRemoteParticipantRW(const void *rw, const char *name, int indent);
/* At or after timeStamp + lease by the participant's clock; never for a null or infinite lease. */
QELBool PRESParticipant_isRemoteParticipantLeaseExpired(PRESParticipant *self, const QELNtpTime *timeStamp,
                                                        const QELNtpTime *leaseDuration);
void PRESParticipant_touchRemoteParticipantLiveliness(PRESParticipant *self, PRESRemoteParticipantRW *rw,
                                                      QELBool secure, QELBool manual);
void PRESParticipant_finalizeRemoteParticipantRO(PRESParticipant *self, PRESRemoteParticipantRO *ro);
/* The table's finalize callback. */
void PRESParticipant_finalizeRemoteParticipantRecord(void *participant, void *key, void *ro, void *rw,
                                                     REDAWorker *worker);
/* Releases what destination holds and source does not, then copies source over it; false when a release failed. */
QELBool PRESParticipant_copyRemoteParticipantSecurity(PRESParticipant *self,
                                                      PRESRemoteParticipantSecurityState *destination,
                                                      const PRESRemoteParticipantSecurityState *source);
QELBool PRESParticipant_finalizeRemoteParticipantSecurity(PRESParticipant *self,
                                                          PRESRemoteParticipantSecurityState *state);
QELBool PRESParticipant_destroyRemoteParticipantInterceptorHandle(PRESParticipant *self,
                                                                  PRESRemoteParticipantInterceptorHandleNode *node);

/* ---- Transport and security compatibility ---- */

/* The shared-memory flag (0 reachable, 1 not) and warnings of class ids and sizes; never refuses. */
void PRESParticipant_checkTransportInfoMatching(PRESParticipant *self, const PRESRemoteParticipantProperty *remote,
                                                const MIGRtpsGuid *remoteGuid, int32_t *shmemIncompatible,
                                                REDAWorker *worker);
/* Words compared only when both have their valid bit; true also when validation is disabled. */
QELBool PRESParticipant_checkSecurityInfoMatching(PRESParticipant *self, const DISCBuiltinSecurityInfo *remote,
                                                  const MIGRtpsGuid *remoteGuid);
/* A UDPv4 (or the given UDPv6 class) address both lists hold. */
QELBool PRESParticipant_sharesUnicastAddress(const PRESLocatorQosPolicy *local, const PRESLocatorQosPolicy *remote,
                                             int32_t udpv6ClassId);

/* ---- Endpoint locators ---- */

struct PRESDataRepresentationQosPolicy;

/* An endpoint's resolved locators: fromParticipant 1 when they are its participant's, 0 when its own. */
struct PRESEndpointLocatorQos {
    int32_t fromParticipant;
    PRESLocatorQosPolicy locators;
};

/* multicast: 0 or 1 (anything else fails). Resolving into the endpoint's own list keeps all its locators. */
QELBool PRESParticipant_fillLocalEndpointLocator(PRESParticipant *self, int32_t *count, QELNetioLocator *locators,
                                                 const PRESLocatorQosPolicy *endpointLocators,
                                                 const PRESDataRepresentationQosPolicy *representation,
                                                 uint32_t objectId, int32_t multicast, REDAWorker *worker);
/* An unknown remote participant fails. */
QELBool PRESParticipant_fillRemoteEndpointUnicastLocatorQos(PRESParticipant *self, PRESEndpointLocatorQos *resolved,
                                                            const PRESLocatorQosPolicy *endpointLocators,
                                                            const PRESDataRepresentationQosPolicy *representation,
                                                            const MIGRtpsGuid *guid, REDAWorker *worker);
/* A count of -1: no multicast at all. */
QELBool PRESParticipant_fillRemoteEndpointMulticastLocatorQos(PRESParticipant *self, PRESEndpointLocatorQos *resolved,
                                                              const PRESLocatorQosPolicy *endpointLocators,
                                                              const PRESDataRepresentationQosPolicy *representation,
                                                              const MIGRtpsGuid *guid, REDAWorker *worker);

/* ---- Asserting ---- */

struct PRESSampleSignature;
struct PRESEndpointSecurityInfo;

/*
 * Creates or updates the peer's record from propertyIn (left as asserted in propertyOut). Previous locators,
 * key hash, signature and announced property may be null. False with status 0x20d1013 (ignored), 0x20d1017
 * (ignored locator), 0x20d1018 (asserted, authentication pending) or 0x20d1001.
 */
QELBool PRESParticipant_assertRemoteParticipant(
    PRESParticipant *self, int32_t *status, PRESRemoteParticipantProperty *propertyOut,
    DISCBuiltinMulticastLocators *previousMetatrafficMulticast, PRESLocatorQosPolicy *previousMetatrafficUnicast,
    const MIGRtpsKeyHash *keyHash, const PRESSampleSignature *signature, const PRESRemoteParticipantProperty *announced,
    const MIGRtpsGuid *remoteGuid, const PRESRemoteParticipantProperty *propertyIn, REDAWorker *worker);
/* name: {capacity, characters}; a longer name is cut (and logged) but still true. */
QELBool PRESParticipant_getRemoteParticipantName(PRESParticipant *self, int32_t capacity, char *name,
                                                 const MIGRtpsGuidPrefix *prefix, REDAWorker *worker);

/* A remote builtin endpoint as the participant asserts it into the services; its GUID comes first. */
struct PRESRemoteBuiltinEndpointData {
    MIGRtpsGuid guid;
    const char *topicName;
    const char *typeName;
    int32_t reliabilityKind; /* 1 best effort, 2 reliable */
    PRESLocatorQosPolicy unicastLocators;
    PRESLocatorQosPolicy multicastLocators;   /* count -1: unicast only, no fallback */
    const PRESEndpointSecurityInfo *security; /* the local secure endpoint's, or null */
};

/* The peer's builtin endpoints in every service; previous: the property before a re-announcement, or null. */
QELBool PRESParticipant_assertRemoteParticipantToBuiltinChannels(PRESParticipant *self, int32_t *status,
                                                                 QELBool pending, REDAWorker *worker,
                                                                 const PRESRemoteParticipantProperty *previous,
                                                                 const MIGRtpsGuid *remoteGuid,
                                                                 const PRESRemoteParticipantProperty *current);
/*
 * A known peer made again under its GUID starts its builtin endpoints' numbers again: its liveliness and
 * service-request endpoints are made anew, so that their protocol state starts with the new life. Nothing is done
 * for a peer not known, nor for one that authenticated or is authenticating (its new life has to authenticate anew).
 * False when a step failed.
 */
QELBool PRESParticipant_renewRemoteParticipantBuiltinChannels(PRESParticipant *self, const MIGRtpsGuidPrefix *prefix,
                                                              REDAWorker *worker);
QELBool PRESParticipant_assertServiceRequestEndpoints(PRESParticipant *self, int32_t *status,
                                                      const MIGRtpsGuid *remoteGuid,
                                                      const PRESRemoteParticipantProperty *property,
                                                      REDAWorker *worker);
QELBool PRESParticipant_assertAuthenticationEndpoints(PRESParticipant *self, int32_t *status,
                                                      const MIGRtpsGuid *remoteGuid,
                                                      const PRESRemoteParticipantProperty *property,
                                                      REDAWorker *worker);
QELBool PRESParticipant_assertKeyExchangeEndpoints(PRESParticipant *self, int32_t *status,
                                                   const MIGRtpsGuid *remoteGuid,
                                                   const PRESRemoteParticipantProperty *property, REDAWorker *worker);
/*
 * The data are PRESRemoteBuiltinEndpointData records; each service gets the
 * endpoint's announced form with it. A service that ignores an endpoint
 * (0x20d1013) counts as success.
 */
QELBool PRESParticipant_assertRemoteEndpointsInServices(PRESParticipant *self, int32_t *status,
                                                        const MIGRtpsGuid *writerGuid, const MIGRtpsGuid *readerGuid,
                                                        const void *writerData, const void *readerData,
                                                        REDAWorker *worker);

/* ---- Removing, ignoring and purging ---- */

/* Status 0x20d1000, 0x20d1008 (not found, silent for our own prefix) or 0x20d1001. */
QELBool PRESParticipant_removeRemoteParticipant(PRESParticipant *self, int32_t *status, const MIGRtpsGuidPrefix *prefix,
                                                REDAWorker *worker);
QELBool PRESParticipant_removeRemoteParticipantWithEndpoints(PRESParticipant *self, int32_t *status,
                                                             const MIGRtpsGuidPrefix *prefix, REDAWorker *worker);
/* The lists are {count, locators}: the multicast ones with 4 slots, the unicast ones with 16. */
QELBool PRESParticipant_removeRemoteParticipantFromBuiltinChannels(
    PRESParticipant *self, const MIGRtpsGuidPrefix *prefix, const void *metatrafficMulticast,
    const void *metatrafficUnicast, const void *defaultMulticast, const void *defaultUnicast, REDAWorker *worker);
/* Sets the unregistered flag; with the liveliness check on, an expired participant goes at once. */
QELBool PRESParticipant_unregisterRemoteParticipant(PRESParticipant *self, int32_t *status,
                                                    const MIGRtpsGuidPrefix *prefix, REDAWorker *worker);
/* Records the participant (object id 0) as ignored and removes it with every entity; ignoring twice is quiet. */
QELBool PRESParticipant_ignoreRemoteParticipant(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker);
QELBool PRESParticipant_unignoreLocator(PRESParticipant *self, const QELNetioLocator *locator, REDAWorker *worker);
/* Copies into the caller's own buffers only. */
QELBool PRESParticipant_getRemoteParticipantProperty(PRESParticipant *self, PRESRemoteParticipantProperty *property,
                                                     const MIGRtpsGuidPrefix *prefix, REDAWorker *worker);
QELBool PRESParticipant_updateRemoteParticipantLiveliness(PRESParticipant *self, int32_t *status,
                                                          const MIGRtpsGuidPrefix *prefix, QELBool manual,
                                                          QELBool secure, REDAWorker *worker);
/* The purge walk; the period becomes the shortest remaining lease, at most the maximum detection period. */
int32_t PRESRemoteParticipantPurgeListener_onEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                   QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                   const QELNtpTime *snooze, void *storage, REDAWorker *worker);

#endif
