#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/BuiltinLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_ServiceRequestTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName)
{
    (void)typeName;
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, "service request type");
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t DDS_ParticipantGenericMessageTypeSupport_register_type(DDS_DomainParticipant *participant,
                                                                        const char *typeName)
{
    (void)typeName;
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, "participant generic message type");
    return DDS_RETCODE_UNSUPPORTED;
}
