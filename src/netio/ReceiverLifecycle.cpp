#include <string.h>

#include "netio/ConfiguratorI.h"
#include "netio/ReceiverI.h"
#include "osapi/Heap.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_RECEIVER);

/* The receiver's tables, its wake-up before shutdown, and its end. */

static int QELNetioReceiver_compareInt(const void *left, const void *right)
{
    int32_t a = *(const int32_t *)left;
    int32_t b = *(const int32_t *)right;
    return a < b ? -1 : a > b ? 1 : 0;
}

static void QELNetioReceiver_printInt(const void *value, const char *name, int)
{
    QELLog_debugPrint("%s: %d\n", name != nullptr ? name : "", *(const int32_t *)value);
}

static int QELNetioReceiver_compareBytes(const void *left, const void *right)
{
    int result = memcmp(left, right, sizeof(QELNetioReceiverResourceRO));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

static void QELNetioReceiver_printResource(const void *area, const char *, int)
{
    const QELNetioReceiverResourceRO *ro = (const QELNetioReceiverResourceRO *)area;
    QELLog_debugPrint("transport: %p\n", (void *)ro->plugin);
}

static int QELNetioReceiver_compareState(const void *left, const void *right)
{
    int result = memcmp(left, right, sizeof(QELNetioReceiverResourceRW));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

static void QELNetioReceiver_printResourceState(const void *area, const char *, int)
{
    const QELNetioReceiverResourceRW *rw = (const QELNetioReceiverResourceRW *)area;
    const char *name = rw->worker != nullptr ? REDAWorker_getName(rw->worker) : nullptr;
    QELLog_debugPrint("serviced %d\n", rw->serviced);
    QELLog_debugPrint("worker: %s\n", name != nullptr ? name : "none");
    QELLog_debugPrint("refCount: %d\n", rw->refCount);
}

static void QELNetioReceiver_onFinalized(void *parameter, void *, void *, REDAWorker *worker)
{
    QELNetioReceiver *self = (QELNetioReceiver *)parameter;
    if (self->state != QEL_NETIO_RECEIVER_STATE_SHUTTING_DOWN) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return;
    }
    if (--self->liveTableCount == 0) {
        self->state = QEL_NETIO_RECEIVER_STATE_FINALIZED;
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_STOPPED_s, "receiver");
        if (self->stoppedListener.onStopped != nullptr) {
            self->stoppedListener.onStopped(self, self->stoppedListener.parameter, worker);
        }
    }
}

static REDAOrderedDataType QELNetioReceiver_g_intType;
static REDAOrderedDataType QELNetioReceiver_g_resourceROType;
static REDAOrderedDataType QELNetioReceiver_g_resourceRWType;
static REDAOrderedDataType QELNetioReceiver_g_keyType;

/*
 * Defined once for the process: participants made on several threads at once would otherwise write them while
 * another one's tables copy them.
 */
static void QELNetioReceiver_defineTypes(void)
{
    static const bool defined = [] {
        REDAOrderedDataType_define(&QELNetioReceiver_g_intType, 4, 4, QELNetioReceiver_compareInt,
                                   QELNetioReceiver_printInt);
        REDAOrderedDataType_define(&QELNetioReceiver_g_resourceROType, (int32_t)sizeof(QELNetioReceiverResourceRO),
                                   (int32_t)alignof(QELNetioReceiverResourceRO), QELNetioReceiver_compareBytes,
                                   QELNetioReceiver_printResource);
        REDAOrderedDataType_define(&QELNetioReceiver_g_resourceRWType, (int32_t)sizeof(QELNetioReceiverResourceRW),
                                   (int32_t)alignof(QELNetioReceiverResourceRW), QELNetioReceiver_compareState,
                                   QELNetioReceiver_printResourceState);
        REDAOrderedDataType_define(&QELNetioReceiver_g_keyType, (int32_t)sizeof(QELNetioLocatorResourceKey),
                                   (int32_t)alignof(QELNetioLocatorResourceKey), QELNetioLocatorResourceKey_compare,
                                   QELNetioLocatorResourceKey_print);
        return true;
    }();
    (void)defined;
}

QELNetioReceiver *QELNetioReceiver_new(QELClock *clock, REDAExclusiveArea *exclusiveArea, REDADatabase *database,
                                       const QELNetioReceiverListener *stoppedListener,
                                       QELNetioConfigurator *configurator, const QELNetioReceiverProperty *property,
                                       REDAWorker *worker)
{
    if (database == nullptr || exclusiveArea == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return nullptr;
    }
    QELNetioReceiver *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELNetioReceiver) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_NO_SPACE_STRUCTURE_d, (int)sizeof(QELNetioReceiver));
        return nullptr;
    }
    static const QELNetioReceiverProperty defaults = QEL_NETIO_RECEIVER_PROPERTY_DEFAULT;
    self->property = property != nullptr ? *property : defaults;
    self->configurator = configurator;
    self->clock = clock;
    self->serviceCounter = 1;
    self->database = database;
    self->exclusiveArea = exclusiveArea;
    if (stoppedListener != nullptr) self->stoppedListener = *stoppedListener;
    QELNetioReceiver_defineTypes();
    struct TableRow {
        const char *name;
        const REDAOrderedDataType *key;
        const REDAOrderedDataType *ro;
        const REDAOrderedDataType *rw;
        const QELNetioReceiverGrowth *growth;
        REDACursorPerWorker **cursor;
    } rows[2] = {
        {QEL_NETIO_RECEIVER_RECEIVE_RESOURCE_TABLE_NAME, &QELNetioReceiver_g_intType, &QELNetioReceiver_g_resourceROType,
         &QELNetioReceiver_g_resourceRWType, &self->property.receiveResourceGrowth, &self->resourceCursor},
        {QEL_NETIO_RECEIVER_ENTRYPORT_TABLE_NAME, &QELNetioReceiver_g_keyType, nullptr, &QELNetioReceiver_g_intType,
         &self->property.entryportGrowth, &self->entryportCursor},
    };
    bool ok = true;
    REDAWeakReference tables[2];
    int32_t tableCount = 0;
    for (TableRow &row : rows) {
        REDAWeakReference &table = tables[tableCount];
        REDAFastBufferPoolGrowthProperty growth = {row.growth->initial, row.growth->maximal, row.growth->increment};
        if (!REDADatabase_createTable(database, &table, row.name, row.key, row.ro, row.rw, nullptr, exclusiveArea,
                                      QELNetioReceiver_onFinalized, self, nullptr, nullptr, &growth, nullptr, worker)) {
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
    self->state = QEL_NETIO_RECEIVER_STATE_RUNNING;
    if (!ok) {
        self->stoppedListener.onStopped = nullptr;
        /*
         * The tables are empty and the cursor of one may be missing: each is removed through a cursor needing no
         * heap, and finalized before the receiver is freed.
         */
        for (int32_t i = tableCount - 1; i >= 0; --i) {
            if (!REDADatabase_removeTableByReference(database, &tables[i], worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, rows[i].name);
            }
        }
        REDADatabase_cleanup(database, nullptr, worker);
        self->state = QEL_NETIO_RECEIVER_STATE_FINALIZED;
        QELNetioReceiver_delete(self, worker);
        return nullptr;
    }
    return self;
}

QELBool QELNetioReceiver_checkEntryports(QELNetioReceiver *self, QELBool *presentOut,
                                         const REDAWeakReference *pluginHandle, REDAWorker *worker)
{
    if (self == nullptr || presentOut == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    *presentOut = QEL_FALSE;
    HUVA_Transport_Plugin *plugin = nullptr;
    if (pluginHandle != nullptr) {
        REDACursor *plugins = QELNetioConfigurator_startCursor(self->configurator->installedPluginsCursor,
                                                               QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME,
                                                               false, worker);
        if (plugins == nullptr) return QEL_FALSE;
        plugin = QELNetioConfigurator_getTransportPlugin(self->configurator, nullptr, nullptr, pluginHandle, plugins);
        REDACursor_finish(plugins);
        if (plugin == nullptr) return QEL_TRUE;
    }
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->resourceCursor, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_RECEIVER_RECEIVE_RESOURCE_TABLE_NAME);
        return QEL_FALSE;
    }
    REDACursor_gotoTop(cursor);
    while (!*presentOut && REDACursor_gotoNext(cursor)) {
        const QELNetioReceiverResourceRO *ro = (const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(cursor);
        if (plugin == nullptr || ro->plugin == plugin) *presentOut = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

int32_t QELNetioReceiver_getEntryportCount(QELNetioReceiver *self, REDAWorker *worker)
{
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->resourceCursor, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_RECEIVER_RECEIVE_RESOURCE_TABLE_NAME);
        return -1;
    }
    int32_t count = REDACursor_getTableRecordCount(cursor);
    REDACursor_finish(cursor);
    return count;
}

QELBool QELNetioReceiver_preShutdownWakeup(QELNetioReceiver *self, REDAWorker *worker)
{
    /* The receive threads read the state without a lock (QELNetioReceiver_receiveFast). */
    __atomic_store_n(&self->state, QEL_NETIO_RECEIVER_STATE_WOKEN, __ATOMIC_RELEASE);
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        const char *name = REDAWorker_getName(worker);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_WORKER_EA_s, name != nullptr ? name : "");
        return QEL_FALSE;
    }
    QELBool result = QEL_TRUE;
    /* Entry ports that cannot be removed are skipped, so the loop ends whatever happens. */
    REDAWeakReference skipped[64];
    int32_t skippedCount = 0;
    for (int32_t round = 0; round < 100000; ++round) {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(self->entryportCursor, worker);
        if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_RECEIVER_ENTRYPORT_TABLE_NAME);
            result = QEL_FALSE;
            break;
        }
        bool found = false;
        bool searchFailed = false;
        REDAWeakReference entryport = REDA_WEAK_REFERENCE_INITIALIZER;
        REDACursor_gotoTop(cursor);
        while (!found && REDACursor_gotoNext(cursor)) {
            const QELNetioLocatorResourceKey *key = (const QELNetioLocatorResourceKey *)REDACursor_getKey(cursor);
            if (key->resourceWR.slot != REDA_WEAK_REFERENCE_SLOT_NONE) continue; /* a pair: goes with its head */
            if (!REDACursor_getWeakReference(cursor, nullptr, &entryport)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WR_s, QEL_NETIO_RECEIVER_ENTRYPORT_TABLE_NAME);
                searchFailed = true;
                break;
            }
            bool skip = false;
            for (int32_t i = 0; i < skippedCount; ++i) skip = skip || REDAWeakReference_compare(&skipped[i], &entryport) == 0;
            if (skip) continue;
            found = true;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_UNREMOVED_EP);
            if ((QELLogModuleMasks_getVerbosity(QELNetioLog_g_masks) & QEL_LOG_LEVEL_ERROR) != 0 &&
                (QELLogModuleMasks_getSubmodules(QELNetioLog_g_masks) & QEL_NETIO_SUBMODULE_MASK_RECEIVER) != 0) {
                QELNetioLocatorInfo_print(&key->locatorInfo, "Entryport", 0);
            }
        }
        REDACursor_finish(cursor);
        if (searchFailed) result = QEL_FALSE;
        if (!found || searchFailed) break;
        int32_t removed = QELNetioReceiver_removeEntryport(self, &entryport, worker);
        if (removed == QEL_NETIO_RECEIVER_RESULT_HELD) {
            result = QEL_FALSE;
            break;
        }
        if (removed != QEL_NETIO_RECEIVER_RESULT_OK) {
            result = QEL_FALSE;
            if (skippedCount >= 64) break;
            skipped[skippedCount++] = entryport;
        }
    }
    REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea);
    return result;
}

QELBool QELNetioReceiver_shutdown(QELNetioReceiver *self, REDAWorker *worker)
{
    if (self->state != QEL_NETIO_RECEIVER_STATE_WOKEN) return QEL_FALSE;
    self->state = QEL_NETIO_RECEIVER_STATE_SHUTTING_DOWN;
    REDACursor *entryport = self->entryportCursor != nullptr
                                ? REDACursorPerWorker_assertCursor(self->entryportCursor, worker)
                                : nullptr;
    REDACursor *resource =
        self->resourceCursor != nullptr ? REDACursorPerWorker_assertCursor(self->resourceCursor, worker) : nullptr;
    bool entryportStarted = entryport != nullptr && REDACursor_startAndResetFlags(entryport, nullptr);
    bool resourceStarted = resource != nullptr && REDACursor_startAndResetFlags(resource, nullptr);
    if (entryportStarted) REDACursor_lockTable(entryport, nullptr);
    if (resourceStarted) REDACursor_lockTable(resource, nullptr);
    if (resourceStarted && !REDACursor_removeTable(resource, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, QEL_NETIO_RECEIVER_RECEIVE_RESOURCE_TABLE_NAME);
    }
    if (entryportStarted && !REDACursor_removeTable(entryport, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, QEL_NETIO_RECEIVER_ENTRYPORT_TABLE_NAME);
    }
    if (resourceStarted) REDACursor_finish(resource);
    if (entryportStarted) REDACursor_finish(entryport);
    return QEL_TRUE;
}

void QELNetioReceiver_delete(QELNetioReceiver *self, REDAWorker *worker)
{
    if (self == nullptr) return;
    if (self->state == QEL_NETIO_RECEIVER_STATE_RUNNING || self->state == QEL_NETIO_RECEIVER_STATE_WOKEN ||
        self->state == QEL_NETIO_RECEIVER_STATE_SHUTTING_DOWN) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return;
    }
    if (self->resourceCursor != nullptr) REDADatabase_destroyCursorPerWorker(self->database, self->resourceCursor, worker);
    if (self->entryportCursor != nullptr) REDADatabase_destroyCursorPerWorker(self->database, self->entryportCursor, worker);
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}
