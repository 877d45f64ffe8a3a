#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/ReturnCode.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsServiceEndpoint.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* The gate every queue operation passes after its pointer checks. */
DDS_ReturnCode_t DDS_DataReader_check_queue_operationI(DDS_DataReader *self, REDAWorker **worker,
                                                       int level = QEL_LOG_LEVEL_ERROR)
{
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        if (level == QEL_LOG_LEVEL_WARNING) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        }
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   *worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_add_to_remote_writer_queueI(DDS_DataReader *self, int32_t kind, const void *data,
                                                            const DDS_GUID_t *writerGuid,
                                                            const DDS_WriteParams_t *params)
{
    REDAWorker *worker = nullptr;
    const DDS_ReturnCode_t result = DDS_DataReader_check_queue_operationI(self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    MIGRtpsGuid guid;
    DDS_GUID_to_presentation_guidI(writerGuid, &guid);
    PRESPsReaderRemoteWriterSample sample;
    memset(&sample, 0, sizeof(sample));
    sample.kind = kind;
    sample.sample = kind == PRES_PS_READER_ADD_SAMPLE_DATA ? data : nullptr;
    sample.sourceTimestamp.sec = params->source_timestamp.sec;
    sample.sourceTimestamp.nanosec = params->source_timestamp.sec < 0 ? 0 : params->source_timestamp.nanosec;
    /*
     * A dispose or unregister carries no data: the parameters' handle is all that names its instance. A sample's
     * instance stays the one its key gives.
     */
    if (kind != PRES_PS_READER_ADD_SAMPLE_DATA && params->handle.kind != 0) {
        memcpy(sample.instanceHandle.value, params->handle.value, sizeof(sample.instanceHandle.value));
        sample.instanceHandle.length = params->handle.length;
        sample.instanceHandle.isValid = 1;
    }
    if (!PRESPsReader_addSampleToRemoteWriterQueue(self->presentation_reader, &sample, &guid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "add sample to remote writer queue");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DataReader_assert_remote_writer_queue(DDS_DataReader *self, const DDS_GUID_t *writerGuid,
                                                           const DDS_DataWriterQos *writerQos)
{
    const char *missing = self == nullptr         ? "self"
                          : writerGuid == nullptr ? "queue_writer_guid"
                          : writerQos == nullptr  ? "datawriterQos"
                                                  : nullptr;
    if (missing != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t result = DDS_DataReader_check_queue_operationI(self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    MIGRtpsGuid guid;
    DDS_GUID_to_presentation_guidI(writerGuid, &guid);
    if (PRESPsReader_remoteWriterQueueExists(self->presentation_reader, &guid, worker)) {
        return DDS_RETCODE_OK;
    }
    PRESPsWriterProperty *property = nullptr;
    QELOsapiHeap_allocateStructure(&property, PRESPsWriterProperty);
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "interpret writer QoS");
        return DDS_RETCODE_ERROR;
    }
    memset(property, 0, sizeof(*property));
    if (DDS_DataWriterQos_to_presentation_qosI(writerQos, &property->qos, DDS_Entity_get_participantI(&self->entity), 0,
                                               self->topic_description) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "interpret writer QoS");
        result = DDS_RETCODE_ERROR;
    } else {
        PRESPsReaderQueueRemoteWriterSettings settings;
        memset(&settings, 0, sizeof(settings));
        settings.remoteWriterGuid = guid;
        settings.lifespan = property->qos.lifespan;
        settings.writerDurability[0] = property->qos.durability.kind;
        settings.writerDurability[1] = property->qos.durability.direct_communication;
        settings.serviceKind = property->qos.service.kind;
        if (!PRESPsReader_addRemoteWriterQueue(self->presentation_reader, &guid, &settings, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_CREATE_FAILED_s, "remote writer queue");
            result = DDS_RETCODE_ERROR;
        }
    }
    DDS_DataWriterQos_free_presentation_qos_arraysI(&property->qos);
    QELOsapiHeap_freeStructure(property);
    return result;
}

DDS_ReturnCode_t DDS_DataReader_delete_remote_writer_queue(DDS_DataReader *self, const DDS_GUID_t *writerGuid)
{
    if (self == nullptr || writerGuid == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "queue_writer_guid");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t result = DDS_DataReader_check_queue_operationI(self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    MIGRtpsGuid guid;
    DDS_GUID_to_presentation_guidI(writerGuid, &guid);
    result = DDS_ReturnCode_from_presentation_retcode(
        PRESPsReader_deleteRemoteWriterQueue(self->presentation_reader, &guid, worker));
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_PRECONDITION_NOT_MET) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_DELETE_FAILED_s, "remote writer queue");
    }
    return result;
}

DDS_ReturnCode_t DDS_DataReader_delete_all_remote_writer_queues(DDS_DataReader *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    const DDS_ReturnCode_t result = DDS_DataReader_check_queue_operationI(self, &worker, QEL_LOG_LEVEL_WARNING);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!PRESPsReader_deleteAllRemoteWriterQueues(self->presentation_reader, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_DELETE_FAILED_s, "remote writer queues");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(DDS_DataReader *self, const void *localData,
                                                                           const DDS_GUID_t *writerGuid,
                                                                           const DDS_WriteParams_t *params)
{
    const char *missing = self == nullptr         ? "self"
                          : localData == nullptr  ? "local_data"
                          : writerGuid == nullptr ? "queue_writer_guid"
                          : params == nullptr     ? "write_params"
                                                  : nullptr;
    if (missing != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DataReader_add_to_remote_writer_queueI(self, PRES_PS_READER_ADD_SAMPLE_DATA, localData, writerGuid,
                                                      params);
}

DDS_ReturnCode_t DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(DDS_DataReader *self,
                                                                                 const DDS_GUID_t *writerGuid,
                                                                                 const DDS_WriteParams_t *params,
                                                                                 DDS_Long kind)
{
    const char *missing = self == nullptr         ? "self"
                          : writerGuid == nullptr ? "queue_writer_guid"
                          : params == nullptr     ? "write_params"
                                                  : nullptr;
    if (missing != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* The kind is a set of the dispose and unregister bits: anything else (a sample without data) is not queued. */
    if ((kind & ~(PRES_PS_READER_ADD_SAMPLE_DISPOSE | PRES_PS_READER_ADD_SAMPLE_UNREGISTER)) != 0 ||
        kind == PRES_PS_READER_ADD_SAMPLE_DATA) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DataReader_add_to_remote_writer_queueI(self, kind, nullptr, writerGuid, params);
}
