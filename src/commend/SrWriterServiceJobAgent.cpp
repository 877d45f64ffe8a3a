#include "commend/SrWriterServiceI.h"
#include "event/JobDispatcher.h"
#include "reda/Skiplist.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const MIGRtpsGuid kEveryReader = {{0, 0, 0}, 0};
/* Samples one message carries at most; they stay loaned until it is finished. */
const int32_t kSamplesPerMessage = 32;
const uint8_t kPayloadFlags = MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K;

struct Loan {
    MIGGeneratorSample *sample;
    int32_t encapsulationIndex;
    /* Serialized on demand by this run: only such a buffer goes back; one the history held stays with the sample. */
    bool serializedHere;
};

/* One run of a locator's agent: the writer and locator in hand, the open message and its loans. */
struct Run {
    COMMENDSrWriterService *self;
    REDAWorker *worker;
    TableCursor *writers;
    TableCursor *locators;
    REDACursor *readerCursor;
    REDACursor *statsReaderCursor;
    REDAWeakReference locatorWR;
    uint32_t objectId;
    const COMMENDSrLocalWriterRO *ro;
    COMMENDSrLocalWriterRW *rw;
    COMMENDSrWriterServiceLocatorKey locatorKey;
    COMMENDSrWriterServiceLocatorRW *locator;
    int32_t encapsulationIndex;
    int32_t heartbeatKind;
    bool messageOpen;
    MIGRtpsGuid destinationGuid;
    Loan loans[kSamplesPerMessage];
    int32_t loanCount;
    int32_t sentInMessage;
};

int32_t payloadLength(const MIGGeneratorSample *sample, int32_t encapsulationIndex)
{
    if (sample->serializedData != nullptr && encapsulationIndex >= 0) {
        return sample->serializedData[encapsulationIndex].length;
    }
    return sample->data.length;
}

/* Gives back what one loaned sample holds: the buffer serialized for it here, then the loan. */
void returnLoan(Run *run, const Loan *loan)
{
    COMMENDWriterSampleListener *listener = run->rw != nullptr ? run->rw->sampleListener : nullptr;
    if (listener == nullptr) {
        return;
    }
    MIGGeneratorSample *sample = loan->sample;
    const int32_t e = loan->encapsulationIndex;
    if (loan->serializedHere && (sample->flags & kPayloadFlags) && sample->serializedData != nullptr && e >= 0 &&
        e < run->ro->base.encapsulationCount && sample->serializedData[e].pointer != nullptr) {
        if (!COMMENDServiceSupport_returnSerializationBuffer(listener, &run->ro->base.presentationKey, sample, e,
                                                             run->ro->base.encapsulations[e].encapsulationId,
                                                             run->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "return serialization buffer");
        }
    }
    if (listener->onDataLoanFinish != nullptr) {
        listener->onDataLoanFinish(listener, sample, &run->ro->base.presentationKey, run->worker);
    }
}

/* Gives back what the message's samples hold. */
void returnLoans(Run *run)
{
    for (int32_t i = 0; i < run->loanCount; ++i) {
        returnLoan(run, &run->loans[i]);
    }
    run->loanCount = 0;
}

bool beginMessage(Run *run)
{
    if (!MIGGenerator_beginMessage(run->self->facade->generator, MIG_GENERATOR_ENDIAN_PLATFORM, nullptr,
                                   &run->locatorKey.destination, 1, run->rw->transportPriority,
                                   &run->rw->interceptorHandleLists, run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return false;
    }
    run->messageOpen = true;
    run->sentInMessage = 0;
    return true;
}

enum class Step { Next, End };

/* Opens the writer, the locator and the message when none is open; Next discards the job. */
Step open(Run *run, const COMMENDSrWriterJobGroupKey *group, QELEventJobDispatcherScheduledJob *job, bool *ready)
{
    *ready = false;
    if (run->messageOpen) {
        *ready = true;
        return Step::Next;
    }
    if (run->rw == nullptr) {
        if (!REDACursor_gotoWeakReference(run->writers->cursor, nullptr, &group->writer)) {
            job->remainingBytes = 0;
            return Step::Next;
        }
        run->objectId = *(const uint32_t *)REDACursor_getKey(run->writers->cursor);
        run->ro = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(run->writers->cursor);
        run->rw = (COMMENDSrLocalWriterRW *)run->writers->modify();
        if (run->ro == nullptr || run->rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_TABLE_NAME);
            run->rw = nullptr;
            return Step::End;
        }
    }
    if (run->rw->sampleListener == nullptr || run->rw->activityListener == nullptr) {
        job->remainingBytes = 0;
        return Step::Next;
    }
    if (run->locator == nullptr) {
        if (!REDACursor_gotoWeakReference(run->locators->cursor, nullptr, &run->locatorWR)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            return Step::End;
        }
        const COMMENDSrWriterServiceLocatorKey *key =
            (const COMMENDSrWriterServiceLocatorKey *)REDACursor_getKey(run->locators->cursor);
        run->locator = (COMMENDSrWriterServiceLocatorRW *)run->locators->modify();
        if (key == nullptr || run->locator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
            run->locator = nullptr;
            return Step::End;
        }
        run->locatorKey = *key;
        run->encapsulationIndex = run->locator->designatedEncapsulationIndex;
    }
    if (!beginMessage(run)) {
        return Step::End;
    }
    run->heartbeatKind = run->rw->batchingEnabled ? MIG_GENERATOR_HEARTBEAT_KIND_BATCH
                         : run->rw->multiChannel  ? MIG_GENERATOR_HEARTBEAT_KIND_SESSION
                                                  : MIG_GENERATOR_HEARTBEAT_KIND_NORMAL;
    *ready = true;
    return Step::Next;
}

/*
 * New data that the history let go before this locator's agent sent it (a writer without an active reader does not
 * hold its samples back). The locator's readers are told by a GAP, and the locator counts the number as sent so that
 * its heartbeats announce it: a periodic heartbeat covers only announced numbers, and a lazy GAP comes only before a
 * later sample, so a reader whose last samples went this way would otherwise wait for them for good.
 */
bool skipGoneSample(Run *run, const REDASequenceNumber *sn)
{
    COMMENDSrLocalWriterRW *rw = run->rw;
    COMMENDSrWriterServiceLocatorRW *locator = run->locator;
    if (REDASequenceNumber_compare(sn, &locator->lastSnSent) <= 0) {
        return true;
    }
    /* The lazy GAP closes the numbers before its sample: here everything up to and with sn. */
    MIGGeneratorSample after;
    memset(&after, 0, sizeof(after));
    after.writerSn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(sn) + 1);
    if (!COMMENDSrWriterService_sendLazyGapIfNeeded(run->self, &run->objectId, rw, &run->locatorKey, locator,
                                                    run->statsReaderCursor, &after, QEL_TRUE, run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
        return false;
    }
    const REDASequenceNumber previous = locator->lastSnSent;
    locator->lastSnSent = *sn;
    if (!rw->batchingEnabled && !rw->multiChannel) {
        /* Without batching or channels a sample's virtual number is its own; otherwise it left with the sample. */
        locator->lastVirtualSnSent = *sn;
    }
    if (REDASequenceNumber_compare(sn, &locator->highestSnSent) > 0) {
        locator->highestSnSent = *sn;
    }
    if (locator->refcount >= 0 && !COMMENDWriterService_addRRToUnicastPendingAckList(
                                      rw, locator, &previous, run->statsReaderCursor, nullptr, 1u, 1u)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "add RR to pending ack list");
        return false;
    }
    return true;
}

/* Asks the history for the job's sample and serializes it for the locator; null with *end on a failure. */
MIGGeneratorSample *requestSample(Run *run, int32_t kind, const COMMENDSrWriterServiceJobData *data,
                                  QELEventJobDispatcherScheduledJob *job, const uint32_t *readerIdentity, bool *end)
{
    *end = false;
    COMMENDSrLocalWriterRW *rw = run->rw;
    COMMENDWriterSampleListener *listener = rw->sampleListener;
    MIGGeneratorSample *sample = nullptr;
    QELBool found = QEL_FALSE;
    REDASequenceNumber firstSn = rw->firstSn;
    REDASequenceNumber next = data->sn;
    REDASequenceNumber firstVirtualSn = rw->firstVirtualSn;
    REDASequenceNumber scratch = {0, 0};
    REDASequenceNumber requested = data->sn;
    if (listener->onDataRequest == nullptr ||
        !listener->onDataRequest(listener, &sample, &found, &firstSn, &next, &firstVirtualSn, &scratch, nullptr,
                                 &run->ro->base.presentationKey, &requested, COMMEND_FILTER_INDEX_NONE, nullptr,
                                 nullptr, readerIdentity, run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "request data");
        *end = true;
        return nullptr;
    }
    if (!found || sample == nullptr) {
        job->remainingBytes = 0;
        *end = kind == COMMEND_SR_JOB_GROUP_KIND_SEND && !skipGoneSample(run, &data->sn);
        return nullptr;
    }
    Loan *loan = &run->loans[run->loanCount];
    loan->sample = sample;
    loan->encapsulationIndex = run->encapsulationIndex;
    loan->serializedHere = false;
    ++run->loanCount;
    const int32_t index = run->encapsulationIndex;
    if ((sample->flags & kPayloadFlags) && sample->serializedData != nullptr &&
        sample->serializedData[index].pointer == nullptr) {
        loan->serializedHere = true;
        if (listener->onSerializeSample == nullptr ||
            !listener->onSerializeSample(listener, &run->ro->base.presentationKey, sample,
                                         run->locator->designatedEncapsulation, run->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_FAILURE_s, "serialize sample");
            /*
             * Given back now: the discarded job goes on to the next one without the check that finishes a full
             * message, so a run of refusals kept on loan would pass the message's room.
             */
            --run->loanCount;
            returnLoan(run, loan);
            job->remainingBytes = 0;
            return nullptr;
        }
    }
    return sample;
}

/* Adds fragments [first, first + count) one call at a time; the bytes go to the kind's statistics. */
bool addFragments(Run *run, int32_t kind, MIGGeneratorSample *sample, COMMENDSrWriterServiceJobSchedule *schedule,
                  int32_t count)
{
    const int32_t fragmentSize = run->ro->base.fragmentSize;
    int32_t added = 0;
    while (added < count) {
        int32_t size = 0;
        int32_t written = 0;
        if (!MIGGenerator_addDataFrag_new(run->self->facade->generator, &size, &run->destinationGuid, run->objectId,
                                          sample, count - added, schedule->nextFragmentNumber, (uint16_t)fragmentSize,
                                          &written, 0, run->encapsulationIndex, run->worker) ||
            written < 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "addDataFrag");
            return false;
        }
        schedule->nextFragmentNumber += (uint32_t)written;
        added += written;
        COMMENDSrWriterServiceLocalWriterStats *stats = &run->rw->statisticsBlock;
        COMMENDStatisticsCounter_add(kind == COMMEND_SR_JOB_GROUP_KIND_SEND ? &stats->pushedSampleBytes
                                                                            : &stats->repairedSampleBytes,
                                     (uint64_t)size);
    }
    return true;
}

bool sendLazyGap(Run *run, MIGGeneratorSample *sample)
{
    if (!COMMENDSrWriterService_sendLazyGapIfNeeded(run->self, &run->objectId, run->rw, &run->locatorKey, run->locator,
                                                    run->statsReaderCursor, sample, QEL_TRUE, run->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "send GAP");
        return false;
    }
    return true;
}

/* The heartbeats a job asked for, after its sample. */
bool addHeartbeats(Run *run, bool piggyback, bool virtualHeartbeat)
{
    COMMENDSrLocalWriterRW *rw = run->rw;
    COMMENDSrWriterServiceLocatorRW *locator = run->locator;
    MIGGenerator *generator = run->self->facade->generator;
    const QELNtpTime now = COMMENDServiceSupport_now(run->self->facade);
    if (piggyback) {
        locator->lastHeartbeatTime = now;
        ++rw->heartbeatEpoch;
        if (!MIGGenerator_addHeartbeat(generator, 0, &run->destinationGuid, run->objectId, &rw->firstSn,
                                       &locator->lastSnSent, &rw->firstVirtualSn, &locator->lastVirtualSnSent,
                                       rw->heartbeatEpoch, run->heartbeatKind, run->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT");
            return false;
        }
        COMMENDStatisticsCounter_add(&rw->statisticsBlock.sentHeartbeat, 1);
        COMMENDStatisticsCounter_add(&rw->statisticsBlock.sentHeartbeatBytes, 32);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.sentHeartbeat, 1);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.sentHeartbeatBytes, 32);
        if (!COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator(32, locator, COMMEND_SR_STATS_HEARTBEAT,
                                                                              run->statsReaderCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s,
                    "COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator");
            return false;
        }
    }
    if (virtualHeartbeat) {
        locator->lastVirtualHeartbeatTime = piggyback ? locator->lastHeartbeatTime : now;
        COMMENDWriterSampleListener *listener = rw->sampleListener;
        MIGRtpsWriterInfoList *list = nullptr;
        COMMENDWriterSampleListenerOnWriterInfoListRequestFcn request = listener->onWriterInfoListRequest;
        if (request == nullptr ||
            !request(listener, &run->ro->base.presentationKey, &list, run->ro->channelIndex, run->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onWriterInfoListRequest");
            return false;
        }
        ++rw->virtualHeartbeatEpoch;
        if (!COMMENDSrWriterServiceMatchedStats_updateRemoteReaderTimeOfLastVirtualHbFromLocator(run->statsReaderCursor,
                                                                                                 run->self, locator)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s,
                    "COMMENDSrWriterServiceMatchedStats_updateRemoteReaderTimeOfLastVirtualHbFromLocator");
            return false;
        }
        if (!MIGGenerator_addHeartbeatVirtual(generator, 0, &run->destinationGuid, run->objectId, list,
                                              rw->virtualHeartbeatEpoch, run->worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "HEARTBEAT_VIRTUAL");
            return false;
        }
    }
    return true;
}

/* A whole sample: advances the locator (new data), counts it and adds it in one or many submessages. */
bool sendWhole(Run *run, int32_t kind, MIGGeneratorSample *sample, COMMENDSrWriterServiceJobSchedule *schedule,
               bool piggyback, bool virtualHeartbeat, const COMMENDSrWriterServiceJobData *data)
{
    COMMENDSrLocalWriterRW *rw = run->rw;
    COMMENDSrWriterServiceLocatorRW *locator = run->locator;
    if (kind == COMMEND_SR_JOB_GROUP_KIND_SEND) {
        if (!sendLazyGap(run, sample)) {
            return false;
        }
        const REDASequenceNumber previous = locator->lastSnSent;
        if (REDASequenceNumber_compare(&sample->writerSn, &locator->lastSnSent) > 0) {
            locator->lastSnSent = sample->writerSn;
            const bool known = sample->secondSn.high != 0 || sample->secondSn.low != 0;
            int64_t virtualSn = REDASequenceNumber_toInt64(known ? &sample->secondSn : &sample->writerSn);
            if (rw->batchingEnabled) {
                virtualSn += sample->batchOffsetToLastSn;
            }
            locator->lastVirtualSnSent = REDASequenceNumber_fromInt64(virtualSn);
        }
        if (REDASequenceNumber_compare(&sample->writerSn, &locator->highestSnSent) > 0) {
            locator->highestSnSent = sample->writerSn;
        }
        if (locator->refcount >= 0 &&
            !COMMENDWriterService_addRRToUnicastPendingAckList(rw, locator, &previous, run->statsReaderCursor, nullptr,
                                                               piggyback ? 0u : 1u, virtualHeartbeat ? 0u : 1u)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "add RR to pending ack list");
            return false;
        }
    }
    if (schedule->nextFragmentNumber != 0) {
        const int32_t fragmentSize = run->ro->base.fragmentSize;
        uint32_t last = 0;
        if (kind == COMMEND_SR_JOB_GROUP_KIND_REPAIR_FRAGMENT) {
            last = data->lastFragmentIndex + 1;
        } else {
            last =
                (uint32_t)(((int64_t)payloadLength(sample, run->encapsulationIndex) + fragmentSize - 1) / fragmentSize);
        }
        if (last >= schedule->nextFragmentNumber) {
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_SN_FRAGMENTS_sxXXdd, "agentFunction", run->objectId,
                    (unsigned)sample->writerSn.high, sample->writerSn.low, (int)schedule->nextFragmentNumber,
                    (int)last);
            if (!addFragments(run, kind, sample, schedule, (int32_t)(last - schedule->nextFragmentNumber + 1))) {
                return false;
            }
        }
        COMMENDSrWriterServiceLocalWriterStats *stats = &rw->statisticsBlock;
        if (kind == COMMEND_SR_JOB_GROUP_KIND_REPAIR_SAMPLE) {
            COMMENDStatisticsCounter_add(&stats->repairedSample, 1);
        } else if (kind == COMMEND_SR_JOB_GROUP_KIND_SEND) {
            COMMENDStatisticsCounter_add(&stats->pushedSample, 1);
        }
        return true;
    }
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_SN_sxXX, "agentFunction", run->objectId,
            (unsigned)sample->writerSn.high, sample->writerSn.low);
    MIGGenerator *generator = run->self->facade->generator;
    int32_t bytes = 0;
    QELBool ok;
    const char *name;
    if (rw->batchingEnabled) {
        name = "DATA_BATCH";
        ok = MIGGenerator_addDataBatch(generator, &bytes, &run->destinationGuid, run->objectId, sample,
                                       run->encapsulationIndex, run->worker);
    } else if (rw->multiChannel) {
        name = "DATA_SESSION";
        ok = MIGGenerator_addDataSession(generator, &bytes, &run->destinationGuid, run->objectId, sample,
                                         run->encapsulationIndex, run->worker);
    } else {
        name = "DATA";
        ok = MIGGenerator_addData(generator, &bytes, &run->destinationGuid, run->objectId, sample,
                                  run->encapsulationIndex, run->worker);
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, name);
        return false;
    }
    const uint64_t b = bytes > 0 ? (uint64_t)bytes : 0;
    COMMENDSrWriterServiceLocalWriterStats *stats = &rw->statisticsBlock;
    if (kind == COMMEND_SR_JOB_GROUP_KIND_SEND) {
        COMMENDStatisticsCounter_add(&stats->pushedSample, 1);
        COMMENDStatisticsCounter_add(&stats->pushedSampleBytes, b);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.pushedSample, 1);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.pushedSampleBytes, b);
        if (!COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator(
                (uint32_t)b, locator, COMMEND_SR_STATS_PUSHED, run->statsReaderCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s,
                    "COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator");
            return false;
        }
        uint32_t *guid = stats->firstUnackedReaderGuid;
        if (guid[0] == 0 && guid[1] == 0 && guid[2] == 0 && guid[3] == 0 && locator->remoteReaderCount > 0) {
            if (REDACursor_gotoWeakReference(run->statsReaderCursor, nullptr, &locator->remoteReaderWR[0])) {
                const COMMENDSrWriterServiceRemoteReaderKey *key =
                    (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(run->statsReaderCursor);
                if (key != nullptr) {
                    memcpy(guid, key->remoteGuid, sizeof(key->remoteGuid));
                }
            } else {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            }
        }
    } else {
        COMMENDStatisticsCounter_add(&stats->repairedSample, 1);
        COMMENDStatisticsCounter_add(&stats->repairedSampleBytes, b);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.repairedSample, 1);
        COMMENDStatisticsCounter_add(&locator->statisticsBlock.repairedSampleBytes, b);
    }
    return true;
}

/* The reader a repair job is for: Next discards the job, End ends the run, else *ok. */
Step takeRepairReader(Run *run, QELEventJobDispatcherScheduledJob *job,
                      const COMMENDSrWriterServiceJobSchedule *schedule, uint32_t *identity, bool *passIdentity,
                      int32_t *sendTag, bool *ok)
{
    *ok = false;
    if (!REDACursor_gotoWeakReference(run->readerCursor, nullptr, &schedule->remoteReaderWR)) {
        job->remainingBytes = 0;
        return Step::Next;
    }
    const COMMENDSrWriterServiceRemoteReaderKey *key =
        (const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(run->readerCursor);
    const COMMENDSrWriterServiceRemoteReaderRO *ro =
        (const COMMENDSrWriterServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(run->readerCursor);
    COMMENDSrWriterServiceRemoteReaderRW *reader =
        (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(run->readerCursor, nullptr);
    if (key == nullptr || ro == nullptr || reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
        return Step::End;
    }
    if (!(reader->flags & COMMEND_SR_READER_FLAG_USABLE)) {
        REDACursor_finishReadWriteArea(run->readerCursor);
        job->remainingBytes = 0;
        return Step::Next;
    }
    *sendTag = ro->sendTag;
    *passIdentity = ro->passVirtualGuidOnDataRequest != 0;
    if (*passIdentity) {
        memcpy(identity, ro->virtualGuid, sizeof(ro->virtualGuid));
    }
    bool multicastLocator = false;
    for (int32_t i = 0; i < reader->multicastLocatorCount && i < COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX; ++i) {
        const REDAWeakReference &m = reader->multicastLocatorWR[i];
        multicastLocator = multicastLocator || (m.manager == run->locatorWR.manager && m.slot == run->locatorWR.slot &&
                                                m.epoch == run->locatorWR.epoch);
    }
    run->destinationGuid = multicastLocator ? kEveryReader : COMMENDRemoteEndpointKey_getGuid(key);
    if (!multicastLocator) {
        MIGInterceptorHandleList_addRemoteEndpoint(&run->rw->interceptorHandleLists, &reader->interceptorHandles);
    }
    REDACursor_finishReadWriteArea(run->readerCursor);
    *ok = true;
    return Step::Next;
}

} // namespace

int32_t COMMENDSrWriterService_agentFunction(void *, void *, void *agentStorage, int32_t tokens,
                                             REDASkiplist *scheduledJobs, REDAWorker *worker)
{
    COMMENDSrWriterServiceAgentParameter parameter;
    memcpy(&parameter, agentStorage, sizeof(parameter));
    COMMENDSrWriterService *self = parameter.service;
    TableCursor writers;
    TableCursor locators;
    TableCursor readers;
    TableCursor statsReaders;
    if (!writers.start(self->writerCursor[2], COMMEND_SR_WRITER_TABLE_NAME, worker) ||
        !locators.start(self->writerLocatorCursor[2], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker) ||
        !readers.start(self->remoteReaderCursor[2], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker) ||
        !statsReaders.start(self->remoteReaderCursor[3], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker)) {
        return tokens;
    }
    MIGGenerator *generator = self->facade->generator;
    if (scheduledJobs == nullptr || REDASkiplist_getFirstNode(scheduledJobs) == nullptr || tokens == 0) {
        MIGGenerator_finishMessage(generator, worker);
        return tokens;
    }
    Run run;
    memset(&run, 0, sizeof(run));
    run.self = self;
    run.worker = worker;
    run.writers = &writers;
    run.locators = &locators;
    run.readerCursor = readers.cursor;
    run.statsReaderCursor = statsReaders.cursor;
    run.locatorWR = parameter.locator;
    run.destinationGuid = kEveryReader;
    bool failed = false;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(scheduledJobs); node != nullptr && tokens > 0 && !failed;
         node = REDASkiplistNode_getNext(node)) {
        QELEventJobDispatcherScheduledJob *job = (QELEventJobDispatcherScheduledJob *)node->userData;
        if (job == nullptr || job->remainingBytes <= 0) {
            continue;
        }
        COMMENDSrWriterJobGroupKey group;
        COMMENDSrWriterServiceJobData data;
        COMMENDSrWriterServiceJobSchedule schedule;
        memcpy(&group, job->groupStorage, sizeof(group));
        memcpy(&data, job->definedJobStorage, sizeof(data));
        memcpy(&schedule, job->ownStorage, sizeof(schedule));
        bool ready = false;
        if (open(&run, &group, job, &ready) == Step::End) {
            failed = true;
            break;
        }
        if (!ready) {
            continue;
        }
        const int32_t kind = group.kind;
        const int32_t fragmentSize = run.ro->base.fragmentSize;
        const bool fragmented = schedule.nextFragmentNumber != 0;
        if (fragmented && fragmentSize <= 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, " non-positive fragment size. Removing this job.");
            job->remainingBytes = 0;
            continue;
        }
        if (kind == COMMEND_SR_JOB_GROUP_KIND_REPAIR_FRAGMENT &&
            schedule.nextFragmentNumber <= data.firstFragmentIndex) {
            schedule.nextFragmentNumber = data.firstFragmentIndex + 1;
        }
        bool piggyback = false;
        bool virtualHeartbeat = false;
        uint32_t identity[4] = {0, 0, 0, 0};
        bool passIdentity = false;
        int32_t readerSendTag = 0; /* new data goes to every reader of the locator */
        const bool paysWhole = tokens >= job->remainingBytes;
        if (kind == COMMEND_SR_JOB_GROUP_KIND_SEND) {
            /* A repair earlier in the run named its reader; new data is for every reader of the locator. */
            run.destinationGuid = kEveryReader;
            if (paysWhole) {
                piggyback = data.piggybackHeartbeat != 0;
                virtualHeartbeat = run.locator->virtualHeartbeatReaderCount > 0 && data.virtualHeartbeat != 0;
            }
        } else {
            piggyback = REDASkiplistNode_getNext(node) == nullptr && paysWhole;
            bool ok = false;
            if (takeRepairReader(&run, job, &schedule, identity, &passIdentity, &readerSendTag, &ok) == Step::End) {
                failed = true;
                break;
            }
            if (!ok) {
                continue;
            }
        }
        const uint32_t *readerIdentity = passIdentity ? identity : nullptr;
        bool end = false;
        if (!paysWhole) {
            const int64_t credit = (int64_t)schedule.byteCredit + tokens;
            if (!fragmented || credit < fragmentSize) {
                if (fragmented) {
                    schedule.byteCredit = (int32_t)credit;
                }
                job->remainingBytes -= tokens;
                tokens = 0;
                memcpy(job->ownStorage, &schedule, sizeof(schedule));
                break;
            }
            schedule.byteCredit = (int32_t)credit;
            const uint32_t n = (uint32_t)schedule.byteCredit / (uint32_t)fragmentSize;
            MIGGeneratorSample *sample = requestSample(&run, kind, &data, job, readerIdentity, &end);
            if (sample == nullptr) {
                failed = end;
                continue;
            }
            sample->sendTag = readerSendTag;
            if (kind == COMMEND_SR_JOB_GROUP_KIND_SEND && !sendLazyGap(&run, sample)) {
                failed = true;
                break;
            }
            QEL_LOG(QEL_LOG_LEVEL_PERIODIC, COMMEND_LOG_SENDS_SN_FRAGMENTS_sxXXdd, "agentFunction", run.objectId,
                    (unsigned)sample->writerSn.high, sample->writerSn.low, (int)schedule.nextFragmentNumber,
                    (int)(schedule.nextFragmentNumber + n - 1));
            if (!addFragments(&run, kind, sample, &schedule, (int32_t)n)) {
                failed = true;
                break;
            }
            schedule.byteCredit -= fragmentSize * (int32_t)n;
            ++run.sentInMessage;
            job->remainingBytes -= tokens;
            tokens = 0;
        } else {
            MIGGeneratorSample *sample = requestSample(&run, kind, &data, job, readerIdentity, &end);
            if (sample == nullptr) {
                failed = end;
                continue;
            }
            sample->sendTag = readerSendTag;
            if (!sendWhole(&run, kind, sample, &schedule, piggyback, virtualHeartbeat, &data)) {
                failed = true;
                break;
            }
            ++run.sentInMessage;
            tokens -= job->remainingBytes;
            job->remainingBytes = 0;
        }
        memcpy(job->ownStorage, &schedule, sizeof(schedule));
        if ((piggyback || virtualHeartbeat) && !addHeartbeats(&run, piggyback, virtualHeartbeat)) {
            failed = true;
            break;
        }
        if (run.sentInMessage >= kSamplesPerMessage || run.loanCount >= kSamplesPerMessage) {
            run.messageOpen = false;
            if (!MIGGenerator_finishMessage(generator, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
                failed = true;
                break;
            }
            returnLoans(&run);
            if (!beginMessage(&run)) {
                failed = true;
                break;
            }
        }
    }
    if (!failed && !MIGGenerator_finishMessage(generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
    }
    if (run.rw != nullptr) {
        returnLoans(&run);
    }
    return tokens;
}
