#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/qos/GenericMessage.h"

DDS_Boolean DDS_ServiceRequest_initialize_w_params(DDS_ServiceRequest *self,
                                                   const DDS_ElementAllocationParams_t *settings)
{
    if (self == nullptr || settings == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->service_id = 0;
    memset(&self->instance_id, 0, sizeof(self->instance_id));
    if (settings->member_storage) {
        DDS_OctetSeq_initialize(&self->request_body);
        return DDS_OctetSeq_set_maximum(&self->request_body, 0);
    }
    return DDS_OctetSeq_set_length(&self->request_body, 0);
}

DDS_Boolean DDS_ServiceRequest_copy(DDS_ServiceRequest *destination, const DDS_ServiceRequest *source)
{
    if (destination == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    destination->service_id = source->service_id;
    DDS_GUID_copy(&destination->instance_id, &source->instance_id);
    return DDS_OctetSeq_copy(&destination->request_body, &source->request_body) != nullptr ? DDS_BOOLEAN_TRUE
                                                                                           : DDS_BOOLEAN_FALSE;
}

static void DDS_ServiceRequestSeq_releaseElement(DDS_ServiceRequest *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_OctetSeq_finalize(&slot->request_body);
}

DDS_SEQUENCE_DEFINE(DDS_ServiceRequestSeq, DDS_ServiceRequest, DDS_ServiceRequest_initialize_w_params,
                    DDS_ServiceRequest_copy, DDS_ServiceRequestSeq_releaseElement)
