#include "reda/SequenceNumberI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_SEQUENCE_NUMBER);

static QELBool REDASequenceNumberIntervalList_hasBytes(const REDABuffer *userData)
{
    return userData != nullptr && userData->length > 0;
}

static REDASequenceNumberInterval *REDASequenceNumberIntervalList_find(const REDASequenceNumberIntervalList *self,
                                                                       const REDASequenceNumber *sn)
{
    REDASequenceNumberInterval probe = {};
    probe.first = *sn;
    return REDASequenceNumberIntervalList_intervalOf(REDASkiplist_findNode(&self->skiplist, &probe));
}

REDASequenceNumberInterval *REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(
    REDASequenceNumberIntervalList *self, QELBool *alreadyPresent, const REDASequenceNumber *sn,
    const REDABuffer *userData, const REDASequenceNumber *mark)
{
    if (REDASequenceNumberIntervalList_hasBytes(userData) && self->userDataPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "user data not enabled");
        return nullptr;
    }
    REDASequenceNumberInterval *found = REDASequenceNumberIntervalList_find(self, sn);
    if (found != nullptr) {
        if (alreadyPresent != nullptr) {
            *alreadyPresent = QEL_TRUE;
        }
        return found;
    }
    if (alreadyPresent != nullptr) {
        *alreadyPresent = QEL_FALSE;
    }
    const QELBool wasEmpty = (self->skiplist.nodeCount == 0);

    /* No interval holds n, so the first one not below n starts above it. */
    REDASequenceNumberInterval probe = {};
    probe.first = *sn;
    REDASequenceNumberInterval *next =
        REDASequenceNumberIntervalList_intervalOf(REDASkiplist_findLargerOrEqualNode(&self->skiplist, &probe));
    /*
     * The range's ends have no neighbour beyond them: stepping past one would wrap to the other end and join an
     * interval that ends below where it starts.
     */
    REDASequenceNumber successor = *sn;
    REDASequenceNumber_plusplus(&successor);
    const QELBool hasSuccessor = REDASequenceNumber_compare(&successor, sn) > 0;
    QELBool grew = QEL_FALSE;
    if (hasSuccessor && next != nullptr && REDASequenceNumber_compare(&next->first, &successor) == 0 &&
        REDASequenceNumberIntervalList_matchesRequest(next, userData)) {
        next->first = *sn;
        grew = QEL_TRUE;
    }

    REDASequenceNumber predecessor = *sn;
    REDASequenceNumber_minusminus(&predecessor);
    REDASequenceNumberInterval *previous = REDASequenceNumber_compare(&predecessor, sn) < 0
                                               ? REDASequenceNumberIntervalList_find(self, &predecessor)
                                               : nullptr;
    if (previous != nullptr && previous != next && REDASequenceNumberIntervalList_matchesRequest(previous, userData)) {
        if (grew) {
            /* Removal searches by first number: take the interval out before the two overlap. */
            const REDASequenceNumber joinedLast = next->last;
            REDASequenceNumberIntervalList_removeInterval(self, next);
            previous->last = joinedLast;
        } else {
            previous->last = *sn;
        }
        REDASequenceNumberIntervalList_touchInterval(self, previous, mark);
        return previous;
    }
    if (grew) {
        return next;
    }
    REDASkiplistNode *node =
        REDASequenceNumberIntervalList_createInterval(self, sn, sn, QEL_FALSE, userData, mark);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "interval");
        return nullptr;
    }
    if (wasEmpty) {
        self->position = node;
    }
    return REDASequenceNumberIntervalList_intervalOf(node);
}

REDASequenceNumberInterval *REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(
    REDASequenceNumberIntervalList *self, QELBool *alreadyPresent, const REDASequenceNumber *sn,
    const REDABuffer *userData, const REDASequenceNumber *mark)
{
    static const REDASequenceNumber FIRST = {0, 1};
    if (REDASequenceNumberIntervalList_hasBytes(userData) && self->userDataPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return nullptr;
    }
    if (alreadyPresent != nullptr) {
        *alreadyPresent = QEL_FALSE;
    }
    if (self->skiplist.nodeCount == 0) {
        /* [1, n] needs n ≥ 1; a smaller number would make an interval whose first is above its last. */
        if (REDASequenceNumber_compare(sn, &FIRST) < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
            return nullptr;
        }
        REDASkiplistNode *node =
            REDASequenceNumberIntervalList_createInterval(self, &FIRST, sn, QEL_TRUE, userData, mark);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "interval");
            return nullptr;
        }
        self->position = node;
        return REDASequenceNumberIntervalList_intervalOf(node);
    }
    REDASequenceNumberInterval *last = REDASequenceNumberIntervalList_getLastInterval(self);
    if (last == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "listInterval invalid node");
        return nullptr;
    }
    if (REDASequenceNumber_compare(sn, &last->last) <= 0) {
        REDASequenceNumberInterval *found = REDASequenceNumberIntervalList_find(self, sn);
        if (found == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "inconsistent interval list");
            return nullptr;
        }
        if (alreadyPresent != nullptr) {
            *alreadyPresent = QEL_TRUE;
        }
        return found;
    }
    if (REDASequenceNumberIntervalList_matchesRequest(last, userData)) {
        last->last = *sn;
        REDASequenceNumberIntervalList_touchInterval(self, last, mark);
        return last;
    }
    REDASequenceNumber first = last->last;
    REDASequenceNumber_plusplus(&first);
    REDASkiplistNode *node = REDASequenceNumberIntervalList_createInterval(self, &first, sn, QEL_TRUE, userData, mark);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "interval");
        return nullptr;
    }
    return REDASequenceNumberIntervalList_intervalOf(node);
}

static REDASequenceNumberInterval *REDASequenceNumberIntervalList_assertOne(REDASequenceNumberIntervalList *self,
                                                                            QELBool *alreadyPresent,
                                                                            const REDASequenceNumber *sn,
                                                                            const REDABuffer *userData,
                                                                            const REDASequenceNumber *mark)
{
    return self->ordered
               ? REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(self, alreadyPresent, sn,
                                                                                         userData, mark)
               : REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(self, alreadyPresent, sn,
                                                                                          userData, mark);
}

QELBool REDASequenceNumberIntervalList_assertInterval(REDASequenceNumberIntervalList *self, QELBool *added,
                                                      const REDASequenceNumber *first, const REDASequenceNumber *last,
                                                      const REDABuffer *userData, const REDASequenceNumber *mark)
{
    QELBool addedLocal = QEL_FALSE;
    if (added == nullptr) {
        added = &addedLocal;
    }
    *added = QEL_FALSE;
    if (REDASequenceNumber_compare(last, first) < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "startSn > endSn");
        return QEL_FALSE;
    }
    if (REDASequenceNumberIntervalList_hasBytes(userData) && self->userDataPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (REDASequenceNumber_compare(first, last) == 0 || self->ordered) {
        QELBool present = QEL_FALSE;
        REDASequenceNumberInterval *interval =
            REDASequenceNumberIntervalList_assertOne(self, &present, last, userData, mark);
        *added = (interval != nullptr && !present) ? QEL_TRUE : QEL_FALSE;
        return interval != nullptr;
    }

    QELBool present = QEL_FALSE;
    REDASequenceNumberInterval *begin =
        REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(self, &present, first, userData, mark);
    if (begin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "interval beginning");
        return QEL_FALSE;
    }
    if (!present) {
        *added = QEL_TRUE;
    }
    if (begin == REDASequenceNumberIntervalList_getLastInterval(self)) {
        if (REDASequenceNumber_compare(last, &begin->last) <= 0) {
            return QEL_TRUE;
        }
        if (REDASequenceNumberIntervalList_matchesRequest(begin, userData)) {
            begin->last = *last;
            *added = QEL_TRUE;
            return QEL_TRUE;
        }
    }
    REDASequenceNumberInterval *end =
        REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(self, &present, last, userData, mark);
    if (end == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "interval end");
        return QEL_FALSE;
    }
    if (!present) {
        *added = QEL_TRUE;
    }
    if (begin == end) {
        return QEL_TRUE;
    }

    /* Fill the gaps between begin and end; intervals with other user data keep theirs. */
    QELBool runMatches = REDASequenceNumberIntervalList_matchesRequest(begin, userData);
    REDASequenceNumberInterval *runLast = begin;
    REDASequenceNumber pendingStart = begin->first;
    if (!runMatches) {
        pendingStart = begin->last;
        REDASequenceNumber_plusplus(&pendingStart);
    }
    REDASkiplistNode *node = REDASkiplistNode_getNext(begin->node);
    while (node != nullptr) {
        REDASequenceNumberInterval *current = REDASequenceNumberIntervalList_intervalOf(node);
        REDASkiplistNode *nextNode = REDASkiplistNode_getNext(node);
        if (!REDASequenceNumberIntervalList_matchesRequest(current, userData)) {
            REDASequenceNumber gapEnd = current->first;
            REDASequenceNumber_minusminus(&gapEnd);
            if (runMatches) {
                if (REDASequenceNumber_compare(&runLast->last, &gapEnd) != 0) {
                    *added = QEL_TRUE;
                }
                runLast->last = gapEnd;
                REDASequenceNumberIntervalList_touchInterval(self, runLast, mark);
            } else if (REDASequenceNumber_compare(&pendingStart, &gapEnd) <= 0) {
                if (REDASequenceNumberIntervalList_createInterval(self, &pendingStart, &gapEnd, QEL_FALSE, userData,
                                                                  mark) == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "interval");
                    return QEL_FALSE;
                }
                *added = QEL_TRUE;
            }
            pendingStart = current->last;
            REDASequenceNumber_plusplus(&pendingStart);
            runMatches = QEL_FALSE;
        } else {
            if (runMatches) {
                REDASequenceNumberIntervalList_removeInterval(self, runLast);
            }
            /* The current interval takes over the run, gap included, so no number is lost. */
            if (REDASequenceNumber_compare(&current->first, &pendingStart) != 0) {
                *added = QEL_TRUE;
            }
            current->first = pendingStart;
            runLast = current;
            runMatches = QEL_TRUE;
        }
        if (current == end) {
            break;
        }
        node = nextNode;
    }
    return QEL_TRUE;
}

QELBool REDASequenceNumberIntervalList_containsSequenceNumber(const REDASequenceNumberIntervalList *self,
                                                              const REDASequenceNumber *sn)
{
    return REDASequenceNumberIntervalList_find(self, sn) != nullptr;
}

QELBool REDASequenceNumberIntervalList_deleteSequenceNumber(REDASequenceNumberIntervalList *self,
                                                            const REDASequenceNumber *sn)
{
    REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_find(self, sn);
    if (interval == nullptr) {
        return QEL_TRUE;
    }
    const REDASequenceNumber first = interval->first;
    const REDASequenceNumber last = interval->last;
    /*
     * Out of the list while what remains is put back, but kept whole: when putting back fails for want of memory,
     * the interval holds again the numbers not yet back, so that none is lost.
     */
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->skiplist, interval);
    if (self->position == node) {
        self->position = nullptr;
    }

    REDASequenceNumber before = *sn;
    REDASequenceNumber_minusminus(&before);
    REDASequenceNumber after = *sn;
    REDASequenceNumber_plusplus(&after);
    struct Piece {
        REDASequenceNumber first;
        REDASequenceNumber last;
        bool present;
    };
    const Piece pieces[] = {
        {first, before, REDASequenceNumber_compare(&first, sn) < 0},
        {after, last, REDASequenceNumber_compare(sn, &last) < 0},
    };
    for (const Piece &piece : pieces) {
        if (!piece.present) {
            continue;
        }
        /*
         * Put back as plain intervals: asserting through an ordered list would
         * also re-add the number being deleted.
         */
        QELBool ok = self->ordered
                         ? (REDASequenceNumberIntervalList_createInterval(self, &piece.first, &piece.last, QEL_FALSE,
                                                                          nullptr, nullptr) != nullptr)
                         : REDASequenceNumberIntervalList_assertInterval(self, nullptr, &piece.first, &piece.last,
                                                                         nullptr, nullptr);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "sn interval");
            /* A failed piece is back from its first number up to some point, and nothing after the piece is. */
            const REDASequenceNumberInterval *back = REDASequenceNumberIntervalList_find(self, &piece.first);
            REDASequenceNumber missing = piece.first;
            if (back != nullptr) {
                missing = back->last;
                REDASequenceNumber_plusplus(&missing);
            }
            interval->first = missing;
            if (node == nullptr || REDASequenceNumber_compare(&missing, &last) > 0 ||
                !REDASkiplist_relinkNodeEA(&self->skiplist, node)) {
                REDASequenceNumberIntervalList_freeUnlinkedInterval(self, interval, node);
            }
            return QEL_FALSE;
        }
    }
    REDASequenceNumberIntervalList_freeUnlinkedInterval(self, interval, node);
    return QEL_TRUE;
}
