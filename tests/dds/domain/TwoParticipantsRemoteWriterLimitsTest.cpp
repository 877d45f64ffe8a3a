/*
 * Several writers of the other participant writing to one reader whose remote-writer limits are small: a writer
 * past max_remote_writers is refused while the reader is full of writers, and let in once one of them leaves; each
 * writer's samples reach the reader whole and in the writer's order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Entity.h"

namespace {

/* A keyed reader and a keyless one: each has its own queue of remote writers. */
struct RemoteWriterLimitsCase {
    const char *name;
    bool keyed;
};

class TwoParticipantsRemoteWriterLimits : public ::testing::TestWithParam<RemoteWriterLimitsCase>,
                                          protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        readerMatched.reset();
        for (MatchedCounts &each : writerMatched)
            each.reset();
        if (GetParam().keyed)
            makeDiscovering("TwoParticipantsRemoteWriterLimits", "RemoteWriterLimitsOctets", "DDS::KeyedOctets",
                            DDS_KeyedOctetsTypeSupport_register_type);
        else
            makeDiscovering("TwoParticipantsRemoteWriterLimits", "RemoteWriterLimitsOctets", "DDS::Octets",
                            DDS_OctetsTypeSupport_register_type);
    }
    void TearDown() override { deleteAll(); }

    DDS_DataWriter *makeWriter(int index)
    {
        return KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched[index]);
    }

    /* Number on the writer's own key (the instance of the keyless topic). */
    DDS_ReturnCode_t write(DDS_DataWriter *writer, const std::string &key, uint32_t number)
    {
        return GetParam().keyed ? KeyedOctets_write(writer, key, number) : UnkeyedOctets_write(writer, number);
    }

    /* What the reader gives until count samples came or the bound passed, and a little after: numbers per writer. */
    std::map<std::string, std::vector<uint32_t>> takeByWriter(DDS_DataReader *reader, size_t count)
    {
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, GetParam().keyed, &took);
            return took.size() >= count;
        });
        KeyedOctets_pause(0.3);
        KeyedOctets_takeEither(reader, GetParam().keyed, &took);
        std::map<std::string, std::vector<uint32_t>> seen;
        for (const KeyedOctetsHeld &each : took) {
            if (each.info.valid_data)
                seen[KeyedOctets_handleText(each.info.publication_handle)].push_back(each.number);
        }
        return seen;
    }

    MatchedCounts readerMatched;
    MatchedCounts writerMatched[2];
};

/*
 * A reader that takes one remote writer: a second writer is kept out while the first is there, nothing of it
 * mixed in with the first's samples; once the first is deleted, what the second writes then reaches the reader,
 * whole and in order.
 */
TEST_P(TwoParticipantsRemoteWriterLimits, AWriterRefusedAtTheLimitIsLetInWhenAnotherLeaves)
{
    DDS_DataReader *reader =
        KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched, [](DDS_DataReaderQos &qos) {
            qos.reader_resource_limits.initial_remote_writers = 1;
            qos.reader_resource_limits.max_remote_writers = 1;
            qos.reader_resource_limits.max_remote_writers_per_sample = 1;
            qos.reader_resource_limits.initial_remote_writers_per_instance = 1;
            qos.reader_resource_limits.max_remote_writers_per_instance = 1;
        });
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *first = makeWriter(0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == 1 && writerMatched[0].writer == 1; }));
    DDS_DataWriter *second = makeWriter(1);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == 2 && writerMatched[1].writer == 1; }));
    const std::string handles[2] = {KeyedOctets_handleText(DDS_Entity_get_instance_handle(&first->entity)),
                                    KeyedOctets_handleText(DDS_Entity_get_instance_handle(&second->entity))};
    for (uint32_t n = 0; n < 5; ++n) {
        ASSERT_EQ(write(first, "a", n), DDS_RETCODE_OK) << n;
        ASSERT_EQ(write(second, "b", 100 + n), DDS_RETCODE_OK) << n;
    }
    std::map<std::string, std::vector<uint32_t>> seen = takeByWriter(reader, 5);
    EXPECT_EQ(seen[handles[0]], (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seen.count(handles[1]), 0u) << "a writer past the limit got in";

    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, first), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.readerLost == 1; }));
    for (uint32_t n = 5; n < 10; ++n)
        ASSERT_EQ(write(second, "b", 100 + n), DDS_RETCODE_OK) << n;
    seen = takeByWriter(reader, 5);
    EXPECT_EQ(seen[handles[1]], (std::vector<uint32_t>{105, 106, 107, 108, 109}))
        << "the writer kept out stayed out once the reader had room";
    EXPECT_EQ(seen.count(handles[0]), 0u);
}

const RemoteWriterLimitsCase kRemoteWriterLimitsCases[] = {{"keyed", true}, {"keyless", false}};

INSTANTIATE_TEST_SUITE_P(Readers, TwoParticipantsRemoteWriterLimits, ::testing::ValuesIn(kRemoteWriterLimitsCases),
                         [](const ::testing::TestParamInfo<RemoteWriterLimitsCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

/* The reason the reader gives for a sample of a writer past max_remote_writers_per_instance. */
const DDS_Long kRejectedByRemoteWritersPerInstanceLimit = 5;

/* What the reader's listener was told: its matches, its sample-rejected and sample-lost statuses. */
struct WritersPerInstanceCounts {
    MatchedCounts matched;
    std::atomic<int> rejected{0};
    std::atomic<int> reason{0};
    std::atomic<int> lost{0};
};

void WritersPerInstance_onRejected(void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *status)
{
    static_cast<WritersPerInstanceCounts *>(data)->reason = status->last_reason;
    static_cast<WritersPerInstanceCounts *>(data)->rejected = status->total_count;
}

void WritersPerInstance_onLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    static_cast<WritersPerInstanceCounts *>(data)->lost = status->total_count;
}

void WritersPerInstance_onMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<WritersPerInstanceCounts *>(data)->matched, reader, status);
}

class TwoParticipantsWritersPerInstance : public TwoParticipantsRemoteWriterLimits {
protected:
    WritersPerInstanceCounts counts; /* outlives the reader: the fixture deletes it in TearDown */
};

/*
 * An instance that takes one writer: a second writer's samples of it are rejected, each counted rejected (with the
 * reason of that limit) and lost, as its reliable writer does not send them again; the first writer's samples are
 * all there. Once the first writer left, the instance takes the second writer's next samples.
 */
TEST_P(TwoParticipantsWritersPerInstance, ASecondWriterOfAFullInstanceIsRejectedUntilTheFirstLeaves)
{
    DDS_DataReaderListener listener = {};
    listener.listener_data = &counts;
    listener.on_subscription_matched = WritersPerInstance_onMatched;
    listener.on_sample_rejected = WritersPerInstance_onRejected;
    listener.on_sample_lost = WritersPerInstance_onLost;
    DDS_DataReader *reader = KeyedOctets_makeReader(
        subscriber, &topics[1]->description, nullptr,
        [](DDS_DataReaderQos &qos) {
            qos.reader_resource_limits.initial_remote_writers_per_instance = 1;
            qos.reader_resource_limits.max_remote_writers_per_instance = 1;
        },
        &listener, DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_REJECTED_STATUS | DDS_SAMPLE_LOST_STATUS);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writers[2] = {makeWriter(0), makeWriter(1)};
    ASSERT_NE(writers[0], nullptr);
    ASSERT_NE(writers[1], nullptr);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return counts.matched.reader == 2 && writerMatched[0].writer == 1 && writerMatched[1].writer == 1; }));
    const std::string handles[2] = {KeyedOctets_handleText(DDS_Entity_get_instance_handle(&writers[0]->entity)),
                                    KeyedOctets_handleText(DDS_Entity_get_instance_handle(&writers[1]->entity))};
    for (uint32_t n = 0; n < 3; ++n)
        ASSERT_EQ(write(writers[0], "k", n), DDS_RETCODE_OK) << n;
    std::map<std::string, std::vector<uint32_t>> seen = takeByWriter(reader, 3);
    for (uint32_t n = 0; n < 3; ++n)
        ASSERT_EQ(write(writers[1], "k", 100 + n), DDS_RETCODE_OK) << n;
    ASSERT_TRUE(KeyedOctets_eventually([&] { return counts.rejected == 3 && counts.lost == 3; }))
        << counts.rejected << " rejected, " << counts.lost << " lost";
    EXPECT_EQ(counts.reason, kRejectedByRemoteWritersPerInstanceLimit);
    for (const auto &each : takeByWriter(reader, 0))
        seen[each.first].insert(seen[each.first].end(), each.second.begin(), each.second.end());
    EXPECT_EQ(seen[handles[0]], (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(seen.count(handles[1]), 0u);

    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writers[0]), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return counts.matched.readerLost == 1; }));
    for (uint32_t n = 3; n < 6; ++n)
        ASSERT_EQ(write(writers[1], "k", 100 + n), DDS_RETCODE_OK) << n;
    seen = takeByWriter(reader, 3);
    EXPECT_EQ(seen[handles[1]], (std::vector<uint32_t>{103, 104, 105}));
    EXPECT_EQ(counts.rejected, 3);
}

INSTANTIATE_TEST_SUITE_P(Readers, TwoParticipantsWritersPerInstance, ::testing::Values(kRemoteWriterLimitsCases[0]),
                         [](const ::testing::TestParamInfo<RemoteWriterLimitsCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
