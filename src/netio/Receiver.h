#ifndef QEL_NETIO_RECEIVER_H
#define QEL_NETIO_RECEIVER_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/WeakReference.h"
#include "transport/Transport.h"

struct QELClock;
struct QELNetioConfigurator;
struct QELNetioLocatorInfo;
struct REDADatabase;
struct REDAExclusiveArea;
struct REDAWorker;

/*
 * What a receive thread passes through receive, parse and release: the
 * message (its buffer and loan token, -1 when nothing is lent) and the time
 * it was received. Listeners get a pointer to receptionTime.
 */
struct QELNetioReceivedMessage {
    HUVA_Transport_Message message;
    QELNtpTime receptionTime;
};

/*
 * Turns entry-port locators into transport receive resources and lets the
 * receive threads take turns at them. An entry port is named by the weak
 * reference of its head record.
 */
struct QELNetioReceiver;

struct QELNetioReceiverGrowth {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
};

/* Bit 0 of the policy word: serve the least recently serviced resource (else the first free one). */
#define QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED 0x1u

struct QELNetioReceiverProperty {
    uint32_t resourceSelectionPolicy;          /* 2 */
    QELNetioReceiverGrowth receiveResourceGrowth; /* {16, -1, -1} */
    QELNetioReceiverGrowth entryportGrowth;       /* {8, -1, -1} */
};

#define QEL_NETIO_RECEIVER_PROPERTY_DEFAULT {2u, {16, -1, -1}, {8, -1, -1}}

typedef void (*QELNetioReceiverStoppedFcn)(QELNetioReceiver *receiver, void *parameter, REDAWorker *worker);
struct QELNetioReceiverListener {
    QELNetioReceiverStoppedFcn onStopped;
    void *parameter;
};

#define QEL_NETIO_RECEIVER_RECEIVE_RESOURCE_TABLE_NAME "NetioReceiver_ReceiveResource"
#define QEL_NETIO_RECEIVER_ENTRYPORT_TABLE_NAME "NetioReceiver_Entryport"

/* States. */
#define QEL_NETIO_RECEIVER_STATE_RUNNING 1
#define QEL_NETIO_RECEIVER_STATE_WOKEN 2
#define QEL_NETIO_RECEIVER_STATE_SHUTTING_DOWN 4
#define QEL_NETIO_RECEIVER_STATE_FINALIZED 8

QELNetioReceiver *QELNetioReceiver_new(QELClock *clock, REDAExclusiveArea *exclusiveArea, REDADatabase *database,
                                       const QELNetioReceiverListener *stoppedListener,
                                       QELNetioConfigurator *configurator, const QELNetioReceiverProperty *property,
                                       REDAWorker *worker);
QELBool QELNetioReceiver_preShutdownWakeup(QELNetioReceiver *self, REDAWorker *worker);
QELBool QELNetioReceiver_shutdown(QELNetioReceiver *self, REDAWorker *worker);
void QELNetioReceiver_delete(QELNetioReceiver *self, REDAWorker *worker);

QELBool QELNetioReceiver_addEntryport(QELNetioReceiver *self, REDAWeakReference *entryportOut,
                                      const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker);
/* 0x2042C00 on success, else the failing table step's reason; 0x2042C01 for a missing argument. */
int32_t QELNetioReceiver_removeEntryport(QELNetioReceiver *self, const REDAWeakReference *entryport,
                                         REDAWorker *worker);
QELBool QELNetioReceiver_checkEntryports(QELNetioReceiver *self, QELBool *presentOut,
                                         const REDAWeakReference *pluginHandle, REDAWorker *worker);
int32_t QELNetioReceiver_getEntryportCount(QELNetioReceiver *self, REDAWorker *worker);

/* 1 and a message, or 0 or less for none; resourceOut names the resource the thread now serves. */
int32_t QELNetioReceiver_receiveFast(QELNetioReceiver *self, QELNetioReceivedMessage *messageOut,
                                     REDAWeakReference *resourceOut, const HUVA_Transport_Buffer *threadBuffer,
                                     REDAWorker *worker);
void QELNetioReceiver_returnLoan(QELNetioReceiver *self, const REDAWeakReference *resource,
                                 QELNetioReceivedMessage *message, REDAWorker *worker);
void QELNetioReceiver_disownResource(QELNetioReceiver *self, const REDAWeakReference *resource, REDAWorker *worker);

#endif
