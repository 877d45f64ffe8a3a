/*
 * The statuses the event thread raises as time goes by (offered and requested deadline missed, liveliness lost and
 * the liveliness changes a reader sees of a silent writer), beside what LocalMatchTimedStatusListeners shows of the
 * levels that take them: an endpoint or group naming them without a listener keeps them from the outer levels, and
 * then nobody takes them; the participant's listener, which marks no callback, is given the endpoint and, call after
 * call, counts that add up (each call's total is the last call's total and its change); a status nobody takes stays
 * among the endpoint's status changes and raises its status condition, one taken never does either. And endpoints
 * deleted while their listeners run on the event thread, at every level.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FactoryParticipantFixture.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Status.h"
#include "dds/domain/StatusMask.h"
#include "pres/common/Condition.h"
#include "support/Eventually.h"
#include "support/Watchdog.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace timed_status_levels {

enum Level { kEndpoint, kGroup, kParticipant, kNobody };
const char *const kLevelNames[] = {"endpoint", "group", "participant", "nobody"};

constexpr DDS_StatusMask kWriterBits = DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_LIVELINESS_LOST_STATUS;
constexpr DDS_StatusMask kReaderBits = DDS_REQUESTED_DEADLINE_MISSED_STATUS | DDS_LIVELINESS_CHANGED_STATUS;
constexpr DDS_StatusMask kTimedBits[] = {DDS_OFFERED_DEADLINE_MISSED_STATUS, DDS_LIVELINESS_LOST_STATUS,
                                         DDS_REQUESTED_DEADLINE_MISSED_STATUS, DDS_LIVELINESS_CHANGED_STATUS};

/* One call as a listener saw it: the level, the entity, and {total, change} (alive and not alive for liveliness). */
struct TimedCall {
    int level;
    const void *entity;
    DDS_Long counts[4];
};

struct TimedBook {
    std::mutex mutex;
    std::vector<std::pair<DDS_StatusMask, TimedCall>> calls;

    void record(void *data, const void *entity, DDS_StatusMask bit, DDS_Long a, DDS_Long b, DDS_Long c = 0,
                DDS_Long d = 0)
    {
        std::lock_guard<std::mutex> hold(mutex);
        calls.push_back({bit, {*static_cast<int *>(data), entity, {a, b, c, d}}});
    }
    std::vector<TimedCall> of(DDS_StatusMask bit)
    {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<TimedCall> found;
        for (const auto &each : calls)
            if (each.first == bit)
                found.push_back(each.second);
        return found;
    }
};
TimedBook g_book;
int g_levels[3] = {kEndpoint, kGroup, kParticipant};

/* Every endpoint a deadline listener is called with, and the calls that came after its deletion returned. */
struct LiveEndpoints {
    std::mutex mutex;
    std::set<const void *> dead;
    int lateCalls = 0;
    int calls = 0;

    void called(const void *entity)
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            ++calls;
            if (dead.count(entity) != 0)
                ++lateCalls;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    void died(const void *entity)
    {
        std::lock_guard<std::mutex> hold(mutex);
        dead.insert(entity);
    }
    /* A new endpoint may take a deleted one's memory; it is called only once it has instances, after this. */
    void born(const void *entity)
    {
        std::lock_guard<std::mutex> hold(mutex);
        dead.erase(entity);
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(mutex);
        dead.clear();
        calls = lateCalls = 0;
    }
};
LiveEndpoints g_live;

void heardOfferedDeadline(void *data, DDS_DataWriter *w, const DDS_OfferedDeadlineMissedStatus *s)
{
    g_book.record(data, w, DDS_OFFERED_DEADLINE_MISSED_STATUS, s->total_count, s->total_count_change);
    g_live.called(w);
}
void heardLivelinessLost(void *data, DDS_DataWriter *w, const DDS_LivelinessLostStatus *s)
{
    g_book.record(data, w, DDS_LIVELINESS_LOST_STATUS, s->total_count, s->total_count_change);
}
void heardRequestedDeadline(void *data, DDS_DataReader *r, const DDS_RequestedDeadlineMissedStatus *s)
{
    g_book.record(data, r, DDS_REQUESTED_DEADLINE_MISSED_STATUS, s->total_count, s->total_count_change);
    g_live.called(r);
}
void heardLivelinessChanged(void *data, DDS_DataReader *r, const DDS_LivelinessChangedStatus *s)
{
    g_book.record(data, r, DDS_LIVELINESS_CHANGED_STATUS, s->alive_count, s->alive_count_change, s->not_alive_count,
                  s->not_alive_count_change);
}

DDS_DataWriterListener writerCallbacks(int level)
{
    DDS_DataWriterListener l;
    memset(&l, 0, sizeof(l));
    l.listener_data = &g_levels[level];
    l.on_offered_deadline_missed = heardOfferedDeadline;
    l.on_liveliness_lost = heardLivelinessLost;
    return l;
}
DDS_DataReaderListener readerCallbacks(int level)
{
    DDS_DataReaderListener l;
    memset(&l, 0, sizeof(l));
    l.listener_data = &g_levels[level];
    l.on_requested_deadline_missed = heardRequestedDeadline;
    l.on_liveliness_changed = heardLivelinessChanged;
    return l;
}

/* What each level has: a listener or not, and whether its mask names the timed statuses. */
struct LevelChoice {
    bool listener;
    bool asks;
};
struct TimedCase {
    const char *name;
    LevelChoice endpoint, group, participant;
    Level taker;
};

const TimedCase kCases[] = {
    {"EndpointBeforeItsGroupAndParticipant", {true, true}, {true, true}, {true, true}, kEndpoint},
    {"GroupWhenTheEndpointDoesNotAsk", {false, false}, {true, true}, {true, true}, kGroup},
    {"ParticipantWhenNeitherAsks", {false, false}, {false, false}, {true, true}, kParticipant},
    {"AnEndpointAskingWithoutAListenerKeepsIt", {false, true}, {true, true}, {true, true}, kNobody},
    {"AGroupAskingWithoutAListenerKeepsIt", {false, false}, {false, true}, {true, true}, kNobody},
    {"NobodyAsks", {false, false}, {false, false}, {true, false}, kNobody},
};

class TimedStatusLevels : public FactoryParticipantFixture, public ::testing::WithParamInterface<TimedCase> {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> hold(g_book.mutex);
            g_book.calls.clear();
        }
        g_live.clear();
        memset((void *)&participantCallbacks, 0, sizeof(participantCallbacks));
        participantCallbacks.as_publisherlistener.as_datawriterlistener = writerCallbacks(kParticipant);
        participantCallbacks.as_subscriberlistener.as_datareaderlistener = readerCallbacks(kParticipant);
        const LevelChoice &p = GetParam().participant;
        participantListener = p.listener ? &participantCallbacks : nullptr;
        participantMask = p.asks ? kWriterBits | kReaderBits : 0;
        FactoryParticipantFixture::SetUp();
    }
    static bool eventually(const std::function<bool()> &condition) { return Test_eventually(condition, 30, 0.005); }
    DDS_DomainParticipantListener participantCallbacks;
};

const DDS_Duration_t kDeadline = {0, 100000000u};
const DDS_Duration_t kLease = {0, 400000000u};

TEST_P(TimedStatusLevels, TheNearestAskingListenerTakesThemElseTheyStayPendingAndRaiseTheCondition)
{
    const TimedCase &c = GetParam();
    DDS_PublisherListener publisherListener;
    memset(&publisherListener, 0, sizeof(publisherListener));
    publisherListener.as_datawriterlistener = writerCallbacks(kGroup);
    DDS_SubscriberListener subscriberListener;
    memset(&subscriberListener, 0, sizeof(subscriberListener));
    subscriberListener.as_datareaderlistener = readerCallbacks(kGroup);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                c.group.listener ? &publisherListener : nullptr,
                                                                c.group.asks ? kWriterBits : 0);
    ASSERT_NE(pub, nullptr);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                  c.group.listener ? &subscriberListener : nullptr,
                                                                  c.group.asks ? kReaderBits : 0);
    ASSERT_NE(sub, nullptr);

    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(sub, &readerQos, "Keyed"), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.deadline.period = kDeadline;
    readerQos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    readerQos.liveliness.lease_duration = kLease;
    const DDS_DataReaderListener readerListener = readerCallbacks(kEndpoint);
    DDS_DataReader *r = DDS_Subscriber_create_datareader(sub, &topic->description, &readerQos,
                                                         c.endpoint.listener ? &readerListener : nullptr,
                                                         c.endpoint.asks ? kReaderBits : 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(pub, &writerQos, "Keyed"), DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.deadline.period = kDeadline;
    writerQos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    writerQos.liveliness.lease_duration = kLease;
    const DDS_DataWriterListener writerListener = writerCallbacks(kEndpoint);
    const auto created = std::chrono::steady_clock::now();
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(
        pub, topic, &writerQos, c.endpoint.listener ? &writerListener : nullptr, c.endpoint.asks ? kWriterBits : 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] {
        return (DDS_Entity_get_status_changes(&w->entity) & DDS_PUBLICATION_MATCHED_STATUS) != 0 &&
               (DDS_Entity_get_status_changes(&r->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS) != 0;
    }));

    PairSample sample = {1, 1};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &sample, &params), DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);
    /* Written well within the lease that began with the writer: nothing may be lost before this write's. */
    const bool prompt = std::chrono::steady_clock::now() - created < std::chrono::milliseconds(200);

    const void *endpointOf[] = {w, w, r, r};
    DDS_Entity *entityOf[] = {&w->entity, &w->entity, &r->entity, &r->entity};
    /* Each deadline missed twice at least, the writer lost, and the reader told of it. */
    auto settled = [&](size_t i) {
        if (c.taker == kNobody) {
            return (DDS_Entity_get_status_changes(entityOf[i]) & kTimedBits[i]) != 0;
        }
        const std::vector<TimedCall> calls = g_book.of(kTimedBits[i]);
        if (calls.empty()) {
            return false;
        }
        const TimedCall &last = calls.back();
        return kTimedBits[i] == DDS_LIVELINESS_CHANGED_STATUS ? last.counts[2] == 1 : last.counts[0] >= 2 || i == 1;
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(eventually([&] { return settled(i); })) << i;
    }
    /* Pending or not, a status stays so: sample it a few times while the deadlines keep being missed. */
    for (int round = 0; round < 5; ++round) {
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const PRESStatusCondition *condition = reinterpret_cast<const PRESStatusCondition *>(
                entityOf[i]->status_condition.parent.presentation_condition);
            const bool pending = (DDS_Entity_get_status_changes(entityOf[i]) & kTimedBits[i]) != 0;
            const bool active = (__atomic_load_n(&condition->activeStatuses, __ATOMIC_RELAXED) &
                                 DDS_StatusMask_to_presentation_maskI(kTimedBits[i])) != 0;
            EXPECT_EQ(pending, c.taker == kNobody);
            EXPECT_EQ(active, c.taker == kNobody);
            if (c.taker == kNobody) {
                EXPECT_EQ(__atomic_load_n(&condition->parent.triggerValue, __ATOMIC_RELAXED), 1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }

    ASSERT_EQ(DDS_Publisher_delete_datawriter(pub, w), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(sub, r), DDS_RETCODE_OK);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::vector<TimedCall> calls = g_book.of(kTimedBits[i]);
        if (c.taker == kNobody) {
            EXPECT_TRUE(calls.empty()) << kLevelNames[calls.front().level];
            continue;
        }
        ASSERT_FALSE(calls.empty());
        DDS_Long sums[2] = {};
        for (const TimedCall &call : calls) {
            EXPECT_EQ(call.level, c.taker) << kLevelNames[call.level];
            EXPECT_EQ(call.entity, endpointOf[i]);
            if (kTimedBits[i] == DDS_LIVELINESS_CHANGED_STATUS) {
                sums[0] += call.counts[1];
                sums[1] += call.counts[3];
                EXPECT_EQ(call.counts[0], sums[0]) << "alive";
                EXPECT_EQ(call.counts[2], sums[1]) << "not alive";
            } else {
                EXPECT_GE(call.counts[1], 1) << "a call with no change";
                sums[0] += call.counts[1];
                EXPECT_EQ(call.counts[0], sums[0]) << "the total is what the changes add up to";
            }
        }
        if (kTimedBits[i] == DDS_LIVELINESS_LOST_STATUS && prompt) {
            EXPECT_EQ(calls.back().counts[0], 1) << "one write, one loss";
        }
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, pub), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, sub), DDS_RETCODE_OK);
}

/*
 * Endpoints whose deadlines are missed every few milliseconds are deleted while their listeners run on the event
 * thread (each call lingers a little, so that deletions land inside calls): every deletion succeeds, and once it
 * returned no listener is ever called with that endpoint again.
 */
class TimedStatusDeletion : public TimedStatusLevels {};

TEST_P(TimedStatusDeletion, AnEndpointDeletedWhileItsListenerRunsIsNeverReportedAfterwards)
{
    const TimedCase &c = GetParam();
    DDS_PublisherListener publisherListener;
    memset(&publisherListener, 0, sizeof(publisherListener));
    publisherListener.as_datawriterlistener = writerCallbacks(kGroup);
    DDS_SubscriberListener subscriberListener;
    memset(&subscriberListener, 0, sizeof(subscriberListener));
    subscriberListener.as_datareaderlistener = readerCallbacks(kGroup);
    const DDS_DataWriterListener writerListener = writerCallbacks(kEndpoint);
    const DDS_DataReaderListener readerListener = readerCallbacks(kEndpoint);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                c.group.listener ? &publisherListener : nullptr,
                                                                c.group.asks ? kWriterBits : 0);
    ASSERT_NE(pub, nullptr);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                  c.group.listener ? &subscriberListener : nullptr,
                                                                  c.group.asks ? kReaderBits : 0);
    ASSERT_NE(sub, nullptr);
    const DDS_Duration_t period = {0, 2000000u};
    Watchdog watchdog(240, "deleting endpoints while their deadline listeners run");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(sub, &readerQos, "Keyed"), DDS_RETCODE_OK);
        readerQos.deadline.period = period;
        DDS_DataReader *r = DDS_Subscriber_create_datareader(sub, &topic->description, &readerQos,
                                                             c.endpoint.listener ? &readerListener : nullptr,
                                                             c.endpoint.asks ? kReaderBits : 0);
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(r, nullptr);
        g_live.born(r);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(pub, &writerQos, "Keyed"), DDS_RETCODE_OK);
        writerQos.deadline.period = period;
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(
            pub, topic, &writerQos, c.endpoint.listener ? &writerListener : nullptr, c.endpoint.asks ? kWriterBits : 0);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(w, nullptr);
        g_live.born(w);
        for (int32_t key = 0; key < 4; ++key) {
            PairSample sample = {key, round};
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &sample, &params), DDS_RETCODE_OK);
            DDS_WriteParams_t_finalize(&params);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round % 7));
        /* Half the rounds the reader goes first, half the writer. */
        if (round % 2 == 0) {
            ASSERT_EQ(DDS_Subscriber_delete_datareader(sub, r), DDS_RETCODE_OK);
            g_live.died(r);
            ASSERT_EQ(DDS_Publisher_delete_datawriter(pub, w), DDS_RETCODE_OK);
            g_live.died(w);
        } else {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(pub, w), DDS_RETCODE_OK);
            g_live.died(w);
            ASSERT_EQ(DDS_Subscriber_delete_datareader(sub, r), DDS_RETCODE_OK);
            g_live.died(r);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> hold(g_live.mutex);
        EXPECT_GT(g_live.calls, 0);
        EXPECT_EQ(g_live.lateCalls, 0);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, pub), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, sub), DDS_RETCODE_OK);
}

const auto kCaseName = [](const ::testing::TestParamInfo<TimedCase> &info) { return std::string(info.param.name); };
/* The participant's listener, and the masks that keep the statuses from it. */
INSTANTIATE_TEST_SUITE_P(Levels, TimedStatusLevels, ::testing::ValuesIn(kCases + 2, kCases + 5), kCaseName);
/* The cases where somebody is called. */
INSTANTIATE_TEST_SUITE_P(Levels, TimedStatusDeletion, ::testing::ValuesIn(kCases, kCases + 3), kCaseName);

} // namespace timed_status_levels
