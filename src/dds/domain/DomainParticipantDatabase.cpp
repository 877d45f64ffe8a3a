#include <string.h>

#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/infrastructure/Duration.h"
#include "event/Timer.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "osapi/Thread.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* How long a shutdown waits for a clean-up thread that has not begun yet: 5000 looks 1 ms apart. */
#define DDS_DOMAIN_PARTICIPANT_DATABASE_BEGIN_LOOKS 5000
static const QELNtpTime DDS_DOMAIN_PARTICIPANT_DATABASE_BEGIN_PAUSE = {0, QEL_NTP_TIME_FRAC_PER_MILLISECOND};

static void DDS_DomainParticipantDatabase_callThreadHookI(const DDS_DomainParticipantDatabaseListener *listener,
                                                          REDAWorker *worker)
{
    if (listener->threadHook.function != nullptr) {
        listener->threadHook.function(listener->threadHook.data, worker);
    }
}

static void DDS_DomainParticipantDatabase_onStartedI(QELEventActiveDatabase *, void *listener, REDAWorker *worker)
{
    DDS_DomainParticipantDatabaseListener *self = static_cast<DDS_DomainParticipantDatabaseListener *>(listener);
    __atomic_store_n(&self->threadBegan, 1, __ATOMIC_RELEASE);
    DDS_DomainParticipantDatabase_callThreadHookI(self, worker);
}

/*
 * The active database refuses a shutdown until its thread runs, and a thread never told to end keeps running on the
 * areas and the database the participant frees after it: a part unwound right after it was made (the next part
 * failed) first waits for its thread to begin, or to have ended without.
 */
static void DDS_DomainParticipantDatabase_awaitThreadI(const DDS_DomainParticipantDatabaseListener *listener)
{
    for (int i = 0; i < DDS_DOMAIN_PARTICIPANT_DATABASE_BEGIN_LOOKS &&
                    __atomic_load_n(&listener->threadBegan, __ATOMIC_ACQUIRE) == 0;
         ++i) {
        QELOsapiThread_sleep(&DDS_DOMAIN_PARTICIPANT_DATABASE_BEGIN_PAUSE);
    }
}

void DDS_DomainParticipantDatabase_onShutdown(QELEventActiveDatabase *, void *listener, REDAWorker *worker)
{
    DDS_DomainParticipantDatabaseListener *self = static_cast<DDS_DomainParticipantDatabaseListener *>(listener);
    __atomic_store_n(&self->threadBegan, 1, __ATOMIC_RELEASE);
    if (self->shutdownSemaphore != nullptr &&
        QELOsapiSemaphore_give(self->shutdownSemaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    }
    DDS_DomainParticipantDatabase_callThreadHookI(self, worker);
}

void DDS_DomainParticipantDatabase_cleanup(QELEventActiveDatabaseListener *listener, REDAWorker *worker)
{
    /* The listener record begins with the active database's listener. */
    DDS_DomainParticipantDatabaseListener *self = reinterpret_cast<DDS_DomainParticipantDatabaseListener *>(listener);
    /* Set by the creating thread while this one runs: what it made of the participant comes with the pointer. */
    PRESParticipant *participant = __atomic_load_n(&self->participant, __ATOMIC_ACQUIRE);
    if (participant != nullptr) {
        PRESParticipant_cleanup(participant, worker);
    }
}

DDS_ReturnCode_t DDS_DomainParticipantDatabase_initialize(
    DDS_DomainParticipantDatabase *self, DDS_Long domainId, DDS_Long participantId, DDS_Boolean idExplicit,
    const DDS_DatabaseQosPolicy *policy, REDAExclusiveArea *databaseEA, REDAWorkerFactory *workerFactory,
    const DDS_DomainParticipantDatabaseThreadHook *threadHook, QELOsapiThreadFactory *threadFactory, REDAWorker *worker)
{
    memset(self, 0, sizeof(*self));
    self->shutdownTimeout = policy->shutdown_timeout;
    if (threadHook != nullptr) {
        self->threadHook = *threadHook;
    }
    QELEventActiveDatabaseProperty property = QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    DDS_DatabaseQosPolicy_to_database_property(policy, &property, domainId, participantId, idExplicit ? 1 : 0);
    const char *failed = nullptr;
    self->timer = QELEventSmartTimer_new();
    if (self->timer == nullptr) {
        failed = "timer";
    } else if ((self->shutdownSemaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr)) == nullptr) {
        failed = "semaphore";
    } else if (QELOsapiHeap_allocateStructure(&self->listener, DDS_DomainParticipantDatabaseListener) == nullptr) {
        failed = "DDS_DomainParticipantDatabaseListener";
    } else {
        memset(self->listener, 0, sizeof(*self->listener));
        self->listener->parent.onStopped = DDS_DomainParticipantDatabase_onShutdown;
        self->listener->parent.onStoppedParam = self->listener;
        self->listener->parent.onStarted = DDS_DomainParticipantDatabase_onStartedI;
        self->listener->parent.onStartedParam = self->listener;
        self->listener->parent.beforeCleanup = DDS_DomainParticipantDatabase_cleanup;
        self->listener->threadHook = self->threadHook;
        self->listener->shutdownSemaphore = self->shutdownSemaphore;
        self->activeDatabase = QELEventActiveDatabase_new(workerFactory, databaseEA, &self->timer->parent,
                                                          &self->listener->parent, &property, threadFactory, worker);
        if (self->activeDatabase == nullptr) {
            failed = "active database";
        }
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, failed);
        DDS_DomainParticipantDatabase_finalize(self, worker);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantDatabase_set_participant(DDS_DomainParticipantDatabase *self, PRESParticipant *participant)
{
    if (self->listener != nullptr) {
        /* The clean-up thread already runs: it reads the participant once this store shows it the pointer. */
        __atomic_store_n(&self->listener->participant, participant, __ATOMIC_RELEASE);
    }
}

DDS_ReturnCode_t DDS_DomainParticipantDatabase_prefinalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker)
{
    if (self == nullptr || self->activeDatabase == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (self->listener != nullptr) {
        DDS_DomainParticipantDatabase_awaitThreadI(self->listener);
    }
    if (!QELEventActiveDatabase_shutdown(self->activeDatabase, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "shut down database");
        return DDS_RETCODE_ERROR;
    }
    if (self->shutdownSemaphore != nullptr) {
        QELNtpTime timeout;
        DDS_Duration_to_ntp_time(&self->shutdownTimeout, &timeout);
        if (QELOsapiSemaphore_take(self->shutdownSemaphore, &timeout) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "database shutdown timeout");
            return DDS_RETCODE_TIMEOUT;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDatabase_finalize(DDS_DomainParticipantDatabase *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (self->activeDatabase != nullptr && !QELEventActiveDatabase_delete(self->activeDatabase, worker)) {
        /*
         * Its clean-up thread may still run and call the listener, give the
         * semaphore and sleep on the timer: those stay allocated, so that a
         * late thread touches nothing freed.
         */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "database");
        memset(self, 0, sizeof(*self));
        return DDS_RETCODE_ERROR;
    }
    self->activeDatabase = nullptr;
    if (self->listener != nullptr) {
        QELOsapiHeap_freeStructure(self->listener);
        self->listener = nullptr;
    }
    if (self->shutdownSemaphore != nullptr) {
        QELOsapiSemaphore_delete(self->shutdownSemaphore);
        self->shutdownSemaphore = nullptr;
    }
    if (self->timer != nullptr) {
        QELEventSmartTimer_delete(self->timer);
        self->timer = nullptr;
    }
    return DDS_RETCODE_OK;
}
