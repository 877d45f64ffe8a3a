#include <stddef.h>
#include <string.h>

#include "commend/Commend.h"
#include "osapi/Clock.h"
#include "osapi/Semaphore.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *matchTable()
{
    return PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER_MATCHING];
}

const char *readerTable()
{
    return PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
}

const char *remoteWriterTable()
{
    return PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_REMOTE_WRITER];
}

} // namespace

QELNtpTime PRESPsService_addTimeI(const QELNtpTime *left, const QELNtpTime *right)
{
    return PRESPsService_addTimeI(*left, *right);
}

bool PRESPsService_isKeylessReaderI(const PRESPsReader *reader)
{
    return PRESPsService_isKeylessReaderKindI(reader->endpointEntity.guid.objectId);
}

bool PRESPsService_retriesCommitsI(const PRESPsReader *reader)
{
    const uint32_t kind = reader->endpointEntity.guid.objectId & 0x3Fu;
    return kind == 0x02u || kind == 0x07u || kind == 0x3Du;
}

void *PRESPsService_getRemoteWriterQueueOwnerI(const PRESPsReader *reader, void *remoteWriterQueue,
                                               PRESReaderQueueNotification **notification)
{
    if (PRESPsService_isKeylessReaderI(reader)) {
        PRESPsReaderQueue *queue =
            PRESPsReaderQueue_getRemoteWriterQueueOwner((PRESPsReaderQueueRemoteWriterQueue *)remoteWriterQueue);
        *notification = queue != nullptr ? &queue->notification : nullptr;
        return queue;
    }
    PRESCstReaderCollator *collator =
        PRESCstReaderCollator_getRemoteWriterQueueOwner((PRESCstReaderCollatorRemoteWriterQueue *)remoteWriterQueue);
    *notification = collator != nullptr ? &collator->notification : nullptr;
    return collator;
}

void *PRESPsService_remoteWriterQueueOfNodeI(const PRESPsReader *reader, REDAInlineListNode *node)
{
    if (PRESPsService_isKeylessReaderI(reader)) {
        return (char *)node - offsetof(PRESPsReaderQueueRemoteWriterQueue, matchingNode);
    }
    return ((PRESReaderQueueNodeWithOwner *)node)->owner;
}

QELClock *PRESPsService_getTimestampClockI(const PRESPsService *self)
{
    QELClock *clock = self->facade != nullptr ? self->facade->externalClock : nullptr;
    return clock != nullptr ? clock : self->internalClock;
}

void PRESPsService_getSampleTimestampI(PRESPsService *self, QELNtpTime *timestamp, const QELNtpTime *receptionTime)
{
    QELClock *clock = PRESPsService_getTimestampClockI(self);
    if (clock == nullptr || clock == self->internalClock || !clock->getTime(clock, timestamp)) {
        *timestamp = *receptionTime;
    }
}

bool PRESPsService_isHistoricalDataIncompleteI(const PRESPsServiceMatchRW *match)
{
    return PRESPsService_isUnknownSnI(&match->historicalSn) ||
           REDASequenceNumber_compare(&match->committedSn, &match->historicalSn) <= 0;
}

bool PRESPsService_completeHistoricalDataI(PRESPsReader *reader)
{
    --reader->pendingHistoricalCount;
    if (reader->pendingHistoricalCount == 0 && reader->historicalDataSemaphore != nullptr &&
        QELOsapiSemaphore_give(reader->historicalDataSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
        return false;
    }
    return true;
}

void PRESPsServiceReaderMatchAccess_init(PRESPsServiceReaderMatchAccess *self, PRESPsService *service,
                                         REDAWorker *worker)
{
    memset(self, 0, sizeof(*self));
    self->service = service;
    self->worker = worker;
}

bool PRESPsServiceReaderMatchAccess_openMatch(PRESPsServiceReaderMatchAccess *self, const void *remoteRO)
{
    return PRESPsServiceReaderMatchAccess_findMatch(self, remoteRO) && PRESPsServiceReaderMatchAccess_holdMatch(self);
}

bool PRESPsServiceReaderMatchAccess_findMatch(PRESPsServiceReaderMatchAccess *self, const void *remoteRO)
{
    self->matchCursor = PRESPsService_startCursorI(self->service, PRES_PS_SERVICE_TABLE_READER_MATCHING,
                                                   PRES_PS_SERVICE_READ_PATH_MATCH_CURSOR, self->worker);
    if (self->matchCursor == nullptr) {
        return false;
    }
    /* Every reader service's remote-writer record opens with the reference it was asserted with. */
    REDAWeakReference reference;
    memcpy(&reference, remoteRO, sizeof(reference));
    if (!REDACursor_gotoWeakReference(self->matchCursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s, matchTable());
        return false;
    }
    self->key = (const PRESPsServiceMatchKey *)REDACursor_getKey(self->matchCursor);
    self->ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(self->matchCursor);
    return true;
}

bool PRESPsServiceReaderMatchAccess_holdMatch(PRESPsServiceReaderMatchAccess *self)
{
    self->match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(self->matchCursor, nullptr);
    if (self->match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, matchTable());
        return false;
    }
    self->matchHeld = true;
    return true;
}

bool PRESPsServiceReaderMatchAccess_openReader(PRESPsServiceReaderMatchAccess *self)
{
    self->readerCursor = PRESPsService_startCursorI(self->service, PRES_PS_SERVICE_TABLE_READER,
                                                    PRES_PS_SERVICE_READ_PATH_READER_CURSOR, self->worker);
    if (self->readerCursor == nullptr) {
        return false;
    }
    if (!REDACursor_gotoWeakReference(self->readerCursor, nullptr, &self->ro->localEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, readerTable());
        return false;
    }
    self->reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(self->readerCursor, nullptr);
    if (self->reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, readerTable());
        return false;
    }
    self->readerHeld = true;
    if (self->reader->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, readerTable());
        return false;
    }
    return true;
}

void PRESPsServiceReaderMatchAccess_countWriterActive(PRESPsServiceReaderMatchAccess *self,
                                                      PRESPsServiceRemoteWriterRW *writer)
{
    /* The reader's own matches of the writer decide: another reader's that keep the writer counted do not. */
    PRESPsServiceReaderPairActivity pair;
    (void)PRESPsService_getReaderPairActivityI(self->service, self->key, self->match, writer->sequenceNumberCount,
                                               &pair, self->worker);
    if (pair.othersActive == 0) {
        self->livelinessChanged = true;
        self->livelinessCounted = pair.counted;
        if (self->match->newlyMatched == 0) {
            self->livelinessKind = PRES_PS_SERVICE_LIVELINESS_NEW_ACTIVE;
            if (self->match->counted) {
                self->match->newlyMatched = 1;
            }
        } else {
            self->livelinessKind = PRES_PS_SERVICE_LIVELINESS_BECAME_ACTIVE;
        }
    }
    ++writer->activeCount;
}

void PRESPsService_uncountActiveWriterI(PRESPsServiceRemoteWriterRW *writer)
{
    if (writer->activeCount > 0) {
        --writer->activeCount;
    }
}

bool PRESPsServiceReaderMatchAccess_reactivate(PRESPsServiceReaderMatchAccess *self,
                                               PRESPsServiceRemoteWriterRW *heldWriter)
{
    PRESPsService_activateRemoteWriterQueues(self->service, self->reader->endpointEntity.guid.objectId & 0xFFu,
                                             self->match);
    self->match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    if (heldWriter != nullptr) {
        PRESPsServiceReaderMatchAccess_countWriterActive(self, heldWriter);
        return true;
    }
    REDACursor *cursor = PRESPsService_startCursorI(self->service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                                    PRES_PS_SERVICE_READ_PATH_REMOTE_WRITER_CURSOR, self->worker);
    if (cursor == nullptr) {
        return false;
    }
    bool ok = false;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &self->ro->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s, remoteWriterTable());
    } else {
        PRESPsServiceRemoteWriterRW *writer =
            (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, remoteWriterTable());
        } else {
            PRESPsServiceReaderMatchAccess_countWriterActive(self, writer);
            REDACursor_finishReadWriteArea(cursor);
            ok = true;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

bool PRESPsServiceReaderMatchAccess_mayTakeWriter(const PRESPsServiceReaderMatchAccess *self,
                                                  const REDACursor *writerCursor)
{
    return REDAWorker_mayEnterExclusiveArea(self->worker, REDACursor_getRecordExclusiveArea(writerCursor));
}

bool PRESPsServiceReaderMatchAccess_openWithWriter(PRESPsServiceReaderMatchAccess *self, const void *remoteRO,
                                                   REDACursor **writerCursor, PRESPsServiceRemoteWriterRW **writer)
{
    *writerCursor = nullptr;
    *writer = nullptr;
    if (!PRESPsServiceReaderMatchAccess_findMatch(self, remoteRO)) {
        return false;
    }
    REDACursor *cursor = PRESPsService_startCursorI(self->service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                                    PRES_PS_SERVICE_READ_PATH_REMOTE_WRITER_CURSOR, self->worker);
    if (cursor == nullptr) {
        return false;
    }
    PRESPsServiceRemoteWriterRW *area = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &self->ro->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_GOTO_WR_s, remoteWriterTable());
    } else if (!PRESPsServiceReaderMatchAccess_mayTakeWriter(self, cursor)) {
        /* Refused by the order of the areas, not failed: the caller decides what to do without the writer. */
    } else if ((area = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, remoteWriterTable());
    }
    if (area == nullptr || !PRESPsServiceReaderMatchAccess_holdMatch(self) ||
        (self->match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0 ||
        !PRESPsServiceReaderMatchAccess_openReader(self)) {
        if (area != nullptr) {
            REDACursor_finishReadWriteArea(cursor);
        }
        REDACursor_finish(cursor);
        return false;
    }
    *writerCursor = cursor;
    *writer = area;
    return true;
}

bool PRESPsServiceReaderMatchAccess_reactivateInOrder(PRESPsServiceReaderMatchAccess *self, const void *remoteRO)
{
    PRESPsServiceReaderMatchAccess_close(self);
    REDACursor *cursor = nullptr;
    PRESPsServiceRemoteWriterRW *writer = nullptr;
    if (!PRESPsServiceReaderMatchAccess_openWithWriter(self, remoteRO, &cursor, &writer)) {
        return false;
    }
    if (self->match->state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE) {
        PRESPsServiceReaderMatchAccess_reactivate(self, writer);
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    return true;
}

void PRESPsServiceReaderMatchAccess_releaseOwners(PRESPsServiceReaderMatchAccess *self)
{
    if (self->matchHeld) {
        REDACursor_clearReadWriteAreaOwner(self->matchCursor);
    }
    if (self->readerHeld) {
        REDACursor_clearReadWriteAreaOwner(self->readerCursor);
    }
}

void PRESPsServiceReaderMatchAccess_reportLiveliness(PRESPsServiceReaderMatchAccess *self)
{
    if (!self->livelinessChanged || !self->livelinessCounted) {
        return;
    }
    MIGRtpsGuid guid;
    memcpy(&guid, self->key->remoteGuid, sizeof(guid));
    PRESPsService_updateSubscriptionMatchedStatus(self->service, self->reader, &guid, self->livelinessKind,
                                                  self->worker);
    const char *name = PRESPsService_getMatchStateName(self->livelinessKind);
    QEL_LOG(0x20u, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader", name != nullptr ? name : "");
}

void PRESPsServiceReaderMatchAccess_checkHistoricalData(PRESPsServiceReaderMatchAccess *self)
{
    PRESPsServiceMatchRW *match = self->match;
    PRESPsReader *reader = self->reader;
    if ((match->keylessQueueState == nullptr && match->collatorQueueState == nullptr) ||
        !PRESPsService_isHistoricalDataIncompleteI(match)) {
        return;
    }
    if (PRESPsService_isKeylessReaderI(reader)) {
        if (reader->enabled.queue != nullptr) {
            PRESPsReaderQueue_getRemoteWriterQueueFirstRelevantSn(
                reader->enabled.queue, &match->committedSn,
                (const PRESPsReaderQueueRemoteWriterQueue *)match->keylessQueueState);
        }
    } else if (reader->enabled.collator != nullptr) {
        PRESCstReaderCollator_getRemoteWriterQueueFirstRelevantSn(
            reader->enabled.collator, &match->committedSn,
            (const PRESCstReaderCollatorRemoteWriterQueue *)match->collatorQueueState);
    }
    if (!self->livelinessChanged || self->historicalRecounted) {
        /* Counted again by an earlier queue of this operation: a later one that completes the data takes it off. */
        if (match->waitsForHistoricalData && !PRESPsService_isUnknownSnI(&match->historicalSn) &&
            REDASequenceNumber_compare(&match->historicalSn, &match->committedSn) < 0) {
            (void)PRESPsService_completeHistoricalDataI(reader);
        }
    } else if (match->waitsForHistoricalData && PRESPsService_isHistoricalDataIncompleteI(match)) {
        /* The writer counts again for a reader that waits, once: the other queues of the match see the same data. */
        ++reader->pendingHistoricalCount;
        self->historicalRecounted = true;
    }
}

void PRESPsServiceReaderMatchAccess_close(PRESPsServiceReaderMatchAccess *self)
{
    if (self->readerHeld) {
        REDACursor_finishReadWriteArea(self->readerCursor);
        self->readerHeld = false;
    }
    if (self->readerCursor != nullptr) {
        REDACursor_finish(self->readerCursor);
        self->readerCursor = nullptr;
    }
    if (self->matchHeld) {
        REDACursor_finishReadWriteArea(self->matchCursor);
        self->matchHeld = false;
    }
    if (self->matchCursor != nullptr) {
        REDACursor_finish(self->matchCursor);
        self->matchCursor = nullptr;
    }
}

void PRESPsService_activateRemoteWriterQueues(PRESPsService *, uint32_t readerKind, PRESPsServiceMatchRW *match)
{
    const bool keyless = PRESPsService_isKeylessReaderKindI(readerKind);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        void *writerQueue = keyless ? (char *)node - offsetof(PRESPsReaderQueueRemoteWriterQueue, matchingNode)
                                    : ((PRESReaderQueueNodeWithOwner *)node)->owner;
        if (keyless) {
            PRESPsReaderQueueRemoteWriterQueue *writer = (PRESPsReaderQueueRemoteWriterQueue *)writerQueue;
            PRESPsReaderQueue *queue = PRESPsReaderQueue_getRemoteWriterQueueOwner(writer);
            if (queue != nullptr) {
                PRESPsReaderQueue_activateRemoteWriterQueue(queue, writer);
            }
        } else {
            PRESCstReaderCollatorRemoteWriterQueue *writer = (PRESCstReaderCollatorRemoteWriterQueue *)writerQueue;
            PRESCstReaderCollator *collator = PRESCstReaderCollator_getRemoteWriterQueueOwner(writer);
            if (collator != nullptr) {
                PRESCstReaderCollator_activateRemoteWriterQueue(collator, writer);
            }
        }
    }
}
