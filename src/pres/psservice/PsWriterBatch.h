#ifndef QEL_PRES_PSSERVICE_PSWRITERBATCH_H
#define QEL_PRES_PSSERVICE_PSWRITERBATCH_H

#include <stdint.h>

#include "event/Generator.h"
#include "pres/psservice/PsWriterI.h"
#include "reda/WeakReference.h"
#include "reda/Worker.h"

struct PRESLocalEndpoint;
struct PRESPsService;
struct PRESPsWriter;
struct PRESWriterHistoryDriver;
struct REDACursor;

/* Kinds of a batched sample. */
#define PRES_PS_WRITER_BATCH_KIND_WRITE 0
#define PRES_PS_WRITER_BATCH_KIND_UNREGISTER 1
#define PRES_PS_WRITER_BATCH_KIND_DISPOSE 2
#define PRES_PS_WRITER_BATCH_KIND_DISPOSE_UNREGISTER 3

/* The flush event's data on the writer group's batch thread; the writer identifies a pending event. */
struct PRESPsWriterFlushEvent {
    REDAWeakReference writer;
    PRESPsService *service;
};

/*
 * Serializes one sample of a batching writer into its open batch, flushing the batch when the history driver asks.
 * A driver given (the one the endpoint caches for writers without thread-safe write) lets a sample go into an open
 * batch without the writer's area; every other sample takes it. True when the sample went into a batch.
 */
QELBool PRESPsWriter_writeBatchInternal(PRESLocalEndpoint *endpoint, int32_t *failReason, int32_t kind,
                                        int32_t historyValue, const uint8_t *keyHash,
                                        const HUVA_WriterHistory_SampleIdentity *identity, const void *sample,
                                        PRESWriterHistoryDriver *driver, PRESPsWriteParams *params, REDAWorker *worker);
/*
 * Whether the writer's samples go into batches (as configured, or turned on by turbo mode): such a writer writes and
 * disposes through PRESPsWriter_writeBatchInternal. Fixed once the writer is enabled.
 */
QELBool PRESPsWriter_isBatchingI(PRESLocalEndpoint *endpoint);
/* The same for a caller that holds the writer's area on its cursor (the destruction of a writer); never blocks. */
QELBool PRESPsWriter_writeBatchWithCursor(int32_t *failReason, PRESPsService *service, int32_t kind,
                                          int32_t historyValue, const uint8_t *keyHash,
                                          const HUVA_WriterHistory_SampleIdentity *identity,
                                          const HUVA_WriterHistory_SampleIdentity *relatedIdentity, const void *sample,
                                          const HUVA_WriterHistory_InstanceHandle *handle, const QELNtpTime *timestamp,
                                          REDACursor *cursor, PRESPsWriter *writer, const QELNtpTime *start,
                                          uint32_t historyWord, PRESPsWriteParams *params, REDAWorker *worker);
/*
 * Closes the open batches, adds them to the history and hands them to the protocol writers, blocking for room when
 * allowed. With re-arm the flush event moves to an infinite time. The cursor holds the writer's area.
 */
QELBool PRESPsWriter_flushBatchWithCursor(int32_t *failReason, PRESPsService *service, PRESPsWriter *writer,
                                          REDACursor *cursor, QELBool mayBlock, QELBool rearm, const QELNtpTime *start,
                                          REDAWorker *worker);
/* The application's flush: takes the writer's area itself. */
QELBool PRESPsWriter_flushBatchInternal(PRESLocalEndpoint *endpoint, int32_t *failReason, QELBool mayBlock,
                                        REDAWorker *worker);
/* The flush event: flushes a batch max_flush_delay after its first sample; always posted again. */
int32_t PRESPsWriter_onFlushBatch(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                  const QELNtpTime *now, const QELNtpTime *time, const QELNtpTime *snooze,
                                  void *storage, REDAWorker *worker);

#endif
