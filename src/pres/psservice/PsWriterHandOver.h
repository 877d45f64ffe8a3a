#ifndef QEL_PRES_PSSERVICE_PSWRITERHANDOVER_H
#define QEL_PRES_PSSERVICE_PSWRITERHANDOVER_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "reda/SequenceNumber.h"
#include "reda/Worker.h"

struct HUVA_WriterHistory_Sample;
struct HUVA_WriterHistory_SampleIdentity;
struct PRESPsService;
struct PRESPsWriter;

/*
 * What a history add returns, indexed by returned sample: its session's first available and second sequence
 * numbers, the history sample and its session. A writer with one session keeps one entry of each inline.
 */
struct PRESPsWriterAddOutputs {
    int32_t capacity; /* entries of each array; 0 until set up */
    REDASequenceNumber *firstAvailableSns;
    REDASequenceNumber *secondSns;
    HUVA_WriterHistory_Sample **samples;
    int32_t *sessionIndexes;
    int32_t count; /* valid entries after the latest add */
    REDASequenceNumber inlineFirstAvailableSn;
    REDASequenceNumber inlineSecondSn;
    HUVA_WriterHistory_Sample *inlineSample;
    int32_t inlineSessionIndex;
};
/* Room for `entries` returned samples: the inline entries for one, heap arrays for more; false without memory. */
bool PRESPsWriterAddOutputs_ensureI(PRESPsWriterAddOutputs *self, int32_t entries);
/* Frees the heap arrays. */
void PRESPsWriterAddOutputs_finalizeI(PRESPsWriterAddOutputs *self);

/*
 * Hands returned sample `index` of the latest add to the writer's protocol writers; firstUnackedSn receives the
 * reliable writer's first unacknowledged sequence number (zero when it reports none).
 */
QELBool PRESPsWriter_writeCommend(PRESPsWriter *writer, int32_t index, PRESPsService *service,
                                  REDASequenceNumber *firstUnackedSn, QELBool applyFilterResult,
                                  const QELNtpTime *remainingBlockingTime, const QELNtpTime *now, REDAWorker *worker);
/* The history's first unacknowledged sequence number of a session moves; the driver's result. */
QELBool PRESPsWriter_updateFirstUnackedSn(PRESPsService *service, int32_t changeArgument, PRESPsWriter *writer,
                                          const REDASequenceNumber *firstUnackedSn, int32_t session,
                                          int32_t changeArgument2, int32_t changeArgument3, REDAWorker *worker);

/*
 * The identity a sample of the writer carries: under a publisher with GROUP access scope (not a persistence
 * service's) the publisher's next group identity, taking a zero-GUID caller identity's sequence number when known;
 * otherwise the caller's. storage receives an identity made here.
 */
const HUVA_WriterHistory_SampleIdentity *PRESPsWriter_groupIdentityI(PRESPsWriter *writer,
                                                                     const HUVA_WriterHistory_SampleIdentity *caller,
                                                                     HUVA_WriterHistory_SampleIdentity *storage);

#endif
