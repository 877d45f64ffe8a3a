#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "BuiltinLogCapture.h"
#include "FactoryParticipantFixture.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "pres/psservice/PsGroupAccess.h"

namespace {

class GroupEndpointDeletionTest : public FactoryParticipantFixture {};

/* What the deletion hooks saw, and the code the before-hook answers with. */
struct DeleteHooks {
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    int before = 0;
    int after = 0;
    void *afterOwner = nullptr;
    void *afterEntity = nullptr;
    DDS_ReturnCode_t afterResult = -1;
    void *afterCookie = nullptr;
    static void *onBefore(void *, void *, DDS_ReturnCode_t *result, void *data)
    {
        DeleteHooks *self = static_cast<DeleteHooks *>(data);
        ++self->before;
        *result = self->veto;
        return &self->before;
    }
    static void onAfter(void *owner, void *entity, DDS_ReturnCode_t result, void *cookie, void *data)
    {
        DeleteHooks *self = static_cast<DeleteHooks *>(data);
        ++self->after;
        self->afterOwner = owner;
        self->afterEntity = entity;
        self->afterResult = result;
        self->afterCookie = cookie;
    }
};

/* One body for writers and readers: the group at index 0 or 1 makes an endpoint, lists and deletes it. */
struct EndpointKind {
    const char *name;
    int beforeSlot;
    const char *deletedLine;
    void *(*group)(GroupEndpointDeletionTest *, int);
    void *(*create)(void *group, DDS_Topic *topic);
    DDS_ReturnCode_t (*remove)(void *group, void *endpoint);
    DDS_ReturnCode_t (*permission)(void *group, void *endpoint);
    DDS_Long (*count)(void *group);
};

void *publisherAt(GroupEndpointDeletionTest *t, int i)
{
    return t->publishers[i];
}
void *subscriberAt(GroupEndpointDeletionTest *t, int i)
{
    return t->subscribers[i];
}

DDS_Long countWriters(void *group)
{
    DDS_DataWriterSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(static_cast<DDS_Publisher *>(group), &seq), DDS_RETCODE_OK);
    const DDS_Long n = DDS_DataWriterSeq_get_length(&seq);
    DDS_DataWriterSeq_finalize(&seq);
    return n;
}
DDS_Long countReaders(void *group)
{
    DDS_DataReaderSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Subscriber_get_all_datareaders(static_cast<DDS_Subscriber *>(group), &seq), DDS_RETCODE_OK);
    const DDS_Long n = DDS_DataReaderSeq_get_length(&seq);
    DDS_DataReaderSeq_finalize(&seq);
    return n;
}

const EndpointKind kEndpointKinds[] = {
    {"writer", DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_DATAWRITER, "deleted writer: topic=Keyed\n", publisherAt,
     [](void *g, DDS_Topic *t) -> void * {
         return DDS_Publisher_create_datawriter(static_cast<DDS_Publisher *>(g), t, &DDS_DATAWRITER_QOS_DEFAULT,
                                                nullptr, 0);
     },
     [](void *g, void *e) {
         return DDS_Publisher_delete_datawriter(static_cast<DDS_Publisher *>(g), static_cast<DDS_DataWriter *>(e));
     },
     [](void *g, void *e) {
         return DDS_Publisher_get_delete_datawriter_permissionI(static_cast<DDS_Publisher *>(g),
                                                                static_cast<DDS_DataWriter *>(e));
     },
     countWriters},
    {"reader", DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_DATAREADER, "deleted reader: topic=Keyed\n", subscriberAt,
     [](void *g, DDS_Topic *t) -> void * {
         return DDS_Subscriber_create_datareader(static_cast<DDS_Subscriber *>(g), &t->description,
                                                 &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
     },
     [](void *g, void *e) {
         return DDS_Subscriber_delete_datareader(static_cast<DDS_Subscriber *>(g), static_cast<DDS_DataReader *>(e));
     },
     [](void *g, void *e) {
         return DDS_Subscriber_get_delete_datareader_permissionI(static_cast<DDS_Subscriber *>(g),
                                                                 static_cast<DDS_DataReader *>(e));
     },
     countReaders},
};

class EndpointDeletionTest : public GroupEndpointDeletionTest, public ::testing::WithParamInterface<EndpointKind> {};

TEST_P(EndpointDeletionTest, PermissionAndHooksDecideAndTheAfterHookAlwaysHears)
{
    const EndpointKind &kind = GetParam();
    void *own = kind.group(this, 0);
    void *other = kind.group(this, 1);
    void *endpoint = kind.create(own, topic);
    ASSERT_NE(endpoint, nullptr);
    DeleteHooks hooks;
    factory->participantListener.slots[kind.beforeSlot] = reinterpret_cast<void *>(DeleteHooks::onBefore);
    factory->participantListener.slots[kind.beforeSlot + 1] = reinterpret_cast<void *>(DeleteHooks::onAfter);
    factory->participantListener.listenerData = &hooks;

    /* The permission alone: no self, another group's endpoint, the owner. */
    EXPECT_EQ(kind.permission(nullptr, endpoint), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(kind.permission(other, endpoint), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(kind.permission(own, endpoint), DDS_RETCODE_OK);

    DdsLogCapture log;
    EXPECT_EQ(kind.remove(nullptr, endpoint), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(kind.remove(own, nullptr), DDS_RETCODE_OK) << "nothing to delete";
    EXPECT_EQ(hooks.before + hooks.after, 0) << "no hook runs for nothing";

    struct Case {
        const char *what;
        bool fromOther;
        DDS_ReturnCode_t veto;
        bool insideCallback;
        DDS_ReturnCode_t expected;
        const char *message;
    };
    const Case cases[] = {
        {"another group's", true, DDS_RETCODE_OK, false, DDS_RETCODE_PRECONDITION_NOT_MET, "!delete "},
        {"vetoed", false, DDS_RETCODE_IMMUTABLE_POLICY, false, DDS_RETCODE_IMMUTABLE_POLICY, nullptr},
        {"inside a refusing callback", false, DDS_RETCODE_OK, true, DDS_RETCODE_ILLEGAL_OPERATION,
         "INTERNAL ERROR: illegal operation\n"},
    };
    for (const Case &c : cases) {
        log.clear();
        hooks.veto = c.veto;
        const int before = hooks.before;
        if (c.insideCallback) {
            ASSERT_TRUE(DDS_DomainParticipant_set_callback_infoI(
                participant, endpoint, nullptr, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker()));
        }
        EXPECT_EQ(kind.remove(c.fromOther ? other : own, endpoint), c.expected) << c.what;
        if (c.insideCallback) {
            DDS_DomainParticipant_clear_callback_infoI(participant, worker());
        }
        EXPECT_EQ(hooks.before, before + 1) << c.what;
        EXPECT_EQ(hooks.afterResult, c.expected) << c.what;
        EXPECT_EQ(hooks.afterEntity, endpoint) << c.what;
        EXPECT_EQ(hooks.afterOwner, c.fromOther ? other : own) << c.what;
        EXPECT_EQ(hooks.afterCookie, &hooks.before) << c.what;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.output();
        }
        EXPECT_EQ(kind.count(own), 1) << c.what << ": still there";
    }

    log.clear();
    hooks.veto = DDS_RETCODE_OK;
    EXPECT_EQ(kind.remove(own, endpoint), DDS_RETCODE_OK);
    EXPECT_EQ(hooks.afterResult, DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains(kind.deletedLine)) << log.output();
    EXPECT_EQ(kind.count(own), 0);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, EndpointDeletionTest, ::testing::ValuesIn(kEndpointKinds),
                         [](const ::testing::TestParamInfo<EndpointKind> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(GroupEndpointDeletionTest, WalksRefuseMissingArgumentsAndCountTheGroupsEndpoints)
{
    DDS_DataWriter *writers[3] = {};
    for (DDS_DataWriter *&w : writers) {
        w = DDS_Publisher_create_datawriter(publishers[0], topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(w, nullptr);
    }
    ASSERT_NE(
        DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
        nullptr);
    DdsLogCapture log;
    REDACursor *cursor = nullptr;
    DDS_Long count = -1;
    EXPECT_EQ(DDS_Publisher_begin_get_datawritersI(nullptr, &cursor, &count), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_begin_get_datawritersI(publishers[0], nullptr, &count), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: iterator\n")) << log.output();
    ASSERT_EQ(DDS_Publisher_begin_get_datawritersI(publishers[0], &cursor, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(DDS_Publisher_end_get_datawritersI(publishers[0], &cursor), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_begin_get_datawritersI(publishers[1], &cursor, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DDS_Publisher_end_get_datawritersI(publishers[1], &cursor), DDS_RETCODE_OK);

    PRESPsReaderGroupIterator iterator{};
    EXPECT_EQ(DDS_Subscriber_begin_get_datareadersI(subscribers[0], nullptr, &count), DDS_RETCODE_BAD_PARAMETER);
    ASSERT_EQ(DDS_Subscriber_begin_get_datareadersI(subscribers[0], &iterator, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(DDS_Subscriber_end_get_datareadersI(subscribers[0], &iterator), DDS_RETCODE_OK);
    /* The group is unlocked again: another thread's walk would block otherwise; here a second walk runs. */
    EXPECT_EQ(countWriters(publishers[0]), 3);

    /* A writer whose creation has not finished is not listed, though the group counts it. */
    writers[1]->created = 0;
    DDS_DataWriterSeq listed = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publishers[0], &listed), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriterSeq_get_length(&listed), 2);
    EXPECT_NE(DDS_DataWriterSeq_get(&listed, 0), writers[1]);
    EXPECT_NE(DDS_DataWriterSeq_get(&listed, 1), writers[1]);
    DDS_DataWriterSeq_finalize(&listed);
    writers[1]->created = 1;

    /* A loaned sequence of maximum 2 keeps two of three; an owned one of maximum 0 grows to all three. */
    DDS_DataWriter *buffer[2] = {nullptr, nullptr};
    DDS_DataWriterSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataWriterSeq_loan_contiguous(&loaned, buffer, 0, 2));
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publishers[0], &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&loaned), 2);
    DDS_DataWriterSeq_unloan(&loaned);
    DDS_DataWriterSeq owned = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publishers[0], &owned), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&owned), 3);
    DDS_DataWriterSeq_finalize(&owned);

    log.clear();
    EXPECT_EQ(DDS_Subscriber_get_all_datareaders(subscribers[0], nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: reader\n")) << log.output();
    /* Listing is a query judged against the group's own area: refused inside a callback forbidding it. */
    ASSERT_TRUE(DDS_DomainParticipant_set_callback_infoI(participant, publishers[0], nullptr, DDS_DATA_AVAILABLE_STATUS,
                                                         DDS_BOOLEAN_TRUE,
                                                         DDS_DomainParticipant_get_worker_per_threadI(participant)));
    DDS_DataWriterSeq refused = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publishers[0], &refused), DDS_RETCODE_ILLEGAL_OPERATION);
    DDS_DomainParticipant_clear_callback_infoI(participant, DDS_DomainParticipant_get_worker_per_threadI(participant));
    DDS_DataWriterSeq_finalize(&refused);
}

TEST_F(GroupEndpointDeletionTest, NotifyingReadersNeedsAnEnabledSubscriberAndALegalCall)
{
    DdsLogCapture log;
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *disabled = DDS_DomainParticipant_create_subscriber_disabledI(
        participant, &needEnable, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(disabled), DDS_RETCODE_NOT_ENABLED);
    EXPECT_TRUE(log.contains("not enabled\n")) << log.output();
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, disabled), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(subscribers[0]), DDS_RETCODE_OK) << log.output();
    ASSERT_TRUE(DDS_DomainParticipant_set_callback_infoI(participant, subscribers[0], nullptr,
                                                         DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE, worker()));
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(subscribers[0]), DDS_RETCODE_ILLEGAL_OPERATION);
    DDS_DomainParticipant_clear_callback_infoI(participant, worker());
}

/*
 * The usual use: a subscriber listener hears that its readers have data and
 * hands them on; the readers' data-available callbacks follow from the
 * subscriber's notification.
 */
struct ReadersHeard {
    std::atomic<int> onReaders{0};
    std::atomic<DDS_DataReader *> available{nullptr};
    std::atomic<DDS_ReturnCode_t> notified{-1};
};

TEST_F(GroupEndpointDeletionTest, ASubscriberListenerHandsDataOnToItsReadersByNotifyingThem)
{
    ReadersHeard heard;
    DDS_SubscriberListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.as_datareaderlistener.listener_data = &heard;
    listener.as_datareaderlistener.on_data_available = [](void *data, DDS_DataReader *reader) {
        static_cast<ReadersHeard *>(data)->available = reader;
    };
    listener.on_data_on_readers = [](void *data, DDS_Subscriber *subscriber) {
        ReadersHeard *self = static_cast<ReadersHeard *>(data);
        ++self->onReaders;
        self->notified = DDS_Subscriber_notify_datareaders(subscriber);
    };
    DDS_Subscriber *listened = DDS_DomainParticipant_create_subscriber(
        participant, &DDS_SUBSCRIBER_QOS_DEFAULT, &listener, DDS_DATA_ON_READERS_STATUS | DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(listened, nullptr);
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(listened, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);

    static constexpr DDS_GUID_t kRemoteWriter = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}};
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &writerQos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const PairSample sample = {1, 2};
    ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kRemoteWriter, &params),
              DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);

    for (int i = 0; i < 500 && heard.available.load() == nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(heard.onReaders.load(), 1);
    EXPECT_EQ(heard.notified.load(), DDS_RETCODE_OK);
    EXPECT_EQ(heard.available.load(), reader) << "the notification reached the reader";

    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(listened), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, listened), DDS_RETCODE_OK);
}

/*
 * What a listener of a group on the participant's shared area, or of one of its endpoints, tries from inside its
 * callback, and the code it got back. That area is the one deletions take, so the legality of areas lets them pass.
 */
struct SharedAreaListenerAttempt {
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataReader *reader = nullptr; /* the reader with a listener, or told of by its subscriber's */
    DDS_DataReader *sibling = nullptr;
    DDS_ReturnCode_t (*attempt)(SharedAreaListenerAttempt &) = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};

    void run()
    {
        if (calls == 0) {
            result = attempt(*this);
            ++calls;
        }
    }
};
SharedAreaListenerAttempt g_sharedAreaAttempt;

enum SharedAreaListener { kReaderListener, kSubscriberListener, kWriterListener };

/*
 * Inside the callback of a group on the shared area, or of one of its endpoints, deleting the group's contents or
 * the reader its subscriber is told about is refused as an illegal operation: the thread goes on with that endpoint
 * once the callback returns, and found it deleted (a use after free). Deleting another reader stays allowed. Each
 * endpoint goes on working and the application deletes them all afterwards.
 */
TEST_F(GroupEndpointDeletionTest, ListenersOnTheSharedAreaCannotDeleteTheEndpointTheyAreToldAbout)
{
    const struct {
        const char *name;
        SharedAreaListener listener;
        DDS_ReturnCode_t (*attempt)(SharedAreaListenerAttempt &);
        DDS_ReturnCode_t expected;
    } cases[] = {
        {"a reader's listener deletes its subscriber's readers", kReaderListener,
         [](SharedAreaListenerAttempt &a) { return DDS_Subscriber_delete_contained_entities(a.subscriber); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"a reader's listener deletes another reader of its subscriber", kReaderListener,
         [](SharedAreaListenerAttempt &a) {
             const DDS_ReturnCode_t result = DDS_Subscriber_delete_datareader(a.subscriber, a.sibling);
             if (result == DDS_RETCODE_OK)
                 a.sibling = nullptr;
             return result;
         },
         DDS_RETCODE_OK},
        {"the subscriber's listener deletes its readers", kSubscriberListener,
         [](SharedAreaListenerAttempt &a) { return DDS_Subscriber_delete_contained_entities(a.subscriber); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"the subscriber's listener deletes the reader it is told about", kSubscriberListener,
         [](SharedAreaListenerAttempt &a) { return DDS_Subscriber_delete_datareader(a.subscriber, a.reader); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"a writer's listener deletes its publisher's writers", kWriterListener,
         [](SharedAreaListenerAttempt &a) { return DDS_Publisher_delete_contained_entities(a.publisher); },
         DDS_RETCODE_ILLEGAL_OPERATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SharedAreaListenerAttempt &a = g_sharedAreaAttempt;
        a.calls = 0;
        a.result = -1;
        a.attempt = c.attempt;
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos), DDS_RETCODE_OK);
        publisherQos.exclusive_area.use_shared_exclusive_area = DDS_BOOLEAN_TRUE;
        a.publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        ASSERT_NE(a.publisher, nullptr);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos), DDS_RETCODE_OK);
        subscriberQos.exclusive_area.use_shared_exclusive_area = DDS_BOOLEAN_TRUE;
        DDS_SubscriberListener subscriberListener;
        memset(&subscriberListener, 0, sizeof(subscriberListener));
        subscriberListener.on_data_on_readers = [](void *, DDS_Subscriber *) { g_sharedAreaAttempt.run(); };
        const bool bySubscriber = c.listener == kSubscriberListener;
        a.subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos,
                                                               bySubscriber ? &subscriberListener : nullptr,
                                                               bySubscriber ? DDS_DATA_ON_READERS_STATUS : 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(a.subscriber, nullptr);

        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(a.publisher, &writerQos, "Keyed"),
                  DDS_RETCODE_OK);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataWriterListener writerListener;
        memset(&writerListener, 0, sizeof(writerListener));
        writerListener.on_publication_matched = [](void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {
            g_sharedAreaAttempt.run();
        };
        const bool byWriter = c.listener == kWriterListener;
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(a.publisher, topic, &writerQos, byWriter ? &writerListener : nullptr,
                                            byWriter ? DDS_PUBLICATION_MATCHED_STATUS : 0);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);

        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(a.subscriber, &readerQos, "Keyed"),
                  DDS_RETCODE_OK);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataReaderListener readerListener;
        memset(&readerListener, 0, sizeof(readerListener));
        readerListener.on_data_available = [](void *, DDS_DataReader *) { g_sharedAreaAttempt.run(); };
        const bool byReader = c.listener == kReaderListener;
        a.reader = DDS_Subscriber_create_datareader(a.subscriber, &topic->description, &readerQos,
                                                    byReader ? &readerListener : nullptr,
                                                    byReader ? DDS_DATA_AVAILABLE_STATUS : 0);
        a.sibling = DDS_Subscriber_create_datareader(a.subscriber, &topic->description, &readerQos, nullptr, 0);
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(a.reader, nullptr);
        ASSERT_NE(a.sibling, nullptr);

        int32_t value = 0;
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        for (int i = 0; i < 500 && a.calls == 0; ++i) {
            const PairSample sample = {1, ++value};
            EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params),
                      DDS_RETCODE_OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(a.calls.load(), 1) << "the listener was called";
        EXPECT_EQ(a.result.load(), c.expected);
        const PairSample last = {1, ++value};
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &last, &params), DDS_RETCODE_OK)
            << "the writer goes on";
        DDS_WriteParams_t_finalize(&params);
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(a.publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(a.subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, a.publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, a.subscriber), DDS_RETCODE_OK);
    }
}

} // namespace
