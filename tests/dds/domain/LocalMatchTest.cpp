#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AtLeastFilter.h"
#include "BuiltinLogCapture.h"
#include "FactoryParticipantFixture.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Status.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/SubscriberQos.h"
#include "pres/common/Condition.h"
#include "support/Eventually.h"
#include "support/QosChange.h"

namespace {

/* What the endpoints' listeners heard; written on the participant's threads, read by the test. */
struct Heard {
    std::atomic<int> readerMatched{0};
    std::atomic<int> readerMatchedTotal{0};
    std::atomic<int> writerMatched{0};
    std::atomic<int> requestedIncompatible{0};
    std::atomic<int> requestedPolicy{0};
    std::atomic<int> offeredIncompatible{0};
    std::atomic<int> offeredPolicy{0};
};

/*
 * What a relaying reader's listener did: samples taken and written on, and calls that failed; and the readers its
 * writer matched.
 */
struct LocalRelay {
    DDS_DataWriter *to = nullptr;
    std::atomic<int> relayed{0};
    std::atomic<int> failures{0};
    std::atomic<int> matched{0};
};

/*
 * One participant on loopback without discovery: whatever matches its own writers with its own readers, the
 * participant does by itself, on the shared fixture's keyed topic, first publisher and first subscriber.
 */
class LocalMatchTest : public FactoryParticipantFixture {
protected:
    DDS_DataWriter *writer(DDS_ReliabilityQosPolicyKind reliability)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "Keyed"), DDS_RETCODE_OK);
        qos.reliability.kind = reliability;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataWriterListener listener;
        memset(&listener, 0, sizeof(listener));
        listener.listener_data = &heard;
        listener.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s) {
            static_cast<Heard *>(data)->writerMatched = s->current_count;
        };
        listener.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *,
                                                  const DDS_OfferedIncompatibleQosStatus *s) {
            static_cast<Heard *>(data)->offeredPolicy = s->last_policy_id;
            static_cast<Heard *>(data)->offeredIncompatible = s->total_count;
        };
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(
            publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }
    /* The reader with the test's listener, or with the one given (for the statuses of its mask). */
    DDS_DataReader *reader(DDS_ReliabilityQosPolicyKind reliability, DDS_TopicDescription *description = nullptr,
                           const DDS_DataReaderListener *given = nullptr, DDS_StatusMask givenMask = 0)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos, "Keyed"), DDS_RETCODE_OK);
        qos.reliability.kind = reliability;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReaderListener listener;
        memset(&listener, 0, sizeof(listener));
        listener.listener_data = &heard;
        listener.on_subscription_matched = [](void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *s) {
            static_cast<Heard *>(data)->readerMatchedTotal = s->total_count;
            static_cast<Heard *>(data)->readerMatched = s->current_count;
        };
        listener.on_requested_incompatible_qos = [](void *data, DDS_DataReader *,
                                                    const DDS_RequestedIncompatibleQosStatus *s) {
            static_cast<Heard *>(data)->requestedPolicy = s->last_policy_id;
            static_cast<Heard *>(data)->requestedIncompatible = s->total_count;
        };
        DDS_DataReader *made = DDS_Subscriber_create_datareader(
            subscriber, description != nullptr ? description : &topic->description, &qos,
            given != nullptr ? given : &listener,
            given != nullptr ? givenMask : DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }
    static DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t key, int32_t value)
    {
        PairSample sample = {key, value};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const DDS_ReturnCode_t result =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
        DDS_WriteParams_t_finalize(&params);
        return result;
    }
    /* One read or take of at most 100 copies into copies; *count of them. */
    static DDS_ReturnCode_t readOnce(DDS_DataReader *reader, bool take, PairSample (&copies)[100], DDS_Long *count)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        EXPECT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 100));
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        *count = 0;
        const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, count, &infos, 0, 100, DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        DDS_SampleInfoSeq_finalize(&infos);
        return result;
    }
    /* A read from inside a listener: how many samples it read; a refusal (not "no data") counts in failedReads. */
    static DDS_Long readInsideListener(DDS_DataReader *reader, std::atomic<int> *failedReads)
    {
        PairSample copies[100];
        DDS_Long count = 0;
        const DDS_ReturnCode_t result = readOnce(reader, false, copies, &count);
        if (result != DDS_RETCODE_OK && result != DDS_RETCODE_NO_DATA) {
            ++*failedReads;
        }
        return result == DDS_RETCODE_OK ? count : 0;
    }
    /* Takes until `expected` samples arrived or the wait went by; the samples in the order they were taken. */
    static std::vector<PairSample> takeAll(DDS_DataReader *reader, size_t expected,
                                           std::chrono::milliseconds wait = std::chrono::seconds(30))
    {
        std::vector<PairSample> taken;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        PairSample copies[100];
        while (taken.size() < expected && std::chrono::steady_clock::now() < deadline) {
            DDS_Long count = 0;
            const DDS_ReturnCode_t result = readOnce(reader, true, copies, &count);
            if (result == DDS_RETCODE_OK) {
                taken.insert(taken.end(), copies, copies + count);
            } else {
                EXPECT_EQ(result, DDS_RETCODE_NO_DATA);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return taken;
    }
    /* Waits at most 30 s for the condition. */
    static bool eventually(const std::function<bool()> &condition) { return Test_eventually(condition, 30, 0.005); }

    /* What a liveliness test's writer and readers heard, each through its own record. */
    struct LivelinessSeen {
        std::atomic<int> matched{0};  /* the writer's current matched count */
        std::atomic<int> lost{0};     /* the writer's liveliness-lost total */
        std::atomic<int> alive{0};    /* the reader's alive count */
        std::atomic<int> notAlive{0}; /* the reader's not-alive count */
        std::atomic<int> losses{0};   /* the reader's callbacks that moved the writer to not alive */
    };
    /* A reliable reader of the keyed topic with the liveliness kind and lease, telling seen of its changes. */
    DDS_DataReader *livelinessReader(DDS_Subscriber *owner, DDS_LivelinessQosPolicyKind kind,
                                     const DDS_Duration_t &lease, LivelinessSeen *seen)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(owner, &qos, "Keyed"), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.liveliness.kind = kind;
        qos.liveliness.lease_duration = lease;
        DDS_DataReaderListener listener;
        memset(&listener, 0, sizeof(listener));
        listener.listener_data = seen;
        listener.on_liveliness_changed = [](void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *s) {
            LivelinessSeen *self = static_cast<LivelinessSeen *>(data);
            self->alive = s->alive_count;
            self->notAlive = s->not_alive_count;
            if (s->not_alive_count_change > 0) {
                ++self->losses;
            }
        };
        DDS_DataReader *r = DDS_Subscriber_create_datareader(owner, &topic->description, &qos, &listener,
                                                             DDS_LIVELINESS_CHANGED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return r;
    }
    /* A reliable writer of the keyed topic with the liveliness kind and lease, telling seen of its matches and losses. */
    DDS_DataWriter *livelinessWriter(DDS_LivelinessQosPolicyKind kind, const DDS_Duration_t &lease,
                                     LivelinessSeen *seen)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "Keyed"), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.liveliness.kind = kind;
        qos.liveliness.lease_duration = lease;
        DDS_DataWriterListener listener;
        memset(&listener, 0, sizeof(listener));
        listener.listener_data = seen;
        listener.on_liveliness_lost = [](void *data, DDS_DataWriter *, const DDS_LivelinessLostStatus *s) {
            static_cast<LivelinessSeen *>(data)->lost = s->total_count;
        };
        listener.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s) {
            static_cast<LivelinessSeen *>(data)->matched = s->current_count;
        };
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(
            publisher, topic, &qos, &listener, DDS_LIVELINESS_LOST_STATUS | DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return w;
    }

    DDS_Publisher *&publisher = publishers[0];
    DDS_Subscriber *&subscriber = subscribers[0];
    Heard heard;
    /* Outlives the readers whose listeners it serves: they go at the teardown, after a test body's early return. */
    LocalRelay relay;
};

/* A writer and a reader of one participant match each other and every sample written is taken, in order. */
TEST_F(LocalMatchTest, OwnWritersAndReadersMatchAndDeliverEverySampleInOrder)
{
    const struct {
        const char *what;
        DDS_ReliabilityQosPolicyKind kind;
    } cases[] = {{"best effort", DDS_BEST_EFFORT_RELIABILITY_QOS}, {"reliable", DDS_RELIABLE_RELIABILITY_QOS}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DataReader *r = reader(c.kind);
        ASSERT_NE(r, nullptr);
        DDS_DataWriter *w = writer(c.kind);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(eventually([&] { return heard.readerMatched == 1 && heard.writerMatched == 1; }))
            << "reader " << heard.readerMatched << ", writer " << heard.writerMatched;
        const int32_t kSamples = 1000;
        std::vector<PairSample> taken;
        for (int32_t i = 0; i < kSamples; ++i) {
            ASSERT_EQ(write(w, i % 10, i), DDS_RETCODE_OK) << i;
            /*
             * Best effort has no repair: each burst is taken before the next one is written, so that the reader's
             * socket never overflows, however slowly the participant's threads run.
             */
            if (i % 50 == 49) {
                const std::vector<PairSample> burst = takeAll(r, (size_t)(i + 1) - taken.size());
                taken.insert(taken.end(), burst.begin(), burst.end());
            }
        }
        ASSERT_EQ(taken.size(), (size_t)kSamples);
        std::map<int32_t, int32_t> last;
        std::vector<bool> seen(kSamples, false);
        for (const PairSample &s : taken) {
            ASSERT_GE(s.value, 0);
            ASSERT_LT(s.value, kSamples);
            EXPECT_EQ(s.key, s.value % 10);
            EXPECT_FALSE(seen[s.value]) << "taken twice: " << s.value;
            seen[s.value] = true;
            auto previous = last.find(s.key);
            if (previous != last.end()) {
                EXPECT_LT(previous->second, s.value) << "out of order on key " << s.key;
            }
            last[s.key] = s.value;
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
        heard.readerMatched = 0;
        heard.writerMatched = 0;
    }
}

/*
 * A reader's listeners read it from inside the match, the deliveries and the
 * unmatch that call them, on the participant's threads: the read reaches the
 * reader through a cursor of its own while the caller's stays on the record.
 */
TEST_F(LocalMatchTest, ListenersReadTheirReaderInsideTheCallsThatNotifyThem)
{
    struct Nested {
        std::atomic<int> matchedCalls{0};
        std::atomic<int> current{-1};
        std::atomic<int> taken{0};
        std::atomic<int> failedReads{0};
    } nested;
    DDS_DataReaderListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.listener_data = &nested;
    listener.on_subscription_matched = [](void *data, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *s) {
        Nested *self = static_cast<Nested *>(data);
        readInsideListener(r, &self->failedReads);
        self->current = s->current_count;
        ++self->matchedCalls;
    };
    listener.on_data_available = [](void *data, DDS_DataReader *r) {
        Nested *self = static_cast<Nested *>(data);
        PairSample copies[100];
        DDS_Long count = 0;
        const DDS_ReturnCode_t result = readOnce(r, true, copies, &count);
        if (result == DDS_RETCODE_OK) {
            self->taken += count;
        } else if (result != DDS_RETCODE_NO_DATA) {
            ++self->failedReads;
        }
    };
    DdsLogCapture log;
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS, nullptr, &listener,
                               DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    /* Both sides: a volatile writer sends nothing it wrote before it matched the reader itself. */
    ASSERT_TRUE(eventually([&] { return nested.current == 1 && heard.writerMatched == 1; }));
    for (int32_t i = 0; i < 20; ++i) {
        ASSERT_EQ(write(w, i % 4, i), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(eventually([&] { return nested.taken == 20; })) << nested.taken;
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
    EXPECT_TRUE(eventually([&] { return nested.current == 0; })) << nested.current;
    EXPECT_EQ(nested.matchedCalls, 2);
    EXPECT_EQ(nested.failedReads, 0) << log.output();
    EXPECT_FALSE(log.contains("!modify pres psReader")) << log.output();
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
}

/*
 * Deleting a matched reader tells its listener the match went, from inside
 * the deletion that still stands on the reader's record: the listener's read
 * reaches the reader through a cursor of its own.
 */
TEST_F(LocalMatchTest, AMatchedListenerReadsItsReaderInsideItsDeletion)
{
    struct Nested {
        std::atomic<int> current{-1};
        std::atomic<int> calls{0};
        std::atomic<int> failedReads{0};
        std::atomic<int> lastRead{-1};
    } nested;
    DDS_DataReaderListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.listener_data = &nested;
    listener.on_subscription_matched = [](void *data, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *s) {
        Nested *self = static_cast<Nested *>(data);
        self->lastRead = readInsideListener(r, &self->failedReads);
        self->current = s->current_count;
        ++self->calls;
    };
    PresLogCapture log;
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS, nullptr, &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return nested.current == 1 && heard.writerMatched == 1; }));
    ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually([&] {
        PairSample copies[100];
        DDS_Long count = 0;
        return readOnce(r, false, copies, &count) == DDS_RETCODE_OK && count == 1;
    }));
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    EXPECT_EQ(nested.calls, 2);
    EXPECT_EQ(nested.current, 0) << "the deletion's call comes last";
    EXPECT_GE(nested.lastRead, 1) << "the deletion's listener read the sample the reader held";
    EXPECT_EQ(nested.failedReads, 0) << log.output();
    EXPECT_FALSE(log.contains("!modify pres psReader")) << log.output();
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
}

/*
 * A writer and a reader with a deadline: once they match, an instance that is not written again within the period
 * is reported missed on both sides (before any match, nobody owes anybody a sample).
 */
TEST_F(LocalMatchTest, AMissedDeadlineIsReportedOnBothSidesOnceTheyMatch)
{
    struct Missed {
        std::atomic<int> matched{0};
        std::atomic<int> offered{0};
        std::atomic<int> requested{0};
    } missed;
    const DDS_Duration_t period = {0, 100000000u};
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &writerQos, "Keyed"), DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.deadline.period = period;
    DDS_DataWriterListener writerListener;
    memset(&writerListener, 0, sizeof(writerListener));
    writerListener.listener_data = &missed;
    writerListener.on_offered_deadline_missed = [](void *data, DDS_DataWriter *,
                                                   const DDS_OfferedDeadlineMissedStatus *s) {
        static_cast<Missed *>(data)->offered = s->total_count;
    };
    writerListener.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s) {
        static_cast<Missed *>(data)->matched = s->current_count;
    };
    DDS_DataWriter *w =
        DDS_Publisher_create_datawriter(publisher, topic, &writerQos, &writerListener,
                                        DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &readerQos, "Keyed"), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.deadline.period = period;
    DDS_DataReaderListener readerListener;
    memset(&readerListener, 0, sizeof(readerListener));
    readerListener.listener_data = &missed;
    readerListener.on_requested_deadline_missed = [](void *data, DDS_DataReader *,
                                                     const DDS_RequestedDeadlineMissedStatus *s) {
        static_cast<Missed *>(data)->requested = s->total_count;
    };
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber, &topic->description, &readerQos, &readerListener,
                                                         DDS_REQUESTED_DEADLINE_MISSED_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(eventually([&] { return missed.matched == 1; }));
    ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
    EXPECT_EQ(takeAll(r, 1).size(), 1u);
    EXPECT_TRUE(eventually([&] { return missed.offered >= 1 && missed.requested >= 1; }))
        << "offered " << missed.offered << ", requested " << missed.requested;
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
}

/* A reliable reader does not match a best-effort writer of its participant; both hear why. */
TEST_F(LocalMatchTest, IncompatibleOwnEndpointsDoNotMatchAndRaiseTheirStatuses)
{
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer(DDS_BEST_EFFORT_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.requestedIncompatible >= 1 && heard.offeredIncompatible >= 1; }))
        << "requested " << heard.requestedIncompatible << ", offered " << heard.offeredIncompatible;
    EXPECT_EQ(heard.requestedPolicy, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(heard.offeredPolicy, DDS_RELIABILITY_QOS_POLICY_ID);
    ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
    EXPECT_TRUE(takeAll(r, 1, std::chrono::milliseconds(300)).empty()) << "nothing reaches an unmatched reader";
    EXPECT_EQ(heard.readerMatchedTotal, 0);
    EXPECT_EQ(heard.writerMatched, 0);
}

/*
 * A writer and a reader of one participant match by the partitions of their publisher and subscriber under the
 * rules that hold across the wire: exact names, patterns ('*', '?', '[...]') against names on the other side, two
 * pattern lists through the default partition. A quote is part of a name like any other character. A pair that
 * does not match takes nothing; one that matches takes what is written.
 */
TEST_F(LocalMatchTest, OwnEndpointsMatchByTheirGroupsPartitions)
{
    std::string many;
    for (int i = 0; i < 30; ++i) {
        many += "p" + std::to_string(i) + ",";
    }
    many += "hit";
    struct Case {
        const char *publisher; /* null: the default partition */
        const char *subscriber;
        bool match;
    };
    const Case cases[] = {
        {nullptr, nullptr, true},    {"A", nullptr, false},         {nullptr, "A", false},  {"A*", nullptr, true},
        {nullptr, "*", true},        {",A", nullptr, true},         {"A,", nullptr, true},  {"A", "A", true},
        {"A", "a", false},           {"A,B", "C,B", true},          {"A*", "B*", true},     {"A?", "AB", true},
        {"AB", "?B", true},          {"[ab]C", "bC", true},         {"[ab]C", "cC", false}, {"q'", "q", false},
        {"'q", "q", false},          {"'q'", "q", false},           {"q", "x,q'", false},   {"q'", "q'", true},
        {many.c_str(), "hit", true}, {many.c_str(), "miss", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.publisher != nullptr ? c.publisher : "(default)") + " | " +
                     (c.subscriber != nullptr ? c.subscriber : "(default)"));
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        ASSERT_EQ(DDS_StringSeq_from_delimited_string(&publisherQos.partition.name, c.publisher, ','), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_StringSeq_from_delimited_string(&subscriberQos.partition.name, c.subscriber, ','),
                  DDS_RETCODE_OK);
        /* The fixture's endpoint makers use its first publisher and subscriber: these stand in for them. */
        DDS_Publisher *const fixturePublisher = publisher;
        DDS_Subscriber *const fixtureSubscriber = subscriber;
        publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos_finalize(&subscriberQos);
        DDS_Publisher *const casePublisher = publisher;
        DDS_Subscriber *const caseSubscriber = subscriber;
        ASSERT_NE(casePublisher, nullptr);
        ASSERT_NE(caseSubscriber, nullptr);
        heard.readerMatched = 0;
        heard.readerMatchedTotal = 0;
        heard.writerMatched = 0;
        DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS);
        ASSERT_NE(r, nullptr);
        DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
        ASSERT_NE(w, nullptr);
        if (c.match) {
            EXPECT_TRUE(eventually([&] { return heard.readerMatched == 1 && heard.writerMatched == 1; }))
                << "reader " << heard.readerMatched << ", writer " << heard.writerMatched;
        }
        ASSERT_EQ(write(w, 1, 7), DDS_RETCODE_OK);
        const std::vector<PairSample> taken =
            takeAll(r, 1, c.match ? std::chrono::seconds(30) : std::chrono::milliseconds(300));
        EXPECT_EQ(taken.size(), c.match ? 1u : 0u);
        EXPECT_EQ(heard.readerMatchedTotal, c.match ? 1 : 0);
        EXPECT_EQ(heard.writerMatched, c.match ? 1 : 0);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(casePublisher, w), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(caseSubscriber, r), DDS_RETCODE_OK);
        publisher = fixturePublisher;
        subscriber = fixtureSubscriber;
        ASSERT_EQ(DDS_DomainParticipant_delete_publisher(participant, casePublisher), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_delete_subscriber(participant, caseSubscriber), DDS_RETCODE_OK);
    }
}

/*
 * A partition changed on the enabled publisher or subscriber of a matched pair of one participant: the pair
 * unmatches on both sides and what is written meanwhile stays away from the reader; moved back, it matches again
 * and takes what is written from then on (the writer is volatile).
 */
TEST_F(LocalMatchTest, AMovedPartitionUnmatchesOwnEndpointsAndMovingBackMatchesThemAgain)
{
    for (const bool publisherMoves : {true, false}) {
        SCOPED_TRACE(publisherMoves ? "publisher moves" : "subscriber moves");
        heard.readerMatched = 0;
        heard.readerMatchedTotal = 0;
        heard.writerMatched = 0;
        DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS);
        ASSERT_NE(r, nullptr);
        DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(eventually([&] { return heard.readerMatched == 1 && heard.writerMatched == 1; }));
        ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
        EXPECT_EQ(takeAll(r, 1).size(), 1u);

        PRESPsGroupEntity *group = publisherMoves ? publisher->group : subscriber->group;
        ASSERT_EQ(QosChange_partition(participant, group, publisherMoves, "elsewhere"), PRES_PS_SERVICE_RETCODE_OK);
        EXPECT_TRUE(eventually([&] { return heard.readerMatched == 0 && heard.writerMatched == 0; }))
            << "reader " << heard.readerMatched << ", writer " << heard.writerMatched;
        ASSERT_EQ(write(w, 1, 2), DDS_RETCODE_OK);
        /* The values written are never 0: a 0 is the instance's change of state the unmatch brought, no data. */
        const auto values = [](const std::vector<PairSample> &taken) {
            std::vector<int32_t> written;
            for (const PairSample &each : taken) {
                if (each.value != 0) {
                    written.push_back(each.value);
                }
            }
            return written;
        };
        EXPECT_EQ(values(takeAll(r, 2, std::chrono::milliseconds(300))), std::vector<int32_t>{})
            << "nothing crosses while apart";

        ASSERT_EQ(QosChange_partition(participant, group, publisherMoves, ""), PRES_PS_SERVICE_RETCODE_OK);
        EXPECT_TRUE(eventually([&] { return heard.readerMatched == 1 && heard.writerMatched == 1; }))
            << "reader " << heard.readerMatched << ", writer " << heard.writerMatched;
        EXPECT_EQ(heard.readerMatchedTotal, 2);
        ASSERT_EQ(write(w, 1, 3), DDS_RETCODE_OK);
        std::vector<int32_t> again = values(takeAll(r, 1));
        const std::vector<int32_t> later = values(takeAll(r, 1, std::chrono::milliseconds(300)));
        again.insert(again.end(), later.begin(), later.end());
        EXPECT_EQ(again, std::vector<int32_t>{3}) << "only what was written once together again";
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    }
}

/* Deleting the writer unmatches it from the participant's reader. */
TEST_F(LocalMatchTest, DeletingTheWriterBringsTheReadersMatchedCountToZero)
{
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.readerMatched == 1; }));
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
    EXPECT_TRUE(eventually([&] { return heard.readerMatched == 0; })) << heard.readerMatched;
    EXPECT_EQ(heard.readerMatchedTotal, 1);
    /* A new writer matches again: the old one's record did not linger. */
    DDS_DataWriter *again = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(eventually([&] { return heard.readerMatched == 1 && heard.readerMatchedTotal == 2; }));
}

/* A reader on a content-filtered topic takes only the samples of the participant's writer that pass its filter. */
TEST_F(LocalMatchTest, AFilteredReaderTakesOnlyPassingSamplesOfItsParticipantsWriter)
{
    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(participant, topic);
    ASSERT_NE(filtered, nullptr);
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS, &filtered->description);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    /* Volatile: what is written before the writer has the reader as well goes to nobody. */
    ASSERT_TRUE(eventually([&] { return heard.readerMatched == 1 && heard.writerMatched == 1; }));
    for (const PairSample &s : {PairSample{1, 3}, PairSample{2, 12}, PairSample{3, 10}, PairSample{4, 9},
                                PairSample{5, 40}, PairSample{6, 11}}) {
        ASSERT_EQ(write(w, s.key, s.value), DDS_RETCODE_OK);
    }
    /* One instance per sample: the instances' order is the reader's, so the samples are compared by key. */
    std::map<int32_t, int32_t> taken;
    for (const PairSample &s : takeAll(r, 4)) {
        EXPECT_TRUE(taken.emplace(s.key, s.value).second) << "key " << s.key << " taken twice";
    }
    EXPECT_EQ(taken, (std::map<int32_t, int32_t>{{2, 12}, {3, 10}, {5, 40}, {6, 11}}));
    EXPECT_TRUE(takeAll(r, 1, std::chrono::milliseconds(300)).empty()) << "a refused sample arrived late";
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
}

/*
 * A writer that wrote while no reader filtered filters what it writes once a filtered reader matches, and its
 * plain reader still takes every sample.
 */
TEST_F(LocalMatchTest, AFilteredReaderMatchedAfterTheFirstWritesTakesOnlyPassingSamples)
{
    DDS_DataReader *plain = reader(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(plain, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 1; }));
    ASSERT_EQ(write(w, 1, 3), DDS_RETCODE_OK);
    ASSERT_EQ(takeAll(plain, 1).size(), 1u);

    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(participant, topic);
    ASSERT_NE(filtered, nullptr);
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS, &filtered->description);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 2; }));
    for (const PairSample &s : {PairSample{2, 12}, PairSample{4, 9}, PairSample{5, 40}, PairSample{6, 10}}) {
        ASSERT_EQ(write(w, s.key, s.value), DDS_RETCODE_OK);
    }
    std::map<int32_t, int32_t> taken;
    for (const PairSample &s : takeAll(r, 3)) {
        EXPECT_TRUE(taken.emplace(s.key, s.value).second) << "key " << s.key << " taken twice";
    }
    EXPECT_EQ(taken, (std::map<int32_t, int32_t>{{2, 12}, {5, 40}, {6, 10}}));
    EXPECT_TRUE(takeAll(r, 1, std::chrono::milliseconds(300)).empty()) << "a refused sample arrived late";
    EXPECT_EQ(takeAll(plain, 4).size(), 4u) << "the plain reader lost a sample the filtered one refused";
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, plain), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
}

/*
 * A writer and a reader of one participant, both with a one-second lease of the case's kind: the writer writes once
 * and then stays silent. A manual writer is reported lost on both sides about a lease later, once, and its next write
 * makes it alive to the reader again; an automatic one stays alive while its participant runs.
 */
TEST_F(LocalMatchTest, ASilentWriterLosesItsLivelinessOnBothSidesAfterTheLease)
{
    const struct {
        const char *what;
        DDS_LivelinessQosPolicyKind kind;
        bool lost;
    } cases[] = {{"automatic", DDS_AUTOMATIC_LIVELINESS_QOS, false},
                 {"manual by participant", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, true},
                 {"manual by topic", DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, true}};
    const DDS_Duration_t lease = {1, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LivelinessSeen seen;
        DDS_DataReader *r = livelinessReader(subscriber, c.kind, lease, &seen);
        ASSERT_NE(r, nullptr);
        const auto created = std::chrono::steady_clock::now();
        DDS_DataWriter *w = livelinessWriter(c.kind, lease, &seen);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(eventually([&] { return seen.matched == 1; }));
        ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
        /* Written well within the lease that began with the writer: nothing may be lost before this write's. */
        const bool prompt = std::chrono::steady_clock::now() - created < std::chrono::milliseconds(500);
        EXPECT_EQ(takeAll(r, 1).size(), 1u);
        EXPECT_TRUE(eventually([&] { return seen.alive == 1; })) << "alive " << seen.alive;
        if (c.lost) {
            EXPECT_TRUE(eventually([&] { return seen.lost >= 1 && seen.alive == 0 && seen.notAlive == 1; }))
                << "lost " << seen.lost << ", alive " << seen.alive << ", not alive " << seen.notAlive;
            if (prompt) {
                EXPECT_EQ(seen.lost, 1) << "one write, one loss";
            }
            ASSERT_EQ(write(w, 1, 2), DDS_RETCODE_OK);
            EXPECT_TRUE(eventually([&] { return seen.alive == 1 && seen.notAlive == 0; }))
                << "alive " << seen.alive << ", not alive " << seen.notAlive;
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            EXPECT_EQ(seen.lost, 0);
            EXPECT_EQ(seen.alive, 1);
            EXPECT_EQ(seen.notAlive, 0);
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    }
}

/*
 * One MANUAL_BY_TOPIC writer and two readers of its topic, in one subscriber or in two: each reader's liveliness is
 * its own. When the writer goes silent both readers hear it lost, once each, and its next write makes it alive to
 * both again; the writer loses its liveliness once.
 */
TEST_F(LocalMatchTest, EveryReaderOfASilentWriterHearsItLostAndAliveAgain)
{
    const struct {
        const char *what;
        int secondSubscriber;
    } cases[] = {{"one subscriber", 0}, {"two subscribers", 1}};
    const DDS_Duration_t lease = {1, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LivelinessSeen seen[2];
        LivelinessSeen heardByWriter;
        DDS_Subscriber *owners[2] = {subscribers[0], subscribers[c.secondSubscriber]};
        DDS_DataReader *readers[2] = {};
        for (int i = 0; i < 2; ++i) {
            readers[i] = livelinessReader(owners[i], DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, lease, &seen[i]);
            ASSERT_NE(readers[i], nullptr);
        }
        const auto created = std::chrono::steady_clock::now();
        DDS_DataWriter *w = livelinessWriter(DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, lease, &heardByWriter);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(eventually([&] { return heardByWriter.matched == 2; })) << "matched " << heardByWriter.matched;
        ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
        /* Written well within the lease that began with the writer: nothing may be lost before this write's. */
        const bool prompt = std::chrono::steady_clock::now() - created < std::chrono::milliseconds(500);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(takeAll(readers[i], 1).size(), 1u);
            EXPECT_TRUE(eventually([&] { return seen[i].alive == 1; })) << "alive " << seen[i].alive;
        }
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(eventually([&] { return seen[i].alive == 0 && seen[i].notAlive == 1; }))
                << "alive " << seen[i].alive << ", not alive " << seen[i].notAlive;
        }
        EXPECT_TRUE(eventually([&] { return heardByWriter.lost >= 1; }));
        if (prompt) {
            EXPECT_EQ(heardByWriter.lost, 1) << "one write, one loss";
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(seen[i].losses, 1) << "reader " << i << ": one loss heard once";
            }
        }
        ASSERT_EQ(write(w, 1, 2), DDS_RETCODE_OK);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(eventually([&] { return seen[i].alive == 1 && seen[i].notAlive == 0; }))
                << "alive " << seen[i].alive << ", not alive " << seen[i].notAlive;
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(owners[i], readers[i]), DDS_RETCODE_OK);
        }
    }
}

} // namespace

namespace {

/*
 * Endpoints without listeners of their own report to their groups: the publisher's and the subscriber's listeners
 * hear the match and the incompatible QoS, each with the endpoint concerned.
 */
TEST_F(LocalMatchTest, GroupListenersHearTheStatusesOfEndpointsWithoutListeners)
{
    struct GroupHeard {
        std::atomic<int> writerMatched{0};
        std::atomic<int> readerMatched{0};
        std::atomic<int> offeredIncompatible{0};
        std::atomic<int> requestedIncompatible{0};
        std::atomic<DDS_DataWriter *> writer{nullptr};
        std::atomic<DDS_DataReader *> reader{nullptr};
    } seen;
    DDS_PublisherListener publisherListener;
    memset(&publisherListener, 0, sizeof(publisherListener));
    publisherListener.as_datawriterlistener.listener_data = &seen;
    publisherListener.as_datawriterlistener.on_publication_matched = [](void *data, DDS_DataWriter *w,
                                                                        const DDS_PublicationMatchedStatus *s) {
        static_cast<GroupHeard *>(data)->writer = w;
        static_cast<GroupHeard *>(data)->writerMatched = s->current_count;
    };
    publisherListener.as_datawriterlistener.on_offered_incompatible_qos =
        [](void *data, DDS_DataWriter *w, const DDS_OfferedIncompatibleQosStatus *s) {
            static_cast<GroupHeard *>(data)->writer = w;
            static_cast<GroupHeard *>(data)->offeredIncompatible = s->total_count;
        };
    DDS_SubscriberListener subscriberListener;
    memset(&subscriberListener, 0, sizeof(subscriberListener));
    subscriberListener.as_datareaderlistener.listener_data = &seen;
    subscriberListener.as_datareaderlistener.on_subscription_matched = [](void *data, DDS_DataReader *r,
                                                                          const DDS_SubscriptionMatchedStatus *s) {
        static_cast<GroupHeard *>(data)->reader = r;
        static_cast<GroupHeard *>(data)->readerMatched = s->current_count;
    };
    subscriberListener.as_datareaderlistener.on_requested_incompatible_qos =
        [](void *data, DDS_DataReader *r, const DDS_RequestedIncompatibleQosStatus *s) {
            static_cast<GroupHeard *>(data)->reader = r;
            static_cast<GroupHeard *>(data)->requestedIncompatible = s->total_count;
        };
    DDS_Publisher *listenedPublisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, &publisherListener,
                                               DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS);
    ASSERT_NE(listenedPublisher, nullptr);
    DDS_Subscriber *listenedSubscriber = DDS_DomainParticipant_create_subscriber(
        participant, &DDS_SUBSCRIBER_QOS_DEFAULT, &subscriberListener,
        DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS);
    ASSERT_NE(listenedSubscriber, nullptr);

    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(listenedSubscriber, &readerQos, "Keyed"),
              DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *r =
        DDS_Subscriber_create_datareader(listenedSubscriber, &topic->description, &readerQos, nullptr, 0);
    ASSERT_NE(r, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(listenedPublisher, &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(listenedPublisher, topic, &writerQos, nullptr, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return seen.writerMatched == 1 && seen.readerMatched == 1; }))
        << "writer " << seen.writerMatched << ", reader " << seen.readerMatched;
    EXPECT_EQ(seen.writer.load(), w);
    EXPECT_EQ(seen.reader.load(), r);

    /* A best-effort writer offers less than the reader asks. */
    writerQos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *weak = DDS_Publisher_create_datawriter(listenedPublisher, topic, &writerQos, nullptr, 0);
    ASSERT_NE(weak, nullptr);
    EXPECT_TRUE(eventually([&] { return seen.offeredIncompatible >= 1 && seen.requestedIncompatible >= 1; }))
        << "offered " << seen.offeredIncompatible << ", requested " << seen.requestedIncompatible;
    EXPECT_EQ(seen.writer.load(), weak);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_DataReaderQos_finalize(&readerQos);

    EXPECT_EQ(DDS_Publisher_delete_contained_entities(listenedPublisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(listenedSubscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, listenedPublisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, listenedSubscriber), DDS_RETCODE_OK);
}

} // namespace

namespace {

/*
 * A sample written with an identity of its own and a related one (as a reply is) reaches the participant's reader
 * with both: the identity as the original writer and sequence number, the related one as the related original.
 */
TEST_F(LocalMatchTest, AWrittenIdentityAndItsRelatedIdentityReachTheReader)
{
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.readerMatched == 1 && heard.writerMatched == 1; }));

    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const DDS_GUID_t original = {{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 2}};
    const DDS_GUID_t related = {{0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 4, 7}};
    params.identity.writer_guid = original;
    params.identity.sequence_number = {0, 5};
    params.related_sample_identity.writer_guid = related;
    params.related_sample_identity.sequence_number = {0, 9};
    PairSample sample = {3, 30};
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &sample, &params), DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);

    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 4));
    PairSample copies[4];
    DDS_Long count = 0;
    ASSERT_TRUE(eventually([&] {
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
            r, &isLoan, &received, &count, &infos, 0, 4, DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE);
        return result == DDS_RETCODE_OK && count > 0;
    }));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(copies[0].value, 30);
    const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, 0);
    EXPECT_EQ(info->original_virtual_writer_guid.prefix.hostId, 1u);
    EXPECT_EQ(info->original_virtual_writer_guid.prefix.appId, 2u);
    EXPECT_EQ(info->original_virtual_writer_guid.prefix.instanceId, 3u);
    EXPECT_EQ(info->original_virtual_writer_guid.objectId, 0x102u);
    EXPECT_EQ(info->original_virtual_sequence_number.low, 5u);
    EXPECT_EQ(info->related_original_virtual_writer_guid.prefix.hostId, 7u);
    EXPECT_EQ(info->related_original_virtual_writer_guid.objectId, 0x407u);
    EXPECT_EQ(info->related_original_virtual_sequence_number.low, 9u);
    DDS_SampleInfoSeq_finalize(&infos);
}

} // namespace

namespace {

/*
 * Without listeners, what happened stays in the entities' changed statuses: the match on the reader and on the
 * writer, the data on the reader and on its subscriber.
 */
TEST_F(LocalMatchTest, StatusChangesShowTheMatchAndTheDataOfAReaderWithoutListeners)
{
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &readerQos, "Keyed"), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber, &topic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &writerQos, "Keyed"), DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS, 0u);
    ASSERT_TRUE(eventually([&] {
        return (DDS_Entity_get_status_changes(&r->entity) & DDS_SUBSCRIPTION_MATCHED_STATUS) != 0 &&
               (DDS_Entity_get_status_changes(&w->entity) & DDS_PUBLICATION_MATCHED_STATUS) != 0;
    })) << std::hex
        << DDS_Entity_get_status_changes(&r->entity) << " " << DDS_Entity_get_status_changes(&w->entity);

    ASSERT_EQ(write(w, 1, 10), DDS_RETCODE_OK);
    EXPECT_TRUE(eventually([&] {
        return (DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS) != 0 &&
               (DDS_Entity_get_status_changes(&subscriber->entity) & DDS_DATA_ON_READERS_STATUS) != 0;
    })) << std::hex
        << DDS_Entity_get_status_changes(&r->entity) << " " << DDS_Entity_get_status_changes(&subscriber->entity);
    EXPECT_EQ(DDS_Entity_get_status_changes(&participant->entity) & DDS_DATA_AVAILABLE_STATUS, 0u);
    EXPECT_EQ(takeAll(r, 1).size(), 1u);
}

} // namespace

namespace {

/*
 * What an entity's status changes and its status condition show of new data while the condition leaves every status
 * out, then takes in that one: the data is pending all the same, and taking its status into the condition triggers
 * it. For the reader its data available, for its subscriber data on readers.
 */
TEST_F(LocalMatchTest, DataPendingWhileItsStatusIsLeftOutOfTheConditionShowsAndTriggersOnceTakenIn)
{
    struct Case {
        const char *entity;
        bool subscriberSide;
        DDS_StatusMask bit;
    };
    const Case cases[] = {{"reader", false, DDS_DATA_AVAILABLE_STATUS},
                          {"subscriber", true, DDS_DATA_ON_READERS_STATUS}};
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    int32_t key = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS, nullptr, nullptr, 0);
        ASSERT_NE(r, nullptr);
        DDS_Entity *entity = c.subscriberSide ? &subscriber->entity : &r->entity;
        PRESCondition *condition = entity->status_condition.parent.presentation_condition;
        const PRESStatusCondition *status = reinterpret_cast<const PRESStatusCondition *>(condition);
        ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&entity->status_condition, 0, DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
        ASSERT_TRUE(eventually([&] { return heard.writerMatched == 1; }));
        ASSERT_EQ(write(w, ++key, 10), DDS_RETCODE_OK);
        ASSERT_TRUE(eventually([&] { return (DDS_Entity_get_status_changes(entity) & c.bit) != 0; }));

        EXPECT_NE(DDS_Entity_get_status_changes(entity) & c.bit, 0u) << "pending while left out of the condition";
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0);
        ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&entity->status_condition, c.bit, DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 1) << "taken back in while pending";
        EXPECT_EQ(__atomic_load_n(&status->activeStatuses, __ATOMIC_RELAXED),
                  DDS_StatusMask_to_presentation_maskI(c.bit));

        EXPECT_EQ(takeAll(r, 1).size(), 1u);
        EXPECT_EQ(DDS_Entity_get_status_changes(entity) & c.bit, 0u) << "a take resets it";
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
        ASSERT_TRUE(eventually([&] { return heard.writerMatched == 0; }));
    }
}

} // namespace

namespace {

/* Who is told of new data: the callback and the entity it was given. */
enum DataCallee {
    kNoCallee,
    kReaderDataAvailable,
    kSubscriberDataAvailable,
    kSubscriberDataOnReaders,
    kParticipantDataAvailable,
    kParticipantDataOnReaders
};
const char *const kDataCalleeNames[] = {"nobody",
                                        "reader's on_data_available",
                                        "subscriber's on_data_available",
                                        "subscriber's on_data_on_readers",
                                        "participant's on_data_available",
                                        "participant's on_data_on_readers"};

struct DataListenersCase {
    const char *name;
    DDS_StatusMask reader, subscriber, participant; /* each listener's mask */
    DataCallee callee;
    bool readerPending, subscriberPending; /* data available and data on readers afterwards */
};

struct DataHeard {
    std::atomic<int> calls[6] = {};
    std::atomic<void *> entity[6] = {};
};
DataHeard g_dataHeard;

template <DataCallee callee>
void heardDataAvailable(void *, DDS_DataReader *reader)
{
    g_dataHeard.entity[callee] = reader;
    ++g_dataHeard.calls[callee];
}
template <DataCallee callee>
void heardDataOnReaders(void *, DDS_Subscriber *subscriber)
{
    g_dataHeard.entity[callee] = subscriber;
    ++g_dataHeard.calls[callee];
}

/*
 * New data goes to the listener nearest the reader that asks for it, data on readers before data available: the
 * subscriber's, else the participant's data on readers, and only without either the reader's, its subscriber's or
 * its participant's data available. Data on readers leaves the reader's data available pending; nobody told leaves
 * both pending.
 */
class LocalMatchDataListeners : public LocalMatchTest, public ::testing::WithParamInterface<DataListenersCase> {
protected:
    void SetUp() override
    {
        memset((void *)&participantCallbacks, 0, sizeof(participantCallbacks));
        participantCallbacks.as_subscriberlistener.as_datareaderlistener.on_data_available =
            heardDataAvailable<kParticipantDataAvailable>;
        participantCallbacks.as_subscriberlistener.on_data_on_readers = heardDataOnReaders<kParticipantDataOnReaders>;
        participantListener = &participantCallbacks;
        participantMask = GetParam().participant;
        for (int i = 0; i < 6; ++i) {
            g_dataHeard.calls[i] = 0;
            g_dataHeard.entity[i] = nullptr;
        }
        LocalMatchTest::SetUp();
    }
    DDS_DomainParticipantListener participantCallbacks;
};

TEST_P(LocalMatchDataListeners, NewDataReachesTheNearestListenerAskingForIt)
{
    const DataListenersCase &c = GetParam();
    DDS_SubscriberListener subscriberCallbacks;
    memset(&subscriberCallbacks, 0, sizeof(subscriberCallbacks));
    subscriberCallbacks.as_datareaderlistener.on_data_available = heardDataAvailable<kSubscriberDataAvailable>;
    subscriberCallbacks.on_data_on_readers = heardDataOnReaders<kSubscriberDataOnReaders>;
    DDS_Subscriber *listened = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                       &subscriberCallbacks, c.subscriber);
    ASSERT_NE(listened, nullptr);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(listened, &qos, "Keyed"), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReaderListener readerCallbacks;
    memset(&readerCallbacks, 0, sizeof(readerCallbacks));
    readerCallbacks.on_data_available = heardDataAvailable<kReaderDataAvailable>;
    DDS_DataReader *r =
        DDS_Subscriber_create_datareader(listened, &topic->description, &qos, &readerCallbacks, c.reader);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(r, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 1; }));

    ASSERT_EQ(write(w, 1, 10), DDS_RETCODE_OK);
    auto told = [&] {
        int calls = 0;
        for (const std::atomic<int> &each : g_dataHeard.calls)
            calls += each;
        return calls;
    };
    const DDS_StatusMask pending = DDS_DATA_AVAILABLE_STATUS;
    ASSERT_TRUE(eventually([&] { return told() > 0 || (DDS_Entity_get_status_changes(&r->entity) & pending) != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); /* a second call would come meanwhile */
    for (int callee = kReaderDataAvailable; callee <= kParticipantDataOnReaders; ++callee) {
        EXPECT_EQ(g_dataHeard.calls[callee], callee == c.callee ? 1 : 0) << kDataCalleeNames[callee];
    }
    if (c.callee != kNoCallee) {
        const bool onReaders = c.callee == kSubscriberDataOnReaders || c.callee == kParticipantDataOnReaders;
        EXPECT_EQ(g_dataHeard.entity[c.callee], onReaders ? static_cast<void *>(listened) : static_cast<void *>(r));
    }
    EXPECT_EQ((DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS) != 0, c.readerPending);
    EXPECT_EQ((DDS_Entity_get_status_changes(&listened->entity) & DDS_DATA_ON_READERS_STATUS) != 0,
              c.subscriberPending);
    EXPECT_EQ(takeAll(r, 1).size(), 1u);
    EXPECT_EQ(DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS, 0u);
    EXPECT_EQ(DDS_Entity_get_status_changes(&listened->entity) & DDS_DATA_ON_READERS_STATUS, 0u);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(listened), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, listened), DDS_RETCODE_OK);
}

constexpr DDS_StatusMask kDA = DDS_DATA_AVAILABLE_STATUS;
constexpr DDS_StatusMask kDoR = DDS_DATA_ON_READERS_STATUS;

INSTANTIATE_TEST_SUITE_P(
    Levels, LocalMatchDataListeners,
    ::testing::Values(
        DataListenersCase{"Nobody", 0, 0, 0, kNoCallee, true, true},
        DataListenersCase{"Reader", kDA, 0, 0, kReaderDataAvailable, false, false},
        DataListenersCase{"Subscriber", 0, kDA, 0, kSubscriberDataAvailable, false, false},
        DataListenersCase{"Participant", 0, 0, kDA, kParticipantDataAvailable, false, false},
        DataListenersCase{"ReaderBeforeOuterLevels", kDA, kDA, kDA, kReaderDataAvailable, false, false},
        DataListenersCase{"SubscriberBeforeParticipant", 0, kDA, kDA, kSubscriberDataAvailable, false, false},
        DataListenersCase{"SubscriberOnReaders", kDA, kDoR | kDA, kDoR | kDA, kSubscriberDataOnReaders, true, false},
        DataListenersCase{"ParticipantOnReaders", kDA, kDA, kDoR, kParticipantDataOnReaders, true, false}),
    [](const ::testing::TestParamInfo<DataListenersCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

/* The last liveliness change a reader heard, whole, and the changes it heard summed. */
struct LivelinessHeard {
    std::mutex mutex;
    DDS_LivelinessChangedStatus last = {};
    DDS_Long aliveChanges = 0; /* the sums of every change heard */
    DDS_Long notAliveChanges = 0;
    DDS_LivelinessChangedStatus now()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return last;
    }
    /* The changes summed since the last call, and the counts now: each change adds up to its count's move. */
    void expectChangesMatchCounts(const DDS_LivelinessChangedStatus &before)
    {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_EQ(aliveChanges, last.alive_count - before.alive_count);
        EXPECT_EQ(notAliveChanges, last.not_alive_count - before.not_alive_count);
        aliveChanges = 0;
        notAliveChanges = 0;
    }
};

void heardLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    LivelinessHeard *heard = static_cast<LivelinessHeard *>(data);
    std::lock_guard<std::mutex> hold(heard->mutex);
    heard->last = *status;
    heard->aliveChanges += status->alive_count_change;
    heard->notAliveChanges += status->not_alive_count_change;
}

/*
 * A writer deleted while alive or after it lost its liveliness leaves the reader with neither count, every change the
 * reader heard on the way adding up to the counts' moves, and the last change names the writer that went.
 */
TEST_F(LocalMatchTest, AWriterDeletedAliveOrNotAliveLeavesTheReaderWithNeitherCount)
{
    const struct {
        const char *what;
        bool silentFirst;
    } cases[] = {{"alive", false}, {"not alive", true}};
    const DDS_Duration_t lease = {0, 300000000u};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LivelinessHeard heardByReader;
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos, "Keyed"), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
        qos.liveliness.lease_duration = lease;
        DDS_DataReaderListener listener;
        memset(&listener, 0, sizeof(listener));
        listener.listener_data = &heardByReader;
        listener.on_liveliness_changed = heardLivelinessChanged;
        DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                             DDS_LIVELINESS_CHANGED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(r, nullptr);
        LivelinessSeen heardByWriter;
        DDS_DataWriter *w = livelinessWriter(DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, lease, &heardByWriter);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(eventually([&] { return heardByWriter.matched == 1; }));
        ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
        ASSERT_TRUE(eventually([&] { return heardByReader.now().alive_count == 1; }));
        if (c.silentFirst) {
            ASSERT_TRUE(eventually([&] { return heardByReader.now().not_alive_count == 1; }));
        } else {
            /* Kept alive by writes well within its lease until it goes. */
            ASSERT_EQ(write(w, 1, 2), DDS_RETCODE_OK);
        }
        const DDS_LivelinessChangedStatus before = heardByReader.now();
        heardByReader.expectChangesMatchCounts(DDS_LivelinessChangedStatus{});
        EXPECT_EQ(before.alive_count, c.silentFirst ? 0 : 1);
        EXPECT_EQ(before.not_alive_count, c.silentFirst ? 1 : 0);
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(&w->entity);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
        ASSERT_TRUE(eventually([&] {
            const DDS_LivelinessChangedStatus s = heardByReader.now();
            return s.alive_count == 0 && s.not_alive_count == 0;
        }));
        const DDS_LivelinessChangedStatus after = heardByReader.now();
        heardByReader.expectChangesMatchCounts(before);
        EXPECT_EQ(memcmp(after.last_publication_handle.value, handle.value, sizeof(handle.value)), 0)
            << "the change names the writer that went";
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, r), DDS_RETCODE_OK);
    }
}

} // namespace

namespace {

enum DeadlineLevel { kDeadlineEndpoint, kDeadlineGroup, kDeadlineParticipant, kDeadlineNobody };
const char *const kDeadlineLevelNames[] = {"Endpoint", "Group", "Participant", "Nobody"};

/* What the deadline callbacks of each level heard: [writer 0 / reader 1][level]. */
struct DeadlineHeard {
    std::mutex mutex;
    int calls[2][3] = {};
    DDS_Long firstTotal[2] = {};
    DDS_Long firstChange[2] = {};
    void note(int side, int level, DDS_Long total, DDS_Long change)
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (calls[side][0] + calls[side][1] + calls[side][2] == 0) {
            firstTotal[side] = total;
            firstChange[side] = change;
        }
        ++calls[side][level];
    }
};
DeadlineHeard g_deadlineHeard;

template <int level>
void heardOfferedDeadline(void *, DDS_DataWriter *, const DDS_OfferedDeadlineMissedStatus *s)
{
    g_deadlineHeard.note(0, level, s->total_count, s->total_count_change);
}
template <int level>
void heardRequestedDeadline(void *, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *s)
{
    g_deadlineHeard.note(1, level, s->total_count, s->total_count_change);
}
DeadlineHeard g_livelinessLostHeard;
template <int level>
void heardLivelinessLost(void *, DDS_DataWriter *, const DDS_LivelinessLostStatus *s)
{
    g_livelinessLostHeard.note(0, level, s->total_count, s->total_count_change);
}

/*
 * A missed deadline or a lost liveliness goes to the writer's or reader's listener, else its group's, else its
 * participant's, each told the change it takes; taken, it is neither among the endpoint's status changes nor raised
 * on its condition. Taken by nobody, both show it.
 */
class LocalMatchTimedStatusListeners : public LocalMatchTest, public ::testing::WithParamInterface<DeadlineLevel> {
protected:
    void SetUp() override
    {
        memset((void *)&participantCallbacks, 0, sizeof(participantCallbacks));
        participantCallbacks.as_publisherlistener.as_datawriterlistener.on_offered_deadline_missed =
            heardOfferedDeadline<kDeadlineParticipant>;
        participantCallbacks.as_subscriberlistener.as_datareaderlistener.on_requested_deadline_missed =
            heardRequestedDeadline<kDeadlineParticipant>;
        participantCallbacks.as_publisherlistener.as_datawriterlistener.on_liveliness_lost =
            heardLivelinessLost<kDeadlineParticipant>;
        participantListener = &participantCallbacks;
        participantMask =
            GetParam() <= kDeadlineParticipant
                ? DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_REQUESTED_DEADLINE_MISSED_STATUS | DDS_LIVELINESS_LOST_STATUS
                : 0;
        for (DeadlineHeard *each : {&g_deadlineHeard, &g_livelinessLostHeard}) {
            std::lock_guard<std::mutex> hold(each->mutex);
            memset(each->calls, 0, sizeof(each->calls));
        }
        LocalMatchTest::SetUp();
    }
    DDS_DomainParticipantListener participantCallbacks;
};

TEST_P(LocalMatchTimedStatusListeners, AMissedDeadlineReachesTheNearestListenerAskingForIt)
{
    const DeadlineLevel level = GetParam();
    const DDS_StatusMask offered = DDS_OFFERED_DEADLINE_MISSED_STATUS;
    const DDS_StatusMask requested = DDS_REQUESTED_DEADLINE_MISSED_STATUS;
    DDS_PublisherListener publisherCallbacks;
    memset(&publisherCallbacks, 0, sizeof(publisherCallbacks));
    publisherCallbacks.as_datawriterlistener.on_offered_deadline_missed = heardOfferedDeadline<kDeadlineGroup>;
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(
        participant, &DDS_PUBLISHER_QOS_DEFAULT, &publisherCallbacks, level <= kDeadlineGroup ? offered : 0);
    DDS_SubscriberListener subscriberCallbacks;
    memset(&subscriberCallbacks, 0, sizeof(subscriberCallbacks));
    subscriberCallbacks.as_datareaderlistener.on_requested_deadline_missed = heardRequestedDeadline<kDeadlineGroup>;
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(
        participant, &DDS_SUBSCRIBER_QOS_DEFAULT, &subscriberCallbacks, level <= kDeadlineGroup ? requested : 0);
    ASSERT_NE(pub, nullptr);
    ASSERT_NE(sub, nullptr);
    const DDS_Duration_t period = {0, 100000000u};
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(pub, &writerQos, "Keyed"), DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.deadline.period = period;
    DDS_DataWriterListener writerCallbacks;
    memset(&writerCallbacks, 0, sizeof(writerCallbacks));
    writerCallbacks.listener_data = &heard;
    writerCallbacks.on_offered_deadline_missed = heardOfferedDeadline<kDeadlineEndpoint>;
    writerCallbacks.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s) {
        static_cast<Heard *>(data)->writerMatched = s->current_count;
    };
    DDS_DataWriter *w =
        DDS_Publisher_create_datawriter(pub, topic, &writerQos, &writerCallbacks,
                                        DDS_PUBLICATION_MATCHED_STATUS | (level == kDeadlineEndpoint ? offered : 0));
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(sub, &readerQos, "Keyed"), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.deadline.period = period;
    DDS_DataReaderListener readerCallbacks;
    memset(&readerCallbacks, 0, sizeof(readerCallbacks));
    readerCallbacks.on_requested_deadline_missed = heardRequestedDeadline<kDeadlineEndpoint>;
    DDS_DataReader *r = DDS_Subscriber_create_datareader(sub, &topic->description, &readerQos, &readerCallbacks,
                                                         level == kDeadlineEndpoint ? requested : 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(r, nullptr);
    DDS_Entity *const entities[2] = {&w->entity, &r->entity};
    const DDS_StatusMask bits[2] = {offered, requested};
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(
            DDS_StatusCondition_set_enabled_statuses(&entities[side]->status_condition, bits[side], DDS_BOOLEAN_TRUE),
            DDS_RETCODE_OK);
    }
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 1; }));
    ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
    EXPECT_EQ(takeAll(r, 1).size(), 1u);
    const auto missed = [&](int side) {
        if (level == kDeadlineNobody)
            return (DDS_Entity_get_status_changes(entities[side]) & bits[side]) != 0;
        std::lock_guard<std::mutex> hold(g_deadlineHeard.mutex);
        return g_deadlineHeard.calls[side][level] > 0;
    };
    ASSERT_TRUE(eventually([&] { return missed(0) && missed(1); }));
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "writer" : "reader");
        {
            std::lock_guard<std::mutex> hold(g_deadlineHeard.mutex);
            for (int each = 0; each < 3; ++each)
                EXPECT_EQ(g_deadlineHeard.calls[side][each] > 0, each == level) << kDeadlineLevelNames[each];
            if (level != kDeadlineNobody) {
                EXPECT_GE(g_deadlineHeard.firstTotal[side], 1);
                EXPECT_EQ(g_deadlineHeard.firstChange[side], g_deadlineHeard.firstTotal[side])
                    << "the first call is told of every miss";
            }
        }
        const PRESCondition *condition = entities[side]->status_condition.parent.presentation_condition;
        const bool kept = level == kDeadlineNobody;
        EXPECT_EQ((DDS_Entity_get_status_changes(entities[side]) & bits[side]) != 0, kept);
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), kept ? 1 : 0);
    }
    EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, r), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(pub, w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, sub), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, pub), DDS_RETCODE_OK);
}

/* A writer that stays silent past its lease loses its liveliness to the same listeners, by the same rule. */
TEST_P(LocalMatchTimedStatusListeners, ALostLivelinessReachesTheNearestListenerAskingForIt)
{
    const DeadlineLevel level = GetParam();
    const DDS_StatusMask lost = DDS_LIVELINESS_LOST_STATUS;
    DDS_PublisherListener publisherCallbacks;
    memset(&publisherCallbacks, 0, sizeof(publisherCallbacks));
    publisherCallbacks.as_datawriterlistener.on_liveliness_lost = heardLivelinessLost<kDeadlineGroup>;
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(
        participant, &DDS_PUBLISHER_QOS_DEFAULT, &publisherCallbacks, level <= kDeadlineGroup ? lost : 0);
    ASSERT_NE(pub, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(pub, &writerQos, "Keyed"), DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    writerQos.liveliness.lease_duration = {0, 200000000u};
    DDS_DataWriterListener writerCallbacks;
    memset(&writerCallbacks, 0, sizeof(writerCallbacks));
    writerCallbacks.on_liveliness_lost = heardLivelinessLost<kDeadlineEndpoint>;
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(pub, topic, &writerQos, &writerCallbacks,
                                                        level == kDeadlineEndpoint ? lost : 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&w->entity.status_condition, lost, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(write(w, 1, 1), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually([&] {
        if (level == kDeadlineNobody)
            return (DDS_Entity_get_status_changes(&w->entity) & lost) != 0;
        std::lock_guard<std::mutex> hold(g_livelinessLostHeard.mutex);
        return g_livelinessLostHeard.calls[0][level] > 0;
    }));
    {
        std::lock_guard<std::mutex> hold(g_livelinessLostHeard.mutex);
        for (int each = 0; each < 3; ++each)
            EXPECT_EQ(g_livelinessLostHeard.calls[0][each] > 0, each == level) << kDeadlineLevelNames[each];
        if (level != kDeadlineNobody) {
            EXPECT_EQ(g_livelinessLostHeard.firstTotal[0], 1);
            EXPECT_EQ(g_livelinessLostHeard.firstChange[0], 1);
        }
    }
    const bool kept = level == kDeadlineNobody;
    EXPECT_EQ((DDS_Entity_get_status_changes(&w->entity) & lost) != 0, kept);
    EXPECT_EQ(
        __atomic_load_n(&w->entity.status_condition.parent.presentation_condition->triggerValue, __ATOMIC_RELAXED),
        kept ? 1 : 0);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(pub, w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, pub), DDS_RETCODE_OK);
}

INSTANTIATE_TEST_SUITE_P(Levels, LocalMatchTimedStatusListeners,
                         ::testing::Values(kDeadlineEndpoint, kDeadlineGroup, kDeadlineParticipant, kDeadlineNobody),
                         [](const ::testing::TestParamInfo<DeadlineLevel> &info) {
                             return std::string(kDeadlineLevelNames[info.param]);
                         });

} // namespace

namespace {

/* The sample state of a sample the reader already read. */
constexpr DDS_Long kReadSampleState = 1;

/* A read or take that finds nothing in the states asked for still takes the data-available statuses. */
TEST_F(LocalMatchTest, AReadFindingNothingStillTakesTheDataStatuses)
{
    const struct {
        const char *what;
        bool take;
    } cases[] = {{"read", false}, {"take", true}};
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    DDS_DataReader *r = reader(DDS_RELIABLE_RELIABILITY_QOS, nullptr, nullptr, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 1; }));
    PRESCondition *condition = r->entity.status_condition.parent.presentation_condition;
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&r->entity.status_condition, DDS_DATA_AVAILABLE_STATUS,
                                                       DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    int32_t key = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(write(w, ++key, 10), DDS_RETCODE_OK);
        ASSERT_TRUE(eventually([&] {
            return (DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS) != 0 &&
                   (DDS_Entity_get_status_changes(&subscriber->entity) & DDS_DATA_ON_READERS_STATUS) != 0;
        }));
        ASSERT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 1);
        PairSample copies[100];
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 100));
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        /* Only read samples are asked for: the new one is not read. */
        EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(r, &isLoan, &received, &count, &infos, 0, 100, DDS_BOOLEAN_TRUE,
                                                       copies, sizeof(PairSample), -1, kReadSampleState,
                                                       DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                       c.take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_NO_DATA);
        DDS_SampleInfoSeq_finalize(&infos);
        EXPECT_EQ(DDS_Entity_get_status_changes(&r->entity) & DDS_DATA_AVAILABLE_STATUS, 0u);
        EXPECT_EQ(DDS_Entity_get_status_changes(&subscriber->entity) & DDS_DATA_ON_READERS_STATUS, 0u);
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0);
        EXPECT_EQ(takeAll(r, 1).size(), 1u);
    }
}

} // namespace

namespace {

/*
 * A listener of one subscriber's reader relays every sample on a writer whose only reader is of the other
 * subscriber, without a listener: that reader's status condition is triggered from inside the first one's
 * callback, and each relayed sample reaches it; its data taken, the condition falls again.
 */
TEST_F(LocalMatchTest, ARelayingListenerTriggersTheConditionOfAReaderOfAnotherSubscriber)
{
    DDS_Topic *relayedTopic =
        DDS_DomainParticipant_create_topic(participant, "Relayed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(relayedTopic, nullptr);
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[1], &writerQos, "Relayed"),
              DDS_RETCODE_OK);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriterListener relayListener;
    memset(&relayListener, 0, sizeof(relayListener));
    relayListener.listener_data = &relay;
    relayListener.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s) {
        static_cast<LocalRelay *>(data)->matched = s->current_count;
    };
    relay.to = DDS_Publisher_create_datawriter(publishers[1], relayedTopic, &writerQos, &relayListener,
                                               DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(relay.to, nullptr);

    DDS_DataReaderListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.listener_data = &relay;
    listener.on_data_available = [](void *data, DDS_DataReader *reader) {
        LocalRelay *self = static_cast<LocalRelay *>(data);
        PairSample copies[100];
        DDS_Long count = 0;
        const DDS_ReturnCode_t result = readOnce(reader, true, copies, &count);
        if (result != DDS_RETCODE_OK && result != DDS_RETCODE_NO_DATA) {
            ++self->failures;
        }
        for (DDS_Long i = 0; result == DDS_RETCODE_OK && i < count; ++i) {
            if (write(self->to, copies[i].key, copies[i].value) != DDS_RETCODE_OK) {
                ++self->failures;
            } else {
                ++self->relayed;
            }
        }
    };
    DDS_DataReader *relaying = reader(DDS_RELIABLE_RELIABILITY_QOS, nullptr, &listener, DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(relaying, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[1], &readerQos, "Relayed"),
              DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *end =
        DDS_Subscriber_create_datareader(subscribers[1], &relayedTopic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(end, nullptr);
    PRESCondition *condition = end->entity.status_condition.parent.presentation_condition;
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&end->entity.status_condition, DDS_DATA_AVAILABLE_STATUS,
                                                       DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    /* Both matches made before the first sample: the relaying writer is volatile, and keeps none for a later one. */
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 1 && relay.matched == 1; }));

    constexpr int kSamples = 5;
    for (int32_t key = 1; key <= kSamples; ++key) {
        ASSERT_EQ(write(w, key, 10 * key), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(eventually([&] { return relay.relayed.load() + relay.failures.load() >= kSamples; }));
    EXPECT_EQ(relay.failures.load(), 0);
    EXPECT_TRUE(eventually([&] { return __atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED) == 1; }))
        << "the relayed data never triggered its reader's condition";
    const std::vector<PairSample> taken = takeAll(end, kSamples);
    ASSERT_EQ(taken.size(), (size_t)kSamples);
    for (int i = 0; i < kSamples; ++i) {
        EXPECT_EQ(taken[i].key, i + 1);
        EXPECT_EQ(taken[i].value, 10 * (i + 1));
    }
    EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], end), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, relaying), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], relay.to), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, relayedTopic), DDS_RETCODE_OK);
}

} // namespace

namespace {

/* A listener that takes a status into another reader's condition, with that reader's lock, and what came of it. */
struct ConditionFromListener {
    DDS_DataReader *other = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
    std::atomic<int> trigger{-1};
};

/*
 * Taking a status into a condition is allowed inside a listener: a reader's data-available callback takes data
 * available into the condition of another reader of its subscriber whose data is pending, which triggers it at once.
 */
TEST_F(LocalMatchTest, AListenerTakingAPendingStatusIntoAnotherReadersConditionTriggersIt)
{
    DDS_DataWriter *w = writer(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(w, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &readerQos, "Keyed"), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    ConditionFromListener seen;
    seen.other = DDS_Subscriber_create_datareader(subscriber, &topic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(seen.other, nullptr);
    PRESCondition *condition = seen.other->entity.status_condition.parent.presentation_condition;
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(&seen.other->entity.status_condition, 0, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);

    DDS_DataReaderListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.listener_data = &seen;
    listener.on_data_available = [](void *data, DDS_DataReader *) {
        ConditionFromListener *self = static_cast<ConditionFromListener *>(data);
        if (self->calls++ != 0) {
            return;
        }
        self->result = DDS_StatusCondition_set_enabled_statuses(&self->other->entity.status_condition,
                                                                DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE);
        self->trigger = __atomic_load_n(
            &self->other->entity.status_condition.parent.presentation_condition->triggerValue, __ATOMIC_RELAXED);
    };
    /* The other reader's data is pending before the listening reader exists. */
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 1; }));
    ASSERT_EQ(write(w, 1, 10), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually(
        [&] { return (DDS_Entity_get_status_changes(&seen.other->entity) & DDS_DATA_AVAILABLE_STATUS) != 0; }));
    EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0);
    DDS_DataReader *listening = reader(DDS_RELIABLE_RELIABILITY_QOS, nullptr, &listener, DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(listening, nullptr);
    ASSERT_TRUE(eventually([&] { return heard.writerMatched == 2; }));
    ASSERT_EQ(write(w, 2, 20), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually([&] { return seen.trigger.load() != -1 || seen.result.load() != -1; }))
        << "the listener never saw the other reader's data";
    EXPECT_EQ(seen.result.load(), DDS_RETCODE_OK);
    EXPECT_EQ(seen.trigger.load(), 1) << "taken in while pending, from inside the listener";
    EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 1);
    EXPECT_EQ(takeAll(seen.other, 2).size(), 2u);
    EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), 0);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, listening), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, seen.other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, w), DDS_RETCODE_OK);
}

} // namespace
