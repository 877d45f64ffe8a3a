#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/EntityServicesI.h"
#include "dds/factory/ExternalServices.h"

/*
 * What the factory's XML plug-in creates through the entity layer. Writers,
 * readers and the release hooks are not here yet: their slots stay null,
 * which the plug-in answers with no entity.
 */
static const DDS_EntityServices DDS_DomainParticipant_g_entityServices = {
    DDS_DomainParticipant_create_publisher,
    DDS_DomainParticipant_get_implicit_publisher,
    DDS_DomainParticipant_create_subscriber,
    DDS_DomainParticipant_get_implicit_subscriber,
    DDS_DomainParticipant_create_topic,
    DDS_DomainParticipant_create_contentfilteredtopic_with_filter,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

void DDS_DomainParticipant_registerEntityServicesI(void)
{
    DDS_EntityServices_register(&DDS_DomainParticipant_g_entityServices);
}
