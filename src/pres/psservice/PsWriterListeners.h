#ifndef QEL_PRES_PSSERVICE_PSWRITERLISTENERS_H
#define QEL_PRES_PSSERVICE_PSWRITERLISTENERS_H

#include <stdint.h>
#include <string.h>

#include "commend/Commend.h"
#include "pres/psservice/PsService.h"
#include "reda/InlineList.h"
#include "reda/WeakReference.h"

/*
 * What the protocol writer services and the writer history call back into the service through: the writer's
 * listener records, the references by which they name a local writer or a matched pair, and the helpers the write
 * paths share with those callbacks (acknowledgement waiters, blocking writes).
 */

struct PRESPsServiceMatchRO;
struct PRESPsServiceMatchRW;
struct QELNetioLocator;

/*
 * A local writer as the protocol services name it: its record in "pres psWriter" and one of its sessions. They carry
 * it as five 32-bit words (their presentation key), so it is copied in and out of those words.
 */
struct PRESPsWriterReference {
    REDAWeakReference writer;
    int32_t session;
};
static_assert(sizeof(REDAWeakReference) + sizeof(int32_t) == sizeof(COMMENDWriterPresentationKey),
              "the protocol services carry a writer reference as their presentation key");

/* A matched pair as the reliable writer names it: its record in "pres writer matching remote reader" and a session. */
struct PRESPsMatchReference {
    REDAWeakReference match;
    int32_t session;
};

/* A reference read from the five words that carry it. */
inline PRESPsWriterReference PRESPsWriterReference_fromWords(const void *words)
{
    PRESPsWriterReference reference;
    memset(&reference, 0, sizeof(reference));
    memcpy(&reference.writer, words, sizeof(reference.writer));
    memcpy(&reference.session, (const char *)words + sizeof(reference.writer), sizeof(reference.session));
    return reference;
}
/* The five words that carry a reference. */
inline COMMENDWriterPresentationKey PRESPsWriterReference_toWords(const PRESPsWriterReference *reference)
{
    COMMENDWriterPresentationKey words;
    memcpy(&words, &reference->writer, sizeof(reference->writer));
    memcpy((char *)&words + sizeof(reference->writer), &reference->session, sizeof(reference->session));
    return words;
}
inline PRESPsMatchReference PRESPsMatchReference_fromWords(const void *words)
{
    const PRESPsWriterReference r = PRESPsWriterReference_fromWords(words);
    PRESPsMatchReference reference;
    reference.match = r.writer;
    reference.session = r.session;
    return reference;
}

/*
 * A thread waiting for acknowledgements, on its writer's waiter list. Kind 0 waits for every sample of the history,
 * 2 for every sample of every session, any other for every sample acknowledged by the applications. An unknown
 * identity (PRESSampleIdentity_isUnknown) means all samples.
 */
typedef void (*PRESPsWriterAckWaiterWakeUpFcn)(void *waiter, void *operation, void *arguments, int32_t unused,
                                               REDAWorker *worker);
struct PRESPsWriterAckWaiter {
    REDAInlineListNode node;
    void *arguments;
    PRESPsWriterAckWaiterWakeUpFcn wakeUp;
    PRESPsService *service;
    int32_t kind;
    MIGRtpsGuid writerGuid;
    REDASequenceNumber sn;
};

/* The "pres psWriter" cursors of the callbacks: the first, the second (re-entry from a write), the third. */
#define PRES_PS_WRITER_CALLBACK_CURSOR_FIRST 1
#define PRES_PS_WRITER_CALLBACK_CURSOR_SECOND 5
#define PRES_PS_WRITER_CALLBACK_CURSOR_THIRD 4

/* The service's event records these callbacks post or serve. */
#define PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS 5
#define PRES_PS_SERVICE_EVENT_WRITER_AUTO_ACK_DELAY_UPDATE 22
#define PRES_PS_SERVICE_EVENT_INSTANCE_REPLACED 24
#define PRES_PS_SERVICE_EVENT_UNBLOCK_WRITER 29

/*
 * Fills the three listener records of the service with the callbacks below, installs the service's event records
 * these callbacks serve and makes the sample-view pool; false when the pool cannot be made. The finalizer deletes
 * the pool.
 */
QELBool PRESPsService_initializeWriterListeners(PRESPsService *self);
void PRESPsService_finalizeWriterListeners(PRESPsService *self);

/* ---- writer sample listener: data, serialization, writer info ---- */
QELBool PRESPsService_writerSampleListenerOnDataRequest(
    COMMENDWriterSampleListener *listener, MIGGeneratorSample **sampleOut, QELBool *foundOut,
    REDASequenceNumber *firstSn, REDASequenceNumber *nextSn, REDASequenceNumber *firstVirtualSn,
    REDASequenceNumber *lastVirtualSn, const QELNtpTime *keepDurationFactor, const void *writerReference,
    REDASequenceNumber *requestedSn, int32_t filterIndex, void *filterStatus, const QELNtpTime *now,
    const void *readerVirtualGuid, REDAWorker *worker);
void PRESPsService_writerSampleListenerOnDataLoanFinish(COMMENDWriterSampleListener *listener,
                                                        MIGGeneratorSample *sample, const void *writerReference,
                                                        REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnSerializeSample(COMMENDWriterSampleListener *listener,
                                                            const void *writerReference, MIGGeneratorSample *sample,
                                                            int32_t encapsulationId, REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnReturnSerializationBuffer(COMMENDWriterSampleListener *listener,
                                                                      const void *writerReference,
                                                                      MIGGeneratorSample *sample,
                                                                      int32_t encapsulationId, REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnWriterInfoListRequest(COMMENDWriterSampleListener *listener,
                                                                  const void *writerReference,
                                                                  MIGRtpsWriterInfoList **listOut, int32_t session,
                                                                  REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnQueueUpdate(COMMENDWriterSampleListener *listener,
                                                        REDASequenceNumber *firstSn, REDASequenceNumber *nextSn,
                                                        const void *writerReference, REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnDestinationUnreachable(COMMENDWriterSampleListener *listener,
                                                                   const void *writerReference, const void *destination,
                                                                   const QELNetioLocator *locator, REDAWorker *worker);

/* ---- writer sample listener: acknowledgements, keep duration, send window ---- */
QELBool PRESPsService_writerSampleListenerOnFirstUnackedSnChange(
    COMMENDWriterSampleListener *listener, const REDASequenceNumber *changeArgument1, const void *writerReference,
    const void *changeArgument2, int32_t changeArgument3, const REDASequenceNumber *firstUnackedSn, REDAWorker *worker);
void PRESPsService_writerSampleListenerOnBeAsynchPubCompleted(COMMENDWriterSampleListener *listener,
                                                              const void *writerReference, const REDASequenceNumber *sn,
                                                              QELBool andPrior, REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnAppAck(COMMENDWriterSampleListener *listener, const void *writerReference,
                                                   MIGRtpsAppAck *appAck, const void *readerGuid,
                                                   const void *remoteReaderWord, const QELNtpTime *receptionTime,
                                                   REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnFirstNonElapsedSnUpdate(
    COMMENDWriterSampleListener *listener, const void *writerReference, REDASequenceNumber *checkArgument,
    QELNtpTime *nextCheckTime, const QELNtpTime *newKeepDuration, const QELNtpTime *now, REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnKeepDurationChange(COMMENDWriterSampleListener *listener,
                                                               const void *writerReference,
                                                               const QELNtpTime *keepDurationFactor,
                                                               const QELNtpTime *ignored, REDAWorker *worker);
QELBool PRESPsService_writerSampleListenerOnSendWindowChange(COMMENDWriterSampleListener *listener,
                                                             const void *writerReference, int32_t *samplesPerHeartbeat,
                                                             int32_t windowSize, REDAWorker *worker);
int32_t PRESPsService_onWriterAutoAckDelayUpdateEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                      QELNtpTime *newSnooze, const QELNtpTime *now,
                                                      const QELNtpTime *time, const QELNtpTime *snooze, void *eventData,
                                                      REDAWorker *worker);

/* Wakes the writer's acknowledgement waiters whose condition holds; 0x20d1000, or 0x20d1001 on a failed query. */
int32_t PRESPsService_waitForAcknowledgementsTrigger(PRESPsWriter *writer, PRESPsService *service, int32_t historyCount,
                                                     int32_t largestSessionCount, REDAWorker *worker);
QELBool PRESPsWriter_updateFirstUnackedSn(PRESPsService *service, REDASequenceNumber *changeArgument1,
                                          PRESPsWriter *writer, const REDASequenceNumber *firstUnackedSn,
                                          int32_t session, const MIGRtpsGuid *changeArgument2, int32_t changeArgument3,
                                          REDAWorker *worker);
QELBool PRESPsWriter_completeBeAsynchPub(PRESPsService *service, PRESPsWriter *writer,
                                         HUVA_WriterHistory_Sample *sample, int32_t session, REDAWorker *worker);
QELBool PRESPsService_completeBeAsynchPubAndTriggerAcknowledgements(PRESPsService *service, PRESPsWriter *writer,
                                                                    const REDASequenceNumber *sns, QELBool andPrior,
                                                                    int32_t count, const int32_t *sessions,
                                                                    REDAWorker *worker);
QELBool PRESPsWriter_checkSampleKeepDuration(PRESPsService *service, PRESPsWriter *writer, const QELNtpTime *now,
                                             QELNtpTime *nextCheckTime, REDASequenceNumber *checkArgument,
                                             int32_t count, const int32_t *sessions, REDAWorker *worker);
/*
 * The pacing of a writer without positive acknowledgements: the keep duration divided by n in 16.16 fixed point (a
 * duration of 65536 s or more saturates instead of wrapping), and 75 % of n; n <= 0 gives zero and -1.
 */
void PRESPsWriter_computeThrottle(QELNtpTime *interval, int32_t *threshold, const QELNtpTime *keepDuration, int32_t n);
/* The samples per heartbeat for a send window W. */
int32_t PRESPsWriter_computeSamplesPerHeartbeat(const PRESPsWriter *writer, int32_t window);

/* ---- writer activity and status listeners ---- */
void PRESPsService_writerActivityListenerOnRemoteReaderInactive(COMMENDWriterActivityListener *listener,
                                                                const void *matchReference, REDAWorker *worker);
void PRESPsService_writerActivityListenerOnRemoteReaderActive(
    COMMENDWriterActivityListener *listener, const COMMENDSrWriterServiceRemoteReaderRO *matchReference,
    REDAWorker *worker);
QELBool PRESPsService_writerActivityListenerOnStateRequest(COMMENDWriterActivityListener *listener,
                                                           QELNtpTime *responseTime, QELNtpTime *responseSpread,
                                                           const QELNtpTime *now,
                                                           const COMMENDSrWriterServiceRemoteReaderRO *matchReference,
                                                           REDAWorker *worker);
QELBool PRESPsService_writerActivityListenerOnRemoteReaderAckModeChanged(COMMENDWriterActivityListener *listener,
                                                                         const void *writerReference,
                                                                         QELBool modeArgument, QELBool keepDurationMode,
                                                                         REDAWorker *worker);
void PRESPsService_writerStatusListenerOnNewWriterLocatorPair(COMMENDWriterStatusListener *listener,
                                                              const void *writerReference, uint32_t flags,
                                                              const QELNetioLocator *locatorPair, REDAWorker *worker);
void PRESPsService_writerStatusListenerOnDeletedWriterLocatorPair(COMMENDWriterStatusListener *listener,
                                                                  const void *writerReference, uint32_t flags,
                                                                  const QELNetioLocator *locatorPair,
                                                                  REDAWorker *worker);
/* Reason 0: the reader is being deactivated; 1: it made a blocked write time out. */
void PRESPsService_logWriterStatusInfo(PRESPsService *service, PRESPsWriter *writer, const PRESPsServiceMatchRW *match,
                                       const MIGRtpsGuid *readerGuid, int32_t reason, REDAWorker *worker);

/* ---- writer-history driver listener ---- */
/*
 * The history listener of a writer: the slots its listeners ask for, and the context the history hands back (the
 * writer's own record, refreshed with its current listener). Called when the writer is enabled and when its
 * listener changes.
 */
void PRESPsService_fillWriterHistoryDriverListener(PRESPsService *service, PRESPsWriter *writer,
                                                   PRESWriterHistoryDriverListener *listener,
                                                   PRESWriterHistoryDriverListenerContext *context);
int32_t PRESPsService_writerHistoryDriverListenerOnInstanceReplaced(void *listener,
                                                                    HUVA_WriterHistory_Instance *instance,
                                                                    void *context);
int32_t PRESPsService_writerHistoryDriverListenerOnApplicationAcknowledgement(
    void *listener, const MIGRtpsGuid *writerGuid, const REDASequenceNumber *sn, const REDABuffer *cookie,
    const REDABuffer *responseData, int32_t responseFlag, void *readerBytes, int32_t ignored1,
    HUVA_WriterHistory_Sample *ignored2, void *context, REDAWorker *worker);
int32_t PRESPsService_writerHistoryDriverListenerOnSampleRemoved(void *listener, void *cookie, void *context);
const void *PRESPsService_writerHistoryDriverListenerOnDataRequest(void *listener, const REDABuffer *cookie,
                                                                   void *context);
void PRESPsService_writerHistoryDriverListenerOnDataReturn(void *listener, const void *sample, const REDABuffer *cookie,
                                                           void *context);
int32_t PRESPsService_onInstanceReplacedEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                              const QELNtpTime *snooze, void *eventData, REDAWorker *worker);

/* ---- what other units of the service build, as these callbacks call it ---- */
/* Classifies a change of a reliable writer's unacknowledged counts (slots -1 and -2, before and after). */
void PRESPsService_checkReliableQueueStatus(PRESPsService *service, PRESPsWriter *writer, int32_t before1,
                                            int32_t after1, int32_t before2, int32_t after2, REDAWorker *worker);
int32_t PRESPsService_onWriterCallReliableQueueStatusEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                           QELNtpTime *newSnooze, const QELNtpTime *now,
                                                           const QELNtpTime *time, const QELNtpTime *snooze,
                                                           void *eventData, REDAWorker *worker);
/* Match transitions: 0 NEW_ACTIVE, 1 BECAME_ACTIVE, 3 BECAME_INACTIVE. */
#define PRES_PS_MATCH_TRANSITION_NEW_ACTIVE 0
#define PRES_PS_MATCH_TRANSITION_BECAME_ACTIVE 1
#define PRES_PS_MATCH_TRANSITION_BECAME_INACTIVE 3
void PRESPsService_updatePublicationMatchedStatus(PRESPsService *service, PRESPsWriter *writer,
                                                  const MIGRtpsGuid *readerGuid, QELBool reliable, int32_t transition,
                                                  REDAWorker *worker);
QELBool PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(PRESPsService *service, const MIGRtpsGuid *readerGuid,
                                                             REDACursor *writerCursor, PRESPsWriter *writer,
                                                             int32_t spare, uint32_t epochLow, uint32_t epochHigh,
                                                             REDAWorker *worker);

/* ---- blocking writes ---- */
/* The write's start moves to now when the clock was set back since: max_blocking_time then counts from now. */
QELBool PRESPsReaderWriter_blockWriter(const QELNtpTime *now, QELNtpTime *start, PRESPsService *service,
                                       int32_t *failReason, REDACursor *writerCursor, PRESPsWriter *writer,
                                       QELOsapiSemaphore *semaphore, const REDAWeakReference *semaphoreRecord,
                                       REDAWorker *worker);
QELOsapiSemaphore *PRESPsReaderWriter_obtainSemaphore(PRESPsService *service, REDAWorker *worker,
                                                      REDACursor **cursorStack, int32_t *cursorCount,
                                                      REDACursor **cursorOut, REDAWeakReference *recordOut);
QELBool PRESPsReaderWriter_releaseSemaphore(REDACursor *cursor);
void PRESService_unblockWriter(void *listener, const unsigned char *requestId, REDAWorker *worker);
void PRESPsReaderWriter_logTrailingReader(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *service);
REDACursor *PRESPsWriter_getMatchingPsReaderIterator(PRESLocalEndpoint *writer, int32_t *recordCount,
                                                     REDAWorker *worker);
QELBool PRESPsWriter_getNextMatchingPsReader(PRESLocalEndpoint *writer, int32_t *failReason, REDACursor *cursor,
                                             PRESPsInstanceHandle *handle, REDAWorker *worker);

#endif
