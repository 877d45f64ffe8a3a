#ifndef QEL_PRES_READERQUEUE_GROUPSAMPLELIST_H
#define QEL_PRES_READERQUEUE_GROUPSAMPLELIST_H

#include <stdint.h>

#include "reda/InlineList.h"

/* Sample, view and instance states as the queues keep them. */
#define PRES_READER_QUEUE_SAMPLE_STATE_READ 1
#define PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ 2

/* A sample's place in the list shared by the readers of a subscriber, embedded in the queue's entry. */
struct PRESReaderQueueGroupNode {
    REDAInlineListNode node;
    REDAInlineListNode notReadNode;
    PRESReaderQueueGroupNode *notReadOwner;
    void *queueWords[2];
    const void *runKey; /* the reader queue: consecutive nodes with one key form a run */
    const int32_t *sampleState;
    const int32_t *viewState;
    const int32_t *instanceState;
};

/* Every sample the readers make available, in commit order, with the runs of one reader counted. */
struct PRESReaderQueueEntryList {
    REDAInlineList entries;
    REDAInlineList notReadEntries;
    int32_t runCount;
    REDAInlineList iterators;
};

struct PRESPsReaderQueueGroupSampleIterator {
    REDAInlineListNode node; /* in the list's iterators */
    PRESReaderQueueEntryList *list;
    void *userWord0;
    PRESReaderQueueGroupNode *current; /* null at the end */
    void *userWord1;
};

void PRESReaderQueueEntryList_add(PRESReaderQueueEntryList *self, PRESReaderQueueGroupNode *node);
void PRESReaderQueueEntryList_remove(PRESReaderQueueEntryList *self, PRESReaderQueueGroupNode *node);
/* Takes the node out of the list that holds it, if any, as PRESReaderQueueEntryList_remove does. */
void PRESReaderQueueEntryList_removeNode(PRESReaderQueueGroupNode *node);

/* A zeroed iterator, or null; the caller links it into the list's iterators and sets the list and node. */
PRESPsReaderQueueGroupSampleIterator *PRESPsReaderQueueGroupSampleIterator_new(void);
void PRESPsReaderQueueGroupSampleIterator_next(PRESPsReaderQueueGroupSampleIterator *self, int32_t sampleStateMask,
                                               int32_t viewStateMask, int32_t instanceStateMask);
void PRESPsReaderQueueGroupSampleIterator_findMatching(PRESPsReaderQueueGroupSampleIterator *self,
                                                       int32_t sampleStateMask, int32_t viewStateMask,
                                                       int32_t instanceStateMask);

/*
 * Seeks to the list's first node (its first not-read node when only
 * NOT_READ samples are asked) whose states match the masks; current is null
 * when none does.
 */
void PRESPsReaderQueueGroupSampleIterator_seek(PRESPsReaderQueueGroupSampleIterator *self, int32_t sampleStateMask,
                                               int32_t viewStateMask, int32_t instanceStateMask);
/*
 * The iterator the worker keeps over the list, created and linked into the
 * list's iterators on first use (the worker is only its key); null when it
 * cannot be created.
 */
PRESPsReaderQueueGroupSampleIterator *PRESReaderQueueEntryList_getWorkerIterator(PRESReaderQueueEntryList *self,
                                                                                 void *worker);
/* Frees every iterator of the list: the list is going. */
void PRESReaderQueueEntryList_deleteIterators(PRESReaderQueueEntryList *self);

/* Bit s + 2v + 4n + 12k for each state combination the queue holds samples in; 0 for unknown states. */
uint32_t PRESReaderQueue_getConditionStateMask(int32_t readCount, int32_t notReadCount, int32_t viewState,
                                               int32_t instanceState, int32_t streamKind);

#endif
