#include <string.h>

#include "commend/BeWriterServiceI.h"
#include "commend/SequenceNumberMathI.h"
#include "event/JobDispatcher.h"
#include "reda/Skiplist.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_BE_WRITER);

namespace {

const REDAWeakReference kNullReference = REDA_WEAK_REFERENCE_INITIALIZER;
const MIGRtpsGuid kNoReader = {{0, 0, 0}, 0};
const QELNtpTime kZeroTime = {0, 0};

bool isZero(const REDASequenceNumber *sn)
{
    return sn->high == 0 && sn->low == 0;
}

/* One agent run's open message and the samples it holds on loan. */
struct Run {
    COMMENDBeWriterService *self;
    REDAWorker *worker;
    const COMMENDBeWriterRO *ro;
    COMMENDBeWriterRW *rw;
    const REDAWeakReference *destination;
    bool messageOpen;
    MIGGeneratorSample *loans[COMMEND_BE_WRITER_LOANS_MAX];
    /* The encapsulation a loan was serialized for here, on demand, or -1: its buffer goes back with the loan. */
    int32_t serializedHere[COMMEND_BE_WRITER_LOANS_MAX];
    int32_t loanCount;
};

QELBool beginMessage(Run *run)
{
    if (!MIGGenerator_beginMessage(run->self->facade->generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr,
                                   run->destination, 1, run->rw->transportPriority, &run->rw->secureDestination,
                                   run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    run->messageOpen = true;
    return QEL_TRUE;
}

QELBool finishMessage(Run *run)
{
    if (!run->messageOpen) {
        return QEL_TRUE;
    }
    run->messageOpen = false;
    if (!MIGGenerator_finishMessage(run->self->facade->generator, run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void returnLoans(Run *run)
{
    COMMENDWriterSampleListener *listener = run->rw != nullptr ? run->rw->sampleListener : nullptr;
    for (int32_t i = 0; i < run->loanCount; ++i) {
        const int32_t e = run->serializedHere[i];
        MIGGeneratorSample *sample = run->loans[i];
        if (listener != nullptr && e >= 0 && e < run->ro->base.encapsulationCount &&
            sample->serializedData != nullptr && sample->serializedData[e].pointer != nullptr) {
            if (!COMMENDServiceSupport_returnSerializationBuffer(listener, &run->ro->base.presentationKey, sample, e,
                                                                 run->ro->base.encapsulations[e].encapsulationId,
                                                                 run->worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "return serialization buffer");
            }
        }
        if (listener != nullptr && listener->onDataLoanFinish != nullptr) {
            listener->onDataLoanFinish(listener, run->loans[i], &run->ro->base.presentationKey, run->worker);
        }
    }
    run->loanCount = 0;
}

/* The oldest job of the group other than the one with the given number, under the group's lock. */
bool oldestOtherJob(QELEventJobDispatcherGroup *group, const REDASequenceNumber *except, REDASequenceNumber *snOut)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&group->definedJobs); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const QELEventJobDispatcherDefinedJob *job = (const QELEventJobDispatcherDefinedJob *)node;
        COMMENDBeWriterJobData data;
        memcpy(&data, job->storage, sizeof(data));
        if (except == nullptr || REDASequenceNumber_compare(&data.sn, except) != 0) {
            *snOut = data.sn;
            return true;
        }
    }
    return false;
}

/* Reports a completion now or through the completion event. */
void report(COMMENDBeWriterService *self, const REDAWeakReference *writer, const COMMENDBeWriterRO *ro,
            COMMENDBeWriterRW *rw, const REDASequenceNumber *sn, QELBool andPrior, QELBool reportNow,
            REDAWorker *worker)
{
    if (reportNow) {
        if (rw->sampleListener->onBeAsynchPubCompleted != nullptr) {
            rw->sampleListener->onBeAsynchPubCompleted(rw->sampleListener, &ro->base.presentationKey, sn, andPrior,
                                                       worker);
        }
        rw->completedSnToReport.high = 0;
        rw->completedSnToReport.low = 0;
        return;
    }
    /*
     * A number still waiting has its event posted already: that event reports the newest number, with those before
     * it, and clears it, so a second event would find nothing. Posting one per sample would wake the event thread for
     * every sample a busy writer publishes.
     */
    const bool eventPending = !isZero(&rw->completedSnToReport);
    rw->completedSnToReport = *sn;
    if (eventPending) {
        return;
    }
    unsigned char storage[32];
    memset(storage, 0, sizeof(storage));
    memcpy(storage, writer, sizeof(*writer));
    QELEventGenerator *generator = self->facade->eventGenerator;
    if (generator == nullptr ||
        !generator->postEvent(generator, &kZeroTime, &kZeroTime, &self->asynchPubCompleteListener.base, storage,
                              (int32_t)sizeof(*writer))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_s, "event");
        /* No event will come for it: the next completion posts one, which reports this number with its own. */
        rw->completedSnToReport.high = 0;
        rw->completedSnToReport.low = 0;
    }
}

/* Collects up to maxGatherDestinations groups after the null group and sends them one HEARTBEAT. */
QELBool sendHeartbeats(COMMENDBeWriterService *self, uint32_t writerObjectId, COMMENDBeWriterRW *rw,
                       COMMENDBeWriterCursor *groups, REDAWeakReference *destinations, bool markedOnly,
                       REDAWorker *worker)
{
    const int32_t kind = rw->batching  ? MIG_GENERATOR_HEARTBEAT_KIND_BATCH
                         : rw->session ? MIG_GENERATOR_HEARTBEAT_KIND_SESSION
                                       : MIG_GENERATOR_HEARTBEAT_KIND_NORMAL;
    QELBool ok = QEL_TRUE;
    bool more = true;
    while (more) {
        int32_t count = 0;
        while (count < self->maxGatherDestinations) {
            if (!REDACursor_gotoNext(groups->cursor) ||
                ((const COMMENDBeGroupKey *)REDACursor_getKey(groups->cursor))->writerObjectId != writerObjectId) {
                more = false;
                break;
            }
            const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(groups->cursor);
            if (markedOnly) {
                COMMENDBeGroupRW *group = (COMMENDBeGroupRW *)groups->modify();
                const bool marked = group != nullptr && group->timeFilteredMark;
                if (group != nullptr) {
                    group->timeFilteredMark = QEL_FALSE;
                }
                groups->release();
                if (!marked) {
                    continue;
                }
            }
            destinations[count++] = key->destination;
        }
        /* Nothing collected, nothing to begin. */
        if (count == 0) {
            break;
        }
        if (!MIGGenerator_beginMessage(self->facade->generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr, destinations,
                                       count, rw->transportPriority, &rw->secureDestination, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "begin message");
            return QEL_FALSE;
        }
        ++rw->heartbeatCount;
        if (!MIGGenerator_addHeartbeat(self->facade->generator, MIG_RTPS_HEARTBEAT_FLAG_F | MIG_RTPS_HEARTBEAT_FLAG_L,
                                       &kNoReader, writerObjectId, &rw->lastSn, &rw->lastSn, &rw->lastVirtualSn,
                                       &rw->lastVirtualSn, rw->heartbeatCount, kind, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
            ok = QEL_FALSE;
        }
        if (!MIGGenerator_finishMessage(self->facade->generator, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
            ok = QEL_FALSE;
        }
        for (int32_t i = 0; i < count; ++i) {
            destinations[i] = kNullReference;
        }
    }
    return ok;
}

} // namespace

void COMMENDBeWriterService_onJobNotification(QELEventJobDispatcherGroup *group, void *groupStorage, void *jobStorage,
                                              int32_t code, REDAWorker *worker)
{
    if (jobStorage == nullptr ||
        (code != QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_ENDED && code != QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_CANCELLED &&
         code != QEL_EVENT_JOB_DISPATCHER_NOTIFY_JOB_PRUNED)) {
        return;
    }
    (void)group;
    COMMENDBeWriterJobData data;
    memcpy(&data, jobStorage, sizeof(data));
    /* The dispatcher holds its own locks here: the report goes through the completion event. */
    COMMENDBeWriterService_asynchPubComplete(groupStorage, &data.sn, QEL_FALSE, worker);
}

QELBool COMMENDBeWriterService_asynchPubComplete(void *jobGroupParameter, const REDASequenceNumber *completedSn,
                                                 QELBool reportNow, REDAWorker *worker)
{
    COMMENDBeWriterJobGroupParameter parameter;
    memcpy(&parameter, jobGroupParameter, sizeof(parameter));
    COMMENDBeWriterService *self = parameter.service;
    COMMENDBeWriterCursor writers;
    if (!writers.start(self->writerCursor[2], COMMEND_BE_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, &parameter.writer)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const COMMENDBeWriterRO *ro = (const COMMENDBeWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDBeWriterRW *rw = (COMMENDBeWriterRW *)writers.modify();
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    if (rw->sampleListener == nullptr || rw->jobGroup == nullptr) {
        return QEL_TRUE;
    }
    /* The finished job may still be listed while its notification runs: it is not pending. */
    REDASequenceNumber oldest;
    if (oldestOtherJob(rw->jobGroup, completedSn, &oldest)) {
        REDASequenceNumber candidate;
        REDASequenceNumber minusOne = {-1, 0xFFFFFFFFu};
        COMMENDSequenceNumber_add(&candidate, &oldest, &minusOne);
        if (REDASequenceNumber_compare(&candidate, completedSn) < 0) {
            if (REDASequenceNumber_compare(completedSn, &rw->pendingCompletedSn) > 0) {
                rw->pendingCompletedSn = *completedSn;
            }
            return QEL_TRUE;
        }
        QELBool andPrior = REDASequenceNumber_compare(&candidate, completedSn) > 0;
        if (!isZero(&rw->pendingCompletedSn) && REDASequenceNumber_compare(&candidate, &rw->pendingCompletedSn) >= 0) {
            andPrior = QEL_TRUE;
            rw->pendingCompletedSn.high = 0;
            rw->pendingCompletedSn.low = 0;
        }
        report(self, &parameter.writer, ro, rw, &candidate, andPrior, reportNow, worker);
        return QEL_TRUE;
    }
    REDASequenceNumber highest = *completedSn;
    if (REDASequenceNumber_compare(&rw->pendingCompletedSn, &highest) > 0) {
        highest = rw->pendingCompletedSn;
    }
    rw->pendingCompletedSn.high = 0;
    rw->pendingCompletedSn.low = 0;
    report(self, &parameter.writer, ro, rw, &highest, QEL_FALSE, reportNow, worker);
    return QEL_TRUE;
}

int32_t COMMENDBeWriterService_onAsynchPubCompleteEvent(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                        const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                        void *storage, REDAWorker *worker)
{
    COMMENDBeWriterService *self = ((const COMMENDBeWriterServiceEventListener *)listener)->service;
    REDAWeakReference writer;
    memcpy(&writer, storage, sizeof(writer));
    COMMENDBeWriterCursor writers;
    if (!writers.start(self->writerCursor[2], COMMEND_BE_WRITER_TABLE_NAME, worker) ||
        !REDACursor_gotoWeakReference(writers.cursor, nullptr, &writer)) {
        return 0;
    }
    const COMMENDBeWriterRO *ro = (const COMMENDBeWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDBeWriterRW *rw = (COMMENDBeWriterRW *)writers.modify();
    if (ro == nullptr || rw == nullptr) {
        return 0;
    }
    if (rw->sampleListener != nullptr && !isZero(&rw->completedSnToReport)) {
        const REDASequenceNumber sn = rw->completedSnToReport;
        if (rw->sampleListener->onBeAsynchPubCompleted != nullptr) {
            rw->sampleListener->onBeAsynchPubCompleted(rw->sampleListener, &ro->base.presentationKey, &sn, QEL_TRUE,
                                                       worker);
        }
        rw->completedSnToReport.high = 0;
        rw->completedSnToReport.low = 0;
    }
    return 0;
}

int32_t COMMENDBeWriterService_agentFunction(void *, void *, void *agentStorage, int32_t tokens, REDASkiplist *jobs,
                                             REDAWorker *worker)
{
    COMMENDBeWriterAgentParameter parameter;
    memcpy(&parameter, agentStorage, sizeof(parameter));
    COMMENDBeWriterService *self = parameter.service;
    COMMENDBeWriterCursor writers;
    COMMENDBeWriterCursor groups;
    if (!writers.start(self->writerCursor[2], COMMEND_BE_WRITER_TABLE_NAME, worker) ||
        !groups.start(self->groupCursor[2], COMMEND_BE_GROUP_TABLE_NAME, worker)) {
        return tokens;
    }
    Run run;
    memset(&run, 0, sizeof(run));
    run.self = self;
    run.worker = worker;
    bool writerOpen = false;
    COMMENDBeGroupRW *group = nullptr;
    COMMENDBeGroupKey key;
    memset(&key, 0, sizeof(key));
    uint32_t writerObjectId = 0;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(jobs); node != nullptr && tokens > 0;
         node = REDASkiplistNode_getNext(node)) {
        QELEventJobDispatcherScheduledJob *job = (QELEventJobDispatcherScheduledJob *)node->userData;
        if (job == nullptr || job->remainingBytes <= 0) {
            continue;
        }
        COMMENDBeWriterJobGroupParameter owner;
        COMMENDBeWriterJobData data;
        COMMENDBeWriterJobInfo info;
        memcpy(&owner, job->groupStorage, sizeof(owner));
        memcpy(&data, job->definedJobStorage, sizeof(data));
        memcpy(&info, job->ownStorage, sizeof(info));
        if (!writerOpen) {
            if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, &owner.writer)) {
                job->remainingBytes = 0;
                continue;
            }
            writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
            run.ro = (const COMMENDBeWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
            run.rw = (COMMENDBeWriterRW *)writers.modify();
            if (run.ro == nullptr || run.rw == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_WRITER_TABLE_NAME);
                break;
            }
            writerOpen = true;
            if (!REDACursor_gotoWeakReference(groups.cursor, nullptr, &parameter.group)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_GROUP_TABLE_NAME);
                break;
            }
            key = *(const COMMENDBeGroupKey *)REDACursor_getKey(groups.cursor);
            group = (COMMENDBeGroupRW *)groups.modify();
            if (group == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_BE_GROUP_TABLE_NAME);
                break;
            }
            run.destination = &key.destination;
        }
        if (run.rw->sampleListener == nullptr) {
            /* The writer is being destroyed. */
            job->remainingBytes = 0;
            continue;
        }
        if (!run.messageOpen && !beginMessage(&run)) {
            break;
        }
        const int32_t fragmentSize = run.ro->base.fragmentSize;
        if (info.needsFragmentation && fragmentSize < 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "zero fragment size. Removing this job.");
            break;
        }
        int32_t fragmentsToSend = -1; /* -1: all that remain */
        bool whole = true;
        if (tokens < job->remainingBytes) {
            whole = false;
            if (!info.needsFragmentation) {
                job->remainingBytes -= tokens;
                tokens = 0;
                break;
            }
            fragmentsToSend = (int32_t)(((int64_t)info.extraTokens + tokens) / fragmentSize);
            if (fragmentsToSend < 1) {
                job->remainingBytes -= tokens;
                tokens = 0;
                break;
            }
        }
        /* Fetch the sample from the writer's history. */
        MIGGeneratorSample *sample = nullptr;
        QELBool found = QEL_FALSE;
        REDASequenceNumber sn = data.sn;
        REDASequenceNumber first = {0, 0}, last = {0, 0}, firstVirtual = {0, 0}, lastVirtual = {0, 0};
        COMMENDWriterSampleListener *listener = run.rw->sampleListener;
        if (listener->onDataRequest == nullptr ||
            !listener->onDataRequest(listener, &sample, &found, &first, &last, &firstVirtual, &lastVirtual, nullptr,
                                     &run.ro->base.presentationKey, &sn, COMMEND_FILTER_INDEX_NONE, nullptr, nullptr,
                                     nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "request data");
            break;
        }
        if (!found || sample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_NO_LONGER_HAS_SN_sxXX, "agentFunction", writerObjectId,
                    (unsigned)data.sn.high, data.sn.low);
            job->remainingBytes = 0;
            continue;
        }
        const int32_t index = group->encapsulationIndex;
        run.serializedHere[run.loanCount] = -1;
        run.loans[run.loanCount++] = sample;
        /* The write handed back what it serialized on demand: the sample is serialized again to be sent. */
        if ((sample->flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) && sample->serializedData != nullptr &&
            index >= 0 && sample->serializedData[index].pointer == nullptr) {
            if (listener->onSerializeSample == nullptr ||
                !listener->onSerializeSample(listener, &run.ro->base.presentationKey, sample,
                                             group->designatedEncapsulation, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "serialize sample");
                --run.loanCount;
                if (listener->onDataLoanFinish != nullptr) {
                    listener->onDataLoanFinish(listener, sample, &run.ro->base.presentationKey, worker);
                }
                job->remainingBytes = 0;
                continue;
            }
            run.serializedHere[run.loanCount - 1] = index;
        }
        REDASequenceNumber next;
        COMMENDSequenceNumber_addInt(&next, &group->lastSentSn, 1);
        if (REDASequenceNumber_compare(&sample->writerSn, &next) > 0 && run.ro->filteredGaps) {
            finishMessage(&run);
            if (!COMMENDBeWriterService_sendLazyGap(self, &writerObjectId, run.ro, run.rw, &key, group,
                                                    self->remoteReaderCursor[2], sample, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
            }
            if (!beginMessage(&run)) {
                break;
            }
        }
        group->lastSentSn = sample->writerSn;
        bool sent = true;
        if (!info.needsFragmentation) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_SN_sxXX, "agentFunction", writerObjectId,
                    (unsigned)sample->writerSn.high, sample->writerSn.low);
            int32_t size = 0;
            if (!COMMENDBeWriterService_addUnfragmented(self, &size, &kNoReader, writerObjectId, run.rw, sample, index,
                                                        worker)) {
                sent = false;
            } else {
                COMMENDStatisticsCounter_add(&run.rw->localStatistics.pushedSampleCount, 1);
                COMMENDStatisticsCounter_add(&run.rw->localStatistics.pushedSampleBytes, (uint64_t)size);
                COMMENDStatisticsCounter_add(&group->groupStatistics.counters[0], 1);
                COMMENDStatisticsCounter_add(&group->groupStatistics.counters[1], (uint64_t)size);
                COMMENDBeWriterServiceMatchedStats_updateRemoteReaderFromGroup(worker, self, size, group,
                                                                               COMMEND_BE_WRITER_STATS_SAMPLE, nullptr);
            }
        } else {
            const int64_t length = COMMENDBeWriterService_payload(sample, index).length;
            const int32_t total = (int32_t)((length + fragmentSize - 1) / fragmentSize);
            const int32_t left = total - (int32_t)info.nextFragment + 1;
            const int32_t count = fragmentsToSend < 0 || fragmentsToSend > left ? left : fragmentsToSend;
            if (count > 0) {
                QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_SN_FRAGMENTS_sxXXdd, "agentFunction", writerObjectId,
                        (unsigned)sample->writerSn.high, sample->writerSn.low, (int)info.nextFragment,
                        (int)info.nextFragment + count - 1);
                int64_t bytes = 0;
                int32_t added = 0;
                if (!COMMENDBeWriterService_addFragments(self, &bytes, &added, &kNoReader, writerObjectId, run.ro,
                                                         sample, info.nextFragment, count, index, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "addDataFrag_new");
                    sent = false;
                }
                COMMENDStatisticsCounter_add(&run.rw->localStatistics.pushedSampleBytes, (uint64_t)bytes);
                info.nextFragment += (uint32_t)added;
                memcpy(job->ownStorage, &info, sizeof(info));
            }
        }
        if (!sent) {
            break;
        }
        if (whole) {
            tokens -= job->remainingBytes;
            job->remainingBytes = 0;
        } else {
            job->remainingBytes -= tokens;
            tokens = 0;
        }
        if (run.loanCount == COMMEND_BE_WRITER_LOANS_MAX) {
            finishMessage(&run);
            returnLoans(&run);
            if (!beginMessage(&run)) {
                break;
            }
        }
    }
    finishMessage(&run);
    if (run.rw != nullptr) {
        returnLoans(&run);
    }
    return tokens;
}

QELBool COMMENDBeWriterService_assertLiveliness(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDBeWriterService *self = COMMENDBeWriterService_of(service);
    COMMENDBeWriterCursor writers;
    COMMENDBeWriterCursor groups;
    if (!writers.start(self->writerCursor[1], COMMEND_BE_WRITER_TABLE_NAME, worker) ||
        !groups.start(self->groupCursor[1], COMMEND_BE_GROUP_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const uint32_t writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    COMMENDBeWriterRW *rw = (COMMENDBeWriterRW *)writers.modify();
    REDAWeakReference *destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (rw == nullptr || destinations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT);
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(groups.cursor, nullptr, &rw->nullGroup)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_BE_GROUP_TABLE_NAME);
        return QEL_FALSE;
    }
    return sendHeartbeats(self, writerObjectId, rw, &groups, destinations, false, worker);
}

int32_t COMMENDBeWriterService_onKeepLivelinessEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                     QELNtpTime *newSnooze, const QELNtpTime *, const QELNtpTime *time,
                                                     const QELNtpTime *, void *storage, REDAWorker *worker)
{
    COMMENDBeWriterService *self = ((const COMMENDBeWriterServiceEventListener *)listener)->service;
    COMMENDBeWriterLivelinessEventData data;
    memcpy(&data, storage, sizeof(data));
    COMMENDBeWriterCursor writers;
    COMMENDBeWriterCursor groups;
    if (!writers.start(self->writerCursor[1], COMMEND_BE_WRITER_TABLE_NAME, worker) ||
        !groups.start(self->groupCursor[1], COMMEND_BE_GROUP_TABLE_NAME, worker)) {
        return 0;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, &data.writer)) {
        return 0;
    }
    const uint32_t writerObjectId = *(const uint32_t *)REDACursor_getKey(writers.cursor);
    COMMENDBeWriterRW *rw = (COMMENDBeWriterRW *)writers.modify();
    REDAWeakReference *destinations = (REDAWeakReference *)REDAWorker_assertObject(worker, self->destinationArray);
    if (rw == nullptr || destinations == nullptr) {
        return 0;
    }
    if (REDACursor_gotoWeakReference(groups.cursor, nullptr, &rw->nullGroup)) {
        sendHeartbeats(self, writerObjectId, rw, &groups, destinations, true, worker);
    }
    if (data.livelinessEpoch != rw->livelinessEpoch) {
        return 0;
    }
    /* A zero period would make the event due again at the time it fired, and run without end. */
    if (rw->livelinessPeriod.sec == 0 && rw->livelinessPeriod.frac == 0) {
        return 0;
    }
    *newTime = QELEvent_addTimeSaturated(time, &rw->livelinessPeriod);
    newSnooze->sec = 0;
    newSnooze->frac = 0;
    return 1;
}
