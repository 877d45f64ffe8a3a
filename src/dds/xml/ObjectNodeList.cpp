/* Ancestor lists: nodes that refer to objects without owning them. */

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Object.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/*
 * Every lookup and every element with bases builds an ancestor list and
 * drops it soon after: the thread keeps the dropped nodes, up to a bound,
 * for the next lists.
 */
#define DDS_XML_OBJECT_NODE_KEPT_COUNT 1024

struct DDS_XMLObjectNodeKeeper {
    DDS_XMLObjectNode *first = nullptr; /* linked through node.next */
    int32_t count = 0;
    ~DDS_XMLObjectNodeKeeper()
    {
        while (first != nullptr) {
            DDS_XMLObjectNode *next = (DDS_XMLObjectNode *)first->node.next;
            QELOsapiHeap_freeStructure(first);
            first = next;
        }
        count = 0;
    }
};

static thread_local DDS_XMLObjectNodeKeeper DDS_XMLObjectNode_g_kept;

/* A kept node, or a new one from the heap; NULL (logged) when memory ran out. Its words are the caller's to set. */
static DDS_XMLObjectNode *DDS_XMLObjectNode_take(DDS_XMLObjectNodeKeeper &kept)
{
    DDS_XMLObjectNode *node = kept.first;
    if (node != nullptr) {
        kept.first = (DDS_XMLObjectNode *)node->node.next;
        kept.count -= 1;
    } else if (QELOsapiHeap_allocateStructure(&node, struct DDS_XMLObjectNode) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLObjectNode));
    }
    return node;
}

/* A node no list holds any more: kept for the next lists, or freed past the bound. */
static void DDS_XMLObjectNode_giveBack(DDS_XMLObjectNodeKeeper &kept, DDS_XMLObjectNode *node)
{
    if (kept.count < DDS_XML_OBJECT_NODE_KEPT_COUNT) {
        node->node.next = kept.first != nullptr ? &kept.first->node : nullptr;
        kept.first = node;
        kept.count += 1;
    } else {
        QELOsapiHeap_freeStructure(node);
    }
}

DDS_XMLObjectNode *DDS_XMLObjectNode_new(DDS_XMLObject *object)
{
    DDS_XMLObjectNode *node = DDS_XMLObjectNode_take(DDS_XMLObjectNode_g_kept);
    if (node == nullptr) {
        return nullptr;
    }
    node->node.list = nullptr;
    node->node.next = nullptr;
    node->node.prev = nullptr;
    node->object = object;
    node->flag = 1;
    return node;
}

DDS_Boolean DDS_XMLObjectNodeList_appendObjects(DDS_XMLObjectNodeList *self, DDS_XMLObject *const *objects,
                                                int32_t count, uint32_t flags)
{
    if (count <= 0) {
        return DDS_BOOLEAN_TRUE;
    }
    /* The nodes are chained among themselves first, then hung after the list's last node at once. */
    DDS_XMLObjectNodeKeeper &kept = DDS_XMLObjectNode_g_kept;
    REDAInlineListNode *previous = self->tail != nullptr ? self->tail : &self->sentinel;
    REDAInlineListNode *first = nullptr;
    REDAInlineListNode *last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        DDS_XMLObjectNode *node = DDS_XMLObjectNode_take(kept);
        if (node == nullptr) {
            /* The nodes taken go back; the list never saw them. */
            while (first != nullptr) {
                DDS_XMLObjectNode *taken = (DDS_XMLObjectNode *)first;
                first = first->next;
                DDS_XMLObjectNode_giveBack(kept, taken);
            }
            return DDS_BOOLEAN_FALSE;
        }
        node->node.list = self;
        node->node.prev = last != nullptr ? last : previous;
        node->node.next = nullptr;
        node->object = objects[i];
        node->flag = (int32_t)((flags >> i) & 1u);
        if (last != nullptr) {
            last->next = &node->node;
        } else {
            first = &node->node;
        }
        last = &node->node;
    }
    previous->next = first;
    self->tail = last;
    self->size += count;
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLObjectNodeList_finalize(DDS_XMLObjectNodeList *self)
{
    if (self == nullptr) {
        return;
    }
    REDAInlineListNode *first = REDAInlineList_getFirst(self);
    DDS_XMLObjectNodeKeeper &kept = DDS_XMLObjectNode_g_kept;
    if (first != nullptr && kept.count + REDAInlineList_getSize(self) <= DDS_XML_OBJECT_NODE_KEPT_COUNT) {
        /*
         * The list is already chained through node.next: it goes to the
         * front of the kept nodes whole. Their other words are set again
         * when they are taken.
         */
        REDAInlineListNode *last = REDAInlineList_getLast(self);
        last->next = kept.first != nullptr ? &kept.first->node : nullptr;
        kept.first = (DDS_XMLObjectNode *)first;
        kept.count += REDAInlineList_getSize(self);
        self->sentinel.next = nullptr;
        self->tail = nullptr;
        self->size = 0;
        return;
    }
    while (first != nullptr) {
        REDAInlineList_removeNodeEA(first);
        /* The link is the node's first member. */
        DDS_XMLObjectNode_giveBack(kept, (DDS_XMLObjectNode *)first);
        first = REDAInlineList_getFirst(self);
    }
}
