#include <string.h>

#include "netio/ConfiguratorI.h"
#include "osapi/Heap.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"
#include "reda/String.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_CONFIGURATOR);

/* The configurator's three tables: creation, finalization, shutdown and deletion. */

REDACursor *QELNetioConfigurator_startCursor(REDACursorPerWorker *registration, const char *tableName, bool lock,
                                             REDAWorker *worker)
{
    REDACursor *cursor = registration != nullptr ? REDACursorPerWorker_assertCursor(registration, worker) : nullptr;
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, tableName);
        return nullptr;
    }
    if (lock && !REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, tableName);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

bool QELNetioConfigurator_aliasMatches(const char *recordAliases, const char *filter)
{
    if (recordAliases == nullptr || recordAliases[0] == '\0' || filter == nullptr || filter[0] == '\0') return true;
    return REDAString_hasMatchingElement(recordAliases, filter, ',') != 0;
}

void QELNetioConfigurator_defaultRange(HUVA_Transport_AddressMask_t *rangeOut, const uint8_t *networkAddress,
                                       const HUVA_Transport_Plugin *plugin)
{
    HUVA_Transport_Address_toNetworkAddressAndMask(rangeOut, networkAddress, plugin->property->address_bit_count);
}

bool QELNetioConfigurator_rangeContains(const HUVA_Transport_AddressMask_t *range, const uint8_t *address)
{
    for (int i = 0; i < HUVA_TRANSPORT_ADDRESS_LENGTH; ++i) {
        if ((range->mask[i] & address[i]) != range->address[i]) return false;
    }
    return true;
}

QELNetioConfiguratorPluginKey QELNetioConfigurator_pluginKey(HUVA_Transport_Plugin *plugin)
{
    QELNetioConfiguratorPluginKey key;
    memset(&key, 0, sizeof(key));
    key.plugin = plugin;
    key.classid = (plugin != nullptr && plugin->property != nullptr) ? plugin->property->classid : INT32_MIN;
    return key;
}

/* Installed plug-ins: by class id (null plug-ins first), then by the plug-in's address. */
static int QELNetioConfigurator_comparePlugin(const void *left, const void *right)
{
    const QELNetioConfiguratorPluginKey *a = (const QELNetioConfiguratorPluginKey *)left;
    const QELNetioConfiguratorPluginKey *b = (const QELNetioConfiguratorPluginKey *)right;
    if (a->classid != b->classid) return a->classid < b->classid ? -1 : 1;
    return (uintptr_t)a->plugin < (uintptr_t)b->plugin ? -1 : (uintptr_t)a->plugin > (uintptr_t)b->plugin ? 1 : 0;
}

static void QELNetioConfigurator_printPlugin(const void *key, const char *, int)
{
    QELLog_debugPrint("transport classid: %d\n", ((const QELNetioConfiguratorPluginKey *)key)->classid);
}

static int QELNetioConfigurator_compareBytes(const void *left, const void *right)
{
    int result = memcmp(left, right, sizeof(QELNetioConfiguratorInstalledPluginRO));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

static void QELNetioConfigurator_printInstalledPluginRO(const void *area, const char *, int indent)
{
    const QELNetioConfiguratorInstalledPluginRO *ro = (const QELNetioConfiguratorInstalledPluginRO *)area;
    QELLog_debugPrint("aliasList: %s\n", ro->aliasList.text);
    HUVA_Transport_Address_print(ro->networkAddress, "networkAddress", indent);
}

static int QELNetioConfigurator_compareRouteKey(const void *left, const void *right)
{
    int32_t a = *(const int32_t *)left;
    int32_t b = *(const int32_t *)right;
    return a < b ? -1 : a > b ? 1 : 0;
}

static void QELNetioConfigurator_printRouteKey(const void *key, const char *, int)
{
    QELLog_debugPrint("%d\n", *(const int32_t *)key);
}

static int QELNetioConfigurator_compareRoute(const void *left, const void *right)
{
    const QELNetioConfiguratorRouteRO *a = (const QELNetioConfiguratorRouteRO *)left;
    const QELNetioConfiguratorRouteRO *b = (const QELNetioConfiguratorRouteRO *)right;
    if (a->serviceTransportClass != b->serviceTransportClass) {
        return (uint32_t)a->serviceTransportClass < (uint32_t)b->serviceTransportClass ? -1 : 1;
    }
    int result = memcmp(&a->serviceAddressRange, &b->serviceAddressRange, sizeof(a->serviceAddressRange));
    if (result != 0) return result < 0 ? -1 : 1;
    return REDAWeakReference_compare(&a->pluginWR, &b->pluginWR);
}

static void QELNetioConfigurator_printRoute(const void *area, const char *, int indent)
{
    const QELNetioConfiguratorRouteRO *route = (const QELNetioConfiguratorRouteRO *)area;
    QELLog_debugPrint("serviceTransportClass: %d\n", route->serviceTransportClass);
    HUVA_Transport_AddressMask_print(&route->serviceAddressRange, "serviceAddressRange", indent);
    QELLog_debugPrint("pluginWR: (%p,%X,%X)\n", (void *)route->pluginWR.manager, (unsigned)route->pluginWR.slot,
                      route->pluginWR.epoch);
}

static void QELNetioConfigurator_updateActivityStateI(QELNetioConfigurator *self, REDAWorker *worker)
{
    if (--self->liveTableCount == 0) {
        self->state = QEL_NETIO_CONFIGURATOR_STATE_FINALIZED;
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_STOPPED_s, "configurator");
        if (self->listener.onStopped != nullptr) self->listener.onStopped(self, self->listener.parameter, worker);
    }
}

static void QELNetioConfigurator_onInstalledPluginsTableFinalizedI(void *parameter, void *, void *, REDAWorker *worker)
{
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_STOPPED_s, QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME);
    QELNetioConfigurator_updateActivityStateI((QELNetioConfigurator *)parameter, worker);
}

static void QELNetioConfigurator_onRoutingTableFinalizedI(void *parameter, void *, void *, REDAWorker *worker)
{
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_STOPPED_s, "Routing Table");
    QELNetioConfigurator_updateActivityStateI((QELNetioConfigurator *)parameter, worker);
}

static void QELNetioConfigurator_onInstalledPluginFinalized(void *, void *, void *, void *, REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_NETIO_LOG_STOPPED_s, "installed plugin");
}

static REDACursorPerWorker *
QELNetioConfigurator_createTableI(QELNetioConfigurator *self, REDAWeakReference *table, int32_t *tableCount,
                                  const char *name, const REDAOrderedDataType *keyType,
                                  const REDAOrderedDataType *roType, const REDAFastBufferPoolGrowthProperty *growth,
                                  REDATableFinalizedCallback onFinalized, REDATableRecordFinalizeCallback onRecord,
                                  REDAWorker *worker)
{
    if (!REDADatabase_createTable(self->database, table, name, keyType, roType, nullptr, nullptr, self->tableArea,
                                  onFinalized, self, onRecord, self, growth, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_TABLE_s, name);
        return nullptr;
    }
    ++*tableCount;
    ++self->liveTableCount;
    self->state = QEL_NETIO_CONFIGURATOR_STATE_ENABLED;
    REDACursorPerWorker *cursor = REDADatabase_createCursorPerWorker(self->database, table);
    if (cursor == nullptr)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WORKER_OBJECT);
    return cursor;
}

static REDAOrderedDataType QELNetioConfigurator_g_pluginKeyType;
static REDAOrderedDataType QELNetioConfigurator_g_pluginROType;
static REDAOrderedDataType QELNetioConfigurator_g_routeKeyType;
static REDAOrderedDataType QELNetioConfigurator_g_routeROType;

/*
 * The types are defined once for every configurator of the process: participants made on several threads at once
 * would otherwise write them while another one's tables copy them.
 */
static void QELNetioConfigurator_defineTypes(void)
{
    static const bool defined = [] {
        REDAOrderedDataType_define(&QELNetioConfigurator_g_pluginKeyType,
                                   (int32_t)sizeof(QELNetioConfiguratorPluginKey),
                                   (int32_t)alignof(QELNetioConfiguratorPluginKey), QELNetioConfigurator_comparePlugin,
                                   QELNetioConfigurator_printPlugin);
        REDAOrderedDataType_define(&QELNetioConfigurator_g_pluginROType,
                                   (int32_t)sizeof(QELNetioConfiguratorInstalledPluginRO), 1,
                                   QELNetioConfigurator_compareBytes, QELNetioConfigurator_printInstalledPluginRO);
        REDAOrderedDataType_define(&QELNetioConfigurator_g_routeKeyType, 4, 4, QELNetioConfigurator_compareRouteKey,
                                   QELNetioConfigurator_printRouteKey);
        REDAOrderedDataType_define(&QELNetioConfigurator_g_routeROType, (int32_t)sizeof(QELNetioConfiguratorRouteRO),
                                   (int32_t)alignof(QELNetioConfiguratorRouteRO), QELNetioConfigurator_compareRoute,
                                   QELNetioConfigurator_printRoute);
        return true;
    }();
    (void)defined;
}

QELNetioConfigurator *QELNetioConfigurator_new(const QELNetioConfiguratorProperty *property, REDADatabase *database,
                                               REDAExclusiveArea *tableArea,
                                               const QELNetioConfiguratorListener *listener, REDAWorker *worker)
{
    QELNetioConfigurator *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELNetioConfigurator) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_NO_SPACE_STRUCTURE_d, (int)sizeof(QELNetioConfigurator));
        return nullptr;
    }
    static const QELNetioConfiguratorProperty defaults = QEL_NETIO_CONFIGURATOR_PROPERTY_DEFAULT;
    self->property = property != nullptr ? *property : defaults;
    self->property.aliasSeparator[QEL_NETIO_CONFIGURATOR_ALIAS_SEPARATOR_SIZE - 1] = '\0';
    self->database = database;
    self->tableArea = tableArea;
    if (listener != nullptr) self->listener = *listener;
    QELNetioConfigurator_defineTypes();
    static const char *const names[3] = {QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME,
                                         QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME,
                                         QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME};
    REDAWeakReference tables[3];
    int32_t tableCount = 0;
    self->installedPluginsCursor = QELNetioConfigurator_createTableI(
        self, &tables[0], &tableCount, names[0], &QELNetioConfigurator_g_pluginKeyType,
        &QELNetioConfigurator_g_pluginROType, &self->property.installedPluginsGrowth,
        QELNetioConfigurator_onInstalledPluginsTableFinalizedI, QELNetioConfigurator_onInstalledPluginFinalized,
        worker);
    if (self->installedPluginsCursor != nullptr) {
        self->destinationRoutingCursor = QELNetioConfigurator_createTableI(
            self, &tables[1], &tableCount, names[1], &QELNetioConfigurator_g_routeKeyType,
            &QELNetioConfigurator_g_routeROType, &self->property.destinationRoutingGrowth,
            QELNetioConfigurator_onRoutingTableFinalizedI, nullptr, worker);
    }
    if (self->destinationRoutingCursor != nullptr) {
        self->entryportRoutingCursor = QELNetioConfigurator_createTableI(
            self, &tables[2], &tableCount, names[2], &QELNetioConfigurator_g_routeKeyType,
            &QELNetioConfigurator_g_routeROType, &self->property.entryportRoutingGrowth,
            QELNetioConfigurator_onRoutingTableFinalizedI, nullptr, worker);
    }
    if (self->entryportRoutingCursor == nullptr) {
        /*
         * Tables already made are removed, the one whose cursor could not be had included, through a cursor needing
         * no heap; the configurator is freed once they are finalized.
         */
        if (tableCount > 0)
            self->state = QEL_NETIO_CONFIGURATOR_STATE_SHUTTING_DOWN;
        for (int32_t i = tableCount - 1; i >= 0; --i) {
            if (!REDADatabase_removeTableByReference(database, &tables[i], worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, names[i]);
            }
        }
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioConfigurator_delete(self, worker);
        return nullptr;
    }
    return self;
}

int32_t QELNetioConfigurator_getState(const QELNetioConfigurator *self)
{
    return self->state;
}

static void QELNetioConfigurator_disableTableI(REDACursorPerWorker *registration, const char *name, REDAWorker *worker)
{
    if (registration == nullptr) return;
    if (!REDACursorPerWorker_removeTable(registration, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, name);
    }
}

QELBool QELNetioConfigurator_shutdown(QELNetioConfigurator *self, REDAWorker *worker)
{
    if (self->state != QEL_NETIO_CONFIGURATOR_STATE_ENABLED) return QEL_TRUE;
    self->state = QEL_NETIO_CONFIGURATOR_STATE_SHUTTING_DOWN;
    QELNetioConfigurator_disableTableI(self->installedPluginsCursor, QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME,
                                       worker);
    QELNetioConfigurator_disableTableI(self->destinationRoutingCursor,
                                       QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME, worker);
    QELNetioConfigurator_disableTableI(self->entryportRoutingCursor,
                                       QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME, worker);
    return QEL_TRUE;
}

void QELNetioConfigurator_delete(QELNetioConfigurator *self, REDAWorker *worker)
{
    if (self == nullptr) return;
    if (self->state != QEL_NETIO_CONFIGURATOR_STATE_CREATED && self->state != QEL_NETIO_CONFIGURATOR_STATE_FINALIZED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return;
    }
    REDACursorPerWorker *cursors[3] = {self->installedPluginsCursor, self->destinationRoutingCursor,
                                       self->entryportRoutingCursor};
    for (REDACursorPerWorker *cursor : cursors) {
        if (cursor != nullptr) REDADatabase_destroyCursorPerWorker(self->database, cursor, worker);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}
