#ifndef QEL_DDS_QOS_DISCOVERYCONFIG_H
#define QEL_DDS_QOS_DISCOVERYCONFIG_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/AsynchronousPublisher.h"
#include "dds/qos/BuiltinTopicReaderResourceLimits.h"
#include "dds/qos/DiscoveryPluginProperty.h"
#include "dds/qos/InterParticipantProperty.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PsServiceProperty.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/StandardPolicies.h"

/*
 * The participant's builtin discovery: liveliness and purging, initial
 * announcements, and the settings of every builtin discovery endpoint.
 */

enum DDS_RemoteParticipantPurgeKind : DDS_Long {
    DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE = 0,
    DDS_NO_REMOTE_PARTICIPANT_PURGE = 1
};

#define DDS_DISCOVERYCONFIG_BUILTIN_SPDP 0x1u
#define DDS_DISCOVERYCONFIG_BUILTIN_SEDP 0x2u
#define DDS_DISCOVERYCONFIG_BUILTIN_SDP 0x3u
#define DDS_DISCOVERYCONFIG_BUILTIN_KVD 0x4u
#define DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT 0x3u
#define DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_ALL 0xEFFFu
#define DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE 0x0u

/* The core mode word that marks a participant apart from the ordinary (1). */
#define DDS_DISCOVERYCONFIG_CORE_PARTICIPANT_MODE_SPECIAL 0xFFFF

/* The six fragmentation fields of a builtin reader's limits, for the participant proxy reader. */
struct DDS_BuiltinReaderFragmentationSettings_t {
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
};

struct DDS_DiscoveryConfigQosPolicy {
    DDS_Duration_t participant_liveliness_lease_duration;
    DDS_Duration_t participant_liveliness_assert_period;
    DDS_RemoteParticipantPurgeKind remote_participant_purge_kind;
    DDS_Duration_t max_liveliness_loss_detection_period;
    DDS_Long initial_participant_announcements;
    DDS_Duration_t min_initial_participant_announcement_period;
    DDS_Duration_t max_initial_participant_announcement_period;
    DDS_BuiltinTopicReaderResourceLimits_t participant_reader_resource_limits;
    DDS_RtpsReliableReaderProtocol_t publication_reader;
    DDS_BuiltinTopicReaderResourceLimits_t publication_reader_resource_limits;
    DDS_RtpsReliableReaderProtocol_t subscription_reader;
    DDS_BuiltinTopicReaderResourceLimits_t subscription_reader_resource_limits;
    DDS_RtpsReliableWriterProtocol_t publication_writer;
    DDS_WriterDataLifecycleQosPolicy publication_writer_data_lifecycle;
    DDS_RtpsReliableWriterProtocol_t subscription_writer;
    DDS_WriterDataLifecycleQosPolicy subscription_writer_data_lifecycle;
    DDS_Long internal_count;
    DDS_UnsignedLong builtin_discovery_plugins;
    DDS_ReliabilityQosPolicyKind participant_message_reader_reliability_kind;
    DDS_RtpsReliableReaderProtocol_t participant_message_reader;
    DDS_RtpsReliableWriterProtocol_t participant_message_writer;
    DDS_PublishModeQosPolicy publication_writer_publish_mode;
    DDS_PublishModeQosPolicy subscription_writer_publish_mode;
    DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    DDS_Duration_t default_domain_announcement_period;
    DDS_Boolean ignore_default_domain_announcements;
    DDS_RtpsReliableWriterProtocol_t service_request_writer;
    DDS_WriterDataLifecycleQosPolicy service_request_writer_data_lifecycle;
    DDS_PublishModeQosPolicy service_request_writer_publish_mode;
    DDS_RtpsReliableReaderProtocol_t service_request_reader;
    DDS_Duration_t locator_reachability_assert_period;
    DDS_Duration_t locator_reachability_lease_duration;
    DDS_Duration_t locator_reachability_change_detection_period;
    DDS_PublishModeQosPolicy secure_volatile_writer_publish_mode;
    DDS_Long endpoint_type_object_lb_serialization_threshold;
    DDS_Boolean endpoint_discovery_flag;
    DDS_Duration_t publication_writer_latency_budget;
    DDS_Boolean publication_writer_flag;
    DDS_Duration_t subscription_writer_latency_budget;
    DDS_Boolean subscription_writer_flag;
    DDS_RtpsReliableWriterProtocol_t participant_state_writer;
    DDS_Duration_t participant_state_writer_latency_budget;
    DDS_Boolean participant_state_writer_flag;
    DDS_PublishModeQosPolicy participant_state_writer_publish_mode;
    DDS_RtpsReliableReaderProtocol_t participant_proxy_reader;
    DDS_BuiltinReaderFragmentationSettings_t participant_proxy_reader_fragmentation;
    DDS_Long core_participant_mode;
};

/* Null policies are refused with a bad-parameter message. */
void DDS_DiscoveryConfigQosPolicy_initialize(DDS_DiscoveryConfigQosPolicy *self);
/* The policy must be initialized or zeroed first: its publish modes are released. */
void DDS_DiscoveryConfigQosPolicy_get_default(DDS_DiscoveryConfigQosPolicy *self);
void DDS_DiscoveryConfigQosPolicy_finalize(DDS_DiscoveryConfigQosPolicy *self);
DDS_DiscoveryConfigQosPolicy *DDS_DiscoveryConfigQosPolicy_copy(DDS_DiscoveryConfigQosPolicy *self,
                                                                const DDS_DiscoveryConfigQosPolicy *src);
DDS_Boolean DDS_DiscoveryConfigQosPolicy_equals(const DDS_DiscoveryConfigQosPolicy *left,
                                                const DDS_DiscoveryConfigQosPolicy *right);
DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_consistent(const DDS_DiscoveryConfigQosPolicy *self,
                                                       DDS_DomainParticipant *participant,
                                                       const DDS_PropertyQosPolicy *properties);
/* 1 when one of the participant properties it reads holds an invalid value. */
DDS_ReturnCode_t DDS_DiscoveryConfigQosPolicy_to_spdp_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                               DISCSimpleParticipantDiscoveryPluginProperty *property,
                                                               const DDS_PropertyQosPolicy *properties,
                                                               DDS_DomainParticipant *participant);
DDS_ReturnCode_t DDS_DiscoveryConfigQosPolicy_to_sedp_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                               DISCSimpleEndpointDiscoveryPluginProperty *property,
                                                               DDS_DomainParticipant *participant);
DDS_ReturnCode_t DDS_DiscoveryConfigQosPolicy_to_liveliness_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                                     PRESInterParticipantProperty *property);
void DDS_DiscoveryConfigQosPolicy_to_service_property(const DDS_DiscoveryConfigQosPolicy *self,
                                                      PRESPsServiceProperty *property);
void DDS_DiscoveryConfigQosPolicy_from_service_property(DDS_DiscoveryConfigQosPolicy *self,
                                                        const PRESPsServiceProperty *property);
void DDS_DiscoveryConfigQosPolicy_to_presentation_qos_policy(const DDS_DiscoveryConfigQosPolicy *self,
                                                             PRESParticipantQos *core);
void DDS_DiscoveryConfigQosPolicy_from_presentation_qos_policy(DDS_DiscoveryConfigQosPolicy *self,
                                                               const PRESParticipantQos *core);
void DDS_DiscoveryConfigQosPolicy_save(const DDS_DiscoveryConfigQosPolicy *self,
                                       const DDS_DiscoveryConfigQosPolicy *base, QELXMLSaveContext *context);

#endif
