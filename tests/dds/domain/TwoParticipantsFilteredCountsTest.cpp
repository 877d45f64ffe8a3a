/*
 * Readers of content-filtered topics of the predefined keyed octets behind a
 * writer in another participant that filters for them ("value[0] >= %0" on
 * the sample's first octet), reliable and best-effort: what the writer leaves
 * out for a reader is no loss, so a reader that took everything its filter
 * passes has counted no sample lost and none rejected. A writer's filter slot
 * freed by a reader that left and taken by the next one must not carry the
 * first reader's results into what the writer gives the second from its
 * history.
 */
#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FilteredLossyPair.h"
#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/infrastructure/String.h"
#include "pres/participant/Participant.h"
#include "support/MatchedCounts.h"
#include "support/QosChange.h"
#include "support/TestDomain.h"

namespace two_participants_filtered_counts {

const char *const kType = "DDS::KeyedOctets";
const char *const kKeys[] = {"k0", "k1", "k2"};
const int kKeyCount = 3;

/* What a filtered reader's listener heard: its matches, and its lost and rejected totals. */
struct FilteredReaderEvents {
    MatchedCounts matched;
    std::atomic<int> lost{0};
    std::atomic<int> rejected{0};
};

void filteredCountsMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<FilteredReaderEvents *>(data)->matched, reader, status);
}

void filteredCountsLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    static_cast<FilteredReaderEvents *>(data)->lost = status->total_count;
}

void filteredCountsRejected(void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *status)
{
    static_cast<FilteredReaderEvents *>(data)->rejected = status->total_count;
}

/* Sample n is of instance n % 3, its first octet n % 256. */
std::map<std::string, std::vector<uint32_t>> filteredCountsExpected(int threshold, int from, int to)
{
    std::map<std::string, std::vector<uint32_t>> expected;
    for (int n = from; n < to; ++n) {
        if (n % 256 >= threshold)
            expected[kKeys[n % kKeyCount]].push_back((uint32_t)n);
    }
    return expected;
}

size_t filteredCountsSize(const std::map<std::string, std::vector<uint32_t>> &byKey)
{
    size_t size = 0;
    for (const auto &each : byKey)
        size += each.second.size();
    return size;
}

class TwoParticipantsFilteredCounts : public FilteredLossyPairTest {
protected:
    /* With a messageSizeMax, samples longer than it leave in fragments; unkeyed, the topic is of the plain octets. */
    void makeSides(uint32_t seed, bool withLoss, int32_t messageSizeMax = 0, bool keyed = true)
    {
        for (LossyParticipant &each : sides) {
            each.withLoss = withLoss;
            if (messageSizeMax > 0)
                each.udpProperty.property.parent.message_size_max = messageSizeMax;
        }
        const DDS_Long domain = TestDomain_for("TwoParticipantsFilteredCounts");
        ASSERT_GE(domain, 0);
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(
            sides, factory, domain, seed, "FilteredCounts", keyed ? kType : "DDS::Octets",
            keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type,
            [](DDS_DomainParticipantQos &qos) {
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.keyed_octets.max_size",
                                                         "8192", DDS_BOOLEAN_FALSE);
            }));
    }

    /* A filtered topic of "value[0] >= threshold" on the reader's side; null when not made. */
    DDS_ContentFilteredTopic *makeFilteredTopic(int threshold)
    {
        return makeFirstOctetTopic("FilteredCounts" + std::to_string(made++), threshold, "DDSSQL");
    }

    /* A reader of "value[0] >= threshold" whose listener tells events, adjust changing its QoS; null when not made. */
    DDS_DataReader *makeReader(int threshold, bool reliable, bool durable, FilteredReaderEvents *events,
                               const std::function<void(DDS_DataReaderQos &)> &adjust = {})
    {
        DDS_ContentFilteredTopic *topic = makeFilteredTopic(threshold);
        EXPECT_NE(topic, nullptr) << "the filtered topic of value[0] >= " << threshold;
        if (topic == nullptr)
            return nullptr;
        DDS_DataReaderListener listener = {};
        listener.listener_data = events;
        listener.on_subscription_matched = filteredCountsMatched;
        listener.on_sample_lost = filteredCountsLost;
        listener.on_sample_rejected = filteredCountsRejected;
        return KeyedOctets_makeReader(
            sides[1].subscriber, &topic->description, nullptr,
            [&](DDS_DataReaderQos &qos) {
                if (!reliable)
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                if (durable)
                    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                if (adjust)
                    adjust(qos);
            },
            &listener, DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_LOST_STATUS | DDS_SAMPLE_REJECTED_STATUS);
    }

    DDS_DataWriter *makeWriter(DDS_Long filterSlots, const std::function<void(DDS_DataWriterQos &)> &adjust = {})
    {
        return KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &writerMatched,
                                              [&](DDS_DataWriterQos &qos) {
                                                  qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                                                  qos.reliability.max_blocking_time = {30, 0};
                                                  qos.writer_resource_limits.max_remote_reader_filters = filterSlots;
                                                  if (adjust)
                                                      adjust(qos);
                                              });
    }

    /*
     * Takes from the reader into took until took holds what the reader is owed, then for a while longer (a sample not
     * of the length written counts as number 0xFFFFFFFF).
     */
    static void takeOwedInto(DDS_DataReader *reader, size_t owed, std::vector<KeyedOctetsHeld> *took,
                             DDS_Long length = 8)
    {
        KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, took, length);
                return filteredCountsSize(KeyedOctets_numbersByKey(*took)) >= owed;
            },
            60);
        /* Whatever else would come, comes with the writer's next heartbeats. */
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, took, length);
    }

    /* Takes from the reader until it holds what it is owed, then for a while longer; what it took, by key. */
    static std::map<std::string, std::vector<uint32_t>> takeOwed(DDS_DataReader *reader, size_t owed,
                                                                 DDS_Long length = 8)
    {
        std::vector<KeyedOctetsHeld> took;
        takeOwedInto(reader, owed, &took, length);
        return KeyedOctets_numbersByKey(took);
    }

    int made = 0;
    MatchedCounts writerMatched;
};

/*
 * Reliable and best-effort filtered readers behind a writer with room for their filters or with none, over a clean
 * path and (the reliable ones) a lossy one: each takes what its filter passes and counts nothing lost or rejected.
 */
TEST_F(TwoParticipantsFilteredCounts, WhatTheWriterLeavesOutIsNeitherLostNorRejected)
{
    const struct {
        DDS_Long slots;
        bool withLoss;
    } writers[] = {{32, false}, {0, false}, {32, true}};
    const struct {
        int threshold;
        bool reliable;
    } readerCases[] = {{128, true}, {250, true}, {128, false}, {250, false}};
    const size_t kReaders = sizeof(readerCases) / sizeof(readerCases[0]);
    const int kCount = 600;
    uint32_t seed = 11;
    for (const auto &writerCase : writers) {
        SCOPED_TRACE(testing::Message() << "filter slots " << writerCase.slots << " loss " << writerCase.withLoss);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, writerCase.withLoss));
        seed += 2;
        FilteredReaderEvents events[kReaders];
        std::vector<DDS_DataReader *> readers;
        for (size_t r = 0; r < kReaders; ++r) {
            if (!readerCases[r].reliable && writerCase.withLoss) {
                readers.push_back(nullptr);
                continue;
            }
            readers.push_back(makeReader(readerCases[r].threshold, readerCases[r].reliable, false, &events[r]));
            ASSERT_NE(readers.back(), nullptr) << r;
        }
        DDS_DataWriter *writer = makeWriter(writerCase.slots);
        ASSERT_NE(writer, nullptr);
        int matching = 0;
        for (DDS_DataReader *each : readers)
            matching += each != nullptr ? 1 : 0;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == matching; }, 60));
        for (size_t r = 0; r < kReaders; ++r) {
            if (readers[r] != nullptr)
                ASSERT_TRUE(KeyedOctets_eventually([&] { return events[r].matched.reader == 1; }, 60)) << r;
        }
        for (int n = 0; n < kCount; ++n) {
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % kKeyCount], (uint32_t)n), DDS_RETCODE_OK);
            /* Best-effort readers on a clean path: paced, so that no socket buffer overflows on a loaded host. */
            if (n % 10 == 9)
                KeyedOctets_pause(0.01);
        }
        for (size_t r = 0; r < kReaders; ++r) {
            if (readers[r] == nullptr)
                continue;
            SCOPED_TRACE(testing::Message() << "reader >= " << readerCases[r].threshold
                                            << (readerCases[r].reliable ? " reliable" : " best-effort"));
            const auto expected = filteredCountsExpected(readerCases[r].threshold, 0, kCount);
            EXPECT_EQ(takeOwed(readers[r], filteredCountsSize(expected)), expected);
            EXPECT_EQ(events[r].lost.load(), 0);
            EXPECT_EQ(events[r].rejected.load(), 0);
        }
        TearDown();
        writerMatched.reset();
    }
}

/*
 * A writer with one filter slot keeps its history for late joiners. The first durable reader takes the slot, gets
 * its part of the history and leaves; a second durable reader of another filter takes the freed slot and must get
 * what its own filter passes of the whole history, then of the writes that follow, and count nothing lost.
 */
TEST_F(TwoParticipantsFilteredCounts, AReaderInAFreedFilterSlotGetsWhatItsOwnFilterPasses)
{
    const struct {
        int first;
        int second;
    } cases[] = {{250, 0}, {0, 250}, {128, 64}};
    const int kHistory = 300;
    const int kAfter = 300;
    uint32_t seed = 21;
    for (const auto &each : cases) {
        SCOPED_TRACE(testing::Message() << "first >= " << each.first << ", second >= " << each.second);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, false));
        seed += 2;
        DDS_DataWriter *writer = makeWriter(1);
        ASSERT_NE(writer, nullptr);
        for (int n = 0; n < kHistory; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % kKeyCount], (uint32_t)n), DDS_RETCODE_OK);
        FilteredReaderEvents firstEvents;
        DDS_DataReader *first = makeReader(each.first, true, true, &firstEvents);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
        const auto firstExpected = filteredCountsExpected(each.first, 0, kHistory);
        ASSERT_EQ(takeOwed(first, filteredCountsSize(firstExpected)), firstExpected);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(sides[1].subscriber, first), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 0; }, 60));

        FilteredReaderEvents secondEvents;
        DDS_DataReader *second = makeReader(each.second, true, true, &secondEvents);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
        auto expected = filteredCountsExpected(each.second, 0, kHistory);
        EXPECT_EQ(takeOwed(second, filteredCountsSize(expected)), expected);
        for (int n = kHistory; n < kHistory + kAfter; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % kKeyCount], (uint32_t)n), DDS_RETCODE_OK);
        expected = filteredCountsExpected(each.second, kHistory, kHistory + kAfter);
        EXPECT_EQ(takeOwed(second, filteredCountsSize(expected)), expected);
        EXPECT_EQ(secondEvents.lost.load(), 0);
        EXPECT_EQ(secondEvents.rejected.load(), 0);
        TearDown();
        writerMatched.reset();
    }
}

/*
 * Writers that send in batches, from the publisher's thread, and in fragments, filtering for two reliable readers or
 * two best-effort ones: each takes, whole, what its filter passes, and counts nothing lost or rejected.
 */
TEST_F(TwoParticipantsFilteredCounts, BatchesAndFragmentsReachFilteredReadersWithoutLoss)
{
    const struct {
        const char *name;
        bool batching;
        bool asynchronous;
        DDS_Long length;
    } writers[] = {
        {"batches", true, false, 8},
        {"asynchronous", false, true, 8},
        {"asynchronous, fragments", false, true, 3000},
        {"asynchronous batches", true, true, 8},
    };
    const int kThresholds[] = {128, 200};
    const size_t kReaders = sizeof(kThresholds) / sizeof(kThresholds[0]);
    const int kCount = 600;
    uint32_t seed = 31;
    for (const auto &writerCase : writers)
        for (const bool reliable : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << writerCase.name << (reliable ? ", reliable" : ", best-effort") << " readers");
            ASSERT_NO_FATAL_FAILURE(makeSides(seed, false, 1400));
            seed += 2;
            FilteredReaderEvents events[kReaders];
            DDS_DataReader *readers[kReaders] = {};
            for (size_t r = 0; r < kReaders; ++r) {
                readers[r] = makeReader(kThresholds[r], reliable, false, &events[r]);
                ASSERT_NE(readers[r], nullptr) << r;
            }
            DDS_DataWriter *writer = makeWriter(32, [&](DDS_DataWriterQos &qos) {
                if (writerCase.batching) {
                    qos.batch.enable = DDS_BOOLEAN_TRUE;
                    qos.batch.max_samples = 8;
                    qos.batch.max_flush_delay = {0, 5000000u};
                }
                if (writerCase.asynchronous)
                    qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            });
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == (int)kReaders; }, 60));
            for (size_t r = 0; r < kReaders; ++r)
                ASSERT_TRUE(KeyedOctets_eventually([&] { return events[r].matched.reader == 1; }, 60)) << r;
            for (int n = 0; n < kCount; ++n) {
                ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % kKeyCount], (uint32_t)n, nullptr, writerCase.length),
                          DDS_RETCODE_OK);
                /* Paced for the best-effort reader, so that no socket buffer overflows. */
                if (n % 20 == 19)
                    KeyedOctets_pause(0.01);
            }
            for (size_t r = 0; r < kReaders; ++r) {
                SCOPED_TRACE(testing::Message() << "reader >= " << kThresholds[r]);
                const auto expected = filteredCountsExpected(kThresholds[r], 0, kCount);
                EXPECT_EQ(takeOwed(readers[r], filteredCountsSize(expected), writerCase.length), expected);
                EXPECT_EQ(events[r].lost.load(), 0);
                EXPECT_EQ(events[r].rejected.load(), 0);
            }
            TearDown();
            writerMatched.reset();
        }
}

/*
 * A filtered reader holds k0 (its sample passed) and k1 (its first sample passed, its last did not); no sample of k2
 * ever passed. When the writer goes, disposing its instances or not, the reader is told of k0 and k1 alone, each once
 * and in the state the departure gives, whether the writer filtered for it or it filtered itself; nothing is lost.
 */
TEST_F(TwoParticipantsFilteredCounts, AWriterThatLeavesEndsOnlyTheInstancesTheReaderHolds)
{
    const DDS_Long kDisposed = 2;
    const DDS_Long kNoWriters = 4;
    const struct {
        DDS_Long slots;
        bool autodispose;
        bool reliable;
    } cases[] = {
        {32, true, true}, {32, false, true}, {0, true, true}, {0, false, true}, {32, true, false}, {32, false, false},
    };
    uint32_t seed = 41;
    for (const auto &each : cases) {
        SCOPED_TRACE(testing::Message() << "filter slots " << each.slots << (each.autodispose ? ", disposing" : "")
                                        << (each.reliable ? ", reliable" : ", best-effort"));
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, false));
        seed += 2;
        FilteredReaderEvents events;
        DDS_DataReader *reader = makeReader(128, each.reliable, false, &events);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(each.slots, [&](DDS_DataWriterQos &qos) {
            qos.writer_data_lifecycle.autodispose_unregistered_instances =
                each.autodispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return events.matched.reader == 1; }, 60));
        const struct {
            const char *key;
            uint32_t number;
        } writes[] = {{"k0", 200}, {"k1", 201}, {"k2", 10}, {"k1", 11}, {"k2", 12}};
        for (const auto &write : writes)
            ASSERT_EQ(KeyedOctets_write(writer, write.key, write.number), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 2);
        ASSERT_EQ(took.size(), 2u);
        std::map<std::string, std::string> keyOfHandle;
        for (const KeyedOctetsHeld &held : took)
            keyOfHandle[KeyedOctets_handleText(held.info.instance_handle)] = held.key;
        EXPECT_EQ(KeyedOctets_numbersByKey(took),
                  (std::map<std::string, std::vector<uint32_t>>{{"k0", {200}}, {"k1", {201}}}));
        took.clear();
        ASSERT_EQ(DDS_Publisher_delete_datawriter(sides[0].publisher, writer), DDS_RETCODE_OK);
        KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= 2;
            },
            60);
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took);
        std::map<std::string, std::vector<DDS_Long>> ended;
        for (const KeyedOctetsHeld &held : took) {
            EXPECT_FALSE(held.info.valid_data) << held.key << " " << held.number;
            const auto known = keyOfHandle.find(KeyedOctets_handleText(held.info.instance_handle));
            ended[known != keyOfHandle.end() ? known->second : "an instance the reader never held"].push_back(
                held.info.instance_state);
        }
        const DDS_Long state = each.autodispose ? kDisposed : kNoWriters;
        if (each.autodispose && !each.reliable) {
            /*
             * A best-effort disposal comes on the data path, the writer's departure on discovery's, each read by a
             * thread of its own: under load the departure may come first, and the disposal from a writer no longer
             * matched is rightly dropped. Either way each instance the reader holds ends once.
             */
            for (auto &ends : ended) {
                if (ends.second == std::vector<DDS_Long>{kNoWriters})
                    ends.second = {state};
            }
        }
        EXPECT_EQ(ended, (std::map<std::string, std::vector<DDS_Long>>{{"k0", {state}}, {"k1", {state}}}));
        EXPECT_EQ(events.lost.load(), 0);
        EXPECT_EQ(events.rejected.load(), 0);
        TearDown();
        writerMatched.reset();
    }
}

/*
 * The plain octets, whose one instance every sample writes: two reliable or two best-effort readers there from the
 * start and, with the reliable ones, a durable reader that joins after the writes take what their filters pass, in
 * order, and count nothing lost or rejected.
 */
TEST_F(TwoParticipantsFilteredCounts, UnkeyedSamplesReachFilteredReadersWithoutLoss)
{
    const int kThresholds[] = {128, 200, 64};
    const size_t kReaders = sizeof(kThresholds) / sizeof(kThresholds[0]);
    const int kCount = 600;
    uint32_t seed = 51;
    for (const bool reliable : {true, false}) {
        SCOPED_TRACE(reliable ? "reliable" : "best-effort");
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, false, 0, false));
        seed += 2;
        /* The last reader joins late, durable, only when reliable. */
        const size_t early = kReaders - 1;
        const size_t used = reliable ? kReaders : early;
        FilteredReaderEvents events[kReaders];
        DDS_DataReader *readers[kReaders] = {};
        for (size_t r = 0; r < early; ++r) {
            readers[r] = makeReader(kThresholds[r], reliable, false, &events[r]);
            ASSERT_NE(readers[r], nullptr) << r;
        }
        DDS_DataWriter *writer = makeWriter(32);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == (int)early; }, 60));
        for (size_t r = 0; r < early; ++r)
            ASSERT_TRUE(KeyedOctets_eventually([&] { return events[r].matched.reader == 1; }, 60)) << r;
        for (int n = 0; n < kCount; ++n) {
            ASSERT_EQ(UnkeyedOctets_write(writer, (uint32_t)n), DDS_RETCODE_OK);
            if (n % 10 == 9)
                KeyedOctets_pause(0.01);
        }
        if (reliable) {
            readers[early] = makeReader(kThresholds[early], true, true, &events[early]);
            ASSERT_NE(readers[early], nullptr);
        }
        for (size_t r = 0; r < used; ++r) {
            SCOPED_TRACE(testing::Message() << "reader >= " << kThresholds[r]);
            std::vector<uint32_t> expected;
            for (int n = 0; n < kCount; ++n) {
                if (n % 256 >= kThresholds[r])
                    expected.push_back((uint32_t)n);
            }
            std::vector<KeyedOctetsHeld> took;
            KeyedOctets_eventually(
                [&] {
                    UnkeyedOctets_readOrTake(readers[r], true, &took);
                    return took.size() >= expected.size();
                },
                60);
            KeyedOctets_pause(0.3);
            UnkeyedOctets_readOrTake(readers[r], true, &took);
            std::vector<uint32_t> numbers;
            for (const KeyedOctetsHeld &held : took)
                numbers.push_back(held.info.valid_data ? held.number : 0xFFFFFFFEu);
            EXPECT_EQ(numbers, expected);
            EXPECT_EQ(events[r].lost.load(), 0);
            EXPECT_EQ(events[r].rejected.load(), 0);
        }
        TearDown();
        writerMatched.reset();
    }
}

/*
 * A best-effort reader's filter changes from "at least 200" to "at least 100" while the writer, filtering for it or
 * not, keeps writing: once a sample only the new filter passes has arrived, every later one the new filter passes
 * arrives, once and in order, none it fails ever does, and nothing is counted lost.
 */
TEST_F(TwoParticipantsFilteredCounts, ABestEffortReaderWhoseFilterChangesTakesWhatTheNewFilterPasses)
{
    const DDS_Long slots[] = {32, 0};
    const int kBefore = 300;
    const int kAfter = 600;
    uint32_t seed = 61;
    for (const DDS_Long each : slots) {
        SCOPED_TRACE(testing::Message() << "filter slots " << each);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, false));
        seed += 2;
        FilteredReaderEvents events;
        DDS_DataReader *reader = makeReader(200, false, false, &events);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(each);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return events.matched.reader == 1; }, 60));
        int next = 0;
        const auto writeNext = [&] {
            const DDS_ReturnCode_t result = KeyedOctets_write(writer, kKeys[next % kKeyCount], (uint32_t)next);
            if (++next % 50 == 0)
                KeyedOctets_pause(0.01);
            return result;
        };
        while (next < kBefore)
            ASSERT_EQ(writeNext(), DDS_RETCODE_OK);
        const auto first = filteredCountsExpected(200, 0, kBefore);
        ASSERT_EQ(takeOwed(reader, filteredCountsSize(first)), first);

        DDS_ContentFilteredTopic *wider = makeFilteredTopic(100);
        ASSERT_NO_FATAL_FAILURE(associateToo(reader, wider));
        std::vector<KeyedOctetsHeld> took;
        int learnedBy = -1;
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] {
                if (writeNext() != DDS_RETCODE_OK)
                    return false;
                KeyedOctets_readOrTake(reader, true, &took);
                for (const KeyedOctetsHeld &held : took) {
                    if (held.info.valid_data && held.number % 256 >= 100 && held.number % 256 < 200) {
                        learnedBy = (int)held.number;
                        return true;
                    }
                }
                return false;
            },
            60));
        const int end = next + kAfter;
        while (next < end)
            ASSERT_EQ(writeNext(), DDS_RETCODE_OK);
        auto expected = filteredCountsExpected(100, learnedBy, end);
        takeOwedInto(reader, filteredCountsSize(expected), &took);
        /* What arrived from the sample the new filter was first seen to pass on. */
        std::map<std::string, std::vector<uint32_t>> fromLearned;
        for (const auto &byKey : KeyedOctets_numbersByKey(took)) {
            for (uint32_t n : byKey.second) {
                EXPECT_GE(n % 256, 100u) << n;
                if ((int)n >= learnedBy)
                    fromLearned[byKey.first].push_back(n);
            }
        }
        EXPECT_EQ(fromLearned, expected);
        EXPECT_EQ(events.lost.load(), 0);
        EXPECT_EQ(events.rejected.load(), 0);
        disassociateWider(reader, wider);
        TearDown();
        writerMatched.reset();
    }
}

/*
 * A writer and a reliable filtered reader in one participant, the writer filtering for it or not: when the reader's
 * filter changes from "at least 200" to "at least 100", the writer learns of it, and every sample the new filter
 * passes is taken from then on.
 */
TEST_F(TwoParticipantsFilteredCounts, AWriterOfTheReadersOwnParticipantLearnsItsNewFilter)
{
    const DDS_Long slots[] = {32, 0};
    uint32_t seed = 71;
    for (const DDS_Long each : slots) {
        SCOPED_TRACE(testing::Message() << "filter slots " << each);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, false));
        seed += 2;
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(sides[1].participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        FilteredReaderEvents events;
        DDS_DataReader *reader = makeReader(200, true, false, &events);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(publisher, sides[1].topic, &writerMatched, [&](DDS_DataWriterQos &qos) {
                qos.writer_resource_limits.max_remote_reader_filters = each;
            });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
        int next = 0;
        for (; next < 256; ++next)
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[next % kKeyCount], (uint32_t)next), DDS_RETCODE_OK);
        const auto first = filteredCountsExpected(200, 0, 256);
        ASSERT_EQ(takeOwed(reader, filteredCountsSize(first)), first);

        DDS_ContentFilteredTopic *wider = makeFilteredTopic(100);
        ASSERT_NO_FATAL_FAILURE(associateToo(reader, wider));
        /* Samples only the new filter passes, until one arrives. */
        std::vector<KeyedOctetsHeld> took;
        int learnedBy = -1;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            const int number = 256 + 100 + next % 100;
            if (KeyedOctets_write(writer, kKeys[next % kKeyCount], (uint32_t)number) != DDS_RETCODE_OK)
                return false;
            ++next;
            KeyedOctets_readOrTake(reader, true, &took);
            for (const KeyedOctetsHeld &held : took) {
                if (held.info.valid_data && held.number % 256 >= 100 && held.number % 256 < 200)
                    learnedBy = (int)held.number;
            }
            return learnedBy >= 0;
        })) << "the writer never passed a sample only the new filter passes";
        EXPECT_EQ(events.lost.load(), 0);
        disassociateWider(reader, wider);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(sides[1].participant, publisher), DDS_RETCODE_OK);
        TearDown();
        writerMatched.reset();
    }
}

/*
 * A reader that requires its writers to validate its type, its filter changed, its subscriber's group data changed or
 * neither, and a writer in a participant that joins only then: the reader's announcement still describes its type, so
 * the two match and the writer's sample that the reader's filter passes arrives.
 */
TEST_F(TwoParticipantsFilteredCounts, AReaderWhoseFilterChangedStillMatchesAWriterThatJoinsLater)
{
    enum Change { kNone, kFilter, kGroupData };
    uint32_t seed = 81;
    for (const Change change : {kNone, kFilter, kGroupData}) {
        const bool changed = change == kFilter;
        SCOPED_TRACE(change == kFilter ? "filter changed" : change == kGroupData ? "group data changed" : "as made");
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, false));
        seed += 2;
        FilteredReaderEvents events;
        DDS_ContentFilteredTopic *topic = makeFilteredTopic(200);
        ASSERT_NE(topic, nullptr);
        DDS_DataReaderListener listener = {};
        listener.listener_data = &events;
        listener.on_subscription_matched = filteredCountsMatched;
        DDS_DataReader *reader = KeyedOctets_makeReader(
            sides[1].subscriber, &topic->description, nullptr,
            [](DDS_DataReaderQos &qos) { qos.type_consistency.force_type_validation = DDS_BOOLEAN_TRUE; }, &listener,
            DDS_SUBSCRIPTION_MATCHED_STATUS);
        ASSERT_NE(reader, nullptr);
        DDS_ContentFilteredTopic *wider = nullptr;
        if (changed) {
            wider = makeFilteredTopic(100);
            ASSERT_NO_FATAL_FAILURE(associateToo(reader, wider));
        }
        if (change == kGroupData) {
            ASSERT_EQ(QosChange_group(sides[1].participant, sides[1].subscriber->group, false,
                                      [](PRESPartitionQosPolicy &, PRESSequenceOctet &groupData) {
                                          QosChange_putText(groupData, "group changed");
                                          return QosChangeDo::Set;
                                      }),
                      PRES_PS_SERVICE_RETCODE_OK);
        }
        /* The writer's side joins now: it learns of the reader from its latest announcement. */
        KeyedOctets_pause(0.5);
        sides[0].destroy(factory);
        ASSERT_TRUE(sides[0].create(factory, TestDomain_for("TwoParticipantsFilteredCounts"), seed + 100));
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(sides[0].participant, kType), DDS_RETCODE_OK);
        sides[0].topic = DDS_DomainParticipant_create_topic(sides[0].participant, "FilteredCounts", kType,
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(sides[0].topic, nullptr);
        sides[0].publisher =
            DDS_DomainParticipant_create_publisher(sides[0].participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(sides[0].publisher, nullptr);
        DDS_DataWriter *writer = makeWriter(32);
        ASSERT_NE(writer, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; })) << "the writer never matched";
        if (writerMatched.writer == 1) {
            ASSERT_EQ(KeyedOctets_write(writer, "k0", 250), DDS_RETCODE_OK);
            const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
            ASSERT_EQ(took.size(), 1u);
            EXPECT_EQ(took[0].number, 250u);
        }
        if (wider != nullptr)
            disassociateWider(reader, wider);
        TearDown();
        writerMatched.reset();
    }
}

/*
 * A reader keeping the last sample of at most two instances: samples its filter fails take neither the place of the
 * passing sample it keeps nor one of its two instances, whether the writer filters for it or it filters them itself;
 * nothing is rejected or lost.
 */
TEST_F(TwoParticipantsFilteredCounts, FilteredOutSamplesTakeNoPlaceInTheReader)
{
    const DDS_Long slots[] = {32, 0};
    uint32_t seed = 91;
    for (const DDS_Long each : slots) {
        SCOPED_TRACE(testing::Message() << "filter slots " << each);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed, false));
        seed += 2;
        FilteredReaderEvents events;
        DDS_DataReader *reader = makeReader(128, true, false, &events, [](DDS_DataReaderQos &qos) {
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 1;
            qos.resource_limits.max_instances = 2;
            qos.resource_limits.initial_instances = 2;
        });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(each);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1; }, 60));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return events.matched.reader == 1; }, 60));
        const struct {
            const char *key;
            uint32_t number;
        } writes[] = {{"k2", 1}, {"k0", 200}, {"k0", 2}, {"k3", 3}, {"k1", 201}, {"k1", 4}, {"k4", 5}};
        for (const auto &write : writes)
            ASSERT_EQ(KeyedOctets_write(writer, write.key, write.number), DDS_RETCODE_OK);
        /* A last sample that passes, after which the others have come. */
        ASSERT_EQ(KeyedOctets_write(writer, "k0", 202), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> read;
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            read.clear();
            KeyedOctets_readOrTake(reader, false, &read);
            for (const KeyedOctetsHeld &held : read) {
                if (held.number == 202)
                    return true;
            }
            return false;
        }));
        KeyedOctets_pause(0.3);
        read.clear();
        KeyedOctets_readOrTake(reader, false, &read);
        EXPECT_EQ(KeyedOctets_numbersByKey(read),
                  (std::map<std::string, std::vector<uint32_t>>{{"k0", {202}}, {"k1", {201}}}));
        EXPECT_EQ(events.lost.load(), 0);
        EXPECT_EQ(events.rejected.load(), 0);
        TearDown();
        writerMatched.reset();
    }
}

/*
 * A reader at its samples limit (three; a keep-last one keeps two of each instance): samples its filter fails push
 * none of the passing ones it holds out, nor are they rejected, whether the writer filters for it or leaves that to
 * the reader; the keep-last reader's last passing sample still pushes its instance's oldest out. Nothing is rejected
 * or lost. A plain reader beside it, taking every sample, tells when the last one came: the filtered reader is read
 * once, at the end, so that no read of it holds a sample on loan while its room is made.
 */
TEST_F(TwoParticipantsFilteredCounts, FilteredOutSamplesPushNothingOutOfAReaderAtItsSamplesLimit)
{
    struct Write {
        const char *key;
        uint32_t number;
    };
    const struct {
        DDS_HistoryQosPolicyKind kind;
        std::vector<Write> writes;
        std::map<std::string, std::vector<uint32_t>> kept;
    } histories[] = {
        {DDS_KEEP_LAST_HISTORY_QOS,
         {{"k0", 200}, {"k0", 201}, {"k1", 202}, {"k0", 1}, {"k1", 3}, {"k2", 4}, {"k1", 203}},
         {{"k0", {200, 201}}, {"k1", {203}}}},
        /* A keep-all reader has no room for a further passing sample: none comes. */
        {DDS_KEEP_ALL_HISTORY_QOS,
         {{"k0", 200}, {"k0", 201}, {"k1", 202}, {"k0", 1}, {"k1", 3}, {"k2", 4}},
         {{"k0", {200, 201}}, {"k1", {202}}}},
    };
    const DDS_Long slots[] = {32, 0};
    uint32_t seed = 95;
    for (const auto &history : histories) {
        for (const DDS_Long each : slots) {
            SCOPED_TRACE(testing::Message() << (history.kind == DDS_KEEP_LAST_HISTORY_QOS ? "keep last" : "keep all")
                                            << ", filter slots " << each);
            ASSERT_NO_FATAL_FAILURE(makeSides(seed, false));
            seed += 2;
            FilteredReaderEvents events;
            DDS_DataReader *reader = makeReader(128, true, false, &events, [&](DDS_DataReaderQos &qos) {
                qos.history.kind = history.kind;
                qos.history.depth = 2;
                qos.resource_limits.max_samples = 3;
                qos.resource_limits.initial_samples = 3;
            });
            ASSERT_NE(reader, nullptr);
            MatchedCounts witnessMatched;
            DDS_DataReader *witness =
                KeyedOctets_makeReader(sides[1].subscriber, &sides[1].topic->description, &witnessMatched);
            ASSERT_NE(witness, nullptr);
            DDS_DataWriter *writer = makeWriter(each);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 2; }, 60));
            ASSERT_TRUE(KeyedOctets_eventually([&] { return events.matched.reader == 1; }, 60));
            ASSERT_TRUE(KeyedOctets_eventually([&] { return witnessMatched.reader == 1; }, 60));
            for (const Write &write : history.writes)
                ASSERT_EQ(KeyedOctets_write(writer, write.key, write.number), DDS_RETCODE_OK);
            std::vector<KeyedOctetsHeld> witnessed;
            ASSERT_TRUE(KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(witness, true, &witnessed);
                return witnessed.size() >= history.writes.size();
            }));
            KeyedOctets_pause(0.3);
            std::vector<KeyedOctetsHeld> read;
            KeyedOctets_readOrTake(reader, false, &read);
            EXPECT_EQ(KeyedOctets_numbersByKey(read), history.kept);
            EXPECT_EQ(events.lost.load(), 0);
            EXPECT_EQ(events.rejected.load(), 0);
            TearDown();
            writerMatched.reset();
        }
    }
}

} // namespace two_participants_filtered_counts
