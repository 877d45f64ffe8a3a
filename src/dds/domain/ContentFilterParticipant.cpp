#include <stdio.h>
#include <strings.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/TopicLogI.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/SqlFilterGlue.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC);

namespace {

const char kMinimumBufferSizeProperty[] = "dds.content_filter.sql.deserialized_sample.min_buffer_size";
const char kTrimToSizeProperty[] = "dds.content_filter.sql.deserialized_sample.trim_to_size";

/* The names participants register at creation and may not unregister one by one. */
bool contentFilterIsParticipantBuiltin(const char *name)
{
    return strcmp(name, "DDSSQL") == 0 || strcmp(name, "DDSSTRINGMATCH") == 0 || strcmp(name, "DDSPRIFLTR") == 0;
}

/*
 * A participant the application did not give has no presentation participant either: the same refusal, before its
 * worker is looked up through it.
 */
DDS_ReturnCode_t contentFilterNoParticipant()
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "participant");
    return DDS_RETCODE_ERROR;
}

DDS_Boolean contentFilterNoInfo(void *, void *)
{
    return DDS_BOOLEAN_FALSE;
}

/* A copy of the SQL filter's default settings, or NULL. */
DDS_SqlFilterGeneratorQos *contentFilterNewSettings()
{
    const DDS_SqlFilterGeneratorQos *defaults = DDS_SqlFilterServices_get()->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    DDS_SqlFilterGeneratorQos *settings = nullptr;
    if (defaults == nullptr || QELOsapiHeap_allocateStructure(&settings, DDS_SqlFilterGeneratorQos) == nullptr) {
        return nullptr;
    }
    *settings = *defaults;
    return settings;
}

DDS_Long contentFilterRegisterSqlFamily(DDS_DomainParticipant *participant, const char *name,
                                        DDS_SqlFilterGeneratorQos *settings)
{
    DDS_ContentFilter filter;
    DDS_ContentFilterExtraOperations extra;
    DDS_SqlFilter_getFilterRecord(&filter, &extra, settings);
    if (DDS_ContentFilter_register_filter(participant, name, &filter, extra.evaluateOnSerialized,
                                          extra.writerEvaluateOnSerialized, extra.keyOnlyQuery, 1) != DDS_RETCODE_OK) {
        QELOsapiHeap_freeStructure(settings);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "sqlfilter");
        return 1;
    }
    return 0;
}

} // namespace

DDS_ReturnCode_t
DDS_ContentFilter_register_filter(DDS_DomainParticipant *participant, const char *name, const DDS_ContentFilter *filter,
                                  DDS_ContentFilterEvaluateOnSerializedFunction evaluateOnSerialized,
                                  DDS_ContentFilterWriterEvaluateOnSerializedFunction writerEvaluateOnSerialized,
                                  DDS_ContentFilterInfoFunction info, DDS_Octet flag)
{
    DDS_ReturnCode_t checked = DDS_ContentFilter_check_filterI(filter);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (participant == nullptr) {
        return contentFilterNoParticipant();
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_ContentFilter_register_with_presentationI(
        DDS_DomainParticipant_get_presentation_participantI(participant), worker, name, filter, evaluateOnSerialized,
        writerEvaluateOnSerialized, info, flag);
}

DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant, const char *name,
                                                     void **filterData)
{
    if (participant == nullptr) {
        return contentFilterNoParticipant();
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ERROR;
    }
    return DDS_ContentFilter_unregister_with_presentationI(
        DDS_DomainParticipant_get_presentation_participantI(participant), worker, name, filterData);
}

DDS_ReturnCode_t DDS_ContentFilter_get_registered_filters(DDS_DomainParticipant *participant, DDS_StringSeq *names)
{
    if (participant == nullptr) {
        return contentFilterNoParticipant();
    }
    if (names == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "filter_names");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ERROR;
    }
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (presentation == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    /* The participant's entity lock is its table area. */
    REDAExclusiveArea *lock = presentation->tableEA;
    if (lock != nullptr && (worker == nullptr || !REDAWorker_enterExclusiveArea(worker, nullptr, lock))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_LOCK_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_ContentFilter_list_with_presentationI(presentation, worker, names);
    if (lock != nullptr && !REDAWorker_leaveExclusiveArea(worker, nullptr, lock)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_UNLOCK_FAILURE);
    }
    return result;
}

DDS_Boolean DDS_DomainParticipantFactory_get_sqlfilter_memory_magement_property(const DDS_DomainParticipantQos *qos,
                                                                                DDS_SqlFilterGeneratorQos *settings)
{
    settings->minimumBufferSize = 32768;
    settings->trimToSize = DDS_BOOLEAN_FALSE;
    DDS_PropertyQosPolicy *properties = const_cast<DDS_PropertyQosPolicy *>(&qos->property);
    const DDS_Property_t *size = DDS_PropertyQosPolicyHelper_lookup_property(properties, kMinimumBufferSizeProperty);
    if (size != nullptr && size->value != nullptr && size->value[0] != '\0') {
        /* Scanned in 64 bits, which saturate: "%d" would keep the low bits, 4294967296 becoming a size of 0. */
        long long parsed = 0;
        if (sscanf(size->value, "%lld", &parsed) != 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_ss, "Error reading property ",
                    kMinimumBufferSizeProperty);
            return DDS_BOOLEAN_FALSE;
        }
        settings->minimumBufferSize = parsed > INT32_MAX ? INT32_MAX : parsed < INT32_MIN ? INT32_MIN : (int32_t)parsed;
    }
    const DDS_Property_t *trim = DDS_PropertyQosPolicyHelper_lookup_property(properties, kTrimToSizeProperty);
    if (trim != nullptr && trim->value != nullptr &&
        (strcasecmp(trim->value, "1") == 0 || strcasecmp(trim->value, "true") == 0 ||
         strcasecmp(trim->value, "yes") == 0)) {
        settings->trimToSize = DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_DomainParticipant_register_sql_filterI(DDS_DomainParticipant *participant,
                                                    const DDS_DomainParticipantQos *qos)
{
    DDS_SqlFilterGeneratorQos *settings = contentFilterNewSettings();
    if (settings == nullptr) {
        return 1;
    }
    /* A size that does not read keeps the default; the failure is logged there. */
    DDS_DomainParticipantFactory_get_sqlfilter_memory_magement_property(qos, settings);
    return contentFilterRegisterSqlFamily(participant, "DDSSQL", settings);
}

DDS_Long DDS_DomainParticipant_register_stringmatch_filterI(DDS_DomainParticipant *participant)
{
    DDS_SqlFilterGeneratorQos *settings = contentFilterNewSettings();
    if (settings == nullptr) {
        return 1;
    }
    return contentFilterRegisterSqlFamily(participant, "DDSSTRINGMATCH", settings);
}

DDS_Long DDS_DomainParticipant_register_priority_filterI(DDS_DomainParticipant *participant)
{
    DDS_ContentFilter filter;
    DDS_ContentFilterExtraOperations extra;
    DDS_PriFilter_getFilterRecord(&filter, &extra);
    if (DDS_ContentFilter_register_filter(participant, "DDSPRIFLTR", &filter, extra.evaluateOnSerialized, nullptr,
                                          contentFilterNoInfo, 1) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "priority filter");
        return 1;
    }
    return 0;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_registered_contentfilters(DDS_DomainParticipant *self, DDS_StringSeq *names)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (names == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "filter_names");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    DDS_DomainParticipant_enter_contextI(self, worker);
    ADVLOGContext_enter(worker, &DDS_TOPIC_LOG_CONTEXT_LOOKUP_FILTERS_s, 0, "all filters");
    DDS_ReturnCode_t result = DDS_ContentFilter_get_registered_filters(self, names);
    ADVLOGContext_leave(worker, &DDS_TOPIC_LOG_CONTEXT_LOOKUP_FILTERS_s);
    DDS_DomainParticipant_leave_contextI(self, worker);
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(DDS_DomainParticipant *self, const char *name)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (contentFilterIsParticipantBuiltin(name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_ss, "Cannot unregister builtin filter: ", name);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    DDS_DomainParticipant_enter_contextI(self, worker);
    ADVLOGContext_enter(worker, &DDS_TOPIC_LOG_CONTEXT_UNREGISTER_FILTER_s, 0, name);
    DDS_ReturnCode_t result = DDS_ContentFilter_unregister_filter(self, name, nullptr);
    ADVLOGContext_leave(worker, &DDS_TOPIC_LOG_CONTEXT_UNREGISTER_FILTER_s);
    DDS_DomainParticipant_leave_contextI(self, worker);
    return result;
}

DDS_Long DDS_DomainParticipant_unregister_all_content_filtersI(DDS_DomainParticipant *self)
{
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DomainParticipant_get_registered_contentfilters(self, &names) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "lookup content filters");
        DDS_StringSeq_finalize(&names);
        return 1;
    }
    DDS_Long result = 0;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names); ++i) {
        const char *name = *DDS_StringSeq_get_reference(&names, i);
        if (DDS_ContentFilter_is_builtin_filter_nameI(name)) {
            continue;
        }
        if (DDS_DomainParticipant_unregister_contentfilter(self, name) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "unregister content filters");
            result = 1;
            break;
        }
    }
    DDS_StringSeq_finalize(&names);
    return result;
}
