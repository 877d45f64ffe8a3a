#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FactoryParticipantFixture.h"
#include "PairTypePlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantForwarders.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Status.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "disc/simple/PresentationStandIns.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceStatus.h"
#include "support/Eventually.h"

namespace participant_listener_test {

/* The participant listener's callbacks, named by the forwarder slot that should reach each. */
enum Callback {
    kInconsistentTopic = 0,
    kRequestedDeadlineMissed = 2,
    kRequestedIncompatibleQos = 3,
    kSampleRejected = 4,
    kLivelinessChanged = 5,
    kSampleLost = 6,
    kSubscriptionMatched = 7,
    kDataAvailable = 8,
    kDataOnReaders = 10,
    kOfferedDeadlineMissed = 11,
    kOfferedIncompatibleQos = 12,
    kLivelinessLost = 13,
    kReliableReaderActivityChanged = 14,
    kPublicationMatched = 15,
    kReliableWriterCacheChanged = 16,
};

struct Call {
    int callback;
    void *entity;
    void *data;
    DDS_Long firstWord; /* the status's first count; -1 for callbacks without status */
};

/* What the listeners heard, from whichever thread reported it. */
struct Heard {
    std::mutex mutex;
    std::vector<Call> calls;
    void add(const Call &call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<Call> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }
    bool has(int callback, void *entity)
    {
        for (const Call &call : snapshot()) {
            if (call.callback == callback && call.entity == entity) {
                return true;
            }
        }
        return false;
    }
};

Heard *g_heard = nullptr;

template <int Id, typename Entity, typename Status>
void recordStatus(void *data, Entity *entity, const Status *status)
{
    DDS_Long first = 0;
    memcpy(&first, status, sizeof(first));
    g_heard->add({Id, entity, data, first});
}

template <int Id, typename Entity>
void recordNotice(void *data, Entity *entity)
{
    g_heard->add({Id, entity, data, -1});
}

/* Each part's data differs, so that a callback given another part's data is caught. */
char g_topicPart, g_publisherPart, g_subscriberPart;

DDS_DomainParticipantListener fullListener()
{
    DDS_DomainParticipantListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.as_topiclistener.listener_data = &g_topicPart;
    listener.as_topiclistener.on_inconsistent_topic = recordStatus<kInconsistentTopic>;
    DDS_DataWriterListener &writer = listener.as_publisherlistener.as_datawriterlistener;
    writer.listener_data = &g_publisherPart;
    writer.on_offered_deadline_missed = recordStatus<kOfferedDeadlineMissed>;
    writer.on_offered_incompatible_qos = recordStatus<kOfferedIncompatibleQos>;
    writer.on_liveliness_lost = recordStatus<kLivelinessLost>;
    writer.on_publication_matched = recordStatus<kPublicationMatched>;
    writer.on_reliable_writer_cache_changed = recordStatus<kReliableWriterCacheChanged>;
    writer.on_reliable_reader_activity_changed = recordStatus<kReliableReaderActivityChanged>;
    DDS_DataReaderListener &reader = listener.as_subscriberlistener.as_datareaderlistener;
    reader.listener_data = &g_subscriberPart;
    reader.on_requested_deadline_missed = recordStatus<kRequestedDeadlineMissed>;
    reader.on_requested_incompatible_qos = recordStatus<kRequestedIncompatibleQos>;
    reader.on_sample_rejected = recordStatus<kSampleRejected>;
    reader.on_liveliness_changed = recordStatus<kLivelinessChanged>;
    reader.on_data_available = recordNotice<kDataAvailable>;
    reader.on_subscription_matched = recordStatus<kSubscriptionMatched>;
    reader.on_sample_lost = recordStatus<kSampleLost>;
    listener.as_subscriberlistener.on_data_on_readers = recordNotice<kDataOnReaders>;
    return listener;
}

bool eventually(const std::function<bool()> &condition)
{
    return Test_eventually(condition, 30, 0.005);
}

DDS_ReturnCode_t writeOne(DDS_DataWriter *writer, int32_t value)
{
    PairSample sample = {1, value};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result;
}

/* A participant created with a listener for the statuses its tests reach, and the fixture's topic and groups. */
class ParticipantListenerTest : public FactoryParticipantFixture {
protected:
    ParticipantListenerTest()
    {
        g_heard = &heard;
        listener = fullListener();
        participantListener = &listener;
        participantMask = DDS_INCONSISTENT_TOPIC_STATUS | DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS |
                          DDS_PUBLICATION_MATCHED_STATUS | DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS |
                          DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS;
    }
    ~ParticipantListenerTest() override { g_heard = nullptr; }

    DDS_DataReader *reader(const DDS_DataReaderListener *own, DDS_StatusMask mask)
    {
        return DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &DDS_DATAREADER_QOS_DEFAULT, own,
                                                mask);
    }
    DDS_DataWriter *writer()
    {
        return DDS_Publisher_create_datawriter(publishers[0], topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    }
    /* Writes until the condition holds: a best-effort reader may miss a sample. */
    bool writeUntil(DDS_DataWriter *w, const std::function<bool()> &condition)
    {
        int32_t value = 0;
        return eventually([&] {
            if (!condition()) {
                EXPECT_EQ(writeOne(w, ++value), DDS_RETCODE_OK);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return condition();
        });
    }

    Heard heard;
    DDS_DomainParticipantListener listener;
};

/* Endpoints without listeners of their own: their statuses reach the participant's listener. */
TEST_F(ParticipantListenerTest, EndpointsWithoutListenersReportToTheParticipant)
{
    DDS_DataReader *r = reader(nullptr, 0);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.has(kSubscriptionMatched, r) && heard.has(kPublicationMatched, w); }));
    ASSERT_TRUE(writeUntil(w, [&] { return heard.has(kDataAvailable, r); }));
    for (const Call &call : heard.snapshot()) {
        SCOPED_TRACE(call.callback);
        switch (call.callback) {
        case kSubscriptionMatched:
            EXPECT_EQ(call.entity, r);
            EXPECT_EQ(call.data, &g_subscriberPart);
            EXPECT_EQ(call.firstWord, 1); /* total count */
            break;
        case kDataAvailable:
            EXPECT_EQ(call.entity, r);
            EXPECT_EQ(call.data, &g_subscriberPart);
            break;
        case kPublicationMatched:
            EXPECT_EQ(call.entity, w);
            EXPECT_EQ(call.data, &g_publisherPart);
            EXPECT_EQ(call.firstWord, 1);
            break;
        case kReliableReaderActivityChanged:
        case kReliableWriterCacheChanged:
            EXPECT_EQ(call.entity, w);
            EXPECT_EQ(call.data, &g_publisherPart);
            break;
        default:
            ADD_FAILURE() << "a status outside the participant's mask";
        }
    }
}

/*
 * The presentation layer decides by the masks: a reader whose own listener takes data available hears it itself;
 * a reader with a listener but without that bit leaves it to the participant.
 */
TEST_F(ParticipantListenerTest, AReaderListeningForAStatusKeepsItFromTheParticipant)
{
    struct Own {
        DDS_DataReaderListener listener;
        DDS_DataReader *reader;
    } own[2];
    const DDS_StatusMask masks[2] = {DDS_DATA_AVAILABLE_STATUS, 0};
    for (int i = 0; i < 2; ++i) {
        memset(&own[i].listener, 0, sizeof(own[i].listener));
        own[i].listener.listener_data = &own[i];
        own[i].listener.on_data_available = [](void *data, DDS_DataReader *reader) {
            g_heard->add({-1, reader, data, -1});
        };
        own[i].reader = reader(&own[i].listener, masks[i]);
        ASSERT_NE(own[i].reader, nullptr);
    }
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] {
        return heard.has(kSubscriptionMatched, own[0].reader) && heard.has(kSubscriptionMatched, own[1].reader);
    }));
    ASSERT_TRUE(
        writeUntil(w, [&] { return heard.has(-1, own[0].reader) && heard.has(kDataAvailable, own[1].reader); }));
    /* Let a wrongly routed report of the last sample arrive too. */
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(heard.has(kDataAvailable, own[0].reader));
    EXPECT_FALSE(heard.has(-1, own[1].reader));
    for (const Call &call : heard.snapshot()) {
        if (call.callback == -1) {
            EXPECT_EQ(call.data, &own[0]);
        }
    }
}

/* Calls each slot of the table as the presentation layer would, with a record whose every word is 7. */
class ParticipantForwarderTableTest : public FactoryParticipantFixture {
protected:
    ParticipantForwarderTableTest() { g_heard = &heard; }
    ~ParticipantForwarderTableTest() override { g_heard = nullptr; }

    static void *slot(int index)
    {
        void *function = nullptr;
        memcpy(&function,
               reinterpret_cast<const char *>(DDS_DomainParticipant_get_forwardersI()) + index * sizeof(void *),
               sizeof(function));
        return function;
    }
    void call(int index, void *presentationEntity)
    {
        alignas(8) DDS_Long record[64];
        for (DDS_Long &word : record) {
            word = 7;
        }
        if (index == kRequestedIncompatibleQos || index == kOfferedIncompatibleQos) {
            DDS_PresentationIncompatibleQosStatus incompatible;
            memset(&incompatible, 0, sizeof(incompatible));
            incompatible.totalCount = 7;
            memcpy(record, &incompatible, sizeof(incompatible));
        }
        void *function = slot(index);
        ASSERT_NE(function, nullptr) << index;
        if (index == 0) {
            decltype(PRESTopicListener::onInconsistentTopic) op = nullptr;
            memcpy(&op, &function, sizeof(op));
            op(DDS_DomainParticipant_get_forwardersI(), static_cast<PRESTopic *>(presentationEntity),
               reinterpret_cast<const PRESInconsistentTopicStatus *>(record), worker());
        } else if (index == kDataAvailable || index == kDataOnReaders) {
            PRESPsReaderNotifyOperation op = nullptr;
            memcpy(&op, &function, sizeof(op));
            op(DDS_DomainParticipant_get_service_forwardersI(), static_cast<PRESLocalEndpoint *>(presentationEntity),
               worker());
        } else if (index < kOfferedDeadlineMissed) {
            PRESPsReaderStatusOperation op = nullptr;
            memcpy(&op, &function, sizeof(op));
            op(DDS_DomainParticipant_get_service_forwardersI(), static_cast<PRESLocalEndpoint *>(presentationEntity),
               record, worker());
        } else {
            const PRESPsWriterListener *writerPart = reinterpret_cast<const PRESPsWriterListener *>(
                static_cast<const char *>(DDS_DomainParticipant_get_service_forwardersI()) +
                PRES_PS_SERVICE_LISTENER_READER_PART_SIZE);
            PRESPsWriterListenerStatusOperation op = nullptr;
            memcpy(&op, &function, sizeof(op));
            op(writerPart, static_cast<PRESLocalEndpoint *>(presentationEntity), record, worker());
        }
    }

    Heard heard;
};

class ParticipantWithFullListener : public ParticipantForwarderTableTest {
protected:
    ParticipantWithFullListener()
    {
        listener = fullListener();
        participantListener = &listener;
        participantMask = 0;
    }
    DDS_DomainParticipantListener listener;
};

TEST_F(ParticipantWithFullListener, EachSlotCallsItsCallbackWithTheEntityAndItsPartsData)
{
    DDS_DataReader *r =
        DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publishers[0], topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_service_forwardersI(),
              reinterpret_cast<const char *>(DDS_DomainParticipant_get_forwardersI()) + 2 * sizeof(void *));
    EXPECT_EQ(PRESPsService_getServiceListener(&participant->service.service->table),
              DDS_DomainParticipant_get_service_forwardersI());
    struct Target {
        void *entity;
        void *presentation;
        void *data;
    };
    const Target topicTarget = {topic, topic->description.presentation_topic, &g_topicPart};
    const Target readerTarget = {r, r->presentation_reader, &g_subscriberPart};
    const Target subscriberTarget = {subscribers[0], subscribers[0]->group, &g_subscriberPart};
    const Target writerTarget = {w, w->presentation_writer, &g_publisherPart};
    const struct {
        int slot;
        const Target &target;
        bool hasStatus;
    } cases[] = {
        {kInconsistentTopic, topicTarget, true},
        {kRequestedDeadlineMissed, readerTarget, true},
        {kRequestedIncompatibleQos, readerTarget, true},
        {kSampleRejected, readerTarget, true},
        {kLivelinessChanged, readerTarget, true},
        {kSampleLost, readerTarget, true},
        {kSubscriptionMatched, readerTarget, true},
        {kDataAvailable, readerTarget, false},
        {kDataOnReaders, subscriberTarget, false},
        {kOfferedDeadlineMissed, writerTarget, true},
        {kOfferedIncompatibleQos, writerTarget, true},
        {kLivelinessLost, writerTarget, true},
        {kReliableReaderActivityChanged, writerTarget, true},
        {kPublicationMatched, writerTarget, true},
        {kReliableWriterCacheChanged, writerTarget, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        heard.clear();
        call(c.slot, c.target.presentation);
        const std::vector<Call> calls = heard.snapshot();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].callback, c.slot);
        EXPECT_EQ(calls[0].entity, c.target.entity);
        EXPECT_EQ(calls[0].data, c.target.data);
        EXPECT_EQ(calls[0].firstWord, c.hasStatus ? 7 : -1);
    }
    /* The participant listener hears no other writer events: the rest of the writer part is empty. */
    for (int index : {1, 9, 17, 18, 19, 20, 21, 22, 23}) {
        EXPECT_EQ(slot(index), nullptr) << index;
    }
}

/* Some statuses are not covered by the listener checks: a forwarder reached with no callback calls nothing. */
class ParticipantWithEmptyListener : public ParticipantForwarderTableTest {
protected:
    ParticipantWithEmptyListener()
    {
        memset(&listener, 0, sizeof(listener));
        participantListener = &listener;
        participantMask = DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS | DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS;
    }
    DDS_DomainParticipantListener listener;
};

TEST_F(ParticipantWithEmptyListener, ForwardersWithoutCallbacksCallNothing)
{
    DDS_DataReader *r =
        DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publishers[0], topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    call(kInconsistentTopic, topic->description.presentation_topic);
    for (int index : {2, 3, 4, 5, 6, 7, 8}) {
        call(index, r->presentation_reader);
    }
    call(kDataOnReaders, subscribers[0]->group);
    for (int index : {11, 12, 13, 14, 15, 16}) {
        call(index, w->presentation_writer);
    }
    /* And the real reports of a matching pair and its samples. */
    PairSample sample = {1, 1};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &sample, &params), DDS_RETCODE_OK);
    }
    DDS_WriteParams_t_finalize(&params);
    EXPECT_TRUE(heard.snapshot().empty());
}

/* Without a listener the participant hands no table: its endpoints' statuses reach nobody. */
TEST_F(ParticipantForwarderTableTest, WithoutAListenerTheServiceHasNone)
{
    EXPECT_EQ(PRESPsService_getServiceListener(&participant->service.service->table), nullptr);
}

/*
 * What a participant's callback that deletes the endpoint it is told about got back, the callback's calls, and the
 * groups to delete from.
 */
struct SelfDeletion {
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
};
SelfDeletion g_selfDeletion;

/* The call is counted once its result is there: the test reads the result as soon as it sees a call. */
void deleteReaderOf(DDS_DataReader *r)
{
    g_selfDeletion.result = DDS_Subscriber_delete_datareader(g_selfDeletion.subscriber, r);
    ++g_selfDeletion.calls;
}

void deleteWriterOf(DDS_DataWriter *w)
{
    g_selfDeletion.result = DDS_Publisher_delete_datawriter(g_selfDeletion.publisher, w);
    ++g_selfDeletion.calls;
}

struct SelfDeletionCase {
    const char *name;
    DDS_StatusMask mask;
    void (*install)(DDS_DomainParticipantListener *listener);
    bool deadline; /* both endpoints promise a sample every 50 ms: the event thread reports the misses */
};

const SelfDeletionCase kSelfDeletionCases[] = {
    {"ReaderInItsSubscriptionMatched", DDS_SUBSCRIPTION_MATCHED_STATUS,
     [](DDS_DomainParticipantListener *l) {
         l->as_subscriberlistener.as_datareaderlistener.on_subscription_matched =
             [](void *, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *) { deleteReaderOf(r); };
     },
     false},
    {"ReaderInItsDataAvailable", DDS_DATA_AVAILABLE_STATUS,
     [](DDS_DomainParticipantListener *l) {
         l->as_subscriberlistener.as_datareaderlistener.on_data_available = [](void *, DDS_DataReader *r) {
             deleteReaderOf(r);
         };
     },
     false},
    {"WriterInItsPublicationMatched", DDS_PUBLICATION_MATCHED_STATUS,
     [](DDS_DomainParticipantListener *l) {
         l->as_publisherlistener.as_datawriterlistener.on_publication_matched =
             [](void *, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *) { deleteWriterOf(w); };
     },
     false},
    {"WriterInItsOfferedDeadlineMissed", DDS_OFFERED_DEADLINE_MISSED_STATUS,
     [](DDS_DomainParticipantListener *l) {
         l->as_publisherlistener.as_datawriterlistener.on_offered_deadline_missed =
             [](void *, DDS_DataWriter *w, const DDS_OfferedDeadlineMissedStatus *) { deleteWriterOf(w); };
     },
     true},
    {"ReaderInItsRequestedDeadlineMissed", DDS_REQUESTED_DEADLINE_MISSED_STATUS,
     [](DDS_DomainParticipantListener *l) {
         l->as_subscriberlistener.as_datareaderlistener.on_requested_deadline_missed =
             [](void *, DDS_DataReader *r, const DDS_RequestedDeadlineMissedStatus *) { deleteReaderOf(r); };
     },
     true},
};

class ParticipantListenerSelfDeletion : public FactoryParticipantFixture,
                                        public ::testing::WithParamInterface<SelfDeletionCase> {
protected:
    void SetUp() override
    {
        memset((void *)&callbacks, 0, sizeof(callbacks));
        GetParam().install(&callbacks);
        participantListener = &callbacks;
        participantMask = GetParam().mask;
        g_selfDeletion.calls = 0;
        g_selfDeletion.result = -1;
        FactoryParticipantFixture::SetUp();
        g_selfDeletion.publisher = publishers[0];
        g_selfDeletion.subscriber = subscribers[0];
    }
    DDS_DomainParticipantListener callbacks;
};

/*
 * The participant's callback about an endpoint deletes that endpoint: refused as from the endpoint's own listener
 * (it was let through, and the thread reporting the endpoint went on with a half-deleted one and hung), and the
 * endpoint goes on working until the application deletes it.
 */
TEST_P(ParticipantListenerSelfDeletion, DeletingTheEndpointReportedIsRefusedAndItGoesOnWorking)
{
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &readerQos, "Keyed"),
              DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    const DDS_Duration_t period = {0, 50000000u};
    if (GetParam().deadline)
        readerQos.deadline.period = period;
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    if (GetParam().deadline)
        writerQos.deadline.period = period;
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publishers[0], topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);
    int32_t value = 0;
    /* Writes until told; with a deadline, four periods apart, so that each silence misses it. */
    ASSERT_TRUE(eventually([&] {
        if (g_selfDeletion.calls == 0) {
            EXPECT_EQ(writeOne(w, ++value), DDS_RETCODE_OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().deadline ? 200 : 20));
        }
        return g_selfDeletion.calls > 0;
    }));
    EXPECT_EQ(g_selfDeletion.result, DDS_RETCODE_ILLEGAL_OPERATION);
    EXPECT_EQ(writeOne(w, ++value), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], r), DDS_RETCODE_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticipantListenerSelfDeletion, ::testing::ValuesIn(kSelfDeletionCases),
                         [](const ::testing::TestParamInfo<SelfDeletionCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace participant_listener_test
