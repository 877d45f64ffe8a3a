#include <string.h>

#include "netio/ConfiguratorI.h"
#include "reda/String.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_CONFIGURATOR);

/* The destination and entry-port routing tables: address ranges bound to installed plug-ins. */

#define QEL_NETIO_PLUGINS QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME
#define QEL_NETIO_DESTINATION QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME
#define QEL_NETIO_ENTRYPORT QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME

static bool QELNetioConfigurator_routeBelongsTo(const QELNetioConfiguratorRouteRO *route,
                                                const REDAWeakReference *pluginHandle)
{
    return route->pluginWR.manager == pluginHandle->manager && route->pluginWR.slot == pluginHandle->slot;
}

/* The routing table's cursor registration, key counter and name for one of the two tables. */
struct QELNetioConfiguratorRoutingTable {
    REDACursorPerWorker *cursor;
    int32_t *nextKey;
    const char *name;
};

static QELNetioConfiguratorRoutingTable QELNetioConfigurator_table(QELNetioConfigurator *self, bool destination)
{
    if (destination) return {self->destinationRoutingCursor, &self->nextDestinationRouteKey, QEL_NETIO_DESTINATION};
    return {self->entryportRoutingCursor, &self->nextEntryportRouteKey, QEL_NETIO_ENTRYPORT};
}

/*
 * Runs change on one routing table with the plug-in behind pluginHandle and,
 * when withRange, the address range a change applies to (range, or the
 * plug-in's own network when null; otherwise it is left zero, and the
 * plug-in's properties, which a plug-in being cleaned up may no longer hold,
 * are not read), on cursors the caller started and locked (the default-route
 * pass), or on cursors started here.
 */
template <typename Change>
static QELBool QELNetioConfigurator_changeRoutes(QELNetioConfigurator *self, bool destination, bool withRange,
                                                 const HUVA_Transport_AddressMask_t *range,
                                                 const REDAWeakReference *pluginHandle, REDACursor *pluginCursorIn,
                                                 REDACursor *routingCursorIn, REDAWorker *worker, Change change)
{
    const QELNetioConfiguratorRoutingTable table = QELNetioConfigurator_table(self, destination);
    REDACursor *pluginCursor = pluginCursorIn;
    if (pluginCursor == nullptr) {
        pluginCursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, false, worker);
        if (pluginCursor == nullptr) return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    uint8_t networkAddress[16];
    HUVA_Transport_Plugin *plugin =
        QELNetioConfigurator_getTransportPlugin(self, nullptr, networkAddress, pluginHandle, pluginCursor);
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s, "could not retrieve an installed plugin instance");
    } else {
        HUVA_Transport_AddressMask_t applied;
        memset(&applied, 0, sizeof(applied));
        if (withRange && range != nullptr) {
            applied = *range;
        } else if (withRange) {
            QELNetioConfigurator_defaultRange(&applied, networkAddress, plugin);
        }
        REDACursor *routingCursor = routingCursorIn;
        if (routingCursor == nullptr) {
            routingCursor = QELNetioConfigurator_startCursor(table.cursor, table.name, true, worker);
        }
        if (routingCursor != nullptr) {
            ok = change(plugin, applied, routingCursor, table);
            if (routingCursorIn == nullptr) REDACursor_finish(routingCursor);
        }
    }
    if (pluginCursorIn == nullptr) REDACursor_finish(pluginCursor);
    return ok;
}

static QELBool QELNetioConfigurator_addRouteWithCursors(QELNetioConfigurator *self, bool destination, int32_t classid,
                                                        const HUVA_Transport_AddressMask_t *range,
                                                        const REDAWeakReference *pluginHandle, bool useGivenClass,
                                                        REDACursor *pluginCursorIn, REDACursor *routingCursorIn,
                                                        REDAWorker *worker)
{
    return QELNetioConfigurator_changeRoutes(
        self, destination, true, range, pluginHandle, pluginCursorIn, routingCursorIn, worker,
        [&](const HUVA_Transport_Plugin *plugin, const HUVA_Transport_AddressMask_t &applied, REDACursor *routingCursor,
            const QELNetioConfiguratorRoutingTable &table) -> QELBool {
            QELNetioConfiguratorRouteRO route;
            memset(&route, 0, sizeof(route));
            route.serviceAddressRange = applied;
            route.serviceTransportClass = useGivenClass ? classid : plugin->property->classid;
            route.pluginWR = *pluginHandle;
            int32_t key = *table.nextKey;
            if (!REDACursor_assertRecord(routingCursor, nullptr, nullptr, nullptr, &key, &route)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, table.name);
                return QEL_FALSE;
            }
            ++*table.nextKey;
            return QEL_TRUE;
        });
}

QELBool QELNetioConfigurator_addDestinationRoute(QELNetioConfigurator *self, int32_t classid,
                                                 const HUVA_Transport_AddressMask_t *range,
                                                 const REDAWeakReference *pluginHandle, QELBool useGivenClass,
                                                 REDAWorker *worker)
{
    return QELNetioConfigurator_addRouteWithCursors(self, true, classid, range, pluginHandle, useGivenClass != 0,
                                                    nullptr, nullptr, worker);
}

QELBool QELNetioConfigurator_addEntryportRoute(QELNetioConfigurator *self, const HUVA_Transport_AddressMask_t *range,
                                               const REDAWeakReference *pluginHandle, REDAWorker *worker)
{
    return QELNetioConfigurator_addRouteWithCursors(self, false, 0, range, pluginHandle, false, nullptr, nullptr,
                                                    worker);
}

static QELBool QELNetioConfigurator_removeRoutesWithCursors(QELNetioConfigurator *self, bool destination,
                                                            const REDAWeakReference *pluginHandle,
                                                            const HUVA_Transport_AddressMask_t *range, bool removeAll,
                                                            REDACursor *pluginCursorIn, REDACursor *routingCursorIn,
                                                            REDAWorker *worker)
{
    return QELNetioConfigurator_changeRoutes(
        self, destination, !removeAll, range, pluginHandle, pluginCursorIn, routingCursorIn, worker,
        [&](const HUVA_Transport_Plugin *, const HUVA_Transport_AddressMask_t &toRemove, REDACursor *routingCursor,
            const QELNetioConfiguratorRoutingTable &table) -> QELBool {
            REDACursor_gotoTop(routingCursor);
            while (REDACursor_gotoNext(routingCursor)) {
                const QELNetioConfiguratorRouteRO *route =
                    (const QELNetioConfiguratorRouteRO *)REDACursor_getReadOnlyArea(routingCursor);
                if (route == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GET_s, "recordToDeleteRO");
                    return QEL_FALSE;
                }
                if (!QELNetioConfigurator_routeBelongsTo(route, pluginHandle))
                    continue;
                if (!removeAll && memcmp(&route->serviceAddressRange, &toRemove, sizeof(toRemove)) != 0)
                    continue;
                if (!REDACursor_removeRecord(routingCursor, nullptr, nullptr)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_s, table.name);
                    return QEL_FALSE;
                }
            }
            return QEL_TRUE;
        });
}

QELBool QELNetioConfigurator_removeDestinationRoutes(QELNetioConfigurator *self, const REDAWeakReference *pluginHandle,
                                                     const HUVA_Transport_AddressMask_t *range, QELBool removeAll,
                                                     REDAWorker *worker)
{
    return QELNetioConfigurator_removeRoutesWithCursors(self, true, pluginHandle, range, removeAll != 0, nullptr,
                                                        nullptr, worker);
}

QELBool QELNetioConfigurator_removeEntryportRoutesX(QELNetioConfigurator *self, const REDAWeakReference *pluginHandle,
                                                    const HUVA_Transport_AddressMask_t *range, QELBool removeAll,
                                                    REDAWorker *worker)
{
    return QELNetioConfigurator_removeRoutesWithCursors(self, false, pluginHandle, range, removeAll != 0, nullptr,
                                                        nullptr, worker);
}

QELBool QELNetioConfigurator_removeAllDestinationRoutes(QELNetioConfigurator *self,
                                                        const REDAWeakReference *pluginHandle, REDAWorker *worker)
{
    return QELNetioConfigurator_removeDestinationRoutes(self, pluginHandle, nullptr, QEL_TRUE, worker);
}

QELBool QELNetioConfigurator_removeAllEntryportRoutes(QELNetioConfigurator *self, const REDAWeakReference *pluginHandle,
                                                      REDAWorker *worker)
{
    return QELNetioConfigurator_removeEntryportRoutesX(self, pluginHandle, nullptr, QEL_TRUE, worker);
}

static REDACursorPerWorker *QELNetioConfigurator_routingCursorByName(QELNetioConfigurator *self, const char *tableName)
{
    if (tableName == nullptr) return nullptr;
    if (strcmp(tableName, QEL_NETIO_DESTINATION) == 0) return self->destinationRoutingCursor;
    if (strcmp(tableName, QEL_NETIO_ENTRYPORT) == 0) return self->entryportRoutingCursor;
    return nullptr;
}

QELBool QELNetioConfigurator_isAddressAllowedByRoutingTable(QELNetioConfigurator *self, const char *tableName,
                                                            const uint8_t *address,
                                                            const REDAWeakReference *pluginHandle, REDAWorker *worker)
{
    REDACursorPerWorker *registration = QELNetioConfigurator_routingCursorByName(self, tableName);
    if (registration == nullptr) return QEL_FALSE;
    REDACursor *cursor = QELNetioConfigurator_startCursor(registration, tableName, false, worker);
    if (cursor == nullptr) return QEL_FALSE;
    QELBool allowed = QEL_FALSE;
    REDACursor_gotoTop(cursor);
    while (!allowed && REDACursor_gotoNext(cursor)) {
        const QELNetioConfiguratorRouteRO *route = (const QELNetioConfiguratorRouteRO *)REDACursor_getReadOnlyArea(cursor);
        if (route != nullptr && QELNetioConfigurator_routeBelongsTo(route, pluginHandle) &&
            QELNetioConfigurator_rangeContains(&route->serviceAddressRange, address)) {
            allowed = QEL_TRUE;
        }
    }
    REDACursor_finish(cursor);
    return allowed;
}

static bool QELNetioConfigurator_hasRoute(REDACursor *routingCursor, const REDAWeakReference *pluginHandle)
{
    REDACursor_gotoTop(routingCursor);
    while (REDACursor_gotoNext(routingCursor)) {
        const QELNetioConfiguratorRouteRO *route =
            (const QELNetioConfiguratorRouteRO *)REDACursor_getReadOnlyArea(routingCursor);
        if (route != nullptr && QELNetioConfigurator_routeBelongsTo(route, pluginHandle)) return true;
    }
    return false;
}

/* The default-route passes: all three tables locked, in the order plug-ins, destination, entry port. */
static QELBool QELNetioConfigurator_defaultRoutesPass(QELNetioConfigurator *self, bool add, REDAWorker *worker)
{
    REDACursor *plugins = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (plugins == nullptr) return QEL_FALSE;
    REDACursor *destination =
        QELNetioConfigurator_startCursor(self->destinationRoutingCursor, QEL_NETIO_DESTINATION, true, worker);
    if (destination == nullptr) {
        REDACursor_finish(plugins);
        return QEL_FALSE;
    }
    REDACursor *entryport = QELNetioConfigurator_startCursor(self->entryportRoutingCursor, QEL_NETIO_ENTRYPORT, true, worker);
    if (entryport == nullptr) {
        REDACursor_finish(destination);
        REDACursor_finish(plugins);
        return QEL_FALSE;
    }
    /* Collect the handles first: adding a route repositions the plug-in cursor. */
    REDAWeakReference handles[64];
    int32_t count = 0;
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(plugins);
    while (REDACursor_gotoNext(plugins)) {
        REDAWeakReference handle;
        if (!REDACursor_getExistingWeakReference(plugins, nullptr, &handle)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GET_s, "plugin WR");
            ok = QEL_FALSE;
            break;
        }
        if (count < 64) handles[count++] = handle;
    }
    for (int32_t i = 0; ok && i < count; ++i) {
        REDACursor *routing[2] = {destination, entryport};
        const char *names[2] = {QEL_NETIO_DESTINATION, QEL_NETIO_ENTRYPORT};
        for (int t = 0; t < 2; ++t) {
            if (add) {
                if (QELNetioConfigurator_hasRoute(routing[t], &handles[i])) continue;
                if (!QELNetioConfigurator_addRouteWithCursors(self, t == 0, 0, nullptr, &handles[i], false, plugins,
                                                              routing[t], worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ADDING_ROUTE_s, names[t]);
                }
            } else if (!QELNetioConfigurator_removeRoutesWithCursors(self, t == 0, &handles[i], nullptr, false, plugins,
                                                                     routing[t], worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVING_ROUTE_s, names[t]);
            }
        }
    }
    REDACursor_finish(entryport);
    REDACursor_finish(destination);
    REDACursor_finish(plugins);
    return ok;
}

QELBool QELNetioConfigurator_addDefaultRoutes(QELNetioConfigurator *self, REDAWorker *worker)
{
    return QELNetioConfigurator_defaultRoutesPass(self, true, worker);
}

QELBool QELNetioConfigurator_removeDefaultRoutes(QELNetioConfigurator *self, REDAWorker *worker)
{
    return QELNetioConfigurator_defaultRoutesPass(self, false, worker);
}

QELBool QELNetioConfigurator_startMatch(QELNetioConfigurator *self, const char *tableName, REDACursor **routingCursorOut,
                                        REDACursor **pluginCursorOut, REDACursor **startedCursors,
                                        int32_t *startedCountInOut, REDAWorker *worker)
{
    REDACursorPerWorker *registration = QELNetioConfigurator_routingCursorByName(self, tableName);
    if (registration == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s,
                "routingTableIn must be either QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME "
                "or QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME");
        return QEL_FALSE;
    }
    REDACursor *routing = QELNetioConfigurator_startCursor(registration, tableName, false, worker);
    if (routing == nullptr) return QEL_FALSE;
    startedCursors[(*startedCountInOut)++] = routing;
    REDACursor *plugins = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, false, worker);
    if (plugins == nullptr) return QEL_FALSE;
    startedCursors[(*startedCountInOut)++] = plugins;
    REDACursor_gotoTop(routing);
    *routingCursorOut = routing;
    *pluginCursorOut = plugins;
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_gotoNextMatch(QELNetioConfigurator *self, REDAWeakReference *pluginHandleOut,
                                           const QELNetioLocatorInfo *locatorInfo, REDACursor *routingCursor,
                                           REDACursor *pluginCursor, REDAWorker *)
{
    while (REDACursor_gotoNext(routingCursor)) {
        const QELNetioConfiguratorRouteRO *route =
            (const QELNetioConfiguratorRouteRO *)REDACursor_getReadOnlyArea(routingCursor);
        if (route == nullptr || route->serviceTransportClass != locatorInfo->locator.kind ||
            !QELNetioConfigurator_rangeContains(&route->serviceAddressRange, locatorInfo->locator.address)) {
            continue;
        }
        QELNetioAliasList pluginAliases;
        if (QELNetioConfigurator_getTransportPlugin(self, &pluginAliases, nullptr, &route->pluginWR, pluginCursor) ==
            nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, "invalid routingRecordEntry");
            return QEL_FALSE;
        }
        if (locatorInfo->aliasList.text[0] != '\0' && pluginAliases.text[0] != '\0' &&
            !REDAString_hasMatchingElement(locatorInfo->aliasList.text, pluginAliases.text, ',')) {
            continue;
        }
        *pluginHandleOut = route->pluginWR;
        return QEL_TRUE;
    }
    return QEL_FALSE;
}
