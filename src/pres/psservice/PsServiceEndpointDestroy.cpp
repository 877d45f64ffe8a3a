#include <stddef.h>
#include <string.h>

#include "commend/Commend.h"
#include "osapi/Semaphore.h"
#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatchSecurity.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterTopicQuery.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_getLocalEndpointPropertyChangeEpoch(PRESPsService *self, int32_t *failReason, int64_t *epoch,
                                                          PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    const int32_t kind = PRESPsService_getEndpointKindI(entity->guid.objectId);
    if (kind == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s,
                "property change epoch not available for writer endpoints");
        if (failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_UNSUPPORTED;
        }
        return QEL_TRUE;
    }
    if (kind != PRES_PS_SERVICE_GROUP_KIND_READER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "unexpected endpoint kind");
        if (failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_UNSUPPORTED;
        }
        return QEL_FALSE;
    }
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, 2, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const PRESPsReader *reader = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
    } else if ((reader = (const PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
    } else {
        if (reader->head.entity == nullptr || reader->head.entity->state == 2 || reader->head.entity->state == 3) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
            if (failReason != nullptr) {
                *failReason = PRES_PS_SERVICE_RETCODE_ALREADY_DELETED;
            }
        } else {
            *epoch = reader->propertyChangeEpoch;
            ok = QEL_TRUE;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

namespace {

void psDestroySetReason(int32_t *failReason, int32_t value)
{
    if (failReason != nullptr) {
        *failReason = value;
    }
}

/* Security: the endpoint leaves the plug-ins before anything else of it goes. */
QELBool psDestroySecurity(PRESPsService *self, PRESPsEndpointEntity *entity, bool reader)
{
    PRESSecurityPluginInterface plugins;
    PRESParticipant_getSecurityPlugins(self->participant, &plugins);
    if (!PRESSecurityPluginInterface_isEnabled(&plugins)) {
        return QEL_TRUE;
    }
    const uint32_t *prefix = &entity->guid.prefix.hostId;
    if (entity->security.handle != nullptr) {
        PRESSecurityPlugin_ReturnFunction unregister =
            reader ? plugins.plugin->unregisterDataReader : plugins.plugin->unregisterDataWriter;
        if (!unregister(self->participant, entity->security.handle)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_SECURITY_FUNCTION_xxxxs, prefix[0], prefix[1], prefix[2],
                    entity->guid.objectId, reader ? "unregister_datareader" : "unregister_datawriter");
            return QEL_FALSE;
        }
        entity->security.handle = nullptr;
    }
    if (!plugins.plugin->returnEndpointAttributes(self->participant, &entity->security,
                                                  reader ? PRES_SECURITY_ENDPOINT_READER
                                                         : PRES_SECURITY_ENDPOINT_WRITER)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_SECURITY_FUNCTION_xxxxs, prefix[0], prefix[1], prefix[2],
                entity->guid.objectId,
                reader ? "return datareader sec attributes" : "return datawriter sec attributes");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * The steps both kinds end with once their own are done: the record leaves the table, the group's partition
 * reference and the counts go, a reader's queue goes, the type plug-in lets go of the endpoint. The area is open on
 * entry and finished here.
 */
QELBool psDestroyRecord(PRESPsService *self, REDACursor *cursor, PRESPsEndpointHead *head, int32_t *endpointCount,
                        int32_t *serviceCount, const char *table, PRESPsReader *reader, REDAWorker *worker)
{
    PRESPsEndpointEntity *entity = head->entity;
    const int32_t previousState = entity->state;
    const REDAWeakReference partition = head->partition;
    const REDAWeakReference topic = entity->topic;
    PRESTypePlugin *typePlugin = head->typePlugin;
    void *typePluginEndpointData = head->typePluginEndpointData;
    const int32_t typePluginAttached = head->typePluginAttached;
    const bool user = PRESPsService_isCountedKindI(entity->guid.objectId);
    ++head->destructionCount;
    head->listener = nullptr;
    head->listenerMask = 0x1EEFFFu;
    head->deadlinePeriod = QELNtpTime{0x7FFFFFFF, 0xFFFFFFFFu};
    head->partition = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    head->typePlugin = nullptr;
    head->typePluginEndpointData = nullptr;
    head->typePluginAttached = 0;
    entity->state = 3;
    REDACursor_finishReadWriteArea(cursor);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, table);
        if (REDACursor_modifyReadWriteArea(cursor, nullptr) != nullptr) {
            entity->state = previousState;
            head->partition = partition;
            head->typePlugin = typePlugin;
            head->typePluginEndpointData = typePluginEndpointData;
            head->typePluginAttached = typePluginAttached;
            REDACursor_finishReadWriteArea(cursor);
        }
        return QEL_FALSE;
    }
    /* The record is gone from the table: what it held is given back from the copies taken above. */
    if (PRESPsQosTable_holdsPartition(&partition) && !PRESPsQosTable_removePartition(self, &partition, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removePartition");
    }
    if (user) {
        --*serviceCount;
    }
    /* The queue's samples were made with the plug-in's endpoint data: they go while it still exists. */
    if (reader != nullptr) {
        PRESPsService_deleteReaderQueueI(reader);
    }
    /* An endpoint never enabled was never attached: the plug-in has nothing of it to let go. */
    if (typePluginAttached && typePlugin != nullptr && typePlugin->on_endpoint_detached != nullptr) {
        typePlugin->on_endpoint_detached(typePluginEndpointData);
    }
    --*endpointCount;
    if (topic.manager != nullptr &&
        !PRESParticipant_changeLocalEndpointCountInLocalTopic(self->participant, &topic, -1, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "changeLocalEndpointCountInLocalTopic");
    }
    return QEL_TRUE;
}

/* What discovery hears of an endpoint that went, taken while its record is still open. */
struct PsDestroyNotice {
    bool announce; /* it had been enabled and is not an isolated kind */
    bool removeRemote;
    bool secure;
    MIGRtpsGuid guid;
};

PsDestroyNotice psDestroyNoticeOf(const PRESPsEndpointHead &head, bool wasEnabled, bool secure)
{
    PsDestroyNotice notice = {};
    const uint32_t kind = head.entity->guid.objectId & 0x3Fu;
    notice.announce = wasEnabled && kind != 0x3Cu && kind != 0x3Du;
    notice.removeRemote = (head.protocolFlags & 0x1u) != 0 && head.notifyConfigListener != 0;
    notice.secure = secure;
    notice.guid = head.entity->guid;
    return notice;
}

/*
 * Once the endpoint is gone: its GUID leaves the remote-endpoint tables when discovery also recorded it there, and
 * the configuration listener hears that it went (with a non-null value for a secure endpoint).
 */
void psDestroyAnnounce(PRESPsService *self, const PsDestroyNotice &notice, REDAWorker *worker)
{
    if (!notice.announce) {
        return;
    }
    if (notice.removeRemote) {
        int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
        PRESPsService_removeRemoteEndpoint(&self->table, &reason, &notice.guid, worker);
    }
    const PRESPsServiceLocalEndpointConfigListener *config =
        (const PRESPsServiceLocalEndpointConfigListener *)self->localEndpointConfigListener;
    if (config != nullptr && config->onAfterLocalEndpointDeleted != nullptr) {
        static const int32_t kSecure = 1;
        config->onAfterLocalEndpointDeleted(config, &notice.guid, notice.secure ? &kSecure : nullptr, worker);
    }
}

/* The liveliness an enabled endpoint counted in the service's minima with, taken while its record is open. */
struct PsDestroyLiveliness {
    bool counted;
    PRESLivelinessQosPolicy liveliness;
    QELNtpTime assertPeriod; /* writers only */
    QELBool protectedFlag;
};

/*
 * Once the record is gone: the endpoint leaves the minima as if its values had become infinite, so that a minimum it
 * set is searched again over the endpoints that remain (and the participant's assertion period grows back). A
 * failure is only logged: the endpoint is gone whatever the minima say.
 */
void psDestroyLeaveMinima(PRESPsService *self, bool writer, const PsDestroyLiveliness &old, REDAWorker *worker)
{
    if (!old.counted) {
        return;
    }
    const QELNtpTime none = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (writer && !PRESPsService_updateWriterMinAssertPeriodOrLeaseDuration(
                      self, &old.assertPeriod, &none, &old.liveliness.lease_duration, &none, old.liveliness.kind,
                      old.protectedFlag, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateWriterMinAssertPeriodOrLeaseDuration");
    }
    if (!writer && !PRESPsService_updateReaderMinLeaseDuration(self, &old.liveliness.lease_duration, &none,
                                                               old.liveliness.kind, old.protectedFlag, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateReaderMinLeaseDuration");
    }
}

/* The endpoint record's area, open, with its entity; null (logged, nothing left open) when it cannot be had. */
PRESPsEndpointHead *psDestroyOpen(REDACursor *cursor, const char *table)
{
    PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (head != nullptr && head->entity == nullptr) {
        REDACursor_finishReadWriteArea(cursor);
        head = nullptr;
    }
    if (head == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
    }
    return head;
}

/*
 * Whether an enabled reader of the group still holds unread data; a reader that cannot be looked at counts as one.
 * On a cursor of its own: the caller's may be walking the group's readers to delete them.
 */
bool psDestroyGroupHasData(PRESPsService *self, uint32_t groupObjectId, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_READER, 0, worker);
    if (cursor == nullptr) {
        return true;
    }
    bool holds = false;
    const uint32_t first[2] = {groupObjectId, 0};
    bool more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first);
    while (more && !holds) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key == nullptr || key[0] != groupObjectId) {
            holds = key == nullptr;
            break;
        }
        const PRESPsReader *other = (const PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (other == nullptr) {
            holds = true;
            break;
        }
        const PRESPsEndpointEntity *entity = other->head.entity;
        holds = entity != nullptr && entity->state == 1 && entity->dataAvailable != 0;
        REDACursor_finishReadWriteArea(cursor);
        more = REDACursor_gotoNext(cursor);
    }
    REDACursor_finish(cursor);
    return holds;
}

/*
 * A reader that goes with unread data takes its part of the subscriber's data on readers along: left set, the
 * subscriber's status changes and condition would report data that no reader holds, a wait set on it waking for
 * ever. Cleared first and given back when a reader of the group still holds data: one whose data arrives meanwhile
 * sets it again as it always does.
 */
void psDestroyDropDataOnReaders(PRESPsService *self, PRESPsGroupEntity *group, REDAWorker *worker)
{
    if (group == nullptr || __atomic_load_n(&group->dataOnReaders, __ATOMIC_RELAXED) == 0) {
        return;
    }
    __atomic_store_n(&group->dataOnReaders, 0, __ATOMIC_RELAXED);
    PRESStatusCondition_reset_statuses(&group->statusCondition, PRES_PS_STATUS_DATA_ON_READERS, worker);
    if (psDestroyGroupHasData(self, group->objectId, worker)) {
        __atomic_store_n(&group->dataOnReaders, 1, __ATOMIC_RELAXED);
        PRESStatusCondition_raise_statuses(&group->statusCondition, PRES_PS_STATUS_DATA_ON_READERS, QEL_FALSE, worker);
    }
}

QELBool psDestroyReader(PRESPsService *self, int32_t *failReason, PRESPsReaderGroup *group, REDACursor *cursor,
                        REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    PRESPsReader *reader = (PRESPsReader *)psDestroyOpen(cursor, table);
    if (reader == nullptr) {
        return QEL_FALSE;
    }
    PRESPsEndpointEntity *entity = reader->head.entity;
    /* Every refusal first: a refused reader keeps its security registration and its status condition. */
    const char *refusal = nullptr;
    int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
    if (entity->state == 2 || entity->state == 3) {
        refusal = "local reader (already destroyed)";
        reason = PRES_PS_SERVICE_RETCODE_ALREADY_DELETED;
    } else if (reader->readConditionCount > 0) {
        refusal = "read conditions attached";
        reason = PRES_PS_SERVICE_RETCODE_CONDITIONS_ATTACHED;
    } else if (reader->queryConditionCount > 0) {
        refusal = "query conditions attached";
        reason = PRES_PS_SERVICE_RETCODE_CONDITIONS_ATTACHED;
    } else if (reader->topicQueryCount > 0) {
        refusal = "topic query attached";
        reason = PRES_PS_SERVICE_RETCODE_CONDITIONS_ATTACHED;
    } else if (PRESPsReader_hasOutstandingLoansI(reader)) {
        /* Loaned samples point into the queue: it cannot go while the application holds them. */
        REDACursor_finishReadWriteArea(cursor);
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "outstanding loans");
        psDestroySetReason(failReason, PRES_PS_SERVICE_RETCODE_PRECONDITION_NOT_MET);
        return QEL_FALSE;
    }
    if (refusal != nullptr) {
        REDACursor_finishReadWriteArea(cursor);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, refusal);
        psDestroySetReason(failReason, reason);
        return QEL_FALSE;
    }
    const bool wasEnabled = entity->state == 1;
    const bool secure = (entity->security.attributes & PRES_PS_ENDPOINT_SECURITY_DISCOVERY_PROTECTED) != 0;
    if (!psDestroySecurity(self, entity, true)) {
        REDACursor_finishReadWriteArea(cursor);
        return QEL_FALSE;
    }
    PRESStatusCondition_finalize(&entity->statusCondition, worker);
    /* Unmatching tells the reader's listener, which may reach the reader through its own cursors. */
    REDACursor_clearReadWriteAreaOwner(cursor);
    if (wasEnabled && !PRESPsService_withdrawEnabledReaderI(self, reader, worker)) {
        REDACursor_finishReadWriteArea(cursor);
        return QEL_FALSE;
    }
    if (reader->contentFilterPolicy != nullptr) {
        int32_t reasonOfFilter = 0;
        if (!PRESContentFilteredTopic_disassociateReader(self->participant, &entity->head, &reasonOfFilter, worker)) {
            REDACursor_finishReadWriteArea(cursor);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s,
                    "failed to disassociate contentfilter from local endpoint");
            return QEL_FALSE;
        }
        PRESPsService_finalizeReaderContentFilterI(reader);
    }
    if (reader->enabled.queue != nullptr) {
        PRESPsReaderQueue_finalizeVirtualReaderOdbc(reader->enabled.queue);
    }
    if (reader->enabled.collator != nullptr) {
        PRESCstReaderCollator_finalizeVirtualReaderOdbc(reader->enabled.collator);
    }
    const PsDestroyNotice notice = psDestroyNoticeOf(reader->head, wasEnabled, secure);
    const PsDestroyLiveliness liveliness = {wasEnabled, reader->qos.liveliness, QEL_NTP_TIME_INFINITE_INITIALIZER,
                                            PRESPsService_isLivelinessProtectedI(reader->qos.endpointKindFlags)};
    QELOsapiSemaphore *wakeUp = reader->wakeUpSemaphore;
    const bool heldData = wasEnabled && entity->dataAvailable != 0;
    PRESPsGroupEntity *subscriber = entity->group;
    if (!psDestroyRecord(self, cursor, &reader->head, &group->endpointCount, &self->localReaderCount, table, reader,
                         worker)) {
        return QEL_FALSE;
    }
    if (heldData) {
        psDestroyDropDataOnReaders(self, subscriber, worker);
    }
    /* Before the waiter is woken: a failure to wake it must not leave the reader's lease in the minimum. */
    psDestroyLeaveMinima(self, false, liveliness, worker);
    if (wakeUp != nullptr && QELOsapiSemaphore_give(wakeUp) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
        return QEL_FALSE;
    }
    psDestroyAnnounce(self, notice, worker);
    return QEL_TRUE;
}

QELBool psDestroyWriter(PRESPsService *self, int32_t *failReason, PRESPsWriterGroup *group, REDACursor *cursor,
                        REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    PRESPsWriter *writer = (PRESPsWriter *)psDestroyOpen(cursor, table);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    PRESPsEndpointEntity *entity = writer->head.entity;
    if (entity->state == 2 || entity->state == 3) {
        REDACursor_finishReadWriteArea(cursor);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "local writer (already destroyed)");
        return QEL_FALSE;
    }
    if (writer->withdrawing != 0) {
        /* Another thread is destroying it and finishes that; the reason tells a walk over the group to pass it by. */
        REDACursor_finishReadWriteArea(cursor);
        psDestroySetReason(failReason, PRES_PS_SERVICE_RETCODE_ALREADY_DELETED);
        return QEL_FALSE;
    }
    /* The TopicQueries it dispatches end with it, before anything they read goes. */
    PRESPsWriter_removeAllTopicQueries(writer);
    const bool wasEnabled = entity->state == 1;
    if (wasEnabled) {
        /* Only the withdrawal lets the writer's areas go; from its end to the record's removal they stay held. */
        writer->withdrawing = 1;
        const QELBool withdrawn = PRESPsService_withdrawEnabledWriterI(self, failReason, writer, cursor, worker);
        writer->withdrawing = 0;
        if (!withdrawn) {
            REDACursor_finishReadWriteArea(cursor);
            return QEL_FALSE;
        }
    }
    /*
     * Its group's other writers list its sessions in their heartbeats under the area held here; the cleanup thread
     * that finalizes the record later does not hold it.
     */
    PRESPsService_unlinkWriterInfoEntriesEA(writer);
    PRESStatusCondition_finalize(&entity->statusCondition, worker);
    const bool secure = (entity->security.attributes & PRES_PS_ENDPOINT_SECURITY_DISCOVERY_PROTECTED) != 0;
    if (!psDestroySecurity(self, entity, false)) {
        REDACursor_finishReadWriteArea(cursor);
        return QEL_FALSE;
    }
    /*
     * Only an enable counts a writer, so one never enabled holds nothing of the count. The mark stays with the record:
     * a removal failing below leaves the writer, and its count, in place.
     */
    const bool protectedWriter = writer->countedAsProtected != 0;
    PRESFlowController *flowController = writer->qos.publish_mode.flowController;
    PRESFilterStatus_finalize(&writer->filterStatus);
    const PsDestroyNotice notice = psDestroyNoticeOf(writer->head, wasEnabled, secure);
    const PsDestroyLiveliness liveliness = {wasEnabled, writer->qos.liveliness, writer->assertPeriod,
                                            PRESPsService_isLivelinessProtectedI(writer->qos.endpointKindFlags)};
    if (!psDestroyRecord(self, cursor, &writer->head, &group->endpointCount, &self->localWriterCount, table, nullptr,
                         worker)) {
        return QEL_FALSE;
    }
    psDestroyLeaveMinima(self, true, liveliness, worker);
    /* Creation counted the writer on its flow controller; the controller cannot go while writers use it. */
    if (flowController != nullptr && !PRESFlowController_changeWriterCount(flowController, -1, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "changeWriterCount");
    }
    if (protectedWriter) {
        --group->protectedWriterCount;
    }
    psDestroyAnnounce(self, notice, worker);
    return QEL_TRUE;
}

} // namespace

QELBool PRESPsReader_hasOutstandingLoansI(const PRESPsReader *reader)
{
    if ((reader->enabled.queue != nullptr && PRESPsReaderQueue_hasOutstandingLoans(reader->enabled.queue)) ||
        (reader->enabled.collator != nullptr && PRESCstReaderCollator_hasOutstandingLoans(reader->enabled.collator))) {
        return QEL_TRUE;
    }
    /*
     * A loan may hold only samples of TopicQuery answers, which stay in those queues (also in one whose TopicQuery
     * went meanwhile): a reader deleted under such a loan would leave the application pointing into freed queues.
     */
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&reader->topicQueryLoanQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const PRESPsReaderTopicQueryQueue *entry =
            (const PRESPsReaderTopicQueryQueue *)((const char *)node - offsetof(PRESPsReaderTopicQueryQueue, loanNode));
        if (entry->collator != nullptr
                ? PRESCstReaderCollator_hasOutstandingLoans(entry->collator)
                : entry->queue != nullptr && PRESPsReaderQueue_hasOutstandingLoans(entry->queue)) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool PRESPsWriter_countsAsProtectedInGroup(const PRESPsWriter *writer)
{
    const PRESPsEndpointEntity *entity = writer->head.entity;
    return entity != nullptr && (entity->security.attributes & PRES_PS_ENDPOINT_SECURITY_PROTECTED) != 0 &&
           writer->durability.kind != 0;
}

QELBool PRESPsService_destroyLocalEndpointWithCursor(PRESPsService *self, int32_t *failReason, int32_t kind,
                                                     void *groupArea, REDACursor *cursor, REDAWorker *worker)
{
    psDestroySetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    if (kind != PRES_PS_SERVICE_GROUP_KIND_READER && kind != PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        return QEL_TRUE;
    }
    /* The record's key {group, endpoint}, read while the cursor still stands on it. */
    const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
    const uint32_t objectId = key != nullptr ? key[1] : 0;
    const QELBool destroyed = kind == PRES_PS_SERVICE_GROUP_KIND_READER
                                  ? psDestroyReader(self, failReason, (PRESPsReaderGroup *)groupArea, cursor, worker)
                                  : psDestroyWriter(self, failReason, (PRESPsWriterGroup *)groupArea, cursor, worker);
    /*
     * Tokens that came before their remote endpoint was discovered are kept for this endpoint; that remote endpoint
     * may never come, so they go with the endpoint rather than stay in the table holding their messages.
     */
    if (destroyed && key != nullptr && PRESParticipant_isSecurityEnabled(self->participant)) {
        PRESPsService_removeLocalEndpointPendingMatches(self, objectId, nullptr, worker);
    }
    return destroyed;
}

QELBool PRESPsService_destroyLocalEndpoint(PRESService *service, int32_t *status, PRESGroup *groupHead,
                                           PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    psDestroySetReason(status, PRES_PS_SERVICE_RETCODE_ERROR);
    PRESPsEndpointEntity *entity = (PRESPsEndpointEntity *)endpoint;
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    PRESPsGroupEntity *group =
        entity != nullptr && entity->group != nullptr ? entity->group : (PRESPsGroupEntity *)groupHead;
    const int32_t kind = entity != nullptr ? PRESPsService_getEndpointKindI(entity->guid.objectId) : 0;
    QELBool ok = QEL_FALSE;
    if (kind == 0 || group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    } else {
        const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        const int32_t groupTable = writer ? PRES_PS_SERVICE_TABLE_WRITER_GROUP : PRES_PS_SERVICE_TABLE_READER_GROUP;
        const int32_t endpointTable = writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
        REDACursor *groups = PRESPsService_startCursorI(self, groupTable, 2, worker);
        /*
         * Withdrawing a writer from its protocol service calls the writer callbacks back on this thread, the
         * acknowledgement-mode one through the third writer cursor (4): the destruction holds its own, or the callback
         * would restart the cursor whose table lock this path still holds.
         */
        const int32_t endpointCursor = writer ? 2 : 4;
        REDACursor *endpoints =
            groups != nullptr ? PRESPsService_startLockedCursorI(self, endpointTable, endpointCursor, worker) : nullptr;
        void *groupArea = nullptr;
        if (endpoints == nullptr) {
            /* logged where the cursor could not be had */
        } else if (!REDACursor_gotoWeakReference(groups, nullptr, &group->self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PRESPsService_g_tableNames[groupTable]);
        } else if ((groupArea = REDACursor_modifyReadWriteArea(groups, nullptr)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[groupTable]);
        } else if (group->state == 3) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s,
                    PRESPsService_g_tableNames[groupTable]);
        } else if (!REDACursor_gotoWeakReference(endpoints, nullptr, &entity->self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PRESPsService_g_tableNames[endpointTable]);
        } else {
            /*
             * Unmatching tells the endpoint's listener on this thread, which may list its group's endpoints through
             * the group record: the area stays entered, but this cursor no longer owns it.
             */
            REDACursor_clearReadWriteAreaOwner(groups);
            ok = PRESPsService_destroyLocalEndpointWithCursor(self, status, kind, groupArea, endpoints, worker);
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, writer ? "local writer" : "local reader");
            }
        }
        if (groupArea != nullptr) {
            REDACursor_finishReadWriteArea(groups);
        }
        if (endpoints != nullptr) {
            REDACursor_finish(endpoints);
        }
        if (groups != nullptr) {
            REDACursor_finish(groups);
        }
    }
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        ok = QEL_FALSE;
    }
    return ok;
}

const void *PRESPsService_getLocalEndpointListener(PRESService *service, PRESLocalEndpoint *endpoint,
                                                   REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    const int32_t kind = entity != nullptr ? PRESPsService_getEndpointKindI(entity->guid.objectId) : 0;
    const int32_t table = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER   ? PRES_PS_SERVICE_TABLE_WRITER
                          : kind == PRES_PS_SERVICE_GROUP_KIND_READER ? PRES_PS_SERVICE_TABLE_READER
                                                                      : -1;
    if (table < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 5, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const void *listener = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PRESPsService_g_tableNames[table]);
    } else if (!REDACursor_copyReadWriteArea(cursor, nullptr, &listener, (int32_t)sizeof(listener),
                                             (int32_t)offsetof(PRESPsEndpointHead, listener), QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, PRESPsService_g_tableNames[table]);
        listener = nullptr;
    }
    REDACursor_finish(cursor);
    return listener;
}

QELBool PRESPsService_setLocalEndpointListener(PRESService *service, int32_t *status, PRESLocalEndpoint *endpoint,
                                               const void *listener, uint32_t mask, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    psDestroySetReason(status, PRES_PS_SERVICE_RETCODE_ERROR);
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    const int32_t kind = entity != nullptr ? PRESPsService_getEndpointKindI(entity->guid.objectId) : 0;
    const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    if (kind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const int32_t table = writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
    const char *tableName = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 5, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESPsEndpointHead *head = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, tableName);
    } else if ((head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, tableName);
    } else if (head->entity == nullptr || head->entity->state == 2 || head->entity->state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, tableName);
    } else {
        head->listener = listener;
        head->listenerMask = mask;
        ok = QEL_TRUE;
        PRESPsWriter *changedWriter = writer ? (PRESPsWriter *)head : nullptr;
        if (changedWriter != nullptr && changedWriter->historyDriver != nullptr) {
            /* The history reports replaced instances and acknowledgements only while someone listens. */
            PRESPsService_fillWriterHistoryDriverListener(self, changedWriter, &changedWriter->historyDriverListener,
                                                          nullptr);
            PRESWriterHistoryDriver_setListener(changedWriter->historyDriver, &changedWriter->historyDriverListener);
        }
        if (listener != nullptr && mask != 0) {
            uint32_t changed = 0;
            if (writer) {
                PRESPsWriter *w = (PRESPsWriter *)head;
                changed = head->entity->state == 1 ? PRESPsService_getWriterPendingStatusesI(w) & mask : 0;
            } else {
                changed = head->entity->state == 1
                              ? PRESPsService_getReaderPendingStatusesI((const PRESPsReader *)head) & mask
                              : 0;
            }
            const PRESPsServiceEventListener &record =
                self->eventListeners[writer ? PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_ENDPOINT_LISTENER
                                            : PRES_PS_SERVICE_EVENT_NOTIFY_READER_ENDPOINT_LISTENER];
            QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
            if (changed != 0 && record.listener.onEvent != nullptr && generator != nullptr) {
                /* {the endpoint's own reference, the statuses to deliver} */
                uint32_t data[8] = {};
                memcpy(data, &entity->self, sizeof(entity->self));
                data[sizeof(entity->self) / sizeof(uint32_t)] = changed;
                const QELNtpTime now = {0, 0};
                if (!generator->postEvent(generator, &now, &now, &record.listener, data, 0)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
                    ok = QEL_FALSE;
                }
            }
        }
    }
    if (head != nullptr) {
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}
