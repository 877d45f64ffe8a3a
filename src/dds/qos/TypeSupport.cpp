#include "dds/qos/TypeSupport.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyLog.h"
#include "osapi/Types.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

const DDS_QosEnumName DDS_CDR_PADDING_KIND_NAMES[] = {
    {DDS_ZERO_CDR_PADDING, "ZERO_CDR_PADDING"},
    {DDS_NOT_SET_CDR_PADDING, "NOT_SET_CDR_PADDING"},
    {DDS_AUTO_CDR_PADDING, "AUTO_CDR_PADDING"},
};

static QELBool DDS_CdrPaddingKind_isKnownI(DDS_Long kind)
{
    return kind == DDS_ZERO_CDR_PADDING || kind == DDS_NOT_SET_CDR_PADDING || kind == DDS_AUTO_CDR_PADDING;
}

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_presentation_qos_policy(const DDS_TypeSupportQosPolicy *self,
                                                                     PRESTypeSupportQosPolicy *dst)
{
    dst->plugin_data = self->plugin_data;
    if (!DDS_CdrPaddingKind_isKnownI(self->cdr_padding_kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "cdr_padding_kind (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    dst->cdrPaddingKind = self->cdr_padding_kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_from_presentation_qos_policy(DDS_TypeSupportQosPolicy *self,
                                                                       const PRESTypeSupportQosPolicy *src)
{
    self->plugin_data = src->plugin_data;
    if (!DDS_CdrPaddingKind_isKnownI(src->cdrPaddingKind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "cdr_padding_kind (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->cdr_padding_kind = (DDS_CdrPaddingKind)src->cdrPaddingKind;
    return DDS_RETCODE_OK;
}

static DDS_ReturnCode_t DDS_TypeSupportQosPolicy_toDiscoveryI(const char *methodName,
                                                              const DDS_TypeSupportQosPolicy *self,
                                                              DDS_Long *cdrPaddingKind)
{
    if (!DDS_CdrPaddingKind_isKnownI(self->cdr_padding_kind)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_SET_FAILURE_s, "cdr_padding_kind (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *cdrPaddingKind = self->cdr_padding_kind;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_spdp_property(const DDS_TypeSupportQosPolicy *self,
                                                           DDS_Long *cdrPaddingKind)
{
    return DDS_TypeSupportQosPolicy_toDiscoveryI(__func__, self, cdrPaddingKind);
}

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_sedp_property(const DDS_TypeSupportQosPolicy *self,
                                                           DDS_Long *cdrPaddingKind)
{
    return DDS_TypeSupportQosPolicy_toDiscoveryI(__func__, self, cdrPaddingKind);
}

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_liveliness_property(const DDS_TypeSupportQosPolicy *self,
                                                                 DDS_Long *cdrPaddingKind)
{
    return DDS_TypeSupportQosPolicy_toDiscoveryI(__func__, self, cdrPaddingKind);
}

DDS_TypeSupportQosPolicy *DDS_TypeSupportQosPolicy_copy(DDS_TypeSupportQosPolicy *self,
                                                        const DDS_TypeSupportQosPolicy *src)
{
    self->plugin_data = src->plugin_data;
    self->cdr_padding_kind = src->cdr_padding_kind;
    return self;
}
