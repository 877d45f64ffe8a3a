#include "advlog/AdvLogger.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/EntityServicesI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/RtpsAppIdGenerator.h"
#include "dds/dynamicdata/DynamicDataTypeSupport.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/ExternalServices.h"
#include "dds/qos/DomainParticipantResourceLimits.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "dds/typecode/TypeCode.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The activity-context entry of a participant's operations: its domain, and its index when below 100. */
static const QELLogMessage DDS_DomainParticipant_g_contextRecord = {0x20f0c00u, "D%04d"};

void DDS_DomainParticipant_cache_resource_limitsI(DDS_DomainParticipant *self,
                                                  const DDS_DomainParticipantResourceLimitsQosPolicy *limits)
{
#define DDS_DOMAIN_PARTICIPANT_CACHE_LIMIT(NAME) self->cachedLimits.NAME = limits->NAME;
    DDS_DOMAIN_PARTICIPANT_CACHED_LIMITS(DDS_DOMAIN_PARTICIPANT_CACHE_LIMIT)
#undef DDS_DOMAIN_PARTICIPANT_CACHE_LIMIT
}

DDS_Long DDS_DomainParticipant_get_participant_user_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.participant_user_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_topic_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.topic_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_publisher_group_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.publisher_group_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.subscriber_group_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_user_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.writer_user_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_user_data_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.reader_user_data_max_length;
}

DDS_Long DDS_DomainParticipant_get_max_partitionsI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.max_partitions;
}

DDS_Long DDS_DomainParticipant_get_max_partition_cumulative_charactersI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.max_partition_cumulative_characters;
}

DDS_Long DDS_DomainParticipant_get_channel_seq_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.channel_seq_max_length;
}

DDS_Long DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.channel_filter_expression_max_length;
}

DDS_Long DDS_DomainParticipant_get_participant_property_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.participant_property_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_participant_property_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.participant_property_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_property_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.writer_property_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_property_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.writer_property_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_property_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.reader_property_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_property_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.reader_property_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.writer_data_tag_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.writer_data_tag_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.reader_data_tag_list_max_length;
}

DDS_Long DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.reader_data_tag_string_max_length;
}

DDS_Long DDS_DomainParticipant_get_max_endpoint_groupsI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.max_endpoint_groups;
}

DDS_Long DDS_DomainParticipant_get_max_endpoint_group_cumulative_charactersI(DDS_DomainParticipant *self)
{
    return self->cachedLimits.max_endpoint_group_cumulative_characters;
}

DDS_Long DDS_DomainParticipant_get_rtps_overheadI(DDS_DomainParticipant *self)
{
    return self->rtpsOverhead;
}

PRESParticipant *DDS_DomainParticipant_get_presentation_participantI(DDS_DomainParticipant *self)
{
    return self->presentation.presentationParticipant;
}

REDAWorker *DDS_DomainParticipant_get_worker_per_threadI(DDS_DomainParticipant *self)
{
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(self->globals);
}

DDS_Long DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *self)
{
    /* The application calls it too, not only the locator conversions. */
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    return self->domainId;
}

void DDS_DomainParticipant_get_user_object_qosI(DDS_DomainParticipant *self, DDS_UserObjectQosPolicy *userObjectQos)
{
    if (self == nullptr || userObjectQos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "userObjectQos");
        return;
    }
    *userObjectQos = self->userObjectQos;
}

void DDS_DomainParticipant_enter_contextI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    DDS_Long value = self->domainId;
    if (self->participantIndex >= 0 && self->participantIndex <= 99) {
        value += 100 * self->participantIndex;
    }
    ADVLOGContext_enter(worker, &DDS_DomainParticipant_g_contextRecord, value, nullptr);
}

void DDS_DomainParticipant_leave_contextI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    ADVLOGContext_leave(worker, &DDS_DomainParticipant_g_contextRecord);
}

/*
 * The layers beneath the participant reach it, and one another, through
 * tables that this layer fills before main: any program that makes
 * participants links this source.
 */
static const DDS_ParticipantServices DDS_DomainParticipant_g_participantServices = {
    DDS_DomainParticipant_get_channel_seq_max_lengthI,
    DDS_DomainParticipant_get_channel_filter_expression_max_lengthI,
    DDS_DomainParticipant_get_max_announced_locator_list_sizeI,
    DDS_DomainParticipant_get_rtps_overheadI,
    DDS_DomainParticipant_get_presentation_participantI,
    DDS_DomainParticipant_get_worker_per_threadI,
    DDS_DomainParticipant_get_writer_user_data_max_lengthI,
    DDS_DomainParticipant_get_reader_user_data_max_lengthI,
    DDS_DomainParticipant_get_topic_data_max_lengthI,
    DDS_DomainParticipant_get_publisher_group_data_max_lengthI,
    DDS_DomainParticipant_get_subscriber_group_data_max_lengthI,
    DDS_DomainParticipant_get_writer_property_list_max_lengthI,
    DDS_DomainParticipant_get_writer_property_string_max_lengthI,
    DDS_DomainParticipant_get_reader_property_list_max_lengthI,
    DDS_DomainParticipant_get_reader_property_string_max_lengthI,
    DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI,
    DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI,
    DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI,
    DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI,
    DDS_DomainParticipant_get_max_endpoint_groupsI,
    DDS_DomainParticipant_get_max_endpoint_group_cumulative_charactersI,
    DDS_DomainParticipant_get_max_partitionsI,
    DDS_DomainParticipant_get_max_partition_cumulative_charactersI,
    DDS_DomainParticipant_is_flat_data_topic,
    DDS_DomainParticipant_get_topic_allowed_data_representation,
    DDS_DomainParticipant_get_service_idI,
    DDS_DomainParticipant_before_get_participant_indexI,
    DDS_DomainParticipant_get_participant_indexI,
    DDS_DomainParticipant_get_domain_id,
    DDS_DomainParticipant_get_rtps_well_known_portsI,
    DDS_DomainParticipant_get_netio_configuratorI,
    DDS_DomainParticipant_get_qos,
};

static const DDS_DomainServices DDS_DomainParticipant_g_domainServices = {
    DDS_RtpsAppIdGenerator_newI, DDS_RtpsAppIdGenerator_deleteI, DDS_DomainParticipantFactory_create_participant,
    DDS_DomainParticipantFactory_delete_participant};

/* The factory's XML plug-in makes user proxy type supports through this table. */
static const DDS_TypeCodeServices DDS_DomainParticipant_g_typeCodeServices = {DDS_ProxyTypeSupport_new,
                                                                              DDS_ProxyTypeSupport_delete};

/* Dynamic-data type supports (those the XML plug-in makes among them) register with participants through this table. */
static const DDS_DynamicDataParticipantServices DDS_DomainParticipant_g_dynamicDataServices = {
    DDS_DomainParticipant_register_type};

static bool DDS_DomainParticipant_registerServicesI(void)
{
    DDS_ParticipantServices_register(&DDS_DomainParticipant_g_participantServices);
    DDS_DomainServices_register(&DDS_DomainParticipant_g_domainServices);
    DDS_DomainParticipant_registerEntityServicesI();
    DDS_TypeCodeServices_register(&DDS_DomainParticipant_g_typeCodeServices);
    DDS_DynamicDataTypeSupport_registerFactoryServices();
    DDS_DynamicDataParticipantServices_register(&DDS_DomainParticipant_g_dynamicDataServices);
    DDS_SqlFilter_registerServices();
    PRESParticipant_registerServices();
    return true;
}

[[maybe_unused]] static const bool DDS_DomainParticipant_g_servicesRegistered =
    DDS_DomainParticipant_registerServicesI();
