#ifndef QEL_PRES_READERQUEUE_COLLATORQUEUE_H
#define QEL_PRES_READERQUEUE_COLLATORQUEUE_H

#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

/*
 * The keyed queue's own operations over its storage: pruning and returning
 * entries, and the life of instances. All run inside the reader's exclusive
 * area. queryConditionChanges (may be null) is word 0 the slots whose mask
 * changed, word 1 + slot each new mask.
 */

/* How pruneAndUpdate recomputes expiration times before pruning. */
#define PRES_CST_READER_COLLATOR_PRUNE_LIFESPAN 0 /* filter: a writer GUID; the duration is its new lifespan */
#define PRES_CST_READER_COLLATOR_PRUNE_ALIVE 1    /* filter: a key hash; back to base time plus lifespan */
/* Modes 2 and 4 are the instance states NOT_ALIVE_DISPOSED and NOT_ALIVE_NO_WRITERS with their autopurge delay. */

/*
 * Removes the entries whose expiration time is not later than now, after
 * recomputing, with update, those the mode and filter (four words, network
 * order) select. maximum 0 prunes every expired entry. 1 when something was
 * pruned and at least maximum.
 */
QELBool PRESCstReaderCollator_pruneAndUpdate(PRESCstReaderCollator *self, const QELNtpTime *now, int32_t maximum,
                                             QELBool update, const uint32_t *filter, int32_t mode,
                                             const QELNtpTime *duration, QELBool force, uint32_t *readStateMask,
                                             uint32_t *queryConditionChanges);
/* The instance's expired entries go, oldest first, but never the instance itself. 1 when maximum (not 0) was reached. */
QELBool PRESCstReaderCollator_pruneByInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                              const QELNtpTime *now, uint32_t *queryConditionChanges, int32_t maximum);
/*
 * Makes room for an incoming sample: the oldest of its own instance first,
 * then samples of instances that keep more than one, then any. With batch,
 * or when the instance's oldest entry holds several samples, only samples of
 * that entry go. 1 when exactly wanted samples were dropped.
 */
QELBool PRESCstReaderCollator_dropCollatorEntries(PRESCstReaderCollator *self, uint32_t *readStateMask,
                                                  uint32_t *queryConditionChanges, int32_t *droppedCount,
                                                  const PRESCstReaderCollatorKeyHash *keyHash, int32_t wanted,
                                                  QELBool batch);
/*
 * Returns the entries of a list (linked by their first node) from first (null:
 * the list's first) to its end, taking each out of the writer's ordered
 * entries too when writer is given.
 */
void PRESCstReaderCollator_releaseEntryList(PRESCstReaderCollator *self, REDAInlineList *list,
                                            PRESCstReaderCollatorEntry *first,
                                            PRESCstReaderCollatorRemoteWriterQueue *writer);
/* The instance's not-alive entry leaves the counts and every list; it is returned unless loaned. */
void PRESCstReaderCollator_removeNotAliveSample(PRESCstReaderCollator *self,
                                                PRESCstReaderCollatorInstanceEntry *instance,
                                                uint32_t *queryConditionChanges);
/* Gives one sample's data back to the type plug-in, and the sample to its pool unless it is the entry's own. */
void PRESCstReaderCollator_returnQueueSample(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                             PRESCstReaderCollatorSample *sample);
/* Gives back every sample of an unlinked entry, its signature and the entry. */
void PRESCstReaderCollator_returnCollatorEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry);
/* Removes the instance when it has no writer left (or is disposed with a zero instance autopurge) and no sample. */
void PRESCstReaderCollator_removeInstanceIfUnused(PRESCstReaderCollator *self,
                                                  PRESCstReaderCollatorInstanceEntry *instance);

/*
 * The instance of an entry: the known key record, or the one under the
 * entry's key hash (or secondary key hash, whose key record then lends the
 * entry its key hash), created when missing. With registration the instance
 * gets registered state, its key and the anonymous writer's GUID.
 */
PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_assertInstance(
    PRESCstReaderCollatorKeyedEntry *known, const QELNtpTime *now, PRESCstReaderCollator *self, QELBool *existed,
    QELBool *registered, PRESCstReaderCollatorEntry *entry, const MIGRtpsGuid *anonymousWriterGuid, QELBool doRegister);
/* A new key record and registered instance under the key hash, within the instance limits; null after logging. */
PRESCstReaderCollatorKeyedEntry *
PRESCstReaderCollator_addInstanceEntry(const PRESCstReaderCollatorKeyHash *keyHash, PRESCstReaderCollator *self,
                                       const PRESCstReaderCollatorKeyHash *secondaryKey, QELBool hasData,
                                       const void *userSample, const QELNtpTime *now);
/*
 * The writer leaves the instance. 1 when the instance changed state (its last
 * active writer left). The instance may be removed: do not use it afterwards
 * unless this returned 1.
 */
QELBool PRESCstReaderCollator_removeRemoteWriterInstance(PRESCstReaderCollatorInstanceEntry *instance,
                                                         PRESCstReaderCollator *self,
                                                         PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                         const QELNtpTime *sourceTimestamp, const QELNtpTime *now,
                                                         const QELNtpTime *changeTime, uint32_t *readStateMask,
                                                         uint32_t *queryConditionChanges, const void *signature);
/* Applies an entry's dispose and unregister flags to its instance. writer may be null. */
void PRESCstReaderCollator_handleDisposeUnregisterActions(PRESCstReaderCollator *self, uint32_t *queryConditionChanges,
                                                          PRESCstReaderCollatorInstanceEntry *instance,
                                                          PRESCstReaderCollatorEntry *entry, const QELNtpTime *now,
                                                          const QELNtpTime *changeTime,
                                                          PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                          uint32_t *readStateMask);

/* When the leaving writer owned the instance: re-elected among the rest with a deadline, else no owner. */
void PRESCstReaderCollator_handOverOwnership(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                             const PRESCstReaderCollatorRemoteWriterQueue *writer);

/* Remote writer queues leaving. Results: 1 when an instance became NOT_ALIVE_NO_WRITERS. */
QELBool PRESCstReaderCollator_inactivateRemoteWriterQueue(PRESCstReaderCollator *self,
                                                          PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                          uint32_t *readStateMask, uint32_t *queryConditionChanges,
                                                          const QELNtpTime *receptionTimestamp, const QELNtpTime *now);
/* The queue, its uncommitted entries and its links to instances go; instances change only with toNoWriters. */
QELBool PRESCstReaderCollator_returnRemoteWriterQueue(PRESCstReaderCollator *self,
                                                      PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                      uint32_t *readStateMask, uint32_t *queryConditionChanges,
                                                      const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                      QELBool toNoWriters);
/*
 * Before the queue of a writer that leaves the reader goes: the entries it holds that the writer already counts
 * delivered (received in order, held back by the per-instance limit) become readable, past that limit. 1 when any
 * did.
 */
QELBool PRESCstReaderCollator_commitAcknowledgedEntries(PRESCstReaderCollator *self,
                                                        PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                        const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                        uint32_t *readStateMask, uint32_t *queryConditionChanges);
QELBool PRESCstReaderCollator_returnAllRemoteWriterQueues(PRESCstReaderCollator *self);
void PRESCstReaderCollator_setRemoteWriterLifespan(PRESCstReaderCollator *self,
                                                   PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                   const uint32_t *filter, const QELNtpTime *lifespan,
                                                   const QELNtpTime *now, uint32_t *readStateMask,
                                                   uint32_t *queryConditionChanges);
struct PRESCstReaderCollatorDataLifecycle {
    QELNtpTime autopurgeNoWriterSamplesDelay;
    QELNtpTime autopurgeDisposedSamplesDelay;
    QELNtpTime autopurgeDisposedInstancesDelay;
};
void PRESCstReaderCollator_setReaderDataLifecycle(PRESCstReaderCollator *self,
                                                  const PRESCstReaderCollatorDataLifecycle *lifecycle,
                                                  const QELNtpTime *now, uint32_t *readStateMask,
                                                  uint32_t *queryConditionChanges);

/* Reasons admission and committal report with lost and rejected samples. */
#define PRES_CST_READER_COLLATOR_REJECTED_INSTANCE 1
#define PRES_CST_READER_COLLATOR_REJECTED_SAMPLES 2
#define PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE 3
#define PRES_CST_READER_COLLATOR_REJECTED_REMOTE_WRITER_INSTANCE 5
#define PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER 6
#define PRES_CST_READER_COLLATOR_REJECTED_VIRTUAL_WRITER 7
#define PRES_CST_READER_COLLATOR_REJECTED_INSTANCE_WITHOUT_KEY 10
#define PRES_CST_READER_COLLATOR_LOST_INSTANCE 2
#define PRES_CST_READER_COLLATOR_LOST_REMOTE_WRITER_INSTANCE 3
#define PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET 4
#define PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET 5
#define PRES_CST_READER_COLLATOR_LOST_VIRTUAL_WRITER 7
#define PRES_CST_READER_COLLATOR_LOST_INDEX 11
#define PRES_CST_READER_COLLATOR_LOST_INSTANCE_WITHOUT_KEY 12

/* Why admission could not take an entry now. */
#define PRES_CST_READER_COLLATOR_ADMISSION_LIMIT 1 /* the caller keeps the entry and retries committal */
#define PRES_CST_READER_COLLATOR_ADMISSION_ERROR 2

/* What admission tells its caller; the reasons and the instance are written only with their flag. */
struct PRESCstReaderCollatorAdmission {
    QELBool consumed; /* the caller returns the entry */
    QELBool readable;
    int32_t failureKind;
    QELBool lost;
    int32_t lostReason;
    QELBool rejected;
    int32_t rejectedReason;
    PRESCstReaderCollatorKeyHash rejectedInstance;
    uint32_t readStateMask;
};

/*
 * Admits a committed entry to the polled list under the reader's QoS, or
 * consumes it. writer is null for anonymous data, which names its writer with
 * anonymousWriterGuid. 1 when the entry was dealt with; 0 when it could not
 * be admitted now (see failureKind).
 */
QELBool PRESCstReaderCollator_addCollatorEntryToPolled(
    PRESCstReaderCollator *self, PRESCstReaderCollatorAdmission *admission, PRESCstReaderCollatorEntry *entry,
    PRESCstReaderCollatorRemoteWriterQueue *writer, const MIGRtpsGuid *anonymousWriterGuid,
    const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *queryConditionChanges);
/*
 * Moves the last committed numbers of an entry's virtual writer (and of the
 * remote writer's own, second) up to the numbers given, acknowledging the
 * numbers skipped when the application acknowledges. entry may be null.
 */
void PRESCstReaderCollator_updateLastCommitedSn(const REDASequenceNumber *firstSn,
                                                PRESReaderQueueVirtualWriter *firstWriter, PRESCstReaderCollator *self,
                                                PRESCstReaderCollatorEntry *entry,
                                                PRESCstReaderCollatorInstanceVirtualWriterEntry *firstInstanceEntry,
                                                PRESReaderQueueVirtualWriter *secondWriter,
                                                PRESCstReaderCollatorInstanceVirtualWriterEntry *secondInstanceEntry,
                                                const REDASequenceNumber *secondSn);

/* What committal reports: counts summed over the call, the reasons and instance of the latest event. */
struct PRESCstReaderCollatorCommitCounts {
    int32_t lostCount;
    int32_t lostReason;
    int32_t rejectedCount;
    int32_t rejectedReason;
    PRESCstReaderCollatorKeyHash rejectedInstance;
};

/*
 * Committal of a reliable writer's entries in order. Results: 1 when
 * something became readable. sn (-1, 0xFFFFFFFF) asks commitData for the
 * writer's resolved number; heldCount -1 leaves the writer's charge as it is.
 */
QELBool PRESCstReaderCollator_commitData(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                         PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                         int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                         uint32_t *readStateMask, uint32_t *queryConditionChanges);
/* As commitData, with the writer's missing samples below sn declared lost. */
QELBool PRESCstReaderCollator_lostData(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                       PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                       int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                       uint32_t *readStateMask, uint32_t *queryConditionChanges);
/* Commits (or, with lost, discards) the entries below sn and moves the writer past it. */
QELBool PRESCstReaderCollator_updateRemoteWriterQueueFirstRelevant(
    PRESCstReaderCollator *self, QELBool *stopped, PRESCstReaderCollatorCommitCounts *counts,
    PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn, const QELNtpTime *receptionTimestamp,
    const QELNtpTime *now, QELBool lost, uint32_t *readStateMask, uint32_t *queryConditionChanges);
/* Commits the entries below sn and those that follow it without a gap. */
QELBool PRESCstReaderCollator_commitRemoteWriterQueue(PRESCstReaderCollator *self, QELBool *stopped,
                                                      PRESCstReaderCollatorCommitCounts *counts,
                                                      PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                      const REDASequenceNumber *sn,
                                                      const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                      uint32_t *readStateMask, uint32_t *queryConditionChanges);
/*
 * Whether the coherent set of entry fits the per-instance limit: 1, or 0
 * with why 1 (never) or 2 (not now). following is the entry after it in the
 * writer's entries.
 */
QELBool PRESCstReaderCollator_isSetCommittable(PRESCstReaderCollatorRemoteWriterQueue *writer,
                                               PRESCstReaderCollatorEntry *entry, PRESCstReaderCollator *self,
                                               int32_t *why, PRESCstReaderCollatorEntry *following,
                                               const QELNtpTime *now, uint32_t *queryConditionChanges);
/* Commits again for every writer whose committal stopped. */
QELBool PRESCstReaderCollator_retryCommittal(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                             const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                             uint32_t *readStateMask, uint32_t *queryConditionChanges);

struct COMMENDReceivedSample;

/* Why building a received sample's entries failed. */
#define PRES_CST_READER_COLLATOR_BUILD_VIRTUAL_WRITER_LIMIT 3 /* the sample is counted lost and rejected already */
#define PRES_CST_READER_COLLATOR_BUILD_DECODE 4
#define PRES_CST_READER_COLLATOR_BUILD_OTHER 5
#define PRES_CST_READER_COLLATOR_BUILD_NO_ROOM 6 /* no entry, sample or user sample could be had */

/* Samples that building marked lost and rejected, with the latest reasons and instance. */
struct PRESCstReaderCollatorBuildOutcome {
    QELBool lost;
    int32_t lostReason;
    QELBool rejected;
    int32_t rejectedReason;
    PRESCstReaderCollatorKeyHash rejectedInstance;
};

/*
 * Turns a received DATA or DATA_BATCH into entries appended to entries
 * (linked by their first node). A first pass may build without payloads
 * (storeData 0) and a second store them into the same entries (newEntries 0).
 * newSampleCount (may be null) grows by the samples kept. 1 also when every
 * sample was a duplicate or discarded; 0 after returning every entry.
 */
QELBool PRESCstReaderCollator_storeSampleToEntry(
    int32_t *newSampleCount, REDAInlineList *entries, PRESCstReaderCollator *self, int32_t *reason,
    PRESCstReaderCollatorBuildOutcome *outcome, PRESCstReaderCollatorRemoteWriterQueue *writer,
    const COMMENDReceivedSample *received, const PRESCstReaderCollatorLocalData *local, void *remoteCryptoData,
    int32_t ownershipStrength, QELBool isBatch, QELBool checkDuplicates, QELBool newEntries, QELBool storeData);

/*
 * The samples of entries a first pass built (storeData 0) that take room in the reader: all but those its content
 * filter fails. Samples without a verdict are judged first, their payloads read aside, so that a reader at its
 * samples limit makes no room for a sample its filter drops on admission.
 */
int32_t PRESCstReaderCollator_countSamplesTakingRoom(PRESCstReaderCollator *self, REDAInlineList *entries,
                                                     const COMMENDReceivedSample *received, void *remoteCryptoData,
                                                     QELBool isBatch);
/* Whether the sample has data its reader's content filter failed. */
QELBool PRESCstReaderCollator_failsContentFilter(const PRESCstReaderCollator *self,
                                                 const PRESCstReaderCollatorSample *sample);

/*
 * A received DATA, DATA_BATCH or reassembled DATA_FRAG of a matched writer:
 * stored within the reader's limits, then handed to the reader (best effort)
 * or queued and committed in order (reliable). 1 when the sample was taken
 * care of (also dropped and counted); 0 when it was refused. A builtin
 * reader's local sample comes without a received one.
 */
QELBool PRESCstReaderCollator_newData(
    PRESCstReaderCollator *self, QELBool *dataAvailable, int32_t *lostCount, int32_t *lostReason,
    int32_t *rejectedCount, int32_t *rejectedReason, PRESCstReaderCollatorKeyHash *rejectedInstanceHandle,
    uint32_t *inlineQosMask, PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *firstRelevantSn,
    const REDASequenceNumber *nextFirstRelevantSn, QELBool store, const COMMENDReceivedSample *received,
    const PRESCstReaderCollatorLocalData *local, void *remoteCryptoData, int32_t ownershipStrength,
    int32_t protocolHeldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *readStateMask,
    uint32_t *queryConditionChanges, void *worker);
/* A sample of an anonymous writer: 1 when it became an entry of the reader. */
QELBool PRESCstReaderCollator_newAnonData(PRESCstReaderCollator *self, QELBool *dataAvailable, int32_t *lostCount,
                                          int32_t *lostReason, int32_t *rejectedCount, int32_t *rejectedReason,
                                          PRESCstReaderCollatorKeyHash *rejectedInstanceHandle,
                                          const COMMENDReceivedSample *received, const QELNtpTime *receptionTimestamp,
                                          const QELNtpTime *now, uint32_t *readStateMask,
                                          uint32_t *queryConditionChanges, void *worker);

/* What a local sample says of its instance. */
#define PRES_CST_READER_COLLATOR_ADD_DATA 0
#define PRES_CST_READER_COLLATOR_ADD_DISPOSE 1
#define PRES_CST_READER_COLLATOR_ADD_UNREGISTER 2

/*
 * A locally made sample, dispose or unregister of the instance of keyHash,
 * shown under writerGuid. 1 when it was taken care of (added, dropped by a
 * rule of the reader, or a change of an instance that is not alive); 0 on
 * failure or rejection for lack of resources.
 */
QELBool PRESCstReaderCollator_addSample(PRESCstReaderCollator *self, QELBool *dataAvailable, QELBool *lostFlag,
                                        int32_t *lostReason, QELBool *rejectedFlag, int32_t *rejectedReason,
                                        PRESCstReaderCollatorKeyHash *rejectedInstanceHandle,
                                        PRESPsReaderQueueCopySampleFunction copy, const void *source,
                                        void *copyParameter, const MIGRtpsGuid *writerGuid,
                                        const PRESCstReaderCollatorKeyHash *keyHash, const QELNtpTime *sourceTimestamp,
                                        int32_t kind, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                        uint32_t *readStateMask, uint32_t *queryConditionChanges, void *worker);

/* An instance handle that names no instance of the queue; an index that announced samples it did not hold. */
#define PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE 0x20d1009
#define PRES_CST_READER_COLLATOR_STATUS_INCONSISTENT PRES_PS_READER_QUEUE_STATUS_INCONSISTENT

/*
 * Lends the selected samples: their user samples and information records are
 * appended to the arrays from *dataCount on (arrays taken from the queue's
 * pool when the caller's are null). A query-condition slot of -1 and no
 * index condition select by the masks alone. 1 when the call completed, also
 * with nothing selected.
 */
QELBool PRESCstReaderCollator_readOrTake(PRESCstReaderCollator *self, void *worker, void ***dataArray,
                                         int32_t *dataCount, PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount,
                                         int32_t *status, int32_t *instanceStatus, int32_t maxSamples,
                                         const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                         uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                         int32_t queryConditionSlot,
                                         const PRESReaderQueueIndexCondition *indexCondition, QELBool take,
                                         uint32_t *readStateMask, uint32_t *queryConditionChanges);
/* Ends the loans of the records of this queue in the array and gives the records back; others are left alone. */
void PRESCstReaderCollator_finish(PRESCstReaderCollator *self, void **dataArray, int32_t dataCount,
                                  PRESReaderQueueSampleInfo **infoArray, int32_t infoCount, uint32_t *readStateMask,
                                  void *worker);

/* readOrTake of every instance (read, take) or of one (readInstance, takeInstance). */
QELBool PRESCstReaderCollator_read(PRESCstReaderCollator *self, void *worker, void ***dataArray, int32_t *dataCount,
                                   PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                   int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                                   uint32_t instanceStateMask, int32_t queryConditionSlot,
                                   const PRESReaderQueueIndexCondition *indexCondition, uint32_t *readStateMask,
                                   uint32_t *queryConditionChanges);
QELBool PRESCstReaderCollator_take(PRESCstReaderCollator *self, void *worker, void ***dataArray, int32_t *dataCount,
                                   PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                   int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                                   uint32_t instanceStateMask, int32_t queryConditionSlot,
                                   const PRESReaderQueueIndexCondition *indexCondition, uint32_t *readStateMask,
                                   uint32_t *queryConditionChanges);
QELBool PRESCstReaderCollator_readInstance(PRESCstReaderCollator *self, void *worker, void ***dataArray,
                                           int32_t *dataCount, PRESReaderQueueSampleInfo ***infoArray,
                                           int32_t *infoCount, int32_t *status, int32_t *instanceStatus,
                                           int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                           uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                           int32_t queryConditionSlot, uint32_t *readStateMask,
                                           uint32_t *queryConditionChanges);
QELBool PRESCstReaderCollator_takeInstance(PRESCstReaderCollator *self, void *worker, void ***dataArray,
                                           int32_t *dataCount, PRESReaderQueueSampleInfo ***infoArray,
                                           int32_t *infoCount, int32_t *status, int32_t *instanceStatus,
                                           int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                           uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                           int32_t queryConditionSlot, uint32_t *readStateMask,
                                           uint32_t *queryConditionChanges);

/*
 * The virtual writer queue (availability mode 2): a committed entry waits
 * there as one copy of its virtual sample, and virtual samples are admitted
 * in virtual order, the last arrival first so that earlier copies fall to the
 * duplicate filter. The entry is still in the writer's waiting entries on
 * entry; consumed: it went back to the pool. Always 1.
 */
QELBool PRESCstReaderCollator_addCollatorEntryToVirtualQueue(
    PRESCstReaderCollator *self, QELBool *consumed, QELBool *dataAvailable, PRESCstReaderCollatorCommitCounts *counts,
    const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *readStateMask, uint32_t *changes,
    PRESCstReaderCollatorEntry *entry, PRESCstReaderCollatorRemoteWriterQueue *writer);
/* Commits what the virtual writer may commit now; stopped when admission could not take an entry yet. */
QELBool PRESCstReaderCollator_commitVirtualWriterSamples(PRESCstReaderCollator *self,
                                                         PRESReaderQueueVirtualWriter *virtualWriter, QELBool *stopped,
                                                         PRESCstReaderCollatorCommitCounts *counts,
                                                         const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                         uint32_t *readStateMask, uint32_t *changes);
/*
 * Admits a virtual sample's entries, last arrival first. self may be null
 * (a commit started by another queue of the group): each owner's report then
 * goes to its record in notificationList. A stop leaves the entries not yet
 * admitted in the virtual sample.
 */
QELBool PRESCstReaderCollator_commitVirtualSample(PRESCstReaderCollator *self,
                                                  PRESReaderQueueVirtualSample *virtualSample,
                                                  REDAInlineList *notificationList, QELBool *stopped,
                                                  PRESCstReaderCollatorCommitCounts *counts,
                                                  const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                  uint32_t *readStateMask, uint32_t *changes, int32_t accessScope);
/*
 * A virtual HEARTBEAT of writer with its writer-info list: the writer's
 * records learn what each stream has available and commit what they now
 * may (virtual writers whose commit stopped wait in the pending list).
 * Only in availability mode 2 or with application acknowledgement, else 0;
 * 0 also when the list holds nothing for the writer. newPhysicalWriter may
 * be null. Data-available of the commits.
 */
QELBool PRESCstReaderCollator_newWriterInfo(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                            QELBool *newPhysicalWriter, PRESCstReaderCollatorRemoteWriterQueue *writer,
                                            const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                            uint32_t *readStateMask, uint32_t *changes,
                                            MIGRtpsWriterInfoList *writerInfoList);
/* The retry of the virtual writers whose commit stopped. */
QELBool PRESCstReaderCollator_commitPendingVirtualWriters(PRESCstReaderCollator *self,
                                                          PRESCstReaderCollatorCommitCounts *counts,
                                                          const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                          uint32_t *changes);
/* Gives back the writer's entries still waiting in virtual samples: a released writer leaves none behind. */
void PRESCstReaderCollator_removeWriterFromVirtualSamples(PRESCstReaderCollator *self,
                                                          PRESCstReaderCollatorRemoteWriterQueue *writer);
/*
 * A virtual writer waiting to be purged goes once nothing of the collator names
 * it and no physical writer is left: with it go the instances' records of it.
 */
void PRESCstReaderCollator_purgeVirtualWriterIfUnused(PRESCstReaderCollator *self,
                                                      PRESReaderQueueVirtualWriter *virtualWriter);
/* Unlinks what the collator keeps in a virtual writer list that may outlive it. */
void PRESCstReaderCollator_leaveVirtualWriterList(PRESCstReaderCollator *self);
/* Installs the collator's commit of virtual samples in its virtual writer list. */
void PRESCstReaderCollator_useVirtualWriterList(PRESCstReaderCollator *self);

#endif
