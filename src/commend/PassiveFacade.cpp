#include <string.h>

#include "commend/CommendLogI.h"
#include "commend/PassiveFacade.h"
#include "osapi/Heap.h"
#include "reda/Database.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_PASSIVE_FACADE);

namespace {

/* Deletes whatever parts exist, in the order of a whole deletion, and frees the record. */
void release(COMMENDPassiveFacade *self, REDAWorker *worker)
{
    COMMENDFacade *head = &self->base;
    if (head->sender != nullptr) {
        QELNetioSender_delete(head->sender, worker);
    }
    if (head->receiver != nullptr) {
        QELNetioReceiver_delete(head->receiver, worker);
    }
    if (head->interpreter != nullptr) {
        MIGInterpreter_delete(head->interpreter, worker);
    }
    if (head->generator != nullptr) {
        MIGGenerator_delete(head->generator, worker);
    }
    if (head->jobDispatcher != nullptr) {
        QELEventJobDispatcher_delete(head->jobDispatcher, worker);
    }
    if (head->eventGenerator != nullptr) {
        QELEventPassiveGenerator_delete((QELEventPassiveGenerator *)head->eventGenerator);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}

/* The shutdown steps of deletion; false after logging the step that failed. */
bool shutDownParts(COMMENDPassiveFacade *self, REDAWorker *worker)
{
    COMMENDFacade *head = &self->base;
    if (head->jobDispatcher != nullptr) {
        if (!QELEventJobDispatcher_preShutdownWakeup(head->jobDispatcher, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "dispatcher pre shutdown");
            return false;
        }
        if (!QELEventJobDispatcher_shutdown(head->jobDispatcher, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "dispatcher shutdown");
            return false;
        }
    }
    if (head->interpreter != nullptr && !MIGInterpreter_shutdown(head->interpreter, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "interpreter");
        return false;
    }
    if (head->sender != nullptr && !QELNetioSender_shutdown(head->sender, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "sender");
        return false;
    }
    if (head->receiver != nullptr && (!QELNetioReceiver_preShutdownWakeup(head->receiver, worker) ||
                                      !QELNetioReceiver_shutdown(head->receiver, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "receiver");
        return false;
    }
    /* No clean-up thread to wait for: the removed tables are finalized now. */
    if (!REDADatabase_cleanup(head->database, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "database cleanup");
        return false;
    }
    return true;
}

COMMENDPassiveFacade *failCreation(COMMENDPassiveFacade *self, const char *part, REDAWorker *worker)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, part);
    if (shutDownParts(self, worker)) {
        release(self, worker);
    }
    return nullptr;
}

} // namespace

COMMENDPassiveFacade *COMMENDPassiveFacade_new(REDAWorkerFactory *workerFactory, REDADatabase *database,
                                               REDAExclusiveArea *exclusiveArea, QELClock *clock,
                                               QELClock *externalClock, const COMMENDFacadeProperty *property,
                                               QELNetioConfigurator *configurator, REDAWorker *worker)
{
    if (property == nullptr || property->hostId == 0 || property->appId == 0 || database == nullptr ||
        exclusiveArea == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDPassiveFacade *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct COMMENDPassiveFacade) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NO_SPACE_STRUCTURE_d, (int)sizeof(COMMENDPassiveFacade));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->property = *property;
    COMMENDFacade *head = &self->base;
    head->addEntryport = COMMENDPassiveFacade_addEntryport;
    head->removeEntryport = COMMENDPassiveFacade_removeEntryport;
    head->checkEntryports = COMMENDPassiveFacade_checkEntryports;
    head->removeDestination = COMMENDPassiveFacade_removeDestination;
    head->workerFactory = workerFactory;
    head->exclusiveArea = exclusiveArea;
    head->database = database;
    head->clock = clock;
    head->externalClock = externalClock;
    head->configurator = configurator;

    QELEventPassiveGenerator *eventGenerator =
        QELEventPassiveGenerator_new(clock, &self->property.passiveEventGeneratorProperty);
    if (eventGenerator == nullptr) {
        return failCreation(self, "eventGenerator", worker);
    }
    head->eventGenerator = &eventGenerator->parent;
    COMMENDFacadeProperty &p = self->property;
    p.jobDispatcherProperty.flags = 1;
    head->jobDispatcher =
        QELEventJobDispatcher_new(clock, head->eventGenerator, workerFactory, nullptr, nullptr,
                                  COMMENDFacade_compareAgents, nullptr, nullptr, &p.jobDispatcherProperty, worker);
    if (head->jobDispatcher == nullptr) {
        return failCreation(self, "jobDispatcher", worker);
    }
    head->sender = QELNetioSender_new(clock, exclusiveArea, database, nullptr, configurator, &p.senderProperty, worker);
    if (head->sender == nullptr) {
        return failCreation(self, "sender", worker);
    }
    /* Whoever drives the receiver is served by the resource it served least recently. */
    p.receiverProperty.resourceSelectionPolicy |= QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED;
    head->receiver =
        QELNetioReceiver_new(clock, exclusiveArea, database, nullptr, configurator, &p.receiverProperty, worker);
    if (head->receiver == nullptr) {
        return failCreation(self, "receiver", worker);
    }
    head->interpreter = MIGInterperter_new(database, exclusiveArea, p.hostId, p.appId, p.instanceId, nullptr,
                                           &p.interpreterProperty, clock, worker);
    if (head->interpreter == nullptr) {
        return failCreation(self, "messageInterpreter", worker);
    }
    head->generator =
        MIGGenerator_new(p.hostId, p.appId, p.instanceId, head->sender, &p.generatorProperty, clock, workerFactory);
    if (head->generator == nullptr) {
        return failCreation(self, "messageGenerator", worker);
    }
    return self;
}

QELBool COMMENDPassiveFacade_addEntryport(COMMENDFacade *facade, REDAWeakReference *entryportOut,
                                          const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker)
{
    return QELNetioReceiver_addEntryport(facade->receiver, entryportOut, locatorInfo, worker);
}

void COMMENDPassiveFacade_removeEntryport(COMMENDFacade *facade, const REDAWeakReference *entryport, REDAWorker *worker)
{
    QELNetioReceiver_removeEntryport(facade->receiver, entryport, worker);
}

QELBool COMMENDPassiveFacade_checkEntryports(COMMENDFacade *facade, QELBool *presentOut,
                                             const REDAWeakReference *pluginHandle, REDAWorker *worker)
{
    return QELNetioReceiver_checkEntryports(facade->receiver, presentOut, pluginHandle, worker);
}

void COMMENDPassiveFacade_removeDestination(COMMENDFacade *facade, QELNetioSenderDestinationGroup *group,
                                            const REDAWeakReference *destination, REDAWorker *worker)
{
    QELNetioSender_removeDestination(facade->sender, group, destination, worker);
}

QELBool COMMENDPassiveFacade_delete(COMMENDPassiveFacade *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return QEL_TRUE;
    }
    if (!shutDownParts(self, worker)) {
        return QEL_FALSE;
    }
    release(self, worker);
    return QEL_TRUE;
}
