#ifndef QEL_NETIO_CONFIGURATORI_H
#define QEL_NETIO_CONFIGURATORI_H

#include "netio/Configurator.h"
#include "netio/ConfiguratorLog.h"
#include "reda/Database.h"

struct QELNetioConfigurator {
    QELNetioConfiguratorProperty property;
    REDADatabase *database;
    REDAExclusiveArea *tableArea;
    int32_t nextDestinationRouteKey;
    int32_t nextEntryportRouteKey;
    REDACursorPerWorker *installedPluginsCursor;
    REDACursorPerWorker *destinationRoutingCursor;
    REDACursorPerWorker *entryportRoutingCursor;
    int32_t state;
    int32_t liveTableCount;
    QELNetioConfiguratorListener listener;
};

/*
 * Key of an installed plug-in: the plug-in first (readers take it as the key's
 * first word) and its class id, copied at install so that ordering never
 * reads a plug-in that may already be gone while the table is torn down.
 */
struct QELNetioConfiguratorPluginKey {
    HUVA_Transport_Plugin *plugin;
    int32_t classid; /* INT32_MIN for a null plug-in or one without property: sorts first */
};

QELNetioConfiguratorPluginKey QELNetioConfigurator_pluginKey(HUVA_Transport_Plugin *plugin);

/* The worker's cursor of a table, started (and locked when asked); null with the failure logged. */
REDACursor *QELNetioConfigurator_startCursor(REDACursorPerWorker *registration, const char *tableName, bool lock,
                                             REDAWorker *worker);
/* Whether a record's alias list passes a filter: either is empty, or they share an element. */
bool QELNetioConfigurator_aliasMatches(const char *recordAliases, const char *filter);
/* The default range of a plug-in from its network address. */
void QELNetioConfigurator_defaultRange(HUVA_Transport_AddressMask_t *rangeOut, const uint8_t *networkAddress,
                                       const HUVA_Transport_Plugin *plugin);
bool QELNetioConfigurator_rangeContains(const HUVA_Transport_AddressMask_t *range, const uint8_t *address);

#endif
