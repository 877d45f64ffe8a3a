#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <sstream>
#include <string>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/TestDomain.h"

namespace {

std::atomic<int> g_deletionWriterMatched{0};
std::atomic<int> g_deletionReaderMatched{0};

void onDeletionPublicationMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    g_deletionWriterMatched = status->current_count;
}

void onDeletionSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    g_deletionReaderMatched = status->current_count;
}

double deletionNow()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The lines of the text that report a failure ("!" messages). */
std::string deletionFailureLines(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    std::string failures;
    while (std::getline(in, line)) {
        if (line.find('!') != std::string::npos) {
            failures += line + "\n";
        }
    }
    return failures;
}

/*
 * Two participants that discovered each other, with a reliable writer of one
 * matched with a reader of the other: deleting them (the remote participant,
 * its builtin readers and the user reader released by every reliable writer)
 * reports no failure.
 */
TEST(ParticipantDeletionAfterDiscovery, DeletingBothParticipantsLogsNoFailure)
{
    /* Waits for a domain when every one is taken, and keeps the same one for a repeated run. */
    const int domain = TestDomain_for("ParticipantDeletionAfterDiscovery");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipant *participants[2] = {LoopbackParticipant_createDiscovering(factory, domain),
                                              LoopbackParticipant_createDiscovering(factory, domain)};
    ASSERT_NE(participants[0], nullptr);
    ASSERT_NE(participants[1], nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    DDS_Topic *topics[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DDS_DomainParticipant_register_type(participants[i], "KeyedPair", &plugin, nullptr), DDS_RETCODE_OK);
        topics[i] = DDS_DomainParticipant_create_topic(participants[i], "Keyed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
        ASSERT_NE(topics[i], nullptr);
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    g_deletionWriterMatched = 0;
    g_deletionReaderMatched = 0;
    DDS_DataWriterListener writerListener = {};
    writerListener.on_publication_matched = onDeletionPublicationMatched;
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                                             DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(writer, nullptr);
    DDS_DataReaderListener readerListener = {};
    readerListener.on_subscription_matched = onDeletionSubscriptionMatched;
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &readerQos,
                                                              &readerListener, DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(reader, nullptr);
    const double deadline = deletionNow() + 20.0;
    while ((g_deletionWriterMatched != 1 || g_deletionReaderMatched != 1) && deletionNow() < deadline) {
        const timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_EQ(g_deletionWriterMatched, 1);
    ASSERT_EQ(g_deletionReaderMatched, 1);

    DdsLogCapture log;
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[1], subscriber), DDS_RETCODE_OK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topics[i]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[i]), DDS_RETCODE_OK);
    }
    EXPECT_EQ(deletionFailureLines(log.output()), "");
}

} // namespace
