/*
 * Exclusive ownership between two of our participants over UDPv4 loopback:
 * two writers of one participant, of different strengths, write the same
 * instance, and the reader on the other participant takes only the stronger
 * one's samples while that one is alive; the weaker one's samples of an
 * instance the stronger does not write still arrive. When the stronger writer
 * loses its liveliness, the weaker one's next sample is taken; when the
 * stronger writes again, it owns the instance again. On an unkeyed topic the
 * one instance is owned the same way.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Status.h"

namespace {

/* Long enough that the stronger writer's writes of a step keep it alive on a loaded machine. */
const DDS_Duration_t kOwnershipLease = {1, 500000000u};

/* The instance states a sample's information carries. */
const DDS_Long kOwnershipInstanceAlive = 1;
const DDS_Long kOwnershipInstanceDisposed = 2;

/* The reader's matches and the liveliness of the writers it matched. */
struct OwnershipHeard {
    std::atomic<int> matched{0};
    std::atomic<int> alive{0};
    std::atomic<int> notAlive{0};
    std::atomic<int> deadlinesMissed{0};
};

/* The writers and the reader's deadline of one case; the defaults are those of the first test. */
struct OwnershipSetup {
    DDS_Long weakStrength = 10;
    DDS_Long strongStrength = 20;
    DDS_LivelinessQosPolicyKind strongLiveliness = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    DDS_Duration_t readerDeadline = DDS_DURATION_INFINITE;
    bool lossy = false; /* both participants behind the lossy transport */
};

void Ownership_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    static_cast<OwnershipHeard *>(data)->matched = status->current_count;
}

void Ownership_onLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    static_cast<OwnershipHeard *>(data)->alive = status->alive_count;
    static_cast<OwnershipHeard *>(data)->notAlive = status->not_alive_count;
}

void Ownership_onRequestedDeadlineMissed(void *data, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *status)
{
    static_cast<OwnershipHeard *>(data)->deadlinesMissed = status->total_count;
}

class TwoParticipantsOwnership : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override
    {
        deleteAll();
        /* The participants went with the pair: only the transports are left. */
        for (LossyParticipant &each : lossySides) {
            each.participant = nullptr;
            each.destroy(factory);
        }
    }

    /* Both participants behind the lossy transport, each with the topic; A's publisher, B's subscriber. */
    void makeLossy(const char *typeName, DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *))
    {
        const DDS_Long domain = TestDomain_for("TwoParticipantsOwnershipLossy");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (int i = 0; i < 2; ++i) {
            const bool made = lossySides[i].create(factory, domain, 31u + (uint32_t)i);
            participants[i] = lossySides[i].participant;
            ASSERT_TRUE(made);
            ASSERT_EQ(registerType(participants[i], typeName), DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants[i], "OwnershipOctets", typeName,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[i], nullptr);
        }
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
    }

    void makeEndpoints(bool keyedTopic, const OwnershipSetup &setup = {})
    {
        keyed = keyedTopic;
        heard.matched = 0;
        heard.alive = 0;
        heard.notAlive = 0;
        heard.deadlinesMissed = 0;
        writersMatched[0].reset();
        writersMatched[1].reset();
        const char *typeName = keyed ? "DDS::KeyedOctets" : "DDS::Octets";
        const auto registerType =
            keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type;
        if (setup.lossy)
            makeLossy(typeName, registerType);
        else
            makeDiscovering("TwoParticipantsOwnership", "OwnershipOctets", typeName, registerType);
        if (HasFatalFailure())
            return;
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        readerQos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        /* The reader's lease paces its checks of its writers' leases: an infinite one checks but once a minute. */
        readerQos.liveliness.lease_duration = kOwnershipLease;
        readerQos.deadline.period = setup.readerDeadline;
        readerQos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        readerQos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        DDS_DataReaderListener readerListener = {};
        readerListener.listener_data = &heard;
        readerListener.on_subscription_matched = Ownership_onSubscriptionMatched;
        readerListener.on_liveliness_changed = Ownership_onLivelinessChanged;
        readerListener.on_requested_deadline_missed = Ownership_onRequestedDeadlineMissed;
        reader = DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &readerQos, &readerListener,
                                                  DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS |
                                                      DDS_REQUESTED_DEADLINE_MISSED_STATUS);
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(reader, nullptr);
        /* The weaker writer is asserted by its participant; the stronger one only by its own writes. */
        /* Each writer offers the deadline the reader asks for, or matches nothing. */
        weak = makeWriter(0, setup.weakStrength, DDS_AUTOMATIC_LIVELINESS_QOS, kOwnershipLease, setup.readerDeadline);
        ASSERT_NE(weak, nullptr);
        strong = makeWriter(1, setup.strongStrength, setup.strongLiveliness, kOwnershipLease, setup.readerDeadline);
        ASSERT_NE(strong, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return heard.matched == 2 && writersMatched[0].writer == 1 && writersMatched[1].writer == 1; }));
    }

    DDS_DataWriter *makeWriter(int index, DDS_Long strength, DDS_LivelinessQosPolicyKind liveliness,
                               DDS_Duration_t lease, DDS_Duration_t deadline)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        qos.ownership_strength.value = strength;
        qos.liveliness.kind = liveliness;
        qos.liveliness.lease_duration = lease;
        qos.deadline.period = deadline;
        qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &writersMatched[index];
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    void write(DDS_DataWriter *writer, const std::string &key, uint32_t number)
    {
        ASSERT_EQ(keyed ? KeyedOctets_write(writer, key, number) : UnkeyedOctets_write(writer, number), DDS_RETCODE_OK)
            << number;
    }

    /* Takes until the sample numbered until arrived (or the bound passed), then a little longer for late extras. */
    void takeThrough(uint32_t until, std::vector<KeyedOctetsHeld> *took)
    {
        const auto arrived = [&] {
            for (const KeyedOctetsHeld &each : *took) {
                if (each.info.valid_data && each.number == until)
                    return true;
            }
            return false;
        };
        KeyedOctets_eventually([&] {
            if (keyed)
                KeyedOctets_readOrTake(reader, true, took);
            else
                UnkeyedOctets_readOrTake(reader, true, took);
            return arrived();
        });
        KeyedOctets_pause(0.3);
        if (keyed)
            KeyedOctets_readOrTake(reader, true, took);
        else
            UnkeyedOctets_readOrTake(reader, true, took);
        EXPECT_TRUE(arrived()) << "sample " << until << " did not arrive";
    }

    bool keyed = true;
    OwnershipHeard heard;
    MatchedCounts writersMatched[2];
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *weak = nullptr;
    DDS_DataWriter *strong = nullptr;
    LossyParticipant lossySides[2];
};

TEST_F(TwoParticipantsOwnership, TheStrongerAliveWriterOwnsAnInstanceAndTheWeakerTakesOverWhenItIsLost)
{
    for (bool keyedTopic : {true, false}) {
        SCOPED_TRACE(keyedTopic ? "keyed" : "unkeyed");
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(keyedTopic));
        std::vector<KeyedOctetsHeld> took;
        std::map<std::string, std::vector<uint32_t>> expected;
        const std::string shared = keyed ? "shared" : "";

        /* The stronger writer's first sample makes it the owner. */
        ASSERT_NO_FATAL_FAILURE(write(strong, shared, 1));
        expected[shared].push_back(1);
        ASSERT_NO_FATAL_FAILURE(takeThrough(1, &took));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.alive == 2; }));

        /* The weaker writer's samples of the owned instance go nowhere; those of its own instance arrive. */
        ASSERT_NO_FATAL_FAILURE(write(weak, shared, 2));
        if (keyed) {
            ASSERT_NO_FATAL_FAILURE(write(weak, "own", 3));
            expected["own"].push_back(3);
        }
        ASSERT_NO_FATAL_FAILURE(write(strong, shared, 4));
        expected[shared].push_back(4);
        ASSERT_NO_FATAL_FAILURE(takeThrough(4, &took));
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "while the stronger writer owns the instance";

        /* The stronger writer's lease passes without a write: the weaker one's next sample is taken. */
        ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.notAlive == 1; }));
        ASSERT_NO_FATAL_FAILURE(write(weak, shared, 5));
        expected[shared].push_back(5);
        ASSERT_NO_FATAL_FAILURE(takeThrough(5, &took));
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "once the stronger writer was lost";

        /* Alive again by its write, the stronger writer owns the instance again. */
        ASSERT_NO_FATAL_FAILURE(write(strong, shared, 6));
        expected[shared].push_back(6);
        ASSERT_NO_FATAL_FAILURE(takeThrough(6, &took));
        ASSERT_NO_FATAL_FAILURE(write(weak, shared, 7));
        ASSERT_NO_FATAL_FAILURE(write(strong, shared, 8));
        expected[shared].push_back(8);
        ASSERT_NO_FATAL_FAILURE(takeThrough(8, &took));
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "once the stronger writer was back";
        for (const KeyedOctetsHeld &each : took)
            EXPECT_TRUE(each.info.valid_data) << "a change without data of " << each.key;
    }
}

/*
 * The owner of an instance goes or falls silent in several ways; each time the weaker writer's next sample is taken,
 * and an owner that is still there owns the instance again at its next write. Keyed and unkeyed topics alike, and
 * over datagrams lost, sent twice or held back.
 */
TEST_F(TwoParticipantsOwnership, TheWeakerWriterTakesOverFromAnOwnerThatGoesOrFallsSilent)
{
    /* Long enough that the owner's writes of a step keep within it on a loaded machine. */
    const DDS_Duration_t shortDeadline = {1, 500000000u};
    const DDS_Duration_t longDeadline = {30, 0};
    enum class Loss { Deleted, DeadlineMissed, LivelinessLost };
    const struct {
        const char *what;
        Loss loss;
        DDS_LivelinessQosPolicyKind strongLiveliness;
        DDS_Duration_t deadline;
        bool lossy;
        /*
         * Both writers silent past the deadline once matched: an unkeyed reader, whose one instance is there from
         * its enabling, misses its deadline before any sample; a keyed one has no instance to miss it for yet.
         */
        bool silentFirst;
    } cases[] = {
        {"owner deleted", Loss::Deleted, DDS_AUTOMATIC_LIVELINESS_QOS, DDS_DURATION_INFINITE, false, false},
        {"owner deleted, a deadline requested", Loss::Deleted, DDS_AUTOMATIC_LIVELINESS_QOS, longDeadline, false,
         false},
        {"owner missed the deadline", Loss::DeadlineMissed, DDS_AUTOMATIC_LIVELINESS_QOS, shortDeadline, false, false},
        {"owner missed the deadline, deadlines missed before the first sample", Loss::DeadlineMissed,
         DDS_AUTOMATIC_LIVELINESS_QOS, shortDeadline, false, true},
        {"owner lost its liveliness, a deadline requested", Loss::LivelinessLost, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS,
         longDeadline, false, false},
        {"owner lost its liveliness, over lossy datagrams", Loss::LivelinessLost, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS,
         DDS_DURATION_INFINITE, true, false},
        {"owner missed the deadline, over lossy datagrams", Loss::DeadlineMissed, DDS_AUTOMATIC_LIVELINESS_QOS,
         shortDeadline, true, false},
    };
    for (const auto &c : cases) {
        for (bool keyedTopic : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (keyedTopic ? ", keyed" : ", unkeyed"));
            TearDown();
            OwnershipSetup setup;
            setup.strongLiveliness = c.strongLiveliness;
            setup.readerDeadline = c.deadline;
            setup.lossy = c.lossy;
            ASSERT_NO_FATAL_FAILURE(makeEndpoints(keyedTopic, setup));
            std::vector<KeyedOctetsHeld> took;
            std::map<std::string, std::vector<uint32_t>> expected;
            const std::string shared = keyed ? "shared" : "";
            if (c.silentFirst) {
                if (keyed) {
                    KeyedOctets_pause(2.5);
                    EXPECT_EQ(heard.deadlinesMissed, 0) << "a keyed reader missed a deadline before any instance";
                } else {
                    ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.deadlinesMissed >= 1; }));
                }
            }

            ASSERT_NO_FATAL_FAILURE(write(strong, shared, 1));
            expected[shared].push_back(1);
            ASSERT_NO_FATAL_FAILURE(takeThrough(1, &took));
            ASSERT_NO_FATAL_FAILURE(write(weak, shared, 2));
            ASSERT_NO_FATAL_FAILURE(write(strong, shared, 3));
            expected[shared].push_back(3);
            ASSERT_NO_FATAL_FAILURE(takeThrough(3, &took));
            EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "while the stronger writer owns the instance";
            /*
             * The owner's silence counts from its sample 3, taken: a deadline missed before it (an unkeyed reader
             * misses one from its enabling on, while discovery or the first samples take long) left the owner
             * owning again at that sample.
             */
            const int missedBefore = heard.deadlinesMissed;

            switch (c.loss) {
            case Loss::Deleted:
                ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, strong), DDS_RETCODE_OK);
                strong = nullptr;
                ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.matched == 1; }));
                break;
            case Loss::DeadlineMissed:
                ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.deadlinesMissed > missedBefore; }));
                break;
            case Loss::LivelinessLost:
                ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.notAlive == 1; }));
                break;
            }
            ASSERT_NO_FATAL_FAILURE(write(weak, shared, 4));
            expected[shared].push_back(4);
            ASSERT_NO_FATAL_FAILURE(takeThrough(4, &took));
            EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "once the owner went silent";
            if (strong == nullptr)
                continue;

            /* Back by its write, within the deadline: the stronger writer owns the instance again. */
            ASSERT_NO_FATAL_FAILURE(write(strong, shared, 5));
            expected[shared].push_back(5);
            ASSERT_NO_FATAL_FAILURE(takeThrough(5, &took));
            ASSERT_NO_FATAL_FAILURE(write(weak, shared, 6));
            ASSERT_NO_FATAL_FAILURE(write(strong, shared, 7));
            expected[shared].push_back(7);
            ASSERT_NO_FATAL_FAILURE(takeThrough(7, &took));
            EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "once the stronger writer was back";
        }
    }
}

/*
 * Two writers of equal strength: the one of the smaller GUID owns an instance however the two take turns, whether
 * the reader asks for a deadline or not; the other writes only what no one owns yet.
 */
TEST_F(TwoParticipantsOwnership, OfTwoEqualStrengthsTheSmallerGuidOwnsTheInstance)
{
    for (bool withDeadline : {false, true}) {
        SCOPED_TRACE(withDeadline ? "with a deadline" : "without a deadline");
        TearDown();
        OwnershipSetup setup;
        setup.strongStrength = setup.weakStrength;
        setup.strongLiveliness = DDS_AUTOMATIC_LIVELINESS_QOS;
        if (withDeadline)
            setup.readerDeadline = {30, 0};
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(true, setup));
        const DDS_InstanceHandle_t weakHandle = DDS_Entity_get_instance_handle(&weak->entity);
        const DDS_InstanceHandle_t strongHandle = DDS_Entity_get_instance_handle(&strong->entity);
        const int order = memcmp(weakHandle.value, strongHandle.value, sizeof(weakHandle.value));
        ASSERT_NE(order, 0);
        DDS_DataWriter *smaller = order < 0 ? weak : strong;
        DDS_DataWriter *larger = order < 0 ? strong : weak;
        std::vector<KeyedOctetsHeld> took;
        std::map<std::string, std::vector<uint32_t>> expected;

        /* The larger GUID first owns what no one owned; the smaller takes it over at its first sample. */
        ASSERT_NO_FATAL_FAILURE(write(larger, "first-larger", 1));
        expected["first-larger"].push_back(1);
        ASSERT_NO_FATAL_FAILURE(takeThrough(1, &took));
        ASSERT_NO_FATAL_FAILURE(write(smaller, "first-larger", 2));
        expected["first-larger"].push_back(2);
        ASSERT_NO_FATAL_FAILURE(write(larger, "first-larger", 3));
        /* The smaller GUID first keeps it. */
        ASSERT_NO_FATAL_FAILURE(write(smaller, "first-smaller", 4));
        expected["first-smaller"].push_back(4);
        ASSERT_NO_FATAL_FAILURE(write(larger, "first-smaller", 5));
        ASSERT_NO_FATAL_FAILURE(write(smaller, "first-larger", 6));
        expected["first-larger"].push_back(6);
        ASSERT_NO_FATAL_FAILURE(write(smaller, "first-smaller", 7));
        expected["first-smaller"].push_back(7);
        ASSERT_NO_FATAL_FAILURE(takeThrough(7, &took));
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

/*
 * The weaker writer disposes an instance the stronger one owns: the disposal is not the owner's and changes
 * nothing at the reader, whose next sample of the owner continues the instance's generation; the owner's own
 * disposal does dispose it.
 */
TEST_F(TwoParticipantsOwnership, OnlyTheOwnersDisposalDisposesTheInstance)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints(true));
    std::vector<KeyedOctetsHeld> took;
    ASSERT_NO_FATAL_FAILURE(write(strong, "shared", 1));
    ASSERT_NO_FATAL_FAILURE(takeThrough(1, &took));
    ASSERT_EQ(KeyedOctets_dispose(weak, "shared"), DDS_RETCODE_OK);
    ASSERT_NO_FATAL_FAILURE(write(strong, "shared", 2));
    ASSERT_NO_FATAL_FAILURE(takeThrough(2, &took));
    ASSERT_EQ(took.size(), 2u) << "a change of the weaker writer reached the reader";
    EXPECT_EQ(took[1].info.instance_state, kOwnershipInstanceAlive);
    EXPECT_EQ(took[1].info.disposed_generation_count, 0);

    ASSERT_EQ(KeyedOctets_dispose(strong, "shared"), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(reader, true, &took);
        return took.size() >= 3;
    }));
    ASSERT_EQ(took.size(), 3u);
    EXPECT_FALSE(took[2].info.valid_data);
    EXPECT_EQ(took[2].info.instance_state, kOwnershipInstanceDisposed);
}

} // namespace
