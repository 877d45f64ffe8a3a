#include "dds/qos/Publishing.h"

DDS_Boolean DDS_DataWriterShmemRefTransferModeSettings_equals(const DDS_DataWriterShmemRefTransferModeSettings *left,
                                                              const DDS_DataWriterShmemRefTransferModeSettings *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->enable_data_consistency_check == right->enable_data_consistency_check;
}

void DDS_DataWriterShmemRefTransferModeSettings_save(const char *name,
                                                     const DDS_DataWriterShmemRefTransferModeSettings *self,
                                                     const DDS_DataWriterShmemRefTransferModeSettings *,
                                                     QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_boolean("enable_data_consistency_check", self->enable_data_consistency_check, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

DDS_Boolean DDS_DataWriterTransferModeQosPolicy_equals(const DDS_DataWriterTransferModeQosPolicy *left,
                                                       const DDS_DataWriterTransferModeQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return DDS_DataWriterShmemRefTransferModeSettings_equals(&left->shmem_ref_settings, &right->shmem_ref_settings);
}

void DDS_DataWriterTransferModeQosPolicy_save(const DDS_DataWriterTransferModeQosPolicy *self,
                                              const DDS_DataWriterTransferModeQosPolicy *base,
                                              QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_DataWriterTransferModeQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag("transfer_mode", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_DataWriterShmemRefTransferModeSettings_save("shmem_ref_settings", &self->shmem_ref_settings,
                                                    base != nullptr ? &base->shmem_ref_settings : nullptr, context);
    DDS_XMLHelper_save_tag("transfer_mode", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
