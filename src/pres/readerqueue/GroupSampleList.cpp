#include "pres/readerqueue/GroupSampleList.h"

#include <stddef.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* The node is the group node's first field. */
PRESReaderQueueGroupNode *PRESReaderQueueEntryList_nodeOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESReaderQueueGroupNode *>(node);
}

PRESReaderQueueGroupNode *PRESReaderQueueEntryList_notReadOf(REDAInlineListNode *node)
{
    return node == nullptr ? nullptr
                           : *reinterpret_cast<PRESReaderQueueGroupNode **>(
                                 reinterpret_cast<char *>(node) + offsetof(PRESReaderQueueGroupNode, notReadOwner) -
                                 offsetof(PRESReaderQueueGroupNode, notReadNode));
}

QELBool PRESReaderQueueEntryList_matches(const PRESReaderQueueGroupNode *node, int32_t sampleMask, int32_t viewMask,
                                         int32_t instanceMask)
{
    return (*node->sampleState & sampleMask) != 0 && (*node->viewState & viewMask) != 0 &&
           (*node->instanceState & instanceMask) != 0;
}

PRESReaderQueueGroupNode *PRESReaderQueueEntryList_following(PRESReaderQueueEntryList *list,
                                                             PRESReaderQueueGroupNode *node, int32_t sampleMask)
{
    if (sampleMask == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ) {
        if (*node->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ && node->notReadNode.list != nullptr) {
            return PRESReaderQueueEntryList_notReadOf(node->notReadNode.next);
        }
        if (&node->node == REDAInlineList_getFirst(&list->entries)) {
            return PRESReaderQueueEntryList_notReadOf(REDAInlineList_getFirst(&list->notReadEntries));
        }
    }
    REDAInlineListNode *next = node->node.next;
    return next != nullptr ? PRESReaderQueueEntryList_nodeOf(next) : nullptr;
}

} // namespace

void PRESReaderQueueEntryList_add(PRESReaderQueueEntryList *self, PRESReaderQueueGroupNode *node)
{
    REDAInlineListNode *previous = REDAInlineList_getLast(&self->entries);
    REDAInlineList_addNodeToBackEA(&self->entries, &node->node);
    if (*node->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ) {
        node->notReadOwner = node;
        REDAInlineList_addNodeToBackEA(&self->notReadEntries, &node->notReadNode);
    }
    if (previous == nullptr || PRESReaderQueueEntryList_nodeOf(previous)->runKey != node->runKey) {
        ++self->runCount;
    }
}

void PRESReaderQueueEntryList_remove(PRESReaderQueueEntryList *self, PRESReaderQueueGroupNode *node)
{
    REDAInlineListNode *nextLink = node->node.next;
    PRESReaderQueueGroupNode *next = nextLink != nullptr ? PRESReaderQueueEntryList_nodeOf(nextLink) : nullptr;
    PRESReaderQueueGroupNode *previous = &node->node == REDAInlineList_getFirst(&self->entries)
                                             ? nullptr
                                             : PRESReaderQueueEntryList_nodeOf(node->node.prev);
    for (REDAInlineListNode *it = REDAInlineList_getFirst(&self->iterators); it != nullptr; it = it->next) {
        PRESPsReaderQueueGroupSampleIterator *iterator = reinterpret_cast<PRESPsReaderQueueGroupSampleIterator *>(it);
        if (iterator->current == node) {
            iterator->current = next;
        }
    }
    const void *key = node->runKey;
    if (next == nullptr) {
        if (previous == nullptr || previous->runKey != key) {
            --self->runCount;
        }
    } else if (previous == nullptr) {
        if (next->runKey != key) {
            --self->runCount;
        }
    } else if (previous->runKey != next->runKey) {
        if (key != previous->runKey && key != next->runKey) {
            --self->runCount;
        }
    } else if (key != previous->runKey) {
        self->runCount -= 2;
    }
    REDAInlineList_removeNodeEA(&node->node);
    if (node->notReadNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&node->notReadNode);
    }
}

void PRESReaderQueueEntryList_removeNode(PRESReaderQueueGroupNode *node)
{
    if (node->node.list == nullptr) {
        return;
    }
    /* A node is only ever on a list's entries: the list record is found from them. */
    PRESReaderQueueEntryList *list = reinterpret_cast<PRESReaderQueueEntryList *>(
        reinterpret_cast<char *>(node->node.list) - offsetof(PRESReaderQueueEntryList, entries));
    PRESReaderQueueEntryList_remove(list, node);
}

PRESPsReaderQueueGroupSampleIterator *PRESPsReaderQueueGroupSampleIterator_new(void)
{
    PRESPsReaderQueueGroupSampleIterator *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, PRESPsReaderQueueGroupSampleIterator);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRUCTURE_d,
                (int)sizeof(PRESPsReaderQueueGroupSampleIterator));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    return self;
}

void PRESPsReaderQueueGroupSampleIterator_next(PRESPsReaderQueueGroupSampleIterator *self, int32_t sampleStateMask,
                                               int32_t viewStateMask, int32_t instanceStateMask)
{
    while (self->current != nullptr) {
        self->current = PRESReaderQueueEntryList_following(self->list, self->current, sampleStateMask);
        if (self->current != nullptr &&
            PRESReaderQueueEntryList_matches(self->current, sampleStateMask, viewStateMask, instanceStateMask)) {
            return;
        }
    }
}

void PRESPsReaderQueueGroupSampleIterator_findMatching(PRESPsReaderQueueGroupSampleIterator *self,
                                                       int32_t sampleStateMask, int32_t viewStateMask,
                                                       int32_t instanceStateMask)
{
    if (self->current != nullptr &&
        PRESReaderQueueEntryList_matches(self->current, sampleStateMask, viewStateMask, instanceStateMask)) {
        return;
    }
    PRESPsReaderQueueGroupSampleIterator_next(self, sampleStateMask, viewStateMask, instanceStateMask);
}

void PRESPsReaderQueueGroupSampleIterator_seek(PRESPsReaderQueueGroupSampleIterator *self, int32_t sampleStateMask,
                                               int32_t viewStateMask, int32_t instanceStateMask)
{
    REDAInlineListNode *first = sampleStateMask == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ
                                    ? REDAInlineList_getFirst(&self->list->notReadEntries)
                                    : REDAInlineList_getFirst(&self->list->entries);
    if (first == nullptr) {
        self->current = nullptr;
        return;
    }
    self->current = sampleStateMask == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ
                        ? PRESReaderQueueEntryList_notReadOf(first)
                        : PRESReaderQueueEntryList_nodeOf(first);
    PRESPsReaderQueueGroupSampleIterator_findMatching(self, sampleStateMask, viewStateMask, instanceStateMask);
}

PRESPsReaderQueueGroupSampleIterator *PRESReaderQueueEntryList_getWorkerIterator(PRESReaderQueueEntryList *self,
                                                                                 void *worker)
{
    for (REDAInlineListNode *it = REDAInlineList_getFirst(&self->iterators); it != nullptr; it = it->next) {
        PRESPsReaderQueueGroupSampleIterator *iterator = reinterpret_cast<PRESPsReaderQueueGroupSampleIterator *>(it);
        if (iterator->userWord0 == worker) {
            return iterator;
        }
    }
    PRESPsReaderQueueGroupSampleIterator *iterator = PRESPsReaderQueueGroupSampleIterator_new();
    if (iterator == nullptr) {
        return nullptr;
    }
    iterator->list = self;
    iterator->userWord0 = worker;
    REDAInlineList_addNodeToBackEA(&self->iterators, &iterator->node);
    return iterator;
}

void PRESReaderQueueEntryList_deleteIterators(PRESReaderQueueEntryList *self)
{
    REDAInlineListNode *it;
    while ((it = REDAInlineList_getFirst(&self->iterators)) != nullptr) {
        REDAInlineList_removeNodeEA(it);
        QELOsapiHeap_freeStructure(reinterpret_cast<PRESPsReaderQueueGroupSampleIterator *>(it));
    }
}

uint32_t PRESReaderQueue_getConditionStateMask(int32_t readCount, int32_t notReadCount, int32_t viewState,
                                               int32_t instanceState, int32_t streamKind)
{
    uint32_t mask = 0;
    if (readCount > 0) {
        mask |= 0x555555u;
    }
    if (notReadCount > 0) {
        mask |= 0xAAAAAAu;
    }
    switch (viewState) {
    case 1:
        mask &= 0x333333u;
        break;
    case 2:
        mask &= 0xCCCCCCu;
        break;
    default:
        return 0;
    }
    switch (instanceState) {
    case 1:
        mask &= 0x00F00Fu;
        break;
    case 2:
        mask &= 0x0F00F0u;
        break;
    case 4:
        mask &= 0xF00F00u;
        break;
    default:
        return 0;
    }
    switch (streamKind) {
    case 1:
        mask &= 0x000FFFu;
        break;
    case 2:
        mask &= 0xFFF000u;
        break;
    default:
        return 0;
    }
    return mask;
}
