/*
 * Status conditions watched by an application while other threads raise and reset their statuses. A status
 * condition whose enabled statuses an application thread switches off and on again (with the lock that
 * reads the entity's pending statuses) while another thread writes, so that new data lands at any moment of the
 * switch: whenever the switch is back on and the reader's data is pending, the condition is triggered. A status that
 * came in between reading the pending statuses and enabling them must not be lost to the condition. And readers
 * notified on the event thread: the notification takes off the conditions only the data a listener was told of.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "FactoryParticipantFixture.h"
#include "dds/domain/Entity.h"
#include "dds/domain/StatusMask.h"
#include "pres/common/Condition.h"
#include "support/Eventually.h"
#include "support/Watchdog.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace status_condition_enabling {

class StatusConditionEnablingThreads : public FactoryParticipantFixture {};

/* A reliable writer of the topic, with the publisher's default QoS for that topic name otherwise; null on failure. */
DDS_DataWriter *reliableWriter(DDS_Publisher *publisher, DDS_Topic *topic, const char *topicName)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriter *writer = nullptr;
    if (DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, topicName) == DDS_RETCODE_OK) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
    }
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

/* Polls the condition for up to 30 s; whether it held. */
bool eventually(const std::function<bool()> &condition)
{
    return Test_eventually(condition, 30, 0.005);
}

/* One write of the key and value, as the folder's other local tests make them. */
DDS_ReturnCode_t writePair(DDS_DataWriter *writer, int32_t key, int32_t value)
{
    PairSample sample = {key, value};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result;
}

/* Takes whatever the reader holds, at most 100 samples. */
DDS_ReturnCode_t takeAllPairs(DDS_DataReader *reader)
{
    PairSample copies[100];
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (!DDS_SampleInfoSeq_set_maximum(&infos, 100))
        return DDS_RETCODE_ERROR;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_ReturnCode_t taken = DDS_DataReader_read_or_take_untypedI(
        reader, &isLoan, &received, &count, &infos, 0, 100, DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), -1,
        DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE);
    DDS_SampleInfoSeq_finalize(&infos);
    return taken;
}

TEST_F(StatusConditionEnablingThreads, StatusesArrivingWhileTheyAreEnabledAgainStillTriggerTheCondition)
{
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &readerQos, "Keyed"),
              DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    readerQos.history.depth = 1;
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscribers[0], &topic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = reliableWriter(publishers[0], topic, "Keyed");
    ASSERT_NE(w, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((DDS_Entity_get_status_changes(&w->entity) & DDS_PUBLICATION_MATCHED_STATUS) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(DDS_Entity_get_status_changes(&w->entity) & DDS_PUBLICATION_MATCHED_STATUS, 0u);

    Watchdog watchdog(480, "switching a condition's statuses while data arrives");
    std::atomic<bool> stop{false};
    std::thread writing([&] {
        for (int32_t n = 0; !stop; ++n) {
            EXPECT_EQ(writePair(w, 1, n), DDS_RETCODE_OK);
            std::this_thread::sleep_for(std::chrono::microseconds(50 + n % 200));
        }
    });
    /* The writing thread ends before the test does, whichever way it ends. */
    struct Joined {
        std::atomic<bool> &stop;
        std::thread &thread;
        void end()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
        ~Joined() { end(); }
    } joined{stop, writing};
    /* The reader's data available, and its subscriber's data on readers raised by the same arrivals. */
    const struct {
        const char *name;
        DDS_Entity *entity;
        DDS_StatusMask bit;
    } targets[] = {{"reader", &r->entity, DDS_DATA_AVAILABLE_STATUS},
                   {"subscriber", &subscribers[0]->entity, DDS_DATA_ON_READERS_STATUS}};
    for (const auto &target : targets) {
        SCOPED_TRACE(target.name);
        const PRESCondition *condition = target.entity->status_condition.parent.presentation_condition;
        int lost = 0;
        int pendingSeen = 0;
        /* Rounds enough to see the data pending after many switches, however the threads are scheduled. */
        const auto enough = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int round = 0; (round < 3000 || pendingSeen < 100) && std::chrono::steady_clock::now() < enough; ++round) {
            ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&target.entity->status_condition, 0, DDS_BOOLEAN_TRUE),
                      DDS_RETCODE_OK);
            if (round % 3 == 0) {
                /* Nothing pending, the next data raises it anew. */
                const DDS_ReturnCode_t taken = takeAllPairs(r);
                ASSERT_TRUE(taken == DDS_RETCODE_OK || taken == DDS_RETCODE_NO_DATA) << taken;
            }
            ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&target.entity->status_condition, target.bit,
                                                               DDS_BOOLEAN_TRUE),
                      DDS_RETCODE_OK);
            /* The pending data, once seen, was raised while enabled or was taken in by the switch. */
            if ((DDS_Entity_get_status_changes(target.entity) & target.bit) != 0) {
                ++pendingSeen;
                if (__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED) == 0) {
                    ++lost;
                }
            }
        }
        EXPECT_GT(pendingSeen, 0);
        EXPECT_EQ(lost, 0) << "of " << pendingSeen << " switches with data pending";
    }
    joined.end();
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], r), DDS_RETCODE_OK);
}

/*
 * A subscriber's listener hears of new data on its readers and leaves it to them; the application notifies the
 * readers. The one with a listener is told and takes nothing; the one without keeps its data, and the status
 * condition the application waits on for it stays triggered after the notification, as its status changes say.
 */
struct NotifiedReaders {
    std::atomic<int> onReaders{0};
    std::atomic<int> told{0};
};

TEST_F(StatusConditionEnablingThreads, NotifyingReadersLeavesAReaderWithoutListenerTriggeredByItsData)
{
    NotifiedReaders heard;
    DDS_SubscriberListener subscriberListener;
    memset(&subscriberListener, 0, sizeof(subscriberListener));
    subscriberListener.as_datareaderlistener.listener_data = &heard;
    subscriberListener.on_data_on_readers = [](void *data, DDS_Subscriber *) {
        ++static_cast<NotifiedReaders *>(data)->onReaders;
    };
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                  &subscriberListener, DDS_DATA_ON_READERS_STATUS);
    ASSERT_NE(sub, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(sub, &readerQos, "Keyed"), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *silent = DDS_Subscriber_create_datareader(sub, &topic->description, &readerQos, nullptr, 0);
    ASSERT_NE(silent, nullptr);
    DDS_DataReaderListener readerListener;
    memset(&readerListener, 0, sizeof(readerListener));
    readerListener.listener_data = &heard;
    readerListener.on_data_available = [](void *data, DDS_DataReader *) {
        ++static_cast<NotifiedReaders *>(data)->told;
    };
    DDS_DataReader *listened = DDS_Subscriber_create_datareader(sub, &topic->description, &readerQos, &readerListener,
                                                                DDS_DATA_AVAILABLE_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(listened, nullptr);
    DDS_DataWriter *w = reliableWriter(publishers[0], topic, "Keyed");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] {
        return (DDS_Entity_get_status_changes(&silent->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS) != 0 &&
               (DDS_Entity_get_status_changes(&listened->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS) != 0 &&
               (DDS_Entity_get_status_changes(&w->entity) & DDS_PUBLICATION_MATCHED_STATUS) != 0;
    }));
    ASSERT_EQ(writePair(w, 1, 1), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually([&] {
        return heard.onReaders > 0 &&
               (DDS_Entity_get_status_changes(&silent->entity) & DDS_DATA_AVAILABLE_STATUS) != 0 &&
               (DDS_Entity_get_status_changes(&listened->entity) & DDS_DATA_AVAILABLE_STATUS) != 0;
    }));
    /* The subscriber's listener took the news: the application's condition is taken up from what is pending. */
    const PRESCondition *condition = silent->entity.status_condition.parent.presentation_condition;
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&silent->entity.status_condition, 0, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&silent->entity.status_condition, DDS_DATA_AVAILABLE_STATUS,
                                                       DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 1);

    ASSERT_EQ(DDS_Subscriber_notify_datareaders(sub), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually([&] { return heard.told > 0; }));
    /* The notification walks the readers holding the subscriber: once it can be locked, the walk is over. */
    ASSERT_EQ(DDS_Entity_lock(&sub->entity), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_unlock(&sub->entity), DDS_RETCODE_OK);
    EXPECT_EQ(heard.told, 1);
    EXPECT_NE(DDS_Entity_get_status_changes(&silent->entity) & DDS_DATA_AVAILABLE_STATUS, 0u) << "not read yet";
    EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 1) << "its data is still there to read";

    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(sub), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, sub), DDS_RETCODE_OK);
}

/*
 * A subscriber's listener told of data on its readers, and a reader without a listener of its own that the
 * application watches through its status condition: when the subscriber's listener leaves the data where it is, the
 * reader's condition is triggered by it (as its status changes say) until the application takes it; when that
 * listener takes the data itself, nothing is left to trigger the condition.
 */
struct OnReadersCase {
    const char *name;
    bool takeInListener;
};
struct OnReadersHeard {
    std::atomic<int> calls{0};
    DDS_DataReader *reader = nullptr;
    bool take = false;
};

class DataOnReadersCondition : public StatusConditionEnablingThreads,
                               public ::testing::WithParamInterface<OnReadersCase> {};

TEST_P(DataOnReadersCondition, TheReadersConditionFollowsTheDataTheSubscribersListenerLeft)
{
    OnReadersHeard heard;
    heard.take = GetParam().takeInListener;
    DDS_SubscriberListener subscriberListener;
    memset(&subscriberListener, 0, sizeof(subscriberListener));
    subscriberListener.as_datareaderlistener.listener_data = &heard;
    subscriberListener.on_data_on_readers = [](void *data, DDS_Subscriber *) {
        OnReadersHeard *self = static_cast<OnReadersHeard *>(data);
        if (self->take) {
            EXPECT_EQ(takeAllPairs(self->reader), DDS_RETCODE_OK);
        }
        ++self->calls;
    };
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                  &subscriberListener, DDS_DATA_ON_READERS_STATUS);
    ASSERT_NE(sub, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(sub, &readerQos, "Keyed"), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *r = DDS_Subscriber_create_datareader(sub, &topic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    heard.reader = r;
    DDS_DataWriter *w = reliableWriter(publishers[0], topic, "Keyed");
    ASSERT_NE(w, nullptr);
    /* Both sides matched: a write before the writer knows the reader would not reach it. */
    ASSERT_TRUE(eventually([&] {
        return (DDS_Entity_get_status_changes(&r->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS) != 0 &&
               (DDS_Entity_get_status_changes(&w->entity) & DDS_PUBLICATION_MATCHED_STATUS) != 0;
    }));
    /* The application waits for data only: the match it leaves pending is no longer the condition's. */
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&r->entity.status_condition, DDS_DATA_AVAILABLE_STATUS,
                                                       DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    const PRESCondition *condition = r->entity.status_condition.parent.presentation_condition;
    ASSERT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0);

    ASSERT_EQ(writePair(w, 1, 1), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually([&] { return heard.calls > 0; }));
    /* The delivery holds the reader while it calls and raises: once the reader can be locked, it is over. */
    ASSERT_EQ(DDS_Entity_lock(&r->entity), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_unlock(&r->entity), DDS_RETCODE_OK);
    const bool pending = (DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS) != 0;
    EXPECT_EQ(pending, !heard.take);
    EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), pending ? 1 : 0);
    if (pending) {
        EXPECT_EQ(takeAllPairs(r), DDS_RETCODE_OK);
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0) << "taken";
    }
    EXPECT_EQ(heard.calls, 1);

    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(sub), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, sub), DDS_RETCODE_OK);
}

INSTANTIATE_TEST_SUITE_P(Listeners, DataOnReadersCondition,
                         ::testing::Values(OnReadersCase{"ListenerLeavesTheData", false},
                                           OnReadersCase{"ListenerTakesTheData", true}),
                         [](const ::testing::TestParamInfo<OnReadersCase> &info) {
                             return std::string(info.param.name);
                         });

/*
 * A subscriber without listeners whose readers hold unread data: deleting a reader with data takes that data's
 * part of data on readers along. Its status changes and its condition keep showing data on readers while another
 * reader (of another topic) still holds data, and show none once no reader does.
 */
TEST_F(StatusConditionEnablingThreads, AReaderDeletedWithItsDataLeavesDataOnReadersToTheReadersStillHoldingData)
{
    const struct {
        const char *name;
        bool other; /* a second reader, of another topic, stays */
        bool otherHoldsData;
    } cases[] = {{"TheOnlyReader", false, false},
                 {"BesideAReaderHoldingData", true, true},
                 {"BesideAReaderWithoutData", true, false}};
    DDS_Topic *otherTopic =
        DDS_DomainParticipant_create_topic(participant, "KeyedOther", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(otherTopic, nullptr);
    DDS_Topic *topics[2] = {topic, otherTopic};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_Subscriber *sub =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(sub, nullptr);
        const int count = c.other ? 2 : 1;
        DDS_DataReader *readers[2] = {};
        DDS_DataWriter *writers[2] = {};
        for (int i = 0; i < count; ++i) {
            const char *name = DDS_TopicDescription_get_name(&topics[i]->description);
            DDS_DataReaderQos readerQos;
            DDS_DataReaderQos_initialize(&readerQos);
            ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(sub, &readerQos, name), DDS_RETCODE_OK);
            readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            readers[i] = DDS_Subscriber_create_datareader(sub, &topics[i]->description, &readerQos, nullptr, 0);
            DDS_DataReaderQos_finalize(&readerQos);
            ASSERT_NE(readers[i], nullptr);
            writers[i] = reliableWriter(publishers[0], topics[i], name);
            ASSERT_NE(writers[i], nullptr);
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(eventually([&] {
                return (DDS_Entity_get_status_changes(&writers[i]->entity) & DDS_PUBLICATION_MATCHED_STATUS) != 0 &&
                       (DDS_Entity_get_status_changes(&readers[i]->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS) != 0;
            }));
            if (i == 0 || c.otherHoldsData) {
                ASSERT_EQ(writePair(writers[i], 1, 1), DDS_RETCODE_OK);
                ASSERT_TRUE(eventually([&] {
                    return (DDS_Entity_get_status_changes(&readers[i]->entity) & DDS_DATA_AVAILABLE_STATUS) != 0;
                }));
            }
        }
        const PRESCondition *condition = sub->entity.status_condition.parent.presentation_condition;
        ASSERT_NE(DDS_Entity_get_status_changes(&sub->entity) & DDS_DATA_ON_READERS_STATUS, 0u);
        ASSERT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 1);

        ASSERT_EQ(DDS_Subscriber_delete_datareader(sub, readers[0]), DDS_RETCODE_OK);
        EXPECT_EQ((DDS_Entity_get_status_changes(&sub->entity) & DDS_DATA_ON_READERS_STATUS) != 0, c.otherHoldsData);
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), c.otherHoldsData ? 1 : 0);
        if (c.otherHoldsData) {
            ASSERT_EQ(takeAllPairs(readers[1]), DDS_RETCODE_OK);
            EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0) << "taken";
        }

        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writers[i]), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(sub), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, sub), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, otherTopic), DDS_RETCODE_OK);
}

} // namespace status_condition_enabling
