#include "reda/Cursor.h"

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE);

static const char *REDACursor_workerName(const REDAWorker *worker)
{
    return (worker != nullptr && worker->name != nullptr) ? worker->name : "";
}

QELBool REDACursor_start(REDACursor *self, int32_t *failReason)
{
    __atomic_store_n(&self->epoch, REDA_CURSOR_EPOCH_STARTING, __ATOMIC_SEQ_CST);
    if (self->table != nullptr && __atomic_load_n(&self->tableRemoved, __ATOMIC_ACQUIRE) == 0) {
        const uint32_t tableEpoch = __atomic_load_n(&self->table->epoch, __ATOMIC_ACQUIRE);
        if (tableEpoch != REDA_TABLE_EPOCH_REMOVED) {
            __atomic_store_n(&self->epoch, tableEpoch, __ATOMIC_SEQ_CST);
            return QEL_TRUE;
        }
    }
    __atomic_store_n(&self->epoch, REDA_CURSOR_EPOCH_IDLE, __ATOMIC_SEQ_CST);
    if (failReason != nullptr) {
        *failReason = REDA_FAIL_REASON_TABLE_REMOVED;
    }
    return QEL_FALSE;
}

QELBool REDACursor_startAndResetFlags(REDACursor *self, int32_t *failReason)
{
    if (!REDACursor_start(self, failReason)) {
        return QEL_FALSE;
    }
    self->flags = REDA_CURSOR_FLAG_BOUND | REDA_CURSOR_FLAG_STARTED;
    return QEL_TRUE;
}

void REDACursor_finish(REDACursor *self)
{
    if (self->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD) {
        REDACursor_finishReadWriteArea(self);
    }
    if (self->flags & REDA_CURSOR_FLAG_TABLE_LOCKED) {
        REDAWorker_leaveExclusiveArea(self->worker, nullptr, self->table->tableArea);
    }
    self->flags = REDA_CURSOR_FLAG_BOUND;
    /*
     * Leaving needs only release: this cursor's reads of records come before a cleanup sees it idle. Starting is
     * what needs the full fence (its epoch must be seen before it reads a record).
     */
    __atomic_store_n(&self->epoch, REDA_CURSOR_EPOCH_IDLE, __ATOMIC_RELEASE);
}

void REDACursor_unbind(REDACursor *self, REDAWorker *worker)
{
    if (self->listArea == nullptr) {
        return; /* never bound */
    }
    __atomic_store_n(&self->epoch, REDA_CURSOR_EPOCH_STARTING, __ATOMIC_SEQ_CST);
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->listArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_ENTER_WORKER_EA_s, REDACursor_workerName(worker));
        return;
    }
    if (!self->tableFinalized && self->table != nullptr) {
        REDATable_unlinkCursor(self->table, self);
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->listArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_LEAVE_WORKER_EA_s, REDACursor_workerName(worker));
    }
    __atomic_store_n(&self->epoch, REDA_CURSOR_EPOCH_IDLE, __ATOMIC_SEQ_CST);
    self->table = nullptr;
    self->flags = 0;
    self->worker = nullptr;
    self->current = nullptr;
    self->listArea = nullptr;
}

QELBool REDACursor_lockTable(REDACursor *self, int32_t *failReason)
{
    if (!REDAWorker_enterExclusiveArea(self->worker, failReason, self->table->tableArea)) {
        return QEL_FALSE;
    }
    self->flags |= REDA_CURSOR_FLAG_TABLE_LOCKED;
    return QEL_TRUE;
}

void REDACursor_unlockTable(REDACursor *self)
{
    if (REDAWorker_leaveExclusiveArea(self->worker, nullptr, self->table->tableArea)) {
        self->flags &= ~REDA_CURSOR_FLAG_TABLE_LOCKED;
    }
}
