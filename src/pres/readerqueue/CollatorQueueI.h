#ifndef QEL_PRES_READERQUEUE_COLLATORQUEUEI_H
#define QEL_PRES_READERQUEUE_COLLATORQUEUEI_H

#include "pres/readerqueue/CollatorQueue.h"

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
/* The sample leaves the sample indexes, when the queue keeps any. */
void PRESCstReaderCollator_leaveIndexes(PRESCstReaderCollator *self, PRESCstReaderCollatorSample *sample);

#endif
