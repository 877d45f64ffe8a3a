#ifndef QEL_COMMEND_FRAGMENTEDSAMPLETABLE_H
#define QEL_COMMEND_FRAGMENTEDSAMPLETABLE_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/Buffer.h"
#include "reda/SequenceNumber.h"

struct REDAFastBufferPool;
struct MIGRtpsBitmap;

/* The limits a reader puts on reassembly, shared by all its remote writers' tables. */
struct COMMENDFragmentedSampleTableResourcePoolProperty {
    int32_t initialSamples;
    int32_t maxSamples;                   /* -1: unlimited */
    int32_t maxFragmentedSamplesPerTable;
    int32_t maxFragmentsPerSample;        /* -1: unlimited */
    int32_t maxSampleSize;                /* size of each data buffer, largest accepted sample */
    int32_t sampleParamsSize;             /* -1: parameter buffers come from the heap at their exact size */
    QELBool dynamicSampleSize;            /* data buffers sized per sample; maxSampleSize not enforced */
    const char *name;                     /* owner, for the heap's activity context; null: "unknown" */
};

struct COMMENDFragmentedSampleTableResourcePool {
    COMMENDFragmentedSampleTableResourcePoolProperty property; /* name is the pool's own copy */
    REDAFastBufferPool *sampleInfoNodePool;
    REDAFastBufferPool *bitmapNodePool;
    REDAFastBufferPool *sampleDataPool;
    REDAFastBufferPool *sampleParamsPool; /* null when sampleParamsSize is -1 */
    int32_t tableCount;
    QELBool dataPoolGiven; /* sampleDataPool belongs to the caller */
    /*
     * Samples detached from their tables and not yet given back: a receive thread hands one to the reader with its
     * holds given up, and the reader may be destroyed meanwhile. A pool deleted while some are out is only marked
     * orphaned, and the last one given back deletes it.
     */
    int32_t detachedCount;
    QELBool orphaned;
};

struct COMMENDFragmentedSampleBitmapNode;
struct COMMENDFragmentedSampleEntry;

struct COMMENDFragmentedSampleTable {
    COMMENDFragmentedSampleEntry *sampleFirst; /* newest sequence number */
    COMMENDFragmentedSampleEntry *sampleLast;  /* oldest */
    int32_t sampleListLength;
    COMMENDFragmentedSampleEntry *arrivalFirst; /* created earliest */
    COMMENDFragmentedSampleEntry *arrivalLast;
    int32_t arrivalListLength;
    COMMENDFragmentedSampleTableResourcePool *pool;
    int32_t sampleCount;
    /*
     * The participant whose samples the operations below find and assert: a table may gather the fragments of
     * several participants' writers of one entity id, whose sequence numbers are each their own. Zero for the table
     * of one writer.
     */
    MIGRtpsGuidPrefix source;
};

/* assertSample's reasons. */
#define COMMEND_FRAGMENTED_SAMPLE_REASON_NO_MEMORY 0
#define COMMEND_FRAGMENTED_SAMPLE_REASON_FULL 1
#define COMMEND_FRAGMENTED_SAMPLE_REASON_INCONSISTENT 2
#define COMMEND_FRAGMENTED_SAMPLE_REASON_TOO_MANY_FRAGMENTS 3

COMMENDFragmentedSampleTableResourcePool *COMMENDFragmentedSampleTableResourcePool_new(
    const COMMENDFragmentedSampleTableResourcePoolProperty *property, REDAFastBufferPool *sampleDataPool);
/* Frees the pool only when no table uses it; false otherwise. */
QELBool COMMENDFragmentedSampleTableResourcePool_delete(COMMENDFragmentedSampleTableResourcePool *self);

COMMENDFragmentedSampleTable *COMMENDFragmentedSampleTable_new(COMMENDFragmentedSampleTableResourcePool *pool);
void COMMENDFragmentedSampleTable_delete(COMMENDFragmentedSampleTable *self);

/* Sets the participant whose samples the following operations are about, until it is set again. */
void COMMENDFragmentedSampleTable_setSource(COMMENDFragmentedSampleTable *self, const MIGRtpsGuidPrefix *source);
QELBool COMMENDFragmentedSampleTable_checkSizes(COMMENDFragmentedSampleTable *self, uint32_t sampleSize,
                                                uint16_t fragmentSize, uint16_t fragmentsInSubmessage,
                                                uint32_t firstFragmentNumber);
QELBool COMMENDFragmentedSampleTable_assertSample(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                  uint32_t sampleSize, uint32_t fragmentSize,
                                                  const REDABuffer *parameters, QELBool parametersLittleEndian,
                                                  int32_t *reasonOut);
/*
 * Copies fragments first..first+count-1. The range must lie inside the
 * sample and data must hold every byte of it (the last fragment may be
 * short); otherwise nothing is copied or marked.
 */
QELBool COMMENDFragmentedSampleTable_addFragments(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                  uint32_t firstFragmentNumber, uint32_t fragmentCount,
                                                  const REDABuffer *data, const QELNtpTime *sourceTimestamp);
QELBool COMMENDFragmentedSampleTable_getCompleteSample(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                       REDABuffer *dataOut, QELBool *hasParametersOut,
                                                       REDABuffer *parametersOut, QELBool *parametersLittleEndianOut,
                                                       QELBool *firstFragmentOut, QELNtpTime *firstTimestampOut);
QELBool COMMENDFragmentedSampleTable_removeSample(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                  QELBool returnData);
void COMMENDFragmentedSampleTable_removeSamplesBefore(COMMENDFragmentedSampleTable *self,
                                                      const REDASequenceNumber *sn);
/*
 * Takes the sample's entry out of the table with its buffers, which stay where getCompleteSample pointed: whatever
 * is done to the table afterwards (another receive thread dropping the samples below the window, the writer's
 * removal) leaves them alone. Null when the table holds no such sample. The entry goes back with
 * COMMENDFragmentedSampleTableResourcePool_returnDetachedSample.
 */
COMMENDFragmentedSampleEntry *COMMENDFragmentedSampleTable_detachSample(COMMENDFragmentedSampleTable *self,
                                                                        const REDASequenceNumber *sn);
/* Frees an entry detached from a table of the pool; its data buffer goes back to the pool only with returnData. */
void COMMENDFragmentedSampleTableResourcePool_returnDetachedSample(COMMENDFragmentedSampleTableResourcePool *self,
                                                                   COMMENDFragmentedSampleEntry *entry,
                                                                   QELBool returnData);
/*
 * Removes, with all their buffers, the entries of the present source whose sequence number `settled` tells are
 * settled already (taken whole, or passed by a GAP); the number removed.
 */
int32_t COMMENDFragmentedSampleTable_removeSettledSamples(COMMENDFragmentedSampleTable *self,
                                                          QELBool (*settled)(const REDASequenceNumber *sn,
                                                                             void *parameter),
                                                          void *parameter);
QELBool COMMENDFragmentedSampleTable_getLowestSn(const COMMENDFragmentedSampleTable *self, REDASequenceNumber *snOut);
QELBool COMMENDFragmentedSampleTable_getFirstArrivedSn(const COMMENDFragmentedSampleTable *self,
                                                       REDASequenceNumber *snOut);
/* Removes the entry created earliest, whichever its source, with all its buffers; false when the table is empty. */
QELBool COMMENDFragmentedSampleTable_removeFirstArrived(COMMENDFragmentedSampleTable *self, REDASequenceNumber *snOut);
QELBool COMMENDFragmentedSampleTable_getMissingFragments(COMMENDFragmentedSampleTable *self,
                                                         const REDASequenceNumber *sn, MIGRtpsBitmap *missingOut);
QELBool COMMENDFragmentedSampleTable_getFirstIncompleteSample(COMMENDFragmentedSampleTable *self, QELBool *foundOut,
                                                              REDASequenceNumber *snOut, MIGRtpsBitmap *missingOut);

#endif
