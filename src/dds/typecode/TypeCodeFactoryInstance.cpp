#include <atomic>
#include <string.h>

#include "dds/typecode/TypeCodeFactory.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Semaphore.h"
#include "reda/FastBufferPool.h"
#include "typeobject/TypeObjectFactory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

static DDS_TypeCodeFactory DDS_TypeCodeFactory_g_instance;
/* Set last by the initialization and read without a lock on the fast path. */
static std::atomic<bool> DDS_TypeCodeFactory_g_initialized{false};
static std::atomic<const DDS_TypeCodeFactoryGlobalsHooks *> DDS_TypeCodeFactory_g_globalsHooks{nullptr};

void DDS_TypeCodeFactory_setGlobalsHooks(const DDS_TypeCodeFactoryGlobalsHooks *hooks)
{
    DDS_TypeCodeFactory_g_globalsHooks.store(hooks, std::memory_order_release);
}

DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_instance(void)
{
    if (DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire)) {
        return &DDS_TypeCodeFactory_g_instance;
    }
    if (QELOsapi_takeGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    DDS_TypeCodeFactory *result = nullptr;
    if (DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire)) {
        result = &DDS_TypeCodeFactory_g_instance;
    } else {
        DDS_TypeCodeFactory_initialize_instance();
        if (!DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "typecode factory");
        } else {
            /* The factory stays made even when the globals refuse it; later calls return it. */
            const DDS_TypeCodeFactoryGlobalsHooks *hooks =
                DDS_TypeCodeFactory_g_globalsHooks.load(std::memory_order_acquire);
            if (hooks != nullptr && hooks->addReference != nullptr && hooks->addReference() != DDS_RETCODE_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant globals");
            } else {
                result = &DDS_TypeCodeFactory_g_instance;
            }
        }
    }
    if (QELOsapi_giveGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return result;
}

/* Undoes a partial initialization: everything made so far, in reverse. */
static void DDS_TypeCodeFactory_releasePartsI(DDS_TypeCodeFactory *self, bool listsMade, bool programsListMade,
                                              bool allocatorMade)
{
    if (programsListMade) {
        REDASkiplist_finalize(&self->tcProgramsList);
    }
    if (listsMade) {
        REDASkiplist_finalize(&self->tcList);
    }
    if (allocatorMade) {
        REDASkiplist_deleteDefaultAllocator(&self->tcListDescription);
    }
    if (self->tcProgramsListPool != nullptr) {
        REDAFastBufferPool_delete(self->tcProgramsListPool);
    }
    if (self->tcListPool != nullptr) {
        REDAFastBufferPool_delete(self->tcListPool);
    }
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
    }
    memset(static_cast<void *>(self), 0, sizeof(*self));
}

void DDS_TypeCodeFactory_initialize_instance(void)
{
    if (DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire)) {
        return;
    }
    DDS_TypeCodeFactory *self = &DDS_TypeCodeFactory_g_instance;
    memset(static_cast<void *>(self), 0, sizeof(*self));
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "mutex");
        DDS_TypeCodeFactory_releasePartsI(self, false, false, false);
        return;
    }
    REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    poolProperty.growth.initial = 2;
    poolProperty.growth.maximal = -1;
    poolProperty.growth.increment = -1;
    self->tcListPool = REDAFastBufferPool_new((int32_t)sizeof(DDS_TypeCodeFactoryTypeCodeData), 4, &poolProperty);
    if (self->tcListPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "tcListPool");
        DDS_TypeCodeFactory_releasePartsI(self, false, false, false);
        return;
    }
    self->tcProgramsListPool =
        REDAFastBufferPool_new((int32_t)sizeof(DDS_TypeCodeFactoryTypeCodeProgramsData), 4, &poolProperty);
    if (self->tcProgramsListPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "tcProgramsListPool");
        DDS_TypeCodeFactory_releasePartsI(self, false, false, false);
        return;
    }
    if (!REDASkiplist_newDefaultAllocator(&self->tcListDescription, REDASkiplist_getLevelFromCount(100), 4)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "tcListDescription");
        DDS_TypeCodeFactory_releasePartsI(self, false, false, false);
        return;
    }
    if (!REDASkiplist_init(&self->tcList, &self->tcListDescription, DDS_TypeCodeFactoryTypeCodeData_compare, nullptr, 0,
                           0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "tcList");
        DDS_TypeCodeFactory_releasePartsI(self, false, false, true);
        return;
    }
    if (!REDASkiplist_init(&self->tcProgramsList, &self->tcListDescription,
                           DDS_TypeCodeFactoryTypeCodeProgramsData_compare, nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "tcProgramsList");
        DDS_TypeCodeFactory_releasePartsI(self, true, false, true);
        return;
    }
    /* Every TypeObject buffer comes from the heap: no limits, no pool. */
    self->typeObjectFactory = QELCdrTypeObjectFactory_new(-1, -1, 0, 0, nullptr);
    if (self->typeObjectFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "typeObjectFactory");
        DDS_TypeCodeFactory_releasePartsI(self, true, true, true);
        return;
    }
    DDS_TypeCodeFactory_g_initialized.store(true, std::memory_order_release);
}

DDS_Boolean DDS_TypeCodeFactory_is_initialized(void)
{
    return DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_TypeCodeFactory_finalize_instance(void)
{
    if (!DDS_TypeCodeFactory_g_initialized.load(std::memory_order_acquire)) {
        return;
    }
    DDS_TypeCodeFactory *self = &DDS_TypeCodeFactory_g_instance;
    QELCdrTypeObjectFactory_delete(self->typeObjectFactory);
    self->typeObjectFactory = nullptr;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->tcProgramsList); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        DDS_TypeCodeFactoryTypeCodeProgramsData *entry =
            static_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(node->userData);
        DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(entry);
        REDAFastBufferPool_returnBuffer(self->tcProgramsListPool, entry);
    }
    REDASkiplist_finalize(&self->tcProgramsList);
    /* The finalize functions may delete through the factory, which stays usable until the end. */
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->tcList); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        DDS_TypeCodeFactoryTypeCodeData *entry = static_cast<DDS_TypeCodeFactoryTypeCodeData *>(node->userData);
        DDS_TypeCodeFactoryTypeCodeData_finalize(entry);
        REDAFastBufferPool_returnBuffer(self->tcListPool, entry);
    }
    REDASkiplist_finalize(&self->tcList);
    REDASkiplist_deleteDefaultAllocator(&self->tcListDescription);
    REDAFastBufferPool_delete(self->tcProgramsListPool);
    REDAFastBufferPool_delete(self->tcListPool);
    QELOsapiSemaphore_delete(self->mutex);
    memset(static_cast<void *>(self), 0, sizeof(*self));
    DDS_TypeCodeFactory_g_initialized.store(false, std::memory_order_release);
}
