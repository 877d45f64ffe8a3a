#include <string.h>

#include "commend/AnonWriterService.h"
#include "commend/BeWriterService.h"
#include "commend/SrWriterService.h"
#include "event/JobDispatcher.h"
#include "netio/Configurator.h"
#include "osapi/Heap.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterTopicQuery.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The per-channel entries: inline for one, a heap array the record owns for more. */
bool psEnableWriterChannels(PRESPsWriter *writer)
{
    PRESPsWriterEnableState &state = writer->enabled;
    const int32_t channels = writer->qos.channels.length > 0 ? writer->qos.channels.length : 1;
    const int32_t n = channels + (PRESPsService_writerTakesTopicQueriesI(writer) ? 1 : 0);
    state.channelEntryCount = n;
    REDAInlineList_init(&state.writerInfoNodes);
    MIGRtpsWriterInfoList_initialize(&state.writerInfoList, &state.writerInfoNodes);
    if (state.channelEntries != nullptr && state.channelEntries != &state.inlineEntry) {
        QELOsapiHeap_freeArray(state.channelEntries);
    }
    state.channelEntries = &state.inlineEntry;
    if (n > 1 && QELOsapiHeap_allocateArray(&state.channelEntries, n, PRESPsWriterChannelEntry) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)n,
                (int)sizeof(PRESPsWriterChannelEntry));
        state.channelEntries = nullptr;
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        PRESPsWriterChannelEntry &entry = state.channelEntries[i];
        memset(&entry, 0, sizeof(entry));
        entry.channelIndex = i;
        /* An empty history: nothing available yet, the first sample will be 1. */
        entry.firstAvailableSn = {0, 1};
        entry.firstNonReclaimableSn = {0, 1};
        entry.firstUnackedSn = {0, 1};
    }
    return true;
}

/* The bitmap of the remote readers' filters the writer evaluates, and its two optimizations (default on). */
bool psEnableWriterFilters(PRESPsWriter *writer)
{
    QELBool keyOnly = QEL_TRUE;
    QELBool optimization = QEL_TRUE;
    PRESPropertyQosPolicy_getBooleanValue(&writer->property, &keyOnly,
                                          "dds.data_writer.enable_key_only_filter_optimization");
    PRESPropertyQosPolicy_getBooleanValue(&writer->property, &optimization,
                                          "dds.data_writer.enable_filter_optimization");
    writer->keyOnlyFilterOptimization = keyOnly ? 1 : 0;
    writer->filterOptimization = optimization ? 1 : 0;
    writer->writerSideFiltering = PRESPsWriter_getMaxRemoteReaderFilters(writer, nullptr) != 0 ? 1 : 0;
    if (REDAInlineList_getSize(&writer->unfilteredUnicastMatches) == 0) {
        REDAInlineList_init(&writer->unfilteredUnicastMatches);
    }
    return PRESPsService_initializeWriterFilterState(writer) != 0;
}

/* The writer's encapsulations per installed transport and the distinct ones it serializes. */
bool psEnableWriterEncapsulations(PRESPsService *self, PRESPsWriter *writer, REDAWorker *worker)
{
    PRESPsWriterEnableState &state = writer->enabled;
    /* A retry after a failed build starts from fresh lists. */
    PRESPsService_releaseWriterEncapsulationsI(writer);
    QELNetioConfigurator *configurator = self->facade != nullptr ? self->facade->configurator : nullptr;
    int32_t count = 0;
    if (configurator == nullptr ||
        !QELNetioConfigurator_getInstalledTransportPluginCount(configurator, &count, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get installed transport plugin count");
        return false;
    }
    HUVA_Transport_Plugin **plugins = nullptr;
    if (count > 0 && QELOsapiHeap_allocateArray(&plugins, count, HUVA_Transport_Plugin *) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)count,
                (int)sizeof(HUVA_Transport_Plugin *));
        return false;
    }
    bool ok = true;
    if (count > 0 && !QELNetioConfigurator_getInstalledTransportPlugins(configurator, plugins, &count, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get installed transport plugins");
        ok = false;
    }
    if (ok && count > 0 &&
        QELOsapiHeap_allocateArray(&state.transportEncapsulations, count, COMMENDTransportEncapsulationInfo) ==
            nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)count,
                (int)sizeof(COMMENDTransportEncapsulationInfo));
        ok = false;
    }
    if (ok) {
        /* The writer keeps its data representation in its record, not in its QoS copy (left empty at creation). */
        const uint16_t defaultId = PRESPsService_getDefaultEncapsulationI(&writer->representation);
        state.transportEncapsulationCount = count;
        PRESPsService_fillTransportEncapsulationsI(state.transportEncapsulations, plugins, count,
                                                   &writer->qos.encapsulation, defaultId);
        ok = PRESPsService_collectEncapsulationsI(&state.encapsulations, &state.encapsulationCount, &state.plainCdr,
                                                  &state.plainCdrIndex, &writer->qos.encapsulation,
                                                  state.transportEncapsulations, count, defaultId);
    }
    if (plugins != nullptr) {
        QELOsapiHeap_freeArray(plugins);
    }
    return ok;
}

/*
 * Send-window bounds: the limit is the maximal window, lowered to a smaller sample limit (an unlimited window
 * stays unlimited); the window starts at the smaller of the limit and the minimal window.
 */
void psEnableWriterSendWindow(PRESPsWriter *writer)
{
    const PRESReliableWriterProtocol &protocol = writer->qos.reliable_writer;
    const int32_t samples = writer->qos.resource_limits.max_samples;
    int32_t limit = protocol.max_send_window_size;
    if (limit != -1 && samples != -1 && samples < limit) {
        limit = samples;
    }
    writer->maxSendWindow = limit;
    writer->currentSendWindow = limit != -1 ? limit : samples;
}

bool psEnableWriterWaitPool(PRESPsWriter *writer)
{
    const PRESWriterResourceLimits &limits = writer->qos.writer_resource_limits;
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = limits.initial_concurrent_blocking_threads;
    property.growth.maximal = limits.max_concurrent_blocking_threads;
    property.growth.increment = limits.reserved1;
    writer->enabled.waitForAcknowledgementPool = REDAFastBufferPool_newWithNotification(
        PRES_PS_SERVICE_WAIT_FOR_ACK_WORDS * (int32_t)sizeof(void *), (int32_t)alignof(void *),
        PRESPsService_initializeWaitForAcknowledgementBuffer, nullptr, nullptr, nullptr, &property);
    if (writer->enabled.waitForAcknowledgementPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "WaitForAcknowledgement BufferPool");
        return false;
    }
    return true;
}

/*
 * RTPS overhead: the participant's property, or 512 when absent or negative; a writer that is not anonymous also
 * reserves what protection adds to its messages (the participant's overheads that are set).
 */
int32_t psEnableRtpsOverhead(const PRESPsService *self, const PRESPsWriter *writer, bool withProtection)
{
    int32_t overhead = -1;
    const PRESParticipant *participant = self->participant;
    if (participant == nullptr ||
        !PRESPropertyQosPolicy_getLongValue(&participant->property.qos.property, &overhead,
                                            "dds.participant.protocol.rtps_overhead") ||
        overhead < 0) {
        overhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
    }
    if (participant != nullptr && withProtection) {
        int32_t submessage = 0;
        int32_t message = 0;
        PRESPsService_getProtectionOverheadsI(self, &submessage, &message);
        /* The property may give any 32-bit value: the sum saturates rather than wrap to a small or negative one. */
        const int64_t sum = (int64_t)overhead + submessage + message;
        overhead = sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
    }
    if (participant != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_RTPS_OVERHEAD_xxxxd, participant->guid.prefix.hostId,
                participant->guid.prefix.appId, participant->guid.prefix.instanceId,
                writer->endpointEntity.guid.objectId, (int)overhead);
    }
    return overhead;
}

/*
 * The writer's protection on the wire. The participant's own discovery announcements, its handshake channel and
 * the channel that carries the keys leave without whole-message protection: peers read them before any key.
 */
MIGSecureDestination psEnableSecureDestination(const PRESPsService *self, const PRESPsWriter *writer)
{
    const uint32_t objectId = writer->endpointEntity.guid.objectId;
    const bool beforeKeys = objectId == MIG_RTPS_OBJECT_ID_WRITER_SPDP ||
                            objectId == MIG_RTPS_OBJECT_ID_WRITER_PARTICIPANT_STATELESS_MESSAGE ||
                            objectId == MIG_RTPS_OBJECT_ID_WRITER_PARTICIPANT_VOLATILE_MESSAGE_SECURE;
    MIGSecureDestination settings;
    PRESPsService_getSecureDestinationSettingsI(self, &writer->endpointEntity, beforeKeys ? QEL_FALSE : QEL_TRUE,
                                                &settings);
    return settings;
}

/* The fields every protocol writer property shares. */
void psEnableFillBase(COMMENDAnonWriterServiceWriterProperty *base, const PRESPsWriter *writer, int32_t overhead)
{
    const PRESPsWriterEnableState &state = writer->enabled;
    const uint32_t kind = writer->endpointEntity.guid.objectId & 0x3Fu;
    base->keyed = kind == 0x02u || kind == 0x07u || kind == 0x3Du ? QEL_TRUE : QEL_FALSE;
    base->encapsulationCount = state.encapsulationCount;
    base->encapsulations = state.encapsulations;
    base->transportEncapsulationCount = state.transportEncapsulationCount;
    base->transportEncapsulations = state.transportEncapsulations;
    base->rtpsOverhead = overhead;
}

/*
 * The publisher's asynchronous-publishing thread: the dispatcher finds it again by the publisher's object id, so its
 * writers share it, each holding one reference that its record's finalizer gives back. The thread's area is the
 * publisher's exclusive area, the one its writers' records live under: producers schedule jobs holding it, and the
 * agent takes it while the dispatcher holds its own lock, so both sides take it first.
 */
QELEventJobDispatcherThread *psEnableAsynchronousThread(PRESPsService *self, PRESPsWriterGroup *group,
                                                        const PRESAsynchronousPublisherQosPolicy *asynchronous,
                                                        REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    if (asynchronous == nullptr || asynchronous->disableAsynchronousWrite) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "disabled asynchPubThread");
        return nullptr;
    }
    QELEventJobDispatcher *dispatcher = self->facade != nullptr ? self->facade->jobDispatcher : nullptr;
    QELEventJobDispatcherThreadProperty property = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
    property.priority = asynchronous->thread.priority;
    property.stackSize = asynchronous->thread.stackSize;
    property.options = (int32_t)asynchronous->thread.mask;
    property.cpuBitmap = asynchronous->thread.cpuBitmap;
    uint32_t identity[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE / sizeof(uint32_t)] = {};
    identity[0] = group->groupEntity.objectId;
    QELEventJobDispatcherThread *thread =
        dispatcher == nullptr ? nullptr
                              : QELEventJobDispatcher_assertThread(dispatcher, identity, recordEA, &property, worker);
    if (thread != nullptr && thread->eaBeforeAgentFncs != recordEA) {
        /* A thread left by an earlier publisher of the same id would run this one's writers outside its area. */
        QELEventJobDispatcher_removeThread(dispatcher, thread, worker);
        thread = nullptr;
    }
    if (thread == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "asynchPubThread");
        return nullptr;
    }
    return thread;
}

/*
 * The publisher's batch-flushing thread, for a writer whose batches leave after a finite delay: made for the first
 * such writer of the publisher, shared by the others.
 */
bool psEnableBatchThread(PRESPsService *self, PRESPsWriter *writer, PRESPsWriterGroup *group,
                         const PRESAsynchronousPublisherQosPolicy *asynchronous, REDAWorker *worker)
{
    const PRESBatchQosPolicy &batch = writer->effectiveBatch;
    if (!batch.enable || batch.maxFlushDelay.sec == QEL_NTP_TIME_SEC_MAX) {
        return true;
    }
    if (group == nullptr || asynchronous == nullptr || asynchronous->disableAsynchronousBatch) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "asynchronous flushing is not enabled");
        return false;
    }
    if (!batch.threadSafeWrite) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s,
                "asynchronous flushing and non protected write are not supported");
        return false;
    }
    PRESEventThread &thread = group->groupEntity.batchThread;
    if (thread.generator != nullptr) {
        ++thread.useCount;
        return true;
    }
    PRESParticipant *participant = self->participant;
    QELEventActiveGeneratorProperty property = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
    property.threadPriority = asynchronous->asynchronousBatchThread.priority;
    property.threadStackSize = asynchronous->asynchronousBatchThread.stackSize;
    property.threadOptions = (int32_t)asynchronous->asynchronousBatchThread.mask;
    property.threadCpuBitmap = asynchronous->asynchronousBatchThread.cpuBitmap;
    char name[PRES_EVENT_THREAD_NAME_MAX] = {};
    PRESEventThread_formatName(name, PRES_EVENT_THREAD_KIND_BATCH, property.domainId,
                               (int32_t)writer->endpointEntity.guid.prefix.instanceId, QEL_FALSE,
                               group->groupEntity.objectId);
    if (participant == nullptr ||
        !PRESEventThread_initialize(&thread, name, &property, participant->threadFactory, self->workerFactory,
                                    self->internalClock, PRESPsWriter_onFlushBatch, 12, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "event generator");
        return false;
    }
    return true;
}

/*
 * The priority the writer's send jobs carry to its flow controller. Only a highest-priority-first controller orders
 * jobs by it; the others read the jobs' keys as something else (an earliest-deadline-first controller as a time), so
 * their jobs carry none. An automatic priority (-1) names no priority of the writer's own: none either.
 */
int32_t psEnableJobPriority(const PRESPsWriter *writer)
{
    const PRESFlowController *controller = writer->qos.publish_mode.flowController;
    const int32_t priority = writer->qos.publish_mode.priority;
    return controller != nullptr && controller->property.schedulingPolicy == PRES_FLOW_CONTROLLER_SCHED_HPF &&
                   priority != -1
               ? priority
               : 0;
}

/* One protocol writer of a channel entry in one service; the entry's sequence numbers start it. */
bool psEnableCreateWriter(PRESPsService *self, COMMENDWriterService *protocol, REDAWeakReference *out,
                          uint32_t objectId, const COMMENDWriterPresentationKey &key, const void *property,
                          const PRESPsWriterChannelEntry &entry, REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    return protocol != nullptr &&
           protocol->createWriter(protocol, out, objectId, &self->writerSampleListener, &self->writerActivityListener,
                                  &self->writerStatusListener, &key, property, &entry.firstAvailableSn,
                                  &entry.lastAvailableSn, &entry.firstAvailableSn, &entry.lastAvailableSn,
                                  &entry.firstUnackedSn, recordEA, worker);
}

/* The protocol writers: one anonymous writer, or per channel entry a reliable one (reliable writers) and a best-effort one. */
bool psEnableProtocolWriters(PRESPsService *self, PRESPsWriter *writer, QELEventJobDispatcherTokenBucket *bucket,
                             QELEventJobDispatcherThread *thread, REDAExclusiveArea *recordEA, REDAWorker *worker)
{
    PRESPsWriterEnableState &state = writer->enabled;
    PRESPsEndpointEntity &entity = writer->endpointEntity;
    const bool anonymous = (writer->head.protocolFlags & 0x2u) != 0;
    const int32_t overhead = psEnableRtpsOverhead(self, writer, !anonymous);
    const MIGSecureDestination secure = psEnableSecureDestination(self, writer);
    const QELBool protectedMessages = secure.submessageProtection || secure.messageProtection ? QEL_TRUE : QEL_FALSE;
    PRESPsService_claimListenerParametersI(self, {&self->writerSampleListener.parameter,
                                                  &self->writerActivityListener.parameter,
                                                  &self->writerStatusListener.parameter});
    /* The protocol writers name the writer back by its writer reference: the record, then the session. */
    PRESPsWriterReference reference;
    memset(&reference, 0, sizeof(reference));
    reference.writer = entity.self;
    COMMENDWriterPresentationKey key = PRESPsWriterReference_toWords(&reference);

    if (anonymous) {
        COMMENDAnonWriterProperty property;
        COMMENDAnonWriterProperty_setDefault(&property);
        psEnableFillBase(&property.base, writer, overhead);
        property.base.protectedMessages = protectedMessages;
        property.secureDestination = secure;
        property.transportPriority = writer->qos.transport_priority;
        PRESPsService_setAnonymousAnnouncementPeriodI(&property, writer);
        if (!psEnableCreateWriter(self, self->anonw, &state.anonw, entity.guid.objectId, key, &property,
                                  state.channelEntries[0], recordEA, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Writer in anonwService");
            return false;
        }
        return true;
    }

    COMMENDSrWriterServiceWriterProperty reliable;
    COMMENDSrWriterServiceWriterProperty_default(&reliable);
    psEnableFillBase(&reliable.base, writer, overhead);
    reliable.base.protectedMessages = protectedMessages;
    reliable.interceptorHandleLists = secure;
    reliable.transportPriority = writer->qos.transport_priority;
    reliable.asynchronousPublisher = thread != nullptr ? QEL_TRUE : QEL_FALSE;
    reliable.jobPriority = psEnableJobPriority(writer);
    reliable.flowController = bucket;
    reliable.agentThread = thread;
    reliable.multiChannel = writer->qos.channels.length > 0 ? QEL_TRUE : QEL_FALSE;
    /* A batching writer's history hands over whole batches: they leave as DATA_BATCH submessages. */
    const QELBool batching = writer->effectiveBatch.enable != 0 ? QEL_TRUE : QEL_FALSE;
    reliable.batchingEnabled = batching;
    /* With shared memory and automatic loopback, a reader on this host is reached through shared memory alone. */
    int32_t pruneUdpv4 = 0;
    int32_t pruneUdpv6 = 0;
    PRESPsService_getLoopbackIgnoreFlags(self, worker, &pruneUdpv4, &pruneUdpv6);
    reliable.sameHostPruning[0] = (uint32_t)pruneUdpv4;
    reliable.sameHostPruning[1] = (uint32_t)pruneUdpv6;
    PRESPsService_fillReliableWriterPropertyI(&reliable, writer, self->participant);
    /*
     * A writer on unicast locators of its own announces them, and its readers send their acknowledgments there: it
     * listens on them from the start, not only after a change of its QoS. One on the participant's locators is heard
     * on the participant's entry ports.
     */
    if (writer->qos.unicastLocators.count > 0) {
        reliable.unicastLocatorCount = COMMEND_SR_WRITER_ENTRYPORTS_MAX;
        if (!PRESParticipant_fillLocalEndpointLocator(self->participant, &reliable.unicastLocatorCount,
                                                      reliable.unicastLocators, &writer->qos.unicastLocators,
                                                      &writer->representation, entity.guid.objectId, 0, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "fillLocalEndpointLocator");
            return false;
        }
    }

    COMMENDBeWriterServiceWriterProperty bestEffort;
    memset(&bestEffort, 0, sizeof(bestEffort));
    bestEffort.base = reliable.base;
    bestEffort.secureDestination = secure;
    bestEffort.transportPriority = writer->qos.transport_priority;
    bestEffort.livelinessPeriod = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    bestEffort.jobGroupMaxJobs = -1;
    bestEffort.asynchronous = thread != nullptr ? QEL_TRUE : QEL_FALSE;
    bestEffort.samplePriorityBase = reliable.jobPriority;
    bestEffort.batching = batching;
    bestEffort.sameHostPruning[0] = (uint32_t)pruneUdpv4;
    bestEffort.sameHostPruning[1] = (uint32_t)pruneUdpv6;
    bestEffort.flowController = bucket;
    bestEffort.agentThread = thread;
    /*
     * A best-effort reader counts every number it never sees as lost: the samples a filter (the reader's own, on this
     * side, or its minimum separation) leaves out for it are told as a GAP before the next sample it gets.
     */
    bestEffort.filteredGaps = QEL_TRUE;

    for (int32_t i = 0; i < state.channelEntryCount; ++i) {
        PRESPsWriterChannelEntry &entry = state.channelEntries[i];
        /* Each channel's protocol writers keep the writer's kind with the key plus the channel's index. */
        const uint32_t objectId = entity.guid.objectId + (uint32_t)i * 0x100u;
        reference.session = i;
        key = PRESPsWriterReference_toWords(&reference);
        reliable.channelIndex = i;
        if (writer->head.reliable &&
            !psEnableCreateWriter(self, self->srw, &entry.srw, objectId, key, &reliable, entry, recordEA, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Writer in srwService");
            return false;
        }
        if (!psEnableCreateWriter(self, self->bew, &entry.bew, objectId, key, &bestEffort, entry, recordEA, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Writer in bewService");
            return false;
        }
    }
    return true;
}

/*
 * The protocol writers an enabling made before it failed go again, so that a later enabling makes them anew under
 * the same ids; a writer deleted without ever being enabled would leave them behind, naming a record that is gone.
 * Always false: what the failed enabling gives back.
 */
bool psEnableUndoProtocolWriters(PRESPsService *self, PRESPsWriter *writer, REDAWorker *worker)
{
    PRESPsWriterEnableState &state = writer->enabled;
    const REDAWeakReference none = REDA_WEAK_REFERENCE_INITIALIZER;
    const uint32_t objectId = writer->endpointEntity.guid.objectId;
    if (state.anonw.manager != nullptr && self->anonw != nullptr) {
        self->anonw->destroyWriter(self->anonw, objectId, worker);
    }
    state.anonw = none;
    for (int32_t i = 0; state.channelEntries != nullptr && i < state.channelEntryCount; ++i) {
        PRESPsWriterChannelEntry &entry = state.channelEntries[i];
        if (entry.srw.manager != nullptr && self->srw != nullptr) {
            self->srw->destroyWriter(self->srw, objectId + (uint32_t)i * 0x100u, worker);
        }
        if (entry.bew.manager != nullptr && self->bew != nullptr) {
            self->bew->destroyWriter(self->bew, objectId + (uint32_t)i * 0x100u, worker);
        }
        entry.srw = none;
        entry.bew = none;
    }
    return false;
}

} // namespace

bool PRESPsService_enableLocalWriterI(PRESPsService *self, PRESPsWriter *writer, PRESPsWriterGroup *group,
                                      const PRESAsynchronousPublisherQosPolicy *asynchronousPublisher,
                                      REDAExclusiveArea *recordEA, const QELNtpTime *now, REDAWorker *worker)
{
    PRESPsWriterEnableState &state = writer->enabled;
    if (!psEnableWriterChannels(writer) || !psEnableWriterEncapsulations(self, writer, worker)) {
        return false;
    }
    const bool batching = writer->qos.batch.enable != 0;
    const int32_t n = batching && writer->qos.writer_resource_limits.max_batches > 0
                          ? writer->qos.writer_resource_limits.max_batches
                          : writer->qos.resource_limits.max_samples;
    PRESPsService_computeSampleKeepDurationI(
        &state.sampleKeepDuration, &state.sampleKeepThreshold,
        &writer->qos.reliable_writer.disable_positive_acks_min_sample_keep_duration, n);
    psEnableWriterSendWindow(writer);
    PRESPsWriter_readAutoThrottleSettings(writer);
    PRESPsService_computeEffectiveQueueWatermarks(writer, &writer->highWatermark, &writer->lowWatermark, nullptr);
    if (state.waitForAcknowledgementPool == nullptr && !psEnableWriterWaitPool(writer)) {
        return false;
    }
    if (!PRESPsService_createWriterHistoryI(self, writer, group, recordEA, worker)) {
        return false;
    }
    if (!psEnableWriterFilters(writer)) {
        return false;
    }

    QELEventJobDispatcherTokenBucket *bucket = nullptr;
    QELEventJobDispatcherThread *thread = nullptr;
    PRESFlowController *controller = writer->qos.publish_mode.flowController;
    if (controller != nullptr) {
        /* The reference an earlier, failed enabling took stays the writer's until its record goes. */
        if (state.asynchronousThread == nullptr &&
            (group == nullptr || (state.asynchronousThread = psEnableAsynchronousThread(
                                      self, group, asynchronousPublisher, recordEA, worker)) == nullptr)) {
            return false;
        }
        thread = state.asynchronousThread;
        bucket = controller->tokenBucket;
    }
    if (!psEnableBatchThread(self, writer, group, asynchronousPublisher, worker)) {
        return false;
    }
    if (!psEnableProtocolWriters(self, writer, bucket, thread, recordEA, worker)) {
        return psEnableUndoProtocolWriters(self, writer, worker);
    }

    if (group != nullptr && !writer->countedAsProtected && PRESPsWriter_countsAsProtectedInGroup(writer)) {
        ++group->protectedWriterCount;
        writer->countedAsProtected = 1;
    }
    if (PRESPsService_writerTakesTopicQueriesI(writer)) {
        const PRESPsServiceMatchingLayer *matching = PRESPsServiceMatchingLayer_get();
        /* A matching layer installed above may make the list its own way. */
        if (!state.matchedTopicQueriesInitialized &&
            !(matching != nullptr && matching->initializeWriterMatchedTopicQueryList != nullptr
                  ? matching->initializeWriterMatchedTopicQueryList(self, writer, worker)
                  : PRESPsService_initializeWriterMatchedTopicQueryList(self, writer, worker))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "writer matched topic query list");
            return psEnableUndoProtocolWriters(self, writer, worker);
        }
        state.matchedTopicQueriesInitialized = 1;
        if (state.acceptedHandlePool == nullptr && !PRESPsService_createServiceRequestAcceptedHandlePool(writer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "service request accepted handle buffer pool");
            return psEnableUndoProtocolWriters(self, writer, worker);
        }
    }
    if (!PRESPsService_enableWriterHistoryI(writer, worker)) {
        return psEnableUndoProtocolWriters(self, writer, worker);
    }
    if (!PRESPsWriter_createTopicQueryPool(writer)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "active topic query pool");
        return psEnableUndoProtocolWriters(self, writer, worker);
    }
    state.enableTime = *now;
    /*
     * A MANUAL writer's lease runs from its enabling, on the clock the liveliness checks read: readers take it for
     * alive from their match on, so it owes its first assertion a lease later, not at once.
     */
    writer->write.lastWriteTime = PRESPsService_nowI(self);
    /* Its first match starts the deadline check: before it no reader is owed a sample. */
    writer->deadlineReschedule = PRESPsService_isInfiniteTimeI(writer->head.deadlinePeriod) ? 0 : 1;
    /* Released: application threads ask whether the endpoint is enabled without the table area. */
    __atomic_store_n(&writer->endpointEntity.state, 1, __ATOMIC_RELEASE);

    int32_t delay = 0;
    state.linkEventDelaySec =
        PRESPropertyQosPolicy_getLongValue(&writer->property, &delay, "dds.data_writer.test.endpoint_link_event_delay")
            ? delay
            : 0;
    return true;
}

void PRESPsService_fillWriterProtocolBaseI(COMMENDAnonWriterServiceWriterProperty *base, const PRESPsService *self,
                                           const PRESPsWriter *writer)
{
    psEnableFillBase(base, writer, psEnableRtpsOverhead(self, writer, (writer->head.protocolFlags & 0x2u) == 0));
}

int32_t PRESPsService_getWriterMessagePayloadMaxI(const PRESPsService *self, const PRESPsWriter *writer,
                                                  REDAWorker *worker)
{
    COMMENDSrWriterServiceWriterProperty property;
    COMMENDSrWriterServiceWriterProperty_default(&property);
    COMMENDAnonWriterServiceWriterProperty &base = property.base;
    PRESPsService_fillWriterProtocolBaseI(&base, self, writer);
    const MIGSecureDestination secure = psEnableSecureDestination(self, writer);
    base.protectedMessages = secure.submessageProtection || secure.messageProtection ? QEL_TRUE : QEL_FALSE;
    int32_t messageSizeMax = 0;
    if (self->facade == nullptr || self->facade->configurator == nullptr ||
        !QELNetioConfigurator_getMinMaxMessageSize(self->facade->configurator, &base.transportAliases, &messageSizeMax,
                                                   worker) ||
        messageSizeMax <= 0) {
        return -1;
    }
    /* What the protocol writers compute from the same settings: a payload above their fragment size is fragmented. */
    int32_t threshold = 0;
    int32_t fragmentSize = 0;
    COMMENDLocalWriterRO_computeFragmentation(&threshold, &fragmentSize, messageSizeMax, base.protectedMessages,
                                              base.rtpsOverhead, base.userFragmentSizeEnabled,
                                              base.userFragmentSizeMax);
    return fragmentSize;
}

void PRESPsService_setAnonymousAnnouncementPeriodI(COMMENDAnonWriterProperty *property, const PRESPsWriter *writer)
{
    const QELNtpTime &period = writer->qos.announcement_period;
    if (period.sec != 0 || period.frac != 0) {
        property->broadcastPeriod = period;
    }
}
