#ifndef QEL_NETIO_SENDERI_H
#define QEL_NETIO_SENDERI_H

#include "netio/ConfiguratorLog.h"
#include "netio/Locator.h"
#include "netio/Sender.h"
#include "reda/Database.h"

/* Read-only area of a send resource: the plug-in and its handle. */
struct QELNetioSenderSendResourceRO {
    HUVA_Transport_Plugin *plugin;
    HUVA_Transport_SendResource_t resource;
};

struct QELNetioSenderGroupNode {
    REDAInlineListNode node;
    REDAWeakReference destination;
    int32_t useCount;
};

struct QELNetioSenderDestinationGroup {
    QELNetioSender *sender;
    REDAInlineList nodes;
};

struct QELNetioSender {
    QELNetioConfigurator *configurator;
    QELClock *clock;
    int32_t nextSendResourceKey;
    REDADatabase *database;
    REDAExclusiveArea *exclusiveArea;
    QELNetioSenderListener stoppedListener;
    int32_t liveTableCount;
    REDACursorPerWorker *sendResourceCursor;
    REDACursorPerWorker *destinationCursor;
    REDAFastBufferPool *nodePool;
    QELNetioSenderProperty property;
    /* Destinations removed so far (and shutdowns): a destination cache filled before a change is not used after. */
    uint32_t removals;
};

/* Whether a destination-table key belongs to the same locator info as the head key. */
bool QELNetioSender_sameDestination(const QELNetioLocatorResourceKey *head, const QELNetioLocatorResourceKey *key);
/* The destinations to walk: the group's (front first) when there is a group and no array, else the array. */
int32_t QELNetioSender_collectDestinations(QELNetioSenderDestinationGroup *group, const REDAWeakReference *destinations,
                                           int32_t count, const REDAWeakReference **arrayOut,
                                           QELNetioSenderGroupNode **firstNodeOut);

#endif
