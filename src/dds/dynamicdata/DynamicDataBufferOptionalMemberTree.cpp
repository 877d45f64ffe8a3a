#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"

#include "dds/dynamicdata/DynamicData1Log.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const char *const NEW_OPERATION = "DDS_DynamicDataOptionalMemberTree_new";

DDS_DynamicDataOptionalNode *takeNode(DDS_DynamicDataOptionalMemberTree *self, int32_t memberId, DDS_Boolean present)
{
    auto *node = static_cast<DDS_DynamicDataOptionalNode *>(
        REDAFastBufferPool_getBuffer(self->pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT));
    if (node == nullptr) {
        return nullptr;
    }
    node->next = nullptr;
    node->firstChild = nullptr;
    node->present = present;
    node->memberId = memberId;
    return node;
}

void emptyChildren(DDS_DynamicDataOptionalMemberTree *self, DDS_DynamicDataOptionalNode *node)
{
    DDS_DynamicDataOptionalMemberTree_clear_children(self, node);
}

} // namespace

DDS_DynamicDataOptionalMemberTree *DDS_DynamicDataOptionalMemberTree_new(int32_t initialNodes, int32_t maximumNodes,
                                                                         int32_t nodeIncrement,
                                                                         int32_t recursiveRelease)
{
    DDS_DynamicDataOptionalMemberTree *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, DDS_DynamicDataOptionalMemberTree) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, NEW_OPERATION, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s,
                      "optional member tree");
        return nullptr;
    }
    self->pool = nullptr;
    self->root = nullptr;
    self->initialNodes = initialNodes;
    self->maximumNodes = maximumNodes;
    self->nodeIncrement = nodeIncrement;
    self->recursiveRelease = recursiveRelease;
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initialNodes;
    property.growth.maximal = maximumNodes;
    property.growth.increment = nodeIncrement;
    /* Nodes hold pointers: their natural alignment, not 4, on 64-bit machines. */
    self->pool = REDAFastBufferPool_new((int32_t)sizeof(DDS_DynamicDataOptionalNode),
                                        (int32_t)alignof(DDS_DynamicDataOptionalNode), &property);
    if (self->pool == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, NEW_OPERATION, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s,
                      "optional member tree pool");
        DDS_DynamicDataOptionalMemberTree_delete(self);
        return nullptr;
    }
    self->root = takeNode(self, -1, DDS_BOOLEAN_FALSE);
    if (self->root == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, NEW_OPERATION, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s,
                      "DDS_DynamicDataOptionalNode: root");
        DDS_DynamicDataOptionalMemberTree_delete(self);
        return nullptr;
    }
    return self;
}

void DDS_DynamicDataOptionalMemberTree_delete(DDS_DynamicDataOptionalMemberTree *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->pool != nullptr) {
        REDAFastBufferPool_delete(self->pool);
    }
    QELOsapiHeap_freeStructure(self);
}

DDS_DynamicDataOptionalNode *DDS_DynamicDataOptionalMemberTree_assertChild(DDS_DynamicDataOptionalMemberTree *self,
                                                                           DDS_DynamicDataOptionalNode *parent,
                                                                           DDS_DynamicDataOptionalNode *hint,
                                                                           int32_t memberId, DDS_Boolean present)
{
    DDS_DynamicDataOptionalNode *before = nullptr;
    for (DDS_DynamicDataOptionalNode *child = parent->firstChild; child != nullptr; child = child->next) {
        if (child->memberId == memberId) {
            return child;
        }
        if (child->memberId > memberId) {
            break;
        }
        before = child;
    }
    DDS_DynamicDataOptionalNode *node = takeNode(self, memberId, present);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s, "DDS_DynamicDataOptionalNode");
        return nullptr;
    }
    if (hint == parent) {
        before = nullptr;
    } else if (hint != nullptr) {
        before = hint;
    }
    if (before == nullptr) {
        node->next = parent->firstChild;
        parent->firstChild = node;
    } else {
        node->next = before->next;
        before->next = node;
    }
    return node;
}

DDS_DynamicDataOptionalNode *DDS_DynamicDataOptionalMemberTree_find_sibling(DDS_DynamicDataOptionalNode *first,
                                                                            int32_t memberId)
{
    while (first != nullptr && first->memberId < memberId) {
        first = first->next;
    }
    return first;
}

void DDS_DynamicDataOptionalMemberTree_release_list(DDS_DynamicDataOptionalMemberTree *self,
                                                    DDS_DynamicDataOptionalNode *first)
{
    while (first != nullptr) {
        DDS_DynamicDataOptionalNode *next = first->next;
        DDS_DynamicDataOptionalMemberTree_clear_children(self, first);
        REDAFastBufferPool_returnBuffer(self->pool, first);
        first = next;
    }
}

void DDS_DynamicDataOptionalMemberTree_clear_children(DDS_DynamicDataOptionalMemberTree *self,
                                                      DDS_DynamicDataOptionalNode *node)
{
    if (self->recursiveRelease == 1) {
        DDS_DynamicDataOptionalMemberTree_release_list(self, node->firstChild);
    }
    node->firstChild = nullptr;
}

DDS_DynamicDataOptionalNode *DDS_DynamicDataOptionalMemberTree_remove_child(DDS_DynamicDataOptionalMemberTree *self,
                                                                            DDS_DynamicDataOptionalNode *parent,
                                                                            DDS_DynamicDataOptionalNode *node)
{
    DDS_DynamicDataOptionalNode *previous = nullptr;
    DDS_DynamicDataOptionalNode *child = parent->firstChild;
    while (child != nullptr && child != node) {
        previous = child;
        child = child->next;
    }
    if (child == nullptr) {
        return nullptr;
    }
    if (previous == nullptr) {
        parent->firstChild = node->next;
    } else {
        previous->next = node->next;
    }
    node->next = nullptr;
    DDS_DynamicDataOptionalMemberTree_clear_children(self, node);
    REDAFastBufferPool_returnBuffer(self->pool, node);
    return previous != nullptr ? previous : parent->firstChild;
}

DDS_Boolean DDS_DynamicDataOptionalMemberTree_copyRecursive(DDS_DynamicDataOptionalMemberTree *self,
                                                            const DDS_DynamicDataOptionalNode *source,
                                                            DDS_DynamicDataOptionalNode *destination)
{
    DDS_DynamicDataOptionalNode *previous = nullptr;
    for (const DDS_DynamicDataOptionalNode *child = source->firstChild; child != nullptr; child = child->next) {
        DDS_DynamicDataOptionalNode *copy =
            DDS_DynamicDataOptionalMemberTree_assertChild(self, destination, previous, child->memberId, child->present);
        if (copy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s, "child");
            emptyChildren(self, destination);
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_DynamicDataOptionalMemberTree_copyRecursive(self, child, copy)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_COPY_FAILURE_s, "OptionalMemberTree");
            emptyChildren(self, destination);
            return DDS_BOOLEAN_FALSE;
        }
        previous = copy;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicDataOptionalMemberTree_copy(const DDS_DynamicDataOptionalNode *source,
                                                   DDS_DynamicDataOptionalMemberTree *self,
                                                   DDS_DynamicDataOptionalNode *destination)
{
    DDS_DynamicDataOptionalMemberTree_clear_children(self, destination);
    return DDS_DynamicDataOptionalMemberTree_copyRecursive(self, source, destination);
}
