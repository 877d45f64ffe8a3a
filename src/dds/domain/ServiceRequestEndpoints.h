#ifndef QEL_DDS_DOMAIN_SERVICEREQUESTENDPOINTS_H
#define QEL_DDS_DOMAIN_SERVICEREQUESTENDPOINTS_H

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/qos/GenericMessage.h"

/*
 * The typed writer and reader of the service-request type: narrowing checks
 * the topic's endpoint type name; the operations forward to the untyped ones
 * without a key hash.
 */
DDS_DataWriter *DDS_ServiceRequestDataWriter_narrow(DDS_DataWriter *writer);
DDS_InstanceHandle_t DDS_ServiceRequestDataWriter_register_instance(DDS_DataWriter *self,
                                                                    const DDS_ServiceRequest *instance);
DDS_ReturnCode_t DDS_ServiceRequestDataWriter_write_w_params(DDS_DataWriter *self, const DDS_ServiceRequest *instance,
                                                             DDS_WriteParams_t *params);
DDS_ReturnCode_t DDS_ServiceRequestDataWriter_dispose(DDS_DataWriter *self, const DDS_ServiceRequest *instance,
                                                      const DDS_InstanceHandle_t *handle);

DDS_DataReader *DDS_ServiceRequestDataReader_narrow(DDS_DataReader *reader);
DDS_ReturnCode_t DDS_ServiceRequestDataReader_take_instance(DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData,
                                                            DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
                                                            const DDS_InstanceHandle_t *handle,
                                                            DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
                                                            DDS_UnsignedLong instanceStates);
DDS_ReturnCode_t DDS_ServiceRequestDataReader_read_next_instance(
    DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData, DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
    const DDS_InstanceHandle_t *previousHandle, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
    DDS_UnsignedLong instanceStates);
/* Nothing is on loan when both sequences own their buffers: 0 at once. */
DDS_ReturnCode_t DDS_ServiceRequestDataReader_return_loan(DDS_DataReader *self, DDS_ServiceRequestSeq *receivedData,
                                                          DDS_SampleInfoSeq *infoSeq);
DDS_ReturnCode_t DDS_ServiceRequestDataReader_get_key_value(DDS_DataReader *self, DDS_ServiceRequest *keyHolder,
                                                            const DDS_InstanceHandle_t *handle);

DDS_ReturnCode_t DDS_ServiceRequestDataReader_add_sample_to_remote_writer_queue(DDS_DataReader *self,
                                                                                const DDS_ServiceRequest *localData,
                                                                                const DDS_GUID_t *writerGuid,
                                                                                const DDS_WriteParams_t *params);

#endif
