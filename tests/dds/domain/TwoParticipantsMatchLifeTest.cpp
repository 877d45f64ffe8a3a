/*
 * A writer and a reader through a match's whole life, on two of our participants over UDPv4 loopback with the
 * default discovery: matched, unmatched by a QoS change of either side (a partition moved, a deadline made
 * incompatible, several policies at once) or by a deletion, and matched again. At every step both sides' matched
 * statuses agree with each other and with the calls their listeners heard: the totals count each match once, the
 * current counts follow the matches, the sums of the changes the listeners were given are the counts, the peak is
 * the highest current count, and the last handle names the other side. Incompatible-QoS statuses count each refusal
 * once on both sides, with the policies that failed.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Entity.h"
#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/QosPolicyId.h"
#include "support/QosChange.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace two_participants_match_life {

const char *const kLifeType = "DDS::KeyedOctets";

/* What one endpoint's listener heard of its matched and incompatible-QoS statuses. */
struct LifeHeard {
    std::mutex mutex;
    int matchedCalls = 0;
    DDS_Long total = 0;
    DDS_Long current = 0;
    DDS_Long peak = 0;
    DDS_Long totalChanges = 0; /* the sum of every call's total_count_change */
    DDS_Long currentChanges = 0;
    DDS_Long highestCurrent = 0;
    DDS_InstanceHandle_t last = {};
    DDS_Long incompatible = 0;
    DDS_Long incompatibleChanges = 0;
    DDS_Long lastPolicy = 0;
    std::map<DDS_Long, DDS_Long> policies; /* the policies with a count, as the last call listed them */
    /* A writer's reliable reader activity: the counts and the sums of their changes. */
    DDS_Long active = 0;
    DDS_Long inactive = 0;
    DDS_Long activeChanges = 0;
    DDS_Long inactiveChanges = 0;

    void matched(DDS_Long t, DDS_Long tc, DDS_Long c, DDS_Long cc, DDS_Long p, const DDS_InstanceHandle_t &h)
    {
        std::lock_guard<std::mutex> hold(mutex);
        ++matchedCalls;
        total = t;
        current = c;
        peak = p;
        totalChanges += tc;
        currentChanges += cc;
        highestCurrent = c > highestCurrent ? c : highestCurrent;
        last = h;
    }
    void refused(DDS_Long t, DDS_Long tc, DDS_Long l, const DDS_QosPolicyCountSeq *seq)
    {
        std::lock_guard<std::mutex> hold(mutex);
        incompatible = t;
        incompatibleChanges += tc;
        lastPolicy = l;
        policies.clear();
        DDS_QosPolicyCountSeq *each = const_cast<DDS_QosPolicyCountSeq *>(seq);
        for (DDS_Long i = 0; i < DDS_QosPolicyCountSeq_get_length(each); ++i) {
            const DDS_QosPolicyCount *p = DDS_QosPolicyCountSeq_get_reference(each, i);
            if (p->count != 0)
                policies[p->policy_id] = p->count;
        }
    }
    void activity(const DDS_ReliableReaderActivityChangedStatus *s)
    {
        std::lock_guard<std::mutex> hold(mutex);
        active = s->active_count;
        inactive = s->inactive_count;
        activeChanges += s->active_count_change;
        inactiveChanges += s->inactive_count_change;
    }
    bool is(DDS_Long t, DDS_Long c)
    {
        std::lock_guard<std::mutex> hold(mutex);
        return total == t && current == c;
    }
    DDS_Long refusals()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return incompatible;
    }
};

std::string LifeHeard_text(LifeHeard &h)
{
    std::lock_guard<std::mutex> hold(h.mutex);
    std::ostringstream out;
    out << "calls " << h.matchedCalls << " total " << h.total << " current " << h.current << " peak " << h.peak
        << " sum of total changes " << h.totalChanges << " sum of current changes " << h.currentChanges << " active "
        << h.active << "/" << h.activeChanges << " inactive " << h.inactive << "/" << h.inactiveChanges
        << " incompatible " << h.incompatible << " (changes " << h.incompatibleChanges << ") last policy "
        << h.lastPolicy << " policies";
    for (const auto &p : h.policies)
        out << " " << p.first << ":" << p.second;
    return out.str();
}

DDS_InstanceHandle_t LifeHandle(void *entity)
{
    return DDS_Entity_get_instance_handle(static_cast<DDS_Entity *>(entity));
}

/*
 * The settled state of an endpoint after total matches of which current remain, the last one with the endpoint
 * whose handle is given: its listener heard every change, and the peak is peak.
 */
void LifeExpectMatched(LifeHeard &h, DDS_Long total, DDS_Long current, DDS_Long peak, const DDS_InstanceHandle_t &other)
{
    const std::string text = LifeHeard_text(h);
    std::lock_guard<std::mutex> hold(h.mutex);
    EXPECT_EQ(h.total, total) << text;
    EXPECT_EQ(h.current, current) << text;
    EXPECT_EQ(h.peak, peak) << text;
    EXPECT_EQ(h.highestCurrent, peak) << text;
    EXPECT_EQ(h.totalChanges, total) << text;
    EXPECT_EQ(h.currentChanges, current) << text;
    EXPECT_EQ(memcmp(h.last.value, other.value, sizeof(other.value)), 0)
        << text << " last handle " << KeyedOctets_handleText(h.last) << " other " << KeyedOctets_handleText(other);
}

/* A reliable writer's readers, each active while matched: the activity the writer heard follows its matches. */
void LifeExpectActive(LifeHeard &h, DDS_Long active)
{
    const std::string text = LifeHeard_text(h);
    std::lock_guard<std::mutex> hold(h.mutex);
    EXPECT_EQ(h.active, active) << text;
    EXPECT_EQ(h.activeChanges, active) << text;
    EXPECT_EQ(h.inactive, 0) << text;
    EXPECT_EQ(h.inactiveChanges, 0) << text;
}

void LifeExpectRefused(LifeHeard &h, DDS_Long total, DDS_Long lastPolicy, const std::map<DDS_Long, DDS_Long> &policies)
{
    const std::string text = LifeHeard_text(h);
    std::lock_guard<std::mutex> hold(h.mutex);
    EXPECT_EQ(h.incompatible, total) << text;
    EXPECT_EQ(h.incompatibleChanges, total) << text;
    if (total > 0) {
        EXPECT_EQ(h.lastPolicy, lastPolicy) << text;
        EXPECT_EQ(h.policies, policies) << text;
    }
}

void Life_onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s)
{
    static_cast<LifeHeard *>(data)->matched(s->total_count, s->total_count_change, s->current_count,
                                            s->current_count_change, s->current_count_peak,
                                            s->last_subscription_handle);
}
void Life_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *s)
{
    static_cast<LifeHeard *>(data)->matched(s->total_count, s->total_count_change, s->current_count,
                                            s->current_count_change, s->current_count_peak, s->last_publication_handle);
}
void Life_onOfferedIncompatible(void *data, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *s)
{
    static_cast<LifeHeard *>(data)->refused(s->total_count, s->total_count_change, s->last_policy_id, &s->policies);
}
void Life_onRequestedIncompatible(void *data, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *s)
{
    static_cast<LifeHeard *>(data)->refused(s->total_count, s->total_count_change, s->last_policy_id, &s->policies);
}

DDS_DataWriter *Life_writer(DDS_Publisher *publisher, DDS_Topic *topic, LifeHeard *heard,
                            const std::function<void(DDS_DataWriterQos &)> &adjust = {})
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.deadline.period = {1, 0u};
    qos.latency_budget.duration = {0, 500000000u};
    KeyedOctets_setTestWriterProtocol(qos);
    if (adjust)
        adjust(qos);
    DDS_DataWriterListener listener = {};
    listener.listener_data = heard;
    listener.on_publication_matched = Life_onPublicationMatched;
    listener.on_offered_incompatible_qos = Life_onOfferedIncompatible;
    listener.on_reliable_reader_activity_changed = [](void *data, DDS_DataWriter *,
                                                      const DDS_ReliableReaderActivityChangedStatus *s) {
        static_cast<LifeHeard *>(data)->activity(s);
    };
    DDS_DataWriter *made =
        DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener,
                                        DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS |
                                            DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    return made;
}

DDS_DataReader *Life_reader(DDS_Subscriber *subscriber, DDS_Topic *topic, LifeHeard *heard,
                            const std::function<void(DDS_DataReaderQos &)> &adjust = {})
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.deadline.period = {2, 0u};
    qos.latency_budget.duration = {1, 0u};
    if (adjust)
        adjust(qos);
    DDS_DataReaderListener listener = {};
    listener.listener_data = heard;
    listener.on_subscription_matched = Life_onSubscriptionMatched;
    listener.on_requested_incompatible_qos = Life_onRequestedIncompatible;
    DDS_DataReader *made =
        DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

/*
 * A's writer and B's reader, in the partition "alpha" on both sides; the writer offers a deadline of 1 s and a
 * latency budget of 0.5 s, the reader asks for 2 s and 1 s.
 */
struct LifePair {
    LoopbackPair pair;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    LifeHeard writerHeard;
    LifeHeard readerHeard;
    /* The reader's participant: B's, or A's for a pair of one participant. */
    int readerSide = 1;

    /* What a case that begins apart changes of the groups and endpoints as they are made. */
    const char *publisherPartition = "alpha";
    const char *subscriberPartition = "alpha";
    std::function<void(DDS_DataWriterQos &)> writerAdjust;
    std::function<void(DDS_DataReaderQos &)> readerAdjust;
    /* The reader made, and known, before the writer. */
    bool readerFirst = false;

    void make(const char *suite, bool local = false)
    {
        readerSide = local ? 0 : 1;
        pair.makeDiscovering(suite, "MatchLife", kLifeType, DDS_KeyedOctetsTypeSupport_register_type);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(pair.participants[0], &publisherQos);
        DDS_StringSeq_from_delimited_string(&publisherQos.partition.name, publisherPartition, ',');
        publisher = DDS_DomainParticipant_create_publisher(pair.participants[0], &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(pair.participants[readerSide], &subscriberQos);
        DDS_StringSeq_from_delimited_string(&subscriberQos.partition.name, subscriberPartition, ',');
        subscriber = DDS_DomainParticipant_create_subscriber(pair.participants[readerSide], &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        if (readerFirst) {
            reader = Life_reader(subscriber, pair.topics[readerSide], &readerHeard, readerAdjust);
            /* Long enough for the writer's participant to know the reader before the writer is made. */
            KeyedOctets_pause(1.0);
        }
        writer = Life_writer(publisher, pair.topics[0], &writerHeard, writerAdjust);
        if (!readerFirst)
            reader = Life_reader(subscriber, pair.topics[readerSide], &readerHeard, readerAdjust);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
    }
    /* Both sides at total matches of which current remain; then a while for a late extra call. */
    bool settle(DDS_Long total, DDS_Long current)
    {
        const bool reached =
            KeyedOctets_eventually([&] { return writerHeard.is(total, current) && readerHeard.is(total, current); });
        KeyedOctets_pause(0.3);
        return reached;
    }
    int32_t writerQos(const std::function<void(PRESPsWriterQos &)> &change)
    {
        return QosChange_writer(pair.participants[0], writer, [&](PRESPsWriterQos &qos) {
            change(qos);
            return QosChangeDo::Set;
        });
    }
    int32_t readerQos(const std::function<void(PRESPsReaderQos &)> &change)
    {
        return QosChange_reader(pair.participants[readerSide], reader, [&](PRESPsReaderQos &qos) {
            change(qos);
            return QosChangeDo::Set;
        });
    }
    void deleteAll()
    {
        LoopbackParticipant_deleteGroups(pair.participants[0], publisher, nullptr);
        LoopbackParticipant_deleteGroups(pair.participants[readerSide], nullptr, subscriber);
        publisher = nullptr;
        subscriber = nullptr;
        pair.deleteAll();
    }
    /* A case that stopped early leaves nothing behind to match the next one's endpoints. */
    ~LifePair()
    {
        if (pair.participants[0] != nullptr || pair.participants[1] != nullptr)
            deleteAll();
    }
};

const QELNtpTime kOneSecond = {1, 0u};
const QELNtpTime kThreeSeconds = {3, 0u};
const QELNtpTime kHalfSecond = {0, 0x80000000u};

struct CycleCase {
    const char *name;
    /* What ends the match, and what makes it again. */
    std::function<int32_t(LifePair &)> part;
    std::function<int32_t(LifePair &)> join;
    DDS_Long policy; /* the policy both sides name as incompatible, 0 for none */
};

const CycleCase kCycleCases[] = {
    {"PublisherPartition",
     [](LifePair &p) { return QosChange_partition(p.pair.participants[0], p.publisher->group, true, "beta"); },
     [](LifePair &p) { return QosChange_partition(p.pair.participants[0], p.publisher->group, true, "alpha"); }, 0},
    {"SubscriberPartition",
     [](LifePair &p) {
         return QosChange_partition(p.pair.participants[p.readerSide], p.subscriber->group, false, "beta");
     },
     [](LifePair &p) {
         return QosChange_partition(p.pair.participants[p.readerSide], p.subscriber->group, false, "alpha");
     },
     0},
    {"WriterDeadline", [](LifePair &p) { return p.writerQos([](PRESPsWriterQos &q) { q.deadline = kThreeSeconds; }); },
     [](LifePair &p) { return p.writerQos([](PRESPsWriterQos &q) { q.deadline = kOneSecond; }); },
     DDS_DEADLINE_QOS_POLICY_ID},
    {"ReaderDeadline", [](LifePair &p) { return p.readerQos([](PRESPsReaderQos &q) { q.deadline = kHalfSecond; }); },
     [](LifePair &p) { return p.readerQos([](PRESPsReaderQos &q) {
                           q.deadline = {2, 0u};
                       }); },
     DDS_DEADLINE_QOS_POLICY_ID},
    {"WriterLatencyBudget",
     [](LifePair &p) { return p.writerQos([](PRESPsWriterQos &q) { q.latency_budget = kThreeSeconds; }); },
     [](LifePair &p) { return p.writerQos([](PRESPsWriterQos &q) { q.latency_budget = kHalfSecond; }); },
     DDS_LATENCYBUDGET_QOS_POLICY_ID},
    {"ReaderLatencyBudget",
     [](LifePair &p) { return p.readerQos([](PRESPsReaderQos &q) {
                           q.latency_budget = QELNtpTime{0, 0u};
                       }); },
     [](LifePair &p) { return p.readerQos([](PRESPsReaderQos &q) { q.latency_budget = kOneSecond; }); },
     DDS_LATENCYBUDGET_QOS_POLICY_ID},
};

/* Each case across the wire, and with the reader on the writer's participant. */
class TwoParticipantsMatchLifeCycle : public ::testing::TestWithParam<std::tuple<CycleCase, bool>> {};

/*
 * Matched, parted, joined again, and at last the reader deleted: each side counts two matches, one at a time, and
 * names the other last; a QoS refusal is counted once on both sides, a partition apart is none.
 */
TEST_P(TwoParticipantsMatchLifeCycle, BothSidesCountEachMatchOnceThroughPartingAndJoiningAgain)
{
    const CycleCase &c = std::get<0>(GetParam());
    LifePair p;
    p.make("TwoParticipantsMatchLifeCycle", std::get<1>(GetParam()));
    ASSERT_FALSE(HasFatalFailure());
    const DDS_InstanceHandle_t writerHandle = LifeHandle(p.writer);
    const DDS_InstanceHandle_t readerHandle = LifeHandle(p.reader);
    ASSERT_TRUE(p.settle(1, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);

    ASSERT_EQ(c.part(p), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(p.settle(1, 0)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    LifeExpectMatched(p.writerHeard, 1, 0, 1, readerHandle);
    LifeExpectMatched(p.readerHeard, 1, 0, 1, writerHandle);
    LifeExpectActive(p.writerHeard, 0);
    const std::map<DDS_Long, DDS_Long> failed =
        c.policy != 0 ? std::map<DDS_Long, DDS_Long>{{c.policy, 1}} : std::map<DDS_Long, DDS_Long>{};
    LifeExpectRefused(p.writerHeard, c.policy != 0 ? 1 : 0, c.policy, failed);
    LifeExpectRefused(p.readerHeard, c.policy != 0 ? 1 : 0, c.policy, failed);

    ASSERT_EQ(c.join(p), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(p.settle(2, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    LifeExpectMatched(p.writerHeard, 2, 1, 1, readerHandle);
    LifeExpectMatched(p.readerHeard, 2, 1, 1, writerHandle);
    LifeExpectActive(p.writerHeard, 1);
    LifeExpectRefused(p.writerHeard, c.policy != 0 ? 1 : 0, c.policy, failed);
    LifeExpectRefused(p.readerHeard, c.policy != 0 ? 1 : 0, c.policy, failed);

    ASSERT_EQ(DDS_Subscriber_delete_datareader(p.subscriber, p.reader), DDS_RETCODE_OK);
    p.reader = nullptr;
    EXPECT_TRUE(KeyedOctets_eventually([&] { return p.writerHeard.is(2, 0); })) << LifeHeard_text(p.writerHeard);
    KeyedOctets_pause(0.3);
    LifeExpectMatched(p.writerHeard, 2, 0, 1, readerHandle);
    LifeExpectActive(p.writerHeard, 0);
    p.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsMatchLifeCycle,
                         ::testing::Combine(::testing::ValuesIn(kCycleCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<CycleCase, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Local" : "Remote");
                         });

struct ApartCase {
    const char *name;
    const char *publisherPartition;
    const char *subscriberPartition;
    std::function<void(DDS_DataWriterQos &)> writerAdjust;
    std::function<void(DDS_DataReaderQos &)> readerAdjust;
    std::function<int32_t(LifePair &)> join;
    DDS_Long policy; /* the policy both sides name as incompatible from the start, 0 for none */
};

const ApartCase kApartCases[] = {
    {"PublisherPartition",
     "beta",
     "alpha",
     {},
     {},
     [](LifePair &p) { return QosChange_partition(p.pair.participants[0], p.publisher->group, true, "alpha"); },
     0},
    {"SubscriberPartition",
     "alpha",
     "beta",
     {},
     {},
     [](LifePair &p) {
         return QosChange_partition(p.pair.participants[p.readerSide], p.subscriber->group, false, "alpha");
     },
     0},
    {"WriterDeadline",
     "alpha",
     "alpha",
     [](DDS_DataWriterQos &q) {
         q.deadline.period = {3, 0u};
     },
     {},
     [](LifePair &p) { return p.writerQos([](PRESPsWriterQos &q) { q.deadline = kOneSecond; }); },
     DDS_DEADLINE_QOS_POLICY_ID},
    {"ReaderDeadline",
     "alpha",
     "alpha",
     {},
     [](DDS_DataReaderQos &q) {
         q.deadline.period = {0, 500000000u};
     },
     [](LifePair &p) { return p.readerQos([](PRESPsReaderQos &q) {
                           q.deadline = {2, 0u};
                       }); },
     DDS_DEADLINE_QOS_POLICY_ID},
};

/* Each case across the wire and with the reader on the writer's participant, the writer made first or last. */
class TwoParticipantsMatchLifeApart : public ::testing::TestWithParam<std::tuple<ApartCase, bool, bool>> {};

/*
 * A writer and a reader made apart (other partitions, or a deadline that cannot match) are brought together by a
 * change of either side: they match, each counting one match, and a refusal from the start stays counted once.
 */
TEST_P(TwoParticipantsMatchLifeApart, EndpointsMadeApartMatchOnceAChangeBringsThemTogether)
{
    const ApartCase &c = std::get<0>(GetParam());
    LifePair p;
    p.publisherPartition = c.publisherPartition;
    p.subscriberPartition = c.subscriberPartition;
    p.writerAdjust = c.writerAdjust;
    p.readerAdjust = c.readerAdjust;
    p.readerFirst = std::get<2>(GetParam());
    p.make("TwoParticipantsMatchLifeApart", std::get<1>(GetParam()));
    ASSERT_FALSE(HasFatalFailure());
    const DDS_InstanceHandle_t writerHandle = LifeHandle(p.writer);
    const DDS_InstanceHandle_t readerHandle = LifeHandle(p.reader);
    const DDS_Long refusals = c.policy != 0 ? 1 : 0;
    if (c.policy != 0) {
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return p.writerHeard.refusals() == 1 && p.readerHeard.refusals() == 1;
        })) << LifeHeard_text(p.writerHeard)
            << " / " << LifeHeard_text(p.readerHeard);
    } else {
        KeyedOctets_pause(1.0);
    }
    EXPECT_TRUE(p.writerHeard.is(0, 0)) << LifeHeard_text(p.writerHeard);
    EXPECT_TRUE(p.readerHeard.is(0, 0)) << LifeHeard_text(p.readerHeard);

    ASSERT_EQ(c.join(p), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(p.settle(1, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    LifeExpectMatched(p.writerHeard, 1, 1, 1, readerHandle);
    LifeExpectMatched(p.readerHeard, 1, 1, 1, writerHandle);
    const std::map<DDS_Long, DDS_Long> failed =
        c.policy != 0 ? std::map<DDS_Long, DDS_Long>{{c.policy, 1}} : std::map<DDS_Long, DDS_Long>{};
    LifeExpectRefused(p.writerHeard, refusals, c.policy, failed);
    LifeExpectRefused(p.readerHeard, refusals, c.policy, failed);
    ASSERT_EQ(KeyedOctets_write(p.writer, "k", 1), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_takeUntil(p.reader, 1).size(), 1u);
    p.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsMatchLifeApart,
                         ::testing::Combine(::testing::ValuesIn(kApartCases), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ApartCase, bool, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Local" : "Remote") +
                                    (std::get<2>(info.param) ? "ReaderFirst" : "WriterFirst");
                         });

struct SeveralCase {
    const char *name;
    bool writerChanges; /* else the reader changes */
    bool local;         /* the reader on the writer's participant */
};

class TwoParticipantsMatchLifeSeveral : public ::testing::TestWithParam<SeveralCase> {};

/*
 * One change makes two policies incompatible at once (the deadline and the latency budget); a second change mends
 * one of them, the pair stays refused; a third mends the other, and the pair matches again. Both sides count the
 * refusals alike, each failed policy once per refusal, and the mended deadline is not named again.
 */
TEST_P(TwoParticipantsMatchLifeSeveral, TwoPoliciesRefusedAtOnceAndMendedOneByOne)
{
    const SeveralCase &c = GetParam();
    LifePair p;
    p.make("TwoParticipantsMatchLifeSeveral", c.local);
    ASSERT_FALSE(HasFatalFailure());
    const DDS_InstanceHandle_t writerHandle = LifeHandle(p.writer);
    const DDS_InstanceHandle_t readerHandle = LifeHandle(p.reader);
    ASSERT_TRUE(p.settle(1, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);

    /* Offered 1 s deadline and 0.5 s latency against asked 2 s and 1 s: either side breaks both. */
    const auto both = [&]() {
        if (c.writerChanges)
            return p.writerQos([](PRESPsWriterQos &q) {
                q.deadline = kThreeSeconds;
                q.latency_budget = kThreeSeconds;
            });
        return p.readerQos([](PRESPsReaderQos &q) {
            q.deadline = kHalfSecond;
            q.latency_budget = QELNtpTime{0, 0u};
        });
    };
    const auto mendDeadline = [&]() {
        if (c.writerChanges)
            return p.writerQos([](PRESPsWriterQos &q) { q.deadline = kOneSecond; });
        return p.readerQos([](PRESPsReaderQos &q) { q.deadline = {2, 0u}; });
    };
    const auto mendLatency = [&]() {
        if (c.writerChanges)
            return p.writerQos([](PRESPsWriterQos &q) { q.latency_budget = kHalfSecond; });
        return p.readerQos([](PRESPsReaderQos &q) { q.latency_budget = kOneSecond; });
    };
    ASSERT_EQ(both(), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(p.settle(1, 0)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return p.writerHeard.refusals() == 1 && p.readerHeard.refusals() == 1; }));
    const std::map<DDS_Long, DDS_Long> twoFailed = {{DDS_DEADLINE_QOS_POLICY_ID, 1},
                                                    {DDS_LATENCYBUDGET_QOS_POLICY_ID, 1}};
    LifeExpectRefused(p.writerHeard, 1, DDS_LATENCYBUDGET_QOS_POLICY_ID, twoFailed);
    LifeExpectRefused(p.readerHeard, 1, DDS_LATENCYBUDGET_QOS_POLICY_ID, twoFailed);

    ASSERT_EQ(mendDeadline(), PRES_PS_SERVICE_RETCODE_OK);
    KeyedOctets_pause(1.0);
    const DDS_Long writerRefusals = p.writerHeard.refusals();
    const DDS_Long readerRefusals = p.readerHeard.refusals();
    EXPECT_EQ(writerRefusals, readerRefusals)
        << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    EXPECT_TRUE(writerRefusals == 1 || writerRefusals == 2) << LifeHeard_text(p.writerHeard);
    const std::map<DDS_Long, DDS_Long> stillFailed = {{DDS_DEADLINE_QOS_POLICY_ID, 1},
                                                      {DDS_LATENCYBUDGET_QOS_POLICY_ID, writerRefusals}};
    LifeExpectRefused(p.writerHeard, writerRefusals, DDS_LATENCYBUDGET_QOS_POLICY_ID, stillFailed);
    LifeExpectRefused(p.readerHeard, readerRefusals, DDS_LATENCYBUDGET_QOS_POLICY_ID, stillFailed);
    LifeExpectMatched(p.writerHeard, 1, 0, 1, readerHandle);
    LifeExpectMatched(p.readerHeard, 1, 0, 1, writerHandle);

    ASSERT_EQ(mendLatency(), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(p.settle(2, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    LifeExpectMatched(p.writerHeard, 2, 1, 1, readerHandle);
    LifeExpectMatched(p.readerHeard, 2, 1, 1, writerHandle);
    LifeExpectRefused(p.writerHeard, writerRefusals, DDS_LATENCYBUDGET_QOS_POLICY_ID, stillFailed);
    LifeExpectRefused(p.readerHeard, readerRefusals, DDS_LATENCYBUDGET_QOS_POLICY_ID, stillFailed);
    p.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoParticipantsMatchLifeSeveral,
    ::testing::Values(SeveralCase{"RemoteWriterChanges", true, false}, SeveralCase{"RemoteReaderChanges", false, false},
                      SeveralCase{"LocalWriterChanges", true, true}, SeveralCase{"LocalReaderChanges", false, true}),
    [](const ::testing::TestParamInfo<SeveralCase> &info) { return std::string(info.param.name); });

/*
 * A participant whose writer has a reader of its own beside the other participant's reader: the writer counts two
 * matches, its own reader one, each once although the participant also hears its own announcements; deleting the
 * other participant's reader leaves the local match counted.
 */
TEST(TwoParticipantsMatchLifeLocal, AnOwnReaderBesideARemoteOneIsCountedOnce)
{
    LifePair p;
    p.make("TwoParticipantsMatchLifeLocal");
    ASSERT_FALSE(HasFatalFailure());
    DDS_SubscriberQos ownQos;
    DDS_SubscriberQos_initialize(&ownQos);
    DDS_DomainParticipant_get_default_subscriber_qos(p.pair.participants[0], &ownQos);
    DDS_StringSeq_from_delimited_string(&ownQos.partition.name, "alpha", ',');
    DDS_Subscriber *own = DDS_DomainParticipant_create_subscriber(p.pair.participants[0], &ownQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&ownQos);
    ASSERT_NE(own, nullptr);
    LifeHeard ownHeard;
    DDS_DataReader *ownReader = Life_reader(own, p.pair.topics[0], &ownHeard);
    ASSERT_NE(ownReader, nullptr);
    const DDS_InstanceHandle_t writerHandle = LifeHandle(p.writer);
    const DDS_InstanceHandle_t remoteHandle = LifeHandle(p.reader);

    EXPECT_TRUE(KeyedOctets_eventually([&] {
        return p.writerHeard.is(2, 2) && p.readerHeard.is(1, 1) && ownHeard.is(1, 1);
    })) << LifeHeard_text(p.writerHeard)
        << " / " << LifeHeard_text(p.readerHeard) << " / " << LifeHeard_text(ownHeard);
    KeyedOctets_pause(1.0);
    {
        std::lock_guard<std::mutex> hold(p.writerHeard.mutex);
        EXPECT_EQ(p.writerHeard.total, 2);
        EXPECT_EQ(p.writerHeard.current, 2);
        EXPECT_EQ(p.writerHeard.peak, 2);
        EXPECT_EQ(p.writerHeard.totalChanges, 2);
    }
    LifeExpectMatched(ownHeard, 1, 1, 1, writerHandle);
    LifeExpectMatched(p.readerHeard, 1, 1, 1, writerHandle);

    ASSERT_EQ(DDS_Subscriber_delete_datareader(p.subscriber, p.reader), DDS_RETCODE_OK);
    p.reader = nullptr;
    EXPECT_TRUE(KeyedOctets_eventually([&] { return p.writerHeard.is(2, 1); })) << LifeHeard_text(p.writerHeard);
    KeyedOctets_pause(0.5);
    LifeExpectMatched(p.writerHeard, 2, 1, 2, remoteHandle);
    LifeExpectMatched(ownHeard, 1, 1, 1, writerHandle);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(own, ownReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(p.pair.participants[0], own), DDS_RETCODE_OK);
    p.deleteAll();
}

/*
 * The reader's participant is deleted and made again with the same GUID prefix, its reader with the same GUID; or
 * the reader alone goes and another comes.
 */
const MIGRtpsGuidPrefix kRestartedPrefix = {0x0a0b0c0eu, 0x01020305u, 0x55667789u};

struct RestartCase {
    const char *name;
    bool participantGoes; /* else only the reader goes and comes back */
};

class TwoParticipantsMatchLifeRestart : public ::testing::TestWithParam<RestartCase> {};

/*
 * The writer counts the reader that comes back as a second match, after the first one ended, and names it last;
 * the reader made again counts its one match.
 */
TEST_P(TwoParticipantsMatchLifeRestart, AReaderBackUnderItsGuidIsCountedAgainAfterItWent)
{
    const RestartCase &c = GetParam();
    LifePair p;
    p.pair.factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsMatchLifeRestart");
    ASSERT_GE(domain, 0) << "no test domain left";
    const auto side = [&](int i) {
        p.pair.participants[i] =
            LoopbackParticipant_createDiscovering(p.pair.factory, domain, {}, [&](DDS_DomainParticipantQos *qos) {
                if (i == 1) {
                    qos->wire_protocol.participant_id = 1;
                    qos->wire_protocol.rtps_host_id = kRestartedPrefix.hostId;
                    qos->wire_protocol.rtps_app_id = kRestartedPrefix.appId;
                    qos->wire_protocol.rtps_instance_id = kRestartedPrefix.instanceId;
                }
            });
        ASSERT_NE(p.pair.participants[i], nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(p.pair.participants[i], kLifeType), DDS_RETCODE_OK);
        p.pair.topics[i] = DDS_DomainParticipant_create_topic(p.pair.participants[i], "MatchLife", kLifeType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(p.pair.topics[i], nullptr);
    };
    side(0);
    side(1);
    ASSERT_FALSE(HasFatalFailure());
    p.publisher =
        DDS_DomainParticipant_create_publisher(p.pair.participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(p.publisher, nullptr);
    p.writer = Life_writer(p.publisher, p.pair.topics[0], &p.writerHeard);
    ASSERT_NE(p.writer, nullptr);
    const DDS_InstanceHandle_t writerHandle = LifeHandle(p.writer);
    LifeHeard again;
    const auto readerSide = [&](LifeHeard *heard) {
        p.subscriber =
            DDS_DomainParticipant_create_subscriber(p.pair.participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(p.subscriber, nullptr);
        p.reader = Life_reader(p.subscriber, p.pair.topics[1], heard);
        ASSERT_NE(p.reader, nullptr);
    };
    readerSide(&p.readerHeard);
    ASSERT_FALSE(HasFatalFailure());
    const DDS_InstanceHandle_t readerHandle = LifeHandle(p.reader);
    ASSERT_TRUE(p.settle(1, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);

    LoopbackParticipant_deleteGroups(p.pair.participants[1], nullptr, p.subscriber);
    p.subscriber = nullptr;
    p.reader = nullptr;
    if (c.participantGoes) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(p.pair.participants[1], p.pair.topics[1]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(p.pair.factory, p.pair.participants[1]),
                  DDS_RETCODE_OK);
        p.pair.participants[1] = nullptr;
        p.pair.topics[1] = nullptr;
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] { return p.writerHeard.is(1, 0); })) << LifeHeard_text(p.writerHeard);
    if (c.participantGoes) {
        side(1);
        ASSERT_FALSE(HasFatalFailure());
    }
    readerSide(&again);
    ASSERT_FALSE(HasFatalFailure());
    const DDS_InstanceHandle_t againHandle = LifeHandle(p.reader);
    if (c.participantGoes) {
        EXPECT_EQ(memcmp(againHandle.value, readerHandle.value, sizeof(readerHandle.value)), 0)
            << "the reader made again has another GUID";
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] { return p.writerHeard.is(2, 1) && again.is(1, 1); }))
        << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(again);
    KeyedOctets_pause(0.5);
    LifeExpectMatched(p.writerHeard, 2, 1, 1, againHandle);
    LifeExpectMatched(again, 1, 1, 1, writerHandle);
    p.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsMatchLifeRestart,
                         ::testing::Values(RestartCase{"ReaderAlone", false}, RestartCase{"Participant", true}),
                         [](const ::testing::TestParamInfo<RestartCase> &info) {
                             return std::string(info.param.name);
                         });

/* The endpoints' places: across the wire, or both on the writer's participant. */
class TwoParticipantsMatchLifeChannels : public ::testing::TestWithParam<bool> {};

/*
 * A writer that sends on two channels counts its reader once, and the reader counts the writer once, through a
 * partition moved away and back and the writer's deletion.
 */
TEST_P(TwoParticipantsMatchLifeChannels, AWriterOfTwoChannelsAndItsReaderCountEachOtherOnce)
{
    LifePair p;
    p.writerAdjust = [](DDS_DataWriterQos &q) {
        ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&q.multi_channel.channels, 2, 2));
        for (int i = 0; i < 2; ++i) {
            DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&q.multi_channel.channels, i);
            channel->filter_expression = DDS_String_dup(i == 0 ? "value[0] < 5" : "value[0] >= 5");
        }
    };
    p.make("TwoParticipantsMatchLifeChannels", GetParam());
    ASSERT_FALSE(HasFatalFailure());
    const DDS_InstanceHandle_t writerHandle = LifeHandle(p.writer);
    const DDS_InstanceHandle_t readerHandle = LifeHandle(p.reader);
    EXPECT_TRUE(p.settle(1, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    DDS_DomainParticipant *readerParticipant = p.pair.participants[p.readerSide];
    ASSERT_EQ(QosChange_partition(readerParticipant, p.subscriber->group, false, "beta"), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(p.settle(1, 0)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    ASSERT_EQ(QosChange_partition(readerParticipant, p.subscriber->group, false, "alpha"), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(p.settle(2, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    LifeExpectMatched(p.writerHeard, 2, 1, 1, readerHandle);
    LifeExpectMatched(p.readerHeard, 2, 1, 1, writerHandle);
    ASSERT_EQ(DDS_Publisher_delete_datawriter(p.publisher, p.writer), DDS_RETCODE_OK);
    p.writer = nullptr;
    EXPECT_TRUE(KeyedOctets_eventually([&] { return p.readerHeard.is(2, 0); })) << LifeHeard_text(p.readerHeard);
    KeyedOctets_pause(0.3);
    LifeExpectMatched(p.readerHeard, 2, 0, 1, writerHandle);
    p.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Places, TwoParticipantsMatchLifeChannels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Local" : "Remote");
                         });

/* A reader's liveliness-changed status, as its listener heard it: the counts and the sums of their changes. */
struct AliveHeard {
    std::mutex mutex;
    DDS_Long alive = 0;
    DDS_Long notAlive = 0;
    DDS_Long aliveChanges = 0;
    DDS_Long notAliveChanges = 0;

    std::string text()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return "alive " + std::to_string(alive) + " not alive " + std::to_string(notAlive) + " sums of changes " +
               std::to_string(aliveChanges) + "/" + std::to_string(notAliveChanges);
    }
    bool is(DDS_Long a, DDS_Long n)
    {
        std::lock_guard<std::mutex> hold(mutex);
        return alive == a && notAlive == n && aliveChanges == a && notAliveChanges == n;
    }
};

struct AliveReaderHeard {
    LifeHeard *matched;
    AliveHeard *alive;
};

struct NotAliveCase {
    const char *name;
    bool local;          /* the reader on the writer's participant */
    bool publisherMoves; /* else the subscriber moves */
};

class TwoParticipantsMatchLifeNotAlive : public ::testing::TestWithParam<NotAliveCase> {};

/*
 * A writer that asserts its liveliness by writing goes silent and its reader counts it not alive; a partition moved
 * away then ends the match: the reader counts the writer neither alive nor not alive, and both sides count the
 * match ended once.
 */
TEST_P(TwoParticipantsMatchLifeNotAlive, AMatchEndedWhileTheWriterIsNotAliveLeavesNeitherCount)
{
    const NotAliveCase &c = GetParam();
    LifePair p;
    p.writerAdjust = [](DDS_DataWriterQos &q) {
        q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
        q.liveliness.lease_duration = {1, 0u};
    };
    p.make("TwoParticipantsMatchLifeNotAlive", c.local);
    ASSERT_FALSE(HasFatalFailure());
    /* The fixture's reader goes, once matched: this one also hears of the writer's liveliness. */
    ASSERT_TRUE(p.settle(1, 1)) << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(p.readerHeard);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(p.subscriber, p.reader), DDS_RETCODE_OK);
    p.reader = nullptr;
    ASSERT_TRUE(KeyedOctets_eventually([&] { return p.writerHeard.is(1, 0); })) << LifeHeard_text(p.writerHeard);
    AliveHeard alive;
    LifeHeard matched;
    AliveReaderHeard heard = {&matched, &alive};
    DDS_DataReaderListener listener = {};
    listener.listener_data = &heard;
    listener.on_subscription_matched = [](void *data, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *s) {
        Life_onSubscriptionMatched(static_cast<AliveReaderHeard *>(data)->matched, r, s);
    };
    listener.on_liveliness_changed = [](void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *s) {
        AliveHeard *a = static_cast<AliveReaderHeard *>(data)->alive;
        std::lock_guard<std::mutex> hold(a->mutex);
        a->alive = s->alive_count;
        a->notAlive = s->not_alive_count;
        a->aliveChanges += s->alive_count_change;
        a->notAliveChanges += s->not_alive_count_change;
    };
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.deadline.period = {2, 0u};
    qos.latency_budget.duration = {1, 0u};
    qos.liveliness.lease_duration = {2, 0u};
    p.reader =
        DDS_Subscriber_create_datareader(p.subscriber, &p.pair.topics[p.readerSide]->description, &qos, &listener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(p.reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.is(1, 1) && p.writerHeard.is(2, 1); }))
        << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(matched);
    ASSERT_EQ(KeyedOctets_write(p.writer, "k", 1), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return alive.is(0, 1); })) << alive.text();

    DDS_DomainParticipant *mover = p.pair.participants[c.publisherMoves ? 0 : p.readerSide];
    PRESPsGroupEntity *group = c.publisherMoves ? p.publisher->group : p.subscriber->group;
    ASSERT_EQ(QosChange_partition(mover, group, c.publisherMoves, "beta"), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.is(1, 0) && p.writerHeard.is(2, 0); }))
        << LifeHeard_text(p.writerHeard) << " / " << LifeHeard_text(matched);
    KeyedOctets_pause(0.3);
    EXPECT_TRUE(alive.is(0, 0)) << alive.text();
    LifeExpectMatched(matched, 1, 0, 1, LifeHandle(p.writer));
    p.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsMatchLifeNotAlive,
                         ::testing::Values(NotAliveCase{"RemotePublisherMoves", false, true},
                                           NotAliveCase{"RemoteSubscriberMoves", false, false},
                                           NotAliveCase{"LocalPublisherMoves", true, true},
                                           NotAliveCase{"LocalSubscriberMoves", true, false}),
                         [](const ::testing::TestParamInfo<NotAliveCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace two_participants_match_life
