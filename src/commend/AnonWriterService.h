#ifndef QEL_COMMEND_ANONWRITERSERVICE_H
#define QEL_COMMEND_ANONWRITERSERVICE_H

#include "commend/Commend.h"
#include "commend/LocalWriter.h"
#include "event/Generator.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "mig/RtpsBitmap.h"
#include "netio/Locator.h"
#include "reda/InlineList.h"
#include "reda/OrderedDataType.h"

struct REDACursorPerWorker;
struct QELNetioLocatorInlineList;
struct COMMENDAnonWriterService;

/*
 * Stateless writers: writers that know their readers only as destinations
 * (participant announcements, locator pings, stateless messages). Every
 * sample goes to all of a writer's destinations, to one reader's, or to
 * some of them; the newest sample is re-sent periodically, and ACKNACKs may
 * be answered from the writer's history.
 */

struct COMMENDAnonWriterServiceListener {
    MIGInterpreterListener base;
    COMMENDAnonWriterService *service;
};

struct COMMENDAnonWriterServiceEventListener {
    QELEventListener base;
    COMMENDAnonWriterService *service;
};

/* The three tables' sizes, writer, remote reader and group, and a word the service does not read. */
struct COMMENDAnonWriterServiceProperty {
    COMMENDServiceTableProperty writerTable;
    COMMENDServiceTableProperty remoteReaderTable;
    COMMENDServiceTableProperty groupTable;
    int32_t unused;
};

#define COMMEND_ANON_WRITER_ENTRYPORTS_MAX 16

/*
 * A writer's property: the fields every writer service shares, then this
 * service's own. Start from COMMENDAnonWriterProperty_setDefault.
 */
struct COMMENDAnonWriterProperty {
    COMMENDAnonWriterServiceWriterProperty base; /* keyed, transportAliases, fragmentation, rtpsOverhead */
    QELNtpTime heartbeatPeriod;                  /* first heartbeat after creation or a change; infinite: none */
    int32_t transportPriority;
    QELNetioLocator unicastLocators[COMMEND_ANON_WRITER_ENTRYPORTS_MAX]; /* entry ports of on-demand writers */
    int32_t unicastLocatorCount;
    MIGSecureDestination secureDestination; /* its settings are copied; the receiver lists start empty */
    QELBool broadcastData;                  /* 1: broadcasts re-send the newest sample, ACKNACKs are ignored */
    QELBool onDemand;                       /* 1: no periodic traffic, a HEARTBEAT after each answer */
    QELNtpTime broadcastPeriod;
    QELNtpTime nackResponseDelay; /* zero: ACKNACKs are answered at once */
    int32_t maxBytesPerNackResponse;
    QELNtpTime domainBroadcastPeriod;       /* zero: no domain broadcast */
    QELNetioLocator domainBroadcastLocator; /* kind -1: none */
};

void COMMENDAnonWriterProperty_setDefault(COMMENDAnonWriterProperty *self);

struct COMMENDAnonWriterRO {
    COMMENDLocalWriterRO localWriter; /* without encapsulations */
    QELBool broadcastData;
    QELBool onDemand;
    QELBool periodicOff; /* not onDemand and a zero broadcast period: no events ever */
    int32_t entryportCount;
    REDAWeakReference entryports[COMMEND_ANON_WRITER_ENTRYPORTS_MAX];
};

struct COMMENDAnonWriterRW {
    int32_t transportPriority;
    uint32_t heartbeatToken;
    QELNtpTime heartbeatPeriod;
    REDASequenceNumber firstSn;
    REDASequenceNumber lastSn;
    REDASequenceNumber firstVirtualSn;
    REDASequenceNumber lastVirtualSn;
    QELNtpTime broadcastPeriod;
    int32_t maxBytesPerNackResponse;
    COMMENDWriterSampleListener *writerListener; /* null once the writer is being destroyed */
    MIGSecureDestination secureDestination;
    uint32_t broadcastToken;
    QELNtpTime nackResponseDelay;
    uint32_t heartbeatCount;
    QELNtpTime domainBroadcastPeriod;
    uint32_t domainBroadcastToken;
    QELNetioLocator domainBroadcastLocator;       /* kind -1: none */
    REDAWeakReference domainBroadcastDestination; /* null: none */
    REDAWeakReference lastRemoteReader;
    int32_t maxMessageSize; /* smallest message_size_max of the writer's destinations; 0: none */
    int32_t maxDomainBroadcastMessageSize;
};

struct COMMENDAnonDestinationNode {
    REDAInlineListNode node;
    REDAWeakReference destination;
};

struct COMMENDAnonRemoteReaderRW {
    REDAInlineList destinations; /* of COMMENDAnonDestinationNode */
    uint32_t reserved;
    int32_t destinationCount;
};

/* The ACKNACK answers still owed to one reply destination, by sequence number. */
struct COMMENDAnonGroupRW {
    MIGRtpsBitmap request;
};

/*
 * A sample meant for particular addresses: the presentation layer sets
 * COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS in base.flagWord only in this
 * record, so that a plain sample is never read past its end.
 */
#define COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS 0x80000000u
struct COMMENDAnonWriterSample {
    MIGGeneratorSample base;
    const QELNetioLocator *destinationLocators;
    int32_t destinationLocatorCount;
};

/*
 * How the service asks the writer history for a sample (onDataRequest):
 *   (listener, &sample, &found, &firstSn, &next, &firstVirtualSn, &lastVirtualSn, 0, presentationKey,
 *    &requested, 0x7FFFFFFF, null, 0, 0, worker)
 * requested comes in as the sequence number asked for and goes out as that of
 * the sample lent (which may be later); next goes out as the sequence number at
 * which the next available sample starts; lastVirtualSn as the history's.
 */

struct COMMENDAnonWriterService {
    COMMENDWriterService base;
    REDADatabase *database;
    COMMENDFacade *facade;
    REDACursorPerWorker *writerCursor;
    REDACursorPerWorker *groupCursor;
    REDACursorPerWorker *remoteReaderCursor;
    COMMENDAnonWriterServiceListener listener;
    COMMENDAnonWriterServiceEventListener heartbeatEvent;
    COMMENDAnonWriterServiceEventListener broadcastEvent;
    COMMENDAnonWriterServiceEventListener domainBroadcastEvent;
    COMMENDAnonWriterServiceEventListener sendDataEvent;
    REDAFastBufferPool *destinationPool;
};

/*
 * Event data, zero-filled: the writer and the token current when the event was
 * posted; the send-data event carries its group record instead, token 0.
 */
struct COMMENDAnonWriterEventData {
    REDAWeakReference writer;
    uint32_t token;
};

COMMENDAnonWriterService *COMMENDAnonWriterService_new(REDADatabase *database, COMMENDFacade *facade,
                                                       const COMMENDAnonWriterServiceProperty *property,
                                                       REDAExclusiveArea *tableEA, REDAWorker *worker);
/* property: a COMMENDAnonWriterProperty or null for the defaults. */
QELBool COMMENDAnonWriterService_createWriter(
    COMMENDWriterService *service, REDAWeakReference *writerOut, uint32_t writerObjectId,
    COMMENDWriterSampleListener *sampleListener, COMMENDWriterActivityListener *activityListener,
    COMMENDWriterStatusListener *statusListener, const COMMENDWriterPresentationKey *presentationKey,
    const void *property, const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn,
    const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    const REDASequenceNumber *reliableSn, REDAExclusiveArea *recordEA, REDAWorker *worker);
QELBool COMMENDAnonWriterService_setWriterProperty(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                   const void *property, REDAWorker *worker);
QELBool COMMENDAnonWriterService_destroyWriter(COMMENDWriterService *service, uint32_t writerObjectId,
                                               REDAWorker *worker);
/* remoteReaderProperty: the reader's QELNetioLocatorInlineList (null: no locators). */
QELBool COMMENDAnonWriterService_assertRemoteReader(COMMENDWriterService *service, REDAWeakReference *remoteReaderOut,
                                                    int32_t *wordOut, const REDAWeakReference *writer, void *matchState,
                                                    const void *remoteReaderGuid, const void *secondGuid, QELBool flag,
                                                    const void *threeWords, const void *remoteReaderProperty,
                                                    REDAWorker *worker);
QELBool COMMENDAnonWriterService_removeRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId,
                                                    const void *remoteReaderGuid, REDAWorker *worker);
QELBool COMMENDAnonWriterService_write(COMMENDWriterService *service, REDASequenceNumber *snOut,
                                       const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                       const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample,
                                       int32_t unusedWord, void *asynchJobParameter, const void *filterResult,
                                       REDAWorker *worker);
QELBool COMMENDAnonWriterService_firstLastSequenceNumberChanged(
    COMMENDWriterService *service, const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
    const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    REDAWorker *worker);
QELBool COMMENDAnonWriterService_assertLiveliness(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                  REDAWorker *worker);
QELBool COMMENDAnonWriterService_shutdown(COMMENDWriterService *service, REDAWorker *worker);
QELBool COMMENDAnonWriterService_delete(COMMENDWriterService *service, REDAWorker *worker);

int32_t COMMENDAnonWriterService_onHeartbeatEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                  const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t COMMENDAnonWriterService_onBroadcastEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                  QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                  const QELNtpTime *snooze, void *storage, REDAWorker *worker);
int32_t COMMENDAnonWriterService_onDomainBroadcastEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                        QELNtpTime *newSnooze, const QELNtpTime *now,
                                                        const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                        REDAWorker *worker);
int32_t COMMENDAnonWriterService_onSendDataEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                 QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                 const QELNtpTime *snooze, void *storage, REDAWorker *worker);
void COMMENDAnonWriterService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                           const QELNtpTime *receptionTime, const void *registrationData,
                                           REDAWorker *worker);

/* Whether the sample must go in fragments, and whether the writer can send it at all. */
QELBool COMMENDAnonWriterService_checkFragmentationSupport(const COMMENDAnonWriterRW *writerRW,
                                                           const COMMENDAnonWriterRO *writerRO,
                                                           QELBool *needsFragmentation, QELBool *noDestinations,
                                                           const MIGGeneratorSample *sample,
                                                           QELBool useDomainBroadcast);
/* The sample as one DATA, or as DATA_FRAGs from fragment 1 on. */
QELBool COMMENDAnonWriterService_addDataOrDataFrag(MIGGenerator *generator, const MIGRtpsGuid *destination,
                                                   uint32_t writerObjectId, QELBool needsFragmentation,
                                                   int32_t fragmentSize, REDAWorker *worker,
                                                   const MIGGeneratorSample *sample);

#define COMMEND_ANON_WRITER_TABLE_NAME "commend anon writer"
#define COMMEND_ANON_REMOTE_READER_TABLE_NAME "commend anon remote reader"
#define COMMEND_ANON_GROUP_TABLE_NAME "commend anon group"

/* Builtin writers whose remote reader becomes the writer's last one. */
#define COMMEND_ANON_PARTICIPANT_ANNOUNCEMENT_WRITER_ID 0x000100C2u
#define COMMEND_ANON_LOCATOR_PING_WRITER_ID 0x00020182u

#endif
