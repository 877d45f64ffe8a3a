#include <string.h>

#include "dds/factory/FactoryLog.h"
#include "dds/factory/QosProvider.h"
#include "dds/xml/Dds.h"
#include "dds/xml_qos/XMLQos.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "xml/Object.h"

static DDS_Boolean DDS_QosProvider_hasTagI(DDS_XMLObject *object, const char *tag)
{
    const char *objectTag = DDS_XMLObject_get_tag_name(object);
    return objectTag != nullptr && strcmp(objectTag, tag) == 0;
}

const DDS_DomainParticipantQos *DDS_QosProvider_get_default_participant_qos(DDS_QosProvider *self)
{
    if (self == nullptr || self->root == nullptr || self->profilePolicy.ignore_default_profile) {
        return nullptr;
    }
    DDS_XMLObject *profile = DDS_XMLDds_get_default_qos_profile(reinterpret_cast<DDS_XMLDds *>(self->root));
    if (profile == nullptr) {
        return nullptr;
    }
    DDS_XMLQosProfile *qosProfile = DDS_XMLQosProfile_narrow(profile);
    if (qosProfile != nullptr) {
        DDS_Boolean isDefault = DDS_BOOLEAN_FALSE;
        return DDS_XMLQosProfile_get_participant_dds_qos(qosProfile, &isDefault);
    }
    if (DDS_QosProvider_hasTagI(profile, "participant_qos")) {
        return DDS_XMLParticipantQos_get_dds_qos(profile);
    }
    return nullptr;
}

/* The factory QoS a default object holds: a profile's, or a bare <participant_factory_qos> element's. */
static const DDS_DomainParticipantFactoryQos *DDS_QosProvider_factoryQosOfI(DDS_XMLObject *object, int32_t *flags)
{
    DDS_XMLQosProfile *qosProfile = DDS_XMLQosProfile_narrow(object);
    if (qosProfile != nullptr) {
        DDS_Boolean isDefault = DDS_BOOLEAN_FALSE;
        return DDS_XMLQosProfile_get_participant_factory_dds_qos(qosProfile, flags, &isDefault);
    }
    if (DDS_QosProvider_hasTagI(object, "participant_factory_qos")) {
        return DDS_XMLParticipantFactoryQos_get_dds_qos(object, flags);
    }
    return nullptr;
}

const DDS_DomainParticipantFactoryQos *DDS_QosProvider_get_default_participant_factory_qos(DDS_QosProvider *self,
                                                                                           int32_t *flags)
{
    if (flags != nullptr) {
        flags[0] = 0;
        flags[1] = 0;
    }
    if (self == nullptr || self->root == nullptr) {
        return nullptr;
    }
    DDS_XMLDds *root = reinterpret_cast<DDS_XMLDds *>(self->root);
    DDS_XMLObject *factoryProfile = DDS_XMLDds_get_default_participant_factory_profile(root);
    if (factoryProfile != nullptr) {
        return DDS_QosProvider_factoryQosOfI(factoryProfile, flags);
    }
    if (self->profilePolicy.ignore_default_profile) {
        return nullptr;
    }
    DDS_XMLObject *profile = DDS_XMLDds_get_default_qos_profile(root);
    return profile != nullptr ? DDS_QosProvider_factoryQosOfI(profile, flags) : nullptr;
}
