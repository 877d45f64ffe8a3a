#ifndef QEL_PRES_PSSERVICE_PSWRITERLISTENERSI_H
#define QEL_PRES_PSSERVICE_PSWRITERLISTENERSI_H

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsWriterListeners.h"

/* What the writer callbacks share inside the service folder. */

/* The service of a protocol listener record: its parameter. */
inline PRESPsService *PRESPsService_ofListenerI(void *parameter)
{
    return static_cast<PRESPsService *>(parameter);
}

/*
 * The common frame's first steps: the worker's cursor `which` on "pres psWriter" started, moved to the writer's
 * record and its area taken, the writer enabled. Null after logging the failing step (the cursor finished); the
 * caller finishes *cursorOut otherwise.
 */
PRESPsWriter *PRESPsService_openWriterI(PRESPsService *self, int32_t which, const REDAWeakReference *writer,
                                        REDACursor **cursorOut, REDAWorker *worker);

/* The non-reclaimable counts {history, largest session}; zeros when the history cannot tell. */
void PRESPsWriter_getNonReclaimableCountsI(PRESPsWriter *writer, int32_t counts[2]);

/*
 * Delivers one of the writer's event bits (0x10000, 0x20000, 0x40000, 0x80000) by the listener levels: the writer's
 * listener, the group's copy, the service listener's writer part. call receives the chosen listener; nothing is
 * counted. True when a listener was called.
 */
bool PRESPsService_deliverWriterEventI(PRESPsService *self, const PRESPsWriter *writer, uint32_t bit,
                                       void (*call)(PRESPsWriterListener *listener, void *argument), void *argument);
/* The service listener's writer part: the record holds a reader listener (nine operations) then a writer listener. */
PRESPsWriterListener *PRESPsService_getServiceWriterListenerI(const PRESPsService *self);

/* Posts the reliable-queue status event of the writer at time zero, replacing a pending one of the same writer. */
bool PRESPsService_postReliableQueueStatusEventI(PRESPsService *self, const PRESPsWriter *writer, int32_t level);

#endif
