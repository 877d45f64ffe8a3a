#ifndef QEL_DISC_SIMPLE_ENDPOINTDISCOVERYPLUGIN_H
#define QEL_DISC_SIMPLE_ENDPOINTDISCOVERYPLUGIN_H

#include "disc/simple/PluginManager.h"
#include "osapi/NtpTime.h"
#include "reda/Cursor.h"

/*
 * What endpoint discovery plug-ins call to hand remote writers and readers to
 * the presentation layer: assertion (counted per plug-in), unregistration
 * (the endpoint leaves the presentation layer when its last asserting
 * plug-in lets go) and removal (at once, whoever asserted it). Every
 * operation sets its reason word, when given, to 1 on entry; an endpoint of
 * the local participant is refused with 3, and a new one the presentation
 * layer has no room for (its participant holds as many of the kind as its
 * limits allow) with 4.
 */

/* The announcement's origin: the writer that delivered it and its source timestamp. */
struct DISCSampleOrigin {
    MIGRtpsGuid writerGuid;
    QELNtpTime sourceTimestamp;
};

#define DISC_REMOTE_ENDPOINT_KIND_WRITER 1
#define DISC_REMOTE_ENDPOINT_KIND_READER 2
#define DISC_ENDPOINT_REASON_OWN_ENTITY 3
#define DISC_ENDPOINT_REASON_NO_ROOM 4

struct DISCRemoteEndpointRW;

QELBool DISCEndpointDiscoveryPlugin_assertRemoteWriter(DISCEdpRegistration *registration, int32_t *reason,
                                                       const DISCBuiltinTopicPublicationData *data,
                                                       const DISCSampleOrigin *origin, const DISCCookieHandle *cookie,
                                                       REDAWorker *worker);
QELBool DISCEndpointDiscoveryPlugin_assertRemoteReader(DISCEdpRegistration *registration, int32_t *reason,
                                                       const DISCBuiltinTopicSubscriptionData *data,
                                                       const DISCSampleOrigin *origin, const DISCCookieHandle *cookie,
                                                       REDAWorker *worker);
QELBool DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(DISCEdpRegistration *registration, int32_t *reason,
                                                           const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                           REDAWorker *worker);
QELBool DISCEndpointDiscoveryPlugin_unregisterRemoteReader(DISCEdpRegistration *registration, int32_t *reason,
                                                           const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                           REDAWorker *worker);
QELBool DISCEndpointDiscoveryPlugin_removeRemoteWriter(DISCEdpRegistration *registration, int32_t *reason,
                                                       const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                       REDAWorker *worker);
QELBool DISCEndpointDiscoveryPlugin_removeRemoteReader(DISCEdpRegistration *registration, int32_t *reason,
                                                       const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                       REDAWorker *worker);
/* Kind 2: the participant's readers; anything else: its writers. Only the GUID's prefix is read. */
QELBool DISCEndpointDiscoveryPlugin_unregisterParticipantRemoteEndpoints(DISCEdpRegistration *registration,
                                                                         int32_t *reason, int32_t kind,
                                                                         const MIGRtpsGuid *participantGuid,
                                                                         const DISCSampleOrigin *origin,
                                                                         REDAWorker *worker);

/* Inner steps, with the cursor of the kind's table started and its table locked. */
QELBool DISCEndpointDiscoveryPlugin_assertRemoteEndpoint(DISCEdpRegistration *registration, int32_t *reason,
                                                         int32_t kind, REDACursor *cursor, const void *data,
                                                         const void *property, const DISCSampleOrigin *origin,
                                                         const DISCCookieHandle *cookie, REDAWorker *worker);
/* fullyUnregistered, when given: 1 when no plug-in asserts the endpoint after the call. */
QELBool DISCEndpointDiscoveryPlugin_unregisterRemoteEndpoint(DISCEdpRegistration *registration, int32_t *reason,
                                                             QELBool *fullyUnregistered, int32_t kind,
                                                             const MIGRtpsGuid *guid, REDACursor *cursor,
                                                             DISCRemoteEndpointRW *area, const DISCSampleOrigin *origin,
                                                             REDAWorker *worker);
/* With the cursor on the endpoint's record. */
QELBool DISCEndpointDiscoveryPlugin_removeRemoteEndpoint(DISCEdpRegistration *registration, int32_t *reason,
                                                         int32_t kind, const MIGRtpsGuid *guid, REDACursor *cursor,
                                                         const DISCSampleOrigin *origin, REDAWorker *worker);

QELBool DISCEndpointDiscoveryPlugin_isSecurityEnabled(const DISCEdpRegistration *registration);

#endif
