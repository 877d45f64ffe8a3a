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

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Status.h"

namespace {

/* Long enough that the stronger writer's writes of a step keep it alive on a loaded machine. */
const DDS_Duration_t kOwnershipLease = {1, 500000000u};

/* The reader's matches and the liveliness of the writers it matched. */
struct OwnershipHeard {
    std::atomic<int> matched{0};
    std::atomic<int> alive{0};
    std::atomic<int> notAlive{0};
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

class TwoParticipantsOwnership : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { deleteAll(); }

    void makeEndpoints(bool keyedTopic)
    {
        keyed = keyedTopic;
        heard.matched = 0;
        heard.alive = 0;
        heard.notAlive = 0;
        writersMatched[0].reset();
        writersMatched[1].reset();
        makeDiscovering("TwoParticipantsOwnership", "OwnershipOctets", keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
        if (HasFatalFailure())
            return;
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        readerQos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        /* The reader's lease paces its checks of its writers' leases: an infinite one checks but once a minute. */
        readerQos.liveliness.lease_duration = kOwnershipLease;
        readerQos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        readerQos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        DDS_DataReaderListener readerListener = {};
        readerListener.listener_data = &heard;
        readerListener.on_subscription_matched = Ownership_onSubscriptionMatched;
        readerListener.on_liveliness_changed = Ownership_onLivelinessChanged;
        reader = DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &readerQos, &readerListener,
                                                  DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(reader, nullptr);
        /* The weaker writer is asserted by its participant; the stronger one only by its own writes. */
        weak = makeWriter(10, DDS_AUTOMATIC_LIVELINESS_QOS, kOwnershipLease);
        ASSERT_NE(weak, nullptr);
        strong = makeWriter(20, DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, kOwnershipLease);
        ASSERT_NE(strong, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return heard.matched == 2 && writersMatched[0].writer == 1 && writersMatched[1].writer == 1; }));
    }

    DDS_DataWriter *makeWriter(DDS_Long strength, DDS_LivelinessQosPolicyKind liveliness, DDS_Duration_t lease)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        qos.ownership_strength.value = strength;
        qos.liveliness.kind = liveliness;
        qos.liveliness.lease_duration = lease;
        qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &writersMatched[strength > 10 ? 1 : 0];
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

} // namespace
