/*
 * A participant leaves while its writer and reader are matched with another participant's and samples are still on
 * their way: either it says goodbye (it is deleted), or it falls silent (every datagram it sends is dropped) and its
 * one-second lease runs out. Either way the participant that stays sees the writer's instances left without writers,
 * its reader's liveliness and match of that writer go, its writer's match of that reader go (their matches with each
 * other stay), and holds nothing of the one that left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceRemote.h"
#include "support/HeldMemory.h"
#include "support/Watchdog.h"

namespace two_participants_departure_test {
namespace {

using interop::databaseTableRecords;
using interop::detectorCounts;
using interop::prefixRecords;
using interop::RecordKinds;

const char *const kType = "DDS::KeyedOctets";
const char *const kTopic = "Departure";
const int kKeys = 5;
const int kSamplesPerKey = 40;
/* The instance state of an instance without writers. */
const DDS_Long kNoWriters = 4;

/* Deletes both sides however the test ends. */
struct SidesCleanup {
    DDS_DomainParticipantFactory *factory;
    LossyParticipant *sides;
    ~SidesCleanup()
    {
        sides[0].destroy(factory);
        sides[1].destroy(factory);
    }
};

/* What the staying participant's endpoints were told. */
struct Heard {
    std::mutex lock;
    DDS_SubscriptionMatchedStatus readerMatched = {};
    DDS_LivelinessChangedStatus liveliness = {};
    DDS_PublicationMatchedStatus writerMatched = {};
    DDS_ReliableReaderActivityChangedStatus activity = {};
};

void onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    Heard *heard = static_cast<Heard *>(data);
    std::lock_guard<std::mutex> hold(heard->lock);
    heard->readerMatched = *status;
}

void onLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    Heard *heard = static_cast<Heard *>(data);
    std::lock_guard<std::mutex> hold(heard->lock);
    heard->liveliness = *status;
}

void onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    Heard *heard = static_cast<Heard *>(data);
    std::lock_guard<std::mutex> hold(heard->lock);
    heard->writerMatched = *status;
}

void onReaderActivityChanged(void *data, DDS_DataWriter *, const DDS_ReliableReaderActivityChangedStatus *status)
{
    Heard *heard = static_cast<Heard *>(data);
    std::lock_guard<std::mutex> hold(heard->lock);
    heard->activity = *status;
}

/* The user records of one of the service's tables whose key begins with a GUID of the prefix. */
/* The ports the participant announces itself to, each with its count of uses. */
std::map<uint32_t, int32_t> announcementDestinations(DDS_DomainParticipant *participant)
{
    std::map<uint32_t, int32_t> ports;
    DISCSimpleParticipantDiscoveryPlugin *plugin = participant->discovery.spdpPlugin;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    QELNetioLocatorInlineListNode *node = nullptr;
    if (plugin == nullptr || !QELNetioDestinationList_startIteration(&plugin->destinations, &node, worker)) {
        ports[0] = -1;
        return ports;
    }
    for (; node != nullptr; node = (QELNetioLocatorInlineListNode *)REDAInlineListNode_getNext(&node->node)) {
        ports[node->locator.port] += node->useCount;
    }
    QELNetioDestinationList_endIteration(&plugin->destinations, worker);
    return ports;
}

std::string portsText(const std::map<uint32_t, int32_t> &ports)
{
    std::string text;
    for (const auto &port : ports) {
        text += std::to_string(port.first) + "x" + std::to_string(port.second) + " ";
    }
    return text;
}

enum class Leaving { Goodbye, Silence };

struct Case {
    const char *name;
    Leaving how;
};

class TwoParticipantsDeparture : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        const DDS_Long domain = TestDomain_for("TwoParticipantsDeparture");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (int i = 0; i < 2; ++i) {
            sides[i].withLoss = false;
            ASSERT_TRUE(sides[i].create(factory, domain, 1u + (uint32_t)i, [i](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.participant_liveliness_lease_duration = {1, 0u};
                qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
                if (i == kStays) {
                    /* What a removal left to finalize is gone soon after, not a minute later. */
                    qos.database.cleanup_period = {0, 10000000u};
                    /* Leases are checked this often, not every minute. */
                    qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
                }
            }));
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(sides[i].participant, kType), DDS_RETCODE_OK);
            sides[i].topic = DDS_DomainParticipant_create_topic(sides[i].participant, kTopic, kType,
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(sides[i].topic, nullptr);
            sides[i].publisher =
                DDS_DomainParticipant_create_publisher(sides[i].participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            sides[i].subscriber =
                DDS_DomainParticipant_create_subscriber(sides[i].participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(sides[i].publisher, nullptr);
            ASSERT_NE(sides[i].subscriber, nullptr);
        }
    }
    void TearDown() override
    {
        for (LossyParticipant &side : sides) {
            side.destroy(factory);
        }
    }

    static const int kLeaves = 0;
    static const int kStays = 1;
    DDS_DomainParticipantFactory *factory = nullptr;
    LossyParticipant sides[2];
    /* Before the entities: their listeners may be called until they are deleted. */
    Heard heard;
    MatchedCounts leavingMatched;
    MatchedCounts stayingMatched;
};

TEST_P(TwoParticipantsDeparture, TheStayingParticipantSeesTheWritersGoAndKeepsNothingOfThem)
{
    const Case c = GetParam();
    LossyParticipant &leaves = sides[kLeaves];
    LossyParticipant &stays = sides[kStays];
    /* The leaving writer's instances are left without writers, not disposed, when it goes. */
    DDS_DataWriter *leavingWriter =
        KeyedOctets_makeReliableWriter(leaves.publisher, leaves.topic, &leavingMatched, [](DDS_DataWriterQos &qos) {
            qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
        });
    DDS_DataReader *leavingReader =
        KeyedOctets_makeReader(leaves.subscriber, &leaves.topic->description, &leavingMatched);
    ASSERT_NE(leavingWriter, nullptr);
    ASSERT_NE(leavingReader, nullptr);

    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReaderListener readerListener = {};
    readerListener.listener_data = &heard;
    readerListener.on_subscription_matched = onSubscriptionMatched;
    readerListener.on_liveliness_changed = onLivelinessChanged;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(stays.subscriber, &stays.topic->description, &readerQos, &readerListener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    DDS_DataWriterListener writerListener = {};
    writerListener.listener_data = &heard;
    writerListener.on_publication_matched = onPublicationMatched;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(stays.publisher, stays.topic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                             &writerListener, DDS_PUBLICATION_MATCHED_STATUS);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    const auto matched = [&] {
        std::lock_guard<std::mutex> hold(heard.lock);
        return heard.readerMatched.current_count == 2 && heard.liveliness.alive_count == 2 &&
               heard.writerMatched.current_count == 2;
    };
    ASSERT_TRUE(KeyedOctets_eventually(matched))
        << "reader matched " << heard.readerMatched.current_count << ", alive " << heard.liveliness.alive_count
        << ", writer matched " << heard.writerMatched.current_count;
    ASSERT_TRUE(KeyedOctets_eventually([&] { return leavingMatched.both(2); }));
    /* A first sample of each key is known to have arrived; the rest may still be on their way. */
    for (int k = 0; k < kKeys; ++k) {
        ASSERT_EQ(KeyedOctets_write(leavingWriter, "k" + std::to_string(k), (uint32_t)k), DDS_RETCODE_OK);
    }
    std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, kKeys);
    ASSERT_EQ(took.size(), (size_t)kKeys);
    for (int n = 0; n < kSamplesPerKey; ++n) {
        for (int k = 0; k < kKeys; ++k) {
            ASSERT_EQ(KeyedOctets_write(leavingWriter, "k" + std::to_string(k), (uint32_t)(kKeys + n)), DDS_RETCODE_OK);
        }
        ASSERT_EQ(KeyedOctets_write(writer, "s" + std::to_string(n), (uint32_t)n), DDS_RETCODE_OK);
    }
    const MIGRtpsGuidPrefix leavingPrefix =
        interop::entityGuid(DDS_DomainParticipant_as_entityI(leaves.participant)).prefix;
    if (c.how == Leaving::Goodbye) {
        leaves.destroy(factory);
    } else {
        leaves.lossy->cut = true;
    }

    DDS_DomainParticipant *p = stays.participant;
    const auto gone = [&] {
        KeyedOctets_readOrTake(reader, true, &took);
        std::lock_guard<std::mutex> hold(heard.lock);
        return heard.readerMatched.current_count == 1 && heard.liveliness.alive_count == 1 &&
               heard.liveliness.not_alive_count == 0 && heard.writerMatched.current_count == 1 &&
               !interop::holdsRemoteParticipant(p, leavingPrefix) &&
               prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, leavingPrefix, RecordKinds::All) == 0 &&
               prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, leavingPrefix, RecordKinds::All) == 0 &&
               prefixRecords(p, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, leavingPrefix, RecordKinds::All) == 0 &&
               prefixRecords(p, PRES_PS_SERVICE_TABLE_READER_MATCHING, leavingPrefix, RecordKinds::All) == 0 &&
               databaseTableRecords(p, "DISC_RemoteParticipants") == 0 &&
               databaseTableRecords(p, "DISC_RemoteWriters") == 0 && databaseTableRecords(p, "DISC_RemoteReaders") == 0;
    };
    EXPECT_TRUE(KeyedOctets_eventually(gone, 30))
        << "reader matched " << heard.readerMatched.current_count << ", alive " << heard.liveliness.alive_count
        << ", not alive " << heard.liveliness.not_alive_count << ", writer matched "
        << heard.writerMatched.current_count << "; remote participant held "
        << interop::holdsRemoteParticipant(p, leavingPrefix) << ", writers "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, leavingPrefix, RecordKinds::All) << ", readers "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, leavingPrefix, RecordKinds::All) << ", writer matches "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, leavingPrefix, RecordKinds::All)
        << ", reader matches "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_READER_MATCHING, leavingPrefix, RecordKinds::All)
        << "; discovery holds " << databaseTableRecords(p, "DISC_RemoteParticipants") << " participants, "
        << databaseTableRecords(p, "DISC_RemoteWriters") << " writers, "
        << databaseTableRecords(p, "DISC_RemoteReaders") << " readers";
    /* Every instance of the leaving writer ends without writers: the last state the reader gave of it. */
    const auto lastStates = [&] {
        std::map<std::string, DDS_Long> states;
        for (const KeyedOctetsHeld &each : took) {
            if (each.info.valid_data && each.key[0] == 'k') {
                states[KeyedOctets_handleText(each.info.instance_handle)] = 0;
            }
        }
        for (const KeyedOctetsHeld &each : took) {
            const auto found = states.find(KeyedOctets_handleText(each.info.instance_handle));
            if (found != states.end()) {
                found->second = each.info.instance_state;
            }
        }
        return states;
    };
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(reader, true, &took);
        const std::map<std::string, DDS_Long> states = lastStates();
        if (states.size() != (size_t)kKeys) {
            return false;
        }
        for (const auto &state : states) {
            if (state.second != kNoWriters) {
                return false;
            }
        }
        return true;
    })) << lastStates().size()
        << " instances";
    {
        std::lock_guard<std::mutex> hold(heard.lock);
        EXPECT_EQ(heard.readerMatched.total_count, 2);
        EXPECT_EQ(heard.writerMatched.total_count, 2);
    }
    /* The writer goes on writing with nobody to wait for. */
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(KeyedOctets_write(writer, "after", (uint32_t)n), DDS_RETCODE_OK);
    }
}

/* A writer whose liveliness was lost goes with its participant: the reader counts it neither alive nor not alive. */
TEST_P(TwoParticipantsDeparture, AWriterNotAliveGoesWithItsParticipant)
{
    const Case c = GetParam();
    LossyParticipant &leaves = sides[kLeaves];
    LossyParticipant &stays = sides[kStays];
    DDS_DataWriter *leavingWriter =
        KeyedOctets_makeReliableWriter(leaves.publisher, leaves.topic, &leavingMatched, [](DDS_DataWriterQos &qos) {
            qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
            qos.liveliness.lease_duration = {0, 300000000u};
        });
    DDS_DataReaderListener readerListener = {};
    readerListener.listener_data = &heard;
    readerListener.on_subscription_matched = onSubscriptionMatched;
    readerListener.on_liveliness_changed = onLivelinessChanged;
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.liveliness.lease_duration = {1, 0u};
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(stays.subscriber, &stays.topic->description, &readerQos, &readerListener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(leavingWriter, nullptr);
    ASSERT_NE(reader, nullptr);
    const auto statuses = [&](int matched, int alive, int notAlive) {
        return KeyedOctets_eventually([&] {
            std::lock_guard<std::mutex> hold(heard.lock);
            return heard.readerMatched.current_count == matched && heard.liveliness.alive_count == alive &&
                   heard.liveliness.not_alive_count == notAlive;
        });
    };
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        std::lock_guard<std::mutex> hold(heard.lock);
        return leavingMatched.writer == 1 && heard.readerMatched.current_count == 1;
    }));
    ASSERT_EQ(KeyedOctets_write(leavingWriter, "k", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_takeUntil(reader, 1).size(), 1u);
    /* Written no more, it is not alive once its lease passed. */
    ASSERT_TRUE(statuses(1, 0, 1)) << "alive " << heard.liveliness.alive_count << ", not alive "
                                   << heard.liveliness.not_alive_count;
    if (c.how == Leaving::Goodbye) {
        leaves.destroy(factory);
    } else {
        leaves.lossy->cut = true;
    }
    EXPECT_TRUE(statuses(0, 0, 0)) << "matched " << heard.readerMatched.current_count << ", alive "
                                   << heard.liveliness.alive_count << ", not alive "
                                   << heard.liveliness.not_alive_count;
    std::lock_guard<std::mutex> hold(heard.lock);
    EXPECT_EQ(heard.readerMatched.total_count, 1);
}

/* A reader the writer gave up on goes with its participant: the writer counts it neither active nor inactive. */
TEST_P(TwoParticipantsDeparture, AReaderGivenUpGoesWithItsParticipant)
{
    const Case c = GetParam();
    LossyParticipant &leaves = sides[kLeaves];
    LossyParticipant &stays = sides[kStays];
    DDS_DataReader *leavingReader =
        KeyedOctets_makeReader(leaves.subscriber, &leaves.topic->description, &leavingMatched);
    DDS_DataWriterListener writerListener = {};
    writerListener.listener_data = &heard;
    writerListener.on_publication_matched = onPublicationMatched;
    writerListener.on_reliable_reader_activity_changed = onReaderActivityChanged;
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
    writerQos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 20000000u};
    writerQos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 20000000u};
    writerQos.protocol.rtps_reliable_writer.max_heartbeat_retries = 5;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(stays.publisher, stays.topic, &writerQos, &writerListener,
                                        DDS_PUBLICATION_MATCHED_STATUS | DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(leavingReader, nullptr);
    ASSERT_NE(writer, nullptr);
    const auto statuses = [&](int matched, int active, int inactive) {
        return KeyedOctets_eventually([&] {
            std::lock_guard<std::mutex> hold(heard.lock);
            return heard.writerMatched.current_count == matched && heard.activity.active_count == active &&
                   heard.activity.inactive_count == inactive;
        });
    };
    ASSERT_TRUE(statuses(1, 1, 0));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return leavingMatched.reader == 1; }));
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_takeUntil(leavingReader, 1).size(), 1u);
    /* The reader answers no more: given up after its heartbeats went unanswered, long before its lease ran out. */
    leaves.lossy->cut = true;
    ASSERT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
    ASSERT_TRUE(statuses(1, 0, 1)) << "active " << heard.activity.active_count << ", inactive "
                                   << heard.activity.inactive_count;
    if (c.how == Leaving::Goodbye) {
        leaves.lossy->cut = false;
        leaves.destroy(factory);
    }
    EXPECT_TRUE(statuses(0, 0, 0)) << "matched " << heard.writerMatched.current_count << ", active "
                                   << heard.activity.active_count << ", inactive " << heard.activity.inactive_count;
    std::lock_guard<std::mutex> hold(heard.lock);
    EXPECT_EQ(heard.writerMatched.total_count, 1);
}

/* A writer blocked on a reader that has taken no more: the write returns once the reader's participant is gone. */
TEST_P(TwoParticipantsDeparture, AWriterBlockedOnTheLeavingReaderWritesOn)
{
    const Case c = GetParam();
    LossyParticipant &leaves = sides[kLeaves];
    LossyParticipant &stays = sides[kStays];
    /* Two samples fill the reader, which then acknowledges no more; four fill the writer. */
    DDS_DataReader *leavingReader = KeyedOctets_makeReader(leaves.subscriber, &leaves.topic->description,
                                                           &leavingMatched, [](DDS_DataReaderQos &qos) {
                                                               qos.resource_limits.max_samples = 2;
                                                               qos.resource_limits.initial_samples = 2;
                                                           });
    DDS_DataWriter *writer =
        KeyedOctets_makeReliableWriter(stays.publisher, stays.topic, &stayingMatched, [](DDS_DataWriterQos &qos) {
            qos.resource_limits.max_samples = 4;
            qos.resource_limits.initial_samples = 4;
            qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 4;
            qos.reliability.max_blocking_time = {60, 0u};
        });
    ASSERT_NE(leavingReader, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return stayingMatched.writer == 1 && leavingMatched.reader == 1; }));
    const int kWrites = 10;
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
    std::thread writing([&] {
        for (int n = 0; n < kWrites; ++n) {
            if (KeyedOctets_write(writer, "k", (uint32_t)n) != DDS_RETCODE_OK) {
                ++failed;
            }
            ++written;
        }
    });
    /* Once the writer is full, one write waits for room. */
    const bool full = KeyedOctets_eventually([&] { return written >= 6; });
    KeyedOctets_pause(0.2);
    const int blockedAt = written;
    if (c.how == Leaving::Goodbye) {
        leaves.destroy(factory);
    } else {
        leaves.lossy->cut = true;
    }
    {
        /* Far beyond the lease and the goodbye; a write left blocked would wait out its minute. */
        Watchdog watchdog(300, "a write blocked on a departed reader");
        writing.join();
    }
    EXPECT_TRUE(full);
    EXPECT_LT(blockedAt, kWrites) << "the writer never waited";
    EXPECT_EQ(written, kWrites);
    EXPECT_EQ(failed, 0) << "a write timed out on a departed reader";
    EXPECT_TRUE(KeyedOctets_eventually([&] { return stayingMatched.writer == 0; }));
}

/*
 * A participant silent, heard again, then silent again: it goes each time its lease runs out, and comes back; the
 * other announces itself to its port while it knows it, counted once, and no longer after.
 */
TEST(TwoParticipantsSilences, AParticipantSilentAgainGoesAgain)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsSilences");
    ASSERT_GE(domain, 0) << "no test domain left";
    LossyParticipant sides[2];
    SidesCleanup cleanup{factory, sides};
    const auto lease = [](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.participant_liveliness_lease_duration = {1, 0u};
        qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
    };
    LossyParticipant &stays = sides[1];
    LossyParticipant &silent = sides[0];
    stays.withLoss = false;
    ASSERT_TRUE(stays.create(factory, domain, 1, lease));
    DDS_DomainParticipant *p = stays.participant;
    const std::map<uint32_t, int32_t> initial = announcementDestinations(p);
    silent.withLoss = false;
    ASSERT_TRUE(silent.create(factory, domain, 2, [&](DDS_DomainParticipantQos &qos) {
        lease(qos);
        /* Beyond the indexes the initial peer stands for. */
        qos.wire_protocol.participant_id = 41;
    }));
    const MIGRtpsGuidPrefix prefix = interop::entityGuid(DDS_DomainParticipant_as_entityI(silent.participant)).prefix;
    std::map<uint32_t, int32_t> known;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        silent.lossy->cut = false;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return interop::holdsRemoteParticipant(p, prefix); }));
        if (round == 0) {
            ASSERT_TRUE(KeyedOctets_eventually([&] { return announcementDestinations(p) != initial; }));
            known = announcementDestinations(p);
        }
        EXPECT_TRUE(KeyedOctets_eventually([&] { return announcementDestinations(p) == known; }))
            << "first " << portsText(known) << "; now " << portsText(announcementDestinations(p));
        silent.lossy->cut = true;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return !interop::holdsRemoteParticipant(p, prefix); }, 30));
        EXPECT_TRUE(KeyedOctets_eventually([&] { return announcementDestinations(p) == initial; }))
            << "initially " << portsText(initial) << "; now " << portsText(announcementDestinations(p));
    }
}

class TwoParticipantsDepartureDestinations : public ::testing::TestWithParam<Case> {};

/*
 * A participant on a port the other did not announce itself to: the other announces itself there while it knows the
 * participant, and no longer once the participant is gone.
 */
TEST_P(TwoParticipantsDepartureDestinations, AGoneParticipantsPortsAreNoLongerAnnouncedTo)
{
    const Case c = GetParam();
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsDepartureDestinations");
    ASSERT_GE(domain, 0) << "no test domain left";
    LossyParticipant sides[2];
    SidesCleanup cleanup{factory, sides};
    LossyParticipant &stays = sides[0];
    LossyParticipant &leaves = sides[1];
    const auto lease = [](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.participant_liveliness_lease_duration = {1, 0u};
        qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
    };
    stays.withLoss = false;
    ASSERT_TRUE(stays.create(factory, domain, 1, lease));
    const std::map<uint32_t, int32_t> initial = announcementDestinations(stays.participant);
    leaves.withLoss = false;
    ASSERT_TRUE(leaves.create(factory, domain, 2, [&](DDS_DomainParticipantQos &qos) {
        lease(qos);
        /* Beyond the indexes the initial peer stands for. */
        qos.wire_protocol.participant_id = 40;
    }));
    const MIGRtpsGuidPrefix prefix = interop::entityGuid(DDS_DomainParticipant_as_entityI(leaves.participant)).prefix;
    ASSERT_TRUE(KeyedOctets_eventually([&] { return interop::holdsRemoteParticipant(stays.participant, prefix); }));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return announcementDestinations(stays.participant) != initial; }))
        << portsText(initial);
    if (c.how == Leaving::Goodbye) {
        leaves.destroy(factory);
    } else {
        leaves.lossy->cut = true;
    }
    ASSERT_TRUE(
        KeyedOctets_eventually([&] { return !interop::holdsRemoteParticipant(stays.participant, prefix); }, 30));
    EXPECT_TRUE(KeyedOctets_eventually([&] { return announcementDestinations(stays.participant) == initial; }))
        << "initially " << portsText(initial) << "; now " << portsText(announcementDestinations(stays.participant));
}

/*
 * Announcements that arrive late, sent again as they were: a writer's, after its deletion was seen, and its
 * participant's, after its goodbye was seen. The writer does not come back; the participant may, as announced, but
 * goes again with its lease, with no endpoint.
 */
TEST(TwoParticipantsStaleAnnouncements, ALateAnnouncementBringsNothingBackForGood)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsStaleAnnouncements");
    ASSERT_GE(domain, 0) << "no test domain left";
    Heard heard;
    MatchedCounts leavingMatched;
    LossyParticipant stays;
    stays.withLoss = false;
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    DDS_DomainParticipant *leaving = nullptr;
    DDS_Topic *leavingTopic = nullptr;
    DDS_Publisher *leavingPublisher = nullptr;
    struct Cleanup {
        DDS_DomainParticipantFactory *factory;
        LossyParticipant &stays;
        DDS_DomainParticipant *&leaving;
        DDS_Topic *&topic;
        DDS_Publisher *&publisher;
        std::unique_ptr<LossyTransport> &lossy;
        void leave()
        {
            if (leaving != nullptr) {
                LoopbackParticipant_deleteGroups(leaving, publisher, nullptr);
                if (topic != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(leaving, topic), DDS_RETCODE_OK);
                }
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, leaving), DDS_RETCODE_OK);
                leaving = nullptr;
            }
            if (lossy != nullptr) {
                lossy->base.delete_plugin(&lossy->base, nullptr);
                lossy.reset();
            }
        }
        ~Cleanup()
        {
            leave();
            stays.destroy(factory);
        }
    } cleanup{factory, stays, leaving, leavingTopic, leavingPublisher, lossy};

    ASSERT_TRUE(stays.create(factory, domain, 1, [](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
    }));
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(stays.participant, kType), DDS_RETCODE_OK);
    stays.topic =
        DDS_DomainParticipant_create_topic(stays.participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(stays.topic, nullptr);
    stays.subscriber =
        DDS_DomainParticipant_create_subscriber(stays.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(stays.subscriber, nullptr);
    DDS_DataReaderListener readerListener = {};
    readerListener.listener_data = &heard;
    readerListener.on_subscription_matched = onSubscriptionMatched;
    ASSERT_NE(DDS_Subscriber_create_datareader(stays.subscriber, &stays.topic->description, &DDS_DATAREADER_QOS_DEFAULT,
                                               &readerListener, DDS_SUBSCRIPTION_MATCHED_STATUS),
              nullptr);

    /* Every datagram the leaving participant sends is kept: the stale ones are sent again from those. */
    ASSERT_TRUE(LossyParticipant_create(
        factory, domain, 2, udpProperty, lossy, &leaving,
        [](DDS_DomainParticipantQos &qos) {
            qos.discovery_config.participant_liveliness_lease_duration = {1, 0u};
            qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
        },
        [&](LossyTransport &wrapper) {
            wrapper.enabled = false;
            wrapper.keepMatching = "RTPS";
        }));
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(leaving, kType), DDS_RETCODE_OK);
    leavingTopic = DDS_DomainParticipant_create_topic(leaving, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(leavingTopic, nullptr);
    leavingPublisher = DDS_DomainParticipant_create_publisher(leaving, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(leavingPublisher, nullptr);
    DDS_DataWriter *first = KeyedOctets_makeCountingWriter(leavingPublisher, leavingTopic, &leavingMatched);
    ASSERT_NE(first, nullptr);
    const auto readerMatched = [&](int count) {
        return KeyedOctets_eventually([&] {
            std::lock_guard<std::mutex> hold(heard.lock);
            return heard.readerMatched.current_count == count;
        });
    };
    ASSERT_TRUE(readerMatched(1));
    const MIGRtpsGuidPrefix prefix = interop::entityGuid(DDS_DomainParticipant_as_entityI(leaving)).prefix;
    DDS_DomainParticipant *p = stays.participant;
    const auto userWriters = [&] { return prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix); };
    ASSERT_EQ(userWriters(), 1);
    /* The datagrams of the announcers of the participant (0x000100c2) and of its publications (0x000003c2). */
    const auto sentBy = [&](const char *writer) {
        std::vector<LossyTransport::Kept> sent;
        for (const LossyTransport::Kept &each : lossy->keptSends()) {
            const std::string octets(each.bytes.begin(), each.bytes.end());
            if (octets.find(std::string(writer, 4)) != std::string::npos) {
                sent.push_back(each);
            }
        }
        return sent;
    };
    const std::vector<LossyTransport::Kept> publications = sentBy("\x00\x00\x03\xc2");
    ASSERT_FALSE(publications.empty());
    ASSERT_EQ(DDS_Publisher_delete_datawriter(leavingPublisher, first), DDS_RETCODE_OK);
    ASSERT_TRUE(readerMatched(0));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return userWriters() == 0; }));
    for (const LossyTransport::Kept &each : publications) {
        ASSERT_TRUE(interop::sendDatagram(each.bytes, "127.0.0.1", each.port));
    }
    /* A writer made after them is announced after them: once it is matched, they were heard. */
    DDS_DataWriter *second = KeyedOctets_makeCountingWriter(leavingPublisher, leavingTopic, &leavingMatched);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(readerMatched(1));
    EXPECT_EQ(userWriters(), 1) << "the deleted writer came back";

    /* The participant says goodbye; then its announcements come once more. */
    const std::vector<LossyTransport::Kept> announcements = sentBy("\x00\x01\x00\xc2");
    ASSERT_FALSE(announcements.empty());
    cleanup.leave();
    ASSERT_TRUE(readerMatched(0));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return !interop::holdsRemoteParticipant(p, prefix); }));
    for (const LossyTransport::Kept &each : announcements) {
        ASSERT_TRUE(interop::sendDatagram(each.bytes, "127.0.0.1", each.port));
    }
    const auto nothingLeft = [&] {
        return !interop::holdsRemoteParticipant(p, prefix) &&
               prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix, RecordKinds::All) == 0 &&
               prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix, RecordKinds::All) == 0 &&
               databaseTableRecords(p, "DISC_RemoteParticipants") == 0;
    };
    /* Heard again, as announced: it goes once its lease ran out. */
    ASSERT_TRUE(KeyedOctets_eventually([&] { return interop::holdsRemoteParticipant(p, prefix); }));
    EXPECT_TRUE(KeyedOctets_eventually(nothingLeft, 30))
        << "held " << interop::holdsRemoteParticipant(p, prefix) << ", writers "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix, RecordKinds::All) << ", readers "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix, RecordKinds::All);
    std::lock_guard<std::mutex> hold(heard.lock);
    EXPECT_EQ(heard.readerMatched.current_count, 0);
    EXPECT_EQ(heard.readerMatched.total_count, 2);
}

/*
 * A participant that takes no peers beyond its list refuses one announced under an index the list does not stand
 * for, however often it hears it; one of another domain (its tag) is refused too, and so is an announcement of a
 * participant sent in a stranger's name (a participant that left by goodbye, its announcements sent again under
 * another sender's prefix). Such participants come and go, each under a GUID of its own, and none may leave an
 * instance behind in the detector, while an accepted one holds its instance as long as it is held. The strict
 * participant's list stands for its own index too: its own announcements reach its detector, which keeps their one
 * instance for good (copies of them stay repeats), and nothing else.
 */
TEST(TwoParticipantsRefusals, ARefusedParticipantLeavesNoInstanceInTheDetector)
{
    enum class Refused { OutsideThePeerList, AnotherDomainTag, InAStrangersName };
    const struct {
        const char *name;
        Refused way;
    } ways[] = {
        {"outside the peer list", Refused::OutsideThePeerList},
        {"another domain tag", Refused::AnotherDomainTag},
        {"in a stranger's name", Refused::InAStrangersName},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsRefusals");
    ASSERT_GE(domain, 0) << "no test domain left";
    LossyParticipant sides[2];
    SidesCleanup cleanup{factory, sides};
    LossyParticipant &strict = sides[0];
    LossyParticipant &refused = sides[1];
    const MIGRtpsGuidPrefix stranger = {0x7f7f0001u, 0x7f7f0002u, 0x7f7f0003u};
    uint32_t seed = 1;
    for (const auto &way : ways) {
        /* A strict participant of its own for each way: what one way leaves does not count against the next. */
        strict.destroy(factory);
        strict.withLoss = false;
        ASSERT_TRUE(strict.create(factory, domain, seed++, [](DDS_DomainParticipantQos &qos) {
            qos.discovery.accept_unknown_peers = DDS_BOOLEAN_FALSE;
            qos.wire_protocol.participant_id = 0;
            DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "5@lossy://127.0.0.1", ',');
        }));
        DDS_DomainParticipant *p = strict.participant;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
            uint64_t before = detectorCounts(p).changes;
            const bool inList = way.way != Refused::OutsideThePeerList;
            const bool relayed = way.way == Refused::InAStrangersName;
            ASSERT_TRUE(LossyParticipant_create(
                factory, domain, seed++, refused.udpProperty, refused.lossy, &refused.participant,
                [&](DDS_DomainParticipantQos &qos) {
                    qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
                    /* Within the indexes the initial peer stands for, or beyond them. */
                    qos.wire_protocol.participant_id = inList ? 1 : 41;
                    if (way.way == Refused::AnotherDomainTag) {
                        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.domain_tag",
                                                                 "elsewhere", DDS_BOOLEAN_FALSE);
                    }
                },
                [&](LossyTransport &wrapper) {
                    wrapper.enabled = false;
                    if (relayed) {
                        wrapper.keepMatching = "RTPS";
                    }
                }));
            const MIGRtpsGuidPrefix prefix =
                interop::entityGuid(DDS_DomainParticipant_as_entityI(refused.participant)).prefix;
            if (relayed) {
                /* Accepted first, holding its instance; then it says goodbye, and its instance goes with it. */
                ASSERT_TRUE(KeyedOctets_eventually([&] { return interop::holdsRemoteParticipant(p, prefix); }));
                EXPECT_EQ(detectorCounts(p).others(), 1);
                std::vector<LossyTransport::Kept> announcements;
                for (const LossyTransport::Kept &each : refused.lossy->keptSends()) {
                    const std::string octets(each.bytes.begin(), each.bytes.end());
                    if (each.bytes.size() > 20 &&
                        octets.find(std::string("\x00\x01\x00\xc2", 4)) != std::string::npos) {
                        announcements.push_back(each);
                    }
                }
                ASSERT_FALSE(announcements.empty());
                refused.destroy(factory);
                ASSERT_TRUE(KeyedOctets_eventually([&] { return !interop::holdsRemoteParticipant(p, prefix); }));
                ASSERT_TRUE(KeyedOctets_eventually([&] { return detectorCounts(p).others() == 0; }));
                before = detectorCounts(p).changes;
                /* The same announcements, sent by a participant the strict one never heard of. */
                const uint32_t words[3] = {stranger.hostId, stranger.appId, stranger.instanceId + (uint32_t)round};
                for (LossyTransport::Kept &each : announcements) {
                    for (int i = 0; i < 12; ++i) {
                        each.bytes[8 + (size_t)i] = (uint8_t)(words[i / 4] >> (24 - 8 * (i % 4)));
                    }
                    ASSERT_TRUE(interop::sendDatagram(each.bytes, "127.0.0.1", each.port));
                }
            }
            ASSERT_TRUE(KeyedOctets_eventually([&] { return detectorCounts(p).changes > before; }))
                << "no announcement reached the strict participant";
            EXPECT_TRUE(KeyedOctets_eventually([&] { return detectorCounts(p).others() == 0; }))
                << detectorCounts(p).others() << " instances of others";
            EXPECT_TRUE(KeyedOctets_eventually([&] { return detectorCounts(p).own; }));
            EXPECT_FALSE(interop::holdsRemoteParticipant(p, prefix));
            if (refused.participant != nullptr) {
                /* Gone without a word, as a killed process goes: no disposal ends its instance either. */
                refused.lossy->cut = true;
                refused.destroy(factory);
            }
        }
    }
}

const Case kCases[] = {{"Goodbye", Leaving::Goodbye}, {"Silence", Leaving::Silence}};

INSTANTIATE_TEST_SUITE_P(Ways, TwoParticipantsDeparture, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Ways, TwoParticipantsDepartureDestinations, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace two_participants_departure_test
