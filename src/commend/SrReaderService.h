#ifndef QEL_COMMEND_SRREADERSERVICE_H
#define QEL_COMMEND_SRREADERSERVICE_H

#include <stdint.h>

#include "commend/Bitmap.h"
#include "commend/Commend.h"
#include "commend/LocalReader.h"
#include "commend/Statistics.h"
#include "event/Generator.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "reda/InlineList.h"
#include "reda/OrderedDataType.h"
#include "reda/Skiplist.h"

struct REDACursorPerWorker;
struct COMMENDFragmentedSampleTable;
struct COMMENDSrReaderService;
struct MIGRtpsAppAck;

/* The service's event listeners and its interpreter listener, each carrying the service. */
struct COMMENDSrReaderServiceEventListener {
    QELEventListener base;
    COMMENDSrReaderService *service;
};
struct COMMENDSrReaderServiceSubmessageListener {
    MIGInterpreterListener base;
    COMMENDSrReaderService *service;
};

/*
 * Stateful reliable readers: one record per local reader ("srr reader") and
 * one per matched remote writer ("srr remoteWriter"), which holds everything
 * the protocol remembers about that writer: its reception window, the
 * outstanding NACKs and the HEARTBEAT bookkeeping.
 */
struct COMMENDSrReaderService {
    COMMENDReaderService base;
    REDADatabase *database;
    COMMENDFacade *facade;
    REDACursorPerWorker *readerCursor;
    REDACursorPerWorker *remoteWriterCursor;
    REDACursorPerWorker *readerEventCursor;
    REDACursorPerWorker *remoteWriterEventCursor;
    COMMENDSrReaderServiceEventListener ackOnceListener;
    COMMENDSrReaderServiceEventListener ackPeriodicListener;
    COMMENDSrReaderServiceSubmessageListener submessageListener;
    COMMENDSrReaderServiceEventListener appAckPeriodicListener;
};

/* What the presentation layer gives createReader and setReaderProperty. */
struct COMMENDSrReaderServiceReliableReaderProperty {
    COMMENDSrReaderServiceReaderProperty base; /* transport priority, aliases, the common fields */
    QELNtpTime nackPeriod;
    uint32_t nackPeriodCompanion;
    QELNtpTime heartbeatSuppressionDuration;
    int32_t relativeStartDepth;
    QELBool noPositiveAcks;
    QELBool disablePreemptiveNack;
    int32_t receiveWindowSize;
    QELNtpTime roundTripTime; /* zero: no outstanding-NACK bookkeeping */
    int32_t initialBitmapCount;
    int32_t unread[2];
    int32_t appAckMode; /* above 0: application acknowledgements */
    QELNtpTime appAckPeriod;
    uint32_t initialAckEpoch;
    MIGSecureDestination secureDestinationSettings; /* the protection flags and local handle start the reader's */
    /*
     * Owed only what a writer writes once it knows the reader (a volatile reader): the first heartbeat a writer
     * addresses to it names what the writer held before, none of it the reader's to lose.
     */
    QELBool volatileStart;
};

/* The window and counters a matched writer starts with. */
struct COMMENDSrReaderServiceRemoteWriterProperty {
    int32_t windowLimit;
    int32_t nackBitsLimit;
    QELNetioLocator unicastLocators[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t unicastLocatorCount;
    QELNetioLocator multicastLocators[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t multicastLocatorCount;
    REDASequenceNumber lastAvailableSn; /* unknown: {-1, 0xFFFFFFFF} */
    REDASequenceNumber lastReceivedSn;  /* unknown: {-1, 0xFFFFFFFF} */
    QELBool relativeStart;
    QELBool noPositiveAcks;
    QELBool zeroBasedFragmentNumbers;
    QELBool shmemIncompatible;
    MIGInterceptorHandle interceptorHandles[4];
    QELBool protectedSubmessagesOnly; /* the writer announced protected submessages */
};

struct COMMENDSrReaderRO {
    COMMENDLocalReaderRO base;
    COMMENDReaderActivityListener *activityListener;
    QELNtpTime heartbeatSuppressionDuration;
    int32_t transportPriority;
    QELNetioAliasList transportAliasList;
    int32_t relativeStartDepth;
    QELBool noPositiveAcks;
    QELBool disablePreemptiveNack;
    int32_t appAckMode;
    QELNtpTime appAckPeriod;
    REDAExclusiveArea *recordExclusiveArea; /* shared by the reader's remote-writer records */
    QELBool volatileStart;
};

struct COMMENDSrReaderRW {
    COMMENDLocalReaderRW base;
    QELNtpTime nackPeriod;
    uint32_t nackPeriodCompanion;
    uint32_t eventEpoch;
    uint32_t ackNackCount;
    uint32_t nackFragCount;
    int32_t receiveWindowSize;
    int32_t receiveWindowWords;
    QELBool periodicAckScheduled;
    QELNtpTime roundTripTime;
    REDASkiplistDescription nackListDescription;
    QELBool nackListDescriptionCreated;
    REDAFastBufferPool *bitmapPool;
    QELBool appAckScheduled;
    MIGSecureDestination secureDestination;
    COMMENDLocalReaderStatistics statistics;
};

struct COMMENDSrRemoteWriterRO {
    unsigned char presentationKey[16];
    COMMENDFragmentedSampleTable *fragmentTable;
    unsigned char presentationReference[16];
    int32_t transportPriority;
    QELBool noPositiveAcks;
    QELBool zeroBasedFragmentNumbers;
    QELBool protectedSubmessagesOnly;
};

/* An outstanding NACKed run, on the writer's skip list and its newest-first list. */
struct COMMENDSrNackInfo {
    REDAInlineListNode node;
    QELNtpTime time;
    COMMENDNackRange range;
};

/* One received batch of a batching writer. */
struct COMMENDSrBatchInfo {
    REDASequenceNumber batchSn;
    REDASequenceNumber firstSampleSn;
    int32_t offsetToLastSn;
    int32_t sampleCount;
};

#define COMMEND_SR_FLAG_MUST_RESPOND 0x01u
#define COMMEND_SR_FLAG_CREATED 0x02u
#define COMMEND_SR_FLAG_ACK_ONCE_SCHEDULED 0x04u

#define COMMEND_SR_REMOTE_DESTINATIONS_MAX 16

/* Deliveries of one remote writer's samples tracked one by one while they run, one per receive thread. */
#define COMMEND_SR_DELIVERIES_MAX 8

struct COMMENDSrRemoteWriterRW {
    COMMENDMatchedPublicationStatistics *statistics;
    COMMENDReaderSampleListener *sampleListener; /* null once the writer is removed */
    QELNtpTime lossStartTime;
    COMMENDReaderActivityListener *activityListener;
    int32_t windowBitCount;
    int32_t maxNackBits;
    COMMENDBitmap dataReceived;
    REDASequenceNumber nextVirtualSn;
    REDASequenceNumber lastReservedSn;
    REDASequenceNumber lastAvailableSn;
    QELBool batchMode;
    REDAFastBufferPool *batchInfoPool;
    REDASkiplistDescription *batchInfoDescription;
    REDASkiplist batchInfoList;
    int32_t relativeStartMode;
    REDASequenceNumber relativeStartOffset;
    uint32_t lastHeartbeatCount;
    QELBool acceptAnyHeartbeatCount;
    uint32_t lastHbVirtualCount;
    QELBool acceptAnyHbVirtualCount;
    QELNtpTime lastNackTime;
    REDASequenceNumber lastNackLead;
    uint8_t flags;
    QELBool firstHeartbeatReceived;
    QELBool batchResetDone;
    REDAWeakReference sessionEntryports[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t sessionEntryportCount;
    REDASequenceNumber firstHeartbeatLastSn;
    /*
     * Whether, and from which sequence number on, the samples a HEARTBEAT passes count as lost: from the window's
     * start when it came with the writer (a reader that resumes), else once the writer has addressed a HEARTBEAT or
     * GAP to this reader by its id, from where that one starts the reader (a HEARTBEAT) or from the lead it found (a
     * GAP). Until then the reader may hear heartbeats meant
     * for others (a group, or a participant locator its neighbours share), and what the writer lets go then, written
     * before it knew the reader, was never this reader's to lose.
     */
    QELBool lossCounted;
    REDASequenceNumber lossCountedFrom;
    /*
     * The count was started by a GAP, and no addressed HEARTBEAT has come since: a GAP tells only what it settles,
     * such as the numbers a writer that has just come to know the reader answers a NACK of them with, not where the
     * writer starts the reader. The first addressed HEARTBEAT after it still moves the start up to where it starts
     * the reader: its first, or after its last for a volatile reader.
     */
    QELBool lossStartedByGap;
    QELBool preemptiveAckPending;
    REDASkiplist outstandingNacks;
    REDAInlineList outstandingNackList;
    REDAFastBufferPool *nackInfoPool;
    REDAWeakReference replyDestinations[COMMEND_SR_REMOTE_DESTINATIONS_MAX];
    int32_t replyDestinationCount;
    MIGRemoteEndpointInterceptorHandles remoteInterceptorHandles;
    COMMENDMatchedPublicationStatistics statisticsBlock;
    QELBool listenerMissing; /* the interpreter refused its listener: the writer's next assertion registers it */
    /*
     * Samples marked received whose delivery runs with the holds given up: the lead stops at the lowest, so that the
     * presentation layer is never told that everything below the lead arrived while one of them is on its way (the
     * same writer heard over two transports, two receive threads). A lead held back owes a commit.
     */
    REDASequenceNumber deliveringSns[COMMEND_SR_DELIVERIES_MAX];
    int32_t deliveringCount;
    /*
     * Deliveries beyond the slots (more receive threads than slots): the lead stops at the lowest of them until none
     * runs any longer.
     */
    int32_t untrackedCount;
    REDASequenceNumber untrackedLowest;
    QELBool commitOwed;
};

/* Event data: compared bytewise by the event generator, so always built zero-filled. */
struct COMMENDSrAckPeriodicEventData {
    REDAWeakReference reader;
    uint32_t eventEpoch;
};

COMMENDSrReaderService *COMMENDSrReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDServiceTableProperty *tableProperties,
                                                   REDAExclusiveArea *tableEA, REDAWorker *worker);
QELBool COMMENDSrReaderService_createReader(COMMENDReaderService *service, REDAWeakReference *readerOut,
                                            uint32_t readerObjectId, REDAFastBufferPool *dataPool,
                                            COMMENDReaderSampleListener *sampleListener,
                                            COMMENDReaderActivityListener *activityListener,
                                            const void *presentationReference, const void *property,
                                            REDAExclusiveArea *recordEA, REDAWorker *worker);
QELBool COMMENDSrReaderService_destroyReader(COMMENDReaderService *service, uint32_t readerObjectId,
                                             REDAWorker *worker);
QELBool COMMENDSrReaderService_setReaderProperty(COMMENDReaderService *service, uint32_t readerObjectId,
                                                 const void *property, REDAWorker *worker);
QELBool COMMENDSrReaderService_assertRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, const void *presentationKey,
                                                  const void *presentationReference, const void *remoteWriterProperty,
                                                  REDAWorker *worker);
QELBool COMMENDSrReaderService_removeRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, REDAWorker *worker);
QELBool COMMENDSrReaderService_getRemoteWriterStatus(COMMENDReaderService *service, QELBool *failureOut,
                                                     REDASequenceNumber *lastAvailableOut, uint32_t readerObjectId,
                                                     const void *remoteWriterGuid, REDAWorker *worker);
QELBool COMMENDSrReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
                                                 uint32_t readerObjectId, const void *remoteWriterGuid, int32_t mode,
                                                 const REDASequenceNumber *sn, REDAWorker *worker);
QELBool COMMENDSrReaderService_getCandidateLocators(COMMENDSrReaderService *service, int32_t *countOut,
                                                    QELNetioLocator *locatorsOut, const COMMENDSrReaderRO *reader,
                                                    const COMMENDSrReaderServiceRemoteWriterProperty *property,
                                                    REDAWorker *worker);
QELBool COMMENDSrReaderService_shutdown(COMMENDReaderService *service, REDAWorker *worker);
QELBool COMMENDSrReaderService_delete(COMMENDReaderService *service, REDAWorker *worker);

QELBool COMMENDSrReaderService_getLocalReaderStatistics(COMMENDReaderService *service,
                                                        COMMENDLocalReaderStatistics *out,
                                                        const REDAWeakReference *reader, QELBool clearChanges,
                                                        REDAWorker *worker);
QELBool COMMENDSrReaderService_getMatchedPublicationStatistics(COMMENDReaderService *service,
                                                               COMMENDMatchedPublicationStatistics *out,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, QELBool clearChanges,
                                                               REDAWorker *worker);
QELBool COMMENDSrReaderService_setLocalReaderStatistics(COMMENDReaderService *service,
                                                        const COMMENDLocalReaderStatistics *in,
                                                        const REDAWeakReference *reader, REDAWorker *worker);
QELBool COMMENDSrReaderService_setMatchedPublicationStatistics(COMMENDReaderService *service,
                                                               const COMMENDMatchedPublicationStatistics *in,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, REDAWorker *worker);

/* Slot 13 of the table. */
QELBool COMMENDSrReaderService_sendAppAck(COMMENDReaderService *service, int32_t *codeOut,
                                          const REDAWeakReference *reader, const void *remoteWriterGuid,
                                          MIGRtpsAppAck *appAck, REDAWorker *worker);

void COMMENDSrReaderService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                         const QELNtpTime *receptionTime, const void *registrationData,
                                         REDAWorker *worker);
int32_t COMMENDSrReaderService_onAckOnceEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                              const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t COMMENDSrReaderService_onAckPeriodicEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                  const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t COMMENDSrReaderService_onAppAckPeriodicEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                     QELNtpTime *newSnooze, const QELNtpTime *now,
                                                     const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                     REDAWorker *worker);

/* Batch bookkeeping of a batching writer. */
QELBool COMMENDSrReaderService_assertBatchInfo(COMMENDSrRemoteWriterRW *writer, const REDASequenceNumber *batchSn,
                                               const REDASequenceNumber *firstSampleSn, int32_t offsetToLastSn);
void COMMENDSrReaderService_retireBatchInfos(COMMENDSrRemoteWriterRW *writer, const COMMENDBitmap *window);
int32_t COMMENDSrReaderService_countMissingVirtualSns(const COMMENDSrRemoteWriterRW *writer,
                                                      const REDASequenceNumber *nextVirtualSn,
                                                      const COMMENDSrBatchInfo *currentBatch);
QELBool COMMENDSrReaderService_assertNackInfo(COMMENDSrRemoteWriterRW *writer, const QELNtpTime *time,
                                              const REDASequenceNumber *first, const REDASequenceNumber *last);

#define COMMEND_SR_READER_TABLE_NAME "srr reader"
#define COMMEND_SR_REMOTE_WRITER_TABLE_NAME "srr remoteWriter"

#endif
