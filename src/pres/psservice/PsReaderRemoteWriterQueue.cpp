#include <string.h>

#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/readerqueue/CollatorQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

QELNtpTime psRwqNow(const PRESPsService *service)
{
    QELNtpTime now = {0, 0};
    if (service->internalClock != nullptr) {
        service->internalClock->getTime(service->internalClock, &now);
    }
    return now;
}

/* The sample's stamp in the core's time form, the current time when it carries none. */
QELNtpTime psRwqReceptionTimestamp(const PRESPsReaderWriteTime &stamp, const QELNtpTime &now)
{
    if (stamp.sec == -1 && stamp.nanosec == 0) {
        return now;
    }
    QELNtpTime time = {0, 0};
    PRESPsReader_toNtpTime(&time, stamp.sec, stamp.nanosec);
    return time;
}

/* Stores an injected sample as the writer's in a keyed queue. */
QELBool psRwqNewDataKeyed(PRESCstReaderCollator *collator, PRESReaderQueueNotification *note,
                          PRESCstReaderCollatorRemoteWriterQueue *writer, const PRESPsReaderRemoteWriterSample &in,
                          const QELNtpTime &reception, const QELNtpTime &now, uint32_t *mask, uint32_t *changes,
                          REDAWorker *worker)
{
    PRESCstReaderCollatorLocalData local = {};
    local.instanceState = in.kind; /* 1 dispose, 2 unregister, 3 both */
    local.sample = in.sample;
    local.originalWriterSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    local.relatedSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    local.sn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    local.sourceSeconds = in.sourceTimestamp.sec;
    local.sourceNanoseconds = in.sourceTimestamp.nanosec;
    if (in.instanceHandle.isValid != 0) {
        memcpy(local.keyHash.value, in.instanceHandle.value, sizeof(local.keyHash.value));
        local.keyHash.length =
            in.instanceHandle.length < 0 || in.instanceHandle.length > 16 ? 16u : (uint32_t)in.instanceHandle.length;
        local.keyHash.kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
    }
    REDASequenceNumber first = {0, 0};
    PRESCstReaderCollator_getRemoteWriterQueueFirstRelevantSn(collator, &first, writer);
    const REDASequenceNumber next = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&first) + 1);
    QELBool dataAvailable = QEL_FALSE;
    int32_t lostCount = 0;
    int32_t lostReason = 0;
    int32_t rejectedCount = 0;
    int32_t rejectedReason = 0;
    PRESCstReaderCollatorKeyHash rejected = {};
    uint32_t inlineQos = 0;
    const QELBool stored = PRESCstReaderCollator_newData(
        collator, &dataAvailable, &lostCount, &lostReason, &rejectedCount, &rejectedReason, &rejected, &inlineQos,
        writer, &first, &next, QEL_TRUE, nullptr, &local, nullptr, 0, -1, &reception, &now, mask, changes, worker);
    PRESReaderQueueNotification_add(note, dataAvailable, lostCount + (stored ? 0 : 1), lostReason, rejectedCount,
                                    rejectedReason, rejected.value, rejected.length, *mask, changes);
    return stored;
}

/* Stores an injected sample as the writer's in a keyless queue. */
QELBool psRwqNewDataKeyless(PRESPsReaderQueue *queue, PRESReaderQueueNotification *note,
                            PRESPsReaderQueueRemoteWriterQueue *writer, const PRESPsReaderRemoteWriterSample &in,
                            const QELNtpTime &reception, const QELNtpTime &now, uint32_t *mask, uint32_t *changes,
                            REDAWorker *worker)
{
    PRESPsReaderQueueLocalSample local = {};
    local.data = in.sample;
    local.sourceTime.sec = in.sourceTimestamp.sec;
    local.sourceTime.frac = in.sourceTimestamp.nanosec;
    local.sn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    local.originalWriterSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    local.relatedOriginalWriterSn = REDASequenceNumber{-1, 0xFFFFFFFFu};
    local.statusFlags = (uint32_t)in.kind; /* 0x1 disposed, 0x2 unregistered */
    REDASequenceNumber first = writer->firstRelevantSn;
    const REDASequenceNumber next = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&first) + 1);
    QELBool dataAvailable = QEL_FALSE;
    int32_t lostCount = 0;
    int32_t lostReason = 0;
    int32_t rejectedCount = 0;
    int32_t rejectedReason = 0;
    uint32_t inlineQos = 0;
    const QELBool stored =
        PRESPsReaderQueue_newData(queue, &dataAvailable, &lostCount, &lostReason, &rejectedCount, &rejectedReason,
                                  &inlineQos, writer, &first, &next, QEL_TRUE, nullptr, &local, nullptr, 0, -1,
                                  &reception, &now, mask, (PRESReaderQueueQueryConditionChanges *)changes, worker);
    static const unsigned char nil[16] = {};
    PRESReaderQueueNotification_add(note, dataAvailable, lostCount + (stored ? 0 : 1), lostReason, rejectedCount,
                                    rejectedReason, nil, 16, *mask, changes);
    return stored;
}

} // namespace

void PRESPsReader_toNtpTime(QELNtpTime *out, int32_t sec, uint32_t nanosec)
{
    out->sec = sec;
    out->frac = (uint32_t)(((uint64_t)nanosec * 0x89705F41ull) >> 29);
}

QELBool PRESPsReader_addRemoteWriterQueue(PRESLocalEndpoint *reader, const MIGRtpsGuid *writerGuid,
                                          const PRESPsReaderQueueRemoteWriterSettings *property, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    const MIGRtpsGuid zero = {};
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    void *made = nullptr;
    if (area->enabled.collator != nullptr) {
        const PRESCstReaderCollatorEntityName name = {nullptr, property != nullptr ? property->roleName : nullptr};
        int32_t reason = 0;
        REDASequenceNumber first = {0, 0};
        made = PRESCstReaderCollator_getRemoteWriterQueue(
            area->enabled.collator, &reason, &first, writerGuid, writerGuid, &zero,
            property != nullptr ? &property->lifespan : &infinite, 0, 0, &name,
            PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, nullptr,
            property != nullptr ? property->autopurgeVirtualGuid : QEL_FALSE, 0, QEL_FALSE);
    } else if (area->enabled.queue != nullptr) {
        PRESPsReaderQueueRemoteWriterSettings settings = {};
        if (property != nullptr) {
            settings = *property;
        } else {
            settings.lifespan = infinite;
        }
        settings.remoteWriterGuid = *writerGuid;
        settings.virtualWriterGuid = *writerGuid;
        settings.secondVirtualWriterGuid = zero;
        int32_t reason = 0;
        REDASequenceNumber first = {0, 0};
        made = PRESPsReaderQueue_getRemoteWriterQueue(area->enabled.queue, &reason, &first, &settings, QEL_FALSE);
    }
    if (made == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "remote writer queue");
    }
    REDACursor_finish(cursor);
    return made != nullptr ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsReader_remoteWriterQueueExists(PRESLocalEndpoint *reader, const MIGRtpsGuid *writerGuid,
                                             REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    const bool exists = area->enabled.collator != nullptr
                            ? PRESCstReaderCollator_findRemoteWriterQueue(area->enabled.collator, writerGuid) != nullptr
                            : area->enabled.queue != nullptr &&
                                  PRESPsReaderQueue_findRemoteWriterQueue(area->enabled.queue, writerGuid) != nullptr;
    REDACursor_finish(cursor);
    return exists ? QEL_TRUE : QEL_FALSE;
}

int32_t PRESPsReader_deleteRemoteWriterQueue(PRESLocalEndpoint *reader, const MIGRtpsGuid *writerGuid,
                                             REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return PRES_PS_SERVICE_RETCODE_ERROR;
    }
    const QELNtpTime now = psRwqNow((PRESPsService *)reader->service);
    uint32_t mask = 0;
    bool found = false;
    if (area->enabled.collator != nullptr) {
        PRESCstReaderCollatorRemoteWriterQueue *writer =
            PRESCstReaderCollator_findRemoteWriterQueue(area->enabled.collator, writerGuid);
        if (writer != nullptr) {
            found = true;
            uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
            PRESCstReaderCollator_returnRemoteWriterQueue(area->enabled.collator, writer, &mask, changes, &now, &now,
                                                          QEL_FALSE);
        }
    } else if (area->enabled.queue != nullptr) {
        PRESPsReaderQueueRemoteWriterQueue *writer =
            PRESPsReaderQueue_findRemoteWriterQueue(area->enabled.queue, writerGuid);
        if (writer != nullptr) {
            found = true;
            PRESPsReaderQueue_returnRemoteWriterQueue(area->enabled.queue, writer, &mask, nullptr, &now, &now);
        }
    }
    if (!found) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GET_s, "remote writer queue");
    }
    REDACursor_finish(cursor);
    return found ? PRES_PS_SERVICE_RETCODE_OK : PRES_PS_SERVICE_RETCODE_CONDITIONS_ATTACHED;
}

QELBool PRESPsReader_deleteAllRemoteWriterQueues(PRESLocalEndpoint *reader, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    const QELBool ok =
        area->enabled.collator != nullptr ? PRESCstReaderCollator_returnAllRemoteWriterQueues(area->enabled.collator)
        : area->enabled.queue != nullptr  ? PRESPsReaderQueue_returnAllRemoteWriterQueues(area->enabled.queue)
                                          : QEL_TRUE;
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, "remote writer queues");
    }
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

QELBool PRESPsReader_addSampleToRemoteWriterQueue(PRESLocalEndpoint *reader,
                                                  const PRESPsReaderRemoteWriterSample *sample,
                                                  const MIGRtpsGuid *writerGuid, REDAWorker *worker)
{
    PRESPsService *service = (PRESPsService *)reader->service;
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    /*
     * An injected sample is the application's own, never serialized: a content-filtered reader judges it with the
     * filter's plain evaluation, and one it refuses is accepted and not stored, as a received one would be.
     */
    const PRESPsReaderContentFilter *filter = (const PRESPsReaderContentFilter *)area->contentFilterPolicy;
    if (filter != nullptr && sample->kind == 0 && sample->sample != nullptr && filter->policy.evaluate != nullptr &&
        !filter->policy.evaluate(filter->policy.filterObject, filter->policy.compiledFilter, sample->sample, nullptr)) {
        REDACursor_finish(cursor);
        return QEL_TRUE;
    }
    const QELNtpTime now = psRwqNow(service);
    const QELNtpTime reception = psRwqReceptionTimestamp(sample->sourceTimestamp, now);
    uint32_t mask = PRESPsReader_getQueueReadStateMaskI(area->enabled.queue, area->enabled.collator);
    uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
    REDAInlineList list;
    REDAInlineList_init(&list);
    QELBool stored = QEL_FALSE;
    PRESReaderQueueNotification *note = nullptr;
    if (area->enabled.collator != nullptr) {
        PRESCstReaderCollator *collator = area->enabled.collator;
        PRESCstReaderCollatorRemoteWriterQueue *writer =
            PRESCstReaderCollator_findRemoteWriterQueue(collator, writerGuid);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "cstRemoteWriterQueue");
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        note = &collator->notification;
        if (note->node.list == nullptr) {
            PRESReaderQueueNotification_reset(note, collator);
        }
        PRESReaderQueueNotification_assertInList(note, &list);
        stored = psRwqNewDataKeyed(collator, note, writer, *sample, reception, now, &mask, changes, worker);
    } else if (area->enabled.queue != nullptr) {
        PRESPsReaderQueue *queue = area->enabled.queue;
        PRESPsReaderQueueRemoteWriterQueue *writer = PRESPsReaderQueue_findRemoteWriterQueue(queue, writerGuid);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "psRemoteWriterQueue");
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        note = &queue->notification;
        if (note->node.list == nullptr) {
            PRESReaderQueueNotification_reset(note, queue);
        }
        PRESReaderQueueNotification_assertInList(note, &list);
        stored = psRwqNewDataKeyless(queue, note, writer, *sample, reception, now, &mask, changes, worker);
    }
    REDACursor_clearReadWriteAreaOwner(cursor);
    if (!PRESPsService_notifyReaderQueueChanges(service, &list, &reception, &now, QEL_TRUE, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "notify reader queue changes");
    }
    REDACursor_finish(cursor);
    return stored;
}
