#ifndef QEL_NETIO_RECEIVERI_H
#define QEL_NETIO_RECEIVERI_H

#include "netio/ConfiguratorLog.h"
#include "netio/Locator.h"
#include "netio/Receiver.h"
#include "reda/Database.h"

struct QELNetioReceiverResourceRO {
    HUVA_Transport_Plugin *plugin;
    HUVA_Transport_RecvResource_t resourceStorage;
};

struct QELNetioReceiverResourceRW {
    int32_t serviced;
    REDAWorker *worker;
    int32_t refCount;
    HUVA_Transport_Message lent; /* buffer.pointer null: nothing lent */
};

struct QELNetioReceiver {
    QELNetioConfigurator *configurator;
    int32_t state;
    int32_t liveTableCount;
    QELClock *clock;
    int32_t serviceCounter;
    int32_t nextReceiveResourceKey;
    REDADatabase *database;
    REDAExclusiveArea *exclusiveArea;
    QELNetioReceiverListener stoppedListener;
    REDACursorPerWorker *resourceCursor;
    REDACursorPerWorker *entryportCursor;
    QELNetioReceiverProperty property;
};

/* Table results, as the table layer gives them. */
#define QEL_NETIO_RECEIVER_RESULT_OK 0x2042C00
#define QEL_NETIO_RECEIVER_RESULT_PRECONDITION 0x2042C01
#define QEL_NETIO_RECEIVER_RESULT_HELD 0x2042C0A
#define QEL_NETIO_RECEIVER_RESULT_STALE 0x2042C07

bool QELNetioReceiver_sameEntryport(const QELNetioLocatorResourceKey *head, const QELNetioLocatorResourceKey *key);
/*
 * Gives back one entry port's use of a resource (cursor on the locked
 * receive-resource table): unshared while others use it; at 0 unblocked
 * under the first-free policy and destroyed unless a thread serves it or a
 * message is lent. A table failure reason, or OK.
 */
int32_t QELNetioReceiver_releaseResource(QELNetioReceiver *self, REDACursor *resource,
                                         const REDAWeakReference *resourceWR, const QELNetioLocatorInfo *info,
                                         REDAWorker *worker);
void QELNetioReceiver_destroyCurrentResource(REDACursor *resource);

#endif
