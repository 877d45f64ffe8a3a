#include <gtest/gtest.h>
#include <time.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/SampleInfo.h"
#include "dds/domain/StatusMask.h"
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

/*
 * Waits up to 20 s for the writer and the reader to match each other: a volatile writer sends a reader it does not
 * know yet nothing of what it writes, then or later.
 */
void deletionAwaitMatches()
{
    const double deadline = deletionNow() + 20.0;
    while ((g_deletionWriterMatched != 1 || g_deletionReaderMatched != 1) && deletionNow() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
    deletionAwaitMatches();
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

/* What the lingering data listener did: calls begun and ended, and reads inside them that failed. */
std::atomic<int> g_deletionCallsBegun{0};
std::atomic<int> g_deletionCallsEnded{0};
std::atomic<int> g_deletionFailedReads{0};

/* Lingers, then takes what its reader holds: a deletion that did not wait for it would pull the reader away. */
void onDeletionDataAvailable(void *, DDS_DataReader *reader)
{
    ++g_deletionCallsBegun;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PairSample copies[16];
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_ReturnCode_t result =
        DDS_SampleInfoSeq_set_maximum(&infos, 16)
            ? DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 16, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE)
            : DDS_RETCODE_ERROR;
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_NO_DATA) {
        ++g_deletionFailedReads;
    }
    DDS_SampleInfoSeq_finalize(&infos);
    ++g_deletionCallsEnded;
}

void onDeletionDataOnReaders(void *, DDS_Subscriber *subscriber)
{
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    if (DDS_Subscriber_get_all_datareaders(subscriber, &readers) == DDS_RETCODE_OK &&
        DDS_DataReaderSeq_get_length(&readers) == 1) {
        onDeletionDataAvailable(nullptr, *DDS_DataReaderSeq_get_reference(&readers, 0));
    } else {
        ++g_deletionFailedReads;
    }
    DDS_DataReaderSeq_finalize(&readers);
}

/*
 * B's reader of A's writer hears of data through its own listener, its subscriber's or its participant's, on B's
 * receive thread, and each call lingers. Deleting the reader with its subscriber's contents while a call runs waits
 * for the call, which still reads the reader whole; the subscriber, the topic and B then go, and nothing is called
 * again while A writes on.
 */
TEST(ParticipantDeletionAfterDiscovery, ADataListenerRunningAsItsReaderAndParticipantGoIsWaitedFor)
{
    const struct {
        const char *where;
        int level; /* 0 the reader, 1 its subscriber, 2 its participant */
    } cases[] = {{"reader", 0}, {"subscriber", 1}, {"participant", 2}};
    const int domain = TestDomain_for("ParticipantDeletionAfterDiscovery");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        g_deletionCallsBegun = 0;
        g_deletionCallsEnded = 0;
        g_deletionFailedReads = 0;
        g_deletionReaderMatched = 0;
        g_deletionWriterMatched = 0;
        DDS_DomainParticipantListener participantListener;
        memset(&participantListener, 0, sizeof(participantListener));
        participantListener.as_subscriberlistener.as_datareaderlistener.on_data_available = onDeletionDataAvailable;
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        DDS_DomainParticipant *participants[2] = {
            LoopbackParticipant_createDiscovering(factory, domain),
            DDS_DomainParticipantFactory_create_participant(factory, domain, &qos,
                                                            c.level == 2 ? &participantListener : nullptr,
                                                            c.level == 2 ? DDS_DATA_AVAILABLE_STATUS : 0)};
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participants[0], nullptr);
        ASSERT_NE(participants[1], nullptr);
        DDS_Topic *topics[2] = {};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(DDS_DomainParticipant_register_type(participants[i], "KeyedPair", &plugin, nullptr),
                      DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants[i], "Keyed", "KeyedPair",
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[i], nullptr);
        }
        DDS_SubscriberListener subscriberListener;
        memset(&subscriberListener, 0, sizeof(subscriberListener));
        subscriberListener.on_data_on_readers = onDeletionDataOnReaders;
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(
            participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, c.level == 1 ? &subscriberListener : nullptr,
            c.level == 1 ? DDS_DATA_ON_READERS_STATUS : 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataWriterListener writerListener = {};
        writerListener.on_publication_matched = onDeletionPublicationMatched;
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                                                 DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);
        DDS_DataReaderListener readerListener;
        memset(&readerListener, 0, sizeof(readerListener));
        readerListener.on_subscription_matched = onDeletionSubscriptionMatched;
        if (c.level == 0) {
            readerListener.on_data_available = onDeletionDataAvailable;
        }
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
            subscriber, &topics[1]->description, &readerQos, &readerListener,
            DDS_SUBSCRIPTION_MATCHED_STATUS | (c.level == 0 ? DDS_DATA_AVAILABLE_STATUS : 0));
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(reader, nullptr);
        const auto write = [&](int32_t key) {
            PairSample sample = {key, key};
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            const DDS_ReturnCode_t result =
                DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
            DDS_WriteParams_t_finalize(&params);
            return result;
        };
        deletionAwaitMatches();
        ASSERT_EQ(g_deletionReaderMatched, 1);
        ASSERT_EQ(g_deletionWriterMatched, 1);
        ASSERT_EQ(write(1), DDS_RETCODE_OK);
        double deadline = deletionNow() + 20.0;
        while (g_deletionCallsBegun == 0 && deletionNow() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GE(g_deletionCallsBegun, 1);

        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(g_deletionCallsEnded.load(), g_deletionCallsBegun.load()) << "the call running was waited for";
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[1], subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[1], topics[1]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[1]), DDS_RETCODE_OK);
        const int calls = g_deletionCallsBegun;
        for (int32_t key = 2; key < 12; ++key) {
            EXPECT_EQ(write(key), DDS_RETCODE_OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(g_deletionCallsBegun.load(), calls) << "no call after the deletions";
        EXPECT_EQ(g_deletionCallsEnded.load(), calls);
        EXPECT_EQ(g_deletionFailedReads.load(), 0);
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[0], topics[0]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[0]), DDS_RETCODE_OK);
    }
}

} // namespace
