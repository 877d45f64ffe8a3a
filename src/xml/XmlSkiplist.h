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

/*
 * A list with a node allocator of its own. A failure is logged under the
 * calling operation, with its names for the allocator and the list, and
 * leaves nothing made.
 */
QELBool QELXMLSkiplist_create(const char *method, REDASkiplist *list, REDASkiplistDescription *allocator,
                              uint8_t maxLevel, int32_t expectedCount, REDAOrderedDataTypeCompareFunction compare,
                              const char *allocatorName, const char *listName);
/* Finalizes the list, then deletes its allocator. */
void QELXMLSkiplist_destroy(REDASkiplist *list, REDASkiplistDescription *allocator);

#endif
