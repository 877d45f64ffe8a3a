#ifndef QEL_DISC_SIMPLE_PRESENTATIONSTANDINS_H
#define QEL_DISC_SIMPLE_PRESENTATIONSTANDINS_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "netio/LocatorList.h"
#include "osapi/Types.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"

/*
 * What discovery hands the presentation layer, and asks of it, that the
 * presentation modules do not declare yet. Each goes once its owner declares
 * it: each slot of the table becomes the direct call of the same name.
 */

/*
 * A writer that sends by itself to fixed destinations: the service's writer
 * property, then the anonymous-writer settings.
 */
struct PRESPsAnonWriterProperty {
    PRESPsWriterProperty writer;
    uint32_t readerObjectId;
    QELNtpTime announcementPeriod;
    QELNetioDestinationList *destinationList; /* read only while the property is applied */
    QELNetioLocator domainBroadcastLocator;
    QELNtpTime domainBroadcastPeriod;
};

/* A reader's lost-sample and rejected-sample statuses as its listener receives them. */
struct PRESSampleLostStatus {
    int32_t totalCount;
    int32_t totalCountChange;
};
struct PRESSampleRejectedStatus {
    int32_t totalCount;
    int32_t totalCountChange;
    int32_t lastReason;
    PRESReaderQueueSampleInfoHandle lastInstanceHandle;
};

/*
 * A local reader's listener: nine operations in the service's order, then the
 * data of their owner. The service calls each with the listener record itself
 * first (PRESPsReaderStatusOperation, PRESPsReaderNotifyOperation): the
 * operations find their data with PRESPsReaderListener_dataOf. Discovery sets
 * only sample rejected, sample lost and data available.
 */
typedef void (*PRESPsReaderListenerStatusOperation)(const void *listener, PRESLocalEndpoint *reader, const void *status,
                                                    REDAWorker *worker);
typedef void (*PRESPsReaderListenerNotifyOperation)(const void *listener, PRESLocalEndpoint *endpoint,
                                                    REDAWorker *worker);
struct PRESPsReaderListener {
    PRESPsReaderListenerStatusOperation onRequestedDeadlineMissed;
    PRESPsReaderListenerStatusOperation onRequestedIncompatibleQos;
    PRESPsReaderListenerStatusOperation onSampleRejected; /* a PRESSampleRejectedStatus */
    PRESPsReaderListenerStatusOperation onLivelinessChanged;
    PRESPsReaderListenerStatusOperation onSampleLost; /* a PRESSampleLostStatus */
    PRESPsReaderListenerStatusOperation onSubscriptionMatched;
    PRESPsReaderListenerNotifyOperation onDataAvailable;
    PRESPsReaderListenerStatusOperation onRemoteWriterBecameActive;
    PRESPsReaderListenerNotifyOperation onDataOnReaders;
    void *listenerData;
};

/* The data of the listener record an operation was called with. */
inline void *PRESPsReaderListener_dataOf(const void *listener)
{
    return ((const PRESPsReaderListener *)listener)->listenerData;
}

/*
 * The presentation layer's calls discovery makes. The remote participant ones
 * default to the presentation participant's own operations (tests replace
 * them to script its answers); the others do not exist yet and their defaults
 * log "!precondition\n" and fail (status 0x20d1001 where there is one).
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
    /* PRESPsWriter_resend: count sends at random delays in the bounds; no lists: every destination. */
    QELBool (*resend)(PRESLocalEndpoint *writer, int32_t *status, const QELNtpTime *minimumPeriod,
                      const QELNtpTime *maximumPeriod, int32_t count, const DISCBuiltinMulticastLocators *multicast,
                      const PRESLocatorQosPolicy *unicast, REDAWorker *worker);
    /* PRESPsReader_take, every sample on loan (no limits, every state), and PRESPsReader_finish. */
    QELBool (*take)(PRESLocalEndpoint *reader, int32_t *status, void ***samples, int32_t *count,
                    PRESReaderQueueSampleInfo ***infos, void **loan, REDAWorker *worker);
    void (*finish)(PRESLocalEndpoint *reader, void **samples, int32_t count, PRESReaderQueueSampleInfo **infos,
                   void *loan, REDAWorker *worker);
    /* PRESPsWriter_registerInstance: the handle of the key's instance. */
    QELBool (*registerInstance)(PRESLocalEndpoint *writer, PRESReaderQueueSampleInfoHandle *handle,
                                const void *keySample, REDAWorker *worker);
    /* PRESPsWriter_writeInternal and _disposeInternal with write parameters default but for the instance. */
    QELBool (*writeInternal)(PRESLocalEndpoint *writer, int32_t *status, const void *sample,
                             const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *worker);
    QELBool (*disposeInternal)(PRESLocalEndpoint *writer, int32_t *status,
                               const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *worker);
    /* PRESPsReader_getReaderKey: the key of an instance the reader holds. */
    QELBool (*getReaderKey)(PRESLocalEndpoint *reader, int32_t *status, void *key,
                            const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *worker);
    /* PRESPsReader_endInstanceOnceReturned: a lent sample's instance that keeper's queue does not hold goes. */
    void (*endInstanceOnceReturned)(PRESLocalEndpoint *reader, const PRESReaderQueueSampleInfo *lent,
                                    const MIGRtpsGuid *keeper, REDAWorker *worker);
};

extern DISCPresentationStandIns DISCPresentation_g_standIns;

/* Samples a detector's take lent: given back with DISCTakenSamples_finish. */
struct DISCTakenSamples {
    void **samples;
    int32_t count;
    PRESReaderQueueSampleInfo **infos;
    void *loan;
};

/* Takes every available sample (no limits, any state); false, logged "!take\n" under method, when it cannot. */
QELBool DISCTakenSamples_take(DISCTakenSamples *self, PRESLocalEndpoint *reader, const char *method,
                              REDAWorker *worker);
void DISCTakenSamples_finish(DISCTakenSamples *self, PRESLocalEndpoint *reader, REDAWorker *worker);

#endif
