#include <string.h>

#include "commend/ActiveFacadeI.h"
#include "osapi/Heap.h"
#include "osapi/Thread.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ACTIVE_FACADE);

/* Creation, the counts that tell when every part has stopped, and the three steps of ending. */

namespace {

const char *const kRcv = COMMEND_ACTIVE_FACADE_RCV_TABLE_NAME;

QELBool takeMutex(COMMENDActiveFacade *self)
{
    if (self->mutex == nullptr || QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TAKE_MUTEX);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool giveMutex(COMMENDActiveFacade *self)
{
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GIVE_MUTEX);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool changeCount(COMMENDActiveFacade *self, int32_t *count, int32_t change, const char *name)
{
    if (!takeMutex(self)) {
        return QEL_FALSE;
    }
    *count += change;
    const int32_t value = *count;
    const QELBool given = giveMutex(self);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_REF_COUNT_sd, name, (int)value);
    if (value < 0 && count == &self->threadCount) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INVARIANCE_VIOLATION);
    }
    return given;
}

void callThreadListener(COMMENDActiveFacade *self, bool started, REDAWorker *worker)
{
    const COMMENDActiveFacadeThreadListener &listener = self->threadListener;
    if (started && listener.onThreadStarted != nullptr) {
        listener.onThreadStarted(self, listener.startedParameter, worker);
    } else if (!started && listener.onThreadStopped != nullptr) {
        listener.onThreadStopped(self, listener.stoppedParameter, worker);
    }
}

/* Listener callbacks of the parts the facade owns. */

/* The event thread was counted when its generator was made (COMMENDActiveFacade_new). */
void onEventThreadStarted(QELEventActiveGenerator *, void *facade, REDAWorker *worker)
{
    callThreadListener((COMMENDActiveFacade *)facade, true, worker);
}

void onEventThreadStopped(QELEventActiveGenerator *, void *facade, REDAWorker *worker)
{
    COMMENDActiveFacade *self = (COMMENDActiveFacade *)facade;
    callThreadListener(self, false, worker);
    COMMENDActiveFacade_changeActiveObjectCount(self, -1);
    COMMENDActiveFacade_changeThreadCount(self, -1);
}

void onDispatcherThreadStarted(QELEventJobDispatcher *, void *facade, REDAWorker *worker)
{
    COMMENDActiveFacade *self = (COMMENDActiveFacade *)facade;
    /*
     * A publishing thread runs its agents inside its writers' area: it sends what they made once it has left it,
     * so that a writer does not wait for those system calls to write its next sample.
     */
    if (self->base.generator != nullptr) {
        MIGGenerator_deferSends(self->base.generator, worker);
    }
    callThreadListener(self, true, worker);
    COMMENDActiveFacade_changeThreadCount(self, 1);
}

void onDispatcherThreadAgentsRun(QELEventJobDispatcher *, void *facade, REDAWorker *worker)
{
    COMMENDActiveFacade *self = (COMMENDActiveFacade *)facade;
    if (self->base.generator != nullptr) {
        MIGGenerator_sendDeferred(self->base.generator, worker);
    }
}

void onDispatcherThreadStopped(QELEventJobDispatcher *, void *facade, REDAWorker *worker)
{
    COMMENDActiveFacade *self = (COMMENDActiveFacade *)facade;
    callThreadListener(self, false, worker);
    COMMENDActiveFacade_changeThreadCount(self, -1);
}

void onSenderStopped(QELNetioSender *, void *facade, REDAWorker *)
{
    COMMENDActiveFacade_changeActiveObjectCount((COMMENDActiveFacade *)facade, -1);
}

void onReceiverStopped(QELNetioReceiver *, void *facade, REDAWorker *)
{
    COMMENDActiveFacade_changeActiveObjectCount((COMMENDActiveFacade *)facade, -1);
}

void onInterpreterStopped(MIGInterpreter *, void *facade, REDAWorker *)
{
    COMMENDActiveFacade_changeActiveObjectCount((COMMENDActiveFacade *)facade, -1);
}

void sleepPollPeriod(const COMMENDActiveFacade *self)
{
    const COMMENDActiveFacadeDuration &period = self->property.shutdownPollPeriod;
    QELNtpTime time;
    time.sec = period.sec;
    time.frac = (uint32_t)(((uint64_t)(period.nanosec % 1000000000u) << 32) / 1000000000u);
    QELOsapiThread_sleep(&time);
}

/* The half-built facade goes the way of a whole one; what cannot end is left as it is. */
COMMENDActiveFacade *failCreation(COMMENDActiveFacade *self, REDAWorker *worker)
{
    if (COMMENDActiveFacade_preShutdownWakeup(self, worker)) {
        if (COMMENDActiveFacade_shutdown(self, worker)) {
            COMMENDActiveFacade_delete(self, worker);
        }
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "preShutdownWakeup");
    }
    return nullptr;
}

} // namespace

int COMMENDFacade_compareAgents(const void *left, const void *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? 0 : left == nullptr ? -1 : 1;
    }
    const int result = memcmp(left, right, 4);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

QELBool COMMENDActiveFacade_changeThreadCount(COMMENDActiveFacade *self, int32_t change)
{
    return changeCount(self, &self->threadCount, change, "thread count");
}

QELBool COMMENDActiveFacade_changeActiveObjectCount(COMMENDActiveFacade *self, int32_t change)
{
    return changeCount(self, &self->activeObjectCount, change, "active object count");
}

QELBool COMMENDActiveFacade_readCount(COMMENDActiveFacade *self, const int32_t *count, int32_t *valueOut)
{
    if (!takeMutex(self)) {
        return QEL_FALSE;
    }
    *valueOut = *count;
    return giveMutex(self);
}

QELBool COMMENDActiveFacade_wakeupCleanup(COMMENDActiveFacade *self)
{
    QELEventTimer *timer = self->activeDatabase != nullptr ? self->activeDatabase->timer : nullptr;
    return timer != nullptr && timer->wakeup(timer);
}

COMMENDActiveFacade *COMMENDActiveFacade_new(REDAWorkerFactory *workerFactory, QELEventActiveDatabase *activeDatabase,
                                             REDAExclusiveArea *exclusiveArea, QELClock *clock, QELClock *externalClock,
                                             const COMMENDActiveFacadeThreadListener *threadListener,
                                             const COMMENDActiveFacadeProperty *property,
                                             QELNetioConfigurator *configurator,
                                             QELOsapiThreadFactory *receiveThreadFactory,
                                             QELOsapiThreadFactory *eventThreadFactory,
                                             QELOsapiThreadFactory *dispatcherThreadFactory, REDAWorker *worker)
{
    if (property == nullptr || configurator == nullptr || property->base.hostId == 0 || property->base.appId == 0 ||
        workerFactory == nullptr || activeDatabase == nullptr || exclusiveArea == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDActiveFacade *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct COMMENDActiveFacade) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NO_SPACE_STRUCTURE_d, (int)sizeof(COMMENDActiveFacade));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->property = *property;
    if (threadListener != nullptr) {
        self->threadListener = *threadListener;
    }
    self->activeDatabase = activeDatabase;

    self->receiveThreadFactory = receiveThreadFactory;
    if (self->receiveThreadFactory == nullptr) {
        self->receiveThreadFactory = QELOsapiThreadFactory_newDefault();
        if (self->receiveThreadFactory == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "receive thread factory");
            return failCreation(self, worker);
        }
        self->ownsReceiveThreadFactory = QEL_TRUE;
    }

    COMMENDFacade *head = &self->base;
    head->addEntryport = COMMENDActiveFacade_addEntryport;
    head->removeEntryport = COMMENDActiveFacade_removeEntryport;
    head->checkEntryports = COMMENDActiveFacade_checkEntryports;
    head->removeDestination = COMMENDActiveFacade_removeDestination;
    head->workerFactory = workerFactory;
    head->exclusiveArea = exclusiveArea;
    head->database = activeDatabase->database;
    head->clock = clock;
    head->externalClock = externalClock;
    head->configurator = configurator;
    self->eventThreadListener = {onEventThreadStopped, self, onEventThreadStarted, self};
    self->dispatcherThreadListener = {onDispatcherThreadStarted,   self, onDispatcherThreadStopped, self,
                                      onDispatcherThreadAgentsRun, self};
    self->interpreterStoppedListener = {onInterpreterStopped, self};
    self->senderStoppedListener = {onSenderStopped, self};
    self->receiverStoppedListener = {onReceiverStopped, self};

    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "mutex");
        return failCreation(self, worker);
    }
    if (!COMMENDActiveFacade_createThreadTable(self, worker)) {
        return failCreation(self, worker);
    }

    self->smartTimer = QELEventSmartTimer_new();
    if (self->smartTimer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "timer");
        return failCreation(self, worker);
    }
    /*
     * The event thread lets its generator's creation go on before it reports its start: counted only then, it
     * could still be starting, uncounted, when the wake-up finds no thread left and the facade is taken down
     * under it. It is counted before it exists, as the receive threads are, and counts itself out when it stops.
     */
    COMMENDActiveFacade_changeThreadCount(self, 1);
    QELEventActiveGenerator *eventGenerator = QELEventActiveGenerator_new(
        nullptr, workerFactory, clock, &self->smartTimer->parent, &self->eventThreadListener,
        &self->property.eventGeneratorProperty, eventThreadFactory, worker);
    if (eventGenerator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "eventGenerator");
        COMMENDActiveFacade_changeThreadCount(self, -1);
        return failCreation(self, worker);
    }
    head->eventGenerator = &eventGenerator->parent;
    COMMENDActiveFacade_changeActiveObjectCount(self, 1);

    head->jobDispatcher = QELEventJobDispatcher_new(
        clock, head->eventGenerator, workerFactory, dispatcherThreadFactory, nullptr, COMMENDFacade_compareAgents,
        nullptr, &self->dispatcherThreadListener, &self->property.base.jobDispatcherProperty, worker);
    if (head->jobDispatcher == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "jobDispatcher");
        return failCreation(self, worker);
    }

    const COMMENDFacadeProperty &base = self->property.base;
    head->sender = QELNetioSender_new(clock, exclusiveArea, head->database, &self->senderStoppedListener, configurator,
                                      &base.senderProperty, worker);
    if (head->sender == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "sender");
        return failCreation(self, worker);
    }
    COMMENDActiveFacade_changeActiveObjectCount(self, 1);
    head->receiver = QELNetioReceiver_new(clock, exclusiveArea, head->database, &self->receiverStoppedListener,
                                          configurator, &base.receiverProperty, worker);
    if (head->receiver == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "receiver");
        return failCreation(self, worker);
    }
    COMMENDActiveFacade_changeActiveObjectCount(self, 1);
    head->interpreter = MIGInterperter_new(head->database, exclusiveArea, base.hostId, base.appId, base.instanceId,
                                           &self->interpreterStoppedListener, &base.interpreterProperty, clock, worker);
    if (head->interpreter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "messageInterpreter");
        return failCreation(self, worker);
    }
    COMMENDActiveFacade_changeActiveObjectCount(self, 1);
    head->generator = MIGGenerator_new(base.hostId, base.appId, base.instanceId, head->sender, &base.generatorProperty,
                                       clock, workerFactory);
    if (head->generator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "messageGenerator");
        return failCreation(self, worker);
    }

    COMMENDActiveFacade_storeState(self, COMMEND_ACTIVE_FACADE_STATE_RUNNING);
    const int32_t entryports = QELNetioReceiver_getEntryportCount(head->receiver, worker);
    if (entryports < 0 || COMMENDActiveFacade_addReceiverThread(self, entryports, worker) < entryports) {
        return failCreation(self, worker);
    }
    return self;
}

QELBool COMMENDActiveFacade_preShutdownWakeup(COMMENDActiveFacade *self, REDAWorker *worker)
{
    const int32_t state = self != nullptr ? COMMENDActiveFacade_loadState(self) : -1;
    if (state != COMMEND_ACTIVE_FACADE_STATE_BUILDING && state != COMMEND_ACTIVE_FACADE_STATE_RUNNING &&
        state != COMMEND_ACTIVE_FACADE_STATE_WOKEN) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (state == COMMEND_ACTIVE_FACADE_STATE_WOKEN) {
        return QEL_TRUE;
    }
    /* Every receive loop ends after its current receive. */
    COMMENDActiveFacade_storeState(self, COMMEND_ACTIVE_FACADE_STATE_WOKEN);
    COMMENDFacade *head = &self->base;
    if (head->jobDispatcher != nullptr && !QELEventJobDispatcher_preShutdownWakeup(head->jobDispatcher, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "job dispatcher");
        return QEL_FALSE;
    }
    if (head->eventGenerator != nullptr &&
        !QELEventActiveGenerator_shutdown((QELEventActiveGenerator *)head->eventGenerator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "generator");
        return QEL_FALSE;
    }
    if (head->receiver != nullptr && !QELNetioReceiver_preShutdownWakeup(head->receiver, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "receiver");
        return QEL_FALSE;
    }
    for (;;) {
        int32_t threads = 0;
        if (self->mutex == nullptr ||
            (COMMENDActiveFacade_readCount(self, &self->threadCount, &threads) && threads <= 0)) {
            return QEL_TRUE;
        }
        sleepPollPeriod(self);
    }
}

QELBool COMMENDActiveFacade_shutdown(COMMENDActiveFacade *self, REDAWorker *worker)
{
    if (self == nullptr || COMMENDActiveFacade_loadState(self) != COMMEND_ACTIVE_FACADE_STATE_WOKEN) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDActiveFacade_storeState(self, COMMEND_ACTIVE_FACADE_STATE_SHUTTING_DOWN);
    COMMENDFacade *head = &self->base;
    if (head->jobDispatcher != nullptr && !QELEventJobDispatcher_shutdown(head->jobDispatcher, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "job dispatcher");
        return QEL_FALSE;
    }
    if (head->receiver != nullptr && !QELNetioReceiver_shutdown(head->receiver, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "receiver");
        return QEL_FALSE;
    }
    /*
     * The thread table goes whenever it exists, with or without a receiver:
     * its finalization is one of the counts the poll below waits for.
     */
    if (self->rcvCursor != nullptr && !REDACursorPerWorker_removeTable(self->rcvCursor, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, kRcv);
        return QEL_FALSE;
    }
    if (head->interpreter != nullptr && !MIGInterpreter_shutdown(head->interpreter, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "interpreter");
        return QEL_FALSE;
    }
    if (head->sender != nullptr && !QELNetioSender_shutdown(head->sender, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "sender");
        return QEL_FALSE;
    }
    for (;;) {
        sleepPollPeriod(self);
        if (COMMENDActiveFacade_loadState(self) != COMMEND_ACTIVE_FACADE_STATE_SHUTTING_DOWN) {
            return QEL_TRUE;
        }
        if (!COMMENDActiveFacade_wakeupCleanup(self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "wake up db");
            return QEL_FALSE;
        }
        if (self->mutex == nullptr) {
            /* Creation stopped before anything was counted. */
            COMMENDActiveFacade_storeState(self, COMMEND_ACTIVE_FACADE_STATE_SHUT_DOWN);
            return QEL_TRUE;
        }
        if (!takeMutex(self)) {
            continue;
        }
        const bool done = self->activeObjectCount == 0;
        if (done) {
            COMMENDActiveFacade_storeState(self, COMMEND_ACTIVE_FACADE_STATE_SHUT_DOWN);
        }
        giveMutex(self);
        if (done) {
            return QEL_TRUE;
        }
    }
}

void COMMENDActiveFacade_delete(COMMENDActiveFacade *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    int32_t objects = 0;
    if (COMMENDActiveFacade_loadState(self) != COMMEND_ACTIVE_FACADE_STATE_SHUT_DOWN ||
        (self->mutex != nullptr && !COMMENDActiveFacade_readCount(self, &self->activeObjectCount, &objects)) ||
        objects != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return;
    }
    if (self->ownsReceiveThreadFactory) {
        QELOsapiThreadFactory_delete(self->receiveThreadFactory);
    }
    COMMENDFacade *head = &self->base;
    if (head->generator != nullptr) {
        MIGGenerator_delete(head->generator, worker);
    }
    if (head->interpreter != nullptr) {
        MIGInterpreter_delete(head->interpreter, worker);
    }
    if (head->receiver != nullptr) {
        QELNetioReceiver_delete(head->receiver, worker);
    }
    if (head->sender != nullptr) {
        QELNetioSender_delete(head->sender, worker);
    }
    if (head->jobDispatcher != nullptr) {
        QELEventJobDispatcher_delete(head->jobDispatcher, worker);
    }
    if (head->eventGenerator != nullptr) {
        QELEventActiveGenerator_delete((QELEventActiveGenerator *)head->eventGenerator, worker);
    }
    if (self->smartTimer != nullptr) {
        QELEventSmartTimer_delete(self->smartTimer);
    }
    if (self->rcvCursor != nullptr) {
        REDADatabase_destroyCursorPerWorker(head->database, self->rcvCursor, worker);
    }
    if (self->rcvLoopCursor != nullptr) {
        REDADatabase_destroyCursorPerWorker(head->database, self->rcvLoopCursor, worker);
    }
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}
