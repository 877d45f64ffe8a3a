#ifndef QEL_PRES_PSSERVICE_PSSERVICESTATUSDELIVERY_H
#define QEL_PRES_PSSERVICE_PSSERVICESTATUSDELIVERY_H

#include "pres/psservice/PsServiceI.h"

/*
 * The one rule every status change of a local writer follows: copy the status, clear its change counters, call the
 * most specific listener asking for it (endpoint, then group, then service); a listener missing where its mask has
 * the bit stops the search. The bit is raised on the status condition; an unhandled change keeps its counters.
 * Callers hold the writer's area with their cursor no longer its owner.
 */

/* The writer statuses whose change counters make them due. */
uint32_t PRESPsService_getWriterPendingStatusesI(const PRESPsWriter *writer);
/* Delivers one writer status bit by the rule, due or not; true when a listener handled it. */
QELBool PRESPsService_deliverWriterStatusI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit, REDAWorker *worker);
/*
 * A notification handled by the raising code itself (instance replaced, sample removed, application
 * acknowledgment, destination unreachable): the same levels for operation op with the record given, no counters.
 */
QELBool PRESPsService_deliverWriterNotificationI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit, int32_t op,
                                                 const void *record, REDAWorker *worker);

/* Every due status of the writer within mask, in the service's order; 1. */
QELBool PRESPsService_onNotifyPsWriter(REDAWorker *worker, PRESPsWriter *writer, PRESPsService *self, uint32_t mask);
/* The same for every enabled writer of the group; 1 (the walk stops at the first failure). */
QELBool PRESPsService_onNotifyPsWriterGroup(PRESPsWriterGroup *group, PRESPsService *self, uint32_t mask,
                                            REDAWorker *worker);
/* The service event after a writer's listener changed: {the writer's reference, the mask}. Never posted again. */
int32_t PRESPsService_onNotifyPsWriterEndPointListener(const QELEventListener *listener, QELNtpTime *newTime,
                                                       QELNtpTime *newSnooze, const QELNtpTime *now,
                                                       const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                       REDAWorker *worker);

/* The reader side: the same rule; requested incompatible QoS refuses first on a missing listener at either level. */
uint32_t PRESPsService_getReaderPendingStatusesI(const PRESPsReader *reader);
QELBool PRESPsService_deliverReaderStatusI(PRESPsService *self, PRESPsReader *reader, uint32_t bit, REDAWorker *worker);
/*
 * Data available, when the reader's flag is set: data on readers to the subscriber's (or the service's) listener
 * first, which leaves the reader's flag; else data available by the levels, which clears both flags. Unhandled,
 * both flags are set. Bit 0x80 is raised on the reader's condition and 0x4 on the subscriber's.
 */
QELBool PRESPsService_deliverDataAvailableI(PRESPsService *self, PRESPsReader *reader, REDAWorker *worker);
QELBool PRESPsService_onNotifyPsReader(REDAWorker *worker, PRESPsReader *reader, PRESPsService *self, uint32_t mask);
QELBool PRESPsService_onNotifyPsReaderGroup(PRESPsReaderGroup *group, PRESPsService *self, uint32_t mask,
                                            REDAWorker *worker);
int32_t PRESPsService_onNotifyPsReaderEndPointListener(const QELEventListener *listener, QELNtpTime *newTime,
                                                       QELNtpTime *newSnooze, const QELNtpTime *now,
                                                       const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                       REDAWorker *worker);
/* The participant's new listener hears what is pending in every enabled endpoint, publishers first. */
int32_t PRESPsService_onNotifyPsParticipantListener(const QELEventListener *listener, QELNtpTime *newTime,
                                                    QELNtpTime *newSnooze, const QELNtpTime *now,
                                                    const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                    REDAWorker *worker);
/*
 * The data-available listeners of the subscriber's readers that have data, inside the subscriber's area; their
 * conditions' data bits are reset. A subscriber gone or not enabled ends it successfully.
 */
QELBool PRESPsService_notifyPsReaders(PRESPsService *self, const REDAWeakReference *subscriber, REDAWorker *worker);
/* The event {subscriber's reference} that runs the above. */
int32_t PRESPsService_onNotifyPsReadersListener(const QELEventListener *listener, QELNtpTime *newTime,
                                                QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                const QELNtpTime *snooze, void *storage, REDAWorker *worker);

/* The events after a publisher's or subscriber's listener changed: {the group's reference, the new mask}. */
int32_t PRESPsService_onNotifyPsWriterGroupListener(const QELEventListener *listener, QELNtpTime *newTime,
                                                    QELNtpTime *newSnooze, const QELNtpTime *now,
                                                    const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                    REDAWorker *worker);
int32_t PRESPsService_onNotifyPsReaderGroupListener(const QELEventListener *listener, QELNtpTime *newTime,
                                                    QELNtpTime *newSnooze, const QELNtpTime *now,
                                                    const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                    REDAWorker *worker);

#endif
