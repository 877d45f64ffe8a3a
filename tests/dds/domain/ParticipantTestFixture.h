#ifndef QEL_TESTS_DDS_DOMAIN_PARTICIPANTTESTFIXTURE_H
#define QEL_TESTS_DDS_DOMAIN_PARTICIPANTTESTFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "commend/Commend.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/FlowController.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/qos/DomainParticipantResourceLimits.h"
#include "event/JobDispatcher.h"
#include "event/PassiveGenerator.h"
#include "osapi/MonotonicClock.h"
#include "osapi/Semaphore.h"
#include "pres/participant/Participant.h"
#include "reda/Database.h"
#include "support/WorkerDatabase.h"

/*
 * A domain participant record over a presentation participant's tables (over
 * their own database, without an engine) and
 * a real job dispatcher (the flow controllers' token buckets), with globals
 * of its own that hand the fixture's worker to the calling thread. Creation
 * fills more of the record; the tests fill what they read.
 */
class DomainParticipantFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    void SetUp() override
    {
        const REDADatabaseProperty databaseProperty = REDA_DATABASE_PROPERTY_DEFAULT;
        openWorkerDatabase(256, "domainParticipantTest", &databaseProperty);
        ASSERT_NE(nullptr, database);
        participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        PRESParticipantProperty_getDefault(&participant->property);
        /* Room for the DDS record of a flow controller and the application's bytes after it. */
        participant->property.qos.flowControllerUserObject.size = (int32_t)sizeof(DDS_FlowController) + 16;
        participant->property.qos.flowControllerUserObject.alignment = 8;
        participant->database = database;
        participant->workerFactory = factory;
        participant->tableEA = REDADatabase_createExclusiveArea(database, 20, worker);
        participant->recordEA = REDADatabase_createExclusiveArea(database, 30, worker);
        participant->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        REDAInlineList_init(&participant->serviceList);
        participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
        clock = QELMonotonicClock_new();
        const REDAFastBufferPoolGrowthProperty growth = {8, -1, -1};
        generator = QELEventPassiveGenerator_new(clock, &growth);
        const QELEventJobDispatcherProperty dispatcherProperty = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        dispatcher = QELEventJobDispatcher_new(clock, &generator->parent, factory, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, &dispatcherProperty, worker);
        ASSERT_NE(nullptr, dispatcher);
        memset(&facade, 0, sizeof(facade));
        facade.jobDispatcher = dispatcher;
        participant->facade = &facade;

        ASSERT_TRUE(QELOsapiThread_createTssKey(&globals.workerKey, QELOsapiThread_getTssFactory()));
        globals.workerKeyCreated = DDS_BOOLEAN_TRUE;
        globals.workerFactory = factory;
        ASSERT_EQ(DDS_DomainParticipantGlobals_set_worker_per_threadI(&globals, worker), DDS_RETCODE_OK);

        dds = (DDS_DomainParticipant *)calloc(1, sizeof(DDS_DomainParticipant));
        dds->globals = &globals;
        dds->presentation.presentationParticipant = participant;
        dds->participantIndex = -1;
        dds->rtpsOverhead = -1;
        const DDS_UserObjectQosPolicy userObjects = DDS_USER_OBJECT_QOS_POLICY_DEFAULT;
        dds->userObjectQos = userObjects;
        dds->userObjectQos.flow_controller_user_object.size = 16;
        DDS_FlowControllerProperty_get_default(&dds->defaultFlowControllerProperty);
        DDS_TopicQos_initialize(&dds->defaultTopicQos);
        DDS_PublisherQos_initialize(&dds->defaultPublisherQos);
        DDS_SubscriberQos_initialize(&dds->defaultSubscriberQos);
        DDS_DataWriterQos_initialize(&dds->defaultDataWriterQos);
        DDS_DataReaderQos_initialize(&dds->defaultDataReaderQos);
        dds->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        ASSERT_NE(dds->mutex, nullptr);
        DDS_DomainParticipantResourceLimitsQosPolicy limits;
        DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&limits);
        DDS_DomainParticipant_cache_resource_limitsI(dds, &limits);
        participant->userObject = dds;
    }
    void TearDown() override
    {
        EXPECT_TRUE(PRESParticipant_destroyUserFlowControllers(participant, worker));
        EXPECT_EQ(DDS_DomainParticipant_deleteBuiltinFlowControllersI(dds), DDS_RETCODE_OK);
        DDS_TopicQos_finalize(&dds->defaultTopicQos);
        DDS_PublisherQos_finalize(&dds->defaultPublisherQos);
        DDS_SubscriberQos_finalize(&dds->defaultSubscriberQos);
        DDS_DataWriterQos_finalize(&dds->defaultDataWriterQos);
        DDS_DataReaderQos_finalize(&dds->defaultDataReaderQos);
        QELOsapiSemaphore_delete(dds->mutex);
        free(dds);
        EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
        EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
        EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
        QELEventPassiveGenerator_delete(generator);
        QELMonotonicClock_delete(clock);
        QELOsapiThread_setTssValue(globals.workerKey, nullptr);
        QELOsapiThread_deleteTssKey(QELOsapiThread_getTssFactory(), globals.workerKey);
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
        REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
        QELOsapiSemaphore_delete(participant->mutex);
        EXPECT_TRUE(REDADatabase_delete(database, worker));
        database = nullptr;
        free(participant);
        closeWorkerDatabase();
    }

    PRESParticipant *participant = nullptr;

    QELClock *clock = nullptr;
    QELEventPassiveGenerator *generator = nullptr;
    QELEventJobDispatcher *dispatcher = nullptr;
    COMMENDFacade facade;
    DDS_DomainParticipantGlobals globals{};
    DDS_DomainParticipant *dds = nullptr;
};

#endif
