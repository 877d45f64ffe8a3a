#ifndef QEL_COMMEND_ACTIVEFACADE_H
#define QEL_COMMEND_ACTIVEFACADE_H

#include <stdint.h>

#include "commend/Commend.h"
#include "event/ActiveDatabase.h"
#include "event/ActiveGenerator.h"
#include "event/JobDispatcher.h"
#include "event/Timer.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "netio/Receiver.h"
#include "netio/Sender.h"
#include "osapi/CpuBitmap.h"
#include "osapi/Semaphore.h"
#include "osapi/ThreadFactory.h"
#include "reda/FastBufferPool.h"

struct REDACursorPerWorker;
struct COMMENDActiveFacade;

/* What both facades take from the participant: its identity and the properties of the parts they own. */
struct COMMENDFacadeProperty {
    int32_t reserved; /* the participant's own word; the facades never read it */
    uint32_t hostId;
    uint32_t appId;
    uint32_t instanceId;
    int32_t domainId;
    int32_t participantId;
    int32_t participantIdIsIndex; /* 1: participantId is an index, printed in decimal */
    REDAFastBufferPoolGrowthProperty passiveEventGeneratorProperty;
    QELEventJobDispatcherProperty jobDispatcherProperty;
    MIGGeneratorProperty generatorProperty;
    MIGInterpreterProperty interpreterProperty;
    QELNetioReceiverProperty receiverProperty;
    QELNetioSenderProperty senderProperty;
};

/* The CPU settings of receive threads; rotationIndex moves on by one per thread started. */
struct COMMENDActiveFacadeCpuSettings {
    QELOsapiCpuBitmap bitmap;
    int32_t rotationIndex;
};

struct COMMENDActiveFacadeDuration {
    int32_t sec;
    uint32_t nanosec;
};

#define COMMEND_ACTIVE_FACADE_RECEIVE_BUFFER_SIZE_AUTO (-2)

struct COMMENDActiveFacadeProperty {
    COMMENDFacadeProperty base;
    QELEventActiveGeneratorProperty eventGeneratorProperty;
    int32_t receiveThreadPriority;
    int32_t receiveThreadStackSize;
    int32_t receiveThreadOptions;
    COMMENDActiveFacadeCpuSettings receiveThreadCpuSettings;
    int32_t receiveBufferSize; /* COMMEND_ACTIVE_FACADE_RECEIVE_BUFFER_SIZE_AUTO: the largest transport message */
    int32_t receiveBufferAlignment;
    REDAFastBufferPoolGrowthProperty rcvTableProperty;
    COMMENDActiveFacadeDuration shutdownPollPeriod;
};

/* The caller's view of the facade's threads; either function may be null. */
typedef void (*COMMENDActiveFacadeThreadFcn)(COMMENDActiveFacade *facade, void *parameter, REDAWorker *worker);
struct COMMENDActiveFacadeThreadListener {
    COMMENDActiveFacadeThreadFcn onThreadStarted;
    void *startedParameter;
    COMMENDActiveFacadeThreadFcn onThreadStopped;
    void *stoppedParameter;
};

#define COMMEND_ACTIVE_FACADE_STATE_BUILDING 0
#define COMMEND_ACTIVE_FACADE_STATE_RUNNING 1
#define COMMEND_ACTIVE_FACADE_STATE_WOKEN 2
#define COMMEND_ACTIVE_FACADE_STATE_SHUTTING_DOWN 4
#define COMMEND_ACTIVE_FACADE_STATE_SHUT_DOWN 8

#define COMMEND_ACTIVE_FACADE_RCV_TABLE_NAME "RCV"

/*
 * The protocol engine of a participant with threads: it owns the message
 * generator, interpreter, sender, receiver, event thread and job dispatcher,
 * and runs one receive thread per receive resource.
 */
struct COMMENDActiveFacade {
    COMMENDFacade base;
    int32_t state; /* read by the receive threads without a lock */
    QELEventActiveDatabase *activeDatabase;
    REDACursorPerWorker *rcvCursor;
    REDACursorPerWorker *rcvLoopCursor;
    QELOsapiSemaphore *mutex; /* guards the two counts */
    int32_t activeObjectCount;
    int32_t threadCount;
    QELEventSmartTimer *smartTimer;
    QELEventThreadListener eventThreadListener;
    QELEventJobDispatcherListener dispatcherThreadListener;
    MIGInterpreterStoppedListener interpreterStoppedListener;
    QELNetioSenderListener senderStoppedListener;
    QELNetioReceiverListener receiverStoppedListener;
    COMMENDActiveFacadeProperty property;
    COMMENDActiveFacadeThreadListener threadListener;
    QELOsapiThreadFactory *receiveThreadFactory;
    QELBool ownsReceiveThreadFactory;
    QELBool rcvTableCreated;
};

/* The read-only area of a receive thread's record: its buffer. */
struct COMMENDActiveFacadeReceiveBuffer {
    int32_t length;
    unsigned char *address;
};

COMMENDActiveFacade *COMMENDActiveFacade_new(REDAWorkerFactory *workerFactory, QELEventActiveDatabase *activeDatabase,
                                             REDAExclusiveArea *exclusiveArea, QELClock *clock, QELClock *externalClock,
                                             const COMMENDActiveFacadeThreadListener *threadListener,
                                             const COMMENDActiveFacadeProperty *property,
                                             QELNetioConfigurator *configurator,
                                             QELOsapiThreadFactory *receiveThreadFactory,
                                             QELOsapiThreadFactory *eventThreadFactory,
                                             QELOsapiThreadFactory *dispatcherThreadFactory, REDAWorker *worker);

QELBool COMMENDActiveFacade_addEntryport(COMMENDFacade *facade, REDAWeakReference *entryportOut,
                                         const QELNetioLocatorInfo *locatorInfo, REDAWorker *worker);
void COMMENDActiveFacade_removeEntryport(COMMENDFacade *facade, const REDAWeakReference *entryport, REDAWorker *worker);
QELBool COMMENDActiveFacade_checkEntryports(COMMENDFacade *facade, QELBool *presentOut,
                                            const REDAWeakReference *pluginHandle, REDAWorker *worker);
void COMMENDActiveFacade_removeDestination(COMMENDFacade *facade, QELNetioSenderDestinationGroup *group,
                                           const REDAWeakReference *destination, REDAWorker *worker);

/* Records in "RCV", or -1 when they cannot be counted. */
int32_t COMMENDActiveFacade_getReceiverThreadCount(COMMENDActiveFacade *self, REDAWorker *worker);
/* Starts receive threads until wantedCount exist; returns the count reached. */
int32_t COMMENDActiveFacade_addReceiverThread(COMMENDActiveFacade *self, int32_t wantedCount, REDAWorker *worker);

/* The three steps of ending, in this order. */
QELBool COMMENDActiveFacade_preShutdownWakeup(COMMENDActiveFacade *self, REDAWorker *worker);
QELBool COMMENDActiveFacade_shutdown(COMMENDActiveFacade *self, REDAWorker *worker);
void COMMENDActiveFacade_delete(COMMENDActiveFacade *self, REDAWorker *worker);

/* Orders two pointers to 4-byte keys: null first, then the bytes as unsigned. */
int COMMENDFacade_compareAgents(const void *left, const void *right);

#endif
