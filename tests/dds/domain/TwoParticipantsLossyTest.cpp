/*
 * Two participants of ours, made by the factory with the default discovery,
 * exchange interop::Keyed (its type from its XML definition) over UDPv4
 * loopback behind the lossy test transport: every datagram either way, the
 * discovery traffic included, may be dropped, sent twice or held back behind
 * the next one. A reliable, keep-all writer's 10,000 samples reach the reader
 * once each and in order.
 */
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackParticipant.h"
#include "LossyParticipant.h"
#include "commend/LossyTransport.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/KeyedXmlType.h"
#include "support/MatchedCounts.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"
#include "transport/UdpTestSupport.h"

namespace {

const char *const kType = "interop::Keyed";
const char *const kTopic = "LossyKeyed";
/*
 * A domain no other test of this program uses: its ports are this test's alone. Reserved by the first test that asks,
 * not as the program starts: every process of the program (a peer process of another test too) would hold it.
 */
DDS_Long TwoParticipantsLossy_domain()
{
    return TestDomain_for("TwoParticipantsLossy");
}

MatchedCounts g_lossyMatched;

class TwoParticipantsLossy : public LossyPairTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LossyPairTest::SetUp());
        ASSERT_TRUE(type.load(testTempPath("keyed-type.xml")));
    }
    void TearDown() override
    {
        LossyPairTest::TearDown();
        type.release();
    }

    /* Both sides in the suite's domain with the loaded type, the first seeded with firstSeed. */
    void makeSides(uint32_t firstSeed, const std::function<void(DDS_DomainParticipantQos &)> &tune = nullptr)
    {
        for (LossyParticipant &side : sides)
            side.quickDiscovery = true;
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(
            sides, factory, TwoParticipantsLossy_domain(), firstSeed, kTopic, kType,
            [this](DDS_DomainParticipant *participant, const char *typeName) {
                return type.registerWith(participant, typeName);
            },
            tune));
    }

    KeyedXmlType type;
};

TEST_F(TwoParticipantsLossy, TenThousandSamplesArriveOnceInOrder)
{
    const int kSamples = 10000;
    const int kIds = 10;
    const double kBound = 30;
    ASSERT_NO_FATAL_FAILURE(makeSides(11u));

    g_lossyMatched.reset();
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.reliability.max_blocking_time = {10, 0};
    writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    writerQos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    /* Repairs at the pace of a test, not of the defaults' seconds: every hole stalls the in-order delivery behind it. */
    DDS_RtpsReliableWriterProtocol_t &protocol = writerQos.protocol.rtps_reliable_writer;
    protocol.heartbeat_period = {0, 50000000u};
    protocol.fast_heartbeat_period = {0, 20000000u};
    protocol.late_joiner_heartbeat_period = {0, 20000000u};
    protocol.max_nack_response_delay = {0, 5000000u};
    /*
     * Ten unanswered fast heartbeats (200 ms) would declare the reader inactive, and the writer would stop keeping
     * samples for it: on a loaded machine with this much loss that happens, and the samples it then misses are the
     * inactivity's, not the repair's. The reader stays active here, as the claim is about repair alone.
     */
    protocol.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    DDS_DataWriterListener writerListener = {};
    writerListener.listener_data = &g_lossyMatched;
    writerListener.on_publication_matched = MatchedCounts_onPublicationMatched;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(sides[0].publisher, sides[0].topic, &writerQos,
                                                             &writerListener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    readerQos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    readerQos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 5000000u};
    DDS_DataReaderListener readerListener = {};
    readerListener.listener_data = &g_lossyMatched;
    readerListener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(sides[1].subscriber, &sides[1].topic->description, &readerQos, &readerListener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);

    double until = TestClock_seconds() + kBound;
    while (!g_lossyMatched.both(1) && TestClock_seconds() < until)
        usleep(20000);
    ASSERT_EQ(g_lossyMatched.writer, 1);
    ASSERT_EQ(g_lossyMatched.reader, 1);

    std::vector<KeyedValues> took;
    int invalid = 0;
    const auto takeAll = [&]() {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_DynamicData),
                -1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            KeyedValues values = {-1, -1, ""};
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data &&
                readKeyed(received[i], &values.id, &values.seq, &values.text)) {
                took.push_back(values);
            } else {
                ++invalid;
            }
        }
        DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
    };

    /* The reader is taken from between writes so that its queue never holds all of them. */
    int failedWrites = 0;
    for (int i = 0; i < kSamples; ++i) {
        KeyedSample sample(type.type);
        ASSERT_TRUE(sample.set(i % kIds, i / kIds, "ours-" + std::to_string(i / kIds)));
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        if (DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample.data, &params) != DDS_RETCODE_OK)
            ++failedWrites;
        DDS_WriteParams_t_finalize(&params);
        if (i % 500 == 499)
            takeAll();
    }
    EXPECT_EQ(failedWrites, 0);
    until = TestClock_seconds() + kBound;
    while ((int)took.size() < kSamples && TestClock_seconds() < until) {
        takeAll();
        usleep(10000);
    }
    /* A moment more: a duplicate delivered late would show here. */
    usleep(200000);
    takeAll();

    EXPECT_EQ((int)took.size(), kSamples);
    EXPECT_EQ(invalid, 0);
    EXPECT_TRUE(inOrderPerId(took, kSamples, kIds, "ours-"));
    /* The exchange went through loss both ways. */
    EXPECT_GT(sides[0].lossy->drops.load(), 0u);
    EXPECT_GT(sides[1].lossy->drops.load(), 0u);
}

/*
 * A path cut both ways for longer than the participants' leases: each side forgets the other and its endpoints,
 * and once the path is back the same participants discover each other again, their writer and reader match
 * again, and a sample written then arrives.
 */
TEST_F(TwoParticipantsLossy, ParticipantsThatLostEachOthersLeaseMatchAgainOnceThePathIsBack)
{
    const double kBound = 20;
    const auto shortLease = [](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.participant_liveliness_lease_duration = {1, 0};
        qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
    };
    for (LossyParticipant &side : sides)
        side.withLoss = false;
    ASSERT_NO_FATAL_FAILURE(makeSides(21u, shortLease));
    g_lossyMatched.reset();
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.protocol.rtps_reliable_writer.heartbeat_period = {0, 50000000u};
    writerQos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 20000000u};
    writerQos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 20000000u};
    DDS_DataWriterListener writerListener = {};
    writerListener.listener_data = &g_lossyMatched;
    writerListener.on_publication_matched = MatchedCounts_onPublicationMatched;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(sides[0].publisher, sides[0].topic, &writerQos,
                                                             &writerListener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReaderListener readerListener = {};
    readerListener.listener_data = &g_lossyMatched;
    readerListener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(sides[1].subscriber, &sides[1].topic->description, &readerQos, &readerListener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    const auto waitFor = [&](int count) {
        const double until = TestClock_seconds() + kBound;
        while (!g_lossyMatched.both(count) && TestClock_seconds() < until)
            usleep(20000);
        return g_lossyMatched.both(count);
    };
    ASSERT_TRUE(waitFor(1));

    for (LossyParticipant &each : sides)
        each.lossy->cut = true;
    ASSERT_TRUE(waitFor(0)) << "writer " << g_lossyMatched.writer << ", reader " << g_lossyMatched.reader;
    for (LossyParticipant &each : sides)
        each.lossy->cut = false;
    ASSERT_TRUE(waitFor(1)) << "writer " << g_lossyMatched.writer << ", reader " << g_lossyMatched.reader;

    KeyedSample sample(type.type);
    ASSERT_TRUE(sample.set(1, 7, "back"));
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample.data, &params), DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);
    std::vector<KeyedValues> took;
    const double until = TestClock_seconds() + kBound;
    while (took.empty() && TestClock_seconds() < until) {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_DynamicData),
                -1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < count; ++i) {
                KeyedValues values = {-1, -1, ""};
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data &&
                    readKeyed(received[i], &values.id, &values.seq, &values.text))
                    took.push_back(values);
            }
            DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        }
        usleep(20000);
    }
    ASSERT_EQ(took.size(), 1u);
    EXPECT_EQ(took[0].seq, 7);
    EXPECT_EQ(took[0].text, "back");
}

} // namespace
