#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_delete_participant_permissionI(DDS_DomainParticipantFactory *self,
                                                                                 DDS_DomainParticipant *participant)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals_get_instanceI(), nullptr,
                                                          participant,
                                                          DDS_DomainParticipantFactory_get_workerI(self))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}
