#ifndef QEL_PRES_PARTICIPANT_FILTERSTATUS_H
#define QEL_PRES_PARTICIPANT_FILTERSTATUS_H

#include <stdint.h>

#include "osapi/Types.h"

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
    uint32_t unevaluated;             /* bit i: index i has not evaluated it */
    COMMENDFilterStatusEx *extension; /* null up to 32 indexes */
    uint32_t reserved[2];
};

/*
 * Nothing rejected, everything unevaluated; for more than 32 indexes an
 * extension of N / 32 + 1 pairs is allocated. False when it cannot be.
 * A status that already holds an extension must be finalized first.
 */
QELBool PRESFilterStatus_initialize(PRESFilterStatus *self, int32_t filterIndexCount);
/* Frees the extension. */
void PRESFilterStatus_finalize(PRESFilterStatus *self);

#endif
