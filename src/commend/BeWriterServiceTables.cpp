#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "commend/BeWriterServiceI.h"
#include "commend/ServiceSupportI.h"
#include "event/JobDispatcher.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "reda/String.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_BE_WRITER);

namespace {

const REDAWeakReference kNullReference = REDA_WEAK_REFERENCE_INITIALIZER;

/* The property that stands in for a missing one: infinite liveliness and one CDR encapsulation. */
const QELEncapsulationInfo kDefaultEncapsulation = {1};
const COMMENDTransportEncapsulationInfo kDefaultTransportEncapsulation = {0, 1, {1, 0, 0, 0, 0, 0, 0, 0}};

void defaultWriterProperty(COMMENDBeWriterServiceWriterProperty *property)
{
    memset(property, 0, sizeof(*property));
    property->livelinessPeriod.sec = 0x7FFFFFFF;
    property->livelinessPeriod.frac = 0xFFFFFFFFu;
    property->base.encapsulationCount = 1;
    property->base.encapsulations = &kDefaultEncapsulation;
    property->base.transportEncapsulationCount = 1;
    property->base.transportEncapsulations = &kDefaultTransportEncapsulation;
    property->base.rtpsOverhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
    property->jobGroupMaxJobs = -1;
}

/* Read-write areas compare by the words before their statistics block, the first differing word deciding. */
int compareWords(const void *left, const void *right, size_t bytes)
{
    const uint32_t *a = (const uint32_t *)left;
    const uint32_t *b = (const uint32_t *)right;
    for (size_t i = 0; i < bytes / sizeof(uint32_t); ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

int compareWriter(const void *left, const void *right)
{
    return compareWords(left, right, offsetof(COMMENDBeWriterRW, localStatistics));
}

int compareGroup(const void *left, const void *right)
{
    return compareWords(left, right, offsetof(COMMENDBeGroupRW, groupStatistics));
}

int compareRemoteReader(const void *left, const void *right)
{
    return compareWords(left, right, offsetof(COMMENDBeRemoteReaderRW, matchedStatistics));
}

/* Keys print the words that tell records apart: ids, sizes and the slots of weak references. */
void printGroupKey(const void *value, const char *name, int indent)
{
    const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)value;
    COMMENDServiceSupport_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X, %#X\n", key->writerObjectId, (unsigned)key->maxMessageSize,
                      (unsigned)key->destination.slot, (unsigned)key->multicast);
}

void printReaderGroupKey(const void *value, const char *name, int indent)
{
    const COMMENDBeReaderDestinationKey *key = (const COMMENDBeReaderDestinationKey *)value;
    COMMENDServiceSupport_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X, %#X, %#X\n", key->writerObjectId, (unsigned)key->first.slot, key->first.epoch,
                      (unsigned)key->second.slot, key->second.epoch);
}

void printGroup(const void *value, const char *name, int indent)
{
    COMMENDServiceSupport_printPrefix(name, indent);
    QELLog_debugPrint("Refcount: %d\n", ((const COMMENDBeGroupRW *)value)->referenceCount);
}

void printRemoteReader(const void *value, const char *name, int indent)
{
    const COMMENDBeRemoteReaderRW *reader = (const COMMENDBeRemoteReaderRW *)value;
    if (name != nullptr) {
        COMMENDServiceSupport_printPrefix(name, indent);
        QELLog_debugPrint("\n");
    }
    COMMENDServiceSupport_printReferences("MULTICAST DEST", reader->multicastDestinations,
                                          reader->multicastDestinationCount, indent);
    COMMENDServiceSupport_printReferences("UNICAST GROUPS", reader->unicastGroups, reader->unicastDestinationCount,
                                          indent);
    COMMENDServiceSupport_printReferences("UNICAST DEST", reader->unicastDestinations, reader->unicastDestinationCount,
                                          indent);
}

/* A writer record that goes with its table, not through destroyWriter, still gives back its arrays. */
void finalizeWriterRecord(void *, void *, void *readOnlyArea, void *, REDAWorker *)
{
    if (readOnlyArea != nullptr) {
        COMMENDLocalWriterRO_finalize(&((COMMENDBeWriterRO *)readOnlyArea)->base);
    }
}

void destroyWorkerObjects(COMMENDBeWriterService *self, REDAWorker *worker)
{
    COMMENDServiceSupport_destroyCursors(self->database,
                                         {&self->writerCursor[0], &self->writerCursor[1], &self->writerCursor[2],
                                          &self->groupCursor[0], &self->groupCursor[1], &self->groupCursor[2],
                                          &self->remoteReaderCursor[0], &self->remoteReaderCursor[1],
                                          &self->remoteReaderCursor[2], &self->readerGroupCursor},
                                         worker);
    REDAObjectPerWorker **arrays[] = {&self->destinationArray, &self->readerArray, &self->groupArray};
    for (REDAObjectPerWorker **array : arrays) {
        if (*array != nullptr) {
            REDAWorkerFactory_destroyObjectPerWorker(self->facade->workerFactory, *array, worker);
            *array = nullptr;
        }
    }
}

/* Removes a record of an asynchronous writer's group: its agent first. */
QELBool removeGroupRecord(COMMENDBeWriterService *self, COMMENDBeWriterCursor *groups)
{
    COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)groups->modify();
    QELBool ok = QEL_TRUE;
    if (group != nullptr) {
        if (group->agent != nullptr &&
            !QELEventJobDispatcher_removeAgent(self->facade->jobDispatcher, group->agent, groups->cursor->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job agent");
            ok = QEL_FALSE;
        }
        group->agent = nullptr;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&group->readerNodes); node != nullptr;) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->weakReferenceNodePool, node);
            node = next;
        }
        groups->release();
    }
    if (!REDACursor_removeRecord(groups->cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_GROUP_TABLE_NAME);
        ok = QEL_FALSE;
    }
    return ok;
}

} // namespace

void *COMMENDBeWriterService_createDestinationArray(void *length, REDAWorker *)
{
    return COMMENDServiceSupport_createDestinationArray(length);
}

COMMENDBeWriterService *COMMENDBeWriterService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDWriterServiceProperty *property,
                                                   REDAExclusiveArea *tableEA, REDAWorker *worker)
{
    if (database == nullptr || facade == nullptr || tableEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDBeWriterService *self = COMMENDServiceSupport_allocate<COMMENDBeWriterService>();
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_NO_HEAP_SPACE_d, (int)sizeof(COMMENDBeWriterService));
        return nullptr;
    }
    COMMENDWriterService *base = &self->base;
    *base = COMMENDWriterService{
        COMMENDBeWriterService_createWriter,
        COMMENDBeWriterService_setWriterProperty,
        COMMENDBeWriterService_destroyWriter,
        COMMENDBeWriterService_assertRemoteReader,
        COMMENDBeWriterService_removeRemoteReader,
        COMMENDBeWriterService_invalidateRemoteReaderFilter,
        COMMENDBeWriterService_write,
        nullptr,
        COMMENDBeWriterService_assertLiveliness,
        COMMENDBeWriterService_shutdown,
        COMMENDBeWriterService_delete,
        COMMENDBeWriterService_getMatchedDestinations,
        COMMENDBeWriterService_getLocalWriterStatistics,
        COMMENDBeWriterService_getMatchedSubscriptionStatistics,
        COMMENDBeWriterService_getMatchedSubscriptionStatisticsByLocator,
        COMMENDBeWriterService_setLocalWriterStatistics,
        COMMENDBeWriterService_setMatchedSubscriptionStatistics,
        COMMENDBeWriterService_setMatchedSubscriptionStatisticsByLocator,
    };
    self->database = database;
    self->facade = facade;
    self->keepLivelinessListener.base.onEvent = COMMENDBeWriterService_onKeepLivelinessEvent;
    self->keepLivelinessListener.service = self;
    self->asynchPubCompleteListener.base.onEvent = COMMENDBeWriterService_onAsynchPubCompleteEvent;
    self->asynchPubCompleteListener.service = self;

    const COMMENDWriterServiceProperty defaults = COMMEND_WRITER_SERVICE_PROPERTY_DEFAULT;
    const COMMENDWriterServiceProperty *used = property != nullptr ? property : &defaults;
    self->maxGatherDestinations = used->maxGatherDestinations > 0 ? used->maxGatherDestinations : 1;
    self->readerArrayLength = 4 * self->maxGatherDestinations;

    REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    poolProperty.growth.initial =
        used->remoteReaderAllocation.initialRecords > 0 ? used->remoteReaderAllocation.initialRecords : 1;
    poolProperty.growth.maximal = -1;
    poolProperty.growth.increment = -1;
    poolProperty.zeroBufferContent = QEL_TRUE;
    self->weakReferenceNodePool = REDAFastBufferPool_new((int32_t)sizeof(COMMENDBeWriterReaderNode),
                                                         (int32_t)alignof(COMMENDBeWriterReaderNode), &poolProperty);
    if (self->weakReferenceNodePool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "weak reference pool");
        COMMENDBeWriterService_delete(base, worker);
        return nullptr;
    }

    /*
     * The per-worker arrays come before the tables: once the tables exist nothing is left to fail, and a service
     * deleted after them would leave them behind.
     */
    self->destinationArray = REDAWorkerFactory_createObjectPerWorker(
        facade->workerFactory, "bew destinations", COMMENDBeWriterService_createDestinationArray,
        &self->maxGatherDestinations, COMMENDServiceSupport_destroyArray, nullptr);
    self->readerArray = REDAWorkerFactory_createObjectPerWorker(
        facade->workerFactory, "bew readers", COMMENDBeWriterService_createDestinationArray, &self->readerArrayLength,
        COMMENDServiceSupport_destroyArray, nullptr);
    self->groupArray = REDAWorkerFactory_createObjectPerWorker(
        facade->workerFactory, "bew groups", COMMENDBeWriterService_createDestinationArray,
        &self->maxGatherDestinations, COMMENDServiceSupport_destroyArray, nullptr);
    if (self->destinationArray == nullptr || self->readerArray == nullptr || self->groupArray == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        COMMENDBeWriterService_delete(base, worker);
        return nullptr;
    }
    const COMMENDServiceTableRow rows[] = {
        {COMMEND_BE_WRITER_TABLE_NAME,
         COMMENDServiceSupport_objectIdKey(REDAOrderedDataType_printInt),
         COMMENDServiceSupport_area<COMMENDBeWriterRO>(),
         COMMENDServiceSupport_area<COMMENDBeWriterRW>(compareWriter),
         COMMENDServiceTableProperty_growth(&used->writerAllocation),
         used->writerAllocation.hashBuckets,
         finalizeWriterRecord,
         nullptr,
         {&self->writerCursor[0], &self->writerCursor[1], &self->writerCursor[2]}},
        {COMMEND_BE_REMOTE_READER_TABLE_NAME,
         COMMENDServiceSupport_remoteEndpointKey(REDAOrderedDataType_printQuintInt),
         COMMENDServiceSupport_area<COMMENDBeRemoteReaderRO>(nullptr, nullptr, 4),
         COMMENDServiceSupport_area<COMMENDBeRemoteReaderRW>(compareRemoteReader, printRemoteReader),
         COMMENDServiceTableProperty_growth(&used->remoteReaderAllocation),
         used->remoteReaderAllocation.hashBuckets,
         nullptr,
         nullptr,
         {&self->remoteReaderCursor[0], &self->remoteReaderCursor[1], &self->remoteReaderCursor[2]}},
        {COMMEND_BE_GROUP_TABLE_NAME,
         COMMENDServiceSupport_area<COMMENDBeGroupKey>(COMMENDWriterGroupKey_compare, printGroupKey),
         {},
         COMMENDServiceSupport_area<COMMENDBeGroupRW>(compareGroup, printGroup),
         COMMENDServiceTableProperty_growth(&used->groupAllocation),
         used->groupAllocation.hashBuckets,
         nullptr,
         nullptr,
         {&self->groupCursor[0], &self->groupCursor[1], &self->groupCursor[2]}},
        {COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME,
         COMMENDServiceSupport_area<COMMENDBeReaderDestinationKey>(COMMENDWriterReaderKey_compare, printReaderGroupKey),
         {},
         COMMENDServiceSupport_area<COMMENDBeReaderDestinationRW>(),
         COMMENDServiceTableProperty_growth(&used->groupAllocation),
         used->groupAllocation.hashBuckets,
         nullptr,
         nullptr,
         {&self->readerGroupCursor}},
    };
    if (!COMMENDServiceSupport_createTables(database, rows, 4, tableEA, COMMEND_SUBMODULE_MASK_BE_WRITER, __func__,
                                            worker)) {
        COMMENDBeWriterService_delete(base, worker);
        return nullptr;
    }
    return self;
}

QELBool COMMENDBeWriterService_createWriter(COMMENDWriterService *service, REDAWeakReference *writerOut,
                                            uint32_t writerObjectId, COMMENDWriterSampleListener *sampleListener,
                                            COMMENDWriterActivityListener *,
                                            COMMENDWriterStatusListener *statusListener,
                                            const COMMENDWriterPresentationKey *presentationKey, const void *propertyIn,
                                            const REDASequenceNumber *, const REDASequenceNumber *lastSn,
                                            const REDASequenceNumber *, const REDASequenceNumber *lastVirtualSn,
                                            const REDASequenceNumber *, REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    if (service == nullptr || recordEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    COMMENDBeWriterServiceWriterProperty defaults;
    defaultWriterProperty(&defaults);
    const COMMENDBeWriterServiceWriterProperty *property =
        propertyIn != nullptr ? static_cast<const COMMENDBeWriterServiceWriterProperty *>(propertyIn) : &defaults;
    /* Asynchronous publishing needs the dispatcher, a flow controller and a thread for the agents. */
    if (property->asynchronous && (self->facade->jobDispatcher == nullptr || property->flowController == nullptr ||
                                   property->agentThread == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }

    COMMENDBeWriterCursor groups;
    COMMENDBeWriterCursor writers;
    if (!groups.start(self->groupCursor[0], COMMEND_BE_GROUP_TABLE_NAME, worker, true) ||
        !writers.start(self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (REDACursor_gotoKeyEqual(writers.cursor, nullptr, &writerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    REDAWeakReference nullGroup = kNullReference;
    const COMMENDBeGroupKey nullKey = COMMENDBeWriterService_groupKey(writerObjectId, -1, &kNullReference, 0);
    QELBool existed = QEL_FALSE;
    COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)REDACursor_assertAndModifyReadWriteArea(
        groups.cursor, nullptr, &existed, &nullGroup, &nullKey, nullptr, recordEA);
    if (group == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_BE_GROUP_TABLE_NAME);
        if (group != nullptr) {
            REDACursor_finishReadWriteArea(groups.cursor);
        }
        return QEL_FALSE;
    }
    groups.modifying = true;
    memset(group, 0, sizeof(*group));
    group->statistics = &group->groupStatistics;
    group->designatedEncapsulation = COMMEND_BE_GROUP_NO_ENCAPSULATION;
    for (REDAWeakReference &slot : group->readerSlots) {
        slot = kNullReference;
    }
    groups.release();

    COMMENDBeWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    if (!COMMENDLocalWriterRO_init(&ro.base, self->facade, writerObjectId, &property->base, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "local writer ro");
        REDACursor_removeRecord(groups.cursor, nullptr, nullptr);
        return QEL_FALSE;
    }
    if (presentationKey != nullptr) {
        ro.base.presentationKey = *presentationKey;
    }
    ro.asynchronous = property->asynchronous;
    ro.flowController = property->flowController;
    ro.agentThread = property->agentThread;
    ro.filteredGaps = property->filteredGaps;
    ro.keyFlagMode = property->keyFlagMode;
    ro.sameHostPruning[0] = property->sameHostPruning[0];
    ro.sameHostPruning[1] = property->sameHostPruning[1];

    REDAWeakReference writerReference = kNullReference;
    COMMENDBeWriterRW *rw = (COMMENDBeWriterRW *)REDACursor_assertAndModifyReadWriteArea(
        writers.cursor, nullptr, &existed, &writerReference, &writerObjectId, &ro, recordEA);
    if (rw == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_BE_WRITER_TABLE_NAME);
        if (rw != nullptr) {
            REDACursor_finishReadWriteArea(writers.cursor);
        } else {
            COMMENDLocalWriterRO_finalize(&ro.base);
        }
        REDACursor_removeRecord(groups.cursor, nullptr, nullptr);
        return QEL_FALSE;
    }
    writers.modifying = true;
    memset(rw, 0, sizeof(*rw));
    rw->statistics = &rw->localStatistics;
    rw->nullGroup = nullGroup;
    rw->transportPriority = property->transportPriority;
    rw->livelinessPeriod = property->livelinessPeriod;
    rw->batching = property->batching;
    rw->session = property->session;
    rw->sessionFragmentation = property->sessionFragmentation;
    rw->samplePriorityBase = property->samplePriorityBase;
    rw->secureDestination.submessageProtection = property->secureDestination.submessageProtection;
    rw->secureDestination.messageProtection = property->secureDestination.messageProtection;
    rw->secureDestination.corruptPayload = property->secureDestination.corruptPayload;
    rw->secureDestination.localHandle = property->secureDestination.localHandle;
    rw->secureDestination.resetReceiversAtBegin = property->secureDestination.resetReceiversAtBegin;
    rw->sampleListener = sampleListener;
    rw->statusListener = statusListener;
    if (lastSn != nullptr) {
        rw->lastSn = *lastSn;
    }
    if (lastVirtualSn != nullptr) {
        rw->lastVirtualSn = *lastVirtualSn;
    }
    if (writerOut != nullptr) {
        *writerOut = writerReference;
    }
    if (!ro.asynchronous) {
        return QEL_TRUE;
    }
    COMMENDBeWriterJobGroupParameter parameter;
    unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    static_assert(sizeof(parameter) <= sizeof(storage), "the job group's parameter fits its storage");
    memset(&parameter, 0, sizeof(parameter));
    memset(storage, 0, sizeof(storage));
    parameter.writer = writerReference;
    parameter.service = self;
    memcpy(storage, &parameter, sizeof(parameter));
    QELEventJobDispatcherGroupProperty groupProperty = {property->jobGroupMaxJobs, 0, 7};
    rw->jobGroup =
        QELEventJobDispatcher_assertGroup(self->facade->jobDispatcher, nullptr,
                                          COMMENDBeWriterService_onJobNotification, storage, &groupProperty, worker);
    if (rw->jobGroup == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "assert job group");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDBeWriterService_setWriterProperty(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                 const void *propertyIn, REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || propertyIn == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const COMMENDBeWriterServiceWriterProperty *property =
        static_cast<const COMMENDBeWriterServiceWriterProperty *>(propertyIn);
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    COMMENDBeWriterCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDBeWriterRW *rw = (COMMENDBeWriterRW *)writers.modify();
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    rw->transportPriority = property->transportPriority;
    rw->livelinessPeriod = property->livelinessPeriod;
    return QEL_TRUE;
}

QELBool COMMENDBeWriterService_destroyWriter(COMMENDWriterService *service, uint32_t writerObjectId, REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    COMMENDBeWriterCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(writers.cursor, nullptr, &writerObjectId)) {
        char key[16];
        snprintf(key, sizeof(key), "%#X", writerObjectId);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, key);
        return QEL_FALSE;
    }
    COMMENDBeWriterRO *ro = (COMMENDBeWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDBeWriterRW *rw = (COMMENDBeWriterRW *)writers.modify();
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    ++rw->livelinessEpoch;
    QELEventJobDispatcherGroup *jobGroup = rw->jobGroup;
    rw->jobGroup = nullptr;
    if (ro->asynchronous) {
        /* Late completions find no listener. */
        rw->sampleListener = nullptr;
    }
    /*
     * Removing the group ends its jobs, whose notifications enter the writer's record area under the dispatcher's
     * lock. Writes take the record area first and the dispatcher's lock second: the area is held across the removal
     * so that this path takes them in the same order.
     */
    REDAExclusiveArea *recordArea = REDACursor_getRecordExclusiveArea(writers.cursor);
    const QELBool areaHeld = recordArea != nullptr && REDAWorker_enterExclusiveArea(worker, nullptr, recordArea);
    writers.release();
    if (jobGroup != nullptr && !QELEventJobDispatcher_removeGroup(self->facade->jobDispatcher, jobGroup, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job group");
        ok = QEL_FALSE;
    }
    if (areaHeld) {
        REDAWorker_leaveExclusiveArea(worker, nullptr, recordArea);
    }

    {
        COMMENDBeWriterCursor readers;
        if (!readers.start(self->remoteReaderCursor[0], COMMEND_BE_REMOTE_READER_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        for (QELBool on = COMMENDServiceSupport_gotoFirstOf(readers.cursor, writerObjectId); on;
             on = COMMENDServiceSupport_gotoNextOf(readers.cursor, writerObjectId)) {
            COMMENDBeRemoteReaderRW *reader = (COMMENDBeRemoteReaderRW *)readers.modify();
            if (reader != nullptr) {
                MIGInterceptorHandleList_removeRemoteReader(nullptr, &reader->interceptorHandles);
                for (int32_t i = 0; i < reader->multicastDestinationCount; ++i) {
                    self->facade->removeDestination(self->facade, nullptr, &reader->multicastDestinations[i], worker);
                }
                for (int32_t i = 0; i < reader->unicastDestinationCount; ++i) {
                    self->facade->removeDestination(self->facade, nullptr, &reader->unicastDestinations[i], worker);
                }
                reader->multicastDestinationCount = 0;
                reader->unicastDestinationCount = 0;
                readers.release();
            }
            if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_REMOTE_READER_TABLE_NAME);
                ok = QEL_FALSE;
            }
        }
    }
    {
        COMMENDBeWriterCursor pairs;
        if (!pairs.start(self->readerGroupCursor, COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        COMMENDBeReaderDestinationKey first;
        memset(&first, 0, sizeof(first));
        first.writerObjectId = writerObjectId;
        first.first.manager = nullptr;
        QELBool positioned = REDACursor_gotoKeyLargerOrEqual(pairs.cursor, nullptr, &first);
        while (positioned && ((const COMMENDBeReaderDestinationKey *)REDACursor_getKey(pairs.cursor))->writerObjectId ==
                                 writerObjectId) {
            COMMENDBeReaderDestinationRW *pair = (COMMENDBeReaderDestinationRW *)pairs.modify();
            if (pair != nullptr) {
                if (pair->transportClassIds != nullptr && ro->base.transportPool != nullptr) {
                    REDAFastBufferPool_returnBuffer(ro->base.transportPool, pair->transportClassIds);
                }
                pair->transportClassIds = nullptr;
                pairs.release();
            }
            REDACursor_removeRecord(pairs.cursor, nullptr, nullptr);
            positioned = REDACursor_gotoNext(pairs.cursor);
        }
    }
    {
        COMMENDBeWriterCursor groups;
        if (!groups.start(self->groupCursor[0], COMMEND_BE_GROUP_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        const COMMENDBeGroupKey nullKey = COMMENDBeWriterService_groupKey(writerObjectId, -1, &kNullReference, 0);
        QELBool positioned = REDACursor_gotoKeyLargerOrEqual(groups.cursor, nullptr, &nullKey);
        while (positioned &&
               ((const COMMENDBeGroupKey *)REDACursor_getKey(groups.cursor))->writerObjectId == writerObjectId) {
            if (!removeGroupRecord(self, &groups)) {
                ok = QEL_FALSE;
            }
            positioned = REDACursor_gotoNext(groups.cursor);
        }
    }
    COMMENDLocalWriterRO_finalize(&ro->base);
    if (!REDACursor_removeRecord(writers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_BE_WRITER_TABLE_NAME);
        ok = QEL_FALSE;
    }
    return ok;
}

QELBool COMMENDBeWriterService_shutdown(COMMENDWriterService *service, REDAWorker *worker)
{
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    if (self == nullptr || self->database == nullptr) {
        return QEL_TRUE;
    }
    /* Writers still present give back what they hold outside the tables. */
    for (;;) {
        uint32_t writerObjectId = 0;
        {
            COMMENDBeWriterCursor writers;
            if (!writers.start(self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME, worker)) {
                break;
            }
            REDACursor_gotoTop(writers.cursor);
            if (!REDACursor_gotoNext(writers.cursor)) {
                break;
            }
            writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
        }
        if (!COMMENDBeWriterService_destroyWriter(service, writerObjectId, worker)) {
            break;
        }
    }
    struct Table {
        REDACursorPerWorker *cursor;
        const char *name;
    };
    const Table tables[] = {{self->writerCursor[0], COMMEND_BE_WRITER_TABLE_NAME},
                            {self->groupCursor[0], COMMEND_BE_GROUP_TABLE_NAME},
                            {self->remoteReaderCursor[0], COMMEND_BE_REMOTE_READER_TABLE_NAME},
                            {self->readerGroupCursor, COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME}};
    QELBool ok = QEL_TRUE;
    for (const Table &table : tables) {
        COMMENDBeWriterCursor cursor;
        if (!cursor.start(table.cursor, table.name, worker, true)) {
            ok = QEL_FALSE;
            continue;
        }
        if (!REDACursor_removeTable(cursor.cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, table.name);
            ok = QEL_FALSE;
        }
    }
    return ok;
}

QELBool COMMENDBeWriterService_delete(COMMENDWriterService *service, REDAWorker *worker)
{
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    if (self == nullptr) {
        return QEL_TRUE;
    }
    if (self->database != nullptr) {
        destroyWorkerObjects(self, worker);
    }
    if (self->weakReferenceNodePool != nullptr) {
        REDAFastBufferPool_delete(self->weakReferenceNodePool);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}
