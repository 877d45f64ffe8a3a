#include "event/ThreadResources.h"

QELOsapiThreadFactory *QELEvent_takeThreadFactory(QELOsapiThreadFactory *given, QELBool *owned)
{
    if (given != nullptr) {
        return given;
    }
    QELOsapiThreadFactory *factory = QELOsapiThreadFactory_newDefault();
    if (factory != nullptr) {
        *owned = QEL_TRUE;
    }
    return factory;
}

void QELEvent_releaseThreadFactory(QELOsapiThreadFactory **factory, QELBool *owned)
{
    if (*owned && *factory != nullptr) {
        QELOsapiThreadFactory_delete(*factory);
    }
    *factory = nullptr;
    *owned = QEL_FALSE;
}

void QELEvent_releaseThread(REDAWorkerFactory *workerFactory, QELOsapiThreadFactory *threadFactory,
                            REDAWorker **worker, QELOsapiThread **thread)
{
    if (*worker != nullptr) {
        REDAWorkerFactory_destroyWorker(workerFactory, *worker);
        *worker = nullptr;
    }
    if (*thread != nullptr) {
        QELOsapiThreadFactory_deleteThread(threadFactory, *thread);
        *thread = nullptr;
    }
}
