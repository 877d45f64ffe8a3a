#ifndef QEL_PRES_PSSERVICE_PSWRITERTOPICQUERY_H
#define QEL_PRES_PSSERVICE_PSWRITERTOPICQUERY_H

#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceStatus.h"
#include "pres/psservice/PsServiceTopicQuery.h"

/*
 * A writer's answers to remote TopicQueries. An accepted TopicQuery becomes an active record: an iteration over
 * the writer's history that a periodic event on the writer group's TopicQuery thread publishes in bounded cycles.
 * Every operation here runs with the writer's area open.
 */

/* Selection kinds of a TopicQuery. */
#define PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT 0
#define PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS 1

/* Service-request ids of the accepted status. */
#define PRES_PS_SERVICE_REQUEST_ID_TOPIC_QUERY 1

/* The service's records of the publication-cycle event and of the service-request-accepted status event. */
#define PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES 30
#define PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED 31

/* One TopicQuery being published, on the writer's active list (oldest first) from the writer's record pool. */
struct PRESPsWriterActiveTopicQuery {
    REDAInlineListNode node;
    MIGRtpsGuid guid;
    int32_t selectionKind;
    int32_t spare;
    /* The requesting reader's GUID, each word in network order. */
    PRESPsInstanceHandle destination;
    PRESWriterHistoryQueryIterator iteration;
    /* The compiled filter the iteration evaluates; doFilter 0 when every sample passes. */
    PRESContentFilterPolicy filter;
    /* The filter as the history applies it, over the policy above. */
    PRESWriterReaderFilter historyFilter;
};

/* An accepted TopicQuery's GUID on the writer's matched list, in a buffer of the writer's matched pool. */
struct PRESPsWriterMatchedTopicQuery {
    REDAInlineListNode node;
    MIGRtpsGuid guid;
};

/* The event data of a publication cycle: {the writer, the service}. */
struct PRESPsWriterTopicQueryEventData {
    REDAWeakReference writer;
    PRESPsService *service;
};
/* The event data of a status copy: {the writer, a buffer of the writer's status pool}. */
struct PRESPsWriterServiceRequestEventData {
    REDAWeakReference writer;
    PRESPsServiceRequestAcceptedStatus *status;
};

/* ---- transfers between the writer's TopicQuery lists ---- */

/* Steps the iteration back by one sample: a sample taken but not published is taken again. */
void PRESTopicQueryIterator_stepBack(PRESWriterHistoryQueryIterator *iterator);
/* Moves the node to the back of target; the node that followed it in source (null when it was the last). */
REDAInlineListNode *PRESTopicQueryList_moveNodeToBack(REDAInlineList *target, REDAInlineList *source,
                                                      REDAInlineListNode *node);
/* Moves every node of source to the front of target, ahead of target's own in reverse order; null. */
REDAInlineListNode *PRESTopicQueryList_moveAllToFront(REDAInlineList *target, REDAInlineList *source);
/* Moves at most n nodes off the front of source to the back of target; the first node left in source, or null. */
REDAInlineListNode *PRESTopicQueryList_moveFirstNodesToBack(REDAInlineList *target, REDAInlineList *source, int32_t n);

/* ---- publication ---- */

/*
 * Accepts a TopicQuery dispatched to the writer: records it, posts the service-request-accepted status and, unless
 * the writer is volatile, starts publishing it. writer may be null: it is opened from the cursor.
 */
QELBool PRESPsWriter_beginTopicQueryPublication(REDACursor *writerCursor, PRESPsWriter *writer, int32_t *failReason,
                                                int32_t spare, const PRESPsServiceRemoteTopicQuery *topicQuery,
                                                const MIGRtpsGuid *topicQueryGuid,
                                                const PRESPsInstanceHandle *destination,
                                                const PRESPsInstanceHandle *requestHandle, REDAWorker *worker);
/* The expression after a leading "@instance_state = alive [and]" clause, or null when it has none. */
const char *PRESPsWriter_skipAliveInstanceStateClause(const char *expression);
/* Compiles the TopicQuery's filter for the writer's type; aliveOnly tells whether the clause was there. */
QELBool PRESPsWriter_createTopicQueryFilterPolicy(PRESPsWriter *writer, PRESContentFilterPolicy *policy,
                                                  QELBool *aliveOnly, const PRESPsServiceRemoteTopicQuery *topicQuery,
                                                  REDAWorker *worker);
/* A new active record (at the back of the active list) iterating the writer's history through the policy. */
QELBool PRESPsWriter_addTopicQuery(PRESPsWriter *writer, const MIGRtpsGuid *topicQueryGuid,
                                   const PRESContentFilterPolicy *policy, QELBool aliveOnly, int32_t selectionKind,
                                   int32_t spare, const PRESPsInstanceHandle *destination, REDAWorker *worker);
/* Finalizes, unlinks and returns the record; the node that followed it on its list. */
REDAInlineListNode *PRESPsWriter_removeActiveTopicQuery(PRESPsWriter *writer, PRESPsWriterActiveTopicQuery *record);
QELBool PRESPsWriter_cancelActiveTopicQuery(PRESPsWriter *writer, const MIGRtpsGuid *topicQueryGuid);
QELBool PRESPsWriter_removeAllTopicQueries(PRESPsWriter *writer);
/* One cycle over the active records; more tells whether anything is left to publish. */
QELBool PRESPsWriter_publishActiveTopicQueries(REDACursor *writerCursor, PRESPsWriter *writer, int32_t *failReason,
                                               QELBool *more, REDAWorker *worker);
/* Publishes at most limit (-1: unlimited) samples of one record; published counts up. */
QELBool PRESPsWriter_publishActiveTopicQuery(PRESPsWriterActiveTopicQuery *record, int32_t *published,
                                             PRESPsWriter *writer, REDACursor *writerCursor, int32_t *failReason,
                                             QELBool *more, int32_t limit, REDAWorker *worker);
/* Posts the publication cycle at base + publication_period, or now without a base. */
QELBool PRESPsWriter_postTopicQueryPublicationEventI(PRESPsWriter *writer, const QELNtpTime *baseTime);
/* A buffer of the writer's status pool, or null. */
PRESPsServiceRequestAcceptedStatus *PRESPsWriter_getServiceRequestAcceptedStatusBuffer(PRESPsWriter *writer);
/*
 * Posts a copy of the writer's service-request-accepted status to the service's status event, in the buffer given
 * or, when null, in one taken here ("!get %s\n" "status buffer" when the pool is empty).
 */
QELBool PRESPsWriter_postServiceRequestAcceptedStatusI(PRESPsWriter *writer, PRESPsServiceRequestAcceptedStatus *copy,
                                                       REDAWorker *worker);
/* Whether the writer accepted the TopicQuery and has not seen it cancelled. */
PRESPsWriterMatchedTopicQuery *PRESPsWriter_findMatchedTopicQuery(PRESPsWriter *writer, const MIGRtpsGuid *guid);

/* The writer's matched-TopicQuery list and its GUID pool, made when the writer is enabled. */
QELBool PRESPsService_initializeWriterMatchedTopicQueryList(PRESPsService *self, PRESPsWriter *writer,
                                                            REDAWorker *worker);

/* The service's events. */
int32_t PRESPsService_onWriterServiceDispatchActiveTopicQueriesEvent(const QELEventListener *listener,
                                                                     QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                     const QELNtpTime *now, const QELNtpTime *time,
                                                                     const QELNtpTime *snooze, void *storage,
                                                                     REDAWorker *worker);
int32_t PRESPsService_onWriterServiceRequestAcceptedEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                          QELNtpTime *newSnooze, const QELNtpTime *now,
                                                          const QELNtpTime *time, const QELNtpTime *snooze,
                                                          void *storage, REDAWorker *worker);
/* Installs the two handlers on the service's records. */
void PRESPsService_installTopicQueryListeners(PRESPsService *self);

#endif
