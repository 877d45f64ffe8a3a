/*
 * A keep-all writer of eight samples that waits for application acknowledgments, beside readers that give them,
 * readers that only acknowledge by protocol, and readers that go away while it waits: what frees its history, what it
 * hears in its listener, and what it keeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/AcknowledgmentInfo.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/StatusMask.h"

namespace {

constexpr int kHistorySamples = 8;

/* What the writer's listener heard: its matches and each application acknowledgment. */
struct HeardAcknowledgments {
    MatchedCounts matched;
    std::mutex lock;
    std::vector<DDS_AcknowledgmentInfo> heard;
    std::vector<std::string> cookies;

    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return heard.size();
    }
};

class TwoParticipantsApplicationAcknowledgmentReaders : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override { deleteAll(); }

    /* The participants, and an application-acknowledging writer blocking as long as given. */
    void makeWriter(const DDS_Duration_t &blocking)
    {
        makeDiscovering("TwoParticipantsApplicationAcknowledgmentReaders", "AckedOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type);
        ASSERT_FALSE(HasFatalFailure());
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        KeyedOctets_setTestWriterProtocol(qos);
        qos.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
        qos.reliability.max_blocking_time = blocking;
        qos.resource_limits.max_samples = kHistorySamples;
        qos.resource_limits.max_samples_per_instance = kHistorySamples;
        qos.resource_limits.initial_samples = kHistorySamples;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &heard;
        listener.on_publication_matched = [](void *data, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *s) {
            MatchedCounts_onPublicationMatched(&static_cast<HeardAcknowledgments *>(data)->matched, w, s);
        };
        listener.on_application_acknowledgment = [](void *data, DDS_DataWriter *, const DDS_AcknowledgmentInfo *info) {
            auto *self = static_cast<HeardAcknowledgments *>(data);
            std::lock_guard<std::mutex> hold(self->lock);
            DDS_AcknowledgmentInfo copy = *info;
            copy.cookie.value = DDS_OctetSeq{};
            copy.response_data.value = DDS_OctetSeq{};
            self->heard.push_back(copy);
            auto *cookie = const_cast<DDS_OctetSeq *>(&info->cookie.value);
            const DDS_Long length = DDS_OctetSeq_get_length(cookie);
            self->cookies.emplace_back(
                length > 0 ? reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_bufferI(cookie)) : "",
                (size_t)length);
        };
        writer =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener,
                                            DDS_PUBLICATION_MATCHED_STATUS | DDS_APPLICATION_ACKNOWLEDGMENT_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
    }

    DDS_DataReader *makeReader(DDS_ReliabilityQosPolicyAcknowledgmentModeKind kind, MatchedCounts *matched)
    {
        return KeyedOctets_makeReader(subscriber, &topics[1]->description, matched, [&](DDS_DataReaderQos &q) {
            q.reliability.acknowledgment_kind = kind;
            q.protocol.rtps_reliable_reader.samples_per_app_ack = 1;
            q.protocol.rtps_reliable_reader.app_ack_period = {0, 100000000u};
        });
    }

    void fill(uint32_t first)
    {
        for (uint32_t number = first; number < first + (uint32_t)kHistorySamples; ++number) {
            ASSERT_EQ(KeyedOctets_write(writer, "k", number, nullptr, 8, "c" + std::to_string(number)), DDS_RETCODE_OK)
                << "sample " << number;
        }
    }

    /* Writes number on key, again while the history has no room, until it was written once; whether it was. */
    bool writeOnceRoomIsMade(const char *key, uint32_t number)
    {
        bool written = false;
        KeyedOctets_eventually([&] {
            written = written || KeyedOctets_write(writer, key, number) == DDS_RETCODE_OK;
            return written;
        });
        return written;
    }

    /* The readers' matches outlive the readers, which the fixture's tear-down deletes. */
    MatchedCounts protocolMatched;
    MatchedCounts ackingMatched;
    HeardAcknowledgments heard;
    DDS_DataWriter *writer = nullptr;
};

/* A reader that only acknowledges by protocol cannot acknowledge by application: its protocol acknowledgment does. */
TEST_F(TwoParticipantsApplicationAcknowledgmentReaders, AProtocolReaderFreesTheWriterByItsProtocolAcknowledgment)
{
    makeWriter({0, 300000000u});
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataReader *reader = makeReader(DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, &protocolMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return protocolMatched.reader >= 1 && heard.matched.writer >= 1; }));
    fill(1);
    ASSERT_FALSE(HasFatalFailure());
    KeyedOctets_pause(1.0);
    EXPECT_EQ(KeyedOctets_write(writer, "k", 9), DDS_RETCODE_OK);
    EXPECT_EQ(heard.count(), 0u);
}

/*
 * Beside a protocol reader, an acknowledging reader that has taken nothing still holds the writer; once it took all,
 * the writer takes more, and its listener heard each sample acknowledged once, with the sample's cookie.
 */
TEST_F(TwoParticipantsApplicationAcknowledgmentReaders, AnAcknowledgingReaderBesideAProtocolReaderStillHoldsTheWriter)
{
    makeWriter({0, 300000000u});
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataReader *protocolReader = makeReader(DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, &protocolMatched);
    DDS_DataReader *ackingReader = makeReader(DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE, &ackingMatched);
    ASSERT_NE(protocolReader, nullptr);
    ASSERT_NE(ackingReader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return protocolMatched.reader >= 1 && ackingMatched.reader >= 1 && heard.matched.writer >= 2; }));
    fill(1);
    ASSERT_FALSE(HasFatalFailure());
    KeyedOctets_pause(1.0);
    EXPECT_EQ(KeyedOctets_write(writer, "k", 9), DDS_RETCODE_TIMEOUT);
    ASSERT_EQ(KeyedOctets_takeUntil(ackingReader, kHistorySamples).size(), (size_t)kHistorySamples);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.count() >= (size_t)kHistorySamples; })) << heard.count();
    EXPECT_TRUE(writeOnceRoomIsMade("k", 9));
    KeyedOctets_pause(0.3);
    std::lock_guard<std::mutex> hold(heard.lock);
    ASSERT_EQ(heard.heard.size(), (size_t)kHistorySamples);
    std::set<uint32_t> sequenceNumbers;
    for (size_t i = 0; i < heard.heard.size(); ++i) {
        const DDS_AcknowledgmentInfo &info = heard.heard[i];
        /* All from the one acknowledging reader, none with a response it never gave. */
        EXPECT_EQ(KeyedOctets_handleText(info.subscription_handle),
                  KeyedOctets_handleText(heard.heard[0].subscription_handle));
        EXPECT_FALSE(info.valid_response_data);
        sequenceNumbers.insert(info.sample_identity.sequence_number.low);
        EXPECT_EQ(heard.cookies[i], "c" + std::to_string(info.sample_identity.sequence_number.low));
    }
    EXPECT_EQ(sequenceNumbers.size(), (size_t)kHistorySamples);
    EXPECT_EQ(*sequenceNumbers.begin(), 1u);
    EXPECT_EQ(*sequenceNumbers.rbegin(), (uint32_t)kHistorySamples);
}

/* A reader deleted while the writer waits for its acknowledgments lets the waiting write through. */
TEST_F(TwoParticipantsApplicationAcknowledgmentReaders, AReaderDeletedWhileTheWriterWaitsLetsTheWriteThrough)
{
    makeWriter({10, 0u});
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataReader *reader = makeReader(DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE, &ackingMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return ackingMatched.reader >= 1 && heard.matched.writer >= 1; }));
    fill(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(KeyedOctets_takeUntil(reader, kHistorySamples).size(), (size_t)kHistorySamples);
    /* A second round, each write waiting for room, that the reader never takes; then it goes while a write waits. */
    fill(kHistorySamples + 1);
    ASSERT_FALSE(HasFatalFailure());
    KeyedOctets_pause(0.5);
    std::thread remover([&] {
        KeyedOctets_pause(0.5);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    });
    const double before = TestClock_seconds();
    EXPECT_EQ(KeyedOctets_write(writer, "k", 2 * kHistorySamples + 1), DDS_RETCODE_OK);
    EXPECT_LT(TestClock_seconds() - before, 9.0);
    remover.join();
}

/*
 * A reader that takes one instance's samples acknowledges every other sequence number, out of order with the rest:
 * the writer frees exactly those, and keeps the other instance's until they are taken too.
 */
TEST_F(TwoParticipantsApplicationAcknowledgmentReaders, AnInstanceTakenAloneFreesOnlyItsSamples)
{
    makeWriter({0, 300000000u});
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataReader *reader = makeReader(DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE, &ackingMatched);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return ackingMatched.reader >= 1 && heard.matched.writer >= 1; }));
    for (uint32_t number = 1; number <= (uint32_t)kHistorySamples; ++number) {
        ASSERT_EQ(KeyedOctets_write(writer, number % 2 != 0 ? "odd" : "even", number), DDS_RETCODE_OK) << number;
    }
    KeyedOctets_pause(1.0);
    const DDS_InstanceHandle_t even = KeyedOctets_register(writer, "even");
    std::vector<uint32_t> took;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_instance_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0,
                                                          DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), -1, &even,
                                                          nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                          DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < count; ++i) {
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    took.push_back(KeyedOctets_numberOf(static_cast<const DDS_KeyedOctets *>(received[i])));
                }
            }
            DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        }
        return took.size() >= (size_t)kHistorySamples / 2;
    }));
    EXPECT_EQ(took, (std::vector<uint32_t>{2, 4, 6, 8}));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.count() >= (size_t)kHistorySamples / 2; }));
    /* Room for the four taken, no more: the odd instance's four are still unacknowledged. */
    for (uint32_t number = kHistorySamples + 1; number <= kHistorySamples + (uint32_t)kHistorySamples / 2; ++number) {
        EXPECT_TRUE(writeOnceRoomIsMade("even", number)) << number;
    }
    EXPECT_EQ(KeyedOctets_write(writer, "even", 100), DDS_RETCODE_TIMEOUT);
    std::vector<KeyedOctetsHeld> rest = KeyedOctets_takeUntil(reader, kHistorySamples);
    EXPECT_EQ(rest.size(), (size_t)kHistorySamples);
    EXPECT_TRUE(writeOnceRoomIsMade("even", 101));
    KeyedOctets_pause(0.3);
    EXPECT_EQ(heard.count(), (size_t)kHistorySamples * 3 / 2);
}

} // namespace
