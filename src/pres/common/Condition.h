#ifndef QEL_PRES_COMMON_CONDITION_H
#define QEL_PRES_COMMON_CONDITION_H

#include <stdint.h>

#include "osapi/Types.h"
#include "pres/common/ReturnCode.h"
#include "reda/InlineList.h"

/*
 * The trigger state behind the DDS conditions. A condition's trigger value
 * reaches every wait set it is attached to; a wait set counts its triggered
 * conditions and wakes its waiting thread through a semaphore.
 *
 * Lock order: a condition's exclusive area, then each attached wait set's, so
 * a wait set's area has a higher level than every condition's area.
 *
 * Attaching and waiting belong to the DDS layer: it creates the two nodes of
 * one attachment together from the heap (QELOsapiHeap_allocateStructure), the
 * condition-side node on the condition's list and the wait-set-side node
 * (flags clear) on the wait set's list, and keeps the wait set's counts
 * consistent with them. Detaching and removing free them here.
 */

struct QELOsapiSemaphore;
struct REDAExclusiveArea;
struct REDAWorker;
struct PRESWaitSet;

/* Trigger values handed to wait sets. */
#define PRES_CONDITION_TRIGGER_FALSE 0
#define PRES_CONDITION_TRIGGER_TRUE 1
/* Wait sets are notified; the condition's own trigger value does not change. */
#define PRES_CONDITION_TRIGGER_PULSE 2

/* Every status bit from 0 to 20 but 12 and 16. */
#define PRES_STATUS_CONDITION_ENABLED_STATUSES_DEFAULT 0x1EEFFFu

/* The condition side of one attachment: on the condition's list, naming the wait set. */
struct PRESConditionWaitSetNode {
    REDAInlineListNode node;
    PRESWaitSet *waitSet;
};

struct PRESCondition {
    int32_t triggerValue;    /* 0 or 1; written atomically in the area, read without it by a reset's first look */
    int32_t initialWord;     /* set at initialisation; 0 for status conditions */
    REDAInlineList waitSets; /* of PRESConditionWaitSetNode */
    int32_t reserved;        /* cleared at initialisation */
    REDAExclusiveArea *exclusiveArea;
    void *userObject; /* the DDS condition bound to this one */
};

struct PRESStatusCondition {
    PRESCondition parent;
    uint32_t enabledStatuses;
    uint32_t activeStatuses; /* raised statuses; written atomically in the area, as the trigger */
};

/* The wait-set side of one attachment: on the wait set's list, naming the condition. */
struct PRESWaitSetConditionNode {
    REDAInlineListNode node;
    PRESCondition *condition;
    QELBool triggered;
    QELBool notified;
};

struct PRESWaitSet {
    QELOsapiSemaphore *semaphore; /* wakes the waiting thread */
    REDAInlineList conditions;    /* of PRESWaitSetConditionNode */
    int32_t triggeredCount;       /* nodes marked triggered */
    int32_t notifiedCount;        /* nodes notified to the waiting thread */
    QELBool waiting;              /* a thread waits on the wait set */
    QELBool wakePending;          /* the waiting thread still needs waking */
    REDAExclusiveArea *exclusiveArea;
    int32_t eventThreshold; /* trigger events after which the waiting thread is woken */
    int32_t eventCount;     /* trigger events since the wait began */
};

/* Trigger 0, no wait sets. */
void PRESCondition_initialize(PRESCondition *self, void *userObject, int32_t initialWord,
                              REDAExclusiveArea *exclusiveArea);
void PRESCondition_setUserObject(PRESCondition *self, void *userObject);
void PRESStatusCondition_setUserObject(PRESStatusCondition *self, void *userObject);
/*
 * Inside the condition's area: 1 sets a clear trigger, 0 clears a set one, 2
 * changes nothing; every attached wait set then sees the value and whether it
 * changed the trigger. False when the area cannot be entered or left.
 */
QELBool PRESCondition_set_trigger_valueI(PRESCondition *self, int32_t value, REDAWorker *worker);
/* Removes the condition from every wait set it is attached to and frees its nodes. */
QELBool PRESCondition_detach(PRESCondition *self, REDAWorker *worker);

/* A condition with no user object, the default enabled statuses, nothing raised. */
void PRESStatusCondition_initialize(PRESStatusCondition *self, REDAExclusiveArea *exclusiveArea, REDAWorker *worker);
QELBool PRESStatusCondition_finalize(PRESStatusCondition *self, REDAWorker *worker);
/*
 * Nothing unless statuses has an enabled bit. A pulse notifies the wait sets
 * and leaves the active statuses; else the statuses become active and the
 * trigger is set. The active statuses change with the trigger, inside the
 * condition's area.
 */
void PRESStatusCondition_raise_statuses(PRESStatusCondition *self, uint32_t statuses, QELBool pulse,
                                        REDAWorker *worker);
/* The statuses leave the active ones; with none left the trigger is cleared. */
void PRESStatusCondition_reset_statuses(PRESStatusCondition *self, uint32_t statuses, REDAWorker *worker);
/*
 * Raised statuses that are disabled leave the active ones (none left clears
 * the trigger); raised statuses newly enabled become active and set it.
 * PRES_RETCODE_OK, or PRES_RETCODE_ERROR when the area cannot be entered or left.
 */
int32_t PRESStatusCondition_set_enabled_statuses(PRESStatusCondition *self, uint32_t enabledStatuses,
                                                 uint32_t raisedStatuses, REDAWorker *worker);

/* The wait set's part of a trigger change, in its area (entered with the condition's area held). */
void PRESWaitSet_trigger_actionI(PRESWaitSet *self, PRESCondition *condition, int32_t value, QELBool changed,
                                 REDAWorker *worker);
/* PRES_RETCODE_OK removed, PRES_RETCODE_NOT_ATTACHED, or PRES_RETCODE_ERROR on an area failure. */
int32_t PRESWaitSet_remove_condition(PRESWaitSet *self, PRESCondition *condition, REDAWorker *worker);
/* Unlinks a node of this wait set (a node of another list is left alone), keeping its triggered and notified counts. */
void PRESWaitSet_unlinkConditionNode(PRESWaitSet *self, PRESWaitSetConditionNode *node);
/* Gives the semaphore: PRES_RETCODE_OK when it reports success, else PRES_RETCODE_ERROR. */
int32_t PRESWaitSet_wakeUp(PRESWaitSet *self);

#endif
