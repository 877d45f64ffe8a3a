#ifndef QEL_DDS_QOS_ENDPOINTGROUP_H
#define QEL_DDS_QOS_ENDPOINTGROUP_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

/* A group of endpoints by role name, and how many of them must acknowledge. */
struct DDS_EndpointGroup_t {
    char *role_name; /* owned, may be null */
    DDS_Long quorum_count;
};

#define DDS_ENDPOINT_GROUP_INITIALIZER {nullptr, 0}

DDS_SEQUENCE_DECLARE(DDS_EndpointGroupSeq, DDS_EndpointGroup_t);

DDS_Boolean DDS_EndpointGroup_t_initialize(DDS_EndpointGroup_t *self);
void DDS_EndpointGroup_t_finalize(DDS_EndpointGroup_t *self);
/* Reuses the destination's buffer when it is long enough; false when a copy cannot be made. */
DDS_Boolean DDS_EndpointGroup_t_copy(DDS_EndpointGroup_t *self, const DDS_EndpointGroup_t *src);
DDS_Boolean DDS_EndpointGroup_t_equals(const DDS_EndpointGroup_t *left, const DDS_EndpointGroup_t *right);
DDS_Boolean DDS_EndpointGroupSeq_equals(const DDS_EndpointGroupSeq *left, const DDS_EndpointGroupSeq *right);

#endif
