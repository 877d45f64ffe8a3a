#include "pres/psservice/PsWriterTopicQuery.h"

void PRESTopicQueryIterator_stepBack(PRESWriterHistoryQueryIterator *iterator)
{
    REDASequenceNumber &sn = iterator->currentSn;
    if (sn.low == 0) {
        --sn.high;
    }
    --sn.low;
}

REDAInlineListNode *PRESTopicQueryList_moveNodeToBack(REDAInlineList *target, REDAInlineList *,
                                                      REDAInlineListNode *node)
{
    REDAInlineListNode *next = node->next;
    REDAInlineList_removeNodeEA(node);
    REDAInlineList_addNodeToBackEA(target, node);
    return next;
}

REDAInlineListNode *PRESTopicQueryList_moveAllToFront(REDAInlineList *target, REDAInlineList *source)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(source);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        REDAInlineList_removeNodeEA(node);
        REDAInlineList_addNodeToFrontEA(target, node);
        node = next;
    }
    return nullptr;
}

REDAInlineListNode *PRESTopicQueryList_moveFirstNodesToBack(REDAInlineList *target, REDAInlineList *source, int32_t n)
{
    for (int32_t moved = 0; moved < n; ++moved) {
        REDAInlineListNode *node = REDAInlineList_getFirst(source);
        if (node == nullptr) {
            break;
        }
        REDAInlineList_removeNodeEA(node);
        REDAInlineList_addNodeToBackEA(target, node);
    }
    return REDAInlineList_getFirst(source);
}
