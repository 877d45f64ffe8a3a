#include <string.h>

#include "dds/domain/ContentFilter.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/typecode/TypeCode.h"
#include "osapi/Heap.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceMatch.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TOPIC);

namespace {

/* Compile status words the presentation layer receives. */
constexpr DDS_Long kFilterCompileOk = 0;
constexpr DDS_Long kFilterCompileError = 1;
constexpr DDS_Long kFilterCompileBadParameter = 2;
constexpr DDS_Long kFilterCompileNoParameters = -1;
constexpr DDS_Long kFilterCookieLength = 12;

DDS_ContentFilterInternal *filterEntry(void *entry)
{
    return static_cast<DDS_ContentFilterInternal *>(entry);
}

/* The caller's strings on loan: the sequence never frees them. */
bool filterParametersLoan(DDS_StringSeq *sequence, const char *const *parameters, DDS_Long count)
{
    if (count > 0 && !DDS_StringSeq_loan_contiguous(sequence, const_cast<DDS_StringPtr *>(parameters), count, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_LENGTH_FAILURE_sd, "parameter sequence", (int)count);
        return false;
    }
    return true;
}

void filterParametersUnloan(DDS_StringSeq *sequence, DDS_Long count)
{
    if (count > 0) {
        DDS_StringSeq_unloan(sequence);
    }
}

void filterSampleInfoConvert(DDS_FilterSampleInfo *info, const void *presentationInfo)
{
    memset(info, 0, sizeof(*info));
    info->related_sample_sequence_high = -1;
    info->related_sample_sequence_low = 0xFFFFFFFFu;
    if (presentationInfo != nullptr) {
        DDS_FilterSampleInfo_from_pres_filter_sample_info(info,
                                                          static_cast<const PRESFilterSampleInfo *>(presentationInfo));
    }
}

DDS_Long filterCompileWrapper(void *, void *entry, const char *expression, const char *const *parameters,
                              DDS_Long count, DDS_TypeCode *typeCode, const char *typeClassName, void *previous,
                              DDS_Long *errorCode, void **compiled)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
    DDS_Long status = kFilterCompileNoParameters;
    void *newCompileData = nullptr;
    if (filterParametersLoan(&sequence, parameters, count)) {
        const char *className = typeClassName;
        if (className == nullptr && typeCode != nullptr) {
            className = DDS_TypeCode_name(typeCode, nullptr);
        }
        DDS_ReturnCode_t result = self->filter.compile(self->filter.filter_data, &newCompileData, expression, &sequence,
                                                       typeCode, className, previous);
        status = result == DDS_RETCODE_OK              ? kFilterCompileOk
                 : result == DDS_RETCODE_BAD_PARAMETER ? kFilterCompileBadParameter
                                                       : kFilterCompileError;
        filterParametersUnloan(&sequence, count);
    }
    if (compiled != nullptr) {
        *compiled = newCompileData;
    }
    if (errorCode != nullptr) {
        *errorCode = status;
    }
    return status;
}

DDS_Boolean filterEvaluateWrapper(void *entry, void *compileData, const void *sample, const void *presentationInfo)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    DDS_FilterSampleInfo info;
    filterSampleInfoConvert(&info, presentationInfo);
    return self->filter.evaluate(self->filter.filter_data, compileData, sample, &info) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
}

DDS_Boolean filterEvaluateSerializedWrapper(void *entry, void *compileData, const void *stream,
                                            const void *presentationInfo)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->evaluateOnSerialized == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_FilterSampleInfo info;
    filterSampleInfoConvert(&info, presentationInfo);
    return self->evaluateOnSerialized(self->filter.filter_data, compileData,
                                      static_cast<QELCdrStream *>(const_cast<void *>(stream)), &info)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void *filterInfoWrapper(void *, void *entry, void *compileData)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->info != nullptr) {
        self->info(self->filter.filter_data, compileData);
    }
    return nullptr;
}

void filterFinalizeWrapper(void *entry, void *compileData)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->filter.finalize != nullptr) {
        self->filter.finalize(self->filter.filter_data, compileData);
    }
}

/* The 12-octet cookie a writer hands over, lent to a DDS cookie for the call. */
struct FilterCookieLoan {
    DDS_Cookie_t cookie = DDS_COOKIE_DEFAULT;
    explicit FilterCookieLoan(DDS_Octet *octets)
    {
        if (octets != nullptr) {
            DDS_OctetSeq_loan_contiguous(&cookie.value, octets, kFilterCookieLength, kFilterCookieLength);
        }
    }
    ~FilterCookieLoan()
    {
        if (DDS_OctetSeq_get_length(&cookie.value) > 0) {
            DDS_OctetSeq_unloan(&cookie.value);
        }
    }
};

} // namespace

DDS_ReturnCode_t DDS_ContentFilter_check_filterI(const DDS_ContentFilter *filter)
{
    if (filter == nullptr || filter->compile == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "compile of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (filter->evaluate == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "evaluate of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const bool writerSide[] = {filter->writer_compile != nullptr,  filter->writer_evaluate != nullptr,
                               filter->writer_finalize != nullptr, filter->writer_attach != nullptr,
                               filter->writer_detach != nullptr,   filter->writer_return_loan != nullptr};
    for (bool given : writerSide) {
        if (given != writerSide[0]) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "writer filter api");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ContentFilter_register_with_presentationI(
    PRESParticipant *presentation, REDAWorker *worker, const char *name, const DDS_ContentFilter *filter,
    DDS_ContentFilterEvaluateOnSerializedFunction evaluateOnSerialized,
    DDS_ContentFilterWriterEvaluateOnSerializedFunction writerEvaluateOnSerialized, DDS_ContentFilterInfoFunction info,
    DDS_Octet flag)
{
    if (presentation == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    DDS_ContentFilterInternal *entry = nullptr;
    QELOsapiHeap_allocateStructure(&entry, DDS_ContentFilterInternal);
    if (entry == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    entry->filter = *filter;
    entry->evaluateOnSerialized = evaluateOnSerialized;
    entry->writerEvaluateOnSerialized = writerEvaluateOnSerialized;
    entry->info = info;

    PRESContentFilterType type;
    memset(&type, 0, sizeof(type));
    type.compile = filterCompileWrapper;
    type.operation1 = reinterpret_cast<void *>(DDS_ContentFilter_writer_compileI);
    type.evaluate = filterEvaluateWrapper;
    type.operation3 = reinterpret_cast<void *>(DDS_ContentFilter_writer_evaluateI);
    /*
     * Without an evaluation of its own on serialized samples the filter judges deserialized ones only: a wrapper here
     * would tell readers and writers to hand it the serialized form, which it could only reject.
     */
    type.evaluateOnSerialized = evaluateOnSerialized != nullptr ? filterEvaluateSerializedWrapper : nullptr;
    type.info = filterInfoWrapper;
    type.finalize = filterFinalizeWrapper;
    type.operations7To10[0] = reinterpret_cast<void *>(DDS_ContentFilter_writer_finalizeI);
    type.operations7To10[1] =
        filter->writer_attach != nullptr ? reinterpret_cast<void *>(DDS_ContentFilter_writer_attachI) : nullptr;
    type.operations7To10[2] =
        filter->writer_detach != nullptr ? reinterpret_cast<void *>(DDS_ContentFilter_writer_detachI) : nullptr;
    type.operations7To10[3] = reinterpret_cast<void *>(DDS_ContentFilter_writer_return_loanI);
    type.flags = flag;
    type.filterData = entry;

    int32_t failReason = 0;
    if (!PRESParticipant_registerContentFilterType(presentation, &failReason, name, &type, flag, worker)) {
        QELOsapiHeap_freeStructure(entry);
        return DDS_ReturnCode_from_presentation_retcode(failReason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ContentFilter_unregister_with_presentationI(PRESParticipant *presentation, REDAWorker *worker,
                                                                 const char *name, void **filterData)
{
    if (presentation == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    int32_t failReason = 0;
    void *entry = nullptr;
    const QELBool unregistered =
        PRESParticipant_unregisterContentFilterType(presentation, &failReason, name, &entry, worker);
    /* A record the presentation layer gave back is gone even when its later clean-up failed: free its entry. */
    if (filterData != nullptr) {
        *filterData = entry != nullptr ? filterEntry(entry)->filter.filter_data : nullptr;
    }
    if (entry != nullptr) {
        QELOsapiHeap_freeStructure(filterEntry(entry));
    }
    return unregistered ? DDS_RETCODE_OK : DDS_ReturnCode_from_presentation_retcode(failReason);
}

DDS_ReturnCode_t DDS_ContentFilter_list_with_presentationI(PRESParticipant *presentation, REDAWorker *worker,
                                                           DDS_StringSeq *names)
{
    if (presentation == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    int32_t count = 0;
    if (!PRESParticipant_getContentFilterTypes(presentation, nullptr, 0, &count, QEL_FALSE, worker)) {
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_StringSeq_has_ownership(names)) {
        return DDS_RETCODE_OK;
    }
    /*
     * Filter types may be registered or unregistered by other threads between the count and the copy: the copy
     * writes no more names than the sequence was sized for, and the sequence ends up as long as the list it copied,
     * sized again while the list grows under it.
     */
    for (int32_t attempt = 0;; ++attempt) {
        if (!DDS_StringSeq_ensure_length(names, count, count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "filter_names");
            return DDS_RETCODE_ERROR;
        }
        const int32_t room = count;
        if (!PRESParticipant_getContentFilterTypes(presentation,
                                                   room > 0 ? DDS_StringSeq_get_reference(names, 0) : nullptr, room,
                                                   &count, QEL_TRUE, worker)) {
            DDS_StringSeq_finalize(names);
            return DDS_RETCODE_ERROR;
        }
        if (count <= room || attempt == 7) {
            /* After a few rounds of growth the list is returned as far as it fitted. */
            if (count < room && !DDS_StringSeq_set_length(names, count)) {
                return DDS_RETCODE_ERROR;
            }
            return DDS_RETCODE_OK;
        }
    }
}

void DDS_FilterSampleInfo_from_pres_filter_sample_info(DDS_FilterSampleInfo *self, const PRESFilterSampleInfo *other)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (other == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "other");
        return;
    }
    self->priority = other->priority;
    self->related_sample_sequence_high = other->relatedSampleSn.high;
    self->related_sample_sequence_low = other->relatedSampleSn.low;
    memcpy(self->related_sample_writer_guid, other->relatedSampleWriterGuid, sizeof(self->related_sample_writer_guid));
    memcpy(self->related_source_guid, other->relatedSourceGuid, sizeof(self->related_source_guid));
    memcpy(self->related_reader_guid, other->relatedReaderGuid, sizeof(self->related_reader_guid));
}

DDS_Long DDS_ContentFilter_writer_compileI(void *entry, void *writerFilterData, DDS_Long *flags, const char *expression,
                                           const char *parameterBuffer, DDS_Long parameterCount, DDS_TypeCode *typeCode,
                                           const char *typeClassName, DDS_Octet *cookie)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->filter.writer_compile == nullptr) {
        return kFilterCompileOk;
    }
    /* The parameters come as consecutive strings; the sequence points into them and frees none. */
    DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
    if (parameterCount > 0) {
        if (!DDS_StringSeq_ensure_length(&sequence, parameterCount, parameterCount)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_LENGTH_FAILURE_sd, "parameter sequence",
                    (int)parameterCount);
            return kFilterCompileNoParameters;
        }
        const char *next = parameterBuffer;
        for (DDS_Long i = 0; i < parameterCount; ++i) {
            *DDS_StringSeq_get_reference(&sequence, i) = const_cast<char *>(next);
            next += strlen(next) + 1;
        }
    }
    FilterCookieLoan loan(cookie);
    DDS_SqlFilterWriterCompileResult result = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    DDS_ReturnCode_t code = self->filter.writer_compile(self->filter.filter_data, writerFilterData, &result, expression,
                                                        &sequence, typeCode, typeClassName, &loan.cookie);
    for (DDS_Long i = 0; i < parameterCount; ++i) {
        *DDS_StringSeq_get_reference(&sequence, i) = nullptr;
    }
    DDS_StringSeq_finalize(&sequence);
    if (code != DDS_RETCODE_OK) {
        return kFilterCompileError;
    }
    if (flags != nullptr) {
        flags[0] = result.key_only;
        flags[1] = result.filter_optimization;
    }
    return kFilterCompileOk;
}

DDS_CookieSeq *DDS_ContentFilter_writer_evaluateI(void *entry, void *writerFilterData, const void *sample,
                                                  const PRESFilterSampleInfo *sampleInfo, DDS_Boolean serialized)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    DDS_FilterSampleInfo info;
    filterSampleInfoConvert(&info, sampleInfo);
    if (serialized) {
        return self->writerEvaluateOnSerialized != nullptr
                   ? self->writerEvaluateOnSerialized(self->filter.filter_data, writerFilterData,
                                                      static_cast<QELCdrStream *>(const_cast<void *>(sample)), &info)
                   : nullptr;
    }
    return self->filter.writer_evaluate != nullptr
               ? self->filter.writer_evaluate(self->filter.filter_data, writerFilterData, sample, &info)
               : nullptr;
}

DDS_Long DDS_ContentFilter_writer_finalizeI(void *entry, void *writerFilterData, DDS_Octet *cookie)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->filter.writer_finalize != nullptr) {
        FilterCookieLoan loan(cookie);
        self->filter.writer_finalize(self->filter.filter_data, writerFilterData, &loan.cookie);
    }
    return 0;
}

DDS_Long DDS_ContentFilter_writer_attachI(void *entry, void **writerFilterData, const void *value)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->filter.writer_attach == nullptr) {
        *writerFilterData = nullptr;
        return kFilterCompileError;
    }
    /*
     * The presentation layer gives the local participant's GUID prefix and the writer's filter maximum; the slot takes
     * pool settings. Handed on as they came, the prefix's three words were the pools' initial, maximum and increment
     * counts: millions of reader entries made at once for a writer's first filtered reader, or no pools at all.
     */
    DDS_SqlFilterWriterSettings settings = DDS_SQLFILTER_WRITER_SETTINGS_DEFAULT;
    if (value != nullptr) {
        settings.cap = static_cast<const PRESContentFilterWriterAttachValue *>(value)->maxRemoteReaderFilters;
    }
    return self->filter.writer_attach(self->filter.filter_data, writerFilterData, &settings) == DDS_RETCODE_OK
               ? kFilterCompileOk
               : kFilterCompileError;
}

DDS_Long DDS_ContentFilter_writer_detachI(void *entry, void *writerFilterData)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->filter.writer_detach != nullptr) {
        self->filter.writer_detach(self->filter.filter_data, writerFilterData);
    }
    return 0;
}

DDS_Long DDS_ContentFilter_writer_return_loanI(void *entry, void *writerFilterData, DDS_CookieSeq *sequence)
{
    DDS_ContentFilterInternal *self = filterEntry(entry);
    if (self->filter.writer_return_loan != nullptr) {
        self->filter.writer_return_loan(self->filter.filter_data, writerFilterData, sequence);
    }
    return 0;
}
