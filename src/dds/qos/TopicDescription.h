#ifndef QEL_DDS_QOS_TOPICDESCRIPTION_H
#define QEL_DDS_QOS_TOPICDESCRIPTION_H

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

/* Whether dynamic data runs its first generation; the switch selects the current one, so false. */
DDS_Boolean DDS_DynamicData_is_first_generation_enabled(void);

#endif
