#ifndef QEL_COMMEND_BEREADERSERVICE_H
#define QEL_COMMEND_BEREADERSERVICE_H

#include "commend/Commend.h"
#include "commend/LocalReader.h"
#include "commend/Statistics.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "mig/Rtps.h"
#include "reda/OrderedDataType.h"

struct REDACursorPerWorker;
struct COMMENDFragmentedSampleTable;
struct COMMENDBeReaderService;

/* The interpreter's listener record for the service. */
struct COMMENDBeReaderServiceListener {
    MIGInterpreterListener base;
    COMMENDBeReaderService *service;
};

/*
 * Best-effort readers: one record per local reader ("ber reader") and one
 * per matched remote writer ("ber remoteWriter"). Samples are taken in
 * increasing sequence-number order per writer and never acknowledged. The
 * stateless reader service keeps the same record, and both share its delete.
 */
struct COMMENDBeReaderService {
    COMMENDReaderService base;
    REDADatabase *database;
    COMMENDFacade *facade;
    REDACursorPerWorker *readerCursor;
    REDACursorPerWorker *remoteWriterCursor;
    REDACursorPerWorker *listenerReaderCursor; /* the second pair: receive threads only */
    REDACursorPerWorker *listenerRemoteWriterCursor;
    COMMENDBeReaderServiceListener listener;
};

struct COMMENDBeReaderRO {
    COMMENDLocalReaderRO base;
    COMMENDReaderActivityListener *activityListener;
    REDAExclusiveArea *recordExclusiveArea;
    QELNetioAliasList transportAliases; /* for the entry ports of remote writers */
};

struct COMMENDBeReaderRW {
    COMMENDLocalReaderRW base;
    COMMENDLocalReaderStatistics statistics;
};

struct COMMENDBeRemoteWriterRO {
    unsigned char presentationKey[16];
    COMMENDFragmentedSampleTable *fragmentTable;
    unsigned char presentationReference[16];
    QELBool protectedSubmessagesOnly;
};

struct COMMENDBeRemoteWriterRW {
    COMMENDMatchedPublicationStatistics *statistics;
    COMMENDReaderSampleListener *sampleListener;
    QELNtpTime lossStartTime;
    COMMENDReaderActivityListener *activityListener;
    REDASequenceNumber lastReceivedSn;
    REDASequenceNumber lastSampleSn;
    QELNtpTime lastSourceTimestamp; /* of the sample numbered lastReceivedSn; zero when it had none */
    QELBool batchSeen;
    uint32_t lastLivelinessCount;
    REDAWeakReference entryports[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t entryportCount;
    COMMENDMatchedPublicationStatistics statisticsBlock;
};

/* What a reader's sample listener receives: the sample, then whose it is and whom it was for. */
struct COMMENDReceivedSample {
    MIGGeneratorSample sample;
    MIGRtpsGuid writerGuid;
    MIGRtpsGuid readerGuid;
    QELBool reassembled;
    uint16_t vendorId; /* the sending participant's, from the message header */
};

/* A remote writer's locators as the presentation layer gives them. */
struct COMMENDBeReaderServiceRemoteWriterProperty {
    QELNetioLocator locators[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t locatorCount;
    QELBool protectedSubmessagesOnly; /* the writer announced protected submessages */
};

COMMENDBeReaderService *COMMENDBeReaderService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDServiceTableProperty *tableProperties,
                                                   REDAExclusiveArea *tableEA, REDAWorker *worker);
QELBool COMMENDBeReaderService_createReader(COMMENDReaderService *service, REDAWeakReference *readerOut,
                                            uint32_t readerObjectId, REDAFastBufferPool *dataPool,
                                            COMMENDReaderSampleListener *sampleListener,
                                            COMMENDReaderActivityListener *activityListener,
                                            const void *presentationReference, const void *property,
                                            REDAExclusiveArea *recordEA, REDAWorker *worker);
QELBool COMMENDBeReaderService_removeReader(COMMENDReaderService *service, uint32_t readerObjectId,
                                            REDAWorker *worker);
QELBool COMMENDBeReaderService_assertRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, const void *presentationKey,
                                                  const void *presentationReference, const void *remoteWriterProperty,
                                                  REDAWorker *worker);
QELBool COMMENDBeReaderService_removeRemoteWriter(COMMENDReaderService *service, uint32_t readerObjectId,
                                                  const void *remoteWriterGuid, REDAWorker *worker);
QELBool COMMENDBeReaderService_setReaderProperty(COMMENDReaderService *service, uint32_t readerObjectId,
                                                 const void *property, REDAWorker *worker);
QELBool COMMENDBeReaderService_setLastReceivedSn(COMMENDReaderService *service, int32_t *codeOut,
                                                 uint32_t readerObjectId, const void *remoteWriterGuid, int32_t mode,
                                                 const REDASequenceNumber *sn, REDAWorker *worker);
QELBool COMMENDBeReaderService_shutdown(COMMENDReaderService *service, REDAWorker *worker);

void COMMENDBeReaderService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *context,
                                         const QELNtpTime *receptionTime, const void *registrationData,
                                         REDAWorker *worker);

/* Shared with the stateless reader, whose record this is too. */
QELBool COMMENDAnonReaderService_delete(COMMENDReaderService *service, REDAWorker *worker);
QELBool COMMENDAnonReaderService_getRemoteWriterStatus(COMMENDReaderService *service, QELBool *failureOut,
                                                       REDASequenceNumber *lastAvailableOut, uint32_t readerObjectId,
                                                       const void *remoteWriterGuid, REDAWorker *worker);

QELBool COMMENDBeReaderService_getLocalReaderStatistics(COMMENDReaderService *service,
                                                        COMMENDLocalReaderStatistics *out,
                                                        const REDAWeakReference *reader, QELBool clearChanges,
                                                        REDAWorker *worker);
QELBool COMMENDBeReaderService_getMatchedPublicationStatistics(COMMENDReaderService *service,
                                                               COMMENDMatchedPublicationStatistics *out,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, QELBool clearChanges,
                                                               REDAWorker *worker);
QELBool COMMENDBeReaderService_setLocalReaderStatistics(COMMENDReaderService *service,
                                                        const COMMENDLocalReaderStatistics *in,
                                                        const REDAWeakReference *reader, REDAWorker *worker);
QELBool COMMENDBeReaderService_setMatchedPublicationStatistics(COMMENDReaderService *service,
                                                               const COMMENDMatchedPublicationStatistics *in,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, REDAWorker *worker);

#define COMMEND_BE_READER_TABLE_NAME "ber reader"
#define COMMEND_BE_REMOTE_WRITER_TABLE_NAME "ber remoteWriter"

#endif
