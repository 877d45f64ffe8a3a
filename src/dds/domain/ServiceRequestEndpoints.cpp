#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/TDataReader.h"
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

const TDataReaderType<DDS_ServiceRequest, DDS_ServiceRequestSeq> kServiceRequestReader =
    TDATAREADER_TYPE(DDS_ServiceRequest, DDS_ServiceRequestSeq, kServiceRequestTypeName);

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
    return TDataReader_narrow(kServiceRequestReader, reader);
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_take_instance(DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData,
                                                            DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
                                                            const DDS_InstanceHandle_t *handle,
                                                            DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
                                                            DDS_UnsignedLong instanceStates)
{
    return TDataReader_read_or_take_instanceI(kServiceRequestReader, self, receivedData, infoSeq, maxSamples, handle,
                                              sampleStates, viewStates, instanceStates, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_read_next_instance(
    DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData, DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
    const DDS_InstanceHandle_t *previousHandle, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
    DDS_UnsignedLong instanceStates)
{
    return TDataReader_read_or_take_next_instanceI(kServiceRequestReader, self, receivedData, infoSeq, maxSamples,
                                                   previousHandle, sampleStates, viewStates, instanceStates,
                                                   DDS_BOOLEAN_FALSE);
}

DDS_ReturnCode_t DDS_ServiceRequestDataReader_return_loan(DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData,
                                                          DDS_SampleInfoSeq *infoSeq)
{
    return TDataReader_return_loan(kServiceRequestReader, self, receivedData, infoSeq);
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
