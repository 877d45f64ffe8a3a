#ifndef QEL_PRES_PSSERVICE_PSSERVICEUPPERLAYER_H
#define QEL_PRES_PSSERVICE_PSSERVICEUPPERLAYER_H

#include "pres/psservice/PsService.h"

/*
 * Operations of the service that the discovery and matching layers above
 * may build: they install them once at start-up. A slot left null is done
 * by the service itself.
 */
struct PRESPsServiceUpperLayer {
    /* The periodic clean-up of one enabled writer: expire its samples at now, serve waiting unblock requests. */
    void (*pruneWriter)(PRESPsService *service, PRESPsWriter *writer, const QELNtpTime *now, REDAWorker *worker);
    /* Of one enabled reader: prune its queue at now, then refresh its read, query and index conditions. */
    void (*pruneReader)(PRESPsService *service, PRESPsReader *reader, const QELNtpTime *now, REDAWorker *worker);
};

/*
 * What enabling a local endpoint asks of the matching, liveliness and TopicQuery layers above; they install it
 * once at start-up. A slot left null is passed over: nothing to link, assert or update yet.
 */
struct PRESPsServiceMatchingLayer {
    /* Match a newly enabled local writer (reader) with every known remote reader (writer); 0 on failure. */
    QELBool (*linkToRemoteReader)(PRESPsService *service, const MIGRtpsGuid *writer, REDAWorker *worker);
    QELBool (*linkToRemoteWriter)(PRESPsService *service, const MIGRtpsGuid *reader, REDAWorker *worker);
    /* The participant's liveliness minima after an endpoint with these settings (and entity flags) appeared. */
    QELBool (*updateWriterMinAssertPeriodOrLeaseDuration)(PRESPsService *service,
                                                          const PRESLivelinessQosPolicy *liveliness, uint32_t flags,
                                                          REDAWorker *worker);
    QELBool (*updateReaderMinLeaseDuration)(PRESPsService *service, const PRESLivelinessQosPolicy *liveliness,
                                            uint32_t flags, REDAWorker *worker);
    /* A newly enabled reader's TopicQueries; the cursor is on the reader's record. 0 on failure. */
    QELBool (*enableAllTopicQueriesWithCursor)(PRESPsService *service, int32_t *failReason, REDACursor *cursor,
                                               PRESPsReader *reader, REDAWorker *worker);
    /* A TopicQuery writer's matched list and its pool (the writer's enable state); 0 on failure. */
    QELBool (*initializeWriterMatchedTopicQueryList)(PRESPsService *service, PRESPsWriter *writer, REDAWorker *worker);
};
void PRESPsServiceMatchingLayer_install(const PRESPsServiceMatchingLayer *table);
const PRESPsServiceMatchingLayer *PRESPsServiceMatchingLayer_get(void);

void PRESPsServiceUpperLayer_install(const PRESPsServiceUpperLayer *table);
const PRESPsServiceUpperLayer *PRESPsServiceUpperLayer_get(void);

/*
 * The next object id of that entity kind, (key << 8) | kind, keys counting per kind from the participant's
 * initial automatic object id; 0 when the kind is unknown or every key is in use.
 */
uint32_t PRESPsService_getUniqueObjectId(PRESPsService *self, int32_t kind, REDAWorker *worker);

#endif
