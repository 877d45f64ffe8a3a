#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/common/TypePluginDefaultI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_TYPE_PLUGIN);

namespace {

/* Buffers of the sample and key pools hold one sample pointer each. */
#define PRES_TYPEPLUGIN_SAMPLE_SLOT_SIZE ((int32_t)sizeof(void *))

bool hasSamplePair(const PRESTypePluginPool *pool)
{
    return (pool->createSampleFnc != nullptr && pool->destroySampleFnc != nullptr) ||
           (pool->createSampleWithParamsFnc != nullptr && pool->destroySampleWithParamsFnc != nullptr);
}

bool hasKeyPair(const PRESTypePluginPool *pool)
{
    return (pool->createKeyFnc != nullptr && pool->destroyKeyFnc != nullptr) ||
           (pool->createKeyWithParamsFnc != nullptr && pool->destroyKeyWithParamsFnc != nullptr);
}

QELBool createSampleInSlot(void *buffer, void *parameter)
{
    const PRESTypePluginPool *pool = (const PRESTypePluginPool *)parameter;
    void **slot = (void **)buffer;
    *slot = nullptr;
    if (pool->createSampleFnc != nullptr && pool->destroySampleFnc != nullptr) {
        *slot = pool->createSampleFnc();
        return *slot != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    return (pool->createSampleWithParamsFnc(slot, pool->createSampleParam) && *slot != nullptr) ? QEL_TRUE : QEL_FALSE;
}

void destroySampleInSlot(void *buffer, void *parameter)
{
    const PRESTypePluginPool *pool = (const PRESTypePluginPool *)parameter;
    void **slot = (void **)buffer;
    if (*slot == nullptr) {
        return;
    }
    if (pool->createSampleFnc != nullptr && pool->destroySampleFnc != nullptr) {
        pool->destroySampleFnc(*slot);
    } else {
        pool->destroySampleWithParamsFnc(slot, pool->destroySampleParam);
    }
    *slot = nullptr;
}

QELBool createKeyInSlot(void *buffer, void *parameter)
{
    const PRESTypePluginPool *pool = (const PRESTypePluginPool *)parameter;
    void **slot = (void **)buffer;
    *slot = nullptr;
    if (pool->createKeyFnc != nullptr && pool->destroyKeyFnc != nullptr) {
        *slot = pool->createKeyFnc();
        return *slot != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    return (pool->createKeyWithParamsFnc(slot, pool->createKeyParam) && *slot != nullptr) ? QEL_TRUE : QEL_FALSE;
}

void destroyKeyInSlot(void *buffer, void *parameter)
{
    const PRESTypePluginPool *pool = (const PRESTypePluginPool *)parameter;
    void **slot = (void **)buffer;
    if (*slot == nullptr) {
        return;
    }
    if (pool->createKeyFnc != nullptr && pool->destroyKeyFnc != nullptr) {
        pool->destroyKeyFnc(*slot);
    } else {
        pool->destroyKeyWithParamsFnc(slot, pool->destroyKeyParam);
    }
    *slot = nullptr;
}

/* A pool of sample slots growing from initial to maximal (negative: unlimited) one by one at most as needed. */
REDAFastBufferPool *newSlotPool(int32_t initial, int32_t maximal, REDAFastBufferPoolBufferInitializeFunction create,
                                REDAFastBufferPoolBufferFinalizeFunction destroy, PRESTypePluginPool *pool)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initial < 1 ? 1 : initial;
    property.growth.maximal = maximal < 0 ? -1 : maximal;
    if (property.growth.maximal >= 0 && property.growth.initial > property.growth.maximal) {
        property.growth.initial = property.growth.maximal;
    }
    property.growth.increment = -1;
    return REDAFastBufferPool_newWithNotification(PRES_TYPEPLUGIN_SAMPLE_SLOT_SIZE, (int32_t)alignof(void *), create,
                                                  pool, destroy, pool, &property);
}

void freeKeyStream(PRESTypePluginDefaultEndpointData *self)
{
    if (self->keyStream.bufferStart != nullptr) {
        QELOsapiHeap_freeBufferAligned(self->keyStream.bufferStart);
    }
    /* Initializing keeps the window: the freed buffer must not be freed again when the endpoint goes. */
    QELCdrStream_setBuffer(&self->keyStream, nullptr, 0);
    QELCdrStream_init(&self->keyStream);
}

void emptyNodeLists(PRESTypePluginPool *pool)
{
    for (REDAInlineList &list : pool->nodeList) {
        REDAInlineListNode *node = REDAInlineList_getFirst(&list);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            REDAInlineList_removeNodeEA(node);
            if (pool->nodePool != nullptr) {
                REDAFastBufferPool_returnBuffer(pool->nodePool, node);
            }
            node = next;
        }
    }
    if (pool->nodePool != nullptr) {
        REDAFastBufferPool_delete(pool->nodePool);
        pool->nodePool = nullptr;
    }
}

PRESTypePluginDefaultEndpointData *newEndpointData(PRESTypePluginDefaultParticipantData *participantData,
                                                   const PRESTypePluginEndpointInfo *endpointInfo,
                                                   const PRESTypePluginPool &functions)
{
    if (endpointInfo == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePluginDefaultEndpointData_new", PRES_LOG_PRECONDITION);
        return nullptr;
    }
    PRESTypePluginDefaultEndpointData *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct PRESTypePluginDefaultEndpointData) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePluginDefaultEndpointData_new", PRES_LOG_NO_HEAP_STRUCTURE_d,
                      (int)sizeof(PRESTypePluginDefaultEndpointData));
        return nullptr;
    }
    QELCdrStream_init(&self->keyStream);
    PRESTypePluginPool *pool = nullptr;
    if (QELOsapiHeap_allocateStructure(&pool, struct PRESTypePluginPool) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePluginDefaultEndpointData_new", PRES_LOG_NO_HEAP_STRUCTURE_d,
                      (int)sizeof(PRESTypePluginPool));
        PRESTypePluginDefaultEndpointData_delete(self);
        return nullptr;
    }
    self->pool = pool;
    pool->createSampleFnc = functions.createSampleFnc;
    pool->destroySampleFnc = functions.destroySampleFnc;
    pool->createKeyFnc = functions.createKeyFnc;
    pool->destroyKeyFnc = functions.destroyKeyFnc;
    pool->createSampleWithParamsFnc = functions.createSampleWithParamsFnc;
    pool->createSampleParam = functions.createSampleParam;
    pool->destroySampleWithParamsFnc = functions.destroySampleWithParamsFnc;
    pool->destroySampleParam = functions.destroySampleParam;
    pool->createKeyWithParamsFnc = functions.createKeyWithParamsFnc;
    pool->createKeyParam = functions.createKeyParam;
    pool->destroyKeyWithParamsFnc = functions.destroyKeyWithParamsFnc;
    pool->destroyKeyParam = functions.destroyKeyParam;
    pool->endpointInfo = *endpointInfo;
    REDAInlineList_init(&pool->nodeList[0]);
    REDAInlineList_init(&pool->nodeList[1]);

    if (endpointInfo->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER && endpointInfo->maxSampleCount != 0 &&
        hasSamplePair(pool)) {
        pool->samplePool = newSlotPool(endpointInfo->initialSampleCount, endpointInfo->maxSampleCount,
                                       createSampleInSlot, destroySampleInSlot, pool);
        if (pool->samplePool == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePluginDefaultEndpointData_new", PRES_LOG_CREATE_s,
                          "sample pool");
            PRESTypePluginDefaultEndpointData_delete(self);
            return nullptr;
        }
    }

    self->participantData = participantData;
    const PRESTypePluginSampleAssignabilityProperty *defaults =
        participantData != nullptr ? &participantData->sampleAssignability : nullptr;
    if (!PRESTypePluginSampleAssignabilityProperty_initialize(defaults, &endpointInfo->property,
                                                              &self->sampleAssignability)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESTypePluginDefaultEndpointData_new", PRES_LOG_INIT_s,
                      "sample assignability property");
        PRESTypePluginDefaultEndpointData_delete(self);
        return nullptr;
    }
    self->forceMd5KeyHash = endpointInfo->forceMd5KeyHash;
    self->typePlugin = endpointInfo->typePlugin;
    self->userData = endpointInfo->endpointUserData;
    self->serializationContext[1] = self;
    return self;
}

} // namespace

PRESTypePluginDefaultEndpointData *PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
    PRESTypePluginDefaultParticipantData *participantData, const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginDefaultCreateSampleFunction createSample, PRESTypePluginDefaultDestroySampleFunction destroySample,
    PRESTypePluginDefaultCreateSampleFunction createKey, PRESTypePluginDefaultDestroySampleFunction destroyKey)
{
    PRESTypePluginPool functions;
    memset(&functions, 0, sizeof(functions));
    functions.createSampleFnc = createSample;
    functions.destroySampleFnc = destroySample;
    functions.createKeyFnc = createKey;
    functions.destroyKeyFnc = destroyKey;
    return newEndpointData(participantData, endpointInfo, functions);
}

PRESTypePluginDefaultEndpointData *PRESTypePluginDefaultEndpointData_newWithSampleFunctionsAndParams(
    PRESTypePluginDefaultParticipantData *participantData, const PRESTypePluginEndpointInfo *endpointInfo,
    PRESTypePluginDefaultCreateSampleWithParamsFunction createSample, void *createSampleParam,
    PRESTypePluginDefaultDestroySampleWithParamsFunction destroySample, void *destroySampleParam,
    PRESTypePluginDefaultCreateSampleWithParamsFunction createKey, void *createKeyParam,
    PRESTypePluginDefaultDestroySampleWithParamsFunction destroyKey, void *destroyKeyParam)
{
    PRESTypePluginPool functions;
    memset(&functions, 0, sizeof(functions));
    functions.createSampleWithParamsFnc = createSample;
    functions.createSampleParam = createSampleParam;
    functions.destroySampleWithParamsFnc = destroySample;
    functions.destroySampleParam = destroySampleParam;
    functions.createKeyWithParamsFnc = createKey;
    functions.createKeyParam = createKeyParam;
    functions.destroyKeyWithParamsFnc = destroyKey;
    functions.destroyKeyParam = destroyKeyParam;
    return newEndpointData(participantData, endpointInfo, functions);
}

QELBool PRESTypePluginDefaultEndpointData_delete(PRESTypePluginDefaultEndpointData *self)
{
    if (self == nullptr) {
        return QEL_FALSE;
    }
    freeKeyStream(self);
    if (self->keyHashSample != nullptr) {
        PRESTypePluginDefaultEndpointData_deleteSample(self, self->keyHashSample);
        self->keyHashSample = nullptr;
    }
    PRESTypePluginPool *pool = self->pool;
    if (pool != nullptr) {
        if (pool->samplePool != nullptr) {
            REDAFastBufferPool_delete(pool->samplePool);
        }
        if (pool->keyPool != nullptr) {
            REDAFastBufferPool_delete(pool->keyPool);
        }
        PRESTypePluginPool_deleteWriterPools(pool);
        emptyNodeLists(pool);
        QELOsapiHeap_freeStructure(pool);
    }
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}

QELBool PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(PRESTypePluginDefaultEndpointData *self,
                                                                  const PRESTypePluginEndpointInfo *endpointInfo,
                                                                  uint32_t serializedKeyMaxSize,
                                                                  uint32_t serializedSampleMaxSize)
{
    self->serializedKeyMaxSize = serializedKeyMaxSize;
    self->serializedSampleMaxSize = serializedSampleMaxSize;
    if (serializedKeyMaxSize == 0u && serializedSampleMaxSize == 0u) {
        return QEL_TRUE;
    }
    uint32_t size = serializedKeyMaxSize > serializedSampleMaxSize ? serializedKeyMaxSize : serializedSampleMaxSize;
    if (endpointInfo != nullptr) {
        const int32_t poolMax =
            PRESTypePlugin_getPoolBufferMaxSize(&endpointInfo->property, endpointInfo->endpointKind);
        if (poolMax > 0) {
            size = (uint32_t)poolMax;
        }
    }
    if (size == 0u) {
        size = 1u;
    }
    if (size > (uint32_t)INT32_MAX) {
        size = (uint32_t)INT32_MAX;
    }
    /* Called again (a second key size): the old buffer and sample go first. */
    freeKeyStream(self);
    if (self->keyHashSample != nullptr) {
        PRESTypePluginDefaultEndpointData_deleteSample(self, self->keyHashSample);
        self->keyHashSample = nullptr;
    }
    char *buffer = nullptr;
    if (QELOsapiHeap_allocateBufferAligned(&buffer, size, 8) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_NO_HEAP_ALIGNED_dd, (int)size, 8);
        return QEL_FALSE;
    }
    QELCdrStream_setBuffer(&self->keyStream, buffer, (int32_t)size);
    /* Key hashes are computed over the big-endian form of the key. */
    QELCdrStream_setEndianness(&self->keyStream, 0u);
    self->keyStream.zeroPadding = QEL_TRUE;
    self->keyHashSample = PRESTypePluginDefaultEndpointData_createSample(self);
    if (self->keyHashSample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "sample");
        freeKeyStream(self);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESTypePluginDefaultEndpointData_createMD5Stream(PRESTypePluginDefaultEndpointData *self,
                                                          uint32_t serializedKeyMaxSize,
                                                          uint32_t serializedSampleMaxSize)
{
    return PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(self, nullptr, serializedKeyMaxSize,
                                                                     serializedSampleMaxSize);
}

void *PRESTypePluginDefaultEndpointData_createSample(PRESTypePluginEndpointData endpointData)
{
    const PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    if (pool->createSampleFnc != nullptr) {
        return pool->createSampleFnc();
    }
    void *sample = nullptr;
    if (pool->createSampleWithParamsFnc != nullptr &&
        pool->createSampleWithParamsFnc(&sample, pool->createSampleParam)) {
        return sample;
    }
    return nullptr;
}

QELBool PRESTypePluginDefaultEndpointData_deleteSample(PRESTypePluginEndpointData endpointData, void *sample)
{
    const PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    if (sample == nullptr) {
        return QEL_TRUE;
    }
    /* The destroy function that matches the create function used. */
    if (pool->createSampleFnc != nullptr) {
        if (pool->destroySampleFnc != nullptr) {
            pool->destroySampleFnc(sample);
        }
    } else if (pool->destroySampleWithParamsFnc != nullptr) {
        pool->destroySampleWithParamsFnc(&sample, pool->destroySampleParam);
    }
    return QEL_TRUE;
}

void *PRESTypePluginDefaultEndpointData_getSample(PRESTypePluginEndpointData endpointData, void **handle)
{
    const PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    void **slot =
        pool->samplePool != nullptr
            ? (void **)REDAFastBufferPool_getBuffer(pool->samplePool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT)
            : nullptr;
    *handle = slot;
    return slot != nullptr ? *slot : nullptr;
}

void PRESTypePluginDefaultEndpointData_returnSample(PRESTypePluginEndpointData endpointData, void * /*sample*/,
                                                    void *handle)
{
    const PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    if (pool->samplePool != nullptr && handle != nullptr) {
        REDAFastBufferPool_returnBuffer(pool->samplePool, handle);
    }
}

void *PRESTypePluginDefaultEndpointData_getKey(PRESTypePluginEndpointData endpointData, void **handle)
{
    PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    *handle = nullptr;
    const PRESTypePluginEndpointInfo *info = &pool->endpointInfo;
    if (pool->keyPool == nullptr && info->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_READER && info->keyed &&
        info->maxInstanceCount != 0 && hasKeyPair(pool)) {
        pool->keyPool =
            newSlotPool(info->initialInstanceCount, info->maxInstanceCount, createKeyInSlot, destroyKeyInSlot, pool);
        if (pool->keyPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "key pool");
            return nullptr;
        }
    }
    if (pool->keyPool == nullptr) {
        return nullptr;
    }
    void **slot = (void **)REDAFastBufferPool_getBuffer(pool->keyPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    *handle = slot;
    return slot != nullptr ? *slot : nullptr;
}

void PRESTypePluginDefaultEndpointData_returnKey(PRESTypePluginEndpointData endpointData, void * /*key*/, void *handle)
{
    const PRESTypePluginPool *pool = ((PRESTypePluginDefaultEndpointData *)endpointData)->pool;
    if (pool->keyPool != nullptr && handle != nullptr) {
        REDAFastBufferPool_returnBuffer(pool->keyPool, handle);
    }
}
