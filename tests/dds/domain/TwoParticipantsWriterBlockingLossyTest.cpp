/*
 * A reliable keep-all writer blocked on its full history, its only reader on another participant holding as many
 * samples as it may and taking none; then the reader's participant falls silent, its datagrams all dropped. While
 * the writer still counts the participant alive the reader merely stops acknowledging: the write blocks and times
 * out. Once the participant's lease is over the reader is gone: the write blocked meanwhile, however long its
 * blocking time, returns, successful, the history having room again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "support/TestDomain.h"
#include "support/Watchdog.h"

namespace {

const char *const kSilentTopic = "SilentReaderOctets";
const char *const kSilentType = "DDS::KeyedOctets";
const DDS_Long kSilentWriterSamples = 8;
const DDS_Long kSilentReaderSamples = 3;

class TwoParticipantsWriterBlockingLossy : public LossyPairTest {
protected:
    /* Both sides on loopback without loss, the reader's lease as given; the writer blocking for blocking at most. */
    void makeEndpoints(const DDS_Duration_t &lease, const DDS_Duration_t &blocking)
    {
        const DDS_Long domain = TestDomain_for("TwoParticipantsWriterBlockingLossy");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (LossyParticipant &side : sides)
            side.withLoss = false;
        ASSERT_NO_FATAL_FAILURE(
            LossyParticipant_createPair(sides, factory, domain, 70u, kSilentTopic, kSilentType,
                                        DDS_KeyedOctetsTypeSupport_register_type, [&](DDS_DomainParticipantQos &qos) {
                                            qos.discovery_config.participant_liveliness_lease_duration = lease;
                                            qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
                                            qos.discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
                                        }));
        reader = KeyedOctets_makeReader(sides[1].subscriber, &sides[1].topic->description, &matched,
                                        [](DDS_DataReaderQos &qos) {
                                            qos.resource_limits.max_samples = kSilentReaderSamples;
                                            qos.resource_limits.initial_samples = 1;
                                        });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = blocking;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.resource_limits.max_samples = kSilentWriterSamples;
        qos.resource_limits.max_samples_per_instance = kSilentWriterSamples;
        qos.resource_limits.initial_samples = kSilentWriterSamples;
        /* A reader that stops acknowledging is still there: it must not be counted as having acknowledged. */
        KeyedOctets_setTestWriterProtocol(qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = &matched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        writer = DDS_Publisher_create_datawriter(sides[0].publisher, sides[0].topic, &qos, &listener,
                                                 DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
        /* The reader acknowledges what it holds: the history fills with as many samples more. */
        for (uint32_t n = 1; n <= (uint32_t)(kSilentWriterSamples + kSilentReaderSamples); ++n)
            ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK) << n;
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_readOrTake(reader, false, &held);
            return held.size() == (size_t)kSilentReaderSamples;
        }));
    }

    MatchedCounts matched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/* A reader that stops acknowledging, its participant's lease far from over: the write times out, again. */
TEST_F(TwoParticipantsWriterBlockingLossy, AWriteToASilentReaderStillCountedAliveTimesOut)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints({100, 0u}, {0, 300000000u}));
    sides[1].lossy->cut = true;
    for (uint32_t n = 100; n < 102; ++n)
        EXPECT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_TIMEOUT) << n;
    EXPECT_EQ(matched.writer, 1);
}

/* A reader whose participant's lease runs out while the write waits without end: the write returns, done. */
TEST_F(TwoParticipantsWriterBlockingLossy, AWriteBlockedOnAReaderWhoseParticipantLeavesReturns)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints({1, 0u}, DDS_DURATION_INFINITE));
    Watchdog watchdog(10 * (int)kKeyedOctetsBound, "a write blocked on a departed reader");
    std::atomic<int> result{-1};
    std::thread blocked([&] { result = KeyedOctets_write(writer, "k", 100); });
    sides[1].lossy->cut = true;
    EXPECT_TRUE(KeyedOctets_eventually([&] { return result != -1; }));
    blocked.join();
    EXPECT_EQ(result, DDS_RETCODE_OK);
    EXPECT_EQ(matched.writer, 0);
}

} // namespace
