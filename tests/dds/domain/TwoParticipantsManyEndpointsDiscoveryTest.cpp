/*
 * Two loopback participants with hundreds of topics, writers and readers each, made from two threads at once while
 * the other participant discovers them; then a third of one side's writers deleted and made again while a third
 * participant joins with readers of every topic. Every pair matches exactly once, every deletion reaches the others,
 * and the remote endpoint records are exactly the endpoints that live.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "interop/RemoteRecords.h"
#include "pres/psservice/PsServiceRemote.h"

namespace two_participants_many_endpoints_discovery_test {
namespace {

const char *const kType = "DDS::KeyedOctets";
const int kTopics = 300;
/* Generous: discovery of all of them on a loaded two-processor machine under the sanitizers. */
const double kSettleBound = 120;

/* One endpoint's matched statuses as its listener reports them. */
struct Matches {
    std::atomic<int> current{0};
    std::atomic<int> total{0};
};

void onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    auto *matches = static_cast<Matches *>(data);
    matches->total = status->total_count;
    matches->current = status->current_count;
}

void onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    auto *matches = static_cast<Matches *>(data);
    matches->total = status->total_count;
    matches->current = status->current_count;
}

std::string topicName(int i)
{
    return "ManyEndpoints" + std::to_string(i);
}

struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_Topic *> topics = std::vector<DDS_Topic *>(kTopics, nullptr);
    std::vector<DDS_DataWriter *> writers = std::vector<DDS_DataWriter *>(kTopics, nullptr);
    std::vector<DDS_DataReader *> readers = std::vector<DDS_DataReader *>(kTopics, nullptr);
    std::vector<Matches> writerMatches = std::vector<Matches>(kTopics);
    std::vector<Matches> readerMatches = std::vector<Matches>(kTopics);
    std::atomic<int> failures{0};
};

DDS_DataWriter *makeWriter(Side &side, int i)
{
    DDS_DataWriterListener listener = {};
    listener.listener_data = &side.writerMatches[(size_t)i];
    listener.on_publication_matched = onPublicationMatched;
    return DDS_Publisher_create_datawriter(side.publisher, side.topics[(size_t)i], &DDS_DATAWRITER_QOS_DEFAULT,
                                           &listener, DDS_PUBLICATION_MATCHED_STATUS);
}

/* The topics, writers and readers of one side; what fails is counted, not asserted, as this runs on a thread. */
void makeEndpoints(Side &side)
{
    for (int i = 0; i < kTopics; ++i) {
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(side.participant, topicName(i).c_str(), kType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        side.topics[(size_t)i] = topic;
        if (topic == nullptr) {
            ++side.failures;
            continue;
        }
        side.writers[(size_t)i] = makeWriter(side, i);
        DDS_DataReaderListener listener = {};
        listener.listener_data = &side.readerMatches[(size_t)i];
        listener.on_subscription_matched = onSubscriptionMatched;
        side.readers[(size_t)i] =
            DDS_Subscriber_create_datareader(side.subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT,
                                             &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
        if (side.writers[(size_t)i] == nullptr || side.readers[(size_t)i] == nullptr) {
            ++side.failures;
        }
    }
}

/* Only the topics and readers: a participant whose readers change no reader count of the others. */
void makeReaders(Side &side)
{
    for (int i = 0; i < kTopics; ++i) {
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(side.participant, topicName(i).c_str(), kType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        side.topics[(size_t)i] = topic;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &side.readerMatches[(size_t)i];
        listener.on_subscription_matched = onSubscriptionMatched;
        side.readers[(size_t)i] =
            topic == nullptr
                ? nullptr
                : DDS_Subscriber_create_datareader(side.subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT,
                                                   &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
        if (side.readers[(size_t)i] == nullptr) {
            ++side.failures;
        }
    }
}

/* How many remote writers (or readers) of the participant with that prefix the service holds. */
int remoteEndpointCount(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix, bool writers)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(
        service, writers ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr) {
        return -1;
    }
    int count = 0;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const MIGRtpsGuid *guid = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        /* user endpoints only: the builtin ones carry 0xC0 in their kind octet */
        if (guid->prefix.hostId == prefix.hostId && guid->prefix.appId == prefix.appId &&
            guid->prefix.instanceId == prefix.instanceId && (guid->objectId & 0xC0u) == 0) {
            ++count;
        }
    }
    REDACursor_finish(cursor);
    return count;
}

/* Every endpoint of the side has `current` matches now and has had `total` (the index's own expectation). */
bool allMatched(const Side &side, const std::function<int(int)> &current, const std::function<int(int)> &total)
{
    for (int i = 0; i < kTopics; ++i) {
        const size_t k = (size_t)i;
        if (side.writerMatches[k].current != current(i) || side.readerMatches[k].current != current(i) ||
            side.writerMatches[k].total != total(i) || side.readerMatches[k].total != total(i)) {
            return false;
        }
    }
    return true;
}

std::string firstMismatch(const char *name, const Side &side, const std::function<int(int)> &current,
                          const std::function<int(int)> &total)
{
    for (int i = 0; i < kTopics; ++i) {
        const size_t k = (size_t)i;
        if (side.writerMatches[k].current != current(i) || side.readerMatches[k].current != current(i) ||
            side.writerMatches[k].total != total(i) || side.readerMatches[k].total != total(i)) {
            return std::string(name) + " topic " + std::to_string(i) + ": writer " +
                   std::to_string(side.writerMatches[k].current) + "/" + std::to_string(side.writerMatches[k].total) +
                   ", reader " + std::to_string(side.readerMatches[k].current) + "/" +
                   std::to_string(side.readerMatches[k].total) + " (current/total), expected " +
                   std::to_string(current(i)) + "/" + std::to_string(total(i));
        }
    }
    return "";
}

TEST(TwoParticipantsManyEndpointsDiscovery, HundredsOfEndpointsMatchOnceAndTheirDeletionsAreSeen)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsManyEndpointsDiscovery");
    ASSERT_GE(domain, 0) << "no test domain left";
    Side sides[2];
    for (Side &side : sides) {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        side.participant = KeyedOctets_createParticipant(factory, domain, &qos, kType);
        ASSERT_NE(side.participant, nullptr);
        side.publisher =
            DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        side.subscriber =
            DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(side.publisher, nullptr);
        ASSERT_NE(side.subscriber, nullptr);
    }
    const double begin = TestClock_seconds();
    {
        std::thread a([&] { makeEndpoints(sides[0]); });
        std::thread b([&] { makeEndpoints(sides[1]); });
        a.join();
        b.join();
    }
    printf("endpoints made after %.2f s\n", TestClock_seconds() - begin);
    ASSERT_EQ(sides[0].failures, 0);
    ASSERT_EQ(sides[1].failures, 0);
    /* Each writer matches its own participant's reader of the topic and the other's, each once. */
    const auto two = [](int) { return 2; };
    for (int s = 0; s < 2; ++s) {
        EXPECT_TRUE(KeyedOctets_eventually([&] { return allMatched(sides[s], two, two); }, kSettleBound))
            << firstMismatch(s == 0 ? "A" : "B", sides[s], two, two);
    }
    printf("%d writers and %d readers a side matched after %.2f s\n", kTopics, kTopics, TestClock_seconds() - begin);
    MIGRtpsGuidPrefix prefixes[2];
    for (int s = 0; s < 2; ++s) {
        prefixes[s] = interop::entityGuid(DDS_DomainParticipant_as_entityI(sides[s].participant)).prefix;
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(remoteEndpointCount(sides[s].participant, prefixes[1 - s], true), kTopics);
        EXPECT_EQ(remoteEndpointCount(sides[s].participant, prefixes[1 - s], false), kTopics);
    }

    /* B deletes every third writer while A runs, and while C joins with readers of every topic. */
    Side late;
    {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        late.participant = KeyedOctets_createParticipant(factory, domain, &qos, kType);
        ASSERT_NE(late.participant, nullptr);
        late.subscriber =
            DDS_DomainParticipant_create_subscriber(late.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(late.subscriber, nullptr);
    }
    std::thread joining([&] { makeReaders(late); });
    /* A failed assertion below returns with the thread still running: it is joined all the same. */
    struct Joiner {
        std::thread &thread;
        ~Joiner()
        {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joiner{joining};
    const double deleting = TestClock_seconds();
    Side &b = sides[1];
    for (int i = 0; i < kTopics; i += 3) {
        ASSERT_EQ(DDS_Publisher_delete_datawriter(b.publisher, b.writers[(size_t)i]), DDS_RETCODE_OK);
        b.writers[(size_t)i] = nullptr;
    }
    const auto afterDeletion = [](int i) { return i % 3 == 0 ? 1 : 2; };
    const auto totalTwo = [](int) { return 2; };
    /* A's writers are untouched; its readers of every third topic keep only their local match. */
    const auto aReadersSeeTheDeletions = [&] {
        for (int i = 0; i < kTopics; ++i) {
            if (sides[0].readerMatches[(size_t)i].current != afterDeletion(i)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(KeyedOctets_eventually(aReadersSeeTheDeletions, kSettleBound))
        << firstMismatch("A", sides[0], afterDeletion, totalTwo);
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] { return remoteEndpointCount(sides[0].participant, prefixes[1], true) == kTopics - (kTopics + 2) / 3; },
        kSettleBound));
    printf("%d deletions seen after %.2f s\n", (kTopics + 2) / 3, TestClock_seconds() - deleting);

    /* Made again: new writers, new matches, each counted once more. */
    const double remaking = TestClock_seconds();
    for (int i = 0; i < kTopics; i += 3) {
        b.writerMatches[(size_t)i].current = 0;
        b.writerMatches[(size_t)i].total = 0;
        b.writers[(size_t)i] = makeWriter(b, i);
        ASSERT_NE(b.writers[(size_t)i], nullptr);
    }
    joining.join();
    ASSERT_EQ(late.failures, 0);
    /*
     * Every writer now has C's reader too. C's readers match A's and B's writers of their topic; of every third
     * topic C may also have met B's deleted writer, once, before it went.
     */
    const auto totalAfter = [](int i) { return i % 3 == 0 ? 3 : 2; };
    const auto settled = [&] {
        for (int i = 0; i < kTopics; ++i) {
            const size_t k = (size_t)i;
            const int lateTotal = late.readerMatches[k].total;
            if (sides[0].readerMatches[k].current != 2 || sides[0].readerMatches[k].total != totalAfter(i) ||
                sides[0].writerMatches[k].current != 3 || sides[0].writerMatches[k].total != 3 ||
                b.writerMatches[k].current != 3 || b.writerMatches[k].total != 3 ||
                late.readerMatches[k].current != 2 || lateTotal < 2 || lateTotal > totalAfter(i)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(KeyedOctets_eventually(settled, kSettleBound)) << firstMismatch("A", sides[0], two, totalAfter);
    for (int i = 0; i < kTopics && !settled(); ++i) {
        const size_t k = (size_t)i;
        if (late.readerMatches[k].current != 2 || late.readerMatches[k].total > totalAfter(i) ||
            b.writerMatches[k].current != 3 || sides[0].writerMatches[k].current != 3) {
            ADD_FAILURE() << "topic " << i << ": C's reader " << late.readerMatches[k].current << "/"
                          << late.readerMatches[k].total << ", A's writer " << sides[0].writerMatches[k].current << "/"
                          << sides[0].writerMatches[k].total << ", B's writer " << b.writerMatches[k].current << "/"
                          << b.writerMatches[k].total;
            break;
        }
    }
    printf("%d writers made again matched after %.2f s\n", (kTopics + 2) / 3, TestClock_seconds() - remaking);
    EXPECT_EQ(remoteEndpointCount(sides[0].participant, prefixes[1], true), kTopics);
    EXPECT_EQ(remoteEndpointCount(sides[0].participant, prefixes[1], false), kTopics);
    /*
     * The late joiner holds the writers that live, none of those deleted (its readers' matches above say so), and
     * every reader of the others: no match waits for those, whose announcements a burst the kernel dropped part of
     * may still bring at the announcers' next heartbeat.
     */
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(remoteEndpointCount(late.participant, prefixes[s], true), kTopics);
        EXPECT_TRUE(KeyedOctets_eventually(
            [&] { return remoteEndpointCount(late.participant, prefixes[s], false) == kTopics; }, kSettleBound))
            << "C holds " << remoteEndpointCount(late.participant, prefixes[s], false) << " readers of side " << s;
    }
    /* B's readers never lost their matches with A's writers. */
    for (int i = 0; i < kTopics; ++i) {
        EXPECT_EQ(b.readerMatches[(size_t)i].current, 2) << "B reader " << i;
    }

    LoopbackParticipant_deleteGroups(late.participant, nullptr, late.subscriber);
    for (DDS_Topic *topic : late.topics) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(late.participant, topic), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, late.participant), DDS_RETCODE_OK);
    for (Side &side : sides) {
        LoopbackParticipant_deleteGroups(side.participant, side.publisher, side.subscriber);
        for (DDS_Topic *topic : side.topics) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(side.participant, topic), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, side.participant), DDS_RETCODE_OK);
    }
}

} // namespace
} // namespace two_participants_many_endpoints_discovery_test
