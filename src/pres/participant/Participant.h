#ifndef QEL_PRES_PARTICIPANT_PARTICIPANT_H
#define QEL_PRES_PARTICIPANT_PARTICIPANT_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/ParticipantProperty.h"
#include "dds/qos/Publishing.h"
#include "event/Generator.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "pres/common/Common.h"
#include "pres/common/Condition.h"
#include "pres/common/CryptoPlugin.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/participant/ServiceArguments.h"
#include "reda/Database.h"

/*
 * The presentation participant: one per domain participant. It keeps a copy
 * of its property, the tables of its local and remote entities, the pools of
 * remote participants' variable-length data, its protocol engine and the
 * services (publication and subscription) it forwards entity work to.
 */
struct COMMENDFacade;
struct QELClock;
struct QELEventJobDispatcherTokenBucket;
struct QELCdrTypeObjectFactory;
struct QELOsapiSemaphore;
struct QELOsapiThreadFactory;
struct PRESParticipant;
struct PRESService;
struct PRESTopic;
struct PRESContentFilterPolicy;
struct PRESContentFilterProperty;
struct PRESSequenceOctet;
struct PRESTypePlugin;
struct PRESTopicProperty;
struct QELCdrTypeObject;
struct QELEventListener;
struct QELNetioLocator;
struct QELNtpTimeRange;

#define PRES_PARTICIPANT_STATE_CREATED 0
#define PRES_PARTICIPANT_STATE_ENABLED 1
#define PRES_PARTICIPANT_STATE_WOKEN 2
#define PRES_PARTICIPANT_STATE_SHUT_DOWN 3

struct PRESPsServiceBuiltinChannelForwarder;

/*
 * How a builtin channel writes: directed to these readers (none: every matched one; several: one write each), with
 * this instance, or directed to these locators.
 */
struct PRESServiceWriteParams {
    const MIGRtpsGuid *destinations;
    int32_t destinationCount;
    const void *instanceHandle;      /* null: none */
    const QELNetioLocator *locators; /* a directed write's locators, or null */
    int32_t locatorCount;
};

/* A group (publisher or subscriber) and a local endpoint begin with the service that made them. */
struct PRESGroup {
    PRESService *service;
};
struct PRESLocalEndpoint {
    PRESService *service;
};

/* One endpoint of a service's local endpoint walk (isReader 0: a writer); false ends the walk. */
typedef QELBool (*PRESServiceLocalEndpointVisitor)(PRESLocalEndpoint *endpoint, QELBool isReader, void *context,
                                                   REDAWorker *worker);

/*
 * A presentation service's operations, by position; each takes the service
 * first and the worker last. The arguments of groups and endpoints pass
 * through the participant unread.
 */
struct PRESService {
    /* 0-4: groups and local endpoints. */
    PRESGroup *(*createGroup)(PRESService *self, int32_t *status, int32_t *entityFactory, const void *arguments,
                              REDAWorker *worker);
    QELBool (*destroyGroup)(PRESService *self, int32_t *status, PRESGroup *group, REDAWorker *worker);
    QELBool (*hasGroup)(PRESService *self, REDAWorker *worker);
    PRESLocalEndpoint *(*createLocalEndpoint)(PRESService *self, int32_t *status, int32_t kind, PRESGroup *group,
                                              const void *topicProperty, void *typePlugin, const void *arguments,
                                              REDAWorker *worker);
    QELBool (*destroyLocalEndpoint)(PRESService *self, int32_t *status, PRESGroup *group, PRESLocalEndpoint *endpoint,
                                    REDAWorker *worker);
    /* 5-10: remote endpoints. */
    QELBool (*assertRemoteEndpoint)(PRESService *self, int32_t *status, const void *data, const void *property,
                                    REDAWorker *worker);
    QELBool (*removeRemoteEndpoint)(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker);
    QELBool (*removeRemoteEndpointsByTopic)(PRESService *self, int32_t *status, int32_t *removedCount,
                                            const char *topicName, REDAWorker *worker);
    QELBool (*removeMatchingRemoteEndpoints)(PRESService *self, const MIGRtpsGuid *pattern, int32_t flag,
                                             REDAWorker *worker);
    QELBool (*unregisterRemoteEndpoint)(PRESService *self, int32_t *status, const MIGRtpsGuid *guid,
                                        REDAWorker *worker);
    QELBool (*reserved10)(void); /* has no name: returns true */
    /* 11-17: topic data, configuration listeners, content filters. */
    QELBool (*notifyOfTopicDataChange)(PRESService *self, const REDAWeakReference *topic,
                                       const PRESSequenceOctet *topicData, REDAWorker *worker);
    QELBool (*setLocalEndpointConfigListener)(PRESService *self, const void *listener, REDAWorker *worker);
    const void *(*getLocalEndpointConfigListener)(PRESService *self);
    QELBool (*setRemoteEndpointConfigListener)(PRESService *self, const void *listener, REDAWorker *worker);
    const void *(*getRemoteEndpointConfigListener)(PRESService *self);
    const void *(*getBuiltinChannelListener)(PRESService *self);
    /* A reader's content filter changed (added: 1); the policy and property stay the caller's. */
    QELBool (*notifyOfContentFilterPolicyChange)(PRESService *self, void *reader, int32_t added,
                                                 const PRESContentFilterPolicy *policy,
                                                 const PRESContentFilterProperty *property, REDAWorker *worker);
    /* 18-28: lookups, enabling, the service's listener and life cycle. */
    void *(*lookupEntity)(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker);
    QELBool (*dispatchBuiltinChannelSample)(PRESService *self, int32_t *status, const char *topicName,
                                            int32_t serviceId, int32_t flag, const void *sample, const void *sampleInfo,
                                            REDAWorker *worker);
    QELBool (*enableGroup)(PRESService *self, int32_t *status, PRESGroup *group, REDAWorker *worker);
    QELBool (*enableLocalEndpoint)(PRESService *self, int32_t *status, PRESLocalEndpoint *endpoint, REDAWorker *worker);
    QELBool (*setServiceListener)(PRESService *self, const void *listener, uint32_t mask);
    const void *(*getServiceListener)(PRESService *self);
    QELBool (*enable)(PRESService *self, int32_t *status, REDAWorker *worker);
    QELBool (*enableAllGroups)(PRESService *self, REDAWorker *worker);
    QELBool (*destroyAllEntities)(PRESService *self, int32_t *status, REDAWorker *worker);
    void (*deleteService)(PRESService *self, REDAWorker *worker);
    QELBool (*shutdown)(PRESService *self, int32_t *status, REDAWorker *worker);
    /* 29-36: properties and listeners of endpoints and groups. */
    QELBool (*setLocalEndpointProperty)(PRESService *self, int32_t *status, PRESLocalEndpoint *endpoint,
                                        const void *property, REDAWorker *worker);
    QELBool (*getLocalEndpointProperty)(PRESService *self, void *property, PRESLocalEndpoint *endpoint,
                                        REDAWorker *worker);
    QELBool (*setLocalEndpointListener)(PRESService *self, int32_t *status, PRESLocalEndpoint *endpoint,
                                        const void *listener, uint32_t mask, REDAWorker *worker);
    const void *(*getLocalEndpointListener)(PRESService *self, PRESLocalEndpoint *endpoint, REDAWorker *worker);
    QELBool (*setGroupProperty)(PRESService *self, int32_t *status, PRESGroup *group, const void *property,
                                REDAWorker *worker);
    QELBool (*getGroupProperty)(PRESService *self, void *property, PRESGroup *group, REDAWorker *worker);
    QELBool (*setGroupListener)(PRESService *self, int32_t *status, PRESGroup *group, const void *listener,
                                uint32_t mask, REDAWorker *worker);
    const void *(*getGroupListener)(PRESService *self, PRESGroup *group, REDAWorker *worker);
    /* 37-42: a group's endpoints, clean-up, filtered records. */
    PRESLocalEndpoint *(*lookupEndpointFromGroup)(PRESService *self, PRESGroup *group, const char *topicName,
                                                  REDAWorker *worker);
    PRESLocalEndpoint *(*lookupEndpointByGuidFromGroup)(PRESService *self, PRESGroup *group, const MIGRtpsGuid *guid,
                                                        REDAWorker *worker);
    QELBool (*destroyAllLocalEndpointsInGroup)(PRESService *self, int32_t *status, PRESGroup *group,
                                               REDAWorker *worker);
    void (*cleanup)(PRESService *self, REDAWorker *worker);
    QELBool (*finalizeFilteredRemoteReaders)(PRESService *self, const REDAWeakReference *filterType,
                                             REDAWorker *worker);
    QELBool (*removeFilteredTypeWriters)(PRESService *self, const REDAWeakReference *filterName, REDAWorker *worker);
    /* After the 43: the builtin channels' write path and sample operations (null when the service has none). */
    QELBool (*writeInternal)(PRESService *self, int32_t *status, PRESLocalEndpoint *writer, const void *sample,
                             const PRESServiceWriteParams *params, REDAWorker *worker);
    PRESPsServiceBuiltinChannelForwarder *(*getBuiltinChannelForwarder)(PRESService *self, REDAWorker *worker);
    /*
     * Every local reader, then every local writer, until visit returns false; false also when a walk cannot start
     * or step on. The service's endpoint tables stay locked for the walk, so visit may read an endpoint but not
     * create or destroy one. Null when the service has no local endpoints to show.
     */
    QELBool (*visitLocalEndpoints)(PRESService *self, PRESServiceLocalEndpointVisitor visit, void *context,
                                   REDAWorker *worker);
    /*
     * The remote participant of this prefix announced other default or metatraffic locators: its endpoints that
     * announced none of their own take its new ones. Null when the service holds no remote endpoints.
     */
    QELBool (*followRemoteParticipantLocators)(PRESService *self, const MIGRtpsGuidPrefix *prefix, REDAWorker *worker);
};
/* The slots keep their places: the participant reaches a service by them alone. */
#define PRES_SERVICE_SLOT_COUNT 43
static_assert(sizeof(PRESService) == (PRES_SERVICE_SLOT_COUNT + 4) * sizeof(void (*)(void)),
              "43 slots, then the builtin channels' two, the local endpoint walk and the locator follower");

struct PRESParticipantServiceNode {
    REDAInlineListNode node;
    int32_t serviceClassId;
    PRESService *service;
    QELNtpTime livelinessRate; /* infinite until the service asks */
    QELNtpTime secureLivelinessRate;
};

/* The first operation serializes a builtin sample (buffer null: the size only). */
struct PRESParticipantDiscoveryForwarder {
    QELBool (*serialize)(PRESParticipantDiscoveryForwarder *self, const char *typeName, int32_t one, const void *sample,
                         int32_t *size, void *buffer, const void *qos, QELBool littleEndian);
};

/* The inter-participant channel's hooks the participant calls. */
struct PRESParticipantLivelinessChannel {
    QELBool (*assertManualLiveliness)(PRESParticipantLivelinessChannel *self, REDAWorker *worker);
    QELBool (*setAutomaticLivelinessRate)(PRESParticipantLivelinessChannel *self, const QELNtpTime *rate,
                                          QELBool secure, REDAWorker *worker);
};

/* The user layer's configuration callbacks; each takes the worker last. */
struct PRESParticipantConfigListener {
    void (*onPostEnable)(void *param, const MIGRtpsGuid *guid, const PRESParticipantProperty *property,
                         REDAWorker *worker);
    void (*onPropertyChanged)(void *param, const MIGRtpsGuid *guid, const PRESParticipantProperty *property,
                              REDAWorker *worker);
    void (*onPreShutdown)(void *param, const MIGRtpsGuid *guid, REDAWorker *worker);
    void (*onShutdown)(void *param, const MIGRtpsGuid *guid, REDAWorker *worker);
    void (*onRemoteParticipantIgnored)(void *param, const MIGRtpsGuid *guid, REDAWorker *worker);
    void (*onRemoteParticipantRemoved)(void *param, const MIGRtpsGuid *guid, const void *multicastLocators,
                                       const void *unicastLocators, REDAWorker *worker);
    void *param;
    /* A peer finished authentication (remoteData: its PRESRemoteParticipantProperty); false refuses it. */
    QELBool (*onAfterRemoteParticipantAuthenticated)(void *param, const MIGRtpsGuid *remoteGuid, const void *remoteData,
                                                     REDAWorker *worker);
};

/* Called when topic, content-filtered topic and flow-controller records go. */
struct PRESParticipantTopicFinalizeHook {
    void (*onFinalize)(void *data, void *userObject, REDAWorker *worker);
    void *data;
};

/* The event that purges remote participants whose liveliness lapsed. */
struct PRESRemoteParticipantPurgeListener {
    QELEventListener listener;
    PRESParticipant *participant;
    QELNtpTime period;
    int32_t initialized;
    int32_t started;
    /* The generation of the last event posted; an event of an earlier one ends at its next run. */
    uint32_t generation;
};

struct PRESFlowController {
    void *userObject;
    PRESParticipant *participant;
    QELEventJobDispatcherTokenBucket *tokenBucket;
    REDAWeakReference self;
    int32_t writerCount;
    int32_t isBuiltin;
    PRESFlowControllerProperty property;
};

/* The table allocation settings: {initial, maximal (-1 unlimited), increment (-1 doubles), hash buckets}. */
struct PRESParticipantTableSettings {
    int32_t initialCount;
    int32_t maximalCount;
    int32_t incrementCount;
    int32_t hashBucketCount;
};

/* Cursor slots in this order; a second slot lets an operation hold two cursors on one table. */
enum PRESParticipantCursorSlot {
    PRES_PARTICIPANT_CURSOR_STRING,
    PRES_PARTICIPANT_CURSOR_TYPE_OBJECT,
    PRES_PARTICIPANT_CURSOR_LOCAL_TYPE,
    PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC,
    PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC_2,
    PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC,
    PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE,
    PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP,
    PRES_PARTICIPANT_CURSOR_TOPIC_TYPE,
    PRES_PARTICIPANT_CURSOR_TOPIC_TYPE_2,
    PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER,
    PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
    PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT_2,
    PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY,
    PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR,
    PRES_PARTICIPANT_CURSOR_TOPIC_SEMAPHORE,
    PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT,
    PRES_PARTICIPANT_CURSOR_COUNT
};

/* The inconsistent-topic status of a topic: every remote endpoint found with the topic's name and another type. */
struct PRESInconsistentTopicStatus {
    int32_t totalCount;
    int32_t totalCountChange;
};

/* A topic's (and the participant's) listener table: its first slot is told of inconsistent topics. */
struct PRESTopicListener {
    void (*onInconsistentTopic)(const PRESTopicListener *self, PRESTopic *topic,
                                const PRESInconsistentTopicStatus *status, REDAWorker *worker);
};

#define PRES_TOPIC_STATE_CREATED 0
#define PRES_TOPIC_STATE_ENABLED 1
#define PRES_TOPIC_STATE_DESTROYED 3
#define PRES_STATUS_INCONSISTENT_TOPIC 0x1u

/* A local topic's handle; it lives in its table record, so it stays valid as long as the record. */
struct PRESTopic {
    int32_t state;
    MIGRtpsGuidPrefix prefix;
    uint32_t objectId; /* the kind in the low byte */
    PRESParticipant *participant;
    PRESStatusCondition statusCondition;
    void *userObject;
    REDAWeakReference self;
    REDAWeakReference topicType; /* empty until enabled */
};

/* What a content-filtered topic's filter is compiled with and evaluated by (words of its filter type). */
struct PRESContentFilterFunctions {
    PRESContentFilterCompileFunction compile;
    PRESContentFilterEvaluateFunction evaluate;
    PRESContentFilterEvaluateSerializedFunction evaluateOnSerialized;
    PRESContentFilterInfoFunction info;
    PRESContentFilterFinalizeFunction finalize;
    void *filterObject;
    void *reserved;
};

/* A compiled filter as endpoints use it; its owner is the entity it was compiled for. */
struct PRESContentFilterPolicy {
    void *owner;
    void *compiledFilter;
    PRESContentFilterEvaluateFunction evaluate;
    PRESContentFilterEvaluateSerializedFunction evaluateOnSerialized;
    PRESContentFilterInfoFunction info;
    PRESContentFilterFinalizeFunction finalize;
    unsigned char signature[16];
    REDAWeakReference filterType;
    int32_t doFilter;
    void *filterObject;
    int32_t filterFlag;
};

/* The filter record a content-filtered topic is created with: its functions, then its policy. */
struct PRESContentFilter {
    PRESContentFilterFunctions functions;
    PRESContentFilterPolicy policy;
};

struct PRESContentFilteredTopic {
    void *userObject;
    PRESTopic *relatedTopic;
    PRESParticipant *participant;
    REDAWeakReference self;
};

/* What the security plug-ins say of a topic: read, write, discovery and liveliness protection. */
struct PRESTopicSecurityAttributes {
    unsigned char isReadProtected;
    unsigned char isWriteProtected;
    unsigned char isDiscoveryProtected;
    unsigned char isLivelinessProtected;
};

/* What the security plug-ins say of an endpoint (0x20 of the first word asks for key protection). */
struct PRESEndpointSecurityAttributes {
    uint32_t securityAttributes;
    uint32_t pluginSecurityAttributes;
    void *properties; /* the plug-ins'; given back with the attributes */
};

/* An event handler of the participant: the listener the event generator calls, and the participant. */
struct PRESParticipantEventHandler {
    QELEventListener listener;
    PRESParticipant *participant;
};

struct PRESParticipant {
    int32_t state;
    MIGRtpsGuid guid;
    PRESParticipant *entity;
    PRESStatusCondition statusCondition;
    void *userObject;
    PRESParticipantProperty property;
    PRESRemoteParticipantPurgeListener purgeListener;
    REDACursorPerWorker *cursors[PRES_PARTICIPANT_CURSOR_COUNT];
    REDAObjectPerWorker *semaphorePerWorker;
    REDAInlineList serviceList;
    const void *listener;
    uint32_t listenerMask;
    const PRESParticipantConfigListener *configListener;
    int32_t preShutdown;
    void *databaseArgument;
    REDADatabase *database;
    REDAWorkerFactory *workerFactory;
    COMMENDFacade *facade;
    QELClock *clock;
    QELClock *clock2;
    REDAExclusiveArea *tableEA;
    REDAExclusiveArea *recordEA;

    QELNtpTime lastRefresh;
    int32_t livelinessUpdatePending; /* atomic: refresh clears it outside the mutex */
    QELNtpTime livelinessRate;
    QELNtpTime secureLivelinessRate;
    alignas(8) QELNtpTime lastLivelinessUpdate; /* atomic: stored and loaded as one 8-byte word */
    QELOsapiSemaphore *mutex;

    REDAFastBufferPool *userDataPool;
    REDAFastBufferPool *topicDataPool;
    REDAFastBufferPool *contentFilterPropertyPool;
    REDAFastBufferPool *propertyListPool;
    REDAFastBufferPool *participantNamePool;
    REDAFastBufferPool *sampleHashPool;
    QELCdrTypeObjectFactory *typeObjectFactory;
    char *typeObjectSerializationBuffer;

    QELNtpTime authenticationTimeout; /* {seconds, nanoseconds} */
    QELNtpTime authenticationRequestDelay;
    PRESParticipantTopicFinalizeHook topicFinalizeHook;
    REDAFastBufferPool *transportInfoPool;
    REDAInlineList remoteParticipantLists[2];
    QELOsapiThreadFactory *threadFactory;

    int32_t postEnabled;
    PRESParticipantLivelinessChannel *interParticipantChannel;
    void *locatorPingChannel;

    PRESSecurityPluginInterface security;
    void *securityChannel;
    REDAInlineList interceptorHandles;
    REDAFastBufferPool *interceptorHandlePool;
    int32_t securityInfoValidationDisabled;

    PRESParticipantDiscoveryForwarder *discoveryForwarder;
    void *serializedData[2];
    int32_t serializedDataLength[2];
    PRESCounter64 counter;
    int32_t randomNumber;
    int32_t statelessDiscoveryReader;

    PRESParticipantEventHandler invokeInconsistentTopicHandler;
    PRESParticipantEventHandler notifyInconsistentTopicHandler;
    int32_t topicCounter; /* one-byte topic kinds take the next value */
    int32_t serializedDataCapacity[2];
    PRESEndpointSecurityInfo secureEndpointInfo[4]; /* volatile reader, writer; service request reader, writer */
    PRESParticipantEventHandler securityChannelWriteHandler;
    PRESParticipantEventHandler checkAuthenticationHandler;
    const PRESCryptoPlugin *cryptoPlugin; /* endpoint key material; null: no endpoint tokens are exchanged */
    PRESCryptoPlugin securityCryptoPlugin; /* the security table's key-material slots, when it has them all */
};

/* Records. */
/* The property a null one stands for: wire defaults, table settings and lengths. */
void PRESParticipantProperty_getDefault(PRESParticipantProperty *property);
void *PRESEntity_getUserObject(const PRESParticipant *entity);
/* The allocation settings of table index (the order of the cursor slots, second slots skipped). */
void PRESParticipantProperty_getTableSettings(const PRESParticipantProperty *property, int32_t table,
                                              PRESParticipantTableSettings *settings);
/* Creates every table of the participant with its cursor slots; the participant's database and areas are set. */
QELBool PRESParticipant_createTables(PRESParticipant *self, REDAWorker *worker);
void PRESParticipant_destroyCursorSlots(PRESParticipant *self, REDAWorker *worker);
/* Removes every table that has a cursor slot (what shutdown does, and a failed creation). */
void PRESParticipant_removeTables(PRESParticipant *self, REDAWorker *worker);

/* Strings. */
QELBool PRESParticipant_lookupStringWeakReference(PRESParticipant *self, REDAWeakReference *reference,
                                                  const char *string, REDAWorker *worker);
QELBool PRESParticipant_addStringWeakReference(PRESParticipant *self, int32_t *status, REDAWeakReference *reference,
                                               const char *string, REDAWorker *worker);
QELBool PRESParticipant_changeCountInStringWeakReference(PRESParticipant *self, const REDAWeakReference *reference,
                                                         int32_t delta, REDAWorker *worker);
QELBool PRESParticipant_removeStringWeakReference(PRESParticipant *self, const REDAWeakReference *reference,
                                                  REDAWorker *worker);
const char *PRESParticipant_getStringFromStringWeakReference(PRESParticipant *self, const REDAWeakReference *reference,
                                                             REDAWorker *worker);
QELBool PRESParticipant_copyStringFromStringWeakReference(PRESParticipant *self, char *buffer, int32_t maximumLength,
                                                          const REDAWeakReference *reference, REDAWorker *worker);

/* Flow controllers. */
PRESFlowController *PRESParticipant_createFlowController(PRESParticipant *self, int32_t *status, const char *name,
                                                         int32_t isBuiltin, const PRESFlowControllerProperty *property,
                                                         REDAWorker *worker);
QELBool PRESParticipant_destroyFlowController(PRESParticipant *self, int32_t *status, PRESFlowController *controller,
                                              REDAWorker *worker);
QELBool PRESParticipant_destroyOneFlowControllerWithCursor(PRESParticipant *self, int32_t *status, REDACursor *cursor,
                                                           PRESFlowController *controller, REDAWorker *worker);
QELBool PRESParticipant_destroyUserFlowControllers(PRESParticipant *self, REDAWorker *worker);
PRESFlowController *PRESParticipant_lookupFlowController(PRESParticipant *self, int32_t *status, const char *name,
                                                         REDAWorker *worker);
QELBool PRESFlowController_changeWriterCount(PRESFlowController *self, int32_t delta, REDAWorker *worker);
QELBool PRESFlowController_getProperty(PRESFlowController *self, PRESFlowControllerProperty *property,
                                       REDAWorker *worker);
QELBool PRESFlowController_setProperty(PRESFlowController *self, const PRESFlowControllerProperty *property,
                                       REDAWorker *worker);

/* Services. */
PRESService *PRESParticipant_findService(PRESParticipant *self, int32_t serviceClassId);
QELBool PRESParticipant_assertService(PRESParticipant *self, int32_t serviceClassId, PRESService *service,
                                      REDAWorker *worker);
QELBool PRESParticipant_removeService(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                      REDAWorker *worker);
QELBool PRESParticipant_removeMatchingRemoteEndpoints(PRESParticipant *self, const MIGRtpsGuid *pattern, int32_t flag,
                                                      REDAWorker *worker);
QELBool PRESParticipant_removeRemoteEndpointsByObjectId(PRESParticipant *self, uint32_t objectId, REDAWorker *worker);
QELBool PRESParticipant_removeMatchingRemoteEndpointsByGuid(PRESParticipant *self, const MIGRtpsGuid *guid,
                                                            REDAWorker *worker);
PRESGroup *PRESParticipant_createGroup(PRESParticipant *self, int32_t *status, int32_t *entityFactory,
                                       int32_t serviceClassId, const void *arguments, REDAWorker *worker);
QELBool PRESParticipant_destroyGroup(PRESParticipant *self, int32_t *status, PRESGroup *group, REDAWorker *worker);
QELBool PRESParticipant_destroyLocalEndpoint(PRESParticipant *self, int32_t *status, PRESGroup *group,
                                             PRESLocalEndpoint *endpoint, REDAWorker *worker);
QELBool PRESParticipant_assertRemoteEndpoint(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                             const void *data, const void *property, REDAWorker *worker);
QELBool PRESParticipant_removeRemoteEndpoint(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                             const MIGRtpsGuid *guid, REDAWorker *worker);
QELBool PRESParticipant_unregisterRemoteEndpoint(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                                 const MIGRtpsGuid *guid, REDAWorker *worker);
QELBool PRESParticipant_isEndpointIgnored(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker);
QELBool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, int32_t *status, const char *topicName,
                                                     int32_t serviceId, int32_t flag, const void *sample,
                                                     const void *sampleInfo, REDAWorker *worker);
QELBool PRESParticipant_setParticipantBuiltinChannelDiscoveryForwarder(PRESParticipant *self,
                                                                       PRESParticipantDiscoveryForwarder *forwarder,
                                                                       REDAWorker *worker);
void *PRESParticipant_lookupEntity(PRESParticipant *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker);
QELBool PRESParticipant_finalizeFilteredRemoteReaders(PRESParticipant *self, void *unused,
                                                      const REDAWeakReference *filterType, REDAWorker *worker);
QELBool PRESParticipant_removeFilteredTypeWriters(PRESParticipant *self, const REDAWeakReference *filterName,
                                                  REDAWorker *worker);
void PRESParticipant_cleanup(PRESParticipant *self, REDAWorker *worker);
/* The type plug-in copy in a local type's record, or null. */
void *PRESParticipant_getTypePluginFromLocalType(PRESParticipant *self, const REDAWeakReference *localType,
                                                 REDAWorker *worker);
QELBool PRESParticipant_changeLocalTopicCOuntInLocalType(PRESParticipant *self, int32_t delta,
                                                         const REDAWeakReference *localType, REDAWorker *worker);

/* TypeObjects: stored once per digest, counted by local registrations and remote endpoints. */
struct QELCdrTypeObjectAssignabilityProperty;
QELBool PRESParticipant_assertTypeObjectFromTypeCode(PRESParticipant *self, REDAWeakReference *reference,
                                                     const DDS_TypeCode *typeCode, REDAWorker *worker);
QELBool PRESParticipant_assertTypeObject(PRESParticipant *self, int32_t *status, REDAWeakReference *reference,
                                         const void *key, const QELCdrTypeObject *typeObject, QELBool remote,
                                         REDAWorker *worker);
/* Null for an empty reference or a record that is gone; a null cursor is the participant's own. */
QELCdrTypeObject *PRESParticipant_getTypeObject(PRESParticipant *self, void *key, const REDAWeakReference *reference,
                                                REDACursor *cursor, REDAWorker *worker);
QELBool PRESParticipant_removeTypeObject(PRESParticipant *self, const REDAWeakReference *reference, QELBool local,
                                         REDAWorker *worker);
QELBool PRESParticipant_compareTypeObjects(PRESParticipant *self, const REDAWeakReference *first,
                                           const REDAWeakReference *second, QELBool assignability,
                                           const QELCdrTypeObjectAssignabilityProperty *options, REDACursor *cursor,
                                           REDAWorker *worker);

/* Topic types and ignored entities. */
QELBool PRESParticipant_assertTopicTypeWeakReference(PRESParticipant *self, int32_t *status,
                                                     REDAWeakReference *topicType, int32_t *inconsistentCount,
                                                     const REDAWeakReference *topicName,
                                                     const REDAWeakReference *typeName,
                                                     const REDAWeakReference *localTopic, REDAWorker *worker);
QELBool PRESParticipant_removeTopicTypeWeakReference(PRESParticipant *self, const REDAWeakReference *topicType,
                                                     REDAWorker *worker);
QELBool PRESParticipant_getTopicTypeWR(PRESParticipant *self, REDAWeakReference *topicType,
                                       const REDAWeakReference *localTopic, REDAWorker *worker);
/* True when the local topic's record is there and the topic not yet enabled: its endpoints cannot be enabled yet. */
QELBool PRESParticipant_isLocalTopicWaitingForEnable(PRESParticipant *self, const REDAWeakReference *localTopic,
                                                     REDAWorker *worker);
QELBool PRESParticipant_addRemoteTopicType(PRESParticipant *self, int32_t *status, REDAWeakReference *topicType,
                                           const char *topicName, const char *typeName, REDAWorker *worker);
QELBool PRESParticipant_lookupRemoteTopicType(PRESParticipant *self, REDAWeakReference *topicType,
                                              const char *topicName, const char *typeName, REDAWorker *worker);
QELBool PRESParticipant_isRemoteTopicTypeIgnored(PRESParticipant *self, const REDAWeakReference *topicType,
                                                 REDAWorker *worker);
QELBool PRESParticipant_removeRemoteTopicType(PRESParticipant *self, const REDAWeakReference *topicType,
                                              REDAWorker *worker);
QELBool PRESParticipant_equalTopicName(PRESParticipant *self, const REDAWeakReference *left,
                                       const REDAWeakReference *right, REDACursor *cursor, REDAWorker *worker);
QELBool PRESParticipant_equalTypeName(PRESParticipant *self, const REDAWeakReference *left,
                                      const REDAWeakReference *right, REDACursor *cursor, REDAWorker *worker);
QELBool PRESParticipant_copyStringsFromTopicType(PRESParticipant *self, char *topicName, int32_t topicNameSize,
                                                 char *typeName, int32_t typeNameSize, REDAWeakReference *localTopic,
                                                 const REDAWeakReference *topicType, REDACursor *cursor,
                                                 REDAWorker *worker);
QELBool PRESParticipant_assertEntityToIgnoreTable(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker);

/* Local types. */
QELBool PRESParticipant_registerType(PRESParticipant *self, int32_t *status, const PRESTypePlugin *plugin,
                                     const char *typeName, void *registrationData, REDAWorker *worker);
QELBool PRESParticipant_unregisterAllTypes(PRESParticipant *self, int32_t *status, REDAWorker *worker);
PRESTypePlugin *PRESParticipant_lookupTypePlugin(PRESParticipant *self, const char *typeName, REDAWorker *worker);
QELBool PRESParticipant_getTypeStringWeakReferenceFromLocalType(PRESParticipant *self, REDAWeakReference *typeName,
                                                                const REDAWeakReference *localType, REDAWorker *worker);
QELBool PRESParticipant_lookupLocalTypeWeakReferenceAndIncrementCount(PRESParticipant *self,
                                                                      REDAWeakReference *localType,
                                                                      const REDAWeakReference *typeName,
                                                                      REDAWorker *worker);
int32_t PRESParticipant_getTransformedSerializedSize(PRESParticipant *self, int32_t size);

/* Local topics. */
struct PRESParticipantLocalTopicRW;
struct PRESParticipantLocalTypeRO;
struct PRESSequenceOctet;
/* objectId: a one-byte kind takes the next topic counter value above it; a larger id is kept. */
PRESTopic *PRESParticipant_createTopic(PRESParticipant *self, int32_t *status, QELBool *autoEnable,
                                       const char *topicName, const char *typeName, uint32_t objectId,
                                       const PRESTopicProperty *property, const PRESTopicListener *listener,
                                       uint32_t mask, REDAWorker *worker);
QELBool PRESTopic_enable(PRESTopic *self, int32_t *status, REDAWorker *worker);
QELBool PRESParticipant_enableOneTopicWithCursor(PRESParticipant *self, int32_t *status, REDACursor *topicCursor,
                                                 REDAWorker *worker);
QELBool PRESParticipant_destroyTopic(PRESParticipant *self, int32_t *status, PRESTopic *topic, REDAWorker *worker);
/* Whether destroying the topic now would be refused for the local endpoints that still use it. */
QELBool PRESTopic_isUsedByLocalEndpoints(PRESTopic *self, REDAWorker *worker);
/* With the area taken; the area is released before the record goes. */
QELBool PRESParticipant_destroyOneTopicWithCursor(PRESParticipant *self, int32_t *status, REDACursor *cursor,
                                                  PRESParticipantLocalTopicRW *area, QELBool force, REDAWorker *worker);
const char *PRESTopic_getTopicName(PRESTopic *self, REDAWorker *worker);
const char *PRESTopic_getTopicNameFromWR(const REDAWeakReference *topic, PRESParticipant *participant,
                                         REDAWorker *worker);
const char *PRESTopic_getTypeName(PRESTopic *self, REDAWorker *worker);
QELBool PRESTopic_getLocalTypeRO(const REDAWeakReference *topic, PRESParticipantLocalTypeRO *localType,
                                 PRESParticipant *participant, REDAWorker *worker);
QELBool PRESTopic_getTypeObjectWR(const REDAWeakReference *topic, REDAWeakReference *typeObject,
                                  PRESParticipant *participant, REDAWorker *worker);
QELBool PRESTopic_typeRequiresFilterOnSerialized(const REDAWeakReference *topic, int32_t *flag,
                                                 PRESParticipant *participant, REDAWorker *worker);
QELBool PRESParticipant_getPropertyFromLocalTopic(PRESParticipant *self, PRESTopicProperty *property,
                                                  const REDAWeakReference *topic, REDAWorker *worker);
QELBool PRESTopic_getProperty(PRESTopic *self, PRESTopicProperty *property, REDAWorker *worker);
QELBool PRESParticipant_lookupTypePluginParticipantData(PRESParticipant *self, const REDAWeakReference *topic,
                                                        void **participantData, REDAWorker *worker);
QELBool PRESParticipant_copyTopicDataFromLocalTopic(PRESParticipant *self, PRESSequenceOctet *topicData,
                                                    const REDAWeakReference *topic, REDAWorker *worker);
QELBool PRESParticipant_changeLocalEndpointCountInLocalTopic(PRESParticipant *self, const REDAWeakReference *topic,
                                                             int32_t delta, REDAWorker *worker);
int32_t PRESParticipant_getUserTopicCount(PRESParticipant *self, REDAWorker *worker);
QELBool PRESParticipant_lockTopics(PRESParticipant *self, QELBool *entered, REDAWorker *worker);
QELBool PRESParticipant_unlockTopics(PRESParticipant *self, QELBool *left, REDAWorker *worker);
REDACursor *PRESParticipant_getTopicIterator(PRESParticipant *self, int32_t *status, REDAWorker *worker);
PRESTopic *PRESPsService_getNextUserTopic(void *unused, int32_t *status, REDACursor *iterator, uint32_t kind,
                                          REDAWorker *worker);
/* Ends any of the participant's or the service's walks: topics, groups, local endpoints. */
void PRESPsService_finishIterator(void *unused, REDACursor *iterator);
QELBool PRESParticipant_lookupTopicWR(PRESParticipant *self, REDAWeakReference *topic, const char *topicName,
                                      REDAWorker *worker);
PRESTopic *PRESParticipant_lookupTopicorTopicTypeWR(PRESParticipant *self, REDAWeakReference *topicType,
                                                    const char *topicName, REDAWorker *worker);
void *PRESCommon_getUserObject(const void *record);
PRESTypePlugin *PRESParticipant_getTypePluginFromTopicType(PRESParticipant *self, PRESTopic *topic, REDAWorker *worker);
PRESLocalEndpoint *PRESParticipant_createLocalEndpoint(PRESParticipant *self, int32_t *status, int32_t kind,
                                                       PRESGroup *group, PRESTopic *topic, const void *arguments,
                                                       REDAWorker *worker);

/* Inconsistent topics. */
QELBool PRESParticipant_incrementInconsistentTopicCount(PRESParticipant *self, const REDAWeakReference *topic,
                                                        REDAWorker *worker);
QELBool PRESParticipant_invokeInconsistentTopicListener(PRESParticipant *self, PRESParticipantLocalTopicRW *area,
                                                        const REDAWeakReference *topic, REDAWorker *worker);
uint32_t PRESTopic_getStatusChanges(PRESTopic *self, REDAWorker *worker);
void PRESParticipant_deliverInconsistentTopicStatus(PRESParticipant *self, PRESParticipantLocalTopicRW *area,
                                                    REDAWorker *worker);
int32_t PRESParticipant_onInvokeInconsistentTopicListenerEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                               QELNtpTime *newSnooze, const QELNtpTime *now,
                                                               const QELNtpTime *time, const QELNtpTime *snooze,
                                                               void *storage, REDAWorker *worker);
int32_t PRESParticipant_notifyInconsistentTopicListenerEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                             QELNtpTime *newSnooze, const QELNtpTime *now,
                                                             const QELNtpTime *time, const QELNtpTime *snooze,
                                                             void *storage, REDAWorker *worker);

/* Enable and shutdown. */
QELBool PRESParticipant_enable(PRESParticipant *self, QELBool *entityFactory,
                               const PRESLocatorQosPolicy *defaultUnicastLocators,
                               const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                               const PRESLocatorQosPolicy *metatrafficMulticastLocators,
                               const PRESTransportInfoSeq *transportInfo, REDAWorker *worker);
QELBool PRESParticipant_postEnable(PRESParticipant *self, REDAWorker *worker);
QELBool PRESParticipant_updateTrustedState(PRESParticipant *self);
/* Into the little-endian buffer (index 1) or the big-endian one (index 0). */
QELBool PRESParticipant_serializeParticipantBuiltinTopicData(PRESParticipant *self, QELBool littleEndian);
QELBool PRESParticipant_enableAllEntities(PRESParticipant *self, int32_t *status, REDAWorker *worker);
QELBool PRESParticipant_preShutdown(PRESParticipant *self, REDAWorker *worker);
QELBool PRESParticipant_preShutdownWakeup(PRESParticipant *self, int32_t *status, REDAWorker *worker);
QELBool PRESParticipant_hasTopic(PRESParticipant *self, REDAWorker *worker);
QELBool PRESParticipant_shutdown(PRESParticipant *self, int32_t *status, REDAWorker *worker);
QELBool PRESRemoteParticipantPurgeListener_start(PRESRemoteParticipantPurgeListener *self);
void PRESRemoteParticipantPurgeListener_updateDetectionPeriod(PRESRemoteParticipantPurgeListener *self,
                                                              const QELNtpTime *leaseDuration);

/* Security attributes of topics and endpoints. */
QELBool PRESParticipant_getTopicSecAttributes(PRESParticipant *self, PRESTopicSecurityAttributes *attributes,
                                              const MIGRtpsGuid *guid, const char *topicName);
QELBool PRESParticipant_getEndpointSecAttributes(PRESParticipant *self, PRESEndpointSecurityAttributes *attributes,
                                                 const MIGRtpsGuid *guid, const char *topicName);
QELBool PRESParticipant_returnEndpointSecAttributes(PRESParticipant *self, PRESEndpointSecurityAttributes *attributes,
                                                    const MIGRtpsGuid *guid);
QELBool PRESParticipant_getEndpointSecInfo(PRESParticipant *self, PRESEndpointSecurityInfo *info,
                                           const MIGRtpsGuid *guid, const char *topicName);

/* Content-filtered topics. */
PRESContentFilteredTopic *PRESParticipant_createContentFilteredTopic(PRESParticipant *self, int32_t *status,
                                                                     const char *name, PRESTopic *relatedTopic,
                                                                     const char *expression, void *parameters,
                                                                     int32_t parameterCount, const char *className,
                                                                     const PRESContentFilter *filter,
                                                                     REDAWorker *worker);
/* The reader begins with its service (a PRESLocalEndpoint). */
QELBool PRESContentFilteredTopic_associateReader(PRESContentFilteredTopic *self, void *reader, int32_t *status,
                                                 REDAWorker *worker);
QELBool PRESContentFilteredTopic_disassociateReader(PRESParticipant *self, void *reader, int32_t *status,
                                                    REDAWorker *worker);
/*
 * Removes the content-filtered topic and gives back what it holds: its compiled filter, its count on the filter
 * type and on the related topic, and its name. Refused (0x20d1007) while readers are associated with it.
 */
QELBool PRESParticipant_destroyContentFilteredTopic(PRESParticipant *self, int32_t *status,
                                                    PRESContentFilteredTopic *topic, REDAWorker *worker);
void *PRESContentFilteredTopic_lookupDataReader(PRESParticipant *self, const char *name, int32_t *related,
                                                REDAWorker *worker);
const char *PRESContentFilteredTopic_getTopicName(PRESContentFilteredTopic *self, REDAWorker *worker);
const char *PRESContentFilteredTopic_getTypeName(PRESContentFilteredTopic *self, REDAWorker *worker);
QELBool PRESParticipant_createContentFilteredTopicPolicy(PRESParticipant *self, int32_t *status, void *owner,
                                                         const PRESContentFilterProperty *property,
                                                         PRESContentFilterPolicy *policy,
                                                         const PRESContentFilterPolicy *previous,
                                                         DDS_TypeCode *typeCode, const char *typeName,
                                                         REDAWorker *worker);
QELBool PRESContentFilterProperty_copy(PRESContentFilterProperty *destination, const PRESContentFilterProperty *source);
/* MD5 of the property's bytes but its final terminator; zero for an empty property. */
void PRESContentFilterProperty_computeSignature(const PRESContentFilterProperty *property,
                                                PRESContentFilterPolicy *policy);
void PRESContentFilter_callFinalize(PRESContentFilterPolicy *policy);

/* Creation and deletion. */
struct COMMENDActiveFacadeThreadListener;
struct QELNetioConfigurator;
PRESParticipant *
PRESParticipant_new(const MIGRtpsGuid *guid, QELNetioConfigurator *configurator, REDAWorkerFactory *workerFactory,
                    void *database, QELClock *internalClock, QELClock *externalClock, REDAExclusiveArea *tableEA,
                    REDAExclusiveArea *recordEA, const COMMENDActiveFacadeThreadListener *forwardingHook,
                    const PRESParticipantTopicFinalizeHook *topicFinalizeHook, const PRESParticipantProperty *property,
                    const void *listener, uint32_t mask, const PRESSecurityPluginInterface *security,
                    QELOsapiThreadFactory *receiveThreadFactory, QELOsapiThreadFactory *eventThreadFactory,
                    QELOsapiThreadFactory *dispatcherThreadFactory, REDAWorker *worker);
/* True; the status is 0x20d1000 once the participant is freed. */
QELBool PRESParticipant_delete(PRESParticipant *self, int32_t *status, REDAWorker *worker);
QELBool PRESRemoteParticipantPurgeListener_initialize(PRESRemoteParticipantPurgeListener *self,
                                                      PRESParticipant *participant);
void PRESRemoteParticipantPurgeListener_finalize(PRESRemoteParticipantPurgeListener *self);

/* Property. */
QELBool PRESParticipant_storeMutableProperty(PRESParticipant *self, QELBool *changed,
                                             const PRESParticipantProperty *property);
/* True (with the field named in the log) when an immutable field differs. */
QELBool PRESParticipant_compareImmutableProperty(PRESParticipant *self, const PRESParticipantProperty *property);
QELBool PRESParticipant_setProperty(PRESParticipant *self, int32_t *status, const PRESParticipantProperty *property,
                                    REDAWorker *worker);
/* Copies into the caller's own buffers (names: buffers of 256 characters) only where the caller gave one. */
QELBool PRESParticipant_getProperty(PRESParticipant *self, PRESParticipantProperty *property, REDAWorker *worker);

/* Liveliness. */
QELBool PRESParticipant_updateLiveliness(PRESParticipant *self, const QELNtpTime *time, REDAWorker *worker);
QELBool PRESParticipant_getLastLivelinessUpdate(PRESParticipant *self, QELNtpTime *time, REDAWorker *worker);
QELBool PRESParticipant_refreshInternal(PRESParticipant *self, QELNtpTime *time, REDAWorker *worker);
QELBool PRESParticipant_refreshIfUpdated(PRESParticipant *self, QELNtpTime *time, REDAWorker *worker);
QELBool PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(PRESParticipant *self, QELNtpTime *manual,
                                                                QELNtpTime *automatic, const MIGRtpsGuidPrefix *prefix,
                                                                QELBool secure, REDAWorker *worker);
QELBool PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(PRESParticipant *self, int32_t *flag,
                                                                               const MIGRtpsGuidPrefix *prefix,
                                                                               REDAWorker *worker);
QELBool PRESParticipant_setLivelinessUpdateRate(PRESParticipant *self, PRESService *service, const QELNtpTime *rate,
                                                QELBool secure, REDAWorker *worker);

/* Accessors. */
QELBool PRESParticipant_isEnabled(const PRESParticipant *self);
QELBool PRESParticipant_isSecurityEnabled(const PRESParticipant *self);
int32_t PRESParticipant_getStatelessDiscoveryReaderFlag(const PRESParticipant *self);
QELBool PRESParticipant_isSignatureValidationDisabled(const PRESParticipant *self);
QELBool PRESParticipant_isSecureDiscoveryDisabled(const PRESParticipant *self);
QELBool PRESParticipant_isReceivedDiscoveryProtectionDisabled(const PRESParticipant *self);
QELBool PRESParticipant_isUnauthenticatedParticipantAllowed(const PRESParticipant *self);
int32_t PRESParticipant_getRandomNumber(const PRESParticipant *self);
COMMENDFacade *PRESParticipant_getFacade(const PRESParticipant *self);
void PRESParticipant_getSecurityPlugins(const PRESParticipant *self, PRESSecurityPluginInterface *out);
const DDS_DataHolder_t *PRESParticipant_getIdentityToken(const PRESParticipant *self);
const DDS_DataHolder_t *PRESParticipant_getPermissionsToken(const PRESParticipant *self);
QELBool PRESParticipant_setInterParticipantChannel(PRESParticipant *self, PRESParticipantLivelinessChannel *channel);
QELBool PRESParticipant_setLocatorPingChannel(PRESParticipant *self, void *channel);
QELBool PRESParticipant_setSecurityChannel(PRESParticipant *self, void *channel);
void PRESParticipant_getGuid(const PRESParticipant *self, MIGRtpsGuid *guid);
uint32_t PRESCommon_getThirdField(const void *record);
uint32_t PRESCommon_getFourthField(const void *record);
QELBool PRESParticipant_setLocalParticipantConfigListener(PRESParticipant *self,
                                                          const PRESParticipantConfigListener *listener,
                                                          REDAWorker *worker);
QELBool PRESParticipant_setLocalEndpointconfigListener(PRESParticipant *self, int32_t serviceClassId,
                                                       const void *listener, REDAWorker *worker);
QELBool PRESParticipant_setRemoteEndpointconfigListener(PRESParticipant *self, int32_t serviceClassId,
                                                        const void *listener, REDAWorker *worker);

/* Content-filter types. */
QELBool PRESParticipant_registerContentFilterType(PRESParticipant *self, int32_t *failReason, const char *name,
                                                  const PRESContentFilterType *type, int32_t filterFlag,
                                                  REDAWorker *worker);
QELBool PRESParticipant_unregisterContentFilterType(PRESParticipant *self, int32_t *failReason, const char *name,
                                                    void **filterObject, REDAWorker *worker);
DDS_Boolean PRESParticipant_lookupContentFilterType(PRESParticipant *self, const char *name,
                                                    PRESContentFilterType *type, void *reference, DDS_Long increment,
                                                    REDAWorker *worker);
/*
 * Counts the registered filter types and, with names and copy, copies the first capacity names into names: a type
 * registered after the caller sized its array is counted but not written past its end.
 */
QELBool PRESParticipant_getContentFilterTypes(PRESParticipant *self, char **names, int32_t capacity, int32_t *count,
                                              QELBool copy, REDAWorker *worker);
QELBool PRESParticipant_updateReferenceCountToContentFilterType(PRESParticipant *self,
                                                                const REDAWeakReference *reference, int32_t change,
                                                                REDAWorker *worker);
const char *PRESParticipant_getContentFilterTypeName(PRESParticipant *self, const REDAWeakReference *reference,
                                                     REDAWorker *worker);
QELBool PRESParticipant_registerDefaultContentFilterType(PRESParticipant *self, REDAWorker *worker);
DDS_Long PRESContentFilter_defaultCompile(void *handle, void *filterData, const char *expression,
                                          const char *const *parameters, DDS_Long parameterCount,
                                          DDS_TypeCode *typeCode, const char *typeClassName, void *previousCompileData,
                                          DDS_Long *errorCode, void **compiledFilter);

/* The shared head of an engine's property, out of or into the engine (passive: the thread-less one). */
struct COMMENDFacadeProperty;
void PRESCommon_getFacadeProperty(COMMENDFacade *facade, QELBool passive, COMMENDFacadeProperty *property);
void PRESCommon_setFacadeProperty(COMMENDFacade *facade, QELBool passive, const COMMENDFacadeProperty *property);

/* Fills the presentation participant's service table for the QoS layer; called once at start. */
void PRESParticipant_registerServices(void);

#endif
