#include <string.h>

#include "dds/factory/FactoryLog.h"
#include "dds/factory/ThreadFactory.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Boolean DDS_ThreadFactoryAdapter_initialize(DDS_ThreadFactoryAdapter *self, const DDS_ThreadFactory *userFactory)
{
    memset(self, 0, sizeof(*self));
    self->platformFactory = QELOsapiThreadFactory_new(DDS_ThreadFactoryAdapter_createThread,
                                                      DDS_ThreadFactoryAdapter_deleteThread, self);
    if (self->platformFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_CREATE_FAILURE_s, "QELOsapiThreadFactory");
        return DDS_BOOLEAN_FALSE;
    }
    self->userFactory = *userFactory;
    return DDS_BOOLEAN_TRUE;
}

DDS_ThreadFactoryAdapter *DDS_ThreadFactoryAdapter_fromThreadFactory(const DDS_ThreadFactory *userFactory)
{
    if (userFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "thread_factory");
        return nullptr;
    }
    DDS_ThreadFactoryAdapter *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_ThreadFactoryAdapter);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(DDS_ThreadFactoryAdapter));
        return nullptr;
    }
    if (!DDS_ThreadFactoryAdapter_initialize(self, userFactory)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "DDS_ThreadFactoryAdapter object");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_ThreadFactoryAdapter_delete(DDS_ThreadFactoryAdapter *self)
{
    if (self == nullptr) {
        return;
    }
    QELOsapiThreadFactory_delete(self->platformFactory);
    QELOsapiHeap_freeStructure(self);
}

QELOsapiThread *DDS_ThreadFactoryAdapter_createThread(QELOsapiThreadFactory *platformFactory, const char *name,
                                                      int32_t priority, int32_t options, int32_t stackSize,
                                                      const QELOsapiCpuBitmap *cpuBitmap,
                                                      QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    DDS_ThreadFactoryAdapter *self = static_cast<DDS_ThreadFactoryAdapter *>(platformFactory->userData);
    DDS_ThreadSettings_t settings;
    DDS_ThreadSettings_t_initialize(&settings);
    settings.mask = (DDS_UnsignedLong)options;
    settings.priority = priority;
    settings.stack_size = stackSize;
    QELOsapiThread *thread = nullptr;
    const QELOsapiCpuBitmap noCpus = {};
    if (DDS_ThreadSettings_CpuListFromBitmap(cpuBitmap != nullptr ? cpuBitmap : &noCpus, &settings.cpu_list,
                                             &settings.cpu_rotation) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "convert CPU list from CPU bit map");
    } else {
        thread = self->userFactory.create_thread(self->userFactory.factory_data, name, &settings, function,
                                                 parameter);
    }
    DDS_ThreadSettings_t_finalize(&settings);
    return thread;
}

void DDS_ThreadFactoryAdapter_deleteThread(QELOsapiThreadFactory *platformFactory, QELOsapiThread *thread)
{
    DDS_ThreadFactoryAdapter *self = static_cast<DDS_ThreadFactoryAdapter *>(platformFactory->userData);
    self->userFactory.delete_thread(self->userFactory.factory_data, thread);
}
