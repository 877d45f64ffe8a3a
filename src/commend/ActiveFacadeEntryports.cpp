#include "commend/ActiveFacadeI.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ACTIVE_FACADE);

/*
 * The facade operations the services call for entry ports and destinations:
 * each lets the clean-up thread finalize at once what the change released.
 */

namespace {

const char *workerName(REDAWorker *worker)
{
    const char *name = worker != nullptr ? REDAWorker_getName(worker) : nullptr;
    return name != nullptr ? name : "";
}

void wakeupCleanup(COMMENDActiveFacade *self)
{
    if (!COMMENDActiveFacade_wakeupCleanup(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "wake up db");
    }
}

} // namespace

QELBool COMMENDActiveFacade_addEntryport(COMMENDFacade *facade, REDAWeakReference *entryportOut,
                                         const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker)
{
    COMMENDActiveFacade *self = (COMMENDActiveFacade *)facade;
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, facade->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_WORKER_EA_s, workerName(worker));
        return QEL_FALSE;
    }
    QELBool result = QEL_FALSE;
    if (COMMENDActiveFacade_loadState(self) != COMMEND_ACTIVE_FACADE_STATE_RUNNING) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
    } else if (QELNetioReceiver_addEntryport(facade->receiver, entryportOut, locatorInfo, worker)) {
        /* One thread per receive resource: a new resource brings its thread. */
        const int32_t resources = QELNetioReceiver_getEntryportCount(facade->receiver, worker);
        result = resources >= 0 && COMMENDActiveFacade_addReceiverThread(self, resources, worker) >= resources;
        if (!result) {
            /*
             * Told of the failure, the caller never removes the port: left in place it would stay bound, unserved,
             * and keep its owner waiting for its release until the facade shuts down.
             */
            QELNetioReceiver_removeEntryport(facade->receiver, entryportOut, worker);
            *entryportOut = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
        }
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, facade->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_WORKER_EA_s, workerName(worker));
        return QEL_FALSE;
    }
    if (!result) {
        wakeupCleanup(self);
    }
    return result;
}

void COMMENDActiveFacade_removeEntryport(COMMENDFacade *facade, const REDAWeakReference *entryport, REDAWorker *worker)
{
    QELNetioReceiver_removeEntryport(facade->receiver, entryport, worker);
    wakeupCleanup((COMMENDActiveFacade *)facade);
}

QELBool COMMENDActiveFacade_checkEntryports(COMMENDFacade *facade, QELBool *presentOut,
                                            const REDAWeakReference *pluginHandle, REDAWorker *worker)
{
    const QELBool result = QELNetioReceiver_checkEntryports(facade->receiver, presentOut, pluginHandle, worker);
    wakeupCleanup((COMMENDActiveFacade *)facade);
    return result;
}

void COMMENDActiveFacade_removeDestination(COMMENDFacade *facade, QELNetioSenderDestinationGroup *group,
                                           const REDAWeakReference *destination, REDAWorker *worker)
{
    QELNetioSender_removeDestination(facade->sender, group, destination, worker);
    wakeupCleanup((COMMENDActiveFacade *)facade);
}
