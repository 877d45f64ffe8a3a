/* User, topic and group data: one octet sequence each, sharing every operation. */
#include "dds/qos/DataPolicies.h"

#include "dds/infrastructure/Cookie.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/PolicyHelpers.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

void initializeValue(DDS_OctetSeq *value)
{
    DDS_OctetSeq_initialize(value);
}

void finalizeValue(DDS_OctetSeq *value)
{
    if (!DDS_OctetSeq_finalize(value)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

bool copyValue(DDS_OctetSeq *value, const DDS_OctetSeq *source)
{
    if (DDS_OctetSeq_copy(value, source) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "value");
        return false;
    }
    return true;
}

DDS_Boolean valuesEqual(const DDS_OctetSeq *left, const DDS_OctetSeq *right)
{
    DDS_OctetSeq *l = const_cast<DDS_OctetSeq *>(left);
    DDS_OctetSeq *r = const_cast<DDS_OctetSeq *>(right);
    const DDS_Long length = DDS_OctetSeq_get_length(l);
    if (length != DDS_OctetSeq_get_length(r)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; i++) {
        if (DDS_OctetSeq_get(l, i) != DDS_OctetSeq_get(r, i)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void valueToCore(const DDS_OctetSeq *value, PRESSequenceOctet *core)
{
    DDS_OctetSeq *sequence = const_cast<DDS_OctetSeq *>(value);
    core->buffer = DDS_OctetSeq_get_contiguous_bufferI(sequence);
    if (core->buffer != nullptr) {
        core->maximum = DDS_OctetSeq_get_maximum(sequence);
        core->length = DDS_OctetSeq_get_length(sequence);
    } else {
        core->maximum = 0;
        core->length = 0;
    }
}

int setupValue(DDS_OctetSeq *value, PRESSequenceOctet *core, DDS_Long maximum)
{
    if (DDS_OctetSeq_get_maximum(value) < maximum && !DDS_OctetSeq_set_maximum(value, maximum)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum");
        return 1;
    }
    valueToCore(value, core);
    return 0;
}

template <typename P>
bool nullSelf(const P *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return true;
    }
    return false;
}

template <typename P>
P *copyPolicy(P *self, const P *source)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, source, "src")) {
        return nullptr;
    }
    return copyValue(&self->value, &source->value) ? self : nullptr;
}

template <typename P>
DDS_Boolean equalPolicies(const P *left, const P *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return valuesEqual(&left->value, &right->value);
}

template <typename P>
void savePolicy(const char *element, const P *self, const P *base, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && equalPolicies(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_OPEN_ELEMENT, context);
    if (base != nullptr && DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(&self->value)) == 0) {
        /* Against a base that has octets: an element without a value would be read back as the base's. */
        DDS_XMLHelper_save_string("value", "", context);
    } else {
        DDS_XMLHelper_save_octet_seq("value", &self->value, context);
    }
    DDS_XMLHelper_save_tag(element, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

} // namespace

#define DDS_DATA_POLICY_LIFECYCLE(POLICY)                                                               \
    void POLICY##_initialize(POLICY *self)                                                              \
    {                                                                                                   \
        if (!nullSelf(self)) {                                                                          \
            initializeValue(&self->value);                                                              \
        }                                                                                               \
    }                                                                                                   \
    void POLICY##_finalize(POLICY *self)                                                                \
    {                                                                                                   \
        if (!nullSelf(self)) {                                                                          \
            finalizeValue(&self->value);                                                                \
        }                                                                                               \
    }                                                                                                   \
    POLICY *POLICY##_copy(POLICY *self, const POLICY *source) { return copyPolicy(self, source); }     \
    int POLICY##_setup_presentation_policyI(POLICY *self, PRESSequenceOctet *core, DDS_Long maximum)    \
    {                                                                                                   \
        return setupValue(&self->value, core, maximum);                                                 \
    }                                                                                                   \
    int DDS_TopicDataQosPolicy_get_default(POLICY *self)                                                \
    {                                                                                                   \
        return DDS_OctetSeq_set_length(&self->value, 0) ? 0 : 1;                                        \
    }                                                                                                   \
    DDS_Boolean DDS_TopicDataQosPolicy_equals(const POLICY *left, const POLICY *right)                  \
    {                                                                                                   \
        return equalPolicies(left, right);                                                              \
    }                                                                                                   \
    void DDS_GroupDataQosPolicy_to_presentation_qos_policy(const POLICY *self, PRESSequenceOctet *core) \
    {                                                                                                   \
        valueToCore(&self->value, core);                                                                \
    }                                                                                                   \
    int DDS_GroupDataQosPolicy_from_presentation_qos_policy(POLICY *self, const PRESSequenceOctet *core) \
    {                                                                                                   \
        return DDS_OctetSeq_from_presentation_sequenceI(&self->value, core);                            \
    }

DDS_DATA_POLICY_LIFECYCLE(DDS_UserDataQosPolicy)
DDS_DATA_POLICY_LIFECYCLE(DDS_TopicDataQosPolicy)
DDS_DATA_POLICY_LIFECYCLE(DDS_GroupDataQosPolicy)

void DDS_GroupDataQosPolicy_to_presentation_qos_policy(const DDS_Cookie_t *self, PRESSequenceOctet *core)
{
    valueToCore(&self->value, core);
}

void DDS_UserDataQosPolicy_save(const DDS_UserDataQosPolicy *self, const DDS_UserDataQosPolicy *base,
                                QELXMLSaveContext *context)
{
    savePolicy("user_data", self, base, context);
}

void DDS_TopicDataQosPolicy_save(const DDS_TopicDataQosPolicy *self, const DDS_TopicDataQosPolicy *base,
                                 QELXMLSaveContext *context)
{
    savePolicy("topic_data", self, base, context);
}

void DDS_GroupDataQosPolicy_save(const DDS_GroupDataQosPolicy *self, const DDS_GroupDataQosPolicy *base,
                                 QELXMLSaveContext *context)
{
    savePolicy("group_data", self, base, context);
}

int DDS_OctetSeq_from_presentation_sequenceI(DDS_OctetSeq *self, const PRESSequenceOctet *core)
{
    if (DDS_OctetSeq_get_contiguous_bufferI(self) == core->buffer && DDS_OctetSeq_get_maximum(self) == core->maximum &&
        DDS_OctetSeq_get_length(self) == core->length) {
        return 0;
    }
    if (core->length <= 0) {
        if (!DDS_OctetSeq_set_length(self, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length to 0");
            return 1;
        }
        return 0;
    }
    if (!DDS_OctetSeq_set_length(self, core->length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length");
        return 1;
    }
    for (DDS_Long i = 0; i < core->length; i++) {
        DDS_Octet *element = DDS_OctetSeq_get_reference(self, i);
        if (element == nullptr) {
            return 1;
        }
        *element = core->buffer[i];
    }
    return 0;
}

DDS_Boolean DDS_DataRepresentationIdSeq_equals(const DDS_DataRepresentationIdSeq *left,
                                               const DDS_DataRepresentationIdSeq *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    DDS_DataRepresentationIdSeq *l = const_cast<DDS_DataRepresentationIdSeq *>(left);
    DDS_DataRepresentationIdSeq *r = const_cast<DDS_DataRepresentationIdSeq *>(right);
    const DDS_Long length = DDS_DataRepresentationIdSeq_get_length(l);
    if (length != DDS_DataRepresentationIdSeq_get_length(r)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; i++) {
        if (DDS_DataRepresentationIdSeq_get(l, i) != DDS_DataRepresentationIdSeq_get(r, i)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}
