#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "commend/LocalReader.h"
#include "commend/SrWriterServiceI.h"
#include "event/JobDispatcher.h"
#include "mig/Rtps.h"
#include "netio/Sender.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

const QELEncapsulationInfo kDefaultEncapsulation = {1};
const COMMENDTransportEncapsulationInfo kDefaultTransportEncapsulation = {0, 1, {1, 0, 0, 0, 0, 0, 0, 0}};

/* The lowest acknowledgement-delay period: 429496 / 2^32 s, 0.1 ms. */
const QELNtpTime kMinimumAckDelayUpdatePeriod = {0, 429496u};

/* Times compare seconds first, then the unsigned fraction. */
const QELNtpTime *smallerTime(const QELNtpTime *a, const QELNtpTime *b)
{
    return QELEvent_compareTime(a, b) <= 0 ? a : b;
}

/* min + (max - min) x 50 / 100, in 32.32 fixed point; infinite when the minimum is. */
QELNtpTime initialKeepDuration(const QELNtpTime *minimum, const QELNtpTime *maximum, QELBool adaptive)
{
    if (!adaptive || isInfinite(minimum)) {
        return *minimum;
    }
    const int64_t low = ((int64_t)minimum->sec << 32) | minimum->frac;
    const int64_t high = ((int64_t)maximum->sec << 32) | maximum->frac;
    const int64_t value = low + (high - low) / 2;
    QELNtpTime result = {(int32_t)(value >> 32), (uint32_t)value};
    return result;
}

/* The description of one of the writer's own unicast locators given to addEntryport. */
QELBool addEntryport(COMMENDFacade *facade, REDAWeakReference *slot, const QELNetioLocator *locator,
                     const QELNetioAliasList *aliases, REDAWorker *worker)
{
    QELNetioLocatorInfo info;
    memset(&info, 0, sizeof(info));
    info.locator.kind = locator->kind;
    memcpy(info.locator.address, locator->address, sizeof(info.locator.address));
    info.locator.port = locator->port;
    const size_t length = strnlen(aliases->text, sizeof(aliases->text) - 1);
    memcpy(info.aliasList.text, aliases->text, length);
    return facade->addEntryport(facade, slot, &info, worker);
}

QELEventJobDispatcherGroup *assertJobGroup(COMMENDSrWriterService *self, int32_t kind,
                                           QELEventJobDispatcherCompareFunction compare,
                                           const REDAWeakReference *writer, int32_t priorityWord, REDAWorker *worker)
{
    unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE];
    COMMENDSrWriterJobGroupKey key;
    static_assert(sizeof(key) <= sizeof(storage), "the job group's key fits its storage");
    memset(storage, 0, sizeof(storage));
    memset(&key, 0, sizeof(key));
    key.kind = kind;
    key.writer = *writer;
    memcpy(storage, &key, sizeof(key));
    /*
     * The word bounds the group's outstanding jobs. A bound of 0, the
     * property's default, would admit no job at all, so that a writer made
     * asynchronous without also setting the bound could never send: no
     * positive bound means no bound.
     */
    QELEventJobDispatcherGroupProperty property = {priorityWord > 0 ? priorityWord : -1, 1, 0};
    return QELEventJobDispatcher_assertGroup(self->facade->jobDispatcher, compare, nullptr, storage, &property, worker);
}

/* What a writer holds outside its record besides the read-only area's own: entry ports and job groups. */
void releaseOutsideRecord(COMMENDSrWriterService *self, COMMENDSrLocalWriterRW *rw, REDAWorker *worker)
{
    for (int32_t i = 0; i < rw->entryportCount; ++i) {
        self->facade->removeEntryport(self->facade, &rw->entryports[i], worker);
        rw->entryports[i] = kEmptyReference;
    }
    rw->entryportCount = 0;
    QELEventJobDispatcherGroup **groups[] = {&rw->jobGroup, &rw->repairSampleGroup, &rw->repairFragmentGroup};
    for (QELEventJobDispatcherGroup **group : groups) {
        if (*group != nullptr && !QELEventJobDispatcher_removeGroup(self->facade->jobDispatcher, *group, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job group");
        }
        *group = nullptr;
    }
}

/* A read-only area that never became a record gives back what init and createWriter made for it. */
void releaseUnrecordedRO(COMMENDSrWriterService *self, COMMENDSrLocalWriterRO *ro)
{
    if (ro->base.destinationGroup != nullptr) {
        QELNetioSender_deleteDestinationGroup(self->facade->sender, ro->base.destinationGroup);
        ro->base.destinationGroup = nullptr;
    }
    COMMENDLocalWriterRO_finalize(&ro->base);
    if (ro->requestReadersPool != nullptr) {
        REDAFastBufferPool_delete(ro->requestReadersPool);
        ro->requestReadersPool = nullptr;
    }
    if (ro->nackBitmapPool != nullptr) {
        REDAFastBufferPool_delete(ro->nackBitmapPool);
        ro->nackBitmapPool = nullptr;
    }
}

/*
 * Undoes a creation that failed after the record was asserted: the record
 * goes at once, and its read-only area's arrays with it through the table's
 * finalizer, so that they are released exactly once.
 */
void removeFailedWriter(COMMENDSrWriterService *self, TableCursor *writers, COMMENDSrLocalWriterRW *rw,
                        REDAWorker *worker)
{
    ++rw->eventEpoch;
    rw->sampleListener = nullptr;
    rw->activityListener = nullptr;
    releaseOutsideRecord(self, rw, worker);
    writers->release();
    if (!REDACursor_removeRecord(writers->cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_WRITER_TABLE_NAME);
    }
}

void fillReadWriteArea(COMMENDSrLocalWriterRW *rw, const COMMENDSrWriterServiceWriterProperty *property,
                       const COMMENDSrLocalWriterRO *ro, const REDAWeakReference *self,
                       COMMENDWriterSampleListener *sampleListener, COMMENDWriterActivityListener *activityListener,
                       COMMENDWriterStatusListener *locatorListener, const REDASequenceNumber *firstSn,
                       const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn,
                       const REDASequenceNumber *lastVirtualSn, const REDASequenceNumber *firstUnackedSn)
{
    const REDASequenceNumber one = {0, 1};
    const REDASequenceNumber zero = {0, 0};
    memset(rw, 0, sizeof(*rw));
    rw->statistics = &rw->statisticsBlock;
    rw->transportPriority = property->transportPriority;
    rw->filterBypassWord[0] = property->filterBypassWord[0];
    rw->filterBypassWord[1] = property->filterBypassWord[1];
    rw->firstSn = firstSn != nullptr ? *firstSn : one;
    rw->lastSn = lastSn != nullptr ? *lastSn : zero;
    rw->firstVirtualSn = firstVirtualSn != nullptr ? *firstVirtualSn : one;
    rw->lastVirtualSn = lastVirtualSn != nullptr ? *lastVirtualSn : zero;
    rw->heartbeatPeriod = property->heartbeatPeriod;
    rw->maxBytesPerNackResponse = property->maxBytesPerNackResponse;
    rw->sampleListener = sampleListener;
    rw->locatorListener = locatorListener;
    rw->batchingEnabled = property->batchingEnabled;
    rw->multiChannel = property->multiChannel;
    rw->allowMultichannelFragmentation = property->allowMultichannelFragmentation;
    rw->jobPriority = property->jobPriority;
    /* The settings are the property's; the four receiver lists are the writer's own, empty. */
    rw->interceptorHandleLists.submessageProtection = property->interceptorHandleLists.submessageProtection;
    rw->interceptorHandleLists.messageProtection = property->interceptorHandleLists.messageProtection;
    rw->interceptorHandleLists.corruptPayload = property->interceptorHandleLists.corruptPayload;
    rw->interceptorHandleLists.localHandle = property->interceptorHandleLists.localHandle;
    rw->interceptorHandleLists.resetReceiversAtBegin = property->interceptorHandleLists.resetReceiversAtBegin;
    REDAInlineList_init(&rw->interceptorHandleLists.allSubmessageReceivers);
    REDAInlineList_init(&rw->interceptorHandleLists.allMessageReceivers);
    REDAInlineList_init(&rw->interceptorHandleLists.submessageReceivers);
    REDAInlineList_init(&rw->interceptorHandleLists.messageReceivers);
    rw->fastHeartbeatPeriod = property->fastHeartbeatPeriod;
    rw->useFastHeartbeat = property->useFastHeartbeat;
    rw->currentHeartbeatPeriod = property->useFastHeartbeat ? property->fastHeartbeatPeriod : property->heartbeatPeriod;
    rw->lateJoinerHeartbeatPeriod = *smallerTime(&property->lateJoinerHeartbeatPeriod, &rw->currentHeartbeatPeriod);
    rw->virtualHeartbeatPeriod = property->virtualHeartbeatPeriod;
    rw->samplesPerVirtualHeartbeat = property->samplesPerVirtualHeartbeat;
    rw->nackSuppressionDuration = property->nackSuppressionDuration;
    rw->minSampleKeepDuration = property->minSampleKeepDuration;
    rw->maxSampleKeepDuration = property->maxSampleKeepDuration;
    rw->sampleKeepDuration = initialKeepDuration(&property->minSampleKeepDuration, &property->maxSampleKeepDuration,
                                                 property->enableAdaptiveSampleKeepDuration);
    rw->keepDurationAdjustPeriod.sec = 0;
    rw->keepDurationAdjustPeriod.frac = 3221225u;
    rw->enableAdaptiveSampleKeepDuration = property->enableAdaptiveSampleKeepDuration;
    rw->decreaseSampleKeepDurationFactor = property->decreaseSampleKeepDurationFactor;
    rw->increaseSampleKeepDurationFactor = property->increaseSampleKeepDurationFactor;
    rw->eventEpoch = 1;
    rw->maxHeartbeatRetries = property->maxHeartbeatRetries;
    rw->samplesPerPiggybackHeartbeat = property->samplesPerPiggybackHeartbeat;
    rw->activityListener = activityListener;
    rw->firstUnackedSn = firstUnackedSn != nullptr ? *firstUnackedSn : one;
    rw->firstUnackedVirtualSn = one;
    rw->firstNonElapsedSn = firstUnackedSn != nullptr ? *firstUnackedSn : one;
    rw->lastSnAtCreation = rw->lastSn;
    rw->selfReference = *self;
    rw->heartbeatEpoch = property->initialHeartbeatEpoch;
    rw->virtualHeartbeatEpoch = property->initialHeartbeatEpoch;
    rw->ackDelayUpdateDivisor = property->ackDelayUpdateDivisor;
    rw->ackDelayUpdatePeriod =
        COMMENDSrWriterService_ackDelayUpdatePeriod(&property->minSampleKeepDuration, property->ackDelayUpdateDivisor);
    rw->minSendWindowSize = property->minSendWindowSize;
    rw->maxSendWindowSize = property->maxSendWindowSize;
    rw->sendWindowSize = ro->sendWindowResizeMode == 1 ? property->minSendWindowSize : property->maxSendWindowSize;
    rw->sendWindowDecreaseFactor = property->sendWindowDecreaseFactor;
    rw->sendWindowIncreaseFactor = property->sendWindowIncreaseFactor;
    rw->dynamicSendWindow =
        property->maxSendWindowSize > 0 && property->maxSendWindowSize != property->minSendWindowSize;
    rw->sendWindowUpdatePeriod = property->sendWindowUpdatePeriod;
    rw->sendMulticastPeriodicHeartbeats = property->sendMulticastPeriodicHeartbeats;
    rw->multicastRepairThreshold = property->multicastRepairThreshold;
    rw->dynamicSendWindowRatioThreshold = property->dynamicSendWindowRatioThreshold;
    REDAInlineList_init(&rw->unicastPendingAckList);
    REDAInlineList_init(&rw->multicastPendingAckList);
    rw->suppressAppAck = property->suppressAppAck != 0 ? QEL_TRUE : QEL_FALSE;
    for (REDAWeakReference &entryport : rw->entryports) {
        entryport = kEmptyReference;
    }
    COMMENDSrWriterServiceLocalWriterStats *stats = &rw->statisticsBlock;
    stats->sendWindowSize = rw->sendWindowSize;
    stats->firstAvailableSn = rw->firstSn;
    stats->lastAvailableSn = rw->lastSn;
    stats->firstUnackedSn = rw->firstUnackedSn;
    stats->firstAvailableVirtualSn = rw->firstVirtualSn;
    stats->lastAvailableVirtualSn = rw->lastVirtualSn;
    stats->firstUnackedVirtualSn = rw->firstUnackedVirtualSn;
    stats->firstUnelapsedKeepDurationSn = rw->firstNonElapsedSn;
}

REDAFastBufferPool *newPool(int32_t bufferSize, int32_t initial, int32_t increment)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initial;
    property.growth.maximal = -1;
    property.growth.increment = increment;
    return REDAFastBufferPool_new(bufferSize, 4, &property);
}

/* Walks a table from the first key of a writer while the records' first word is the writer's object id. */
template <typename Visit>
void forEachRecordOfWriter(REDACursor *cursor, const void *firstKey, uint32_t writerObjectId, Visit visit)
{
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, firstKey);
    while (positioned && *(const uint32_t *)REDACursor_getKey(cursor) == writerObjectId) {
        if (!visit()) {
            return;
        }
        positioned = REDACursor_gotoNext(cursor);
    }
}

} // namespace

void COMMENDSrWriterServiceWriterProperty_default(COMMENDSrWriterServiceWriterProperty *self)
{
    memset(self, 0, sizeof(*self));
    self->base.fragmentationEnabled = QEL_TRUE;
    self->base.userFragmentSizeMax = -1;
    self->base.encapsulationCount = 1;
    self->base.encapsulations = &kDefaultEncapsulation;
    self->base.transportEncapsulationCount = 1;
    self->base.transportEncapsulations = &kDefaultTransportEncapsulation;
    self->base.rtpsOverhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
    self->filterBypassWord[0] = COMMEND_FILTER_INDEX_NONE;
    self->filterBypassWord[1] = 0xFFFFFFFFu;
    for (QELNetioLocator &locator : self->unicastLocators) {
        locator.kind = -1;
    }
    self->interceptorHandleLists.resetReceiversAtBegin = 1;
    self->pushOnWrite = QEL_TRUE;
    self->heartbeatPeriod = {30, 0};
    self->fastHeartbeatPeriod = {30, 0};
    self->lateJoinerHeartbeatPeriod = {30, 0};
    self->virtualHeartbeatPeriod = QEL_NTP_TIME_INFINITE_INITIALIZER;
    self->samplesPerVirtualHeartbeat = -1;
    self->maxHeartbeatRetries = 10;
    self->maxBytesPerNackResponse = 5000;
    self->samplesPerPiggybackHeartbeat = 1;
    self->minSampleKeepDuration = {0, 4294967u};
    self->maxSampleKeepDuration = {1, 0};
    self->enableAdaptiveSampleKeepDuration = QEL_TRUE;
    self->decreaseSampleKeepDurationFactor = 95;
    self->increaseSampleKeepDurationFactor = 150;
    self->ackDelayUpdateDivisor = -1;
    self->minSendWindowSize = 256;
    self->maxSendWindowSize = 256;
    self->sendWindowUpdatePeriod = {30, 0};
    self->sendWindowIncreaseFactor = 105;
    self->sendWindowDecreaseFactor = 50;
    self->multicastRepairThreshold = 2;
    self->dynamicSendWindowRatioThreshold = 2;
    self->suppressAppAck = 2;
}

QELNtpTime COMMENDSrWriterService_ackDelayUpdatePeriod(const QELNtpTime *minSampleKeepDuration, int32_t divisor)
{
    if (divisor < 1) {
        return kMinimumAckDelayUpdatePeriod;
    }
    const uint32_t fixed = ((uint32_t)minSampleKeepDuration->sec << 16) | (minSampleKeepDuration->frac >> 16);
    const uint32_t quotient = fixed / (uint32_t)divisor;
    QELNtpTime period = {(int32_t)(quotient >> 16), (quotient & 0xFFFFu) << 16};
    if (QELEvent_compareTime(&period, &kMinimumAckDelayUpdatePeriod) < 0) {
        period = kMinimumAckDelayUpdatePeriod;
    }
    return period;
}

int COMMENDSrWriterService_compareSampleJobKeys(const void *recordStorage, const void *key)
{
    const int cmp = memcmp(recordStorage, key, 8);
    return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}

int COMMENDSrWriterService_compareFragmentJobKeys(const void *recordStorage, const void *key)
{
    /*
     * The range is read where the job data keeps it, behind the new-data words: read from the words after the
     * number, every range of a sample was the empty one at 0, so that the first repair of a sample still waiting
     * stood for every other range of it, and those were never sent.
     */
    const COMMENDSrWriterServiceJobData *a = (const COMMENDSrWriterServiceJobData *)recordStorage;
    const COMMENDSrWriterServiceJobData *b = (const COMMENDSrWriterServiceJobData *)key;
    const int cmp = REDASequenceNumber_compare(&a->sn, &b->sn);
    if (cmp != 0) {
        return cmp;
    }
    /* Overlapping ranges of one sample are one job; disjoint ones never match, whichever side asks. */
    return a->firstFragmentIndex <= b->lastFragmentIndex && b->firstFragmentIndex <= a->lastFragmentIndex ? 0 : 1;
}

QELBool COMMENDSrWriterService_createWriter(
    COMMENDWriterService *service, REDAWeakReference *writerOut, uint32_t writerObjectId,
    COMMENDWriterSampleListener *sampleListener, COMMENDWriterActivityListener *activityListener,
    COMMENDWriterStatusListener *locatorListener, const COMMENDWriterPresentationKey *writerReference,
    const void *propertyIn, const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn,
    const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    const REDASequenceNumber *firstUnackedSn, REDAExclusiveArea *writerEA, REDAWorker *worker)
{
    if (service == nullptr || writerEA == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    TableCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (REDACursor_gotoKeyEqual(writers.cursor, nullptr, &writerObjectId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_PRECONDITION_s, "object-id already in use");
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceWriterProperty defaults;
    COMMENDSrWriterServiceWriterProperty_default(&defaults);
    const COMMENDSrWriterServiceWriterProperty *property =
        propertyIn != nullptr ? static_cast<const COMMENDSrWriterServiceWriterProperty *>(propertyIn) : &defaults;
    if (property->unicastLocatorCount > COMMEND_SR_WRITER_ENTRYPORTS_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    /* Jobs need the dispatcher, a flow controller and a thread for the agents. */
    if (property->asynchronousPublisher && (self->facade->jobDispatcher == nullptr ||
                                            property->flowController == nullptr || property->agentThread == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    /* Zero periods would make the events fire without end: refused before anything is made. */
    const QELNtpTime *period = property->useFastHeartbeat ? &property->fastHeartbeatPeriod : &property->heartbeatPeriod;
    if (isZero(period) || isZero(&property->virtualHeartbeatPeriod)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }

    COMMENDSrLocalWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    if (!COMMENDLocalWriterRO_init(&ro.base, self->facade, writerObjectId, &property->base, QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INIT_s, "local writer ro");
        releaseUnrecordedRO(self, &ro);
        return QEL_FALSE;
    }
    if (writerReference != nullptr) {
        ro.base.presentationKey = *writerReference;
    }
    ro.base.destinationGroup = QELNetioSender_createDestinationGroup(self->facade->sender);
    if (ro.base.destinationGroup == nullptr) {
        releaseUnrecordedRO(self, &ro);
        return QEL_FALSE;
    }
    ro.asynchronousPublisher = property->asynchronousPublisher;
    ro.flowController = property->flowController;
    ro.agentThread = property->agentThread;
    ro.channelIndex = property->channelIndex;
    ro.pushOnWrite = property->pushOnWrite;
    ro.disablePositiveAcks = property->disablePositiveAcks;
    ro.inactivateNonprogressingReaders = property->inactivateNonprogressingReaders;
    ro.disablePreemptiveHeartbeat = property->disablePreemptiveHeartbeat;
    ro.sameHostPruning[0] = property->sameHostPruning[0];
    ro.sameHostPruning[1] = property->sameHostPruning[1];
    ro.sendWindowResizeMode = property->sendWindowResizeMode;
    ro.writerExclusiveArea = writerEA;
    if (property->multicastRepairThreshold >= 3) {
        ro.requestReadersPool =
            newPool((int32_t)sizeof(REDAWeakReference) * (property->multicastRepairThreshold - 1), 4, 4);
        if (ro.requestReadersPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "request readers pool");
            releaseUnrecordedRO(self, &ro);
            return QEL_FALSE;
        }
    }
    ro.nackBitmapPool = newPool((int32_t)sizeof(MIGRtpsBitmap), 4, -1);
    if (ro.nackBitmapPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "nack bitmap pool");
        releaseUnrecordedRO(self, &ro);
        return QEL_FALSE;
    }

    REDAWeakReference writer = kEmptyReference;
    QELBool existed = QEL_FALSE;
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)REDACursor_assertAndModifyReadWriteArea(
        writers.cursor, nullptr, &existed, &writer, &writerObjectId, &ro, writerEA);
    if (rw == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_SR_WRITER_TABLE_NAME);
        if (rw != nullptr) {
            REDACursor_finishReadWriteArea(writers.cursor);
        } else {
            releaseUnrecordedRO(self, &ro);
        }
        return QEL_FALSE;
    }
    writers.modifying = true;
    fillReadWriteArea(rw, property, &ro, &writer, sampleListener, activityListener, locatorListener, firstSn, lastSn,
                      firstVirtualSn, lastVirtualSn, firstUnackedSn);
    if (property->suppressAppAck == 2) {
        rw->suppressAppAck = QEL_FALSE;
    }
    for (int32_t i = 0; i < property->unicastLocatorCount; ++i) {
        if (!addEntryport(self->facade, &rw->entryports[rw->entryportCount], &property->unicastLocators[i],
                          &property->base.transportAliases, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "entryport");
            removeFailedWriter(self, &writers, rw, worker);
            return QEL_FALSE;
        }
        ++rw->entryportCount;
    }
    if (ro.asynchronousPublisher) {
        struct Group {
            int32_t kind;
            QELEventJobDispatcherCompareFunction compare;
            QELEventJobDispatcherGroup **slot;
            const char *failure;
        };
        const Group groups[] = {
            {COMMEND_SR_JOB_GROUP_KIND_SEND, COMMENDSrWriterService_compareSampleJobKeys, &rw->jobGroup,
             "assert job group"},
            {COMMEND_SR_JOB_GROUP_KIND_REPAIR_SAMPLE, COMMENDSrWriterService_compareSampleJobKeys,
             &rw->repairSampleGroup, "assert repair sample group"},
            {COMMEND_SR_JOB_GROUP_KIND_REPAIR_FRAGMENT, COMMENDSrWriterService_compareFragmentJobKeys,
             &rw->repairFragmentGroup, "assert repair fragment group"},
        };
        for (const Group &group : groups) {
            *group.slot = assertJobGroup(self, group.kind, group.compare, &writer, property->jobGroupPriority, worker);
            if (*group.slot == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, group.failure);
                removeFailedWriter(self, &writers, rw, worker);
                return QEL_FALSE;
            }
        }
    }
    const QELNtpTime now = COMMENDServiceSupport_now(self->facade);
    const QELNtpTime heartbeatTime = QELEvent_addTimeSaturated(&now, &rw->currentHeartbeatPeriod);
    if (!postHeartbeatEvent(self, &heartbeatTime, &writer, rw->eventEpoch)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_ADD_s, "event");
        removeFailedWriter(self, &writers, rw, worker);
        return QEL_FALSE;
    }
    if (!isInfinite(&rw->virtualHeartbeatPeriod)) {
        /* Any finite period is allowed here: past the last second the event is never due, not due in the past. */
        const QELNtpTime time = QELEvent_addTimeSaturated(&now, &rw->virtualHeartbeatPeriod);
        if (!postWriterEvent(self, &time, &self->sendHeartbeatVirtualListener, &writer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_ADD_s, "event");
            removeFailedWriter(self, &writers, rw, worker);
            return QEL_FALSE;
        }
    }
    if (rw->dynamicSendWindow) {
        const QELNtpTime time = QELEvent_addTimeSaturated(&now, &rw->sendWindowUpdatePeriod);
        if (!postWriterEvent(self, &time, &self->sendWindowListener, &writer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_ADD_s, "send window event");
            removeFailedWriter(self, &writers, rw, worker);
            return QEL_FALSE;
        }
        rw->sendWindowEventScheduled = QEL_TRUE;
    }
    if (writerOut != nullptr) {
        *writerOut = writer;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_setWriterProperty(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                 const void *propertyIn, REDAWorker *worker)
{
    if (service == nullptr || writer == nullptr || propertyIn == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    const COMMENDSrWriterServiceWriterProperty *property =
        static_cast<const COMMENDSrWriterServiceWriterProperty *>(propertyIn);
    TableCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(writers.cursor, nullptr, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)writers.modify();
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    const QELNtpTime *period = property->useFastHeartbeat ? &property->fastHeartbeatPeriod : &property->heartbeatPeriod;
    if (isZero(period)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (QELEvent_compareTime(period, &rw->currentHeartbeatPeriod) != 0) {
        /* At once: the event then runs at the new period. */
        const QELNtpTime atOnce = QEL_NTP_TIME_ZERO_INITIALIZER;
        if (!postHeartbeatEvent(self, &atOnce, writer, rw->eventEpoch)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_ADD_s, "event");
            return QEL_FALSE;
        }
        rw->currentHeartbeatPeriod = *period;
    }
    if (property->suppressAppAck != 2) {
        rw->suppressAppAck = property->suppressAppAck != 0 ? QEL_TRUE : QEL_FALSE;
    }
    rw->lateJoinerHeartbeatPeriod = *smallerTime(&property->lateJoinerHeartbeatPeriod, &rw->currentHeartbeatPeriod);
    rw->transportPriority = property->transportPriority;
    rw->heartbeatPeriod = property->heartbeatPeriod;
    rw->fastHeartbeatPeriod = property->fastHeartbeatPeriod;
    rw->useFastHeartbeat = property->useFastHeartbeat;
    rw->maxHeartbeatRetries = property->maxHeartbeatRetries;
    rw->filterBypassWord[0] = property->filterBypassWord[0];
    rw->filterBypassWord[1] = property->filterBypassWord[1];
    rw->maxBytesPerNackResponse = property->maxBytesPerNackResponse;
    rw->minSampleKeepDuration = property->minSampleKeepDuration;
    rw->maxSampleKeepDuration = property->maxSampleKeepDuration;
    rw->increaseSampleKeepDurationFactor = property->increaseSampleKeepDurationFactor;
    rw->decreaseSampleKeepDurationFactor = property->decreaseSampleKeepDurationFactor;
    rw->enableAdaptiveSampleKeepDuration = property->enableAdaptiveSampleKeepDuration;
    if (property->samplesPerPiggybackHeartbeat != rw->samplesPerPiggybackHeartbeat) {
        rw->samplesPerPiggybackHeartbeat = property->samplesPerPiggybackHeartbeat;
        rw->samplesSincePiggybackHeartbeat = 0;
    }
    if (property->unicastLocatorCount != -1) {
        const int32_t count = property->unicastLocatorCount < COMMEND_SR_WRITER_ENTRYPORTS_MAX
                                  ? property->unicastLocatorCount
                                  : COMMEND_SR_WRITER_ENTRYPORTS_MAX;
        if (!COMMENDFacade_updateEntryPorts(self->facade, rw->entryports, &rw->entryportCount,
                                            property->unicastLocators, count, &property->base.transportAliases,
                                            worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "entryports");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_destroyWriter(COMMENDWriterService *service, uint32_t writerObjectId, REDAWorker *worker)
{
    if (service == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDSrWriterService *self = serviceOf(service);
    TableCursor writers;
    if (!writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker, true)) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(writers.cursor, nullptr, &writerObjectId)) {
        char key[16];
        snprintf(key, sizeof(key), "%#X", writerObjectId);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, key);
        return QEL_FALSE;
    }
    COMMENDSrLocalWriterRO *ro = (COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers.cursor);
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)writers.modify();
    if (ro == nullptr || rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    /* A pending periodic heartbeat now finds another epoch and ends; late callbacks find no listener. */
    ++rw->eventEpoch;
    ++rw->destroyCount;
    rw->sampleListener = nullptr;
    rw->activityListener = nullptr;
    releaseOutsideRecord(self, rw, worker);
    writers.release();

    /* The pairs give their plug-in arrays back while the writer's pool still exists. */
    {
        TableCursor pairs;
        if (!pairs.start(self->writerReaderLocatorCursor, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        COMMENDSrWriterServiceReaderLocatorKey first;
        memset(&first, 0, sizeof(first));
        first.writerObjectId = writerObjectId;
        first.first.slot = INT32_MIN;
        first.second.slot = INT32_MIN;
        forEachRecordOfWriter(pairs.cursor, &first, writerObjectId, [&]() {
            COMMENDSrWriterServiceReaderLocatorRW *pair = (COMMENDSrWriterServiceReaderLocatorRW *)pairs.modify();
            if (pair != nullptr) {
                if (pair->plugins != nullptr && ro->base.transportPool != nullptr) {
                    REDAFastBufferPool_returnBuffer(ro->base.transportPool, pair->plugins);
                }
                pair->plugins = nullptr;
                pairs.release();
            }
            if (!REDACursor_removeRecord(pairs.cursor, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
            }
            return true;
        });
    }
    {
        TableCursor readers;
        if (!readers.start(self->remoteReaderCursor[0], COMMEND_SR_REMOTE_READER_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        COMMENDSrWriterServiceRemoteReaderKey first;
        memset(&first, 0, sizeof(first));
        first.localObjectId = writerObjectId;
        forEachRecordOfWriter(readers.cursor, &first, writerObjectId, [&]() {
            const COMMENDSrWriterServiceRemoteReaderKey key =
                *(const COMMENDSrWriterServiceRemoteReaderKey *)REDACursor_getKey(readers.cursor);
            COMMENDSrWriterServiceRemoteReaderRW *reader = (COMMENDSrWriterServiceRemoteReaderRW *)readers.modify();
            if (reader != nullptr) {
                const bool hasMulticast = reader->multicastLocatorCount > 0;
                for (int32_t i = 0; i < reader->multicastLocatorCount; ++i) {
                    self->facade->removeDestination(self->facade, ro->base.destinationGroup,
                                                    &reader->multicastDestinationWR[i], worker);
                }
                for (int32_t i = 0; i < reader->unicastLocatorCount; ++i) {
                    self->facade->removeDestination(self->facade, hasMulticast ? nullptr : ro->base.destinationGroup,
                                                    &reader->unicastDestinationWR[i], worker);
                }
                reader->multicastLocatorCount = 0;
                reader->unicastLocatorCount = 0;
                if (reader->pendingAckNode.list != nullptr) {
                    REDAInlineList_removeNodeEA(&reader->pendingAckNode);
                }
                readers.release();
            }
            if (!REDACursor_removeRecord(readers.cursor, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
            }
            const MIGInterpreterListenerKey listenerKey = COMMENDRemoteEndpointKey_toListenerKey(&key);
            if (self->facade->interpreter != nullptr &&
                !MIGInterpreter_remove(self->facade->interpreter, &listenerKey, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_DELETE_GUID_xxxx, key.remoteGuid[0], key.remoteGuid[1],
                        key.remoteGuid[2], key.remoteGuid[3]);
                return false;
            }
            return true;
        });
    }
    {
        TableCursor groups;
        if (!groups.start(self->groupCursor, COMMEND_SR_GROUP_TABLE_NAME, worker, true)) {
            return QEL_FALSE;
        }
        COMMENDSrGroupKey first;
        memset(&first, 0, sizeof(first));
        first.writerObjectId = writerObjectId;
        first.maxMessageSize = INT32_MIN;
        first.multicast = INT32_MIN;
        first.destination.slot = INT32_MIN;
        forEachRecordOfWriter(groups.cursor, &first, writerObjectId, [&]() {
            COMMENDSrGroupRW *group = (COMMENDSrGroupRW *)groups.modify();
            if (group != nullptr) {
                if (group->requesters != nullptr && ro->requestReadersPool != nullptr) {
                    REDAFastBufferPool_returnBuffer(ro->requestReadersPool, group->requesters);
                }
                group->requesters = nullptr;
                groups.release();
            }
            if (!REDACursor_removeRecord(groups.cursor, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_GROUP_TABLE_NAME);
            }
            return true;
        });
    }
    bool locatorsDone = true;
    {
        TableCursor locators;
        if (!locators.start(self->writerLocatorCursor[0], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker, true)) {
            locatorsDone = false;
        } else {
            COMMENDSrWriterServiceLocatorKey first;
            memset(&first, 0, sizeof(first));
            first.writerObjectId = writerObjectId;
            first.multicast = INT32_MIN;
            first.destination.slot = INT32_MIN;
            forEachRecordOfWriter(locators.cursor, &first, writerObjectId, [&]() {
                COMMENDSrWriterServiceLocatorRW *locator = (COMMENDSrWriterServiceLocatorRW *)locators.modify();
                if (locator != nullptr) {
                    if (locator->jobAgent != nullptr && ro->asynchronousPublisher &&
                        !QELEventJobDispatcher_removeAgent(self->facade->jobDispatcher, locator->jobAgent, worker)) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job agent");
                    }
                    locator->jobAgent = nullptr;
                    for (REDAInlineListNode *node = REDAInlineList_getFirst(&locator->remoteReaderList);
                         node != nullptr;) {
                        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
                        REDAInlineList_removeNodeEA(node);
                        REDAFastBufferPool_returnBuffer(self->weakReferencePool, node);
                        node = next;
                    }
                    locators.release();
                }
                if (!REDACursor_removeRecord(locators.cursor, nullptr, nullptr)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
                }
                return true;
            });
        }
    }
    /* The record's own arrays and pools go with it, through the table's finalizer. */
    if (!REDACursor_removeRecord(writers.cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_WRITER_TABLE_NAME);
        return QEL_FALSE;
    }
    return locatorsDone ? QEL_TRUE : QEL_FALSE;
}

QELBool COMMENDSrWriterService_assertGroup(COMMENDSrWriterService *, REDAWeakReference *groupOut, QELBool *createdOut,
                                           const COMMENDSrGroupKey *key, const COMMENDSrLocalWriterRO *writerRO,
                                           COMMENDSrLocalWriterRW *writerRW, REDACursor *groupCursor,
                                           REDAExclusiveArea *writerEA, REDAWorker *)
{
    if (createdOut != nullptr) {
        *createdOut = QEL_FALSE;
    }
    if (REDACursor_gotoKeyEqual(groupCursor, nullptr, key)) {
        if (!REDACursor_getWeakReference(groupCursor, nullptr, groupOut)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_GET_WEAK_REFERENCE_s, COMMEND_SR_GROUP_TABLE_NAME);
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    COMMENDSrGroupRW group;
    memset(&group, 0, sizeof(group));
    group.nackBitmap.numBits = 256;
    group.firstRequester = kEmptyReference;
    if (writerRW->multicastRepairThreshold > 2 && writerRO->requestReadersPool != nullptr) {
        group.requesters = (REDAWeakReference *)REDAFastBufferPool_getBuffer(writerRO->requestReadersPool, -1);
        if (group.requesters == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "request readers buffer");
            return QEL_FALSE;
        }
    }
    QELBool existed = QEL_FALSE;
    if (!REDACursor_assertRecordWithReadWriteArea(groupCursor, nullptr, &existed, groupOut, key, nullptr, &group,
                                                  writerEA)) {
        if (group.requesters != nullptr) {
            REDAFastBufferPool_returnBuffer(writerRO->requestReadersPool, group.requesters);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_CREATE_WR_s, COMMEND_SR_GROUP_TABLE_NAME);
        return QEL_FALSE;
    }
    if (createdOut != nullptr) {
        *createdOut = existed ? QEL_FALSE : QEL_TRUE;
    }
    return QEL_TRUE;
}
