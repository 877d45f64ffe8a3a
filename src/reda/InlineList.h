#ifndef QEL_REDA_INLINELIST_H
#define QEL_REDA_INLINELIST_H

#include <stdint.h>

/*
 * Intrusive doubly linked list. A record that can be listed begins with a
 * REDAInlineListNode; the list never allocates. A zero-filled list is empty.
 */
struct REDAInlineList;

struct REDAInlineListNode {
    REDAInlineList *list; /* the list the node is on, null when unlinked */
    REDAInlineListNode *next;
    REDAInlineListNode *prev; /* the list's sentinel for the first node */
};

struct REDAInlineList {
    REDAInlineListNode sentinel; /* only sentinel.next is kept: the first node */
    REDAInlineListNode *tail;
    int32_t size;
    void *userData; /* left null by the core's own lists */
};

void REDAInlineList_init(REDAInlineList *self);
void REDAInlineList_addNodeToFrontEA(REDAInlineList *self, REDAInlineListNode *node);
void REDAInlineList_addNodeToBackEA(REDAInlineList *self, REDAInlineListNode *node);
/* Unlinks the node from the list it is on and clears its three words. */
void REDAInlineList_removeNodeEA(REDAInlineListNode *node);

inline REDAInlineListNode *REDAInlineList_getFirst(const REDAInlineList *self)
{
    return self->sentinel.next;
}

inline REDAInlineListNode *REDAInlineList_getLast(const REDAInlineList *self)
{
    return self->tail;
}

inline int32_t REDAInlineList_getSize(const REDAInlineList *self)
{
    return self->size;
}

inline REDAInlineListNode *REDAInlineListNode_getNext(const REDAInlineListNode *node)
{
    return node->next;
}

#endif
