/*
 * Readers on "DDSSQL" content-filtered topics of the predefined keyed octets,
 * in the participant of the writer that filters for them: the writer decides
 * on its side which samples each reader gets, and caches per instance the
 * results of filters that read only the key. Every write of an instance must
 * reach the readers whose filter it passes, the first and every later one, and
 * a reader that joins after an instance was written must not be left out of
 * what the instance had cached.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "support/Eventually.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"

namespace {

const char *const kSqlType = "DDS::KeyedOctets";
const double kSqlBound = 20;

/* The keys of what the reader holds now, taken, counted. */
void takeKeys(DDS_DataReader *reader, std::map<std::string, int> *keys)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, true,
                                              [keys](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
                                                  if (sample != nullptr && sample->key != nullptr)
                                                      ++(*keys)[sample->key];
                                              });
}

class SqlFilteredReader : public ::testing::TestWithParam<bool>, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        const DDS_Long domain = TestDomain_for("SqlFilteredReader");
        ASSERT_GE(domain, 0) << "no test domain left";
        participants[0] = LoopbackParticipant_createDiscovering(factory, domain);
        ASSERT_NE(participants[0], nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[0], kSqlType), DDS_RETCODE_OK);
        topics[0] = DDS_DomainParticipant_create_topic(participants[0], "SqlFiltered", kSqlType, &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
        ASSERT_NE(topics[0], nullptr);
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        /* The pair's subscriber is participant B's: this one's readers have a subscriber of their own. */
        ownSubscriber =
            DDS_DomainParticipant_create_subscriber(participants[0], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(ownSubscriber, nullptr);
    }
    void TearDown() override
    {
        if (ownSubscriber != nullptr) {
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(ownSubscriber), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[0], ownSubscriber), DDS_RETCODE_OK);
        }
        for (DDS_ContentFilteredTopic *each : filtered)
            EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participants[0], each), DDS_RETCODE_OK);
        deleteAll();
    }

    /*
     * A reliable keep-all reader of the topic through the expression, its matches counted in the fixture's
     * readerMatched (which outlives the reader, whose deletion calls its listener).
     */
    DDS_DataReader *filteredReader(const char *expression)
    {
        readerMatched.emplace_back();
        MatchedCounts *matched = &readerMatched.back();
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        const std::string name = "SqlFiltered" + std::to_string(filtered.size());
        DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participants[0], name.c_str(), topics[0], expression, &parameters, "DDSSQL");
        if (topic == nullptr)
            return nullptr;
        filtered.push_back(topic);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReaderListener listener = {};
        listener.listener_data = matched;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        DDS_DataReader *made = DDS_Subscriber_create_datareader(ownSubscriber, &topic->description, &qos, &listener,
                                                                DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    /* With writerFilters false the writer filters for no reader, and each reader filters what it receives. */
    DDS_DataWriter *makeWriter(bool writerFilters = true)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (!writerFilters)
            qos.writer_resource_limits.max_remote_reader_filters = 0;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &writerMatched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    static bool write(DDS_DataWriter *writer, const std::string &key)
    {
        /* The first octet names the instance, for the filters that read the value. */
        unsigned char octets[8] = {(unsigned char)(key.back() - '0'), 2, 3, 4, 5, 6, 7, 8};
        DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), (DDS_Long)sizeof(octets), octets};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const bool ok =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
        return ok;
    }

    /* Takes until the reader holds count samples or the bound passes, then once more a little later. */
    static std::map<std::string, int> takeUntil(DDS_DataReader *reader, int count)
    {
        std::map<std::string, int> keys;
        const double until = TestClock_seconds() + kSqlBound;
        int held = 0;
        while (held < count && TestClock_seconds() < until) {
            takeKeys(reader, &keys);
            held = 0;
            for (const auto &each : keys)
                held += each.second;
            if (held < count)
                usleep(5000);
        }
        usleep(100000);
        takeKeys(reader, &keys);
        return keys;
    }

    static bool eventually(const std::function<bool()> &condition)
    {
        return Test_eventually(condition, kSqlBound, 0.005);
    }

    DDS_Subscriber *ownSubscriber = nullptr;
    std::vector<DDS_ContentFilteredTopic *> filtered;
    MatchedCounts writerMatched;
    std::deque<MatchedCounts> readerMatched;
};

/*
 * Two rounds of writes on the instances k0, k1 and k2: a filter on the key alone passes both writes of each
 * instance it takes (the second, when the writer filters, from the instance's cached result), as one that is always
 * true and those that read the value do; whether the writer filters for the readers or each reader filters itself.
 */
TEST_P(SqlFilteredReader, EveryWriteOfAPassingInstanceArrives)
{
    const struct {
        const char *expression;
        std::map<std::string, int> keys;
    } cases[] = {
        {"key = 'k1'", {{"k1", 2}}},
        {"key MATCH 'k[12]'", {{"k1", 2}, {"k2", 2}}},
        {"key <> 'k0'", {{"k1", 2}, {"k2", 2}}},
        {"1 = 1", {{"k0", 2}, {"k1", 2}, {"k2", 2}}},
        {"value[0] = 2", {{"k2", 2}}},
        {"value[0] > 0 AND key <> 'k2'", {{"k1", 2}}},
    };
    std::vector<DDS_DataReader *> readers;
    for (const auto &each : cases) {
        readers.push_back(filteredReader(each.expression));
        ASSERT_NE(readers.back(), nullptr) << each.expression;
    }
    DDS_DataWriter *writer = makeWriter(GetParam());
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(eventually([&] {
        for (const MatchedCounts &each : readerMatched) {
            if (each.reader != 1)
                return false;
        }
        return writerMatched.writer == (int)readers.size();
    }));
    for (int round = 0; round < 2; ++round) {
        for (const char *key : {"k0", "k1", "k2"})
            ASSERT_TRUE(write(writer, key));
    }
    for (size_t i = 0; i < readers.size(); ++i) {
        int expected = 0;
        for (const auto &each : cases[i].keys)
            expected += each.second;
        EXPECT_EQ(takeUntil(readers[i], expected), cases[i].keys) << cases[i].expression;
    }
}

/*
 * A reader filtering on the key joins after the writer has written, and cached, the instance it takes: the
 * instance's next write reaches it as well as the reader that was there before.
 */
TEST_P(SqlFilteredReader, AReaderThatJoinsLaterGetsTheNextWriteOfACachedInstance)
{
    DDS_DataReader *first = filteredReader("key = 'k1'");
    ASSERT_NE(first, nullptr);
    DDS_DataWriter *writer = makeWriter(GetParam());
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(eventually([&] { return readerMatched[0].reader == 1 && writerMatched.writer == 1; }));
    ASSERT_TRUE(write(writer, "k1"));
    ASSERT_EQ(takeUntil(first, 1), (std::map<std::string, int>{{"k1", 1}}));

    DDS_DataReader *later = filteredReader("key = 'k1'");
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(eventually([&] { return readerMatched[1].reader == 1 && writerMatched.writer == 2; }));
    ASSERT_TRUE(write(writer, "k1"));
    EXPECT_EQ(takeUntil(later, 1), (std::map<std::string, int>{{"k1", 1}}));
    EXPECT_EQ(takeUntil(first, 1), (std::map<std::string, int>{{"k1", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Filtering, SqlFilteredReader, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "ByTheWriter" : "ByEachReader");
                         });

} // namespace
