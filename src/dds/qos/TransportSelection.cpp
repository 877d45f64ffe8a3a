#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Transport.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

void DDS_TransportSelectionQosPolicy_finalize(DDS_TransportSelectionQosPolicy *self)
{
    if (!DDS_StringSeq_finalize(&self->enabled_transports)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_TransportSelectionQosPolicy *DDS_TransportSelectionQosPolicy_copy(DDS_TransportSelectionQosPolicy *self,
                                                                      const DDS_TransportSelectionQosPolicy *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return nullptr;
    }
    if (DDS_StringSeq_copy(&self->enabled_transports, &from->enabled_transports) == nullptr) {
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_TransportSelectionQosPolicy_equals(const DDS_TransportSelectionQosPolicy *left,
                                                   const DDS_TransportSelectionQosPolicy *right)
{
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_StringSeq_equals(&left->enabled_transports, &right->enabled_transports);
}

DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE],
                                                                          const DDS_StringSeq *aliases)
{
    DDS_ReturnCode_t result =
        DDS_StringSeq_to_delimited_string(aliases, aliasList, DDS_TRANSPORT_ALIAS_LIST_SIZE, ',');
    if (result != DDS_RETCODE_OK) {
        aliasList[0] = '\0';
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_ALIAS_LIST_CAPACITY_ds, DDS_TRANSPORT_ALIAS_LIST_MAX_LENGTH, aliasList);
        return result;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_to_presentation_qos_policy(
    const DDS_TransportSelectionQosPolicy *self, char enabledTransports[DDS_TRANSPORT_ALIAS_LIST_SIZE])
{
    return DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(enabledTransports, &self->enabled_transports);
}

DDS_Boolean DDS_TransportSelectionQosPolicy_is_consistentI(const DDS_TransportSelectionQosPolicy *self)
{
    if (DDS_StringSeq_has_null_element(&self->enabled_transports)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "enabled_transports (null string)");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_StringSeq_has_empty_element(&self->enabled_transports)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "enabled_transports (empty string)");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportSelectionQosPolicy_save(const DDS_TransportSelectionQosPolicy *self,
                                          const DDS_TransportSelectionQosPolicy *base, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_TransportSelectionQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag("transport_selection", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_string_seq("enabled_transports", &self->enabled_transports, context);
    DDS_XMLHelper_save_tag("transport_selection", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
