/*
 * Endpoints and groups deleted while a burst of fragmented samples is still being repaired between two lossy
 * participants of ours: the writer's fragments leave from its publisher's thread, a good part of them and of the
 * reader's acknowledgements are lost, and the deletion comes right after the last write, with NACKs outstanding.
 *
 * Each deletion succeeds, the other side sees its match go, and what stays goes on: a writer's later writes on a full
 * keep-all history no longer wait for a reader that is gone, and a new writer of the same publisher matches the
 * reader that stayed and delivers to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/TestDomain.h"
#include "support/Watchdog.h"

namespace {

const char *const kLossyTeardownTopic = "LossyTeardownOctets";
const char *const kLossyTeardownType = "DDS::KeyedOctets";
/* Five fragments and a part of a sixth over 1400-octet datagrams. */
const DDS_Long kLossyTeardownLength = 5000;
const uint32_t kLossyTeardownBurst = 40;

std::string lossyTeardownKeyOf(uint32_t number)
{
    return "lossy-teardown-" + std::to_string(number % 4);
}

enum class LossyTeardownStep {
    DeleteWriter,
    EmptyPublisher,
    DeleteReader,
    EmptySubscriber,
};

class TwoParticipantsLossyTeardown : public LossyPairTest {
protected:
    MatchedCounts matched;
};

TEST_F(TwoParticipantsLossyTeardown, DeletionsMidRepairAreSeenAndLeaveTheOtherSideGoingOn)
{
    const struct {
        const char *name;
        LossyTeardownStep step;
    } cases[] = {
        {"the writer deleted", LossyTeardownStep::DeleteWriter},
        {"the publisher emptied", LossyTeardownStep::EmptyPublisher},
        {"the reader deleted while another thread writes", LossyTeardownStep::DeleteReader},
        {"the subscriber emptied while another thread writes", LossyTeardownStep::EmptySubscriber},
    };
    Watchdog watchdog(600, "the lossy teardown cases");
    uint32_t seed = 12500;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const DDS_Long domain = TestDomain_for("TwoParticipantsLossyTeardown");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (LossyParticipant &side : sides)
            side.udpProperty.property.parent.message_size_max = 1400;
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(
            sides, factory, domain, seed, kLossyTeardownTopic, kLossyTeardownType,
            DDS_KeyedOctetsTypeSupport_register_type, [](DDS_DomainParticipantQos &qos) {
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.keyed_octets.max_size",
                                                         "8192", DDS_BOOLEAN_FALSE);
            }));
        seed += 2;
        matched.reset();
        DDS_DataReader *reader = KeyedOctets_makeReader(sides[1].subscriber, &sides[1].topic->description, &matched);
        ASSERT_NE(reader, nullptr);
        const auto adjustWriter = [](DDS_DataWriterQos &qos) {
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            /* A history that fills long before the burst is acknowledged: a write then waits for the reader. */
            qos.resource_limits.max_samples = 8;
            qos.resource_limits.max_samples_per_instance = 8;
            qos.resource_limits.initial_samples = 8;
            qos.reliability.max_blocking_time = {60, 0u};
        };
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &matched, adjustWriter);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));

        const bool writerSideGoes =
            c.step == LossyTeardownStep::DeleteWriter || c.step == LossyTeardownStep::EmptyPublisher;
        if (writerSideGoes) {
            std::vector<KeyedOctetsHeld> took;
            for (uint32_t n = 0; n < kLossyTeardownBurst; ++n) {
                ASSERT_EQ(KeyedOctets_write(writer, lossyTeardownKeyOf(n), n, nullptr, kLossyTeardownLength),
                          DDS_RETCODE_OK)
                    << n;
                if (n % 8 == 7)
                    KeyedOctets_readOrTake(reader, true, &took, kLossyTeardownLength);
            }
            if (c.step == LossyTeardownStep::DeleteWriter) {
                EXPECT_EQ(DDS_Publisher_delete_datawriter(sides[0].publisher, writer), DDS_RETCODE_OK);
            } else {
                EXPECT_EQ(DDS_Publisher_delete_contained_entities(sides[0].publisher), DDS_RETCODE_OK);
            }
            writer = nullptr;
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took, kLossyTeardownLength);
                return matched.reader == 0;
            })) << "the reader still matches the deleted writer";
            for (const KeyedOctetsHeld &held : took)
                ASSERT_NE(held.number, 0xFFFFFFFFu) << "a sample not as written";

            /* The publisher and its thread still serve a new writer, which the staying reader matches. */
            DDS_DataWriter *next =
                KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &matched, adjustWriter);
            ASSERT_NE(next, nullptr);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
            const uint32_t mark = 1000000;
            ASSERT_EQ(KeyedOctets_write(next, lossyTeardownKeyOf(0), mark, nullptr, kLossyTeardownLength),
                      DDS_RETCODE_OK);
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took, kLossyTeardownLength);
                for (const KeyedOctetsHeld &held : took)
                    if (held.info.valid_data && held.number == mark)
                        return true;
                return false;
            })) << "the new writer's sample never arrived";
        } else {
            /* Another thread writes on through the full history while the reader side goes. */
            std::atomic<uint32_t> written{0};
            std::atomic<int> failures{0};
            std::thread writing([&] {
                for (uint32_t n = 0; n < 3 * kLossyTeardownBurst; ++n) {
                    if (KeyedOctets_write(writer, lossyTeardownKeyOf(n), n, nullptr, kLossyTeardownLength) !=
                        DDS_RETCODE_OK)
                        ++failures;
                    ++written;
                }
            });
            ASSERT_TRUE(KeyedOctets_eventually([&] { return written.load() >= kLossyTeardownBurst / 2; }));
            if (c.step == LossyTeardownStep::DeleteReader) {
                EXPECT_EQ(DDS_Subscriber_delete_datareader(sides[1].subscriber, reader), DDS_RETCODE_OK);
            } else {
                EXPECT_EQ(DDS_Subscriber_delete_contained_entities(sides[1].subscriber), DDS_RETCODE_OK);
            }
            reader = nullptr;
            writing.join();
            EXPECT_EQ(failures.load(), 0) << "writes failed or waited out their blocking time";
            EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 0; }))
                << "the writer still matches the deleted reader";
            EXPECT_EQ(DDS_Publisher_delete_datawriter(sides[0].publisher, writer), DDS_RETCODE_OK);
        }
        EXPECT_GT(sides[0].lossy->drops.load(), 0u);
    }
}

/*
 * A reader, reliable or best effort, made and deleted over and over while a writer on the other participant keeps sending samples of
 * several fragments, each deletion coming while some sample is being put together and handed to the reader: every
 * deletion succeeds, each reader takes only whole samples, and the writer goes on writing throughout.
 */
TEST_F(TwoParticipantsLossyTeardown, AReaderDeletedOverAndOverWhileFragmentsArriveTakesOnlyWholeSamples)
{
    const DDS_Long domain = TestDomain_for("TwoParticipantsLossyTeardown");
    ASSERT_GE(domain, 0) << "no test domain left";
    for (LossyParticipant &side : sides) {
        side.withLoss = false;
        side.udpProperty.property.parent.message_size_max = 1400;
    }
    ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(
        sides, factory, domain, 12600, kLossyTeardownTopic, kLossyTeardownType,
        DDS_KeyedOctetsTypeSupport_register_type, [](DDS_DomainParticipantQos &qos) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.keyed_octets.max_size", "8192",
                                                     DDS_BOOLEAN_FALSE);
        }));
    Watchdog watchdog(600, "readers deleted while fragments arrive");
    matched.reset();
    /* Keep last: the writer never waits for a reader, going or not. */
    DDS_DataWriter *writer =
        KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &matched, [](DDS_DataWriterQos &qos) {
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 4;
        });
    ASSERT_NE(writer, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread writing([&] {
        for (uint32_t n = 0; !stop.load(); ++n) {
            if (KeyedOctets_write(writer, lossyTeardownKeyOf(n), n, nullptr, kLossyTeardownLength) != DDS_RETCODE_OK)
                ++failures;
            if (n % 4 == 3)
                KeyedOctets_pause(0.001);
        }
    });
    for (int round = 0; round < 40; ++round) {
        /* Reliable and best-effort readers in turn: each reassembles on a receive thread of its own service. */
        const bool reliable = round % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round));
        /* Its listener dwells on each sample: the deletion comes while a delivery is under way. */
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &matched;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        listener.on_data_available = [](void *, DDS_DataReader *) { KeyedOctets_pause(0.002); };
        DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(sides[1].subscriber, &sides[1].topic->description, &qos, &listener,
                                             DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_DATA_AVAILABLE_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(reader, nullptr);
        std::vector<KeyedOctetsHeld> took;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took, kLossyTeardownLength);
            return !took.empty();
        }));
        for (const KeyedOctetsHeld &held : took)
            EXPECT_NE(held.number, 0xFFFFFFFFu) << "a sample not as written";
        ASSERT_EQ(DDS_Subscriber_delete_datareader(sides[1].subscriber, reader), DDS_RETCODE_OK);
    }
    stop = true;
    writing.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 0; }));
    EXPECT_EQ(DDS_Publisher_delete_datawriter(sides[0].publisher, writer), DDS_RETCODE_OK);
}

} // namespace
