#ifndef QEL_PRES_PSSERVICE_PSWRITERRESEND_H
#define QEL_PRES_PSSERVICE_PSWRITERRESEND_H

#include <stdint.h>

#include "event/Generator.h"
#include "osapi/NtpTime.h"
#include "reda/InlineList.h"
#include "reda/WeakReference.h"
#include "reda/Worker.h"

struct PRESLocalEndpoint;
struct PRESPsService;
struct PRESPsWriter;
struct QELNetioLocator;
struct REDACursor;
struct REDAFastBufferPool;

/* The resend of a writer's latest sample that is pending for all its destinations, and the counter of directed ones. */
struct PRESPsWriterResendState {
    QELNtpTime minimumDelay;
    QELNtpTime maximumDelay;
    int32_t pendingCount;
    int32_t counter; /* advanced by every resend to given locators */
};

/*
 * Where a directed resend goes: a head from the service's "locator list" pool whose user-data word keeps the number
 * of sends left, and one node from its "locator node" pool per locator, unicast ones first.
 */
struct PRESPsWriterResendLocatorNode {
    REDAInlineListNode node;
    QELNetioLocator *locator; /* the node's own copy, from the locator pool */
};

/*
 * The resend event's data; the writer, the counter and the list identify a pending event. A resend for every
 * destination takes the counter the last resend to given locators left: without the list in the identity it would
 * take over that one's pending event, whose list would then never be sent to nor given back.
 */
struct PRESPsWriterResendEvent {
    REDAWeakReference writer;
    int32_t counter;
    int32_t reserved;
    REDAInlineList *locators; /* null: every destination */
};
#define PRES_PS_WRITER_RESEND_EVENT_IDENTITY_LENGTH ((int32_t)sizeof(PRESPsWriterResendEvent))

/* A locator array as the resend takes it. */
struct PRESPsWriterLocatorArray {
    int32_t count;
    const QELNetioLocator *locators;
};

/*
 * Sends the writer's latest sample `sends` times, each after the minimum delay plus a random part of the span to
 * the maximum, to every destination (no locators) or to the given ones. A resend for every destination that a
 * pending one already covers only raises its count. False when nothing is to be sent or posting failed.
 */
QELBool PRESPsWriter_resend(PRESLocalEndpoint *endpoint, int32_t *failReason, const QELNtpTime *minimumDelay,
                            const QELNtpTime *maximumDelay, int32_t sends, const PRESPsWriterLocatorArray *unicast,
                            const PRESPsWriterLocatorArray *multicast, REDAWorker *worker);
/* The resend event: one send of the latest sample, posted again while sends remain. */
int32_t PRESPsService_onWriterResendEvent(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                          const QELNtpTime *now, const QELNtpTime *time, const QELNtpTime *snooze,
                                          void *storage, REDAWorker *worker);

/* The sample-removed event's data: the writer, the cookie copied into a buffer of the writer's cookie pool. */
struct PRESPsWriterSampleRemovedEvent {
    REDAWeakReference writer;
    int32_t cookieLength;
    int32_t reserved;
    void *cookie;
};
int32_t PRESPsService_onSampleRemovedListener(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                              const QELNtpTime *snooze, void *storage, REDAWorker *worker);

/* The size of a pooled active TopicQuery record, whose layout the TopicQuery publication owns. */
#define PRES_PS_WRITER_ACTIVE_TOPIC_QUERY_SIZE (40 * (int32_t)sizeof(void *))
/*
 * The writer's pool of active TopicQuery records, made when it is enabled: none for a writer without TopicQuery
 * dispatch. False when the pool cannot be made.
 */
QELBool PRESPsWriter_createTopicQueryPool(PRESPsWriter *writer);
/* Deletes the pool when the writer's record goes. */
void PRESPsWriter_deleteTopicQueryPool(PRESPsWriter *writer);

#endif
