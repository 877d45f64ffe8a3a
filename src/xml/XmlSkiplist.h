#ifndef QEL_XML_XMLSKIPLIST_H
#define QEL_XML_XMLSKIPLIST_H

#include "reda/Skiplist.h"

/* Searches and walks of the module's skip lists (children, classes, DTD elements); node data are the records. */

/* The record equal to key, or NULL. */
static inline void *QELXMLSkiplist_find(const REDASkiplist *list, const void *key)
{
    REDASkiplistNode *node = REDASkiplist_findNode(list, key);
    return (node != nullptr) ? node->userData : nullptr;
}

static inline REDASkiplistNode *QELXMLSkiplist_first(const REDASkiplist *list)
{
    return REDASkiplist_getFirstNode(list);
}

static inline REDASkiplistNode *QELXMLSkiplist_next(const REDASkiplistNode *node)
{
    return REDASkiplistNode_getNext(node);
}

static inline void *QELXMLSkiplist_data(const REDASkiplistNode *node)
{
    return node->userData;
}

#endif
