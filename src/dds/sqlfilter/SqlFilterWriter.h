#ifndef QEL_DDS_SQLFILTER_SQLFILTERWRITER_H
#define QEL_DDS_SQLFILTER_SQLFILTERWRITER_H

#include "dds/infrastructure/Cookie.h"
#include "dds/sqlfilter/SqlFilterProgram.h"
#include "reda/Skiplist.h"

struct REDAFastBufferPool;
struct QELCdrStream;

/*
 * Writer-side filtering for GUID-only reader filters: one entry per reader
 * and, per GUID value met in samples, the cached list of readers it passes.
 */
struct DDS_SqlFilterReaderEntry;
struct DDS_SqlFilterPassingList {
    DDS_SqlFilterReaderEntry *head;
    DDS_SqlFilterReaderEntry *tail;
    int32_t count;
};

struct DDS_SqlFilterReaderEntry {
    DDS_SqlFilterPassingList *owner; /* null when in no passing list */
    DDS_SqlFilterReaderEntry *previous;
    DDS_SqlFilterReaderEntry *next;
    DDS_Cookie_t *cookieReference;
    DDS_Cookie_t cookie; /* lent the 12-byte value */
    DDS_SqlFilterProgram *program;
};

struct DDS_SqlFilterGuidCacheEntry;
struct DDS_SqlFilterLruList {
    DDS_SqlFilterGuidCacheEntry *head;
    DDS_SqlFilterGuidCacheEntry *tail;
    int32_t count;
};

struct DDS_SqlFilterGuidCacheEntry {
    DDS_SqlFilterLruList *owner;
    DDS_SqlFilterGuidCacheEntry *previous;
    DDS_SqlFilterGuidCacheEntry *next;
    unsigned char guid[16];
    DDS_SqlFilterPassingList passing;
    int32_t generation;
};

struct DDS_SqlFilterWriterFilterData {
    DDS_Cookie_t *builtinArray[2];
    DDS_Cookie_t **lentArray;
    DDS_Cookie_t **heapArray;
    DDS_CookieSeq passedReaders;
    REDASkiplist readers;
    REDASkiplist cache;
    REDASkiplistDescription nodeAllocator;
    REDAFastBufferPool *readerPool;
    REDAFastBufferPool *cachePool;
    REDAFastBufferPool *cookiePool;
    int32_t generation;
    DDS_SqlTypePlugin *typeSupport;
    DDS_SqlFilterLruList lru;
    int32_t guidTag;
    uint8_t readersReady;
    uint8_t cacheReady;
    uint8_t allocatorReady;
};

/* Pool settings of the registry: counts of readers and cached GUIDs (maximum -1 and cap -1: no limit). */
struct DDS_SqlFilterWriterSettings {
    int32_t initialCount;
    int32_t maximumCount;
    int32_t increment;
    int32_t cap;
};
/* One reader and one cached GUID to begin with, growing without limit. */
#define DDS_SQLFILTER_WRITER_SETTINGS_DEFAULT \
    {                                         \
        1, -1, -1, -1                         \
    }

struct DDS_SqlFilterWriterCompileResult {
    DDS_Boolean key_only;
    DDS_Boolean filter_optimization;
};

DDS_ReturnCode_t DDS_SqlFilter_writerAttach(void *filterData, void **writerFilterData,
                                            const DDS_SqlFilterWriterSettings *settings);
DDS_ReturnCode_t DDS_SqlFilter_writerCompile(void *filterData, void *writerFilterData,
                                             DDS_SqlFilterWriterCompileResult *result, const char *expression,
                                             const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                             const char *typeClassName, const DDS_Cookie_t *cookie);
DDS_CookieSeq *DDS_SqlFilter_writerEvaluate(void *filterData, void *writerFilterData, const void *sample,
                                            const DDS_FilterSampleInfo *sampleInfo);
DDS_CookieSeq *DDS_SqlFilter_writerEvaluateOnSerialized(void *filterData, void *writerFilterData, QELCdrStream *stream,
                                                        const DDS_FilterSampleInfo *sampleInfo);
void DDS_SqlFilter_writerReturnLoan(void *filterData, void *writerFilterData, DDS_CookieSeq *sequence);
void DDS_SqlFilter_writerFinalize(void *filterData, void *writerFilterData, const DDS_Cookie_t *cookie);
void DDS_SqlFilter_writerDetach(void *filterData, void *writerFilterData);

int DDS_SqlFilter_compareReaderEntries(const void *left, const void *right);
int DDS_SqlFilter_compareCacheEntries(const void *left, const void *right);

/* Record initializers of the writer's pools; nothing for null. */
void DDS_SqlTypeSupport_initializeReaderKey(DDS_SqlFilterReaderEntry *entry, unsigned char *keyArea);
void DDS_SqlTypeSupport_initializeGuidEntry(DDS_SqlFilterGuidCacheEntry *entry);

#endif
