#ifndef QEL_DDS_DOMAIN_BUILTINCHANNELTYPES_H
#define QEL_DDS_DOMAIN_BUILTINCHANNELTYPES_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/GenericMessage.h"
#include "dds/qos/Locator.h"

struct DDS_DomainParticipant;

/* The two channel topics; the forwarder tells them apart byte for byte. */
#define DDS_SERVICE_REQUEST_TOPIC_NAME "DDSServiceRequest"
#define DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME "[ParticipantGenericMessage]"

/* What a service request's body holds. */
#define DDS_SERVICE_ID_UNKNOWN 0
#define DDS_SERVICE_ID_TOPIC_QUERY 1
#define DDS_SERVICE_ID_LOCATOR_REACHABILITY 2

#define DDS_SERVICE_REQUEST_TYPE_NAME "DDS_ServiceRequest"
#define DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME "ParticipantGenericMessage"

/* Only service_id and instance_id are used. */
typedef DDS_ServiceRequest DDS_ServiceRequestKeyHolder;

DDS_Boolean DDS_ServiceRequest_initialize_ex(DDS_ServiceRequest *self, DDS_Boolean allocatePointers,
                                             DDS_Boolean allocateMemory);
DDS_Boolean DDS_ServiceRequest_initialize(DDS_ServiceRequest *self);
void DDS_ServiceRequest_finalize(DDS_ServiceRequest *self);
void DDS_ServiceRequest_finalize_ex(DDS_ServiceRequest *self, DDS_Boolean deletePointers);
void DDS_ServiceRequestKeyHolder_finalize(DDS_ServiceRequestKeyHolder *self);
const char *DDS_ServiceRequestTypeSupport_get_type_name(void);

typedef DDS_Long DDS_TopicQuerySelectionKind;
#define DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT 0
#define DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS 1

struct DDS_TopicQuerySelection {
    char *filter_class_name; /* optional: NULL when absent */
    char *filter_expression;
    DDS_StringSeq filter_parameters;
    DDS_TopicQuerySelectionKind kind;
};

struct DDS_TopicQueryData {
    DDS_TopicQuerySelection topic_query_selection;
    DDS_SequenceNumber_t sync_sequence_number;
    char *topic_name;
    DDS_GUID_t original_related_reader_guid;
};

#define DDS_TOPIC_QUERY_DATA_INITIALIZER                                                               \
    {                                                                                                  \
        {nullptr, nullptr, DDS_SEQUENCE_INITIALIZER, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT}, \
            {-1, 0xFFFFFFFFu}, nullptr,                                                                \
        {                                                                                              \
            {                                                                                          \
                0                                                                                      \
            }                                                                                          \
        }                                                                                              \
    }

extern const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_EMPTY;
extern const DDS_TopicQuerySelection DDS_TOPIC_QUERY_SELECTION_ALL_SAMPLES;

DDS_Boolean DDS_TopicQuerySelectionKind_initialize(DDS_TopicQuerySelectionKind *self);
DDS_Boolean DDS_TopicQuerySelection_initialize_w_params(DDS_TopicQuerySelection *self,
                                                        const DDS_ElementAllocationParams_t *params);
DDS_Boolean DDS_TopicQuerySelection_initialize_ex(DDS_TopicQuerySelection *self, DDS_Boolean allocatePointers,
                                                  DDS_Boolean allocateMemory);
DDS_Boolean DDS_TopicQuerySelection_initialize(DDS_TopicQuerySelection *self);
DDS_Boolean DDS_TopicQuerySelection_copy(DDS_TopicQuerySelection *destination, const DDS_TopicQuerySelection *source);
void DDS_TopicQuerySelection_finalize(DDS_TopicQuerySelection *self);

DDS_Boolean DDS_TopicQueryData_initialize_w_params(DDS_TopicQueryData *self,
                                                   const DDS_ElementAllocationParams_t *params);
DDS_Boolean DDS_TopicQueryData_initialize_ex(DDS_TopicQueryData *self, DDS_Boolean allocatePointers,
                                             DDS_Boolean allocateMemory);
DDS_Boolean DDS_TopicQueryData_initialize(DDS_TopicQueryData *self);
void DDS_TopicQueryData_finalize_w_params(DDS_TopicQueryData *self, const DDS_ElementDeallocationParams_t *params);
void DDS_TopicQueryData_finalize(DDS_TopicQueryData *self);
void DDS_TopicQueryData_finalize_optional_members(DDS_TopicQueryData *self);

DDS_Boolean DDS_GenericMessageClassId_initialize_w_params(DDS_GenericMessageClassId *self,
                                                          const DDS_ElementAllocationParams_t *params);
/* 0 on success, 1 on failure. */
int DDS_ParticipantGenericMessagePluginSupport_initialize_data_w_params(DDS_ParticipantGenericMessage *self,
                                                                        const DDS_ElementAllocationParams_t *params);
void DDS_ParticipantGenericMessage_finalize_optional_members(DDS_ParticipantGenericMessage *self);
const char *DDS_ParticipantGenericMessageTypeSupport_get_type_name(void);

/* The locators a participant reports as reachable; carried in a service request's body. */
struct DDS_LocatorReachabilityData {
    DDS_LocatorSeq locator_list;
};

DDS_Boolean DDS_LocatorReachabilityData_initialize_ex(DDS_LocatorReachabilityData *self, DDS_Boolean allocatePointers,
                                                      DDS_Boolean allocateMemory);
DDS_Boolean DDS_LocatorReachabilityData_initialize(DDS_LocatorReachabilityData *self);
void DDS_LocatorReachabilityData_finalize(DDS_LocatorReachabilityData *self);

/* Registering either channel type: the participant's answer; 1 (ERROR) for a NULL participant. */
DDS_ReturnCode_t DDS_ServiceRequestTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName);
DDS_ReturnCode_t DDS_ParticipantGenericMessageTypeSupport_register_type(DDS_DomainParticipant *participant,
                                                                        const char *typeName);

#endif
