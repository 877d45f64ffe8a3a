#include <string.h>

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/infrastructure/BinaryProperty.h"
#include "dds/infrastructure/String.h"

const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_EMPTY = {nullptr, nullptr, DDS_SEQUENCE_INITIALIZER,
                                                                 DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT};
const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_ALL_SAMPLES = {
    nullptr, (char *)"1 = 1", DDS_SEQUENCE_INITIALIZER, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT};

DDS_Boolean DDS_ServiceRequest_initialize_ex(DDS_ServiceRequest *self, DDS_Boolean allocatePointers,
                                             DDS_Boolean allocateMemory)
{
    const DDS_ElementAllocationParams_t params = {allocatePointers, DDS_BOOLEAN_FALSE, allocateMemory};
    return DDS_ServiceRequest_initialize_w_params(self, &params);
}

DDS_Boolean DDS_ServiceRequest_initialize(DDS_ServiceRequest *self)
{
    const DDS_ElementAllocationParams_t params = DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT;
    return DDS_ServiceRequest_initialize_w_params(self, &params);
}

void DDS_ServiceRequest_finalize(DDS_ServiceRequest *self)
{
    if (self != nullptr) {
        DDS_OctetSeq_finalize(&self->request_body);
    }
}

void DDS_ServiceRequest_finalize_ex(DDS_ServiceRequest *self, DDS_Boolean deletePointers)
{
    (void)deletePointers;
    DDS_ServiceRequest_finalize(self);
}

void DDS_ServiceRequestKeyHolder_finalize(DDS_ServiceRequestKeyHolder *self)
{
    /* The key holder's body is never used, so it owns nothing. */
    (void)self;
}

const char *DDS_ServiceRequestTypeSupport_get_type_name(void)
{
    return DDS_SERVICE_REQUEST_TYPE_NAME;
}

DDS_Boolean DDS_TopicQuerySelectionKind_initialize(DDS_TopicQuerySelectionKind *self)
{
    *self = DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQuerySelection_initialize_w_params(DDS_TopicQuerySelection *self,
                                                        const DDS_ElementAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!params->optional_members) {
        self->filter_class_name = nullptr;
    } else if (!DDS_String_initialize_memberI(&self->filter_class_name, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_String_initialize_memberI(&self->filter_expression, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (params->member_storage) {
        DDS_StringSeq_initialize(&self->filter_parameters);
        if (!DDS_StringSeq_set_absolute_maximum(&self->filter_parameters, DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT) ||
            !DDS_StringSeq_set_maximum(&self->filter_parameters, 0)) {
            return DDS_BOOLEAN_FALSE;
        }
    } else if (!DDS_StringSeq_set_length(&self->filter_parameters, 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_TopicQuerySelectionKind_initialize(&self->kind);
}

DDS_Boolean DDS_TopicQuerySelection_initialize_ex(DDS_TopicQuerySelection *self, DDS_Boolean allocatePointers,
                                                  DDS_Boolean allocateMemory)
{
    const DDS_ElementAllocationParams_t params = {allocatePointers, DDS_BOOLEAN_FALSE, allocateMemory};
    return DDS_TopicQuerySelection_initialize_w_params(self, &params);
}

DDS_Boolean DDS_TopicQuerySelection_initialize(DDS_TopicQuerySelection *self)
{
    const DDS_ElementAllocationParams_t params = DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT;
    return DDS_TopicQuerySelection_initialize_w_params(self, &params);
}

DDS_Boolean DDS_TopicQuerySelection_copy(DDS_TopicQuerySelection *destination, const DDS_TopicQuerySelection *source)
{
    if (destination == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (source->filter_class_name == nullptr) {
        DDS_String_free(destination->filter_class_name);
        destination->filter_class_name = nullptr;
    } else if (DDS_String_replace(&destination->filter_class_name, source->filter_class_name) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (source->filter_expression == nullptr) {
        DDS_String_free(destination->filter_expression);
        destination->filter_expression = nullptr;
    } else if (DDS_String_replace(&destination->filter_expression, source->filter_expression) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_StringSeq_copy(&destination->filter_parameters, &source->filter_parameters) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    destination->kind = source->kind;
    return DDS_BOOLEAN_TRUE;
}

void DDS_TopicQuerySelection_finalize(DDS_TopicQuerySelection *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_String_free(self->filter_class_name);
    self->filter_class_name = nullptr;
    DDS_String_free(self->filter_expression);
    self->filter_expression = nullptr;
    DDS_StringSeq_finalize(&self->filter_parameters);
}

DDS_Boolean DDS_TopicQueryData_initialize_w_params(DDS_TopicQueryData *self,
                                                   const DDS_ElementAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr ||
        !DDS_TopicQuerySelection_initialize_w_params(&self->topic_query_selection, params)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->sync_sequence_number.high = 0;
    self->sync_sequence_number.low = 0;
    memset(&self->original_related_reader_guid, 0, sizeof(self->original_related_reader_guid));
    return DDS_String_initialize_memberI(&self->topic_name, params);
}

DDS_Boolean DDS_TopicQueryData_initialize_ex(DDS_TopicQueryData *self, DDS_Boolean allocatePointers,
                                             DDS_Boolean allocateMemory)
{
    const DDS_ElementAllocationParams_t params = {allocatePointers, DDS_BOOLEAN_FALSE, allocateMemory};
    return DDS_TopicQueryData_initialize_w_params(self, &params);
}

DDS_Boolean DDS_TopicQueryData_initialize(DDS_TopicQueryData *self)
{
    const DDS_ElementAllocationParams_t params = DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT;
    return DDS_TopicQueryData_initialize_w_params(self, &params);
}

void DDS_TopicQueryData_finalize_w_params(DDS_TopicQueryData *self, const DDS_ElementDeallocationParams_t *params)
{
    (void)params;
    if (self == nullptr) {
        return;
    }
    DDS_TopicQuerySelection_finalize(&self->topic_query_selection);
    DDS_String_free(self->topic_name);
    self->topic_name = nullptr;
}

void DDS_TopicQueryData_finalize(DDS_TopicQueryData *self)
{
    const DDS_ElementDeallocationParams_t params = DDS_ELEMENT_DEALLOCATION_PARAMS_DEFAULT;
    DDS_TopicQueryData_finalize_w_params(self, &params);
}

void DDS_TopicQueryData_finalize_optional_members(DDS_TopicQueryData *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_String_free(self->topic_query_selection.filter_class_name);
    self->topic_query_selection.filter_class_name = nullptr;
}

DDS_Boolean DDS_GenericMessageClassId_initialize_w_params(DDS_GenericMessageClassId *self,
                                                          const DDS_ElementAllocationParams_t *params)
{
    if (self == nullptr || params == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_String_initialize_memberI(self, params);
}

int DDS_ParticipantGenericMessagePluginSupport_initialize_data_w_params(DDS_ParticipantGenericMessage *self,
                                                                        const DDS_ElementAllocationParams_t *params)
{
    return DDS_ParticipantGenericMessage_initialize_w_params(self, params) ? 0 : 1;
}

void DDS_ParticipantGenericMessage_finalize_optional_members(DDS_ParticipantGenericMessage *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_Long length = DDS_DataHolderSeq_get_length(&self->message_data);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_DataHolder_t_finalize_optional_members(DDS_DataHolderSeq_get_reference(&self->message_data, i));
    }
}

const char *DDS_ParticipantGenericMessageTypeSupport_get_type_name(void)
{
    return DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME;
}
