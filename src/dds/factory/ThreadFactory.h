#ifndef QEL_DDS_FACTORY_THREADFACTORY_H
#define QEL_DDS_FACTORY_THREADFACTORY_H

#include "dds/qos/ThreadSettings.h"
#include "osapi/ThreadFactory.h"

/*
 * The DDS-level thread factory through which every middleware thread is
 * made; a user may supply one, which the adapter below presents to the
 * platform layer.
 */
typedef QELOsapiThread *(*DDS_ThreadFactoryCreateThreadFunction)(void *factoryData, const char *threadName,
                                                                 const DDS_ThreadSettings_t *settings,
                                                                 QELOsapiThreadOnSpawnedMethod function,
                                                                 void *parameter);
typedef void (*DDS_ThreadFactoryDeleteThreadFunction)(void *factoryData, QELOsapiThread *thread);

struct DDS_ThreadFactory {
    void *factory_data;
    DDS_ThreadFactoryCreateThreadFunction create_thread;
    DDS_ThreadFactoryDeleteThreadFunction delete_thread;
};

/* Presents a user DDS_ThreadFactory as a platform thread factory whose user data is the adapter. */
struct DDS_ThreadFactoryAdapter {
    QELOsapiThreadFactory *platformFactory;
    DDS_ThreadFactory userFactory;
};

/* The default factory: platform threads made by the platform's default thread factory (its factory data). */
DDS_ThreadFactory *DDS_ThreadFactoryAdapter_createDefaultFactory(void);
void DDS_ThreadFactoryAdapter_deleteDefaultFactory(DDS_ThreadFactory *factory);
QELOsapiThread *DDS_ThreadFactoryDefault_createThread(void *factoryData, const char *threadName,
                                                      const DDS_ThreadSettings_t *settings,
                                                      QELOsapiThreadOnSpawnedMethod function, void *parameter);
void DDS_ThreadFactoryDefault_deleteThread(void *factoryData, QELOsapiThread *thread);

DDS_ThreadFactoryAdapter *DDS_ThreadFactoryAdapter_fromThreadFactory(const DDS_ThreadFactory *userFactory);
DDS_Boolean DDS_ThreadFactoryAdapter_initialize(DDS_ThreadFactoryAdapter *self,
                                                const DDS_ThreadFactory *userFactory);
void DDS_ThreadFactoryAdapter_delete(DDS_ThreadFactoryAdapter *self);
QELOsapiThread *DDS_ThreadFactoryAdapter_createThread(QELOsapiThreadFactory *platformFactory, const char *name,
                                                      int32_t priority, int32_t options, int32_t stackSize,
                                                      const QELOsapiCpuBitmap *cpuBitmap,
                                                      QELOsapiThreadOnSpawnedMethod function, void *parameter);
void DDS_ThreadFactoryAdapter_deleteThread(QELOsapiThreadFactory *platformFactory, QELOsapiThread *thread);

#endif
