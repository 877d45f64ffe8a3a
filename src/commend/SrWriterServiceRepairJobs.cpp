#include <string.h>

#include "commend/SrWriterServiceReadersI.h"
#include "commend/SrWriterServiceRepairSampleI.h"
#include "event/JobDispatcher.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const char kMethod[] = "COMMENDSrWriterService_onSendDataEvent";

/* The locators a repair goes through: the reader's multicast ones for a multicast repair, else its unicast ones. */
struct RepairLocators {
    const REDAWeakReference *records;
    int32_t count;
};

void returnSample(MIGGeneratorSample *sample, const COMMENDSrLocalWriterRO *writerRO,
                  const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker)
{
    COMMENDSrWriterService_returnLocatorsSerializedData(sample, writerRO, writerRW, worker);
    COMMENDWriterSampleListener *listener = writerRW->sampleListener;
    if (listener->onDataLoanFinish != nullptr) {
        listener->onDataLoanFinish(listener, sample, &writerRO->base.presentationKey, worker);
    }
}

COMMENDSrWriterServiceLocatorRW *claimLocator(REDACursor *cursor, const REDAWeakReference *record)
{
    if (!REDACursor_gotoWeakReference(cursor, nullptr, record)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return nullptr;
    }
    COMMENDSrWriterServiceLocatorRW *locator =
        (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (locator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
    }
    return locator;
}

} // namespace

namespace commendsrw {

int32_t scheduleOnAgent(COMMENDSrWriterService *self, QELEventJobDispatcherAgent *agent,
                        QELEventJobDispatcherDefinedJob *job, int32_t basePriority, MIGGeneratorSample *sample,
                        const COMMENDSrWriterServiceJobSchedule *schedule, int32_t cost, REDAWorker *worker)
{
    QELEventJobDispatcher *dispatcher = self->facade->jobDispatcher;
    struct {
        int32_t priority;
        MIGGeneratorSample *sample;
    } argument = {basePriority, sample};
    unsigned char priority[QEL_EVENT_JOB_DISPATCHER_PRIORITY_SIZE];
    memset(priority, 0, sizeof(priority));
    const void *given = QELEventJobDispatcher_invokeAgentBucketCallback(dispatcher, agent, &argument, worker);
    memcpy(priority, given != nullptr ? given : &argument.priority, sizeof(int32_t));
    int32_t value = 0;
    memcpy(&value, priority, sizeof(value));
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SAMPLE_PRIORITY_d, value);
    unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, schedule, sizeof(*schedule));
    int32_t result = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
    QELEventJobDispatcher_scheduleJob(dispatcher, &result, agent, job, priority, 0, cost, storage, worker);
    return result;
}

void COMMENDSrWriterService_scheduleRepairJobs(
    COMMENDSrWriterService *self, bool multicastRepair, bool responsePending, const REDASequenceNumber *maxSnToRepair,
    const REDASequenceNumber *maxVirtualSn, MIGRtpsBitmap *bitmap, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    const REDAWeakReference *readerWR, const QELNtpTime *now, REDAWorker *worker)
{
    (void)readerRO;
    COMMENDSrLocalWriterRW *w = writerRW;
    QELEventJobDispatcher *dispatcher = self->facade->jobDispatcher;
    const RepairLocators repairLocators =
        multicastRepair ? RepairLocators{readerRW->multicastLocatorWR, readerRW->multicastLocatorCount}
                        : RepairLocators{readerRW->unicastLocatorWR, readerRW->unicastLocatorCount};
    REDAWeakReference *destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    TableCursor locators;
    if (destinations == nullptr ||
        !locators.start(self->writerLocatorCursor[1], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker)) {
        return;
    }
    /* The GAPs of the response go where the repairs go: the locators' own destinations. */
    int32_t destinationCount = 0;
    for (int32_t i = 0; i < repairLocators.count && destinationCount < self->destinationsPerWorker; ++i) {
        if (!REDACursor_gotoWeakReference(locators.cursor, nullptr, &repairLocators.records[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return;
        }
        const COMMENDSrWriterServiceLocatorKey *key =
            (const COMMENDSrWriterServiceLocatorKey *)REDACursor_getKey(locators.cursor);
        destinations[destinationCount++] = key->destination;
    }
    const MIGRtpsGuid to = multicastRepair ? MIGRtpsGuid{{0, 0, 0}, 0} : guidOfKey(readerKey);
    const int64_t maxBytes = w->maxBytesPerNackResponse;
    const REDASequenceNumber lastInBitmap =
        REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&bitmap->lead) + bitmap->numBits - 1);
    int64_t bytes = 0;
    QELBool messageBegun = QEL_FALSE;
    bool jobDefined = false;
    bool replacedByGap = false; /* a sample of the response was announced by a GAP instead */
    /*
     * The open GAP covers [gapStart, gapEnd): only numbers this response looked at and found irrelevant, never the
     * samples the writer holds between them and the next number asked for, which another reader hearing the GAP (a
     * multicast repair) may still miss.
     */
    bool haveGap = false;
    REDASequenceNumber gapStart = {0, 0};
    REDASequenceNumber gapEnd = {0, 0};
    REDASequenceNumber next = bitmap->lead;
    COMMENDWriterSampleListener *listener = w->sampleListener;
    auto sendGap = [&](const REDASequenceNumber *start, const REDASequenceNumber *end) -> bool {
        int32_t size = 0;
        if (!COMMENDSrWriterService_sendGapToRR(self, &size, &messageBegun, start, end, destinationCount, destinations,
                                                readerKey, w, &to, readerRW, locators.cursor, now, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
            return false;
        }
        bytes += size;
        return true;
    };
    REDASequenceNumber sn = {0, 0};
    while (maxBytes > 0 && bytes < maxBytes && MIGRtpsBitmap_findFirstBit(bitmap, &sn, QEL_FALSE) &&
           REDASequenceNumber_compare(&sn, maxSnToRepair) <= 0) {
        if (haveGap && REDASequenceNumber_compare(&sn, &gapEnd) > 0) {
            if (!sendGap(&gapStart, &gapEnd)) {
                return;
            }
            haveGap = false;
        }
        MIGGeneratorSample *sample = nullptr;
        QELBool found = QEL_FALSE;
        REDASequenceNumber firstSn = w->firstSn;
        REDASequenceNumber firstVirtualSn = w->firstVirtualSn;
        REDASequenceNumber scratch = {0, 0};
        REDASequenceNumber requested = sn;
        uint32_t filterFlags[2] = {0, 0};
        next = sn;
        if (listener->onDataRequest == nullptr ||
            !listener->onDataRequest(listener, &sample, &found, &firstSn, &next, &firstVirtualSn, &scratch, nullptr,
                                     &writerRO->base.presentationKey, &requested, readerRW->filterIndex, filterFlags,
                                     now, nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "request data");
            return;
        }
        const bool noFurther = REDASequenceNumber_compare(&next, &sn) == 0;
        if (!found) {
            sample = nullptr;
        }
        const bool filteredOut = sample != nullptr && (filterFlags[0] & 1u) != 0 && (filterFlags[1] & 1u) == 0;
        if (filteredOut) {
            for (int32_t i = 0; i < repairLocators.count; ++i) {
                COMMENDSrWriterServiceLocatorRW *locator = claimLocator(locators.cursor, &repairLocators.records[i]);
                if (locator == nullptr) {
                    break;
                }
                const bool serialized =
                    COMMENDSrWriterService_getLocatorSerializedData(locator, sample, writerRO, w, worker) != 0;
                if (serialized) {
                    const int32_t index = locator->designatedEncapsulationIndex;
                    const uint64_t length = (uint64_t)(sample->serializedData != nullptr && index >= 0
                                                           ? sample->serializedData[index].length
                                                           : sample->data.length);
                    countPair(COMMENDStatistics_counters(&w->statisticsBlock), kFilteredSample, length);
                    countPair(readerRW->statisticsBlock.counters, kFilteredSample, length);
                    countPair(COMMENDStatistics_counters(&locator->statisticsBlock), 2, length);
                }
                REDACursor_finishReadWriteArea(locators.cursor);
                if (!serialized) {
                    break;
                }
            }
            returnSample(sample, writerRO, w, worker);
            MIGRtpsBitmap_setBit(bitmap, &sn, QEL_TRUE);
            sample = nullptr;
        }
        /* A unicast repair never carries another reader's sample; the GAP tells the reader it is not for it. */
        const bool directedElsewhere =
            sample != nullptr && !multicastRepair && COMMENDSrWriterService_isDirectedToAnotherReader(sample, &to);
        if (directedElsewhere) {
            returnSample(sample, writerRO, w, worker);
            MIGRtpsBitmap_setBit(bitmap, &sn, QEL_TRUE);
            sample = nullptr;
        }
        if (sample == nullptr) {
            if (noFurther) {
                next = nextSn(&sn);
            }
            if (!haveGap && (filteredOut || directedElsewhere || REDASequenceNumber_compare(&sn, &w->firstSn) >= 0)) {
                gapStart = sn;
                haveGap = true;
            }
            if (haveGap) {
                gapEnd = next;
            }
            if (REDASequenceNumber_compare(&sn, &w->firstSn) < 0) {
                MIGRtpsBitmap_shiftLead(bitmap, &w->firstSn);
            } else if (noFurther) {
                break;
            } else {
                MIGRtpsBitmap_shiftLead(bitmap, &next);
            }
            MIGRtpsBitmap_truncateAfter(bitmap, &lastInBitmap);
            continue;
        }
        const bool last = noFurther;
        if (last) {
            next = nextSn(&sn);
        }
        if (haveGap) {
            if (!sendGap(&gapStart, &sn)) {
                returnSample(sample, writerRO, w, worker);
                return;
            }
            haveGap = false;
        }
        if (REDASequenceNumber_toInt64(&next) - 1 != REDASequenceNumber_toInt64(&sn)) {
            gapStart = nextSn(&sn);
            gapEnd = next;
            haveGap = true;
        }
        COMMENDSrWriterServiceJobData data;
        memset(&data, 0, sizeof(data));
        data.sn = sn;
        int32_t status = QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE;
        QELEventJobDispatcherDefinedJob *job =
            QELEventJobDispatcher_defineJob(dispatcher, &status, w->repairSampleGroup, 1, nullptr, &data, worker);
        if (job == nullptr || status == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                    "define repair job. Increase outstanding_asynchronous_sample_allocation.");
            returnSample(sample, writerRO, w, worker);
            return;
        }
        jobDefined = true;
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_SCHEDULES_REPAIR_sduxdu, kMethod, now->sec, now->frac,
                readerKey->localObjectId, sn.high, sn.low);
        bool failed = false;
        /*
         * This sample's own: one that cannot be serialized, or that this writer can never send (too large for a
         * writer that may not fragment it), is announced by a GAP. Ending the response there would answer every
         * later NACK the same way and hold back what follows; the GAP must not fall on the samples after it.
         */
        bool gapInstead = false;
        for (int32_t i = 0; i < repairLocators.count && !failed; ++i) {
            COMMENDSrWriterServiceLocatorRW *locator = claimLocator(locators.cursor, &repairLocators.records[i]);
            if (locator == nullptr) {
                failed = true;
                break;
            }
            if (!COMMENDSrWriterService_getLocatorSerializedData(locator, sample, writerRO, w, worker)) {
                gapInstead = true;
                REDACursor_finishReadWriteArea(locators.cursor);
                break;
            }
            const int32_t index = locator->designatedEncapsulationIndex;
            QELBool fragment = QEL_FALSE;
            if (!COMMENDSrWriterService_canSampleBeSent(index, writerRO, w, sample, &fragment, locator)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "sample cannot be sent");
                REDACursor_finishReadWriteArea(locators.cursor);
                gapInstead = true;
                break;
            }
            COMMENDSrWriterServiceJobSchedule schedule;
            memset(&schedule, 0, sizeof(schedule));
            schedule.remoteReaderWR = *readerWR;
            schedule.nextFragmentNumber = fragment ? 1u : 0u;
            const int32_t length = sample->serializedData != nullptr && index >= 0
                                       ? sample->serializedData[index].length
                                       : sample->data.length;
            if (locator->jobAgent != nullptr &&
                scheduleOnAgent(self, locator->jobAgent, job, w->jobPriority, sample, &schedule,
                                length > 0 ? length : 1, worker) == QEL_EVENT_JOB_DISPATCHER_RESULT_FAILURE) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s,
                        "schedule job. Increase outstanding_asynchronous_sample_allocation.");
                failed = true;
            }
            bytes += length;
            REDACursor_finishReadWriteArea(locators.cursor);
        }
        returnSample(sample, writerRO, w, worker);
        if (!QELEventJobDispatcher_finalizeJob(dispatcher, job, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finalize job");
            return;
        }
        if (failed) {
            return;
        }
        MIGRtpsBitmap_setBit(bitmap, &sn, QEL_TRUE);
        if (gapInstead) {
            replacedByGap = true;
            const REDASequenceNumber after = nextSn(&sn);
            if (!sendGap(&sn, &after)) {
                return;
            }
        }
        if (last) {
            break;
        }
        MIGRtpsBitmap_shiftLead(bitmap, &next);
        MIGRtpsBitmap_truncateAfter(bitmap, &lastInBitmap);
    }
    if (haveGap && !sendGap(&gapStart, &gapEnd)) {
        return;
    }
    if (!messageBegun) {
        return;
    }
    if (responsePending && (!jobDefined || replacedByGap)) {
        if (!COMMENDSrWriterService_addUnsentGapToRR(self, nullptr, readerKey, w, &to, readerRW, locators.cursor, now,
                                                     worker)) {
            MIGGenerator_finishMessage(self->facade->generator, worker);
            return;
        }
        ++w->heartbeatEpoch;
        if (!MIGGenerator_addHeartbeat(self->facade->generator, 0, &to, readerKey->localObjectId, &w->firstSn,
                                       maxSnToRepair, &w->firstVirtualSn, maxVirtualSn, w->heartbeatEpoch,
                                       heartbeatKindOf(w), worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
            return;
        }
        readerRW->lastHeartbeatTime = *now;
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SRW_SENDS_HB_sduxdududu, kMethod, now->sec, now->frac,
                readerKey->localObjectId, w->firstSn.high, w->firstSn.low, maxSnToRepair->high, maxSnToRepair->low,
                w->heartbeatEpoch);
        countHeartbeat(w, readerRW);
        COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
            kHeartbeatBytes, self, readerRW, COMMEND_SR_STATS_HEARTBEAT, locators.cursor, worker);
    }
    readerRW->lastRepairTime = *now;
    if (!MIGGenerator_finishMessage(self->facade->generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
    }
}

} // namespace commendsrw
