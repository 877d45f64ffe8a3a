#include "dds/domain/EntityHooks.h"

#include "dds/factory/DomainParticipantFactory.h"

DDS_EntityHookPair DDS_EntityHooks_getI(DDS_DomainParticipantFactory *factory, int beforeSlot)
{
    DDS_EntityHookPair pair = {nullptr, nullptr, nullptr};
    DDS_DomainParticipantFactoryEntityListener *hooks =
        factory != nullptr ? DDS_DomainParticipantFactory_get_participant_listener(factory) : nullptr;
    if (hooks != nullptr) {
        pair.before = hooks->slots[beforeSlot];
        pair.after = hooks->slots[beforeSlot + 1];
        pair.listenerData = hooks->listenerData;
    }
    return pair;
}

DDS_ReturnCode_t DDS_EntityHooks_run_deleteI(DDS_DomainParticipantFactory *factory, int beforeSlot, void *owner,
                                             void *entity,
                                             DDS_ReturnCode_t (*deletion)(void *owner, void *entity, void *context),
                                             void *context)
{
    const DDS_EntityHookPair hooks = DDS_EntityHooks_getI(factory, beforeSlot);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (hooks.before != nullptr) {
        cookie = reinterpret_cast<DDS_EntityBeforeDeleteHook>(hooks.before)(owner, entity, &result, hooks.listenerData);
    }
    if (result == DDS_RETCODE_OK) {
        result = deletion(owner, entity, context);
    }
    if (hooks.after != nullptr) {
        reinterpret_cast<DDS_EntityAfterDeleteHook>(hooks.after)(owner, entity, result, cookie, hooks.listenerData);
    }
    return result;
}
