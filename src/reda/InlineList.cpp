#include "reda/InlineList.h"

#include <string.h>

void REDAInlineList_init(REDAInlineList *self)
{
    memset(self, 0, sizeof(*self));
}

void REDAInlineList_addNodeToFrontEA(REDAInlineList *self, REDAInlineListNode *node)
{
    node->list = self;
    node->next = self->sentinel.next;
    node->prev = &self->sentinel;
    if (node->next != nullptr) {
        node->next->prev = node;
    } else {
        self->tail = node;
    }
    ++self->size;
    self->sentinel.next = node;
}

void REDAInlineList_addNodeToBackEA(REDAInlineList *self, REDAInlineListNode *node)
{
    if (self->tail == nullptr) {
        REDAInlineList_addNodeToFrontEA(self, node);
        return;
    }
    node->list = self;
    self->tail->next = node;
    node->prev = self->tail;
    node->next = nullptr;
    ++self->size;
    self->tail = node;
}

void REDAInlineList_removeNodeEA(REDAInlineListNode *node)
{
    REDAInlineList *list = node->list;
    if (list == nullptr) {
        return; /* not on any list: nothing to unlink */
    }
    if (list->tail == node) {
        list->tail = (node->prev == &list->sentinel) ? nullptr : node->prev;
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    --list->size;
    node->list = nullptr;
    node->next = nullptr;
    node->prev = nullptr;
}
