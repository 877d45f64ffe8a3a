#ifndef QEL_PRES_READERQUEUE_PSREADERQUEUEI_H
#define QEL_PRES_READERQUEUE_PSREADERQUEUEI_H

#include "pres/common/FilterSampleInfo.h"
#include "pres/readerqueue/PsReaderQueue.h"

/* What the keyless queue's sources share about taking samples and entries out. */

/* The entry leaves the polled list and the group's order; its counts stay for the caller. */
void PRESPsReaderQueue_unlinkFromPolledList(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry);

/*
 * A sample leaves its entry: the entry's and the queue's read and unread
 * counts, the query conditions (changes may be null) and their filter lists
 * follow.
 */
void PRESPsReaderQueue_unlinkSample(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                    PRESReaderQueueSample *sample, PRESReaderQueueQueryConditionChanges *changes);

/* The not-alive marker goes: its read or unread unit leaves the queue's and the query conditions' counts. */
void PRESPsReaderQueue_removeNotAliveSample(PRESPsReaderQueue *self, PRESReaderQueueQueryConditionChanges *changes);

/*
 * A removed entry nobody holds goes back: its samples leave the writer's
 * count, the read and unread counts and the query conditions (and the indexes
 * when asked). The number of its samples comes back.
 */
int32_t PRESPsReaderQueue_releaseRemovedEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                              QELBool fromIndexes, PRESReaderQueueQueryConditionChanges *changes);

/*
 * An entry leaves the polled list. Its samples stop counting at once; those on loan go back when their loans
 * finish, the others and (when nobody holds it) the entry now. The number of samples given back comes back.
 */
int32_t PRESPsReaderQueue_removeExpiredEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                             PRESReaderQueueQueryConditionChanges *changes);

/* The instance is alive again: the marker goes, the generation that ended is counted, states NEW and ALIVE. */
void PRESPsReaderQueue_revive(PRESPsReaderQueue *self, PRESReaderQueueQueryConditionChanges *changes);

/*
 * The time-based filter: whether a sample of writer (null: unknown) stamped stamp (null: none), judged at now,
 * comes sooner than the minimum separation after the last sample the queue admitted; waited when it was held in its
 * writer's entries before admission.
 */
QELBool PRESPsReaderQueue_isTooSoon(const PRESPsReaderQueue *self, const MIGRtpsGuid *writer, const QELNtpTime *stamp,
                                    QELBool waited, const QELNtpTime *now);
/* The queue admitted a sample of writer (null: unknown) stamped stamp (null: none) at now, waited or not. */
void PRESPsReaderQueue_noteAdmitted(PRESPsReaderQueue *self, const MIGRtpsGuid *writer, const QELNtpTime *stamp,
                                    QELBool waited, const QELNtpTime *now);

/* One more sample held: the cache status's count follows and its peak rises when passed. */
void PRESPsReaderQueue_countCachedSample(PRESPsReaderQueue *self);
/*
 * The queue judges payloads with the reader's serialized evaluation (type kinds that keep serialized samples, or
 * the property asks for it for every type).
 */
QELBool PRESPsReaderQueue_filtersSerializedI(const PRESPsReaderQueue *self);
/* The origin a filter or query condition is told of a sample: its related original writer, source and reader. */
void PRESPsReaderQueue_fillSampleOriginI(PRESFilterSampleInfo *origin, const PRESReaderQueueSample *sample);
/*
 * Judges a sample without a verdict with the reader's content filter on its deserialized data: 1 passes, 2 fails.
 * Samples the filter judges serialized (when they are stored), or cannot judge, keep what they have.
 */
void PRESPsReaderQueue_judgeSample(PRESPsReaderQueue *self, PRESReaderQueueSample *sample);
/*
 * The samples of entries a first pass built (storeData 0) that take room in the queue: all but those its content
 * filter fails. Samples without a verdict are judged first, their payloads read into a plug-in sample given back at
 * once, so that a queue at its samples limit makes no room for a sample its filter drops on admission.
 */
int32_t PRESPsReaderQueue_countSamplesTakingRoom(PRESPsReaderQueue *self, REDAInlineList *entries,
                                                 const COMMENDReceivedSample *received,
                                                 PRESSecurityHandle remoteCryptoData, QELBool isBatch);

/*
 * Acknowledges the numbers after last and before end (through end when
 * inclusive) in the virtual writer; nothing for an empty range. A failure is
 * logged with what.
 */
void PRESPsReaderQueue_acknowledgeGap(PRESPsReaderQueue *self, PRESReaderQueueVirtualWriter *virtualWriter,
                                      const REDASequenceNumber &last, const REDASequenceNumber &end, QELBool inclusive,
                                      const char *what);

/* Counts add up; the reasons of what was counted are the latest. */
void PRESPsReaderQueue_addCommitResult(PRESPsReaderQueueCommitResult *result, int32_t lostCount, int32_t lostReason,
                                       int32_t rejectedCount, int32_t rejectedReason);

/*
 * Whether a reliable writer's entry is the number its walk would commit first, with nothing waiting in its list
 * and its coherent set complete: it may then skip the waiting list. commitAwaitedEntry commits such an entry,
 * out of every list, as the walk would have, and moves the writer's first relevant number past it.
 */
QELBool PRESPsReaderQueue_isAwaitedEntry(const PRESPsReaderQueue *self,
                                         const PRESPsReaderQueueRemoteWriterQueue *writer,
                                         const PRESPsReaderQueueEntry *entry, const REDASequenceNumber *sn);
QELBool PRESPsReaderQueue_commitAwaitedEntry(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                             PRESPsReaderQueueRemoteWriterQueue *writer, PRESPsReaderQueueEntry *entry,
                                             const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                             PRESReaderQueueQueryConditionChanges *changes);

/* The queue's notification record is cleared, and the list it uses learns how to commit its virtual samples. */
void PRESPsReaderQueue_useVirtualWriterList(PRESPsReaderQueue *self);

/* The writer's entries waiting in the virtual writer's samples go back; samples left empty go too. */
void PRESPsReaderQueue_removeWriterFromVirtualSamples(PRESPsReaderQueue *self,
                                                      PRESPsReaderQueueRemoteWriterQueue *writer,
                                                      PRESReaderQueueVirtualWriter *virtualWriter);

#endif
