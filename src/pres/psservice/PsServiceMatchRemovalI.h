#ifndef QEL_PRES_PSSERVICE_PSSERVICEMATCHREMOVALI_H
#define QEL_PRES_PSSERVICE_PSSERVICEMATCHREMOVALI_H

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"

/*
 * Ending and deleting match records whose remote endpoint went: the cursors a
 * removal walk holds and the one-record steps the walks share. The match
 * tables are locked by the walk; each step opens the local endpoint's area.
 */
struct PRESPsServiceMatchRemoval {
    PRESPsService *self;
    REDAWorker *worker;
    REDACursor *writers;       /* "pres psWriter" */
    REDACursor *writerMatches; /* "pres writer matching remote reader", locked */
    REDACursor *readers;       /* "pres psReader" */
    REDACursor *readerMatches; /* "pres reader matching remote writer", locked */
};

/*
 * The writer-side record under writerMatches: out of the writer services for each channel the pair takes, then
 * (unless the writer is being deleted, which keeps the record for its own destruction) its filter state, security
 * and record go and an ended reported pair is reported. A record whose writer is gone is removed quietly. False
 * after a logged failure.
 */
bool PRESPsService_removeWriterMatchRecordI(PRESPsServiceMatchRemoval *removal, const PRESPsServiceMatchKey &key);

/* The key just after key in the match tables' order; false when there is none. */
bool PRESPsService_nextMatchKeyI(PRESPsServiceMatchKey *key);

/*
 * Deletes every record of the locked remote table (writers or readers) whose object id is objectId, of any
 * participant, with what it holds in the service. False after a logged failure.
 */
bool PRESPsService_removeRemoteEndpointsWithObjectIdI(PRESPsService *self, REDACursor *cursor, bool writer,
                                                      uint32_t objectId, REDAWorker *worker);

#endif
