#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/EntityServicesI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicQuery.h"
#include "dds/factory/ExternalServices.h"

/*
 * What the factory's XML plug-in creates through the entity layer, and the
 * release hooks the factory copies into its slots. Slots whose entities are
 * not here yet stay null, which the plug-in answers with no entity.
 */
static const DDS_EntityServices DDS_DomainParticipant_g_entityServices = {
    DDS_DomainParticipant_create_publisher,
    DDS_DomainParticipant_get_implicit_publisher,
    DDS_DomainParticipant_create_subscriber,
    DDS_DomainParticipant_get_implicit_subscriber,
    DDS_DomainParticipant_create_topic,
    DDS_DomainParticipant_create_contentfilteredtopic_with_filter,
    nullptr,
    DDS_Publisher_create_datawriter,
    DDS_Subscriber_create_datareader,
    DDS_DataReader_enable_topic_queryI,
    DDS_DataReader_finalize_hookI,
    DDS_DataWriter_finalize_hookI,
    DDS_Subscriber_finalize_hookI,
    DDS_Publisher_finalize_hookI,
    nullptr,
    DDS_DataReader_finalize_topic_query,
    nullptr,
    nullptr,
    nullptr,
};

void DDS_DomainParticipant_registerEntityServicesI(void)
{
    DDS_EntityServices_register(&DDS_DomainParticipant_g_entityServices);
}
