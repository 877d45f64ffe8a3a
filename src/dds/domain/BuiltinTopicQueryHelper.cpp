#include "dds/domain/BuiltinTopicQueryHelper.h"

#include <string.h>

#include "dds/domain/BuiltinChannelPlugin.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/TopicDescription.h"
#include "dds/infrastructure/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Boolean DDS_TopicQueryHelper_topic_query_selection_is_consistentI(const DDS_TopicQuerySelection *selection)
{
    if (selection == &DDS_TOPIC_QUERY_SELECTION_EMPTY || selection == &DDS_TOPIC_QUERY_SELECTION_ALL_SAMPLES ||
        (selection != nullptr && selection->filter_expression != nullptr)) {
        return DDS_BOOLEAN_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "filter_expression cannot be NULL");
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TopicQueryHelper_topic_query_to_octet_seq(const DDS_TopicQueryData *data, DDS_OctetSeq *octets)
{
    uint32_t length = 0;
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &length, data) || length > 0x7FFFFFFFu) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "get serialized length of the topic query");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_ensure_length(octets, (DDS_Long)length, (DDS_Long)length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "ensure length for OctetSeq for TopicQueryData");
        return DDS_BOOLEAN_FALSE;
    }
    uint32_t written = length;
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer((char *)DDS_OctetSeq_get_contiguous_bufferI(octets), &written,
                                                          data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "serialize the topic query");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQueryHelper_topic_query_from_octet_seq(DDS_TopicQueryData *data, DDS_OctetSeq *octets)
{
    DDS_TopicQueryData_finalize_optional_members(data);
    const DDS_Long length = DDS_OctetSeq_get_length(octets);
    const char *buffer = length > 0 ? (const char *)DDS_OctetSeq_get_contiguous_bufferI(octets) : nullptr;
    if (buffer == nullptr || !DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(data, buffer, (uint32_t)length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "deserialize TopicQuery from cdr buffer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_service_request(const DDS_TopicQueryData *data,
                                                                 DDS_ServiceRequest *request, const DDS_GUID_t *guid)
{
    request->service_id = DDS_SERVICE_ID_TOPIC_QUERY;
    memcpy(&request->instance_id, guid, sizeof(request->instance_id));
    if (!DDS_TopicQueryHelper_topic_query_to_octet_seq(data, &request->request_body)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "serialize the topic query");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_TopicQueryHelper_topic_query_data_from_service_request(DDS_TopicQueryData *data,
                                                                       DDS_ServiceRequest *request)
{
    if (request->service_id != DDS_SERVICE_ID_TOPIC_QUERY) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_TEXT_s,
                "invalid service request sample. Service ID does not correspond with topic query");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TopicQueryHelper_topic_query_from_octet_seq(data, &request->request_body)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "topic query data from service request's body");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
