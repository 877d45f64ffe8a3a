/* Exclusive-area policy: whether an entity shares its parent's exclusive area. */
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyHelpers.h"

namespace {

const DDS_QosField EXCLUSIVE_AREA_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_ExclusiveAreaQosPolicy, use_shared_exclusive_area, 0u),
};

} // namespace

DDS_ExclusiveAreaQosPolicy *DDS_ExclusiveAreaQosPolicy_initialize(DDS_ExclusiveAreaQosPolicy *self)
{
    static const DDS_ExclusiveAreaQosPolicy INITIAL = DDS_EXCLUSIVE_AREA_QOS_POLICY_INITIALIZER;
    *self = INITIAL;
    return self;
}

DDS_Boolean DDS_ExclusiveAreaQosPolicy_equals(const DDS_ExclusiveAreaQosPolicy *left,
                                              const DDS_ExclusiveAreaQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return (left->use_shared_exclusive_area == right->use_shared_exclusive_area && left->level == right->level)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_ExclusiveAreaQosPolicy_save(const DDS_ExclusiveAreaQosPolicy *self, const DDS_ExclusiveAreaQosPolicy *base,
                                     QELXMLSaveContext *context)
{
    (void)base;
    DDS_QosPolicy_saveElementI("exclusive_area", self, nullptr, EXCLUSIVE_AREA_FIELDS,
                               DDS_QOS_COUNT_OF(EXCLUSIVE_AREA_FIELDS), context);
}
