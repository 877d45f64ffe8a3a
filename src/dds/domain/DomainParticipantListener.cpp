#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

void DDS_DomainParticipant_keep_listenerI(DDS_DomainParticipant *self, const DDS_DomainParticipantListener *listener,
                                          DDS_StatusMask mask)
{
    if (listener != nullptr) {
        self->listener = *listener;
    } else {
        memset((void *)&self->listener, 0, sizeof(self->listener));
    }
    self->listenerMask = mask;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_listenerXI(DDS_DomainParticipant *self,
                                                      DDS_DomainParticipantListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}
