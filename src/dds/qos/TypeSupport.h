#ifndef QEL_DDS_QOS_TYPESUPPORT_H
#define QEL_DDS_QOS_TYPESUPPORT_H

#include "dds/infrastructure/Types.h"

/* The type plug-in's opaque data word and how CDR padding is written. */
enum DDS_CdrPaddingKind : DDS_Long {
    DDS_ZERO_CDR_PADDING = 0,
    DDS_NOT_SET_CDR_PADDING = 1,
    DDS_AUTO_CDR_PADDING = 2
};

struct DDS_TypeSupportQosPolicy {
    void *plugin_data;
    DDS_CdrPaddingKind cdr_padding_kind;
};

#define DDS_TYPE_SUPPORT_QOS_POLICY_DEFAULT {nullptr, DDS_AUTO_CDR_PADDING}

/* The core form; the core padding numbers equal the DDS ones. */
struct PRESTypeSupportQosPolicy {
    void *plugin_data;
    DDS_Long cdrPaddingKind;
};

DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_presentation_qos_policy(const DDS_TypeSupportQosPolicy *self,
                                                                     PRESTypeSupportQosPolicy *dst);
DDS_ReturnCode_t DDS_TypeSupportQosPolicy_from_presentation_qos_policy(DDS_TypeSupportQosPolicy *self,
                                                                       const PRESTypeSupportQosPolicy *src);
/*
 * The discovery properties carry only the padding kind: each conversion
 * writes it into the padding-kind field of its discovery property.
 */
DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_spdp_property(const DDS_TypeSupportQosPolicy *self,
                                                           DDS_Long *cdrPaddingKind);
DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_sedp_property(const DDS_TypeSupportQosPolicy *self,
                                                           DDS_Long *cdrPaddingKind);
DDS_ReturnCode_t DDS_TypeSupportQosPolicy_to_liveliness_property(const DDS_TypeSupportQosPolicy *self,
                                                                 DDS_Long *cdrPaddingKind);
DDS_TypeSupportQosPolicy *DDS_TypeSupportQosPolicy_copy(DDS_TypeSupportQosPolicy *self,
                                                        const DDS_TypeSupportQosPolicy *src);

#endif
