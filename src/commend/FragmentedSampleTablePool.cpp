#include <string.h>

#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTableI.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_FRAGMENTED_SAMPLE_TABLE);

COMMENDFragmentedSampleTableActivity::COMMENDFragmentedSampleTableActivity(
    const COMMENDFragmentedSampleTableResourcePool *pool)
{
    static_assert(sizeof(saveArea) / sizeof(saveArea[0]) == QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS,
                  "save area matches the heap's");
    QELOsapiHeap_enterActivityContext(saveArea, pool, pool->property.name);
}

COMMENDFragmentedSampleTableActivity::~COMMENDFragmentedSampleTableActivity()
{
    QELOsapiHeap_leaveActivityContext(saveArea);
}

namespace {

void deletePools(COMMENDFragmentedSampleTableResourcePool *self)
{
    if (self->sampleInfoNodePool != nullptr) {
        REDAFastBufferPool_delete(self->sampleInfoNodePool);
    }
    if (self->bitmapNodePool != nullptr) {
        REDAFastBufferPool_delete(self->bitmapNodePool);
    }
    if (self->sampleDataPool != nullptr && !self->dataPoolGiven) {
        REDAFastBufferPool_delete(self->sampleDataPool);
    }
    if (self->sampleParamsPool != nullptr) {
        REDAFastBufferPool_delete(self->sampleParamsPool);
    }
    if (self->property.name != nullptr) {
        QELOsapiHeap_freeString((char *)self->property.name);
    }
    QELOsapiHeap_freeStructure(self);
}

REDAFastBufferPoolProperty growth(int32_t initial, int32_t maximal)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initial < 1 ? 1 : initial;
    property.growth.maximal = maximal;
    property.growth.increment = -1;
    return property;
}

QELBool createPools(COMMENDFragmentedSampleTableResourcePool *self,
                    const COMMENDFragmentedSampleTableResourcePoolProperty *property,
                    REDAFastBufferPool *sampleDataPool);

} // namespace

COMMENDFragmentedSampleTableResourcePool *COMMENDFragmentedSampleTableResourcePool_new(
    const COMMENDFragmentedSampleTableResourcePoolProperty *property, REDAFastBufferPool *sampleDataPool)
{
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDFragmentedSampleTableResourcePool *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct COMMENDFragmentedSampleTableResourcePool);
    if (self == nullptr) {
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->property = *property;
    const char *name = property->name != nullptr ? property->name : "unknown";
    char *nameCopy = nullptr;
    QELOsapiHeap_allocateString(&nameCopy, strlen(name));
    self->property.name = nameCopy;
    if (nameCopy == nullptr) {
        deletePools(self);
        return nullptr;
    }
    memcpy(nameCopy, name, strlen(name) + 1);

    QELBool created;
    {
        COMMENDFragmentedSampleTableActivity activity(self);
        created = createPools(self, property, sampleDataPool);
    }
    if (!created) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "pool");
        deletePools(self);
        return nullptr;
    }
    return self;
}

namespace {

QELBool createPools(COMMENDFragmentedSampleTableResourcePool *self,
                    const COMMENDFragmentedSampleTableResourcePoolProperty *property,
                    REDAFastBufferPool *sampleDataPool)
{
    const int32_t initial = property->initialSamples;
    const int32_t maximal = property->maxSamples;

    REDAFastBufferPoolProperty entries = growth(initial, maximal);
    self->sampleInfoNodePool = REDAFastBufferPool_new((int32_t)sizeof(COMMENDFragmentedSampleEntry), 8, &entries);

    REDAFastBufferPoolProperty nodes;
    if (property->maxFragmentsPerSample < 1) {
        nodes = growth(3 * (initial < 1 ? 1 : initial), -1);
    } else {
        const int64_t perSample = property->maxFragmentsPerSample / COMMEND_FRAGMENTS_PER_BITMAP_NODE + 1;
        const int64_t nodeInitial = (int64_t)(initial < 1 ? 1 : initial) * perSample;
        const int64_t nodeMaximal = maximal < 0 ? -1 : (int64_t)maximal * perSample;
        nodes = growth(nodeInitial > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)nodeInitial,
                       nodeMaximal > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)nodeMaximal);
    }
    self->bitmapNodePool = REDAFastBufferPool_new((int32_t)sizeof(COMMENDFragmentedSampleBitmapNode), 8, &nodes);

    if (sampleDataPool != nullptr) {
        self->sampleDataPool = sampleDataPool;
        self->dataPoolGiven = QEL_TRUE;
    } else {
        REDAFastBufferPoolProperty data = growth(initial, maximal);
        data.dynamicAlloc = property->dynamicSampleSize;
        self->sampleDataPool = REDAFastBufferPool_new(property->maxSampleSize < 1 ? 1 : property->maxSampleSize, 8,
                                                      &data);
    }
    if (property->sampleParamsSize != -1) {
        REDAFastBufferPoolProperty params = growth(initial, maximal);
        self->sampleParamsPool =
            REDAFastBufferPool_new(property->sampleParamsSize < 1 ? 1 : property->sampleParamsSize, 8, &params);
    }
    return self->sampleInfoNodePool != nullptr && self->bitmapNodePool != nullptr &&
           self->sampleDataPool != nullptr && (property->sampleParamsSize == -1 || self->sampleParamsPool != nullptr);
}

} // namespace

QELBool COMMENDFragmentedSampleTableResourcePool_delete(COMMENDFragmentedSampleTableResourcePool *self)
{
    if (self == nullptr) {
        return QEL_TRUE;
    }
    if (self->tableCount != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_DELETE_s, "COMMENDFragmentedSampleTableResourcePool");
        return QEL_FALSE;
    }
    if (self->detachedCount > 0) {
        /* A sample still being handed to the reader holds the pool: giving the last one back deletes it. */
        self->orphaned = QEL_TRUE;
        return QEL_TRUE;
    }
    deletePools(self);
    return QEL_TRUE;
}

COMMENDFragmentedSampleTable *COMMENDFragmentedSampleTable_new(COMMENDFragmentedSampleTableResourcePool *pool)
{
    if (pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return nullptr;
    }
    COMMENDFragmentedSampleTableActivity activity(pool);
    COMMENDFragmentedSampleTable *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct COMMENDFragmentedSampleTable);
    if (self == nullptr) {
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->pool = pool;
    ++pool->tableCount;
    return self;
}

void COMMENDFragmentedSampleTable_delete(COMMENDFragmentedSampleTable *self)
{
    if (self == nullptr) {
        return;
    }
    COMMENDFragmentedSampleTableActivity activity(self->pool);
    while (self->sampleFirst != nullptr) {
        COMMENDFragmentedSampleTable_removeEntry(self, self->sampleFirst, QEL_TRUE);
    }
    --self->pool->tableCount;
    QELOsapiHeap_freeStructure(self);
}
