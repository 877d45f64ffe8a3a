#include <string.h>

#include "netio/ReceiverI.h"
#include "osapi/Clock.h"
#include "osapi/Thread.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_RECEIVER);

/* Receive threads taking turns at the receive resources, and what they give back. */

static const char *const QEL_NETIO_RESOURCE = QEL_NETIO_RECEIVER_RECEIVE_RESOURCE_TABLE_NAME;

/* About 94 milliseconds: the nap of a thread that found no free resource. */
static const QELNtpTime QEL_NETIO_RECEIVER_NO_RESOURCE_NAP = {0, 0x18000000u};

/* Claims a free resource for the worker; fills its reference and a copy of its read-only area. */
static bool QELNetioReceiver_claim(QELNetioReceiver *self, REDACursor *cursor, REDAWeakReference *resourceOut,
                                   QELNetioReceiverResourceRO *roOut, REDAWorker *worker, bool *napOut)
{
    bool leastRecent = (self->property.resourceSelectionPolicy & QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED) != 0;
    bool haveOldest = false;
    int32_t oldest = 0;
    if (leastRecent) {
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            QELNetioReceiverResourceRW state;
            if (!REDACursor_copyReadWriteArea(cursor, nullptr, &state, (int32_t)sizeof(state), 0, QEL_FALSE)) continue;
            if (state.refCount <= 0 || state.worker != nullptr) continue;
            /* Stamps wrap: their distance is taken modulo 2^32, never as a signed difference that overflows. */
            if (!haveOldest || (uint32_t)state.serviced - (uint32_t)oldest > 0x7FFFFFFFu)
                oldest = state.serviced;
            haveOldest = true;
        }
        if (!haveOldest) return false;
    }
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        QELNetioReceiverResourceRW *rw = (QELNetioReceiverResourceRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_RESOURCE);
            return false;
        }
        bool take = rw->refCount > 0 && rw->worker == nullptr && (!leastRecent || rw->serviced == oldest);
        if (take) {
            rw->worker = worker;
            if (leastRecent) {
                self->serviceCounter = (int32_t)((uint32_t)self->serviceCounter + 1u);
                rw->serviced = self->serviceCounter;
            }
        }
        REDACursor_finishReadWriteArea(cursor);
        if (!take) continue;
        *roOut = *(const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(cursor);
        if (!REDACursor_getWeakReference(cursor, nullptr, resourceOut)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_CREATE_WR_s, QEL_NETIO_RESOURCE);
            QELNetioReceiverResourceRW *again = (QELNetioReceiverResourceRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (again != nullptr) {
                again->worker = nullptr;
                REDACursor_finishReadWriteArea(cursor);
            }
            return false;
        }
        return true;
    }
    if (leastRecent) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_NO_ENTRYPORT_TO_SERVICE);
    } else {
        *napOut = true;
    }
    return false;
}

int32_t QELNetioReceiver_receiveFast(QELNetioReceiver *self, QELNetioReceivedMessage *messageOut,
                                     REDAWeakReference *resourceOut, const HUVA_Transport_Buffer *threadBuffer,
                                     REDAWorker *worker)
{
    static const REDAWeakReference nullReference = REDA_WEAK_REFERENCE_INITIALIZER;
    if (__atomic_load_n(&self->state, __ATOMIC_ACQUIRE) != QEL_NETIO_RECEIVER_STATE_RUNNING)
        return -1;
    *resourceOut = nullReference;
    messageOut->message.buffer.length = 0;
    messageOut->message.buffer.pointer = nullptr;
    messageOut->message.loanToken = HUVA_TRANSPORT_LOAN_TOKEN_NONE;
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->resourceCursor, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_RESOURCE);
        return 0;
    }
    QELNetioReceiverResourceRO ro;
    bool nap = false;
    bool claimed = QELNetioReceiver_claim(self, cursor, resourceOut, &ro, worker, &nap);
    /* The receive blocks outside any table: the handle is a copy. */
    REDACursor_finish(cursor);
    if (!claimed) {
        if (nap) QELOsapiThread_sleep(&QEL_NETIO_RECEIVER_NO_RESOURCE_NAP);
        return 0;
    }
    int32_t result = ro.plugin->receive_rEA(ro.plugin, &messageOut->message, threadBuffer, &ro.resourceStorage, worker);
    if (result < 1 || messageOut->message.buffer.length < 1) {
        REDAWeakReference served = *resourceOut;
        QELNetioReceiver_disownResource(self, &served, worker);
        *resourceOut = nullReference;
        messageOut->message.buffer.length = 0;
        messageOut->message.buffer.pointer = nullptr;
        return result;
    }
    if (self->clock != nullptr && !self->clock->getTime(self->clock, &messageOut->receptionTime)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_GET_TIME);
    }
    const char *name = REDAWorker_getName(worker);
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, QEL_NETIO_LOG_RECEIVED_sd, name != nullptr ? name : "",
            messageOut->message.buffer.length);
    if (messageOut->message.buffer.pointer != (threadBuffer != nullptr ? threadBuffer->pointer : nullptr) ||
        messageOut->message.loanToken != HUVA_TRANSPORT_LOAN_TOKEN_NONE) {
        /* The plug-in lent its own memory: remember it, so that a lost thread cannot leak it. */
        if (!REDACursor_startAndResetFlags(cursor, nullptr) || !REDACursor_gotoWeakReference(cursor, nullptr, resourceOut)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_RESOURCE);
            REDACursor_finish(cursor);
            return 0;
        }
        QELNetioReceiverResourceRW *rw = (QELNetioReceiverResourceRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_RESOURCE);
            REDACursor_finish(cursor);
            return 0;
        }
        rw->lent = messageOut->message;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    return 1;
}

/* Starts and locks the resource table and stands on the resource; null when it is gone (quietly when stale). */
static REDACursor *QELNetioReceiver_gotoResource(QELNetioReceiver *self, const REDAWeakReference *resource,
                                                 REDAWorker *worker)
{
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self->resourceCursor, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_START_s, QEL_NETIO_RESOURCE);
        return nullptr;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_LOCK_s, QEL_NETIO_RESOURCE);
        REDACursor_finish(cursor);
        return nullptr;
    }
    int32_t reason = QEL_NETIO_RECEIVER_RESULT_OK;
    if (!REDACursor_gotoWeakReference(cursor, &reason, resource)) {
        if (reason != QEL_NETIO_RECEIVER_RESULT_STALE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, QEL_NETIO_RESOURCE);
        }
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

void QELNetioReceiver_returnLoan(QELNetioReceiver *self, const REDAWeakReference *resource,
                                 QELNetioReceivedMessage *message, REDAWorker *worker)
{
    if (message == nullptr || message->message.loanToken == HUVA_TRANSPORT_LOAN_TOKEN_NONE) return;
    REDACursor *cursor = QELNetioReceiver_gotoResource(self, resource, worker);
    if (cursor == nullptr) return;
    QELNetioReceiverResourceRW *rw = (QELNetioReceiverResourceRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_RESOURCE);
        REDACursor_finish(cursor);
        return;
    }
    const QELNetioReceiverResourceRO *ro = (const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(cursor);
    if (ro->plugin->release_buffer_rEA != nullptr) {
        ro->plugin->release_buffer_rEA(ro->plugin, &ro->resourceStorage, &message->message, worker);
    }
    memset(&rw->lent, 0, sizeof(rw->lent));
    bool destroy = rw->refCount <= 0 && rw->worker == nullptr;
    REDACursor_finishReadWriteArea(cursor);
    if (destroy) QELNetioReceiver_destroyCurrentResource(cursor);
    REDACursor_finish(cursor);
}

void QELNetioReceiver_disownResource(QELNetioReceiver *self, const REDAWeakReference *resource, REDAWorker *worker)
{
    if (resource == nullptr || resource->manager == nullptr) return;
    REDACursor *cursor = QELNetioReceiver_gotoResource(self, resource, worker);
    if (cursor == nullptr) return;
    QELNetioReceiverResourceRW *rw = (QELNetioReceiverResourceRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_MODIFY_s, QEL_NETIO_RESOURCE);
        REDACursor_finish(cursor);
        return;
    }
    rw->worker = nullptr;
    bool destroy = rw->refCount <= 0 && rw->lent.buffer.pointer == nullptr;
    REDACursor_finishReadWriteArea(cursor);
    if (destroy) QELNetioReceiver_destroyCurrentResource(cursor);
    REDACursor_finish(cursor);
}
