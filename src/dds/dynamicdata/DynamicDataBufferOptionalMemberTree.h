#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATABUFFEROPTIONALMEMBERTREE_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATABUFFEROPTIONALMEMBERTREE_H

#include <stdint.h>

#include "dds/infrastructure/Types.h"

struct REDAFastBufferPool;

/* One optional member of a first-generation sample; siblings in ascending id order. */
struct DDS_DynamicDataOptionalNode {
    DDS_DynamicDataOptionalNode *next;
    DDS_DynamicDataOptionalNode *firstChild;
    DDS_Boolean present;
    int32_t memberId;
};

/* Which optional members of a sample are present, nested members below their container. */
struct DDS_DynamicDataOptionalMemberTree {
    REDAFastBufferPool *pool;
    DDS_DynamicDataOptionalNode *root; /* id -1, never present */
    int32_t initialNodes;
    int32_t maximumNodes;
    int32_t nodeIncrement;
    int32_t recursiveRelease; /* 1: releasing a node releases its children */
};

DDS_DynamicDataOptionalMemberTree *DDS_DynamicDataOptionalMemberTree_new(int32_t initialNodes, int32_t maximumNodes,
                                                                         int32_t nodeIncrement,
                                                                         int32_t recursiveRelease);
void DDS_DynamicDataOptionalMemberTree_delete(DDS_DynamicDataOptionalMemberTree *self);
/*
 * The child of parent with the id, made when missing: first when hint is the
 * parent, right after hint when one is given, else at its place by id.
 */
DDS_DynamicDataOptionalNode *DDS_DynamicDataOptionalMemberTree_assertChild(DDS_DynamicDataOptionalMemberTree *self,
                                                                           DDS_DynamicDataOptionalNode *parent,
                                                                           DDS_DynamicDataOptionalNode *hint,
                                                                           int32_t memberId, DDS_Boolean present);
/* The first node of the list whose id is not below memberId. */
DDS_DynamicDataOptionalNode *DDS_DynamicDataOptionalMemberTree_find_sibling(DDS_DynamicDataOptionalNode *first,
                                                                            int32_t memberId);
void DDS_DynamicDataOptionalMemberTree_release_list(DDS_DynamicDataOptionalMemberTree *self,
                                                    DDS_DynamicDataOptionalNode *first);
void DDS_DynamicDataOptionalMemberTree_clear_children(DDS_DynamicDataOptionalMemberTree *self,
                                                      DDS_DynamicDataOptionalNode *node);
/* The previous sibling, or the new first child; none when node is not a child of parent. */
DDS_DynamicDataOptionalNode *DDS_DynamicDataOptionalMemberTree_remove_child(DDS_DynamicDataOptionalMemberTree *self,
                                                                            DDS_DynamicDataOptionalNode *parent,
                                                                            DDS_DynamicDataOptionalNode *node);
DDS_Boolean DDS_DynamicDataOptionalMemberTree_copyRecursive(DDS_DynamicDataOptionalMemberTree *self,
                                                            const DDS_DynamicDataOptionalNode *source,
                                                            DDS_DynamicDataOptionalNode *destination);
DDS_Boolean DDS_DynamicDataOptionalMemberTree_copy(const DDS_DynamicDataOptionalNode *source,
                                                   DDS_DynamicDataOptionalMemberTree *self,
                                                   DDS_DynamicDataOptionalNode *destination);

#endif
