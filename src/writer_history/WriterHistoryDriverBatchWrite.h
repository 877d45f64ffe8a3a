#ifndef QEL_WRITER_HISTORY_WRITERHISTORYDRIVERBATCHWRITE_H
#define QEL_WRITER_HISTORY_WRITERHISTORYDRIVERBATCHWRITE_H

/* The batching write path of the driver: samples appended to the open batches of their sessions. */

#include "writer_history/PRESWriterHistoryDriver.h"

/*
 * Appends one sample to the open batch of every session it goes to, opening
 * the batches first when none is. 1 when the sample was batched or dropped
 * (no matching session; a dispose or unregister of a type without key), 0
 * with a reason: 2 out of resources, 6 key hash, 7 timestamp order, 9 the
 * open batch must be flushed first, 10 batch full, else the store's mapped
 * result. flushNeeded: the caller must flush (before retrying, or after this
 * sample). identity receives the sample's identity.
 */
QELBool PRESWriterHistoryDriver_serializeSampleInBatch(
    PRESWriterHistoryDriver *self, int32_t *failReason, HUVA_WriterHistory_SampleIdentity *identity,
    QELBool *flushNeeded, int32_t kind, const QELNtpTime *blockingTime, const MIGRtpsGuid *directedReaderGuid,
    HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo, const void *userData,
    const HUVA_WriterHistory_InstanceHandle *keyHash, const QELNtpTime *sourceTimestamp, int32_t priority,
    int32_t extraStatusBits, const HUVA_WriterHistory_RelatedIdentity *relatedIdentity, REDAWorker *worker);

/* A new group for the sample about to be batched (its target sessions are the driver's), or null after logging. */
PRESWriterHistoryDriverBatchSampleGroup *PRESWriterHistoryDriver_getBatchSampleGroup(
    PRESWriterHistoryDriver *self, const HUVA_WriterHistory_InstanceHandle *keyHash, const void *userData,
    QELBool hasOriginalWriterInfo, QELBool hasRelatedOriginalWriterInfo, QELBool hasSourceGuid,
    QELBool hasRelatedSourceGuid, QELBool hasRelatedReaderGuid, QELBool hasRelatedEpoch, int32_t kind,
    int32_t extraStatusBits);
/* The group, its arrays and key buffers back to their pools (allocated key buffers are freed). */
void PRESWriterHistoryDriver_returnBatchSampleGroup(PRESWriterHistoryDriver *self,
                                                    PRESWriterHistoryDriverBatchSampleGroup *group);

#endif
