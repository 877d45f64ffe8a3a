#include <stddef.h>

#include "dds/domain/Entity.h"
#include "pres/psservice/PsService.h"

/* Groups and endpoints share their head up to the GUID, whose entity id tells which record holds the DDS object. */
static_assert(offsetof(PRESPsGroupEntity, state) == offsetof(PRESPsEndpointEntity, state), "shared head");
static_assert(offsetof(PRESPsGroupEntity, guidPrefix) == offsetof(PRESPsEndpointEntity, guid), "shared GUID");
static_assert(offsetof(PRESPsGroupEntity, objectId) == offsetof(PRESPsEndpointEntity, guid) + 3 * sizeof(uint32_t),
              "shared entity id");

DDS_Entity *DDS_Entity_from_presentation_entityI(const void *presentationEntity)
{
    if (presentationEntity == nullptr) {
        return nullptr;
    }
    const PRESPsGroupEntity *group = static_cast<const PRESPsGroupEntity *>(presentationEntity);
    const DDS_BuiltinTopicKey_t key = {
        {group->guidPrefix[0], group->guidPrefix[1], group->guidPrefix[2], group->objectId}};
    const DDS_Long kind = DDS_BuiltinTopicKey_get_entity_kindI(&key);
    void *ddsObject = nullptr;
    if (kind == DDS_ENTITY_KIND_PUBLISHER || kind == DDS_ENTITY_KIND_SUBSCRIBER) {
        ddsObject = __atomic_load_n(&group->ddsObject, __ATOMIC_ACQUIRE);
    } else if (kind == DDS_ENTITY_KIND_DATAWRITER || kind == DDS_ENTITY_KIND_DATAREADER) {
        ddsObject = __atomic_load_n(&static_cast<const PRESPsEndpointEntity *>(presentationEntity)->ddsObject,
                                    __ATOMIC_ACQUIRE);
    }
    return static_cast<DDS_Entity *>(ddsObject);
}
