#ifndef QEL_PRES_PSSERVICE_PSWRITERQUEUESTATUS_H
#define QEL_PRES_PSSERVICE_PSWRITERQUEUESTATUS_H

#include <stdint.h>

#include "event/Generator.h"
#include "osapi/NtpTime.h"
#include "reda/WeakReference.h"
#include "reda/Worker.h"

struct PRESPsService;
struct PRESPsWriter;

/* What a reliable writer keeps of its queue's state between adds, flushes and acknowledgements. */
struct PRESPsWriterQueueStatus {
    int32_t unacknowledgedSampleCount; /* over the whole writer, latest */
    int32_t flushFoundHistoryFull;     /* set by each batch flush */
    int32_t previousFlushFoundHistoryFull;
    int32_t queueLevel;    /* 0 at enabling, 1 after falling to the low watermark, 2 after rising to the high one */
    int32_t fastHeartbeat; /* the reliable writer runs at its fast heartbeat period */
};

/* The event data: the writer's record and the level it reached. */
struct PRESPsWriterQueueStatusEvent {
    REDAWeakReference writer;
    int32_t queueLevel;
};

/*
 * Sets the reliable writer's heartbeat settings from its QoS, at its fast period or its normal one, for its first
 * `sessions` sessions. A fast period given replaces the writer's own. A period that changes sends a heartbeat at once.
 * Under the writer's area.
 */
void PRESPsWriter_setHeartbeatI(PRESPsService *self, PRESPsWriter *writer, bool fast, const QELNtpTime *fastPeriod,
                                int32_t sessions, REDAWorker *worker);

/*
 * Classifies a change of the writer's unacknowledged count (writer before and after, largest session before and
 * after) into at most one queue event (empty, full) and one watermark crossing, counts them in the status and posts
 * the status event of the writer; events of one writer coalesce while pending. Under the writer's area.
 */
void PRESPsService_checkReliableQueueStatus(PRESPsService *self, PRESPsWriter *writer, int32_t beforeWriter,
                                            int32_t afterWriter, int32_t beforeSession, int32_t afterSession,
                                            REDAWorker *worker);
/*
 * The status event: switches the reliable writer to its fast heartbeat at the high watermark and back at the low
 * one, then delivers the status to the writer's listeners and raises it on its condition. Never posted again.
 */
int32_t PRESPsService_onWriterCallReliableQueueStatusEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                           QELNtpTime *newSnooze, const QELNtpTime *now,
                                                           const QELNtpTime *time, const QELNtpTime *snooze,
                                                           void *storage, REDAWorker *worker);

#endif
