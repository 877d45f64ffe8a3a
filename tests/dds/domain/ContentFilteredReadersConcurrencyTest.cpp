/*
 * A participant takes the buffers of its content-filter properties from one
 * pool for both kinds of readers it knows: its own filtered readers, made on
 * an application thread, and the filtered readers of its peers, asserted on
 * its receive thread as discovery announces them. Here both happen at once,
 * many times over; then every reader, local or remote, must get exactly what
 * its own filter passes. Two threads sharing the pool unguarded hand one
 * buffer to two readers (one then filters with the other's expression), or
 * lose buffers; the thread sanitizer names the race itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "support/TestDomain.h"

namespace {

const char *const kConcurrentType = "DDS::KeyedOctets";
const double kConcurrentBound = 30;
/* Readers made on each side; each filters for one key of its own. */
const int kReadersPerSide = 12;

class ContentFilteredReadersConcurrency : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        makeDiscovering("ContentFilteredReadersConcurrency", "ConcurrentFiltered", kConcurrentType,
                        DDS_KeyedOctetsTypeSupport_register_type);
        ASSERT_FALSE(HasFatalFailure());
        ownSubscriber =
            DDS_DomainParticipant_create_subscriber(participants[0], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(ownSubscriber, nullptr);
    }
    void TearDown() override
    {
        DDS_Subscriber *subscribers[2] = {ownSubscriber, subscriber};
        for (int side = 0; side < 2; ++side) {
            if (subscribers[side] != nullptr && participants[side] != nullptr)
                EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscribers[side]), DDS_RETCODE_OK);
            for (DDS_ContentFilteredTopic *each : filtered[side])
                EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participants[side], each), DDS_RETCODE_OK);
        }
        if (ownSubscriber != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[0], ownSubscriber), DDS_RETCODE_OK);
        deleteAll();
    }

    static std::string keyOf(int side, int index) { return "k" + std::to_string(side) + "_" + std::to_string(index); }

    /* A reliable keep-all reader on side through "key = '<its key>'"; its matches counted in matched. */
    DDS_DataReader *filteredReader(int side, int index, MatchedCounts *matched)
    {
        const std::string name = "ConcurrentFiltered" + std::to_string(side) + "_" + std::to_string(index);
        const std::string expression = "key = '" + keyOf(side, index) + "'";
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participants[side], name.c_str(), topics[side], expression.c_str(), &parameters, "DDSSQL");
        if (topic == nullptr)
            return nullptr;
        filtered[side].push_back(topic);
        return KeyedOctets_makeReader(side == 0 ? ownSubscriber : subscriber, &topic->description, matched);
    }

    DDS_Subscriber *ownSubscriber = nullptr;
    std::vector<DDS_ContentFilteredTopic *> filtered[2];
    std::deque<MatchedCounts> matched[2];
    std::vector<DDS_DataReader *> readers[2];
};

TEST_F(ContentFilteredReadersConcurrency, LocalAndRemoteFilteredReadersMadeAtOnceEachGetTheirOwnKey)
{
    MatchedCounts writerMatched;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched);
    ASSERT_NE(writer, nullptr);
    for (int side = 0; side < 2; ++side)
        matched[side].resize(kReadersPerSide);

    /*
     * Side 1's readers are announced to side 0 while side 0 makes its own: until side 1 is done, and a little
     * after, side 0 makes and deletes a filtered reader over and over, then makes the ones it keeps.
     */
    std::atomic<int> remoteFailures{0};
    std::atomic<bool> remoteMade{false};
    std::thread remote([&] {
        for (int i = 0; i < kReadersPerSide; ++i) {
            DDS_DataReader *made = filteredReader(1, i, &matched[1][i]);
            if (made == nullptr)
                ++remoteFailures;
            readers[1].push_back(made);
        }
        remoteMade = true;
    });
    MatchedCounts churnMatched;
    double settled = 0;
    for (int churned = 0; settled == 0 || TestClock_seconds() < settled; ++churned) {
        DDS_DataReader *made = filteredReader(0, kReadersPerSide + churned, &churnMatched);
        ASSERT_NE(made, nullptr) << "churned reader " << churned;
        EXPECT_EQ(DDS_Subscriber_delete_datareader(ownSubscriber, made), DDS_RETCODE_OK);
        if (settled == 0 && remoteMade)
            settled = TestClock_seconds() + 0.5;
    }
    for (int i = 0; i < kReadersPerSide; ++i) {
        DDS_DataReader *made = filteredReader(0, i, &matched[0][i]);
        EXPECT_NE(made, nullptr) << "local reader " << i;
        readers[0].push_back(made);
    }
    remote.join();
    ASSERT_EQ(remoteFailures, 0);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 2 * kReadersPerSide; }, kConcurrentBound))
        << "the writer matched " << writerMatched.writer;

    /* Two samples of every reader's key and of one key no reader takes. */
    std::vector<std::string> keys = {"nobody"};
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kReadersPerSide; ++i)
            keys.push_back(keyOf(side, i));
    for (uint32_t round = 0; round < 2; ++round)
        for (const std::string &key : keys)
            ASSERT_EQ(KeyedOctets_write(writer, key, round), DDS_RETCODE_OK);

    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < kReadersPerSide; ++i) {
            std::map<std::string, int> got;
            int held = 0;
            auto take = [&] {
                std::vector<KeyedOctetsHeld> taken;
                KeyedOctets_readOrTake(readers[side][i], true, &taken);
                for (const KeyedOctetsHeld &each : taken) {
                    if (each.info.valid_data) {
                        ++got[each.key];
                        ++held;
                    }
                }
                return held >= 2;
            };
            EXPECT_TRUE(KeyedOctets_eventually(take, kConcurrentBound))
                << "side " << side << " reader " << i << " got " << held;
            KeyedOctets_pause(0.02);
            take();
            const std::map<std::string, int> expected = {{keyOf(side, i), 2}};
            EXPECT_EQ(got, expected) << "side " << side << " reader " << i;
        }
    }
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
}

} // namespace
