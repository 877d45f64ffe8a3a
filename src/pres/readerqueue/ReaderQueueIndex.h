#ifndef QEL_PRES_READERQUEUE_READERQUEUEINDEX_H
#define QEL_PRES_READERQUEUE_READERQUEUEINDEX_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "osapi/Types.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"

/*
 * Sample indexes of a reader queue: each index keeps every sample of its
 * queue in its own order and counts, per index condition, the samples in the
 * condition's range whose states the condition accepts. A condition whose
 * count leaves zero goes to the triggered list, one that returns to zero to
 * the untriggered list, so the reader triggers conditions without scanning
 * samples. Everything runs inside the reader's exclusive area.
 */

struct PRESReaderQueueIndex;
struct PRESReaderQueueIndexSampleNode;

struct PRESReaderQueueIndexManagerProperty {
    int32_t indexGrowthInitial;
    int32_t indexGrowthMaximal; /* -1: unlimited */
    int32_t indexGrowthIncrement;
    int32_t expectedSampleCount; /* -1: the highest skiplist level */
    int32_t expectedIndexCount;
    int32_t expectedIndexConditionCount;
};

/* What a sample is indexed by; the three GUIDs at the end travel with it but are never compared. */
struct PRESReaderQueueIndexSampleKey {
    uint32_t sampleState; /* 1 read, 2 not read */
    uint32_t viewState;
    uint32_t instanceState;
    REDASequenceNumber publicationSequenceNumber;
    REDASequenceNumber receptionSequenceNumber;
    MIGRtpsGuid virtualWriterGuid;
    REDASequenceNumber virtualSequenceNumber;
    MIGRtpsGuid originalVirtualWriterGuid;
    REDASequenceNumber originalVirtualSequenceNumber;
    MIGRtpsGuid relatedOriginalVirtualWriterGuid;
    REDASequenceNumber relatedOriginalVirtualSequenceNumber;
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid sourceGuid;
};

/* Copies the indexed fields (sampleState to relatedOriginalVirtualSequenceNumber) only. */
void PRESReaderQueueIndexSampleKey_copy(PRESReaderQueueIndexSampleKey *destination,
                                        const PRESReaderQueueIndexSampleKey *source);

struct PRESReaderQueueIndexSampleNode {
    void *sample;
    PRESReaderQueueIndexSampleKey key; /* its states: those the sample was last counted under */
    REDASequenceNumber receptionSequenceNumber;
    REDASequenceNumber virtualSequenceNumber;
};

/*
 * An index's order over sample keys, and whether a sample key lies in
 * the range that starts at a condition's key (0 inside, non-zero beyond).
 * Ranges are key prefixes: the samples of one range are contiguous in the
 * index's order.
 */
typedef int (*PRESReaderQueueIndexCompareFunction)(const PRESReaderQueueIndexSampleKey *left,
                                                   const PRESReaderQueueIndexSampleKey *right);
typedef int (*PRESReaderQueueIndexKeyInRangeFunction)(const PRESReaderQueueIndexSampleKey *conditionKey,
                                                      const PRESReaderQueueIndexSampleKey *sampleKey);

#define PRES_READER_QUEUE_INDEX_NAME_LENGTH 256

struct PRESReaderQueueIndexManager {
    PRESReaderQueueIndexManagerProperty property;
    REDASkiplistDescription indexListDescription;
    REDASkiplist indexList;
    REDASkiplistDescription sampleListDescription;
    REDASkiplistDescription indexConditionListDescription;
    REDAFastBufferPool *indexPool;
    REDAInlineList triggeredConditionList;
    REDAInlineList untriggeredConditionList;
    QELBool untriggeredListHandedOut;
    /* What creation made, so a partial manager is undone exactly. */
    QELBool sampleListDescriptionCreated;
    QELBool indexConditionListDescriptionCreated;
    QELBool indexListDescriptionCreated;
    QELBool indexListInitialized;
};

struct PRESReaderQueueIndex {
    char name[PRES_READER_QUEUE_INDEX_NAME_LENGTH];
    REDASkiplist sampleList;
    REDASkiplist conditionList;
    REDAFastBufferPool *sampleNodePool;
    REDAFastBufferPool *conditionNodePool;
    PRESReaderQueueIndexKeyInRangeFunction isKeyInRange;
    REDAInlineList *triggeredList;
    REDAInlineList *untriggeredList;
    QELBool *untriggeredFlag;
    PRESReaderQueueIndexCompareFunction compare;
    PRESReaderQueueIndexManager *manager;
};

/* The list node of a condition, naming the condition it belongs to. */
struct PRESReaderQueueIndexConditionNode {
    REDAInlineListNode node;
    struct PRESReaderQueueIndexCondition *condition;
};

struct PRESReaderQueueIndexCondition {
    PRESReaderQueueIndexConditionNode *listNode;
    PRESReaderQueueIndex *index;
    PRESReaderQueueIndexSampleKey startKey;
    uint32_t sampleStateMask;
    uint32_t viewStateMask;
    uint32_t instanceStateMask;
    int32_t matchCount;
    /* The application's condition whose trigger follows the count (null: none), and its pending mark. */
    struct PRESCondition *triggerCondition;
    QELBool triggerPending;
};

struct PRESReaderQueueSampleArrayIterator {
    void **items;
    int32_t nextIndex;
    int32_t count;
};

PRESReaderQueueIndexManager *PRESReaderQueueIndexManager_new(const PRESReaderQueueIndexManagerProperty *property);
void PRESReaderQueueIndexManager_delete(PRESReaderQueueIndexManager *self);

/*
 * Creates an empty index under a name no other index has (at most 255
 * characters); null on failure. Samples already in the queue are not added.
 */
PRESReaderQueueIndex *PRESReaderQueueIndexManager_createIndex(PRESReaderQueueIndexManager *self, const char *name,
                                                              PRESReaderQueueIndexCompareFunction compare,
                                                              PRESReaderQueueIndexKeyInRangeFunction isKeyInRange);
PRESReaderQueueIndex *PRESReaderQueueIndexManager_findIndex(const PRESReaderQueueIndexManager *self, const char *name);
/* A condition over the range starting at the key, counting the samples already in the index. */
PRESReaderQueueIndexCondition *PRESReaderQueueIndex_createCondition(PRESReaderQueueIndex *self,
                                                                    const PRESReaderQueueIndexSampleKey *startKey,
                                                                    uint32_t sampleStateMask, uint32_t viewStateMask,
                                                                    uint32_t instanceStateMask);
/* Unlinks the condition from either list and frees it. */
void PRESReaderQueueIndex_deleteCondition(PRESReaderQueueIndex *self, PRESReaderQueueIndexCondition *condition);

QELBool PRESReaderQueueIndexManager_addSample(PRESReaderQueueIndexManager *self, void *sample,
                                              const PRESReaderQueueIndexSampleKey *key);
QELBool PRESReaderQueueIndexManager_removeSample(PRESReaderQueueIndexManager *self,
                                                 const PRESReaderQueueIndexSampleKey *key);
QELBool PRESReaderQueueIndexManager_updateSample(PRESReaderQueueIndexManager *self,
                                                 const PRESReaderQueueIndexSampleKey *key);
/*
 * Hands out the lists of conditions to set and to clear. The list to clear is
 * emptied by the next call, unless a condition returns to zero before it.
 */
void PRESReaderQueueIndexManager_getIndexConditionLists(PRESReaderQueueIndexManager *self, REDAInlineList **triggered,
                                                        REDAInlineList **untriggered);
QELBool PRESReaderQueueIndex_addSample(PRESReaderQueueIndex *self, void *sample,
                                       const PRESReaderQueueIndexSampleKey *key);
void PRESReaderQueueIndexCondition_getSamples(const PRESReaderQueueIndexCondition *self, void **samples, int32_t *count,
                                              int32_t maximumCount);

void PRESReaderQueueSampleArrayIterator_initialize(PRESReaderQueueSampleArrayIterator *self, void **items,
                                                   int32_t count);
void *PRESReaderQueueSampleArrayIterator_next(PRESReaderQueueSampleArrayIterator *self);

#endif
