#ifndef QEL_DDS_DOMAIN_ACKNOWLEDGMENTINFO_H
#define QEL_DDS_DOMAIN_ACKNOWLEDGMENTINFO_H

#include "dds/domain/InstanceHandle.h"
#include "dds/infrastructure/Cookie.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

/* The application-level response a reader sends back with its acknowledgment of a sample. */
struct DDS_AckResponseData_t {
    DDS_OctetSeq value;
};

/* Releases the response's octets (its maximum set to 0); null self logs "self". */
void DDS_AckResponseData_t_finalize(DDS_AckResponseData_t *self);

/* What a writer's listener hears when a reader acknowledged a sample at application level. */
struct DDS_AcknowledgmentInfo {
    DDS_InstanceHandle_t subscription_handle;
    DDS_SampleIdentity sample_identity; /* writer GUID in network order */
    DDS_Cookie_t cookie;
    DDS_Boolean valid_response_data;
    DDS_AckResponseData_t response_data;
};

#endif
