#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize(DDS_ParticipantBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    memset(self, 0, sizeof(*self));
    DDS_BuiltinTopicData_zero_keyI(&self->key);
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_LocatorSeq_initialize(&self->metatraffic_unicast_locators);
    DDS_LocatorSeq_initialize(&self->metatraffic_multicast_locators);
    DDS_LocatorSeq_initialize(&self->default_unicast_locators);
    self->lease_duration = DDS_DURATION_INFINITE_VALUE;
    self->discovery_kind = 1;
    DDS_EntityNameQosPolicy_initialize(&self->participant_name);
    self->domain_id = -1;
    DDS_TransportInfoSeq_initialize(&self->transport_info);
    self->vendor_duration = DDS_DURATION_INFINITE_VALUE;
    return DDS_BOOLEAN_TRUE;
}

void DDS_ParticipantBuiltinTopicData_finalize(DDS_ParticipantBuiltinTopicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_LocatorSeq_finalize(&self->metatraffic_unicast_locators);
    DDS_LocatorSeq_finalize(&self->metatraffic_multicast_locators);
    DDS_LocatorSeq_finalize(&self->default_unicast_locators);
    DDS_EntityNameQosPolicy_finalize(&self->participant_name);
    DDS_TransportInfoSeq_finalize(&self->transport_info);
}

DDS_Boolean DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicData *self,
                                                 const DDS_ParticipantBuiltinTopicData *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_BOOLEAN_FALSE;
    }
    self->key = src->key;
    if (DDS_UserDataQosPolicy_copy(&self->user_data, &src->user_data) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "user_data");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertyQosPolicy_copy(&self->property, &src->property) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "property");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_TransportInfoSeq_copy(&self->transport_info, &src->transport_info) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, " transport properties");
        return DDS_BOOLEAN_FALSE;
    }
    self->rtps_protocol_version = src->rtps_protocol_version;
    self->rtps_vendor_id = src->rtps_vendor_id;
    self->dds_builtin_endpoints = src->dds_builtin_endpoints;
    self->domain_id = src->domain_id;
    const struct {
        DDS_LocatorSeq *to;
        const DDS_LocatorSeq *from;
        const char *name;
    } locators[] = {
        {&self->metatraffic_unicast_locators, &src->metatraffic_unicast_locators, "metatraffic_unicast_locators"},
        {&self->metatraffic_multicast_locators, &src->metatraffic_multicast_locators, "metatraffic_multicast_locators"},
        {&self->default_unicast_locators, &src->default_unicast_locators, "default_unicast_locators"},
    };
    for (const auto &entry : locators) {
        if (DDS_LocatorSeq_copy(entry.to, entry.from) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, entry.name);
            return DDS_BOOLEAN_FALSE;
        }
    }
    self->lease_duration = src->lease_duration;
    self->product_version = src->product_version;
    self->discovery_kind = src->discovery_kind;
    if (DDS_EntityNameQosPolicy_copy(&self->participant_name, &src->participant_name) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "participant_name");
        return DDS_BOOLEAN_FALSE;
    }
    self->vendor_duration = src->vendor_duration;
    self->vendor_word = src->vendor_word;
    self->service = src->service;
    return DDS_BOOLEAN_TRUE;
}
