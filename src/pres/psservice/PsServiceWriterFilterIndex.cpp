#include <limits.h>

#include "pres/common/FilterSampleInfo.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "writer_history/WriterHistoryDriverFilter.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The words of a writer's own status that hold index: inline below 32, else the extension's pair. */
COMMENDFilterStatusEx *psFilterPair(PRESFilterStatus *status, uint32_t index, COMMENDFilterStatusEx *inlinePair)
{
    if (index < 32u) {
        inlinePair->rejected = status->rejected;
        inlinePair->unevaluated = status->unevaluated;
        return inlinePair;
    }
    if (status->extension == nullptr || index / 32u >= status->extension[0].rejected) {
        return nullptr;
    }
    return &status->extension[index / 32u];
}

void psFilterStorePair(PRESFilterStatus *status, uint32_t index, const COMMENDFilterStatusEx *inlinePair)
{
    if (index < 32u) {
        status->rejected = inlinePair->rejected;
        status->unevaluated = inlinePair->unevaluated;
    }
}

/* A reader's filter record as the history's refilter evaluates it. */
int32_t psFilterEvaluate(void *context, void *, void *compiledFilter, const void *sample,
                         const PRESFilterSampleInfo *info)
{
    const PRESContentFilterPolicy *policy = (const PRESContentFilterPolicy *)context;
    return policy->evaluate != nullptr && sample != nullptr
               ? (policy->evaluate(policy->filterObject, compiledFilter, sample, info) ? 1 : 0)
               : 1;
}
int32_t psFilterEvaluateSerialized(void *context, void *, void *compiledFilter, QELCdrStream *stream,
                                   const PRESFilterSampleInfo *info)
{
    const PRESContentFilterPolicy *policy = (const PRESContentFilterPolicy *)context;
    return policy->evaluateOnSerialized != nullptr
               ? (policy->evaluateOnSerialized(policy->filterObject, compiledFilter, stream, info) ? 1 : 0)
               : 1;
}

} // namespace

void PRESPsService_writerReaderFilterFromPolicyI(PRESWriterReaderFilter *filter, const PRESContentFilterPolicy *policy)
{
    filter->context = (void *)policy;
    filter->compiledFilter = policy->compiledFilter;
    filter->evaluate = psFilterEvaluate;
    filter->evaluateSerialized = psFilterEvaluateSerialized;
    filter->serializedSupport = policy->evaluateOnSerialized != nullptr ? 1 : 0;
}

QELBool PRESPsService_initializeWriterFilterState(PRESPsWriter *writer)
{
    const int32_t limit = PRESPsWriter_getMaxRemoteReaderFilters(writer, nullptr);
    const int32_t step = writer->qos.writer_resource_limits.reserved2;
    int32_t capacity = limit < 0 ? step : limit;
    if (capacity < 0) {
        capacity = 0;
    }
    if ((uint32_t)capacity > PRES_PS_SERVICE_FILTER_CAPACITY_MAX) {
        capacity = (int32_t)PRES_PS_SERVICE_FILTER_CAPACITY_MAX;
    }
    writer->filterCapacityStep = step;
    writer->filtersInUse = 0;
    PRESFilterStatus_finalize(&writer->filterStatus);
    if (!PRESFilterStatus_initialize(&writer->filterStatus, capacity)) {
        writer->filterCapacity = 0;
        return QEL_FALSE;
    }
    writer->filterCapacity = (uint32_t)capacity;
    return QEL_TRUE;
}

void PRESPsService_invalidateWriterFilterCacheI(PRESPsWriter *writer)
{
    writer->filterEpoch = writer->filterEpoch == INT32_MAX || writer->filterEpoch < 0 ? 1 : writer->filterEpoch + 1;
}

QELBool PRESPsService_allocateWriterFilterIndex(PRESPsWriter *writer, PRESPsServiceMatchRW *match, uint32_t *index)
{
    PRESFilterStatus *status = &writer->filterStatus;
    const int32_t limit = PRESPsWriter_getMaxRemoteReaderFilters(writer, nullptr);
    uint32_t found = PRESFilterStatus_takeFreeIndex(status, writer->filterCapacity);
    if (found == (uint32_t)INT_MAX && limit < 0 && writer->filterCapacity < PRES_PS_SERVICE_FILTER_CAPACITY_MAX) {
        const uint32_t step = writer->filterCapacityStep > 0 ? (uint32_t)writer->filterCapacityStep : 0u;
        const uint32_t capacity = PRES_PS_SERVICE_FILTER_CAPACITY_MAX - writer->filterCapacity < step
                                      ? PRES_PS_SERVICE_FILTER_CAPACITY_MAX
                                      : writer->filterCapacity + step;
        if (!PRESFilterStatus_resize(status, capacity)) {
            /* The write path skips this index: the reader is then filtered on its own side. */
            *index = (uint32_t)INT_MAX;
            return QEL_TRUE;
        }
        /* Only an extension that covers it may raise the capacity. */
        writer->filterCapacity = capacity;
        found = PRESFilterStatus_takeFreeIndex(status, writer->filterCapacity);
    }
    if (found == (uint32_t)INT_MAX) {
        return QEL_FALSE;
    }
    ++writer->filtersInUse;
    PRESPsService_invalidateWriterFilterCacheI(writer);
    COMMENDFilterStatusEx inlinePair = {};
    COMMENDFilterStatusEx *pair = psFilterPair(status, found, &inlinePair);
    if (pair != nullptr) {
        pair->rejected &= ~(1u << (found % 32u));
        psFilterStorePair(status, found, &inlinePair);
    }
    if (writer->historyDriver != nullptr) {
        const PRESContentFilterPolicy *policy =
            match != nullptr ? (const PRESContentFilterPolicy *)match->filterRecord : nullptr;
        PRESWriterReaderFilter filter = {};
        const PRESWriterReaderFilter *given = nullptr;
        if (policy != nullptr && writer->historyDriver->property.refilterKind == 0 && limit >= 0) {
            filter.context = (void *)policy;
            filter.compiledFilter = policy->compiledFilter;
            filter.evaluate = psFilterEvaluate;
            filter.evaluateSerialized = psFilterEvaluateSerialized;
            filter.serializedSupport = policy->evaluateOnSerialized != nullptr ? 1 : 0;
            given = &filter;
        }
        const int32_t sessionCount = writer->enabled.channelEntryCount > 0 ? writer->enabled.channelEntryCount : 1;
        int32_t sessions[16] = {};
        const int32_t count = sessionCount < 16 ? sessionCount : 16;
        for (int32_t i = 0; i < count; ++i) {
            sessions[i] = i;
        }
        PRESWriterHistoryDriver_refilter(writer->historyDriver, (int32_t)found, given, count, sessions);
    }
    *index = found;
    return QEL_TRUE;
}

void PRESPsService_releaseWriterFilterIndex(PRESPsWriter *writer, uint32_t index)
{
    if (index == (uint32_t)INT_MAX) {
        return;
    }
    PRESFilterStatus *status = &writer->filterStatus;
    COMMENDFilterStatusEx inlinePair = {};
    COMMENDFilterStatusEx *pair = psFilterPair(status, index, &inlinePair);
    if (pair == nullptr) {
        return;
    }
    pair->unevaluated |= 1u << (index % 32u);
    psFilterStorePair(status, index, &inlinePair);
    --writer->filtersInUse;
}
