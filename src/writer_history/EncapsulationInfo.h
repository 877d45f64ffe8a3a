#ifndef QEL_WRITER_HISTORY_ENCAPSULATIONINFO_H
#define QEL_WRITER_HISTORY_ENCAPSULATIONINFO_H

#include <stdint.h>

/*
 * A data representation of a writer: its CDR encapsulation id, and non-zero
 * disabled when no payload is made for it. The publication writer hands the
 * same array to its writer-history driver and to its protocol writer, so
 * both must read it with one layout; an encapsulation is enabled unless the
 * writer says otherwise.
 */
struct QELEncapsulationInfo {
    uint16_t encapsulationId;
    int32_t disabled = 0;
    /* How the serialized-sample buffers of this encapsulation are managed; 0 unless the writer's properties say. */
    int32_t lazyGet = 0;         /* a buffer is taken from the pool only when needed */
    int32_t immediateReturn = 0; /* a buffer goes back as soon as its sample is sent */
    int32_t zeroCopy = 0;
};

#endif
