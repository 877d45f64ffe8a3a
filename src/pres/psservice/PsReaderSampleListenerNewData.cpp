#include <stddef.h>
#include <string.h>

#include "commend/BeReaderService.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The built-in reader of volatile secure participant messages decodes for itself. */
const uint32_t kVolatileMessageSecureReaderId = 0xff0202c4u;

const COMMENDReceivedSample *psNewDataRecordOf(const MIGGeneratorSample *sample)
{
    static_assert(offsetof(COMMENDReceivedSample, sample) == 0, "the sample opens the received record");
    return (const COMMENDReceivedSample *)sample;
}

/* What one store into one queue reports, with the notification record's meaning. */
struct PsNewDataOutputs {
    QELBool dataAvailable;
    int32_t lostCount;
    int32_t lostReason;
    int32_t rejectedCount;
    int32_t rejectedReason;
    PRESCstReaderCollatorKeyHash rejectedInstance;
    uint32_t readStateMask;
    uint32_t queryConditionChanges[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS];
};

void psNewDataResetOutputs(PsNewDataOutputs *out)
{
    memset(out, 0, sizeof(*out));
    out->rejectedInstance.length = 16;
}

/* The remote writer's session bookkeeping; false when the sample goes no further (result 0). */
struct PsNewDataWriter {
    REDACursor *cursor = nullptr;
    PRESPsServiceRemoteWriterRW *area = nullptr;
    void release()
    {
        if (area != nullptr) {
            REDACursor_finishReadWriteArea(cursor);
            area = nullptr;
        }
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
            cursor = nullptr;
        }
    }
};

void psNewDataLogSecurityDrop(const PRESPsServiceReaderMatchAccess &access)
{
    const PRESParticipant *participant = access.service->participant;
    const MIGRtpsGuidPrefix prefix = participant != nullptr ? participant->guid.prefix : MIGRtpsGuidPrefix{};
    const uint32_t *remote = access.key->remoteGuid;
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_SECURITY_REMOTE_xxxxxxxxs, prefix.hostId, prefix.appId,
            prefix.instanceId, access.key->localObjectId, remote[0], remote[1], remote[2], remote[3],
            "key material not yet received. Dropping data...");
}

/* One store into one queue of the match; the outputs are those of the notification record. */
QELBool psNewDataStore(const PRESPsReader *reader, void *queue, void *writerQueue, PsNewDataOutputs *out,
                       const REDASequenceNumber *lead, const REDASequenceNumber *nextRelevant,
                       const COMMENDReceivedSample *received, PRESSecurityHandle crypto, int32_t strength,
                       int32_t reservedCount, const QELNtpTime *timestamp, const QELNtpTime *receptionTime,
                       REDAWorker *worker)
{
    uint32_t inlineQosMask = 0;
    if (PRESPsService_isKeylessReaderI(reader)) {
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        const QELBool stored = PRESPsReaderQueue_newData(
            (PRESPsReaderQueue *)queue, &out->dataAvailable, &out->lostCount, &out->lostReason, &out->rejectedCount,
            &out->rejectedReason, &inlineQosMask, (PRESPsReaderQueueRemoteWriterQueue *)writerQueue, lead, nextRelevant,
            QEL_TRUE, received, nullptr, crypto, strength, reservedCount, timestamp, receptionTime, &out->readStateMask,
            &changes, worker);
        static_assert(sizeof(changes) == sizeof(out->queryConditionChanges), "one word per slot after the mask");
        memcpy(out->queryConditionChanges, &changes, sizeof(changes));
        return stored;
    }
    return PRESCstReaderCollator_newData(
        (PRESCstReaderCollator *)queue, &out->dataAvailable, &out->lostCount, &out->lostReason, &out->rejectedCount,
        &out->rejectedReason, &out->rejectedInstance, &inlineQosMask,
        (PRESCstReaderCollatorRemoteWriterQueue *)writerQueue, lead, nextRelevant, QEL_TRUE, received, nullptr, crypto,
        strength, reservedCount, timestamp, receptionTime, &out->readStateMask, out->queryConditionChanges, worker);
}

/*
 * A writer the reader refused while it had its max_remote_writers gets its queue once one of them left and there is
 * room again: else it stayed matched and every sample it sent was dropped for good.
 */
void psNewDataAdmitRefusedWriter(PRESPsService *self, PRESPsReader *reader, PRESPsServiceMatchRW *match,
                                 const PRESPsServiceMatchKey *key, const PRESPsServiceRemoteWriterRO *ro,
                                 const PRESPsServiceRemoteWriterRW *rw)
{
    /* A queue the application deleted stays deleted: only one the limit kept out is made now. */
    if (!match->refusedAtWriterLimit || REDAInlineList_getFirst(&match->remoteWriterQueues) != nullptr ||
        ro == nullptr) {
        return;
    }
    const bool keyed = !PRESPsService_isKeylessReaderI(reader);
    int32_t limit = -1;
    int32_t count = 0;
    if (keyed && reader->enabled.collator != nullptr) {
        limit = reader->enabled.collator->maxRemoteWriters;
        count = reader->enabled.collator->remoteWriterCount;
    } else if (!keyed && reader->enabled.queue != nullptr) {
        limit = reader->enabled.queue->maxRemoteWriters;
        count = reader->enabled.queue->remoteWriterCount;
    } else {
        return;
    }
    if (limit < 0 || count >= limit) {
        return;
    }
    MIGRtpsGuid guid;
    memcpy(&guid, key->remoteGuid, sizeof(guid));
    REDASequenceNumber firstSn = {-1, 0xFFFFFFFFu};
    (void)PRESPsService_getMatchingRemoteWriterQueues(self, &firstSn, QEL_FALSE, keyed ? QEL_TRUE : QEL_FALSE, reader,
                                                      &guid, ro, rw, match);
}

} // namespace

QELBool PRESPsService_readerSampleListenerOnNewData(COMMENDReaderSampleListener *listener, void *receivedDataLead,
                                                    void *nextRelevantSn, const MIGGeneratorSample *sample,
                                                    int32_t reservedCount, const QELNtpTime *receptionTime,
                                                    const void *remoteRO, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    PsNewDataWriter writer;
    QELBool result = QEL_FALSE;
    PRESPsServiceMatchRW *match = nullptr;
    PRESSecurityHandle crypto = nullptr;
    uint32_t session = 0;
    const REDASequenceNumber sn = sample->writerSn;
    int32_t strength = 0;
    if (!PRESPsServiceReaderMatchAccess_findMatch(&access, remoteRO)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return QEL_FALSE;
    }
    /* The remote writer's area before the match's: the order the link takes them in. */
    writer.cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                               PRES_PS_SERVICE_READ_PATH_REMOTE_WRITER_CURSOR, worker);
    if (writer.cursor == nullptr) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writer.cursor, nullptr, &access.ro->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_REMOTE_WRITER]);
        goto done;
    }
    writer.area = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(writer.cursor, nullptr);
    if (writer.area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_REMOTE_WRITER]);
        goto done;
    }
    if (!PRESPsServiceReaderMatchAccess_holdMatch(&access)) {
        goto done;
    }
    match = access.match;
    crypto = match->security.remoteCryptoHandle;
    if (crypto != nullptr && !match->tokensComplete) {
        psNewDataLogSecurityDrop(access);
        goto done;
    }
    if (access.key->localObjectId == kVolatileMessageSecureReaderId) {
        crypto = nullptr;
    }
    session = (access.key->remoteGuid[3] - match->remoteWriterGuid.objectId) >> 8;
    if (!writer.area->asserted) {
        goto done; /* the assertion has not finished: nothing to say */
    }
    if (writer.area->sequenceNumberCount < 0 || session >= (uint32_t)writer.area->sequenceNumberCount ||
        writer.area->sequenceNumbers == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "Internal failure: invalid remote writer's session id");
        goto done;
    }
    if (REDASequenceNumber_compare(&sn, &writer.area->sequenceNumbers[session]) >= 0) {
        writer.area->sequenceNumbers[session] = sn;
    }
    /* The record's first time is the writer's last reception. */
    writer.area->firstAssertionTime = *receptionTime;
    if ((match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_INVALID_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_REMOTE_WRITER]);
        goto done;
    }
    if (!PRESPsServiceReaderMatchAccess_openReader(&access)) {
        goto done;
    }
    strength = writer.area->secondSequenceNumbers != nullptr &&
                       REDASequenceNumber_compare(&writer.area->secondSequenceNumbers[session], &sn) < 0
                   ? writer.area->ownershipStrength
                   : writer.area->previousOwnershipStrength;
    if (!access.ro->topicQuerySession) {
        psNewDataAdmitRefusedWriter(self, access.reader, match, access.key,
                                    (const PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(writer.cursor),
                                    writer.area);
    }
    if (match->state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE) {
        PRESPsServiceReaderMatchAccess_reactivate(&access, writer.area);
    }
    writer.release();
    PRESPsServiceReaderMatchAccess_releaseOwners(&access);
    PRESPsServiceReaderMatchAccess_reportLiveliness(&access);
    {
        QELNtpTime timestamp = {0, 0};
        PRESPsService_getSampleTimestampI(self, &timestamp, receptionTime);
        const COMMENDReceivedSample *received = psNewDataRecordOf(sample);
        const REDASequenceNumber *lead = (const REDASequenceNumber *)receivedDataLead;
        const REDASequenceNumber *next = (const REDASequenceNumber *)nextRelevantSn;
        PRESPsReader *reader = access.reader;
        /* The queues decode only what their writer encoded: with protected submessages alone the payload is plain. */
        const PRESSecurityHandle payloadCrypto =
            (reader->endpointEntity.security.attributes & PRES_PS_ENDPOINT_SECURITY_PAYLOAD_PROTECTED) != 0 ? crypto
                                                                                                            : nullptr;
        result = QEL_TRUE;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            void *writerQueue = PRESPsService_remoteWriterQueueOfNodeI(reader, node);
            PRESReaderQueueNotification *notification = nullptr;
            void *queue = PRESPsService_getRemoteWriterQueueOwnerI(reader, writerQueue, &notification);
            if (queue == nullptr) {
                result = QEL_FALSE;
                continue;
            }
            PsNewDataOutputs out;
            psNewDataResetOutputs(&out);
            const QELBool stored = psNewDataStore(reader, queue, writerQueue, &out, lead, next, received, payloadCrypto,
                                                  strength, reservedCount, &timestamp, receptionTime, worker);
            if (!stored) {
                result = QEL_FALSE;
                if (!reader->head.reliable) {
                    /*
                     * A best-effort writer never sends it again. A refused batch loses every sample the queue did not
                     * take, which it counted as rejected; one refused uncounted (it did not decode) loses them all.
                     */
                    const bool isBatch =
                        received->sample.sampleInfo.pointer != nullptr && received->sample.sampleInfo.length >= 4;
                    const int32_t samples =
                        isBatch && received->sample.batchSampleCount > 1 ? received->sample.batchSampleCount : 1;
                    out.lostCount += out.rejectedCount > 0 && out.rejectedCount < samples ? out.rejectedCount : samples;
                }
            }
            PRESPsService_notifyQueueOutputsI(self, reader, queue, notification, out.dataAvailable, out.lostCount,
                                              out.lostReason, out.rejectedCount, out.rejectedReason,
                                              out.rejectedInstance.value, out.rejectedInstance.length,
                                              out.readStateMask, out.queryConditionChanges, receptionTime, &timestamp,
                                              access.ro->topicQuerySession ? QEL_TRUE : QEL_FALSE, worker);
            PRESPsServiceReaderMatchAccess_checkHistoricalData(&access);
        }
    }
done:
    writer.release();
    PRESPsServiceReaderMatchAccess_close(&access);
    return result;
}

QELBool PRESPsService_readerSampleListenerOnNewDataAnon(COMMENDReaderSampleListener *listener, void *, void *,
                                                        const MIGGeneratorSample *sample, int32_t,
                                                        const QELNtpTime *receptionTime, const void *remoteRO,
                                                        REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    REDACursor *cursor =
        PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, PRES_PS_SERVICE_READ_PATH_READER_CURSOR, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    REDAWeakReference reference;
    memcpy(&reference, remoteRO, sizeof(reference));
    PRESPsReader *reader = nullptr;
    QELBool result = QEL_FALSE;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    if (reader->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
    } else {
        QELNtpTime timestamp = {0, 0};
        PRESPsService_getSampleTimestampI(self, &timestamp, receptionTime);
        const COMMENDReceivedSample *received = psNewDataRecordOf(sample);
        PsNewDataOutputs out;
        psNewDataResetOutputs(&out);
        void *queue = nullptr;
        PRESReaderQueueNotification *notification = nullptr;
        if (PRESPsService_isKeylessReaderI(reader) && reader->enabled.queue != nullptr) {
            PRESPsReaderQueue *keyless = reader->enabled.queue;
            PRESReaderQueueQueryConditionChanges changes;
            memset(&changes, 0, sizeof(changes));
            result = PRESPsReaderQueue_newAnonData(keyless, &out.dataAvailable, &out.lostCount, &out.lostReason,
                                                   &out.rejectedCount, &out.rejectedReason, received, &timestamp,
                                                   receptionTime, &changes);
            memcpy(out.queryConditionChanges, &changes, sizeof(changes));
            /* The keyless anonymous store reports no mask: read it back so conditions never see a stale one. */
            out.readStateMask = PRESPsReaderQueue_getReadStateMask(keyless);
            queue = keyless;
            notification = &keyless->notification;
        } else if (!PRESPsService_isKeylessReaderI(reader) && reader->enabled.collator != nullptr) {
            PRESCstReaderCollator *collator = reader->enabled.collator;
            result = PRESCstReaderCollator_newAnonData(collator, &out.dataAvailable, &out.lostCount, &out.lostReason,
                                                       &out.rejectedCount, &out.rejectedReason, &out.rejectedInstance,
                                                       received, &timestamp, receptionTime, &out.readStateMask,
                                                       out.queryConditionChanges, worker);
            queue = collator;
            notification = &collator->notification;
        }
        if (queue != nullptr) {
            /* Listener code reaches the record through its own cursors; the area stays entered. */
            REDACursor_clearReadWriteAreaOwner(cursor);
            /* One reader: the notification marks, delivers, retries keyed commits and triggers as for a match. */
            PRESPsService_notifyQueueOutputsI(
                self, reader, queue, notification, out.dataAvailable, out.lostCount, out.lostReason, out.rejectedCount,
                out.rejectedReason, out.rejectedInstance.value, out.rejectedInstance.length, out.readStateMask,
                out.queryConditionChanges, receptionTime, &timestamp, QEL_TRUE, worker);
        }
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    return result;
}
