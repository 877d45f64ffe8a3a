#ifndef QEL_PRES_PSSERVICE_PSGROUPACCESS_H
#define QEL_PRES_PSSERVICE_PSGROUPACCESS_H

#include "pres/psservice/PsService.h"
#include "pres/readerqueue/GroupSampleList.h"

/*
 * How publishers and subscribers reach their groups: the group record's exclusive area with a lock and unlock of
 * it, and the iteration over the group's writers or readers. An iterator is the worker's cursor on the endpoint
 * table; the group stays locked from begin to end. State masks use the standard's bits (-1 any).
 */
REDAExclusiveArea *PRESPsReaderGroup_getEA(PRESPsGroupEntity *group, REDAWorker *worker);
REDAExclusiveArea *PRESPsWriterGroup_getEA(PRESPsGroupEntity *group, REDAWorker *worker);
QELBool PRESPsReaderGroup_lock(PRESPsGroupEntity *group, REDAWorker *worker);
QELBool PRESPsWriterGroup_lock(PRESPsGroupEntity *group, REDAWorker *worker);
/* 1 also when the group's area cannot be found any more. */
QELBool PRESPsReaderGroup_unlock(PRESPsGroupEntity *group, REDAWorker *worker);
QELBool PRESPsWriterGroup_unlock(PRESPsGroupEntity *group, REDAWorker *worker);

/*
 * A subscriber's iteration: the worker's cursor on the reader table, or, under ordered group access (GROUP scope or
 * higher with ordered access) while the subscriber holds samples, the worker's walk of those samples in the order
 * they became available, returning each reader once per run of its consecutive samples.
 */
struct PRESPsReaderGroupIterator {
    REDACursor *cursor;
    PRESPsReaderQueueGroupSampleIterator *samples;
    PRESReaderQueueGroupNode *savedPosition; /* where the walk stood at the beginning, for its end */
};

/* A cursor before the group's first endpoint record; count (may be null) the group's endpoint count. */
REDACursor *PRESPsReaderGroup_getPsReaders(PRESPsGroupEntity *group, int32_t *count, REDAWorker *worker);
REDACursor *PRESPsWriterGroup_getPsWriters(PRESPsGroupEntity *group, int32_t *count, REDAWorker *worker);
/* count: the endpoint count, or the number of reader runs of a positioned ordered walk (0 when not positioned). */
QELBool PRESPsReaderGroup_beginGetPsReaders(PRESPsGroupEntity *group, PRESPsReaderGroupIterator *iterator,
                                            int32_t *count, REDAWorker *worker);
QELBool PRESPsWriterGroup_beginGetPsWriters(PRESPsGroupEntity *group, REDACursor **iterator, int32_t *count,
                                            REDAWorker *worker);
/*
 * The next endpoint of the group, whatever its state; none at the end (reason 0x20d1000, the next call starts again)
 * or on a failure (0x20d1001). With onlyWithData a reader is returned only when enabled and, refreshed, holding
 * samples in the asked states.
 */
PRESLocalEndpoint *PRESPsReaderGroup_getNextPsReader(PRESPsGroupEntity *group, int32_t *failReason,
                                                     PRESPsReaderGroupIterator *iterator, QELBool onlyWithData,
                                                     int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                                     REDAWorker *worker);
PRESLocalEndpoint *PRESPsWriterGroup_getNextPsWriter(PRESPsGroupEntity *group, int32_t *failReason,
                                                     REDACursor *iterator, REDAWorker *worker);
QELBool PRESPsReaderGroup_endGetPsReaders(PRESPsGroupEntity *group, PRESPsReaderGroupIterator *iterator,
                                          REDAWorker *worker);
QELBool PRESPsWriterGroup_endGetPsWriters(PRESPsGroupEntity *group, REDACursor *iterator, REDAWorker *worker);

/* 0x4 when the enabled subscriber has data on readers pending, else 0; nothing is cleared. */
uint32_t PRESPsReaderGroup_getStatusChange(PRESPsGroupEntity *group, REDAWorker *worker);
/* Posts the event that calls the data-available listeners of the subscriber's readers. */
QELBool PRESPsReaderGroup_notifyPsReaders(PRESPsGroupEntity *group);

#endif
