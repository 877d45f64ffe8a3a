#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "commend/ServiceSupportI.h"
#include "commend/SrWriterServiceI.h"
#include "netio/Sender.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "reda/String.h"
#include "reda/Worker.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

namespace commendsrw {

const REDAWeakReference kEmptyReference = REDA_WEAK_REFERENCE_INITIALIZER;

} // namespace commendsrw

using namespace commendsrw;

namespace {

/* Areas compare bytewise over the given length: never used to order records. */
int compareBytes(const void *left, const void *right, size_t bytes)
{
    const int cmp = memcmp(left, right, bytes);
    return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}

int compareWriterRO(const void *left, const void *right)
{
    return compareBytes(left, right, sizeof(COMMENDSrLocalWriterRO));
}

int compareWriterRW(const void *left, const void *right)
{
    return compareBytes(left, right, offsetof(COMMENDSrLocalWriterRW, statisticsBlock));
}

int compareRemoteReaderRO(const void *left, const void *right)
{
    return compareBytes(left, right, sizeof(COMMENDSrWriterServiceRemoteReaderRO));
}

int compareRemoteReaderRW(const void *left, const void *right)
{
    return compareBytes(left, right, offsetof(COMMENDSrWriterServiceRemoteReaderRW, statisticsBlock));
}

int compareGroupRW(const void *left, const void *right)
{
    return compareBytes(left, right, sizeof(COMMENDSrGroupRW));
}

int compareLocatorRW(const void *left, const void *right)
{
    return compareBytes(left, right, offsetof(COMMENDSrWriterServiceLocatorRW, statisticsBlock));
}

int compareReaderLocatorRW(const void *left, const void *right)
{
    return compareBytes(left, right, sizeof(COMMENDSrWriterServiceReaderLocatorRW));
}

void printRemoteReader(const void *value, const char *name, int indent)
{
    const COMMENDSrWriterServiceRemoteReaderRW *reader = (const COMMENDSrWriterServiceRemoteReaderRW *)value;
    if (name != nullptr) {
        COMMENDServiceSupport_printPrefix(name, indent);
        QELLog_debugPrint("\n");
    }
    const struct {
        const char *title;
        const REDAWeakReference *references;
        int32_t count;
    } lists[] = {{"Multicast Locators:", reader->multicastLocatorWR, reader->multicastLocatorCount},
                 {"Multicast Destinations:", reader->multicastDestinationWR, reader->multicastLocatorCount},
                 {"Unicast Locators:", reader->unicastLocatorWR, reader->unicastLocatorCount},
                 {"Unicast Destinations:", reader->unicastDestinationWR, reader->unicastLocatorCount}};
    for (const auto &list : lists) {
        REDAString_printIndent(indent);
        QELLog_debugPrint("%s\n", list.title);
        for (int32_t i = 0; i < list.count; ++i) {
            REDAWeakReference_print(&list.references[i], "-", indent + 1);
        }
    }
}

void printGroupKey(const void *value, const char *name, int indent)
{
    const COMMENDSrGroupKey *key = (const COMMENDSrGroupKey *)value;
    COMMENDServiceSupport_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X, %#X\n", key->writerObjectId, (unsigned)key->maxMessageSize,
                      (unsigned)key->destination.slot, (unsigned)key->multicast);
}

void printLocatorKey(const void *value, const char *name, int indent)
{
    const COMMENDSrWriterServiceLocatorKey *key = (const COMMENDSrWriterServiceLocatorKey *)value;
    COMMENDServiceSupport_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X, %d\n", key->writerObjectId, (unsigned)key->destination.slot,
                      key->destination.epoch, key->multicast);
}

void printLocator(const void *value, const char *name, int indent)
{
    const COMMENDSrWriterServiceLocatorRW *locator = (const COMMENDSrWriterServiceLocatorRW *)value;
    COMMENDServiceSupport_printPrefix(name, indent);
    QELLog_debugPrint("refcount: %d, usagecount: %d, destinationMessageSizeMax: %d, designatedEncapsulation: %u, "
                      "designatedEncapsulationIndex: %d\n",
                      locator->refcount, locator->usagecount, locator->destinationMessageSizeMax,
                      (unsigned)locator->designatedEncapsulation, locator->designatedEncapsulationIndex);
    COMMENDServiceSupport_printReferences("remoteReaderWR", locator->remoteReaderWR, locator->remoteReaderCount,
                                          indent);
}

void printReaderLocatorKey(const void *value, const char *name, int indent)
{
    const COMMENDSrWriterServiceReaderLocatorKey *key = (const COMMENDSrWriterServiceReaderLocatorKey *)value;
    COMMENDServiceSupport_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X, %#X, %#X\n", key->writerObjectId, (unsigned)key->first.slot, key->first.epoch,
                      (unsigned)key->second.slot, key->second.epoch);
}

void printReaderLocator(const void *value, const char *name, int indent)
{
    const COMMENDSrWriterServiceReaderLocatorRW *pair = (const COMMENDSrWriterServiceReaderLocatorRW *)value;
    if (name != nullptr) {
        COMMENDServiceSupport_printPrefix(name, indent);
        QELLog_debugPrint("\n");
    }
    REDAString_printIndent(indent);
    QELLog_debugPrint("Plugins: %d\n", pair->pluginCount);
    REDAString_printIndent(indent);
    QELLog_debugPrint("Encapsulations: %d\n", pair->encapsulationCount);
    REDAString_printIndent(indent);
    QELLog_debugPrint("Use designated encapsulation %d\n", pair->useDesignatedEncapsulation);
}

/*
 * A writer record that goes, through destroyWriter or with its table, gives
 * back its destination group and whatever destroyWriter has not released yet.
 * Its parameter is the network sender, not the service: a table removed at
 * shutdown is finalized by a later database clean-up, when the service may be
 * gone already.
 */
void finalizeWriterRecord(void *parameter, void *, void *readOnlyArea, void *, REDAWorker *)
{
    QELNetioSender *sender = (QELNetioSender *)parameter;
    COMMENDSrLocalWriterRO *ro = (COMMENDSrLocalWriterRO *)readOnlyArea;
    if (ro == nullptr) {
        return;
    }
    if (ro->base.destinationGroup != nullptr && sender != nullptr) {
        QELNetioSender_deleteDestinationGroup(sender, ro->base.destinationGroup);
    }
    ro->base.destinationGroup = nullptr;
    COMMENDLocalWriterRO_finalize(&ro->base);
    if (ro->requestReadersPool != nullptr) {
        REDAFastBufferPool_delete(ro->requestReadersPool);
        ro->requestReadersPool = nullptr;
    }
    if (ro->nackBitmapPool != nullptr) {
        REDAFastBufferPool_delete(ro->nackBitmapPool);
        ro->nackBitmapPool = nullptr;
    }
}

REDAFastBufferPoolGrowthProperty growthOf(const COMMENDSrWriterServiceGrowth &growth)
{
    return REDAFastBufferPoolGrowthProperty{growth.initial, growth.maximal, growth.increment};
}

} // namespace

void *COMMENDSrWriterService_createDestinationArray(void *count, REDAWorker *)
{
    return COMMENDServiceSupport_createDestinationArray(count);
}

COMMENDSrWriterService *COMMENDSrWriterService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDSrWriterServiceProperty *property,
                                                   REDAExclusiveArea *tablesEA, REDAWorker *worker)
{
    if (database == nullptr || facade == nullptr || property == nullptr || tablesEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDSrWriterService *self = COMMENDServiceSupport_allocate<COMMENDSrWriterService>();
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_NO_SPACE_STRUCTURE_d, (int)sizeof(COMMENDSrWriterService));
        return nullptr;
    }
    self->database = database;
    self->facade = facade;
    COMMENDWriterService *base = &self->base;

    REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    poolProperty.growth.initial = property->remoteReaderGrowth.initial;
    poolProperty.growth.maximal = -1;
    poolProperty.growth.increment = -1;
    poolProperty.zeroBufferContent = QEL_TRUE;
    self->weakReferencePool =
        REDAFastBufferPool_new((int32_t)sizeof(COMMENDSrWriterWeakReferenceNode), 4, &poolProperty);
    if (self->weakReferencePool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "weak reference pool");
        COMMENDSrWriterService_shutdown(base, worker);
        COMMENDSrWriterService_delete(base, worker);
        return nullptr;
    }

    *base = COMMENDWriterService{
        COMMENDSrWriterService_createWriter,
        COMMENDSrWriterService_setWriterProperty,
        COMMENDSrWriterService_destroyWriter,
        COMMENDSrWriterService_assertRemoteReader,
        COMMENDSrWriterService_removeRemoteReader,
        COMMENDSrWriterService_invalidateRemoteFilterPolicy,
        COMMENDSrWriterService_write,
        COMMENDSrWriterService_firstLastSequenceNumberChanged,
        COMMENDSrWriterService_assertLiveliness,
        COMMENDSrWriterService_shutdown,
        COMMENDSrWriterService_delete,
        COMMENDSrWriterService_getMatchedDestinations,
        COMMENDSrWriterService_getLocalWriterStatistics,
        COMMENDSrWriterService_getMatchedSubscriptionStatistics,
        COMMENDSrWriterService_getMatchedSubscriptionStatisticsByLocator,
        COMMENDSrWriterService_setLocalWriterStatistics,
        COMMENDSrWriterService_setMatchedSubscriptionStatistics,
        COMMENDSrWriterService_setMatchedSubscriptionStatisticsByLocator,
    };
    self->submessageListener.service = self;
    self->submessageListener.base.onSubmessage = COMMENDSrWriterService_onSubmessage;
    COMMENDSrWriterServiceEventListener *listeners[] = {
        &self->sendHeartbeatListener, &self->sendLateJoinerHeartbeatListener, &self->sendHeartbeatVirtualListener,
        &self->sendDataListener,      &self->ackDelayUpdateListener,          &self->sendWindowListener};
    for (COMMENDSrWriterServiceEventListener *listener : listeners) {
        listener->service = self;
    }
    self->sendHeartbeatListener.base.onEvent = COMMENDSrWriterService_onSendHeartbeatEvent;
    self->sendHeartbeatVirtualListener.base.onEvent = COMMENDSrWriterService_onSendHeartbeatVirtualEvent;
    self->sendWindowListener.base.onEvent = COMMENDSrWriterService_onSendWindowEvent;
    self->sendLateJoinerHeartbeatListener.base.onEvent = COMMENDSrWriterService_onSendLateJoinerHeartbeatEvent;
    self->ackDelayUpdateListener.base.onEvent = COMMENDSrWriterService_onAckDelayUpdateEvent;
    self->sendDataListener.base.onEvent = COMMENDSrWriterService_onSendDataEvent;

    self->destinationsPerWorker = property->destinationsPerWorker;
    self->largeDestinationsPerWorker = 4 * property->destinationsPerWorker;

    /*
     * The per-worker arrays come before the tables: once the tables exist nothing is left to fail, and a shutdown
     * that could not have its cursors would leave them behind.
     */
    self->destinationArray = REDAWorkerFactory_createObjectPerWorker(
        facade->workerFactory, "srw destinations", COMMENDSrWriterService_createDestinationArray,
        &self->destinationsPerWorker, COMMENDServiceSupport_destroyArray, nullptr);
    self->largeDestinationArray = REDAWorkerFactory_createObjectPerWorker(
        facade->workerFactory, "srw large destinations", COMMENDSrWriterService_createDestinationArray,
        &self->largeDestinationsPerWorker, COMMENDServiceSupport_destroyArray, nullptr);
    self->secondDestinationArray = REDAWorkerFactory_createObjectPerWorker(
        facade->workerFactory, "srw second destinations", COMMENDSrWriterService_createDestinationArray,
        &self->destinationsPerWorker, COMMENDServiceSupport_destroyArray, nullptr);
    if (self->destinationArray == nullptr || self->largeDestinationArray == nullptr ||
        self->secondDestinationArray == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        COMMENDSrWriterService_shutdown(base, worker);
        COMMENDSrWriterService_delete(base, worker);
        return nullptr;
    }
    const COMMENDServiceTableRow rows[] = {
        {COMMEND_SR_WRITER_TABLE_NAME,
         COMMENDServiceSupport_objectIdKey(REDAOrderedDataType_printInt),
         COMMENDServiceSupport_area<COMMENDSrLocalWriterRO>(compareWriterRO),
         COMMENDServiceSupport_area<COMMENDSrLocalWriterRW>(compareWriterRW),
         growthOf(property->writerGrowth),
         property->writerHashBuckets,
         finalizeWriterRecord,
         facade->sender,
         {&self->writerCursor[0], &self->writerCursor[1], &self->writerCursor[2]}},
        {COMMEND_SR_REMOTE_READER_TABLE_NAME,
         COMMENDServiceSupport_remoteEndpointKey(REDAOrderedDataType_printQuintInt),
         COMMENDServiceSupport_area<COMMENDSrWriterServiceRemoteReaderRO>(compareRemoteReaderRO),
         COMMENDServiceSupport_area<COMMENDSrWriterServiceRemoteReaderRW>(compareRemoteReaderRW, printRemoteReader),
         growthOf(property->remoteReaderGrowth),
         property->remoteReaderHashBuckets,
         nullptr,
         nullptr,
         {&self->remoteReaderCursor[0], &self->remoteReaderCursor[1], &self->remoteReaderCursor[2],
          &self->remoteReaderCursor[3]}},
        {COMMEND_SR_GROUP_TABLE_NAME,
         COMMENDServiceSupport_area<COMMENDSrGroupKey>(COMMENDWriterGroupKey_compare, printGroupKey),
         {},
         COMMENDServiceSupport_area<COMMENDSrGroupRW>(compareGroupRW),
         growthOf(property->groupGrowth),
         property->groupHashBuckets,
         nullptr,
         nullptr,
         {&self->groupCursor}},
        {COMMEND_SR_WRITER_LOCATOR_TABLE_NAME,
         COMMENDServiceSupport_area<COMMENDSrWriterServiceLocatorKey>(COMMENDWriterLocatorKey_compare, printLocatorKey),
         {},
         COMMENDServiceSupport_area<COMMENDSrWriterServiceLocatorRW>(compareLocatorRW, printLocator),
         growthOf(property->writerGrowth),
         property->writerHashBuckets,
         nullptr,
         nullptr,
         {&self->writerLocatorCursor[0], &self->writerLocatorCursor[1], &self->writerLocatorCursor[2]}},
        {COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME,
         COMMENDServiceSupport_area<COMMENDSrWriterServiceReaderLocatorKey>(COMMENDWriterReaderKey_compare,
                                                                            printReaderLocatorKey),
         {},
         COMMENDServiceSupport_area<COMMENDSrWriterServiceReaderLocatorRW>(compareReaderLocatorRW, printReaderLocator),
         growthOf(property->writerGrowth),
         property->writerHashBuckets,
         nullptr,
         nullptr,
         {&self->writerReaderLocatorCursor}},
    };
    if (!COMMENDServiceSupport_createTables(database, rows, 5, tablesEA, COMMEND_SUBMODULE_MASK_SR_WRITER, __func__,
                                            worker)) {
        COMMENDSrWriterService_shutdown(base, worker);
        COMMENDSrWriterService_delete(base, worker);
        return nullptr;
    }
    return self;
}

QELBool COMMENDSrWriterService_shutdown(COMMENDWriterService *service, REDAWorker *worker)
{
    COMMENDSrWriterService *self = serviceOf(service);
    if (self == nullptr || self->database == nullptr) {
        return QEL_TRUE;
    }
    COMMENDSrWriterService_releaseAsynchronousResources(self, worker);
    struct Table {
        const char *name;
        REDACursorPerWorker *registration;
    };
    const Table tables[] = {
        {COMMEND_SR_WRITER_TABLE_NAME, self->writerCursor[0]},
        {COMMEND_SR_GROUP_TABLE_NAME, self->groupCursor},
        {COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME, self->writerReaderLocatorCursor},
        {COMMEND_SR_REMOTE_READER_TABLE_NAME, self->remoteReaderCursor[0]},
        {COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, self->writerLocatorCursor[0]},
    };
    const int32_t count = (int32_t)(sizeof(tables) / sizeof(tables[0]));
    REDACursor *cursors[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    bool lockedAll = true;
    for (int32_t i = 0; i < count; ++i) {
        if (tables[i].registration == nullptr) {
            continue;
        }
        REDACursor *cursor = REDACursorPerWorker_assertCursor(tables[i].registration, worker);
        if (cursor == nullptr || !REDACursor_start(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_START_s, tables[i].name);
            lockedAll = false;
            break;
        }
        cursors[i] = cursor;
        if (!REDACursor_lockTable(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_LOCK_s, tables[i].name);
            REDACursor_finish(cursor);
            cursors[i] = nullptr;
            lockedAll = false;
            break;
        }
    }
    QELBool ok = lockedAll ? QEL_TRUE : QEL_FALSE;
    if (lockedAll) {
        for (int32_t i = 0; i < count; ++i) {
            if (cursors[i] != nullptr && !REDACursor_removeTable(cursors[i], nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_TABLE_s, tables[i].name);
                ok = QEL_FALSE;
            }
        }
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        if (cursors[i] != nullptr) {
            REDACursor_unlockTable(cursors[i]);
            REDACursor_finish(cursors[i]);
        }
    }
    return ok;
}

QELBool COMMENDSrWriterService_delete(COMMENDWriterService *service, REDAWorker *worker)
{
    COMMENDSrWriterService *self = serviceOf(service);
    if (self == nullptr) {
        return QEL_TRUE;
    }
    if (self->database != nullptr) {
        COMMENDServiceSupport_destroyCursors(
            self->database,
            {&self->writerCursor[0], &self->writerCursor[1], &self->writerCursor[2], &self->groupCursor,
             &self->remoteReaderCursor[0], &self->remoteReaderCursor[1], &self->remoteReaderCursor[2],
             &self->remoteReaderCursor[3], &self->writerLocatorCursor[0], &self->writerLocatorCursor[1],
             &self->writerLocatorCursor[2], &self->writerReaderLocatorCursor},
            worker);
        REDAObjectPerWorker **arrays[] = {&self->destinationArray, &self->largeDestinationArray,
                                          &self->secondDestinationArray};
        for (REDAObjectPerWorker **array : arrays) {
            if (*array != nullptr) {
                REDAWorkerFactory_destroyObjectPerWorker(self->facade->workerFactory, *array, worker);
                *array = nullptr;
            }
        }
    }
    if (self->weakReferencePool != nullptr) {
        REDAFastBufferPool_delete(self->weakReferencePool);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}
