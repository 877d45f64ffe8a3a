#ifndef QEL_PRES_READERQUEUE_VIRTUALREADERODBC_H
#define QEL_PRES_READERQUEUE_VIRTUALREADERODBC_H

#include "pres/readerqueue/VirtualWriterList.h"

/* The per-instance state a queue keeps durable: key hash and last source timestamp. */
struct PRESReaderQueueVirtualReaderInstanceEntry {
    unsigned char keyHash[16];
    uint32_t keyHashLength; /* 0 asks a restore for the highest timestamp of all instances */
    QELNtpTime sourceTimestamp;
};

/*
 * A virtual reader's durable state in its database connection's tables: one
 * row per virtual writer (and instance) in "RS" + suffix, one per instance in
 * "RI" + suffix when the destination order is by source timestamp. Every
 * statement is prepared once at set-up; an operation fills the list's
 * parameter buffers and executes.
 */
QELBool PRESReaderQueueVirtualReader_initializeOdbc(PRESReaderQueueVirtualReader *self);
void PRESReaderQueueVirtualReader_finalizeOdbc(PRESReaderQueueVirtualReader *self);
QELBool PRESReaderQueueVirtualReader_isOdbcEnabled(const PRESReaderQueueVirtualReader *self);
QELBool PRESReaderQueueVirtualReader_restore(PRESReaderQueueVirtualReader *self);
/* update 0 inserts the row; 1 updates it, every checkpoint-frequency-th time. */
QELBool PRESReaderQueueVirtualReader_persistVirtualWriter(PRESReaderQueueVirtualReader *self,
                                                          PRESReaderQueueVirtualWriter *virtualWriter, QELBool update);
QELBool PRESReaderQueueVirtualReader_restoreVirtualWriter(PRESReaderQueueVirtualReader *self,
                                                          PRESReaderQueueVirtualWriter *virtualWriter, QELBool *found);
QELBool PRESReaderQueueVirtualReader_persistInstanceEntry(
    PRESReaderQueueVirtualReader *self, const PRESReaderQueueVirtualReaderInstanceEntry *instanceEntry, QELBool update);
/*
 * The level a caller logs a failed write of the state at: an error for the first database failure in a row, the
 * status level for the ones that follow it before the state is written or read again.
 */
uint32_t PRESReaderQueueVirtualReader_persistFailureLevel(const PRESReaderQueueVirtualReader *self);
QELBool PRESReaderQueueVirtualReader_restoreInstanceEntry(PRESReaderQueueVirtualReader *self,
                                                          PRESReaderQueueVirtualReaderInstanceEntry *instanceEntry,
                                                          QELBool *found);
/*
 * Rebuilds a writer's acknowledged intervals from a stored interval column,
 * which may hold anything: lengths that are not whole 16-octet records, or
 * reversed or overlapping intervals, fail without touching the writer.
 */
QELBool PRESReaderQueueVirtualReader_restoreIntervals(PRESReaderQueueVirtualWriter *virtualWriter,
                                                      const unsigned char *column, int64_t length);

#endif
