/* Allocation settings: consistency, scaling to and from the core form, equality and XML form. */
#include "dds/qos/AllocationSettings.h"

#include "dds/qos/PolicyHelpers.h"

namespace {

const DDS_QosRule ALLOCATION_RULES[] = {
    DDS_QOS_RANGE(DDS_AllocationSettings_t, initial_count, 0, 1000000, DDS_QOS_RULE_ALLOW_AUTO_COUNT,
                  "initial_count"),
    DDS_QOS_RANGE(DDS_AllocationSettings_t, max_count, 1, 1000000,
                  DDS_QOS_RULE_ALLOW_UNLIMITED | DDS_QOS_RULE_ALLOW_AUTO_COUNT, "max_count"),
    DDS_QOS_ORDER(DDS_AllocationSettings_t, initial_count, max_count,
                  DDS_QOS_RULE_WHEN_FIRST_LIMITED | DDS_QOS_RULE_WHEN_SECOND_LIMITED, "max_count", "initial_count"),
};

} // namespace

DDS_Boolean DDS_AllocationSettings_is_consistentI(const DDS_AllocationSettings_t *self)
{
    static const char *const METHOD = "DDS_AllocationSettings_is_consistentI";

    if (!DDS_QosRules_checkI(METHOD, self, ALLOCATION_RULES, DDS_QOS_COUNT_OF(ALLOCATION_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->initial_count == self->max_count) {
        if (self->initial_count == DDS_AUTO_COUNT) {
            return DDS_BOOLEAN_TRUE;
        }
        if (self->incremental_count != 0 && self->incremental_count != DDS_AUTO_COUNT) {
            DDS_QosPolicy_logInconsistentPairI(METHOD, "non-zero incremental_count", "initial_count = max_count");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_Long increment = self->incremental_count;
    if (!((increment >= 1 && increment <= 1000000) || increment == -1 || increment == DDS_AUTO_COUNT)) {
        DDS_QosPolicy_logInconsistentI(METHOD, "incremental_count");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

namespace {

DDS_Long scaleUp(DDS_Long count, DDS_Long factor)
{
    if (count < 0) {
        return count;
    }
    const int64_t product = (int64_t)count * factor;
    /* A product past the 32-bit range saturates instead of wrapping to a bogus count. */
    return product > INT32_MAX ? (DDS_Long)INT32_MAX : (DDS_Long)product;
}

} // namespace

void DDS_AllocationSettings_to_presentation_settings(const DDS_AllocationSettings_t *self,
                                                     PRESAllocationSettings *core, DDS_Long factor)
{
    if (factor <= 0) {
        core->initial_count = self->initial_count;
        core->max_count = DDS_LENGTH_UNLIMITED;
        core->incremental_count = DDS_LENGTH_UNLIMITED;
        return;
    }
    core->initial_count = scaleUp(self->initial_count, factor);
    core->max_count = scaleUp(self->max_count, factor);
    core->incremental_count = scaleUp(self->incremental_count, factor);
}

void DDS_AllocationSettings_from_presentation_settings(DDS_AllocationSettings_t *self,
                                                       const PRESAllocationSettings *core, DDS_Long factor)
{
    if (factor <= 0) {
        self->initial_count = core->initial_count;
        self->max_count = DDS_LENGTH_UNLIMITED;
        self->incremental_count = DDS_LENGTH_UNLIMITED;
        return;
    }
    self->initial_count = core->initial_count / factor;
    self->max_count = core->max_count == DDS_LENGTH_UNLIMITED ? DDS_LENGTH_UNLIMITED : core->max_count / factor;
    self->incremental_count =
        core->incremental_count == DDS_LENGTH_UNLIMITED ? DDS_LENGTH_UNLIMITED : core->incremental_count / factor;
}

DDS_Boolean DDS_AllocationSettings_equals(const DDS_AllocationSettings_t *left, const DDS_AllocationSettings_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->initial_count == right->initial_count && left->max_count == right->max_count &&
           left->incremental_count == right->incremental_count;
}

void DDS_AllocationSettings_t_save(const char *name, const DDS_AllocationSettings_t *self,
                                   QELXMLSaveContext *context)
{
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_int("initial_count", self->initial_count, context);
    DDS_XMLHelper_save_length("max_count", self->max_count, context);
    DDS_XMLHelper_save_int("incremental_count", self->incremental_count, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
