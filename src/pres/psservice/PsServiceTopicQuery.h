#ifndef QEL_PRES_PSSERVICE_PSSERVICETOPICQUERY_H
#define QEL_PRES_PSSERVICE_PSSERVICETOPICQUERY_H

#include "pres/common/Sequence.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceStatus.h"

/*
 * The table of TopicQueries remote readers sent ("pres remote topicQuery"):
 * keyed by the TopicQuery's GUID, read-only {requesting reader, request
 * handle}, read-write the query's dispatch state. The service makes it at
 * creation; the TopicQuery operations fill it.
 */
/*
 * What a TopicQuery asks for: a filter (class name, expression and parameters, each string owned) and whether it
 * stays on after the history (1 continuous, 0 history snapshot).
 */
struct PRESTopicQuerySelection {
    char *filterClassName;
    char *filterExpression;
    PRESSequence filterParameters; /* char * elements */
    int32_t kind;
};
/* Replaces the destination's strings and parameters by copies of the source's; 0 when memory runs out. */
QELBool PRESTopicQuerySelection_copy(PRESTopicQuerySelection *destination, const PRESTopicQuerySelection *source);
void PRESTopicQuerySelection_finalize(PRESTopicQuerySelection *self);

/*
 * A TopicQuery service request as the builtin-channel forwarder fills it. Zeroed before the fill but for the
 * request handle's length (16).
 */
struct PRESTopicQueryServiceRequest {
    PRESTopicQuerySelection selection;
    MIGRtpsGuid topicQueryGuid;
    MIGRtpsGuid readerGuid;
    PRESPsInstanceHandle requestHandle;
    int64_t readerEpoch;
};

struct PRESPsServiceRemoteTopicQueryRO {
    MIGRtpsGuid readerGuid;
    uint8_t requestHandle[16];
    int32_t requestHandleLength;
    int32_t requestHandleValid;
};
struct PRESPsServiceRemoteTopicQuery {
    PRESTopicQuerySelection selection;
    int64_t readerPropertyChangeEpoch;
    int32_t dispatchState;
};

/* Events of the dispatch state machine: the request arrived, its reader's match is new, its match changed. */
#define PRES_TOPIC_QUERY_EVENT_RECEIVED 0
#define PRES_TOPIC_QUERY_EVENT_NEW_MATCH 1
#define PRES_TOPIC_QUERY_EVENT_MODIFIED_MATCH 2
/*
 * One step of a TopicQuery's dispatch state for an event; whether the step dispatches. A writer side that knows
 * the reader by an older epoch than the request's (non-zero, signed) holds it back in state 0.
 */
QELBool PRESPsService_advanceRemoteTopicQueryState(int32_t *state, int32_t event, int64_t knownEpoch,
                                                   int64_t queryEpoch);

/*
 * A TopicQuery sample of the builtin service-request channel: a live one is received, a disposed one cancels.
 * The loan goes back in every case.
 */
QELBool PRESPsService_dispatchReceivedTopicQuerySample(PRESPsService *self, int32_t *failReason, const char *topicName,
                                                       int32_t kind, int32_t spare, const void *sample,
                                                       const void *sampleInfo, REDAWorker *worker);
QELBool PRESPsService_dispatchTopicQueryOnReception(PRESPsService *self, int32_t *failReason,
                                                    const PRESTopicQueryServiceRequest *request, REDAWorker *worker);
/* Stores a new TopicQuery (an existing GUID is left untouched); its record's weak reference. */
QELBool PRESPsService_assertRemoteTopicQuery(PRESPsService *self, int32_t *failReason, REDAWeakReference *reference,
                                             const PRESTopicQuerySelection *selection,
                                             const MIGRtpsGuid *topicQueryGuid, const MIGRtpsGuid *readerGuid,
                                             const PRESPsInstanceHandle *requestHandle, uint32_t epochLow,
                                             uint32_t epochHigh, REDAWorker *worker);
QELBool PRESPsService_removeRemoteTopicQuery(PRESPsService *self, QELBool *existed, const MIGRtpsGuid *topicQueryGuid,
                                             REDAWorker *worker);
/*
 * Cancels the TopicQuery the request names. A dispose carries no reader GUID: the request's reader GUID prefix
 * names the sender, and only a TopicQuery of a reader of that participant goes.
 */
QELBool PRESPsService_cancelTopicQuery(PRESPsService *self, int32_t *failReason,
                                       const PRESTopicQueryServiceRequest *request, REDAWorker *worker);
/* Starts the TopicQuery's publication on every local writer matched with its reader; stops at the first failure. */
QELBool PRESPsService_dispatchTopicQueryI(PRESPsService *self, int32_t *failReason, int32_t spare,
                                          const PRESPsServiceRemoteTopicQuery *topicQuery,
                                          const MIGRtpsGuid *topicQueryGuid, const MIGRtpsGuid *readerGuid,
                                          const PRESPsInstanceHandle *requestHandle, REDAWorker *worker);
/* The stored TopicQueries of a reader that a match of this writer dispatches; 0 when the writer takes none. */
QELBool PRESPsService_dispatchMatchingTopicQueries(PRESPsService *self, const MIGRtpsGuid *readerGuid,
                                                   REDACursor *writerCursor, PRESPsWriter *writer, int32_t spare,
                                                   uint32_t knownEpochLow, uint32_t knownEpochHigh, int32_t event,
                                                   REDAWorker *worker);
QELBool PRESPsService_dispatchMatchingTopicQueriesOnModifiedMatch(PRESPsService *self, const MIGRtpsGuid *readerGuid,
                                                                  REDACursor *writerCursor, PRESPsWriter *writer,
                                                                  int32_t spare, uint32_t knownEpochLow,
                                                                  uint32_t knownEpochHigh, REDAWorker *worker);
/* A cursor before the first stored TopicQuery, or null; the caller finishes it. */
REDACursor *PRESPsService_getRemoteTopicQueryIterator(PRESPsService *self, REDAWorker *worker);
QELBool PRESPsServiceRemoteTopicQueryIterator_next(REDACursor *iterator, const MIGRtpsGuid **key,
                                                   const PRESPsServiceRemoteTopicQueryRO **readOnlyArea,
                                                   REDAWorker *worker);
QELBool PRESPsServiceRemoteTopicQueryIterator_getQuery(REDACursor *iterator,
                                                       PRESPsServiceRemoteTopicQuery **readWriteArea);
/* The handle a TopicQuery's answers go to: the reader's GUID, each word in network order. */
void PRESPsService_getTopicQueryDestination(PRESPsInstanceHandle *destination, const MIGRtpsGuid *readerGuid);

QELBool PRESPsService_createRemoteTopicQueryTable(PRESPsService *self, REDAExclusiveArea *area,
                                                  const PRESPsServiceAllocation *allocation, REDAWorker *worker);

#endif
