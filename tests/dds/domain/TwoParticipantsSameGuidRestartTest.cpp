/*
 * A participant falls silent and, once the participant that stays saw its lease run out, is made again with the same
 * GUID prefix, on other ports (another participant index) and with another set of endpoints: its writer has the
 * object id of the old writer, of another topic now. The one that stays ends up holding the endpoints of the new life
 * only: the old writer's match is gone, the new writer and reader are matched, and samples reach the new life's
 * reader at its new locators.
 *
 * Made again before that lease ran out (a process restarted at once under its GUID), the new life is no stranger to
 * the one that stays, which must still take it for a new life: make the builtin endpoints of discovery anew and answer
 * it at once, so that both sides match again well within the staying participant's announcement period and the lease.
 * The application endpoints keep their matches through the restart (TwoParticipantsOdbcKillRestoreTest.cpp has a
 * durable writer restarted so beside a reader). A new life with another lease, which one life cannot change, is taken
 * for a new participant instead: matched at its own locators and held by its own lease.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "commend/ReliableChannelWire.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "disc/DISCLog.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceRemote.h"
#include "support/DiscoveryPluginRecords.h"
#include "support/ModuleLogCapture.h"

namespace two_participants_same_guid_restart_test {
namespace {

using interop::prefixRecords;

const char *const kType = "DDS::KeyedOctets";
const char *const kOldTopic = "RestartOld";
const char *const kTopic = "RestartBoth";
const char *const kNewTopic = "RestartNew";
const double kBound = 60;

/* One participant with the keyed octets type, its topics, a publisher and a subscriber. */
struct Side {
    LossyParticipant base;
    DDS_Topic *topics[3] = {};
    bool make(DDS_DomainParticipantFactory *factory, DDS_Long domain, uint32_t seed,
              const std::function<void(DDS_DomainParticipantQos &)> &tune)
    {
        base.withLoss = false;
        const char *const names[3] = {kOldTopic, kTopic, kNewTopic};
        return base.create(factory, domain, seed, tune) &&
               LossyParticipant_makeTopics(base, kType, DDS_KeyedOctetsTypeSupport_register_type, names, topics, 3);
    }
    void destroy(DDS_DomainParticipantFactory *factory)
    {
        LossyParticipant_deleteTopics(base, topics, 3);
        base.destroy(factory);
    }
};

/* Writes sample 1 of "both" and waits until the reader has taken it: true when it came. */
bool firstSampleReaches(DDS_DataWriter *writer, DDS_DataReader *reader)
{
    if (KeyedOctets_write(writer, "both", 1) != DDS_RETCODE_OK)
        return false;
    std::vector<KeyedOctetsHeld> held;
    return KeyedOctets_eventually(
        [&] {
            KeyedOctets_readOrTake(reader, true, &held, 8);
            return !held.empty() && held.back().info.valid_data && held.back().number == 1;
        },
        10);
}

/* A reader's matched writers, those alive and not alive, and how often one became not alive, as its listener tells. */
struct WritersAlive {
    std::atomic<int> matched{0};
    std::atomic<int> alive{0};
    std::atomic<int> notAlive{0};
    std::atomic<int> becameNotAlive{0};
};

void WritersAlive_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    static_cast<WritersAlive *>(data)->matched = status->current_count;
}

void WritersAlive_onLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    WritersAlive *counts = static_cast<WritersAlive *>(data);
    counts->alive = status->alive_count;
    counts->notAlive = status->not_alive_count;
    if (status->not_alive_count_change > 0)
        counts->becameNotAlive += status->not_alive_count_change;
}

class TwoParticipantsSameGuidRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        domain = TestDomain_for("TwoParticipantsSameGuidRestart");
        ASSERT_GE(domain, 0) << "no test domain left";
        ASSERT_TRUE(stays.make(factory, domain, 1, [](DDS_DomainParticipantQos &qos) {
            qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
        }));
    }
    void TearDown() override
    {
        returns.destroy(factory);
        stays.destroy(factory);
    }
    /* The returning participant's life, on the participant index given, announcing itself every period. */
    bool makeLife(int index, DDS_Duration_t lease = {2, 0u}, DDS_Duration_t period = {0, 200000000u},
                  const std::function<void(DDS_DomainParticipantQos &)> &tune = {})
    {
        return returns.make(factory, domain, 2 + (uint32_t)index, [=](DDS_DomainParticipantQos &qos) {
            qos.wire_protocol.participant_id = index;
            qos.wire_protocol.rtps_host_id = 0x0a0b0c0du;
            qos.wire_protocol.rtps_app_id = 0x01020304u;
            qos.wire_protocol.rtps_instance_id = 0x11223344u;
            qos.discovery_config.participant_liveliness_lease_duration = lease;
            qos.discovery_config.participant_liveliness_assert_period = period;
            if (tune)
                tune(qos);
        });
    }

    void restartBeforeTheLeaseRanOut(bool statelessReader, bool quietLife = false);
    /* The watched writer's liveliness kind; whether the reading participant's liveliness reader is reliable; and
     * whether the watched writer is the returning participant's (else the reader is). */
    struct LivelinessCase {
        const char *what;
        DDS_LivelinessQosPolicyKind kind;
        bool reliableChannel;
        bool restartedWrites;
    };
    void livelinessThroughARestart(const LivelinessCase &c);

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_Long domain = -1;
    /* Before the entities, whose listeners and plug-ins tell them until they are deleted. */
    RecordingEndpointPlugin told;
    MatchedCounts oldTopic, bothTopic, newTopic, firstLife, lifeBoth, lifeNew;
    WritersAlive alive;
    Side stays;
    Side returns;
};

TEST_F(TwoParticipantsSameGuidRestart, TheStayingParticipantHoldsOnlyTheNewLifesEndpoints)
{
    DDS_DataReader *oldReader = KeyedOctets_makeReader(stays.base.subscriber, &stays.topics[0]->description, &oldTopic);
    DDS_DataWriter *bothWriter = KeyedOctets_makeReliableWriter(stays.base.publisher, stays.topics[1], &bothTopic);
    DDS_DataReader *newReader = KeyedOctets_makeReader(stays.base.subscriber, &stays.topics[2]->description, &newTopic);
    ASSERT_NE(oldReader, nullptr);
    ASSERT_NE(bothWriter, nullptr);
    ASSERT_NE(newReader, nullptr);

    /* First life: a writer of the old topic and a reader of the common one. */
    ASSERT_TRUE(makeLife(3));
    DDS_DataWriter *oldWriter = KeyedOctets_makeReliableWriter(returns.base.publisher, returns.topics[0], &firstLife);
    DDS_DataReader *firstReader =
        KeyedOctets_makeReader(returns.base.subscriber, &returns.topics[1]->description, &firstLife);
    ASSERT_NE(oldWriter, nullptr);
    ASSERT_NE(firstReader, nullptr);
    /* Both sides of each match, so that what is written next is written to the other. */
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return oldTopic.reader == 1 && bothTopic.writer == 1 && firstLife.writer == 1 && firstLife.reader == 1;
    }));
    ASSERT_EQ(KeyedOctets_write(oldWriter, "old", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_takeUntil(oldReader, 1).size(), 1u);
    ASSERT_EQ(KeyedOctets_write(bothWriter, "both", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_takeUntil(firstReader, 1).size(), 1u);
    const MIGRtpsGuidPrefix prefix =
        interop::entityGuid(DDS_DomainParticipant_as_entityI(returns.base.participant)).prefix;
    const uint32_t oldWriterId = interop::entityGuid(&oldWriter->entity).objectId;

    /* Silent, then gone without a word; its successor once it is forgotten, on other ports, its writer of the
     * new topic. */
    returns.base.lossy->cut = true;
    returns.destroy(factory);
    /* Forgotten with its matches, so that the counts below are the new life's. */
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return !interop::holdsRemoteParticipant(stays.base.participant, prefix) && oldTopic.reader == 0 &&
               bothTopic.writer == 0;
    }));
    ASSERT_TRUE(makeLife(4));
    ASSERT_EQ(interop::entityGuid(DDS_DomainParticipant_as_entityI(returns.base.participant)).prefix.instanceId,
              prefix.instanceId);
    DDS_DataReader *secondReader =
        KeyedOctets_makeReader(returns.base.subscriber, &returns.topics[1]->description, &lifeBoth);
    DDS_DataWriter *newWriter = KeyedOctets_makeReliableWriter(returns.base.publisher, returns.topics[2], &lifeNew);
    ASSERT_NE(secondReader, nullptr);
    ASSERT_NE(newWriter, nullptr);
    ASSERT_EQ(interop::entityGuid(&newWriter->entity).objectId, oldWriterId);

    DDS_DomainParticipant *p = stays.base.participant;
    const auto settled = [&] {
        return oldTopic.reader == 0 && bothTopic.writer == 1 && newTopic.reader == 1 && lifeBoth.reader == 1 &&
               lifeNew.writer == 1 && prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix) == 1 &&
               prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix) == 1;
    };
    EXPECT_TRUE(KeyedOctets_eventually(settled, kBound))
        << "old topic reader " << oldTopic.reader << ", common topic writer " << bothTopic.writer
        << ", new topic reader " << newTopic.reader << ", new life's reader " << lifeBoth.reader
        << ", new life's writer " << lifeNew.writer << "; remote writers "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix) << ", remote readers "
        << prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix);
    /* Samples reach the new life both ways. */
    ASSERT_EQ(KeyedOctets_write(bothWriter, "both", 2), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(newWriter, "new", 1), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_takeUntil(secondReader, 1).size(), 1u);
    EXPECT_EQ(KeyedOctets_takeUntil(newReader, 1).size(), 1u);
}

/*
 * The returning participant is killed (silent, then gone without a word) and made again at once under its GUID, with
 * the same endpoints: its lease, a minute, does not run out on the staying side, whose initial announcements are over
 * and whose next periodic one comes after the test. Both sides match again at once, and the staying writer, whose
 * samples the old life had acknowledged, reaches the new life's reader; with the staying side's participant
 * announcements read by its default reader or by its stateless one, which hands on every copy it receives.
 */
void TwoParticipantsSameGuidRestart::restartBeforeTheLeaseRanOut(bool statelessReader, bool quietLife)
{
    const DDS_Duration_t minute = {60, 0u};
    /*
     * A quiet life announces itself once and then only after the test: what the staying side makes of that one
     * announcement must last.
     */
    const DDS_Duration_t period = quietLife ? DDS_Duration_t{20, 0u} : DDS_Duration_t{0, 200000000u};
    const auto quiet = [quietLife](DDS_DomainParticipantQos &qos) {
        if (quietLife)
            qos.discovery_config.initial_participant_announcements = 1;
    };
    /*
     * Its initial announcements over within a fifth of a second: the new life learns of it from its answer, not from
     * them.
     */
    stays.destroy(factory);
    /* What the staying side's discovery tells an application of the returning participant. */
    stays.base.beforeEnable = [this](DDS_DomainParticipant *participant) {
        return HUVA_Discovery_Support_register_endpoint_plugin(participant, &told.base) == DDS_RETCODE_OK;
    };
    ASSERT_TRUE(stays.make(factory, domain, 1, [statelessReader](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
        qos.discovery_config.initial_participant_announcements = 1;
        qos.discovery_config.min_initial_participant_announcement_period = {0, 100000000u};
        qos.discovery_config.max_initial_participant_announcement_period = {0, 100000000u};
        if (statelessReader)
            DDS_PropertyQosPolicyHelper_add_property(
                &qos.property, "dds.participant.discovery_config.use_stateless_participant_discovery_reader", "1",
                DDS_BOOLEAN_FALSE);
    }));
    DDS_DomainParticipant *p = stays.base.participant;
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
    const DDS_Duration_t staysPeriod = qos.discovery_config.participant_liveliness_assert_period;
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_GE(staysPeriod.sec, 30) << "the staying participant announces itself within the test";

    DDS_DataWriter *bothWriter = KeyedOctets_makeReliableWriter(stays.base.publisher, stays.topics[1], &bothTopic);
    DDS_DataReader *newReader = KeyedOctets_makeReader(stays.base.subscriber, &stays.topics[2]->description, &newTopic);
    ASSERT_NE(bothWriter, nullptr);
    ASSERT_NE(newReader, nullptr);
    const auto makeEndpoints = [&](MatchedCounts *counts, DDS_DataReader **reader, DDS_DataWriter **writer) {
        *reader = KeyedOctets_makeReader(returns.base.subscriber, &returns.topics[1]->description, counts);
        *writer = KeyedOctets_makeReliableWriter(returns.base.publisher, returns.topics[2], counts);
        return *reader != nullptr && *writer != nullptr;
    };
    ASSERT_TRUE(makeLife(3, minute, period, quiet));
    DDS_DataReader *firstReader = nullptr;
    DDS_DataWriter *firstWriter = nullptr;
    ASSERT_TRUE(makeEndpoints(&firstLife, &firstReader, &firstWriter));
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return bothTopic.writer == 1 && newTopic.reader == 1 && firstLife.writer == 1 && firstLife.reader == 1;
    }));
    for (DDS_Long n = 1; n <= 3; ++n) {
        ASSERT_EQ(KeyedOctets_write(bothWriter, "both", n), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(firstWriter, "new", n), DDS_RETCODE_OK);
    }
    ASSERT_EQ(KeyedOctets_takeUntil(firstReader, 3).size(), 3u);
    ASSERT_EQ(KeyedOctets_takeUntil(newReader, 3).size(), 3u);
    const MIGRtpsGuidPrefix prefix =
        interop::entityGuid(DDS_DomainParticipant_as_entityI(returns.base.participant)).prefix;
    const DDS_BuiltinTopicKey_t returningKey =
        PluginRecord_keyOf(DDS_DomainParticipant_as_entityI(returns.base.participant));
    ASSERT_TRUE(told.holds(&RecordingEndpointPlugin::remoteEnabled, returningKey));

    returns.base.lossy->cut = true;
    returns.destroy(factory);
    ASSERT_TRUE(interop::holdsRemoteParticipant(p, prefix)) << "the old life is forgotten already";
    ASSERT_EQ(KeyedOctets_write(bothWriter, "both", 4), DDS_RETCODE_OK);

    const double restarted = TestClock_seconds();
    ASSERT_TRUE(makeLife(3, minute, period, quiet));
    DDS_DataReader *secondReader = nullptr;
    DDS_DataWriter *secondWriter = nullptr;
    ASSERT_TRUE(makeEndpoints(&lifeBoth, &secondReader, &secondWriter));
    /* Well within the lease and the staying side's period: about a second, given room for a loaded host. */
    EXPECT_TRUE(KeyedOctets_eventually([&] { return lifeBoth.reader == 1 && lifeBoth.writer == 1; }, 10))
        << "new life's reader " << lifeBoth.reader << ", writer " << lifeBoth.writer << " after "
        << TestClock_seconds() - restarted << " s";
    ASSERT_EQ(KeyedOctets_write(bothWriter, "both", 5), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(secondReader, true, &held, 8);
        return !held.empty() && held.back().info.valid_data && held.back().number == 5;
    })) << "the staying writer's sample did not reach the new life's reader";
    EXPECT_EQ(newTopic.reader, 1) << "the staying reader's match of the writer in both lives";
    EXPECT_EQ(newTopic.readerLost, 0) << "the staying reader lost its match of the writer in both lives";
    EXPECT_EQ(bothTopic.writerLost, 0) << "the staying writer lost its match of the reader in both lives";
    EXPECT_TRUE(interop::holdsRemoteParticipant(p, prefix));
    EXPECT_EQ(interop::databaseTableRecords(p, "DISC_RemoteParticipants"), 1) << "discovery forgot the new life";
    /* A restart is no departure: the application is never told the participant went. */
    EXPECT_FALSE(told.holds(&RecordingEndpointPlugin::remoteUnregistered, returningKey));
    EXPECT_FALSE(told.holds(&RecordingEndpointPlugin::remotePartlyUnregistered, returningKey));
    EXPECT_FALSE(told.holds(&RecordingEndpointPlugin::remoteDeleted, returningKey));
    EXPECT_EQ(prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix), 1);
    EXPECT_EQ(prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix), 1);
}

TEST_F(TwoParticipantsSameGuidRestart, AParticipantMadeAgainBeforeItsLeaseRanOutIsMatchedAgainAtOnce)
{
    restartBeforeTheLeaseRanOut(false);
}

TEST_F(TwoParticipantsSameGuidRestart, AStatelessParticipantReaderTellsTheNewLifeApartToo)
{
    restartBeforeTheLeaseRanOut(true);
}

TEST_F(TwoParticipantsSameGuidRestart, ANewLifeThatAnnouncesItselfOnceIsMatchedAgainAtOnce)
{
    restartBeforeTheLeaseRanOut(false, true);
}

/*
 * A writer whose liveliness its participant asserts (automatically, or by any write of the participant's writers)
 * stays alive to a reader through a restart of one of the two participants under its GUID, before the lease ran out:
 * on the returning participant, the watched writer (its new life's liveliness messages, numbered from 1 again, assert
 * it as the old life's did), or the reader (made again in the new life, whose liveliness reader acknowledges from
 * the start again). The first life ran long enough (a writer with a short lease asserting its participant a hundred
 * times a second) that its messages outnumber all the new life sends within the test; the participant announces
 * itself only twice a minute, so that its announcements do not keep an automatic writer alive. The watched writer
 * writes once, in the first life.
 */
void TwoParticipantsSameGuidRestart::livelinessThroughARestart(const LivelinessCase &c)
{
    const DDS_Duration_t minute = {60, 0u};
    const DDS_Duration_t halfMinute = {30, 0u};
    /* Two seconds: a loaded host may hold a liveliness message back for most of one. */
    const DDS_Duration_t lease = {2, 0u};
    const bool stayingReliable = c.reliableChannel && c.restartedWrites;
    stays.destroy(factory);
    ASSERT_TRUE(stays.make(factory, domain, 1, [stayingReliable](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
        if (stayingReliable)
            qos.discovery_config.participant_message_reader_reliability_kind = DDS_RELIABLE_RELIABILITY_QOS;
    }));
    const auto startLife = [&] {
        return makeLife(3, minute, halfMinute, [&c](DDS_DomainParticipantQos &qos) {
            if (c.reliableChannel && !c.restartedWrites)
                qos.discovery_config.participant_message_reader_reliability_kind = DDS_RELIABLE_RELIABILITY_QOS;
        });
    };
    const auto makeReader = [&](Side &side) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.liveliness.kind = c.kind;
        qos.liveliness.lease_duration = lease;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &alive;
        listener.on_subscription_matched = WritersAlive_onSubscriptionMatched;
        listener.on_liveliness_changed = WritersAlive_onLivelinessChanged;
        DDS_DataReader *made =
            DDS_Subscriber_create_datareader(side.base.subscriber, &side.topics[1]->description, &qos, &listener,
                                             DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    };
    const auto withLiveliness = [](DDS_LivelinessQosPolicyKind writerKind, DDS_Duration_t lease) {
        return [writerKind, lease](DDS_DataWriterQos &qos) {
            qos.liveliness.kind = writerKind;
            qos.liveliness.lease_duration = lease;
        };
    };
    /* The writer the reader watches, and one that writes on a topic nobody reads. */
    const auto makeWriters = [&](Side &side, MatchedCounts *counts, DDS_DataWriter **silent, DDS_DataWriter **busy) {
        *silent =
            KeyedOctets_makeReliableWriter(side.base.publisher, side.topics[1], counts, withLiveliness(c.kind, lease));
        *busy =
            KeyedOctets_makeReliableWriter(side.base.publisher, side.topics[2], counts, withLiveliness(c.kind, lease));
        return *silent != nullptr && *busy != nullptr;
    };
    /* The busy writer writes ten times a second for two leases: the watched writer stays alive all along. */
    const auto staysAlive = [&](DDS_DataWriter *busy, uint32_t *number) {
        const int lost = alive.becameNotAlive;
        const double since = TestClock_seconds();
        while (TestClock_seconds() - since < 4 && alive.alive == 1 && alive.becameNotAlive == lost) {
            if (KeyedOctets_write(busy, "busy", ++*number) != DDS_RETCODE_OK)
                return false;
            KeyedOctets_pause(0.1);
        }
        return alive.alive == 1 && alive.becameNotAlive == lost;
    };

    DDS_DataWriter *silent = nullptr;
    DDS_DataWriter *busy = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!c.restartedWrites) {
        ASSERT_TRUE(makeWriters(stays, &bothTopic, &silent, &busy));
    }
    ASSERT_TRUE(startLife());
    if (c.restartedWrites) {
        ASSERT_TRUE(makeWriters(returns, &firstLife, &silent, &busy));
        reader = makeReader(stays);
    } else {
        reader = makeReader(returns);
    }
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *chatty =
        KeyedOctets_makeReliableWriter(returns.base.publisher, returns.topics[0], &firstLife,
                                       withLiveliness(DDS_AUTOMATIC_LIVELINESS_QOS, {0, 30000000u}));
    ASSERT_NE(chatty, nullptr);
    const uint32_t silentId = interop::entityGuid(&silent->entity).objectId;
    const uint32_t busyId = interop::entityGuid(&busy->entity).objectId;
    MatchedCounts &writing = c.restartedWrites ? firstLife : bothTopic;
    ASSERT_TRUE(KeyedOctets_eventually([&] { return alive.matched == 1 && writing.writer == 1; }));
    ASSERT_EQ(KeyedOctets_write(silent, "silent", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_takeUntil(reader, 1).size(), 1u);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return alive.alive == 1; }));
    uint32_t number = 0;
    ASSERT_TRUE(staysAlive(busy, &number)) << "first life: alive " << alive.alive << ", not alive " << alive.notAlive;

    returns.base.lossy->cut = true;
    returns.destroy(factory);
    const double restarted = TestClock_seconds();
    if (!c.restartedWrites) {
        alive.matched = 0;
        alive.alive = 0;
        alive.notAlive = 0;
        alive.becameNotAlive = 0;
    }
    ASSERT_TRUE(startLife());
    if (c.restartedWrites) {
        ASSERT_TRUE(makeWriters(returns, &lifeBoth, &silent, &busy));
        ASSERT_EQ(interop::entityGuid(&silent->entity).objectId, silentId);
        ASSERT_EQ(interop::entityGuid(&busy->entity).objectId, busyId);
    } else {
        ASSERT_NE(makeReader(returns), nullptr);
    }
    /* Alive again (if it was lost while the participant was made again), by the busy writer's writes alone. */
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        if (KeyedOctets_write(busy, "busy", ++number) != DDS_RETCODE_OK)
            return false;
        KeyedOctets_pause(0.1);
        return alive.alive == 1 && alive.notAlive == 0;
    })) << "the watched writer not alive again "
        << TestClock_seconds() - restarted << " s after the restart: alive " << alive.alive << ", not alive "
        << alive.notAlive;
    EXPECT_TRUE(staysAlive(busy, &number)) << "new life: alive " << alive.alive << ", not alive " << alive.notAlive;
    EXPECT_EQ(alive.matched, 1) << "the reader's match of the writer";
}

TEST_F(TwoParticipantsSameGuidRestart, AWriterAssertedByItsParticipantStaysAliveThroughTheRestart)
{
    const LivelinessCase cases[] = {
        {"automatic", DDS_AUTOMATIC_LIVELINESS_QOS, false, true},
        {"manual by participant", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, false, true},
        {"manual by participant, reliable liveliness reader", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, true, true},
        {"a staying manual writer, reliable liveliness reader", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, true, false},
    };
    for (const LivelinessCase &c : cases) {
        SCOPED_TRACE(c.what);
        returns.destroy(factory);
        alive.matched = 0;
        alive.alive = 0;
        alive.notAlive = 0;
        alive.becameNotAlive = 0;
        bothTopic.reset();
        firstLife.reset();
        lifeBoth.reset();
        livelinessThroughARestart(c);
    }
}

/*
 * Both participants ping each other's locators four times a second, and a locator unpinged for two seconds counts as
 * unreachable. The returning participant, restarted under its GUID before its lease ran out, pings with numbers from
 * 1 again: the staying participant takes those pings as the old life's, and its records of the locators the
 * participant reaches stay reachable past the old life's last ping and the reachability lease.
 */
TEST_F(TwoParticipantsSameGuidRestart, ThePingsOfTheNewLifeKeepItsLocatorsReachable)
{
    const DDS_Duration_t reachabilityLease = {2, 0u};
    const auto pinging = [reachabilityLease](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.locator_reachability_lease_duration = reachabilityLease;
        qos.discovery_config.locator_reachability_assert_period = {0, 250000000u};
        qos.discovery_config.locator_reachability_change_detection_period = {0, 250000000u};
    };
    stays.destroy(factory);
    ASSERT_TRUE(stays.make(factory, domain, 1, [&](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
        pinging(qos);
    }));
    DDS_DomainParticipant *p = stays.base.participant;
    ASSERT_TRUE(makeLife(3, {60, 0u}, {0, 200000000u}, pinging));
    const MIGRtpsGuidPrefix prefix =
        interop::entityGuid(DDS_DomainParticipant_as_entityI(returns.base.participant)).prefix;
    const auto seconds = [](const QELNtpTime &time) { return (double)time.sec + (double)time.frac / 4294967296.0; };
    /* The latest ping of the records, or -1 while none is held or one is not reachable. */
    const auto latestPing = [&] {
        const std::vector<interop::PingRecord> records = interop::pingRecords(p, prefix);
        double latest = records.empty() ? -1 : 0;
        for (const interop::PingRecord &each : records) {
            if (each.state != PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE)
                return -1.0;
            latest = std::max(latest, seconds(each.lastPing));
        }
        return latest;
    };
    const auto earliestPing = [&] {
        double earliest = -1;
        for (const interop::PingRecord &each : interop::pingRecords(p, prefix)) {
            if (each.state == PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE &&
                (earliest < 0 || seconds(each.lastPing) < earliest))
                earliest = seconds(each.lastPing);
            else if (each.state != PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE)
                return -1.0;
        }
        return earliest;
    };
    /* Pinged for a while, so that the old life's numbers run ahead of the new life's first ones. */
    ASSERT_TRUE(KeyedOctets_eventually([&] { return latestPing() > 0; }));
    const double first = latestPing();
    ASSERT_TRUE(KeyedOctets_eventually([&] { return latestPing() > first + 2; }));

    returns.base.lossy->cut = true;
    returns.destroy(factory);
    const double lastOldPing = latestPing();
    ASSERT_GT(lastOldPing, 0) << "the old life's locators are unreachable already";
    ASSERT_TRUE(makeLife(3, {60, 0u}, {0, 200000000u}, pinging));
    EXPECT_TRUE(KeyedOctets_eventually([&] { return earliestPing() > lastOldPing + reachabilityLease.sec; }))
        << "records " << interop::pingRecords(p, prefix).size() << ", earliest ping " << earliestPing()
        << " (-1: one unreachable), the old life's last " << lastOldPing;
    EXPECT_TRUE(interop::holdsRemoteParticipant(p, prefix));
}

} // namespace
} // namespace two_participants_same_guid_restart_test

namespace two_participants_same_guid_restart_test {
namespace {

/* A new life whose lease (fixed for one life) is not the old life's: where it is, what it announces. */
struct OtherLeaseCase {
    const char *name;
    int index;             /* its participant index: the old life's 3, or other ports */
    DDS_Duration_t lease;  /* the old life's is 2 s */
    DDS_Duration_t period; /* its announcement period */
};

void PrintTo(const OtherLeaseCase &c, std::ostream *out)
{
    *out << c.name;
}

class TwoParticipantsSameGuidOtherLease : public TwoParticipantsSameGuidRestart,
                                          public ::testing::WithParamInterface<OtherLeaseCase> {};

/*
 * Made again before its lease ran out, with another lease: the staying participant should take the new life for a
 * new participant, with the new lease, rather than refusing its announcements for the old life's record; the new
 * life's reader matched and reached, at the new life's locators, and a new life that announces itself seldom still
 * held once the old lease would have run out. Disabled: the staying participant refuses such a life (the README's
 * "Not done yet"); taking the first such announcement for a new life let one datagram in a live peer's name cut that
 * peer's endpoints off (HostileDatagramsTest.cpp).
 */
TEST_P(TwoParticipantsSameGuidOtherLease, DISABLED_TheNewLifeIsMatchedWithItsOwnLease)
{
    const OtherLeaseCase c = GetParam();
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(stays.base.publisher, stays.topics[1], &bothTopic);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(makeLife(3, {2, 0u}, {0, 200000000u}));
    DDS_DomainParticipant *p = stays.base.participant;
    const MIGRtpsGuidPrefix prefix =
        interop::entityGuid(DDS_DomainParticipant_as_entityI(returns.base.participant)).prefix;
    ASSERT_NE(KeyedOctets_makeReader(returns.base.subscriber, &returns.topics[1]->description, &firstLife), nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return firstLife.reader == 1 && bothTopic.writer == 1; }));
    returns.base.lossy->cut = true;
    returns.destroy(factory);

    ASSERT_TRUE(makeLife(c.index, c.lease, c.period));
    DDS_DataReader *reader =
        KeyedOctets_makeReader(returns.base.subscriber, &returns.topics[1]->description, &lifeBoth);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return lifeBoth.reader == 1; }, 10)) << "the new life was not matched";
    const auto leaseHeld = [&]() -> int32_t {
        PRESRemoteParticipantProperty property;
        PRESRemoteParticipantProperty_initialize(&property);
        if (!PRESParticipant_getRemoteParticipantProperty(DDS_DomainParticipant_get_presentation_participantI(p),
                                                          &property, &prefix,
                                                          DDS_DomainParticipant_get_worker_per_threadI(p)))
            return -1;
        return property.leaseDuration.sec;
    };
    EXPECT_TRUE(KeyedOctets_eventually([&] { return leaseHeld() == c.lease.sec; }, 10)) << leaseHeld();
    /* The new life's reader reaches our writer by its own announcement, which may come after ours reached it: a
     * sample written before then is none of that reader's. The old life's match went with the old life. */
    EXPECT_TRUE(KeyedOctets_eventually([&] { return bothTopic.writerLost == 1 && bothTopic.writer == 1; }, 10))
        << "the staying writer was not matched with the new life's reader: lost " << bothTopic.writerLost
        << ", matched " << bothTopic.writer;
    EXPECT_TRUE(firstSampleReaches(writer, reader))
        << "the staying writer's sample did not reach the new life's reader";
    /* Past the old lease, twice over, from the new life's last initial announcement. */
    KeyedOctets_pause(4.5);
    EXPECT_TRUE(interop::holdsRemoteParticipant(p, prefix)) << "the new life was taken for gone";
    EXPECT_EQ(lifeBoth.reader, 1);
    EXPECT_EQ(interop::databaseTableRecords(p, "DISC_RemoteParticipants"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsSameGuidOtherLease,
                         ::testing::Values(OtherLeaseCase{"OtherPortsShorterPeriod", 4, {3, 0u}, {0, 200000000u}},
                                           OtherLeaseCase{"SamePortsLongerLease", 3, {60, 0u}, {20, 0u}}),
                         [](const ::testing::TestParamInfo<OtherLeaseCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace two_participants_same_guid_restart_test

namespace two_participants_same_guid_restart_test {
namespace {

/*
 * One of a participant's announcements, with its data fixed for one life changed: the lease at that parameter's
 * offset, the submessages' timestamp moved later by `later` seconds. Empty when the datagram holds no such
 * announcement of the participant announcer.
 */
std::vector<uint8_t> withOtherLease(std::vector<uint8_t> octets, int32_t leaseSeconds, int32_t later)
{
    const auto put32 = [&](size_t at, uint32_t value, bool little) {
        for (int k = 0; k < 4; ++k)
            octets[at + (size_t)(little ? k : 3 - k)] = (uint8_t)(value >> (8 * k));
    };
    const auto word16 = [&](size_t at, bool little) {
        return little ? (uint16_t)(octets[at] | octets[at + 1] << 8) : (uint16_t)(octets[at] << 8 | octets[at + 1]);
    };
    bool timed = false;
    bool leased = false;
    for (const ReliableChannelWireSubmessage &s : reliableChannelWireSubmessages(octets)) {
        const size_t end = s.body + s.length;
        if (s.id == 0x09 && s.length >= 8) { /* INFO_TS */
            put32(s.body, reliableChannelWireWord(octets, s.body, s.little) + (uint32_t)later, s.little);
            timed = true;
        } else if (s.id == 0x15 && s.length >= 24 && memcmp(&octets[s.body + 8], "\x00\x01\x00\xc2", 4) == 0) {
            /* DATA of the participant announcer: its inline QoS, if any, then the encapsulation and parameter list */
            size_t p = s.body + 4 + word16(s.body + 2, s.little);
            if ((octets[s.body - 3] & 0x02u) != 0) {
                while (p + 4 <= end && word16(p, s.little) != 0x0001u)
                    p += 4 + word16(p + 2, s.little);
                p += 4;
            }
            const bool little = p + 4 <= end && octets[p + 1] == 0x03; /* PL_CDR_LE */
            for (p += 4; p + 4 <= end && word16(p, little) != 0x0001u; p += 4 + word16(p + 2, little)) {
                if (word16(p, little) == 0x0002u && word16(p + 2, little) == 8) {
                    put32(p + 4, (uint32_t)leaseSeconds, little);
                    leased = true;
                }
            }
        }
    }
    return timed && leased ? octets : std::vector<uint8_t>();
}

/*
 * A live participant's first announcement comes again in its name, written later, with another lease: a datagram
 * forged or damaged on the way, which a restarted life would also send. The participant that stays refuses it, and
 * keeps the live participant, its endpoints and their matches, and goes on delivering to them.
 */
TEST_F(TwoParticipantsSameGuidRestart, AnAnnouncementInALiveParticipantsNameWithAnotherLeaseChangesNothing)
{
    returns.base.beforeEnable = [this](DDS_DomainParticipant *) {
        returns.base.lossy->keepMatching = std::string("\x00\x01\x00\xc2", 4);
        return true;
    };
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(stays.base.publisher, stays.topics[1], &bothTopic);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(makeLife(3));
    DDS_DataReader *reader =
        KeyedOctets_makeReader(returns.base.subscriber, &returns.topics[1]->description, &firstLife);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return firstLife.reader == 1 && bothTopic.writer == 1; }));
    DDS_DomainParticipant *p = stays.base.participant;
    const MIGRtpsGuidPrefix prefix =
        interop::entityGuid(DDS_DomainParticipant_as_entityI(returns.base.participant)).prefix;
    const auto readers = [&] { return prefixRecords(p, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix); };
    ASSERT_EQ(readers(), 1);

    using Capture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false, QEL_LOG_VERBOSITY_ERROR>;
    Capture log;
    int sent = 0;
    for (const LossyTransport::Kept &each : returns.base.lossy->keptSends()) {
        const std::vector<uint8_t> forged = withOtherLease(each.bytes, 60, 30);
        if (!forged.empty() && interop::sendDatagram(forged, "127.0.0.1", each.port))
            ++sent;
        if (sent == 3)
            break;
    }
    ASSERT_GT(sent, 0) << "no announcement of the participant was kept";
    ASSERT_TRUE(KeyedOctets_eventually([&] { return log.contains("!assert remote participant"); }, 10))
        << "the announcement was not judged";
    /* Longer than the live participant's announcement period, several times over. */
    KeyedOctets_pause(1.5);
    EXPECT_TRUE(interop::holdsRemoteParticipant(p, prefix));
    EXPECT_EQ(readers(), 1);
    EXPECT_EQ(bothTopic.writerLost, 0);
    EXPECT_EQ(firstLife.readerLost, 0);
    EXPECT_TRUE(firstSampleReaches(writer, reader)) << "the live participant's reader was not reached";
}

} // namespace
} // namespace two_participants_same_guid_restart_test
