#ifndef QEL_DDS_QOS_PROPERTYQOSPOLICY_H
#define QEL_DDS_QOS_PROPERTYQOSPOLICY_H

#include "dds/qos/Property.h"

/* The property list that configures most internals ("dds." names) of participants, writers and readers. */
struct DDS_PropertyQosPolicy {
    DDS_PropertySeq value;
};

#define DDS_PROPERTY_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

/* Entity kinds that pick the participant limit names of the consistency check. */
#define DDS_PROPERTY_ENTITY_KIND_PARTICIPANT 1
#define DDS_PROPERTY_ENTITY_KIND_READER 5
#define DDS_PROPERTY_ENTITY_KIND_WRITER 6

void DDS_PropertyQosPolicy_initialize(DDS_PropertyQosPolicy *self);
void DDS_PropertyQosPolicy_finalize(DDS_PropertyQosPolicy *self);
DDS_PropertyQosPolicy *DDS_PropertyQosPolicy_copy(DDS_PropertyQosPolicy *out, const DDS_PropertyQosPolicy *in);
/* mergeFlag: walk both lists skipping, on either side, entries whose propagate flag differs from the other's current one. */
DDS_Boolean DDS_PropertyQosPolicy_equals(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right,
                                         DDS_Boolean mergeFlag);
QELBool DDS_PropertyQosPolicy_is_consistentI(const DDS_PropertyQosPolicy *self, DDS_Long entityKind,
                                             DDS_Long listLimit, DDS_Long stringLimit);
void DDS_PropertyQosPolicy_save(const DDS_PropertyQosPolicy *self, const DDS_PropertyQosPolicy *base,
                                QELXMLSaveContext *context);
DDS_ReturnCode_t DDS_PropertyQosPolicy_to_presentation_qos_policy(DDS_PropertyQosPolicy *self,
                                                                  PRESPropertyQosPolicy *dst);
DDS_ReturnCode_t DDS_PropertyQosPolicy_from_presentation_qos_policy(DDS_PropertyQosPolicy *self,
                                                                    const PRESPropertyQosPolicy *src);
DDS_ReturnCode_t DDS_PropertyQosPolicy_setup_presentation_policyI(PRESPropertyQosPolicy *dst, DDS_Long maximum,
                                                                  DDS_Long stringAreaSize);
DDS_ReturnCode_t DDS_PropertyQosPolicy_cleanup_presentation_policyI(PRESPropertyQosPolicy *dst);

/* Helpers through which the rest of the system edits and reads property lists. */
DDS_Long DDS_PropertyQosPolicyHelper_get_number_of_properties(const DDS_PropertyQosPolicy *policy);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                          const char *value, DDS_Boolean propagate);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                             const char *value, DDS_Boolean propagate);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_integer_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                                  DDS_Long value);
DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property(DDS_PropertyQosPolicy *policy, const char *name);
DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(DDS_PropertyQosPolicy *policy,
                                                                        const char *prefix, const char *name);
DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_long_property(DDS_PropertyQosPolicy *policy, DDS_Long *value,
                                                             const char *name);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_remove_property(DDS_PropertyQosPolicy *policy, const char *name);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties(DDS_PropertyQosPolicy *policy,
                                                            DDS_PropertySeq *properties, const char *prefix);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_append_properties(DDS_PropertyQosPolicy *policy,
                                                               DDS_PropertySeq *properties, const char *prefix);
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_without_prefix(DDS_PropertyQosPolicy *policy,
                                                                           DDS_PropertySeq *properties,
                                                                           const char *prefix,
                                                                           DDS_Boolean ignoreCase);
/*
 * The shared copy-by-prefix step: keepWholeName copies names as they are,
 * else the prefix is cut off; append keeps the destination's content and
 * grows it by one when full, else a full destination is out of space.
 */
DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_copy_properties_with_prefixI(DDS_PropertyQosPolicy *policy,
                                                                          DDS_PropertySeq *properties,
                                                                          const char *prefix,
                                                                          const char *methodName,
                                                                          DDS_Boolean keepWholeName,
                                                                          DDS_Boolean ignoreCase,
                                                                          DDS_Boolean append);

#endif
