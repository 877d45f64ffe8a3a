#include "dds/domain/AcknowledgmentInfo.h"
#include "dds/domain/TopicLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

void DDS_AckResponseData_t_finalize(DDS_AckResponseData_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!DDS_OctetSeq_set_maximum(&self->value, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}
