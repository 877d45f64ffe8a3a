#ifndef QEL_PRES_READERQUEUE_COLLATORQUEUEI_H
#define QEL_PRES_READERQUEUE_COLLATORQUEUEI_H

#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"

/* What pruning and dropping share about taking entries and samples out. */

/* The sample leaves the query-condition counts and filter lists, when any condition is installed. */
void PRESCstReaderCollator_leaveQueryConditions(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                                PRESCstReaderCollatorSample *sample, uint32_t *changes);
/*
 * The entry leaves the read and query conditions, its instance (history
 * count included), the polled list and the group's order, and is marked
 * removed; its samples and the instance's sample counts stay for the caller.
 */
void PRESCstReaderCollator_unlinkPolledEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                             uint32_t *changes);
/*
 * One sample with data leaves its polled entry, the counts and the indexes;
 * 1 when it went back to the pool (not on loan).
 */
int32_t PRESCstReaderCollator_dropPolledSample(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                               PRESCstReaderCollatorSample *sample, uint32_t *changes);
/*
 * Points data's stream at the received sample's inline QoS and, with self,
 * the collator's streams at its payload and batch information.
 */
void PRESCstReaderCollator_setReceivedStreams(PRESCstReaderCollator *self, PRESCstReaderCollatorReceivedData *data,
                                              QELCdrStream *inlineQos, const COMMENDReceivedSample *received,
                                              QELBool isBatch);
/*
 * The entry joins the end of the polled list with the next reception number
 * (the caller advances the counter), and becomes the first unread entry of
 * the queue and of its instance when they have none.
 */
void PRESCstReaderCollator_linkPolledEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                           PRESCstReaderCollatorInstanceEntry *instance);
/* The instance comes back to life: its not-alive entry goes, its generation moves on, its counts to NEW, ALIVE. */
void PRESCstReaderCollator_reviveInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                          uint32_t *queryConditionChanges, const char *transition);
/* The key hash as four words read in network order: the filter that restricts pruning to one instance. */
void PRESCstReaderCollator_keyHashFilter(uint32_t *filter, const PRESCstReaderCollatorStoredKeyHash &key);
/*
 * An expired entry leaves every list; what is not on loan goes back, and with
 * removeUnused its instance when nothing keeps it. The samples returned.
 */
int32_t PRESCstReaderCollator_removeExpiredEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                                 uint32_t *changes, QELBool removeUnused);
/* The first sample of a received DATA's entry takes its numbers, time and related identities. */
void PRESCstReaderCollator_fillReceivedSample(PRESCstReaderCollatorEntry *entry, const COMMENDReceivedSample *received);
/*
 * Whether a reliable writer's entry is the number its walk would commit first, with nothing waiting in its list
 * and no coherent access: it may then skip the waiting list. commitAwaitedEntry commits such an entry, out of every
 * list, as the walk would have: one that admission takes later is filed in the list (false, logged, when it cannot
 * be, the entry left to the caller), and the writer's numbers move past it.
 */
QELBool PRESCstReaderCollator_isAwaitedEntry(const PRESCstReaderCollator *self,
                                             const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                             const PRESCstReaderCollatorEntry *entry, const REDASequenceNumber *sn);
QELBool PRESCstReaderCollator_commitAwaitedEntry(PRESCstReaderCollator *self, QELBool *available, QELBool *stopped,
                                                 PRESCstReaderCollatorCommitCounts *counts,
                                                 PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                 PRESCstReaderCollatorEntry *entry,
                                                 const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                 uint32_t *queryConditionChanges);
/* The writer joins the retry list when a committal stopped and leaves it when none did. */
void PRESCstReaderCollator_fileForRetry(PRESCstReaderCollator *self, PRESCstReaderCollatorRemoteWriterQueue *writer,
                                        QELBool stopped);
/* The durable reader state that keeps instances' last source times, or null when the queue keeps none. */
PRESReaderQueueVirtualReader *PRESCstReaderCollator_instanceStateReader(const PRESCstReaderCollator *self);
/* The stored record of an instance: its key hash and last source time. */
void PRESCstReaderCollator_instanceStateRecord(PRESReaderQueueVirtualReaderInstanceEntry *stored,
                                               const PRESCstReaderCollatorKeyedEntry *keyedEntry);
/* The sample leaves the sample indexes, when the queue keeps any. */
void PRESCstReaderCollator_leaveIndexes(PRESCstReaderCollator *self, PRESCstReaderCollatorSample *sample);

#endif
