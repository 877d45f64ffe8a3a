#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMEMORYI_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMEMORYI_H

#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistorySample.h"
#include "writer_history/WriterHistorySessionManager.h"

/* Operations the in-memory history's sources share. */

/* Internal results that never leave the plug-in. */
#define WRITERHISTORY_MEMORY_RESULT_FULL 101
#define WRITERHISTORY_MEMORY_RESULT_POOL_EXHAUSTED 102
#define WRITERHISTORY_MEMORY_RESULT_LOANED 103
#define WRITERHISTORY_MEMORY_RESULT_NONE_QUALIFIES 104
#define WRITERHISTORY_MEMORY_RESULT_NO_UNREGISTERED 105
#define WRITERHISTORY_MEMORY_RESULT_NONE_FULLY_ACKED 106
#define WRITERHISTORY_MEMORY_RESULT_NO_CANDIDATE 107

#include "osapi/Clock.h"

/* Plug-in operations and helpers. */
int32_t WriterHistoryMemoryPlugin_createHistory(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle *out,
                                                const HUVA_WriterHistory_Property *property,
                                                const HUVA_WriterHistory_Callbacks *callbacks,
                                                const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *writerGuid,
                                                const HUVA_WriterHistory_AttributeSeq *attributes, QELClock *clock,
                                                QELClock *sourceTimestampClock, void *passThrough);
int32_t WriterHistoryMemoryPlugin_destroyHistory(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle);
void WriterHistoryMemoryPlugin_resetEndCoherentSetEntry(WriterHistoryMemory *history);
QELNtpTime WriterHistoryMemoryPlugin_now(const WriterHistoryMemory *history, const QELNtpTime *given);

/* Instances. */
int32_t WriterHistoryMemoryPlugin_findInstanceEntry(WriterHistoryMemoryInstance **out, WriterHistoryMemory *history,
                                                    const HUVA_WriterHistory_InstanceHandle *handle);
void WriterHistoryMemoryPlugin_moveInstanceToList(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance,
                                                  REDAInlineList *target);
/* Files an instance without samples at the back of the empty list of its state: disposed, registered, unregistered. */
void WriterHistoryMemoryPlugin_fileEmptyInstance(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance);
void WriterHistoryMemoryPlugin_releaseInstance(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance);
void WriterHistoryMemoryPlugin_releaseRemovedLoanedInstances(WriterHistoryMemory *history);
int32_t WriterHistoryMemoryPlugin_removeInstanceEntry(WriterHistoryMemory *history,
                                                      WriterHistoryMemoryInstance *instance);
int32_t WriterHistoryMemoryPlugin_addInstance(HUVA_WriterHistory_Plugin *table, WriterHistoryMemoryInstance **out,
                                              WriterHistoryMemory *history,
                                              const HUVA_WriterHistory_InstanceHandle *handle, const void *keySample,
                                              const REDABuffer *serializedKeys, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_purgeInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                                const HUVA_WriterHistory_InstanceHandle *instanceHandle);
int32_t WriterHistoryMemoryPlugin_getInstanceToReplace(WriterHistoryMemory *history, WriterHistoryMemoryInstance **out);
int32_t WriterHistoryMemoryPlugin_dropEmptyAndFullyAckedUnregisteredInstance(
    const QELNtpTime *now, WriterHistoryMemory *history, HUVA_WriterHistory_Plugin *table, QELBool *dropped,
    WriterHistoryMemoryInstance *instance, QELBool applyDelay, QELBool dropAll);
int32_t WriterHistoryMemoryPlugin_dropFullyAckedDisposedInstances(const QELNtpTime *now, WriterHistoryMemory *history,
                                                                  HUVA_WriterHistory_Plugin *table, QELBool *dropped);
void WriterHistoryMemoryPlugin_applyFiniteAutopurgeDelay(HUVA_WriterHistory_Plugin *table, QELBool *dropped,
                                                         WriterHistoryMemory *history, const QELNtpTime *now,
                                                         QELBool zeroDelay);
int32_t WriterHistoryMemoryPlugin_ackInstance(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance);
/* Checks a source timestamp against its reference; 8 when out of order, else 0 with *timestamp possibly raised. */
int32_t WriterHistoryMemoryPlugin_checkOrder(WriterHistoryMemory *history, WriterHistoryMemoryInstance *instance,
                                             QELNtpTime *timestamp);
void WriterHistoryMemoryPlugin_storeLastSourceTimestamp(WriterHistoryMemory *history,
                                                        WriterHistoryMemoryInstance *instance,
                                                        const QELNtpTime *timestamp);

/* Acknowledgement of one session sample in its session; 1 when an entry it covers became reclaimable. */
QELBool WriterHistoryMemoryPlugin_acknowledgeSessionSample(WriterHistoryMemory *history,
                                                           HUVA_WriterHistory_Sample *sample);
/* Marks a session sample done (its keep time is over or it was sent best effort); as above. */
QELBool WriterHistoryMemoryPlugin_markSessionSampleDone(WriterHistoryMemory *history,
                                                        HUVA_WriterHistory_Sample *sample);
QELBool WriterHistoryMemoryEntry_isReclaimable(const WriterHistoryMemoryEntry *entry);

/* Removal, lifespan, keep duration, making room. */
int32_t WriterHistoryMemoryPlugin_removeEntry(HUVA_WriterHistory_Plugin *table, QELBool *removed,
                                              WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                              QELBool removeEmptyUnregisteredInstance, QELBool notify);
int32_t WriterHistoryMemoryPlugin_removeSingleInstanceEntry(HUVA_WriterHistory_Plugin *table, QELBool *removed,
                                                            WriterHistoryMemory *history,
                                                            WriterHistoryMemoryEntry *entry,
                                                            QELBool removeEmptyUnregisteredInstance, QELBool notify);
int32_t WriterHistoryMemoryPlugin_returnEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry);
int32_t WriterHistoryMemoryPlugin_removeSampleFromEntry(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                        int32_t count, WriterHistoryVirtualSampleInfo *virtualSample);
int32_t WriterHistoryMemoryPlugin_getExpiredSampleCount(WriterHistoryMemory *history, const QELNtpTime *now,
                                                        const WriterHistoryMemoryEntry *entry);
int32_t WriterHistoryMemoryPlugin_pruneExpiredSamplesI(HUVA_WriterHistory_Plugin *table, int32_t *freed,
                                                       WriterHistoryMemory *history, const QELNtpTime *now,
                                                       QELBool oneStep);
int32_t WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamplesI(
    HUVA_WriterHistory_Plugin *table, int32_t *freed, REDASequenceNumber *sns, QELNtpTime *times,
    WriterHistoryMemory *history, int32_t n, const int32_t *sessionIndexes, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_dropSamples(HUVA_WriterHistory_Plugin *table, QELBool *dropped, void *batchGroup,
                                              WriterHistoryMemory *history, int32_t needed,
                                              WriterHistoryMemoryInstance *instance, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_dropSingleInstanceSamples(HUVA_WriterHistory_Plugin *table, QELBool *dropped,
                                                            void *batchGroup, WriterHistoryMemory *history,
                                                            int32_t needed, WriterHistoryMemoryInstance *instance,
                                                            const QELNtpTime *now);

/* Adding, acknowledging, finding. */
int32_t WriterHistoryMemoryPlugin_getUsableSessionCount(const WriterHistoryMemory *history);
int32_t WriterHistoryMemoryPlugin_addSample(
    HUVA_WriterHistory_Plugin *table, int32_t *sessionSampleCount, HUVA_WriterHistory_Sample **sessionSamples,
    int32_t *sessionIndexes, REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
    HUVA_WriterHistory_Handle handle, int32_t kind, const HUVA_WriterHistory_InstanceHandle *instanceHandle,
    const QELNtpTime *sourceTimestamp, int32_t endianness, const void *userSample, void *handedOn1,
    const PRESFilterStatus *filterStatus, const MIGRtpsGuid *guid,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedSampleIdentity, const QELNtpTime *now, void *handedOn2,
    int32_t createInstance, void *handedOn3, const HUVA_WriterHistory_RelatedIdentity *relatedIdentity);
int32_t WriterHistoryMemoryPlugin_releaseSampleIfUnused(WriterHistoryMemory *history,
                                                        HUVA_WriterHistory_Sample *sample);
int32_t WriterHistoryMemoryPlugin_ackSample(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                            WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                            const QELNtpTime *now);
/* For a settled session sample: every covered entry now fully acknowledged goes to ackSample. */
int32_t WriterHistoryMemoryPlugin_ackCoveredEntries(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                    WriterHistoryMemory *history, HUVA_WriterHistory_Sample *sample,
                                                    const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_changeFirstNonReclaimableSn(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                              REDASequenceNumber *firstUnackedSn,
                                                              HUVA_WriterHistory_Handle handle, int32_t sessionIndex,
                                                              const MIGRtpsGuid *remoteReaderGuid, int32_t durableOnly,
                                                              const REDASequenceNumber *newSn, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_makeSampleReclaimable(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                        HUVA_WriterHistory_Handle handle,
                                                        HUVA_WriterHistory_Sample *sample, int32_t sessionIndex,
                                                        const REDASequenceNumber *sn, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_returnSampleLoan(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                   HUVA_WriterHistory_Handle handle, HUVA_WriterHistory_Sample *sample,
                                                   const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_findSample(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Sample **sample,
                                             void *passedOn1, const REDASequenceNumber *lowestSn,
                                             const REDASequenceNumber *upperSn, REDASequenceNumber *requestedSn,
                                             HUVA_WriterHistory_Handle handle, int32_t sessionIndex, void *passedOn2,
                                             const MIGRtpsGuid *remoteReaderGuid, const QELNtpTime *now);

int32_t WriterHistoryMemoryPlugin_addHistoricalSample(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Sample **out,
                                                      int32_t *sessionIndex, REDASequenceNumber *firstSn,
                                                      REDASequenceNumber *secondSn, HUVA_WriterHistory_Handle handle,
                                                      HUVA_WriterHistory_Sample *stored,
                                                      const QELNtpTime *sourceTimestamp, int32_t endianness,
                                                      void *handedOn, const QELNtpTime *now, int32_t flags,
                                                      const HUVA_WriterHistory_RelatedIdentity *relatedIdentity);
int32_t WriterHistoryMemoryPlugin_getVirtualWriterSessionSn(WriterHistoryMemory *history, REDASequenceNumber *out,
                                                            const REDASequenceNumber *virtualSn,
                                                            WriterHistoryVirtualSampleInfo *virtualSample,
                                                            int32_t sessionIndex);
int32_t WriterHistoryMemoryPlugin_getLastVirtualWriterSn(WriterHistoryMemory *history, REDASequenceNumber *out,
                                                         const MIGRtpsGuid *virtualWriter, int32_t sessionIndex);
int32_t WriterHistoryMemoryPlugin_getVirtualWriterInfoList(HUVA_WriterHistory_Plugin *table, void **list,
                                                           HUVA_WriterHistory_Handle handle, int32_t sessionIndex);
int32_t WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamples(HUVA_WriterHistory_Plugin *table,
                                                                        int32_t *spaceFreed, REDASequenceNumber *sns,
                                                                        QELNtpTime *times,
                                                                        HUVA_WriterHistory_Handle handle, int32_t n,
                                                                        const int32_t *indexes, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_checkSampleKeepDuration(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                          REDASequenceNumber *sns, QELNtpTime *times,
                                                          HUVA_WriterHistory_Handle handle, int32_t n,
                                                          const int32_t *indexes, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_addBatchSampleGroupEntryToSessions(WriterHistoryMemoryEntry *entry,
                                                                     WriterHistoryMemory *history, int32_t sessionCount,
                                                                     const int32_t *sessionIndexes,
                                                                     const REDABuffer *cursors);

struct WriterHistoryMemorySampleArguments;

/* The sessions, and their cursors in the open batches, of a batch sample group a marker is stored for. */
struct WriterHistoryMemoryBatchTargets {
    int32_t sessionCount;
    const int32_t *sessionIndexes;
    const REDABuffer *cursors;
};

/* The end-of-coherent-set marker; with batch targets it joins their open batches and makes no session sample. */
int32_t WriterHistoryMemoryPlugin_addEndCoherentChangeSample(
    HUVA_WriterHistory_Plugin *table, int32_t *count, HUVA_WriterHistory_Sample **samples, REDASequenceNumber *firstSns,
    REDASequenceNumber *secondSns, WriterHistoryMemory *history, const WriterHistoryMemorySampleArguments *arguments,
    const QELNtpTime *now, const WriterHistoryMemoryBatchTargets *batch);

int32_t WriterHistoryMemoryPlugin_initializeAckState(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                     WriterHistoryVirtualSampleInfo *info);
int32_t WriterHistoryMemoryPlugin_changeNonProtocolAckState(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                            WriterHistoryMemory *history, int32_t kind, QELBool force);

/* Reclaimable counting. */
void WriterHistoryMemoryPlugin_addNonReclaimableSamples(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                        WriterHistoryMemoryInstance *instance, int32_t n);
void WriterHistoryMemoryPlugin_makeEntryReclaimable(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                    int32_t n);
QELBool WriterHistoryMemoryPlugin_checkOlderEntriesReclaimable(WriterHistoryMemory *history,
                                                               WriterHistoryMemoryEntry *entry);
void WriterHistoryMemoryPlugin_releaseWaitingEntries(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                     int32_t n);

/* The arguments a new session sample is made from (an entry's sample arguments). */
struct WriterHistoryMemorySampleArguments {
    int32_t endianness;
    QELBool allocate;
    HUVA_WriterHistory_SerializedData *sharedPayload;
    int32_t *sharedRefCount;
    const REDABuffer *cookie;
    QELBool cookieByReference;
    QELNtpTime timestamp;
    QELNtpTime sourceTimestamp;
    const MIGRtpsGuid *directedReaderGuid;
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo;
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo;
    const PRESFilterStatus *filterStatus;
    int32_t priority;
    int32_t extraStatusBits;
    REDASequenceNumber coherentSetSn;
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity;
    const void *userData;
};

/* Entries in sessions. */
WriterHistoryMemorySessionSampleInfo *WriterHistoryMemoryEntry_addSessionSampleInfo(WriterHistoryMemory *history,
                                                                                    WriterHistoryMemoryEntry *entry,
                                                                                    HUVA_WriterHistory_Sample *sample);
void WriterHistoryMemoryEntry_removeAllSessionSampleInfos(WriterHistoryMemory *history,
                                                          WriterHistoryMemoryEntry *entry);
void WriterHistoryMemoryEntry_initializeSessionSampleInfoList(WriterHistoryMemoryEntry *entry);
WriterHistoryMemorySessionSampleInfo *WriterHistoryMemoryEntry_findSessionSampleInfo(WriterHistoryMemoryEntry *entry,
                                                                                     int32_t sessionIndex);
int32_t WriterHistoryMemoryPlugin_addEntryToSession(HUVA_WriterHistory_Sample **sample, int32_t sessionIndex,
                                                    WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                    WriterHistoryMemoryInstance *instance,
                                                    const WriterHistoryMemorySampleArguments *arguments);
int32_t WriterHistoryMemoryPlugin_addEntryToSessions(WriterHistoryMemory *history, int32_t *count,
                                                     HUVA_WriterHistory_Sample **samples, int32_t sessionCount,
                                                     const int32_t *sessionIndexes, WriterHistoryMemoryEntry *entry,
                                                     WriterHistoryMemoryInstance *instance,
                                                     const WriterHistoryMemorySampleArguments *arguments);
int32_t WriterHistoryMemoryPlugin_removeEntryFromSessionI(WriterHistoryMemorySessionSampleInfo *info,
                                                          WriterHistoryMemory *history,
                                                          WriterHistoryMemoryEntry *entry);
int32_t WriterHistoryMemoryPlugin_removeEntryFromSession(WriterHistoryMemoryEntry *entry,
                                                         HUVA_WriterHistory_Sample *sample,
                                                         WriterHistoryMemory *history);
int32_t WriterHistoryMemoryPlugin_removeEntryFromSessions(WriterHistoryMemory *history,
                                                          WriterHistoryMemoryEntry *entry);
int32_t WriterHistoryMemoryPlugin_getSessionsFirstAvailableSn(REDASequenceNumber *sessionSns,
                                                              REDASequenceNumber *historySns,
                                                              WriterHistoryMemory *history, int32_t count,
                                                              HUVA_WriterHistory_Sample **samples);

/* Virtual writers and the acknowledgement managers (application and durable acknowledgement). */
int32_t WriterHistoryMemoryPlugin_createManagers(WriterHistoryMemory *history, const MIGRtpsGuid *virtualGuid);
void WriterHistoryMemoryPlugin_deleteManagers(WriterHistoryMemory *history);
/* Takes a virtual sample that leaves the history out of the virtual writers' bookkeeping. */
void WriterHistoryMemoryPlugin_forgetVirtualSample(WriterHistoryMemory *history, WriterHistoryVirtualSampleInfo *info);
/* The durable protocol acknowledgement of a reader up to newSn (change_first_non_reclaimable_sn). */
int32_t WriterHistoryMemoryPlugin_applyDurableProtocolAck(WriterHistoryMemory *history, QELBool *applied,
                                                          int32_t sessionIndex, const MIGRtpsGuid *remoteReaderGuid,
                                                          const REDASequenceNumber *newSn);
struct WriterHistoryRemoteReader;
/* Raises a durable reader's protocol-acknowledged SN and hands the newly covered SNs to its subscription. */
int32_t WriterHistoryMemoryPlugin_advanceDurableReader(WriterHistoryMemory *history, WriterHistoryRemoteReader *reader,
                                                       const REDASequenceNumber *to);

/* Remote readers, application acknowledgement and durable subscriptions (plug-in operations). */
int32_t WriterHistoryPlugin_assertAppAck(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                         HUVA_WriterHistory_Handle handle, MIGRtpsAppAckPerVirtualWriter *appAck,
                                         void *reserved, const MIGRtpsGuid *remoteReaderGuid, int32_t sessionIndex,
                                         const QELNtpTime *now, REDAWorker *worker);
int32_t WriterHistoryMemoryPlugin_removeRemoteReader(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                     HUVA_WriterHistory_Handle handle, void *reserved,
                                                     const MIGRtpsGuid *remoteReaderGuid);
int32_t WriterHistoryMemoryPlugin_assertRemoteReader(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                     HUVA_WriterHistory_Handle handle, void *reserved,
                                                     const MIGRtpsGuid *remoteReaderGuid,
                                                     const char *durableSubscriptionName, int32_t needsAppAck,
                                                     int32_t sessionIndex, int32_t asserted);
int32_t WriterHistoryMemoryPlugin_isSampleAppAck(HUVA_WriterHistory_Plugin *table, int32_t *acknowledged,
                                                 HUVA_WriterHistory_Handle handle,
                                                 const HUVA_WriterHistory_SampleIdentity *identity);
int32_t WriterHistoryMemoryPlugin_setDurableSubscriptions(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                          HUVA_WriterHistory_Handle handle,
                                                          const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                          int32_t count);
int32_t WriterHistoryMemoryPlugin_getDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *table, void **info,
                                                             HUVA_WriterHistory_Handle handle, const char *name);
int32_t WriterHistoryMemoryPlugin_setDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *table,
                                                             HUVA_WriterHistory_Handle handle, void *info);

/* The virtual writer info list: per virtual writer and session, the range of samples the session holds. */
int32_t WriterHistoryMemoryPlugin_createVirtualWriterInfoList(WriterHistoryMemory *history);
void WriterHistoryMemoryPlugin_deleteVirtualWriterInfoList(WriterHistoryMemory *history);
int WriterHistoryMemoryPlugin_compareVirtualWriterInfo(const void *left, const void *right);
int32_t
WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnAddSample(const HUVA_WriterHistory_OriginalWriterInfo *originals,
                                                                 WriterHistoryMemoryEntry *entry,
                                                                 WriterHistoryMemory *history);
int32_t WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnRemoveSample(WriterHistoryVirtualSampleInfo *info,
                                                                            WriterHistoryMemory *history);
/* Records a linked entry's samples, with the original writer a single sample names. */
int32_t WriterHistoryMemoryPlugin_recordVirtualWriterInfos(WriterHistoryMemory *history,
                                                           WriterHistoryMemoryEntry *entry);

#endif
