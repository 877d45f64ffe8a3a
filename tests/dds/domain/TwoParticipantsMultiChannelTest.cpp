/*
 * A writer of the predefined keyed octets whose multi-channel policy spreads its samples over channels by their
 * first octet ("DDSSQL" filters), and readers in a participant of their own, over loopback behind the lossy test
 * transport: plain readers, readers whose filter meets one channel, and a reader whose filter meets a channel but
 * none of the samples written. Every reader takes exactly what its filter passes, once, whether the writer is
 * reliable or best effort, lossy or not, and a durable reader that joins late takes the writer's history; an
 * instance whose samples move between channels is disposed for every reader that held it. A channel filter that
 * cannot be compiled against the type refuses the writer.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FilteredLossyPair.h"
#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/MultiChannel.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"

namespace two_participants_multi_channel {

const char *const kType = "DDS::KeyedOctets";
const char *const kKeys[] = {"k0", "k1", "k2"};

/* Channels a writer spreads its samples over: their filter name and expressions. */
struct Channels {
    const char *filterName;
    std::vector<const char *> expressions;
};

/* The readers every delivery case makes: plain, one per channel of the split, and one meeting no sample written. */
const char *const kReaderFilters[] = {nullptr, "value[0] < 5", "value[0] >= 5", "value[0] > 100"};
const int kReaderCount = 4;

/* The instance states of an alive and of a disposed instance. */
const DDS_Long kAlive = 1;
const DDS_Long kDisposed = 2;

class TwoParticipantsMultiChannel : public FilteredLossyPairTest {
protected:
    void makeSides(uint32_t seed, bool loss)
    {
        const DDS_Long domain = TestDomain_for("TwoParticipantsMultiChannel");
        ASSERT_GE(domain, 0);
        for (LossyParticipant &side : sides) {
            side.withLoss = loss;
            side.quickDiscovery = true;
        }
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(sides, factory, domain, seed, "MultiChannel", kType,
                                                            DDS_KeyedOctetsTypeSupport_register_type));
    }

    DDS_DataWriter *makeWriter(const Channels &channels, bool reliable, bool durable, bool topicQueries = false)
    {
        return KeyedOctets_makeReliableWriter(
            sides[0].publisher, sides[0].topic, &writerMatched, [&](DDS_DataWriterQos &qos) {
                if (!reliable)
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                if (durable)
                    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                if (topicQueries)
                    qos.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
                DDS_MultiChannelQosPolicy_free_filter_nameI(&qos.multi_channel.filter_name);
                qos.multi_channel.filter_name = DDS_String_dup(channels.filterName);
                const DDS_Long count = (DDS_Long)channels.expressions.size();
                ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&qos.multi_channel.channels, count, count));
                for (DDS_Long i = 0; i < count; ++i)
                    DDS_ChannelSettingsSeq_get_reference(&qos.multi_channel.channels, i)->filter_expression =
                        DDS_String_dup(channels.expressions[(size_t)i]);
            });
    }

    /* A reader of the topic, or of a "DDSSQL" filtered topic of the expression, on a side; its events recorded. */
    DDS_DataReader *makeReader(const char *expression, bool reliable, bool durable, size_t side = 1)
    {
        DDS_TopicDescription *description = &sides[side].topic->description;
        if (expression != nullptr) {
            DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
            DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                sides[side].participant,
                ("MultiChannel" + std::to_string(filtered.size() + besideFiltered.size())).c_str(), sides[side].topic,
                expression, &noParameters, "DDSSQL");
            if (topic == nullptr)
                return nullptr;
            (side == 1 ? filtered : besideFiltered).push_back(topic);
            description = &topic->description;
        }
        events.emplace_back(new KeyedOctetsReaderEvents());
        const DDS_DataReaderListener listener = KeyedOctetsReaderEvents_listener(events.back().get());
        return KeyedOctets_makeReader(
            sides[side].subscriber, description, nullptr,
            [&](DDS_DataReaderQos &qos) {
                if (!reliable)
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                if (durable)
                    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            },
            &listener, kKeyedOctetsReaderEventsMask);
    }

    void makeReaders(bool reliable, bool durable)
    {
        for (const char *expression : kReaderFilters) {
            readers.push_back(makeReader(expression, reliable, durable));
            ASSERT_NE(readers.back(), nullptr) << (expression != nullptr ? expression : "plain");
        }
    }

    /* The readers beside the writer go before the common teardown, their filtered topics after them. */
    void TearDown() override
    {
        if (sides[0].participant != nullptr) {
            LoopbackParticipant_deleteGroups(sides[0].participant, nullptr, sides[0].subscriber);
            sides[0].subscriber = nullptr;
            for (DDS_ContentFilteredTopic *each : besideFiltered)
                EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(sides[0].participant, each),
                          DDS_RETCODE_OK);
        }
        besideFiltered.clear();
        FilteredLossyPairTest::TearDown();
    }

    std::vector<DDS_ContentFilteredTopic *> besideFiltered;
    MatchedCounts writerMatched;
    std::vector<std::unique_ptr<KeyedOctetsReaderEvents>> events;
    std::vector<DDS_DataReader *> readers;
};

/* Sample n is numbered n, on instance n % 3, its first octet n % 10 (what the channels and filters read). */
uint32_t numberOf(int n)
{
    return (uint32_t)(n / 10 * 256 + n % 10);
}

std::map<std::string, std::vector<uint32_t>> passing(const char *expression, int count)
{
    std::map<std::string, std::vector<uint32_t>> expected;
    for (int n = 0; n < count; ++n) {
        const int first = n % 10;
        const bool passes = expression == nullptr || (std::string(expression) == "value[0] < 5" && first < 5) ||
                            (std::string(expression) == "value[0] >= 5" && first >= 5);
        if (passes)
            expected[kKeys[n % 3]].push_back(numberOf(n));
    }
    return expected;
}

/*
 * Takes what the reader gets of count samples written, until it has every one the expression passes and the writer's
 * next heartbeats have brought whatever else would come: each passing sample once, in order, and nothing else.
 */
std::vector<KeyedOctetsHeld> takeEveryPassing(DDS_DataReader *reader, const char *expression, int count, int seconds)
{
    const std::map<std::string, std::vector<uint32_t>> expected = passing(expression, count);
    size_t expectedCount = 0;
    for (const auto &key : expected)
        expectedCount += key.second.size();
    std::vector<KeyedOctetsHeld> took;
    /* Best effort over a lossless path loses nothing either. */
    KeyedOctets_eventually(
        [&] {
            KeyedOctets_readOrTake(reader, true, &took);
            return took.size() >= expectedCount;
        },
        seconds);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &took);
    EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    EXPECT_EQ(took.size(), expectedCount) << "a sample missed, without data, or taken twice";
    return took;
}

struct DeliveryCase {
    const char *name;
    bool loss;
    bool reliable;
    bool lateDurable; /* the readers join after the writes, durable, and the writer is durable */
    Channels channels;
    int count;
};

const DeliveryCase kDeliveryCases[] = {
    {"reliable, split by the first octet", false, true, false, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}, 30},
    {"reliable, lossy", true, true, false, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}, 200},
    {"best effort", false, false, false, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}, 30},
    {"reliable, channels that overlap", false, true, false, {"DDSSQL", {"value[0] < 7", "value[0] >= 3"}}, 30},
    {"reliable, one channel takes everything", false, true, false, {"DDSSQL", {"", "value[0] >= 5"}}, 30},
    {"late durable readers", false, true, true, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}, 30},
    {"late durable readers, lossy", true, true, true, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}, 100},
};

TEST_F(TwoParticipantsMultiChannel, EachReaderTakesWhatItsFilterPassesOnce)
{
    uint32_t seed = 1970;
    for (const DeliveryCase &each : kDeliveryCases) {
        SCOPED_TRACE(each.name);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed++, each.loss));
        if (!each.lateDurable)
            ASSERT_NO_FATAL_FAILURE(makeReaders(each.reliable, false));
        DDS_DataWriter *writer = makeWriter(each.channels, each.reliable, each.lateDurable);
        ASSERT_NE(writer, nullptr);
        /* Both sides of each match: a best-effort reader drops what comes before it knows the writer. */
        if (!each.lateDurable)
            ASSERT_TRUE(KeyedOctets_eventually(
                [&] {
                    return writerMatched.writer == kReaderCount &&
                           std::all_of(events.begin(), events.end(),
                                       [](const std::unique_ptr<KeyedOctetsReaderEvents> &e) {
                                           return e->matched.reader == 1;
                                       });
                },
                60));
        for (int n = 0; n < each.count; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % 3], numberOf(n)), DDS_RETCODE_OK) << n;
        if (each.lateDurable)
            ASSERT_NO_FATAL_FAILURE(makeReaders(each.reliable, true));
        for (int r = 0; r < kReaderCount; ++r) {
            SCOPED_TRACE(kReaderFilters[r] != nullptr ? kReaderFilters[r] : "plain reader");
            takeEveryPassing(readers[(size_t)r], kReaderFilters[r], each.count, 60);
            EXPECT_EQ(events[(size_t)r]->lost.load(), 0);
            EXPECT_EQ(events[(size_t)r]->rejected.load(), 0);
        }
        TearDown();
        events.clear();
        readers.clear();
        writerMatched.reset();
    }
}

/*
 * A reader in the writer's own participant takes every channel's samples as a reader in the other one does: each
 * once, in order, whether the channels split the samples or overlap, reliable or best effort, and whether or not the
 * writer has a TopicQuery session after its channels.
 */
TEST_F(TwoParticipantsMultiChannel, AReaderBesideTheWriterTakesEveryChannelOnce)
{
    struct Case {
        const char *name;
        bool reliable;
        bool topicQueries; /* the writer answers TopicQueries: one more session after the channels' */
        Channels channels;
    };
    const Case kCases[] = {
        {"reliable, two channels", true, false, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}},
        {"best effort, two channels", false, false, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}},
        {"reliable, three channels that overlap",
         true,
         false,
         {"DDSSQL", {"value[0] < 3", "value[0] >= 2", "value[0] > 7"}}},
        {"reliable, two channels, TopicQueries answered", true, true, {"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}},
        {"best effort, three channels, TopicQueries answered",
         false,
         true,
         {"DDSSQL", {"value[0] < 3", "value[0] >= 3", "value[0] >= 6"}}},
    };
    const int count = 30;
    uint32_t seed = 2024;
    for (const Case &each : kCases) {
        SCOPED_TRACE(each.name);
        ASSERT_NO_FATAL_FAILURE(makeSides(seed++, false));
        sides[0].subscriber =
            DDS_DomainParticipant_create_subscriber(sides[0].participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(sides[0].subscriber, nullptr);
        /* Plain and filtered readers beside the writer, then the same in the other participant. */
        const char *const filters[] = {nullptr, "value[0] >= 5"};
        std::vector<const char *> expressions;
        for (size_t side = 0; side < 2; ++side) {
            for (const char *expression : filters) {
                readers.push_back(makeReader(expression, each.reliable, false, side));
                ASSERT_NE(readers.back(), nullptr);
                expressions.push_back(expression);
            }
        }
        DDS_DataWriter *writer = makeWriter(each.channels, each.reliable, false, each.topicQueries);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] {
                return writerMatched.writer == (DDS_Long)readers.size() &&
                       std::all_of(events.begin(), events.end(), [](const std::unique_ptr<KeyedOctetsReaderEvents> &e) {
                           return e->matched.reader == 1;
                       });
            },
            60));
        for (int n = 0; n < count; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, kKeys[n % 3], numberOf(n)), DDS_RETCODE_OK) << n;
        for (size_t r = 0; r < readers.size(); ++r) {
            SCOPED_TRACE((r < 2 ? "beside the writer, " : "in the other participant, ") +
                         std::string(expressions[r] != nullptr ? expressions[r] : "plain"));
            const std::vector<KeyedOctetsHeld> took = takeEveryPassing(readers[r], expressions[r], count, 20);
            for (const KeyedOctetsHeld &held : took)
                EXPECT_EQ(held.info.instance_state, kAlive) << held.key << " " << held.number;
            EXPECT_EQ(events[r]->matched.reader, 1);
        }
        TearDown();
        events.clear();
        readers.clear();
        writerMatched.reset();
    }
}

TEST_F(TwoParticipantsMultiChannel, AnInstanceMovingBetweenChannelsIsDisposedForEveryReaderThatHeldIt)
{
    ASSERT_NO_FATAL_FAILURE(makeSides(1971, true));
    ASSERT_NO_FATAL_FAILURE(makeReaders(true, false));
    DDS_DataWriter *writer = makeWriter({"DDSSQL", {"value[0] < 5", "value[0] >= 5"}}, true, false);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == kReaderCount; }, 60));
    /* k0 starts on the first channel and moves to the second; k1 stays on the first. */
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k1", 2), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 8), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_dispose(writer, "k0"), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_dispose(writer, "k1"), DDS_RETCODE_OK);
    const struct {
        std::vector<uint32_t> k0;
        std::vector<uint32_t> k1;
        bool disposedK1;
    } expected[kReaderCount] = {
        {{1, 8}, {2}, true},
        {{1}, {2}, true},
        {{8}, {}, false},
        {{}, {}, false},
    };
    for (int r = 0; r < kReaderCount; ++r) {
        SCOPED_TRACE(kReaderFilters[r] != nullptr ? kReaderFilters[r] : "plain reader");
        const size_t held = expected[r].k0.size() + expected[r].k1.size();
        /* Every sample and disposal of an instance the reader held: k0 for all but the last one. */
        const size_t count = held + (expected[r].k0.empty() ? 0 : 1) + (expected[r].disposedK1 ? 1 : 0);
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(readers[(size_t)r], count);
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(readers[(size_t)r], true, &took);
        std::map<std::string, std::vector<uint32_t>> numbers = KeyedOctets_numbersByKey(took);
        EXPECT_EQ(numbers["k0"], expected[r].k0);
        EXPECT_EQ(numbers["k1"], expected[r].k1);
        int disposals = 0;
        for (const KeyedOctetsHeld &each : took) {
            if (!each.info.valid_data) {
                EXPECT_EQ(each.info.instance_state, kDisposed);
                ++disposals;
            }
        }
        EXPECT_EQ(took.size(), count);
        EXPECT_EQ(disposals, (int)(count - held));
    }
}

/* A channel the writer could never judge a sample by: the writer is not made, and one that can be is. */
TEST_F(TwoParticipantsMultiChannel, AChannelFilterThatCannotCompileRefusesTheWriter)
{
    ASSERT_NO_FATAL_FAILURE(makeSides(1972, false));
    const struct {
        const char *why;
        Channels channels;
        bool made;
    } cases[] = {
        {"a syntax error", {"DDSSQL", {"value[0] <"}}, false},
        {"a member the type lacks, in the second channel", {"DDSSQL", {"value[0] < 5", "size > 3"}}, false},
        {"a parameter no channel is given", {"DDSSQL", {"value[0] > %0"}}, false},
        {"a filter nothing registered", {"NoSuchFilter", {"value[0] < 5"}}, false},
        {"a member expression under the priority filter", {"DDSPRIFLTR", {"value[0] < 5"}}, false},
        {"the string-match filter's expressions", {"DDSSTRINGMATCH", {"key MATCH 'k[01]'", "key = 'k2'"}}, true},
        {"the priority filter's expressions", {"DDSPRIFLTR", {"@priority > 5", "@priority <= 5"}}, true},
        {"an empty expression next to a sound one", {"DDSSQL", {"", "value[0] >= 5"}}, true},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.why);
        DDS_DataWriter *writer = makeWriter(each.channels, true, false);
        EXPECT_EQ(writer != nullptr, each.made);
        if (writer != nullptr)
            EXPECT_EQ(DDS_Publisher_delete_datawriter(sides[0].publisher, writer), DDS_RETCODE_OK);
    }
}

} // namespace two_participants_multi_channel
