#include "dds/sqlfilter/SqlFilterWriter.h"

#include <string.h>

#include "dds/sqlfilter/SqlFilter.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

namespace {

const int32_t KEY_SIZE = 12;

int compareWords(const unsigned char *left, const unsigned char *right, int words)
{
    for (int i = 0; i < words; ++i) {
        uint32_t a = 0;
        uint32_t b = 0;
        memcpy(&a, left + 4 * i, 4);
        memcpy(&b, right + 4 * i, 4);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return 0;
}

/* The 12-byte key of a cookie: its value, cut or zero-filled to 12 bytes. */
void cookieKey(const DDS_Cookie_t *cookie, unsigned char *key)
{
    memset(key, 0, KEY_SIZE);
    if (cookie == nullptr || cookie->value.contiguous_buffer == nullptr) {
        return;
    }
    uint32_t length = cookie->value.length < (uint32_t)KEY_SIZE ? cookie->value.length : (uint32_t)KEY_SIZE;
    memcpy(key, cookie->value.contiguous_buffer, length);
}

void removeFromPassing(DDS_SqlFilterReaderEntry *entry)
{
    DDS_SqlFilterPassingList *list = entry->owner;
    if (list == nullptr) {
        return;
    }
    (entry->previous != nullptr ? entry->previous->next : list->head) = entry->next;
    (entry->next != nullptr ? entry->next->previous : list->tail) = entry->previous;
    list->count--;
    entry->owner = nullptr;
    entry->previous = nullptr;
    entry->next = nullptr;
}

void appendToPassing(DDS_SqlFilterPassingList *list, DDS_SqlFilterReaderEntry *entry)
{
    entry->owner = list;
    entry->previous = list->tail;
    entry->next = nullptr;
    (list->tail != nullptr ? list->tail->next : list->head) = entry;
    list->tail = entry;
    list->count++;
}

void emptyPassing(DDS_SqlFilterPassingList *list)
{
    while (list->head != nullptr) {
        removeFromPassing(list->head);
    }
}

void removeFromLru(DDS_SqlFilterGuidCacheEntry *entry)
{
    DDS_SqlFilterLruList *list = entry->owner;
    if (list == nullptr) {
        return;
    }
    (entry->previous != nullptr ? entry->previous->next : list->head) = entry->next;
    (entry->next != nullptr ? entry->next->previous : list->tail) = entry->previous;
    list->count--;
    entry->owner = nullptr;
    entry->previous = nullptr;
    entry->next = nullptr;
}

void pushLru(DDS_SqlFilterLruList *list, DDS_SqlFilterGuidCacheEntry *entry)
{
    entry->owner = list;
    entry->previous = nullptr;
    entry->next = list->head;
    (list->head != nullptr ? list->head->previous : list->tail) = entry;
    list->head = entry;
    list->count++;
}

REDAFastBufferPool *newPool(int32_t size, const DDS_SqlFilterWriterSettings &settings)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = settings.initialCount > 0 ? settings.initialCount : 1;
    property.growth.maximal = settings.maximumCount;
    property.growth.increment = settings.increment;
    return REDAFastBufferPool_new(size, 8, &property);
}

void releaseProgram(DDS_SqlFilterProgram *program)
{
    DDS_SqlFilter_finalize(nullptr, program);
}

void freeTypeSupport(DDS_SqlTypePlugin *typeSupport)
{
    if (typeSupport == nullptr) {
        return;
    }
    if (typeSupport->unionMap != nullptr) {
        DDS_SqlTypeSupportGlobalUnionMap_delete(typeSupport->unionMap);
        typeSupport->unionMap = nullptr;
    }
    DDS_SqlTypeSupport_finalize(typeSupport);
    QELOsapiHeap_freeStructure(typeSupport);
}

/* The writer's own deserialization support, from the first reader's TypeCode. */
bool buildTypeSupport(DDS_SqlFilterWriterFilterData *self, const DDS_SqlFilterGeneratorQos *qos,
                      const DDS_TypeCode *typeCode)
{
    const char *const METHOD = "DDS_SqlFilter_writerCompile";
    DDS_SqlTypeSupportGlobalUnionMap *map = DDS_SqlTypeSupportGlobalUnionMap_new();
    if (map == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, "global_map");
        return false;
    }
    DDS_SqlTypePlugin *typeSupport = nullptr;
    if (QELOsapiHeap_allocateStructure(&typeSupport, DDS_SqlTypePlugin) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, "sql type plugin");
        DDS_SqlTypeSupportGlobalUnionMap_delete(map);
        return false;
    }
    DDS_TypeCode *sampleTypeCode =
        DDS_SqlFilter_createFilterSampleTypecode(typeCode, DDS_SqlTypeSupport_g_pluginDeserialization ? 0 : 2);
    DDS_SqlTypeSupportAlignmentSettings alignments;
    memcpy(alignments.alignments, qos->alignments, sizeof(alignments.alignments));
    DDS_SqlTypeSupport_DynamicType *dynamicType =
        sampleTypeCode != nullptr ? DDS_SqlTypeSupport_create_dynamic_type(sampleTypeCode, &alignments, map, 0)
                                  : nullptr;
    bool ok = false;
    if (sampleTypeCode == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_GET_FAILURE_s, "filter sample typeCode");
    } else if (dynamicType == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, "dynamic type");
    } else if (!DDS_SqlTypeSupport_initialize(typeSupport, map, dynamicType, qos->minimumBufferSize, qos->trimToSize,
                                              sampleTypeCode)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, "dynamic type plugin");
    } else {
        ok = true;
    }
    if (dynamicType != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_type(dynamicType);
    }
    if (ok) {
        if (typeSupport->filterSampleTypeCode != nullptr) {
            sampleTypeCode = nullptr;
        }
        self->typeSupport = typeSupport;
    } else {
        typeSupport->unionMap = map;
        freeTypeSupport(typeSupport);
    }
    if (sampleTypeCode != nullptr) {
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), sampleTypeCode, nullptr);
    }
    return ok;
}

DDS_SqlFilterReaderEntry *findReader(DDS_SqlFilterWriterFilterData *self, const DDS_Cookie_t *cookie,
                                     REDASkiplistNode **node)
{
    unsigned char key[KEY_SIZE];
    cookieKey(cookie, key);
    DDS_SqlFilterReaderEntry probe;
    memset(&probe, 0, sizeof(probe));
    DDS_OctetSeq_initialize(&probe.cookie.value);
    DDS_OctetSeq_loan_contiguous(&probe.cookie.value, key, KEY_SIZE, KEY_SIZE);
    REDASkiplistNode *found = REDASkiplist_findNode(&self->readers, &probe);
    DDS_OctetSeq_unloan(&probe.cookie.value);
    if (node != nullptr) {
        *node = found;
    }
    return found != nullptr ? static_cast<DDS_SqlFilterReaderEntry *>(found->userData) : nullptr;
}

void releaseReader(DDS_SqlFilterWriterFilterData *self, DDS_SqlFilterReaderEntry *entry)
{
    releaseProgram(entry->program);
    entry->program = nullptr;
    removeFromPassing(entry);
    unsigned char *key = entry->cookie.value.contiguous_buffer;
    DDS_OctetSeq_unloan(&entry->cookie.value);
    if (key != nullptr) {
        REDAFastBufferPool_returnBuffer(self->cookiePool, key);
    }
    REDAFastBufferPool_returnBuffer(self->readerPool, entry);
}

/* Fills a cache entry's passing list; false on failure. */
void fillEntry(DDS_SqlFilterWriterFilterData *self, DDS_SqlFilterGuidCacheEntry *entry, const void *sample,
               const DDS_FilterSampleInfo *sampleInfo)
{
    emptyPassing(&entry->passing);
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->readers); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        DDS_SqlFilterReaderEntry *reader = static_cast<DDS_SqlFilterReaderEntry *>(node->userData);
        if (!DDS_SqlFilter_evaluate(nullptr, reader->program, sample, sampleInfo)) {
            continue;
        }
        if (reader->owner != nullptr) {
            /* Passed by another GUID too: that entry recomputes its list when next asked. */
            DDS_SqlFilterGuidCacheEntry *other = reinterpret_cast<DDS_SqlFilterGuidCacheEntry *>(
                reinterpret_cast<char *>(reader->owner) - offsetof(DDS_SqlFilterGuidCacheEntry, passing));
            other->generation = self->generation - 1;
            removeFromPassing(reader);
        }
        appendToPassing(&entry->passing, reader);
    }
    entry->generation = self->generation;
}

const unsigned char *guidOf(int32_t tag, const DDS_FilterSampleInfo *info)
{
    switch (tag) {
    case DDS_SQLFILTER_GUID_WRITER:
        return info->related_sample_writer_guid;
    case DDS_SQLFILTER_GUID_SOURCE:
        return info->related_source_guid;
    case DDS_SQLFILTER_GUID_READER:
        return info->related_reader_guid;
    default:
        return nullptr;
    }
}

} // namespace

int DDS_SqlFilter_compareReaderEntries(const void *left, const void *right)
{
    unsigned char a[KEY_SIZE];
    unsigned char b[KEY_SIZE];
    cookieKey(&static_cast<const DDS_SqlFilterReaderEntry *>(left)->cookie, a);
    cookieKey(&static_cast<const DDS_SqlFilterReaderEntry *>(right)->cookie, b);
    return compareWords(a, b, 3);
}

int DDS_SqlFilter_compareCacheEntries(const void *left, const void *right)
{
    return compareWords(static_cast<const DDS_SqlFilterGuidCacheEntry *>(left)->guid,
                        static_cast<const DDS_SqlFilterGuidCacheEntry *>(right)->guid, 4);
}

void DDS_SqlTypeSupport_initializeReaderKey(DDS_SqlFilterReaderEntry *entry, unsigned char *keyArea)
{
    if (entry == nullptr) {
        return;
    }
    entry->owner = nullptr;
    entry->previous = nullptr;
    entry->next = nullptr;
    entry->program = nullptr;
    DDS_Cookie_t_initialize(&entry->cookie);
    DDS_OctetSeq_loan_contiguous(&entry->cookie.value, keyArea, KEY_SIZE, KEY_SIZE);
    entry->cookieReference = &entry->cookie;
}

void DDS_SqlTypeSupport_initializeGuidEntry(DDS_SqlFilterGuidCacheEntry *entry)
{
    if (entry == nullptr) {
        return;
    }
    entry->owner = nullptr;
    entry->previous = nullptr;
    entry->next = nullptr;
    memset(entry->guid, 0, sizeof(entry->guid));
    memset(&entry->passing, 0, sizeof(entry->passing));
    entry->generation = 0;
}

DDS_ReturnCode_t DDS_SqlFilter_writerAttach(void *, void **writerFilterData,
                                            const DDS_SqlFilterWriterSettings *settings)
{
    const char *const METHOD = "DDS_SqlFilter_writerAttach";
    if (writerFilterData == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    *writerFilterData = nullptr;
    DDS_SqlFilterWriterSettings limits = DDS_SQLFILTER_WRITER_SETTINGS_DEFAULT;
    if (settings != nullptr) {
        limits = *settings;
    }
    if (limits.cap != -1 && (limits.maximumCount == -1 || limits.maximumCount > limits.cap)) {
        limits.maximumCount = limits.cap;
        if (limits.initialCount >= limits.cap) {
            limits.initialCount = limits.cap;
        }
    }
    DDS_SqlFilterWriterFilterData *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, DDS_SqlFilterWriterFilterData) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s,
                      "ERROR: Out of resources for writer_filter_data");
        return DDS_RETCODE_ERROR;
    }
    DDS_CookieSeq_initialize(&self->passedReaders);
    bool ok = DDS_CookieSeq_loan_discontiguous(&self->passedReaders, self->builtinArray, 0, 2) != 0;
    if (!ok) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_FAILURE_s, "loan");
    }
    self->lentArray = self->builtinArray;
    const char *failed = nullptr;
    if (ok && (self->readerPool = newPool((int32_t)sizeof(DDS_SqlFilterReaderEntry), limits)) == nullptr) {
        failed = "reader data pool";
    } else if (ok && (self->cachePool = newPool((int32_t)sizeof(DDS_SqlFilterGuidCacheEntry), limits)) == nullptr) {
        failed = "virtualGuid entry pool";
    } else if (ok && (self->cookiePool = newPool(KEY_SIZE, limits)) == nullptr) {
        failed = "cookie data pool";
    } else if (ok) {
        int32_t count = limits.maximumCount > 0 ? limits.maximumCount : 1024;
        uint8_t level = REDASkiplist_getLevelFromCount(count);
        self->allocatorReady = REDASkiplist_newDefaultAllocator(&self->nodeAllocator, level, 2) ? 1 : 0;
        self->readersReady =
            self->allocatorReady &&
            REDASkiplist_init(&self->readers, &self->nodeAllocator, DDS_SqlFilter_compareReaderEntries, nullptr, 0, 0);
        self->cacheReady = self->readersReady && REDASkiplist_init(&self->cache, &self->nodeAllocator,
                                                                   DDS_SqlFilter_compareCacheEntries, nullptr, 0, 0);
        if (!self->cacheReady) {
            failed = "skip list description";
        }
    }
    if (failed != nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s, failed);
        ok = false;
    }
    if (!ok) {
        DDS_SqlFilter_writerDetach(nullptr, self);
        return DDS_RETCODE_ERROR;
    }
    *writerFilterData = self;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SqlFilter_writerCompile(void *filterData, void *writerFilterData,
                                             DDS_SqlFilterWriterCompileResult *result, const char *expression,
                                             const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                             const char *typeClassName, const DDS_Cookie_t *cookie)
{
    const char *const METHOD = "DDS_SqlFilter_writerCompile";
    DDS_SqlFilterWriterFilterData *self = static_cast<DDS_SqlFilterWriterFilterData *>(writerFilterData);
    const DDS_SqlFilterGeneratorQos *qos = static_cast<const DDS_SqlFilterGeneratorQos *>(filterData);
    DDS_SqlFilterWriterCompileResult ignored;
    if (result == nullptr) {
        result = &ignored;
    }
    result->key_only = 0;
    result->filter_optimization = 0;
    if (self == nullptr || qos == nullptr) {
        return DDS_RETCODE_OK;
    }
    void *compiled = nullptr;
    DDS_ReturnCode_t code =
        DDS_SqlFilter_compile(filterData, &compiled, expression, parameters, typeCode, typeClassName, nullptr,
                              DDS_SqlTypeSupport_g_pluginDeserialization ? 0 : 2);
    DDS_SqlFilterProgram *program = static_cast<DDS_SqlFilterProgram *>(compiled);
    DDS_SqlFilterReaderEntry *entry = findReader(self, cookie, nullptr);
    if (code != DDS_RETCODE_OK || program == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s, "SQL compiler failed");
        /* The reader's old filter no longer stands for what it asked: forget it. */
        if (entry != nullptr) {
            DDS_SqlFilter_writerFinalize(filterData, writerFilterData, cookie);
        }
        return DDS_RETCODE_OK;
    }
    result->key_only = program->keyOnly;
    result->filter_optimization = program->guidOnly && program->guidTag != 0;
    if (result->filter_optimization) {
        if (self->guidTag == 0) {
            self->guidTag = program->guidTag;
        } else if (program->guidTag != self->guidTag) {
            result->filter_optimization = 0;
        }
    }
    if (result->filter_optimization && self->typeSupport == nullptr && qos->buildDeserializationSupport &&
        !buildTypeSupport(self, qos, typeCode)) {
        releaseProgram(program);
        result->filter_optimization = 0;
        return DDS_RETCODE_OK;
    }
    if (!result->filter_optimization) {
        releaseProgram(program);
        if (entry != nullptr) {
            DDS_SqlFilter_writerFinalize(filterData, writerFilterData, cookie);
        }
        return DDS_RETCODE_OK;
    }
    if (entry == nullptr) {
        entry = static_cast<DDS_SqlFilterReaderEntry *>(REDAFastBufferPool_getBuffer(self->readerPool, -1));
        unsigned char *key = static_cast<unsigned char *>(REDAFastBufferPool_getBuffer(self->cookiePool, -1));
        bool inserted = false;
        if (entry != nullptr && key != nullptr) {
            cookieKey(cookie, key);
            DDS_SqlTypeSupport_initializeReaderKey(entry, key);
            QELBool existed = QEL_FALSE;
            inserted = REDASkiplist_assertNodeEA(&self->readers, &existed, entry, 0, 0) != nullptr && !existed;
        }
        if (!inserted) {
            if (entry != nullptr) {
                if (entry->cookie.value.contiguous_buffer != nullptr) {
                    DDS_OctetSeq_unloan(&entry->cookie.value);
                }
                REDAFastBufferPool_returnBuffer(self->readerPool, entry);
            }
            if (key != nullptr) {
                REDAFastBufferPool_returnBuffer(self->cookiePool, key);
            }
            releaseProgram(program);
            result->filter_optimization = 0;
            return DDS_RETCODE_OK;
        }
    } else {
        releaseProgram(entry->program);
    }
    entry->program = program;
    self->generation++;
    removeFromPassing(entry);
    return DDS_RETCODE_OK;
}

DDS_CookieSeq *DDS_SqlFilter_writerEvaluate(void *, void *writerFilterData, const void *sample,
                                            const DDS_FilterSampleInfo *sampleInfo)
{
    const char *const METHOD = "DDS_SqlFilter_writerEvaluate";
    DDS_SqlFilterWriterFilterData *self = static_cast<DDS_SqlFilterWriterFilterData *>(writerFilterData);
    if (self == nullptr) {
        return nullptr;
    }
    DDS_CookieSeq_set_length(&self->passedReaders, 0);
    const unsigned char *guid = sampleInfo != nullptr ? guidOf(self->guidTag, sampleInfo) : nullptr;
    if (guid == nullptr) {
        return &self->passedReaders;
    }
    DDS_SqlFilterGuidCacheEntry probe;
    memcpy(probe.guid, guid, sizeof(probe.guid));
    REDASkiplistNode *node = REDASkiplist_findNode(&self->cache, &probe);
    DDS_SqlFilterGuidCacheEntry *entry =
        node != nullptr ? static_cast<DDS_SqlFilterGuidCacheEntry *>(node->userData) : nullptr;
    if (entry == nullptr) {
        entry = static_cast<DDS_SqlFilterGuidCacheEntry *>(REDAFastBufferPool_getBuffer(self->cachePool, -1));
        if (entry == nullptr && self->lru.tail != nullptr) {
            entry = self->lru.tail;
            removeFromLru(entry);
            emptyPassing(&entry->passing);
            REDASkiplistNode *old = REDASkiplist_removeNodeEA(&self->cache, entry);
            if (old != nullptr) {
                REDASkiplist_deleteNode(&self->cache, old);
            }
        }
        if (entry == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_ADD_FAILURE_s, "cache entry");
            return nullptr;
        }
        DDS_SqlTypeSupport_initializeGuidEntry(entry);
        memcpy(entry->guid, guid, sizeof(entry->guid));
        QELBool existed = QEL_FALSE;
        if (REDASkiplist_assertNodeEA(&self->cache, &existed, entry, 0, 0) == nullptr || existed) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_ADD_FAILURE_s, "cache entry");
            REDAFastBufferPool_returnBuffer(self->cachePool, entry);
            return nullptr;
        }
        pushLru(&self->lru, entry);
        fillEntry(self, entry, sample, sampleInfo);
    } else {
        removeFromLru(entry);
        pushLru(&self->lru, entry);
        if (entry->generation != self->generation) {
            fillEntry(self, entry, sample, sampleInfo);
        }
    }
    int32_t n = entry->passing.count;
    if (n == 0) {
        return &self->passedReaders;
    }
    if ((int32_t)self->passedReaders.maximum < n) {
        DDS_Cookie_t **array = nullptr;
        if (QELOsapiHeap_allocateArray(&array, n, DDS_Cookie_t *) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s,
                          "allocate passed readers array");
            return nullptr;
        }
        if (!DDS_CookieSeq_unloan(&self->passedReaders)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_FAILURE_s, "unloan");
            QELOsapiHeap_freeArray(array);
            return nullptr;
        }
        if (self->heapArray != nullptr) {
            QELOsapiHeap_freeArray(self->heapArray);
        }
        self->heapArray = array;
        self->lentArray = array;
        if (!DDS_CookieSeq_loan_discontiguous(&self->passedReaders, array, 0, n)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_SQLFILTER_COMPILE_LOG_FAILURE_s, "loan");
            return nullptr;
        }
    }
    int32_t i = 0;
    for (DDS_SqlFilterReaderEntry *reader = entry->passing.tail; reader != nullptr; reader = reader->previous) {
        self->lentArray[i++] = reader->cookieReference;
    }
    DDS_CookieSeq_set_length(&self->passedReaders, n);
    return &self->passedReaders;
}

DDS_CookieSeq *DDS_SqlFilter_writerEvaluateOnSerialized(void *filterData, void *writerFilterData, QELCdrStream *,
                                                        const DDS_FilterSampleInfo *sampleInfo)
{
    DDS_SqlFilterWriterFilterData *self = static_cast<DDS_SqlFilterWriterFilterData *>(writerFilterData);
    if (self == nullptr) {
        return nullptr;
    }
    if (self->typeSupport == nullptr) {
        /*
         * No reader has a GUID-only filter yet: none passes through the writer's cache, as on an application
         * sample. A failure here would leave every reader of the writer to filter for itself.
         */
        return self->guidTag == 0 ? DDS_SqlFilter_writerEvaluate(filterData, writerFilterData, nullptr, sampleInfo)
                                  : nullptr;
    }
    self->typeSupport->sample = nullptr;
    return DDS_SqlFilter_writerEvaluate(filterData, writerFilterData, nullptr, sampleInfo);
}

void DDS_SqlFilter_writerReturnLoan(void *, void *, DDS_CookieSeq *sequence)
{
    if (sequence != nullptr) {
        DDS_CookieSeq_set_length(sequence, 0);
    }
}

void DDS_SqlFilter_writerFinalize(void *, void *writerFilterData, const DDS_Cookie_t *cookie)
{
    DDS_SqlFilterWriterFilterData *self = static_cast<DDS_SqlFilterWriterFilterData *>(writerFilterData);
    if (self == nullptr) {
        return;
    }
    DDS_SqlFilterReaderEntry *entry = findReader(self, cookie, nullptr);
    if (entry == nullptr) {
        return;
    }
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->readers, entry);
    if (node != nullptr) {
        REDASkiplist_deleteNode(&self->readers, node);
    }
    releaseReader(self, entry);
}

void DDS_SqlFilter_writerDetach(void *, void *writerFilterData)
{
    DDS_SqlFilterWriterFilterData *self = static_cast<DDS_SqlFilterWriterFilterData *>(writerFilterData);
    if (self == nullptr) {
        return;
    }
    freeTypeSupport(self->typeSupport);
    self->typeSupport = nullptr;
    if (self->cacheReady) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->cache); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            DDS_SqlFilterGuidCacheEntry *entry = static_cast<DDS_SqlFilterGuidCacheEntry *>(node->userData);
            emptyPassing(&entry->passing);
            REDAFastBufferPool_returnBuffer(self->cachePool, entry);
        }
        REDASkiplist_finalize(&self->cache);
    }
    if (self->readersReady) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->readers); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            releaseReader(self, static_cast<DDS_SqlFilterReaderEntry *>(node->userData));
        }
        REDASkiplist_finalize(&self->readers);
    }
    DDS_CookieSeq_unloan(&self->passedReaders);
    DDS_CookieSeq_finalize(&self->passedReaders);
    if (self->heapArray != nullptr) {
        QELOsapiHeap_freeArray(self->heapArray);
    }
    if (self->allocatorReady) {
        REDASkiplist_deleteDefaultAllocator(&self->nodeAllocator);
    }
    REDAFastBufferPool *pools[] = {self->readerPool, self->cachePool, self->cookiePool};
    for (REDAFastBufferPool *pool : pools) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    QELOsapiHeap_freeStructure(self);
}
