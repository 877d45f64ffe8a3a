#ifndef QEL_DISC_SIMPLE_PRESENTATIONSTANDINS_H
#define QEL_DISC_SIMPLE_PRESENTATIONSTANDINS_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "osapi/Types.h"
#include "pres/participant/Participant.h"

/*
 * What discovery hands the presentation layer, and asks of it, that the
 * presentation modules do not declare yet. Each goes once its owner declares
 * it: the two records move to the publication service's header unchanged,
 * and each slot of the table becomes the direct call of the same name.
 */

/* A remote writer as endpoint discovery asserts it through PRESParticipant_assertRemoteEndpoint. */
struct PRESPsRemoteWriterProperty {
    int32_t leading; /* 0 */
    DISCBuiltinTopicPublicationParameterData parameters;
    void *channelSequenceNumbers; /* none */
    int32_t channelCount;
};

/* A remote reader, likewise. */
struct PRESPsRemoteReaderProperty {
    int32_t leading[2]; /* 0, 0 */
    DISCBuiltinTopicSubscriptionParameterData parameters;
};

/*
 * The presentation participant's calls that do not exist yet; the defaults log
 * "!precondition\n" and fail (status 0x20d1001 where there is one).
 */
struct DISCPresentationStandIns {
    /* PRESParticipant_getRemoteParticipantProperty: false for a participant that is not asserted. */
    QELBool (*getRemoteParticipantProperty)(PRESParticipant *participant, void *property, const MIGRtpsGuid *guid,
                                            REDAWorker *worker);
    /*
     * PRESParticipant_assertRemoteParticipant: adds or updates the participant from the copy of its announced
     * parameters (which it may update); for a known one it first copies its stored metatraffic locators into the
     * two previous lists. False with 0x20d1018 (authentication pending), 0x20d1013 (ignored by the user),
     * 0x20d1017 (removed by the user) or another status.
     */
    QELBool (*assertRemoteParticipant)(PRESParticipant *participant, int32_t *status,
                                       DISCBuiltinTopicParticipantParameterData *property,
                                       DISCBuiltinMulticastLocators *previousMulticast,
                                       PRESLocatorQosPolicy *previousUnicast, const void *signatureData,
                                       const void *signatureRecord, const DISCBuiltinTopicParticipantData *sample,
                                       REDAWorker *worker);
    /* PRESParticipant_unregisterRemoteParticipant and _removeRemoteParticipant: 0x20d1008 when not known. */
    QELBool (*unregisterRemoteParticipant)(PRESParticipant *participant, int32_t *status, const MIGRtpsGuid *guid,
                                           REDAWorker *worker);
    QELBool (*removeRemoteParticipant)(PRESParticipant *participant, int32_t *status, const MIGRtpsGuid *guid,
                                       REDAWorker *worker);
    /* PRESParticipant_verifyRemoteParticipantDiscoverySampleSignatureI. */
    QELBool (*verifyRemoteParticipantDiscoverySampleSignature)(PRESParticipant *participant,
                                                               const MIGRtpsGuidPrefix *prefix,
                                                               const void *securityRecord, int32_t kind,
                                                               const void *sample, REDAWorker *worker);
};

extern DISCPresentationStandIns DISCPresentation_g_standIns;

#endif
