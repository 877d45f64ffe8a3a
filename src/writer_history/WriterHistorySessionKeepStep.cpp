#include "writer_history/WriterHistorySessionManager.h"
#include "writer_history/WriterHistoryTime.h"

/*
 * Keep durations are divided in 16.16 fixed point (seconds in the high,
 * fraction in the low 16 bits): the step needs no finer resolution and the
 * arithmetic stays within 64 bits.
 */
static uint64_t WriterHistorySessionManager_toFixed(const QELNtpTime *time)
{
    return ((uint64_t)(uint32_t)time->sec << 16) | (uint64_t)(time->frac >> 16);
}

static QELNtpTime WriterHistorySessionManager_fromFixed(uint64_t fixed)
{
    QELNtpTime result;
    result.sec = (int32_t)(uint32_t)(fixed >> 16);
    result.frac = (uint32_t)(fixed << 16);
    return result;
}

QELNtpTime WriterHistorySessionManager_computeKeepStep(const WriterHistorySessionManagerProperty *property,
                                                       const QELNtpTime *duration, uint32_t defaultStepFrac)
{
    QELNtpTime result = {0, defaultStepFrac};
    if (WriterHistoryTime_isInfinite(duration)) {
        return WriterHistoryTime_infinite();
    }
    const uint64_t fixed = WriterHistorySessionManager_toFixed(duration);
    const int32_t maxSamples = property->writerMaxSamples;
    if (!property->batchingEnabled) {
        if (maxSamples >= 1) {
            result = WriterHistorySessionManager_fromFixed(fixed / (uint64_t)maxSamples);
        }
    } else if (property->maxBatches >= 1) {
        result = WriterHistorySessionManager_fromFixed(fixed / (uint64_t)property->maxBatches);
    } else if (maxSamples >= 1 && property->batchMaxSamples >= 1) {
        /* About D x n / (batch maximum samples): the count percentage applied as x 655 / 65536. */
        unsigned __int128 product = (unsigned __int128)fixed * (uint64_t)maxSamples * 100u * 655u;
        product >>= 16;
        product /= (uint64_t)property->batchMaxSamples;
        result = WriterHistorySessionManager_fromFixed((uint64_t)product);
    }
    return result;
}
