#include <string.h>

#include "dds/qos/PolicyLog.h"
#include "dds/qos/Property.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

void DDS_DataTags_initialize(DDS_DataTags *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_TagSeq_initialize(&self->tags);
}

void DDS_DataTags_finalize(DDS_DataTags *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!DDS_TagSeq_finalize(&self->tags)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

DDS_DataTags *DDS_DataTags_copy(DDS_DataTags *out, const DDS_DataTags *in)
{
    if (out == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "out");
        return nullptr;
    }
    if (in == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "in");
        return nullptr;
    }
    if (DDS_TagSeq_copy(&out->tags, &in->tags) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return out;
}

DDS_ReturnCode_t DDS_DataTags_setup_presentation_qosI(PRESPropertyQosPolicy *dst, DDS_Long maximum,
                                                      DDS_Long stringAreaSize)
{
    return DDS_PropertySeq_setup_presentation_qosI(dst, maximum, stringAreaSize);
}

DDS_ReturnCode_t DDS_DataTags_to_presentation_qos_policy(DDS_DataTags *self, PRESPropertyQosPolicy *dst)
{
    return DDS_TagSeq_to_presentation_sequence(&self->tags, dst);
}

DDS_ReturnCode_t DDS_DataTags_from_presentation_qos_policy(DDS_DataTags *self, const PRESPropertyQosPolicy *src)
{
    return DDS_TagSeq_from_presentation_sequence(&self->tags, src);
}

DDS_ReturnCode_t DDS_DataTags_finalize_presentation_qosI(PRESPropertyQosPolicy *dst)
{
    DDS_PropertySeq_finalize_presentation_qosI(dst);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DataTagQosPolicy_is_consistent(const DDS_DataTags *self, DDS_Long entityKind, DDS_Long listMaximum,
                                               DDS_Long stringMaximum)
{
    const char *prefix = entityKind == DDS_DATA_TAGS_ENTITY_KIND_READER
                             ? "DDS_DomainParticipantQos.resource_limits.reader_"
                             : "DDS_DomainParticipantQos.resource_limits.writer_";
    DDS_TagSeq *tags = (DDS_TagSeq *)&self->tags;
    DDS_Long length = DDS_TagSeq_get_length(tags);
    if (length > listMaximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_sss, "number of data tags in the DataTag QoS policy",
                prefix, "data_tag_list_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    int64_t total = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag_t *tag = DDS_TagSeq_get_reference(tags, i);
        if (tag == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reference of TagSeq");
            return DDS_BOOLEAN_FALSE;
        }
        if (tag->name == nullptr || tag->value == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "tag");
            return DDS_BOOLEAN_FALSE;
        }
        total += (int64_t)strlen(tag->name) + (int64_t)strlen(tag->value) + 2;
    }
    if (total > stringMaximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_sss,
                "cumulative string length of the data tags in the DataTag QoS policy", prefix,
                "data_tag_string_max_length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DataTags_equals(const DDS_DataTags *left, const DDS_DataTags *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return DDS_TagSeq_equals(&left->tags, &right->tags);
}

void DDS_DataTags_save(const DDS_DataTags *self, const DDS_DataTags *base, QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_DataTags_equals(self, base)) {
        return;
    }
    DDS_Tag_t_save(&self->tags, context, "data_tags", "tags");
}

DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_add_tag(DDS_DataTags *self, const char *name, const char *value)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_TagSeq_add_element(&self->tags, nullptr, name, value);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "element");
    }
    return result;
}

DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_assert_tag(DDS_DataTags *self, const char *name, const char *value)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = DDS_TagSeq_assert_element(&self->tags, nullptr, name, value);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "element");
    }
    return result;
}
