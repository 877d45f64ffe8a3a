#ifndef QEL_TESTS_SUPPORT_HELDAREAS_H
#define QEL_TESTS_SUPPORT_HELDAREAS_H

#include "reda/ExclusiveArea.h"
#include "reda/InlineList.h"
#include "reda/Worker.h"

/*
 * Leaves every exclusive area the worker still holds and returns how many entries there were: a test that finds a
 * hold left behind reports it and still lets go, so that its failure cannot hang the deletions after it.
 */
inline int leaveHeldAreas(REDAWorker *worker)
{
    int held = 0;
    while (REDAInlineListNode *node = REDAInlineList_getFirst(&worker->heldAreas)) {
        REDAExclusiveArea *area = (REDAExclusiveArea *)node;
        held += area->enterCount;
        while (area->owner == worker && REDAWorker_leaveExclusiveArea(worker, nullptr, area)) {
        }
    }
    return held;
}

#endif
