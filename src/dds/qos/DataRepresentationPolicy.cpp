/* Data representation: which serialized forms an endpoint offers or accepts. */
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/DataRepresentation.h"

#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

DDS_DataRepresentationIdSeq *ids(const DDS_DataRepresentationQosPolicy *self)
{
    return const_cast<DDS_DataRepresentationIdSeq *>(&self->value);
}

/* The representations a mask can allow, their bits and the reason given for a refusal. */
const struct {
    DDS_DataRepresentationId_t id;
    DDS_UnsignedLong bit;
    const char *refusal;
} REPRESENTATIONS[] = {
    {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION_MASK,
     "This type does not allow xcdr data representation"},
    {DDS_XML_DATA_REPRESENTATION, DDS_XML_DATA_REPRESENTATION_MASK, "This type does not allow xml data representation"},
    {DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION_MASK,
     "This type does not allow xcdr2 data representation"},
};

const char *const UNKNOWN_REPRESENTATION = "The data representation does not match xcdr, xcdr2, or auto";

/* The refusal reason, or null when the id is allowed. */
const char *refusalOf(DDS_DataRepresentationId_t id, DDS_UnsignedLong mask)
{
    if (id == DDS_AUTO_DATA_REPRESENTATION) {
        return nullptr;
    }
    for (const auto &row : REPRESENTATIONS) {
        if (row.id == id) {
            return (mask & row.bit) ? nullptr : row.refusal;
        }
    }
    return UNKNOWN_REPRESENTATION;
}

} // namespace

void DDS_DataRepresentationQosPolicy_initialize(DDS_DataRepresentationQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_DataRepresentationIdSeq_initialize(&self->value);
}

void DDS_DataRepresentationQosPolicy_finalize(DDS_DataRepresentationQosPolicy *self)
{
    if (DDS_DataRepresentationIdSeq_has_ownership(&self->value)) {
        DDS_DataRepresentationIdSeq_finalize(&self->value);
    } else {
        DDS_DataRepresentationIdSeq_unloan(&self->value);
    }
}

DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copy(DDS_DataRepresentationQosPolicy *self,
                                                                      const DDS_DataRepresentationQosPolicy *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return nullptr;
    }
    if (DDS_DataRepresentationIdSeq_copy(&self->value, &from->value) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DataRepresentationQosPolicy_contains(const DDS_DataRepresentationQosPolicy *self,
                                                     DDS_DataRepresentationId_t id)
{
    const DDS_Long length = DDS_DataRepresentationIdSeq_get_length(ids(self));
    for (DDS_Long i = 0; i < length; i++) {
        if (DDS_DataRepresentationIdSeq_get(ids(self), i) == id) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataRepresentationQosPolicy_equals(const DDS_DataRepresentationQosPolicy *left,
                                                   const DDS_DataRepresentationQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    const DDS_Long length = DDS_DataRepresentationIdSeq_get_length(ids(left));
    if (length != DDS_DataRepresentationIdSeq_get_length(ids(right))) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; i++) {
        if (DDS_DataRepresentationIdSeq_get(ids(left), i) != DDS_DataRepresentationIdSeq_get(ids(right), i)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

QELBool DDS_DataRepresentationQosPolicy_setOneElement(DDS_DataRepresentationQosPolicy *self,
                                                      DDS_DataRepresentationId_t id)
{
    if (!DDS_DataRepresentationIdSeq_ensure_length(&self->value, 1, 1) ||
        !DDS_DataRepresentationIdSeq_set_length(&self->value, 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_RESIZE_SEQUENCE_FAILURE_ll, 1ul, 1ul);
        return QEL_FALSE;
    }
    DDS_DataRepresentationId_t *element = DDS_DataRepresentationIdSeq_get_reference(&self->value, 0);
    if (element == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_SEQUENCE_REFERENCE_FAILURE_d, 0);
        return QEL_FALSE;
    }
    *element = id;
    return QEL_TRUE;
}

QELBool DDS_DataRepresentationQosPolicy_set_xcdr_onlyI(DDS_DataRepresentationQosPolicy *self)
{
    return DDS_DataRepresentationQosPolicy_setOneElement(self, DDS_XCDR_DATA_REPRESENTATION);
}

QELBool DDS_DataRepresentationQosPolicy_set_auto_onlyI(DDS_DataRepresentationQosPolicy *self)
{
    return DDS_DataRepresentationQosPolicy_setOneElement(self, DDS_AUTO_DATA_REPRESENTATION);
}

DDS_DataRepresentationId_t DDS_DataRepresentationQosPolicy_get_auto_idI(DDS_UnsignedLong mask)
{
    return mask == DDS_XCDR2_DATA_REPRESENTATION_MASK ? DDS_XCDR2_DATA_REPRESENTATION : DDS_XCDR_DATA_REPRESENTATION;
}

DDS_Boolean DDS_DataRepresentationQosPolicy_is_representation_allowed(DDS_DataRepresentationId_t id,
                                                                      const DDS_TopicDescription *topic,
                                                                      DDS_UnsignedLong mask, uint32_t logLevel)
{
    const char *refusal = refusalOf(id, mask);
    if (refusal == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (logLevel != 0 && (QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & logLevel)) {
        const char *topicName = topic != nullptr ? DDS_TopicDescription_get_name(topic) : nullptr;
        const char *typeName = topic != nullptr ? DDS_TopicDescription_get_type_name(topic) : nullptr;
        if (topicName != nullptr && typeName != nullptr) {
            QELLog_debugPrint("%s: %s (topic: '%s', type: '%s')\n",
                              "DDS_DataRepresentationQosPolicy_is_representation_allowed", refusal, topicName,
                              typeName);
        } else {
            QELLog_debugPrint("%s: %s\n", "DDS_DataRepresentationQosPolicy_is_representation_allowed", refusal);
        }
    }
    return DDS_BOOLEAN_FALSE;
}

QELBool DDS_DataRepresentationQosPolicy_is_consistentI(const DDS_DataRepresentationQosPolicy *self,
                                                       const DDS_TopicDescription *topic, DDS_UnsignedLong mask)
{
    DDS_DataRepresentationIdSeq *list = ids(self);
    /* An empty list stands for XCDR alone: check a one-element list that borrows a local id. */
    DDS_DataRepresentationId_t defaultId = DDS_XCDR_DATA_REPRESENTATION;
    DDS_DataRepresentationIdSeq defaultList;
    const bool empty = DDS_DataRepresentationIdSeq_get_length(list) == 0;
    bool xcdrPresent = empty;
    if (empty) {
        if (!DDS_DataRepresentationIdSeq_initialize(&defaultList)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "default DataRepresentationIdSeq");
            return QEL_FALSE;
        }
        if (!DDS_DataRepresentationIdSeq_loan_contiguous(&defaultList, &defaultId, 1, 1)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "loan contiguous");
            return QEL_FALSE;
        }
        list = &defaultList;
    }

    QELBool result = QEL_TRUE;
    const DDS_Long length = DDS_DataRepresentationIdSeq_get_length(list);
    for (DDS_Long i = 0; i < length; i++) {
        DDS_DataRepresentationId_t id = DDS_DataRepresentationIdSeq_get(list, i);
        if (id == DDS_XML_DATA_REPRESENTATION) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "The XML data representation is currently not supported.");
            result = QEL_FALSE;
            break;
        }
        if (id == DDS_AUTO_DATA_REPRESENTATION ||
            !DDS_DataRepresentationQosPolicy_is_representation_allowed(id, topic, mask, QEL_LOG_LEVEL_WARNING)) {
            id = DDS_DataRepresentationQosPolicy_get_auto_idI(mask);
        }
        if (id == DDS_XCDR_DATA_REPRESENTATION) {
            xcdrPresent = true;
        }
    }
    if (empty) {
        DDS_DataRepresentationIdSeq_unloan(&defaultList);
    }
    if (!result || topic == nullptr) {
        return result;
    }
    const char *endpointTypeName = DDS_TopicDescription_get_endpoint_type_name(topic);
    if (endpointTypeName != nullptr && strcmp(endpointTypeName, "@DynamicData") == 0 &&
        DDS_DynamicData_is_first_generation_enabled() && !xcdrPresent) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                "The legacy DynamicData implementation requires the XCDR representation.");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int DDS_DataRepresentationQosPolicy_to_presentation_qos(const DDS_DataRepresentationQosPolicy *self,
                                                        PRESDataRepresentationQosPolicy *core, DDS_UnsignedLong mask)
{
    const DDS_Long length = DDS_DataRepresentationIdSeq_get_length(ids(self));
    core->maximum = DDS_DataRepresentationIdSeq_get_maximum(ids(self));
    core->length = length;
    if (length > PRES_DATA_REPRESENTATION_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s,
                "Maximum number of data representations currently supported are 4");
        return 1;
    }
    for (DDS_Long i = 0; i < length; i++) {
        const DDS_DataRepresentationId_t id = DDS_DataRepresentationIdSeq_get(ids(self), i);
        const bool kept = id != DDS_AUTO_DATA_REPRESENTATION && refusalOf(id, mask) == nullptr;
        core->value[i] = kept ? id : DDS_DataRepresentationQosPolicy_get_auto_idI(mask);
    }
    return 0;
}

int DDS_DataRepresentationQosPolicy_from_presentation_qos(DDS_DataRepresentationQosPolicy *self,
                                                          const PRESDataRepresentationQosPolicy *core)
{
    /* The core holds at most four ids: a longer length cannot be read from it. */
    if (core->length < 0 || core->length > PRES_DATA_REPRESENTATION_MAX ||
        !DDS_DataRepresentationIdSeq_set_length(&self->value, core->length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "could not allocate members for the sequence");
        return 1;
    }
    for (DDS_Long i = 0; i < core->length; i++) {
        *DDS_DataRepresentationIdSeq_get_reference(&self->value, i) = core->value[i];
    }
    return 0;
}

void DDS_DataRepresentationQosPolicy_save(const DDS_DataRepresentationQosPolicy *self,
                                          const DDS_DataRepresentationQosPolicy *base, QELXMLSaveContext *context)
{
    if (context->error || (base != nullptr && DDS_DataRepresentationQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("representation", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_short_seq("value", &self->value, context);
    DDS_XMLHelper_save_tag("representation", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
