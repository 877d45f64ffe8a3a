#include "reda/Cursor.h"

#include <string.h>

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE);

static const char *REDACursor_workerName(const REDAWorker *worker)
{
    return (worker != nullptr && worker->name != nullptr) ? worker->name : "";
}

static void REDACursor_setFailReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

static REDARecordAdmin *REDACursor_currentAdmin(const REDACursor *self)
{
    return REDATable_getRecordAdmin(self->table, self->current->userData);
}

static void REDACursor_publishVersion(REDACursor *self, REDARecordAdmin *admin)
{
    if (self->readWriteVersion != 0) {
        __atomic_store_n(&admin->readWriteVersion, self->readWriteVersion, __ATOMIC_RELEASE);
    }
}

QELBool REDACursor_copyReadWriteArea(REDACursor *self, int32_t *failReason, void *destination, int32_t length,
                                     int32_t offset, QELBool doNotWait)
{
    REDARecordAdmin *admin = REDACursor_currentAdmin(self);
    const char *area = (const char *)REDATable_getReadWriteArea(self->table, self->current->userData) + offset;
    /* The writer itself copies directly: its pending version must not be disturbed. */
    if ((self->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD) && admin->readWriteOwner == self) {
        memcpy(destination, area, (size_t)length);
        return QEL_TRUE;
    }
    const uint32_t before = __atomic_load_n(&admin->readWriteVersion, __ATOMIC_ACQUIRE);
    if (before != 0) {
        memcpy(destination, area, (size_t)length);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (__atomic_load_n(&admin->readWriteVersion, __ATOMIC_RELAXED) == before) {
            return QEL_TRUE;
        }
    }
    if (admin->recordArea == nullptr) {
        /* Without a record area nobody modifies the area in place. */
        memcpy(destination, area, (size_t)length);
        return QEL_TRUE;
    }
    if (doNotWait) {
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        return QEL_FALSE;
    }
    if (!REDAWorker_enterExclusiveArea(self->worker, failReason, admin->recordArea)) {
        return QEL_FALSE;
    }
    memcpy(destination, area, (size_t)length);
    return REDAWorker_leaveExclusiveArea(self->worker, failReason, admin->recordArea);
}

void *REDACursor_modifyReadWriteAreaSlow(REDACursor *self, int32_t *failReason)
{
    REDARecordAdmin *admin = REDACursor_currentAdmin(self);
    if (admin->recordArea == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "record has no exclusive area");
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        return nullptr;
    }
    if (!REDAWorker_enterExclusiveArea(self->worker, failReason, admin->recordArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_ENTER_WORKER_EA_s, REDACursor_workerName(self->worker));
        return nullptr;
    }
    if (admin->readWriteOwner != nullptr && admin->readWriteOwner != self) {
        REDACursor_setFailReason(failReason, REDA_FAIL_REASON_NO_RECORD);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_FREEZE_s, "read write area");
        REDAWorker_leaveExclusiveArea(self->worker, nullptr, admin->recordArea);
        return nullptr;
    }
    admin->readWriteOwner = self;
    self->flags |= REDA_CURSOR_FLAG_READ_WRITE_HELD;
    REDACursor_beginModification(self, admin);
    return REDATable_getReadWriteArea(self->table, self->current->userData);
}

QELBool REDACursor_finishReadWriteArea(REDACursor *self)
{
    REDARecordAdmin *admin = REDACursor_currentAdmin(self);
    if (admin->readWriteOwner == self || admin->readWriteOwner == nullptr) {
        admin->readWriteOwner = nullptr;
    }
    REDACursor_publishVersion(self, admin);
    if (!REDAWorker_leaveExclusiveArea(self->worker, nullptr, admin->recordArea)) {
        return QEL_FALSE;
    }
    self->flags &= ~REDA_CURSOR_FLAG_READ_WRITE_HELD;
    return QEL_TRUE;
}

QELBool REDACursor_clearReadWriteAreaOwner(REDACursor *self)
{
    REDARecordAdmin *admin = REDACursor_currentAdmin(self);
    if (admin->readWriteOwner == self || admin->readWriteOwner == nullptr) {
        admin->readWriteOwner = nullptr;
    }
    return QEL_TRUE;
}

QELBool REDACursor_assertRecord(REDACursor *self, int32_t *failReason, QELBool *alreadyExisted,
                                REDAWeakReference *reference, const void *key, const void *readOnlyArea)
{
    REDASkiplistNode *node =
        REDATable_assertRecordTableEA(self->table, failReason, alreadyExisted, key, readOnlyArea, nullptr);
    if (node == nullptr) {
        self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
        return QEL_FALSE;
    }
    self->current = node;
    self->flags |= REDA_CURSOR_FLAG_POSITIONED;
    if (reference != nullptr && !REDAWeakReferenceManager_assertWeakReferenceTableEA(
                                    self->table->weakReferenceManager, reference, node, self->table, self->worker)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void *REDACursor_assertAndModifyReadWriteArea(REDACursor *self, int32_t *failReason, QELBool *alreadyExisted,
                                              REDAWeakReference *reference, const void *key,
                                              const void *readOnlyArea, REDAExclusiveArea *recordArea)
{
    if (!REDAWorker_enterExclusiveArea(self->worker, failReason, recordArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_WORKER_EA_FAILURE_s, REDACursor_workerName(self->worker));
        return nullptr;
    }
    self->flags = REDA_CURSOR_FLAG_BOUND | REDA_CURSOR_FLAG_STARTED | REDA_CURSOR_FLAG_POSITIONED |
                  REDA_CURSOR_FLAG_TABLE_LOCKED | REDA_CURSOR_FLAG_READ_WRITE_HELD;
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node =
        REDATable_assertRecordTableEA(self->table, failReason, &existed, key, readOnlyArea, recordArea);
    self->current = node;
    if (node != nullptr) {
        REDARecordAdmin *admin = REDACursor_currentAdmin(self);
        if (admin->readWriteOwner == nullptr || admin->readWriteOwner == self) {
            admin->readWriteOwner = self;
            if (reference == nullptr || REDACursor_getWeakReference(self, failReason, reference)) {
                REDACursor_beginModification(self, admin);
                void *area = REDATable_getReadWriteArea(self->table, node->userData);
                if (!existed && self->table->readWriteType != nullptr && self->table->readWriteType->size > 0) {
                    memset(area, 0, (size_t)self->table->readWriteType->size);
                }
                if (alreadyExisted != nullptr) {
                    *alreadyExisted = existed;
                }
                return area;
            }
            admin->readWriteOwner = nullptr;
        }
    }
    REDAWorker_leaveExclusiveArea(self->worker, nullptr, recordArea);
    self->flags = REDA_CURSOR_FLAG_BOUND | REDA_CURSOR_FLAG_STARTED | REDA_CURSOR_FLAG_TABLE_LOCKED;
    return nullptr;
}

QELBool REDACursor_assertRecordWithReadWriteArea(REDACursor *self, int32_t *failReason, QELBool *alreadyExisted,
                                                 REDAWeakReference *reference, const void *key,
                                                 const void *readOnlyArea, const void *readWriteContent,
                                                 REDAExclusiveArea *recordArea)
{
    if (readWriteContent == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "readWriteArea == ((void *)0)");
        return QEL_FALSE;
    }
    if (!REDAWorker_enterExclusiveArea(self->worker, failReason, recordArea)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    REDASkiplistNode *node =
        REDATable_assertRecordTableEA(self->table, failReason, alreadyExisted, key, readOnlyArea, recordArea);
    REDARecordAdmin *admin = (node != nullptr) ? REDATable_getRecordAdmin(self->table, node->userData) : nullptr;
    if (admin == nullptr || (admin->readWriteOwner != nullptr && admin->readWriteOwner != self)) {
        self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
    } else {
        self->current = node;
        admin->readWriteOwner = self;
        self->flags |= REDA_CURSOR_FLAG_POSITIONED;
        REDACursor_beginModification(self, admin);
        void *area = REDATable_getReadWriteArea(self->table, node->userData);
        if (area != readWriteContent && self->table->readWriteType != nullptr) {
            memcpy(area, readWriteContent, (size_t)self->table->readWriteType->size);
        }
        REDACursor_publishVersion(self, admin);
        ok = QEL_TRUE;
        if (reference != nullptr && !REDACursor_getWeakReference(self, failReason, reference)) {
            self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
            ok = QEL_FALSE;
        }
        admin->readWriteOwner = nullptr;
    }
    return REDAWorker_leaveExclusiveArea(self->worker, nullptr, recordArea) && ok;
}

QELBool REDACursor_removeRecord(REDACursor *self, int32_t *failReason, QELBool *alreadyRemoved)
{
    if (REDACursor_currentAdmin(self)->removalEpoch != 0) {
        if (alreadyRemoved != nullptr) {
            *alreadyRemoved = QEL_TRUE;
        }
        return QEL_TRUE;
    }
    if (alreadyRemoved != nullptr) {
        *alreadyRemoved = QEL_FALSE;
    }
    return REDATable_removeRecordTableEA(self->table, failReason, self->current->userData, self->worker);
}

QELBool REDACursor_removeTable(REDACursor *self, int32_t *failReason, QELBool *alreadyRemoved)
{
    if (self->table->epoch == REDA_TABLE_EPOCH_REMOVED) {
        if (alreadyRemoved != nullptr) {
            *alreadyRemoved = QEL_TRUE;
        }
        return QEL_TRUE;
    }
    self->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
    if (alreadyRemoved != nullptr) {
        *alreadyRemoved = QEL_FALSE;
    }
    return REDATable_removeTableTableEA(self->table, failReason, self->worker);
}
