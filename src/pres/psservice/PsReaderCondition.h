#ifndef QEL_PRES_PSSERVICE_PSREADERCONDITION_H
#define QEL_PRES_PSSERVICE_PSREADERCONDITION_H

#include "pres/common/Condition.h"
#include "pres/psservice/PsService.h"

/*
 * The read and query conditions of a local reader, kept in step with the sample states of its queues. A state mask
 * has one bit per {sample, view, instance state, stream}: bit s + 2v + 4i + 12x with s 0 read / 1 not read, v 0 new /
 * 1 not new, i 0 alive / 1 disposed / 2 no writers, x 0 the reader's own stream / 1 TopicQuery stream.
 *
 * Nothing here creates a condition: whoever does takes a record from the service's pool of its kind, fills its mask
 * (and query index), links it on the reader's list, adds the mask to the union of the triple it belongs to, counts it
 * on the reader and, for a query, takes a reference on the query index's slot.
 */

/* A read condition (queryIndex -1) or a query condition of a reader; lives in a buffer of the service's pools. */
struct PRESPsReadCondition {
    REDAInlineListNode node; /* on the reader's readConditions or queryConditions */
    PRESCondition condition;
    void *userObject;
    PRESLocalEndpoint *reader; /* the owner */
    int32_t queryIndex;        /* selects the query state triple and slot; -1 for a read condition */
    uint32_t stateMask;
    QELBool pending; /* marked by a deferred update, for the trigger step */
};

/*
 * The mask of a request in the standard state bits (sample 1 read / 2 not read; view 1 new / 2 not new; instance 1
 * alive / 2 disposed / 4 no writers / 6 both not alive; stream 1 own / 2 TopicQuery; -1 any); a value of several known
 * bits selects the states of each. An unknown sample-state value gives the empty mask; an unknown view, instance or
 * stream value leaves the mask unchanged.
 */
uint32_t PRESPsReader_getStateMask(int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                   int32_t streamSelector);

/* Read and take, the group iteration and the end of a loan change the triggers at once. */
void PRESPsReader_updateReadConditionTriggers(PRESPsReader *reader, REDAWorker *worker);
void PRESPsReader_updateQueryConditionTriggers(PRESPsReader *reader, int32_t queryIndex, REDAWorker *worker);
void PRESPsReader_updateIndexConditionTriggers(PRESPsReader *reader, REDAWorker *worker);
/*
 * Reception marks the conditions whose states appeared (states that went are cleared at once) and triggers them
 * after its listeners ran. The read and query marks give 1; the index mark whether a condition was marked.
 */
QELBool PRESPsReader_markReadConditionTriggers(PRESPsReader *reader, REDAWorker *worker);
QELBool PRESPsReader_markQueryConditionTriggers(PRESPsReader *reader, int32_t queryIndex, REDAWorker *worker);
QELBool PRESPsReader_markIndexConditionTriggers(PRESPsReader *reader, REDAWorker *worker);
/* A marked condition whose states are still present is set; one whose states went is only signalled. */
void PRESPsReader_triggerPendingReadConditions(PRESPsReader *reader, REDAWorker *worker);
void PRESPsReader_triggerPendingIndexConditions(PRESPsReader *reader, REDAWorker *worker);

/* The union of the state masks of the reader's queue and of all its TopicQuery queues. */
uint32_t PRESPsReader_getReadStateMask(const PRESPsReader *reader);
/*
 * masks[0]: the query indexes of any of the reader's queues; masks[1 + i]: index i's state mask, the union over the
 * reader's queue and all its TopicQuery queues.
 */
void PRESPsReader_getQueryConditionStateMasks(const PRESPsReader *reader, uint32_t masks[1 + 32]);
/*
 * After a queue reported its new states: the reader's state, then its read conditions (when it has any), the query
 * conditions of each index whose mask changed (lowest index first) and its index conditions, at once or marked.
 * changes is word 0 the changed indexes, word 1 + i index i's mask; with TopicQuery queues both come from the union
 * over every queue instead.
 */
void PRESPsReader_applyQueueStateChangesI(PRESPsReader *reader, uint32_t readStateMask, const uint32_t *changes,
                                          QELBool deferred, REDAWorker *worker);

/* Prunes the reader's queue (or collator) at now and has its read state and conditions follow what is left. */
void PRESPsReader_pruneAndApplyI(PRESPsReader *reader, const QELNtpTime *now, REDAWorker *worker);

/*
 * Removes one condition of the reader, the reader's record area held by the caller's cursor. failReason: 0x20d1000
 * on success, 0x20d1001 otherwise.
 */
QELBool PRESPsReader_deleteReadOrQueryConditionWithCursor(PRESLocalEndpoint *reader, int32_t *failReason,
                                                          PRESPsReadCondition *condition, REDACursor *cursor,
                                                          PRESPsReader *readerArea, REDAWorker *worker);
/* Removes every read, then every query condition of the reader on which the cursor stands; 1 when all went. */
QELBool PRESPsReader_destroyAllConditionsWithCursor(PRESPsService *service, int32_t *failReason, REDACursor *cursor,
                                                    REDAWorker *worker);

#endif
