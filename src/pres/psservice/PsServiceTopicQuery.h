#ifndef QEL_PRES_PSSERVICE_PSSERVICETOPICQUERY_H
#define QEL_PRES_PSSERVICE_PSSERVICETOPICQUERY_H

#include "pres/psservice/PsService.h"

/*
 * The table of TopicQueries remote readers sent ("pres remote topicQuery"):
 * keyed by the TopicQuery's GUID, read-only {requesting reader, request
 * handle}, read-write the query's dispatch state. The service makes it at
 * creation; the TopicQuery operations fill it.
 */
struct PRESPsServiceRemoteTopicQueryRO {
    MIGRtpsGuid readerGuid;
    uint8_t requestHandle[16];
    int32_t requestHandleLength;
    int32_t requestHandleValid;
};
struct PRESPsServiceRemoteTopicQuery {
    void *selection[8];
    uint64_t readerPropertyChangeEpoch;
    int32_t dispatchState;
};

/*
 * Deletes every TopicQuery of the reader the cursor stands on, in list order; the first failure gives its reason
 * and ends with 0.
 */
QELBool PRESPsService_destroyAllTopicQueriesWithCursor(PRESPsService *self, int32_t *failReason, REDACursor *cursor,
                                                       REDAWorker *worker);
/* Removes every TopicQuery the writer dispatches (its area open); 1. */
QELBool PRESPsWriter_removeAllTopicQueries(PRESPsWriter *writer);
QELBool PRESPsService_createRemoteTopicQueryTable(PRESPsService *self, REDAExclusiveArea *area,
                                                  const PRESPsServiceAllocation *allocation, REDAWorker *worker);

#endif
