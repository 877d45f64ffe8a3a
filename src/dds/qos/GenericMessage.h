#ifndef QEL_DDS_QOS_GENERICMESSAGE_H
#define QEL_DDS_QOS_GENERICMESSAGE_H

#include "dds/infrastructure/Guid.h"
#include "dds/qos/DataHolder.h"

/* A request to a participant's service, as lent by the reader of service requests. */
struct DDS_ServiceRequest {
    DDS_Long service_id;
    DDS_GUID_t instance_id;
    DDS_OctetSeq request_body;
};

DDS_SEQUENCE_DECLARE(DDS_ServiceRequestSeq, DDS_ServiceRequest);

DDS_Boolean DDS_ServiceRequest_initialize_w_params(DDS_ServiceRequest *self,
                                                   const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_ServiceRequest_copy(DDS_ServiceRequest *destination, const DDS_ServiceRequest *source);

/* A participant-to-participant message: identities, addressing GUIDs, class id and data holders. */
struct DDS_ParticipantGenericMessage {
    DDS_MessageIdentity_t message_identity;
    DDS_MessageIdentity_t related_message_identity;
    DDS_GUID_t destination_participant_key;
    DDS_GUID_t destination_endpoint_key;
    DDS_GUID_t source_endpoint_key;
    DDS_GenericMessageClassId message_class_id;
    DDS_DataHolderSeq message_data;
};

DDS_SEQUENCE_DECLARE(DDS_ParticipantGenericMessageSeq, DDS_ParticipantGenericMessage);

DDS_Boolean DDS_ParticipantGenericMessage_initialize_w_params(DDS_ParticipantGenericMessage *self,
                                                              const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_ParticipantGenericMessage_copy(DDS_ParticipantGenericMessage *destination,
                                               const DDS_ParticipantGenericMessage *source);
DDS_Boolean DDS_ParticipantGenericMessage_finalize_w_params(DDS_ParticipantGenericMessage *self,
                                                            const DDS_ElementDeallocationParams_t *settings);

DDS_Boolean DDS_ParticipantGenericMessage_t_initialize_ex(DDS_ParticipantGenericMessage *self,
                                                          DDS_Boolean pointerMembers, DDS_Boolean memberStorage);
void DDS_ParticipantGenericMessage_t_finalize_ex(DDS_ParticipantGenericMessage *self, DDS_Boolean pointerMembers);

#endif
