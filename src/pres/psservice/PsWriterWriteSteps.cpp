#include <string.h>

#include "pres/psservice/PsWriterI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

bool psStepsIsZeroGuid(const MIGRtpsGuid &guid)
{
    return guid.prefix.hostId == 0 && guid.prefix.appId == 0 && guid.prefix.instanceId == 0 && guid.objectId == 0;
}

/* 64-bit order of sequence numbers: high words signed, low words unsigned. */
bool psStepsLess(const REDASequenceNumber &a, const REDASequenceNumber &b)
{
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

} // namespace

const HUVA_WriterHistory_OriginalWriterInfo *
PRESPsWriter_resolveGroupIdentityI(PRESPsWriter *writer, HUVA_WriterHistory_OriginalWriterInfo *storage,
                                   const HUVA_WriterHistory_OriginalWriterInfo *identity)
{
    PRESPsGroupEntity *group = writer->head.entity != nullptr ? writer->head.entity->group : nullptr;
    if (group == nullptr || writer->presentation.access_scope != 2 || writer->qos.service.kind == 1) {
        return identity;
    }
    REDASequenceNumber &sn = group->groupSn;
    if (++sn.low == 0) {
        ++sn.high;
    }
    if (identity != nullptr && !psStepsIsZeroGuid(identity->guid)) {
        return identity;
    }
    if (identity != nullptr && !(identity->sn.high == -1 && identity->sn.low == 0xFFFFFFFFu)) {
        sn = identity->sn;
    }
    storage->guid.prefix.hostId = group->guidPrefix[0];
    storage->guid.prefix.appId = group->guidPrefix[1];
    storage->guid.prefix.instanceId = group->guidPrefix[2];
    storage->guid.objectId = group->objectId;
    storage->sn = sn;
    return storage;
}

void PRESPsWriter_remainingBlockingTimeI(QELNtpTime *remaining, const QELNtpTime *maxBlockingTime,
                                         const QELNtpTime *start, const QELNtpTime *now)
{
    if (maxBlockingTime->sec == QEL_NTP_TIME_SEC_MAX) {
        *remaining = WriterHistoryTime_infinite();
        return;
    }
    int64_t elapsed = 0;
    if (start->sec != QEL_NTP_TIME_SEC_MAX) {
        elapsed = WriterHistoryTime_toInt64(now) - WriterHistoryTime_toInt64(start);
    }
    /* A clock set back since the start counts no time: the hand-over waits at most max_blocking_time. */
    if (elapsed < 0) {
        elapsed = 0;
    }
    const int64_t left = WriterHistoryTime_toInt64(maxBlockingTime) - elapsed;
    *remaining = left > 0 ? WriterHistoryTime_fromInt64(left) : QELNtpTime QEL_NTP_TIME_ZERO_INITIALIZER;
}

bool PRESPsWriter_isTopicQuerySessionI(const PRESPsWriter *writer, int32_t session)
{
    /* The TopicQuery session is the last entry, after the channels' (one without channels). */
    if (!PRESPsService_writerTakesTopicQueriesI(writer)) {
        return false;
    }
    const int32_t channelSessions = writer->qos.channels.length > 0 ? writer->qos.channels.length : 1;
    return session >= channelSessions;
}

void PRESPsWriter_advanceWrittenSnsI(PRESPsWriter *writer, int32_t index)
{
    PRESPsWriterWriteState &write = writer->write;
    const HUVA_WriterHistory_Sample *sample = write.samples[index];
    const int32_t session = write.sessionIndexes[index];
    if (session >= 0 && session < write.sessionCount && psStepsLess(write.lastSns[session], sample->sn)) {
        write.lastSns[session] = sample->sn;
    }
    /* The reports of a blocked writer name the reader still missing the oldest sample the session keeps. */
    PRESPsWriterEnableState &enabled = writer->enabled;
    if (session >= 0 && session < enabled.channelEntryCount && enabled.channelEntries != nullptr) {
        enabled.channelEntries[session].firstAvailableSn = write.firstAvailableSns[index];
    }
    const REDASequenceNumber *second = PRESPsWriter_getSecondSnI(sample);
    if (psStepsLess(write.highestWrittenSn, *second)) {
        write.highestWrittenSn = *second;
    }
}

QELNtpTime PRESPsWriter_spinUntilI(PRESPsService *service, const QELNtpTime *from, const QELNtpTime *until)
{
    QELClock *clock = service->internalClock;
    QELNtpTime now = *from;
    while (clock != nullptr && WriterHistoryTime_compare(&now, until) <= 0) {
        clock->getTime(clock, &now);
        if (WriterHistoryTime_compare(&now, from) < 0) {
            break;
        }
    }
    return now;
}

void PRESPsWriter_throttleI(PRESPsService *service, PRESPsWriter *writer, REDACursor *cursor)
{
    const QELNtpTime interval = writer->enabled.sampleKeepDuration;
    REDACursor_finishReadWriteArea(cursor);
    QELClock *clock = service->internalClock;
    QELNtpTime now = {0, 0};
    clock->getTime(clock, &now);
    const QELNtpTime until = WriterHistoryTime_add(&now, &interval);
    PRESPsWriter_spinUntilI(service, &now, &until);
}

void PRESPsWriter_getUnackedCountsI(PRESPsWriter *writer, int32_t counts[2])
{
    static const int32_t kSlots[2] = {-1, PRES_WRITER_HISTORY_DRIVER_SESSION_MAX};
    counts[0] = 0;
    counts[1] = 0;
    if (writer->historyDriver != nullptr &&
        !PRESWriterHistoryDriver_getNonReclaimableCount(writer->historyDriver, counts, 2, kSlots)) {
        counts[0] = 0;
        counts[1] = 0;
    }
}

void PRESPsWriter_keyHashToHandleI(HUVA_WriterHistory_InstanceHandle *handle, const unsigned char *keyHash)
{
    memset(handle, 0, sizeof(*handle));
    handle->length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    if (keyHash == nullptr) {
        return;
    }
    /*
     * The history keeps handles as the octets of the key hash, in network order, whatever the host's: a given key
     * hash must name the instance the history computes for the same key.
     */
    memcpy(handle->keyHash, keyHash, sizeof(handle->keyHash));
}

QELBool PRESPsService_postEvent(PRESPsServiceEventListener *record, const QELNtpTime *time, const QELNtpTime *snooze,
                                const void *data)
{
    const PRESPsService *service = record->service;
    QELEventGenerator *generator =
        service != nullptr && service->facade != nullptr ? service->facade->eventGenerator : nullptr;
    if (generator == nullptr || record->listener.onEvent == nullptr) {
        return QEL_FALSE;
    }
    return generator->postEvent(generator, time, snooze, &record->listener, data, record->keyLength);
}

bool PRESPsWriter_hasAddOutputsI(const PRESPsWriter *writer, int32_t entries)
{
    const PRESPsWriterWriteState &write = writer->write;
    return write.samples != nullptr && write.sessionIndexes != nullptr && write.firstAvailableSns != nullptr &&
           write.secondSns != nullptr && entries <= write.sessionCount;
}
