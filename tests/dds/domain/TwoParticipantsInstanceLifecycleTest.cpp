/*
 * Two participants of ours over UDPv4 loopback, one keyed topic: what a reader on B makes of the instances that the
 * writers on A (or on B itself, where a case says so) write, dispose, leave or stop asserting. Instance and view states, the generation counts and ranks a
 * read gives across generations, the changes without data (their key, writer and time), and the purge of the
 * samples of instances that are no longer alive.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/Entity.h"
#include "support/OdbcTestDatabase.h"

namespace {
namespace instance_lifecycle {

const char *const kTopic = "LifecycleKeyedOctets";
const char *const kType = "DDS::KeyedOctets";

enum : DDS_Long { kRead = 1, kNotRead = 2 };
enum : DDS_Long { kNew = 1, kNotNew = 2 };
enum : DDS_Long { kAlive = 1, kDisposed = 2, kNoWriters = 4 };

/* One sample or change held, the key of a change without data given back by the reader from its handle. */
struct Held {
    bool valid = false;
    std::string key;
    uint32_t number = 0;
    bool keyKnown = false;
    DDS_SampleInfo info = {};
};

/* One read or take of what the reader holds (max -1: everything), appended to held; the result of the read. */
DDS_ReturnCode_t Lifecycle_readOrTake(DDS_DataReader *reader, bool take, std::vector<Held> *held, DDS_Long max = -1)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
        reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), max,
        DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK)
        return result;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        Held each;
        each.info = *info;
        each.valid = info->valid_data != DDS_BOOLEAN_FALSE;
        if (each.valid) {
            const DDS_KeyedOctets *sample = static_cast<const DDS_KeyedOctets *>(received[i]);
            each.key = sample->key != nullptr ? sample->key : "";
            each.number = KeyedOctets_numberOf(sample);
        }
        char keyText[64] = {};
        DDS_Octet value[8] = {};
        DDS_KeyedOctets holder = {keyText, 0, value};
        each.keyKnown =
            DDS_DataReader_get_key_value_untypedI(reader, &holder, &info->instance_handle) == DDS_RETCODE_OK;
        if (!each.valid && each.keyKnown)
            each.key = keyText;
        held->push_back(each);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
    return DDS_RETCODE_OK;
}

/* Takes until count samples or changes were taken or the bound passed, then a little longer for extras. */
std::vector<Held> Lifecycle_takeUntil(DDS_DataReader *reader, size_t count)
{
    std::vector<Held> took;
    KeyedOctets_eventually([&] {
        Lifecycle_readOrTake(reader, true, &took);
        return took.size() >= count;
    });
    KeyedOctets_pause(0.3);
    Lifecycle_readOrTake(reader, true, &took);
    return took;
}

bool Lifecycle_sameHandle(const DDS_InstanceHandle_t &a, const DDS_InstanceHandle_t &b)
{
    return KeyedOctets_handleText(a) == KeyedOctets_handleText(b);
}

/*
 * Writes a sample of the key given and waits until the reader knows its instance: what the writer sent before has
 * arrived, and nothing was read for it.
 */
void Lifecycle_settle(DDS_DataReader *reader, DDS_DataWriter *writer, const std::string &key)
{
    const DDS_InstanceHandle_t handle = KeyedOctets_register(writer, key);
    ASSERT_EQ(KeyedOctets_write(writer, key, 0), DDS_RETCODE_OK);
    char keyText[64] = {};
    DDS_Octet value[8] = {};
    DDS_KeyedOctets holder = {keyText, 0, value};
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return DDS_DataReader_get_key_value_untypedI(reader, &holder, &handle) == DDS_RETCODE_OK; }));
}

/* What a case asks of the endpoints beyond reliable keep-all. */
struct LifecycleQos {
    bool autodispose = true;
    bool exclusive = false;
    DDS_Long strength = 0;
    bool manualLiveliness = false;
    DDS_Duration_t nowriterPurge = DDS_DURATION_INFINITE;
    DDS_Duration_t disposedPurge = DDS_DURATION_INFINITE;
    DDS_DestinationOrderQosPolicyKind order = DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS;
    DDS_DestinationOrderQosPolicyScopeKind scope = DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS;
    DDS_Long depth = 0; /* 0 keeps all */
    DDS_Duration_t separation = {0, 0u};
    /* Of every writer, and what the reader asks for, which paces its check of the writers' liveliness. */
    DDS_Duration_t lease = {0, 500000000u};
};

class TwoParticipantsInstanceLifecycle : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        makeDiscovering("TwoParticipantsInstanceLifecycle", kTopic, keyed ? kType : "DDS::Octets",
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
        if (local) {
            localPublisher =
                DDS_DomainParticipant_create_publisher(participants[1], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(localPublisher, nullptr);
        }
    }
    void TearDown() override
    {
        if (localPublisher != nullptr)
            LoopbackParticipant_deleteGroups(participants[1], localPublisher, nullptr);
        localPublisher = nullptr;
        deleteAll();
    }

    /* A fresh pair for the next case of a table; the writers on the reader's participant when sameParticipant. */
    void remake(bool sameParticipant = false)
    {
        TearDown();
        local = sameParticipant;
        matched.reset();
        for (MatchedCounts &each : writerMatched)
            each.reset();
        ASSERT_NO_FATAL_FAILURE(SetUp());
    }

    DDS_DataReader *makeReader(const LifecycleQos &wanted)
    {
        return KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched, [&](DDS_DataReaderQos &qos) {
            if (wanted.depth > 0) {
                qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                qos.history.depth = wanted.depth;
            }
            qos.ownership.kind = wanted.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
            qos.destination_order.kind = wanted.order;
            qos.destination_order.scope = wanted.scope;
            qos.destination_order.source_timestamp_tolerance = {10, 0u};
            qos.time_based_filter.minimum_separation = wanted.separation;
            qos.reader_data_lifecycle.autopurge_nowriter_samples_delay = wanted.nowriterPurge;
            qos.reader_data_lifecycle.autopurge_disposed_samples_delay = wanted.disposedPurge;
            /* The reader checks its writers' liveliness at the pace of its own lease. */
            qos.liveliness.lease_duration = wanted.lease;
        });
    }

    DDS_DataWriter *makeWriter(const LifecycleQos &wanted, int index)
    {
        return KeyedOctets_makeReliableWriter(local ? localPublisher : publisher, topics[local ? 1 : 0],
                                              &writerMatched[index], [&](DDS_DataWriterQos &qos) {
                                                  qos.writer_data_lifecycle.autodispose_unregistered_instances =
                                                      wanted.autodispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
                                                  qos.ownership.kind = wanted.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS
                                                                                        : DDS_SHARED_OWNERSHIP_QOS;
                                                  qos.ownership_strength.value = wanted.strength;
                                                  qos.destination_order.kind = wanted.order;
                                                  qos.destination_order.source_timestamp_tolerance = {10, 0u};
                                                  qos.liveliness.lease_duration = wanted.lease;
                                                  if (wanted.manualLiveliness)
                                                      qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
                                              });
    }

    /* A reader and two writers, all of the QoS wanted, the writers matched with the reader. */
    void makeMatchedPair(const LifecycleQos &wanted, DDS_DataReader **reader, DDS_DataWriter *(&writers)[2])
    {
        *reader = makeReader(wanted);
        ASSERT_NE(*reader, nullptr);
        writers[0] = makeWriter(wanted, 0);
        writers[1] = makeWriter(wanted, 1);
        ASSERT_NE(writers[0], nullptr);
        ASSERT_NE(writers[1], nullptr);
        ASSERT_TRUE(waitMatched(2));
    }

    bool waitMatched(int writers)
    {
        return KeyedOctets_eventually([&] {
            for (int i = 0; i < writers; ++i) {
                if (writerMatched[i].writer != 1)
                    return false;
            }
            return matched.reader == writers;
        });
    }

    bool keyed = true;
    bool local = false;
    DDS_Publisher *localPublisher = nullptr;
    MatchedCounts matched;
    MatchedCounts witnessMatched;
    MatchedCounts writerMatched[2];
};

enum class Departure { Dispose, Delete, LoseLiveliness };

/*
 * One or two writers of an instance, the first of them leaving it in one of the ways an application or a silent
 * writer can: the reader sees one change without data when no live writer is left (or on a disposal), in the state
 * that says how, with the instance's key and the writer that made it; while another writer stays, the instance
 * stays alive and nothing is delivered. The next sample is alive, NEW after a change and NOT_NEW otherwise, in the
 * generation that the change began; an instance left without writers and taken empty is forgotten, and its next
 * sample starts it afresh.
 */
TEST_F(TwoParticipantsInstanceLifecycle, InstanceStatesFollowTheirLiveWriters)
{
    const struct {
        const char *what;
        int writers;
        bool exclusive;
        bool autodispose;
        Departure departure;
        DDS_Long state; /* after the departure; alive when no change is delivered */
        int departing = 0;
    } cases[] = {
        {"dispose", 1, false, true, Departure::Dispose, kDisposed},
        {"deleted, disposing", 1, false, true, Departure::Delete, kDisposed},
        {"deleted, not disposing", 1, false, false, Departure::Delete, kNoWriters},
        {"liveliness lost", 1, false, true, Departure::LoseLiveliness, kNoWriters},
        {"one of two deleted, not disposing", 2, false, false, Departure::Delete, kAlive},
        {"one of two loses liveliness", 2, false, true, Departure::LoseLiveliness, kAlive},
        {"one of two disposes", 2, false, true, Departure::Dispose, kDisposed},
        {"exclusive owner deleted, not disposing", 2, true, false, Departure::Delete, kAlive},
        {"exclusive owner loses liveliness", 2, true, true, Departure::LoseLiveliness, kAlive},
        {"exclusive owner disposes", 2, true, true, Departure::Dispose, kDisposed},
        {"exclusive owner deleted, disposing", 2, true, true, Departure::Delete, kDisposed},
        {"weaker exclusive writer disposes", 2, true, true, Departure::Dispose, kAlive, 1},
        {"weaker exclusive writer deleted, disposing", 2, true, true, Departure::Delete, kAlive, 1},
    };
    for (bool same : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (same ? ", one participant" : ""));
            ASSERT_NO_FATAL_FAILURE(remake(same));
            LifecycleQos readerQos;
            readerQos.exclusive = c.exclusive;
            DDS_DataReader *reader = makeReader(readerQos);
            ASSERT_NE(reader, nullptr);
            DDS_DataWriter *writers[2] = {};
            for (int w = 0; w < c.writers; ++w) {
                LifecycleQos wanted;
                wanted.autodispose = c.autodispose;
                wanted.exclusive = c.exclusive;
                wanted.strength = w == 0 ? 20 : 10;
                wanted.manualLiveliness = w == 0 && c.departure == Departure::LoseLiveliness;
                writers[w] = makeWriter(wanted, w);
                ASSERT_NE(writers[w], nullptr);
            }
            ASSERT_TRUE(waitMatched(c.writers));
            const int d = c.departing;
            const DDS_InstanceHandle_t publication = DDS_Entity_get_instance_handle(&writers[d]->entity);
            ASSERT_EQ(KeyedOctets_write(writers[0], "k", 1), DDS_RETCODE_OK);
            if (c.writers == 2)
                ASSERT_EQ(KeyedOctets_write(writers[1], "k", 2), DDS_RETCODE_OK);
            const size_t first = c.exclusive ? 1 : (size_t)c.writers;
            std::vector<Held> took = Lifecycle_takeUntil(reader, first);
            ASSERT_EQ(took.size(), first);
            const DDS_InstanceHandle_t instance = took[0].info.instance_handle;

            switch (c.departure) {
            case Departure::Dispose:
                ASSERT_EQ(KeyedOctets_dispose(writers[d], "k"), DDS_RETCODE_OK);
                break;
            case Departure::Delete:
                ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writers[d]),
                          DDS_RETCODE_OK);
                writers[d] = nullptr;
                break;
            case Departure::LoseLiveliness:
                /* Beyond the lease of half a second, the reader's check included. */
                KeyedOctets_pause(1.5);
                break;
            }
            took = Lifecycle_takeUntil(reader, c.state == kAlive ? 0 : 1);
            if (c.state == kAlive) {
                EXPECT_EQ(took.size(), 0u) << "a change while a live writer stays";
            } else {
                ASSERT_EQ(took.size(), 1u) << "one change of the instance";
                const Held &change = took[0];
                EXPECT_FALSE(change.valid);
                EXPECT_EQ(change.info.instance_state, c.state);
                EXPECT_TRUE(Lifecycle_sameHandle(change.info.instance_handle, instance));
                EXPECT_TRUE(change.keyKnown);
                EXPECT_EQ(change.key, "k");
                EXPECT_TRUE(Lifecycle_sameHandle(change.info.publication_handle, publication))
                    << KeyedOctets_handleText(change.info.publication_handle) << " "
                    << KeyedOctets_handleText(publication);
                if (c.state == kDisposed)
                    EXPECT_GE(change.info.source_timestamp.sec, 0) << "the writer stamps its disposal";
            }
            const bool forgotten = c.state != kAlive && c.writers == 1 && c.departure == Departure::Delete;
            if (forgotten) {
                char keyText[64] = {};
                DDS_Octet value[8] = {};
                DDS_KeyedOctets holder = {keyText, 0, value};
                EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder, &instance), DDS_RETCODE_BAD_PARAMETER)
                    << "an instance without writers or samples is kept";
            }

            /* The next sample, of the writer that stays or of one made again. */
            DDS_DataWriter *next = writers[0] != nullptr ? writers[0] : writers[1];
            if (next == nullptr) {
                LifecycleQos wanted;
                wanted.exclusive = c.exclusive;
                writerMatched[0].reset();
                next = writers[0] = makeWriter(wanted, 0);
                ASSERT_NE(next, nullptr);
                ASSERT_TRUE(waitMatched(1));
            }
            ASSERT_EQ(KeyedOctets_write(next, "k", 3), DDS_RETCODE_OK);
            took = Lifecycle_takeUntil(reader, 1);
            ASSERT_EQ(took.size(), 1u);
            const DDS_SampleInfo &info = took[0].info;
            EXPECT_TRUE(took[0].valid);
            EXPECT_EQ(took[0].number, 3u);
            EXPECT_EQ(info.instance_state, kAlive);
            EXPECT_EQ(info.view_state, c.state == kAlive ? kNotNew : kNew);
            EXPECT_EQ(info.disposed_generation_count, c.state == kDisposed && !forgotten ? 1 : 0);
            EXPECT_EQ(info.no_writers_generation_count, c.state == kNoWriters && !forgotten ? 1 : 0);
            EXPECT_TRUE(Lifecycle_sameHandle(info.instance_handle, instance));
        }
}

/* What a read across generations gives of one sample: its number, generation counts and ranks. */
struct RankRow {
    uint32_t number;
    DDS_Long disposed;
    DDS_Long noWriters;
    DDS_Long sampleRank;
    DDS_Long generationRank;
    DDS_Long absoluteRank;
};

/*
 * One instance written through generations, its writer disposing it ('D') or leaving without disposing it ('X',
 * another writer writing on), read back whole or in part: every sample carries the generation counts it arrived
 * in, its rank among the later samples of the read, its generation's distance from the read's last sample and from
 * the instance's newest generation. A read that returned only older generations leaves the instance NEW; one that
 * returned its newest generation makes it NOT_NEW.
 */
TEST_F(TwoParticipantsInstanceLifecycle, RanksCountGenerationsFromTheReadAndFromTheInstance)
{
    const struct {
        const char *what;
        DDS_Long depth;
        const char *script; /* digits: the sample numbered so */
        DDS_Long state;     /* of the instance at the reads */
        DDS_Long firstMax;  /* the first read's max_samples */
        std::vector<RankRow> first;
        std::vector<RankRow> whole; /* the read of everything after it; number 0: the change without data */
    } cases[] = {
        {"keep all, read whole",
         0,
         "12D34",
         kAlive,
         -1,
         {{1, 0, 0, 3, 1, 1}, {2, 0, 0, 2, 1, 1}, {3, 1, 0, 1, 0, 0}, {4, 1, 0, 0, 0, 0}},
         {{1, 0, 0, 3, 1, 1}, {2, 0, 0, 2, 1, 1}, {3, 1, 0, 1, 0, 0}, {4, 1, 0, 0, 0, 0}}},
        {"keep all, older generation first",
         0,
         "12D34",
         kAlive,
         2,
         {{1, 0, 0, 1, 0, 1}, {2, 0, 0, 0, 0, 1}},
         {{1, 0, 0, 3, 1, 1}, {2, 0, 0, 2, 1, 1}, {3, 1, 0, 1, 0, 0}, {4, 1, 0, 0, 0, 0}}},
        {"keep last 3",
         3,
         "12D3D4",
         kAlive,
         -1,
         {{2, 0, 0, 2, 2, 2}, {3, 1, 0, 1, 1, 1}, {4, 2, 0, 0, 0, 0}},
         {{2, 0, 0, 2, 2, 2}, {3, 1, 0, 1, 1, 1}, {4, 2, 0, 0, 0, 0}}},
        {"no writers, then disposed",
         0,
         "1X2D3",
         kAlive,
         -1,
         {{1, 0, 0, 2, 2, 2}, {2, 0, 1, 1, 1, 1}, {3, 1, 1, 0, 0, 0}},
         {{1, 0, 0, 2, 2, 2}, {2, 0, 1, 1, 1, 1}, {3, 1, 1, 0, 0, 0}}},
        {"disposed",
         0,
         "12D",
         kDisposed,
         -1,
         {{1, 0, 0, 2, 0, 0}, {2, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}},
         {{1, 0, 0, 2, 0, 0}, {2, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}}},
        {"disposed twice",
         0,
         "12D3D",
         kDisposed,
         -1,
         {{1, 0, 0, 3, 1, 1}, {2, 0, 0, 2, 1, 1}, {3, 1, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}},
         {{1, 0, 0, 3, 1, 1}, {2, 0, 0, 2, 1, 1}, {3, 1, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}}},
        {"disposed twice, older generation first",
         0,
         "12D3D",
         kDisposed,
         1,
         {{1, 0, 0, 0, 0, 1}},
         {{1, 0, 0, 3, 1, 1}, {2, 0, 0, 2, 1, 1}, {3, 1, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}}},
        {"keep last 1, disposed",
         1,
         "12D3D",
         kDisposed,
         -1,
         {{3, 1, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}},
         {{3, 1, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}}},
        {"no writers",
         0,
         "12X",
         kNoWriters,
         -1,
         {{1, 0, 0, 2, 0, 0}, {2, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}},
         {{1, 0, 0, 2, 0, 0}, {2, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}}},
    };
    for (bool same : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (same ? ", one participant" : ""));
            ASSERT_NO_FATAL_FAILURE(remake(same));
            LifecycleQos wanted;
            wanted.depth = c.depth;
            wanted.autodispose = false;
            DDS_DataReader *reader = makeReader(wanted);
            ASSERT_NE(reader, nullptr);
            DDS_DataWriter *writer = makeWriter(wanted, 0);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(waitMatched(1));
            const DDS_InstanceHandle_t instance = KeyedOctets_register(writer, "k");
            int marker = 0;
            /* The writer's later sample on another key tells that everything before it has arrived. */
            const auto settle = [&] {
                const std::string key = "end" + std::to_string(marker++);
                const DDS_InstanceHandle_t handle = KeyedOctets_register(writer, key);
                ASSERT_EQ(KeyedOctets_write(writer, key, 0), DDS_RETCODE_OK);
                char keyText[64] = {};
                DDS_Octet value[8] = {};
                DDS_KeyedOctets holder = {keyText, 0, value};
                ASSERT_TRUE(KeyedOctets_eventually(
                    [&] { return DDS_DataReader_get_key_value_untypedI(reader, &holder, &handle) == DDS_RETCODE_OK; }));
            };
            for (const char *step = c.script; *step != '\0'; ++step) {
                if (*step == 'D') {
                    ASSERT_EQ(KeyedOctets_dispose(writer, "k"), DDS_RETCODE_OK);
                    ASSERT_NO_FATAL_FAILURE(settle());
                } else if (*step == 'X') {
                    ASSERT_NO_FATAL_FAILURE(settle());
                    ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writer),
                              DDS_RETCODE_OK);
                    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 0; }));
                    writerMatched[0].reset();
                    writer = makeWriter(wanted, 0);
                    ASSERT_NE(writer, nullptr);
                    ASSERT_TRUE(waitMatched(1));
                } else {
                    ASSERT_EQ(KeyedOctets_write(writer, "k", (uint32_t)(*step - '0')), DDS_RETCODE_OK);
                }
            }
            ASSERT_NO_FATAL_FAILURE(settle());

            const auto readInstance = [&](DDS_Long max) {
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
                void **received = nullptr;
                DDS_Long count = 0;
                std::vector<Held> held;
                EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                              reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                              sizeof(DDS_KeyedOctets), max, &instance, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                              DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
                          DDS_RETCODE_OK);
                for (DDS_Long i = 0; i < count; ++i) {
                    Held each;
                    each.info = *DDS_SampleInfoSeq_get_reference(&infos, i);
                    each.valid = each.info.valid_data != DDS_BOOLEAN_FALSE;
                    if (each.valid)
                        each.number = KeyedOctets_numberOf(static_cast<const DDS_KeyedOctets *>(received[i]));
                    held.push_back(each);
                }
                DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
                return held;
            };
            const auto expectRows = [&](const std::vector<Held> &held, const std::vector<RankRow> &rows,
                                        DDS_Long viewState) {
                ASSERT_EQ(held.size(), rows.size());
                for (size_t i = 0; i < rows.size(); ++i) {
                    SCOPED_TRACE("sample " + std::to_string(rows[i].number));
                    const DDS_SampleInfo &info = held[i].info;
                    EXPECT_EQ(held[i].valid, rows[i].number != 0);
                    EXPECT_EQ(held[i].number, rows[i].number);
                    EXPECT_EQ(info.instance_state, c.state);
                    EXPECT_EQ(info.view_state, viewState);
                    EXPECT_EQ(info.disposed_generation_count, rows[i].disposed);
                    EXPECT_EQ(info.no_writers_generation_count, rows[i].noWriters);
                    EXPECT_EQ(info.sample_rank, rows[i].sampleRank);
                    EXPECT_EQ(info.generation_rank, rows[i].generationRank);
                    EXPECT_EQ(info.absolute_generation_rank, rows[i].absoluteRank);
                }
            };
            const bool newestRead = c.first.back().absoluteRank == 0;
            ASSERT_NO_FATAL_FAILURE(expectRows(readInstance(c.firstMax), c.first, kNew));
            ASSERT_NO_FATAL_FAILURE(expectRows(readInstance(-1), c.whole, newestRead ? kNotNew : kNew));
            ASSERT_NO_FATAL_FAILURE(expectRows(readInstance(-1), c.whole, kNotNew));
        }
}

/* The numbers of the samples of an instance the reader holds (0 for a change without data), read in order. */
std::vector<uint32_t> Lifecycle_heldOf(DDS_DataReader *reader, const DDS_InstanceHandle_t &instance)
{
    std::vector<Held> held;
    Lifecycle_readOrTake(reader, false, &held);
    std::vector<uint32_t> numbers;
    for (const Held &each : held) {
        if (Lifecycle_sameHandle(each.info.instance_handle, instance))
            numbers.push_back(each.valid ? each.number : 0);
    }
    return numbers;
}

/*
 * Samples of an instance that is disposed, or left without writers by its writer's deletion, stay in the reader for
 * the purge delay of that state and then go, the change without data with them: at once for the shortest delay, after
 * it for a finite one, never for an infinite one; the delay of the other state does not apply. An instance whose
 * samples went while no writer was left is forgotten.
 */
TEST_F(TwoParticipantsInstanceLifecycle, SamplesOfAnInstanceNoLongerAliveArePurgedAfterTheirStatesDelay)
{
    /* The shortest delay a reader takes. */
    const DDS_Duration_t zero = {0, 1u};
    const DDS_Duration_t second = {1, 0u};
    const DDS_Duration_t infinite = DDS_DURATION_INFINITE;
    const struct {
        const char *what;
        Departure departure;
        DDS_Duration_t nowriter;
        DDS_Duration_t disposed;
        int purgedAfter; /* seconds; -1 never */
    } cases[] = {
        {"disposed, shortest", Departure::Dispose, infinite, zero, 0},
        {"disposed, a second", Departure::Dispose, infinite, second, 1},
        {"disposed, infinite", Departure::Dispose, infinite, infinite, -1},
        {"disposed, only the no-writers delay shortest", Departure::Dispose, zero, infinite, -1},
        {"no writers, shortest", Departure::Delete, zero, infinite, 0},
        {"no writers, a second", Departure::Delete, second, infinite, 1},
        {"no writers, infinite", Departure::Delete, infinite, infinite, -1},
        {"no writers, only the disposed delay shortest", Departure::Delete, infinite, zero, -1},
        {"liveliness lost, shortest", Departure::LoseLiveliness, zero, infinite, 0},
        {"liveliness lost, a second", Departure::LoseLiveliness, second, infinite, 1},
        {"liveliness lost, infinite", Departure::LoseLiveliness, infinite, infinite, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.autodispose = false;
        wanted.nowriterPurge = c.nowriter;
        wanted.disposedPurge = c.disposed;
        wanted.manualLiveliness = c.departure == Departure::LoseLiveliness;
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(wanted, 0);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1));
        const DDS_InstanceHandle_t instance = KeyedOctets_register(writer, "k");
        ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
        const std::vector<uint32_t> written = {1, 2};
        ASSERT_TRUE(KeyedOctets_eventually([&] { return Lifecycle_heldOf(reader, instance) == written; }));

        const double since = TestClock_seconds();
        if (c.departure == Departure::Dispose) {
            ASSERT_EQ(KeyedOctets_dispose(writer, "k"), DDS_RETCODE_OK);
        } else if (c.departure == Departure::Delete) {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writer), DDS_RETCODE_OK);
            writer = nullptr;
        }
        const std::vector<uint32_t> changed = {1, 2, 0};
        if (c.purgedAfter == 0) {
            EXPECT_TRUE(KeyedOctets_eventually([&] { return Lifecycle_heldOf(reader, instance).empty(); }))
                << "still held: " << Lifecycle_heldOf(reader, instance).size();
        } else {
            EXPECT_TRUE(KeyedOctets_eventually([&] { return Lifecycle_heldOf(reader, instance) == changed; }));
            if (c.purgedAfter > 0 && TestClock_seconds() - since < 0.8 * c.purgedAfter)
                EXPECT_EQ(Lifecycle_heldOf(reader, instance), changed) << "purged before the delay";
            KeyedOctets_pause(c.purgedAfter > 0 ? c.purgedAfter + 1.0 : 2.0);
            EXPECT_EQ(Lifecycle_heldOf(reader, instance), c.purgedAfter > 0 ? std::vector<uint32_t>{} : changed);
        }
        if (c.departure == Departure::Delete && c.purgedAfter >= 0) {
            char keyText[64] = {};
            DDS_Octet value[8] = {};
            DDS_KeyedOctets holder = {keyText, 0, value};
            EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder, &instance), DDS_RETCODE_BAD_PARAMETER)
                << "a purged instance without writers is kept";
        }
        if (writer != nullptr) {
            /* The writer that stays, or is alive again by its write, writes the instance's next generation. */
            ASSERT_EQ(KeyedOctets_write(writer, "k", 3), DDS_RETCODE_OK);
            std::vector<Held> next;
            ASSERT_TRUE(KeyedOctets_eventually([&] {
                next.clear();
                Lifecycle_readOrTake(reader, false, &next);
                return !next.empty() && next.back().valid && next.back().number == 3;
            }));
            const DDS_SampleInfo &info = next.back().info;
            EXPECT_EQ(info.instance_state, kAlive);
            EXPECT_EQ(info.disposed_generation_count, c.departure == Departure::Dispose ? 1 : 0);
            EXPECT_EQ(info.no_writers_generation_count, c.departure == Departure::LoseLiveliness ? 1 : 0);
        }
    }
}

/* The wall clock plus the milliseconds given, as a source timestamp. */
DDS_Time_t Lifecycle_stampIn(int64_t milliseconds)
{
    timespec t = {};
    clock_gettime(CLOCK_REALTIME, &t);
    const int64_t nanoseconds = (int64_t)t.tv_sec * 1000000000ll + t.tv_nsec + milliseconds * 1000000ll;
    return {(DDS_Long)(nanoseconds / 1000000000ll), (DDS_UnsignedLong)(nanoseconds % 1000000000ll)};
}

/*
 * Two writers of an instance, a reader ordering by source timestamp: a change stamped before the newest sample it
 * kept is dropped, whether it is a disposal (the instance stays alive with its sample) or a sample arriving after a
 * newer disposal (the instance stays disposed and nothing of it is delivered); a newer sample revives it, in the
 * next generation, the disposal it overtook in the reader going with the revival.
 */
TEST_F(TwoParticipantsInstanceLifecycle, BySourceTimestampAnOlderChangeLeavesTheInstanceAsItWas)
{
    const struct {
        const char *what;
        int64_t firstStampMs; /* writer 0's sample, from now */
        int64_t laterStampMs; /* writer 0's sample after writer 1's disposal; 0: none */
        DDS_Long state;       /* of the instance after the disposal and the later sample */
        size_t delivered;     /* samples and changes delivered after the first */
    } cases[] = {
        {"disposal older than the sample", 2000, 0, kAlive, 0},
        {"sample older than the disposal", -1000, -500, kDisposed, 1},
        {"sample newer than the disposal", -1000, 2000, kAlive, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.order = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
        DDS_DataReader *reader = nullptr;
        DDS_DataWriter *writers[2] = {};
        ASSERT_NO_FATAL_FAILURE(makeMatchedPair(wanted, &reader, writers));
        const DDS_Time_t first = Lifecycle_stampIn(c.firstStampMs);
        ASSERT_EQ(KeyedOctets_write(writers[0], "k", 1, &first), DDS_RETCODE_OK);
        ASSERT_EQ(Lifecycle_takeUntil(reader, 1).size(), 1u);

        ASSERT_EQ(KeyedOctets_dispose(writers[1], "k"), DDS_RETCODE_OK);
        if (c.laterStampMs != 0) {
            const DDS_Time_t later = Lifecycle_stampIn(c.laterStampMs);
            ASSERT_EQ(KeyedOctets_write(writers[0], "k", 2, &later), DDS_RETCODE_OK);
        }
        /*
         * Writer 1's sample of another key follows its disposal, and writer 0's its sample; nothing is taken before
         * both are in the reader, or a take between the two writers' changes would see the disposal alone.
         */
        ASSERT_NO_FATAL_FAILURE(Lifecycle_settle(reader, writers[0], "end0"));
        ASSERT_NO_FATAL_FAILURE(Lifecycle_settle(reader, writers[1], "end1"));
        std::vector<Held> took = Lifecycle_takeUntil(reader, c.delivered + 2);
        std::vector<Held> ofK;
        for (const Held &each : took) {
            if (each.key == "k")
                ofK.push_back(each);
        }
        ASSERT_EQ(ofK.size(), c.delivered);
        const bool revived = c.laterStampMs > 0;
        if (!ofK.empty()) {
            EXPECT_EQ(ofK.back().info.instance_state, c.state);
            EXPECT_EQ(ofK.back().valid, c.state == kAlive);
            EXPECT_EQ(ofK.back().info.disposed_generation_count, revived ? 1 : 0);
        }
        /* What the instance is now shows in its next sample, newer than anything. */
        ASSERT_EQ(KeyedOctets_write(writers[0], "k", 3), DDS_RETCODE_OK);
        took = Lifecycle_takeUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].number, 3u);
        EXPECT_EQ(took[0].info.instance_state, kAlive);
        EXPECT_EQ(took[0].info.disposed_generation_count, c.state == kDisposed || revived ? 1 : 0);
        EXPECT_EQ(took[0].info.view_state, c.state == kDisposed ? kNew : kNotNew);
    }
}

/*
 * A disposal is one change without data: read, it is still there and READ at the next read; taken, it is gone,
 * and no later read or take gives it again.
 */
TEST_F(TwoParticipantsInstanceLifecycle, AChangeWithoutDataIsReadUntilTakenAndTakenOnce)
{
    LifecycleQos wanted;
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(wanted, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched(1));
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    ASSERT_EQ(Lifecycle_takeUntil(reader, 1).size(), 1u);
    ASSERT_EQ(KeyedOctets_dispose(writer, "k"), DDS_RETCODE_OK);
    std::vector<Held> held;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        if (held.empty())
            Lifecycle_readOrTake(reader, false, &held);
        return !held.empty();
    }));
    KeyedOctets_pause(0.3);
    const struct {
        const char *what;
        bool take;
        DDS_ReturnCode_t result;
        DDS_Long sampleState;
    } steps[] = {
        {"read again", false, DDS_RETCODE_OK, kRead},
        {"take", true, DDS_RETCODE_OK, kRead},
        {"take again", true, DDS_RETCODE_NO_DATA, 0},
        {"read after the take", false, DDS_RETCODE_NO_DATA, 0},
    };
    ASSERT_EQ(held.size(), 1u);
    EXPECT_FALSE(held[0].valid);
    EXPECT_EQ(held[0].info.sample_state, kNotRead);
    EXPECT_EQ(held[0].info.instance_state, kDisposed);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        held.clear();
        EXPECT_EQ(Lifecycle_readOrTake(reader, step.take, &held), step.result);
        if (step.result != DDS_RETCODE_OK) {
            EXPECT_TRUE(held.empty());
            continue;
        }
        ASSERT_EQ(held.size(), 1u);
        EXPECT_FALSE(held[0].valid);
        EXPECT_EQ(held[0].key, "k");
        EXPECT_EQ(held[0].info.sample_state, step.sampleState);
        EXPECT_EQ(held[0].info.instance_state, kDisposed);
    }
}

/*
 * A disposed instance whose writer then goes, deleted or silent, stays disposed: the reader holds the one disposal,
 * read or not, and is told of no further change.
 */
TEST_F(TwoParticipantsInstanceLifecycle, ADisposedInstanceStaysDisposedWhenItsWriterGoes)
{
    const struct {
        const char *what;
        Departure departure;
        bool autodispose;
        bool readFirst;
    } cases[] = {
        {"deleted, not disposing", Departure::Delete, false, false},
        {"deleted, disposing", Departure::Delete, true, false},
        {"liveliness lost", Departure::LoseLiveliness, true, false},
        {"read, then deleted", Departure::Delete, false, true},
        {"read, then liveliness lost", Departure::LoseLiveliness, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.autodispose = c.autodispose;
        wanted.manualLiveliness = c.departure == Departure::LoseLiveliness;
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(wanted, 0);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1));
        const DDS_InstanceHandle_t instance = KeyedOctets_register(writer, "k");
        ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
        ASSERT_EQ(Lifecycle_takeUntil(reader, 1).size(), 1u);
        ASSERT_EQ(KeyedOctets_dispose(writer, "k"), DDS_RETCODE_OK);
        ASSERT_NO_FATAL_FAILURE(Lifecycle_settle(reader, writer, "end"));
        if (c.readFirst) {
            const std::vector<uint32_t> disposal = {0};
            EXPECT_EQ(Lifecycle_heldOf(reader, instance), disposal);
        }
        if (c.departure == Departure::Delete) {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writer), DDS_RETCODE_OK);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 0; }));
        } else {
            KeyedOctets_pause(1.5);
        }
        KeyedOctets_pause(0.3);
        std::vector<Held> took;
        Lifecycle_readOrTake(reader, true, &took);
        std::vector<Held> ofK;
        for (const Held &each : took) {
            if (Lifecycle_sameHandle(each.info.instance_handle, instance))
                ofK.push_back(each);
        }
        ASSERT_EQ(ofK.size(), 1u) << "one change of the instance";
        EXPECT_FALSE(ofK[0].valid);
        EXPECT_EQ(ofK[0].info.instance_state, kDisposed);
        EXPECT_EQ(ofK[0].info.sample_state, c.readFirst ? kRead : kNotRead);
    }
}

/*
 * The one instance of an unkeyed topic goes through generations as a keyed one does: left without writers by its
 * writer's deletion or silence, then written again, a read gives each sample its generation and ranks; the instance
 * stays NEW while a read returned only its older generation. A second reader, read instead, tells what arrived.
 */
TEST_F(TwoParticipantsInstanceLifecycle, TheInstanceOfAnUnkeyedTopicRanksItsGenerations)
{
    const std::vector<RankRow> whole = {{1, 0, 0, 3, 1, 1}, {2, 0, 0, 2, 1, 1}, {3, 0, 1, 1, 0, 0}, {4, 0, 1, 0, 0, 0}};
    const struct {
        const char *what;
        Departure departure;
        DDS_Long firstMax;
        std::vector<RankRow> first;
    } cases[] = {
        {"writer deleted, read whole", Departure::Delete, -1, whole},
        {"writer deleted, older generation first", Departure::Delete, 2, {{1, 0, 0, 1, 0, 1}, {2, 0, 0, 0, 0, 1}}},
        {"liveliness lost, read whole", Departure::LoseLiveliness, -1, whole},
        {"liveliness lost, older generation first",
         Departure::LoseLiveliness,
         2,
         {{1, 0, 0, 1, 0, 1}, {2, 0, 0, 0, 0, 1}}},
    };
    const auto readAll = [](DDS_DataReader *reader, DDS_Long max) {
        std::vector<KeyedOctetsHeld> held;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        if (DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_Octets), max,
                DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK)
            return held;
        for (DDS_Long i = 0; i < count; ++i) {
            KeyedOctetsHeld each = {"", 0, *DDS_SampleInfoSeq_get_reference(&infos, i)};
            if (each.info.valid_data) {
                const DDS_Octets *sample = static_cast<const DDS_Octets *>(received[i]);
                DDS_KeyedOctets view = {nullptr, sample->length, sample->value};
                each.number = KeyedOctets_numberOf(&view);
            }
            held.push_back(each);
        }
        DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        return held;
    };
    const auto expectRows = [](const std::vector<KeyedOctetsHeld> &held, const std::vector<RankRow> &rows,
                               DDS_Long viewState) {
        ASSERT_EQ(held.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(rows[i].number));
            const DDS_SampleInfo &info = held[i].info;
            EXPECT_TRUE(info.valid_data);
            EXPECT_EQ(held[i].number, rows[i].number);
            EXPECT_EQ(info.instance_state, kAlive);
            EXPECT_EQ(info.view_state, viewState);
            EXPECT_EQ(info.disposed_generation_count, rows[i].disposed);
            EXPECT_EQ(info.no_writers_generation_count, rows[i].noWriters);
            EXPECT_EQ(info.sample_rank, rows[i].sampleRank);
            EXPECT_EQ(info.generation_rank, rows[i].generationRank);
            EXPECT_EQ(info.absolute_generation_rank, rows[i].absoluteRank);
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        keyed = false;
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.autodispose = false;
        wanted.manualLiveliness = c.departure == Departure::LoseLiveliness;
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataReader *witness =
            KeyedOctets_makeReader(subscriber, &topics[1]->description, &witnessMatched, [](DDS_DataReaderQos &qos) {
                qos.liveliness.lease_duration = {0, 500000000u};
            });
        ASSERT_NE(witness, nullptr);
        DDS_DataWriter *writer = makeWriter(wanted, 0);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched[0].writer == 2 && matched.reader == 1; }));
        const auto witnessHolds = [&](size_t count, DDS_Long lastState) {
            return KeyedOctets_eventually([&] {
                const std::vector<KeyedOctetsHeld> held = readAll(witness, -1);
                return held.size() == count && held.back().info.instance_state == lastState;
            });
        };
        ASSERT_EQ(UnkeyedOctets_write(writer, 1), DDS_RETCODE_OK);
        ASSERT_EQ(UnkeyedOctets_write(writer, 2), DDS_RETCODE_OK);
        ASSERT_TRUE(witnessHolds(2, kAlive));
        if (c.departure == Departure::Delete) {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writer), DDS_RETCODE_OK);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 0; }));
        }
        ASSERT_TRUE(witnessHolds(3, kNoWriters));
        if (c.departure == Departure::Delete) {
            writerMatched[0].reset();
            writer = makeWriter(wanted, 0);
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched[0].writer == 2 && matched.reader == 1; }));
        }
        ASSERT_EQ(UnkeyedOctets_write(writer, 3), DDS_RETCODE_OK);
        ASSERT_EQ(UnkeyedOctets_write(writer, 4), DDS_RETCODE_OK);
        ASSERT_TRUE(witnessHolds(4, kAlive));
        KeyedOctets_pause(0.2);

        const bool newestRead = c.first.back().absoluteRank == 0;
        ASSERT_NO_FATAL_FAILURE(expectRows(readAll(reader, c.firstMax), c.first, kNew));
        ASSERT_NO_FATAL_FAILURE(expectRows(readAll(reader, -1), whole, newestRead ? kNotNew : kNew));
        ASSERT_NO_FATAL_FAILURE(expectRows(readAll(reader, -1), whole, kNotNew));
    }
}

/* What one read or take of the kind given (0 all, 1 next instance from nil) gives, as "key:number@state" words. */
std::string Lifecycle_selected(DDS_DataReader *reader, int kind, bool take, DDS_UnsignedLong views,
                               DDS_UnsignedLong instances)
{
    std::string text;
    DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
    for (;;) {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_Boolean takeFlag = take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        const DDS_ReturnCode_t result =
            kind == 0 ? DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0,
                                                             DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedOctets), -1,
                                                             DDS_ANY_STATE_MASK, views, instances, takeFlag)
                      : DDS_DataReader_read_or_take_next_instance_untypedI(
                            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                            sizeof(DDS_KeyedOctets), -1, &previous, DDS_ANY_STATE_MASK, views, instances, takeFlag);
        if (result != DDS_RETCODE_OK)
            return text.empty() ? "(" + std::to_string(result) + ")" : text;
        for (DDS_Long i = 0; i < count; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            char keyText[64] = {};
            DDS_Octet value[8] = {};
            DDS_KeyedOctets holder = {keyText, 0, value};
            DDS_DataReader_get_key_value_untypedI(reader, &holder, &info->instance_handle);
            const uint32_t number =
                info->valid_data ? KeyedOctets_numberOf(static_cast<const DDS_KeyedOctets *>(received[i])) : 0;
            text += std::string(text.empty() ? "" : " ") + keyText + ":" + std::to_string(number) + "@" +
                    std::to_string(info->instance_state) + (info->view_state == kNew ? "N" : "");
            previous = info->instance_handle;
        }
        DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        if (kind == 0)
            return text;
    }
}

/*
 * Three instances, one alive, one disposed and one without writers, each unread: reads and takes of all samples or
 * instance by instance give exactly those in the view and instance states asked for, and a read makes what it
 * returned NOT_NEW.
 */
TEST_F(TwoParticipantsInstanceLifecycle, ReadsSelectByViewAndInstanceState)
{
    LifecycleQos wanted;
    wanted.autodispose = false;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writers[2] = {};
    ASSERT_NO_FATAL_FAILURE(makeMatchedPair(wanted, &reader, writers));
    ASSERT_EQ(KeyedOctets_write(writers[0], "a", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writers[0], "d", 2), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_dispose(writers[0], "d"), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writers[1], "n", 3), DDS_RETCODE_OK);
    ASSERT_NO_FATAL_FAILURE(Lifecycle_settle(reader, writers[0], "z"));
    ASSERT_NO_FATAL_FAILURE(Lifecycle_settle(reader, writers[1], "z"));
    ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writers[1]), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 1; }));
    KeyedOctets_pause(0.3);
    /* "z" is alive (writer 0 still writes it) and left out of the states below by its own writes. */
    const DDS_UnsignedLong any = DDS_ANY_STATE_MASK;
    const struct {
        const char *what;
        int kind;
        bool take;
        DDS_UnsignedLong views;
        DDS_UnsignedLong instances;
        const char *expected;
    } steps[] = {
        {"disposed", 0, false, any, kDisposed, "d:2@2N d:0@2N"},
        {"no writers, by instance", 1, false, any, kNoWriters, "n:3@4N n:0@4N"},
        {"not alive, new", 0, false, kNew, kDisposed | kNoWriters, "(11)"},
        {"not alive, not new", 1, false, kNotNew, kDisposed | kNoWriters, "d:2@2 d:0@2 n:3@4 n:0@4"},
        {"new", 0, false, kNew, any, "a:1@1N z:0@1N z:0@1N"},
        {"take not alive by instance", 1, true, any, kDisposed | kNoWriters, "d:2@2 d:0@2 n:3@4 n:0@4"},
        {"not alive after the take", 0, false, any, kDisposed | kNoWriters, "(11)"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Lifecycle_selected(reader, step.kind, step.take, step.views, step.instances), step.expected);
    }
}

/*
 * Samples of an instance without writers that a read or take keeps on loan while their purge delay passes: once
 * the loan returns they are gone, read or not, and so is the instance.
 */
TEST_F(TwoParticipantsInstanceLifecycle, SamplesPurgedOnLoanGoWhenTheLoanReturns)
{
    for (bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "read");
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.autodispose = false;
        wanted.nowriterPurge = {0, 500000000u};
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(wanted, 0);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1));
        const DDS_InstanceHandle_t instance = KeyedOctets_register(writer, "k");
        ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
        ASSERT_NO_FATAL_FAILURE(Lifecycle_settle(reader, writer, "k"));
        ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writer), DDS_RETCODE_OK);
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return count > 0 || DDS_DataReader_read_or_take_untypedI(
                                    reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                                    sizeof(DDS_KeyedOctets), -1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, kNoWriters,
                                    take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
        }));
        EXPECT_EQ(count, 3);
        KeyedOctets_pause(1.5);
        /* Whatever makes the reader prune meanwhile: a read finds nothing more of the instance. */
        std::vector<Held> later;
        Lifecycle_readOrTake(reader, false, &later);
        EXPECT_EQ(later.size(), 0u) << "held while purged on loan";
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
        later.clear();
        EXPECT_EQ(Lifecycle_readOrTake(reader, false, &later), DDS_RETCODE_NO_DATA);
        EXPECT_EQ(later.size(), 0u);
        char keyText[64] = {};
        DDS_Octet value[8] = {};
        DDS_KeyedOctets holder = {keyText, 0, value};
        EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder, &instance), DDS_RETCODE_BAD_PARAMETER)
            << "an instance purged on loan is kept";
    }
}

/*
 * A reader that keeps one sample of an instance per second: a disposal right after a sample still arrives, and so
 * does the sample that revives the instance right after it, in its next generation; a sample soon after that one
 * is left out.
 */
TEST_F(TwoParticipantsInstanceLifecycle, ATimeFilteredReaderKeepsEveryChangeOfState)
{
    for (bool revive : {false, true}) {
        SCOPED_TRACE(revive ? "revived" : "disposed");
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.separation = {1, 0u};
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(wanted, 0);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1));
        const DDS_InstanceHandle_t instance = KeyedOctets_register(writer, "k");
        ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_dispose(writer, "k"), DDS_RETCODE_OK);
        if (revive) {
            ASSERT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
            ASSERT_EQ(KeyedOctets_write(writer, "k", 3), DDS_RETCODE_OK);
        }
        ASSERT_NO_FATAL_FAILURE(Lifecycle_settle(reader, writer, "end"));
        std::vector<Held> took;
        Lifecycle_readOrTake(reader, true, &took);
        std::vector<std::string> ofK;
        for (const Held &each : took) {
            if (Lifecycle_sameHandle(each.info.instance_handle, instance))
                ofK.push_back(std::to_string(each.valid ? each.number : 0) + "@" +
                              std::to_string(each.info.instance_state) + "/" +
                              std::to_string(each.info.disposed_generation_count));
        }
        const std::vector<std::string> expected =
            revive ? std::vector<std::string>{"1@1/0", "2@1/1"} : std::vector<std::string>{"1@2/0", "0@2/0"};
        EXPECT_EQ(ofK, expected);
    }
}

/*
 * The change that tells that the one instance of an unkeyed topic lost its writer: the instance's handle (not nil, as
 * its samples carry it), the writer's publication handle, read until taken and taken once; the next writer's sample
 * is the next generation.
 */
TEST_F(TwoParticipantsInstanceLifecycle, TheUnkeyedInstancesChangeIsReadUntilTakenAndTakenOnce)
{
    keyed = false;
    ASSERT_NO_FATAL_FAILURE(remake());
    LifecycleQos wanted;
    wanted.autodispose = false;
    DDS_DataReader *reader = makeReader(wanted);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(wanted, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched(1));
    const DDS_InstanceHandle_t publication = DDS_Entity_get_instance_handle(&writer->entity);
    ASSERT_EQ(UnkeyedOctets_write(writer, 1), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writer), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> first;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        if (first.size() < 2) {
            first.clear();
            UnkeyedOctets_readOrTake(reader, false, &first);
        }
        return first.size() == 2;
    }));
    const struct {
        const char *what;
        bool take;
        DDS_Long sampleState; /* 0: nothing */
    } steps[] = {
        {"read", false, kRead},
        {"take", true, kRead},
        {"take again", true, 0},
    };
    ASSERT_EQ(first[1].info.sample_state, kNotRead);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<KeyedOctetsHeld> held;
        UnkeyedOctets_readOrTake(reader, step.take, &held);
        if (step.sampleState == 0) {
            EXPECT_TRUE(held.empty());
            continue;
        }
        ASSERT_EQ(held.size(), 2u);
        for (const KeyedOctetsHeld &each : held)
            EXPECT_EQ(each.info.sample_state, step.sampleState);
        const DDS_SampleInfo &change = held[1].info;
        EXPECT_FALSE(change.valid_data);
        EXPECT_EQ(change.instance_state, kNoWriters);
        EXPECT_TRUE(Lifecycle_sameHandle(change.instance_handle, DDS_HANDLE_NIL));
        EXPECT_EQ(memcmp(&change.instance_handle, &held[0].info.instance_handle, sizeof(change.instance_handle)), 0);
        EXPECT_NE(change.instance_handle.kind, 0);
        EXPECT_TRUE(Lifecycle_sameHandle(change.publication_handle, publication));
        EXPECT_EQ(change.sample_rank, 0);
        EXPECT_EQ(change.generation_rank, 0);
        EXPECT_EQ(change.absolute_generation_rank, 0);
        EXPECT_EQ(held[0].info.sample_rank, 1);
    }
    writerMatched[0].reset();
    writer = makeWriter(wanted, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched(1));
    ASSERT_EQ(UnkeyedOctets_write(writer, 2), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> next;
    ASSERT_TRUE(
        KeyedOctets_eventually([&] { return next.size() == 1 || UnkeyedOctets_readOrTake(reader, true, &next); }));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].number, 2u);
    EXPECT_EQ(next[0].info.instance_state, kAlive);
    EXPECT_EQ(next[0].info.view_state, kNew);
    EXPECT_EQ(next[0].info.no_writers_generation_count, 1);
}

/*
 * Writers that fall silent and write again, on the instance or on another one, and are finally deleted without
 * disposing: writer 0 asserts its liveliness by writing, writer 1 automatically, with a lease well beyond the time
 * between two steps that are not a silence. Each time the last live writer of
 * an alive instance is lost or goes, the instance loses its writers, once; each sample of the instance then begins
 * the next generation; while another writer is alive nothing changes.
 */
TEST_F(TwoParticipantsInstanceLifecycle, WritersLostAndBackAgainMoveTheirInstanceEveryTime)
{
    /* Steps: "wN" writer N writes k, "oN" another key, "s" silence beyond the lease, "xN" deletes writer N. */
    struct Step {
        const char *step;
        const char *held; /* of k after the step, oldest first: number@state/no-writers generation */
    };
    const struct {
        const char *what;
        int writers;
        std::vector<Step> steps;
    } cases[] = {
        {"one writer",
         1,
         {{"w0", "1@1/0"},
          {"s", "0@4/0"},
          {"w0", "2@1/1"},
          {"s", "0@4/1"},
          {"o0", ""},
          {"s", ""},
          {"w0", "3@1/2"},
          {"o0", ""},
          {"x0", "0@4/2"}}},
        {"a silent writer beside an automatic one",
         2,
         {{"w0", "1@1/0"}, {"w1", "2@1/0"}, {"s", ""}, {"x1", "0@4/0"}, {"w0", "3@1/1"}, {"s", "0@4/1"}, {"x0", ""}}},
        {"the automatic writer goes first",
         2,
         {{"w0", "1@1/0"}, {"w1", "2@1/0"}, {"x1", ""}, {"s", "0@4/0"}, {"o0", ""}, {"w0", "3@1/1"}, {"x0", "0@4/1"}}},
        {"a writer back by another key beside one that goes",
         2,
         {{"w0", "1@1/0"}, {"s", "0@4/0"}, {"w1", "2@1/1"}, {"o0", ""}, {"x1", ""}, {"s", "0@4/1"}}},
    };
    const DDS_Duration_t lease = {1, 500000000u};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos readerQos;
        readerQos.lease = lease;
        DDS_DataReader *reader = makeReader(readerQos);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writers[2] = {};
        for (int w = 0; w < c.writers; ++w) {
            LifecycleQos wanted;
            wanted.lease = lease;
            wanted.autodispose = false;
            wanted.manualLiveliness = w == 0;
            writers[w] = makeWriter(wanted, w);
            ASSERT_NE(writers[w], nullptr);
        }
        ASSERT_TRUE(waitMatched(c.writers));
        const DDS_InstanceHandle_t instance = KeyedOctets_register(writers[0], "k");
        uint32_t number = 0;
        int left = c.writers;
        for (const Step &each : c.steps) {
            SCOPED_TRACE(std::string("step ") + each.step + " after sample " + std::to_string(number));
            const int w = each.step[1] - '0';
            switch (each.step[0]) {
            case 'w':
                ASSERT_EQ(KeyedOctets_write(writers[w], "k", ++number), DDS_RETCODE_OK);
                break;
            case 'o':
                ASSERT_EQ(KeyedOctets_write(writers[w], "other", 0), DDS_RETCODE_OK);
                break;
            case 's':
                /* Beyond the lease, the reader's check included. */
                KeyedOctets_pause(3.5);
                break;
            case 'x':
                ASSERT_EQ(DDS_Publisher_delete_datawriter(local ? localPublisher : publisher, writers[w]),
                          DDS_RETCODE_OK);
                writers[w] = nullptr;
                --left;
                ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == left; }));
                break;
            }
            KeyedOctets_pause(0.3);
            std::vector<Held> took;
            Lifecycle_readOrTake(reader, true, &took);
            std::string held;
            for (const Held &sample : took) {
                if (!Lifecycle_sameHandle(sample.info.instance_handle, instance))
                    continue;
                held += std::string(held.empty() ? "" : " ") + std::to_string(sample.valid ? sample.number : 0) + "@" +
                        std::to_string(sample.info.instance_state) + "/" +
                        std::to_string(sample.info.no_writers_generation_count);
            }
            EXPECT_EQ(held, each.held);
        }
    }
}

/*
 * A writer that never wrote an instance another writer keeps alive disposes it, having registered it first or not,
 * sending the key with its disposal or only the key's hash: under shared ownership the reader sees the instance
 * disposed by that writer, and the next sample of the first writer begins a new generation; under exclusive
 * ownership the disposal of a writer that does not own the instance changes nothing.
 */
TEST_F(TwoParticipantsInstanceLifecycle, ADisposalFromAWriterThatNeverWroteTheInstanceCounts)
{
    const struct {
        const char *what;
        bool exclusive;
        bool registers;
        bool serializeKey;
        DDS_Long strength; /* of the disposing writer; the first writer's is 20 */
        DDS_Long state;    /* after the disposal; alive when nothing is delivered */
    } cases[] = {
        {"shared", false, false, false, 10, kDisposed},
        {"shared, registered first", false, true, false, 10, kDisposed},
        {"shared, the key sent", false, false, true, 10, kDisposed},
        {"shared, registered first, the key sent", false, true, true, 10, kDisposed},
        {"exclusive, weaker", true, false, false, 10, kAlive},
        {"exclusive, weaker, registered first", true, true, true, 10, kAlive},
    };
    for (bool same : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (same ? ", one participant" : ""));
            ASSERT_NO_FATAL_FAILURE(remake(same));
            LifecycleQos readerQos;
            readerQos.exclusive = c.exclusive;
            DDS_DataReader *reader = makeReader(readerQos);
            ASSERT_NE(reader, nullptr);
            DDS_DataWriter *writers[2] = {};
            for (int w = 0; w < 2; ++w) {
                LifecycleQos wanted;
                wanted.exclusive = c.exclusive;
                wanted.strength = w == 0 ? 20 : c.strength;
                writers[w] = KeyedOctets_makeReliableWriter(
                    local ? localPublisher : publisher, topics[local ? 1 : 0], &writerMatched[w],
                    [&](DDS_DataWriterQos &qos) {
                        qos.ownership.kind = wanted.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
                        qos.ownership_strength.value = wanted.strength;
                        qos.destination_order.kind = wanted.order;
                        qos.liveliness.lease_duration = wanted.lease;
                        qos.protocol.serialize_key_with_dispose =
                            w == 1 && c.serializeKey ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
                    });
                ASSERT_NE(writers[w], nullptr);
            }
            ASSERT_TRUE(waitMatched(2));
            const DDS_InstanceHandle_t disposer = DDS_Entity_get_instance_handle(&writers[1]->entity);
            ASSERT_EQ(KeyedOctets_write(writers[0], "k", 1), DDS_RETCODE_OK);
            std::vector<Held> took = Lifecycle_takeUntil(reader, 1);
            ASSERT_EQ(took.size(), 1u);
            const DDS_InstanceHandle_t instance = took[0].info.instance_handle;

            if (c.registers)
                KeyedOctets_register(writers[1], "k");
            ASSERT_EQ(KeyedOctets_dispose(writers[1], "k"), DDS_RETCODE_OK);
            took = Lifecycle_takeUntil(reader, c.state == kAlive ? 0 : 1);
            if (c.state == kAlive) {
                EXPECT_EQ(took.size(), 0u) << "a change from a writer that does not own the instance";
            } else {
                ASSERT_EQ(took.size(), 1u) << "the disposal";
                EXPECT_FALSE(took[0].valid);
                EXPECT_EQ(took[0].info.instance_state, c.state);
                EXPECT_TRUE(Lifecycle_sameHandle(took[0].info.instance_handle, instance));
                EXPECT_EQ(took[0].key, "k");
                EXPECT_TRUE(Lifecycle_sameHandle(took[0].info.publication_handle, disposer));
            }

            ASSERT_EQ(KeyedOctets_write(writers[0], "k", 2), DDS_RETCODE_OK);
            took = Lifecycle_takeUntil(reader, 1);
            ASSERT_EQ(took.size(), 1u);
            EXPECT_TRUE(took[0].valid);
            EXPECT_EQ(took[0].number, 2u);
            EXPECT_EQ(took[0].info.instance_state, kAlive);
            EXPECT_EQ(took[0].info.view_state, c.state == kAlive ? kNotNew : kNew);
            EXPECT_EQ(took[0].info.disposed_generation_count, c.state == kDisposed ? 1 : 0);
        }
}

} // namespace instance_lifecycle
} // namespace

namespace {
namespace instance_lifecycle {

/*
 * A writer disposes a key the reader has never held, sending the key with the disposal or only its hash, having
 * registered it or not, while the reader has room for another instance or not: the reader keeps no instance that a
 * disposal alone would begin, so nothing is delivered and the key stays unknown; the key's first sample later is the
 * first of a new instance, in its first generation.
 */
TEST_F(TwoParticipantsInstanceLifecycle, ADisposalOfAnInstanceTheReaderNeverHeldIsNotDelivered)
{
    const struct {
        const char *what;
        bool serializeKey;
        bool registers;
        bool full; /* the reader holds as many instances as it may */
    } cases[] = {
        {"the hash", false, false, false},
        {"the key", true, false, false},
        {"the hash, registered first", false, true, false},
        {"the key, registered first", true, true, false},
        {"the hash, no room", false, false, true},
        {"the key, no room", true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        DDS_DataReader *reader =
            KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched, [&](DDS_DataReaderQos &qos) {
                qos.liveliness.lease_duration = wanted.lease;
                if (c.full) {
                    qos.resource_limits.max_instances = 1;
                    qos.resource_limits.initial_instances = 1;
                }
            });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched[0], [&](DDS_DataWriterQos &qos) {
                qos.liveliness.lease_duration = wanted.lease;
                qos.protocol.serialize_key_with_dispose = c.serializeKey ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1));
        ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
        std::vector<Held> took = Lifecycle_takeUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);

        if (c.registers)
            KeyedOctets_register(writer, "u");
        ASSERT_EQ(KeyedOctets_dispose(writer, "u"), DDS_RETCODE_OK);
        /* Sent after the disposal on the same reliable stream: once it is here, so is the disposal. */
        ASSERT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
        took = Lifecycle_takeUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_TRUE(took[0].valid) << "a change without data of " << took[0].key;
        EXPECT_EQ(took[0].key, "k");
        EXPECT_EQ(took[0].number, 2u);
        /* The writer's handle of the key, which is the reader's too. */
        const DDS_InstanceHandle_t handle = KeyedOctets_register(writer, "u");
        char keyText[64] = {};
        DDS_Octet value[8] = {};
        DDS_KeyedOctets holder = {keyText, 0, value};
        EXPECT_NE(DDS_DataReader_get_key_value_untypedI(reader, &holder, &handle), DDS_RETCODE_OK);
        if (c.full)
            continue;

        ASSERT_EQ(KeyedOctets_write(writer, "u", 3), DDS_RETCODE_OK);
        took = Lifecycle_takeUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_TRUE(took[0].valid);
        EXPECT_EQ(took[0].key, "u");
        EXPECT_TRUE(Lifecycle_sameHandle(took[0].info.instance_handle, handle));
        EXPECT_EQ(took[0].info.instance_state, kAlive);
        EXPECT_EQ(took[0].info.view_state, kNew);
        EXPECT_EQ(took[0].info.disposed_generation_count, 0);
    }
}

} // namespace instance_lifecycle
} // namespace

namespace {
namespace instance_lifecycle {

/*
 * A writer ordering by source timestamp, with the usual tolerance of a tenth of a second, stamps a sample of one key
 * ahead of the clock (its clock runs ahead, or the application stamps its samples) and another key's as the clock
 * says, then is deleted while the first stamp is still ahead: the deletion succeeds and disposes both instances,
 * each disposal stamped no earlier than the instance's last sample, so that a reader ordering by source timestamp
 * takes it too; a writer that batches its samples, or keeps its history in a database, disposes them the same way.
 */
TEST_F(TwoParticipantsInstanceLifecycle, AWriterWhoseStampsRunAheadIsDeletedAndDisposesItsInstances)
{
    const struct {
        const char *what;
        DDS_DestinationOrderQosPolicyKind readerOrder;
        DDS_DestinationOrderQosPolicyScopeKind scope;
        int64_t aheadMs;
        bool batching = false;
        bool database = false;
    } cases[] = {
        {"database, instance", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS,
         3000, false, true},
        {"database, topic", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS, DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, 3000,
         false, true},
        {"batching, a reader by reception", DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS,
         DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, 3600000, true},
        {"batching, ordered across the topic", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS,
         DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, 3000, true},
        {"a reader by reception, an hour ahead", DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS,
         DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, 3600000},
        {"a reader by source timestamp, three seconds ahead", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS,
         DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, 3000},
        {"ordered across the topic, three seconds ahead", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS,
         DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, 3000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.order = c.readerOrder;
        wanted.scope = c.scope;
        DDS_DataReader *reader = makeReader(wanted);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer =
            KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched[0], [&](DDS_DataWriterQos &qos) {
                qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
                qos.destination_order.scope = c.scope;
                qos.destination_order.source_timestamp_tolerance = {0, 100000000u};
                qos.liveliness.lease_duration = wanted.lease;
                if (c.database) {
                    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.plugin_name",
                                                             "dds.data_writer.history.odbc_plugin.builtin",
                                                             DDS_BOOLEAN_FALSE);
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                             "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                                             OdbcTestDatabase::sqliteDsn, DDS_BOOLEAN_FALSE);
                }
                if (c.batching) {
                    qos.batch.enable = DDS_BOOLEAN_TRUE;
                    qos.batch.source_timestamp_resolution = {0, 0u};
                    qos.batch.max_samples = 1;
                }
            });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1));
        const DDS_Time_t ahead = Lifecycle_stampIn(c.aheadMs);
        ASSERT_EQ(KeyedOctets_write(writer, "b", 1), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, "a", 2, &ahead), DDS_RETCODE_OK);
        ASSERT_EQ(Lifecycle_takeUntil(reader, 2).size(), 2u);

        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.reader == 0; }));
        const std::vector<Held> took = Lifecycle_takeUntil(reader, 2);
        std::vector<std::string> changes;
        for (const Held &each : took)
            changes.push_back(each.key + (each.valid ? ":data@" : "@") + std::to_string(each.info.instance_state));
        std::sort(changes.begin(), changes.end());
        EXPECT_EQ(changes, (std::vector<std::string>{"a@2", "b@2"}));
        for (const Held &each : took) {
            if (each.key == "a")
                EXPECT_GE(each.info.source_timestamp.sec, ahead.sec) << "a disposal stamped before the sample";
        }
    }
}

} // namespace instance_lifecycle
} // namespace

namespace {
namespace instance_lifecycle {

/*
 * An instance disposed, or left without writers by its writer's deletion, and written again (by another writer, that
 * had not written it, for the latter) before the purge delay of that state passed: the purge that the change began
 * does not take the samples of the instance alive again, neither when its delay passes nor later; the change without
 * data goes with the revival.
 */
TEST_F(TwoParticipantsInstanceLifecycle, AnInstanceRevivedBeforeItsPurgeKeepsItsSamples)
{
    const DDS_Duration_t second = {1, 0u};
    for (Departure departure : {Departure::Dispose, Departure::Delete}) {
        SCOPED_TRACE(departure == Departure::Dispose ? "disposed" : "no writers");
        ASSERT_NO_FATAL_FAILURE(remake());
        LifecycleQos wanted;
        wanted.autodispose = false;
        (departure == Departure::Dispose ? wanted.disposedPurge : wanted.nowriterPurge) = second;
        DDS_DataReader *reader = nullptr;
        DDS_DataWriter *writers[2] = {};
        ASSERT_NO_FATAL_FAILURE(makeMatchedPair(wanted, &reader, writers));
        const DDS_InstanceHandle_t instance = KeyedOctets_register(writers[0], "k");
        ASSERT_EQ(KeyedOctets_write(writers[0], "k", 1), DDS_RETCODE_OK);
        const std::vector<uint32_t> written = {1};
        ASSERT_TRUE(KeyedOctets_eventually([&] { return Lifecycle_heldOf(reader, instance) == written; }));
        const double since = TestClock_seconds();
        if (departure == Departure::Dispose) {
            ASSERT_EQ(KeyedOctets_dispose(writers[0], "k"), DDS_RETCODE_OK);
        } else {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writers[0]), DDS_RETCODE_OK);
            writers[0] = nullptr;
        }
        const std::vector<uint32_t> changed = {1, 0};
        ASSERT_TRUE(KeyedOctets_eventually([&] { return Lifecycle_heldOf(reader, instance) == changed; }));
        ASSERT_EQ(KeyedOctets_write(writers[1], "k", 2), DDS_RETCODE_OK);
        const std::vector<uint32_t> revived = {1, 2};
        ASSERT_TRUE(KeyedOctets_eventually([&] { return Lifecycle_heldOf(reader, instance) == revived; }));
        ASSERT_LT(TestClock_seconds() - since, 0.8) << "revived too late to tell";
        KeyedOctets_pause(2.0);
        EXPECT_EQ(Lifecycle_heldOf(reader, instance), revived) << "purged though alive again";
        std::vector<Held> took;
        Lifecycle_readOrTake(reader, true, &took);
        ASSERT_EQ(took.size(), 2u);
        EXPECT_EQ(took[1].number, 2u);
        EXPECT_EQ(took[1].info.instance_state, kAlive);
        EXPECT_EQ(took[1].info.disposed_generation_count, departure == Departure::Dispose ? 1 : 0);
        EXPECT_EQ(took[1].info.no_writers_generation_count, departure == Departure::Delete ? 1 : 0);
    }
}

} // namespace instance_lifecycle
} // namespace
