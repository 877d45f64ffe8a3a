#ifndef QEL_TESTS_DDS_DOMAIN_GROUPTESTFIXTURE_H
#define QEL_TESTS_DDS_DOMAIN_GROUPTESTFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>

#include "dds/domain/GroupEntityService.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "event/ActiveDatabase.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceUpperLayer.h"

/*
 * A participant record over a real publication/subscription service (class
 * id 1) whose group user areas hold the DDS records, the process factory
 * (its entity-lifecycle listener cleared again afterwards), a release
 * listener that counts the publishers and subscribers released, and a switch
 * for the participant's enabled state. Records are released when the
 * database's clean-up runs (release()).
 */
class GroupTestFixture : public DomainParticipantFixture {
protected:
    static void countRelease(void *userData, void *userObject, void *)
    {
        GroupTestFixture *self = static_cast<GroupTestFixture *>(userData);
        ++self->released;
        self->lastReleasedUserObject = userObject;
    }
    static void *newCallbackInfo(void *, REDAWorker *)
    {
        DDS_DomainParticipantGlobalsCallbackInfo *info = nullptr;
        QELOsapiHeap_allocateStructure(&info, DDS_DomainParticipantGlobalsCallbackInfo);
        return info;
    }
    static void deleteCallbackInfo(void *info, void *, REDAWorker *)
    {
        QELOsapiHeap_freeStructure(static_cast<DDS_DomainParticipantGlobalsCallbackInfo *>(info));
    }
    static DDS_Boolean &enabled()
    {
        static DDS_Boolean participantIsEnabled = DDS_BOOLEAN_FALSE;
        return participantIsEnabled;
    }
    static DDS_Boolean participantEnabled(DDS_Entity *) { return enabled(); }

    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        participant->property.qos.autoenableCreatedEntities = QEL_TRUE;
        /* The callback marks, as the globals keep them once their worker factory runs. */
        globals.callbackInfoPerWorker.store(REDAWorkerFactory_createObjectPerWorker(
            factory, nullptr, newCallbackInfo, nullptr, deleteCallbackInfo, nullptr));
        dds->concurrency.tableEA = participant->tableEA;
        dds->concurrency.recordEA = participant->recordEA;
        dds->concurrency.remoteEndpointEA = databaseArea;
        dds->concurrency.defaultPublisherLevel = 30;
        /* Both above the table area (20 here): a group area is entered with the table area held. */
        dds->concurrency.defaultSubscriberLevel = 25;
        active.database = database;
        dds->database.activeDatabase = &active;
        dds->userObjectQos.publisher_user_object.size = 16;
        dds->userObjectQos.publisher_user_object.alignment = 8;
        dds->userObjectQos.subscriber_user_object.size = 16;
        dds->userObjectQos.subscriber_user_object.alignment = 8;
        dds->entity.is_enabled = participantEnabled;
        enabled() = DDS_BOOLEAN_FALSE;

        hostFactory = DDS_DomainParticipantFactory_get_instance();
        dds->factory = hostFactory;
        /*
         * One worker per thread, as in a process whose participant uses the
         * factory's globals: entity conditions take the factory's worker.
         */
        factoryWorker = DDS_DomainParticipantFactory_get_workerI(hostFactory);
        useWorker(worker);
        memset(releaseListener, 0, sizeof(releaseListener));
        releaseListener[3].callback = countRelease; /* publishers */
        releaseListener[3].userData = this;
        releaseListener[4].callback = countRelease; /* subscribers */
        releaseListener[4].userData = this;
        DDS_GroupEntity_fill_finalize_listenerI(&finalizeListener, releaseListener);

        PRESPsServiceProperty property;
        memset(&property, 0, sizeof(property));
        const PRESTableSettings table = {{4, -1, -1}, 1};
        for (PRESTableSettings *t :
             {&property.localWriters, &property.localReaders, &property.remoteWriters, &property.remoteReaders,
              &property.matchingReaderWriterPairs, &property.matchingWriterReaderPairs, &property.localPublishers,
              &property.localSubscribers, &property.remoteTopicQueries}) {
            *t = table;
        }
        property.readConditions = {1, -1, -1};
        property.queryConditions = {1, -1, -1};
        property.maxGatherDestinations = 8;
        property.publisherGroupDataMaxLength = 16;
        property.subscriberGroupDataMaxLength = 16;
        property.partitionCumulativeCharacters = 256;
        property.participant = participant;
        property.workerFactory = factory;
        property.database = database;
        property.internalClock = clock;
        property.tableEA = participant->tableEA;
        property.remoteEndpointEA = databaseArea;
        property.blockingEA = databaseArea;
        property.entityFinalizeListener = &finalizeListener;
        DDS_GroupEntity_place_recordsI(&property, &dds->userObjectQos);
        service = PRESPsService_new(&property, worker);
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &service->table, worker));
        dds->service.service = service;
        dds->service.serviceClassId = 1;
    }
    void release() { REDADatabase_cleanup(database, nullptr, worker); }
    /* The calling thread's worker for both the participant and the factory. */
    void useWorker(REDAWorker *own)
    {
        DDS_DomainParticipantGlobals_set_worker_per_threadI(&globals, own);
        DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI(), own);
    }
    void TearDown() override
    {
        int32_t status = 0;
        EXPECT_TRUE(PRESParticipant_removeService(participant, &status, 1, worker));
        EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
        PRESPsService_delete(service, worker);
        memset(&hostFactory->participantListener, 0, sizeof(hostFactory->participantListener));
        DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI(),
                                                            factoryWorker);
        REDAWorkerFactory_destroyObjectPerWorker(factory, globals.callbackInfoPerWorker.load(), worker);
        globals.callbackInfoPerWorker.store(nullptr);
        DomainParticipantFixture::TearDown();
    }

    QELEventActiveDatabase active{};
    PRESPsService *service = nullptr;
    DDS_DomainParticipantFactory *hostFactory = nullptr;
    REDAWorker *factoryWorker = nullptr;
    DDS_DomainParticipantFactoryHookNotification releaseListener[9];
    PRESPsServiceEntityFinalizeListener finalizeListener{};
    int released = 0;
    void *lastReleasedUserObject = nullptr;
};

#endif
