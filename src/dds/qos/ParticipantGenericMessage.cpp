#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/GenericMessage.h"

DDS_Boolean DDS_ParticipantGenericMessage_initialize_w_params(DDS_ParticipantGenericMessage *self,
                                                              const DDS_ElementAllocationParams_t *settings)
{
    if (self == nullptr || settings == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_MessageIdentity_t_initialize_ex(&self->message_identity, settings);
    DDS_MessageIdentity_t_initialize_ex(&self->related_message_identity, settings);
    DDS_GUID_t_initialize_ex(&self->destination_participant_key, settings);
    DDS_GUID_t_initialize_ex(&self->destination_endpoint_key, settings);
    DDS_GUID_t_initialize_ex(&self->source_endpoint_key, settings);
    if (!DDS_String_initialize_memberI(&self->message_class_id, settings)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (settings->member_storage) {
        DDS_DataHolderSeq_initialize(&self->message_data);
        DDS_DataHolderSeq_set_element_allocation_params(&self->message_data, settings);
        return DDS_DataHolderSeq_set_maximum(&self->message_data, 0);
    }
    return DDS_DataHolderSeq_set_length(&self->message_data, 0);
}

DDS_Boolean DDS_ParticipantGenericMessage_copy(DDS_ParticipantGenericMessage *destination,
                                               const DDS_ParticipantGenericMessage *source)
{
    if (destination == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_MessageIdentity_t_copy(&destination->message_identity, &source->message_identity);
    DDS_MessageIdentity_t_copy(&destination->related_message_identity, &source->related_message_identity);
    DDS_GUID_copy(&destination->destination_participant_key, &source->destination_participant_key);
    DDS_GUID_copy(&destination->destination_endpoint_key, &source->destination_endpoint_key);
    DDS_GUID_copy(&destination->source_endpoint_key, &source->source_endpoint_key);
    if (source->message_class_id == nullptr) {
        DDS_String_free(destination->message_class_id);
        destination->message_class_id = nullptr;
    } else if (DDS_String_replace(&destination->message_class_id, source->message_class_id) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DataHolderSeq_copy(&destination->message_data, &source->message_data) != nullptr ? DDS_BOOLEAN_TRUE
                                                                                                : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_ParticipantGenericMessage_finalize_w_params(DDS_ParticipantGenericMessage *self,
                                                            const DDS_ElementDeallocationParams_t *settings)
{
    if (self == nullptr || settings == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_String_free(self->message_class_id);
    self->message_class_id = nullptr;
    DDS_DataHolderSeq_set_element_deallocation_params(&self->message_data, settings);
    DDS_DataHolderSeq_finalize(&self->message_data);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ParticipantGenericMessage_t_initialize_ex(DDS_ParticipantGenericMessage *self,
                                                          DDS_Boolean pointerMembers, DDS_Boolean memberStorage)
{
    const DDS_ElementAllocationParams_t settings = {pointerMembers, DDS_BOOLEAN_FALSE, memberStorage};
    return DDS_ParticipantGenericMessage_initialize_w_params(self, &settings);
}

void DDS_ParticipantGenericMessage_t_finalize_ex(DDS_ParticipantGenericMessage *self, DDS_Boolean pointerMembers)
{
    if (self == nullptr) {
        return;
    }
    const DDS_ElementDeallocationParams_t settings = {pointerMembers, DDS_BOOLEAN_TRUE};
    DDS_ParticipantGenericMessage_finalize_w_params(self, &settings);
}

static void DDS_ParticipantGenericMessageSeq_releaseElement(DDS_ParticipantGenericMessage *slot,
                                                            const DDS_ElementDeallocationParams_t *settings)
{
    DDS_ParticipantGenericMessage_finalize_w_params(slot, settings);
}

DDS_SEQUENCE_DEFINE(DDS_ParticipantGenericMessageSeq, DDS_ParticipantGenericMessage,
                    DDS_ParticipantGenericMessage_initialize_w_params, DDS_ParticipantGenericMessage_copy,
                    DDS_ParticipantGenericMessageSeq_releaseElement)
