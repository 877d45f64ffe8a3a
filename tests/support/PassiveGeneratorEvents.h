#ifndef QEL_TESTS_SUPPORT_PASSIVEGENERATOREVENTS_H
#define QEL_TESTS_SUPPORT_PASSIVEGENERATOREVENTS_H

#include <vector>

#include "event/PassiveGenerator.h"

/*
 * Takes the pending events of one listener out of a passive generator, in list order, and gives them back to its
 * pool: copies of them, so that a test reads their times and data or runs their handlers itself.
 */
inline std::vector<QELEventGeneratorEvent> PassiveGeneratorEvents_take(QELEventPassiveGenerator *generator,
                                                                       const QELEventListener *listener)
{
    std::vector<QELEventGeneratorEvent> taken;
    REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
        if (event->listener == listener) {
            taken.push_back(*event);
            REDAInlineList_removeNodeEA(node);
            QELEventGenerator_returnEvent(generator->eventPool, event);
        }
        node = next;
    }
    return taken;
}

#endif
