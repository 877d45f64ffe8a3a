#include <stdio.h>

#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/FactoryLog.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

REDAWorker *DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals *self)
{
    REDAWorkerFactory *workerFactory = self != nullptr ? self->workerFactory.load() : nullptr;
    if (workerFactory == nullptr || !self->workerKeyCreated) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "worker factory");
        return nullptr;
    }
    REDAWorker *worker = static_cast<REDAWorker *>(QELOsapiThread_getTssValue(self->workerKey));
    if (worker != nullptr) {
        return worker;
    }
    char name[20];
    QELOsapiUtility_snprintf(name, sizeof(name), "U%016llx", (unsigned long long)QELOsapiThread_getCurrentId());
    worker = REDAWorkerFactory_createWorker(workerFactory, name);
    if (worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "struct REDAWorker");
        return nullptr;
    }
    if (DDS_DomainParticipantGlobals_set_worker_per_threadI(self, worker) != DDS_RETCODE_OK) {
        REDAWorkerFactory_destroyWorker(workerFactory, worker);
        return nullptr;
    }
    return worker;
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals *self,
                                                                    REDAWorker *worker)
{
    if (self == nullptr || !self->workerKeyCreated) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to add worker to TSS");
        return DDS_RETCODE_ERROR;
    }
    if (QELOsapiThread_getTssValue(self->workerKey) == worker) {
        return DDS_RETCODE_OK;
    }
    if (!QELOsapiThread_setTssValue(self->workerKey, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to add worker to TSS");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
