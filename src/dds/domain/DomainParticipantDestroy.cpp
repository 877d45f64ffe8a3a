#include <string.h>

#include "dds/domain/ContentFilter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantLifecycleI.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/FlowController.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/ThreadFactory.h"
#include "dds/qos/SqlFilterGlue.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* The parts' last steps, from the build's copies; the participant record is gone once the presentation part ends. */
static void DDS_DomainParticipant_finalizePartsI(DDS_DomainParticipantBuild *build)
{
    REDAWorker *worker = build->worker;
    DDS_DomainParticipantLocatorPing_finalizeI(&build->locatorPing, worker);
    DDS_DomainParticipantTrustPluginsChannel_finalize(&build->trustPluginsChannel, worker);
    DDS_DomainParticipant_releaseTrustStateI(build);
    DDS_DomainParticipantTrustPlugins_finalize(&build->trustPlugins);
    DDS_DomainParticipantLiveliness_finalizeI(&build->liveliness, worker);
    DDS_DomainParticipantDiscovery_finalize(build->discovery, worker);
    if (DDS_DomainParticipantDatabase_finalize(&build->database, worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "database");
    }
    DDS_DomainParticipantConcurrency_finalize(&build->concurrency, build->globals->workerFactory.load());
    if (build->threadFactoryAdapter != nullptr) {
        DDS_ThreadFactoryAdapter_delete(build->threadFactoryAdapter);
        build->threadFactoryAdapter = nullptr;
    }
}

static void DDS_DomainParticipant_freeBuildI(DDS_DomainParticipantBuild *build)
{
    QELOsapiHeap_freeStructure(build->presentation);
    build->presentation = nullptr;
    QELOsapiHeap_freeStructure(build->discovery);
    build->discovery = nullptr;
}

void DDS_DomainParticipant_unwindI(DDS_DomainParticipantBuild *build)
{
    REDAWorker *worker = build->worker;
    DDS_DomainParticipant *self = build->participant;
    PRESParticipant *presentationParticipant = build->presentation->presentationParticipant;
    if (presentationParticipant != nullptr) {
        (void)PRESParticipant_preShutdown(presentationParticipant, worker);
    }
    DDS_DomainParticipantDiscovery_shutdownI(build->discovery, worker);
    if (build->builtinFlowControllersCreated) {
        DDS_DomainParticipant_deleteBuiltinFlowControllersI(self);
    }
    DDS_DomainParticipantLocatorPing_shutdownI(&build->locatorPing, worker);
    DDS_DomainParticipantLiveliness_shutdownI(&build->liveliness, worker);
    DDS_DomainParticipantTrustPluginsChannel_shutdownI(&build->trustPluginsChannel, worker);
    DDS_DomainParticipantPresentation_wakeup(build->presentation, worker);
    if (self != nullptr) {
        DDS_DomainParticipant_prefinalizeI(self, worker);
    }
    DDS_DomainParticipantPresentation_prefinalize(build->presentation, worker);
    DDS_DomainParticipantConfigurator_finalize(&build->configurator, worker);
    DDS_DomainParticipantDatabase_prefinalize(&build->database, worker);
    if (self != nullptr) {
        DDS_DomainParticipantService_finalize(&self->service, self, worker);
        DDS_DomainParticipant_finalizeI(worker, self);
    }
    DDS_DomainParticipantPresentation_finalize(build->presentation, worker);
    DDS_DomainParticipant_finalizePartsI(build);
    DDS_DomainParticipant_freeBuildI(build);
}

const char *const DDS_DomainParticipant_g_builtinFilterNames[DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT] = {
    "DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR"};

/* The builtin filters the factory registered; a failure is only warned. The SQL family's settings are its data. */
static void DDS_DomainParticipant_unregisterBuiltinFiltersI(DDS_DomainParticipant *self)
{
    static const char *const what[DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT] = {"sqlfilter", "stringmatchfilter",
                                                                                  "priorityfilter"};
    for (int i = 0; i < DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT; ++i) {
        if (!self->builtinFilterRegistered[i]) {
            continue;
        }
        void *filterData = nullptr;
        if (DDS_ContentFilter_unregister_filter(self, DDS_DomainParticipant_g_builtinFilterNames[i], &filterData) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_DESTRUCTION_FAILURE_s, what[i]);
        }
        /* Data handed back belongs to a filter that is gone, whatever the result. */
        if (filterData != nullptr) {
            self->builtinFilterRegistered[i] = DDS_BOOLEAN_FALSE;
            if (i < 2) {
                QELOsapiHeap_freeStructure(static_cast<DDS_SqlFilterGeneratorQos *>(filterData));
            }
        }
    }
}

/* The destroying flag, set where a network-interface change looks for it. */
static DDS_ReturnCode_t DDS_DomainParticipant_markDestroyingI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    REDAExclusiveArea *tableEA = self->concurrency.tableEA;
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    /*
     * The interface tracker's thread reads the flag before it takes the lock, to return without waiting for a
     * destruction that may hold it: the write must be atomic as that read is.
     */
    __atomic_store_n(&self->destroying, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return DDS_RETCODE_OK;
}

static void DDS_DomainParticipant_copyOutI(DDS_DomainParticipantBuild *build, DDS_DomainParticipant *self)
{
    *build->presentation = self->presentation;
    build->configurator = self->configurator;
    build->database = self->database;
    build->concurrency = self->concurrency;
    *build->discovery = self->discovery;
    build->liveliness = self->liveliness;
    build->locatorPing = self->locatorPing;
    build->trustPlugins = self->trustPlugins;
    build->trustPluginsChannel = self->trustPluginsChannel;
    /* The handles the suite takes back once the presentation participant is gone. */
    if (self->trustPlugins.suite != nullptr) {
        PRESParticipant_getSecurityPlugins(self->presentation.presentationParticipant, &build->security);
    }
    build->globals = self->globals;
    build->threadFactoryAdapter = self->threadFactoryAdapter;
    build->participant = self;
}

/* The steps that stop the participant's activity; OK or the first failure (logged), after which nothing more runs. */
static DDS_ReturnCode_t DDS_DomainParticipant_stopI(DDS_DomainParticipantBuild *build,
                                                    DDS_DomainParticipantFactory *factory)
{
    DDS_DomainParticipant *self = build->participant;
    REDAWorker *worker = build->worker;
    PRESParticipant *presentationParticipant = build->presentation->presentationParticipant;
    if (DDS_DomainParticipant_unregister_all_content_filtersI(self) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "content filters");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_DomainParticipant_deleteImplicitEntities(self, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "default");
        return result;
    }
    TrustPluginSuite *suite = build->trustPlugins.suite;
    if (suite != nullptr && suite->logging.delete_function != nullptr) {
        suite->logging.delete_function(suite);
    }
    DDS_DomainParticipantFactory_remove_participant_node(factory, self);
    /* Before the builtin entities go: the monitoring library hears nothing of the participant's own teardown. */
    if (DDS_DomainParticipantMonitoring_shutdownI(&self->monitoring, self) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "monitoring");
        return DDS_RETCODE_ERROR;
    }
    if (!PRESParticipant_preShutdown(presentationParticipant, worker)) {
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantDiscovery_shutdownI(build->discovery, worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "discovery");
        return DDS_RETCODE_ERROR;
    }
    result = DDS_DomainParticipant_deleteBuiltinEntities(worker, self);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "builtin");
        return result;
    }
    if (!PRESParticipant_destroyUserFlowControllers(presentationParticipant, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "user-defined flow controllers");
        return DDS_RETCODE_ERROR;
    }
    result = DDS_DomainParticipant_deleteBuiltinFlowControllersI(self);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "builtin flow controllers");
        return result;
    }
    result = DDS_DomainParticipantLocatorPing_shutdownI(&build->locatorPing, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "locator ping");
        return result;
    }
    result = DDS_DomainParticipantLiveliness_shutdownI(&build->liveliness, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "liveliness");
        return result;
    }
    DDS_DomainParticipantTrustPluginsChannel_shutdownI(&build->trustPluginsChannel, worker);
    DDS_DomainParticipant_unregisterBuiltinFiltersI(self);
    result = DDS_DomainParticipant_checkShutdownPreconditionI(self, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "DDS participant (checkShutdownPrecondition)");
    }
    return result;
}

/* From the wake-up to the end of the presentation part; OK or the first failure (logged). */
static DDS_ReturnCode_t DDS_DomainParticipant_endI(DDS_DomainParticipantBuild *build)
{
    DDS_DomainParticipant *self = build->participant;
    REDAWorker *worker = build->worker;
    DDS_ReturnCode_t result = DDS_DomainParticipantPresentation_wakeup(build->presentation, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "presentation participant (wakeup)");
        return result;
    }
    result = DDS_DomainParticipant_prefinalizeI(self, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "DDS participant (prefinalize)");
        return result;
    }
    result = DDS_DomainParticipantPresentation_prefinalize(build->presentation, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "presentation participant (prefinalize)");
        return result;
    }
    if (DDS_DomainParticipantConfigurator_finalize(&build->configurator, worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "transport configurator");
        return DDS_RETCODE_ERROR;
    }
    result = DDS_DomainParticipantDatabase_prefinalize(&build->database, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "shut down database");
        return result;
    }
    DDS_DomainParticipantService_finalize(&self->service, self, worker);
    self->globals = nullptr;
    DDS_DomainParticipant_finalizeI(worker, self);
    DDS_DomainParticipantTrustPluginsChannel_finalize(&build->trustPluginsChannel, worker);
    result = DDS_DomainParticipantPresentation_finalize(build->presentation, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "presentation participant");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_destroyI(DDS_DomainParticipant *self, DDS_DomainParticipantFactory *factory)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipantBuild build;
    memset((void *)&build, 0, sizeof(build));
    build.worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(self->globals);
    /* What destruction would refuse halfway is refused before anything is torn down. */
    DDS_ReturnCode_t result = DDS_DomainParticipant_checkDestroyPreconditionI(self, build.worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "DDS participant (checkShutdownPrecondition)");
        return result;
    }
    QELOsapiHeap_allocateStructure(&build.presentation, DDS_DomainParticipantPresentation);
    QELOsapiHeap_allocateStructure(&build.discovery, DDS_DomainParticipantDiscovery);
    if (build.presentation == nullptr || build.discovery == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                build.presentation == nullptr ? "participant state" : "discovery state");
        DDS_DomainParticipant_freeBuildI(&build);
        return DDS_RETCODE_ERROR;
    }
    result = DDS_DomainParticipant_markDestroyingI(self, build.worker);
    if (result == DDS_RETCODE_OK) {
        DDS_DomainParticipantPresentation_release_entryports(&self->presentation, build.worker);
        DDS_DomainParticipant_copyOutI(&build, self);
        result = DDS_DomainParticipant_stopI(&build, factory);
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_DomainParticipant_endI(&build);
    }
    if (result == DDS_RETCODE_OK) {
        DDS_DomainParticipant_finalizePartsI(&build);
    }
    DDS_DomainParticipant_freeBuildI(&build);
    return result;
}
