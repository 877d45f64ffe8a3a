#ifndef QEL_EVENT_THREADRESOURCES_H
#define QEL_EVENT_THREADRESOURCES_H

#include "osapi/ThreadFactory.h"
#include "osapi/Types.h"
#include "reda/Worker.h"

/*
 * What the objects that run their own threads (active generator, active
 * database, job dispatcher) make and release alike.
 */

/* The given thread factory, or a new default one marked as owned; NULL when that cannot be made. */
QELOsapiThreadFactory *QELEvent_takeThreadFactory(QELOsapiThreadFactory *given, QELBool *owned);
/* Deletes the thread factory when it is owned; leaves it NULL and not owned. */
void QELEvent_releaseThreadFactory(QELOsapiThreadFactory **factory, QELBool *owned);
/* Destroys a thread's worker, then the thread itself; each is left NULL. */
void QELEvent_releaseThread(REDAWorkerFactory *workerFactory, QELOsapiThreadFactory *threadFactory,
                            REDAWorker **worker, QELOsapiThread **thread);

#endif
