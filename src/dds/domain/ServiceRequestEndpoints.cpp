#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicLogI.h"
#include "dds/qos/TopicDescription.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char kServiceRequestTypeName[] = "DDS_ServiceRequest";

bool DDS_ServiceRequest_is_type_ofI(const DDS_TopicDescription *description)
{
    const char *name = description != nullptr ? DDS_TopicDescription_get_endpoint_type_name(description) : nullptr;
    return name != nullptr && strcmp(name, kServiceRequestTypeName) == 0;
}

/* The typed read or take: the sequence's own buffer for copies, the loan lent to it otherwise. */
DDS_ReturnCode_t DDS_ServiceRequestDataReader_read_or_take_instanceI(
    DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData, DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
    const DDS_InstanceHandle_t *handle, bool nextInstance, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
    DDS_UnsignedLong instanceStates, bool take)
{
    if (receivedData == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "received_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **samples = nullptr;
    DDS_Long count = 0;
    const DDS_Long length = DDS_ServiceRequestSeq_get_length(receivedData);
    const DDS_Long maximum = DDS_ServiceRequestSeq_get_maximum(receivedData);
    const DDS_Boolean owned = DDS_ServiceRequestSeq_has_ownership(receivedData);
    void *buffer = maximum > 0 ? DDS_ServiceRequestSeq_get_contiguous_bufferI(receivedData) : nullptr;
    const DDS_ReturnCode_t result =
        nextInstance ? DDS_DataReader_read_or_take_next_instance_untypedI(
                           self, &isLoan, &samples, &count, infoSeq, length, maximum, owned, buffer,
                           (DDS_Long)sizeof(DDS_ServiceRequest), maxSamples, handle, sampleStates, viewStates,
                           instanceStates, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)
                     : DDS_DataReader_read_or_take_instance_untypedI(
                           self, &isLoan, &samples, &count, infoSeq, length, maximum, owned, buffer,
                           (DDS_Long)sizeof(DDS_ServiceRequest), maxSamples, handle, nullptr, sampleStates, viewStates,
                           instanceStates, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    if (result == DDS_RETCODE_NO_DATA) {
        DDS_ServiceRequestSeq_set_length(receivedData, 0);
        return result;
    }
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!isLoan) {
        return DDS_ServiceRequestSeq_set_length(receivedData, count) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    if (!DDS_ServiceRequestSeq_loan_discontiguous(receivedData, reinterpret_cast<DDS_ServiceRequest **>(samples), count,
                                                  count)) {
        DDS_DataReader_return_loan_untypedI(self, samples, count, infoSeq);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

} // namespace

DDS_DataWriter *DDS_ServiceRequestDataWriter_narrow(DDS_DataWriter *writer)
{
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "null writer");
        return nullptr;
    }
    if (writer->topic == nullptr || !DDS_ServiceRequest_is_type_ofI(&writer->topic->description)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "wrong type writer");
        return nullptr;
    }
    return writer;
}

DDS_InstanceHandle_t DDS_ServiceRequestDataWriter_register_instance(DDS_DataWriter *self,
                                                                    const DDS_ServiceRequest *instance)
{
    return DDS_DataWriter_register_instance_untypedI(self, instance);
}

DDS_ReturnCode_t DDS_ServiceRequestDataWriter_write_w_params(DDS_DataWriter *self, const DDS_ServiceRequest *instance,
                                                             DDS_WriteParams_t *params)
{
    return DDS_DataWriter_write_w_params_untyped_generalI(self, nullptr, instance, params);
}

DDS_ReturnCode_t DDS_ServiceRequestDataWriter_dispose(DDS_DataWriter *self, const DDS_ServiceRequest *instance,
                                                      const DDS_InstanceHandle_t *handle)
{
    return DDS_DataWriter_dispose_untyped_generalI(self, nullptr, instance, handle, nullptr);
}

DDS_DataReader *DDS_ServiceRequestDataReader_narrow(DDS_DataReader *reader)
{
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "null reader");
        return nullptr;
    }
    if (!DDS_ServiceRequest_is_type_ofI(reader->topic_description)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "wrong type reader");
        return nullptr;
    }
    return reader;
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_take_instance(DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData,
                                                            DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
                                                            const DDS_InstanceHandle_t *handle,
                                                            DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
                                                            DDS_UnsignedLong instanceStates)
{
    return DDS_ServiceRequestDataReader_read_or_take_instanceI(self, receivedData, infoSeq, maxSamples, handle, false,
                                                               sampleStates, viewStates, instanceStates, true);
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_read_next_instance(
    DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData, DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
    const DDS_InstanceHandle_t *previousHandle, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
    DDS_UnsignedLong instanceStates)
{
    return DDS_ServiceRequestDataReader_read_or_take_instanceI(self, receivedData, infoSeq, maxSamples, previousHandle,
                                                               true, sampleStates, viewStates, instanceStates, false);
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_return_loan(DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData,
                                                          DDS_SampleInfoSeq *infoSeq)
{
    if (receivedData == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "received_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_ServiceRequestSeq_has_ownership(receivedData) && infoSeq != nullptr &&
        DDS_SampleInfoSeq_has_ownership(infoSeq)) {
        return DDS_RETCODE_OK; /* nothing is on loan */
    }
    const DDS_ReturnCode_t result = DDS_DataReader_return_loan_untypedI(
        self, reinterpret_cast<void **>(DDS_ServiceRequestSeq_get_discontiguous_bufferI(receivedData)),
        DDS_ServiceRequestSeq_get_maximum(receivedData), infoSeq);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!DDS_ServiceRequestSeq_unloan(receivedData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unloan sequence");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_get_key_value(DDS_DataReader *self, DDS_ServiceRequest *keyHolder,
                                                            const DDS_InstanceHandle_t *handle)
{
    return DDS_DataReader_get_key_value_untypedI(self, keyHolder, handle);
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_add_sample_to_remote_writer_queue(DDS_DataReader *self,
                                                                                const DDS_ServiceRequest *localData,
                                                                                const DDS_GUID_t *writerGuid,
                                                                                const DDS_WriteParams_t *params)
{
    return DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(self, localData, writerGuid, params);
}
