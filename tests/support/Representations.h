#ifndef QEL_TESTS_SUPPORT_REPRESENTATIONS_H
#define QEL_TESTS_SUPPORT_REPRESENTATIONS_H

#include <vector>

#include "dds/qos/DataRepresentation.h"

/* The representations an endpoint offers or accepts, in the order given (a writer sends the first). */
inline void TestQos_setRepresentations(DDS_DataRepresentationQosPolicy *policy,
                                       const std::vector<DDS_DataRepresentationId_t> &ids)
{
    DDS_DataRepresentationIdSeq_ensure_length(&policy->value, (DDS_Long)ids.size(), (DDS_Long)ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        *DDS_DataRepresentationIdSeq_get_reference(&policy->value, (DDS_Long)i) = ids[i];
}

#endif
