#ifndef QEL_COMMEND_ACTIVEFACADEI_H
#define QEL_COMMEND_ACTIVEFACADEI_H

#include "commend/ActiveFacade.h"
#include "commend/CommendLogI.h"

/* The state word is read by receive threads without a lock. */
inline int32_t COMMENDActiveFacade_loadState(const COMMENDActiveFacade *self)
{
    return __atomic_load_n(&self->state, __ATOMIC_SEQ_CST);
}

inline void COMMENDActiveFacade_storeState(COMMENDActiveFacade *self, int32_t state)
{
    __atomic_store_n(&self->state, state, __ATOMIC_SEQ_CST);
}

/* The two counts, changed under the facade's mutex; false when the mutex failed. */
QELBool COMMENDActiveFacade_changeThreadCount(COMMENDActiveFacade *self, int32_t change);
QELBool COMMENDActiveFacade_changeActiveObjectCount(COMMENDActiveFacade *self, int32_t change);
/* Reads a count under the mutex; false when the mutex failed. */
QELBool COMMENDActiveFacade_readCount(COMMENDActiveFacade *self, const int32_t *count, int32_t *valueOut);

/* Lets the database's clean-up thread finalize what was removed without waiting for its period. */
QELBool COMMENDActiveFacade_wakeupCleanup(COMMENDActiveFacade *self);

/* Creates the "RCV" table and its two cursor registrations; false after logging. */
QELBool COMMENDActiveFacade_createThreadTable(COMMENDActiveFacade *self, REDAWorker *worker);

void *COMMENDActiveFacadeReceiver_loop(void *loopData);

#endif
