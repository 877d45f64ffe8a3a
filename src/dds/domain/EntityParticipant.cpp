#include <stddef.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"

DDS_Entity *DDS_DomainParticipant_as_entityI(DDS_DomainParticipant *participant)
{
    return participant != nullptr ? &participant->entity : nullptr;
}

DDS_DomainParticipant *DDS_DomainParticipant_from_entityI(DDS_Entity *entity)
{
    if (entity == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<DDS_DomainParticipant *>(reinterpret_cast<char *>(entity) -
                                                     offsetof(DDS_DomainParticipant, entity));
}
