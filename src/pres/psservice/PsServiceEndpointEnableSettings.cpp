#include <stdio.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "reda/FastBufferPool.h"
#include "transport/Transport.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

bool psEnableListHas(const COMMENDTransportEncapsulationInfo &info, uint16_t id)
{
    for (int32_t i = 0; i < info.encapsulationCount; ++i) {
        if (info.encapsulationIds[i] == id) {
            return true;
        }
    }
    return false;
}

void psEnableListAdd(COMMENDTransportEncapsulationInfo *info, uint16_t id)
{
    if (info->encapsulationCount < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX && !psEnableListHas(*info, id)) {
        info->encapsulationIds[info->encapsulationCount++] = id;
    }
}

bool psEnableIsPlainCdr(uint16_t id)
{
    return id == PRES_PS_ENCAPSULATION_CDR_BE || id == PRES_PS_ENCAPSULATION_CDR_LE ||
           id == PRES_PS_ENCAPSULATION_CDR2_BE || id == PRES_PS_ENCAPSULATION_CDR2_LE;
}

/* Appends id to the distinct list unless held; the list has room for every id it can be given. */
void psEnableDistinctAdd(uint16_t *ids, int32_t *count, uint16_t id)
{
    for (int32_t i = 0; i < *count; ++i) {
        if (ids[i] == id) {
            return;
        }
    }
    ids[(*count)++] = id;
}

/* The unset value of a period: {-1, 0}. */
bool psEnableIsUnset(const QELNtpTime &time)
{
    return time.sec == -1 && time.frac == 0;
}

void psEnableDeletePool(REDAFastBufferPool **pool)
{
    if (*pool != nullptr) {
        REDAFastBufferPool_delete(*pool);
        *pool = nullptr;
    }
}

} // namespace

uint16_t PRESPsService_getDefaultEncapsulationI(const PRESDataRepresentationQosPolicy *representation)
{
    if (representation != nullptr && representation->length == 1 &&
        representation->value[0] == DDS_XCDR2_DATA_REPRESENTATION) {
        return PRES_PS_ENCAPSULATION_CDR2_LE;
    }
    return PRES_PS_ENCAPSULATION_CDR_LE;
}

void PRESPsService_fillTransportEncapsulationsI(COMMENDTransportEncapsulationInfo *out,
                                                HUVA_Transport_Plugin *const *plugins, int32_t pluginCount,
                                                const PRESTransportEncapsulationQosPolicy *settings, uint16_t defaultId)
{
    const int32_t settingCount = settings != nullptr && settings->elements != nullptr ? settings->length : 0;
    const PRESTransportEncapsulationProperty *defaultEntry = nullptr;
    for (int32_t s = 0; s < settingCount; ++s) {
        if (settings->elements[s].allTransports != 0) {
            defaultEntry = &settings->elements[s];
        }
    }
    for (int32_t t = 0; t < pluginCount; ++t) {
        COMMENDTransportEncapsulationInfo &info = out[t];
        memset(&info, 0, sizeof(info));
        info.transportClassId =
            plugins[t] != nullptr && plugins[t]->property != nullptr ? plugins[t]->property->classid : 0;
        const PRESTransportEncapsulationProperty *own = nullptr;
        for (int32_t s = 0; s < settingCount && own == nullptr; ++s) {
            if (settings->elements[s].allTransports == 0 && settings->elements[s].plugin == plugins[t]) {
                own = &settings->elements[s];
            }
        }
        if (own != nullptr) {
            for (int32_t i = 0; i < own->encapsulationCount && i < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX; ++i) {
                psEnableListAdd(&info, own->encapsulation[i]);
            }
        } else if (defaultEntry == nullptr) {
            psEnableListAdd(&info, defaultId);
        }
        if (defaultEntry != nullptr) {
            for (int32_t i = 0; i < defaultEntry->encapsulationCount && i < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX; ++i) {
                psEnableListAdd(&info, defaultEntry->encapsulation[i]);
            }
        }
    }
}

bool PRESPsService_collectEncapsulationsI(QELEncapsulationInfo **out, int32_t *count, int32_t *plainCdr,
                                          int32_t *plainCdrIndex, const PRESTransportEncapsulationQosPolicy *settings,
                                          const COMMENDTransportEncapsulationInfo *transports, int32_t transportCount,
                                          uint16_t defaultId)
{
    *out = nullptr;
    *count = 0;
    *plainCdr = 0;
    *plainCdrIndex = 0;
    const int32_t settingCount = settings != nullptr && settings->elements != nullptr ? settings->length : 0;
    const int32_t capacity = (settingCount + transportCount) * COMMEND_TRANSPORT_ENCAPSULATIONS_MAX + 1;
    uint16_t *ids = nullptr;
    if (QELOsapiHeap_allocateArray(&ids, capacity, uint16_t) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)capacity, (int)sizeof(uint16_t));
        return false;
    }
    int32_t distinct = 0;
    if (settingCount == 0) {
        ids[distinct++] = defaultId;
    } else {
        for (int32_t s = 0; s < settingCount; ++s) {
            const PRESTransportEncapsulationProperty &entry = settings->elements[s];
            for (int32_t i = 0; i < entry.encapsulationCount && i < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX; ++i) {
                psEnableDistinctAdd(ids, &distinct, entry.encapsulation[i]);
            }
        }
        for (int32_t t = 0; t < transportCount; ++t) {
            for (int32_t i = 0; i < transports[t].encapsulationCount; ++i) {
                psEnableDistinctAdd(ids, &distinct, transports[t].encapsulationIds[i]);
            }
        }
    }
    QELEncapsulationInfo *infos = nullptr;
    if (distinct > 0 && QELOsapiHeap_allocateArray(&infos, distinct, QELEncapsulationInfo) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, (int)distinct,
                (int)sizeof(QELEncapsulationInfo));
        QELOsapiHeap_freeArray(ids);
        return false;
    }
    for (int32_t i = 0; i < distinct; ++i) {
        infos[i] = QELEncapsulationInfo();
        infos[i].encapsulationId = ids[i];
        if (settingCount == 0 || psEnableIsPlainCdr(ids[i])) {
            *plainCdr = 1;
            *plainCdrIndex = i;
        }
    }
    QELOsapiHeap_freeArray(ids);
    *out = infos;
    *count = distinct;
    return true;
}

void PRESPsService_computeSampleKeepDurationI(QELNtpTime *kept, int32_t *threshold, const QELNtpTime *duration,
                                              int32_t n)
{
    PRESPsWriter_computeThrottle(kept, threshold, duration, n);
}

int32_t PRESPsService_inflightBlocksI(int32_t samples)
{
    return (samples & 0xFF) != 0 ? (samples >> 8) + 1 : samples >> 8;
}

bool PRESPsService_parseLossSimulationI(const char *value, uint32_t *word, int32_t *random)
{
    *word = 0;
    *random = 0;
    char letter = 0;
    /* Read in 64 bits, which saturate: an int would keep the low bits of a larger number and pass the range checks. */
    long long p = 0;
    long long a = 0;
    long long b = 0;
    if (value == nullptr || sscanf(value, "%c,%lld,%lld,%lld,", &letter, &p, &a, &b) != 4) {
        return false;
    }
    if (p < 0 || p > 100) {
        p = 100;
    }
    if (a < 0 || a > 65535) {
        a = 65535;
    }
    if (b < 0 || b > 255) {
        b = 255;
    }
    *word = ((uint32_t)a << 16) | ((uint32_t)b << 8) | (uint32_t)p;
    *random = letter == 'R' ? 1 : 0;
    return true;
}

uint32_t PRESPsService_nanosecondsToFractionI(int32_t nanoseconds)
{
    return (uint32_t)(((uint64_t)(uint32_t)nanoseconds * 0x89705F41ull) >> 29);
}

int32_t PRESPsService_getReaderMaxSamplesI(int32_t maxOutstandingReads, int32_t maxInstances, int32_t maxSamples,
                                           int32_t maxTopicQueries)
{
    if (maxOutstandingReads < 0 || maxInstances < 0 || maxSamples < 0 || maxTopicQueries < 0) {
        return -1;
    }
    /* Each factor is below 2^31, so the inner sum fits in 63 bits; the product is checked before it is taken. */
    const uint64_t inner = ((uint64_t)maxOutstandingReads + 1u) * (uint64_t)maxInstances + (uint64_t)maxSamples;
    if (maxTopicQueries != 0 && inner > 0x7FFFFFFFull / (uint64_t)maxTopicQueries) {
        return -1;
    }
    return (int32_t)(inner * (uint64_t)maxTopicQueries);
}

void PRESPsService_fillReliableWriterPropertyI(COMMENDSrWriterServiceWriterProperty *property,
                                               const PRESPsWriter *writer, const PRESParticipant *participant)
{
    const PRESReliableWriterProtocol &qos = writer->qos.reliable_writer;
    const bool groupScope = writer->presentation.access_scope == 2 && writer->qos.service.kind != 1;
    property->heartbeatPeriod = qos.heartbeat_period;
    property->fastHeartbeatPeriod =
        psEnableIsUnset(qos.fast_heartbeat_period) ? qos.heartbeat_period : qos.fast_heartbeat_period;
    property->lateJoinerHeartbeatPeriod = qos.late_joiner_heartbeat_period;
    if (!psEnableIsUnset(qos.virtual_heartbeat_period)) {
        property->virtualHeartbeatPeriod = qos.virtual_heartbeat_period;
    } else if (groupScope) {
        property->virtualHeartbeatPeriod = qos.heartbeat_period;
    } else {
        property->virtualHeartbeatPeriod = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    }
    property->samplesPerVirtualHeartbeat = qos.samples_per_virtual_heartbeat;
    property->maxHeartbeatRetries = qos.max_heartbeat_retries;
    property->inactivateNonprogressingReaders = qos.inactivate_nonprogressing_readers ? QEL_TRUE : QEL_FALSE;
    property->maxBytesPerNackResponse = qos.max_bytes_per_nack_response;
    property->nackSuppressionDuration = qos.nack_suppression_duration;
    property->disablePositiveAcks = writer->qos.disable_positive_acks ? QEL_TRUE : QEL_FALSE;
    property->minSampleKeepDuration = qos.disable_positive_acks_min_sample_keep_duration;
    property->maxSampleKeepDuration = qos.disable_positive_acks_max_sample_keep_duration;
    property->enableAdaptiveSampleKeepDuration =
        qos.disable_positive_acks_enable_adaptive_sample_keep_duration ? QEL_TRUE : QEL_FALSE;
    property->decreaseSampleKeepDurationFactor = qos.disable_positive_acks_decrease_sample_keep_duration_factor;
    property->increaseSampleKeepDurationFactor = qos.disable_positive_acks_increase_sample_keep_duration_factor;
    property->minSendWindowSize = qos.min_send_window_size;
    property->maxSendWindowSize = writer->maxSendWindow;
    property->sendWindowUpdatePeriod = qos.send_window_update_period;
    property->sendWindowIncreaseFactor = qos.send_window_increase_factor;
    property->sendWindowDecreaseFactor = qos.send_window_decrease_factor;
    property->sendMulticastPeriodicHeartbeats = qos.enable_multicast_periodic_heartbeat ? QEL_TRUE : QEL_FALSE;
    property->multicastRepairThreshold = qos.multicast_resend_threshold;
    property->pushOnWrite = writer->qos.push_on_write ? QEL_TRUE : QEL_FALSE;
    int32_t samplesPerHeartbeat = property->samplesPerPiggybackHeartbeat;
    PRESPsService_computeEffectiveQueueWatermarks(writer, nullptr, nullptr, &samplesPerHeartbeat);
    property->samplesPerPiggybackHeartbeat = samplesPerHeartbeat;

    const PRESPropertyQosPolicy *own = &writer->property;
    const PRESPropertyQosPolicy *shared = participant != nullptr ? &participant->property.qos.property : nullptr;
    QELBool flag = QEL_FALSE;
    if (PRESPropertyQosPolicy_getBooleanValueFromEither(
            shared, own, &flag, "dds.data_writer.protocol.send_multicast_periodic_heartbeats")) {
        property->sendMulticastPeriodicHeartbeats = flag;
    }
    int32_t value = 0;
    if (PRESPropertyQosPolicy_getLongValue(own, &value, "dds.data_writer.protocol.multicast_repair_threshold")) {
        property->multicastRepairThreshold = value;
    }
    property->dynamicSendWindowRatioThreshold = 2;
    if (PRESPropertyQosPolicy_getLongValue(own, &value,
                                           "dds.data_writer.protocol.dynamic_send_window_ratio_threshold")) {
        property->dynamicSendWindowRatioThreshold = value;
    }
    /* The inter-participant writer takes its setting from the participant; discovery types never skip it. */
    const bool interParticipant = writer->endpointEntity.guid.objectId == 0x000200C2u;
    flag = QEL_FALSE;
    if (interParticipant) {
        if (shared != nullptr &&
            PRESPropertyQosPolicy_getBooleanValue(
                shared, &flag, "dds.participant.inter_participant_data_writer.protocol.disable_preemptive_heartbeat")) {
            property->disablePreemptiveHeartbeat = flag;
        }
    } else if (PRESPropertyQosPolicy_getBooleanValue(own, &flag,
                                                     "dds.data_writer.protocol.disable_preemptive_heartbeat")) {
        property->disablePreemptiveHeartbeat = flag;
    }
    const char *epoch = PRESPropertyQosPolicy_getValue(own, "dds.data_writer.initial_hb_epoch");
    uint32_t initial = 0;
    if (QELOsapiUtility_strtoulDecimal(epoch, &initial)) {
        property->initialHeartbeatEpoch = initial;
    }
}

QELBool PRESPsService_initializeWaitForAcknowledgementBuffer(void *buffer, void *)
{
    void **words = (void **)buffer;
    words[3] = buffer;
    return QEL_TRUE;
}

QELBool PRESPsService_createServiceRequestAcceptedHandlePool(PRESPsWriter *writer)
{
    if (!PRESPsService_writerTakesTopicQueriesI(writer)) {
        return QEL_TRUE;
    }
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 2;
    property.growth.maximal = -1;
    writer->enabled.acceptedHandlePool =
        REDAFastBufferPool_new((int32_t)sizeof(PRESPsServiceRequestAcceptedStatus),
                               (int32_t)alignof(PRESPsServiceRequestAcceptedStatus), &property);
    return writer->enabled.acceptedHandlePool != nullptr ? QEL_TRUE : QEL_FALSE;
}

void PRESPsService_finalizeWriterMatchedTopicQueryList(PRESPsWriter *writer)
{
    PRESPsWriterEnableState &state = writer->enabled;
    if (state.matchedTopicQueriesInitialized) {
        REDAInlineListNode *node = nullptr;
        while ((node = REDAInlineList_getFirst(&state.matchedTopicQueries)) != nullptr) {
            REDAInlineList_removeNodeEA(node);
            if (state.matchedTopicQueryPool != nullptr) {
                REDAFastBufferPool_returnBuffer(state.matchedTopicQueryPool, node);
            }
        }
        state.matchedTopicQueriesInitialized = 0;
    }
    psEnableDeletePool(&state.matchedTopicQueryPool);
    psEnableDeletePool(&state.acceptedHandlePool);
}

void PRESPsService_releaseWriterEncapsulationsI(PRESPsWriter *writer)
{
    PRESPsWriterEnableState &state = writer->enabled;
    if (state.encapsulations != nullptr) {
        QELOsapiHeap_freeArray(state.encapsulations);
        state.encapsulations = nullptr;
    }
    state.encapsulationCount = 0;
    if (state.transportEncapsulations != nullptr) {
        QELOsapiHeap_freeArray(state.transportEncapsulations);
        state.transportEncapsulations = nullptr;
    }
    state.transportEncapsulationCount = 0;
}

void PRESPsService_unlinkWriterInfoEntriesEA(PRESPsWriter *writer)
{
    PRESPsWriterEnableState &state = writer->enabled;
    for (int32_t i = 0; state.channelEntries != nullptr && i < state.channelEntryCount; ++i) {
        REDAInlineListNode &node = state.channelEntries[i].writerInfo.node;
        if (node.list != nullptr) {
            REDAInlineList_removeNodeEA(&node);
        }
    }
}

void PRESPsService_finalizeWriterEnableState(PRESPsWriter *writer)
{
    PRESPsWriterEnableState &state = writer->enabled;
    PRESPsService_deleteWriterHistoryI(writer);
    PRESPsService_finalizeWriterMatchedTopicQueryList(writer);
    /* Only a writer that was never destroyed (its whole service goes) can still be on a list here. */
    PRESPsService_unlinkWriterInfoEntriesEA(writer);
    if (state.channelEntries != nullptr && state.channelEntries != &state.inlineEntry) {
        QELOsapiHeap_freeArray(state.channelEntries);
    }
    state.channelEntries = nullptr;
    PRESPsService_releaseWriterEncapsulationsI(writer);
    psEnableDeletePool(&state.waitForAcknowledgementPool);
}
