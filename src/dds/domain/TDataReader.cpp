#include "dds/domain/TDataReader.h"

#include "dds/domain/TopicLogI.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

void TDataReader_log_bad_parameterI(const char *name)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, name);
}

void TDataReader_log_unloan_failureI(void)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unloan sequence");
}
