#include "dds/domain/EntityListingI.h"

#include "dds/domain/TopicLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_EntityListing_set_failedI(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, what);
    return DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_EntityListing_fullI(DDS_Boolean owned)
{
    if (owned) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "length inconsistent with max_length");
        return DDS_RETCODE_ERROR;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_FAILURE_s, "sequence out of space");
    return DDS_RETCODE_OUT_OF_RESOURCES;
}
