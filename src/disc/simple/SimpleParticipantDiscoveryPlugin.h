#ifndef QEL_DISC_SIMPLE_SIMPLEPARTICIPANTDISCOVERYPLUGIN_H
#define QEL_DISC_SIMPLE_SIMPLEPARTICIPANTDISCOVERYPLUGIN_H

#include "disc/simple/ParticipantDiscoveryPlugin.h"
#include "disc/simple/PresentationStandIns.h"
#include "netio/LocatorList.h"

/*
 * The simple participant discovery plug-in: it announces the local
 * participant to a reference-counted list of destinations, detects remote
 * participants' announcements and hands them to the participant discovery
 * base, and answers the plug-in manager's events.
 */
struct COMMENDFacade;

#define DISC_SPDP_ANNOUNCER_OBJECT_ID 0x000100C2u
#define DISC_SPDP_DETECTOR_OBJECT_ID 0x000100C7u
#define DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID 0xFF0101C2u
#define DISC_SPDP_SECURE_DETECTOR_OBJECT_ID 0xFF0101C7u
#define DISC_SPDP_PROXY_ANNOUNCER_OBJECT_ID 0x000300C2u
#define DISC_SPDP_STATE_DETECTOR_OBJECT_ID 0x000400C7u
#define DISC_SPDP_PROXY_DETECTOR_OBJECT_ID 0x000300C7u
#define DISC_SPDP_STATE_ANNOUNCER_OBJECT_ID 0x000400C2u

struct DISCSimpleParticipantDiscoveryPluginSelfAnnouncer {
    PRESReaderQueueSampleInfoHandle instance; /* the local participant's, registered when enabled */
    PRESLocalEndpoint *writer;
    PRESPsAnonWriterProperty writerProperty;
    /* Send to a discovered participant's multicast locators rather than its unicast ones of the same kind. */
    int32_t preferMulticast;
    PRESEndpointSecurityInfo securityAttributes; /* secure announcer only */
};

struct DISCSimpleParticipantDiscoveryPluginSelfDetector {
    PRESLocalEndpoint *reader;
    PRESPsReaderListener listener;               /* the plug-in as its data */
    PRESEndpointSecurityInfo securityAttributes; /* secure detector only */
};

struct DISCSimpleParticipantDiscoveryPlugin;

/* The listener the manager calls, followed by its data: the plug-in. */
struct DISCSimpleParticipantDiscoveryPluginListener {
    DISCPdpListener operations;
    DISCSimpleParticipantDiscoveryPlugin *plugin;
};

#define DISC_SPDP_COOKIE_COUNT 2

struct DISCSimpleParticipantDiscoveryPlugin {
    MIGRtpsGuid participantGuid;
    PRESParticipant *participant;
    COMMENDFacade *facade;
    PRESTopic *participantTopic;
    PRESTopic *secureParticipantTopic;
    PRESTopic *stateTopic;
    PRESTopic *proxyTopic;
    int32_t acceptUnknownPeers;
    QELNetioDestinationList destinations; /* guarded by the writer group's area */
    /* The limits the participant data type sizes its pools from, on every endpoint but the state writer. */
    PRESPropertyQosPolicy anonymousWriterProperties;
    PRESGroup *writerGroup;
    REDAExclusiveArea *writerGroupArea;
    DISCSimpleParticipantDiscoveryPluginSelfAnnouncer announcer;
    PRESGroup *readerGroup;
    REDAExclusiveArea *readerGroupArea;
    DISCSimpleParticipantDiscoveryPluginSelfDetector detector;
    DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *secureAnnouncer;
    DISCSimpleParticipantDiscoveryPluginSelfDetector *secureDetector;
    PRESPsReaderListener proxyReaderListener; /* the plug-in as its data */
    PRESLocalEndpoint *proxyReader;
    PRESLocalEndpoint *stateWriter;
    DISCSimpleParticipantDiscoveryPluginProperty property;
    DISCPdpRegistration *registration;
    DISCSimpleParticipantDiscoveryPluginListener listener;
    DISCCookieHandle cookies[DISC_SPDP_COOKIE_COUNT];
    int32_t enabled;
    int32_t kvdClientMode;
};

/*
 * Creation: the destination list with the initial peers, the participant data
 * type, the topics, the two groups (in the areas given), announcers and
 * detectors (secure ones with secure discovery), registration with the
 * manager and the two cookies. Null, with what was made undone, on failure.
 */
DISCSimpleParticipantDiscoveryPlugin *DISCSimpleParticipantDiscoveryPlugin_new(
    PRESParticipant *participant, const QELNetioLocator *initialPeers, int32_t initialPeerCount,
    REDAExclusiveArea *readerGroupArea, REDAExclusiveArea *writerGroupArea,
    const DISCSimpleParticipantDiscoveryPluginProperty *property, QELBool createKvdClientEndpoints,
    DISCPluginManager *manager, REDAWorker *worker);

/*
 * Teardown: endpoints, groups and topics destroyed, the plug-in's remote
 * participants and cookies dropped; every step runs, a failing one makes the
 * result false. Deletion frees what the record owns (no endpoints).
 */
QELBool DISCSimpleParticipantDiscoveryPlugin_finalizeEntities(DISCSimpleParticipantDiscoveryPlugin *self,
                                                              REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPlugin_delete(DISCSimpleParticipantDiscoveryPlugin *self);

/*
 * Creation of the builtin endpoints (the plug-in's groups and topics exist):
 * the announcers' writers with their settings, the detectors' readers with
 * their listeners; the secure ones carry the endpoint security attributes,
 * without key protection. False, logged, when an endpoint cannot be made.
 */
QELBool DISCSimpleParticipantDiscoveryPlugin_initializeAnonymousSelfAnnouncer(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
    DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer, REDAWorker *worker);
QELBool DISCSimpleParticipantDiscoveryPlugin_initializeSecureSelfAnnouncer(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
    DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer, REDAWorker *worker);
QELBool DISCSimpleParticipantDiscoveryPlugin_initializeAnonymousSelfDetector(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
    DISCSimpleParticipantDiscoveryPluginSelfDetector *detector, REDAWorker *worker);
QELBool DISCSimpleParticipantDiscoveryPlugin_initializeSecureSelfDetector(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
    DISCSimpleParticipantDiscoveryPluginSelfDetector *detector, REDAWorker *worker);

/*
 * Enabling: an announcer's writer is enabled, given the destinations (the
 * anonymous one) and registers the local participant's instance; a
 * detector's reader is enabled.
 */
QELBool
DISCSimpleParticipantDiscoveryPlugin_enableSelfAnnouncer(DISCSimpleParticipantDiscoveryPlugin *self,
                                                         DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer,
                                                         REDAWorker *worker);
QELBool
DISCSimpleParticipantDiscoveryPlugin_enableSelfDetector(DISCSimpleParticipantDiscoveryPlugin *self,
                                                        DISCSimpleParticipantDiscoveryPluginSelfDetector *detector,
                                                        REDAWorker *worker);

/*
 * Key-value client mode: the participant-state writer and participant-proxy
 * reader (with their type and topics); the proxy reader's data listener,
 * which asserts the participants a server proxies and tells the server
 * which it accepted through the state writer.
 */
QELBool DISCSimpleParticipantDiscoveryPlugin_createKvdClientEndpoints(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                      REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(const void *listener,
                                                                                        PRESLocalEndpoint *reader,
                                                                                        REDAWorker *worker);
QELBool DISCSimpleParticipantDiscoveryPlugin_signalPAServerAccepted(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                    const MIGRtpsGuid *accepted, REDAWorker *worker);

/* Destinations. */
QELBool DISCSimpleParticipantDiscoveryPlugin_assertDestinations(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                const QELNetioLocator *locators, int32_t count,
                                                                REDAWorker *worker);
QELBool DISCSimpleParticipantDiscoveryPlugin_assertDomainBroadcastDestination(
    DISCSimpleParticipantDiscoveryPlugin *self, const QELNetioLocator *locator, REDAWorker *worker);
QELBool DISCSimpleParticipantDiscoveryPlugin_inDestinationList(QELNetioDestinationList *list,
                                                               const DISCBuiltinTopicParticipantParameterData *remote,
                                                               REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix,
    const DISCBuiltinTopicParticipantParameterData *remote, REDAWorker *worker);
/* Counts the locators of an already discovered participant that it could not count when it was discovered. */
void DISCSimpleParticipantDiscoveryPlugin_recountRemoteParticipantLocators(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix,
    const DISCBuiltinTopicParticipantParameterData *remote, REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                          const MIGRtpsGuidPrefix *prefix,
                                                                          const DISCBuiltinMulticastLocators *multicast,
                                                                          const PRESLocatorQosPolicy *unicast,
                                                                          REDAWorker *worker);

/* The manager's listener (the slots that act without the announcers being built here). */
void DISCSimpleParticipantDiscoveryPluginPDFListener_getBuiltinEndpointMask(const DISCPdpListener *listener,
                                                                            DISCPdpRegistration *registration,
                                                                            uint32_t *mask, const void *pluginData,
                                                                            REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantDiscovered(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCBuiltinTopicParticipantData *data,
    const DISCParticipantDiscoveryInfo *info, const void *pluginData, REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantAuthenticated(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCBuiltinTopicParticipantData *data,
    const DISCParticipantDiscoveryInfo *info, const void *pluginData, REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterRemoteParticipantChanged(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCBuiltinTopicParticipantData *data,
    const DISCBuiltinTopicParticipantData *previous, const DISCParticipantDiscoveryInfo *info, const void *pluginData,
    REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPluginPDFListener_onBeforeRemoteParticipantRemoved(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const MIGRtpsGuid *localGuid,
    const void *multicastLocators, const void *unicastLocators, const void *pluginData, REDAWorker *worker);
/*
 * Slot 3: enables topics, groups, announcers and detectors (the first failure
 * ends it), then writes the local participant's announcement and resends it
 * the on-enable count of times. Slot 6: writes the changed announcement on
 * both announcers; refused while the plug-in is not enabled.
 */
void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCLocalParticipantInfo *info,
    const void *pluginData, REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterLocalParticipantChanged(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCLocalParticipantInfo *info,
    const void *pluginData, REDAWorker *worker);
/* Slot 10: disposes the local participant, drops its remote builtin endpoints, tears the plug-in down. */
void DISCSimpleParticipantDiscoveryPluginPDFListener_onBeforeLocalParticipantDeleted(const DISCPdpListener *listener,
                                                                                     DISCPdpRegistration *registration,
                                                                                     const MIGRtpsGuid *localGuid,
                                                                                     const void *pluginData,
                                                                                     REDAWorker *worker);
/* Fills the listener's slots, the plug-in as its data. */
void DISCSimpleParticipantDiscoveryPlugin_fillListener(DISCSimpleParticipantDiscoveryPlugin *self);

QELBool DISCSimpleParticipantDiscoveryPlugin_assertRemoteSecureEndpoints(
    DISCSimpleParticipantDiscoveryPlugin *self, const DISCBuiltinTopicParticipantData *data,
    const DISCBuiltinTopicParticipantParameterData *parameters, REDAWorker *worker);

/* The detectors' data-available operation, called with the detector's listener record; the plug-in is its data. */
void DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(const void *listener, PRESLocalEndpoint *reader,
                                                                        REDAWorker *worker);

/* The secure detector's status operations: debug prints at warning verbosity. */
void DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleLost(const void *listener, PRESLocalEndpoint *reader,
                                                                     const void *status, REDAWorker *worker);
void DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleRejected(const void *listener,
                                                                         PRESLocalEndpoint *reader, const void *status,
                                                                         REDAWorker *worker);

#endif
