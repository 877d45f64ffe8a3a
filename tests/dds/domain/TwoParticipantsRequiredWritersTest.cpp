/*
 * A reader that requires writers of a role (its availability: required matched endpoint groups, with the endpoint
 * waiting time) between two of our participants over UDPv4 loopback. The writers of one participant share one
 * virtual GUID, each naming its role. A writer of another role that kept only the last sample of each instance for
 * the reader leaves a gap before them that a required writer might fill: the reader holds those samples back until
 * a writer of the required role is matched, or until the endpoint waiting time has passed, and then takes each of
 * them once, on a keyed topic as on an unkeyed one. Samples that follow the last one taken are not held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Entity.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/AvailabilityPolicy.h"

namespace {

const int kRequiredSamples = 4;
/* Longer than any bound the tests wait: a wait of this length that ends, ended for want of nothing. */
const DDS_Duration_t kNeverEnds = {600, 0u};

class TwoParticipantsRequiredWriters : public ::testing::Test, protected LoopbackPair {
protected:
    void TearDown() override
    {
        deleteAll();
        writerCount = 0;
        reader = nullptr;
        requiring = true;
        dataWait = {0, 0u};
    }

    /* Both participants, with the topic of keyed or of unkeyed octets. */
    void makePair(bool keyedTopic)
    {
        keyed = keyedTopic;
        readerMatched.reset();
        makeDiscovering("TwoParticipantsRequiredWriters", "RequiredOctets", keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
    }

    /*
     * The reader, requiring one writer of role "primary" and waiting as long as given for it; durable, it takes what
     * the writers kept from before it came. It matches the writers made.
     */
    void makeReader(const DDS_Duration_t &endpointWait, bool durable = false)
    {
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &readerMatched, [&](DDS_DataReaderQos &q) {
            if (requiring) {
                DDS_EndpointGroupSeq *groups = &q.availability.required_matched_endpoint_groups;
                ASSERT_TRUE(DDS_EndpointGroupSeq_set_length(groups, 1));
                DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups, 0);
                DDS_String_replace(&group->role_name, "primary");
                group->quorum_count = 1;
            }
            q.availability.max_endpoint_availability_waiting_time = endpointWait;
            q.availability.max_data_availability_waiting_time = dataWait;
            if (durable)
                q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == writerCount; }));
    }

    /*
     * One more writer of the shared virtual GUID, of the role given; the reader, when made, matches it. A durable
     * writer keeps the last sample of each instance for readers that come later.
     */
    DDS_DataWriter *addWriter(const char *role, bool durable = false)
    {
        MatchedCounts &counts = writersMatched[writerCount];
        counts.reset();
        DDS_DataWriter *made = KeyedOctets_makeReliableWriter(publisher, topics[0], &counts, [&](DDS_DataWriterQos &q) {
            for (int b = 0; b < 16; ++b)
                q.protocol.virtual_guid.value[b] = (DDS_Octet)(0xB0 + b);
            DDS_String_replace(&q.publication_name.role_name, role);
            if (durable) {
                q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                q.history.depth = 1;
            }
        });
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        writers[writerCount++] = made;
        const int expected = writerCount;
        if (reader != nullptr) {
            EXPECT_TRUE(KeyedOctets_eventually([&] { return readerMatched.reader == expected && counts.writer == 1; }))
                << role;
        }
        return made;
    }

    /* Samples first to last, each written by every writer made, under the same number. */
    void writeAll(uint32_t first, uint32_t last)
    {
        for (uint32_t number = first; number <= last; ++number) {
            for (int i = 0; i < writerCount; ++i) {
                ASSERT_EQ(keyed ? KeyedOctets_write(writers[i], keyOf(number), number)
                                : UnkeyedOctets_write(writers[i], number),
                          DDS_RETCODE_OK)
                    << number;
            }
        }
    }
    /* The first of the samples a durable writer keeps, the last of each instance, when it wrote all of them. */
    uint32_t lastOfEachInstance() const { return keyed ? kRequiredSamples - 1 : kRequiredSamples; }
    std::string keyOf(uint32_t number) const { return keyed ? (number % 2 == 0 ? "even" : "odd") : ""; }

    /* The numbers per key of samples first to last, each once. */
    std::map<std::string, std::vector<uint32_t>> expected(uint32_t first, uint32_t last) const
    {
        std::map<std::string, std::vector<uint32_t>> numbers;
        for (uint32_t number = first; number <= last; ++number)
            numbers[keyOf(number)].push_back(number);
        return numbers;
    }
    /* What took holds, per key, sorted. */
    static std::map<std::string, std::vector<uint32_t>> sorted(const std::vector<KeyedOctetsHeld> &took)
    {
        std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
        for (auto &entry : byKey)
            std::sort(entry.second.begin(), entry.second.end());
        return byKey;
    }

    bool keyed = true;
    /* What the next reader made waits for: a writer of role "primary", and its data for so long. */
    bool requiring = true;
    DDS_Duration_t dataWait = {0, 0u};
    MatchedCounts readerMatched;
    MatchedCounts writersMatched[3];
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writers[3] = {nullptr, nullptr, nullptr};
    int writerCount = 0;
};

const struct {
    const char *name;
    bool keyed;
} kTopics[] = {{"keyed", true}, {"unkeyed", false}};

/*
 * The required writer is there when the reader comes: nothing is held for it, neither what the other writer kept
 * after a gap nor what both write then, and each sample is taken once, however many writers deliver it.
 */
TEST_F(TwoParticipantsRequiredWriters, SamplesOfARequiredWriterPresentAreTakenOnceAtOnce)
{
    for (const auto &c : kTopics) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makePair(c.keyed));
        ASSERT_NE(addWriter("backup", true), nullptr);
        ASSERT_NO_FATAL_FAILURE(writeAll(1, kRequiredSamples));
        ASSERT_NE(addWriter("primary", true), nullptr);
        ASSERT_NO_FATAL_FAILURE(makeReader(kNeverEnds, true));
        const uint32_t first = lastOfEachInstance();
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, keyed, &took);
            return took.size() >= (size_t)(kRequiredSamples + 1 - first);
        });
        /*
         * The required writer catches up under the same numbers, copies of what was taken; then both write the next
         * ones, one copy of each from each writer.
         */
        for (uint32_t number = 1; number <= 2 * kRequiredSamples; ++number) {
            if (number > kRequiredSamples) {
                ASSERT_EQ(keyed ? KeyedOctets_write(writers[0], keyOf(number), number)
                                : UnkeyedOctets_write(writers[0], number),
                          DDS_RETCODE_OK);
            }
            ASSERT_EQ(keyed ? KeyedOctets_write(writers[1], keyOf(number), number)
                            : UnkeyedOctets_write(writers[1], number),
                      DDS_RETCODE_OK);
        }
        std::map<std::string, std::vector<uint32_t>> wanted = expected(first, 2 * kRequiredSamples);
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, keyed, &took);
            return took.size() >= (size_t)(2 * kRequiredSamples + 1 - first);
        });
        /* Time for copies that would come late. */
        KeyedOctets_pause(0.3);
        KeyedOctets_takeEither(reader, keyed, &took);
        EXPECT_EQ(sorted(took), wanted);
    }
}

/*
 * The required writer comes after the reader: the kept samples after the gap are held until it is matched, and then
 * taken once each; a reader deleted while samples are held for a writer that never comes leaves nothing behind.
 */
TEST_F(TwoParticipantsRequiredWriters, SamplesAfterAGapHeldForALateRequiredWriterAreTakenWhenItComes)
{
    for (const auto &c : kTopics) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makePair(c.keyed));
        ASSERT_NE(addWriter("backup", true), nullptr);
        ASSERT_NO_FATAL_FAILURE(writeAll(1, kRequiredSamples));
        ASSERT_NO_FATAL_FAILURE(makeReader(kNeverEnds, true));
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_pause(0.5);
        KeyedOctets_takeEither(reader, keyed, &took);
        EXPECT_TRUE(took.empty()) << "taken before the required writer came";
        ASSERT_NE(addWriter("primary", true), nullptr);
        const uint32_t first = lastOfEachInstance();
        KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, keyed, &took);
            return took.size() >= (size_t)(kRequiredSamples + 1 - first);
        });
        KeyedOctets_pause(0.3);
        KeyedOctets_takeEither(reader, keyed, &took);
        EXPECT_EQ(sorted(took), expected(first, kRequiredSamples));
    }
    TearDown();
    ASSERT_NO_FATAL_FAILURE(makePair(true));
    ASSERT_NE(addWriter("backup", true), nullptr);
    ASSERT_NO_FATAL_FAILURE(writeAll(1, kRequiredSamples));
    ASSERT_NO_FATAL_FAILURE(makeReader(kNeverEnds, true));
    KeyedOctets_pause(0.3);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    reader = nullptr;
}

/*
 * A writer of another role kept only the last sample of each instance for the reader that comes later: what it
 * dropped before them is a gap the required writer might fill, so the kept samples wait for it until the endpoint
 * waiting time has passed, counted from the reader's creation; a reader that requires no writer but waits for data
 * holds them as long as its data waiting time. Then each is taken once.
 */
TEST_F(TwoParticipantsRequiredWriters, SamplesAfterAGapWaitTheWaitingTimeForTheRequiredWriterOrForTheirData)
{
    const double waiting = 2.0;
    const DDS_Duration_t wait = {(DDS_Long)waiting, 0u};
    const struct {
        const char *name;
        bool requiring;
        DDS_Duration_t endpointWait, dataWait;
    } cases[] = {
        {"required writer", true, wait, {0, 0u}},
        {"data of any writer", false, {0, 0u}, wait},
    };
    for (const auto &w : cases) {
        for (const auto &c : kTopics) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            TearDown();
            requiring = w.requiring;
            dataWait = w.dataWait;
            ASSERT_NO_FATAL_FAILURE(makePair(c.keyed));
            ASSERT_NE(addWriter("backup", true), nullptr);
            ASSERT_NO_FATAL_FAILURE(writeAll(1, kRequiredSamples));
            const double before = TestClock_seconds();
            ASSERT_NO_FATAL_FAILURE(makeReader(w.endpointWait, true));
            const uint32_t first = lastOfEachInstance();
            /* The reader shows data available once the wait let the samples in. */
            EXPECT_TRUE(KeyedOctets_eventually(
                [&] { return (DDS_Entity_get_status_changes(&reader->entity) & DDS_DATA_AVAILABLE_STATUS) != 0; }));
            const double shown = TestClock_seconds();
            std::vector<KeyedOctetsHeld> took;
            double firstTaken = 0;
            KeyedOctets_eventually([&] {
                if (KeyedOctets_takeEither(reader, keyed, &took) && firstTaken == 0)
                    firstTaken = TestClock_seconds();
                return took.size() >= (size_t)(kRequiredSamples + 1 - first);
            });
            KeyedOctets_pause(0.3);
            KeyedOctets_takeEither(reader, keyed, &took);
            EXPECT_EQ(sorted(took), expected(first, kRequiredSamples));
            /* The timer may fire a little before the clock read here says; a tenth of a second covers it. */
            EXPECT_GE(shown - before, waiting - 0.1) << "shown before the wait ended";
            EXPECT_GE(firstTaken - before, waiting - 0.1) << "taken before the wait ended";
        }
    }
}

} // namespace
