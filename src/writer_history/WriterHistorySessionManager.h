#ifndef QEL_WRITER_HISTORY_WRITERHISTORYSESSIONMANAGER_H
#define QEL_WRITER_HISTORY_WRITERHISTORYSESSIONMANAGER_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/Buffer.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"

/*
 * The sessions of a writer history: independent streams of samples, each
 * with its own sequence numbers, ordered sample list, acknowledgement and
 * keep-duration bookkeeping, and the pools its session samples come from.
 * No lock: every operation runs under the writer's exclusive area.
 */
struct HUVA_WriterHistory_Sample;
struct HUVA_WriterHistory_Callbacks;
struct HUVA_WriterHistory_BufferProperty;
struct HUVA_WriterHistory_SerializedData;
struct QELEncapsulationInfo;
struct REDAFastBufferPool;
struct HUVA_WriterHistory_InstanceHandle;
struct PRESFilterStatus;

struct WriterHistorySessionManagerProperty {
    int32_t sessionCount;
    int32_t sampleSize;
    int32_t sampleAlignment;
    int32_t serializedSampleMaxSize;
    int32_t serializedSampleAlignment;
    int32_t serializedDataArraySize;
    int32_t serializedDataArrayAlignment;
    int32_t batchSampleInfoSize;
    int32_t batchSampleInfoAlignment;
    int32_t inlineQosSize;
    int32_t inlineQosAlignment;
    int32_t initialFactor; /* sample allocation: initial and maximum per session */
    int32_t maxFactor;
    int32_t increment;
    int32_t initialBatches;
    int32_t maxBatches;
    int32_t batchIncrement;
    QELBool batchingEnabled;
    int32_t batchMaxSamples;
    QELNtpTime minKeepDuration;
    QELNtpTime maxKeepDuration;
    QELBool adaptiveKeepDuration;
    QELNtpTime keepDurationStep; /* copied, not interpreted */
    int32_t writerMaxSamples;
    const HUVA_WriterHistory_Callbacks *callbacks; /* the history's copy: the buffer operations */
    int32_t encapsulationCount;
    const QELEncapsulationInfo *encapsulations;
    const HUVA_WriterHistory_BufferProperty *serializedKeyMaxSizes;
    int32_t cookieSize;
    uint32_t baseGuid[4];
    int32_t filterCount;
    QELBool writerSideFiltering;
};

struct WriterHistorySession {
    REDASequenceNumber ownSn;
    REDASequenceNumber *snSource; /* &ownSn, or the history's next SN */
    REDASkiplist sampleList;
    QELBool sampleListCreated;
    HUVA_WriterHistory_Sample *iterationSample; /* loaned while the cursor stands on it */
    QELBool iterating;
    REDASequenceNumber iterationNextSn; /* the next sample is the first at or above it */
    HUVA_WriterHistory_Sample *batchInProgress;
    int32_t notDoneCount;
    int32_t nonReclaimableCount;
    HUVA_WriterHistory_Sample *cachedSample;
    HUVA_WriterHistory_Sample *firstNonReclaimableCache;
    QELBool positiveAcksDisabled;
    QELBool acksExpected;
    REDASequenceNumber highestAckedSn;
    QELNtpTime keepMark;
    QELNtpTime keepDuration;
    int32_t iterationState[3];
    uint32_t sessionGuid[4];
    QELBool excludedFromCounts;
    int32_t index;
};

struct WriterHistorySessionManager {
    WriterHistorySessionManagerProperty property;
    REDASkiplistDescription skiplistDescription;
    QELBool skiplistDescriptionCreated;
    REDAFastBufferPool *samplePool;
    REDAFastBufferPool *sampleSerializedDataPool;
    REDAFastBufferPool *refCountPool;
    REDAFastBufferPool *sampleInfoPool;
    REDAFastBufferPool *sampleInfoArrayPool;
    REDAFastBufferPool *sampleInlineQosPool;
    REDAFastBufferPool *virtualSamplePtrArrayPool;
    REDAFastBufferPool *batchStatusPool;
    REDAFastBufferPool *batchEncapsulationKindPool;
    REDAFastBufferPool *cookiePool;
    void *allocatorState;
    int32_t sessionCount;
    WriterHistorySession *sessions;
    REDASequenceNumber *historyNextSn;
    QELNtpTime keepStep;
    QELEncapsulationInfo *encapsulationInfos;
    QELBool filteringEnabled;
};

#define WRITERHISTORY_SESSION_INDEX_MASK 0x00FFFFFFu

/* Result codes shared with the plug-in table. */
#define WRITERHISTORY_RESULT_OK 0
#define WRITERHISTORY_RESULT_ERROR 2
#define WRITERHISTORY_RESULT_OUT_OF_RESOURCES 5
#define WRITERHISTORY_RESULT_NOTHING_TO_ITERATE 7

WriterHistorySessionManager *WriterHistorySessionManager_new(const WriterHistorySessionManagerProperty *property,
                                                             REDASequenceNumber *historyNextSn, QELBool shareSn);
void WriterHistorySessionManager_delete(WriterHistorySessionManager *self);

HUVA_WriterHistory_Sample *WriterHistorySessionManager_getNewSample(
    WriterHistorySessionManager *self, int32_t *result, int32_t session, const REDASequenceNumber *historySn,
    int32_t kind, const HUVA_WriterHistory_InstanceHandle *keyHash, const int32_t *keyLengths,
    const REDASequenceNumber *coherentSetSn, const QELNtpTime *timestamp, const QELNtpTime *sourceTimestamp,
    const MIGRtpsGuid *directedReaderGuid, const PRESFilterStatus *filterStatus, QELBool allocate,
    HUVA_WriterHistory_SerializedData *sharedPayload, int32_t *sharedRefCount, void *userData,
    const REDABuffer *cookie);
QELBool WriterHistorySessionManager_addSessionSample(WriterHistorySessionManager *self,
                                                     HUVA_WriterHistory_Sample *sample);
void WriterHistorySessionManager_removeSessionSample(WriterHistorySessionManager *self,
                                                     HUVA_WriterHistory_Sample *sample);
QELBool WriterHistorySessionManager_returnSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample);
void WriterHistorySessionManager_addNonReclaimableCount(WriterHistorySessionManager *self,
                                                        HUVA_WriterHistory_Sample *sample, int32_t count);
void WriterHistorySessionManager_decrementNonReclaimableCount(WriterHistorySessionManager *self,
                                                              HUVA_WriterHistory_Sample *sample);
QELBool WriterHistorySessionManager_getFirstAvailableSn(WriterHistorySessionManager *self,
                                                        REDASequenceNumber *sessionSn, REDASequenceNumber *historySn,
                                                        int32_t session);
QELBool WriterHistorySessionManager_getFirstNonReclaimableSn(WriterHistorySessionManager *self,
                                                             REDASequenceNumber *sessionSn, QELNtpTime *keepUntil,
                                                             int32_t session);
int32_t WriterHistorySessionManager_beginSampleIteration(WriterHistorySessionManager *self, int32_t session,
                                                         const REDASequenceNumber *fromSn);
int32_t WriterHistorySessionManager_nextSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample **sample,
                                               int32_t session);
HUVA_WriterHistory_Sample *WriterHistorySessionManager_getPreviousSample(WriterHistorySession *session);
int32_t WriterHistorySessionManager_endSampleIteration(WriterHistorySessionManager *self, int32_t session);
int32_t WriterHistorySessionManager_findSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample **sample,
                                               const REDASequenceNumber *sn, int32_t session, QELBool *exact);
/* range: first (sn, historySn) then next (sn, historySn); any output null makes it an exact lookup. */
int32_t WriterHistorySessionManager_findSampleWithNeighbors(WriterHistorySessionManager *self,
                                                            HUVA_WriterHistory_Sample **sample,
                                                            REDASequenceNumber *range, int32_t session,
                                                            const REDASequenceNumber *sn);
void WriterHistorySessionManager_setSampleKeepDurationMode(WriterHistorySessionManager *self, int32_t session,
                                                           QELBool acksExpected, QELBool mode);
void WriterHistorySessionManager_setSampleKeepDuration(WriterHistorySessionManager *self, int32_t session,
                                                       const QELNtpTime *duration);
void WriterHistorySessionManager_excludeSessionFromCounts(WriterHistorySessionManager *self, int32_t session);

/* The step between consecutive keep deadlines for duration d; defaultStep is the last row's answer. */
QELNtpTime WriterHistorySessionManager_computeKeepStep(const WriterHistorySessionManagerProperty *property,
                                                       const QELNtpTime *duration, uint32_t defaultStepFrac);

#endif
