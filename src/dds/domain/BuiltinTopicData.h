#ifndef QEL_DDS_DOMAIN_BUILTINTOPICDATA_H
#define QEL_DDS_DOMAIN_BUILTINTOPICDATA_H

#include "dds/domain/Builtin.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/ContentFilterProperty.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/Locator.h"
#include "dds/qos/LocatorFilterPolicy.h"
#include "dds/qos/Property.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/StandardPolicies.h"

/*
 * The samples of the four discovery topics: what a participant learns of a
 * discovered participant, writer, reader or topic. Topic and type names of
 * publications, subscriptions and topics are buffers of
 * DDS_BUILTIN_TOPIC_NAME_CAPACITY bytes made by initialize and filled in
 * place; they are never reallocated. The records own their type code and
 * TypeObject.
 */
struct DDS_TypeCode;
struct QELCdrTypeObject;

/* Room of the name buffers: 255 characters and the NUL. */
#define DDS_BUILTIN_TOPIC_NAME_CAPACITY 256

struct DDS_ProtocolVersion_t {
    DDS_Octet major;
    DDS_Octet minor;
};

/* Two octets in wire order. */
struct DDS_VendorId_t {
    DDS_Octet vendorId[2];
};

struct DDS_ParticipantBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;
    DDS_UserDataQosPolicy user_data;
    DDS_PropertyQosPolicy property;
    DDS_ProtocolVersion_t rtps_protocol_version;
    DDS_VendorId_t rtps_vendor_id;
    DDS_UnsignedLong dds_builtin_endpoints;
    DDS_LocatorSeq metatraffic_unicast_locators;
    DDS_LocatorSeq metatraffic_multicast_locators;
    DDS_LocatorSeq default_unicast_locators;
    DDS_Duration_t lease_duration;
    DDS_ProductVersion_t product_version;
    DDS_Long discovery_kind; /* 0xFFFF when announced so under vendor parameter 0x8001, else 1 */
    DDS_EntityNameQosPolicy participant_name;
    DDS_Long domain_id;
    DDS_TransportInfoSeq transport_info;
    DDS_Duration_t vendor_duration;
    DDS_UnsignedLong vendor_word;
    DDS_ServiceQosPolicy service;
};

struct DDS_PublicationBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;
    DDS_BuiltinTopicKey_t participant_key;
    char *topic_name;
    char *type_name;
    DDS_Long type_max_size_serialized;
    DDS_DurabilityQosPolicy durability;
    DDS_DurabilityServiceQosPolicy durability_service;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_LifespanQosPolicy lifespan;
    DDS_UserDataQosPolicy user_data;
    DDS_OwnershipQosPolicy ownership;
    DDS_OwnershipStrengthQosPolicy ownership_strength;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_TopicDataQosPolicy topic_data;
    DDS_GroupDataQosPolicy group_data;
    QELCdrTypeObject *type_object;
    DDS_DataRepresentationQosPolicy representation;
    DDS_DataTags data_tags;
    DDS_TypeCode *type_code;
    DDS_BuiltinTopicKey_t publisher_key;
    DDS_PropertyQosPolicy property;
    DDS_LocatorSeq unicast_locators;
    DDS_GUID_t virtual_guid;
    DDS_ServiceQosPolicy service;
    DDS_ProtocolVersion_t rtps_protocol_version;
    DDS_VendorId_t rtps_vendor_id;
    DDS_ProductVersion_t product_version;
    DDS_LocatorFilterQosPolicy locator_filter;
    DDS_Boolean vendor_flag;
    DDS_Long send_queue_size;
    DDS_Boolean incompatible_parameters;
    DDS_EntityNameQosPolicy publication_name;
};

struct DDS_SubscriptionBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;
    DDS_BuiltinTopicKey_t participant_key;
    char *topic_name;
    char *type_name;
    DDS_DurabilityQosPolicy durability;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_OwnershipQosPolicy ownership;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_UserDataQosPolicy user_data;
    DDS_TimeBasedFilterQosPolicy time_based_filter;
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_TopicDataQosPolicy topic_data;
    DDS_GroupDataQosPolicy group_data;
    DDS_TypeConsistencyEnforcementQosPolicy type_consistency;
    QELCdrTypeObject *type_object;
    DDS_DataRepresentationQosPolicy representation;
    DDS_DataTags data_tags;
    DDS_TypeCode *type_code;
    DDS_BuiltinTopicKey_t subscriber_key;
    DDS_PropertyQosPolicy property;
    DDS_LocatorSeq unicast_locators;
    DDS_LocatorSeq multicast_locators;
    DDS_ContentFilterProperty_t content_filter_property;
    DDS_GUID_t virtual_guid;
    DDS_ServiceQosPolicy service;
    DDS_ProtocolVersion_t rtps_protocol_version;
    DDS_VendorId_t rtps_vendor_id;
    DDS_ProductVersion_t product_version;
    DDS_Boolean vendor_flag;
    DDS_Boolean expects_inline_qos;
    DDS_Long receive_queue_size;
    DDS_Boolean incompatible_parameters;
    DDS_EntityNameQosPolicy subscription_name;
};

struct DDS_TopicBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;
    char *name;
    char *type_name;
    DDS_DurabilityQosPolicy durability;
    DDS_DurabilityServiceQosPolicy durability_service;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_TransportPriorityQosPolicy transport_priority;
    DDS_LifespanQosPolicy lifespan;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_HistoryQosPolicy history;
    DDS_ResourceLimitsQosPolicy resource_limits;
    DDS_OwnershipQosPolicy ownership;
    DDS_TopicDataQosPolicy topic_data;
    DDS_DataRepresentationQosPolicy representation;
};

/* 1 on success; a failed initialize leaves a record that finalize still releases. */
DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize(DDS_ParticipantBuiltinTopicData *self);
DDS_Boolean DDS_PublicationBuiltinTopicData_initialize(DDS_PublicationBuiltinTopicData *self);
DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize(DDS_SubscriptionBuiltinTopicData *self);
DDS_Boolean DDS_TopicBuiltinTopicData_initialize(DDS_TopicBuiltinTopicData *self);
/* The defaults alone: nothing allocated. */
void DDS_PublicationBuiltinTopicData_initialize_defaultsI(DDS_PublicationBuiltinTopicData *self);
void DDS_SubscriptionBuiltinTopicData_initialize_defaultsI(DDS_SubscriptionBuiltinTopicData *self);

void DDS_ParticipantBuiltinTopicData_finalize(DDS_ParticipantBuiltinTopicData *self);
void DDS_PublicationBuiltinTopicData_finalize(DDS_PublicationBuiltinTopicData *self);
void DDS_SubscriptionBuiltinTopicData_finalize(DDS_SubscriptionBuiltinTopicData *self);
void DDS_TopicBuiltinTopicData_finalize(DDS_TopicBuiltinTopicData *self);

/* Deep copies into an initialized self; 0 at the first member that fails, self still finalizable. */
DDS_Boolean DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicData *self,
                                                 const DDS_ParticipantBuiltinTopicData *src);
DDS_Boolean DDS_PublicationBuiltinTopicData_copy(DDS_PublicationBuiltinTopicData *self,
                                                 const DDS_PublicationBuiltinTopicData *src);
DDS_Boolean DDS_SubscriptionBuiltinTopicData_copy(DDS_SubscriptionBuiltinTopicData *self,
                                                  const DDS_SubscriptionBuiltinTopicData *src);
DDS_Boolean DDS_TopicBuiltinTopicData_copy(DDS_TopicBuiltinTopicData *self, const DDS_TopicBuiltinTopicData *src);

void DDS_ContentFilterProperty_initializeI(DDS_ContentFilterProperty_t *self);
void DDS_ContentFilterProperty_finalizeI(DDS_ContentFilterProperty_t *self);
/* NULL when a string or the parameters could not be copied. */
DDS_ContentFilterProperty_t *DDS_ContentFilterProperty_copyI(DDS_ContentFilterProperty_t *self,
                                                             const DDS_ContentFilterProperty_t *src);

/* count consecutive locators in a raw buffer: the element callbacks of the locator pools. */
DDS_Boolean DDS_LocatorArray_initializeI(void *buffer, DDS_Long count);
void DDS_LocatorArray_finalizeI(void *buffer, DDS_Long count);

/* The 16-bit vendor id of discovery data: octet 0 high, octet 1 low. */
DDS_UnsignedShort DDS_VendorId_from_presentationI(const DDS_Octet vendorId[2]);

#endif
