/*
 * Application acknowledgment between two of our participants over UDPv4 loopback. A keep-all writer whose readers
 * acknowledge by application keeps every sample until they do: its history of eight samples takes more only once a
 * reader has taken what it holds, so writing past eight succeeds exactly when the reader's acknowledgments reach it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataWriter.h"

namespace {

constexpr int kWriterSamples = 8;

struct AcknowledgmentCase {
    const char *name;
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind writerKind;
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind readerKind;
    /* The reader's acknowledgment messages: one per so many samples taken, and one every period. */
    DDS_Long samplesPerAppAck;
    DDS_Duration_t appAckPeriod;
    /* Keyed octets go through the reader's keyed queue, unkeyed ones through its keyless queue. */
    bool keyed = true;
};

class TwoParticipantsApplicationAcknowledgment : public ::testing::TestWithParam<AcknowledgmentCase>,
                                                 protected LoopbackPair {
protected:
    void TearDown() override { deleteAll(); }

    /* The pair matched: a keep-all writer of eight samples at most, blocking as long as given, and its reader. */
    void makeEndpoints(const DDS_Duration_t &blocking)
    {
        const AcknowledgmentCase &c = GetParam();
        makeDiscovering("TwoParticipantsApplicationAcknowledgment", "AckedOctets",
                        c.keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                        c.keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
        ASSERT_FALSE(HasFatalFailure());
        writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched, [&](DDS_DataWriterQos &q) {
            q.reliability.acknowledgment_kind = c.writerKind;
            q.reliability.max_blocking_time = blocking;
            q.resource_limits.max_samples = kWriterSamples;
            q.resource_limits.max_samples_per_instance = kWriterSamples;
            q.resource_limits.initial_samples = kWriterSamples;
        });
        ASSERT_NE(writer, nullptr);
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched, [&](DDS_DataReaderQos &q) {
            q.reliability.acknowledgment_kind = c.readerKind;
            q.protocol.rtps_reliable_reader.samples_per_app_ack = c.samplesPerAppAck;
            q.protocol.rtps_reliable_reader.app_ack_period = c.appAckPeriod;
        });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader >= 1 && writerMatched.writer >= 1; }));
    }

    DDS_ReturnCode_t write(uint32_t number)
    {
        return GetParam().keyed ? KeyedOctets_write(writer, "k", number) : UnkeyedOctets_write(writer, number);
    }

    /* What the reader took once it held count samples. */
    std::vector<KeyedOctetsHeld> takeUntil(size_t count)
    {
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, GetParam().keyed, &took);
            return took.size() >= count;
        });
        return took;
    }

    MatchedCounts readerMatched;
    MatchedCounts writerMatched;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
};

TEST_P(TwoParticipantsApplicationAcknowledgment, AWriterFullOfUnacknowledgedSamplesTakesMoreOnceTheReaderTookThem)
{
    const AcknowledgmentCase &c = GetParam();
    makeEndpoints({10, 0u});
    ASSERT_FALSE(HasFatalFailure());
    /* Three rounds of a full history: each round's writes succeed only if the last round's samples were acknowledged. */
    uint32_t number = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kWriterSamples; ++i) {
            ++number;
            /* The acknowledgments of the round before may still be on their way: the write waits for them. */
            ASSERT_EQ(write(number), DDS_RETCODE_OK) << c.name << ": sample " << number;
        }
        std::vector<KeyedOctetsHeld> took = takeUntil(kWriterSamples);
        ASSERT_EQ(took.size(), (size_t)kWriterSamples) << c.name << ": round " << round;
        for (int i = 0; i < kWriterSamples; ++i) {
            EXPECT_EQ(took[(size_t)i].number, number - kWriterSamples + 1 + (uint32_t)i) << c.name;
        }
    }
}

/* What the reader holds but has not taken stays the writer's to keep, though the protocol acknowledged it. */
TEST_P(TwoParticipantsApplicationAcknowledgment, AWriterKeepsWhatItsReaderHasNotTaken)
{
    const AcknowledgmentCase &c = GetParam();
    makeEndpoints({0, 300000000u});
    ASSERT_FALSE(HasFatalFailure());
    for (uint32_t number = 1; number <= (uint32_t)kWriterSamples; ++number) {
        ASSERT_EQ(write(number), DDS_RETCODE_OK) << c.name << ": sample " << number;
    }
    /* Time for delivery and the protocol's acknowledgments, which free a writer that does not wait for more. */
    KeyedOctets_pause(1.0);
    const DDS_ReturnCode_t expected =
        c.writerKind == DDS_PROTOCOL_ACKNOWLEDGMENT_MODE ? DDS_RETCODE_OK : DDS_RETCODE_TIMEOUT;
    EXPECT_EQ(write(kWriterSamples + 1), expected) << c.name;
}

/*
 * A period far beyond the writer's ten seconds of blocking leaves the samples' own acknowledgment messages alone to
 * free the history; a count no round reaches leaves the periodic ones alone.
 */
INSTANTIATE_TEST_SUITE_P(
    Kinds, TwoParticipantsApplicationAcknowledgment,
    ::testing::Values(
        AcknowledgmentCase{"protocol", DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, 1, {600, 0}},
        AcknowledgmentCase{"automaticPerSample",
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           1,
                           {600, 0}},
        AcknowledgmentCase{"automaticPerFourSamples",
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           4,
                           {600, 0}},
        AcknowledgmentCase{"automaticPeriodic",
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           1000000,
                           {0, 100000000u}},
        AcknowledgmentCase{"automaticPerSampleUnkeyed",
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           1,
                           {600, 0},
                           false},
        AcknowledgmentCase{"automaticPeriodicUnkeyed",
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
                           1000000,
                           {0, 100000000u},
                           false}),
    [](const ::testing::TestParamInfo<AcknowledgmentCase> &info) { return info.param.name; });

} // namespace
