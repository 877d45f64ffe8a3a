#ifndef QEL_PRES_PARTICIPANT_PARTICIPANT_H
#define QEL_PRES_PARTICIPANT_PARTICIPANT_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/ParticipantProperty.h"
#include "dds/qos/Publishing.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "pres/common/Common.h"
#include "pres/common/Condition.h"
#include "pres/common/SecurityPlugin.h"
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

#define PRES_PARTICIPANT_STATE_CREATED 0
#define PRES_PARTICIPANT_STATE_ENABLED 1
#define PRES_PARTICIPANT_STATE_WOKEN 2
#define PRES_PARTICIPANT_STATE_SHUT_DOWN 3

/* A group (publisher or subscriber) and a local endpoint begin with the service that made them. */
struct PRESGroup {
    PRESService *service;
};
struct PRESLocalEndpoint {
    PRESService *service;
};

/*
 * A presentation service's operations, by position; each takes the service
 * first and the worker last. The arguments of groups and endpoints pass
 * through the participant unread.
 */
struct PRESService {
    PRESGroup *(*createGroup)(PRESService *self, int32_t *status, int32_t *entityFactory, const void *arguments,
                              REDAWorker *worker);
    QELBool (*destroyGroup)(PRESService *self, int32_t *status, PRESGroup *group, REDAWorker *worker);
    QELBool (*hasGroup)(PRESService *self, REDAWorker *worker);
    PRESLocalEndpoint *(*createLocalEndpoint)(PRESService *self, int32_t *status, int32_t kind, PRESGroup *group,
                                              const void *topicProperty, void *typePlugin, const void *arguments,
                                              REDAWorker *worker);
    QELBool (*destroyLocalEndpoint)(PRESService *self, int32_t *status, PRESGroup *group, PRESLocalEndpoint *endpoint,
                                    REDAWorker *worker);
    QELBool (*assertRemoteEndpoint)(PRESService *self, int32_t *status, const void *data, const void *property,
                                    REDAWorker *worker);
    QELBool (*removeRemoteEndpoint)(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker);
    QELBool (*removeMatchingRemoteEndpoints)(PRESService *self, const MIGRtpsGuid *pattern, int32_t flag,
                                             REDAWorker *worker);
    QELBool (*unregisterRemoteEndpoint)(PRESService *self, int32_t *status, const MIGRtpsGuid *guid,
                                        REDAWorker *worker);
    void *(*lookupEntity)(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker);
    QELBool (*dispatchBuiltinChannelSample)(PRESService *self, int32_t *status, const char *topicName,
                                            int32_t serviceId, int32_t flag, const void *sample, const void *sampleInfo,
                                            REDAWorker *worker);
    QELBool (*enableAllGroups)(PRESService *self, REDAWorker *worker);
    void (*cleanup)(PRESService *self, REDAWorker *worker);
    QELBool (*finalizeFilteredRemoteReaders)(PRESService *self, const REDAWeakReference *filterType,
                                             REDAWorker *worker);
    QELBool (*removeFilteredTypeWriters)(PRESService *self, const REDAWeakReference *filterName, REDAWorker *worker);
    QELBool (*setLocalEndpointConfigListener)(PRESService *self, const void *listener, REDAWorker *worker);
    QELBool (*setRemoteEndpointConfigListener)(PRESService *self, const void *listener, REDAWorker *worker);
};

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
};

/* Called when topic, content-filtered topic and flow-controller records go. */
struct PRESParticipantTopicFinalizeHook {
    void (*onFinalize)(void *data, void *userObject, REDAWorker *worker);
    void *data;
};

/* The event that purges remote participants whose liveliness lapsed. */
struct PRESRemoteParticipantPurgeListener {
    PRESParticipant *participant;
    QELNtpTime period;
    int32_t initialized;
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
    QELNtpTime lastLivelinessUpdate;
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
const PRESSequenceOctet *PRESParticipant_getIdentityToken(const PRESParticipant *self);
const PRESSequenceOctet *PRESParticipant_getPermissionsToken(const PRESParticipant *self);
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
QELBool PRESParticipant_getContentFilterTypes(PRESParticipant *self, char **names, int32_t *count, QELBool copy,
                                              REDAWorker *worker);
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
