/*
 * Applications that call back into the middleware from their listeners,
 * between two of our participants over UDPv4 loopback: a reader's, a
 * subscriber's or the participant's listener takes what arrives and writes it
 * again on a writer of its own participant or of the other one, tries to
 * create and delete entities of either participant, and asks for its statuses
 * while samples flow both ways; a writer's listener writes to the reader it
 * just matched; readers and whole participants are deleted by the application
 * while the other participant keeps sending to them and their listeners keep
 * running.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Entity.h"

namespace {

const char *const kPingTopic = "ReentrancyPing";
const char *const kPongTopic = "ReentrancyPong";
const char *const kReentrancyType = "DDS::KeyedOctets";

/* Numbers a listener took per key, in the order taken; written on the participants' threads, read by the test. */
struct TakenNumbers {
    std::mutex lock;
    std::map<std::string, std::vector<uint32_t>> numbers;
    std::map<std::string, std::set<std::string>> writers; /* publication handles per key */
    size_t count = 0;
    std::atomic<int> invalid{0};

    void add(const std::vector<KeyedOctetsHeld> &held)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const KeyedOctetsHeld &each : held) {
            if (!each.info.valid_data)
                continue;
            if (each.number == 0xFFFFFFFFu)
                ++invalid;
            numbers[each.key].push_back(each.number);
            writers[each.key].insert(KeyedOctets_handleText(each.info.publication_handle));
            ++count;
        }
    }
    size_t size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
    std::map<std::string, std::vector<uint32_t>> copy()
    {
        std::lock_guard<std::mutex> guard(lock);
        return numbers;
    }
    std::map<std::string, std::set<std::string>> writersByKey()
    {
        std::lock_guard<std::mutex> guard(lock);
        return writers;
    }
};

/* The matches an endpoint's listener was told of, one call at a time. */
struct MatchChanges {
    std::atomic<int> ups{0};
    std::atomic<int> downs{0};
    std::atomic<int> total{0};
    std::atomic<int> inconsistent{0}; /* calls whose change was not one match more or one less */

    void record(DDS_Long current, DDS_Long change, DDS_Long totalCount)
    {
        if (change == 1)
            ++ups;
        else if (change == -1)
            ++downs;
        else
            ++inconsistent;
        if (current != ups - downs)
            ++inconsistent;
        total = totalCount;
    }
};

/*
 * What the relaying reader's listener does and what it found. Every call takes what the reader holds and writes
 * each sample's number on `to`; the first call also tries what a listener may not do (delete its own reader,
 * delete the writer it relays on, create a writer), each of which must be refused and change nothing.
 */
struct Relay {
    DDS_DataWriter *to = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_Publisher *toPublisher = nullptr;
    DDS_Topic *toTopic = nullptr;
    MatchedCounts matched;
    MatchChanges changes;
    TakenNumbers taken;
    std::atomic<int> calls{0};
    std::atomic<int> writeFailures{0};
    std::atomic<int> probed{0};
    std::atomic<int> deleteSelf{-1};
    std::atomic<int> deleteWriter{-1};
    std::atomic<bool> created{false};
    std::atomic<int> statusWithoutData{0};
    /* Run once, on the first call, after the attempts above: further attempts of a test. */
    std::function<void(DDS_DataReader *)> probe;
};

void Relay_onDataAvailable(void *data, DDS_DataReader *reader)
{
    Relay *self = static_cast<Relay *>(data);
    ++self->calls;
    if (self->probed.exchange(1) == 0) {
        self->deleteSelf = DDS_Subscriber_delete_datareader(self->subscriber, reader);
        self->deleteWriter = DDS_Publisher_delete_datawriter(self->toPublisher, self->to);
        DDS_DataWriter *made =
            DDS_Publisher_create_datawriter(self->toPublisher, self->toTopic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        self->created = made != nullptr;
        if (self->probe)
            self->probe(reader);
    }
    if ((DDS_Entity_get_status_changes(&reader->entity) & DDS_DATA_AVAILABLE_STATUS) == 0)
        ++self->statusWithoutData;
    std::vector<KeyedOctetsHeld> held;
    while (KeyedOctets_readOrTake(reader, true, &held)) {
    }
    self->taken.add(held);
    for (const KeyedOctetsHeld &each : held) {
        if (each.info.valid_data && KeyedOctets_write(self->to, each.key, each.number) != DDS_RETCODE_OK)
            ++self->writeFailures;
    }
}

/* What the last reader's listener took. */
struct Sink {
    MatchedCounts matched;
    MatchChanges changes;
    TakenNumbers taken;
};

void Sink_onDataAvailable(void *data, DDS_DataReader *reader)
{
    Sink *self = static_cast<Sink *>(data);
    std::vector<KeyedOctetsHeld> held;
    while (KeyedOctets_readOrTake(reader, true, &held)) {
    }
    self->taken.add(held);
}

/* Keeps the current matched count of a reader whose listener data is a Relay or a Sink, and its changes. */
template <typename Listened>
void Reentrancy_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    Listened *self = static_cast<Listened *>(data);
    self->changes.record(status->current_count, status->current_count_change, status->total_count);
    self->matched.reader = status->current_count;
}

/*
 * A keep-all reader (reliable unless told) whose listener hands `data` the data available and the matches (into
 * its matched counts).
 */
template <typename Listened>
DDS_DataReader *Reentrancy_makeReader(DDS_Subscriber *subscriber, DDS_Topic *topic, Listened *data,
                                      void (*onDataAvailable)(void *, DDS_DataReader *), bool reliable = true)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
    qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
    DDS_DataReaderListener listener = {};
    listener.listener_data = data;
    listener.on_data_available = onDataAvailable;
    listener.on_subscription_matched = Reentrancy_onSubscriptionMatched<Listened>;
    DDS_DataReader *made = DDS_Subscriber_create_datareader(
        subscriber, &topic->description, &qos, &listener, DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

/*
 * Two participants with the default discovery over loopback, each with the ping and the pong topic, a publisher
 * and a subscriber.
 */
class TwoParticipantsReentrancy : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        domain = TestDomain_for("TwoParticipantsReentrancy");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (int i = 0; i < 2; ++i)
            ASSERT_NO_FATAL_FAILURE(makeParticipant(i));
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i)
            deleteParticipant(i);
    }

    void makeParticipant(int i, const DDS_DomainParticipantListener *listener = nullptr, DDS_StatusMask mask = 0)
    {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        participants[i] = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, listener, mask);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participants[i], nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[i], kReentrancyType), DDS_RETCODE_OK);
        pings[i] = DDS_DomainParticipant_create_topic(participants[i], kPingTopic, kReentrancyType,
                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        pongs[i] = DDS_DomainParticipant_create_topic(participants[i], kPongTopic, kReentrancyType,
                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(pings[i], nullptr);
        ASSERT_NE(pongs[i], nullptr);
        publishers[i] = DDS_DomainParticipant_create_publisher(participants[i], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscribers[i] =
            DDS_DomainParticipant_create_subscriber(participants[i], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publishers[i], nullptr);
        ASSERT_NE(subscribers[i], nullptr);
    }

    void deleteParticipant(int i)
    {
        if (participants[i] == nullptr)
            return;
        /* The subscriber first: its listeners may relay on the publisher's writers until their readers go. */
        LoopbackParticipant_deleteGroups(participants[i], nullptr, subscribers[i]);
        LoopbackParticipant_deleteGroups(participants[i], publishers[i], nullptr);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], pings[i]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], pongs[i]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[i]), DDS_RETCODE_OK);
        participants[i] = nullptr;
        publishers[i] = nullptr;
        subscribers[i] = nullptr;
        pings[i] = pongs[i] = nullptr;
    }

    DDS_DataWriter *makeWriter(int i, DDS_Topic *topic, MatchedCounts *matched)
    {
        return KeyedOctets_makeReliableWriter(publishers[i], topic, matched, [](DDS_DataWriterQos &qos) {
            qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
            qos.reliability.max_blocking_time = {10, 0};
        });
    }

    /* A writer like makeWriter's whose listener records the matches it is told of in changes. */
    DDS_DataWriter *makeCountingWriter(int i, DDS_Topic *topic, MatchChanges *changes)
    {
        return KeyedOctets_makeReliableWriterTelling(
            publishers[i], topic,
            [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status) {
                static_cast<MatchChanges *>(data)->record(status->current_count, status->current_count_change,
                                                          status->total_count);
            },
            changes,
            [](DDS_DataWriterQos &qos) {
                qos.reliability.max_blocking_time = {10, 0};
                qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
            });
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_Long domain = -1;
    DDS_DomainParticipant *participants[2] = {nullptr, nullptr};
    DDS_Topic *pings[2] = {nullptr, nullptr};
    DDS_Topic *pongs[2] = {nullptr, nullptr};
    DDS_Publisher *publishers[2] = {nullptr, nullptr};
    DDS_Subscriber *subscribers[2] = {nullptr, nullptr};
};

/* Where the relay writes: on a writer of the relaying reader's participant (B) or of the pinging one (A). */
struct RelayCase {
    const char *name;
    int relayWriterOn;
    int sinkOn;
};

/*
 * A pings B; B's reader's listener writes every sample it takes on the pong writer, whose reader is the other
 * participant's (or B's own, when the pong writer is A's). Every ping comes back once and in order; the listener's
 * attempts to delete its own reader or the relay's writer, and to create a writer, are refused with
 * ILLEGAL_OPERATION and leave both working; the status it asks for shows the data it was called for.
 */
TEST_F(TwoParticipantsReentrancy, AListenerRelaysEverySampleOnAnotherWriterAndIsRefusedWhatItMayNotDo)
{
    const RelayCase cases[] = {
        {"relayed on the reader's own participant, back to the pinging one", 1, 0},
        {"relayed on the pinging participant's writer, back to the reader's", 0, 1},
    };
    for (const RelayCase &each : cases) {
        SCOPED_TRACE(each.name);
        Relay relay;
        Sink sink;
        MatchedCounts pingMatched, pongMatched;
        DDS_DataWriter *ping = makeWriter(0, pings[0], &pingMatched);
        DDS_DataWriter *pong = makeWriter(each.relayWriterOn, pongs[each.relayWriterOn], &pongMatched);
        ASSERT_NE(ping, nullptr);
        ASSERT_NE(pong, nullptr);
        relay.to = pong;
        relay.subscriber = subscribers[1];
        relay.toPublisher = publishers[each.relayWriterOn];
        relay.toTopic = pongs[each.relayWriterOn];
        DDS_DataReader *sinkReader =
            Reentrancy_makeReader(subscribers[each.sinkOn], pongs[each.sinkOn], &sink, Sink_onDataAvailable);
        DDS_DataReader *relayReader = Reentrancy_makeReader(subscribers[1], pings[1], &relay, Relay_onDataAvailable);
        ASSERT_NE(sinkReader, nullptr);
        ASSERT_NE(relayReader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return pingMatched.writer == 1 && pongMatched.writer == 1; }));

        const uint32_t count = 300;
        const std::vector<std::string> keys = {"a", "b", "c"};
        for (uint32_t n = 0; n < count; ++n)
            ASSERT_EQ(KeyedOctets_write(ping, keys[n % keys.size()], n), DDS_RETCODE_OK) << n;
        EXPECT_TRUE(KeyedOctets_eventually([&] { return sink.taken.size() >= count; })) << sink.taken.size();
        KeyedOctets_pause(0.2);

        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 0; n < count; ++n)
            expected[keys[n % keys.size()]].push_back(n);
        EXPECT_EQ(relay.taken.copy(), expected);
        EXPECT_EQ(sink.taken.copy(), expected);
        EXPECT_EQ(relay.taken.invalid, 0);
        EXPECT_EQ(sink.taken.invalid, 0);
        EXPECT_EQ(relay.writeFailures, 0);
        EXPECT_EQ(relay.statusWithoutData, 0);
        EXPECT_EQ(relay.deleteSelf, DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_EQ(relay.deleteWriter, DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_FALSE(relay.created);

        /* What the listener could not delete is still there, and the application deletes it. */
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], relayReader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[each.sinkOn], sinkReader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[each.relayWriterOn], pong), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], ping), DDS_RETCODE_OK);
    }
}

/* A writer's listener that writes, to each reader it matches, one greeting keyed by that reader's handle. */
struct Greeter {
    std::atomic<int> current{0};
    std::atomic<int> writeFailures{0};
};

void Greeter_onPublicationMatched(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *status)
{
    Greeter *self = static_cast<Greeter *>(data);
    if (status->current_count_change > 0 &&
        KeyedOctets_write(writer, "to " + KeyedOctets_handleText(status->last_subscription_handle),
                          (uint32_t)status->total_count) != DDS_RETCODE_OK)
        ++self->writeFailures;
    self->current = status->current_count;
}

/*
 * Each participant's writer writes, from inside the match it is told of, a greeting to the reader it just matched,
 * its own participant's and the other's: each reader gets the greeting of each writer meant for it, as it gets
 * what the writers write afterwards. A reader matched first also gets the greeting meant for the later one.
 */
TEST_F(TwoParticipantsReentrancy, AWriterGreetsEachReaderItMatchesFromInsideTheMatch)
{
    Greeter greeters[2];
    Sink sinks[2];
    DDS_DataWriter *writers[2] = {};
    DDS_DataReader *readers[2] = {};
    for (int i = 0; i < 2; ++i) {
        readers[i] = Reentrancy_makeReader(subscribers[i], pings[i], &sinks[i], Sink_onDataAvailable);
        ASSERT_NE(readers[i], nullptr);
    }
    for (int i = 0; i < 2; ++i) {
        writers[i] = KeyedOctets_makeReliableWriterTelling(
            publishers[i], pings[i], Greeter_onPublicationMatched, &greeters[i], [](DDS_DataWriterQos &qos) {
                qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
            });
        ASSERT_NE(writers[i], nullptr);
    }
    ASSERT_TRUE(KeyedOctets_eventually([&] { return greeters[0].current == 2 && greeters[1].current == 2; }));
    std::set<std::string> writerHandles;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(KeyedOctets_write(writers[i], "after", 100u + (uint32_t)i), DDS_RETCODE_OK);
        writerHandles.insert(KeyedOctets_handleText(DDS_Entity_get_instance_handle(&writers[i]->entity)));
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("reader of participant " + std::to_string(i));
        const std::string mine = "to " + KeyedOctets_handleText(DDS_Entity_get_instance_handle(&readers[i]->entity));
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            const std::map<std::string, std::set<std::string>> from = sinks[i].taken.writersByKey();
            return from.count(mine) == 1 && from.at(mine) == writerHandles && from.count("after") == 1 &&
                   from.at("after") == writerHandles;
        }));
        EXPECT_EQ(greeters[i].writeFailures, 0);
    }
    KeyedOctets_pause(0.2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("reader of participant " + std::to_string(i));
        const std::string mine = "to " + KeyedOctets_handleText(DDS_Entity_get_instance_handle(&readers[i]->entity));
        const std::map<std::string, std::vector<uint32_t>> taken = sinks[i].taken.copy();
        EXPECT_EQ(taken.count(mine) == 1 ? taken.at(mine).size() : 0u, 2u) << "one greeting from each writer";
        EXPECT_EQ(taken.count("after") == 1 ? taken.at("after").size() : 0u, 2u);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[i], writers[i]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[i], readers[i]), DDS_RETCODE_OK);
    }
}

/* Writes numbers from 0 on, on one key, until told to stop; counts the writes that failed. */
struct PingThread {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> written{0};
    std::atomic<int> failures{0};
    std::thread thread;

    void start(DDS_DataWriter *writer, const std::string &key = "p")
    {
        thread = std::thread([this, writer, key] {
            uint32_t n = 0;
            while (!stop) {
                if (KeyedOctets_write(writer, key, n) == DDS_RETCODE_OK)
                    written = ++n;
                else
                    ++failures;
                if (n % 16 == 0)
                    usleep(1000);
            }
        });
    }
    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

/*
 * While A keeps pinging, B's relaying reader is deleted and made again by the application, over and over, its
 * listener running on B's receive thread at the time, and an application thread of B writes on the relay's writer
 * beside the listener: every deletion succeeds, the listener is never called for a deleted reader, and each new
 * reader gets pings and relays them. Neither A's pinging nor B's writing ever fails, and A gets every sample B's
 * thread wrote, in order.
 */
TEST_F(TwoParticipantsReentrancy, AReaderDeletedWhileItsListenerRelaysRemoteSamples)
{
    MatchedCounts pingMatched, pongMatched;
    DDS_DataWriter *ping = makeWriter(0, pings[0], &pingMatched);
    DDS_DataWriter *pong = makeWriter(1, pongs[1], &pongMatched);
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(pong, nullptr);
    Sink sink;
    DDS_DataReader *sinkReader = Reentrancy_makeReader(subscribers[0], pongs[0], &sink, Sink_onDataAvailable);
    ASSERT_NE(sinkReader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return pongMatched.writer == 1; }));
    PingThread pinger, beside;
    pinger.start(ping);
    beside.start(pong, "beside");
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Relay relay;
        relay.to = pong;
        relay.subscriber = subscribers[1];
        relay.toPublisher = publishers[1];
        relay.toTopic = pongs[1];
        relay.probed = 1;
        DDS_DataReader *reader =
            Reentrancy_makeReader(subscribers[1], pings[1], &relay, Relay_onDataAvailable, round % 2 == 0);
        ASSERT_NE(reader, nullptr);
        const size_t before = sink.taken.size();
        EXPECT_TRUE(KeyedOctets_eventually([&] { return relay.calls >= 5 && sink.taken.size() > before; }))
            << relay.calls;
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
        const int callsAtDeletion = relay.calls;
        KeyedOctets_pause(0.05);
        EXPECT_EQ(relay.calls, callsAtDeletion) << "the listener was called after its reader's deletion returned";
        EXPECT_EQ(relay.writeFailures, 0);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return pingMatched.writer == 0; }));
    }
    pinger.finish();
    beside.finish();
    EXPECT_EQ(pinger.failures, 0);
    EXPECT_EQ(beside.failures, 0);
    EXPECT_GT(pinger.written, 0u);
    std::vector<uint32_t> besideWritten;
    for (uint32_t n = 0; n < beside.written; ++n)
        besideWritten.push_back(n);
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        const auto taken = sink.taken.copy();
        return taken.count("beside") == 1 && taken.at("beside").size() >= besideWritten.size();
    }));
    const auto taken = sink.taken.copy();
    EXPECT_EQ(taken.count("beside") == 1 ? taken.at("beside") : std::vector<uint32_t>(), besideWritten);
    EXPECT_EQ(sink.taken.invalid, 0);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], sinkReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], pong), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], ping), DDS_RETCODE_OK);
}

/*
 * While A keeps pinging, B (whose listener relays every ping back to A) is deleted by the application and made
 * again, a few times: each deletion succeeds while A's samples and announcements keep arriving, A sees B's reader
 * and writer go (its matched counts back to 0) and, with the next B, come back, and the relayed pings flow again.
 */
TEST_F(TwoParticipantsReentrancy, AParticipantDeletedWhileTheOtherKeepsSendingToItsRelay)
{
    MatchChanges pingChanges;
    DDS_DataWriter *ping = makeCountingWriter(0, pings[0], &pingChanges);
    ASSERT_NE(ping, nullptr);
    Sink sink;
    DDS_DataReader *sinkReader = Reentrancy_makeReader(subscribers[0], pongs[0], &sink, Sink_onDataAvailable);
    ASSERT_NE(sinkReader, nullptr);
    PingThread pinger;
    pinger.start(ping);
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (participants[1] == nullptr)
            ASSERT_NO_FATAL_FAILURE(makeParticipant(1));
        Relay relay;
        MatchedCounts pongMatched;
        relay.to = makeWriter(1, pongs[1], &pongMatched);
        ASSERT_NE(relay.to, nullptr);
        relay.subscriber = subscribers[1];
        relay.toPublisher = publishers[1];
        relay.toTopic = pongs[1];
        relay.probed = 1;
        DDS_DataReader *reader = Reentrancy_makeReader(subscribers[1], pings[1], &relay, Relay_onDataAvailable);
        ASSERT_NE(reader, nullptr);
        const size_t before = sink.taken.size();
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return pingChanges.ups == round + 1 && sink.changes.ups == round + 1 && sink.taken.size() > before + 10;
        })) << pingChanges.ups
            << " " << sink.changes.ups << " " << sink.taken.size() - before;
        deleteParticipant(1);
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return pingChanges.downs == round + 1 && sink.changes.downs == round + 1;
        })) << pingChanges.downs
            << " " << sink.changes.downs;
        EXPECT_EQ(relay.writeFailures, 0);
    }
    pinger.finish();
    KeyedOctets_pause(0.1);
    for (const MatchChanges *each : {&pingChanges, &sink.changes}) {
        EXPECT_EQ(each->ups, rounds) << "each B's endpoint matched once";
        EXPECT_EQ(each->downs, rounds) << "and went once";
        EXPECT_EQ(each->total, rounds);
        EXPECT_EQ(each->inconsistent, 0);
    }
    EXPECT_EQ(pinger.failures, 0);
    EXPECT_EQ(sink.taken.invalid, 0);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], sinkReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], ping), DDS_RETCODE_OK);
}

/* A reader without a listener of its own, reliable and keeping all. */
DDS_DataReader *Reentrancy_makeSilentReader(DDS_Subscriber *subscriber, DDS_Topic *topic)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
    qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
    DDS_DataReader *made = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

/* A subscriber's listener that has its readers told of their data, counting its calls and what the asks return. */
struct Notifier {
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};
};

void Notifier_onDataOnReaders(void *data, DDS_Subscriber *subscriber)
{
    Notifier *self = static_cast<Notifier *>(data);
    ++self->calls;
    if (DDS_Subscriber_notify_datareaders(subscriber) != DDS_RETCODE_OK)
        ++self->failures;
}

/*
 * B's subscriber hears that its readers have data and, from inside that call, has them told: the relaying
 * reader's listener then takes each ping and writes it back to A. Every ping comes back once; then the reader is
 * deleted while pings still arrive and notifications may be pending, and its subscriber after it.
 */
TEST_F(TwoParticipantsReentrancy, ASubscriberListenerHasItsReadersToldAndTheyRelay)
{
    Notifier notifier;
    DDS_SubscriberListener listener = {};
    listener.as_datareaderlistener.listener_data = &notifier;
    listener.on_data_on_readers = Notifier_onDataOnReaders;
    DDS_Subscriber *notifying = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                        &listener, DDS_DATA_ON_READERS_STATUS);
    ASSERT_NE(notifying, nullptr);
    MatchedCounts pingMatched, pongMatched;
    DDS_DataWriter *ping = makeWriter(0, pings[0], &pingMatched);
    DDS_DataWriter *pong = makeWriter(1, pongs[1], &pongMatched);
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(pong, nullptr);
    Sink sink;
    DDS_DataReader *sinkReader = Reentrancy_makeReader(subscribers[0], pongs[0], &sink, Sink_onDataAvailable);
    ASSERT_NE(sinkReader, nullptr);
    Relay relay;
    relay.to = pong;
    relay.subscriber = notifying;
    relay.toPublisher = publishers[1];
    relay.toTopic = pongs[1];
    relay.probed = 1;
    DDS_DataReader *reader = Reentrancy_makeReader(notifying, pings[1], &relay, Relay_onDataAvailable);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return pingMatched.writer == 1 && pongMatched.writer == 1; }));

    const uint32_t count = 200;
    std::map<std::string, std::vector<uint32_t>> expected;
    for (uint32_t n = 0; n < count; ++n) {
        ASSERT_EQ(KeyedOctets_write(ping, "p", n), DDS_RETCODE_OK) << n;
        expected["p"].push_back(n);
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] { return sink.taken.size() >= count; })) << sink.taken.size();
    KeyedOctets_pause(0.2);
    EXPECT_EQ(relay.taken.copy(), expected);
    EXPECT_EQ(sink.taken.copy(), expected);
    EXPECT_EQ(relay.writeFailures, 0);
    EXPECT_GT(notifier.calls, 0);
    EXPECT_EQ(notifier.failures, 0);

    for (uint32_t n = count; n < count + 50; ++n)
        ASSERT_EQ(KeyedOctets_write(ping, "p", n), DDS_RETCODE_OK) << n;
    EXPECT_EQ(DDS_Subscriber_delete_datareader(notifying, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[1], notifying), DDS_RETCODE_OK);
    const int relayCalls = relay.calls;
    KeyedOctets_pause(0.1);
    EXPECT_EQ(relay.calls, relayCalls) << "a deleted reader's listener was called";
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], sinkReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], pong), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], ping), DDS_RETCODE_OK);
}

/* One thing a listener tries: what it is, what it returns (a creation: 0 when it made something, else 12). */
struct ListenerAttempt {
    const char *name;
    std::function<DDS_ReturnCode_t()> attempt;
};

/*
 * From inside B's listener, the reader's own and the participant's, each of the participants' deletions and
 * creations is tried, of B's entities and of A's: none takes effect, nothing hangs, and both participants go on
 * exchanging pings and relaying them as before. Inside either listener each is refused as an illegal operation.
 */
TEST_F(TwoParticipantsReentrancy, ListenersCannotCreateOrDeleteAnyParticipantsEntities)
{
    const bool ownListenerCases[] = {true, false};
    for (bool ownListener : ownListenerCases) {
        SCOPED_TRACE(ownListener ? "the reader's own listener" : "the participant's listener");
        Relay relay;
        deleteParticipant(1);
        DDS_DomainParticipantListener participantListener = {};
        participantListener.as_subscriberlistener.as_datareaderlistener.listener_data = &relay;
        participantListener.as_subscriberlistener.as_datareaderlistener.on_data_available = Relay_onDataAvailable;
        ASSERT_NO_FATAL_FAILURE(makeParticipant(1, ownListener ? nullptr : &participantListener,
                                                ownListener ? 0 : DDS_DATA_AVAILABLE_STATUS));
        MatchedCounts pingMatched, pongMatched;
        DDS_DataWriter *ping = makeWriter(0, pings[0], &pingMatched);
        DDS_DataWriter *pong = makeWriter(1, pongs[1], &pongMatched);
        ASSERT_NE(ping, nullptr);
        ASSERT_NE(pong, nullptr);
        Sink sink;
        DDS_DataReader *sinkReader = Reentrancy_makeReader(subscribers[0], pongs[0], &sink, Sink_onDataAvailable);
        ASSERT_NE(sinkReader, nullptr);
        relay.to = pong;
        relay.subscriber = subscribers[1];
        relay.toPublisher = publishers[1];
        relay.toTopic = pongs[1];

        const auto made = [](const void *entity) { return entity != nullptr ? DDS_RETCODE_OK : 12; };
        DDS_DomainParticipantQos participantQos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &participantQos);
        const ListenerAttempt attempts[] = {
            {"delete the other participant",
             [&] { return DDS_DomainParticipantFactory_delete_participant(factory, participants[0]); }},
            {"delete its own participant",
             [&] { return DDS_DomainParticipantFactory_delete_participant(factory, participants[1]); }},
            {"create a participant",
             [&] {
                 DDS_DomainParticipant *extra =
                     DDS_DomainParticipantFactory_create_participant(factory, domain, &participantQos, nullptr, 0);
                 return made(extra);
             }},
            {"delete the other participant's publisher",
             [&] { return DDS_DomainParticipant_delete_publisher(participants[0], publishers[0]); }},
            {"delete its own subscriber",
             [&] { return DDS_DomainParticipant_delete_subscriber(participants[1], subscribers[1]); }},
            {"delete what its own subscriber contains",
             [&] { return DDS_Subscriber_delete_contained_entities(subscribers[1]); }},
            {"delete what the other participant's subscriber contains",
             [&] { return DDS_Subscriber_delete_contained_entities(subscribers[0]); }},
            {"delete the other participant's reader",
             [&] { return DDS_Subscriber_delete_datareader(subscribers[0], sinkReader); }},
            {"delete the other participant's writer",
             [&] { return DDS_Publisher_delete_datawriter(publishers[0], ping); }},
            {"create a publisher",
             [&] {
                 return made(
                     DDS_DomainParticipant_create_publisher(participants[1], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0));
             }},
            {"create a topic on the other participant",
             [&] {
                 return made(DDS_DomainParticipant_create_topic(participants[0], "ReentrancyExtra", kReentrancyType,
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0));
             }},
            {"delete its own participant's topic",
             [&] { return DDS_DomainParticipant_delete_topic(participants[1], pongs[1]); }},
        };
        std::vector<DDS_ReturnCode_t> results(sizeof(attempts) / sizeof(attempts[0]), DDS_RETCODE_OK);
        std::atomic<bool> attempted{false};
        relay.probe = [&](DDS_DataReader *) {
            for (size_t i = 0; i < results.size(); ++i)
                results[i] = attempts[i].attempt();
            attempted = true;
        };
        DDS_DataReader *reader = ownListener
                                     ? Reentrancy_makeReader(subscribers[1], pings[1], &relay, Relay_onDataAvailable)
                                     : Reentrancy_makeSilentReader(subscribers[1], pings[1]);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return pingMatched.writer == 1 && pongMatched.writer == 1; }));

        const uint32_t count = 100;
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 0; n < count; ++n) {
            ASSERT_EQ(KeyedOctets_write(ping, "p", n), DDS_RETCODE_OK) << n;
            expected["p"].push_back(n);
        }
        EXPECT_TRUE(KeyedOctets_eventually([&] { return sink.taken.size() >= count; })) << sink.taken.size();
        KeyedOctets_pause(0.2);
        DDS_DomainParticipantQos_finalize(&participantQos);
        ASSERT_TRUE(attempted);
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], DDS_RETCODE_ILLEGAL_OPERATION) << attempts[i].name;
        EXPECT_EQ(relay.taken.copy(), expected);
        EXPECT_EQ(sink.taken.copy(), expected);
        EXPECT_EQ(relay.writeFailures, 0);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
        /* The next case's ping writer must not match this reader while its deletion is still on its way to A. */
        EXPECT_TRUE(KeyedOctets_eventually([&] { return pingMatched.writer == 0; })) << pingMatched.writer;
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], sinkReader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], pong), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], ping), DDS_RETCODE_OK);
    }
}

/*
 * B relays A's pings back to A while an application thread of B writes beside the relay on the same writer; A is
 * deleted by its application and made again, a few times, while B's samples and announcements keep arriving. Each
 * deletion succeeds; B's writer and relaying reader see A's endpoints come and go once per round; no write of B
 * fails (none waits for a reader that went); each new A gets B's samples again.
 */
TEST_F(TwoParticipantsReentrancy, TheParticipantPingingARelayIsDeletedWhileTheRelaysSamplesKeepArriving)
{
    MatchChanges pongChanges;
    DDS_DataWriter *pong = makeCountingWriter(1, pongs[1], &pongChanges);
    ASSERT_NE(pong, nullptr);
    Relay relay;
    relay.to = pong;
    relay.subscriber = subscribers[1];
    relay.toPublisher = publishers[1];
    relay.toTopic = pongs[1];
    relay.probed = 1;
    DDS_DataReader *reader = Reentrancy_makeReader(subscribers[1], pings[1], &relay, Relay_onDataAvailable);
    ASSERT_NE(reader, nullptr);
    PingThread beside;
    beside.start(pong, "beside");
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (participants[0] == nullptr)
            ASSERT_NO_FATAL_FAILURE(makeParticipant(0));
        MatchedCounts pingMatched;
        DDS_DataWriter *ping = makeWriter(0, pings[0], &pingMatched);
        ASSERT_NE(ping, nullptr);
        Sink sink;
        DDS_DataReader *sinkReader = Reentrancy_makeReader(subscribers[0], pongs[0], &sink, Sink_onDataAvailable);
        ASSERT_NE(sinkReader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return pingMatched.writer == 1 && pongChanges.ups == round + 1; }))
            << pingMatched.writer << " " << pongChanges.ups;
        PingThread pinger;
        pinger.start(ping);
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            const auto taken = sink.taken.copy();
            return taken.count("p") == 1 && taken.at("p").size() > 10 && taken.count("beside") == 1 &&
                   taken.at("beside").size() > 10;
        }));
        pinger.finish();
        EXPECT_EQ(pinger.failures, 0);
        deleteParticipant(0);
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return pongChanges.downs == round + 1 && relay.changes.downs == round + 1;
        })) << pongChanges.downs
            << " " << relay.changes.downs;
        EXPECT_EQ(sink.taken.invalid, 0);
    }
    beside.finish();
    EXPECT_EQ(beside.failures, 0);
    EXPECT_EQ(relay.writeFailures, 0);
    for (const MatchChanges *each : {&pongChanges, &relay.changes}) {
        EXPECT_EQ(each->ups, rounds);
        EXPECT_EQ(each->downs, rounds);
        EXPECT_EQ(each->inconsistent, 0);
    }
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], pong), DDS_RETCODE_OK);
}

/*
 * B's reader takes everything it holds from inside each data-available call while samples reach it from two
 * threads at once: A's pings through B's receive thread, and the samples of a writer of its own participant through
 * the application thread that writes them. Every sample written is taken by the listener, once and in its writer's
 * order: none is left behind without a call that would take it.
 */
TEST_F(TwoParticipantsReentrancy, AListenerTakesEverySampleArrivingFromTwoThreadsAtOnce)
{
    MatchedCounts remoteMatched, localMatched;
    DDS_DataWriter *remote = makeWriter(0, pings[0], &remoteMatched);
    DDS_DataWriter *local = makeWriter(1, pings[1], &localMatched);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(local, nullptr);
    Sink sink;
    DDS_DataReader *reader = Reentrancy_makeReader(subscribers[1], pings[1], &sink, Sink_onDataAvailable);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return remoteMatched.writer == 1 && localMatched.writer == 1; }));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const uint32_t count = 400;
        std::thread writers[2];
        std::atomic<int> failures{0};
        const char *keys[2] = {"remote", "local"};
        DDS_DataWriter *by[2] = {remote, local};
        for (int w = 0; w < 2; ++w) {
            writers[w] = std::thread([&, w] {
                for (uint32_t n = 0; n < count; ++n) {
                    if (KeyedOctets_write(by[w], keys[w], (uint32_t)round * count + n) != DDS_RETCODE_OK)
                        ++failures;
                }
            });
        }
        for (std::thread &each : writers)
            each.join();
        EXPECT_EQ(failures, 0);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (int r = 0; r <= round; ++r) {
            for (uint32_t n = 0; n < count; ++n) {
                for (const char *key : keys)
                    expected[key].push_back((uint32_t)r * count + n);
            }
        }
        EXPECT_TRUE(KeyedOctets_eventually([&] { return sink.taken.copy() == expected; }))
            << "taken " << sink.taken.size() << " of " << 2 * count * (uint32_t)(round + 1);
        std::vector<KeyedOctetsHeld> left;
        KeyedOctets_readOrTake(reader, false, &left);
        EXPECT_TRUE(left.empty()) << left.size() << " samples left in the reader without a call";
        if (HasFailure())
            break;
    }
    EXPECT_EQ(sink.taken.invalid, 0);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], local), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], remote), DDS_RETCODE_OK);
}

/*
 * Both participants relay: B's listener writes A's pings back as pongs, A's listener writes each pong it takes on
 * a writer of its own to B. While samples flow both ways, both applications delete their participants at the same
 * time, each from a thread of its own, with its listeners still running: both deletions succeed.
 */
TEST_F(TwoParticipantsReentrancy, BothParticipantsDeletedAtOnceWhileTheirListenersRelay)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 2; ++i) {
            if (participants[i] == nullptr)
                ASSERT_NO_FATAL_FAILURE(makeParticipant(i));
        }
        MatchedCounts pingMatched, pongMatched, backMatched;
        DDS_DataWriter *ping = makeWriter(0, pings[0], &pingMatched);
        DDS_DataWriter *pong = makeWriter(1, pongs[1], &pongMatched);
        /* A's relay writes the pongs on a ping writer of its own, whose reader is B's relaying one. */
        DDS_DataWriter *back = makeWriter(0, pings[0], &backMatched);
        ASSERT_NE(ping, nullptr);
        ASSERT_NE(pong, nullptr);
        ASSERT_NE(back, nullptr);
        Relay relays[2];
        relays[0].to = back;
        relays[0].subscriber = subscribers[0];
        relays[1].to = pong;
        relays[1].subscriber = subscribers[1];
        for (int i = 0; i < 2; ++i) {
            relays[i].toPublisher = publishers[i];
            relays[i].probed = 1;
        }
        DDS_DataReader *readers[2] = {
            Reentrancy_makeReader(subscribers[0], pongs[0], &relays[0], Relay_onDataAvailable),
            Reentrancy_makeReader(subscribers[1], pings[1], &relays[1], Relay_onDataAvailable),
        };
        ASSERT_NE(readers[0], nullptr);
        ASSERT_NE(readers[1], nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return pingMatched.writer == 1 && pongMatched.writer == 1 && backMatched.writer == 1; }));
        /* Each ping goes round and round until the participants go. */
        for (uint32_t n = 0; n < 20; ++n)
            ASSERT_EQ(KeyedOctets_write(ping, "k" + std::to_string(n), n), DDS_RETCODE_OK);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return relays[0].taken.size() > 200; }));
        std::thread deleters[2];
        for (int i = 0; i < 2; ++i)
            deleters[i] = std::thread([this, i] { deleteParticipant(i); });
        for (std::thread &each : deleters)
            each.join();
        EXPECT_EQ(relays[0].taken.invalid, 0);
        EXPECT_EQ(relays[1].taken.invalid, 0);
    }
}

} // namespace

namespace {

/*
 * A's writer is made, matched, given a burst and deleted at once, over and over, sending in its own thread or
 * through its publisher's asynchronous one by turns: each deletion comes while B's and A's readers still
 * acknowledge the burst, heartbeats and repairs are due and, for an asynchronous writer, samples wait to be sent.
 * Meanwhile a thread of B deletes and makes again a reader of its own on the same topic. Every deletion succeeds
 * and neither reader is ever told of a sample that was not written.
 */
TEST_F(TwoParticipantsReentrancy, WritersDeletedRightAfterABurstWhileTheirReadersAcknowledgeIt)
{
    Sink remote, local;
    DDS_DataReader *remoteReader = Reentrancy_makeReader(subscribers[1], pings[1], &remote, Sink_onDataAvailable);
    DDS_DataReader *localReader = Reentrancy_makeReader(subscribers[0], pings[0], &local, Sink_onDataAvailable);
    ASSERT_NE(remoteReader, nullptr);
    ASSERT_NE(localReader, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> churnFailures{0};
    std::atomic<int> churned{0};
    std::thread churn([&] {
        while (!stop) {
            Sink sink;
            DDS_DataReader *reader = Reentrancy_makeReader(subscribers[1], pings[1], &sink, Sink_onDataAvailable);
            if (reader == nullptr) {
                ++churnFailures;
                continue;
            }
            usleep(2000);
            if (DDS_Subscriber_delete_datareader(subscribers[1], reader) != DDS_RETCODE_OK)
                ++churnFailures;
            ++churned;
        }
    });
    const int rounds = 30;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        MatchedCounts matched;
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(publishers[0], pings[0], &matched, [&](DDS_DataWriterQos &qos) {
                qos.reliability.max_blocking_time = {10, 0};
                qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 1000000u};
                qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 1000000u};
                qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 1000000u};
                if (round % 2 == 1)
                    qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            });
        EXPECT_NE(writer, nullptr);
        if (writer == nullptr)
            break;
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.writer >= 2; })) << matched.writer;
        for (uint32_t n = 0; n < 40; ++n)
            EXPECT_EQ(KeyedOctets_write(writer, "w" + std::to_string(round), n), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
        if (HasFailure())
            break;
    }
    stop = true;
    churn.join();
    EXPECT_EQ(churnFailures, 0);
    EXPECT_GT(churned, 0);
    for (Sink *sink : {&remote, &local}) {
        EXPECT_EQ(sink->taken.invalid, 0);
        for (const auto &each : sink->taken.copy()) {
            for (size_t i = 0; i < each.second.size(); ++i)
                EXPECT_LT(each.second[i], 40u) << each.first;
        }
    }
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], remoteReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], localReader), DDS_RETCODE_OK);
}

} // namespace

namespace {

/* What the writer's listener did from the statuses the event thread gives it. */
struct CallingBack {
    std::atomic<int> deadlines{0};
    std::atomic<int> cacheChanges{0};
    std::atomic<int> failures{0};
    std::atomic<uint32_t> next{1000};
};

/*
 * A writer's listener that writes when told of a missed deadline and asks for its statuses when told its cache
 * changed, both statuses given on the event thread, while the application writes beside it: every write and
 * every deletion succeeds and returns. The listener ran on the event thread with the writer's record open; had its
 * calls restarted the cursor that record was open with, the thread would keep the record's area and its table lock,
 * and the next write and reception would wait for them for ever (the watchdog then ends the test).
 */
TEST_F(TwoParticipantsReentrancy, AWritersListenerOnTheEventThreadWritesAndAsksForItsStatuses)
{
    CallingBack back;
    DDS_DataWriterListener listener = {};
    listener.listener_data = &back;
    listener.on_offered_deadline_missed = [](void *data, DDS_DataWriter *writer,
                                             const DDS_OfferedDeadlineMissedStatus *) {
        CallingBack *self = static_cast<CallingBack *>(data);
        ++self->deadlines;
        if (KeyedOctets_write(writer, "deadline", self->next++) != DDS_RETCODE_OK)
            ++self->failures;
    };
    listener.on_reliable_writer_cache_changed = [](void *data, DDS_DataWriter *writer,
                                                   const DDS_ReliableWriterCacheChangedStatus *) {
        CallingBack *self = static_cast<CallingBack *>(data);
        ++self->cacheChanges;
        DDS_Entity_get_status_changes(&writer->entity);
    };
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.deadline.period = {0, 3000000u};
    qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 2000000u};
    qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 1000000u};
    qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 1000000u};
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publishers[0], pings[0], &qos, &listener,
                                        DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);
    Sink sinks[2];
    DDS_DataReader *readers[2] = {};
    for (int i = 0; i < 2; ++i) {
        readers[i] = Reentrancy_makeReader(subscribers[i], pings[i], &sinks[i], Sink_onDataAvailable);
        ASSERT_NE(readers[i], nullptr);
    }
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(30), [&] { return done; })) {
            fprintf(stderr, "the application's writes or deletions never returned: a thread kept their areas\n");
            abort();
        }
    });
    const uint32_t count = 100;
    for (uint32_t n = 0; n < count; ++n) {
        EXPECT_EQ(KeyedOctets_write(writer, "main", n), DDS_RETCODE_OK);
        usleep(n % 10 == 9 ? 8000 : 500);
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] { return back.deadlines > 5 && back.cacheChanges > 5; }))
        << back.deadlines << " " << back.cacheChanges;
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], readers[1]), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], readers[0]), DDS_RETCODE_OK);
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_EQ(back.failures, 0);
    for (Sink &sink : sinks) {
        EXPECT_EQ(sink.taken.invalid, 0);
        const auto taken = sink.taken.copy();
        EXPECT_GE(taken.count("main") == 1 ? taken.at("main").size() : 0u, 1u);
    }
}

/* Registers a new instance on `target` when the writer it listens to is told of a match or of an incompatible one. */
struct Replacer {
    DDS_DataWriter *target = nullptr;
    std::atomic<uint32_t> next{0};
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};
    std::atomic<int> replaced{0};
};

void Replacer_register(void *data)
{
    Replacer *self = static_cast<Replacer *>(data);
    ++self->calls;
    const DDS_InstanceHandle_t handle = KeyedOctets_register(self->target, "key " + std::to_string(self->next++));
    if (handle.kind == 0)
        ++self->failures;
}

/* How the linking writer is made and which of its listener's statuses the reader's arrival gives. */
struct ReplacingCase {
    const char *name;
    DDS_ReliabilityQosPolicyKind reliability;
    DDS_StatusMask mask;
    int matchedByTheReader; /* of the linking writer: 1 when compatible */
};

/*
 * A writer's listener told, while the reader of the other participant is being linked with the writers of its
 * topic, of the match or of an incompatible offer registers an instance on another writer of the same publisher,
 * whose only instance that replaces: the replacement is delivered with the replacing writer's record opened for
 * the callback. The link goes on with the writers after the one whose listener it called: every other writer of
 * the topic, made before it or after it, before the replacing writer or after it, is told of its match once. Had
 * the callback restarted the cursor the link walks the writers with, the walk would have gone on from the replacing
 * writer and the writers between the two would never match the reader.
 */
TEST_F(TwoParticipantsReentrancy, AWriterListenerReplacingAnInstanceOfAnotherWriterLeavesNoWriterUnmatched)
{
    const ReplacingCase cases[] = {
        {"told of the match", DDS_RELIABLE_RELIABILITY_QOS, DDS_PUBLICATION_MATCHED_STATUS, 1},
        {"told of the incompatible offer", DDS_BEST_EFFORT_RELIABILITY_QOS, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, 0},
    };
    for (const ReplacingCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int kPlain = 4;
        MatchChanges plainChanges[kPlain];
        DDS_DataWriter *plain[kPlain] = {};
        Replacer replacer;
        plain[0] = makeCountingWriter(0, pings[0], &plainChanges[0]);
        DDS_DataWriterQos lq;
        DDS_DataWriterQos_initialize(&lq);
        lq.reliability.kind = c.reliability;
        DDS_DataWriterListener ll = {};
        ll.listener_data = &replacer;
        ll.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {
            Replacer_register(data);
        };
        ll.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *) {
            Replacer_register(data);
        };
        DDS_DataWriter *linking = DDS_Publisher_create_datawriter(publishers[0], pings[0], &lq, &ll, c.mask);
        DDS_DataWriterQos_finalize(&lq);
        ASSERT_NE(linking, nullptr);
        plain[1] = makeCountingWriter(0, pings[0], &plainChanges[1]);
        plain[2] = makeCountingWriter(0, pings[0], &plainChanges[2]);
        DDS_DataWriterQos tq;
        DDS_DataWriterQos_initialize(&tq);
        tq.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        tq.history.depth = 1;
        tq.resource_limits.max_instances = 1;
        tq.resource_limits.initial_instances = 1;
        tq.writer_resource_limits.instance_replacement = DDS_ALIVE_INSTANCE_REPLACEMENT;
        DDS_DataWriterListener tl = {};
        tl.listener_data = &replacer;
        tl.on_instance_replaced = [](void *data, DDS_DataWriter *, const DDS_InstanceHandle_t *) {
            ++static_cast<Replacer *>(data)->replaced;
        };
        replacer.target =
            DDS_Publisher_create_datawriter(publishers[0], pongs[0], &tq, &tl, DDS_INSTANCE_REPLACED_STATUS);
        DDS_DataWriterQos_finalize(&tq);
        ASSERT_NE(replacer.target, nullptr);
        ASSERT_NE(KeyedOctets_register(replacer.target, "first").kind, 0);
        plain[3] = makeCountingWriter(0, pings[0], &plainChanges[3]);
        for (DDS_DataWriter *each : plain)
            ASSERT_NE(each, nullptr);

        Sink sink;
        DDS_DataReader *reader = Reentrancy_makeReader(subscribers[1], pings[1], &sink, Sink_onDataAvailable);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return replacer.replaced > 0; })) << "no instance was replaced";
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return std::all_of(plainChanges, plainChanges + kPlain, [](const MatchChanges &m) { return m.ups > 0; });
        }));
        EXPECT_TRUE(KeyedOctets_eventually([&] { return sink.matched.reader == kPlain + c.matchedByTheReader; }));
        KeyedOctets_pause(0.2);
        for (int i = 0; i < kPlain; ++i) {
            EXPECT_EQ(plainChanges[i].ups, 1) << "writer " << i;
            EXPECT_EQ(plainChanges[i].inconsistent, 0) << "writer " << i;
        }
        EXPECT_EQ(replacer.calls, 1);
        EXPECT_EQ(replacer.failures, 0);

        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
        /* The next case's writers must not match this reader while its deletion is still on its way to them. */
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return std::all_of(plainChanges, plainChanges + kPlain, [](const MatchChanges &m) { return m.downs > 0; });
        }));
        for (DDS_DataWriter *each : plain)
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], each), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], linking), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], replacer.target), DDS_RETCODE_OK);
    }
}

} // namespace

namespace {

struct Probe {
    std::atomic<uint32_t> next{5000};
    std::atomic<int> calls[32] = {};
    std::atomic<int> failures{0};

    void reset()
    {
        next = 5000;
        for (std::atomic<int> &each : calls)
            each = 0;
        failures = 0;
    }
};
/*
 * The probe the listeners use while set. It outlives the test: a listener that took it just before the test let go
 * may still be counting while the participants are deleted.
 */
Probe g_probeStorage;
std::atomic<Probe *> g_probe{nullptr};
thread_local int t_depth = 0;

void Probe_do(void *side, int which, DDS_Entity *entity, DDS_DataReader *reader, DDS_DataWriter *own = nullptr)
{
    Probe *p = g_probe;
    if (p == nullptr)
        return;
    ++p->calls[which];
    if (t_depth > 0)
        return;
    ++t_depth;
    DDS_DataWriter *targets[2] = {static_cast<DDS_DataWriter *>(side), own};
    for (DDS_DataWriter *w : targets) {
        if (w == nullptr)
            continue;
        if (KeyedOctets_write(w, "probe", p->next++) != DDS_RETCODE_OK)
            ++p->failures;
        KeyedOctets_register(w, "probe2");
        KeyedOctets_dispose(w, "probe2");
        DDS_Entity_get_status_changes(&w->entity);
    }
    if (entity != nullptr)
        DDS_Entity_get_status_changes(entity);
    if (own != nullptr) {
        DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
        if (DDS_Publisher_get_all_datawriters(DDS_DataWriter_get_publisher(own), &writers) != DDS_RETCODE_OK)
            ++p->failures;
        DDS_DataWriterSeq_finalize(&writers);
    }
    if (reader != nullptr) {
        DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
        if (DDS_Subscriber_get_all_datareaders(DDS_DataReader_get_subscriber(reader), &readers) != DDS_RETCODE_OK)
            ++p->failures;
        DDS_DataReaderSeq_finalize(&readers);
    }
    if (reader != nullptr) {
        std::vector<KeyedOctetsHeld> held;
        while (KeyedOctets_readOrTake(reader, true, &held)) {
        }
    }
    --t_depth;
}

DDS_DataWriterListener Probe_writerListener(DDS_DataWriter *side)
{
    DDS_DataWriterListener l = {};
    l.listener_data = side;
    l.on_offered_deadline_missed = [](void *d, DDS_DataWriter *w, const DDS_OfferedDeadlineMissedStatus *) {
        Probe_do(d, 0, &w->entity, nullptr, w);
    };
    l.on_offered_incompatible_qos = [](void *d, DDS_DataWriter *w, const DDS_OfferedIncompatibleQosStatus *) {
        Probe_do(d, 1, &w->entity, nullptr, w);
    };
    l.on_liveliness_lost = [](void *d, DDS_DataWriter *w, const DDS_LivelinessLostStatus *) {
        Probe_do(d, 2, &w->entity, nullptr, w);
    };
    l.on_publication_matched = [](void *d, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *) {
        Probe_do(d, 3, &w->entity, nullptr, w);
    };
    l.on_reliable_writer_cache_changed = [](void *d, DDS_DataWriter *w, const DDS_ReliableWriterCacheChangedStatus *) {
        Probe_do(d, 4, &w->entity, nullptr, w);
    };
    l.on_reliable_reader_activity_changed = [](void *d, DDS_DataWriter *w,
                                               const DDS_ReliableReaderActivityChangedStatus *) {
        Probe_do(d, 5, &w->entity, nullptr, w);
    };
    l.on_sample_removed = [](void *d, DDS_DataWriter *w, const DDS_Cookie_t *) {
        Probe_do(d, 6, &w->entity, nullptr, w);
    };
    l.on_instance_replaced = [](void *d, DDS_DataWriter *w, const DDS_InstanceHandle_t *) {
        Probe_do(d, 7, &w->entity, nullptr, w);
    };
    l.on_application_acknowledgment = [](void *d, DDS_DataWriter *w, const DDS_AcknowledgmentInfo *) {
        Probe_do(d, 8, &w->entity, nullptr, w);
    };
    l.on_service_request_accepted = [](void *d, DDS_DataWriter *w, const DDS_ServiceRequestAcceptedStatus *) {
        Probe_do(d, 9, &w->entity, nullptr, w);
    };
    l.on_destination_unreachable = [](void *d, DDS_DataWriter *w, const DDS_InstanceHandle_t *, const DDS_Locator_t *) {
        Probe_do(d, 10, &w->entity, nullptr, w);
    };
    return l;
}

DDS_DataReaderListener Probe_readerListener(DDS_DataWriter *side)
{
    DDS_DataReaderListener l = {};
    l.listener_data = side;
    l.on_requested_deadline_missed = [](void *d, DDS_DataReader *r, const DDS_RequestedDeadlineMissedStatus *) {
        Probe_do(d, 11, &r->entity, r);
    };
    l.on_requested_incompatible_qos = [](void *d, DDS_DataReader *r, const DDS_RequestedIncompatibleQosStatus *) {
        Probe_do(d, 12, &r->entity, r);
    };
    l.on_sample_rejected = [](void *d, DDS_DataReader *r, const DDS_SampleRejectedStatus *) {
        Probe_do(d, 13, &r->entity, r);
    };
    l.on_liveliness_changed = [](void *d, DDS_DataReader *r, const DDS_LivelinessChangedStatus *) {
        Probe_do(d, 14, &r->entity, r);
    };
    l.on_data_available = [](void *d, DDS_DataReader *r) { Probe_do(d, 15, &r->entity, r); };
    l.on_subscription_matched = [](void *d, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *) {
        Probe_do(d, 16, &r->entity, r);
    };
    l.on_sample_lost = [](void *d, DDS_DataReader *r, const DDS_SampleLostStatus *) { Probe_do(d, 17, &r->entity, r); };
    return l;
}

/*
 * Every writer and reader listener of both participants writes, registers and disposes on a writer of its own
 * participant (and on its own writer), asks for statuses, takes, and lists its publisher's writers or its
 * subscriber's readers, while statuses come from the event thread (deadlines, lost liveliness, linking with
 * incompatible QoS and instance replacement) and the receive threads. A listener call that restarted a cursor its
 * caller held would leave that thread with a table lock for good: the watchdog then ends the test.
 */
TEST_F(TwoParticipantsReentrancy, EveryListenerCallsBackIntoItsParticipantWithoutLockingItUp)
{
    Probe &probe = g_probeStorage;
    probe.reset();
    g_probe = &probe;
    const DDS_StatusMask all = 0xFFFFFFFFu & ~DDS_DATA_ON_READERS_STATUS;
    DDS_DataWriter *side[2];
    for (int i = 0; i < 2; ++i) {
        side[i] = KeyedOctets_makeReliableWriter(publishers[i], pongs[i], nullptr, [](DDS_DataWriterQos &q) {
            q.reliability.max_blocking_time = {10, 0};
        });
        ASSERT_NE(side[i], nullptr);
    }
    DDS_DataWriterListener wl0 = Probe_writerListener(side[0]);
    DDS_DataWriterListener wl1 = Probe_writerListener(side[1]);
    DDS_DataReaderListener rl0 = Probe_readerListener(side[0]);
    DDS_DataReaderListener rl1 = Probe_readerListener(side[1]);
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wq.reliability.max_blocking_time = {10, 0};
    wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    wq.deadline.period = {0, 3000000u};
    wq.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    wq.liveliness.lease_duration = {0, 20000000u};
    wq.protocol.rtps_reliable_writer.heartbeat_period = {0, 2000000u};
    wq.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 1000000u};
    wq.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 1000000u};
    wq.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publishers[0], pings[0], &wq, &wl0, all);
    ASSERT_NE(writer, nullptr);
    DDS_DataWriterQos xq;
    DDS_DataWriterQos_initialize(&xq);
    xq.resource_limits.max_instances = 1;
    xq.resource_limits.initial_instances = 1;
    xq.writer_resource_limits.instance_replacement = DDS_ALIVE_INSTANCE_REPLACEMENT;
    DDS_DataWriter *replacing = DDS_Publisher_create_datawriter(publishers[0], pings[0], &xq, &wl0, all);
    EXPECT_NE(replacing, nullptr);
    DDS_DataWriterQos lq;
    DDS_DataWriterQos_initialize(&lq);
    lq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    lq.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    lq.liveliness.lease_duration = {0, 20000000u};
    DDS_DataWriterListener quiet = wl0;
    quiet.listener_data = nullptr;
    DDS_DataWriter *lapsing =
        DDS_Publisher_create_datawriter(publishers[0], pings[0], &lq, &quiet, DDS_LIVELINESS_LOST_STATUS);
    ASSERT_NE(lapsing, nullptr);
    DDS_DataWriterQos bq;
    DDS_DataWriterQos_initialize(&bq);
    bq.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *bad = DDS_Publisher_create_datawriter(publishers[1], pongs[1], &bq, &wl1, all);
    ASSERT_NE(bad, nullptr);
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    rq.deadline.period = {0, 3000000u};
    rq.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    rq.liveliness.lease_duration = {0, 20000000u};
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscribers[1], &pings[1]->description, &rq, &rl1, all);
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderQos sq;
    DDS_DataReaderQos_initialize(&sq);
    sq.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    sq.resource_limits.max_samples = 1;
    sq.resource_limits.max_samples_per_instance = 1;
    sq.resource_limits.initial_samples = 1;
    sq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReaderListener rl2 = rl1;
    rl2.on_data_available = nullptr;
    DDS_DataReader *small = DDS_Subscriber_create_datareader(subscribers[1], &pings[1]->description, &sq, &rl2,
                                                             all & ~DDS_DATA_AVAILABLE_STATUS);
    EXPECT_NE(small, nullptr);
    DDS_DataReader *sink = DDS_Subscriber_create_datareader(subscribers[0], &pongs[0]->description, &rq, &rl0, all);
    EXPECT_NE(sink, nullptr);
    DDS_DataReader *sink1 = DDS_Subscriber_create_datareader(subscribers[1], &pongs[1]->description, &rq, &rl1, all);
    EXPECT_NE(sink1, nullptr);
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(40), [&] { return done; })) {
            fprintf(stderr, "a listener's calls never returned: a thread kept a table lock\n");
            abort();
        }
    });
    for (uint32_t n = 0; n < 100; ++n) {
        KeyedOctets_write(writer, "main", n);
        if (n % 20 == 0)
            KeyedOctets_write(lapsing, "lapse", n);
        if (replacing)
            KeyedOctets_write(replacing, n % 2 ? "a" : "b", n);
        usleep(n % 10 == 9 ? 30000 : 500);
    }
    KeyedOctets_pause(0.5);
    if (small)
        DDS_Subscriber_delete_datareader(subscribers[1], small);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
    KeyedOctets_pause(0.5);
    g_probe = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_GT(probe.calls[0].load(), 0) << "offered deadline missed";
    EXPECT_GT(probe.calls[1].load(), 0) << "offered incompatible QoS";
    EXPECT_GT(probe.calls[2].load(), 0) << "liveliness lost";
    EXPECT_GT(probe.calls[7].load(), 0) << "instance replaced";
    EXPECT_GT(probe.calls[15].load(), 0) << "data available";
}

} // namespace

namespace {

/* Lists the endpoints of its entity's group from the listener told of a match going, while the endpoint is deleted. */
struct GroupLister {
    std::atomic<bool> deleting{false};
    std::atomic<int> matched{0};
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};
};

void GroupLister_told(GroupLister *self, DDS_Long current, DDS_ReturnCode_t listed)
{
    self->matched = current;
    if (!self->deleting)
        return;
    ++self->calls;
    if (listed != DDS_RETCODE_OK)
        ++self->failures;
}

struct DeletedListingCase {
    const char *name;
    bool deleteReader; /* else the writer */
};

/*
 * The listener of a reader or writer being deleted is told of the match its deletion ends, on the deleting thread,
 * and lists the readers of its subscriber or the writers of its publisher: the listing works, as it does from any
 * other listener, although the deletion holds the group's record throughout.
 */
TEST_F(TwoParticipantsReentrancy, AnEndpointsListenerListsItsGroupWhileTheEndpointIsDeleted)
{
    const DeletedListingCase cases[] = {{"reader", true}, {"writer", false}};
    for (const DeletedListingCase &c : cases) {
        SCOPED_TRACE(c.name);
        GroupLister lister;
        DDS_DataReaderListener rl = {};
        rl.listener_data = &lister;
        rl.on_subscription_matched = [](void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *s) {
            DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
            const DDS_ReturnCode_t listed =
                DDS_Subscriber_get_all_datareaders(DDS_DataReader_get_subscriber(reader), &readers);
            DDS_DataReaderSeq_finalize(&readers);
            GroupLister_told(static_cast<GroupLister *>(data), s->current_count, listed);
        };
        DDS_DataWriterListener wl = {};
        wl.listener_data = &lister;
        wl.on_publication_matched = [](void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *s) {
            DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
            const DDS_ReturnCode_t listed =
                DDS_Publisher_get_all_datawriters(DDS_DataWriter_get_publisher(writer), &writers);
            DDS_DataWriterSeq_finalize(&writers);
            GroupLister_told(static_cast<GroupLister *>(data), s->current_count, listed);
        };
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publishers[0], pings[0], &wq, c.deleteReader ? nullptr : &wl,
                                            c.deleteReader ? 0 : DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&wq);
        ASSERT_NE(writer, nullptr);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscribers[1], &pings[1]->description, &rq,
                                                                  c.deleteReader ? &rl : nullptr,
                                                                  c.deleteReader ? DDS_SUBSCRIPTION_MATCHED_STATUS : 0);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return lister.matched == 1; }));

        lister.deleting = true;
        if (c.deleteReader) {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
        } else {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
        }
        EXPECT_GT(lister.calls.load(), 0) << "the deleted endpoint's listener was not told of its match ending";
        EXPECT_EQ(lister.failures.load(), 0);
    }
}

} // namespace

namespace {

/* A writer's listener told by the writer's history that it replaced an instance or removed a sample. */
struct HistoryCallbackCase {
    const char *name;
    bool replacement; /* else the keep-last removal of a sample written with a cookie */
    bool ownWriter;   /* the listener writes on the writer whose history called it, else on another of its publisher */
};

struct HistoryCallbackProbe {
    DDS_DataWriter *target = nullptr;
    uint32_t next = 100;
    std::vector<DDS_ReturnCode_t> results;
    MatchedCounts matched; /* of the writer whose listener has the probe */
};

void HistoryCallbackProbe_write(void *data, DDS_DataWriter *)
{
    HistoryCallbackProbe *self = static_cast<HistoryCallbackProbe *>(data);
    self->results.push_back(KeyedOctets_write(self->target, "nested", self->next++));
}

/*
 * A writer kept for late joiners (a sample leaves its history only for the next one) whose history replaces its one
 * instance, or else removes the sample written before; with a probe, its listener counts its matches in the probe
 * and, unless quiet, writes through the probe when its history tells it so.
 */
DDS_DataWriter *HistoryCallbackProbe_makeWriter(DDS_Publisher *publisher, DDS_Topic *topic, bool replacement,
                                                HistoryCallbackProbe *probe, bool quiet = false)
{
    DDS_DataWriterListener listener = {};
    listener.listener_data = probe;
    listener.on_publication_matched = [](void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *s) {
        MatchedCounts_onPublicationMatched(&static_cast<HistoryCallbackProbe *>(data)->matched, writer, s);
    };
    if (replacement)
        listener.on_instance_replaced = [](void *data, DDS_DataWriter *writer, const DDS_InstanceHandle_t *) {
            HistoryCallbackProbe_write(data, writer);
        };
    else
        listener.on_sample_removed = [](void *data, DDS_DataWriter *writer, const DDS_Cookie_t *) {
            HistoryCallbackProbe_write(data, writer);
        };
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    if (replacement) {
        qos.resource_limits.max_instances = 1;
        qos.resource_limits.initial_instances = 1;
        qos.writer_resource_limits.instance_replacement = DDS_ALIVE_INSTANCE_REPLACEMENT;
    }
    const DDS_StatusMask history = replacement ? DDS_INSTANCE_REPLACED_STATUS : DDS_SAMPLE_REMOVED_STATUS;
    const DDS_StatusMask mask = probe == nullptr ? 0 : DDS_PUBLICATION_MATCHED_STATUS | (quiet ? 0 : history);
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, topic, &qos, probe != nullptr ? &listener : nullptr, mask);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

/* The application's writes that make the history call back: two keys in turn, else one key with a cookie each. */
void HistoryCallbackProbe_writeOuter(DDS_DataWriter *writer, bool replacement, uint32_t writes)
{
    for (uint32_t n = 0; n < writes; ++n) {
        const std::string key = replacement && n % 2 == 1 ? "b" : "a";
        EXPECT_EQ(KeyedOctets_write(writer, key, n, nullptr, 8, replacement ? "" : "cookie"), DDS_RETCODE_OK) << n;
    }
}

/*
 * From a writer's listener that its history calls in the middle of a write (to tell of the instance it replaces or
 * the sample it removes to make room), the application writes. On another writer of the publisher the write goes
 * through, and the outer write leaves nothing held: both writers can be deleted afterwards. On the writer whose
 * history called, the write is refused (its history is in the middle of the outer write), the outer write goes on,
 * and the history keeps exactly what the outer writes left; a late joiner reads it.
 */
TEST_F(TwoParticipantsReentrancy, AWriteFromTheListenerAWritersHistoryCallsMidWriteGoesOnlyToAnotherWriter)
{
    const HistoryCallbackCase cases[] = {
        {"replaced instance, another writer", true, false},
        {"replaced instance, its own writer", true, true},
        {"removed sample, another writer", false, false},
        {"removed sample, its own writer", false, true},
    };
    for (const HistoryCallbackCase &c : cases) {
        SCOPED_TRACE(c.name);
        HistoryCallbackProbe probe, otherProbe;
        DDS_DataWriter *writer = HistoryCallbackProbe_makeWriter(publishers[0], pings[0], c.replacement, &probe);
        ASSERT_NE(writer, nullptr);
        DDS_DataWriter *other =
            HistoryCallbackProbe_makeWriter(publishers[0], pongs[0], c.replacement, &otherProbe, true);
        ASSERT_NE(other, nullptr);
        probe.target = c.ownWriter ? writer : other;

        const uint32_t writes = 4;
        HistoryCallbackProbe_writeOuter(writer, c.replacement, writes);
        const DDS_ReturnCode_t nested = c.ownWriter ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_OK;
        EXPECT_EQ(probe.results, std::vector<DDS_ReturnCode_t>(writes - 1, nested));

        MatchedCounts pingMatched, pongMatched;
        const auto transientLocal = [](DDS_DataReaderQos &q) {
            q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        };
        DDS_DataReader *lateToWriter =
            KeyedOctets_makeReader(subscribers[1], &pings[1]->description, &pingMatched, transientLocal);
        DDS_DataReader *lateToOther =
            KeyedOctets_makeReader(subscribers[1], &pongs[1]->description, &pongMatched, transientLocal);
        ASSERT_NE(lateToWriter, nullptr);
        ASSERT_NE(lateToOther, nullptr);
        const std::map<std::string, std::vector<uint32_t>> last = {{c.replacement ? "b" : "a", {writes - 1}}};
        EXPECT_EQ(KeyedOctets_numbersByKey(KeyedOctets_takeUntil(lateToWriter, 1)), last);
        std::map<std::string, std::vector<uint32_t>> nestedKept;
        if (!c.ownWriter) {
            nestedKept["nested"] = {probe.next - 1};
            EXPECT_EQ(KeyedOctets_numbersByKey(KeyedOctets_takeUntil(lateToOther, 1)), nestedKept);
        } else {
            ASSERT_TRUE(KeyedOctets_eventually([&] { return pongMatched.reader == 1; }));
            KeyedOctets_pause(0.2);
            std::vector<KeyedOctetsHeld> none;
            KeyedOctets_readOrTake(lateToOther, true, &none);
            EXPECT_EQ(KeyedOctets_numbersByKey(none), nestedKept);
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], lateToWriter), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], lateToOther), DDS_RETCODE_OK);
        /*
         * The next case's writers must not match these readers while their deletion is still on its way to A: what
         * they write would be sent to these readers, and the next case's could take it besides what is kept for them.
         */
        EXPECT_TRUE(KeyedOctets_eventually([&] { return probe.matched.writer == 0 && otherProbe.matched.writer == 0; }))
            << probe.matched.writer << " " << otherProbe.matched.writer;
        /* The writer first: its history may still call the listener, which writes on the other. */
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], other), DDS_RETCODE_OK);
    }
}

} // namespace

namespace {

/* The history callback that writes: the instance replaced, else the keep-last removal of a sample with a cookie. */
struct OrderedGroupCase {
    const char *name;
    bool replacement;
};

/*
 * A writer's listener that its history calls in the middle of a write (an instance replaced, a sample removed)
 * writes on another writer of its publisher, a publisher that presents its writers' samples in group order: that
 * write tells the reader of the other participant, whose heartbeat lists every writer of the group. The nested
 * writes all reach the reader, and the application thread is left holding nothing: it takes from its reader and
 * deletes every entity afterwards. Had the listing restarted the cursor the history's callback stood on the
 * listening writer with, the thread would keep that writer's area for good and every later call would fail.
 */
TEST_F(TwoParticipantsReentrancy, AHistoryCallbacksWriteOnAWriterOfAnOrderedGroupLeavesTheThreadFree)
{
    const OrderedGroupCase cases[] = {{"replaced instance", true}, {"removed sample", false}};
    for (const OrderedGroupCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_PublisherQos pq;
        DDS_PublisherQos_initialize(&pq);
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participants[0], &pq), DDS_RETCODE_OK);
        pq.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
        pq.presentation.ordered_access = DDS_BOOLEAN_TRUE;
        DDS_Publisher *ordered = DDS_DomainParticipant_create_publisher(participants[0], &pq, nullptr, 0);
        DDS_PublisherQos_finalize(&pq);
        ASSERT_NE(ordered, nullptr);
        HistoryCallbackProbe probe;
        MatchedCounts targetMatched, readerMatched;
        probe.target = KeyedOctets_makeReliableWriter(ordered, pongs[0], &targetMatched, [](DDS_DataWriterQos &q) {
            q.protocol.rtps_reliable_writer.samples_per_virtual_heartbeat = 1;
        });
        ASSERT_NE(probe.target, nullptr);
        DDS_DataReader *reader = KeyedOctets_makeReader(subscribers[1], &pongs[1]->description, &readerMatched);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return targetMatched.writer == 1; }));

        DDS_DataWriter *writer = HistoryCallbackProbe_makeWriter(ordered, pings[0], c.replacement, &probe);
        ASSERT_NE(writer, nullptr);

        const uint32_t writes = 4;
        HistoryCallbackProbe_writeOuter(writer, c.replacement, writes);
        EXPECT_EQ(probe.results, std::vector<DDS_ReturnCode_t>(writes - 1, DDS_RETCODE_OK));
        const std::map<std::string, std::vector<uint32_t>> nested = {{"nested", {100, 101, 102}}};
        EXPECT_EQ(KeyedOctets_numbersByKey(KeyedOctets_takeUntil(reader, writes - 1)), nested);

        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
        /* The next case's target must not match this reader while its deletion is still on its way to A. */
        EXPECT_TRUE(KeyedOctets_eventually([&] { return targetMatched.writer == 0; })) << targetMatched.writer;
        EXPECT_EQ(DDS_Publisher_delete_datawriter(ordered, writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(ordered, probe.target), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[0], ordered), DDS_RETCODE_OK);
    }
}

} // namespace

namespace {

/* Writes on `second` from the first writer's history callback; lists the publisher's writers from the second's. */
struct NestedCallbacks {
    DDS_DataWriter *second = nullptr;
    uint32_t next = 100;
    std::vector<DDS_ReturnCode_t> writes;
    std::vector<DDS_Long> listed; /* the writers each listing found, -1 when it failed */
};

/*
 * Two writers of one publisher whose histories keep one instance and replace it: the first one's listener, told of
 * a replacement in the middle of the application's write, writes on the second with alternating keys, whose own
 * history then replaces its instance and tells its listener, nested in the first one's callback; that listener
 * lists the publisher's writers. Every listing finds both writers, and the application thread is left holding
 * nothing: both writers are deleted afterwards. Had the listing restarted the cursor the nested callback stood on
 * its writer with, the thread would keep that writer's area for good and every later call would fail.
 */
TEST_F(TwoParticipantsReentrancy, AListenerCalledByAHistoryCallbackNestedInAnotherListsItsPublishersWriters)
{
    NestedCallbacks nested;
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.resource_limits.max_instances = 1;
    qos.resource_limits.initial_instances = 1;
    qos.writer_resource_limits.instance_replacement = DDS_ALIVE_INSTANCE_REPLACEMENT;
    DDS_DataWriterListener lister = {};
    lister.listener_data = &nested;
    lister.on_instance_replaced = [](void *data, DDS_DataWriter *writer, const DDS_InstanceHandle_t *) {
        DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
        const DDS_ReturnCode_t result =
            DDS_Publisher_get_all_datawriters(DDS_DataWriter_get_publisher(writer), &writers);
        static_cast<NestedCallbacks *>(data)->listed.push_back(
            result == DDS_RETCODE_OK ? DDS_DataWriterSeq_get_length(&writers) : -1);
        DDS_DataWriterSeq_finalize(&writers);
    };
    nested.second =
        DDS_Publisher_create_datawriter(publishers[0], pongs[0], &qos, &lister, DDS_INSTANCE_REPLACED_STATUS);
    ASSERT_NE(nested.second, nullptr);
    DDS_DataWriterListener writing = {};
    writing.listener_data = &nested;
    writing.on_instance_replaced = [](void *data, DDS_DataWriter *, const DDS_InstanceHandle_t *) {
        NestedCallbacks *self = static_cast<NestedCallbacks *>(data);
        const uint32_t number = self->next++;
        self->writes.push_back(KeyedOctets_write(self->second, number % 2 ? "x" : "y", number));
    };
    DDS_DataWriter *first =
        DDS_Publisher_create_datawriter(publishers[0], pings[0], &qos, &writing, DDS_INSTANCE_REPLACED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(first, nullptr);

    const uint32_t writes = 4;
    for (uint32_t n = 0; n < writes; ++n)
        EXPECT_EQ(KeyedOctets_write(first, n % 2 ? "b" : "a", n), DDS_RETCODE_OK) << n;
    /* Each write after the first replaces; each nested write after the first replaces too. */
    EXPECT_EQ(nested.writes, std::vector<DDS_ReturnCode_t>(writes - 1, DDS_RETCODE_OK));
    EXPECT_EQ(nested.listed, std::vector<DDS_Long>(writes - 2, 2));
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], first), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], nested.second), DDS_RETCODE_OK);
}

} // namespace
