#include "pres/psservice/PsWriterThrottle.h"

#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The writer's integer property of the throttle, or the fallback when absent or unreadable. */
int32_t psThrottleLong(const PRESPropertyQosPolicy *list, const char *name, int32_t fallback)
{
    int32_t value = 0;
    return PRESPropertyQosPolicy_getLongValue(list, &value, name) ? value : fallback;
}

QELBool psThrottleBoolean(const PRESPropertyQosPolicy *list, const char *name, QELBool fallback)
{
    QELBool value = QEL_FALSE;
    return PRESPropertyQosPolicy_getBooleanValue(list, &value, name) ? value : fallback;
}

} // namespace

void PRESPsWriterAutoThrottleSettings_setDefault(PRESPsWriterAutoThrottleSettings *self)
{
    self->enable = QEL_FALSE;
    self->spinUpdateSampleCount = 1;
    self->spinIncrement = 5;
    self->spinDecrement = 1;
    self->spinLowThreshold = 20;
    self->spinHighThreshold = 40;
    self->slowThroughputDetectionEnable = QEL_TRUE;
    self->slowThroughputDetectionDelta = 0;
    self->maxSpinTime = 1000;
    self->spinFactorDecrement = 70;
}

void PRESPsWriter_readAutoThrottleSettings(PRESPsWriter *writer)
{
    PRESPsWriterAutoThrottle &throttle = writer->autoThrottle;
    PRESPsWriterAutoThrottleSettings &s = throttle.settings;
    PRESPsWriterAutoThrottleSettings_setDefault(&s);
    throttle.callCounter = 0;
    throttle.spinTime = 0;
    throttle.lastElapsed = 0;
    throttle.previousCall = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    const PRESPropertyQosPolicy *list = &writer->property;
    s.enable = psThrottleBoolean(list, "dds.data_writer.auto_throttle.enable", QEL_FALSE);
    if (!s.enable) {
        return;
    }
    s.spinUpdateSampleCount =
        psThrottleLong(list, "dds.data_writer.auto_throttle.spin_update_sample_count", s.spinUpdateSampleCount);
    if (s.spinUpdateSampleCount < 1) {
        s.spinUpdateSampleCount = 1;
    }
    s.spinIncrement = psThrottleLong(list, "dds.data_writer.auto_throttle.spin_increment", (int32_t)s.spinIncrement);
    if (s.spinIncrement < 1) {
        s.spinIncrement = 5;
    }
    s.spinDecrement = psThrottleLong(list, "dds.data_writer.auto_throttle.spin_decrement", s.spinDecrement);
    if (s.spinDecrement < 0) {
        s.spinDecrement = 1;
    }
    s.spinLowThreshold = psThrottleLong(list, "dds.data_writer.auto_throttle.spin_low_threshold", s.spinLowThreshold);
    if (s.spinLowThreshold > 100 || s.spinLowThreshold < 0) {
        s.spinLowThreshold = 20;
    }
    s.spinHighThreshold =
        psThrottleLong(list, "dds.data_writer.auto_throttle.spin_high_threshold", s.spinHighThreshold);
    if (s.spinHighThreshold > 100 || s.spinHighThreshold < 0 || s.spinHighThreshold < s.spinLowThreshold) {
        s.spinHighThreshold = 40;
    }
    s.slowThroughputDetectionEnable = psThrottleBoolean(
        list, "dds.data_writer.auto_throttle.slow_throughput_detection_enable", s.slowThroughputDetectionEnable);
    s.slowThroughputDetectionDelta = psThrottleLong(
        list, "dds.data_writer.auto_throttle.slow_throughput_detection_delta", s.slowThroughputDetectionDelta);
    if (s.slowThroughputDetectionDelta < 1) {
        s.slowThroughputDetectionDelta = 0;
    }
    s.maxSpinTime = psThrottleLong(list, "dds.data_writer.auto_throttle.max_spin_time", s.maxSpinTime);
    if (s.maxSpinTime < 1) {
        s.maxSpinTime = 1000;
    }
    s.spinFactorDecrement =
        psThrottleLong(list, "dds.data_writer.auto_throttle.spin_factor_decrement", s.spinFactorDecrement);
    if (s.spinFactorDecrement > 100 || s.spinFactorDecrement < 0) {
        s.spinFactorDecrement = 70;
    }
    writer->currentSendWindow = writer->qos.reliable_writer.min_send_window_size;
}

uint64_t PRESPsWriter_spanToMicroseconds(const QELNtpTime *span)
{
    const uint32_t f = span->frac;
    uint64_t seconds = (uint64_t)(int64_t)span->sec;
    uint32_t micro =
        (f - (f >> 14) - (f >> 13) - (f >> 12) - (f >> 10) - (f >> 9) - (f >> 8) - (f >> 7) - (f >> 5) + 0x800u) >> 12;
    if (micro >= 1000000u && span->sec != QEL_NTP_TIME_SEC_MAX) {
        seconds += 1;
        micro -= 1000000u;
    }
    return seconds * 1000000u + micro;
}

void PRESPsWriter_spin(PRESPsWriter *writer, int32_t unacknowledged, uint64_t spinsPerMicrosecond,
                       const QELNtpTime *now)
{
    PRESPsWriterAutoThrottle &throttle = writer->autoThrottle;
    const PRESPsWriterAutoThrottleSettings &s = throttle.settings;
    const uint32_t n = throttle.callCounter++;
    bool spin = true;
    uint64_t elapsed = 0;
    if (s.slowThroughputDetectionEnable) {
        if (throttle.previousCall.sec != QEL_NTP_TIME_SEC_MAX) {
            QELNtpTime span;
            span.sec = (int32_t)((uint32_t)now->sec - (uint32_t)throttle.previousCall.sec -
                                 (now->frac < throttle.previousCall.frac ? 1u : 0u));
            span.frac = now->frac - throttle.previousCall.frac;
            elapsed = PRESPsWriter_spanToMicroseconds(&span);
        }
        spin = elapsed <= (uint64_t)(int64_t)s.slowThroughputDetectionDelta + throttle.lastElapsed + throttle.spinTime;
        throttle.previousCall = *now;
    }
    const int32_t reference = writer->currentSendWindow;
    if (n % (uint32_t)s.spinUpdateSampleCount == 0 && reference > 0) {
        const uint32_t u = (uint32_t)unacknowledged;
        const uint32_t r = (uint32_t)reference;
        if (u > r * (uint32_t)s.spinHighThreshold / 100u) {
            throttle.spinTime += (uint64_t)s.spinIncrement;
            if (throttle.spinTime > (uint64_t)(int64_t)s.maxSpinTime) {
                throttle.spinTime = (uint64_t)(int64_t)s.maxSpinTime;
            }
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_INCREASED_SPIN_TIME_d, (int)throttle.spinTime);
            spin = true;
        } else if (u < r * (uint32_t)s.spinLowThreshold / 100u || (u == 0 && s.spinLowThreshold > 0)) {
            /* A window of a few samples truncates the low threshold to none: nothing unacknowledged is below it. */
            if (s.spinFactorDecrement < 100) {
                throttle.spinTime = throttle.spinTime * (uint64_t)(int64_t)s.spinFactorDecrement / 100u;
            } else {
                const uint64_t decrement = (uint64_t)(int64_t)s.spinDecrement;
                throttle.spinTime = throttle.spinTime < decrement ? 0 : throttle.spinTime - decrement;
            }
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_DECREASED_SPIN_TIME_d, (int)throttle.spinTime);
        }
    }
    if (!spin) {
        return;
    }
    throttle.lastElapsed = elapsed;
    /* The bound is read again every pass, and the work is kept, so the loop lasts as calibrated. */
    volatile uint64_t sink = 0;
    volatile uint64_t divisor = 3;
    for (uint64_t i = 0; i < throttle.spinTime * spinsPerMicrosecond; ++i) {
        sink = (i / divisor) * divisor;
    }
    (void)sink;
}
