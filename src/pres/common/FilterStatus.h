#ifndef QEL_PRES_PARTICIPANT_FILTERSTATUS_H
#define QEL_PRES_PARTICIPANT_FILTERSTATUS_H

#include <stdint.h>

#include "osapi/Types.h"

struct REDAInlineList;

/*
 * The writer-side filter result of one sample for the remote readers, by
 * filter index. It belongs to the publication service's local writers, which
 * sit above the writer history that fills it, so the record lives here, below
 * both.
 *
 * Indexes 0 to 31 are the two words of the record; from 32 on, pair k of the
 * extension holds indexes 32k to 32k + 31, and pair 0 holds {pair count,
 * highest pair in use}.
 */
struct COMMENDFilterStatusEx {
    uint32_t rejected;
    uint32_t unevaluated;
};

struct PRESFilterStatus {
    uint32_t rejected;                /* bit i: index i rejected the sample */
    uint32_t unevaluated;             /* bit i: index i has not evaluated it; a writer's own status: index i is free */
    COMMENDFilterStatusEx *extension; /* null up to 32 indexes */
    /*
     * The two reader lists the protocol services read beside the bits: the filtered readers that passed the sample,
     * and the writer's unfiltered unicast readers while a filtered write is in progress; null otherwise.
     */
    REDAInlineList *passedReaders;
    REDAInlineList *unfilteredReaders;
};

/*
 * Nothing rejected, everything unevaluated; for more than 32 indexes an
 * extension of N / 32 + 1 pairs is allocated. False when it cannot be.
 * A status that already holds an extension must be finalized first.
 */
QELBool PRESFilterStatus_initialize(PRESFilterStatus *self, int32_t filterIndexCount);
/*
 * A writer's status as a bitmap of filter indexes: the extension is made to
 * cover capacity indexes (none up to 32), new pairs start as nothing rejected
 * and every index free, and pair 0 keeps its highest pair in use. False when
 * the array cannot be had; the status is then left as it was.
 */
QELBool PRESFilterStatus_resize(PRESFilterStatus *self, uint32_t capacity);
/* Claims the lowest free index below capacity, or gives INT_MAX when every one is taken. */
uint32_t PRESFilterStatus_takeFreeIndex(PRESFilterStatus *self, uint32_t capacity);
/* Frees the extension. */
void PRESFilterStatus_finalize(PRESFilterStatus *self);

#endif
