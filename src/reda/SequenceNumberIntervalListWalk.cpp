#include "reda/SequenceNumberI.h"

REDASequenceNumberInterval *REDASequenceNumberIntervalList_getFirstInterval(REDASequenceNumberIntervalList *self)
{
    self->position = REDASkiplist_getFirstNode(&self->skiplist);
    return REDASequenceNumberIntervalList_intervalOf(self->position);
}

REDASequenceNumberInterval *REDASequenceNumberIntervalList_getNextInterval(REDASequenceNumberIntervalList *self)
{
    if (self->position == nullptr) {
        return nullptr;
    }
    self->position = REDASkiplistNode_getNext(self->position);
    return REDASequenceNumberIntervalList_intervalOf(self->position);
}

REDASequenceNumberInterval *REDASequenceNumberIntervalList_getLastInterval(const REDASequenceNumberIntervalList *self)
{
    const REDASkiplistNode *last = self->skiplist.last;
    if (self->skiplist.nodeCount == 0 || last == nullptr || last == self->skiplist.head) {
        return nullptr;
    }
    return REDASequenceNumberIntervalList_intervalOf(last);
}

void REDASequenceNumberIntervalList_getContiguousEnd(const REDASequenceNumberIntervalList *self,
                                                     REDASequenceNumber *sn)
{
    REDASequenceNumber current = {0, 0};
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->skiplist); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_intervalOf(node);
        REDASequenceNumber expected = current;
        REDASequenceNumber_plusplus(&expected);
        if (REDASequenceNumber_compare(&interval->first, &expected) != 0) {
            break;
        }
        current = interval->last;
    }
    *sn = current;
}

uint64_t REDASequenceNumberIntervalList_getSequenceNumberCount(REDASequenceNumberIntervalList *self)
{
    uint64_t count = 0;
    for (REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(self);
         interval != nullptr; interval = REDASequenceNumberIntervalList_getNextInterval(self)) {
        /* Unsigned: an interval may span more than half the range, whose width no signed 64-bit value holds. */
        count += (uint64_t)REDASequenceNumber_toInt64(&interval->last) -
                 (uint64_t)REDASequenceNumber_toInt64(&interval->first) + 1u;
    }
    return count;
}

/* Joins the adjacent neighbour into interval: a closed one, or with anyBare one of any state that carries no data. */
static void REDASequenceNumberIntervalList_absorbNeighbour(REDASequenceNumberIntervalList *self,
                                                           REDASequenceNumberInterval *interval,
                                                           REDASkiplistNode *neighbourNode, QELBool before,
                                                           QELBool anyBare)
{
    if (neighbourNode == nullptr || neighbourNode == self->skiplist.head) {
        return;
    }
    REDASequenceNumberInterval *neighbour = REDASequenceNumberIntervalList_intervalOf(neighbourNode);
    if (neighbour == nullptr || (anyBare ? neighbour->userData.pointer != nullptr : neighbour->open)) {
        return;
    }
    if (before) {
        REDASequenceNumber expectedEnd = interval->first;
        REDASequenceNumber_minusminus(&expectedEnd);
        if (REDASequenceNumber_compare(&neighbour->last, &expectedEnd) == 0) {
            const REDASequenceNumber first = neighbour->first;
            REDASequenceNumberIntervalList_removeInterval(self, neighbour);
            interval->first = first;
        }
    } else {
        REDASequenceNumber expectedStart = interval->last;
        REDASequenceNumber_plusplus(&expectedStart);
        if (REDASequenceNumber_compare(&neighbour->first, &expectedStart) == 0) {
            const REDASequenceNumber last = neighbour->last;
            REDASequenceNumberIntervalList_removeInterval(self, neighbour);
            interval->last = last;
        }
    }
}

void REDASequenceNumberIntervalList_closeIntervalsUpToMark(REDASequenceNumberIntervalList *self,
                                                           const REDASequenceNumber *mark)
{
    REDAInlineListNode *touchNode = REDAInlineList_getFirst(&self->touchList);
    while (touchNode != nullptr) {
        REDASequenceNumberInterval *interval = (REDASequenceNumberInterval *)touchNode;
        if (REDASequenceNumber_compare(&interval->mark, mark) > 0) {
            break;
        }
        REDAInlineListNode *nextTouch = REDAInlineListNode_getNext(touchNode);
        /* Closed intervals are off the touch list, so nextTouch stays valid across the merges. */
        REDASequenceNumberIntervalList_absorbNeighbour(self, interval, interval->node->backward, QEL_TRUE, QEL_FALSE);
        REDASequenceNumberIntervalList_absorbNeighbour(self, interval, REDASkiplistNode_getNext(interval->node),
                                                       QEL_FALSE, QEL_FALSE);
        interval->open = 0;
        if (interval->userData.pointer != nullptr) {
            REDAFastBufferPool_returnBuffer(self->userDataPool, interval->userData.pointer);
            interval->userData.pointer = nullptr;
            interval->userData.length = 0;
        }
        REDAInlineList_removeNodeEA(&interval->touchNode);
        touchNode = nextTouch;
    }
}

void REDASequenceNumberIntervalList_releaseUserDataUpTo(REDASequenceNumberIntervalList *self,
                                                        const REDASequenceNumber *sn)
{
    REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->skiplist);
    while (node != nullptr) {
        REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_intervalOf(node);
        if (REDASequenceNumber_compare(&interval->first, sn) > 0) {
            break;
        }
        if (interval->userData.pointer != nullptr) {
            REDAFastBufferPool_returnBuffer(self->userDataPool, interval->userData.pointer);
            interval->userData.pointer = nullptr;
            interval->userData.length = 0;
            /* Without its data the interval is one with its bare neighbours again. */
            REDASequenceNumberIntervalList_absorbNeighbour(self, interval, interval->node->backward, QEL_TRUE,
                                                           QEL_TRUE);
            REDASequenceNumberIntervalList_absorbNeighbour(self, interval, REDASkiplistNode_getNext(interval->node),
                                                           QEL_FALSE, QEL_TRUE);
        }
        node = REDASkiplistNode_getNext(interval->node);
    }
}
