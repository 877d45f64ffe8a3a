#ifndef QEL_DISC_SIMPLE_PLUGINMANAGER_H
#define QEL_DISC_SIMPLE_PLUGINMANAGER_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/DiscoveryPluginProperty.h"
#include "disc/ParticipantData.h"
#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "osapi/Types.h"
#include "pres/participant/Participant.h"
#include "reda/Database.h"

/*
 * The hub between one presentation participant and its discovery plug-ins:
 * it fans the participant's and the services' events out to the registered
 * participant (PDP) and endpoint (EDP) plug-ins, keeps the tables of remote
 * participants, writers, readers and cookies, and offers each remote
 * participant to the endpoint plug-ins.
 */
struct DISCPluginManager;
struct DISCPdpListener;
struct DISCEdpListener;
struct PRESPsReaderQos;
struct PRESPsWriterQos;

#define DISC_PLUGIN_MANAGER_MAX_PLUGINS 8
#define DISC_PLUGIN_DATA_LENGTH 32
#define DISC_PARTICIPANT_OBJECT_ID 0x000001c1u

/* A plug-in's key order over two 32-octet keys (its cookies' values): negative, 0 or positive. */
typedef int (*DISCPluginCompareKeyFunction)(const void *pluginData, const void *left, const void *right);

/* Five words a participant plug-in supplies with each assertion; the manager stores and forwards them. */
struct DISCParticipantDiscoveryInfo {
    int32_t word[5];
};

/* The local participant as plug-ins see it; its builtin-endpoint set already holds every plug-in's mask. */
struct DISCLocalParticipantInfo {
    MIGRtpsGuid guid;
    PRESParticipantProperty *property;
};

/* Laid out as a publication (writer) or subscription (reader) sample. */
struct DISCLocalEndpointInfo {
    MIGRtpsGuid participantGuid;
    MIGRtpsGuid guid;
    const void *parameters; /* the endpoint's announced parameter record */
};

/* What both registration kinds begin with; a cookie's owner is one of these. */
struct DISCPluginRegistration {
    DISCPluginManager *manager;
    int32_t index; /* plug-ins of its kind registered before it: its row (PDP) or column (EDP) */
    alignas(void *) unsigned char pluginData[DISC_PLUGIN_DATA_LENGTH]; /* its first word may hold a pointer */
    DISCPluginCompareKeyFunction compareKey;
    void *participantFactory; /* the plug-in glue's; discovery never reads it */
};

struct DISCPdpRegistration {
    DISCPluginRegistration base;
    const DISCPdpListener *listener;
};

struct DISCEdpRegistration {
    DISCPluginRegistration base;
    int32_t serviceClassId; /* the service whose local endpoints the plug-in announces */
    const DISCEdpListener *listener;
};

/*
 * A participant discovery plug-in's operations. Except compareKey each takes
 * the listener, the registration, what the operation is about, the
 * registration's plug-in data and the worker. An empty slot 5, 7 or 9 is
 * skipped.
 */
struct DISCPdpListener {
    DISCPluginCompareKeyFunction compareKey;
    void (*getBuiltinEndpointMask)(const DISCPdpListener *self, DISCPdpRegistration *registration, uint32_t *mask,
                                   const void *pluginData, REDAWorker *worker);
    void (*onAfterLocalParticipantEnabled)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                           const DISCLocalParticipantInfo *info, const void *pluginData,
                                           REDAWorker *worker);
    void (*onAfterRemoteParticipantDiscovered)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                               const DISCBuiltinTopicParticipantData *data,
                                               const DISCParticipantDiscoveryInfo *info, const void *pluginData,
                                               REDAWorker *worker);
    void (*onAfterRemoteParticipantAuthenticated)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                                  const DISCBuiltinTopicParticipantData *data,
                                                  const DISCParticipantDiscoveryInfo *info, const void *pluginData,
                                                  REDAWorker *worker);
    void (*onAfterLocalParticipantChanged)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                           const DISCLocalParticipantInfo *info, const void *pluginData,
                                           REDAWorker *worker);
    /* previous: a record whose parameters hold only the previous metatraffic locator lists */
    void (*onAfterRemoteParticipantChanged)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                            const DISCBuiltinTopicParticipantData *data,
                                            const DISCBuiltinTopicParticipantData *previous,
                                            const DISCParticipantDiscoveryInfo *info, const void *pluginData,
                                            REDAWorker *worker);
    void (*onBeforeRemoteParticipantIgnored)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                             const MIGRtpsGuid *remoteGuid, const void *pluginData, REDAWorker *worker);
    /* The locator lists as the presentation participant hands them over. */
    void (*onBeforeRemoteParticipantRemoved)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                             const MIGRtpsGuid *localGuid, const void *multicastLocators,
                                             const void *unicastLocators, const void *pluginData, REDAWorker *worker);
    void (*onBeforeLocalParticipantDeleted)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                            const MIGRtpsGuid *localGuid, const void *pluginData, REDAWorker *worker);
    void (*onAfterLocalParticipantDeleted)(const DISCPdpListener *self, DISCPdpRegistration *registration,
                                           const MIGRtpsGuid *localGuid, const void *pluginData, REDAWorker *worker);
};

/* An endpoint discovery plug-in's operations, with the same argument convention. */
struct DISCEdpListener {
    DISCPluginCompareKeyFunction compareKey;
    void (*getBuiltinEndpointMask)(const DISCEdpListener *self, DISCEdpRegistration *registration, uint32_t *mask,
                                   const void *pluginData, REDAWorker *worker);
    void (*onAfterLocalParticipantEnabled)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                           const DISCLocalParticipantInfo *info, const void *pluginData,
                                           REDAWorker *worker);
    void (*onBeforeLocalParticipantDeleted)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                            const MIGRtpsGuid *localGuid, const void *pluginData, REDAWorker *worker);
    /* True: the plug-in accepts the participant. */
    QELBool (*onAfterRemoteParticipantEnabled)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                               const DISCBuiltinTopicParticipantData *data,
                                               const DISCParticipantDiscoveryInfo *info, const void *pluginData,
                                               REDAWorker *worker);
    void (*onBeforeRemoteParticipantUnregistered)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                                  const MIGRtpsGuid *remoteGuid, QELBool accepted,
                                                  QELBool fullyUnregistered, const DISCParticipantDiscoveryInfo *info,
                                                  const void *pluginData, REDAWorker *worker);
    /* info: null when the participant is ignored */
    void (*onBeforeRemoteParticipantDeleted)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                             const MIGRtpsGuid *remoteGuid, QELBool accepted,
                                             const DISCParticipantDiscoveryInfo *info, const void *pluginData,
                                             REDAWorker *worker);
    void (*onAfterLocalWriterEnabled)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                      const DISCLocalEndpointInfo *info, int32_t flag, const void *pluginData,
                                      REDAWorker *worker);
    void (*onAfterLocalWriterChanged)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                      const DISCLocalEndpointInfo *info, int32_t flag, const void *pluginData,
                                      REDAWorker *worker);
    void (*onAfterLocalWriterDeleted)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                      const MIGRtpsGuid *guid, const void *value, const void *pluginData,
                                      REDAWorker *worker);
    void (*onAfterLocalReaderEnabled)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                      const DISCLocalEndpointInfo *info, int32_t flag, const void *pluginData,
                                      REDAWorker *worker);
    void (*onAfterLocalReaderChanged)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                      const DISCLocalEndpointInfo *info, int32_t flag, const void *pluginData,
                                      REDAWorker *worker);
    void (*onAfterLocalReaderDeleted)(const DISCEdpListener *self, DISCEdpRegistration *registration,
                                      const MIGRtpsGuid *guid, const void *value, const void *pluginData,
                                      REDAWorker *worker);
};

/*
 * The local endpoint listener of one service class: the service calls its
 * operations with this record. The endpoint property record begins with a
 * 32-bit attribute word (bit 2 is forwarded as a flag) and then, at pointer
 * alignment, the endpoint's announced parameter record.
 */
struct DISCPluginManagerLocalEndpointListener {
    PRESPsServiceLocalEndpointConfigListener operations; /* first: the service hands back this record */
    DISCPluginManager *manager;
    int32_t count;
    DISCEdpRegistration *registrations[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
};

/* The forwarder the security channel calls to serialize a participant sample; the manager is its data. */
struct DISCPluginManagerForwarder {
    PRESParticipantDiscoveryForwarder forwarder;
    DISCPluginManager *manager;
};

/* What a plug-in keeps for each of its cookies. */
struct DISCCookieHandle {
    const DISCPluginRegistration *_plugin;
    REDAWeakReference cookie;
};

/* Cursor slots of the manager, in creation order. */
enum DISCPluginManagerCursor {
    DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
    DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS,
    DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS,
    DISC_PLUGIN_MANAGER_CURSOR_COOKIES,
    DISC_PLUGIN_MANAGER_CURSOR_COOKIES_EDP,
    DISC_PLUGIN_MANAGER_CURSOR_COUNT
};

struct DISCPluginManager {
    int32_t serialCounter; /* shared by the remote participant, writer and reader records */
    DISCPluginManagerProperty property;
    char *domainTag; /* the manager's own copy; property.domainTag points to it */
    PRESParticipant *participant;
    COMMENDFacade *facade;
    uint32_t builtinEndpointMask; /* what the registered plug-ins reported */
    int32_t disabled;
    REDADatabase *database;
    REDAExclusiveArea *exclusiveArea;
    REDAFastBufferPool *cookieEntityPool; /* "_cookieAssertedEntitiesPool" */
    REDACursorPerWorker *cursors[DISC_PLUGIN_MANAGER_CURSOR_COUNT];
    int32_t pdpCount;
    DISCPdpRegistration pdp[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
    int32_t edpCount;
    DISCEdpRegistration edp[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
    PRESParticipantConfigListener participantListener;
    DISCPluginManagerLocalEndpointListener endpointListener[2]; /* service class ids 0 and 1 */
    DISCPluginManagerForwarder forwarder;
    DISCBuiltinTopicParticipantDataPool participantDataPool; /* only while endpoint discovery is off */
    int32_t validateSignatures;
    int32_t secureDiscovery;
    int32_t receivedDiscoveryProtection;
    /*
     * Set while the participant plug-ins hear again of a remote participant that the presentation participant
     * already held with the same locators (another plug-in's first assertion, or a new vendor number): what they
     * counted for it at its discovery still stands.
     */
    int32_t rediscoveringHeldParticipant;
};

/* Creation, shutdown and deletion, in this order at the end: plug-ins shut down, shutdown, plug-ins deleted, delete. */
DISCPluginManager *DISCPluginManager_new(PRESParticipant *participant, REDADatabase *database,
                                         REDAExclusiveArea *exclusiveArea, const DISCPluginManagerProperty *property,
                                         REDAWorker *worker);
QELBool DISCPluginManager_delete(DISCPluginManager *self, REDAWorker *worker);
QELBool DISCPluginManager_shutdown(DISCPluginManager *self, REDAWorker *worker);

/* Registration: null when disabled, full, or (endpoint plug-ins) when the service refuses the listener. */
DISCPdpRegistration *DISCPluginManager_registerParticipantDiscoveryPlugin(DISCPluginManager *self,
                                                                          const DISCPdpListener *listener,
                                                                          const void *pluginData, REDAWorker *worker);
DISCEdpRegistration *DISCPluginManager_registerEndpointDiscoveryPlugin(DISCPluginManager *self, int32_t serviceClassId,
                                                                       const DISCEdpListener *listener,
                                                                       const void *pluginData, REDAWorker *worker);
/*
 * Takes back the newest participant plug-in registration, for a plug-in whose creation failed after registering:
 * the manager forgets its listener and announces the endpoints of the other plug-ins only. False when the
 * registration is not the newest one or the area cannot be entered.
 */
QELBool DISCPluginManager_withdrawParticipantDiscoveryPlugin(DISCPluginManager *self, DISCPdpRegistration *registration,
                                                             REDAWorker *worker);
void DISCPlugin_setParticipantFactory(DISCPluginRegistration *registration, void *factory);
/*
 * The local participant's announcement parameters from its presentation
 * property, lending the property's lists and strings (the record lives no
 * longer than the property); lease duration and domain id are the callers'.
 */
void DISCBuiltinTopicParticipantParameterData_fromParticipantPropertyI(DISCBuiltinTopicParticipantParameterData *self,
                                                                       const PRESParticipantProperty *property,
                                                                       const QELNtpTime *leaseDuration,
                                                                       int32_t domainId);
/* The simple plug-ins' key order: the 32 octets in memory order, each unsigned. */
int DISCPlugin_compareKey(const void *pluginData, const void *left, const void *right);

/* The forwarder's serialization: only "DISCParticipant" of service 1; with no buffer only the length. */
QELBool DISCPluginManager_transformSampleToCdr(const char *topicName, int32_t serviceId,
                                               const MIGRtpsGuid *participantGuid, int32_t *length, void *buffer,
                                               const DISCBuiltinTopicParticipantParameterData *parameters,
                                               QELBool littleEndian);

/* The presentation participant's events; listener is the manager the participant was given. */
void DISCPluginManager_onAfterLocalParticipantEnabled(void *listener, const MIGRtpsGuid *guid,
                                                      const PRESParticipantProperty *property, REDAWorker *worker);
void DISCPluginManager_onAfterLocalParticipantPropertyChanged(void *listener, const MIGRtpsGuid *guid,
                                                              const PRESParticipantProperty *property,
                                                              REDAWorker *worker);
void DISCPluginManager_onBeforeLocalParticipantDeleted(void *listener, const MIGRtpsGuid *guid, REDAWorker *worker);
void DISCPluginManager_onAfterLocalParticipantDeleted(void *listener, const MIGRtpsGuid *guid, REDAWorker *worker);
void DISCPluginManager_onBeforeRemoteParticipantIgnored(void *listener, const MIGRtpsGuid *remoteGuid,
                                                        REDAWorker *worker);
void DISCPluginManager_onBeforeRemoteParticipantRemoved(void *listener, const MIGRtpsGuid *localGuid,
                                                        const void *multicastLocators, const void *unicastLocators,
                                                        REDAWorker *worker);
QELBool DISCPluginManager_onAfterRemoteParticipantAuthenticated(void *listener, const MIGRtpsGuid *remoteGuid,
                                                                DISCBuiltinTopicParticipantParameterData *parameters,
                                                                REDAWorker *worker);

/* The services' local endpoint events. */
void DISCPluginManager_onAfterLocalEndpointEnabled(const PRESPsServiceLocalEndpointConfigListener *listener,
                                                   const MIGRtpsGuid *guid, const void *property, REDAWorker *worker);
void DISCPluginManager_onAfterLocalEndpointPropertyChanged(const PRESPsServiceLocalEndpointConfigListener *listener,
                                                           const MIGRtpsGuid *guid, const void *property,
                                                           REDAWorker *worker);
void DISCPluginManager_onAfterLocalEndpointDeleted(const PRESPsServiceLocalEndpointConfigListener *listener,
                                                   const MIGRtpsGuid *guid, const void *value, REDAWorker *worker);

/*
 * What a builtin endpoint's QoS holds before its own settings: the DDS defaults of the policies discovery does not
 * configure (infinite deadline and lifespan, automatic liveliness with an infinite lease) and, for writers, one
 * blocking thread. The participant's other builtin channels start from them too.
 */
void DISCBuiltinEndpointQos_setDefaultsI(PRESPsWriterQos *qos);
void DISCBuiltinEndpointQos_setDefaultsI(PRESPsReaderQos *qos);

/* Cookies: a plug-in's groups of the remote entities it asserted. The status, when given, is set to 1. */
QELBool DISCPluginManager_assertCookie(DISCPluginManager *self, int32_t *status, DISCCookieHandle *handle,
                                       REDACursor *cursor, const DISCPluginRegistration *registration,
                                       const void *cookieValue, REDAWorker *worker);
QELBool DISCPluginManager_addToCookie(DISCPluginManager *self, int32_t *status, void **node, REDACursor *cursor,
                                      const DISCPluginRegistration *registration, const DISCCookieHandle *handle,
                                      int32_t listIndex, const REDAWeakReference *entity, REDAWorker *worker);
QELBool DISCPluginManager_removeCookie(DISCPluginManager *self, int32_t *status, REDACursor *cursor,
                                       const DISCPluginRegistration *registration, const DISCCookieHandle *handle,
                                       REDAWorker *worker);

#endif
