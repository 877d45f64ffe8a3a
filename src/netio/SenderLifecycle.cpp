#include <string.h>

#include "netio/SenderI.h"
#include "osapi/Heap.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_SENDER);

/* The sender's two tables, its destination groups and its end. */

bool QELNetioSender_sameDestination(const QELNetioLocatorResourceKey *head, const QELNetioLocatorResourceKey *key)
{
    return QELNetioLocator_compare(&head->locatorInfo.locator, &key->locatorInfo.locator) == 0 &&
           head->locatorInfo.transport_priority == key->locatorInfo.transport_priority &&
           QELNetioAliasList_compare(&head->locatorInfo.aliasList, &key->locatorInfo.aliasList) == 0;
}

int32_t QELNetioSender_collectDestinations(QELNetioSenderDestinationGroup *group, const REDAWeakReference *destinations,
                                           int32_t count, const REDAWeakReference **arrayOut,
                                           QELNetioSenderGroupNode **firstNodeOut)
{
    *arrayOut = nullptr;
    *firstNodeOut = nullptr;
    if (group != nullptr && destinations == nullptr) {
        *firstNodeOut = (QELNetioSenderGroupNode *)REDAInlineList_getFirst(&group->nodes);
        return REDAInlineList_getSize(&group->nodes);
    }
    *arrayOut = destinations;
    return destinations != nullptr ? count : 0;
}

static int QELNetioSender_compareInt(const void *left, const void *right)
{
    int32_t a = *(const int32_t *)left;
    int32_t b = *(const int32_t *)right;
    return a < b ? -1 : a > b ? 1 : 0;
}

static void QELNetioSender_printInt(const void *value, const char *name, int)
{
    QELLog_debugPrint("%s: %d\n", name != nullptr ? name : "", *(const int32_t *)value);
}

static int QELNetioSender_compareResourceRO(const void *left, const void *right)
{
    return memcmp(left, right, sizeof(QELNetioSenderSendResourceRO)) < 0 ? -1
           : memcmp(left, right, sizeof(QELNetioSenderSendResourceRO)) > 0 ? 1
                                                                           : 0;
}

static void QELNetioSender_printResourceRO(const void *area, const char *, int)
{
    const QELNetioSenderSendResourceRO *ro = (const QELNetioSenderSendResourceRO *)area;
    QELLog_debugPrint("transport: %p resource: %p\n", (void *)ro->plugin, ro->resource);
}

static void QELNetioSender_onFinalized(void *parameter, void *, void *, REDAWorker *worker)
{
    QELNetioSender *self = (QELNetioSender *)parameter;
    if (--self->liveTableCount == 0) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_STOPPED_s, "sender");
        if (self->stoppedListener.onStopped != nullptr) {
            self->stoppedListener.onStopped(self, self->stoppedListener.parameter, worker);
        }
    }
}

/*
 * A send resource whose last use was given back goes with its record: a send on another thread that found the
 * record before its removal may still be inside the plug-in with the resource, and a removed record is finalized
 * only once every cursor started before the removal has finished. A record that still counted uses went with its
 * table, after the shutdown destroyed its resource.
 */
static void QELNetioSender_onSendResourceFinalized(void *, void *, void *readOnlyArea, void *readWriteArea,
                                                   REDAWorker *)
{
    if (*(const int32_t *)readWriteArea > 0)
        return;
    const QELNetioSenderSendResourceRO *ro = (const QELNetioSenderSendResourceRO *)readOnlyArea;
    ro->plugin->destroy_sendresource_srEA(ro->plugin, &ro->resource);
}

static REDAOrderedDataType QELNetioSender_g_intType;
static REDAOrderedDataType QELNetioSender_g_resourceROType;
static REDAOrderedDataType QELNetioSender_g_keyType;

/*
 * Defined once for the process: participants made on several threads at once would otherwise write them while
 * another one's tables copy them.
 */
static void QELNetioSender_defineTypes(void)
{
    static const bool defined = [] {
        REDAOrderedDataType_define(&QELNetioSender_g_intType, 4, 4, QELNetioSender_compareInt, QELNetioSender_printInt);
        REDAOrderedDataType_define(&QELNetioSender_g_resourceROType, (int32_t)sizeof(QELNetioSenderSendResourceRO),
                                   (int32_t)alignof(QELNetioSenderSendResourceRO), QELNetioSender_compareResourceRO,
                                   QELNetioSender_printResourceRO);
        REDAOrderedDataType_define(&QELNetioSender_g_keyType, (int32_t)sizeof(QELNetioLocatorResourceKey),
                                   (int32_t)alignof(QELNetioLocatorResourceKey), QELNetioLocatorResourceKey_compare,
                                   QELNetioLocatorResourceKey_print);
        return true;
    }();
    (void)defined;
}

QELNetioSender *QELNetioSender_new(QELClock *clock, REDAExclusiveArea *exclusiveArea, REDADatabase *database,
                                   const QELNetioSenderListener *stoppedListener, QELNetioConfigurator *configurator,
                                   const QELNetioSenderProperty *property, REDAWorker *worker)
{
    if (database == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return nullptr;
    }
    QELNetioSender *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELNetioSender) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_NO_SPACE_STRUCTURE_d, (int)sizeof(QELNetioSender));
        return nullptr;
    }
    static const QELNetioSenderProperty defaults = QEL_NETIO_SENDER_PROPERTY_DEFAULT;
    self->property = property != nullptr ? *property : defaults;
    self->configurator = configurator;
    self->clock = clock;
    self->database = database;
    self->exclusiveArea = exclusiveArea;
    self->removals = 0;
    if (stoppedListener != nullptr) self->stoppedListener = *stoppedListener;
    QELNetioSender_defineTypes();
    struct TableRow {
        const char *name;
        const REDAOrderedDataType *key;
        const REDAOrderedDataType *ro;
        const QELNetioSenderGrowth *growth;
        REDACursorPerWorker **cursor;
        REDATableRecordFinalizeCallback onRecordFinalized;
    } rows[2] = {
        {QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME, &QELNetioSender_g_intType, &QELNetioSender_g_resourceROType,
         &self->property.sendResourceGrowth, &self->sendResourceCursor, QELNetioSender_onSendResourceFinalized},
        {QEL_NETIO_SENDER_DESTINATION_TABLE_NAME, &QELNetioSender_g_keyType, nullptr, &self->property.destinationGrowth,
         &self->destinationCursor, nullptr},
    };
    bool ok = true;
    REDAWeakReference tables[2];
    int32_t tableCount = 0;
    for (TableRow &row : rows) {
        REDAWeakReference &table = tables[tableCount];
        REDAFastBufferPoolGrowthProperty growth = {row.growth->initial, row.growth->maximal, row.growth->increment};
        if (!REDADatabase_createTable(database, &table, row.name, row.key, row.ro, &QELNetioSender_g_intType, nullptr,
                                      exclusiveArea, QELNetioSender_onFinalized, self, row.onRecordFinalized, nullptr,
                                      &growth, nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_TABLE_s, row.name);
            ok = false;
            break;
        }
        ++tableCount;
        ++self->liveTableCount;
        *row.cursor = REDADatabase_createCursorPerWorker(database, &table);
        /* The creating worker has its cursor now: shutting down on that worker then needs no heap. */
        if (*row.cursor == nullptr || REDACursorPerWorker_assertCursor(*row.cursor, worker) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WORKER_OBJECT);
            ok = false;
            break;
        }
    }
    if (ok) {
        REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool.growth.initial = self->property.groupNodeGrowth.initial;
        pool.growth.maximal = self->property.groupNodeGrowth.maximal;
        pool.growth.increment = self->property.groupNodeGrowth.increment;
        pool.multiThreadedAccess = QEL_TRUE;
        self->nodePool = REDAFastBufferPool_new((int32_t)sizeof(QELNetioSenderGroupNode),
                                                (int32_t)alignof(QELNetioSenderGroupNode), &pool);
        if (self->nodePool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_s, "pool");
            ok = false;
        }
    }
    if (!ok) {
        QELNetioSenderListener none = {nullptr, nullptr};
        self->stoppedListener = none;
        /*
         * The tables are empty and the cursor of one may be missing: each is removed through a cursor needing no
         * heap, and finalized before the sender is freed.
         */
        for (int32_t i = tableCount - 1; i >= 0; --i) {
            if (!REDADatabase_removeTableByReference(database, &tables[i], worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, rows[i].name);
            }
        }
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioSender_delete(self, worker);
        return nullptr;
    }
    return self;
}

QELBool QELNetioSender_shutdown(QELNetioSender *self, REDAWorker *worker)
{
    QELBool ok = QEL_TRUE;
    __atomic_add_fetch(&self->removals, 1, __ATOMIC_SEQ_CST);
    REDACursor *destination = self->destinationCursor != nullptr
                                  ? REDACursorPerWorker_assertCursor(self->destinationCursor, worker)
                                  : nullptr;
    REDACursor *resource =
        self->sendResourceCursor != nullptr ? REDACursorPerWorker_assertCursor(self->sendResourceCursor, worker) : nullptr;
    bool destinationStarted = destination != nullptr && REDACursor_startAndResetFlags(destination, nullptr);
    bool resourceStarted = resource != nullptr && REDACursor_startAndResetFlags(resource, nullptr);
    if (self->destinationCursor != nullptr && !destinationStarted) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_SENDER_DESTINATION_TABLE_NAME);
        ok = QEL_FALSE;
    }
    if (self->sendResourceCursor != nullptr && !resourceStarted) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME);
        ok = QEL_FALSE;
    }
    if (destinationStarted && !REDACursor_lockTable(destination, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_SENDER_DESTINATION_TABLE_NAME);
        ok = QEL_FALSE;
    }
    if (resourceStarted && !REDACursor_lockTable(resource, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME);
        ok = QEL_FALSE;
    }
    if (ok && resourceStarted) {
        REDACursor_gotoTop(resource);
        while (REDACursor_gotoNext(resource)) {
            const QELNetioSenderSendResourceRO *ro = (const QELNetioSenderSendResourceRO *)REDACursor_getReadOnlyArea(resource);
            ro->plugin->destroy_sendresource_srEA(ro->plugin, &ro->resource);
        }
    }
    if (ok && destinationStarted && !REDACursor_removeTable(destination, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, QEL_NETIO_SENDER_DESTINATION_TABLE_NAME);
        ok = QEL_FALSE;
    }
    if (ok && resourceStarted && !REDACursor_removeTable(resource, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME);
        ok = QEL_FALSE;
    }
    if (resourceStarted) REDACursor_finish(resource);
    if (destinationStarted) REDACursor_finish(destination);
    return ok;
}

void QELNetioSender_delete(QELNetioSender *self, REDAWorker *worker)
{
    if (self == nullptr) return;
    if (self->nodePool != nullptr) REDAFastBufferPool_delete(self->nodePool);
    if (self->sendResourceCursor != nullptr) REDADatabase_destroyCursorPerWorker(self->database, self->sendResourceCursor, worker);
    if (self->destinationCursor != nullptr) REDADatabase_destroyCursorPerWorker(self->database, self->destinationCursor, worker);
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}

QELNetioSenderDestinationGroup *QELNetioSender_createDestinationGroup(QELNetioSender *self)
{
    QELNetioSenderDestinationGroup *group = nullptr;
    if (QELOsapiHeap_allocateStructure(&group, struct QELNetioSenderDestinationGroup) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_NO_SPACE_STRUCTURE_d, (int)sizeof(QELNetioSenderDestinationGroup));
        return nullptr;
    }
    group->sender = self;
    REDAInlineList_init(&group->nodes);
    return group;
}

void QELNetioSender_deleteDestinationGroup(QELNetioSender *self, QELNetioSenderDestinationGroup *group)
{
    if (group == nullptr) return;
    REDAInlineListNode *node = REDAInlineList_getFirst(&group->nodes);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->nodePool, node);
        node = next;
    }
    QELOsapiHeap_freeStructure(group);
}

QELBool QELNetioSender_getLocatorFromWR(QELNetioSender *self, QELNetioLocator *locatorOut,
                                        const REDAWeakReference *destination, REDAWorker *worker)
{
    if (self == nullptr || locatorOut == nullptr || destination == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->destinationCursor, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_SENDER_DESTINATION_TABLE_NAME);
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, destination)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_SENDER_DESTINATION_TABLE_NAME);
    } else {
        *locatorOut = ((const QELNetioLocatorResourceKey *)REDACursor_getKey(cursor))->locatorInfo.locator;
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}
