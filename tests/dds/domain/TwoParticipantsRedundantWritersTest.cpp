/*
 * Redundant writers between two of our participants over UDPv4 loopback: two writers of one participant share
 * one virtual GUID and write the same samples, so each sample reaches the reader on the other participant twice,
 * under the same virtual sequence number. A reader that filters redundant samples (every reader's default) takes
 * each sample once, on a keyed topic as on an unkeyed one, batched or not; a reader told not to filter takes both
 * copies. When one of the writers is deleted, the survivor's later samples all reach the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/PropertyQosPolicy.h"

namespace {

const int kRedundantSamples = 6;
/* The instance state of a disposed instance. */
const DDS_Long kRedundantDisposedState = 2;

class TwoParticipantsRedundantWriters : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override { deleteAll(); }

    /*
     * batchSamples 0: the writers send each sample alone; else both batch that many, a batch with fewer flushed soon,
     * or, held, only once full (or as its writer goes).
     */
    void makeEndpoints(bool keyedTopic, bool filtering, int batchSamples = 0, bool held = false)
    {
        keyed = keyedTopic;
        readerMatched.reset();
        for (MatchedCounts &counts : writersMatched) {
            counts.reset();
        }
        makeDiscovering("TwoParticipantsRedundantWriters", "RedundantOctets",
                        keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
        if (HasFatalFailure())
            return;
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched, [&](DDS_DataReaderQos &q) {
            if (!filtering) {
                DDS_PropertyQosPolicyHelper_add_property(&q.property, "dds.data_reader.state.filter_redundant_samples",
                                                         "false", DDS_BOOLEAN_FALSE);
            }
        });
        ASSERT_NE(reader, nullptr);
        for (int i = 0; i < 2; ++i) {
            writers[i] =
                KeyedOctets_makeReliableWriter(publisher, topics[0], &writersMatched[i], [&](DDS_DataWriterQos &q) {
                    /* One virtual writer, whichever participant it runs in. */
                    for (int b = 0; b < 16; ++b)
                        q.protocol.virtual_guid.value[b] = (DDS_Octet)(0xA0 + b);
                    q.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
                    if (batchSamples > 0) {
                        q.batch.enable = DDS_BOOLEAN_TRUE;
                        q.batch.max_samples = batchSamples;
                        const DDS_Duration_t soon = {0, 5000000u};
                        const DDS_Duration_t never = DDS_DURATION_INFINITE;
                        q.batch.max_flush_delay = held ? never : soon;
                    }
                });
            ASSERT_NE(writers[i], nullptr);
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return readerMatched.reader == 2 && writersMatched[0].writer == 1 && writersMatched[1].writer == 1;
        }));
    }

    /* The sample numbered number on its key, from the writer: its protocol numbers it number too. */
    void write(DDS_DataWriter *writer, uint32_t number)
    {
        ASSERT_EQ(keyed ? KeyedOctets_write(writer, keyOf(number), number) : UnkeyedOctets_write(writer, number),
                  DDS_RETCODE_OK)
            << number;
    }
    std::string keyOf(uint32_t number) const { return keyed ? (number % 2 == 0 ? "even" : "odd") : ""; }

    bool keyed = true;
    MatchedCounts readerMatched;
    MatchedCounts writersMatched[2];
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writers[2] = {nullptr, nullptr};
};

TEST_F(TwoParticipantsRedundantWriters, AFilteringReaderTakesEachSampleOnceAndOtherwiseBothCopies)
{
    const struct {
        const char *name;
        bool keyed;
        bool filtering;
        int batchSamples;
    } cases[] = {
        {"keyed, filtering", true, true, 0},
        {"keyed, not filtering", true, false, 0},
        {"unkeyed, filtering", false, true, 0},
        {"keyed, filtering, batches of four", true, true, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.keyed, c.filtering, c.batchSamples));
        /* The second writer's copies follow the first's, interleaved on the way. */
        for (uint32_t number = 1; number <= (uint32_t)kRedundantSamples; ++number) {
            ASSERT_NO_FATAL_FAILURE(write(writers[0], number));
            ASSERT_NO_FATAL_FAILURE(write(writers[1], number));
        }
        const size_t copies = c.filtering ? 1 : 2;
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, keyed, &took);
            return took.size() >= copies * kRedundantSamples;
        });
        /* Time for copies that would come late. */
        KeyedOctets_pause(0.5);
        KeyedOctets_takeEither(reader, keyed, &took);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t number = 1; number <= (uint32_t)kRedundantSamples; ++number) {
            for (size_t i = 0; i < copies; ++i)
                expected[keyOf(number)].push_back(number);
        }
        std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
        for (auto &entry : byKey)
            std::sort(entry.second.begin(), entry.second.end());
        EXPECT_EQ(byKey, expected);
        for (const KeyedOctetsHeld &each : took)
            EXPECT_TRUE(each.info.valid_data) << "a change without data of " << each.key;
    }
}

/*
 * One writer of the pair goes after both wrote the same samples, the other writes on. What the deleted writer sends
 * for its instances as it goes is its own, alone or batched: the survivor's next samples, which take the virtual
 * numbers after the last common one, are new to the reader, and each reaches it once. Batches held open keep both
 * writers' last samples: the deleted writer's go in one batch with its disposals, the survivor's in one with the
 * next samples that fill it, whose first ones the reader drops as copies.
 */
TEST_F(TwoParticipantsRedundantWriters, TheSurvivorOfADeletedRedundantWriterLosesNoSample)
{
    const uint32_t kLater = 4;
    const struct {
        const char *name;
        bool keyed;
        int deleted;
        int batchSamples;
        bool held;
    } cases[] = {
        {"keyed, the first writer goes", true, 0, 0, false},
        {"keyed, the second writer goes", true, 1, 0, false},
        {"unkeyed, the first writer goes", false, 0, 0, false},
        {"keyed, batches of one, the first writer goes", true, 0, 1, false},
        {"keyed, batches of one, the second writer goes", true, 1, 1, false},
        {"keyed, batches of four, the first writer goes", true, 0, 4, false},
        {"keyed, batches of four, the second writer goes", true, 1, 4, false},
        {"keyed, batches of four held open, the first writer goes", true, 0, 4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.keyed, true, c.batchSamples, c.held));
        /* Held open, the samples past the last full batch wait, and the survivor's next ones fill its batch. */
        const uint32_t sent = c.held ? kRedundantSamples / c.batchSamples * c.batchSamples : kRedundantSamples;
        const uint32_t later = c.held ? c.batchSamples - kRedundantSamples % c.batchSamples : kLater;
        for (uint32_t number = 1; number <= (uint32_t)kRedundantSamples; ++number) {
            ASSERT_NO_FATAL_FAILURE(write(writers[0], number));
            ASSERT_NO_FATAL_FAILURE(write(writers[1], number));
        }
        std::vector<KeyedOctetsHeld> took;
        /* Takes until the reader held count samples with data in all, or the bound passed. */
        const auto takeUntil = [&](size_t count) {
            KeyedOctets_eventually([&] {
                KeyedOctets_takeEither(reader, keyed, &took);
                size_t samples = 0;
                for (const auto &entry : KeyedOctets_numbersByKey(took))
                    samples += entry.second.size();
                return samples >= count;
            });
        };
        takeUntil(sent);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writers[c.deleted]), DDS_RETCODE_OK);
        writers[c.deleted] = nullptr;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == 1; }));
        KeyedOctets_pause(0.2);
        KeyedOctets_takeEither(reader, keyed, &took);
        /* The deleted writer's disposals reach the reader, once for each of its instances. */
        size_t disposals = 0;
        for (const KeyedOctetsHeld &each : took)
            disposals += !each.info.valid_data && each.info.instance_state == kRedundantDisposedState;
        EXPECT_EQ(disposals, keyed ? 2u : 0u);
        DDS_DataWriter *survivor = writers[1 - c.deleted];
        for (uint32_t number = kRedundantSamples + 1; number <= kRedundantSamples + later; ++number)
            ASSERT_NO_FATAL_FAILURE(write(survivor, number));
        takeUntil(kRedundantSamples + later);
        KeyedOctets_pause(0.2);
        KeyedOctets_takeEither(reader, keyed, &took);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t number = 1; number <= kRedundantSamples + later; ++number)
            expected[keyOf(number)].push_back(number);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

} // namespace
