#ifndef QEL_PRES_READERQUEUE_READERQUEUEINDEXI_H
#define QEL_PRES_READERQUEUE_READERQUEUEINDEXI_H

#include "pres/readerqueue/ReaderQueueIndex.h"

/* Whether each of the three states intersects its mask. */
inline QELBool PRESReaderQueueIndexCondition_accepts(const PRESReaderQueueIndexCondition *condition,
                                                     uint32_t sampleState, uint32_t viewState, uint32_t instanceState)
{
    return ((sampleState & condition->sampleStateMask) != 0 && (viewState & condition->viewStateMask) != 0 &&
            (instanceState & condition->instanceStateMask) != 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

/* A condition's count left zero: it goes to the triggered list, off the untriggered one. */
void PRESReaderQueueIndexCondition_moveToTriggered(PRESReaderQueueIndexCondition *condition);
/* A condition's count reached zero: it goes to the untriggered list, emptied first when handed out. */
void PRESReaderQueueIndexCondition_moveToUntriggered(PRESReaderQueueIndexCondition *condition);

/*
 * Walks the conditions whose range holds a sample key. Conditions are listed
 * from the greatest start key down, so the search lands on the greatest start
 * key not above the sample's, and the walk ends at the first out of range.
 */
struct PRESReaderQueueIndexConditionCursor {
    const PRESReaderQueueIndexSampleKey *key;
    REDASequenceNumber virtualSequenceNumber;
    REDASequenceNumber receptionSequenceNumber;
    const REDASkiplist *conditionList;
    PRESReaderQueueIndexKeyInRangeFunction isKeyInRange;
    REDASkiplistNode *current;
    QELBool exhausted;
};

void PRESReaderQueueIndexConditionCursor_begin(PRESReaderQueueIndexConditionCursor *self,
                                               const PRESReaderQueueIndex *index,
                                               const PRESReaderQueueIndexSampleKey *key);
PRESReaderQueueIndexCondition *PRESReaderQueueIndexConditionCursor_next(PRESReaderQueueIndexConditionCursor *self);

/* A node holding only a key, to search an index's sample list. */
void PRESReaderQueueIndexSampleNode_fill(PRESReaderQueueIndexSampleNode *node, void *sample,
                                         const PRESReaderQueueIndexSampleKey *key);

#endif
