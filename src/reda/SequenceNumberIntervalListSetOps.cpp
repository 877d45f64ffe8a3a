#include <algorithm>

#include "reda/SequenceNumberI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_SEQUENCE_NUMBER);

static QELBool REDASequenceNumberIntervalList_mergeCommon(REDASequenceNumberIntervalList *self, QELBool *changed,
                                                          const REDASequenceNumberIntervalList *other,
                                                          QELBool ownUserData, const REDABuffer *userData,
                                                          const REDASequenceNumber *mark)
{
    if (changed != nullptr) {
        *changed = QEL_FALSE;
    }
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&other->skiplist); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_intervalOf(node);
        QELBool added = QEL_FALSE;
        if (!REDASequenceNumberIntervalList_assertInterval(self, &added, &interval->first, &interval->last,
                                                           ownUserData ? &interval->userData : userData,
                                                           ownUserData ? &interval->mark : mark)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "assert sn interval");
            return QEL_FALSE;
        }
        if (added && changed != nullptr) {
            *changed = QEL_TRUE;
        }
    }
    return QEL_TRUE;
}

QELBool REDASequenceNumberIntervalList_merge(REDASequenceNumberIntervalList *self, QELBool *changed,
                                             const REDASequenceNumberIntervalList *other)
{
    return REDASequenceNumberIntervalList_mergeCommon(self, changed, other, QEL_TRUE, nullptr, nullptr);
}

QELBool REDASequenceNumberIntervalList_mergeWithUserData(REDASequenceNumberIntervalList *self, QELBool *changed,
                                                         const REDASequenceNumberIntervalList *other,
                                                         const REDABuffer *userData, const REDASequenceNumber *mark)
{
    return REDASequenceNumberIntervalList_mergeCommon(self, changed, other, QEL_FALSE, userData, mark);
}

static QELBool REDASequenceNumberIntervalList_assertPlain(REDASequenceNumberIntervalList *result, int64_t first,
                                                          int64_t last)
{
    const REDASequenceNumber from = REDASequenceNumber_fromInt64(first);
    const REDASequenceNumber to = REDASequenceNumber_fromInt64(last);
    if (!REDASequenceNumberIntervalList_assertInterval(result, nullptr, &from, &to, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "assert sn interval");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool REDASequenceNumberIntervalList_intersect(REDASequenceNumberIntervalList *result,
                                                 const REDASequenceNumberIntervalList *a,
                                                 const REDASequenceNumberIntervalList *b)
{
    REDASequenceNumberIntervalList_clear(result);
    REDASkiplistNode *nodeA = REDASkiplist_getFirstNode(&a->skiplist);
    REDASkiplistNode *nodeB = REDASkiplist_getFirstNode(&b->skiplist);
    while (nodeA != nullptr && nodeB != nullptr) {
        const REDASequenceNumberInterval *ia = REDASequenceNumberIntervalList_intervalOf(nodeA);
        const REDASequenceNumberInterval *ib = REDASequenceNumberIntervalList_intervalOf(nodeB);
        const int64_t lastA = REDASequenceNumber_toInt64(&ia->last);
        const int64_t lastB = REDASequenceNumber_toInt64(&ib->last);
        const int64_t low = std::max(REDASequenceNumber_toInt64(&ia->first), REDASequenceNumber_toInt64(&ib->first));
        const int64_t high = std::min(lastA, lastB);
        if (low <= high && !REDASequenceNumberIntervalList_assertPlain(result, low, high)) {
            return QEL_FALSE;
        }
        if (lastA <= lastB) {
            nodeA = REDASkiplistNode_getNext(nodeA);
        }
        if (lastB <= lastA) {
            nodeB = REDASkiplistNode_getNext(nodeB);
        }
    }
    return QEL_TRUE;
}

QELBool REDASequenceNumberIntervalList_substract(REDASequenceNumberIntervalList *result,
                                                 const REDASequenceNumberIntervalList *a,
                                                 const REDASequenceNumberIntervalList *b)
{
    REDASequenceNumberIntervalList_clear(result);
    REDASkiplistNode *nodeB = REDASkiplist_getFirstNode(&b->skiplist);
    for (REDASkiplistNode *nodeA = REDASkiplist_getFirstNode(&a->skiplist); nodeA != nullptr;
         nodeA = REDASkiplistNode_getNext(nodeA)) {
        const REDASequenceNumberInterval *ia = REDASequenceNumberIntervalList_intervalOf(nodeA);
        int64_t current = REDASequenceNumber_toInt64(&ia->first);
        const int64_t lastA = REDASequenceNumber_toInt64(&ia->last);
        QELBool covered = QEL_FALSE; /* the rest of this interval of a lies in b */
        while (nodeB != nullptr) {
            const REDASequenceNumberInterval *ib = REDASequenceNumberIntervalList_intervalOf(nodeB);
            const int64_t firstB = REDASequenceNumber_toInt64(&ib->first);
            const int64_t lastB = REDASequenceNumber_toInt64(&ib->last);
            if (lastB < current) {
                nodeB = REDASkiplistNode_getNext(nodeB);
                continue;
            }
            if (firstB > lastA) {
                break;
            }
            if (firstB > current && !REDASequenceNumberIntervalList_assertPlain(result, current, firstB - 1)) {
                return QEL_FALSE;
            }
            if (lastB >= lastA) {
                covered = QEL_TRUE; /* b's interval may also cover the next interval of a: keep it */
                break;
            }
            current = lastB + 1;
            nodeB = REDASkiplistNode_getNext(nodeB);
        }
        if (!covered && current <= lastA && !REDASequenceNumberIntervalList_assertPlain(result, current, lastA)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
