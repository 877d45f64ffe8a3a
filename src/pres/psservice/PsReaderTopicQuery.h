#ifndef QEL_PRES_PSSERVICE_PSREADERTOPICQUERY_H
#define QEL_PRES_PSSERVICE_PSREADERTOPICQUERY_H

#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceTopicQuery.h"

/*
 * A local reader's TopicQueries. Each has a queue of its own, of the reader's queue kind, that the data matched
 * writers publish on their TopicQuery sessions reaches; enabling the reader enables them, destroying its endpoints
 * deletes them.
 */
struct PRESTopicQuery {
    REDAInlineListNode node; /* on the reader's topicQueries */
    void *userObject;        /* the DDS layer's TopicQuery, handed to the hooks */
    PRESTopicQuerySelection selection;
    MIGRtpsGuid guid;
    PRESPsReaderQueue *queue; /* keyless readers */
    PRESCstReaderCollator *collator;
    QELBool enabled;
    /* The queue's entry on the reader's TopicQuery queue lists. */
    PRESPsReaderTopicQueryQueue *queueEntry;
};

/*
 * The service's TopicQuery hooks as the participant factory gives them: function(parameter, TopicQuery, extra). The
 * factory's functions answer one octet (nonzero: success), and are called through exactly that type: read as a
 * 32-bit word, a false answer could carry stray upper bits.
 */
struct PRESPsServiceTopicQueryHook {
    uint8_t (*function)(void *parameter, void *userObject, void *extra);
    void *parameter;
};

const MIGRtpsGuid *PRESTopicQuery_getGuid(const PRESTopicQuery *self);
const PRESTopicQuerySelection *PRESTopicQuery_getSelection(const PRESTopicQuery *self);

/* Every TopicQuery of a reader being enabled, in list order; the cursor holds the reader's area. */
QELBool PRESPsService_enableAllTopicQueriesWithCursor(PRESPsService *self, int32_t *failReason,
                                                      REDACursor *readerCursor, PRESPsReader *reader,
                                                      REDAWorker *worker);
/* Makes the TopicQuery's queue, gives it a state per matched TopicQuery session and announces the TopicQuery. */
QELBool PRESPsService_enableTopicQueryWithCursor(PRESTopicQuery *topicQuery, REDACursor *readerCursor,
                                                 PRESPsService *self, int32_t *failReason, PRESPsReader *reader,
                                                 REDAWorker *worker);
/* A state in the TopicQuery's queue for every remote writer matched with the reader on a TopicQuery session. */
QELBool PRESService_createTopicQueryRemoteWriterQueues(PRESPsService *self, REDAWorker *worker, uint32_t readerObjectId,
                                                       PRESPsReader *reader, PRESTopicQuery *topicQuery);
/* Deletes every TopicQuery of the reader the cursor is on; the first failure ends it. */
QELBool PRESPsService_destroyAllTopicQueriesWithCursor(PRESPsService *self, int32_t *failReason,
                                                       REDACursor *readerCursor, REDAWorker *worker);
/* Deletes one TopicQuery; its queue stays, marked, while samples of it are on loan. */
QELBool PRESPsService_deleteTopicQueryWithCursor(PRESPsReader *reader, REDAWorker *worker, PRESPsService *self,
                                                 int32_t *failReason, PRESTopicQuery *topicQuery,
                                                 REDACursor *readerCursor);

#endif
