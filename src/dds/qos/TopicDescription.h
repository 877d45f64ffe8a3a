#ifndef QEL_DDS_QOS_TOPICDESCRIPTION_H
#define QEL_DDS_QOS_TOPICDESCRIPTION_H

#include <stdint.h>

#include "dds/infrastructure/Types.h"

/*
 * What the policy checks read of a topic: its name, its type's name and the
 * type name its endpoints use (for example "@DynamicData"). The texts are
 * owned by whoever fills the record.
 */
struct DDS_TopicDescription {
    const char *name;
    const char *type_name;
    const char *endpoint_type_name;
};

/* Each gives null, with a bad-parameter message, for a null description. */
const char *DDS_TopicDescription_get_name(const DDS_TopicDescription *self);
const char *DDS_TopicDescription_get_type_name(const DDS_TopicDescription *self);
const char *DDS_TopicDescription_get_endpoint_type_name(const DDS_TopicDescription *self);

/*
 * The process-wide dynamic-data implementation selector: 1 the second
 * generation, 0 the first. Nothing in the system writes it; tests of the
 * first generation may. The policy checks and the dynamic-data front both ask
 * it through DDS_DynamicData_is_first_generation_enabled.
 */
extern uint8_t DDS_DynamicData_g_implementationSelector;
DDS_Boolean DDS_DynamicData_is_first_generation_enabled(void);

#endif
