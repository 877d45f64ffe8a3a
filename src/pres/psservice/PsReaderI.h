#ifndef QEL_PRES_PSSERVICE_PSREADERI_H
#define QEL_PRES_PSSERVICE_PSREADERI_H

#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsServiceI.h"

/* What the reader's operations share inside the service folder. */

/*
 * The cursor registrations of "pres psReader" the application's calls use, a group's iteration among them. The calls
 * are what listener code makes while the delivery or event that called it still holds its own cursor on this table
 * (the reception path, a remote writer's removal, an injected sample's notification, the deadline and liveliness
 * checks), and they nest: an injected sample's listener reads that reader and injects into another. Each level
 * therefore takes the first of these registrations the worker is not using, none of which the service's own paths
 * use.
 */
#define PRES_PS_READER_CURSOR_ACCESS 8
#define PRES_PS_READER_CURSOR_ACCESS_COUNT 3

/*
 * The worker's cursor on the reader's record with its area taken for modification; null after logging ("!start %s\n",
 * "!goto WR %s\n", "!modify %s\n") with the cursor finished. The caller checks the state and finishes the cursor.
 */
PRESPsReader *PRESPsReader_enterI(PRESLocalEndpoint *reader, REDACursor **cursor, REDAWorker *worker);
/* As enterI, and null (logged "%s already destroyed\n", cursor finished) for a reader not in state 1. */
PRESPsReader *PRESPsReader_enterEnabledI(PRESLocalEndpoint *reader, REDACursor **cursor, REDAWorker *worker);

/*
 * The kind of every instance handle the reader gives out, in its samples and in its statuses alike: the plain kind
 * (1), whatever its queue hashes keys with (MD5 digests when its keys are protected), for that is the one kind its
 * get_key_value and instance reads take back.
 */
int32_t PRESPsReader_instanceHandleKindI(const PRESPsReader *reader);

/* The end of every read and take: conditions follow the queues at once, the data-available flags go. */
void PRESPsReader_afterReadI(PRESPsReader *reader, uint32_t readStateMask, const uint32_t *changes, REDAWorker *worker);
/* The reader's own queue's loan arrays, taken or given back. */
QELBool PRESPsReader_getSampleArraysI(PRESPsReader *reader, void ***samples, PRESReaderQueueSampleInfo ***infos);
void PRESPsReader_returnSampleArraysI(PRESPsReader *reader, void ***samples, PRESReaderQueueSampleInfo ***infos);
/*
 * The end of a read or take, the reader's cursor finished: with TopicQuery queues the arrays go back when it failed
 * or found nothing, and what the queues visited before a failing one lent goes back to them first.
 */
QELBool PRESPsReader_endReadI(PRESLocalEndpoint *reader, PRESPsReader *area, REDACursor *cursor, bool ok,
                              bool topicQueries, void ***samples, int32_t *sampleCount,
                              PRESReaderQueueSampleInfo ***infos, int32_t *infoCount, REDAWorker *worker);

/* One read or take over some of the reader's queues, gathering into one pair of arrays. */
struct PRESPsReaderGather {
    PRESPsReader *reader;
    REDAWorker *worker;
    void ***samples;
    int32_t *sampleCount;
    PRESReaderQueueSampleInfo ***infos;
    int32_t *infoCount;
    int32_t *queueFailReason;
    int32_t maximum;
    uint32_t sampleStates;
    uint32_t viewStates;
    uint32_t instanceStates;
    QELBool take;
    int32_t queryIndex;
    uint32_t readStateMask;                                      /* the last visited queue's, else the own queue's */
    uint32_t queryChanges[1 + PRES_PS_READER_QUERY_INDEX_COUNT]; /* over every visited queue */
    PRESReaderQueueSampleCopy *copy;                             /* into the application's samples; null on loan */
};
/* Starts a gather: counts 0, a maximum of -1 made the reader's max_samples_per_read. */
void PRESPsReaderGather_initialize(PRESPsReaderGather *self, PRESPsReader *reader, void ***samples,
                                   int32_t *sampleCount, PRESReaderQueueSampleInfo ***infos, int32_t *infoCount,
                                   int32_t *queueFailReason, int32_t maximum, int32_t sampleStates, int32_t viewStates,
                                   int32_t instanceStates, QELBool take, int32_t queryIndex, REDAWorker *worker);
/*
 * Reads or takes from one queue (the keyless one or the collator) after what was gathered; instance null for every
 * instance. instanceStatus (keyed queues by instance) tells an unknown instance (0x20d1009) from other failures.
 */
QELBool PRESPsReaderGather_visit(PRESPsReaderGather *self, PRESPsReaderQueue *queue, PRESCstReaderCollator *collator,
                                 const PRESReaderQueueSampleInfoHandle *instance, int32_t *instanceStatus);
/*
 * Makes the gather copy each sample into the application's elements before its queue marks it (copy null: on loan),
 * with the reader's type plug-in.
 */
void PRESPsReaderGather_copyInto(PRESPsReaderGather *self, PRESReaderQueueSampleCopy *copy);
/* The gather is full, or a copy failed and it ends with what it placed. */
bool PRESPsReaderGather_isFull(const PRESPsReaderGather *self);

/* One queue's present states (the keyless queue or the collator; 0 for none). */
uint32_t PRESPsReader_getQueueReadStateMaskI(const PRESPsReaderQueue *queue, const PRESCstReaderCollator *collator);

/* Deletes every TopicQuery queue the reader still keeps, lent samples or not: the reader is going. */
void PRESPsReader_deleteTopicQueryQueuesI(PRESPsReader *reader);

/* A queue's query-condition changes joined into the reader's: changed indexes add up, masks are the latest. */
void PRESPsReader_mergeQueryChangesI(uint32_t *into, const uint32_t *changes);

#endif
