#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/GroupTestFixture.h"
#include "dds/factory/ExternalServices.h"
#include "pres/psservice/PsServiceI.h"

namespace {

class ParticipantGroupsTest : public GroupTestFixture {
protected:
    void TearDown() override
    {
        /* What a test left behind goes before the service does. */
        DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
        DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
        memset(&hostFactory->participantListener, 0, sizeof(hostFactory->participantListener));
        if (DDS_DomainParticipant_get_publishers(dds, &publishers) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&publishers); ++i) {
                DDS_DomainParticipant_delete_publisher(dds, DDS_PublisherSeq_get(&publishers, i));
            }
        }
        if (DDS_DomainParticipant_get_subscribers(dds, &subscribers) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&subscribers); ++i) {
                DDS_DomainParticipant_delete_subscriber(dds, DDS_SubscriberSeq_get(&subscribers, i));
            }
        }
        DDS_PublisherSeq_finalize(&publishers);
        DDS_SubscriberSeq_finalize(&subscribers);
        DDS_DomainParticipant_delete_publisher(dds, dds->builtin.builtin_publisher);
        release();
        GroupTestFixture::TearDown();
    }
    DDS_Publisher *publisher()
    {
        return DDS_DomainParticipant_create_publisher(dds, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    }
    /* A second participant record sharing this one's parts: its entities belong to someone else. */
    DDS_DomainParticipant *other()
    {
        otherRecord = *dds;
        return &otherRecord;
    }
    DDS_DomainParticipant otherRecord;
};

TEST_F(ParticipantGroupsTest, ListingFillsOwnedSequencesAndStopsLoanedOnesWhenFull)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(publisher(), nullptr);
    }
    /* The builtin publisher is a group of the service but no user publisher. */
    ASSERT_NE(DDS_DomainParticipant_get_builtin_publisher(dds), nullptr);

    DDS_PublisherSeq owned = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(dds, &owned), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&owned), 3);
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_NE(DDS_PublisherSeq_get(&owned, i), dds->builtin.builtin_publisher);
    }
    DDS_PublisherSeq_finalize(&owned);

    DDS_Publisher *buffer[2] = {nullptr, nullptr};
    DDS_PublisherSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PublisherSeq_loan_contiguous(&loaned, buffer, 0, 2));
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_publishers(dds, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("sequence out of space"));
    }
    EXPECT_EQ(DDS_PublisherSeq_get_length(&loaned), 2);
    EXPECT_NE(buffer[0], nullptr);
    EXPECT_NE(buffer[1], nullptr);
    DDS_PublisherSeq_unloan(&loaned);
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(nullptr, &loaned), DDS_RETCODE_BAD_PARAMETER);
}

/*
 * While another thread changes a group's record and has let go of its areas for a wait (as a writer's deletion
 * waits for acknowledgements while its publisher is emptied), a listing still finds that group and the ones after
 * it: a listing that succeeds holds every group, and none of them was being made or deleted. A listing from a thread
 * that holds an area above the group's cannot read that record meanwhile: it fails rather than come back short.
 */
TEST_F(ParticipantGroupsTest, AGroupHeldByAThreadThatLetGoOfItsAreasIsListed)
{
    struct Case {
        const char *name;
        int32_t table;
        uint32_t kind;
        std::function<void *()> make;
        std::function<DDS_ReturnCode_t(std::vector<void *> *)> list;
    };
    const Case cases[] = {
        {"publishers", PRES_PS_SERVICE_TABLE_WRITER_GROUP, 0x08, [this] { return (void *)publisher(); },
         [this](std::vector<void *> *listed) {
             DDS_PublisherSeq sequence = DDS_SEQUENCE_INITIALIZER;
             const DDS_ReturnCode_t result = DDS_DomainParticipant_get_publishers(dds, &sequence);
             for (DDS_Long i = 0; i < DDS_PublisherSeq_get_length(&sequence); ++i)
                 listed->push_back(DDS_PublisherSeq_get(&sequence, i));
             DDS_PublisherSeq_finalize(&sequence);
             return result;
         }},
        {"subscribers", PRES_PS_SERVICE_TABLE_READER_GROUP, 0x09,
         [this] {
             return (void *)DDS_DomainParticipant_create_subscriber(dds, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
         },
         [this](std::vector<void *> *listed) {
             DDS_SubscriberSeq sequence = DDS_SEQUENCE_INITIALIZER;
             const DDS_ReturnCode_t result = DDS_DomainParticipant_get_subscribers(dds, &sequence);
             for (DDS_Long i = 0; i < DDS_SubscriberSeq_get_length(&sequence); ++i)
                 listed->push_back(DDS_SubscriberSeq_get(&sequence, i));
             DDS_SubscriberSeq_finalize(&sequence);
             return result;
         }},
    };
    REDAWorker *holderWorker = REDAWorkerFactory_createWorker(factory, "groupHolder");
    ASSERT_NE(holderWorker, nullptr);
    REDAExclusiveArea *above = REDAWorkerFactory_createExclusiveArea(factory, 35);
    ASSERT_NE(above, nullptr);
    for (const bool fromAbove : {false, true})
        for (const Case &each : cases) {
            SCOPED_TRACE(std::string(each.name) + (fromAbove ? " from above the group's area" : ""));
            std::vector<void *> made;
            for (int i = 0; i < 3; ++i) {
                made.push_back(each.make());
                ASSERT_NE(made.back(), nullptr);
            }
            std::vector<void *> all;
            ASSERT_EQ(each.list(&all), DDS_RETCODE_OK);
            ASSERT_GE(all.size(), made.size());
            std::mutex lock;
            std::condition_variable changed;
            enum { kHolding, kLetGo, kListed, kDone } stage = kHolding;
            bool held = false;
            auto moveTo = [&](int next) {
                std::lock_guard<std::mutex> guard(lock);
                stage = (decltype(stage))next;
                changed.notify_all();
            };
            auto waitFor = [&](int wanted) {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stage == wanted; });
            };
            /* It holds the first group of the kind in table order: the listing meets it before any other. */
            std::thread holder([&] {
                REDACursor *cursor = nullptr;
                REDAWorkerSuspendedAreas suspended;
                if (PRESPsService_enterTableEAI(service, holderWorker) &&
                    (cursor = PRESPsService_startLockedCursorI(service, each.table, 2, holderWorker)) != nullptr) {
                    bool found = false;
                    REDACursor_gotoTop(cursor);
                    while (!found && REDACursor_gotoNext(cursor)) {
                        uint32_t objectId = 0;
                        memcpy(&objectId, REDACursor_getKey(cursor), sizeof(objectId));
                        found = (objectId & 0xFFu) == each.kind;
                    }
                    held = found && REDACursor_modifyReadWriteArea(cursor, nullptr) != nullptr &&
                           REDAWorker_suspendExclusiveAreas(holderWorker, &suspended);
                }
                moveTo(kLetGo);
                waitFor(kListed);
                if (held)
                    EXPECT_TRUE(REDAWorker_resumeExclusiveAreas(holderWorker, nullptr, &suspended));
                if (cursor != nullptr)
                    REDACursor_finish(cursor);
                EXPECT_TRUE(PRESPsService_leaveTableEAI(service, holderWorker));
                moveTo(kDone);
            });
            waitFor(kLetGo);
            std::vector<void *> listed;
            DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
            if (held && (!fromAbove || (PRESPsService_enterTableEAI(service, worker) &&
                                        REDAWorker_enterExclusiveArea(worker, nullptr, above)))) {
                result = each.list(&listed);
                if (fromAbove) {
                    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, above));
                    EXPECT_TRUE(PRESPsService_leaveTableEAI(service, worker));
                }
            }
            moveTo(kListed);
            waitFor(kDone);
            holder.join();
            ASSERT_TRUE(held);
            if (fromAbove && result == DDS_RETCODE_ERROR) {
                /* Refused as it should be: listed again once the record is free, every group is there. */
                listed.clear();
                EXPECT_EQ(each.list(&listed), DDS_RETCODE_OK);
            } else {
                EXPECT_EQ(result, DDS_RETCODE_OK);
            }
            EXPECT_EQ(listed.size(), all.size()) << "a short listing given as the whole one";
            for (void *group : all)
                EXPECT_NE(std::find(listed.begin(), listed.end(), group), listed.end());
        }
    REDAWorkerFactory_destroyExclusiveArea(factory, above);
    release();
    REDAWorkerFactory_destroyWorker(factory, holderWorker);
}

TEST_F(ParticipantGroupsTest, DeletionChecksOwnershipAndTheCallingThread)
{
    DDS_Publisher *mine = publisher();
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(dds, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(subscriber, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(dds, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(other(), mine), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(other(), subscriber), DDS_RETCODE_PRECONDITION_NOT_MET);

    /* Inside a refusing callback: legality decides first for publishers, ownership first for subscribers. */
    int listenerEntity = 0;
    ASSERT_TRUE(DDS_DomainParticipant_set_callback_infoI(dds, &listenerEntity, participant->tableEA,
                                                         DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker));
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(other(), mine), DDS_RETCODE_ILLEGAL_OPERATION);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(other(), subscriber), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(dds, mine), DDS_RETCODE_ILLEGAL_OPERATION);
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(dds, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), nullptr);
    ASSERT_TRUE(DDS_DomainParticipant_clear_callback_infoI(dds, worker));

    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(dds, mine), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(dds, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_WRITER), 0);
    EXPECT_EQ(PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_READER), 0);
}

TEST_F(ParticipantGroupsTest, QosTheGroupCannotServeIsRefusedBeforeAnythingIsMade)
{
    DDS_PublisherQos batching = DDS_PublisherQos_INITIALIZER;
    batching.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_FALSE;
    batching.asynchronous_publisher.asynchronous_batch_blocking_kind = (DDS_ThreadBlockingKind)1;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_create_publisher(dds, &batching, nullptr, 0), nullptr);
        EXPECT_TRUE(log.contains("unsupported batch blocking kind"));
    }
    /* Blocking kind 1 is fine while batching is off. */
    batching.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
    DDS_Publisher *plain = DDS_DomainParticipant_create_publisher(dds, &batching, nullptr, 0);
    EXPECT_NE(plain, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(nullptr, &batching, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_subscriber(dds, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_WRITER), 1);
}

/* Lifecycle hooks that record what they saw and may veto. */
struct CreationHooks {
    DDS_Boolean vetoCreate = DDS_BOOLEAN_FALSE;
    DDS_ReturnCode_t vetoDelete = DDS_RETCODE_OK;
    std::vector<std::string> calls;
    static void *beforeCreate(DDS_DomainParticipant *, const char *, const char *, void *, void *, DDS_StatusMask *,
                              DDS_Boolean *veto, void *data)
    {
        CreationHooks *self = static_cast<CreationHooks *>(data);
        self->calls.push_back("before create");
        *veto = self->vetoCreate;
        return self;
    }
    static void afterCreate(DDS_DomainParticipant *, void *entity, DDS_Boolean veto, void *cookie, void *data)
    {
        CreationHooks *self = static_cast<CreationHooks *>(data);
        self->calls.push_back(std::string("after create ") + (entity != nullptr ? "entity" : "none") +
                              (veto ? " vetoed" : "") + (cookie == data ? "" : " lost cookie"));
    }
    static void *beforeDelete(void *, void *, DDS_ReturnCode_t *result, void *data)
    {
        CreationHooks *self = static_cast<CreationHooks *>(data);
        self->calls.push_back("before delete");
        *result = self->vetoDelete;
        return self;
    }
    static void afterDelete(void *, void *, DDS_ReturnCode_t result, void *, void *data)
    {
        static_cast<CreationHooks *>(data)->calls.push_back("after delete " + std::to_string(result));
    }
};

TEST_F(ParticipantGroupsTest, FactoryHooksMayVetoCreationAndDeletionAndAlwaysHearTheOutcome)
{
    CreationHooks hooks;
    void **slots = hostFactory->participantListener.slots;
    slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_SUBSCRIBER] = (void *)CreationHooks::beforeCreate;
    slots[DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_SUBSCRIBER] = (void *)CreationHooks::afterCreate;
    slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_SUBSCRIBER] = (void *)CreationHooks::beforeDelete;
    slots[DDS_ENTITY_LISTENER_SLOT_AFTER_DELETE_SUBSCRIBER] = (void *)CreationHooks::afterDelete;
    hostFactory->participantListener.listenerData = &hooks;

    hooks.vetoCreate = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DomainParticipant_create_subscriber(dds, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0), nullptr);
    hooks.vetoCreate = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(dds, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    hooks.vetoDelete = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(dds, subscriber), DDS_RETCODE_PRECONDITION_NOT_MET);
    hooks.vetoDelete = DDS_RETCODE_OK;
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(dds, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(dds, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"before create", "after create none vetoed", "before create",
                                                     "after create entity", "before delete", "after delete 4",
                                                     "before delete", "after delete 0"}));
}

TEST_F(ParticipantGroupsTest, ImplicitEntitiesAreMadeOnceEnabledWithTheParticipantAndDeletedTogether)
{
    enabled() = DDS_BOOLEAN_TRUE;
    DDS_Publisher *implicit = DDS_DomainParticipant_get_implicit_publisher(dds);
    ASSERT_NE(implicit, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisher(dds), implicit);
    EXPECT_TRUE(DDS_Entity_is_enabledI(&implicit->entity));
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_implicit_subscriber(dds);
    ASSERT_NE(subscriber, nullptr);
    DDS_Boolean created = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_subscriberI(dds, &created, nullptr, DDS_BOOLEAN_FALSE), subscriber);
    EXPECT_FALSE(created);

    EXPECT_EQ(DDS_DomainParticipant_deleteImplicitEntities(dds, worker), DDS_RETCODE_OK);
    EXPECT_EQ(dds->implicitPublisher, nullptr);
    EXPECT_EQ(dds->implicitSubscriber, nullptr);
    EXPECT_EQ(PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_WRITER), 0);
    EXPECT_EQ(DDS_DomainParticipant_deleteImplicitEntities(dds, worker), DDS_RETCODE_OK);
    /* Without the create flag nothing is made. */
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisherI(dds, nullptr, nullptr, DDS_BOOLEAN_FALSE), nullptr);
}

TEST_F(ParticipantGroupsTest, ThreadsAskingForTheImplicitSubscriberAtOnceShareOne)
{
    const int askers = 8;
    std::vector<DDS_Subscriber *> answers(askers, nullptr);
    std::vector<REDAWorker *> workers(askers, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < askers; ++t) {
        threads.emplace_back([&, t] {
            workers[t] = REDAWorkerFactory_createWorker(factory, ("asker" + std::to_string(t)).c_str());
            useWorker(workers[t]);
            answers[t] = DDS_DomainParticipant_get_implicit_subscriber(dds);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    ASSERT_NE(answers[0], nullptr);
    for (DDS_Subscriber *answer : answers) {
        EXPECT_EQ(answer, answers[0]);
    }
    EXPECT_EQ(PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_READER), 1);
    EXPECT_EQ(DDS_DomainParticipant_deleteImplicitEntities(dds, worker), DDS_RETCODE_OK);
    release();
    for (REDAWorker *own : workers) {
        REDAWorkerFactory_destroyWorker(factory, own);
    }
}

TEST_F(ParticipantGroupsTest, ConcurrentCreationAndDeletionKeepListingConsistent)
{
    std::atomic<bool> stop{false};
    std::atomic<int> listingFailures{0};
    auto ownWorker = [this](const char *name) {
        REDAWorker *own = REDAWorkerFactory_createWorker(factory, name);
        useWorker(own);
        return own;
    };
    std::vector<std::thread> threads;
    const int creators = 8;
    std::vector<REDAWorker *> workers(creators + 1, nullptr);
    for (int t = 0; t < creators; ++t) {
        threads.emplace_back([&, t] {
            workers[t] = ownWorker(("groups" + std::to_string(t)).c_str());
            for (int i = 0; i < 20; ++i) {
                if (t % 2 == 0) {
                    DDS_Publisher *p =
                        DDS_DomainParticipant_create_publisher(dds, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
                    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(dds, p), DDS_RETCODE_OK);
                } else {
                    DDS_Subscriber *s =
                        DDS_DomainParticipant_create_subscriber(dds, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
                    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(dds, s), DDS_RETCODE_OK);
                }
            }
        });
    }
    std::thread lister([&] {
        workers[creators] = ownWorker("groupsLister");
        while (!stop.load()) {
            DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
            if (DDS_DomainParticipant_get_publishers(dds, &publishers) != DDS_RETCODE_OK ||
                DDS_PublisherSeq_get_length(&publishers) > creators / 2) {
                ++listingFailures;
            }
            DDS_PublisherSeq_finalize(&publishers);
        }
    });
    for (std::thread &thread : threads) {
        thread.join();
    }
    stop = true;
    lister.join();
    EXPECT_EQ(listingFailures.load(), 0);
    EXPECT_EQ(PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_WRITER), 0);
    EXPECT_EQ(PRESPsService_getGroupCount(service, PRES_PS_SERVICE_GROUP_KIND_READER), 0);
    release();
    for (REDAWorker *own : workers) {
        REDAWorkerFactory_destroyWorker(factory, own);
    }
}

} // namespace

namespace {

/* The factory's XML plug-in reaches entity creation only through the table the participant layer installs. */
TEST(ParticipantEntityServices, TheFactoryReachesEntityCreation)
{
    const DDS_EntityServices *services = DDS_EntityServices_get();
    EXPECT_EQ(services->DDS_DomainParticipant_create_publisher, DDS_DomainParticipant_create_publisher);
    EXPECT_EQ(services->DDS_DomainParticipant_get_implicit_subscriber, DDS_DomainParticipant_get_implicit_subscriber);
    EXPECT_EQ(services->DDS_DomainParticipant_create_topic, DDS_DomainParticipant_create_topic);
}

} // namespace

namespace {

DDS_BuiltinTopicKey_t keyOfGroup(const PRESPsGroupEntity *group)
{
    return DDS_BuiltinTopicKey_t{{group->guidPrefix[0], group->guidPrefix[1], group->guidPrefix[2], group->objectId}};
}

TEST_F(ParticipantGroupsTest, EntitiesAreFoundByKeyThroughTheParticipantAndTheFactorysList)
{
    participant->guid.prefix = {0x0A0B0C0Du, 0x01020304u, 0x05060708u};
    participant->guid.objectId = DDS_BUILTIN_TOPIC_KEY_PARTICIPANT_ENTITY_ID;
    DDS_Publisher *mine = publisher();
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(dds, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(subscriber, nullptr);
    const DDS_BuiltinTopicKey_t publisherKey = keyOfGroup(mine->group);
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(dds, &publisherKey), &mine->entity);
    const DDS_BuiltinTopicKey_t subscriberKey = keyOfGroup(subscriber->group);
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(dds, &subscriberKey), &subscriber->entity);
    DDS_BuiltinTopicKey_t participantKey;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(dds, &participantKey), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(dds, &participantKey), nullptr) << "not a contained entity";
    DDS_BuiltinTopicKey_t elsewhere = publisherKey;
    elsewhere.value[3] += 0x100u;
    EXPECT_EQ(DDS_DomainParticipant_lookup_entity(dds, &elsewhere), nullptr);

    /* Listed in the factory, the participant and what it contains are found from the factory. */
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(hostFactory, &participantKey),
              nullptr);
    ASSERT_TRUE(DDS_DomainParticipantFactory_add_participant_nodeI(hostFactory, dds, 7));
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(hostFactory, &participantKey), dds);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(hostFactory, &participantKey),
              DDS_DomainParticipant_as_entityI(dds));
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(hostFactory, &subscriberKey), &subscriber->entity);
    DDS_DomainParticipantFactory_remove_participant_node(hostFactory, dds);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(hostFactory, &subscriberKey), nullptr);
    EXPECT_EQ(REDAInlineList_getSize(&hostFactory->participants), 0);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(hostFactory, nullptr), nullptr);
}

} // namespace
