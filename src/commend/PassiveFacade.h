#ifndef QEL_COMMEND_PASSIVEFACADE_H
#define QEL_COMMEND_PASSIVEFACADE_H

#include "commend/ActiveFacade.h"
#include "event/PassiveGenerator.h"

/*
 * The protocol engine of a participant without threads of its own: the same
 * parts as the active facade, a passive event generator whose events the
 * caller fires, and no receive threads.
 */
struct COMMENDPassiveFacade {
    COMMENDFacade base;
    COMMENDFacadeProperty property;
};

/* property: the leading part of the active facade's property is all it reads. */
COMMENDPassiveFacade *COMMENDPassiveFacade_new(REDAWorkerFactory *workerFactory, REDADatabase *database,
                                               REDAExclusiveArea *exclusiveArea, QELClock *clock,
                                               QELClock *externalClock, const COMMENDFacadeProperty *property,
                                               QELNetioConfigurator *configurator, REDAWorker *worker);

QELBool COMMENDPassiveFacade_addEntryport(COMMENDFacade *facade, REDAWeakReference *entryportOut,
                                          const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker);
void COMMENDPassiveFacade_removeEntryport(COMMENDFacade *facade, const REDAWeakReference *entryport,
                                          REDAWorker *worker);
QELBool COMMENDPassiveFacade_checkEntryports(COMMENDFacade *facade, QELBool *presentOut,
                                             const REDAWeakReference *pluginHandle, REDAWorker *worker);
void COMMENDPassiveFacade_removeDestination(COMMENDFacade *facade, QELNetioSenderDestinationGroup *group,
                                            const REDAWeakReference *destination, REDAWorker *worker);

/* Shuts down and frees the facade in one call; false, with the facade left as it is, when a step fails. */
QELBool COMMENDPassiveFacade_delete(COMMENDPassiveFacade *self, REDAWorker *worker);

#endif
