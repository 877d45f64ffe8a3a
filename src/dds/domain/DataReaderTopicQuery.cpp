#include <string.h>

#include "dds/domain/BuiltinTopicQueryHelper.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/TopicLogI.h"
#include "dds/domain/TopicQuery.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The topic-query pair of the entity-release listener, after those of the eight entity kinds. */
#define DDS_TOPIC_QUERY_RELEASE_LISTENER_INDEX 8

namespace {

/* The writer that announces the reader's queries: the protected one for a protected reader; NULL (logged) if none. */
DDS_DataWriter *DDS_DataReader_service_request_writerI(DDS_DataReader *self)
{
    DDS_DataWriter *writer = DDS_DomainParticipant_lookup_builtin_datawriterI(
        DDS_Entity_get_participantI(&self->entity), "DDSServiceRequest",
        self->security != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "service request writer");
    }
    return writer;
}

bool DDS_TopicQuery_is_announcedI(const DDS_TopicQuery *topicQuery)
{
    return memcmp(&topicQuery->handle, &DDS_HANDLE_NIL, sizeof(DDS_HANDLE_NIL)) != 0;
}

} // namespace

DDS_ReturnCode_t DDS_DataReader_initialize_service_request_for_topic_query(DDS_DataReader *self,
                                                                           DDS_ServiceRequest *request,
                                                                           DDS_TopicQuery *topicQuery,
                                                                           const DDS_TopicQuerySelection *selection)
{
    DDS_TopicQuerySelection own;
    memset(&own, 0, sizeof(own));
    bool ownUsed = false;
    if (selection == nullptr) {
        if (!DDS_TopicQuerySelection_initialize(&own)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "TopicQuery selection");
            return DDS_RETCODE_ERROR;
        }
        ownUsed = true;
        if (DDS_TopicQuery_get_selection(topicQuery, &own) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "TopicQuery selection");
            DDS_TopicQuerySelection_finalize(&own);
            return DDS_RETCODE_ERROR;
        }
        selection = &own;
    }
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_INITIALIZER;
    /* The request is the query's instance; its data names the reader as the original related reader. */
    DDS_GUID_t guid;
    memset(&guid, 0, sizeof(guid));
    DDS_GUID_t readerGuid;
    DDS_Entity_get_guidI(&self->entity, &readerGuid);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_TopicQuery_get_guid(topicQuery, &guid) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "TopicQuery guid");
        result = DDS_RETCODE_ERROR;
    } else if ((result = DDS_TopicQueryHelper_initialize_topic_query_data(&data, self, selection, &readerGuid)) !=
               DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "topic query data");
    } else if ((result = DDS_TopicQueryHelper_initialize_service_request(&data, request, &guid)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "service request");
    }
    if (ownUsed) {
        DDS_TopicQuerySelection_finalize(&own);
    }
    DDS_TopicQueryData_finalize(&data);
    return result;
}

DDS_ReturnCode_t DDS_DataReader_announce_topic_query(DDS_DataReader *self, DDS_TopicQuery *topicQuery,
                                                     const DDS_TopicQuerySelection *selection)
{
    if (self == nullptr || topicQuery == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_query");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ServiceRequest request;
    if (!DDS_ServiceRequest_initialize(&request)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "service request");
        return DDS_RETCODE_ERROR;
    }
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    DDS_Entity_get_guidI(&self->entity, &params.related_reader_guid);
    DDS_ReturnCode_t result =
        DDS_DataReader_initialize_service_request_for_topic_query(self, &request, topicQuery, selection);
    DDS_DataWriter *writer = nullptr;
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "service request");
    } else if ((writer = DDS_DataReader_service_request_writerI(self)) == nullptr) {
        result = DDS_RETCODE_ERROR;
    } else {
        params.handle = DDS_ServiceRequestDataWriter_register_instance(writer, &request);
        result = DDS_ServiceRequestDataWriter_write_w_params(writer, &request, &params);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "service request write");
        } else {
            topicQuery->handle = params.handle;
        }
    }
    DDS_WriteParams_t_finalize(&params);
    DDS_ServiceRequest_finalize(&request);
    return result;
}

DDS_ReturnCode_t DDS_DataReader_dispose_topic_query(DDS_DataReader *self, DDS_TopicQuery *topicQuery)
{
    if (self == nullptr || topicQuery == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_query");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_TopicQuery_is_announcedI(topicQuery)) {
        return DDS_RETCODE_OK;
    }
    DDS_DataWriter *writer = DDS_DataReader_service_request_writerI(self);
    if (writer == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_ServiceRequestDataWriter_dispose(writer, nullptr, &topicQuery->handle);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "cancel service request");
    }
    return result;
}

DDS_Boolean DDS_DataReader_enable_topic_queryI(void *, void *record, void *)
{
    DDS_TopicQuery *topicQuery = static_cast<DDS_TopicQuery *>(record);
    if (topicQuery == nullptr ||
        DDS_DataReader_announce_topic_query(topicQuery->reader, topicQuery, nullptr) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "announce TopicQuery");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DataReader_finalize_topic_query(void *hookParameter, void *record, void *value)
{
    DDS_TopicQuery *topicQuery = static_cast<DDS_TopicQuery *>(record);
    if (topicQuery == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    /* A withdrawal that failed keeps the query: it is still announced. */
    if (DDS_DataReader_dispose_topic_query(topicQuery->reader, topicQuery) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "dispose TopicQuery");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DomainParticipantFactoryHookNotification *listener =
        static_cast<const DDS_DomainParticipantFactoryHookNotification *>(hookParameter);
    if (listener != nullptr && listener[DDS_TOPIC_QUERY_RELEASE_LISTENER_INDEX].callback != nullptr) {
        listener[DDS_TOPIC_QUERY_RELEASE_LISTENER_INDEX].callback(
            listener[DDS_TOPIC_QUERY_RELEASE_LISTENER_INDEX].userData, topicQuery->user_object, value);
    }
    return DDS_BOOLEAN_TRUE;
}
