#ifndef QEL_COMMEND_COMMEND_H
#define QEL_COMMEND_COMMEND_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/SequenceNumber.h"

/*
 * The contracts that tie the protocol engine together: the facade head every
 * service reads, the operation tables through which the presentation layer
 * drives the writer and reader services, and the listener records through
 * which the services report back. Every table is a record whose first fields
 * are function pointers in a fixed order; a slot a service does not provide
 * holds null and is never called for it.
 */

struct REDAWorker;
struct REDAWorkerFactory;
struct REDAWeakReference;
struct REDAExclusiveArea;
struct REDADatabase;
struct REDAFastBufferPool;
struct QELClock;
struct QELEventGenerator;
struct QELEventJobDispatcher;
struct QELNetioSender;
struct QELNetioReceiver;
struct QELNetioConfigurator;
struct QELNetioLocator;
struct QELNetioLocatorInfo;
struct QELNetioSenderDestinationGroup;
struct MIGInterpreter;
struct MIGGenerator;
struct MIGGeneratorSample;
struct MIGRtpsWriterInfoList;
struct MIGRtpsAppAck;
struct COMMENDSrWriterServiceRemoteReaderRO;
struct COMMENDLocalWriterStatistics;
struct COMMENDLocalReaderStatistics;
struct COMMENDMatchedSubscriptionStatistics;
struct COMMENDMatchedPublicationStatistics;

/* ------------------------------------------------------------------ facade */

struct COMMENDFacade;

typedef QELBool (*COMMENDFacadeAddEntryportFcn)(COMMENDFacade *self, REDAWeakReference *entryportOut,
                                                const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker);
typedef void (*COMMENDFacadeRemoveEntryportFcn)(COMMENDFacade *self, const REDAWeakReference *entryport,
                                                REDAWorker *worker);
typedef QELBool (*COMMENDFacadeCheckEntryportsFcn)(COMMENDFacade *self, QELBool *presentOut,
                                                   const REDAWeakReference *pluginHandle, REDAWorker *worker);
typedef void (*COMMENDFacadeRemoveDestinationFcn)(COMMENDFacade *self, QELNetioSenderDestinationGroup *group,
                                                  const REDAWeakReference *destination, REDAWorker *worker);

/* The head shared by the active and the passive facade; services read only this. */
struct COMMENDFacade {
    COMMENDFacadeAddEntryportFcn addEntryport;
    COMMENDFacadeRemoveEntryportFcn removeEntryport;
    COMMENDFacadeCheckEntryportsFcn checkEntryports;
    COMMENDFacadeRemoveDestinationFcn removeDestination;
    REDAWorkerFactory *workerFactory;
    REDAExclusiveArea *exclusiveArea; /* also the table exclusive area of the parts the facade creates */
    REDADatabase *database;
    QELClock *clock;         /* reception times come from its first operation */
    QELClock *externalClock; /* kept for the services */
    QELEventGenerator *eventGenerator;
    QELEventJobDispatcher *jobDispatcher;
    QELNetioSender *sender;
    QELNetioReceiver *receiver;
    QELNetioConfigurator *configurator;
    MIGInterpreter *interpreter;
    MIGGenerator *generator;
};

/* Signed quadruple per table of a service; a null array gives {16, -1, -1, 1} to every table. */
struct COMMENDServiceTableProperty {
    int32_t initialRecords;
    int32_t maximalRecords;
    int32_t increment;
    int32_t hashBuckets;
};

#define COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT \
    {                                          \
        16, -1, -1, 1                          \
    }

/* Remote-reader filter index meaning "no filter". */
#define COMMEND_FILTER_INDEX_NONE 0x7FFFFFFF

/* Lost-sample count that does not fit in 32 bits. */
#define COMMEND_LOST_COUNT_UNKNOWN 0xFFFFFFFFu

/* ------------------------------------------------------- listener records */

/*
 * Each listener record is its function pointers followed by one parameter word
 * (the presentation service); every function takes the record first and the
 * calling worker last.
 */
struct COMMENDReaderSampleListener;
typedef QELBool (*COMMENDReaderSampleListenerOnNewDataFcn)(COMMENDReaderSampleListener *self, void *first, void *second,
                                                           const MIGGeneratorSample *sample, int32_t missingCount,
                                                           const QELNtpTime *time, const void *remoteRO,
                                                           REDAWorker *worker);
typedef void (*COMMENDReaderSampleListenerOnLostDataFcn)(COMMENDReaderSampleListener *self,
                                                         const REDASequenceNumber *below, int32_t missingCount,
                                                         const QELNtpTime *time, uint32_t lostCount,
                                                         const void *remoteRO, REDAWorker *worker);
typedef void (*COMMENDReaderSampleListenerOnCommitDataFcn)(COMMENDReaderSampleListener *self,
                                                           const REDASequenceNumber *below, int32_t missingCount,
                                                           const QELNtpTime *time, const void *remoteRO,
                                                           REDAWorker *worker);
typedef int32_t (*COMMENDReaderSampleListenerOnGetFreeCountFcn)(COMMENDReaderSampleListener *self, const void *remoteRO,
                                                                REDAWorker *worker);
/* The reliable reader's slots; its own Part fixes their arguments. */
typedef QELBool (*COMMENDReaderSampleListenerOnGetAppAckFcn)(COMMENDReaderSampleListener *self, void *appAckOut,
                                                             const void *remoteRO, REDAWorker *worker);
typedef QELBool (*COMMENDReaderSampleListenerOnAppAckConfFcn)(COMMENDReaderSampleListener *self, const void *appAckConf,
                                                              const void *remoteRO, REDAWorker *worker);
typedef QELBool (*COMMENDReaderSampleListenerOnHbVirtualFcn)(COMMENDReaderSampleListener *self,
                                                             const MIGRtpsWriterInfoList *writerInfoList,
                                                             const QELNtpTime *time, const void *remoteRO,
                                                             REDAWorker *worker);

struct COMMENDReaderSampleListener {
    COMMENDReaderSampleListenerOnNewDataFcn onNewData;
    COMMENDReaderSampleListenerOnLostDataFcn onLostData;
    COMMENDReaderSampleListenerOnCommitDataFcn onCommitData;
    COMMENDReaderSampleListenerOnGetFreeCountFcn onGetFreeCount;
    COMMENDReaderSampleListenerOnGetAppAckFcn onGetAppAck;
    COMMENDReaderSampleListenerOnAppAckConfFcn onAppAckConf;
    COMMENDReaderSampleListenerOnHbVirtualFcn onHbVirtual;
    void *parameter;
};

struct COMMENDReaderActivityListener;
typedef void (*COMMENDReaderActivityListenerFcn)(COMMENDReaderActivityListener *self, const void *presentationReference,
                                                 REDAWorker *worker);
/* Nonzero when the answer to a HEARTBEAT is to be delayed to [*earliestOut, *earliestOut + *windowOut]. */
typedef QELBool (*COMMENDReaderActivityListenerOnStateRequestFcn)(COMMENDReaderActivityListener *self,
                                                                  QELNtpTime *earliestOut, QELNtpTime *windowOut,
                                                                  const QELNtpTime *now,
                                                                  const void *presentationReference,
                                                                  REDAWorker *worker);
typedef void (*COMMENDReaderActivityListenerOnFirstHeartbeatFcn)(COMMENDReaderActivityListener *self,
                                                                 const void *presentationReference,
                                                                 const REDASequenceNumber *lastAvailableSn,
                                                                 REDAWorker *worker);
struct COMMENDReaderActivityListener {
    COMMENDReaderActivityListenerFcn onRemoteWriterInactive;
    COMMENDReaderActivityListenerFcn onRemoteWriterActive;
    COMMENDReaderActivityListenerOnStateRequestFcn onStateRequest;
    COMMENDReaderActivityListenerOnFirstHeartbeatFcn onFirstHeartbeat;
    void *parameter;
};

struct COMMENDWriterSampleListener;
/*
 * A stored sample for a repair, a late joiner or an asynchronous send. sn1 to sn4 are the writer's first SN, the
 * next-SN output (the next stored SN after sn5, or sn5 itself when none is stored after it), the first virtual SN
 * and a scratch word; sn5 is the SN asked for. keepDurationFactor (or null) scales the history's keep duration;
 * filterResultOut (or null) is {pass word, flag word}; now (or null: the history reads its clock) and the
 * requesting reader's virtual GUID (or null) go to the history unchanged.
 */
typedef QELBool (*COMMENDWriterSampleListenerOnDataRequestFcn)(
    COMMENDWriterSampleListener *self, MIGGeneratorSample **sampleOut, QELBool *foundOut, REDASequenceNumber *sn1,
    REDASequenceNumber *sn2, REDASequenceNumber *sn3, REDASequenceNumber *sn4, const QELNtpTime *keepDurationFactor,
    const void *writerKey, REDASequenceNumber *sn5, int32_t filterIndex, void *filterResultOut, const QELNtpTime *now,
    const void *readerVirtualGuid, REDAWorker *worker);
typedef void (*COMMENDWriterSampleListenerOnDataLoanFinishFcn)(COMMENDWriterSampleListener *self,
                                                               MIGGeneratorSample *sample, const void *writerKey,
                                                               REDAWorker *worker);
/* Slots only the reliable writer calls. */
typedef QELBool (*COMMENDWriterSampleListenerOnFirstUnackedSnChangeFcn)(
    COMMENDWriterSampleListener *self, const REDASequenceNumber *firstUnackedVirtualSn, const void *writerReference,
    const void *virtualGuid, int32_t perReaderFlag, const REDASequenceNumber *firstUnackedSn, REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnFirstNonElapsedSnUpdateFcn)(
    COMMENDWriterSampleListener *self, const void *writerReference, REDASequenceNumber *firstNonElapsedSn,
    QELNtpTime *nextElapseTime, const QELNtpTime *newKeepDuration, const QELNtpTime *now, REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnKeepDurationChangeFcn)(COMMENDWriterSampleListener *self,
                                                                      const void *writerReference,
                                                                      const QELNtpTime *sampleKeepDuration,
                                                                      const QELNtpTime *now, REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnSendWindowChangeFcn)(COMMENDWriterSampleListener *self,
                                                                    const void *writerReference,
                                                                    int32_t *samplesPerPiggybackHeartbeat,
                                                                    int32_t windowSize, REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnQueueUpdateFcn)(COMMENDWriterSampleListener *self,
                                                               REDASequenceNumber *firstSn,
                                                               REDASequenceNumber *firstVirtualSn,
                                                               const void *writerReference, REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnAppAckFcn)(COMMENDWriterSampleListener *self,
                                                          const void *writerReference, MIGRtpsAppAck *appAck,
                                                          const void *remoteReaderGuid, const void *virtualGuid,
                                                          const QELNtpTime *now, REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnWriterInfoListRequestFcn)(COMMENDWriterSampleListener *self,
                                                                         const void *writerReference,
                                                                         MIGRtpsWriterInfoList **listOut,
                                                                         int32_t channelIndex, REDAWorker *worker);
typedef void (*COMMENDWriterSampleListenerOnBeAsynchPubCompletedFcn)(COMMENDWriterSampleListener *self,
                                                                     const void *writerKey,
                                                                     const REDASequenceNumber *sn, QELBool flag,
                                                                     REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnSerializeSampleFcn)(COMMENDWriterSampleListener *self,
                                                                   const void *writerKey, MIGGeneratorSample *sample,
                                                                   int32_t encapsulationId, REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnReturnSerializationBufferFcn)(COMMENDWriterSampleListener *self,
                                                                             const void *writerKey,
                                                                             MIGGeneratorSample *sample,
                                                                             int32_t encapsulationId,
                                                                             REDAWorker *worker);
typedef QELBool (*COMMENDWriterSampleListenerOnDestinationUnreachableFcn)(COMMENDWriterSampleListener *self,
                                                                          const void *writerKey, const void *readerGuid,
                                                                          const QELNetioLocator *locator,
                                                                          REDAWorker *worker);

struct COMMENDWriterSampleListener {
    COMMENDWriterSampleListenerOnDataRequestFcn onDataRequest;
    COMMENDWriterSampleListenerOnDataLoanFinishFcn onDataLoanFinish;
    COMMENDWriterSampleListenerOnFirstUnackedSnChangeFcn onFirstUnackedSnChange;
    COMMENDWriterSampleListenerOnBeAsynchPubCompletedFcn onBeAsynchPubCompleted;
    COMMENDWriterSampleListenerOnFirstNonElapsedSnUpdateFcn onFirstNonElapsedSnUpdate;
    COMMENDWriterSampleListenerOnKeepDurationChangeFcn onKeepDurationChange;
    COMMENDWriterSampleListenerOnSerializeSampleFcn onSerializeSample;
    COMMENDWriterSampleListenerOnReturnSerializationBufferFcn onReturnSerializationBuffer;
    COMMENDWriterSampleListenerOnDestinationUnreachableFcn onDestinationUnreachable;
    COMMENDWriterSampleListenerOnSendWindowChangeFcn onSendWindowChange;
    COMMENDWriterSampleListenerOnQueueUpdateFcn onQueueUpdate;
    COMMENDWriterSampleListenerOnAppAckFcn onAppAck;
    COMMENDWriterSampleListenerOnWriterInfoListRequestFcn onWriterInfoListRequest;
    void *parameter;
};

struct COMMENDWriterActivityListener;
typedef void (*COMMENDWriterActivityListenerOnRemoteReaderInactiveFcn)(COMMENDWriterActivityListener *self,
                                                                       const void *readerRO, REDAWorker *worker);
typedef void (*COMMENDWriterActivityListenerOnRemoteReaderActiveFcn)(
    COMMENDWriterActivityListener *self, const COMMENDSrWriterServiceRemoteReaderRO *readerRO, REDAWorker *worker);
/* Nonzero when the answer to a NACK is to be delayed to [*responseTime, *responseTime + *responseWindow]. */
typedef QELBool (*COMMENDWriterActivityListenerOnStateRequestFcn)(COMMENDWriterActivityListener *self,
                                                                  QELNtpTime *responseTime, QELNtpTime *responseWindow,
                                                                  const QELNtpTime *now,
                                                                  const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                                  REDAWorker *worker);
typedef QELBool (*COMMENDWriterActivityListenerOnAckModeChangedFcn)(COMMENDWriterActivityListener *self,
                                                                    const void *writerReference,
                                                                    QELBool someAcknowledge, QELBool someDisabled,
                                                                    REDAWorker *worker);
struct COMMENDWriterActivityListener {
    COMMENDWriterActivityListenerOnRemoteReaderInactiveFcn onRemoteReaderInactive;
    COMMENDWriterActivityListenerOnRemoteReaderActiveFcn onRemoteReaderActive;
    COMMENDWriterActivityListenerOnStateRequestFcn onStateRequest;
    COMMENDWriterActivityListenerOnAckModeChangedFcn onRemoteReaderAckModeChanged;
    void *parameter;
};

struct COMMENDWriterStatusListener;
typedef void (*COMMENDWriterStatusListenerLocatorPairFcn)(COMMENDWriterStatusListener *self, const void *writerKey,
                                                          uint32_t writerObjectId, const QELNetioLocator *locator,
                                                          REDAWorker *worker);
struct COMMENDWriterStatusListener {
    COMMENDWriterStatusListenerLocatorPairFcn onNewWriterLocatorPair;
    COMMENDWriterStatusListenerLocatorPairFcn onDeletedWriterLocatorPair;
    void *parameter;
};

/* The five words of a writer's presentation key, handed back with every listener call. */
struct COMMENDWriterPresentationKey {
    uint32_t words[5];
};

/* ---------------------------------------------------------- writer service */

struct COMMENDWriterService;

typedef QELBool (*COMMENDWriterServiceCreateWriterFcn)(
    COMMENDWriterService *self, REDAWeakReference *writerOut, uint32_t writerObjectId,
    COMMENDWriterSampleListener *sampleListener, COMMENDWriterActivityListener *activityListener,
    COMMENDWriterStatusListener *statusListener, const COMMENDWriterPresentationKey *presentationKey,
    const void *property, const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn,
    const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    const REDASequenceNumber *reliableSn, REDAExclusiveArea *recordEA, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceSetWriterPropertyFcn)(COMMENDWriterService *self, const REDAWeakReference *writer,
                                                            const void *property, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceByObjectIdFcn)(COMMENDWriterService *self, uint32_t writerObjectId,
                                                     REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceAssertRemoteReaderFcn)(COMMENDWriterService *self,
                                                             REDAWeakReference *remoteReaderOut, int32_t *wordOut,
                                                             const REDAWeakReference *writer, void *matchState,
                                                             const void *remoteReaderGuid, const void *secondGuid,
                                                             QELBool flag, const void *threeWords,
                                                             const void *remoteReaderProperty, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceRemoteReaderFcn)(COMMENDWriterService *self, uint32_t writerObjectId,
                                                       const void *remoteReaderGuid, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceWriteFcn)(COMMENDWriterService *self, REDASequenceNumber *snOut,
                                                const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                                const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample,
                                                int32_t unusedWord, void *asynchJobParameter, const void *filterResult,
                                                REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceFirstLastSnChangedFcn)(
    COMMENDWriterService *self, const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
    const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceByWriterFcn)(COMMENDWriterService *self, const REDAWeakReference *writer,
                                                   REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceLifecycleFcn)(COMMENDWriterService *self, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceGetMatchedDestinationsFcn)(COMMENDWriterService *self, int32_t *countInOut,
                                                                 QELNetioLocator *locators,
                                                                 const REDAWeakReference *writer, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceGetLocalStatisticsFcn)(COMMENDWriterService *self,
                                                             COMMENDLocalWriterStatistics *out,
                                                             const REDAWeakReference *writer, QELBool clearChanges,
                                                             REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceGetMatchedStatisticsFcn)(COMMENDWriterService *self,
                                                               COMMENDMatchedSubscriptionStatistics *out,
                                                               const void *remoteReaderGuid,
                                                               const REDAWeakReference *writer, QELBool clearChanges,
                                                               REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceGetMatchedStatisticsByLocatorFcn)(COMMENDWriterService *self,
                                                                        COMMENDMatchedSubscriptionStatistics *out,
                                                                        const QELNetioLocator *locator,
                                                                        const REDAWeakReference *writer,
                                                                        QELBool clearChanges, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceSetLocalStatisticsFcn)(COMMENDWriterService *self,
                                                             const COMMENDLocalWriterStatistics *in,
                                                             const REDAWeakReference *writer, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceSetMatchedStatisticsFcn)(COMMENDWriterService *self,
                                                               const COMMENDMatchedSubscriptionStatistics *in,
                                                               const void *remoteReaderGuid,
                                                               const REDAWeakReference *writer, REDAWorker *worker);
typedef QELBool (*COMMENDWriterServiceSetMatchedStatisticsByLocatorFcn)(COMMENDWriterService *self,
                                                                        const COMMENDMatchedSubscriptionStatistics *in,
                                                                        const QELNetioLocator *locator,
                                                                        const REDAWeakReference *writer,
                                                                        REDAWorker *worker);

struct COMMENDWriterService {
    COMMENDWriterServiceCreateWriterFcn createWriter;
    COMMENDWriterServiceSetWriterPropertyFcn setWriterProperty;
    COMMENDWriterServiceByObjectIdFcn destroyWriter;
    COMMENDWriterServiceAssertRemoteReaderFcn assertRemoteReader;
    COMMENDWriterServiceRemoteReaderFcn removeRemoteReader;
    COMMENDWriterServiceRemoteReaderFcn invalidateRemoteReaderFilter;
    COMMENDWriterServiceWriteFcn write;
    COMMENDWriterServiceFirstLastSnChangedFcn firstLastSequenceNumberChanged;
    COMMENDWriterServiceByWriterFcn assertLiveliness;
    COMMENDWriterServiceLifecycleFcn shutdown;
    COMMENDWriterServiceLifecycleFcn deleteService; /* "delete" */
    COMMENDWriterServiceGetMatchedDestinationsFcn getMatchedDestinations;
    COMMENDWriterServiceGetLocalStatisticsFcn getLocalWriterStatistics;
    COMMENDWriterServiceGetMatchedStatisticsFcn getMatchedSubscriptionStatistics;
    COMMENDWriterServiceGetMatchedStatisticsByLocatorFcn getMatchedSubscriptionStatisticsByLocator;
    COMMENDWriterServiceSetLocalStatisticsFcn setLocalWriterStatistics;
    COMMENDWriterServiceSetMatchedStatisticsFcn setMatchedSubscriptionStatistics;
    COMMENDWriterServiceSetMatchedStatisticsByLocatorFcn setMatchedSubscriptionStatisticsByLocator;
};

/* ---------------------------------------------------------- reader service */

struct COMMENDReaderService;

typedef QELBool (*COMMENDReaderServiceCreateReaderFcn)(COMMENDReaderService *self, REDAWeakReference *readerOut,
                                                       uint32_t readerObjectId, REDAFastBufferPool *dataPool,
                                                       COMMENDReaderSampleListener *sampleListener,
                                                       COMMENDReaderActivityListener *activityListener,
                                                       const void *presentationReference, const void *property,
                                                       REDAExclusiveArea *recordEA, REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceByObjectIdFcn)(COMMENDReaderService *self, uint32_t readerObjectId,
                                                     REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceAssertRemoteWriterFcn)(COMMENDReaderService *self, uint32_t readerObjectId,
                                                             const void *remoteWriterGuid, const void *presentationKey,
                                                             const void *presentationReference,
                                                             const void *remoteWriterProperty, REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceRemoveRemoteWriterFcn)(COMMENDReaderService *self, uint32_t readerObjectId,
                                                             const void *remoteWriterGuid, REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceGetRemoteWriterStatusFcn)(COMMENDReaderService *self, QELBool *failureOut,
                                                                REDASequenceNumber *lastAvailableOut,
                                                                uint32_t readerObjectId, const void *remoteWriterGuid,
                                                                REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceSetReaderPropertyFcn)(COMMENDReaderService *self, uint32_t readerObjectId,
                                                            const void *property, REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceSetLastReceivedSnFcn)(COMMENDReaderService *self, int32_t *codeOut,
                                                            uint32_t readerObjectId, const void *remoteWriterGuid,
                                                            int32_t mode, const REDASequenceNumber *sn,
                                                            REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceLifecycleFcn)(COMMENDReaderService *self, REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceGetLocalStatisticsFcn)(COMMENDReaderService *self,
                                                             COMMENDLocalReaderStatistics *out,
                                                             const REDAWeakReference *reader, QELBool clearChanges,
                                                             REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceGetMatchedStatisticsFcn)(COMMENDReaderService *self,
                                                               COMMENDMatchedPublicationStatistics *out,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, QELBool clearChanges,
                                                               REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceSetLocalStatisticsFcn)(COMMENDReaderService *self,
                                                             const COMMENDLocalReaderStatistics *in,
                                                             const REDAWeakReference *reader, REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceSetMatchedStatisticsFcn)(COMMENDReaderService *self,
                                                               const COMMENDMatchedPublicationStatistics *in,
                                                               const void *remoteWriterGuid,
                                                               const REDAWeakReference *reader, REDAWorker *worker);
typedef QELBool (*COMMENDReaderServiceSendAppAckFcn)(COMMENDReaderService *self, int32_t *codeOut,
                                                     const REDAWeakReference *reader, const void *remoteWriterGuid,
                                                     MIGRtpsAppAck *appAck, REDAWorker *worker);

struct COMMENDReaderService {
    COMMENDReaderServiceCreateReaderFcn createReader;
    COMMENDReaderServiceByObjectIdFcn destroyReader;
    COMMENDReaderServiceAssertRemoteWriterFcn assertRemoteWriter;
    COMMENDReaderServiceRemoveRemoteWriterFcn removeRemoteWriter;
    COMMENDReaderServiceGetRemoteWriterStatusFcn getRemoteWriterStatus;
    COMMENDReaderServiceSetReaderPropertyFcn setReaderProperty;
    COMMENDReaderServiceSetLastReceivedSnFcn setLastReceivedSn;
    COMMENDReaderServiceLifecycleFcn shutdown;
    COMMENDReaderServiceLifecycleFcn deleteService; /* "delete" */
    COMMENDReaderServiceGetLocalStatisticsFcn getLocalReaderStatistics;
    COMMENDReaderServiceGetMatchedStatisticsFcn getMatchedPublicationStatistics;
    COMMENDReaderServiceSetLocalStatisticsFcn setLocalReaderStatistics;
    COMMENDReaderServiceSetMatchedStatisticsFcn setMatchedPublicationStatistics;
    COMMENDReaderServiceSendAppAckFcn sendAppAck;
};

#endif
