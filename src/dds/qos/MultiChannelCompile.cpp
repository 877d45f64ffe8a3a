#include <string.h>

#include "dds/qos/MultiChannel.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/SqlFilterGlue.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* Adapters stored in the compiled record; a filter layer that has not registered passes nothing. */
static DDS_Boolean DDS_MultiChannel_sqlEvaluateAdapter(void *filterData, void *compiledFilter, const void *sample,
                                                       const void *metaData)
{
    const DDS_SqlFilterServices *filters = DDS_SqlFilterServices_get();
    return filters->DDS_SqlFilter_evaluate != nullptr &&
           filters->DDS_SqlFilter_evaluate(filterData, compiledFilter, sample,
                                           static_cast<const DDS_FilterSampleInfo *>(metaData));
}

static DDS_Boolean DDS_MultiChannel_sqlEvaluateSerializedAdapter(void *filterData, void *compiledFilter,
                                                                 const void *stream, const void *metaData)
{
    const DDS_SqlFilterServices *filters = DDS_SqlFilterServices_get();
    return filters->DDS_SqlFilter_evaluateOnSerialized != nullptr &&
           filters->DDS_SqlFilter_evaluateOnSerialized(filterData, compiledFilter,
                                                       static_cast<QELCdrStream *>(const_cast<void *>(stream)),
                                                       static_cast<const DDS_FilterSampleInfo *>(metaData));
}

static void DDS_MultiChannel_sqlFinalizeAdapter(void *filterData, void *compiledFilter)
{
    const DDS_SqlFilterServices *filters = DDS_SqlFilterServices_get();
    if (filters->DDS_SqlFilter_finalize != nullptr) {
        filters->DDS_SqlFilter_finalize(filterData, compiledFilter);
    }
}

static DDS_Boolean DDS_MultiChannel_priorityEvaluateAdapter(void *filterData, void *compiledFilter, const void *sample,
                                                            const void *metaData)
{
    const DDS_SqlFilterServices *filters = DDS_SqlFilterServices_get();
    return filters->DDS_PriFilter_evaluate != nullptr &&
           filters->DDS_PriFilter_evaluate(filterData, compiledFilter, sample,
                                           static_cast<const DDS_FilterSampleInfo *>(metaData));
}

static void DDS_MultiChannel_priorityFinalizeAdapter(void *filterData, void *compiledFilter)
{
    const DDS_SqlFilterServices *filters = DDS_SqlFilterServices_get();
    if (filters->DDS_PriFilter_finalize != nullptr) {
        filters->DDS_PriFilter_finalize(filterData, compiledFilter);
    }
}

enum DDS_ChannelFilterChoice { DDS_CHANNEL_FILTER_SQL, DDS_CHANNEL_FILTER_PRIORITY, DDS_CHANNEL_FILTER_REGISTERED };

static void PRESCompiledChannelFilters_clearI(PRESCompiledChannelFilters *compiled)
{
    DDS_Long flags = compiled->flags;
    memset(compiled, 0, sizeof(*compiled));
    compiled->flags = flags;
}

DDS_ReturnCode_t DDS_MultiChannelQosPolicy_compile(DDS_DomainParticipant *participant, void *topic,
                                                   const DDS_TypeSupportRegistration *typeRegistration,
                                                   const DDS_MultiChannelQosPolicy *self,
                                                   PRESCompiledChannelFilters *compiled, REDAWorker *worker)
{
    DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    const char *const *noParameterArray = nullptr;
    PRESContentFilterType filterType;
    memset(&filterType, 0, sizeof(filterType));
    filterType.flags = 1;

    if (topic == nullptr || typeRegistration == nullptr || self == nullptr || compiled == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ChannelSettingsSeq *channels = (DDS_ChannelSettingsSeq *)&self->channels;
    DDS_Long length = DDS_ChannelSettingsSeq_get_length(channels);
    if (length == 0) {
        PRESCompiledChannelFilters_clearI(compiled);
        return DDS_RETCODE_OK;
    }
    DDS_Long maximum = DDS_ChannelSettingsSeq_get_maximum(channels);
    PRESChannelFilterEntry *entries = nullptr;
    if (QELOsapiHeap_allocateArray(&entries, maximum, PRESChannelFilterEntry) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    compiled->maximum = maximum;
    compiled->length = length;
    compiled->entries = entries;

    const char *name = self->filter_name;
    DDS_ChannelFilterChoice choice = DDS_CHANNEL_FILTER_REGISTERED;
    if (name == nullptr || strcmp(name, "DDSSQL") == 0 || strcmp(name, "DDSSTRINGMATCH") == 0) {
        choice = DDS_CHANNEL_FILTER_SQL;
        compiled->evaluate = DDS_MultiChannel_sqlEvaluateAdapter;
        compiled->evaluateOnSerialized = DDS_MultiChannel_sqlEvaluateSerializedAdapter;
        compiled->finalize = DDS_MultiChannel_sqlFinalizeAdapter;
        compiled->flags = 1;
    } else if (strcmp(name, "DDSPRIFLTR") == 0) {
        choice = DDS_CHANNEL_FILTER_PRIORITY;
        compiled->evaluate = DDS_MultiChannel_priorityEvaluateAdapter;
        compiled->evaluateOnSerialized = DDS_MultiChannel_priorityEvaluateAdapter;
        compiled->finalize = DDS_MultiChannel_priorityFinalizeAdapter;
        compiled->flags = 0;
    } else {
        const DDS_ParticipantServices *services = DDS_ParticipantServices_get();
        const PRESParticipantServices *presentationServices = PRESParticipantServices_get();
        PRESParticipant *presentation =
            participant != nullptr && services->DDS_DomainParticipant_get_presentation_participantI != nullptr
                ? services->DDS_DomainParticipant_get_presentation_participantI(participant)
                : nullptr;
        if (presentation == nullptr || presentationServices->PRESParticipant_lookupContentFilterType == nullptr ||
            !presentationServices->PRESParticipant_lookupContentFilterType(presentation, name, &filterType, nullptr, 0,
                                                                           worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "specified locator filter not found ", name);
            return DDS_RETCODE_ERROR;
        }
        compiled->handle = nullptr;
        compiled->compile = filterType.compile;
        compiled->evaluate = filterType.evaluate;
        compiled->evaluateOnSerialized = filterType.evaluateOnSerialized;
        compiled->info = filterType.info;
        compiled->finalize = filterType.finalize;
        compiled->flags = filterType.flags;
        compiled->filterData = filterType.filterData;
    }

    const DDS_SqlFilterServices *filters = DDS_SqlFilterServices_get();
    /* The compile writes its alignment defaults into its settings: it gets a copy of the constant template. */
    DDS_SqlFilterGeneratorQos settings;
    memset(&settings, 0, sizeof(settings));
    if (filters->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT != nullptr) {
        settings = *filters->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(channels, i);
        if (channel == nullptr || channel->filter_expression == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "missing filter_expression");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        PRESChannelFilterEntry *entry = &entries[i];
        if (channel->filter_expression[0] == '\0') {
            /* The channel takes every sample: nothing to compile. */
            entry->expressionEmpty = 1;
            entry->filterInfo = nullptr;
            entry->priorityFilter = 0;
            continue;
        }
        DDS_Long errorCode = 0;
        void *filter = nullptr;
        switch (choice) {
        case DDS_CHANNEL_FILTER_SQL:
            if (filters->DDS_SqlFilter_compile_with_mode != nullptr) {
                errorCode = filters->DDS_SqlFilter_compile_with_mode(&settings, &filter, channel->filter_expression,
                                                                     &noParameters, typeRegistration->typeCode, nullptr,
                                                                     nullptr);
            }
            entry->compiledFilter = filter;
            entry->expressionEmpty = 0;
            /* The entry's info word holds the key-only flag. */
            entry->filterInfo =
                filter != nullptr && filters->DDS_SqlFilter_get_filter_info != nullptr
                    ? reinterpret_cast<void *>((uintptr_t)filters->DDS_SqlFilter_get_filter_info(&settings, filter))
                    : nullptr;
            entry->priorityFilter = 0;
            break;
        case DDS_CHANNEL_FILTER_PRIORITY:
            if (filters->DDS_PriFilter_compile != nullptr) {
                errorCode = filters->DDS_PriFilter_compile(&settings, &filter, channel->filter_expression,
                                                           &noParameters, typeRegistration->typeCode, nullptr, nullptr);
            }
            entry->compiledFilter = filter;
            entry->expressionEmpty = 0;
            entry->filterInfo = nullptr;
            entry->priorityFilter = 1;
            break;
        case DDS_CHANNEL_FILTER_REGISTERED:
            entry->expressionEmpty = 0;
            entry->filterInfo = nullptr;
            if (filterType.compile != nullptr) {
                filterType.compile(compiled->handle, filterType.filterData, channel->filter_expression,
                                   noParameterArray, 0, typeRegistration->typeCode, typeRegistration->typeClassName,
                                   nullptr, &errorCode, &filter);
                entry->compiledFilter = filter;
                if (filter != nullptr && filterType.info != nullptr) {
                    entry->filterInfo = filterType.info(compiled->handle, filterType.filterData, filter);
                }
            }
            break;
        }
        if (entry->compiledFilter == nullptr || errorCode > 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "compilation failure");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}
