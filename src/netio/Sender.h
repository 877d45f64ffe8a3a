#ifndef QEL_NETIO_SENDER_H
#define QEL_NETIO_SENDER_H

#include <stdint.h>

#include "netio/Locator.h"
#include "osapi/Types.h"
#include "reda/WeakReference.h"
#include "transport/Transport.h"

struct QELClock;
struct QELNetioConfigurator;
struct QELNetioLocator;
struct QELNetioLocatorInfo;
struct REDADatabase;
struct REDAExclusiveArea;
struct REDAWorker;

/*
 * Turns destination locators into transport send resources and sends
 * encoded messages to them. A destination is named by the weak reference of
 * its head record; send resources are shared between destinations whenever
 * the plug-in agrees, and counted.
 */
struct QELNetioSender;
struct QELNetioSenderDestinationGroup;

/* Growth of a table or pool: initial, maximal (-1 unlimited), increment (-1 default). */
struct QELNetioSenderGrowth {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
};

struct QELNetioSenderProperty {
    QELNetioSenderGrowth destinationGrowth;   /* {32, -1, -1} */
    QELNetioSenderGrowth sendResourceGrowth;  /* {64, -1, -1} */
    QELNetioSenderGrowth groupNodeGrowth;     /* {256, -1, -1} */
};

#define QEL_NETIO_SENDER_PROPERTY_DEFAULT {{32, -1, -1}, {64, -1, -1}, {256, -1, -1}}

/* Told when both tables of a shut-down sender are finalized. */
typedef void (*QELNetioSenderStoppedFcn)(QELNetioSender *sender, void *parameter, REDAWorker *worker);
struct QELNetioSenderListener {
    QELNetioSenderStoppedFcn onStopped;
    void *parameter;
};

#define QEL_NETIO_SENDER_SEND_RESOURCE_TABLE_NAME "NetioSender_SendResource"
#define QEL_NETIO_SENDER_DESTINATION_TABLE_NAME "NetioSender_Destination"

/* The largest signed 32-bit value: what the capability query gives without a resource. */
#define QEL_NETIO_SENDER_CAPABILITY_UNLIMITED 2147483647

QELNetioSender *QELNetioSender_new(QELClock *clock, REDAExclusiveArea *exclusiveArea, REDADatabase *database,
                                   const QELNetioSenderListener *stoppedListener, QELNetioConfigurator *configurator,
                                   const QELNetioSenderProperty *property, REDAWorker *worker);
QELBool QELNetioSender_shutdown(QELNetioSender *self, REDAWorker *worker);
void QELNetioSender_delete(QELNetioSender *self, REDAWorker *worker);

QELBool QELNetioSender_addDestination(QELNetioSender *self, QELBool *excessOut, int32_t *pluginCountInOut,
                                      HUVA_Transport_Plugin **pluginArray, int32_t pluginArrayCapacity,
                                      REDAWeakReference *destinationOut, QELNetioSenderDestinationGroup *group,
                                      const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker);
/*
 * Undoes one addDestination. A send resource left without a use is destroyed at once, or, when a send on another
 * thread found it before and is still inside the plug-in with it, by the first clean-up of the database after.
 */
void QELNetioSender_removeDestination(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                                      const REDAWeakReference *destination, REDAWorker *worker);

/*
 * Sends one message, a gather list, to every resource of every destination:
 * the group's destinations when a group and no array are given, else the
 * array. True when a plug-in send succeeded or no resource lookup failed.
 */
QELBool QELNetioSender_send(QELNetioSender *self, QELNetioSenderDestinationGroup *group,
                            const REDAWeakReference *destinations, int32_t destinationCount,
                            const HUVA_Transport_Buffer *buffers, int32_t bufferCount, int32_t transportPriority,
                            REDAWorker *worker);
QELBool QELNetioSender_queryLeastCommonCapability(QELNetioSender *self, int32_t *messageSizeMaxOut,
                                                  int32_t *gatherSendBufferCountMaxOut,
                                                  QELNetioSenderDestinationGroup *group,
                                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                                  REDAWorker *worker);

/*
 * What one worker keeps of its last destinations (an array of 1 to 4): the
 * resources the walk of the sender's tables met, each with its plug-in and
 * the locator it sends to. While no destination of the sender has been
 * removed since, the next capability query of the same destinations reads
 * those plug-ins' limits again (they may change), and the next send sends to
 * those resources, neither walking the tables. Zero-filled: empty. Owned by
 * its worker alone.
 */
#define QEL_NETIO_SENDER_DESTINATION_CACHE_DESTINATIONS 4
#define QEL_NETIO_SENDER_DESTINATION_CACHE_TARGETS 4
struct QELNetioSenderCachedTarget {
    HUVA_Transport_Plugin *plugin;
    HUVA_Transport_SendResource_t resource;
    QELNetioLocatorInfo info;
};
struct QELNetioSenderDestinationCache {
    uint32_t removals;
    int32_t destinationCount;
    REDAWeakReference destinations[QEL_NETIO_SENDER_DESTINATION_CACHE_DESTINATIONS];
    int32_t targetCount;
    QELNetioSenderCachedTarget targets[QEL_NETIO_SENDER_DESTINATION_CACHE_TARGETS];
};
/* As queryLeastCommonCapability for an array of destinations, through (and filling) the worker's cache. */
QELBool QELNetioSender_queryLeastCommonCapabilityCached(QELNetioSender *self, QELNetioSenderDestinationCache *cache,
                                                        int32_t *messageSizeMaxOut,
                                                        int32_t *gatherSendBufferCountMaxOut,
                                                        const REDAWeakReference *destinations, int32_t destinationCount,
                                                        REDAWorker *worker);
/* As send for an array of destinations, through the worker's cache when it holds them. */
QELBool QELNetioSender_sendCached(QELNetioSender *self, const QELNetioSenderDestinationCache *cache,
                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                  const HUVA_Transport_Buffer *buffers, int32_t bufferCount, int32_t transportPriority,
                                  REDAWorker *worker);
QELBool QELNetioSender_getLocatorFromWR(QELNetioSender *self, QELNetioLocator *locatorOut,
                                        const REDAWeakReference *destination, REDAWorker *worker);

QELNetioSenderDestinationGroup *QELNetioSender_createDestinationGroup(QELNetioSender *self);
void QELNetioSender_deleteDestinationGroup(QELNetioSender *self, QELNetioSenderDestinationGroup *group);

#endif
