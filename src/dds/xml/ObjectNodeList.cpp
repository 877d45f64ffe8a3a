/* Ancestor lists: nodes that refer to objects without owning them. */

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Object.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_XMLObjectNode *DDS_XMLObjectNode_new(DDS_XMLObject *object)
{
    DDS_XMLObjectNode *node = nullptr;
    QELOsapiHeap_allocateStructure(&node, struct DDS_XMLObjectNode);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLObjectNode));
        return nullptr;
    }
    node->node.list = nullptr;
    node->node.next = nullptr;
    node->node.prev = nullptr;
    node->object = object;
    node->flag = 1;
    return node;
}

void DDS_XMLObjectNodeList_finalize(DDS_XMLObjectNodeList *self)
{
    if (self == nullptr) {
        return;
    }
    REDAInlineListNode *first = REDAInlineList_getFirst(self);
    while (first != nullptr) {
        REDAInlineList_removeNodeEA(first);
        /* The link is the node's first member. */
        QELOsapiHeap_freeStructure((DDS_XMLObjectNode *)first);
        first = REDAInlineList_getFirst(self);
    }
}
