#include "pres/common/PropertyQosPolicy.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const int32_t kPsTurboMaxDataBytes = 32725;

int32_t psSettingsInteger(const PRESPropertyQosPolicy *property, const char *name, int32_t fallback)
{
    int32_t value = fallback;
    PRESPropertyQosPolicy_getLongValue(property, &value, name);
    return value;
}

/*
 * Microseconds as {seconds, binary fraction}: the fraction is a fixed-point approximation of u x 2^32 / 10^6,
 * good below one second only, so whole seconds are split off first and large delays keep them.
 */
QELNtpTime psSettingsMicroseconds(int32_t microseconds)
{
    if (microseconds < 0) {
        return QELNtpTime{0x7FFFFFFF, 0xFFFFFFFFu};
    }
    const uint32_t u = (uint32_t)microseconds % 1000000u;
    const uint32_t fraction = u * 4294u + ((u * 15u + ((u * 61u) >> 7)) >> 4);
    return QELNtpTime{(int32_t)((uint32_t)microseconds / 1000000u), fraction};
}

} // namespace

void PRESPsService_applyTurboMode(PRESPsWriter *writer, PRESWriterHistoryDriverProperty *property)
{
    writer->effectiveBatch = writer->batchQos;
    const PRESPsEndpointEntity *entity = writer->head.entity;
    const bool builtin = entity != nullptr && (entity->guid.objectId & 0x80u) != 0;
    QELBool turbo = QEL_FALSE;
    if (!builtin && !writer->batchQos.enable &&
        !PRESPropertyQosPolicy_getBooleanValue(&writer->property, &turbo, "dds.data_writer.enable_turbo_mode")) {
        turbo = QEL_FALSE;
    }
    property->turboModeEnabled = turbo ? 1 : 0;
    if (!turbo) {
        return;
    }
    const PRESPropertyQosPolicy *p = &writer->property;
    PRESBatchQosPolicy &batch = writer->effectiveBatch;
    batch.enable = 1;
    /*
     * Turbo batches have no sample bound, so their payload bound must be a size: zero, or the unlimited -1, would leave
     * the writer's history nothing to size its batches by and the writer could not be enabled.
     */
    static const char kMaxDataBytes[] = "dds.data_writer.turbo_mode.max_data_bytes";
    batch.maxDataBytes = psSettingsInteger(p, kMaxDataBytes, kPsTurboMaxDataBytes);
    if (batch.maxDataBytes < 1) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_PROPERTY_DEFAULT_TAKEN_ssd, kMaxDataBytes,
                PRESPropertyQosPolicy_getValue(p, kMaxDataBytes), (int)kPsTurboMaxDataBytes);
        batch.maxDataBytes = kPsTurboMaxDataBytes;
    }
    /* The adaptive batch size grows up to the same bound. */
    property->turboMaxDataBytes = batch.maxDataBytes;
    batch.maxMetaDataBytes = psSettingsInteger(p, "dds.data_writer.turbo_mode.max_meta_data_bytes", 32725);
    batch.maxFlushDelay =
        psSettingsMicroseconds(psSettingsInteger(p, "dds.data_writer.turbo_mode.max_flush_delay_microsec", 1000));
    batch.threadSafeWrite = 1;
    batch.maxSamples = -1;
    property->turboSamplesPerReevaluation =
        psSettingsInteger(p, "dds.data_writer.turbo_mode.samples_per_reevaluation", 100);
    property->turboFrequencyMin = psSettingsInteger(p, "dds.data_writer.turbo_mode.frequency_min", 10);
    property->turboFrequencyMax = psSettingsInteger(p, "dds.data_writer.turbo_mode.frequency_max", 10000);
}

void PRESPsService_computeEffectiveQueueWatermarks(const PRESPsWriter *writer, int32_t *high, int32_t *low,
                                                   int32_t *samplesPerHeartbeat)
{
    int32_t limit = writer->effectiveBatch.enable ? writer->maxBatches : writer->maxSamples;
    const int32_t maxWindow = writer->maxSendWindow;
    if (maxWindow != -1 && (limit == -1 || maxWindow < limit)) {
        limit = maxWindow;
    }
    if (limit == -1) {
        limit = 100000000;
    }
    const int32_t window = writer->currentSendWindow;
    if (samplesPerHeartbeat != nullptr) {
        const int32_t perLimit = writer->heartbeatsPerMaxSamples;
        int32_t samples = perLimit == 0 ? 0 : limit / perLimit;
        if (window > 0 && window != limit && limit != 0) {
            samples = (int32_t)((int64_t)samples * window / limit);
        }
        *samplesPerHeartbeat = samples;
    }
    if (high == nullptr || low == nullptr) {
        return;
    }
    if (window == limit) {
        *high = writer->highWatermark;
        *low = writer->lowWatermark;
        return;
    }
    if (window < 0 || limit == 0) {
        *high = writer->highWatermark;
        *low = writer->lowWatermark;
    } else {
        *high = (int32_t)((int64_t)writer->highWatermark * window / limit);
        *low = (int32_t)((int64_t)writer->lowWatermark * window / limit);
    }
    if (*high == *low) {
        ++*high;
    }
}
