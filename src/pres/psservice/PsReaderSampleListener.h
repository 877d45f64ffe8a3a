#ifndef QEL_PRES_PSSERVICE_PSREADERSAMPLELISTENER_H
#define QEL_PRES_PSSERVICE_PSREADERSAMPLELISTENER_H

#include <stdint.h>

#include "commend/Commend.h"
#include "mig/Generator.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "pres/psservice/PsService.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"

/*
 * What the reader protocol services and the reader queues call back into the
 * service: samples, gaps, commits, heartbeats and activity of matched remote
 * writers, application acknowledgements and the availability timers. Every
 * operation that receives a match reference opens the match first, then the
 * remote writer, then the reader, and lets go of the remote writer before a
 * queue is called.
 */

struct PRESReaderQueueNotification;
struct PRESReaderQueueVirtualWriter;
struct PRESReaderQueueVirtualSample;
struct PRESReaderQueueAvailabilityListener;
struct MIGRtpsWriterInfoList;
struct PRESPsServiceMatchRW;

/* Liveliness change kinds a reactivated match reports. */
#define PRES_PS_SERVICE_LIVELINESS_NEW_ACTIVE 0
#define PRES_PS_SERVICE_LIVELINESS_BECAME_ACTIVE 1

/* The status bit of a remote writer that became active, delivered with the writer's GUID. */
#define PRES_PS_SERVICE_STATUS_REMOTE_WRITER_ACTIVE 0x1000u

/* Event records of the read path, by their place among the service's event records. */
#define PRES_PS_SERVICE_EVENT_READER_APP_ACK_SEND 6
#define PRES_PS_SERVICE_EVENT_ENDPOINT_AVAILABILITY 26
#define PRES_PS_SERVICE_EVENT_VIRTUAL_SAMPLE_AVAILABILITY 27
#define PRES_PS_SERVICE_EVENT_VIRTUAL_WRITER_DATA_AVAILABILITY 28

/* Fills the service's reader listener records and the read path's event handlers; the parameters are the service. */
void PRESPsService_installReaderListeners(PRESPsService *self);

/* Operation 0 of the sample listener: a sample of a matched remote writer. remoteRO opens with the match reference. */
QELBool PRESPsService_readerSampleListenerOnNewData(COMMENDReaderSampleListener *listener, void *receivedDataLead,
                                                    void *nextRelevantSn, const MIGGeneratorSample *sample,
                                                    int32_t reservedCount, const QELNtpTime *receptionTime,
                                                    const void *remoteRO, REDAWorker *worker);
/* The anonymous service's new data: remoteRO opens with the reader's own reference. */
QELBool PRESPsService_readerSampleListenerOnNewDataAnon(COMMENDReaderSampleListener *listener, void *first,
                                                        void *second, const MIGGeneratorSample *sample,
                                                        int32_t unreadCount, const QELNtpTime *receptionTime,
                                                        const void *remoteRO, REDAWorker *worker);
void PRESPsService_readerSampleListenerOnLostData(COMMENDReaderSampleListener *listener, const REDASequenceNumber *sn,
                                                  int32_t queueWord, const QELNtpTime *receptionTime,
                                                  uint32_t extraLostCount, const void *remoteRO, REDAWorker *worker);
void PRESPsService_readerSampleListenerOnCommitData(COMMENDReaderSampleListener *listener, const REDASequenceNumber *sn,
                                                    int32_t queueWord, const QELNtpTime *receptionTime,
                                                    const void *remoteRO, REDAWorker *worker);
/* 0x7FFFFFFF without any queue for the writer, 0 when the match cannot be reached or is going. */
int32_t PRESPsService_readerSampleListenerOnGetFreeCount(COMMENDReaderSampleListener *listener, const void *remoteRO,
                                                         REDAWorker *worker);
QELBool PRESPsService_readerSampleListenerOnGetAppAck(COMMENDReaderSampleListener *listener, void *appAckOut,
                                                      const void *remoteRO, REDAWorker *worker);
QELBool PRESPsService_readerSampleListenerOnAppAckConf(COMMENDReaderSampleListener *listener, const void *appAckConf,
                                                       const void *remoteRO, REDAWorker *worker);
/* Always 1: the reliable reader does not act on it. */
QELBool PRESPsService_readerSampleListenerOnHbVirtual(COMMENDReaderSampleListener *listener,
                                                      const MIGRtpsWriterInfoList *writerInfoList,
                                                      const QELNtpTime *receptionTime, const void *remoteRO,
                                                      REDAWorker *worker);

/* The activity listener of the reliable reader service. */
void PRESPsService_readerActivityListenerOnRemoteWriterInactive(COMMENDReaderActivityListener *listener,
                                                                const void *remoteRO, REDAWorker *worker);
void PRESPsService_readerActivityListenerOnRemoteWriterActive(COMMENDReaderActivityListener *listener,
                                                              const void *remoteRO, REDAWorker *worker);
/* 1 when both outputs were written: the earliest answer and the window after it. */
QELBool PRESPsService_readerActivityListenerOnStateRequest(COMMENDReaderActivityListener *listener,
                                                           QELNtpTime *earliestOut, QELNtpTime *windowOut,
                                                           const QELNtpTime *baseTime, const void *remoteRO,
                                                           REDAWorker *worker);
QELBool PRESPsService_readerSampleListenerOnFirstHeartbeat(COMMENDReaderActivityListener *listener,
                                                           const void *remoteRO, const REDASequenceNumber *lastSn,
                                                           REDAWorker *worker);

/*
 * After any change of reader queues: each notification record of the list updates its reader's condition triggers,
 * delivers data available, sample rejected (with deliverRejected) and sample lost, and retries deferred commits of
 * keyed queues; marked conditions are triggered once the list is empty. Always 1.
 */
QELBool PRESPsService_notifyReaderQueueChanges(PRESPsService *self, REDAInlineList *notificationList,
                                               const QELNtpTime *receptionTime, const QELNtpTime *timestamp,
                                               QELBool deliverRejected, QELBool directCommit, REDAWorker *worker);
/* Marks every remote writer queue of the match active again, by the reader's kind (low byte of its object id). */
void PRESPsService_activateRemoteWriterQueues(PRESPsService *self, uint32_t readerKind, PRESPsServiceMatchRW *match);

/* The event handlers of the read path; each returns 1 to be posted again at *nextTime. */
int32_t PRESPsService_onReaderRetryCommitEvent(const QELEventListener *listener, QELNtpTime *nextTime,
                                               QELNtpTime *nextSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                               const QELNtpTime *snooze, void *data, REDAWorker *worker);
int32_t PRESPsService_onReaderAppAckSendEvent(const QELEventListener *listener, QELNtpTime *nextTime,
                                              QELNtpTime *nextSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                              const QELNtpTime *snooze, void *data, REDAWorker *worker);
int32_t PRESPsService_onVirtualWriterAvailabilityTimeoutListener(const QELEventListener *listener, QELNtpTime *nextTime,
                                                                 QELNtpTime *nextSnooze, const QELNtpTime *now,
                                                                 const QELNtpTime *time, const QELNtpTime *snooze,
                                                                 void *data, REDAWorker *worker);
int32_t PRESPsService_onDataAvailabilityTimeoutListener(const QELEventListener *listener, QELNtpTime *nextTime,
                                                        QELNtpTime *nextSnooze, const QELNtpTime *now,
                                                        const QELNtpTime *time, const QELNtpTime *snooze, void *data,
                                                        REDAWorker *worker);

/* Posts the reader's app-ack send event to fire at once; a pending one for the reader is updated instead. */
QELBool PRESPsService_postReaderImmediateAppAckSendEvent(PRESPsService *self, const REDAWeakReference *reader);

/*
 * The listener data a reader queue is given, its five context words. ownerReference names the record that holds the
 * virtual writer list (the subscriber's under GROUP access scope, else the reader's).
 */
struct PRESReaderQueueListenerData {
    intptr_t groupScope;
    PRESPsService *service;
    const REDAWeakReference *ownerReference;
    intptr_t keyed;
    const REDAWeakReference *readerReference;
};
static_assert(sizeof(PRESReaderQueueListenerData) == 5 * sizeof(void *), "the queue keeps five context words");
/* Availability event data: the owner's reference, then the flags; virtual-sample events carry no wait kind. */
struct PRESPsServiceAvailabilityEventData {
    REDAWeakReference owner;
    int32_t groupScope;
    int32_t keyed;
    int32_t waitKind;
};
#define PRES_PS_SERVICE_AVAILABILITY_WAIT_ENDPOINT 1
#define PRES_PS_SERVICE_AVAILABILITY_WAIT_DATA 0

/* The reader-queue listener's operations, as the queue's listener record types them; context is the data's words. */
int PRESPsService_readerQueueListenerOnLostRequiredMatchedEndpointGroups(PRESReaderQueueAvailabilityListener *listener,
                                                                         void **context,
                                                                         PRESReaderQueueVirtualWriter *virtualWriter);
int PRESPsService_readerQueueListenerOnDiscoveredRequiredMatchedEndpointGroups(
    PRESReaderQueueAvailabilityListener *listener, void **context, PRESReaderQueueVirtualWriter *virtualWriter);
int PRESPsService_readerQueueListenerOnNewVirtualSample(PRESReaderQueueAvailabilityListener *listener, void **context,
                                                        PRESReaderQueueVirtualWriter *virtualWriter,
                                                        PRESReaderQueueVirtualSample *virtualSample);
int PRESPsService_readerQueueListenerOnSendAppAck(PRESReaderQueueAvailabilityListener *listener, void **context,
                                                  void *parameter);
/* The record of the four operations above, which PRESPsService_createReaderQueue gives every queue. */
extern const PRESReaderQueueAvailabilityListener PRESPsService_g_readerQueueListener;

/*
 * Time sums as the timers use them: an infinite operand, or a sum past the last representable second, gives
 * infinity; otherwise the fraction carries.
 */
QELNtpTime PRESPsService_addTimeI(const QELNtpTime *left, const QELNtpTime *right);

#endif
