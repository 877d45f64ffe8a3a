/*
 * One participant ignores another at run time, through its presentation participant: while their writers and
 * readers are matched, before they ever met, or from inside a listener callback. The ignoring side's matches of the
 * other's endpoints go, it holds no record of the other (its discovery neither), takes no sample the other writes
 * afterwards and never matches it again while the other goes on announcing itself, also when the other is made again
 * with the same GUID.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/Participant.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "support/Watchdog.h"

namespace two_participants_ignore_test {
namespace {

using interop::databaseTableRecords;
using interop::entityGuid;
using interop::prefixRecords;
using interop::RecordKinds;

const char *const kType = "DDS::KeyedOctets";
/* Each side writes one topic and reads the other, so that its own endpoints do not match each other. */
const char *const kTopics[2] = {"IgnoreOneWay", "IgnoreOtherWay"};
/* The ignored side's GUID prefix: known before it exists, as an application ignoring a peer by GUID knows it. */
const MIGRtpsGuidPrefix kIgnoredPrefix = {0x0a0b0c0du, 0x01020304u, 0x55667788u};
/* The entity id of a participant on the wire. */
const uint32_t kParticipantObjectId = 0x000001c1u;
/* How long the ignored side goes on announcing and writing while the ignoring side must not take it back. */
const double kQuiet = 1.5;

/* A participant of the pair with its topics, publisher, subscriber, writer and reader. */
struct Side {
    LossyParticipant base;
    DDS_Topic *topics[2] = {};
    int written = 0; /* the topic of the writer; the reader reads the other one */
    MatchedCounts matched;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;

    bool make(DDS_DomainParticipantFactory *factory, DDS_Long domain, uint32_t seed,
              const std::function<void(DDS_DomainParticipantQos &)> &tune)
    {
        base.withLoss = false;
        base.quickDiscovery = true;
        if (!base.create(factory, domain, seed, [&](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.participant_liveliness_lease_duration = {3, 0u};
                qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
                qos.discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
                if (tune)
                    tune(qos);
            })) {
            return false;
        }
        return LossyParticipant_makeTopics(base, kType, DDS_KeyedOctetsTypeSupport_register_type, kTopics, topics, 2);
    }
    bool makeEndpoints()
    {
        writer = KeyedOctets_makeReliableWriter(base.publisher, topics[written], &matched);
        reader = KeyedOctets_makeReader(base.subscriber, &topics[1 - written]->description, &matched);
        return writer != nullptr && reader != nullptr;
    }
    void destroy(DDS_DomainParticipantFactory *factory)
    {
        LossyParticipant_deleteTopics(base, topics, 2);
        base.destroy(factory);
        writer = nullptr;
        reader = nullptr;
    }
    REDAWorker *worker() { return DDS_DomainParticipant_get_worker_per_threadI(base.participant); }
    PRESParticipant *presentation() { return DDS_DomainParticipant_get_presentation_participantI(base.participant); }
    MIGRtpsGuidPrefix prefix() { return entityGuid(DDS_DomainParticipant_as_entityI(base.participant)).prefix; }
};

/* What the ignoring side holds of the ignored prefix: remote endpoints, builtin ones included, and discovery's. */
struct HeldOfPeer {
    int userWriters, userReaders, builtinWriters, builtinReaders;
    bool participant;
    long discoveryParticipants;
};

HeldOfPeer heldOf(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix)
{
    return {prefixRecords(participant, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix, RecordKinds::User),
            prefixRecords(participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix, RecordKinds::User),
            prefixRecords(participant, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix, RecordKinds::Builtin),
            prefixRecords(participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix, RecordKinds::Builtin),
            interop::holdsRemoteParticipant(participant, prefix),
            databaseTableRecords(participant, "DISC_RemoteParticipants")};
}

bool holdsNothingOf(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix)
{
    const HeldOfPeer held = heldOf(participant, prefix);
    return held.userWriters == 0 && held.userReaders == 0 && held.builtinWriters == 0 && held.builtinReaders == 0 &&
           !held.participant && held.discoveryParticipants == 0;
}

std::string heldText(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix)
{
    const HeldOfPeer held = heldOf(participant, prefix);
    return "writers " + std::to_string(held.userWriters) + " readers " + std::to_string(held.userReaders) +
           " builtin writers " + std::to_string(held.builtinWriters) + " builtin readers " +
           std::to_string(held.builtinReaders) + " participant " + std::to_string(held.participant) +
           " discovery's participants " + std::to_string(held.discoveryParticipants);
}

class TwoParticipantsIgnore : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        domain = TestDomain_for("TwoParticipantsIgnore");
        ASSERT_GE(domain, 0) << "no test domain left";
        ASSERT_TRUE(ignoring.make(factory, domain, 1, nullptr));
    }
    void TearDown() override
    {
        ignored.destroy(factory);
        ignoring.destroy(factory);
    }
    bool makeIgnored()
    {
        ignored.written = 1;
        return ignored.make(factory, domain, 2, [](DDS_DomainParticipantQos &qos) {
            qos.wire_protocol.participant_id = 1;
            qos.wire_protocol.rtps_host_id = kIgnoredPrefix.hostId;
            qos.wire_protocol.rtps_app_id = kIgnoredPrefix.appId;
            qos.wire_protocol.rtps_instance_id = kIgnoredPrefix.instanceId;
        });
    }
    QELBool ignore(uint32_t objectId)
    {
        const MIGRtpsGuid guid = {kIgnoredPrefix, objectId};
        return PRESParticipant_ignoreRemoteParticipant(ignoring.presentation(), &guid, ignoring.worker());
    }
    /* Both sides matched both ways, and one sample of the ignored side taken by the ignoring side. */
    void matchAndExchange()
    {
        ASSERT_TRUE(KeyedOctets_eventually([&] { return ignoring.matched.both(1) && ignored.matched.both(1); }))
            << "ignoring " << ignoring.matched.writer << "/" << ignoring.matched.reader << " ignored "
            << ignored.matched.writer << "/" << ignored.matched.reader;
        ASSERT_EQ(KeyedOctets_write(ignored.writer, "k", 1), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_takeUntil(ignoring.reader, 1).size(), 1u);
    }
    /* For a while the ignored side writes and announces itself: the ignoring side matches and takes none of it. */
    void expectIgnoredForAWhile(uint32_t firstNumber)
    {
        std::vector<KeyedOctetsHeld> took;
        const double until = TestClock_seconds() + kQuiet;
        uint32_t number = firstNumber;
        while (TestClock_seconds() < until) {
            EXPECT_EQ(KeyedOctets_write(ignored.writer, "k", number++), DDS_RETCODE_OK);
            std::vector<KeyedOctetsHeld> each;
            KeyedOctets_readOrTake(ignoring.reader, true, &each);
            for (const KeyedOctetsHeld &held : each) {
                /* the instance left without writers when the match went is no sample of the ignored side */
                if (held.info.valid_data)
                    took.push_back(held);
            }
            KeyedOctets_pause(0.05);
            EXPECT_EQ(ignoring.matched.writer, 0);
            EXPECT_EQ(ignoring.matched.reader, 0);
        }
        EXPECT_TRUE(took.empty()) << took.size() << " samples of the ignored participant taken, the first number "
                                  << took.front().number;
        EXPECT_TRUE(holdsNothingOf(ignoring.base.participant, kIgnoredPrefix))
            << heldText(ignoring.base.participant, kIgnoredPrefix);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_Long domain = -1;
    Side ignoring;
    Side ignored;
    /* The matches of a second writer of the ignored side: its listener is told of them until the teardown deletes it. */
    MatchedCounts second;
};

/* Ignores the ignored side from the reader's first match callback, on the thread that calls it. */
struct IgnoreInCallback {
    PRESParticipant *participant = nullptr;
    std::function<REDAWorker *()> worker;
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
    std::atomic<int> matched{0};
};

void IgnoreInCallback_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    IgnoreInCallback *self = static_cast<IgnoreInCallback *>(data);
    self->matched = status->current_count;
    if (status->current_count_change > 0 && self->calls++ == 0) {
        const MIGRtpsGuid guid = {kIgnoredPrefix, kParticipantObjectId};
        self->result = PRESParticipant_ignoreRemoteParticipant(self->participant, &guid, self->worker()) ? 1 : 0;
    }
}

/* A participant's GUID as an application may give it: with the participant's entity id, or with 0. */
const uint32_t kGivenObjectIds[] = {kParticipantObjectId, 0u};

TEST_F(TwoParticipantsIgnore, AMatchedParticipantIgnoredLosesItsMatchesRecordsAndSamplesForGood)
{
    for (const uint32_t objectId : kGivenObjectIds) {
        SCOPED_TRACE("ignored by the entity id " + std::to_string(objectId));
        ASSERT_TRUE(makeIgnored());
        ASSERT_TRUE(ignoring.makeEndpoints());
        ASSERT_TRUE(ignored.makeEndpoints());
        ASSERT_NO_FATAL_FAILURE(matchAndExchange());
        ASSERT_TRUE(interop::holdsRemoteParticipant(ignoring.base.participant, kIgnoredPrefix));

        ASSERT_TRUE(ignore(objectId));
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return ignoring.matched.writer == 0 && ignoring.matched.reader == 0;
        })) << ignoring.matched.writer
            << "/" << ignoring.matched.reader;
        EXPECT_EQ(ignoring.matched.writerLost, 1);
        EXPECT_EQ(ignoring.matched.readerLost, 1);
        expectIgnoredForAWhile(100);
        /* Asked again, the ignore is quiet and changes nothing. */
        EXPECT_TRUE(ignore(objectId));
        EXPECT_EQ(ignoring.matched.writerLost, 1);

        ignored.destroy(factory);
        ignoring.destroy(factory);
        ignoring.matched.reset();
        ignored.matched.reset();
        ASSERT_TRUE(ignoring.make(factory, domain, 1, nullptr));
    }
}

TEST_F(TwoParticipantsIgnore, AParticipantIgnoredBeforeItIsDiscoveredNeverMatchesAlsoAfterItRestarts)
{
    ASSERT_TRUE(ignore(0u));
    ASSERT_TRUE(ignoring.makeEndpoints());
    for (int life = 0; life < 2; ++life) {
        SCOPED_TRACE("life " + std::to_string(life));
        ASSERT_TRUE(makeIgnored());
        ASSERT_TRUE(ignored.makeEndpoints());
        /* The ignored side hears the ignoring side: it is the ignoring side that refuses it. */
        const MIGRtpsGuidPrefix ignoringPrefix = ignoring.prefix();
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return interop::holdsRemoteParticipant(ignored.base.participant, ignoringPrefix); }));
        expectIgnoredForAWhile(1000u * (uint32_t)(life + 1));
        EXPECT_EQ(ignoring.matched.writerLost, 0);
        EXPECT_EQ(ignoring.matched.readerLost, 0);
        ignored.destroy(factory);
        ignored.matched.reset();
    }
}

/* The participant's own entities, given to an ignore: the ignore is refused and the entity keeps its local matches. */
enum class Own { Participant, ParticipantWithZero, Writer, Reader };

struct OwnCase {
    const char *name;
    Own what;
};

const OwnCase kOwnCases[] = {
    {"the participant", Own::Participant},
    {"the participant with the entity id 0", Own::ParticipantWithZero},
    {"its writer", Own::Writer},
    {"its reader", Own::Reader},
};

TEST_F(TwoParticipantsIgnore, ItsOwnEntitiesAreNotIgnoredAndKeepTheirLocalMatches)
{
    for (const OwnCase &c : kOwnCases) {
        SCOPED_TRACE(c.name);
        /* Its writer and a reader of the same topic match each other within the participant. */
        ASSERT_TRUE(ignoring.makeEndpoints());
        MatchedCounts local;
        DDS_DataReader *localReader =
            KeyedOctets_makeReader(ignoring.base.subscriber, &ignoring.topics[0]->description, &local);
        ASSERT_NE(localReader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return local.reader == 1 && ignoring.matched.writer == 1; }));

        MIGRtpsGuid guid = {ignoring.prefix(), kParticipantObjectId};
        QELBool result = QEL_TRUE;
        switch (c.what) {
        case Own::Participant:
        case Own::ParticipantWithZero:
            guid.objectId = c.what == Own::Participant ? kParticipantObjectId : 0u;
            result = PRESParticipant_ignoreRemoteParticipant(ignoring.presentation(), &guid, ignoring.worker());
            break;
        case Own::Writer:
        case Own::Reader:
            guid = entityGuid(c.what == Own::Writer ? &ignoring.writer->entity : &localReader->entity);
            result = PRESPsService_ignoreRemoteEndpoint(ignoring.base.participant->service.service, &guid,
                                                        ignoring.worker());
            break;
        }
        EXPECT_FALSE(result);
        KeyedOctets_pause(0.3);
        EXPECT_EQ(local.reader, 1);
        EXPECT_EQ(local.readerLost, 0);
        EXPECT_EQ(ignoring.matched.writerLost, 0);
        ASSERT_EQ(KeyedOctets_write(ignoring.writer, "k", 7), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(localReader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].number, 7u);
        /* A reader made afterwards matches the writer too. */
        MatchedCounts later;
        DDS_DataReader *laterReader =
            KeyedOctets_makeReader(ignoring.base.subscriber, &ignoring.topics[0]->description, &later);
        ASSERT_NE(laterReader, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return later.reader == 1; }));

        ignoring.destroy(factory);
        ignoring.matched.reset();
        ASSERT_TRUE(ignoring.make(factory, domain, 1, nullptr));
    }
}

/* The ignored side's endpoint GUIDs an endpoint ignore is given. */
enum class Given { Writer, Participant, ParticipantWithZero };

TEST_F(TwoParticipantsIgnore, AnIgnoredEndpointGoesAloneAndAGuidOfAnotherKindIsRefusedWithoutEffect)
{
    ASSERT_TRUE(makeIgnored());
    ASSERT_TRUE(ignoring.makeEndpoints());
    ASSERT_TRUE(ignored.makeEndpoints());
    ASSERT_NO_FATAL_FAILURE(matchAndExchange());
    PRESPsService *service = ignoring.base.participant->service.service;

    /* A participant's GUID is no endpoint's: refused, and the participant's endpoints, old and new, stay matched. */
    for (const uint32_t objectId : kGivenObjectIds) {
        SCOPED_TRACE("the participant's GUID with the entity id " + std::to_string(objectId));
        const MIGRtpsGuid guid = {kIgnoredPrefix, objectId};
        EXPECT_FALSE(PRESPsService_ignoreRemoteEndpoint(service, &guid, ignoring.worker()));
    }
    DDS_DataWriter *secondWriter = KeyedOctets_makeReliableWriter(ignored.base.publisher, ignored.topics[1], &second);
    ASSERT_NE(secondWriter, nullptr);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return ignoring.matched.reader == 2 && second.writer == 1; }))
        << ignoring.matched.reader << " " << second.writer;
    EXPECT_TRUE(interop::holdsRemoteParticipant(ignoring.base.participant, kIgnoredPrefix));

    /* The first writer ignored: only its match goes; the second writer's samples still come, its never again. */
    const MIGRtpsGuid writerGuid = entityGuid(&ignored.writer->entity);
    ASSERT_TRUE(PRESPsService_ignoreRemoteEndpoint(service, &writerGuid, ignoring.worker()));
    EXPECT_TRUE(KeyedOctets_eventually([&] { return ignoring.matched.reader == 1; })) << ignoring.matched.reader;
    EXPECT_EQ(ignoring.matched.writer, 1);
    EXPECT_FALSE(interop::holdsRemoteEndpoint(ignoring.base.participant, writerGuid, true));
    std::vector<KeyedOctetsHeld> took;
    for (uint32_t number = 10; number < 20; ++number) {
        ASSERT_EQ(KeyedOctets_write(ignored.writer, "first", number), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(secondWriter, "second", number + 100), DDS_RETCODE_OK);
    }
    KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(ignoring.reader, true, &took);
        return KeyedOctets_numbersByKey(took)["second"].size() >= 10;
    });
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(ignoring.reader, true, &took);
    std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
    EXPECT_EQ(byKey["second"].size(), 10u);
    EXPECT_TRUE(byKey["first"].empty()) << byKey["first"].size() << " samples of the ignored writer";
    /* Our writer still reaches the ignored participant's reader. */
    ASSERT_EQ(KeyedOctets_write(ignoring.writer, "k", 30), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_takeUntil(ignored.reader, 1).size(), 1u);
}

TEST_F(TwoParticipantsIgnore, AParticipantIgnoredFromAMatchedCallbackGoesAtOnce)
{
    ASSERT_TRUE(makeIgnored());
    ASSERT_TRUE(ignored.makeEndpoints());
    IgnoreInCallback in;
    in.participant = ignoring.presentation();
    in.worker = [this] { return ignoring.worker(); };
    DDS_DataReaderListener listener = {};
    listener.listener_data = &in;
    listener.on_subscription_matched = IgnoreInCallback_onSubscriptionMatched;
    Watchdog watchdog(120, "an ignore from a matched callback");
    ignoring.reader = KeyedOctets_makeReader(ignoring.base.subscriber, &ignoring.topics[1]->description, nullptr, {},
                                             &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(ignoring.reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return in.result != -1; }));
    EXPECT_EQ(in.result, 1);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return in.matched == 0; }));
    expectIgnoredForAWhile(1);
    EXPECT_EQ(in.calls, 1);
}

/* The last match change a writer's and a reader's listener were told: the count, its change and the handle. */
struct LastMatch {
    std::mutex lock;
    DDS_PublicationMatchedStatus writer = {};
    DDS_SubscriptionMatchedStatus reader = {};
};

void LastMatch_onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    LastMatch *self = static_cast<LastMatch *>(data);
    std::lock_guard<std::mutex> hold(self->lock);
    self->writer = *status;
}

void LastMatch_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    LastMatch *self = static_cast<LastMatch *>(data);
    std::lock_guard<std::mutex> hold(self->lock);
    self->reader = *status;
}

/* The match an ignore ends is told as any lost match: the count falls by one and names the ignored endpoint. */
TEST_F(TwoParticipantsIgnore, TheMatchesAnIgnoreEndsNameTheIgnoredEndpoints)
{
    ASSERT_TRUE(makeIgnored());
    ASSERT_TRUE(ignored.makeEndpoints());
    LastMatch last;
    ignoring.writer = KeyedOctets_makeReliableWriterTelling(ignoring.base.publisher, ignoring.topics[0],
                                                            LastMatch_onPublicationMatched, &last);
    DDS_DataReaderListener listener = {};
    listener.listener_data = &last;
    listener.on_subscription_matched = LastMatch_onSubscriptionMatched;
    ignoring.reader = KeyedOctets_makeReader(ignoring.base.subscriber, &ignoring.topics[1]->description, nullptr, {},
                                             &listener, DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(ignoring.writer, nullptr);
    ASSERT_NE(ignoring.reader, nullptr);
    DDS_InstanceHandle_t writerHandle = DDS_HANDLE_NIL;
    DDS_InstanceHandle_t readerHandle = DDS_HANDLE_NIL;
    DDS_DataWriter_get_instance_handleI(&writerHandle, &ignored.writer->entity);
    DDS_DataReader_get_instance_handleI(&readerHandle, &ignored.reader->entity);
    for (const DDS_Long count : {1, 0}) {
        SCOPED_TRACE(count == 1 ? "matched" : "ignored");
        if (count == 0)
            ASSERT_TRUE(ignore(kParticipantObjectId));
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            std::lock_guard<std::mutex> hold(last.lock);
            return last.writer.current_count == count && last.reader.current_count == count;
        }));
        std::lock_guard<std::mutex> hold(last.lock);
        EXPECT_EQ(last.writer.current_count_change, count == 1 ? 1 : -1);
        EXPECT_EQ(last.reader.current_count_change, count == 1 ? 1 : -1);
        EXPECT_EQ(last.writer.total_count, 1);
        EXPECT_EQ(last.reader.total_count, 1);
        EXPECT_EQ(KeyedOctets_handleText(last.writer.last_subscription_handle), KeyedOctets_handleText(readerHandle));
        EXPECT_EQ(KeyedOctets_handleText(last.reader.last_publication_handle), KeyedOctets_handleText(writerHandle));
    }
}

/*
 * With room for one ignored entity and the least recently ignored replaced, a second ignore ends the first: that
 * participant, announcing itself still, is discovered and matched again both ways.
 */
TEST_F(TwoParticipantsIgnore, AParticipantReplacedInAFullIgnoreTableMatchesAgain)
{
    ignoring.destroy(factory);
    ASSERT_TRUE(ignoring.make(factory, domain, 1, [](DDS_DomainParticipantQos &qos) {
        qos.resource_limits.ignored_entity_allocation = {1, 1, 0};
        qos.resource_limits.ignored_entity_replacement_kind = DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT;
    }));
    ASSERT_TRUE(makeIgnored());
    ASSERT_TRUE(ignoring.makeEndpoints());
    ASSERT_TRUE(ignored.makeEndpoints());
    ASSERT_NO_FATAL_FAILURE(matchAndExchange());
    ASSERT_TRUE(ignore(kParticipantObjectId));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return ignoring.matched.writer == 0 && ignoring.matched.reader == 0; }));

    const MIGRtpsGuid stranger = {{1, 2, 3}, 0};
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(ignoring.presentation(), &stranger, ignoring.worker()));
    EXPECT_TRUE(KeyedOctets_eventually([&] { return ignoring.matched.both(1); }))
        << ignoring.matched.writer << "/" << ignoring.matched.reader;
    /*
     * The new sample comes, after the instance change the ignore left and after what the writer, which never lost
     * this reader, still holds for it.
     */
    ASSERT_EQ(KeyedOctets_write(ignored.writer, "k", 5), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> took;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(ignoring.reader, true, &took);
        const std::vector<uint32_t> numbers = KeyedOctets_numbersByKey(took)["k"];
        return !numbers.empty() && numbers.back() == 5u;
    }));
    ASSERT_EQ(KeyedOctets_write(ignoring.writer, "k", 6), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_takeUntil(ignored.reader, 1).size(), 1u);
}

} // namespace
} // namespace two_participants_ignore_test
