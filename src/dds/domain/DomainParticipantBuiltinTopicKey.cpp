#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_topic_key(DDS_DomainParticipant *self, DDS_BuiltinTopicKey_t *key)
{
    PRESParticipant *presentation =
        self != nullptr ? DDS_DomainParticipant_get_presentation_participantI(self) : nullptr;
    if (presentation == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_ERROR;
    }
    if (key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    MIGRtpsGuid guid;
    PRESParticipant_getGuid(presentation, &guid);
    key->value[0] = guid.prefix.hostId;
    key->value[1] = guid.prefix.appId;
    key->value[2] = guid.prefix.instanceId;
    key->value[3] = guid.objectId;
    return DDS_RETCODE_OK;
}

DDS_DomainParticipant *DDS_DomainParticipant_from_presentation_participantI(PRESParticipant *presentation)
{
    return presentation != nullptr ? static_cast<DDS_DomainParticipant *>(PRESEntity_getUserObject(presentation))
                                   : nullptr;
}
