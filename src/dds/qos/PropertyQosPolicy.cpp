#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

void DDS_PropertyQosPolicy_initialize(DDS_PropertyQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    DDS_PropertySeq_initialize(&self->value);
}

/* A loaned list is only dropped: its buffer belongs to whoever lent it. */
void DDS_PropertyQosPolicy_finalize(DDS_PropertyQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    if (DDS_PropertySeq_has_ownership(&self->value)) {
        DDS_PropertySeq_finalize(&self->value);
    } else {
        DDS_PropertySeq_initialize(&self->value);
    }
}

enum DDS_PropertyCopyResult { DDS_PROPERTY_COPY_GENERAL, DDS_PROPERTY_COPY_DONE, DDS_PROPERTY_COPY_FAILED };

/*
 * A list given no room yet takes a plain source's pairs in one pass: the
 * source's maximum at once, each text duplicated straight into its slot.
 * Sources the sequence copy has more to say about (loaned, never
 * initialised, holding a pair without a text) are left to it, untouched.
 */
static DDS_PropertyCopyResult DDS_PropertyQosPolicy_copyIntoEmptyI(DDS_PropertySeq *out, const DDS_PropertySeq *in)
{
    if (out == in || out->magic != DDS_SEQUENCE_MAGIC_NUMBER || !out->owned || out->maximum != 0 ||
        in->magic != DDS_SEQUENCE_MAGIC_NUMBER || in->discontiguous_buffer != nullptr ||
        in->contiguous_buffer == nullptr || in->length == 0 || in->length > in->maximum) {
        return DDS_PROPERTY_COPY_GENERAL;
    }
    const DDS_Property_t *from = in->contiguous_buffer;
    for (DDS_UnsignedLong i = 0; i < in->length; ++i) {
        if (from[i].name == nullptr || from[i].value == nullptr) {
            return DDS_PROPERTY_COPY_GENERAL;
        }
    }
    if (!DDS_PropertySeq_set_maximum(out, (DDS_Long)in->maximum)) {
        return DDS_PROPERTY_COPY_FAILED;
    }
    out->length = in->length;
    DDS_Property_t *to = out->contiguous_buffer;
    for (DDS_UnsignedLong i = 0; i < in->length; ++i) {
        to[i].name = DDS_String_dup(from[i].name);
        to[i].value = to[i].name != nullptr ? DDS_String_dup(from[i].value) : nullptr;
        if (to[i].value == nullptr) {
            const char *text = to[i].name == nullptr ? from[i].name : from[i].value;
            QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR,
                       QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(text));
            DDS_Property_t_finalize(&to[i]);
            return DDS_PROPERTY_COPY_FAILED;
        }
        to[i].propagate = from[i].propagate;
    }
    return DDS_PROPERTY_COPY_DONE;
}

DDS_PropertyQosPolicy *DDS_PropertyQosPolicy_copy(DDS_PropertyQosPolicy *out, const DDS_PropertyQosPolicy *in)
{
    if (out == nullptr || in == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    DDS_PropertyCopyResult result = DDS_PropertyQosPolicy_copyIntoEmptyI(&out->value, &in->value);
    if (result == DDS_PROPERTY_COPY_DONE) {
        return out;
    }
    if (result == DDS_PROPERTY_COPY_FAILED || DDS_PropertySeq_copy(&out->value, &in->value) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return out;
}

static QELBool DDS_Property_sameI(const DDS_Property_t *left, const DDS_Property_t *right)
{
    if ((left->name == nullptr) != (right->name == nullptr) || (left->value == nullptr) != (right->value == nullptr)) {
        return QEL_FALSE;
    }
    if (left->name != nullptr && strcmp(left->name, right->name) != 0) {
        return QEL_FALSE;
    }
    if (left->value != nullptr && strcmp(left->value, right->value) != 0) {
        return QEL_FALSE;
    }
    return left->propagate == right->propagate;
}

/*
 * Merge-flag pairing: the walks advance together; where the current entries
 * disagree on propagate, the side that has such an entry skips it, so lists
 * that differ only in entries of the other propagate kind compare equal.
 */
static DDS_Boolean DDS_PropertyQosPolicy_equalsMergedI(DDS_PropertySeq *left, DDS_PropertySeq *right)
{
    DDS_Long leftLength = DDS_PropertySeq_get_length(left);
    DDS_Long rightLength = DDS_PropertySeq_get_length(right);
    DDS_Long i = 0;
    DDS_Long j = 0;
    while (i < leftLength && j < rightLength) {
        const DDS_Property_t *l = DDS_PropertySeq_get_reference(left, i);
        const DDS_Property_t *r = DDS_PropertySeq_get_reference(right, j);
        if (l->propagate != r->propagate) {
            if (!l->propagate) {
                ++i;
            } else {
                ++j;
            }
            continue;
        }
        if (!DDS_Property_sameI(l, r)) {
            return DDS_BOOLEAN_FALSE;
        }
        ++i;
        ++j;
    }
    /* What remains on either side may only be entries the other side does not propagate. */
    for (; i < leftLength; ++i) {
        if (DDS_PropertySeq_get_reference(left, i)->propagate) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    for (; j < rightLength; ++j) {
        if (DDS_PropertySeq_get_reference(right, j)->propagate) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_PropertyQosPolicy_equals(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right,
                                         DDS_Boolean mergeFlag)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    if (mergeFlag) {
        return DDS_PropertyQosPolicy_equalsMergedI((DDS_PropertySeq *)&left->value, (DDS_PropertySeq *)&right->value);
    }
    return DDS_PropertySeq_equals(&left->value, &right->value);
}

struct DDS_PropertyLimitNames {
    const char *list;
    const char *string;
};

static const DDS_PropertyLimitNames DDS_PROPERTY_LIMIT_NAMES_PARTICIPANT = {
    "DDS_DomainParticipantQos.resource_limits.participant_property_list_max_length",
    "DDS_DomainParticipantQos.resource_limits.participant_property_string_max_length"};
static const DDS_PropertyLimitNames DDS_PROPERTY_LIMIT_NAMES_READER = {
    "DDS_DomainParticipantQos.resource_limits.reader_property_list_max_length",
    "DDS_DomainParticipantQos.resource_limits.reader_property_string_max_length"};
static const DDS_PropertyLimitNames DDS_PROPERTY_LIMIT_NAMES_WRITER = {
    "DDS_DomainParticipantQos.resource_limits.writer_property_list_max_length",
    "DDS_DomainParticipantQos.resource_limits.writer_property_string_max_length"};

#define DDS_PROPERTY_PARTICIPANT_EXPLANATION                                                                  \
    "By default, the property QoS policy in a participant QoS is populated with some system properties. Delete " \
    "these properties or increase the resource limit "

/* Logs under methodName: the check the caller called. */
static void DDS_PropertyQosPolicy_logLimitI(const char *methodName, DDS_Long entityKind, const char *what,
                                            const char *limitName)
{
    if (entityKind != DDS_PROPERTY_ENTITY_KIND_PARTICIPANT) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_INCONSISTENT_POLICIES_ss, what, limitName);
        return;
    }
    char explanation[sizeof(DDS_PROPERTY_PARTICIPANT_EXPLANATION) + 96];
    strcpy(explanation, DDS_PROPERTY_PARTICIPANT_EXPLANATION);
    strncat(explanation, limitName, sizeof(explanation) - strlen(explanation) - 1);
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_INCONSISTENT_POLICIES_EXPLAINED_sss, what, limitName,
                  explanation);
}

QELBool DDS_PropertyQosPolicy_is_consistentI(const DDS_PropertyQosPolicy *self, DDS_Long entityKind,
                                             DDS_Long listLimit, DDS_Long stringLimit)
{
    const DDS_PropertyLimitNames *names = entityKind == DDS_PROPERTY_ENTITY_KIND_PARTICIPANT
                                              ? &DDS_PROPERTY_LIMIT_NAMES_PARTICIPANT
                                          : entityKind == DDS_PROPERTY_ENTITY_KIND_READER
                                              ? &DDS_PROPERTY_LIMIT_NAMES_READER
                                              : &DDS_PROPERTY_LIMIT_NAMES_WRITER;
    DDS_PropertySeq *list = (DDS_PropertySeq *)&self->value;
    DDS_Long length = DDS_PropertySeq_get_length(list);
    if (length > listLimit) {
        DDS_PropertyQosPolicy_logLimitI(__func__, entityKind, "number of properties in the property QoS policy",
                                        names->list);
        return QEL_FALSE;
    }
    int64_t total = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(list, i);
        if (property == nullptr || property->name == nullptr || property->value == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "property");
            return QEL_FALSE;
        }
        total += (int64_t)strlen(property->name) + (int64_t)strlen(property->value) + 2;
    }
    if (total > stringLimit) {
        DDS_PropertyQosPolicy_logLimitI(__func__, entityKind,
                                        "cumulative string length of the properties in the property QoS policy",
                                        names->string);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void DDS_PropertyQosPolicy_save(const DDS_PropertyQosPolicy *self, const DDS_PropertyQosPolicy *base,
                                QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_PropertyQosPolicy_equals(self, base, DDS_BOOLEAN_FALSE)) {
        return;
    }
    DDS_Property_t_save(&self->value, context, "property", "value");
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_to_presentation_qos_policy(DDS_PropertyQosPolicy *self,
                                                                  PRESPropertyQosPolicy *dst)
{
    return DDS_PropertySeq_to_presentation_sequence(&self->value, dst) == DDS_RETCODE_OK ? DDS_RETCODE_OK
                                                                                         : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_from_presentation_qos_policy(DDS_PropertyQosPolicy *self,
                                                                    const PRESPropertyQosPolicy *src)
{
    return DDS_PropertySeq_from_presentation_sequence(&self->value, src);
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_setup_presentation_policyI(PRESPropertyQosPolicy *dst, DDS_Long maximum,
                                                                  DDS_Long stringAreaSize)
{
    return DDS_PropertySeq_setup_presentation_qosI(dst, maximum, stringAreaSize);
}

DDS_ReturnCode_t DDS_PropertyQosPolicy_cleanup_presentation_policyI(PRESPropertyQosPolicy *dst)
{
    return DDS_PropertySeq_finalize_presentation_qosI(dst);
}
