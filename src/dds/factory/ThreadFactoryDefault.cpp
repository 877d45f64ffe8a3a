#include "dds/factory/FactoryLog.h"
#include "dds/factory/ThreadFactory.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ThreadFactory *DDS_ThreadFactoryAdapter_createDefaultFactory(void)
{
    DDS_ThreadFactory *factory = nullptr;
    QELOsapiHeap_allocateStructure(&factory, struct DDS_ThreadFactory);
    if (factory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_ThreadFactory));
        return nullptr;
    }
    factory->create_thread = DDS_ThreadFactoryDefault_createThread;
    factory->delete_thread = DDS_ThreadFactoryDefault_deleteThread;
    factory->factory_data = QELOsapiThreadFactory_newDefault();
    if (factory->factory_data == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_CREATE_FAILURE_s, "default thread factory");
        QELOsapiHeap_freeStructure(factory);
        return nullptr;
    }
    return factory;
}

void DDS_ThreadFactoryAdapter_deleteDefaultFactory(DDS_ThreadFactory *factory)
{
    if (factory == nullptr) {
        return;
    }
    QELOsapiThreadFactory_delete(static_cast<QELOsapiThreadFactory *>(factory->factory_data));
    QELOsapiHeap_freeStructure(factory);
}

QELOsapiThread *DDS_ThreadFactoryDefault_createThread(void *factoryData, const char *threadName,
                                                      const DDS_ThreadSettings_t *settings,
                                                      QELOsapiThreadOnSpawnedMethod function, void *parameter)
{
    if (factoryData == nullptr || settings == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, factoryData == nullptr ? "factory_data" : "settings");
        return nullptr;
    }
    QELOsapiCpuBitmap cpuBitmap = {};
    if (DDS_ThreadSettings_CpuListToBitmap(&cpuBitmap, &settings->cpu_list, settings->cpu_rotation) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "DDS_ThreadSettings_CpuListToBitmap");
        return nullptr;
    }
    return QELOsapiThreadFactory_createThread(static_cast<QELOsapiThreadFactory *>(factoryData), threadName,
                                              settings->priority, (int32_t)settings->mask, settings->stack_size,
                                              &cpuBitmap, function, parameter);
}

void DDS_ThreadFactoryDefault_deleteThread(void *factoryData, QELOsapiThread *thread)
{
    if (factoryData == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "factory_data");
        return;
    }
    QELOsapiThreadFactory_deleteThread(static_cast<QELOsapiThreadFactory *>(factoryData), thread);
}
