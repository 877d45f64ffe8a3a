#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTMUTEXI_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTMUTEXI_H

#include "dds/domain/DomainParticipant.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "osapi/Semaphore.h"

/*
 * Runs step holding the participant's mutex, which guards its registered types and its publisher and subscriber
 * defaults, and gives what step gives; failed when the mutex cannot be taken (logged).
 */
template <typename Result, typename Step>
Result DDS_DomainParticipant_under_mutexI(DDS_DomainParticipant *self, Result failed, Step step)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN, QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return failed;
    }
    const Result result = step();
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN, QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return result;
}

#endif
