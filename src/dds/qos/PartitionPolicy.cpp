/* Partition: a list of names checked against the participant's limits and joined for the core. */
#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/PolicyHelpers.h"
#include "log/CommonMessages.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

DDS_StringSeq *names(const DDS_PartitionQosPolicy *self)
{
    return const_cast<DDS_StringSeq *>(&self->name);
}

} // namespace

void DDS_PartitionQosPolicy_finalize(DDS_PartitionQosPolicy *self)
{
    if (!DDS_StringSeq_finalize(&self->name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_PartitionQosPolicy *DDS_PartitionQosPolicy_copy(DDS_PartitionQosPolicy *self, const DDS_PartitionQosPolicy *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return nullptr;
    }
    return DDS_StringSeq_copy(&self->name, &from->name) != nullptr ? self : nullptr;
}

DDS_Boolean DDS_PartitionQosPolicy_equals(const DDS_PartitionQosPolicy *left, const DDS_PartitionQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return DDS_StringSeq_equals(&left->name, &right->name);
}

DDS_Boolean DDS_PartitionQosPolicy_is_consistent(const DDS_PartitionQosPolicy *self, DDS_Long maximumCount,
                                                 DDS_Long maximumCumulativeCharacters)
{
    static const char *const METHOD = "DDS_PartitionQosPolicy_is_consistent";
    const DDS_Long count = DDS_StringSeq_get_length(names(self));
    if (count > maximumCount) {
        DDS_QosPolicy_logInconsistentPairI(METHOD, "partition", "DDS_DomainParticipantQos.resource_limits.max_partitions");
        return DDS_BOOLEAN_FALSE;
    }
    int64_t total = 0;
    for (DDS_Long i = 0; i < count; i++) {
        const char *name = DDS_StringSeq_get(names(self), i);
        if (name == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "NULL partition name");
            return DDS_BOOLEAN_FALSE;
        }
        if (strchr(name, ',') != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "illegal character in partition name");
            return DDS_BOOLEAN_FALSE;
        }
        total += (int64_t)strlen(name) + 1;
        if (total > maximumCumulativeCharacters) {
            DDS_QosPolicy_logInconsistentPairI(
                METHOD, "partition", "DDS_DomainParticipantQos.resource_limits.max_partition_cumulative_characters");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_PartitionQosPolicy_to_presentation_policy(const DDS_PartitionQosPolicy *self,
                                                               PRESPartitionQosPolicy *core)
{
    if (DDS_StringSeq_get_length(names(self)) == 0) {
        if (core->buffer != nullptr && core->maximum > 0) {
            core->buffer[0] = '\0';
        }
        core->length = 0;
        return DDS_RETCODE_OK;
    }
    /* Names need a buffer to be joined into: a core without one cannot take them. */
    if (core->buffer == nullptr || core->maximum <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "partition QoS policy");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_ReturnCode_t result =
        DDS_StringSeq_to_delimited_string(&self->name, core->buffer, (DDS_UnsignedLong)core->maximum, ',');
    core->length = (DDS_Long)strlen(core->buffer);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "partition QoS policy");
    }
    return result;
}

DDS_Boolean DDS_PartitionQosPolicy_from_presentation_policy(DDS_PartitionQosPolicy *self,
                                                            const PRESPartitionQosPolicy *core)
{
    const char *text = core->length > 0 ? core->buffer : nullptr;
    return DDS_StringSeq_from_delimited_string(&self->name, text, ',') == DDS_RETCODE_OK ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

int DDS_PartitionQosPolicy_from_presentation_qos_policy(DDS_PartitionQosPolicy *self,
                                                        const PRESPartitionQosPolicy *core, char **elementBuffer,
                                                        DDS_Long length, DDS_Long maximum, char *characterArea)
{
    if (!DDS_StringSeq_loan_contiguous(&self->name, elementBuffer, length, maximum)) {
        return 1;
    }
    if (core->length != -1 && core->buffer != nullptr) {
        memcpy(characterArea, core->buffer, strlen(core->buffer) + 1);
    }
    char *piece = characterArea;
    for (DDS_Long i = 0; i < length; i++) {
        char **element = DDS_StringSeq_get_reference(&self->name, i);
        if (element == nullptr) {
            return 1;
        }
        *element = piece;
        int32_t pieceLength = 0;
        const char *next = REDAString_findChar(&pieceLength, piece, ',');
        if (next == nullptr) {
            piece += pieceLength;
            continue;
        }
        piece[pieceLength] = '\0';
        piece += pieceLength + 1;
    }
    return 0;
}

void DDS_PartitionQosPolicy_save(const DDS_PartitionQosPolicy *self, const DDS_PartitionQosPolicy *base,
                                 QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_PartitionQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag("partition", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_string_seq("name", &self->name, context);
    DDS_XMLHelper_save_tag("partition", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
