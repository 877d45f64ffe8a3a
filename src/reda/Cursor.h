#ifndef QEL_REDA_CURSOR_H
#define QEL_REDA_CURSOR_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/ExclusiveArea.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"
#include "reda/Table.h"
#include "reda/WeakReference.h"
#include "reda/Worker.h"

/*
 * A worker's access path to one table. Readers position and read without any
 * lock; writers of a read-write area take the record's area; structural
 * changes take the table's area.
 */
#define REDA_CURSOR_FLAG_BOUND 0x1u
#define REDA_CURSOR_FLAG_STARTED 0x2u
#define REDA_CURSOR_FLAG_POSITIONED 0x4u
#define REDA_CURSOR_FLAG_TABLE_LOCKED 0x8u
#define REDA_CURSOR_FLAG_READ_WRITE_HELD 0x10u

#define REDA_CURSOR_EPOCH_IDLE 0u
#define REDA_CURSOR_EPOCH_STARTING 1u

struct REDACursor {
    REDAInlineListNode node; /* on the table's cursor list */
    REDATable *table;
    uint32_t tableRemoved;
    uint32_t tableFinalized;
    uint32_t epoch; /* 0 idle, 1 starting or unbinding, else the table epoch at start */
    uint32_t flags;
    REDAWorker *worker;
    REDASkiplistNode *current;
    REDASkiplistNode *previous;
    uint32_t readWriteVersion;
    REDAExclusiveArea *listArea; /* the table's database area */
};

QELBool REDACursor_start(REDACursor *self, int32_t *failReason);
QELBool REDACursor_startAndResetFlags(REDACursor *self, int32_t *failReason);
void REDACursor_finish(REDACursor *self);
/* Started and not finished since: the worker is using it. */
inline bool REDACursor_isStarted(const REDACursor *self)
{
    return __atomic_load_n(&self->epoch, __ATOMIC_RELAXED) != REDA_CURSOR_EPOCH_IDLE;
}
void REDACursor_unbind(REDACursor *self, REDAWorker *worker);

QELBool REDACursor_gotoTop(REDACursor *self);
QELBool REDACursor_gotoNext(REDACursor *self);
QELBool REDACursor_gotoKeyEqual(REDACursor *self, int32_t *failReason, const void *key);
QELBool REDACursor_gotoKeyLargerOrEqual(REDACursor *self, int32_t *failReason, const void *key);
QELBool REDACursor_gotoWeakReference(REDACursor *self, int32_t *failReason, const REDAWeakReference *reference);

void *REDACursor_getKey(const REDACursor *self);
void *REDACursor_getReadOnlyArea(const REDACursor *self);
REDAExclusiveArea *REDACursor_getRecordExclusiveArea(const REDACursor *self);
int32_t REDACursor_getTableRecordCount(const REDACursor *self);
QELBool REDACursor_getWeakReference(REDACursor *self, int32_t *failReason, REDAWeakReference *reference);
QELBool REDACursor_getExistingWeakReference(REDACursor *self, int32_t *failReason, REDAWeakReference *reference);
QELBool REDACursor_copyReadWriteArea(REDACursor *self, int32_t *failReason, void *destination, int32_t length,
                                     int32_t offset, QELBool doNotWait);

/* The version the area gets when this modification ends: never 0, which means "being modified". */
inline void REDACursor_beginModification(REDACursor *self, REDARecordAdmin *admin)
{
    uint32_t next = __atomic_load_n(&admin->readWriteVersion, __ATOMIC_RELAXED) + 1u;
    self->readWriteVersion = (next == 0) ? 1u : next;
    __atomic_store_n(&admin->readWriteVersion, 0u, __ATOMIC_RELAXED);
    /* Readers that see the old version after this point see the 0 first. */
    __atomic_thread_fence(__ATOMIC_RELEASE);
}

/* Entering the record's area and every refusal, with their messages. */
void *REDACursor_modifyReadWriteAreaSlow(REDACursor *self, int32_t *failReason);

/*
 * A sample's path modifies some twenty record areas, nearly all under an exclusive area the worker already holds
 * (a service's tables share one): that re-entry is done inline, and anything else goes through the full entry.
 */
inline void *REDACursor_modifyReadWriteArea(REDACursor *self, int32_t *failReason)
{
    REDARecordAdmin *admin = REDATable_getRecordAdmin(self->table, self->current->userData);
    REDAExclusiveArea *area = admin->recordArea;
    /* The record's owner is read only once the worker is known to hold the area that guards it. */
    if (area == nullptr || !REDAWorker_holdsExclusiveArea(self->worker, area) ||
        (admin->readWriteOwner != nullptr && admin->readWriteOwner != self)) {
        return REDACursor_modifyReadWriteAreaSlow(self, failReason);
    }
    ++area->enterCount;
    admin->readWriteOwner = self;
    self->flags |= REDA_CURSOR_FLAG_READ_WRITE_HELD;
    REDACursor_beginModification(self, admin);
    return REDATable_getReadWriteArea(self->table, self->current->userData);
}

QELBool REDACursor_finishReadWriteArea(REDACursor *self);
QELBool REDACursor_clearReadWriteAreaOwner(REDACursor *self);

QELBool REDACursor_lockTable(REDACursor *self, int32_t *failReason);
void REDACursor_unlockTable(REDACursor *self);
QELBool REDACursor_assertRecord(REDACursor *self, int32_t *failReason, QELBool *alreadyExisted,
                                REDAWeakReference *reference, const void *key, const void *readOnlyArea);
void *REDACursor_assertAndModifyReadWriteArea(REDACursor *self, int32_t *failReason, QELBool *alreadyExisted,
                                              REDAWeakReference *reference, const void *key,
                                              const void *readOnlyArea, REDAExclusiveArea *recordArea);
QELBool REDACursor_assertRecordWithReadWriteArea(REDACursor *self, int32_t *failReason, QELBool *alreadyExisted,
                                                 REDAWeakReference *reference, const void *key,
                                                 const void *readOnlyArea, const void *readWriteContent,
                                                 REDAExclusiveArea *recordArea);
QELBool REDACursor_removeRecord(REDACursor *self, int32_t *failReason, QELBool *alreadyRemoved);
QELBool REDACursor_removeTable(REDACursor *self, int32_t *failReason, QELBool *alreadyRemoved);

#endif
