#include <string.h>

#include "netio/ConfiguratorI.h"
#include "transport/Shmem.h"
#include "transport/Udp.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_CONFIGURATOR);

/* Installing a plug-in with its routes, taking it away again, and the built-in plug-ins. */

QELBool QELNetioConfiguratorUtil_cleanupTransportPlugin(QELNetioConfigurator *configurator,
                                                        const REDAWeakReference *handle, REDAWorker *worker)
{
    if (!QELNetioConfigurator_removeAllEntryportRoutes(configurator, handle, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s, "!remove entryport route");
        return QEL_FALSE;
    }
    if (!QELNetioConfigurator_removeAllDestinationRoutes(configurator, handle, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s, "!remove destination route");
        return QEL_FALSE;
    }
    if (!QELNetioConfigurator_uninstallTransportPlugin(configurator, handle, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s, "!uninstall transport plugin");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELNetioConfiguratorUtil_setupTransportPlugin(REDAWeakReference *handleOut, QELNetioConfigurator *configurator,
                                                      const QELNetioAliasList *aliasList, const uint8_t *networkAddress,
                                                      const HUVA_Transport_AddressMask_t *range,
                                                      HUVA_Transport_Plugin *plugin, REDAWorker *worker)
{
    REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!QELNetioConfigurator_installTransportPlugin(configurator, &handle, plugin, aliasList, networkAddress, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s, "!install transport plugin");
        if (handle.manager != nullptr && handle.slot != REDA_WEAK_REFERENCE_SLOT_NONE) {
            QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &handle, worker);
        }
        return QEL_FALSE;
    }
    if (handleOut != nullptr) *handleOut = handle;
    if (!QELNetioConfigurator_addDestinationRoute(configurator, 0, range, &handle, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s, "!add destination route");
        return QEL_TRUE;
    }
    if (!QELNetioConfigurator_addEntryportRoute(configurator, range, &handle, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_s, "!add entryport route");
    }
    return QEL_TRUE;
}

static HUVA_Transport_Plugin *QELNetioConfiguratorUtil_setupCreated(HUVA_Transport_Plugin *plugin,
                                                                    REDAWeakReference *handleOut,
                                                                    QELNetioConfigurator *configurator,
                                                                    const QELNetioAliasList *aliasList,
                                                                    const char *defaultAlias,
                                                                    const uint8_t *networkAddress,
                                                                    const char *failureText, REDAWorker *worker)
{
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_s, "plugin");
        return nullptr;
    }
    QELNetioAliasList aliases;
    memset(&aliases, 0, sizeof(aliases));
    if (aliasList != nullptr) {
        aliases = *aliasList;
    } else {
        snprintf(aliases.text, sizeof(aliases.text), "%s", defaultAlias);
    }
    if (!QELNetioConfiguratorUtil_setupTransportPlugin(handleOut, configurator, &aliases, networkAddress, nullptr,
                                                       plugin, worker)) {
        plugin->delete_plugin(plugin, worker);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ANY_FAILURE_s, failureText);
        return nullptr;
    }
    return plugin;
}

HUVA_Transport_Plugin *QELNetioConfiguratorUtil_setupShmemPlugin(REDAWeakReference *handleOut,
                                                                 const uint8_t *networkAddress,
                                                                 QELNetioConfigurator *configurator, QELClock *clock,
                                                                 const QELNetioAliasList *aliasList,
                                                                 const HUVA_Transport_Shmem_Property_t *property,
                                                                 REDAWorker *worker)
{
    return QELNetioConfiguratorUtil_setupCreated(HUVA_Transport_Shmem_newI(property, clock), handleOut, configurator,
                                                 aliasList, "shmem", networkAddress, "setup transport plugin", worker);
}

HUVA_Transport_Plugin *QELNetioConfiguratorUtil_setupUDPv4Plugin(REDAWeakReference *handleOut,
                                                                 QELNetioConfigurator *configurator, QELClock *clock,
                                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                                 const QELNetioAliasList *aliasList,
                                                                 const HUVA_Transport_UDP_Property_t *property,
                                                                 REDAWorker *worker)
{
    return QELNetioConfiguratorUtil_setupCreated(HUVA_Transport_UDPv4_newI(property, socketFactory, nullptr, clock),
                                                 handleOut, configurator, aliasList, "udpv4", nullptr, "setup", worker);
}

HUVA_Transport_Plugin *QELNetioConfiguratorUtil_setupUDPv6Plugin(REDAWeakReference *handleOut,
                                                                 QELNetioConfigurator *configurator, QELClock *clock,
                                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                                 const QELNetioAliasList *aliasList,
                                                                 const HUVA_Transport_UDP_Property_t *property,
                                                                 REDAWorker *worker)
{
    return QELNetioConfiguratorUtil_setupCreated(HUVA_Transport_UDPv6_newI(property, socketFactory, nullptr, clock),
                                                 handleOut, configurator, aliasList, "udpv6", nullptr, "setup", worker);
}
