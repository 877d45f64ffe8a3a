#ifndef QEL_NETIO_CONFIGURATOR_H
#define QEL_NETIO_CONFIGURATOR_H

#include <stdint.h>

#include "netio/Locator.h"
#include "osapi/Types.h"
#include "reda/FastBufferPool.h"
#include "reda/WeakReference.h"
#include "transport/Transport.h"

struct QELClock;
struct REDACursor;
struct REDACursorPerWorker;
struct REDADatabase;
struct REDAExclusiveArea;
struct REDAWorker;
struct HUVA_Transport_UDP_Property_t;
struct HUVA_Transport_UDP_SocketFactory;
struct HUVA_Transport_Shmem_Property_t;

/*
 * A participant's registry of transport plug-ins: each installed with its
 * aliases and the network address its locators live in, and the two routing
 * tables that say which addresses a plug-in sends to and receives on. Its
 * tables live in the participant's database; an installed plug-in is named
 * by the weak reference of its record.
 */
struct QELNetioConfigurator;

#define QEL_NETIO_CONFIGURATOR_ALIAS_SEPARATOR_SIZE 7

struct QELNetioConfiguratorProperty {
    REDAFastBufferPoolGrowthProperty installedPluginsGrowth;  /* {2, -1, -1} */
    REDAFastBufferPoolGrowthProperty destinationRoutingGrowth; /* {4, -1, -1} */
    REDAFastBufferPoolGrowthProperty entryportRoutingGrowth;   /* {4, -1, -1} */
    char networkAddressSeparator;                               /* '#' */
    char aliasSeparator[QEL_NETIO_CONFIGURATOR_ALIAS_SEPARATOR_SIZE]; /* "://" */
    QELBool use510CompatibleLocatorKinds;
};

#define QEL_NETIO_CONFIGURATOR_PROPERTY_DEFAULT {{2, -1, -1}, {4, -1, -1}, {4, -1, -1}, '#', "://", 0}

typedef void (*QELNetioConfiguratorStoppedFcn)(QELNetioConfigurator *configurator, void *parameter,
                                               REDAWorker *worker);
struct QELNetioConfiguratorListener {
    QELNetioConfiguratorStoppedFcn onStopped;
    void *parameter;
};

#define QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME "NetioConfigurator_InstalledPlugins"
#define QEL_NETIO_CONFIGURATOR_DESTINATION_ROUTING_TABLE_NAME "NetioConfigurator_DestinationRouting"
#define QEL_NETIO_CONFIGURATOR_ENTRYPORT_ROUTING_TABLE_NAME "NetioConfigurator_EntryportRouting"

/* States. */
#define QEL_NETIO_CONFIGURATOR_STATE_CREATED 0
#define QEL_NETIO_CONFIGURATOR_STATE_ENABLED 1
#define QEL_NETIO_CONFIGURATOR_STATE_SHUTTING_DOWN 4
#define QEL_NETIO_CONFIGURATOR_STATE_FINALIZED 8

/* Read-only area of an installed plug-in's record (145 bytes, alignment 1). */
struct QELNetioConfiguratorInstalledPluginRO {
    QELNetioAliasList aliasList;
    uint8_t networkAddress[HUVA_TRANSPORT_ADDRESS_LENGTH];
};

/* Read-only area of a route (48 bytes on a 32-bit system; the plug-in's weak reference holds a pointer here). */
struct QELNetioConfiguratorRouteRO {
    int32_t serviceTransportClass;
    HUVA_Transport_AddressMask_t serviceAddressRange;
    REDAWeakReference pluginWR;
};

struct QELNetioTransportInfo {
    int32_t classid;
    int32_t message_size_max;
};

QELNetioConfigurator *QELNetioConfigurator_new(const QELNetioConfiguratorProperty *property, REDADatabase *database,
                                               REDAExclusiveArea *tableArea,
                                               const QELNetioConfiguratorListener *listener, REDAWorker *worker);
QELBool QELNetioConfigurator_shutdown(QELNetioConfigurator *self, REDAWorker *worker);
void QELNetioConfigurator_delete(QELNetioConfigurator *self, REDAWorker *worker);
int32_t QELNetioConfigurator_getState(const QELNetioConfigurator *self);

QELBool QELNetioConfigurator_getProperty(QELNetioConfigurator *self, QELNetioConfiguratorProperty *propertyOut,
                                         REDAWorker *worker);
QELBool QELNetioConfigurator_setProperty(QELNetioConfigurator *self, const QELNetioConfiguratorProperty *property,
                                         REDAWorker *worker);

QELBool QELNetioConfigurator_installTransportPlugin(QELNetioConfigurator *self, REDAWeakReference *handleOut,
                                                    HUVA_Transport_Plugin *plugin, const QELNetioAliasList *aliasList,
                                                    const uint8_t *networkAddress, REDAWorker *worker);
QELBool QELNetioConfigurator_uninstallTransportPlugin(QELNetioConfigurator *self, const REDAWeakReference *handle,
                                                      REDAWorker *worker);
QELBool QELNetioConfigurator_getInstalledTransportPluginCount(QELNetioConfigurator *self, int32_t *countOut,
                                                              REDAWorker *worker);
QELBool QELNetioConfigurator_getInstalledTransportPlugins(QELNetioConfigurator *self, HUVA_Transport_Plugin **plugins,
                                                          const int32_t *arrayLength, REDAWorker *worker);
HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPluginByClass(QELNetioConfigurator *self, int32_t classid,
                                                                     REDAWorker *worker);
/* The plug-in of a handle, on a cursor the caller started on the installed-plug-ins table. */
HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPlugin(QELNetioConfigurator *self,
                                                               QELNetioAliasList *aliasListOut,
                                                               uint8_t *networkAddressOut,
                                                               const REDAWeakReference *handle,
                                                               REDACursor *pluginCursor);
QELBool QELNetioConfigurator_queryTransportPlugin(QELNetioConfigurator *self, QELNetioAliasList *aliasListOut,
                                                  uint8_t *networkAddressOut, REDAWeakReference *handleOut,
                                                  HUVA_Transport_Plugin *plugin, REDAWorker *worker);
HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPluginFromAlias(QELNetioConfigurator *self,
                                                                       uint8_t *networkAddressOut, const char *alias,
                                                                       REDAWorker *worker);
int32_t QELNetioConfigurator_getClassIdFromAlias(QELNetioConfigurator *self, const char *alias, REDAWorker *worker);
QELBool QELNetioConfigurator_getMinMaxMessageSize(QELNetioConfigurator *self, const QELNetioAliasList *aliasList,
                                                  int32_t *sizeOut, REDAWorker *worker);
QELBool QELNetioConfigurator_getMaxMaxMessageSize(QELNetioConfigurator *self, int32_t *sizeOut, REDAWorker *worker);
QELBool QELNetioConfigurator_getTransportInfo(QELNetioConfigurator *self, QELNetioTransportInfo *infos,
                                              int32_t *countOut, int32_t arrayLength, REDAWorker *worker);
int32_t QELNetioConfigurator_getShmemClassId(const QELNetioConfigurator *self);
QELBool QELNetioConfigurator_isShmemClassId(const QELNetioConfigurator *self, int32_t classid);
int32_t QELNetioConfigurator_getUdpv6ClassId(const QELNetioConfigurator *self);
QELBool QELNetioConfigurator_isUdpv6ClassId(const QELNetioConfigurator *self, int32_t classid);
QELBool QELNetioConfigurator_isLocalUdpLocator(QELNetioConfigurator *self, const QELNetioLocator *locator,
                                               REDAWorker *worker);
QELBool QELNetioConfiguratorUtil_isShmemPluginValid(QELNetioConfigurator *self, HUVA_Transport_Plugin **pluginOut,
                                                    REDAWorker *worker);

/* Routes. A null range stands for the plug-in's default range. */
QELBool QELNetioConfigurator_addDestinationRoute(QELNetioConfigurator *self, int32_t classid,
                                                 const HUVA_Transport_AddressMask_t *range,
                                                 const REDAWeakReference *pluginHandle, QELBool useGivenClass,
                                                 REDAWorker *worker);
QELBool QELNetioConfigurator_addEntryportRoute(QELNetioConfigurator *self, const HUVA_Transport_AddressMask_t *range,
                                               const REDAWeakReference *pluginHandle, REDAWorker *worker);
QELBool QELNetioConfigurator_removeDestinationRoutes(QELNetioConfigurator *self, const REDAWeakReference *pluginHandle,
                                                     const HUVA_Transport_AddressMask_t *range, QELBool removeAll,
                                                     REDAWorker *worker);
QELBool QELNetioConfigurator_removeEntryportRoutesX(QELNetioConfigurator *self, const REDAWeakReference *pluginHandle,
                                                    const HUVA_Transport_AddressMask_t *range, QELBool removeAll,
                                                    REDAWorker *worker);
QELBool QELNetioConfigurator_removeAllDestinationRoutes(QELNetioConfigurator *self,
                                                        const REDAWeakReference *pluginHandle, REDAWorker *worker);
QELBool QELNetioConfigurator_removeAllEntryportRoutes(QELNetioConfigurator *self, const REDAWeakReference *pluginHandle,
                                                      REDAWorker *worker);
QELBool QELNetioConfigurator_isAddressAllowedByRoutingTable(QELNetioConfigurator *self, const char *tableName,
                                                            const uint8_t *address,
                                                            const REDAWeakReference *pluginHandle, REDAWorker *worker);
QELBool QELNetioConfigurator_addDefaultRoutes(QELNetioConfigurator *self, REDAWorker *worker);
QELBool QELNetioConfigurator_removeDefaultRoutes(QELNetioConfigurator *self, REDAWorker *worker);
/*
 * The match walk: startMatch starts the routing and plug-in cursors and
 * appends them to the caller's array (which the caller finishes in reverse
 * order); gotoNextMatch stops on each route that serves the locator.
 */
#define QEL_NETIO_CONFIGURATOR_MATCH_CURSOR_COUNT 2
QELBool QELNetioConfigurator_startMatch(QELNetioConfigurator *self, const char *tableName, REDACursor **routingCursorOut,
                                        REDACursor **pluginCursorOut, REDACursor **startedCursors,
                                        int32_t *startedCountInOut, REDAWorker *worker);
QELBool QELNetioConfigurator_gotoNextMatch(QELNetioConfigurator *self, REDAWeakReference *pluginHandleOut,
                                           const QELNetioLocatorInfo *locatorInfo, REDACursor *routingCursor,
                                           REDACursor *pluginCursor, REDAWorker *worker);

/* Locator population. */
QELBool QELNetioConfigurator_composeAddress(uint8_t *addressOut, const uint8_t *networkAddress,
                                            const uint8_t *transportAddress, int32_t addressBitCount);
QELBool QELNetioConfigurator_splitLocatorString(const char **aliasOut, const char **restOut, char *aliasBuffer,
                                                const char *locatorString, const char *separator);
QELBool QELNetioConfigurator_populateLocatorsFromLocatorString(
    QELNetioConfigurator *self, QELBool *excessOut, int32_t *countInOut, QELNetioLocator *locators, int32_t capacity,
    const char *locatorString, uint32_t port, const QELNetioAliasList *aliasList, const QELNetioAliasList *enabledFilter,
    QELBool checkEntryports, QELBool checkDestinations, QELBool multicastOnly, REDAWorker *worker);
QELBool QELNetioConfigurator_populateLocatorsFromAddressString(
    QELNetioConfigurator *self, QELBool *excessOut, int32_t *countInOut, QELNetioLocator *locators, int32_t capacity,
    const char *addressString, uint32_t port, const QELNetioAliasList *aliasList,
    const QELNetioAliasList *enabledFilter, QELBool checkEntryports, QELBool checkDestinations, QELBool multicastOnly,
    REDAWorker *worker);
QELBool QELNetioConfigurator_populateLocators(QELNetioConfigurator *self, QELBool *excessOut, int32_t *countInOut,
                                              QELNetioLocator *locators, int32_t capacity,
                                              const uint8_t *networkAddress, const char *transportText, uint32_t port,
                                              const QELNetioAliasList *aliasList,
                                              const QELNetioAliasList *enabledFilter, QELBool checkEntryports,
                                              QELBool checkDestinations, QELBool multicastOnly, REDAWorker *worker);
QELBool QELNetioConfigurator_populateUnicastLocators(QELNetioConfigurator *self, QELBool *excessOut,
                                                     int32_t *countInOut, QELNetioLocator *locators, int32_t capacity,
                                                     const QELNetioAliasList *aliasList, uint32_t port,
                                                     const QELNetioAliasList *enabledFilter, REDAWorker *worker);

/* Set-up and clean-up of plug-ins. */
QELBool QELNetioConfiguratorUtil_setupTransportPlugin(REDAWeakReference *handleOut, QELNetioConfigurator *configurator,
                                                      const QELNetioAliasList *aliasList, const uint8_t *networkAddress,
                                                      const HUVA_Transport_AddressMask_t *range,
                                                      HUVA_Transport_Plugin *plugin, REDAWorker *worker);
QELBool QELNetioConfiguratorUtil_cleanupTransportPlugin(QELNetioConfigurator *configurator,
                                                        const REDAWeakReference *handle, REDAWorker *worker);
HUVA_Transport_Plugin *QELNetioConfiguratorUtil_setupShmemPlugin(REDAWeakReference *handleOut,
                                                                 const uint8_t *networkAddress,
                                                                 QELNetioConfigurator *configurator, QELClock *clock,
                                                                 const QELNetioAliasList *aliasList,
                                                                 const HUVA_Transport_Shmem_Property_t *property,
                                                                 REDAWorker *worker);
HUVA_Transport_Plugin *QELNetioConfiguratorUtil_setupUDPv4Plugin(REDAWeakReference *handleOut,
                                                                 QELNetioConfigurator *configurator, QELClock *clock,
                                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                                 const QELNetioAliasList *aliasList,
                                                                 const HUVA_Transport_UDP_Property_t *property,
                                                                 REDAWorker *worker);
HUVA_Transport_Plugin *QELNetioConfiguratorUtil_setupUDPv6Plugin(REDAWeakReference *handleOut,
                                                                 QELNetioConfigurator *configurator, QELClock *clock,
                                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                                 const QELNetioAliasList *aliasList,
                                                                 const HUVA_Transport_UDP_Property_t *property,
                                                                 REDAWorker *worker);

#endif
