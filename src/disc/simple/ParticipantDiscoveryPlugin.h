#ifndef QEL_DISC_SIMPLE_PARTICIPANTDISCOVERYPLUGIN_H
#define QEL_DISC_SIMPLE_PARTICIPANTDISCOVERYPLUGIN_H

#include "disc/simple/EndpointDiscoveryPlugin.h"
#include "pres/common/SampleSignature.h"

/*
 * What participant discovery plug-ins call to hand remote participants to
 * the presentation participant: assertion (counted per plug-in, offered to
 * the endpoint plug-ins), unregistration (effective when the last asserting
 * plug-in lets go), removal (at once), removal of a cookie's participants,
 * and the plug-ins' cookies and signature checks. Every operation sets its
 * status, when given, to 1 on entry; the local participant's own
 * announcement is refused with 3.
 */
struct DISCRemoteParticipantRW;

#define DISC_PARTICIPANT_STATUS_OWN_ENTITY 3

/* ignored, when given: 1 when the participant was ignored (another domain, or the user's choice). */
QELBool
DISCParticipantDiscoveryPlugin_assertRemoteParticipant(DISCPdpRegistration *registration, int32_t *status,
                                                       QELBool *ignored, const DISCBuiltinTopicParticipantData *data,
                                                       const DISCSampleOrigin *origin, const DISCCookieHandle *cookie,
                                                       const DISCParticipantDiscoveryInfo *info, REDAWorker *worker);
QELBool DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(DISCPdpRegistration *registration, int32_t *status,
                                                                   const MIGRtpsGuid *guid,
                                                                   const DISCSampleOrigin *origin,
                                                                   const DISCParticipantDiscoveryInfo *info,
                                                                   REDAWorker *worker);
QELBool DISCParticipantDiscoveryPlugin_removeRemoteParticipant(DISCPdpRegistration *registration, int32_t *status,
                                                               const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                               const DISCParticipantDiscoveryInfo *info,
                                                               REDAWorker *worker);
/* Removes every participant still filed under the cookie; the cookie itself stays. */
QELBool DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(DISCPdpRegistration *registration,
                                                                        int32_t *status, const DISCCookieHandle *cookie,
                                                                        const DISCSampleOrigin *origin,
                                                                        const DISCParticipantDiscoveryInfo *info,
                                                                        REDAWorker *worker);

/* Inner steps: the cursor on the participant's record, its read-write area held (they release it). */
QELBool DISCParticipantDiscoveryPlugin_unregisterRemoteParticipantI(DISCPdpRegistration *registration, int32_t *status,
                                                                    QELBool *fullyUnregistered, const MIGRtpsGuid *guid,
                                                                    REDACursor *cursor, DISCRemoteParticipantRW *area,
                                                                    const DISCSampleOrigin *origin,
                                                                    const DISCParticipantDiscoveryInfo *info,
                                                                    REDAWorker *worker);
QELBool DISCParticipantDiscoveryPlugin_removeRemoteParticipantI(DISCPdpRegistration *registration,
                                                                const MIGRtpsGuid *guid, REDACursor *cursor,
                                                                DISCRemoteParticipantRW *area,
                                                                const DISCParticipantDiscoveryInfo *info,
                                                                REDAWorker *worker);

QELBool DISCParticipantDiscoveryPlugin_assertCookie(DISCPdpRegistration *registration, int32_t *status,
                                                    DISCCookieHandle *cookie, const void *cookieValue,
                                                    REDAWorker *worker);
QELBool DISCParticipantDiscoveryPlugin_removeCookie(DISCPdpRegistration *registration, int32_t *status,
                                                    const DISCCookieHandle *cookie, REDAWorker *worker);

/* True without asking when signatures are not validated or the security record says the sample was checked. */
QELBool DISCParticipantDiscoveryPlugin_verifySampleSignature(DISCPdpRegistration *registration,
                                                             const MIGRtpsGuidPrefix *prefix, const void *sample,
                                                             const PRESSampleSignature *securityRecord,
                                                             int32_t sampleKind, REDAWorker *worker);

/*
 * Keeps with the remote participant's record the number and the write time of the announcement just received. True
 * when they tell of a new life of the participant, made again under its GUID: numbered no higher than the one before,
 * but written later. False as well without a record (a participant not yet asserted), when it cannot be read, or
 * when either announcement came without its number.
 */
QELBool DISCParticipantDiscoveryPlugin_noteAnnouncement(DISCPdpRegistration *registration, const MIGRtpsGuid *guid,
                                                        const REDASequenceNumber *sn, const QELNtpTime *written,
                                                        REDAWorker *worker);

/* Whether discovery holds the remote participant: asserted, and neither refused nor gone since. */
QELBool DISCParticipantDiscoveryPlugin_holdsRemoteParticipant(DISCPdpRegistration *registration,
                                                              const MIGRtpsGuid *guid, REDAWorker *worker);

/*
 * A participant asserted already, whose builtin endpoints the caller made anew: the participant plug-ins hear of it
 * as discovered (its locators counted once still) and the endpoint plug-ins are offered it again.
 */
QELBool DISCParticipantDiscoveryPlugin_rediscoverRemoteParticipant(DISCPdpRegistration *registration,
                                                                   const DISCBuiltinTopicParticipantData *data,
                                                                   const DISCParticipantDiscoveryInfo *info,
                                                                   REDAWorker *worker);

int32_t DISCParticipantDiscoveryPlugin_getDomainId(const DISCPdpRegistration *registration);
const char *DISCParticipantDiscoveryPlugin_getDomainTag(const DISCPdpRegistration *registration);

#endif
