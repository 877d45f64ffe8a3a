#include <atomic>

#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/FactoryLog.h"
#include "osapi/Heap.h"

static std::atomic<DDS_AsyncWaitSetGlobals *> DDS_AsyncWaitSetGlobals_g_instance{nullptr};

DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_create_instance(DDS_DomainParticipantFactory *factory)
{
    DDS_AsyncWaitSetGlobals *instance = DDS_AsyncWaitSetGlobals_g_instance.load();
    if (instance != nullptr) {
        return instance;
    }
    QELOsapiHeap_allocateStructure(&instance, struct DDS_AsyncWaitSetGlobals);
    if (instance == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_ASYNC_WAITSET, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_AsyncWaitSetGlobals));
        return nullptr;
    }
    instance->factory = factory;
    DDS_AsyncWaitSetGlobals *expected = nullptr;
    if (!DDS_AsyncWaitSetGlobals_g_instance.compare_exchange_strong(expected, instance)) {
        /* Another thread kept its record first. */
        QELOsapiHeap_freeStructure(instance);
        return expected;
    }
    return instance;
}

void DDS_AsyncWaitSetGlobals_delete_instance(void)
{
    DDS_AsyncWaitSetGlobals *instance = DDS_AsyncWaitSetGlobals_g_instance.exchange(nullptr);
    if (instance != nullptr) {
        QELOsapiHeap_freeStructure(instance);
    }
}
