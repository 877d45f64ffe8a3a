#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FactoryParticipantFixture.h"

namespace {

class ParticipantEntitiesConcurrencyTest : public FactoryParticipantFixture {};

/*
 * Eight threads create and delete publishers, subscribers and topics of one
 * participant while another thread lists all three: every creation and
 * deletion succeeds, no listing fails or shows more than can exist at once,
 * and afterwards only the fixture's own entities are left.
 */
TEST_F(ParticipantEntitiesConcurrencyTest, CreatingAndDeletingWhileListingKeepsTheCountsConsistent)
{
    const int creators = 8;
    const int rounds = 10;
    /* The fixture's own: two publishers, two subscribers, one topic. */
    const DDS_Long basePublishers = 2, baseSubscribers = 2, baseTopics = 1;
    DDS_TopicSeq before = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_topics(participant, &before), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TopicSeq_get_length(&before), baseTopics) << "the builtin topics are not listed";
    DDS_TopicSeq_finalize(&before);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> listings{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < creators; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const std::string name = "Concurrent" + std::to_string(t) + "_" + std::to_string(i);
                DDS_Publisher *p =
                    DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
                DDS_Subscriber *s =
                    DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
                DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, name.c_str(), "KeyedPair",
                                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
                if (p == nullptr || s == nullptr || topic == nullptr) {
                    ++failures;
                }
                if ((p != nullptr && DDS_DomainParticipant_delete_publisher(participant, p) != DDS_RETCODE_OK) ||
                    (s != nullptr && DDS_DomainParticipant_delete_subscriber(participant, s) != DDS_RETCODE_OK) ||
                    (topic != nullptr && DDS_DomainParticipant_delete_topic(participant, topic) != DDS_RETCODE_OK)) {
                    ++failures;
                }
            }
        });
    }
    /* At least one listing even when the creators are done before the lister first runs (a loaded machine). */
    std::thread lister([&] {
        do {
            DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
            DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
            DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
            if (DDS_DomainParticipant_get_publishers(participant, &publishers) != DDS_RETCODE_OK ||
                DDS_DomainParticipant_get_subscribers(participant, &subscribers) != DDS_RETCODE_OK ||
                DDS_DomainParticipant_get_topics(participant, &topics) != DDS_RETCODE_OK) {
                ++failures;
            }
            const DDS_Long counts[3] = {DDS_PublisherSeq_get_length(&publishers),
                                        DDS_SubscriberSeq_get_length(&subscribers), DDS_TopicSeq_get_length(&topics)};
            const DDS_Long bases[3] = {basePublishers, baseSubscribers, baseTopics};
            for (int k = 0; k < 3; ++k) {
                if (counts[k] < bases[k] || counts[k] > bases[k] + creators) {
                    ++failures;
                }
            }
            for (DDS_Long i = 0; i < counts[0]; ++i) {
                if (DDS_PublisherSeq_get(&publishers, i) == nullptr) {
                    ++failures;
                }
            }
            DDS_PublisherSeq_finalize(&publishers);
            DDS_SubscriberSeq_finalize(&subscribers);
            DDS_TopicSeq_finalize(&topics);
            ++listings;
        } while (!stop.load());
    });
    for (std::thread &thread : threads) {
        thread.join();
    }
    stop = true;
    lister.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(listings.load(), 0);

    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(participant, &publishers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_subscribers(participant, &subscribers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_topics(participant, &topics), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), basePublishers);
    EXPECT_EQ(DDS_SubscriberSeq_get_length(&subscribers), baseSubscribers);
    ASSERT_EQ(DDS_TopicSeq_get_length(&topics), baseTopics);
    EXPECT_EQ(DDS_TopicSeq_get(&topics, 0), topic);
    DDS_PublisherSeq_finalize(&publishers);
    DDS_SubscriberSeq_finalize(&subscribers);
    DDS_TopicSeq_finalize(&topics);
}

/*
 * Writers and readers of the participant's two publishers and two subscribers
 * made and deleted from four threads at once, each with user data and a
 * property (buffers the endpoints of every group take from the service's
 * pools): every creation and deletion succeeds. Under the thread sanitizer, a
 * pool that two groups take from without a common lock is named.
 */
TEST_F(ParticipantEntitiesConcurrencyTest, EndpointsOfDifferentGroupsMadeAtOnceAllSucceed)
{
    const int rounds = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const std::string mine = "endpoint " + std::to_string(t) + "/" + std::to_string(i);
                bool ok;
                if (t < 2) {
                    DDS_DataWriterQos qos;
                    DDS_DataWriterQos_initialize(&qos);
                    ok = DDS_OctetSeq_from_array(&qos.user_data.value, (const DDS_Octet *)mine.c_str(),
                                                 (DDS_Long)mine.size()) &&
                         DDS_PropertyQosPolicyHelper_add_property(&qos.property, "concurrency.name", mine.c_str(),
                                                                  DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK;
                    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publishers[t], topic, &qos, nullptr, 0);
                    DDS_DataWriterQos_finalize(&qos);
                    ok = ok && writer != nullptr &&
                         DDS_Publisher_delete_datawriter(publishers[t], writer) == DDS_RETCODE_OK;
                } else {
                    DDS_DataReaderQos qos;
                    DDS_DataReaderQos_initialize(&qos);
                    ok = DDS_OctetSeq_from_array(&qos.user_data.value, (const DDS_Octet *)mine.c_str(),
                                                 (DDS_Long)mine.size()) &&
                         DDS_PropertyQosPolicyHelper_add_property(&qos.property, "concurrency.name", mine.c_str(),
                                                                  DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK;
                    DDS_Subscriber *s = subscribers[t - 2];
                    DDS_DataReader *reader =
                        DDS_Subscriber_create_datareader(s, topic->as_topicdescription, &qos, nullptr, 0);
                    DDS_DataReaderQos_finalize(&qos);
                    ok = ok && reader != nullptr && DDS_Subscriber_delete_datareader(s, reader) == DDS_RETCODE_OK;
                }
                if (!ok) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
