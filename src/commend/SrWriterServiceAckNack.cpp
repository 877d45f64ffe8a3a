#include <string.h>

#include "commend/SrWriterServiceReadersI.h"
#include "event/JobDispatcher.h"
#include "mig/AppAck.h"
#include "mig/Rtps.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const char kMethod[] = "COMMENDSrWriterService_onSubmessage";

/* The submessage header and the two entity ids the interpreter read before the body. */
const int32_t kCountedOverhead = 20;

bool isZeroSn(const REDASequenceNumber *sn)
{
    return sn->high == 0 && sn->low == 0;
}

/* now - since is below limit; an infinite since counts as no time elapsed. */
bool withinDuration(const QELNtpTime *now, const QELNtpTime *since, const QELNtpTime *limit)
{
    QELNtpTime elapsed = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (since->sec != QEL_NTP_TIME_SEC_MAX) {
        elapsed = QELEvent_subtractTime(now, since);
    }
    return QELEvent_compareTime(&elapsed, limit) < 0;
}

/* A count is newer when (last - count), taken as unsigned, is at or above 2^31. */
bool isNewerCount(int32_t last, int32_t count)
{
    return (uint32_t)last - (uint32_t)count >= 0x80000000u;
}

/* What the handling of one submessage holds: its cursors, records and the answer's parameters. */
struct Reception {
    COMMENDSrWriterService *self = nullptr;
    REDAWorker *worker = nullptr;
    const QELNtpTime *now = nullptr;
    MIGInterpreterContext *submessage = nullptr;
    const REDAWeakReference *readerWR = nullptr;
    REDAWeakReference *destinations = nullptr;
    TableCursor readers;
    TableCursor writers;
    TableCursor groups;
    TableCursor locators;
    const COMMENDSrWriterServiceRemoteReaderKey *readerKey = nullptr;
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO = nullptr;
    COMMENDSrWriterServiceRemoteReaderRW *readerRW = nullptr;
    uint32_t writerObjectId = 0;
    const COMMENDSrLocalWriterRO *writerRO = nullptr;
    COMMENDSrLocalWriterRW *writerRW = nullptr;
    int32_t heartbeatKind = MIG_GENERATOR_HEARTBEAT_KIND_NORMAL;

    bool swap() const { return (submessage->submessageFlags & MIG_RTPS_FLAG_E) == 0; }
    const void *writerReference() const { return &writerRO->base.presentationKey; }
    /* The reader's unicast destinations, copied into the worker's array. */
    int32_t unicastDestinations()
    {
        int32_t n = readerRW->unicastLocatorCount;
        if (n > self->destinationsPerWorker) {
            n = self->destinationsPerWorker;
        }
        for (int32_t i = 0; i < n; ++i) {
            destinations[i] = readerRW->unicastDestinationWR[i];
        }
        return n;
    }
};

bool readCount(Reception *rx, const unsigned char **cursor, int32_t *countOut)
{
    const int32_t used = (int32_t)(*cursor - rx->submessage->body);
    if (rx->submessage->submessageLength - used < 4) {
        return false;
    }
    *countOut = (int32_t)MIGRtps_read32(*cursor, !rx->swap());
    *cursor += 4;
    return true;
}

bool beginToReader(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    if (!MIGGenerator_beginMessage(rx->self->facade->generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr,
                                   rx->destinations, rx->unicastDestinations(), w->transportPriority,
                                   &w->interceptorHandleLists, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return false;
    }
    MIGInterceptorHandleList_addRemoteEndpoint(&w->interceptorHandleLists, &rx->readerRW->interceptorHandles);
    return true;
}

bool finishMessage(Reception *rx)
{
    if (!MIGGenerator_finishMessage(rx->self->facade->generator, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return false;
    }
    return true;
}

/* A message begun and failed part-way is not sent: the next beginMessage starts the worker's message afresh. */
void abandonMessage(Reception *) {}

bool countHeartbeatSent(Reception *rx)
{
    countHeartbeat(rx->writerRW, rx->readerRW);
    return COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(kHeartbeatBytes, rx->self, rx->readerRW,
                                                                            COMMEND_SR_STATS_HEARTBEAT,
                                                                            rx->locators.cursor, rx->worker) != 0;
}

bool postLateJoinerHeartbeat(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    COMMENDSrWriterHeartbeatEventData data;
    memset(&data, 0, sizeof(data));
    data.writer = w->selfReference;
    data.eventEpoch = w->eventEpoch;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime at = QELEvent_addTimeSaturated(rx->now, &w->lateJoinerHeartbeatPeriod);
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELEventGenerator *events = rx->self->facade->eventGenerator;
    if (!events->postEvent(events, &at, &snooze, &rx->self->sendLateJoinerHeartbeatListener.base, storage,
                           (int32_t)sizeof(data))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_s, "event late joiner heartbeat");
        return false;
    }
    w->lateJoinerHeartbeatScheduled = QEL_TRUE;
    return true;
}

/*
 * ACKNACK step 7 for a reader that is not a late joiner: a GAP up to where
 * the writer starts for it and a final HEARTBEAT, in one message.
 */
bool answerReaderBehindStart(Reception *rx, const REDASequenceNumber *lead, const REDASequenceNumber *highest,
                             const REDASequenceNumber *virtualHighest)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    COMMENDSrWriterServiceRemoteReaderRW *r = rx->readerRW;
    const REDASequenceNumber one = {0, 1};
    const REDASequenceNumber gapStart = isZeroSn(lead) ? one : *lead;
    MIGRtpsBitmap gapList;
    memset(&gapList, 0, sizeof(gapList));
    gapList.lead = r->lowestUnackedSn;
    r->lateJoinerHeartbeatPending = QEL_FALSE;
    if (!beginToReader(rx)) {
        return false;
    }
    const MIGRtpsGuid to = guidOfKey(rx->readerKey);
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_SENDS_PREEMPTIVE_GAP_sduxxxxx, kMethod, rx->now->sec, rx->now->frac,
            rx->writerObjectId, to.prefix.hostId, to.prefix.appId, to.prefix.instanceId, to.objectId);
    MIGGenerator *generator = rx->self->facade->generator;
    int32_t gapSize = 0;
    if (!MIGGenerator_addGap(generator, &gapSize, 0, &to, rx->writerObjectId, &gapStart, &gapList, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "GAP");
        abandonMessage(rx);
        return false;
    }
    if (!COMMENDSrWriterService_addUnsentGapToRR(rx->self, nullptr, rx->readerKey, w, &to, r, rx->locators.cursor,
                                                 rx->now, rx->worker)) {
        abandonMessage(rx);
        return false;
    }
    ++w->heartbeatEpoch;
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_SENDS_RESPONSE_HB_sduxdududu, kMethod, rx->now->sec, rx->now->frac,
            rx->writerObjectId, w->firstSn.high, w->firstSn.low, highest->high, highest->low, w->heartbeatEpoch);
    if (!MIGGenerator_addHeartbeat(generator, MIG_RTPS_HEARTBEAT_FLAG_F, &to, rx->writerObjectId, &w->firstSn, highest,
                                   &w->firstVirtualSn, virtualHighest, w->heartbeatEpoch, rx->heartbeatKind,
                                   rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
        abandonMessage(rx);
        return false;
    }
    if (!finishMessage(rx) || !countHeartbeatSent(rx)) {
        return false;
    }
    countPair(COMMENDStatistics_counters(&w->statisticsBlock), 12, (uint64_t)gapSize);
    countPair(r->statisticsBlock.counters, 12, (uint64_t)gapSize);
    return COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
               (uint32_t)gapSize, rx->self, r, COMMEND_SR_STATS_GAP, rx->locators.cursor, rx->worker) != 0;
}

/* A time t scaled by p percent: (t x p x 655) / 65536 over the 64-bit 32.32 value, in 16-bit limbs. */
QELNtpTime scaleByPercent(const QELNtpTime *t, int32_t percent)
{
    const uint64_t value = ((uint64_t)(uint32_t)t->sec << 32) | t->frac;
    const uint64_t factor = (uint64_t)(uint32_t)percent * 655u;
    /* value x factor / 65536, keeping the low 64 bits of the quotient: limb by limb. */
    uint64_t limbs[4] = {value & 0xFFFFu, (value >> 16) & 0xFFFFu, (value >> 32) & 0xFFFFu, value >> 48};
    uint64_t product[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        const uint64_t f[2] = {factor & 0xFFFFu, (factor >> 16) & 0xFFFFu};
        for (int j = 0; j < 2; ++j) {
            const uint64_t sum = product[i + j] + limbs[i] * f[j] + carry;
            product[i + j] = sum & 0xFFFFu;
            carry = sum >> 16;
        }
        for (int k = i + 2; carry != 0 && k < 6; ++k) {
            const uint64_t sum = product[k] + carry;
            product[k] = sum & 0xFFFFu;
            carry = sum >> 16;
        }
    }
    const uint64_t quotient = product[1] | (product[2] << 16) | (product[3] << 32) | (product[4] << 48);
    /*
     * Past the last representable second the result is the largest time, which the caller's maximum then bounds:
     * the low bits alone (a keep duration of months grown by the largest factor) made a negative keep duration.
     */
    if (product[5] != 0 || (quotient >> 63) != 0) {
        return QELNtpTime{QEL_NTP_TIME_SEC_MAX, 0xFFFFFFFFu};
    }
    QELNtpTime result = {(int32_t)(uint32_t)(quotient >> 32), (uint32_t)quotient};
    return result;
}

/* NACK handling step 1: a writer whose readers do not acknowledge keeps its samples longer when they NACK. */
bool adaptKeepDuration(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    if (!w->enableAdaptiveSampleKeepDuration || w->positiveAcksDisabledReaderCount == 0 ||
        rx->readerRW->lateJoinerHeartbeatPending ||
        QELEvent_compareTime(rx->now, &w->nextKeepDurationAdjustTime) <= 0) {
        return true;
    }
    w->noKeepDurationDecreaseUntil = QELEvent_addTimeSaturated(rx->now, &w->minSampleKeepDuration);
    w->nextKeepDurationAdjustTime = QELEvent_addTimeSaturated(rx->now, &w->keepDurationAdjustPeriod);
    if (QELEvent_compareTime(&w->sampleKeepDuration, &w->maxSampleKeepDuration) > 0) {
        return true;
    }
    w->sampleKeepDuration = scaleByPercent(&w->sampleKeepDuration, w->increaseSampleKeepDurationFactor);
    if (QELEvent_compareTime(&w->sampleKeepDuration, &w->maxSampleKeepDuration) > 0) {
        w->sampleKeepDuration = w->maxSampleKeepDuration;
    }
    COMMENDWriterSampleListener *listener = w->sampleListener;
    if (listener->onKeepDurationChange == nullptr) {
        return true;
    }
    COMMENDWriterSampleListenerOnKeepDurationChangeFcn change = listener->onKeepDurationChange;
    if (!change(listener, rx->writerReference(), &w->sampleKeepDuration, rx->now, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onKeepDurationChange");
        return false;
    }
    return true;
}

/* An inactive reader that made progress is active again. */
void activate(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    rx->readerRW->flags |= COMMEND_SR_READER_FLAG_ACTIVE;
    --w->inactiveRemoteReaderCount;
    ++w->activeRemoteReaderCount;
}

void callReaderActive(Reception *rx)
{
    COMMENDWriterActivityListener *listener = rx->writerRW->activityListener;
    if (listener->onRemoteReaderActive != nullptr) {
        COMMENDWriterActivityListenerOnRemoteReaderActiveFcn active = listener->onRemoteReaderActive;
        active(listener, rx->readerRO, rx->worker);
    }
}

void callFirstUnackedSnChange(Reception *rx, REDASequenceNumber *virtualSn, int32_t perReader,
                              const REDASequenceNumber *sn)
{
    COMMENDWriterSampleListener *listener = rx->writerRW->sampleListener;
    if (listener->onFirstUnackedSnChange == nullptr) {
        return;
    }
    COMMENDWriterSampleListenerOnFirstUnackedSnChangeFcn change = listener->onFirstUnackedSnChange;
    change(listener, virtualSn, rx->writerReference(), rx->readerRO->virtualGuid, perReader, sn, rx->worker);
}

/*
 * Acknowledgement-path recomputation of the writer's first unacknowledged
 * SN once no reader is counted at or behind it.
 */
void recomputeFirstUnacked(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    const REDASequenceNumber first = w->firstUnackedSn;
    REDASequenceNumber minimum = nextSn(&w->lastSn);
    int32_t atMinimum = 0;
    bool haveJoiner = false;
    REDASequenceNumber joiner = {0, 0};
    bool haveTarget = false;
    REDASequenceNumber target = {0, 0};
    COMMENDSrWriterServicePendingReaderIterator iterator;
    COMMENDSrWriterServicePendingReaderIterator_init(&iterator, w);
    for (COMMENDSrWriterServiceRemoteReaderRW *reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator);
         reader != nullptr; reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
        const COMMENDSrWriterServiceRemoteReaderRO *ro = (const COMMENDSrWriterServiceRemoteReaderRO *)reader->roPtr;
        if ((reader->flags & COMMEND_SR_READER_FLAG_ACTIVE) == 0 || (ro != nullptr && ro->positiveAcksDisabled)) {
            continue;
        }
        const int cmp = REDASequenceNumber_compare(&reader->lowestUnackedSn, &minimum);
        if (cmp < 0) {
            minimum = reader->lowestUnackedSn;
            atMinimum = 1;
            const COMMENDSrWriterServiceRemoteReaderKey *key =
                (const COMMENDSrWriterServiceRemoteReaderKey *)reader->keyPtr;
            if (key != nullptr) {
                memcpy(w->statisticsBlock.firstUnackedReaderGuid, key->remoteGuid, sizeof(key->remoteGuid));
            }
        } else if (cmp == 0) {
            ++atMinimum;
        }
        const bool targetKnown =
            !(reader->lateJoinerTargetSn.high == -1 && reader->lateJoinerTargetSn.low == 0xFFFFFFFFu);
        /* A late joiner without a target holds it at its own, as the full recomputation has it. */
        if ((reader->lateJoinerWaitByTime || !targetKnown) &&
            (!haveJoiner || REDASequenceNumber_compare(&reader->lowestUnackedSn, &joiner) < 0)) {
            joiner = reader->lowestUnackedSn;
            haveJoiner = true;
        }
        if (targetKnown && (!haveTarget || REDASequenceNumber_compare(&reader->lateJoinerTargetSn, &target) < 0)) {
            target = reader->lateJoinerTargetSn;
            haveTarget = true;
        }
    }
    if (REDASequenceNumber_compare(&first, &minimum) < 0 && haveJoiner &&
        REDASequenceNumber_compare(&minimum, &joiner) < 0) {
        /* Late joiners that have not caught up hold the first unacknowledged SN down. */
        const REDASequenceNumber held =
            haveTarget && REDASequenceNumber_compare(&target, &joiner) < 0 ? target : joiner;
        int32_t behind = 0;
        int32_t at = 0;
        COMMENDSrWriterServicePendingReaderIterator_init(&iterator, w);
        for (COMMENDSrWriterServiceRemoteReaderRW *reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator);
             reader != nullptr; reader = COMMENDSrWriterServicePendingReaderIterator_next(&iterator)) {
            if ((reader->flags & COMMEND_SR_READER_FLAG_ACTIVE) == 0) {
                continue;
            }
            const int cmp = REDASequenceNumber_compare(&reader->lowestUnackedSn, &held);
            behind += cmp < 0 ? 1 : 0;
            at += cmp == 0 ? 1 : 0;
        }
        w->firstUnackedSn = held;
        w->remoteReadersAtLowestCount = at;
        w->remoteReadersBehindCount = behind;
        return;
    }
    w->firstUnackedSn = minimum;
    w->remoteReadersAtLowestCount = atMinimum;
    w->remoteReadersBehindCount = 0;
}

/* ACKNACK step 10, the positive acknowledgement of a reader; false stops the handling. */
bool acknowledge(Reception *rx, const REDASequenceNumber *lead, bool progress, bool wasPending)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    COMMENDSrWriterServiceRemoteReaderRW *r = rx->readerRW;
    const bool active = (r->flags & COMMEND_SR_READER_FLAG_ACTIVE) != 0;
    int before = signOf(REDASequenceNumber_compare(&r->lowestUnackedSn, &w->firstUnackedSn));
    if (!COMMENDSrWriterService_updateLowestUnackSn(nullptr, nullptr, rx->writerRO->pushOnWrite, w, rx->locators.cursor,
                                                    rx->readerRO, r, lead)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updateLowestUnackSn");
        return false;
    }
    resetBitmap(&r->nackBitmap, &r->lowestUnackedSn);
    if (!r->lateJoinerWaitByTime && REDASequenceNumber_compare(&r->lateJoinerTargetSn, &r->lowestUnackedSn) < 0) {
        r->lateJoinerTargetSn.high = -1;
        r->lateJoinerTargetSn.low = 0xFFFFFFFFu;
        r->lateJoinerWaitByTime = QEL_TRUE;
    }
    const int after = signOf(REDASequenceNumber_compare(&r->lowestUnackedSn, &w->firstUnackedSn));
    bool stillPending = wasPending;
    if (wasPending && before == after && active && !isPending(r)) {
        /* Taken off the pending list: no longer counted where it stood. */
        if (before == 0) {
            --w->remoteReadersAtLowestCount;
        } else if (before < 0) {
            --w->remoteReadersBehindCount;
        }
        stillPending = false;
    }
    /* A reader the update took off the pending list is counted nowhere, whatever it acknowledged. */
    const bool listed = isPending(r);
    if (progress && !active) {
        activate(rx);
        if (!listed) {
            stillPending = false;
        } else if (wasPending) {
            countReaderAt(w, before);
        }
        callReaderActive(rx);
    }
    if (w->activeRemoteReaderCount == 0) {
        return false;
    }
    if (r->behindStart && after >= 0) {
        r->behindStart = QEL_FALSE;
    }
    if (stillPending) {
        const bool others = w->positiveAcksDisabledReaderCount != w->activeRemoteReaderCount;
        if (before < 0) {
            if (others && w->remoteReadersBehindCount == 0) {
                QEL_LOG(QEL_LOG_LEVEL_REMOTE, COMMEND_LOG_FAILURE_s,
                        "ACK ignored: number of active RR is > 1, but sum of RR behind is 0");
                return false;
            }
            if (after > 0) {
                --w->remoteReadersBehindCount;
            } else if (after == 0) {
                --w->remoteReadersBehindCount;
                w->remoteReadersAtLowestCount += listed ? 1 : 0;
            }
        } else if (before == 0) {
            if (others && w->remoteReadersAtLowestCount == 0) {
                QEL_LOG(QEL_LOG_LEVEL_REMOTE, COMMEND_LOG_FAILURE_s,
                        "ACK ignored: number of active RR is > 1, but sum of RR at is 0");
                return false;
            }
            if (after > 0) {
                --w->remoteReadersAtLowestCount;
            } else if (after < 0) {
                --w->remoteReadersAtLowestCount;
                w->remoteReadersBehindCount += listed ? 1 : 0;
            }
        } else if (listed) {
            countReaderAt(w, after);
        }
    }
    if (w->remoteReadersBehindCount == 0 && w->remoteReadersAtLowestCount == 0) {
        recomputeFirstUnacked(rx);
        callFirstUnackedSnChange(rx, &w->firstUnackedVirtualSn, 0, &w->firstUnackedSn);
        w->statisticsBlock.firstUnackedSn = w->firstUnackedSn;
    } else if (rx->readerRO->hasVirtualGuid == 1) {
        REDASequenceNumber scratch = {0, 0};
        callFirstUnackedSnChange(rx, &scratch, 1, &r->lowestUnackedSn);
    }
    return true;
}

bool gotoGroup(Reception *rx, int32_t i, COMMENDSrGroupRW **groupOut)
{
    if (!REDACursor_gotoWeakReference(rx->groups.cursor, nullptr, &rx->readerRW->groupWR[i])) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_GROUP_TABLE_NAME);
        return false;
    }
    *groupOut = (COMMENDSrGroupRW *)rx->groups.modify(COMMEND_SR_GROUP_TABLE_NAME);
    return *groupOut != nullptr;
}

/* The received bitmap merged into a kept one: a lower received lead takes its place and keeps the old bits. */
void mergeInto(MIGRtpsBitmap *kept, const MIGRtpsBitmap *received)
{
    if (REDASequenceNumber_compare(&received->lead, &kept->lead) < 0) {
        MIGRtpsBitmap old = *kept;
        MIGRtpsBitmap_copyResized(kept, received, MIG_RTPS_BITMAP_BITS_MAX);
        MIGRtpsBitmap_merge(kept, &old);
    } else {
        MIGRtpsBitmap_merge(kept, received);
    }
}

/* NACK handling step 5 for a reader with multicast groups. */
bool collectIntoGroups(Reception *rx, const MIGRtpsBitmap *received)
{
    const int32_t threshold = rx->writerRW->multicastRepairThreshold;
    for (int32_t i = 0; i < rx->readerRW->groupCount; ++i) {
        COMMENDSrGroupRW *group = nullptr;
        if (!gotoGroup(rx, i, &group)) {
            return false;
        }
        group->flags |= COMMEND_SR_GROUP_FLAG_NACK_PENDING;
        const bool firstTime = REDAWeakReference_compare(&group->firstRequester, &kEmptyReference) == 0;
        if (firstTime) {
            MIGRtpsBitmap_copyResized(&group->nackBitmap, received, MIG_RTPS_BITMAP_BITS_MAX);
            group->firstRequester = *rx->readerWR;
            if (threshold == 1) {
                group->flags |= COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST;
            } else if (threshold > 2 && group->requesters != nullptr) {
                group->requesters[0] = *rx->readerWR;
                group->requesterCount = 1;
            }
        } else if (REDAWeakReference_compare(&group->firstRequester, rx->readerWR) == 0 && threshold < 3) {
            if (REDASequenceNumber_compare(&received->lead, &group->nackBitmap.lead) < 0) {
                MIGRtpsBitmap_copyResized(&group->nackBitmap, received, MIG_RTPS_BITMAP_BITS_MAX);
            } else {
                MIGRtpsBitmap_merge(&group->nackBitmap, received);
            }
        } else {
            mergeInto(&group->nackBitmap, received);
            if ((group->flags & COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST) == 0) {
                if (threshold < 3) {
                    group->flags |= COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST;
                } else {
                    bool listed = false;
                    for (int32_t k = 0; k < group->requesterCount && !listed; ++k) {
                        listed = REDAWeakReference_compare(&group->requesters[k], rx->readerWR) == 0;
                    }
                    if (!listed) {
                        if (group->requesterCount >= threshold - 1) {
                            group->flags |= COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST;
                        } else if (group->requesters != nullptr) {
                            group->requesters[group->requesterCount++] = *rx->readerWR;
                        }
                    }
                }
            }
        }
        rx->groups.release();
    }
    return true;
}

void resetGroup(COMMENDSrGroupRW *group, const REDASequenceNumber *lead)
{
    resetBitmap(&group->nackBitmap, lead);
    group->flags &= ~(COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST | COMMEND_SR_GROUP_FLAG_NACK_PENDING);
    group->firstRequester = kEmptyReference;
    group->requesterCount = 0;
}

/* NACK handling step 7: the repair on this thread. */
bool answerNow(Reception *rx, const MIGRtpsBitmap *received, bool pureNack, const REDASequenceNumber *highest,
               const REDASequenceNumber *virtualHighest)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    COMMENDSrWriterServiceRemoteReaderRW *r = rx->readerRW;
    MIGRtpsBitmap repair;
    bool pending = false;
    bool multicast = false;
    REDAWeakReference multicastDestinations[COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX];
    for (REDAWeakReference &destination : multicastDestinations) {
        destination = kEmptyReference;
    }
    if (r->groupCount < 1) {
        if (pureNack) {
            repair = *received;
        } else {
            repair = r->nackBitmap;
            pending = (r->flags & COMMEND_SR_READER_FLAG_NACK_PENDING) != 0;
            resetBitmap(&r->nackBitmap, &r->lowestUnackedSn);
        }
        r->flags &= ~COMMEND_SR_READER_FLAG_NACK_PENDING;
    } else {
        for (int32_t i = 0; i < r->groupCount; ++i) {
            COMMENDSrGroupRW *group = nullptr;
            if (!gotoGroup(rx, i, &group)) {
                return false;
            }
            if (i == 0) {
                repair = group->nackBitmap;
            } else {
                MIGRtpsBitmap_merge(&repair, &group->nackBitmap);
            }
            pending = pending || (group->flags & COMMEND_SR_GROUP_FLAG_NACK_PENDING) != 0;
            if ((group->flags & COMMEND_SR_GROUP_FLAG_ANSWER_ON_MULTICAST) != 0) {
                const COMMENDSrGroupKey *key = (const COMMENDSrGroupKey *)REDACursor_getKey(rx->groups.cursor);
                multicastDestinations[i] = key->destination;
                group->lastMulticastTime = *rx->now;
                multicast = true;
            }
            resetGroup(group, &w->firstUnackedSn);
            rx->groups.release();
        }
    }
    REDASequenceNumber first = {0, 0};
    if (!MIGRtpsBitmap_findFirstBit(&repair, &first, QEL_TRUE)) {
        first = endOfSet(&repair);
    }
    if (REDASequenceNumber_compare(&first, &w->lastSn) > 0 && !pending) {
        return true;
    }
    MIGRtpsBitmap_shiftLead(&repair, &first);
    MIGRtpsBitmap_truncateAfter(&repair, &w->lastSn);
    MIGRtpsBitmap_invert(&repair);
    MIGRtpsBitmap_trimTrailingOnes(&repair);
    if (!COMMENDSrWriterService_sendSyncRepairData(rx->self, multicast, pending, highest, &repair, rx->writerRO, w,
                                                   rx->readerKey, rx->readerRO, r, multicastDestinations, rx->now,
                                                   rx->worker, &first, virtualHighest)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send repair");
        return false;
    }
    return true;
}

/* NACK handling step 8: the send-data event answers at the time the presentation layer chose. */
bool answerLater(Reception *rx, const MIGRtpsBitmap *received, bool pureNack, bool mustWait, QELNtpTime responseTime,
                 QELNtpTime responseWindow)
{
    if (!mustWait) {
        responseTime = *rx->now;
        responseWindow.sec = 0;
        responseWindow.frac = 0;
    }
    COMMENDSrWriterServiceSendDataEventData data;
    memset(&data, 0, sizeof(data));
    data.reader = *rx->readerWR;
    data.writerSlot = rx->readerRO->writerWR.slot;
    data.writerEpoch = rx->readerRO->writerWR.epoch;
    if (pureNack) {
        data.nackBitmap = (MIGRtpsBitmap *)REDAFastBufferPool_getBuffer(rx->writerRO->nackBitmapPool, -1);
        if (data.nackBitmap == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "nack bitmap");
            return false;
        }
        *data.nackBitmap = *received;
    }
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    static_assert(sizeof(data) <= sizeof(storage), "the send-data event's data fits its storage");
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    QELEventGenerator *events = rx->self->facade->eventGenerator;
    if (!events->postEvent(events, &responseTime, &responseWindow, &rx->self->sendDataListener.base, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_s, "event");
        if (data.nackBitmap != nullptr) {
            REDAFastBufferPool_returnBuffer(rx->writerRO->nackBitmapPool, data.nackBitmap);
        }
        return false;
    }
    return true;
}

/* NACK handling step 9: NACKs speed the periodic heartbeat up to the fast period when the writer wants it. */
void adjustHeartbeatPeriod(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    const QELNtpTime wanted = w->useFastHeartbeat ? w->fastHeartbeatPeriod : w->heartbeatPeriod;
    if (QELEvent_compareTime(&wanted, &w->currentHeartbeatPeriod) == 0) {
        return;
    }
    if (!postHeartbeatEvent(rx->self, rx->now, &rx->readerRO->writerWR, w->eventEpoch)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_s, "event");
        return;
    }
    w->currentHeartbeatPeriod = wanted;
    if (QELEvent_compareTime(&w->lateJoinerHeartbeatPeriod, &wanted) > 0) {
        w->lateJoinerHeartbeatPeriod = wanted;
    }
}

void handleNack(Reception *rx, MIGRtpsBitmap *received, bool pureNack, const REDASequenceNumber *highest,
                const REDASequenceNumber *virtualHighest)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    COMMENDSrWriterServiceRemoteReaderRW *r = rx->readerRW;
    if (!pureNack && received->numBits > 0 && !adaptKeepDuration(rx)) {
        return;
    }
    const uint64_t bytes = (uint64_t)(rx->submessage->submessageLength + kCountedOverhead);
    countPair(COMMENDStatistics_counters(&w->statisticsBlock), kReceivedNack, bytes);
    countPair(r->statisticsBlock.counters, kReceivedNack, bytes);
    REDASequenceNumber first = {0, 0};
    if (!MIGRtpsBitmap_findFirstBit(received, &first, QEL_TRUE)) {
        first = endOfSet(received);
    }
    if (REDASequenceNumber_compare(&first, &r->lastNackFirstSn) <= 0 &&
        withinDuration(rx->now, &r->lastRepairTime, &w->nackSuppressionDuration)) {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_FAILURE_s, "nack suppressed");
        return;
    }
    r->lastNackFirstSn = first;
    MIGRtpsBitmap_truncateAfter(received, &w->lastSn);
    if (r->groupCount < 1) {
        r->flags |= COMMEND_SR_READER_FLAG_NACK_PENDING;
        if (!pureNack) {
            if (REDASequenceNumber_compare(&received->lead, &r->nackBitmap.lead) < 0) {
                mergeInto(&r->nackBitmap, received);
            } else if (REDASequenceNumber_toInt64(&received->lead) - REDASequenceNumber_toInt64(&r->nackBitmap.lead) <
                       r->nackBitmap.numBits) {
                MIGRtpsBitmap_merge(&r->nackBitmap, received);
            } else {
                MIGRtpsBitmap_copyResized(&r->nackBitmap, received, MIG_RTPS_BITMAP_BITS_MAX);
            }
        }
    } else if (!collectIntoGroups(rx, received)) {
        return;
    }
    QELNtpTime responseTime = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    QELNtpTime responseWindow = QEL_NTP_TIME_ZERO_INITIALIZER;
    bool mustWait = false;
    COMMENDWriterActivityListener *activity = w->activityListener;
    if (activity->onStateRequest != nullptr) {
        COMMENDWriterActivityListenerOnStateRequestFcn request = activity->onStateRequest;
        mustWait = request(activity, &responseTime, &responseWindow, rx->now, rx->readerRO, rx->worker) != 0;
    }
    const bool answered = !mustWait && !rx->writerRO->asynchronousPublisher
                              ? answerNow(rx, received, pureNack, highest, virtualHighest)
                              : answerLater(rx, received, pureNack, mustWait, responseTime, responseWindow);
    if (answered) {
        adjustHeartbeatPeriod(rx);
    }
}

void onAckNack(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    COMMENDSrWriterServiceRemoteReaderRW *r = rx->readerRW;
    const uint8_t id = rx->submessage->submessageId;
    if ((id == MIG_RTPS_ACK_BATCH && !w->batchingEnabled) || (id == MIG_RTPS_ACK_SESSION && !w->multiChannel)) {
        return;
    }
    MIGRtpsBitmap received;
    memset(&received, 0, sizeof(received));
    const unsigned char *cursor = rx->submessage->body;
    if (cursor == nullptr || !MIGRtpsBitmap_deserialize(&received, &cursor, rx->swap() ? QEL_TRUE : QEL_FALSE,
                                                        rx->submessage->submessageLength)) {
        return;
    }
    int32_t count = 0;
    if (!readCount(rx, &cursor, &count)) {
        return; /* a body too short for its count */
    }
    if (isZeroSn(&received.lead) && received.numBits == 0) {
        r->acceptAnyAckNackCount = QEL_TRUE;
    } else {
        if (r->acceptAnyAckNackCount) {
            r->acceptAnyAckNackCount = QEL_FALSE;
        } else if (!isNewerCount(r->lastAckNackCount, count)) {
            return;
        }
        r->lastAckNackCount = count;
    }
    const bool pureNack = (rx->submessage->submessageFlags & MIG_RTPS_ACKNACK_FLAG_N) != 0;
    const bool final = (rx->submessage->submessageFlags & MIG_RTPS_ACKNACK_FLAG_F) != 0;
    /* What the reader's own acknowledgement passes of its unsent range, it has heard of. */
    if (!pureNack && REDASequenceNumber_compare(&received.lead, &r->unsentStart) > 0) {
        r->unsentStart = REDASequenceNumber_compare(&received.lead, &r->unsentEnd) < 0 ? received.lead : r->unsentEnd;
    }
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_RECEIVES_ACKNACK_sduxxxxxdudddd, kMethod, rx->now->sec,
            rx->now->frac, rx->writerObjectId, rx->readerKey->remoteGuid[0], rx->readerKey->remoteGuid[1],
            rx->readerKey->remoteGuid[2], rx->readerKey->remoteGuid[3], received.lead.high, received.lead.low,
            received.numBits, r->lastAckNackCount, pureNack ? 1 : 0);
    if (!rx->locators.start(rx->self->writerLocatorCursor[1], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, rx->worker)) {
        return;
    }
    REDASequenceNumber highest = {0, 0};
    REDASequenceNumber virtualHighest = {0, 0};
    if (!COMMENDSrWriterService_getHighestSnAnnounced(&highest, &virtualHighest, rx->writerRO->pushOnWrite, w,
                                                      rx->locators.cursor, rx->readerRO, r)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getHighestSnAnnounced");
        return;
    }
    const int toLowest = REDASequenceNumber_compare(&received.lead, &r->lowestUnackedSn);
    const bool progress = !(rx->writerRO->inactivateNonprogressingReaders && toLowest == 0 &&
                            REDASequenceNumber_compare(&r->lowestUnackedSn, &w->lastSn) <= 0);
    if (progress) {
        r->unansweredHeartbeatCount = 0;
    }
    if (toLowest < 0) {
        r->behindStart = QEL_TRUE;
        if (r->multicastLocatorCount < 1 &&
            !COMMENDWriterService_addRRToUnicastPendingAckList(w, nullptr, nullptr, rx->readers.cursor, r, 0, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "add RR to pending ack list");
            return;
        }
        if (r->historyStartMode == 1) {
            bool schedule = true;
            if (!rx->readerRO->positiveAcksDisabled) {
                r->lateJoinerWaitByTime = QEL_FALSE;
            } else if (isZeroSn(&w->lastSn)) {
                schedule = false;
            } else {
                r->lateJoinerWaitByTime = QEL_TRUE;
                r->lateJoinerDeadline = QELEvent_addTimeSaturated(rx->now, &w->sampleKeepDuration);
            }
            if (schedule) {
                r->lateJoinerHeartbeatPending = QEL_TRUE;
                if (!w->lateJoinerHeartbeatScheduled && !postLateJoinerHeartbeat(rx)) {
                    return;
                }
            }
        } else {
            if (!answerReaderBehindStart(rx, &received.lead, &highest, &virtualHighest)) {
                return;
            }
            /* The GAP told the reader where it starts: handle the rest as an acknowledgement of that point. */
            resetBitmap(&received, &r->lowestUnackedSn);
            received.numBits = 0;
        }
    }
    const bool wasPending = isPending(r);
    if (w->recomputeFirstUnacked || w->remoteReadersAtLowestCount < 0 || w->remoteReadersBehindCount < 0) {
        if (!COMMENDSrWriterService_updateLowestUnackedSnByAll(w, rx->writerRO, QEL_TRUE, rx->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updateLowestUnackedSnByAll");
            return;
        }
        w->recomputeFirstUnacked = QEL_FALSE;
    }
    if (!pureNack) {
        if (rx->readerRO->positiveAcksDisabled) {
            if (!COMMENDSrWriterService_updateLowestUnackSn(nullptr, nullptr, rx->writerRO->pushOnWrite, w,
                                                            rx->locators.cursor, rx->readerRO, r, &received.lead)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "updateLowestUnackSn");
                return;
            }
            resetBitmap(&r->nackBitmap, &r->lowestUnackedSn);
        } else if (!acknowledge(rx, &received.lead, progress, wasPending)) {
            return;
        }
    }
    if (final && received.numBits == 0) {
        const uint64_t bytes = (uint64_t)(rx->submessage->submessageLength + kCountedOverhead);
        countPair(COMMENDStatistics_counters(&w->statisticsBlock), kReceivedAck, bytes);
        countPair(r->statisticsBlock.counters, kReceivedAck, bytes);
        return;
    }
    handleNack(rx, &received, pureNack, &highest, &virtualHighest);
}

/* NACK_FRAG step 8: repair jobs for the runs of NACKed fragments, on each of the reader's unicast locators. */
void scheduleFragmentRepairs(Reception *rx, MIGGeneratorSample *sample, const REDASequenceNumber *writerSn,
                             MIGRtpsBitmap *fragments)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    const COMMENDLocalWriterRO *local = &rx->writerRO->base;
    const int32_t fragmentSize = local->fragmentSize;
    if (fragmentSize <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "received NACK_FRAG for writer that isn't using fragmentation. Dropping NACK_FRAG...");
        return;
    }
    const int32_t e = local->defaultEncapsulationIndex;
    int64_t length = sample->data.length;
    if (sample->serializedData != nullptr && e >= 0) {
        length = sample->serializedData[e].length;
    }
    const int64_t fragmentCount = (length + fragmentSize - 1) / fragmentSize;
    REDASequenceNumber first = {0, 0};
    REDASequenceNumber last = {0, 0};
    if (!MIGRtpsBitmap_findFirstBit(fragments, &first, QEL_TRUE) ||
        !MIGRtpsBitmap_findLastBit(fragments, &last, QEL_TRUE)) {
        return;
    }
    /*
     * A set from fragment 0 has its first bit one below the first fragment: its run would start at fragment
     * 0xFFFFFFFF, which the agent takes for no fragment at all and sends the whole sample (or a GAP for it).
     */
    if (first.high != 0 || last.high != 0 || (int64_t)last.low + 1 > fragmentCount) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "NACK_FRAG deserialized fragmentNumberState is inconsistent with the number of fragments in the "
                "sample. Dropping NACK_FRAG...");
        return;
    }
    QELEventJobDispatcher *dispatcher = rx->self->facade->jobDispatcher;
    /*
     * Fragment repairs are jobs of an asynchronous publisher's groups. A
     * synchronous writer has none: the sample itself is repaired when the
     * reader NACKs it.
     */
    if (dispatcher == nullptr || w->repairFragmentGroup == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "received NACK_FRAG for writer without asynchronous publisher. Dropping NACK_FRAG...");
        return;
    }
    REDASequenceNumber firstOfRun = {0, 0};
    while (MIGRtpsBitmap_findFirstBit(fragments, &firstOfRun, QEL_TRUE)) {
        MIGRtpsBitmap_shiftLead(fragments, &firstOfRun);
        REDASequenceNumber clear = {0, 0};
        if (!MIGRtpsBitmap_findFirstBit(fragments, &clear, QEL_FALSE)) {
            clear = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&fragments->lead) + fragments->numBits);
        }
        const uint32_t first = firstOfRun.low;
        const uint32_t lastOfRun = (uint32_t)(REDASequenceNumber_toInt64(&clear) - 1);
        MIGRtpsBitmap_shiftLead(fragments, &clear);
        COMMENDSrWriterServiceJobData job;
        memset(&job, 0, sizeof(job));
        job.sn = *writerSn;
        job.firstFragmentIndex = first;
        job.lastFragmentIndex = lastOfRun;
        int32_t status = 0;
        QELEventJobDispatcherDefinedJob *defined =
            QELEventJobDispatcher_defineJob(dispatcher, &status, w->repairFragmentGroup,
                                            (int32_t)(lastOfRun - first + 1) * fragmentSize, nullptr, &job, rx->worker);
        if (status == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE || defined == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                    "define repair job. Increase outstanding_asynchronous_sample_allocation.");
            return;
        }
        if (status == QEL_EVENT_JOB_DISPATCHER_RESULT_EXISTS) {
            QELEventJobDispatcher_finalizeJob(dispatcher, defined, rx->worker);
            return;
        }
        for (int32_t i = 0; i < rx->readerRW->unicastLocatorCount; ++i) {
            if (!REDACursor_gotoWeakReference(rx->locators.cursor, nullptr, &rx->readerRW->unicastLocatorWR[i])) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
                QELEventJobDispatcher_finalizeJob(dispatcher, defined, rx->worker);
                return;
            }
            COMMENDSrWriterServiceLocatorRW *locator =
                (COMMENDSrWriterServiceLocatorRW *)rx->locators.modify(COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            if (locator == nullptr) {
                QELEventJobDispatcher_finalizeJob(dispatcher, defined, rx->worker);
                return;
            }
            if (locator->jobAgent != nullptr && QELCdrEncapsulation_isValidId(locator->designatedEncapsulation)) {
                COMMENDSrWriterServiceJobSchedule schedule;
                memset(&schedule, 0, sizeof(schedule));
                schedule.remoteReaderWR = *rx->readerWR;
                schedule.nextFragmentNumber = first + 1;
                schedule.unused = (uint32_t)locator->designatedEncapsulationIndex;
                if (scheduleOnAgent(rx->self, locator->jobAgent, defined, w->jobPriority, sample, &schedule, 0,
                                    rx->worker) == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                            "schedule job. Increase outstanding_asynchronous_sample_allocation.");
                }
            }
            rx->locators.release();
        }
        if (!QELEventJobDispatcher_finalizeJob(dispatcher, defined, rx->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finalize job");
            return;
        }
    }
}

/* NACK_FRAG step 9: the sample is gone; a GAP to the next one and a heartbeat that asks for an answer. */
void answerFragmentOfMissingSample(Reception *rx, const REDASequenceNumber *writerSn, const REDASequenceNumber *next)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    REDASequenceNumber highest = {0, 0};
    REDASequenceNumber virtualHighest = {0, 0};
    if (!COMMENDSrWriterService_getHighestSnAnnounced(&highest, &virtualHighest, rx->writerRO->pushOnWrite, w,
                                                      rx->locators.cursor, rx->readerRO, rx->readerRW)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "getHighestSnAnnounced");
        return;
    }
    if (!beginToReader(rx)) {
        return;
    }
    const MIGRtpsGuid to = guidOfKey(rx->readerKey);
    MIGRtpsBitmap gapList;
    memset(&gapList, 0, sizeof(gapList));
    gapList.lead = *next;
    int32_t gapSize = 0;
    MIGGenerator *generator = rx->self->facade->generator;
    if (!MIGGenerator_addGap(generator, &gapSize, 0, &to, rx->writerObjectId, writerSn, &gapList, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "GAP");
        abandonMessage(rx);
        return;
    }
    countPair(COMMENDStatistics_counters(&w->statisticsBlock), 12, (uint64_t)gapSize);
    countPair(rx->readerRW->statisticsBlock.counters, 12, (uint64_t)gapSize);
    COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
        (uint32_t)gapSize, rx->self, rx->readerRW, COMMEND_SR_STATS_GAP, rx->locators.cursor, rx->worker);
    if (!COMMENDSrWriterService_addUnsentGapToRR(rx->self, nullptr, rx->readerKey, w, &to, rx->readerRW,
                                                 rx->locators.cursor, rx->now, rx->worker)) {
        abandonMessage(rx);
        return;
    }
    ++w->heartbeatEpoch;
    if (!MIGGenerator_addHeartbeat(generator, 0, &to, rx->writerObjectId, &w->firstSn, &highest, &w->firstVirtualSn,
                                   &virtualHighest, w->heartbeatEpoch, rx->heartbeatKind, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
        abandonMessage(rx);
        return;
    }
    if (!finishMessage(rx)) {
        return;
    }
    rx->readerRW->lastHeartbeatTime = *rx->now;
    countHeartbeatSent(rx);
}

void onNackFrag(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    COMMENDSrWriterServiceRemoteReaderRW *r = rx->readerRW;
    const COMMENDLocalWriterRO *local = &rx->writerRO->base;
    if (!local->fragmentationEnabled) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send repair fragments. Not supported by this writer.");
        return;
    }
    const unsigned char *cursor = rx->submessage->body;
    if (cursor == nullptr || rx->submessage->submessageLength < 8) {
        return;
    }
    REDASequenceNumber writerSn;
    writerSn.high = (int32_t)MIGRtps_read32(cursor, !rx->swap());
    writerSn.low = MIGRtps_read32(cursor + 4, !rx->swap());
    cursor += 8;
    /* Sequence numbers start at 1, and the last one has no successor for a GAP to end at: no writer sent either. */
    const int64_t asked = REDASequenceNumber_toInt64(&writerSn);
    if (asked < 1 || asked == INT64_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DESERIALIZATION_ERROR_s, "writer sequence number");
        return;
    }
    /*
     * A number not written yet has nothing to repair. Answered as a sample gone, its GAP would have the reader drop
     * that sample for good once it is written: one datagram in a reader's name (a peer's garbage, or a forgery)
     * would cost that reader a sample.
     */
    if (REDASequenceNumber_compare(&writerSn, &w->lastSn) > 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "NACK_FRAG of a sequence number not written yet");
        return;
    }
    MIGRtpsBitmap fragments;
    memset(&fragments, 0, sizeof(fragments));
    if (!MIGRtpsBitmap_deserializeFragmentNumberSet(&fragments, &cursor, rx->swap() ? QEL_TRUE : QEL_FALSE,
                                                    rx->submessage->submessageLength - 8)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DESERIALIZATION_ERROR_s, "missing bitmap");
        return;
    }
    int32_t count = 0;
    if (!readCount(rx, &cursor, &count)) {
        return;
    }
    if (r->acceptAnyNackFragCount) {
        r->acceptAnyNackFragCount = QEL_FALSE;
    } else if (!isNewerCount(r->lastNackFragCount, count)) {
        return;
    }
    r->lastNackFragCount = count;
    int64_t base = REDASequenceNumber_toInt64(&fragments.lead);
    const bool progress = !(rx->writerRO->inactivateNonprogressingReaders && base == r->lastNackFragBase &&
                            REDASequenceNumber_compare(&writerSn, &r->lastNackFragSn) <= 0);
    if (progress) {
        r->unansweredHeartbeatCount = 0;
    }
    r->lastNackFragBase = base;
    r->lastNackFragSn = writerSn;
    if (rx->readerRO->isOldPeerRelease == 0) {
        /* Fragment numbers count from 0 from here on. */
        fragments.lead = REDASequenceNumber_fromInt64(base - 1);
    }
    if (!adaptKeepDuration(rx)) {
        return;
    }
    if (progress && (r->flags & COMMEND_SR_READER_FLAG_ACTIVE) == 0) {
        activate(rx);
        /*
         * Counted where it stands, as an acknowledgement that brings it back counts it: active but counted nowhere,
         * its next ACKNACK would be ignored for want of a reader behind or at the first unacknowledged SN.
         */
        if (isPending(r)) {
            countReaderAt(w, REDASequenceNumber_compare(&r->lowestUnackedSn, &w->firstUnackedSn));
        }
        callReaderActive(rx);
    }
    if (!rx->locators.start(rx->self->writerLocatorCursor[1], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, rx->worker)) {
        return;
    }
    COMMENDWriterSampleListener *listener = w->sampleListener;
    MIGGeneratorSample *sample = nullptr;
    QELBool found = QEL_FALSE;
    REDASequenceNumber next = writerSn;
    REDASequenceNumber scratch = {0, 0};
    REDASequenceNumber requested = writerSn;
    uint32_t filterResult[2] = {0, 0};
    if (listener->onDataRequest == nullptr ||
        !listener->onDataRequest(listener, &sample, &found, &w->firstSn, &next, &w->firstVirtualSn, &scratch, nullptr,
                                 rx->writerReference(), &requested, COMMEND_FILTER_INDEX_NONE, filterResult, rx->now,
                                 nullptr, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "request data");
        return;
    }
    if (found && sample != nullptr) {
        const int32_t e = local->defaultEncapsulationIndex;
        if (!COMMENDSrWriterService_getLocatorSerializedDataForEncapsulation(sample, e, rx->writerRO, w, rx->worker)) {
            if (listener->onDataLoanFinish != nullptr) {
                listener->onDataLoanFinish(listener, sample, rx->writerReference(), rx->worker);
            }
            found = QEL_FALSE;
        } else {
            scheduleFragmentRepairs(rx, sample, &writerSn, &fragments);
            COMMENDSrWriterService_returnLocatorsSerializedData(sample, rx->writerRO, w, rx->worker);
            if (listener->onDataLoanFinish != nullptr) {
                listener->onDataLoanFinish(listener, sample, rx->writerReference(), rx->worker);
            }
            return;
        }
    }
    if (REDASequenceNumber_compare(&next, &writerSn) <= 0) {
        /* No later sample either: the GAP still has to cover the one asked for. */
        next = nextSn(&writerSn);
    }
    answerFragmentOfMissingSample(rx, &writerSn, &next);
}

void onAppAck(Reception *rx)
{
    COMMENDSrLocalWriterRW *w = rx->writerRW;
    if (w->suppressAppAck) {
        return;
    }
    MIGRtpsAppAck appAck;
    memset(&appAck, 0, sizeof(appAck));
    const unsigned char *cursor = rx->submessage->body;
    if (cursor == nullptr || !MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, rx->submessage->submessageLength,
                                                                 rx->submessage->submessageFlags)) {
        return;
    }
    COMMENDWriterSampleListener *listener = w->sampleListener;
    if (listener->onAppAck != nullptr) {
        COMMENDWriterSampleListenerOnAppAckFcn onAppAck = listener->onAppAck;
        if (!onAppAck(listener, rx->writerReference(), &appAck, rx->readerKey->remoteGuid, rx->readerRO->virtualGuid,
                      rx->now, rx->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "on application acknowledgment received");
            return;
        }
    }
    if (!beginToReader(rx)) {
        return;
    }
    const MIGRtpsGuid to = guidOfKey(rx->readerKey);
    if (!MIGGenerator_addAppAckConf(rx->self->facade->generator, 0, &to, rx->writerObjectId, &appAck, rx->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "APP_ACK_CONF");
        abandonMessage(rx);
        return;
    }
    finishMessage(rx);
}

} // namespace

void COMMENDSrWriterService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *submessage,
                                         const QELNtpTime *now, const void *remoteReaderWR, REDAWorker *worker)
{
    if (listener == nullptr || submessage == nullptr || now == nullptr || remoteReaderWR == nullptr ||
        worker == nullptr) {
        return;
    }
    Reception rx;
    rx.self = ((COMMENDSrWriterServiceSubmessageListener *)listener)->service;
    rx.worker = worker;
    rx.now = now;
    rx.submessage = submessage;
    rx.readerWR = (const REDAWeakReference *)remoteReaderWR;
    rx.destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, rx.self->destinationArray);
    if (rx.destinations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return;
    }
    if (!rx.readers.start(rx.self->remoteReaderCursor[1], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker)) {
        return;
    }
    if (!REDACursor_gotoWeakReference(rx.readers.cursor, nullptr, rx.readerWR)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
        return;
    }
    rx.readerKey = (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(rx.readers.cursor);
    rx.readerRO = (const COMMENDSrWriterServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(rx.readers.cursor);
    rx.readerRW = (COMMENDSrWriterServiceRemoteReaderRW *)rx.readers.modify(COMMEND_SR_REMOTE_READER_TABLE_NAME);
    if (rx.readerKey == nullptr || rx.readerRO == nullptr || rx.readerRW == nullptr ||
        (rx.readerRW->flags & COMMEND_SR_READER_FLAG_USABLE) == 0) {
        return;
    }
    if (!rx.writers.start(rx.self->writerCursor[1], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return;
    }
    rx.writerObjectId = rx.readerKey->localObjectId;
    if (!REDACursor_gotoKeyEqual(rx.writers.cursor, nullptr, &rx.writerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_WRITER_TABLE_NAME);
        return;
    }
    rx.writerRO = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(rx.writers.cursor);
    rx.writerRW = rx.writerRO != nullptr ? (COMMENDSrLocalWriterRW *)rx.writers.modify() : nullptr;
    if (rx.writerRO == nullptr || rx.writerRW == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_COPY_IN_TABLE_s, COMMEND_SR_WRITER_TABLE_NAME);
        return;
    }
    if (rx.writerRW->sampleListener == nullptr || rx.writerRW->activityListener == nullptr) {
        return;
    }
    /* A forged ACKNACK would have the writer give up samples its reader never got. */
    if (COMMENDServiceSupport_refusesPlainSubmessage(COMMEND_SUBMODULE_MASK_SR_WRITER,
                                                     rx.writerRW->interceptorHandleLists.submessageProtection ||
                                                         rx.readerRO->protectedSubmessagesOnly,
                                                     submessage)) {
        return;
    }
    rx.heartbeatKind = heartbeatKindOf(rx.writerRW);
    if (rx.readerRW->groupCount >= 1 && !rx.groups.start(rx.self->groupCursor, COMMEND_SR_GROUP_TABLE_NAME, worker)) {
        return;
    }
    switch (submessage->submessageId) {
    case MIG_RTPS_ACKNACK:
    case MIG_RTPS_ACK_BATCH:
    case MIG_RTPS_ACK_SESSION:
        onAckNack(&rx);
        break;
    case MIG_RTPS_NACK_FRAG:
        onNackFrag(&rx);
        break;
    case MIG_RTPS_APP_ACK:
        onAppAck(&rx);
        break;
    default:
        break;
    }
}
