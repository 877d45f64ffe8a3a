/*
 * Several endpoints of one topic on each side, between two of our
 * participants over UDPv4 loopback: readers of different QoS in one
 * participant (reliable and best effort, keep all and keep last, in one
 * subscriber and in another) each get the one remote writer's samples as their
 * own QoS says, also while another of them is deleted; two writers of one
 * participant write the same instance, and a reader tells their samples apart,
 * each writer's in its own order, under one instance. A reader made while a
 * sample is still being handed to the readers beside it does not get that
 * sample: it was written before the new reader was.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Entity.h"

namespace {

const DDS_Long kEndpointsAlive = 1;
const DDS_Long kEndpointsDisposed = 2;

/* What a reader of the case asks for. */
struct EndpointsReaderQos {
    const char *name;
    bool reliable;
    DDS_Long depth; /* 0: keep all */
    bool ownSubscriber;
};

class TwoParticipantsReadersAndWriters : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        for (MatchedCounts &each : readerMatched)
            each.reset();
        for (MatchedCounts &each : writerMatched)
            each.reset();
        makeDiscovering("TwoParticipantsReadersAndWriters", "EndpointsOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type);
    }
    void TearDown() override
    {
        if (second != nullptr) {
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(second), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[1], second), DDS_RETCODE_OK);
            second = nullptr;
        }
        deleteAll();
    }

    DDS_DataReader *makeReader(int index, const EndpointsReaderQos &wanted)
    {
        DDS_Subscriber *owner = subscriber;
        if (wanted.ownSubscriber) {
            if (second == nullptr)
                second =
                    DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            owner = second;
        }
        if (owner == nullptr)
            return nullptr;
        return KeyedOctets_makeReader(owner, &topics[1]->description, &readerMatched[index],
                                      [&](DDS_DataReaderQos &qos) {
                                          if (!wanted.reliable)
                                              qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                                          if (wanted.depth != 0) {
                                              qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                                              qos.history.depth = wanted.depth;
                                          }
                                      });
    }

    DDS_DataWriter *makeWriter(int index)
    {
        return KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched[index], [](DDS_DataWriterQos &qos) {
            qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        });
    }

    /* Numbers first to last on the keys in turn; what each key was written, appended to written. */
    void writeBurst(DDS_DataWriter *writer, uint32_t first, uint32_t last, const std::vector<std::string> &keys,
                    std::map<std::string, std::vector<uint32_t>> *written)
    {
        for (uint32_t n = first; n <= last; ++n) {
            const std::string &key = keys[n % keys.size()];
            ASSERT_EQ(KeyedOctets_write(writer, key, n), DDS_RETCODE_OK) << n;
            (*written)[key].push_back(n);
        }
    }

    MatchedCounts readerMatched[4];
    MatchedCounts writerMatched[2];
    DDS_Subscriber *second = nullptr;
};

/* Whether part holds numbers of whole in whole's order, each at most once. */
bool Endpoints_inOrderWithin(const std::vector<uint32_t> &part, const std::vector<uint32_t> &whole)
{
    size_t at = 0;
    for (uint32_t n : part) {
        while (at < whole.size() && whole[at] != n)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

/*
 * One writer, four readers on the other participant: the reliable keep-all ones (in the writer's subscriber and in
 * another) hold every sample of each instance, in order; the keep-last one the last two of each; the best-effort
 * one what reached it, in order and once. Then the keep-last reader is deleted while the writer goes on: the others
 * get the next burst as they got the first.
 */
TEST_F(TwoParticipantsReadersAndWriters, ReadersOfOneRemoteWriterEachKeepWhatTheirQosSays)
{
    const EndpointsReaderQos wanted[] = {
        {"reliable, keep all", true, 0, false},
        {"best effort, keep all", false, 0, false},
        {"reliable, keep last 2", true, 2, false},
        {"reliable, keep all, another subscriber", true, 0, true},
    };
    DDS_DataReader *readers[4] = {};
    for (int r = 0; r < 4; ++r) {
        readers[r] = makeReader(r, wanted[r]);
        ASSERT_NE(readers[r], nullptr) << wanted[r].name;
    }
    DDS_DataWriter *writer = makeWriter(0);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        for (const MatchedCounts &each : readerMatched) {
            if (each.reader != 1)
                return false;
        }
        return writerMatched[0].writer == 4;
    }));

    const std::vector<std::string> keys = {"k0", "k1", "k2"};
    std::map<std::string, std::vector<uint32_t>> written;
    ASSERT_NO_FATAL_FAILURE(writeBurst(writer, 0, 59, keys, &written));
    /* The reliable keep-all readers first: once they hold everything, the others had their chance as well. */
    for (int r : {0, 3}) {
        SCOPED_TRACE(wanted[r].name);
        std::vector<KeyedOctetsHeld> held;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            held.clear();
            KeyedOctets_readOrTake(readers[r], false, &held);
            return held.size() >= 60;
        }));
        EXPECT_EQ(KeyedOctets_numbersByKey(held), written);
    }
    std::map<std::string, std::vector<uint32_t>> lastTwo;
    for (const auto &each : written)
        lastTwo[each.first] = {each.second[each.second.size() - 2], each.second.back()};
    {
        SCOPED_TRACE(wanted[2].name);
        std::vector<KeyedOctetsHeld> held;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            held.clear();
            KeyedOctets_readOrTake(readers[2], false, &held);
            return KeyedOctets_numbersByKey(held) == lastTwo;
        }));
        EXPECT_EQ(KeyedOctets_numbersByKey(held), lastTwo);
    }
    {
        SCOPED_TRACE(wanted[1].name);
        KeyedOctets_pause(0.2);
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(readers[1], true, &held);
        EXPECT_FALSE(held.empty());
        for (const auto &each : KeyedOctets_numbersByKey(held))
            EXPECT_TRUE(Endpoints_inOrderWithin(each.second, written[each.first])) << each.first;
    }
    for (int r : {0, 2, 3}) {
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_readOrTake(readers[r], true, &took);
    }

    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, readers[2]), DDS_RETCODE_OK);
    readers[2] = nullptr;
    std::map<std::string, std::vector<uint32_t>> next;
    ASSERT_NO_FATAL_FAILURE(writeBurst(writer, 100, 159, keys, &next));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched[0].writer == 3; }));
    for (int r : {0, 3}) {
        SCOPED_TRACE(std::string(wanted[r].name) + ", after a reader beside it went");
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(readers[r], 60);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), next);
        EXPECT_EQ(took.size(), 60u);
    }
}

/*
 * Two writers of one participant write one instance in turns, and one instance each of their own: the reader
 * holds the shared instance's samples under one handle, each writer's in its own order and under its own
 * publication handle. A disposal by one writer disposes the shared instance; the other's next write makes it alive
 * again.
 */
TEST_F(TwoParticipantsReadersAndWriters, TwoWritersOfOneParticipantShareAnInstance)
{
    DDS_DataReader *reader = makeReader(0, {"reliable, keep all", true, 0, false});
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writers[2] = {makeWriter(0), makeWriter(1)};
    ASSERT_NE(writers[0], nullptr);
    ASSERT_NE(writers[1], nullptr);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return readerMatched[0].reader == 2 && writerMatched[0].writer == 1 && writerMatched[1].writer == 1; }));
    std::string publications[2];
    for (int w = 0; w < 2; ++w)
        publications[w] = KeyedOctets_handleText(DDS_Entity_get_instance_handle(&writers[w]->entity));
    ASSERT_NE(publications[0], publications[1]);

    /* Per writer: the numbers it wrote per key. */
    std::map<std::string, std::map<std::string, std::vector<uint32_t>>> written;
    for (uint32_t n = 0; n < 40; ++n) {
        const int w = (int)(n % 2);
        const std::string key = n % 4 < 2 ? "shared" : "own" + std::to_string(w);
        ASSERT_EQ(KeyedOctets_write(writers[w], key, n), DDS_RETCODE_OK) << n;
        written[publications[w]][key].push_back(n);
    }
    std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 40);
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &took);
    ASSERT_EQ(took.size(), 40u);
    std::map<std::string, std::map<std::string, std::vector<uint32_t>>> seen;
    std::map<std::string, std::set<std::string>> handlesOfKey;
    for (const KeyedOctetsHeld &each : took) {
        seen[KeyedOctets_handleText(each.info.publication_handle)][each.key].push_back(each.number);
        handlesOfKey[each.key].insert(KeyedOctets_handleText(each.info.instance_handle));
    }
    EXPECT_EQ(seen, written);
    EXPECT_EQ(handlesOfKey.size(), 3u);
    for (const auto &each : handlesOfKey)
        EXPECT_EQ(each.second.size(), 1u) << each.first;

    ASSERT_EQ(KeyedOctets_dispose(writers[1], "shared"), DDS_RETCODE_OK);
    const std::vector<KeyedOctetsHeld> disposal = KeyedOctets_takeUntil(reader, 1);
    ASSERT_EQ(disposal.size(), 1u);
    EXPECT_FALSE(disposal[0].info.valid_data);
    EXPECT_EQ(disposal[0].info.instance_state, kEndpointsDisposed);
    EXPECT_EQ(KeyedOctets_handleText(disposal[0].info.instance_handle), *handlesOfKey["shared"].begin());
    ASSERT_EQ(KeyedOctets_write(writers[0], "shared", 100), DDS_RETCODE_OK);
    const std::vector<KeyedOctetsHeld> again = KeyedOctets_takeUntil(reader, 1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].info.valid_data);
    EXPECT_EQ(again[0].number, 100u);
    EXPECT_EQ(again[0].info.instance_state, kEndpointsAlive);
    EXPECT_EQ(again[0].info.disposed_generation_count, 1);
    EXPECT_EQ(KeyedOctets_handleText(again[0].info.publication_handle), publications[0]);
}

/*
 * Holds the receive thread in the first data-available call of a reader, the sample already handed to that reader
 * and the others of its participant still to come, until the test lets it go (or a bound passes).
 */
struct HeldDelivery {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    MatchedCounts matched;

    static void onDataAvailable(void *data, DDS_DataReader *)
    {
        HeldDelivery *self = static_cast<HeldDelivery *>(data);
        std::unique_lock<std::mutex> guard(self->lock);
        if (self->entered)
            return;
        self->entered = true;
        self->changed.notify_all();
        self->changed.wait_for(guard, std::chrono::seconds(20), [self] { return self->released; });
    }
    static void onSubscriptionMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
    {
        MatchedCounts_onSubscriptionMatched(&static_cast<HeldDelivery *>(data)->matched, reader, status);
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
};

/*
 * A volatile reader made and matched while the receive thread of its participant is still handing a sample to the
 * reader beside it gets the samples written after it matched, not that one: it was written, and reached the other
 * reader, before the new reader existed.
 */
TEST_F(TwoParticipantsReadersAndWriters, AReaderMadeWhileASampleIsHandedOutDoesNotGetIt)
{
    HeldDelivery held;
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReaderListener listener = {};
    listener.listener_data = &held;
    listener.on_subscription_matched = HeldDelivery::onSubscriptionMatched;
    listener.on_data_available = HeldDelivery::onDataAvailable;
    DDS_DataReader *first =
        DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &qos, &listener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_DATA_AVAILABLE_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(first, nullptr);
    DDS_DataWriter *writer = makeWriter(0);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return held.matched.reader == 1 && writerMatched[0].writer == 1; }));

    /* However the case ends, the receive thread goes on and the reader goes before what its listener holds. */
    struct Releasing {
        HeldDelivery *held;
        DDS_Subscriber *subscriber;
        DDS_DataReader *reader;
        ~Releasing()
        {
            held->release();
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        }
    } releasing{&held, subscriber, first};
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    ASSERT_TRUE(held.waitEntered());
    DDS_DataReader *late = makeReader(1, {"reliable, keep all, another subscriber", true, 0, true});
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return readerMatched[1].reader == 1 && writerMatched[0].writer == 2; }));
    held.release();

    ASSERT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
    const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(late, 1);
    KeyedOctets_pause(0.2);
    std::vector<KeyedOctetsHeld> all = took;
    KeyedOctets_readOrTake(late, true, &all);
    const std::map<std::string, std::vector<uint32_t>> onlyTheLater = {{"k", {2}}};
    EXPECT_EQ(KeyedOctets_numbersByKey(all), onlyTheLater);
    const std::map<std::string, std::vector<uint32_t>> both = {{"k", {1, 2}}};
    EXPECT_EQ(KeyedOctets_numbersByKey(KeyedOctets_takeUntil(first, 2)), both);
}

} // namespace
