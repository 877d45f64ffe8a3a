#ifndef QEL_DISC_SIMPLE_SIMPLEENDPOINTDISCOVERYPLUGIN_H
#define QEL_DISC_SIMPLE_SIMPLEENDPOINTDISCOVERYPLUGIN_H

#include "disc/simple/EndpointDiscoveryPlugin.h"
#include "disc/simple/PresentationStandIns.h"

/*
 * The simple endpoint discovery plug-in: publications and subscriptions
 * announcers and detectors (and their secure twins), the remote builtin
 * endpoints of each accepted remote participant, and the hand-over of
 * received announcements to the endpoint discovery base.
 */
struct COMMENDFacade;

#define DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID 0x000003c2u
#define DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID 0x000003c7u
#define DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID 0x000004c2u
#define DISC_SEDP_SUBSCRIPTIONS_DETECTOR_OBJECT_ID 0x000004c7u
#define DISC_SEDP_SECURE_PUBLICATIONS_ANNOUNCER_OBJECT_ID 0xff0003c2u
#define DISC_SEDP_SECURE_PUBLICATIONS_DETECTOR_OBJECT_ID 0xff0003c7u
#define DISC_SEDP_SECURE_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID 0xff0004c2u
#define DISC_SEDP_SECURE_SUBSCRIPTIONS_DETECTOR_OBJECT_ID 0xff0004c7u

/* Index of a builtin endpoint pair (announcer and detector) of the plug-in. */
enum DISCSimpleEndpointDiscoveryKind {
    DISC_SEDP_PUBLICATIONS,
    DISC_SEDP_SUBSCRIPTIONS,
    DISC_SEDP_SECURE_PUBLICATIONS,
    DISC_SEDP_SECURE_SUBSCRIPTIONS,
    DISC_SEDP_KIND_COUNT
};

struct DISCSimpleEndpointDiscoveryPlugin;
struct DISCSimpleEndpointDiscoveryRefusal;
struct QELOsapiSemaphore;

/* The listener the manager calls, followed by its data: the plug-in. */
struct DISCSimpleEndpointDiscoveryPluginListener {
    DISCEdpListener operations;
    DISCSimpleEndpointDiscoveryPlugin *plugin;
};

struct DISCSimpleEndpointDiscoveryPlugin {
    PRESParticipant *participant;
    COMMENDFacade *facade;
    PRESTopic *topics[DISC_SEDP_KIND_COUNT];
    PRESGroup *writerGroup;
    REDAExclusiveArea *writerGroupArea;
    PRESGroup *readerGroup;
    REDAExclusiveArea *readerGroupArea;
    PRESPsReaderListener detectorListeners[DISC_SEDP_KIND_COUNT]; /* the plug-in as their data */
    PRESLocalEndpoint *detectors[DISC_SEDP_KIND_COUNT];
    PRESLocalEndpoint *announcers[DISC_SEDP_KIND_COUNT];
    /* What the publications and subscriptions endpoints' properties carry; the secure twins share them. */
    PRESEndpointSecurityInfo detectorSecurity[2];
    PRESEndpointSecurityInfo announcerSecurity[2];
    DISCSimpleEndpointDiscoveryPluginProperty property;
    DISCSimpleEndpointDiscoveryPluginListener listener;
    DISCEdpRegistration *registration;
    int32_t enabled;
    /*
     * Announcements of new remote writers (0) and readers (1) refused while their kind had no room, oldest refusal
     * first: the only copy left of each once its detector's take gave the sample back. Under refusalMutex.
     */
    DISCSimpleEndpointDiscoveryRefusal *refusals[2];
    QELOsapiSemaphore *refusalMutex;
};

/*
 * Creation: the publication and subscription data types, the topics, the two
 * groups (in the areas given), detectors and announcers (and their secure
 * twins when the participant uses security), the listener and the
 * registration with the manager. Null, with what was made undone, on failure.
 */
DISCSimpleEndpointDiscoveryPlugin *DISCSimpleEndpointDiscoveryPlugin_new(
    PRESParticipant *participant, REDAExclusiveArea *readerGroupArea, REDAExclusiveArea *writerGroupArea,
    const DISCSimpleEndpointDiscoveryPluginProperty *property, DISCPluginManager *manager, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPlugin_delete(DISCSimpleEndpointDiscoveryPlugin *self);
/* The builtin readers and writers, reliable and transient local; false (what was made destroyed) on failure. */
QELBool DISCSimpleEndpointDiscoveryPlugin_createDetectors(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);
QELBool DISCSimpleEndpointDiscoveryPlugin_createAnnouncers(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);

/* Teardown of what creation made; each step runs when its entities exist. */
void DISCSimpleEndpointDiscoveryPlugin_deleteDetectors(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPlugin_deleteAnnouncers(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPlugin_finalizeEntities(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker);

/* The manager's listener. */
void DISCSimpleEndpointDiscoveryPluginPDFListener_getBuiltinEndpointMask(const DISCEdpListener *listener,
                                                                         DISCEdpRegistration *registration,
                                                                         uint32_t *mask, const void *pluginData,
                                                                         REDAWorker *worker);
/* Enables topics, groups, detectors and announcers, stopping at the first failure; then the plug-in is enabled. */
void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled(const DISCEdpListener *listener,
                                                                                 DISCEdpRegistration *registration,
                                                                                 const DISCLocalParticipantInfo *info,
                                                                                 const void *pluginData,
                                                                                 REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeLocalParticipantDeleted(const DISCEdpListener *listener,
                                                                                  DISCEdpRegistration *registration,
                                                                                  const MIGRtpsGuid *localGuid,
                                                                                  const void *pluginData,
                                                                                  REDAWorker *worker);
QELBool DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterRemoteParticipantEnabled(
    const DISCEdpListener *listener, DISCEdpRegistration *registration, const DISCBuiltinTopicParticipantData *data,
    const DISCParticipantDiscoveryInfo *info, const void *pluginData, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeRemoteParticipantUnregistered(
    const DISCEdpListener *listener, DISCEdpRegistration *registration, const MIGRtpsGuid *remoteGuid, QELBool accepted,
    QELBool fullyUnregistered, const DISCParticipantDiscoveryInfo *info, const void *pluginData, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onBeforeRemoteParticipantDeleted(
    const DISCEdpListener *listener, DISCEdpRegistration *registration, const MIGRtpsGuid *remoteGuid, QELBool accepted,
    const DISCParticipantDiscoveryInfo *info, const void *pluginData, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterEnabled(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *registration,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *pluginData,
                                                                            REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterChanged(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *registration,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *pluginData,
                                                                            REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalWriterDeleted(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *registration,
                                                                            const MIGRtpsGuid *guid, const void *value,
                                                                            const void *pluginData, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderEnabled(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *registration,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *pluginData,
                                                                            REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderChanged(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *registration,
                                                                            const DISCLocalEndpointInfo *info,
                                                                            int32_t flag, const void *pluginData,
                                                                            REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalReaderDeleted(const DISCEdpListener *listener,
                                                                            DISCEdpRegistration *registration,
                                                                            const MIGRtpsGuid *guid, const void *value,
                                                                            const void *pluginData, REDAWorker *worker);
/* Fills the listener's thirteen slots, the plug-in as its data. */
void DISCSimpleEndpointDiscoveryPlugin_fillListener(DISCSimpleEndpointDiscoveryPlugin *self);

/* The detectors' data-available operations, called with the detector's listener record; the plug-in is its data. */
void DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable(const void *listener,
                                                                                PRESLocalEndpoint *reader,
                                                                                REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPlugin_subscriptionReaderListenerOnDataAvailable(const void *listener,
                                                                                 PRESLocalEndpoint *reader,
                                                                                 REDAWorker *worker);
/*
 * Refused announcements (kind: DISC_REMOTE_ENDPOINT_KIND_WRITER or _READER). Keep copies a sample the detector lent,
 * in place of an earlier refusal of the endpoint, else last; forget drops the endpoint's (true when there was one),
 * or every one of a participant's; admit asserts them again, oldest first, as long as the kind has room, forgetting
 * those whose participant is gone and each one asserted or refused for another reason. Admit runs with no table
 * cursor of the plug-in's open: after a detector's take that saw an endpoint go. Count is what is kept, for tests.
 */
void DISCSimpleEndpointDiscoveryPlugin_keepRefusalI(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind,
                                                    PRESLocalEndpoint *detector, void *sample,
                                                    const DISCSampleOrigin *origin, REDAWorker *worker);
QELBool DISCSimpleEndpointDiscoveryPlugin_forgetRefusalI(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind,
                                                         const MIGRtpsGuid *guid);
void DISCSimpleEndpointDiscoveryPlugin_forgetParticipantRefusalsI(DISCSimpleEndpointDiscoveryPlugin *self,
                                                                  const MIGRtpsGuidPrefix *prefix);
void DISCSimpleEndpointDiscoveryPlugin_admitRefusalsI(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind,
                                                      REDAWorker *worker);
int32_t DISCSimpleEndpointDiscoveryPlugin_refusalCount(DISCSimpleEndpointDiscoveryPlugin *self, int32_t kind);
/* Every refusal kept goes (the plug-in's deletion). */
void DISCSimpleEndpointDiscoveryPlugin_forgetRefusalsI(DISCSimpleEndpointDiscoveryPlugin *self);

/* The detectors' status operations: debug prints at warning verbosity. */
void DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleLost(const void *listener, PRESLocalEndpoint *reader,
                                                               const void *status, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleLost(const void *listener, PRESLocalEndpoint *reader,
                                                                const void *status, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleRejected(const void *listener, PRESLocalEndpoint *reader,
                                                                   const void *status, REDAWorker *worker);
void DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleRejected(const void *listener, PRESLocalEndpoint *reader,
                                                                    const void *status, REDAWorker *worker);

#endif
