#include <string.h>

#include <initializer_list>
#include <utility>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicQueryHelper.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TopicQuery.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/TopicDescription.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsReaderTopicQuery.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char kDefaultFilterClassName[] = "DDSSQL";

/* A heap copy the presentation layer frees; NULL only when memory ran out. */
char *presStringCopy(const char *source)
{
    const size_t length = strlen(source);
    char *copy = nullptr;
    QELOsapiHeap_allocateString(&copy, length);
    if (copy != nullptr) {
        memcpy(copy, source, length + 1);
    }
    return copy;
}

static_assert(sizeof(DDS_InstanceHandle_t) == sizeof(PRESPsInstanceHandle), "a sample info's handle is lent as it is");

} // namespace

DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_topic_query_data(DDS_TopicQueryData *data, DDS_DataReader *reader,
                                                                  const DDS_TopicQuerySelection *selection,
                                                                  const DDS_GUID_t *guid)
{
    if (!DDS_TopicQueryData_initialize(data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "topic query data");
        return DDS_RETCODE_ERROR;
    }
    DDS_GUID_copy(&data->original_related_reader_guid, guid);
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    DDS_TopicDescription *description = DDS_DataReader_get_topicdescription(reader);
    const char *topicName = description != nullptr ? DDS_TopicDescription_get_name(description) : nullptr;
    DDS_LongLong epoch = 0;
    if (description == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "topic description");
    } else if (topicName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "topic name");
    } else if (DDS_String_replace(&data->topic_name, topicName) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "topic name");
    } else if (!DDS_TopicQuerySelection_copy(&data->topic_query_selection, selection)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "topic query selection");
    } else if (data->topic_query_selection.filter_class_name == nullptr &&
               (data->topic_query_selection.filter_class_name = DDS_String_dup(kDefaultFilterClassName)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_NO_SPACE_FOR_STRING_d,
                (int)(sizeof(kDefaultFilterClassName) - 1));
    } else if ((result = DDS_DataReader_get_property_change_epoch(reader, &epoch)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "get local reader change epoch");
    } else {
        data->sync_sequence_number.high = (DDS_Long)((uint64_t)epoch >> 32);
        data->sync_sequence_number.low = (DDS_UnsignedLong)((uint64_t)epoch & 0xFFFFFFFFu);
        return DDS_RETCODE_OK;
    }
    DDS_TopicQueryData_finalize(data);
    return result;
}

DDS_Boolean DDS_TopicQuerySelection_to_pres(const DDS_TopicQuerySelection *selection,
                                            PRESTopicQuerySelection *presSelection)
{
    if (selection->filter_class_name != nullptr &&
        (presSelection->filterClassName = presStringCopy(selection->filter_class_name)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "copy filter class name");
        return DDS_BOOLEAN_FALSE;
    }
    if (selection->filter_expression != nullptr &&
        (presSelection->filterExpression = presStringCopy(selection->filter_expression)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "copy filter expression");
        return DDS_BOOLEAN_FALSE;
    }
    presSelection->filterParameters.buffer = nullptr;
    presSelection->filterParameters.maximum = 0;
    presSelection->filterParameters.length = 0;
    const DDS_Long count = DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&selection->filter_parameters));
    if (count > 0) {
        char **strings = nullptr;
        QELOsapiHeap_allocateArray(&strings, count, char *);
        if (strings == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "convert filter parameters to a formatted string");
            return DDS_BOOLEAN_FALSE;
        }
        memset(strings, 0, sizeof(char *) * (size_t)count);
        presSelection->filterParameters.buffer = strings;
        presSelection->filterParameters.maximum = count;
        presSelection->filterParameters.length = count;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *parameter =
                *DDS_StringSeq_get_reference(const_cast<DDS_StringSeq *>(&selection->filter_parameters), i);
            if ((strings[i] = presStringCopy(parameter != nullptr ? parameter : "")) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s,
                        "convert filter parameters to a formatted string");
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    presSelection->kind = selection->kind;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(const DDS_SampleInfo *info,
                                                                     PRESTopicQueryServiceRequest *presSample,
                                                                     const DDS_ServiceRequest *request)
{
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_INITIALIZER;
    DDS_GUID_to_presentation_guidI(&request->instance_id, &presSample->topicQueryGuid);
    /* The announcing reader puts its own GUID third of the four the info carries. */
    presSample->readerGuid = info->related_subscription_guid;
    memcpy(&presSample->requestHandle, &info->instance_handle, sizeof(presSample->requestHandle));
    if (!info->valid_data) {
        return DDS_BOOLEAN_TRUE; /* a dispose or unregister only names the query */
    }
    bool ok = false;
    if (!DDS_TopicQueryHelper_topic_query_data_from_service_request(&data, const_cast<DDS_ServiceRequest *>(request))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "retrieve topic query data from service request");
    } else if (!DDS_TopicQueryHelper_topic_query_selection_is_consistentI(&data.topic_query_selection)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "inconsistent topic query");
    } else if (!DDS_TopicQuerySelection_to_pres(&data.topic_query_selection, &presSample->selection)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "copy to pres");
    } else {
        presSample->readerEpoch = (int64_t)(((uint64_t)(uint32_t)data.sync_sequence_number.high << 32) |
                                            (uint64_t)data.sync_sequence_number.low);
        ok = true;
    }
    DDS_TopicQueryData_finalize(&data);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(void *, PRESTopicQueryServiceRequest *presSample)
{
    PRESTopicQuerySelection_finalize(&presSample->selection);
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_TopicQuery_get_guid(DDS_TopicQuery *self, DDS_GUID_t *guid)
{
    if (self == nullptr || guid == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "guid");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_GUID_from_presentation_guidI(PRESTopicQuery_getGuid(self->presentation_topic_query), guid);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQuery_get_selection(DDS_TopicQuery *self, DDS_TopicQuerySelection *selection)
{
    if (self == nullptr || selection == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "selection");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const PRESTopicQuerySelection *source = PRESTopicQuery_getSelection(self->presentation_topic_query);
    for (const auto &member : {std::make_pair(&selection->filter_class_name, source->filterClassName),
                               std::make_pair(&selection->filter_expression, source->filterExpression)}) {
        if (member.second == nullptr) {
            DDS_String_free(*member.first);
            *member.first = nullptr;
        } else if (DDS_String_replace(member.first, member.second) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_NO_SPACE_FOR_STRING_d, (int)strlen(member.second));
            DDS_TopicQuerySelection_finalize(selection);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    /* The presentation parameters are lent to a sequence that the deep copy reads. */
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    const int32_t count = source->filterParameters.buffer != nullptr ? source->filterParameters.length : 0;
    bool copied = count > 0 ? DDS_StringSeq_loan_contiguous(
                                  &parameters, (DDS_StringPtr *)source->filterParameters.buffer, count, count) &&
                                  DDS_StringSeq_copy(&selection->filter_parameters, &parameters) != nullptr
                            : DDS_StringSeq_set_length(&selection->filter_parameters, 0) != DDS_BOOLEAN_FALSE;
    if (count > 0) {
        DDS_StringSeq_unloan(&parameters);
    }
    DDS_StringSeq_finalize(&parameters);
    if (!copied) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "TopicQuery selection filter parameters");
        DDS_TopicQuerySelection_finalize(selection);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    selection->kind = source->kind;
    return DDS_RETCODE_OK;
}
