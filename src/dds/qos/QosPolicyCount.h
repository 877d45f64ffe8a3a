#ifndef QEL_DDS_QOS_QOSPOLICYCOUNT_H
#define QEL_DDS_QOS_QOSPOLICYCOUNT_H

#include "dds/infrastructure/Sequence.h"

/* One incompatible-policy count of the presentation layer. */
struct DDS_PresentationQosPolicyCount {
    DDS_UnsignedLong policy_id;
    DDS_Long count;
};

/* Keeps the entries with a positive count, their ids mapped to DDS ids. */
DDS_ReturnCode_t DDS_QosPolicyCountSeq_from_presentation_sequence(DDS_QosPolicyCountSeq *self,
                                                                  const DDS_PresentationQosPolicyCount *entries,
                                                                  DDS_Long count);

#endif
